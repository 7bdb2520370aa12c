// What a save must check before it writes, so that it keeps the promises an open for writing of the
// target itself would keep. (The save's own road, the new file beside the target and the rename, is
// platform::SaveOutput.)
#pragma once

#include <string>

// Both names reach one existing file (the same device and inode): links and other spellings included.
bool IsSameFile(const std::string& a, const std::string& b);

// A failure's text with the system's reason for it (strerror's words) on a line of its own below: the
// program's texts name the file, the reason tells the user why (no such folder, permission denied, no
// space left). The text alone when error is 0.
std::string WithSystemReason(const std::string& text, int error);

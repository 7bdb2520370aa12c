// What a save must check before it writes, so that it keeps the promises an open for writing of the
// target itself would keep. (The save's own road, the new file beside the target and the rename, is
// platform::SaveOutput.)
#pragma once

#include <string>

// Both names reach one existing file (the same device and inode): links and other spellings included.
bool IsSameFile(const std::string& a, const std::string& b);

// Two saves to these names would end in one file: both reach one existing file (IsSameFile), or neither
// exists yet and both lead, through their links and folders, to one new name in one folder ("x.mid",
// "./x.mid" and a dangling link to it), where the second save would replace the first.
bool IsSameSaveTarget(const std::string& a, const std::string& b);

// A failure's text with the system's reason for it (strerror's words) on a line of its own below: the
// program's texts name the file, the reason tells the user why (no such folder, permission denied, no
// space left). The text alone when error is 0.
std::string WithSystemReason(const std::string& text, int error);

// The reason a save's open failed, for the line below the program's text: strerror's words, or, for a
// symbolic link on the way to path that a save does not follow (another user's link in a shared folder),
// which link and why.
std::string SaveOpenReason(const std::string& path, int error);

// Why a save does not follow link: "Ссылка <link> лежит в общей папке и принадлежит другому пользователю: ...".
std::string ForeignLinkReason(const std::string& link);

// The text of a save whose open failed with the reason below it (SaveOpenReason); the text alone when error
// is 0.
std::string WithSaveOpenReason(const std::string& text, const std::string& path, int error);

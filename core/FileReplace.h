// What a save that writes a new file beside its target and renames it over the target must check and do,
// so that it keeps the promises an open for writing of the target itself would keep.
#pragma once

#include <string>

// Both names reach one existing file (the same device and inode): links and other spellings included.
bool IsSameFile(const std::string& a, const std::string& b);

// The target exists as a regular file that the user may not write (opening it for writing would fail),
// or that grants no one the right to write: renaming over it would replace a protected file.
bool IsWriteProtected(const std::string& target);

// Makes a rename into the folder of the path durable.
void SyncFolderOf(const std::string& path);

// The temporary files of a save. Every save writes a new file beside its target and renames it over the
// target once complete; a save cut short (the process killed, the machine down) leaves that file behind.
// All of them are named one way, "<target>.rz-save-<process id>-<number>", so that a later save can tell
// them from the user's files: a save into a folder first removes the ones whose process is gone.
#pragma once

#include <string>
#include <sys/types.h>

namespace platform {

// Creates (exclusively, for writing, close-on-exec) a new temporary file beside target with the given
// permission bits (less the umask), after removing the stale ones of that folder; its descriptor and, in
// name, its path. -1 with errno set when none can be made.
int CreateSaveTemporary(const std::string& target, std::string& name, mode_t mode = 0666);

// Removes the temporary files of saves in folder whose process no longer runs. The ones of live processes
// (this one included) stay, and so does everything not named as a save's temporary file.
void RemoveStaleSaveTemporaries(const std::string& folder);

// The folder of a path: what comes before its last "/", "/" for the root's files, "." for a bare name.
std::string FolderOf(const std::string& path);

// Whether a file name (without its folder) is one of a save's temporary files; its process id in pid.
bool IsSaveTemporaryName(const std::string& fileName, pid_t& pid);

}  // namespace platform

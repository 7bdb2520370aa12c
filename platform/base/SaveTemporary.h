// The temporary files of a save. Every save writes a new file beside its target and renames it over the
// target once complete; a save cut short (the process killed, the machine down) leaves that file behind.
// All of them are named one way, "<target>.rz-save-<process id>-<number>" (the target's name shortened
// when the whole would pass the longest name the folder takes), so that a later save can tell them from
// the user's files. The writer holds a lock on its file (flock) for the whole save; a save into a folder
// first removes the temporaries that are provably dead: of this user, no longer locked, and untouched for
// a while.
#pragma once

#include <ctime>
#include <string>
#include <sys/types.h>

namespace platform {

// How long a temporary must have been left untouched before a sweep may remove it: the lock is the proof
// that its writer is gone, the wait covers a file system whose locks do not reach every machine that
// writes it and the moment between a temporary's creation and its lock.
inline constexpr time_t kStaleSaveSeconds = 600;

// Creates (exclusively, for writing, close-on-exec) a new temporary file beside target with the given
// permission bits (less the umask), locked for as long as the descriptor stays open, after removing the
// stale ones of that folder; its descriptor and, in name, its path. -1 with errno set when none can be
// made.
int CreateSaveTemporary(const std::string& target, std::string& name, mode_t mode = 0666);

// Removes the temporary files of saves in folder that are provably dead: owned by this process's user,
// their writer's lock free (a writer that runs, in whatever PID namespace or on whatever machine, holds
// it), untouched for kStaleSaveSeconds, and of a process that this one cannot see running. Everything
// else stays, and so does everything not named as a save's temporary file.
void RemoveStaleSaveTemporaries(const std::string& folder);

// The folder of a path: what comes before its last "/", "/" for the root's files, "." for a bare name.
std::string FolderOf(const std::string& path);

// Whether a file name (without its folder) is one of a save's temporary files; its process id in pid.
bool IsSaveTemporaryName(const std::string& fileName, pid_t& pid);

}  // namespace platform

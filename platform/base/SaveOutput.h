// Where a save writes, the one road of every save (documents, recordings, settings, the tools' outputs).
// A save replaces a regular file (or makes a new one) atomically: it writes a new file beside the target
// and renames it over the target only once complete, so that a failed save leaves what was there. What a
// save never replaces is a target that is not a regular file:
// - a character device or a named pipe is opened and written in place, as other programs write to them;
//   one that cannot seek (a pipe, a terminal) gets the bytes when the save is committed, from an unnamed
//   file that took them, so that a writer may go back and patch;
// - a name of one of the process's own descriptors (/dev/stdout, /dev/fd/N, /proc/self/fd/N) is written
//   through that descriptor, at its position and in its append mode, as `cat x > /dev/stdout` writes: the
//   bytes go there from an unnamed file when the save is committed (`rz-decode in.mp3 /dev/stdout | ...`,
//   or a standard output that is a file with other output around the save's);
// - a directory, a socket or a block device is refused (EISDIR, EOPNOTSUPP).
// A target reached through symbolic links is the file they lead to: the new file is written beside it and
// replaces it, and the links stay links. Another user's link in a folder that everyone may write (see
// IsForeignLinkInSharedFolder) is not followed: such a save is refused with EACCES.
#pragma once

#include <sys/types.h>
#include <string>

namespace platform {

class SaveOutput {
public:
  SaveOutput() = default;
  ~SaveOutput() { Abandon(); }
  SaveOutput(const SaveOutput&) = delete;
  SaveOutput& operator=(const SaveOutput&) = delete;

  // Opens the output of a save to path. A new file gets the permission bits of mode (less the umask), a
  // replacing one those of the file it replaces, and its owner and group where the process may give them.
  // A regular target that may not be written (see WriteProtection) is refused with EACCES, or EROFS on a
  // read-only file system; a descriptor that is not open, or not open for writing, with EBADF. False with
  // errno set; nothing is made then.
  bool Open(const std::string& path, mode_t mode = 0666);
  // The name that a failure of Open concerns when it is not the path given: the folder of unnamed files
  // ($TMPDIR, or /tmp) when the file that takes an output's bytes could not be made there. Empty else.
  const std::string& FailedName() const { return failedName_; }
  // What the writer writes to and may seek in: the new file, or the output itself. -1 when none is open.
  // It stays the save's: a writer that wants a stream of its own duplicates it.
  int Descriptor() const { return fd_; }
  bool IsOpen() const { return fd_ >= 0; }
  // The output is a device, a pipe or a descriptor written in place.
  bool InPlace() const { return inPlace_; }
  // The file that a regular save replaces: path, or where its symbolic links lead.
  const std::string& Target() const { return target_; }

  // Puts what was written in place: made durable and renamed over the target, or, in place, handed to
  // the device or pipe. False with errno set (a failed write, a full disk): the target is as it was, but
  // for what a device or pipe already took.
  bool Commit();
  // Ends without putting anything in place: the new file is removed. Does nothing when none is open.
  void Abandon();

private:
  int fd_ = -1;      // the writer's descriptor
  int output_ = -1;  // in place through an unnamed file: the device, pipe or descriptor itself
  bool inPlace_ = false;
  std::string target_;
  std::string temporary_;  // the new file beside the target (empty in place)
  std::string failedName_;

  bool OpenDescriptor(const std::string& path, int descriptor);
  bool OpenInPlace(const std::string& path);
  bool SpoolInto(int output);
};

// The target exists as a regular file that the user may not write (opening it for writing would fail),
// or that grants no one the right to write: renaming over it would replace a protected file.
bool IsWriteProtected(const std::string& target);
// Why the target may not be replaced, as an open for writing would say it: 0 when it may (or does not
// exist), EROFS on a read-only file system, EACCES else.
int WriteProtection(const std::string& target);

// The name a save to path replaces: path itself, or where the chain of its symbolic links ends (a link to
// a missing file leads to the name that the save then makes). False with ELOOP for a chain of more than 40,
// with EACCES for a link that a save does not follow (IsForeignLinkInSharedFolder).
bool ResolveSaveTarget(const std::string& path, std::string& target);

// A symbolic link that a save does not follow, as the system does not follow it for an open either
// (protected_symlinks): one that lies in a sticky folder that everyone may write (mode 1777, as /tmp) and
// belongs neither to the folder's owner nor to the user who saves. Another user could make such a link
// lead a save onto any file that the saving user may write.
bool IsForeignLinkInSharedFolder(const std::string& link);
// The first link in the chain from path that a save does not follow; empty when it follows them all.
std::string FindRefusedSaveLink(const std::string& path);

}  // namespace platform

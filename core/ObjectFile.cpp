#include "core/ObjectFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <exception>

#include "core/FileReplace.h"
#include "core/TFStream.h"
#include "platform/base/SaveTemporary.h"

namespace {

std::string CannotOpenText(const std::string& path, const char* purpose) {
  return "Не удается открыть файл <" + path + "> для " + purpose + ".";
}

// The file that a save replaces: the target itself, or what it links to, so that saving through a
// symbolic link updates the linked file and keeps the link.
std::string ResolveTarget(const char* path) {
  char resolved[PATH_MAX];
  struct stat st;
  if (lstat(path, &st) == 0 && S_ISLNK(st.st_mode) && realpath(path, resolved)) return resolved;
  return path;
}

// Creates a new file beside target under a name no one else holds; its permissions follow the umask, or
// the mode of the file it is going to replace.
int CreateSibling(const std::string& target, std::string& name) {
  struct stat st;
  const bool exists = stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode);
  const int fd = platform::CreateSaveTemporary(target, name);
  if (fd >= 0 && exists) (void)fchmod(fd, st.st_mode & 07777);
  return fd;
}

// Removes the unfinished file on every way out, non-standard exceptions included.
struct SiblingGuard {
  std::string name;
  bool keep = false;
  ~SiblingGuard() {
    if (!keep) unlink(name.c_str());
  }
};

}  // namespace

std::string WriteFailedText(const std::string& path) { return "Запись файла <" + path + "> не удалась."; }

bool SaveObjectToFile(const char* path, TSerial& object, std::string& error) {
  const std::string target = ResolveTarget(path);
  // The rename would replace a file that an open for writing is refused.
  if (IsWriteProtected(target)) {
    error = CannotOpenText(path, "записи");
    return false;
  }
  std::string temporary;
  const int fd = CreateSibling(target, temporary);
  std::FILE* file = fd >= 0 ? fdopen(fd, "wb") : nullptr;
  if (!file) {
    if (fd >= 0) {
      close(fd);
      unlink(temporary.c_str());
    }
    error = CannotOpenText(path, "записи");
    return false;
  }
  SiblingGuard guard{temporary};
  bool written = false;
  {
    TFStream stream(file);
    try {
      object.Save(stream);
    } catch (const std::exception& e) {
      error = std::string(e.what()) + " <" + path + ">";
      return false;
    }
    written = stream.Flush() && fsync(fileno(file)) == 0;
    written = stream.Close() && written;
  }
  if (!written || rename(temporary.c_str(), target.c_str()) != 0) {
    error = WriteFailedText(path);
    return false;
  }
  guard.keep = true;
  SyncFolderOf(target);
  error.clear();
  return true;
}

bool LoadObjectFromFile(const char* path, TSerial& object, std::string& error) {
  TFStream stream(path, "rb");
  if (!stream.IsOpen()) {
    error = CannotOpenText(path, "чтения");
    return false;
  }
  const std::string readFailed = std::string("Чтение файла <") + path + "> не удалось.";
  try {
    object.Load(stream);
  } catch (const std::exception& e) {
    // A failing read of the file (a directory, an I/O error) ends the record early; it is told as such.
    error = stream.HasError() ? readFailed : std::string(e.what()) + " <" + path + ">";
    return false;
  }
  if (stream.HasError()) {
    error = readFailed;
    return false;
  }
  error.clear();
  return true;
}

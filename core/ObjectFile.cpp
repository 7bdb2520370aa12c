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
#include "platform/base/SaveOutput.h"
#include "platform/base/Translation.h"

using platform::Tr;

namespace {

// The reason is translated whole, the file name put in after.
std::string CannotOpenForReadingText(const std::string& path) {
  return platform::Fill(Tr("core", "Не удается открыть файл <%1> для чтения."), {path});
}

// A record's failure in its own words, then the file.
std::string NamedFailureText(const std::string& failure, const std::string& path) {
  return platform::Fill(Tr("core", "%1 <%2>"), {failure, path});
}

}  // namespace

std::string CannotOpenForWritingText(const std::string& path) {
  return platform::Fill(Tr("core", "Не удается открыть файл <%1> для записи."), {path});
}

std::string CannotOpenToReadText(const std::string& path) { return CannotOpenForReadingText(path); }

namespace {

// Why the file does not open for reading (errno), 0 when it opens; with `folders` also EISDIR for a folder,
// which opens but holds no file's bytes.
int OpenRefusal(const std::string& path, bool folders) {
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return errno;
  struct stat st {};
  const bool folder = folders && fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
  close(fd);
  return folder ? EISDIR : 0;
}

}  // namespace

int ReadingRefusal(const std::string& path) { return OpenRefusal(path, false); }

int InputRefusal(const std::string& path) { return OpenRefusal(path, true); }

std::string NamingFile(const std::string& path, const std::string& text) {
  if (text.find(path) != std::string::npos) return text;
  return path + ": " + text;
}

std::string WriteFailedText(const std::string& path) {
  return platform::Fill(Tr("core", "Запись файла <%1> не удалась."), {path});
}

bool SaveObjectToFile(const char* path, TSerial& object, std::string& error) {
  platform::SaveOutput output;
  return WriteObjectToOutput(path, object, output, error) && CommitObjectFile(path, output, error);
}

bool CommitObjectFile(const char* path, platform::SaveOutput& output, std::string& error) {
  if (output.Commit()) {
    error.clear();
    return true;
  }
  error = WithSystemReason(WriteFailedText(path), errno);
  return false;
}

bool WriteObjectToOutput(const char* path, TSerial& object, platform::SaveOutput& output, std::string& error) {
  if (!output.Open(path)) {
    const int reason = errno;
    // The folder of unnamed files is named when it is what failed (a missing $TMPDIR), not the output.
    error = WithSaveOpenReason(CannotOpenForWritingText(output.FailedName().empty() ? path : output.FailedName()), path,
                               reason);
    return false;
  }
  // The stream has a descriptor of its own; the output keeps the one it commits.
  const int fd = dup(output.Descriptor());
  std::FILE* file = fd >= 0 ? fdopen(fd, "wb") : nullptr;
  if (!file) {
    const int reason = errno;
    if (fd >= 0) close(fd);
    output.Abandon();
    error = WithSystemReason(CannotOpenForWritingText(path), reason);
    return false;
  }
  bool written = false;
  int reason = 0;
  {
    TFStream stream(file);
    try {
      object.Save(stream);
    } catch (const std::exception& e) {
      output.Abandon();
      error = NamedFailureText(e.what(), path);
      return false;
    }
    written = stream.Flush();
    written = stream.Close() && written;
    reason = stream.FailureReason();
  }
  if (!written) {
    output.Abandon();
    error = WithSystemReason(WriteFailedText(path), reason);
    return false;
  }
  error.clear();
  return true;
}

bool LoadObjectFromFile(const char* path, TSerial& object, std::string& error) {
  errno = 0;
  TFStream stream(path, "rb");
  if (!stream.IsOpen()) {
    error = WithSystemReason(CannotOpenForReadingText(path), errno);
    return false;
  }
  const std::string readFailed = platform::Fill(Tr("core", "Чтение файла <%1> не удалось."), {path});
  try {
    object.Load(stream);
  } catch (const std::exception& e) {
    // A failing read of the file (a directory, an I/O error) ends the record early; it is told as such.
    error = stream.HasError() ? readFailed : NamedFailureText(e.what(), path);
    return false;
  }
  if (stream.HasError()) {
    error = readFailed;
    return false;
  }
  error.clear();
  return true;
}

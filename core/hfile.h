// Files on disk and temporary files. A temporary file is deleted when the last holder of its hfile lets it
// go, so it lives exactly as long as some document, window or task still uses it.
#pragma once

#include <cstdio>
#include <string>

#include "core/TPtr.h"
#include "platform/base/Translation.h"

inline constexpr platform::TText kTooManyTempFilesText = RZ_TEXT("core", "Слишком много временных файлов");
inline constexpr platform::TText kCannotCreateTempFileText = RZ_TEXT("core", "Не удается создать временный файл");

class hfile {
public:
  explicit hfile(const std::string& name);
  // dir + name, with a '/' between them unless dir already ends with one; name alone when dir is empty.
  hfile(const std::string& dir, const std::string& name);
  // Copies the name and the temporary flag. The copy has no stream of its own (two objects closing one C
  // stream would close it twice).
  hfile(const hfile& other);
  hfile& operator=(const hfile&) = delete;
  // Closes the stream; a temporary file is deleted.
  virtual ~hfile();

  const std::string& GetName() const { return name_; }
  bool IsTemporary() const { return temporary_; }
  // Clearing the flag keeps the file (the audio window does so when the user saves a temporary file).
  void SetTemporary(bool temporary) { temporary_ = temporary; }

  // An entry of that name exists in its directory.
  bool Exists() const;
  // Mode 0 opens for reading ("rb"), 1 for writing ("wb"); any other mode opens nothing.
  bool Open(unsigned char mode);
  bool IsOpen() const { return stream_ != nullptr; }
  FILE* Stream() const { return stream_; }
  void Close();
  // Closes; true when the file does not exist or was deleted.
  bool Remove();
  // Whether the file can be made: removes it, opens it for writing, closes and removes it again.
  bool CanCreate();
  // Makes the file, empty, only when no entry of that name exists (never following a link); false when one
  // does or the file cannot be made, with errno telling which.
  bool CreateNew();

private:
  std::string name_;
  FILE* stream_ = nullptr;
  bool temporary_ = false;
};

// A new, not temporary hfile for the path.
TPtr<hfile> MakeFilePtr(const std::string& path);

// Splits a POSIX path: drive is always empty; dir keeps its trailing '/'; ext keeps its dot. A name that
// starts with a dot (".config") has that dot as part of its name, not as an extension.
void SplitPath(const std::string& path, std::string& drive, std::string& dir, std::string& name, std::string& ext);
// Joins the parts: a '/' after a directory that lacks one, a '.' before an extension that lacks one.
void MakePath(std::string& out, const std::string& drive, const std::string& dir, const std::string& name,
              const std::string& ext);

// The temporary-files directory. Empty means the per-user cache directory ($XDG_CACHE_HOME/ro-zaru, with
// ~/.cache when XDG_CACHE_HOME is unset), made when first needed: the executable's directory is not
// writable on this system.
void SetTempDirectory(const std::string& dir);
std::string GetTempDirectory();

// A new temporary file prefix<n>.ext in the temporary-files directory, n counting from 1 to 9999 over the
// run. The file is made (empty) at once and exclusively, so no other process can take the same name;
// names that exist are skipped. Raises kTooManyTempFilesText once the numbers are used up and
// kCannotCreateTempFileText when the file cannot be made.
void CreateTempFile(const std::string& prefix, const std::string& ext, TPtr<hfile>& out);

// Deletes every regular file prefix*.ext in the temporary-files directory, except the files that an hfile
// of this program still names (an open document may still read one). Reports nothing.
void RemoveTempFiles(const std::string& prefix, const std::string& ext);

// A file opened for reading, shared for reading with others, read at explicit offsets.
#pragma once

#include <cstdint>
#include <string>

class TReadOnlyFile {
public:
  TReadOnlyFile() = default;
  explicit TReadOnlyFile(const std::string& path) { Open(path); }
  ~TReadOnlyFile();
  TReadOnlyFile(const TReadOnlyFile&) = delete;
  TReadOnlyFile& operator=(const TReadOnlyFile&) = delete;

  // Opens an existing regular file; false when it cannot be opened or is not a regular file (a named pipe,
  // a device or a directory is refused without waiting on it).
  bool Open(const std::string& path);
  void Close();
  bool IsOpen() const { return fd_ >= 0; }
  uint64_t Size() const { return size_; }

  // Reads up to count bytes at offset; fewer only at the end of the file; 0 after an error.
  uint32_t ReadAt(uint64_t offset, void* destination, uint32_t count) const;
  // A read failed, or found the end of the file before the size it had when opened (it shrank).
  bool Failed() const { return failed_; }

private:
  int fd_ = -1;
  uint64_t size_ = 0;
  mutable bool failed_ = false;
};

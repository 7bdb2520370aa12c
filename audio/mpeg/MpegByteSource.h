// Where the bytes of an MPEG stream come from: a file read through a small cache, or a block of memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace mpeg {

class MpegByteSource {
public:
  virtual ~MpegByteSource() = default;
  virtual uint64_t Size() const = 0;
  // Copies up to count bytes from the given offset; returns the number copied (short only at the end
  // of the data or after a read error).
  virtual size_t ReadAt(uint64_t offset, uint8_t* destination, size_t count) = 0;
  // A read failed, or found the end of the file before the size it had when opened.
  virtual bool Failed() const { return false; }
};

// A file opened for reading; nullptr when it cannot be opened.
std::unique_ptr<MpegByteSource> OpenFileSource(const std::string& path);

// A copy of a block of memory.
std::unique_ptr<MpegByteSource> MakeMemorySource(const uint8_t* data, size_t size);

}  // namespace mpeg

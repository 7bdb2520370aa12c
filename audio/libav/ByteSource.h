// The bytes of a container file as libavformat reads them: a file on disk, or a buffer in memory (the
// fuzzer's inputs). Each decoding session reads through its own position, so one source serves several.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "audio/ReadOnlyFile.h"

namespace libav {

class IByteSource {
public:
  virtual ~IByteSource() = default;
  virtual uint64_t Size() const = 0;
  // Up to count bytes at offset; fewer only at the end, 0 after a failure.
  virtual uint32_t ReadAt(uint64_t offset, void* destination, uint32_t count) const = 0;
  // A read failed, or met the end before the size the source had when opened (a file that shrank).
  virtual bool Failed() const = 0;
  // The file's name, whose extension hints at the container when its content does not say; empty for
  // bytes in memory.
  virtual const std::string& Name() const = 0;
};

class TFileBytes final : public IByteSource {
public:
  // Opens a regular file; IsOpen says whether it could be.
  explicit TFileBytes(const std::string& path) : file_(path), name_(path) {}
  bool IsOpen() const { return file_.IsOpen(); }
  uint64_t Size() const override { return file_.Size(); }
  uint32_t ReadAt(uint64_t offset, void* destination, uint32_t count) const override {
    return file_.ReadAt(offset, destination, count);
  }
  bool Failed() const override { return file_.Failed(); }
  const std::string& Name() const override { return name_; }

private:
  TReadOnlyFile file_;
  std::string name_;
};

// Borrows the bytes, which outlive the source.
class TMemoryBytes final : public IByteSource {
public:
  TMemoryBytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  uint64_t Size() const override { return size_; }
  uint32_t ReadAt(uint64_t offset, void* destination, uint32_t count) const override;
  bool Failed() const override { return false; }
  const std::string& Name() const override { return name_; }

private:
  std::string name_;
  const uint8_t* data_;
  size_t size_;
};

}  // namespace libav

// Named shared memory: a block of bytes that every process opening the same name sees. The first opener
// creates it zero-filled; it lives while any process has it open, and a block whose last holder died is
// found fresh (Created) by the next opener. See NamedObjectStore.h for where the objects live.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/base/NamedObjectStore.h"

namespace platform {

class SharedMemory {
public:
  SharedMemory() = default;
  ~SharedMemory() { Close(); }
  SharedMemory(const SharedMemory&) = delete;
  SharedMemory& operator=(const SharedMemory&) = delete;

  // Creates the block or opens the existing one, and maps `size` bytes of it read-write. Opening an
  // existing block smaller than `size` fails. False (errno set) on failure; the object is then closed.
  bool Create(const std::string& name, size_t size);
  // Unmaps; the block goes when its last holder closes it.
  void Close();

  bool IsOpen() const { return file_.view != nullptr; }
  // This Create made the block: it was zero-filled and nobody else held it.
  bool Created() const { return file_.created; }
  uint8_t* Data() const { return static_cast<uint8_t*>(file_.view); }
  size_t Size() const { return file_.size; }

private:
  detail::NamedObjectFile file_;
};

}  // namespace platform

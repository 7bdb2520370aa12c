/*
 * Create closes any block held first, so each object maps at most one named block.
 */
#include "platform/base/SharedMemory.h"

namespace platform {

bool SharedMemory::Create(const std::string& name, size_t size) {
  Close();
  return detail::OpenNamedObject('f', name, size, file_);
}

void SharedMemory::Close() {
  if (file_.fd >= 0) detail::CloseNamedObject(file_);
}

}  // namespace platform

// A save of bytes that are whole before it begins (a picture encoded in memory, a text, a small file's
// copy), through the road of every save (SaveOutput): a regular target replaced whole, a device or a pipe
// written in place, a descriptor's name written through the descriptor.
#pragma once

#include <sys/types.h>
#include <cstddef>
#include <string>

namespace platform {

// Why a save failed: in its open (nothing was made) or in its write or commit (the target is as it was,
// but for what a device or pipe already took), the system's reason, and the name the failure concerns.
struct SaveFailure {
  bool opening = false;
  int error = 0;
  std::string name;  // the output, or the folder of unnamed files that its open could not use
};

// Saves size bytes from data to path; false with failure filled in.
bool SaveBytes(const std::string& path, const void* data, size_t size, SaveFailure& failure, mode_t mode = 0666);

}  // namespace platform

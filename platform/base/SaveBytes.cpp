/*
 * Writes a buffer that is already complete through a SaveOutput: it opens, writes every byte to
 * the output's descriptor, then commits. Each failure fills in SaveFailure, marking whether it
 * came from the open.
 */
#include "platform/base/SaveBytes.h"

#include <unistd.h>
#include <cerrno>

#include "platform/base/SaveOutput.h"

namespace platform {

bool SaveBytes(const std::string& path, const void* data, size_t size, SaveFailure& failure, mode_t mode) {
  // Reset, so that a success leaves no earlier failure behind.
  failure = SaveFailure{};
  SaveOutput output;
  if (!output.Open(path, mode)) {
    // FailedName is set when the folder of unnamed files could not be used; otherwise the path is
    // reported.
    failure = {true, errno, output.FailedName().empty() ? path : output.FailedName()};
    return false;
  }
  const char* at = static_cast<const char*>(data);
  for (size_t left = size; left > 0;) {
    const ssize_t put = ::write(output.Descriptor(), at, left);
    if (put < 0 && errno == EINTR) continue;
    // A write that returns 0 is reported as EIO, so the loop cannot spin forever.
    if (put <= 0) {
      failure = {false, put < 0 ? errno : EIO, path};
      return false;  // the output abandons what it made
    }
    at += put;
    left -= size_t(put);
  }
  if (!output.Commit()) {
    failure = {false, errno, path};
    return false;
  }
  return true;
}

}  // namespace platform

/*
 * Serves the data chunk by reading straight from the file at its offset; the position advances
 * only by the bytes actually delivered, so a short read can resume.
 */
#include "audio/AudioStreamPCM.h"

#include <algorithm>

bool TAudioStreamPCM::Seek(uint32_t position) {
  if (position > dataLength_) {
    position_ = dataLength_;
    return false;
  }
  position_ = position;
  return true;
}

uint32_t TAudioStreamPCM::Read(void* destination, uint32_t count) {
  const uint32_t n = std::min(count, dataLength_ - position_);
  const uint32_t got = file_.ReadAt(uint64_t(dataOffset_) + position_, destination, n);
  position_ += got;
  return got;
}

#include "audio/AudioStreamAIF.h"

#include <audiofile.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <new>

TAudioStreamAIF::TAudioStreamAIF(_AFfilehandle* handle, uint32_t frameCount, const TReadOnlyFile* source)
    : handle_(handle), source_(source) {
  const float frameSize = afGetVirtualFrameSize(handle_, AF_DEFAULT_TRACK, 0);
  frameSize_ = std::isfinite(frameSize) && frameSize >= 1 ? uint32_t(frameSize) : 0;
  if (frameSize_ == 0) return;  // the file object never makes a stream it cannot deliver
  totalSize_ = uint32_t(std::min<uint64_t>(uint64_t(frameCount) * frameSize_, UINT32_MAX / frameSize_ * frameSize_));
  frame_.resize(frameSize_);
  Seek(0);  // a library that fails here leaves the stream broken, delivering nothing
}

bool TAudioStreamAIF::Seek(uint32_t position) {
  if (broken_) return false;
  try {
    return SeekFrames(position);
  } catch (const std::bad_alloc&) {
    broken_ = true;
    return false;
  }
}

uint32_t TAudioStreamAIF::Read(void* destination, uint32_t count) {
  if (broken_) return 0;
  try {
    return ReadBytes(static_cast<uint8_t*>(destination), count);
  } catch (const std::bad_alloc&) {
    broken_ = true;
    return 0;
  }
}

bool TAudioStreamAIF::SeekFrames(uint32_t position) {
  framePosition_ = frameSize_;  // the buffer is empty after every seek
  if (frameSize_ == 0) return false;
  if (position < totalSize_) {
    const AFframecount frame = position / frameSize_;
    position_ = frame * frameSize_;
    return afSeekFrame(handle_, AF_DEFAULT_TRACK, frame) == frame;
  }
  // At or past the end: the library is left after the last frame, so that a read delivers nothing.
  position_ = totalSize_;
  if (totalSize_ > 0) {
    afSeekFrame(handle_, AF_DEFAULT_TRACK, totalSize_ / frameSize_ - 1);
    afReadFrames(handle_, AF_DEFAULT_TRACK, frame_.data(), 1);
  }
  return position <= totalSize_;
}

uint32_t TAudioStreamAIF::ReadFrames(uint8_t* destination, uint32_t firstFrame, uint32_t frames) {
  if (firstFrame >= dataEnd_) return 0;
  frames = std::min(frames, dataEnd_ - firstFrame);
  uint32_t done = 0;
  while (done < frames) {
    const int want = int(std::min<uint32_t>(frames - done, INT_MAX / frameSize_));
    const int got = afReadFrames(handle_, AF_DEFAULT_TRACK, destination + uint64_t(done) * frameSize_, want);
    if (got > 0) done += uint32_t(got);
    if (got < want)
      return done + ReadLastFrames(destination + uint64_t(done) * frameSize_, firstFrame + done, frames - done);
  }
  return done;
}

// The library reads a track in blocks of frames, and a block that the file holds only in part gives
// nothing: a file cut short (its header counts more frames than its data holds) lost up to a block at its
// end, all of it when shorter than a block. After such a read the library delivers nothing more until it
// is moved, so it is moved away and back, and the frames that are there are read one by one; where that
// stops is the end of the data, for every later read too.
uint32_t TAudioStreamAIF::ReadLastFrames(uint8_t* destination, uint32_t firstFrame, uint32_t frames) {
  afSeekFrame(handle_, AF_DEFAULT_TRACK, firstFrame + 1);
  if (afSeekFrame(handle_, AF_DEFAULT_TRACK, firstFrame) != firstFrame) {
    dataEnd_ = firstFrame;
    return 0;
  }
  uint32_t done = 0;
  while (done < frames && afReadFrames(handle_, AF_DEFAULT_TRACK, destination + uint64_t(done) * frameSize_, 1) == 1)
    ++done;
  if (done < frames) dataEnd_ = firstFrame + done;
  return done;
}

uint32_t TAudioStreamAIF::ReadBytes(uint8_t* out, uint32_t count) {
  if (frameSize_ == 0) return 0;
  // The library may hold more frames than the stream's size admits (a clamped length): never past it.
  count = std::min(count, totalSize_ - std::min(position_, totalSize_));

  // The rest of a frame that an earlier read ended inside.
  const uint32_t buffered = std::min(count, frameSize_ - framePosition_);
  std::memcpy(out, frame_.data() + framePosition_, buffered);
  framePosition_ += buffered;
  uint32_t done = buffered;

  const uint32_t wanted = count - buffered;
  const uint32_t wholeFrames = wanted / frameSize_;
  // The library stands at the frame after what has been handed out (the buffered frame is complete here
  // whenever more is wanted).
  const uint32_t nextFrame = (position_ + buffered) / frameSize_;
  done += ReadFrames(out + done, nextFrame, wholeFrames) * frameSize_;

  const uint32_t remainder = wanted % frameSize_;
  if (remainder != 0 && done == buffered + wholeFrames * frameSize_ &&
      ReadFrames(frame_.data(), nextFrame + wholeFrames, 1) == 1) {
    std::memcpy(out + done, frame_.data(), remainder);
    framePosition_ = remainder;
    done += remainder;
  }
  position_ += done;
  return done;
}

#include "audio/mpeg/MpegInfoTag.h"

#include <cstring>

namespace mpeg {

namespace {

uint32_t BigEndian32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

bool TagAt(const uint8_t* frame, size_t available, size_t offset, const char* name) {
  return offset + 4 <= available && std::memcmp(frame + offset, name, 4) == 0;
}

}  // namespace

bool ParseInfoTag(const uint8_t* frame, size_t available, const MpegFrameHeader& header, InfoTag& tag) {
  tag = InfoTag{};
  if (header.layer != 3) return false;
  // Right after the side information; encoders leave out the CRC word here, and so do the readers.
  const size_t sideInfo = header.versionBit ? (header.channels == 1 ? 17 : 32) : (header.channels == 1 ? 9 : 17);
  size_t at = 4 + sideInfo;
  if (!TagAt(frame, available, at, "Xing") && !TagAt(frame, available, at, "Info"))
    return TagAt(frame, available, 4 + 32, "VBRI");

  at += 4;
  if (at + 4 > available) return true;
  const uint32_t flags = BigEndian32(frame + at);
  at += 4;
  if (flags & 1u) {
    if (at + 4 > available) return true;
    tag.frames = BigEndian32(frame + at);
    tag.gapless = tag.frames != 0;
    at += 4;
  }
  if (flags & 2u) at += 4;    // byte count
  if (flags & 4u) at += 100;  // seek table
  if (flags & 8u) at += 4;    // quality
  // The LAME extension: a 9-byte encoder name (the first byte not zero), then at offset 21 the delay and
  // the padding as two 12-bit numbers.
  if (tag.gapless && at + 24 <= available && frame[at] != 0) {
    const uint8_t* p = frame + at + 21;
    tag.delay = (unsigned{p[0]} << 4) | (p[1] >> 4);
    tag.padding = ((unsigned{p[1]} & 15u) << 8) | p[2];
  }
  return true;
}

}  // namespace mpeg

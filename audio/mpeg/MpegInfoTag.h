// The tag frame that encoders put before the audio of a layer III stream: a Xing or Info tag (lame writes
// "Info" for constant bit rates), or a VBRI tag. The frame is a valid frame of the stream but carries no
// audio, so it is not decoded. A Xing/Info tag that states the stream's frame count also makes the stream
// gapless, as mpg123 and ffmpeg read it: the decoder's delay of 529 samples is dropped at the start, and
// when the LAME extension follows the tag, the encoder's delay at the start and its padding at the end.
#pragma once

#include <cstddef>
#include <cstdint>

#include "audio/mpeg/MpegFrameHeader.h"

namespace mpeg {

// Samples by which the layer III synthesis delays the signal.
constexpr unsigned kLayer3DecoderDelay = 529;

// Bytes of a frame's beginning that a tag and its LAME extension can occupy.
constexpr size_t kInfoTagBytes = 4 + 32 + 4 + 4 + 4 + 4 + 100 + 4 + 36;

struct InfoTag {
  bool gapless = false;   // the tag states the frame count
  uint32_t frames = 0;    // audio frames after the tag frame, as the tag states them
  unsigned delay = 0;     // samples the encoder added at the start (LAME extension)
  unsigned padding = 0;   // samples the encoder added at the end (LAME extension)
};

// Reads the tag in the first bytes of a stream's first frame (header included; available: how many bytes
// `frame` holds, at most the frame's length). False when the frame is not a tag frame. Only layer III
// frames carry one: "Xing" or "Info" right after the side information, "VBRI" 32 bytes after the header.
bool ParseInfoTag(const uint8_t* frame, size_t available, const MpegFrameHeader& header, InfoTag& tag);

}  // namespace mpeg

// BuildPipeline: the whole conversion chain from a decoded stream to the requested format.
#pragma once

#include <cstdint>
#include <memory>

#include "audio/IAudioReader.h"
#include "audio/IAudioStream.h"

// Builds the chain long stream → channel stage → rate filter (at most one) → output stage over `stream`
// (which the chain reads but does not own; it must outlive the chain). Null when a rate or channel count is
// 0 or memory runs out. The interpolating and rational filters read their first frames while being built.
// When the stream already is the requested format, the chain is one TPassThroughReader that copies its
// bytes (the same frames as the full chain, without widening and narrowing every sample).
std::unique_ptr<IAudioReader> BuildPipeline(IAudioStream* stream, uint32_t sourceRate, uint16_t sourceChannels,
                                            uint16_t sourceBits, uint32_t targetRate, uint16_t targetChannels,
                                            uint16_t targetBits);

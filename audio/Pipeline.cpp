#include "audio/Pipeline.h"

#include <new>

#include "audio/ChannelStages.h"
#include "audio/LongStream.h"
#include "audio/OutputFilters.h"
#include "audio/RateFilters.h"

namespace {

std::unique_ptr<IAudioReader> Build(IAudioStream* stream, uint32_t sr, uint32_t sc, uint32_t sb, uint32_t dr,
                                    uint32_t dc, uint32_t db) {
  // 8-bit data is read as 8 bits, every other width as 16.
  const uint32_t sourceBytes = sb == 8 ? 1 : 2;
  if (dr == sr && dc == sc && sourceBytes == BytesPerSample(SampleFormatFromBits(db)))
    return std::make_unique<TPassThroughReader>(stream, sc, sourceBytes);

  auto longStream = MakeLongStream(stream, sb);

  // The integer ratio: 0 when the target is faster or not a divisor of the source rate.
  const uint32_t g = dr > sr ? 0 : sr % dr == 0 ? sr / dr : 0;

  if (g != 0 && (sc == 1 || dc == 1)) {
    // One averaging stage folds the channels to mono and decimates in the same step, because the long
    // samples of consecutive frames are consecutive.
    const uint64_t n = uint64_t(sc) * g;
    auto stage = n > 1 ? MakeAverageReader(std::move(longStream), n > UINT32_MAX ? UINT32_MAX : uint32_t(n))
                       : MakeChannelReader(std::move(longStream), sc);
    return MakeFinalFilter(std::move(stage), dc, db);
  }

  std::unique_ptr<ISampleStream> stage;
  if (sc <= dc) {
    stage = MakeChannelReader(std::move(longStream), sc);
  } else if (dc == 1) {
    stage = MakeAverageReader(std::move(longStream), sc);
  } else {
    stage = std::make_unique<TCompressReader>(MakeChannelReader(std::move(longStream), sc), dc);
  }

  if (dr == sr) {
  } else if (g != 0) {
    stage = MakeAvrgFilter(std::move(stage), g);
  } else if (dr < sr) {
    stage = MakeDecFilter(std::move(stage), sr, dr);
  } else {
    stage = MakeIncFilter(std::move(stage), sr, dr);
  }
  return MakeFinalFilter(std::move(stage), dc, db);
}

}  // namespace

std::unique_ptr<IAudioReader> BuildPipeline(IAudioStream* stream, uint32_t sourceRate, uint16_t sourceChannels,
                                            uint16_t sourceBits, uint32_t targetRate, uint16_t targetChannels,
                                            uint16_t targetBits) {
  if (!stream || sourceRate == 0 || sourceChannels == 0 || targetRate == 0 || targetChannels == 0) return nullptr;
  try {
    return Build(stream, sourceRate, sourceChannels, sourceBits, targetRate, targetChannels, targetBits);
  } catch (const std::bad_alloc&) {
    return nullptr;  // every stage made so far has been freed by its owner
  }
}

// The output stage of the conversion chain: frames of long samples written in the requested sample width,
// with channels repeated when more are wanted than the chain carries.
#pragma once

#include <cstdint>
#include <memory>

#include "audio/IAudioReader.h"
#include "audio/IAudioStream.h"
#include "audio/SampleStream.h"

class IWaveConverter : public IAudioReader {
public:
  explicit IWaveConverter(std::unique_ptr<ISampleStream> source);
  uint32_t GetLength() const override;
  bool Seek(uint32_t frame) override;

  // Output channels per frame.
  uint32_t outputChannels() const { return outputs_; }

protected:
  std::unique_ptr<ISampleStream> source_;
  RefillBuffer<ISampleStream> buffer_;
  uint32_t outputs_ = 0;
};

// For a source of one channel.
class IFinalFilterMono : public IWaveConverter {
public:
  using IWaveConverter::IWaveConverter;
};

// For a source of C >= 2 channels.
class IFinalFilterMulti : public IWaveConverter {
public:
  using IWaveConverter::IWaveConverter;
};

// Writes each source frame's C samples in format F, then outputs C .. K − 1 as copies of outputs 0 .. C − 1
// in turn (output C + m repeats output m mod C; a mono source fills every output with its one channel).
// Conversion: 8 bits the byte (x >> 8) − 128, 16 bits the low 16 bits of x, 32 bits x unchanged.
template <TSampleFormat F, class Base>
class TFinalFilter : public Base {
public:
  TFinalFilter(std::unique_ptr<ISampleStream> source, uint32_t outputs);
  uint32_t Read(void* destination, uint32_t count) override;
};

#define RZ_FINAL_FILTER(name, format, base)                                                         \
  class name final : public TFinalFilter<format, base> {                                           \
  public:                                                                                          \
    name(std::unique_ptr<ISampleStream> source, uint32_t outputs)                                  \
        : TFinalFilter(std::move(source), outputs) {}                                              \
  };

RZ_FINAL_FILTER(TFinalFilterMono__8bits, sf8bits, IFinalFilterMono)
RZ_FINAL_FILTER(TFinalFilterMono_16bits, sf16bits, IFinalFilterMono)
RZ_FINAL_FILTER(TFinalFilterMono_32bits, sf32bits, IFinalFilterMono)
RZ_FINAL_FILTER(TFinalFilterMonoCopy__8bits, sf8bits, IFinalFilterMono)
RZ_FINAL_FILTER(TFinalFilterMonoCopy_16bits, sf16bits, IFinalFilterMono)
RZ_FINAL_FILTER(TFinalFilterMonoCopy_32bits, sf32bits, IFinalFilterMono)
RZ_FINAL_FILTER(TFinalFilterMulti__8bits, sf8bits, IFinalFilterMulti)
RZ_FINAL_FILTER(TFinalFilterMulti_16bits, sf16bits, IFinalFilterMulti)
RZ_FINAL_FILTER(TFinalFilterMulti_32bits, sf32bits, IFinalFilterMulti)
RZ_FINAL_FILTER(TFinalFilterMultiCopy__8bits, sf8bits, IFinalFilterMulti)
RZ_FINAL_FILTER(TFinalFilterMultiCopy_16bits, sf16bits, IFinalFilterMulti)
RZ_FINAL_FILTER(TFinalFilterMultiCopy_32bits, sf32bits, IFinalFilterMulti)

#undef RZ_FINAL_FILTER

// The whole chain when the decoded stream already is the output format (the same rate and channel count,
// 8-bit data to 8 bits or 16-bit data to 16 bits): every stage would give back the bytes it read, so the
// stream's bytes go straight to the destination. Frames, length and seeks are those of the full chain: a
// trailing partial frame is written but not counted, and a seek goes to the frame's first byte (saturated
// to the 32-bit range). Does not own the stream.
class TPassThroughReader final : public IAudioReader {
public:
  TPassThroughReader(IAudioStream* stream, uint32_t channels, uint32_t bytesPerSample)
      : stream_(stream), channels_(channels), sampleBytes_(bytesPerSample), frameBytes_(channels * bytesPerSample) {}
  uint32_t GetLength() const override;
  bool Seek(uint32_t frame) override;
  uint32_t Read(void* destination, uint32_t count) override;

private:
  IAudioStream* stream_;
  uint32_t channels_;
  uint32_t sampleBytes_;
  uint32_t frameBytes_;
};

// The output stage for a source and K output channels in the width that bits selects (8, 16, other 32).
std::unique_ptr<IAudioReader> MakeFinalFilter(std::unique_ptr<ISampleStream> source, uint32_t outputs,
                                              unsigned bits);

/*
 * Turns frames of long samples into output bytes. Each converter pulls frames from its sample
 * stream through a refill buffer and writes them in 8, 16 or 32 bits in host order, repeating
 * channels when more outputs are wanted. MakeFinalFilter picks the class from the source channel
 * count, the output count and the width. When the decoded bytes already are the output format,
 * TPassThroughReader copies them from the audio stream in whole frames instead.
 */
#include "audio/OutputFilters.h"

#include <bit>
#include <cstring>

#include "audio/ChainMath.h"

static_assert(std::endian::native == std::endian::little, "the output stage writes host-order samples");

// buffer_ is built from source_.get(), so source_ must stay declared before buffer_ or the buffer
// would get a null source.
IWaveConverter::IWaveConverter(std::unique_ptr<ISampleStream> source)
    : source_(std::move(source)), buffer_(source_.get(), source_->channels()) {}

uint32_t IWaveConverter::GetLength() const { return source_->GetLength(); }

bool IWaveConverter::Seek(uint32_t frame) {
  // Frames still in the buffer belong to the old position and would come out after the seek.
  buffer_.Empty();
  return source_->Seek(frame);
}

template <TSampleFormat F, class Base>
TFinalFilter<F, Base>::TFinalFilter(std::unique_ptr<ISampleStream> source, uint32_t outputs)
    : Base(std::move(source)) {
  // outputs_ belongs to the base, whose constructor does not take it, so it is set here.
  this->outputs_ = outputs;
}

namespace {

template <TSampleFormat F>
inline uint8_t* Put(uint8_t* out, LongSample x) {
  // Examples for 8 bits: x = 0 gives 128, x = 32767 gives 255, x = −32768 gives 0.
  if constexpr (F == sf8bits) {
    *out = uint8_t((x >> 8) - 128);
    return out + 1;
  } else if constexpr (F == sf16bits) {
    const uint16_t v = uint16_t(x);
    std::memcpy(out, &v, 2);
    return out + 2;
  } else {
    std::memcpy(out, &x, 4);
    return out + 4;
  }
}

}  // namespace

template <TSampleFormat F, class Base>
uint32_t TFinalFilter<F, Base>::Read(void* destination, uint32_t count) {
  const uint32_t c = this->source_->channels(), k = this->outputs_;
  auto* out = static_cast<uint8_t*>(destination);
  this->buffer_.Request(count);
  uint32_t done = 0;
  // The loop stops early only when Fill brings nothing, and the count returned is the frames
  // actually written.
  while (done < count && this->buffer_.Fill()) {
    const uint32_t n = std::min(this->buffer_.Available(), count - done);
    const LongSample* in = this->buffer_.Take(n);
    if (c == k) {  // the common case: a straight conversion of n × C samples
      for (size_t i = 0, end = size_t(n) * c; i < end; ++i) out = Put<F>(out, in[i]);
    } else {
      // Output e of each frame takes input e mod C: 2 inputs to 5 outputs give L R L R L, and
      // fewer outputs than inputs keep the first K.
      for (uint32_t j = 0; j < n; ++j, in += c)
        for (uint32_t e = 0; e < k; ++e) out = Put<F>(out, in[e % c]);
    }
    done += n;
  }
  return done;
}

// Read and the constructor are defined only in this file, so each format and base pair the
// header's classes use must be instantiated here.
template class TFinalFilter<sf8bits, IFinalFilterMono>;
template class TFinalFilter<sf16bits, IFinalFilterMono>;
template class TFinalFilter<sf32bits, IFinalFilterMono>;
template class TFinalFilter<sf8bits, IFinalFilterMulti>;
template class TFinalFilter<sf16bits, IFinalFilterMulti>;
template class TFinalFilter<sf32bits, IFinalFilterMulti>;

// The division drops a trailing partial frame: 1003 bytes of 16-bit stereo give 1003 / 2 / 2 = 250
// frames.
uint32_t TPassThroughReader::GetLength() const { return stream_->GetSize() / sampleBytes_ / channels_; }

bool TPassThroughReader::Seek(uint32_t frame) {
  return stream_->Seek(SaturatingMul(SaturatingMul(frame, channels_), sampleBytes_));
}

// As the output stage over the full chain: reads go on until the count is reached or a read brings no
// whole frame, and the partial frame a short read leaves is written over by the next read.
uint32_t TPassThroughReader::Read(void* destination, uint32_t count) {
  count = MaxFramesFor(count, frameBytes_);
  auto* out = static_cast<uint8_t*>(destination);
  uint32_t done = 0;
  while (done < count) {
    const uint32_t got = stream_->Read(out + size_t(done) * frameBytes_, (count - done) * frameBytes_) / frameBytes_;
    // A read that brings no whole frame, the end of the stream included, ends the loop.
    if (got == 0) break;
    done += got;
  }
  return done;
}

namespace {

template <class W8, class W16, class W32>
std::unique_ptr<IAudioReader> MakeOfWidth(std::unique_ptr<ISampleStream> source, uint32_t outputs, unsigned bits) {
  // Any format other than 8 or 16 bits takes the 32-bit class.
  switch (SampleFormatFromBits(bits)) {
    case sf8bits: return std::make_unique<W8>(std::move(source), outputs);
    case sf16bits: return std::make_unique<W16>(std::move(source), outputs);
    default: return std::make_unique<W32>(std::move(source), outputs);
  }
}

}  // namespace

std::unique_ptr<IAudioReader> MakeFinalFilter(std::unique_ptr<ISampleStream> source, uint32_t outputs,
                                              unsigned bits) {
  const uint32_t c = source->channels();
  // Each Copy class is the same template as its plain one, and Read tests C == K itself, so this
  // choice names the class but does not change the path taken.
  if (c == 1 && outputs == 1)
    return MakeOfWidth<TFinalFilterMono__8bits, TFinalFilterMono_16bits, TFinalFilterMono_32bits>(
        std::move(source), outputs, bits);
  if (c == 1)
    return MakeOfWidth<TFinalFilterMonoCopy__8bits, TFinalFilterMonoCopy_16bits, TFinalFilterMonoCopy_32bits>(
        std::move(source), outputs, bits);
  if (c == outputs)
    return MakeOfWidth<TFinalFilterMulti__8bits, TFinalFilterMulti_16bits, TFinalFilterMulti_32bits>(
        std::move(source), outputs, bits);
  return MakeOfWidth<TFinalFilterMultiCopy__8bits, TFinalFilterMultiCopy_16bits, TFinalFilterMultiCopy_32bits>(
      std::move(source), outputs, bits);
}

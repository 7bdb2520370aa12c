#include "audio/ChannelStages.h"

#include "audio/ChainMath.h"

bool IChannelReader::Seek(uint32_t frame) { return source_->Seek(SaturatingMul(frame, channels_)); }

uint32_t IChannelReader::GetLength() const { return source_->GetLength() / channels_; }

uint32_t IChannelReader::Read(LongSample* destination, uint32_t count) {
  count = MaxFramesFor(count, channels_);
  return source_->Read(destination, count * channels_) / channels_;
}

IAverageReader::IAverageReader(std::unique_ptr<ILongStream> source, uint32_t n)
    : ISampleStream(1), source_(std::move(source)), buffer_(source_.get(), 1), n_(n) {}

bool IAverageReader::Seek(uint32_t frame) {
  buffer_.Empty();
  return source_->Seek(SaturatingMul(frame, n_));
}

uint32_t IAverageReader::GetLength() const { return source_->GetLength() / n_; }

template <class Divide>
uint32_t IAverageReader::ReadGroups(LongSample* destination, uint32_t count, Divide divide) {
  buffer_.Request(uint64_t(count) * n_);
  for (uint32_t i = 0; i < count; ++i) {
    int64_t sum = 0;
    for (uint32_t taken = 0; taken < n_;) {
      if (!buffer_.Fill()) return i;  // an incomplete group is consumed without an output
      const uint32_t k = std::min(buffer_.Available(), n_ - taken);
      const LongSample* p = buffer_.Take(k);
      for (uint32_t j = 0; j < k; ++j) sum += p[j];
      taken += k;
    }
    destination[i] = divide(sum);
  }
  return count;
}

// A group of up to 8 long samples sums within 32 bits; the shift is arithmetic, rounding toward minus
// infinity. Wider groups sum in 64 bits so that no group size can overflow, and divide truncating toward zero.
uint32_t TAverageReader_Avrg2::Read(LongSample* destination, uint32_t count) {
  return ReadGroups(destination, count, [](int64_t s) { return LongSample(int32_t(s) >> 1); });
}

uint32_t TAverageReader_Avrg3::Read(LongSample* destination, uint32_t count) {
  return ReadGroups(destination, count, [](int64_t s) { return LongSample(int32_t(s) / 3); });
}

uint32_t TAverageReader_Avrg4::Read(LongSample* destination, uint32_t count) {
  return ReadGroups(destination, count, [](int64_t s) { return LongSample(int32_t(s) >> 2); });
}

uint32_t TAverageReader_Avrg8::Read(LongSample* destination, uint32_t count) {
  return ReadGroups(destination, count, [](int64_t s) { return LongSample(int32_t(s) >> 3); });
}

uint32_t TAverageReader_AvrgX::Read(LongSample* destination, uint32_t count) {
  const int64_t n = n_;
  return ReadGroups(destination, count, [n](int64_t s) { return LongSample(s / n); });
}

TCompressReader::TCompressReader(std::unique_ptr<ISampleStream> source, uint32_t outputs)
    : ISampleStream(outputs),
      source_(std::move(source)),
      sourceChannels_(source_->channels()),
      buffer_(source_.get(), sourceChannels_),
      quotient_(sourceChannels_ / outputs),
      remainder_(sourceChannels_ % outputs) {}

bool TCompressReader::Seek(uint32_t frame) {
  buffer_.Empty();
  return source_->Seek(frame);
}

uint32_t TCompressReader::GetLength() const { return source_->GetLength(); }

uint32_t TCompressReader::Read(LongSample* destination, uint32_t count) {
  const uint32_t k = channels_;
  buffer_.Request(count);
  for (uint32_t i = 0; i < count; ++i) {
    if (!buffer_.Fill()) return i;
    const LongSample* in = buffer_.Take();
    LongSample* out = destination + size_t(i) * k;
    for (uint32_t c = 0; c < k; ++c) out[c] = in[c];
    for (uint32_t c = k; c < sourceChannels_; ++c) out[(c - k) % k] += in[c];
    if (quotient_ > 1) {
      const int32_t more = int32_t(quotient_ + 1), fewer = int32_t(quotient_);
      for (uint32_t c = 0; c < k; ++c) out[c] /= c < remainder_ ? more : fewer;
    } else {
      for (uint32_t c = 0; c < remainder_; ++c) out[c] >>= 1;
    }
  }
  return count;
}

std::unique_ptr<ISampleStream> MakeChannelReader(std::unique_ptr<ILongStream> source, uint32_t channels) {
  if (channels == 1) return std::make_unique<TMonoReader>(std::move(source));
  if (channels == 2) return std::make_unique<TStereoReader>(std::move(source));
  return std::make_unique<TMultiChannelReader>(std::move(source), channels);
}

std::unique_ptr<ISampleStream> MakeAverageReader(std::unique_ptr<ILongStream> source, uint32_t n) {
  switch (n) {
    case 2: return std::make_unique<TAverageReader_Avrg2>(std::move(source));
    case 3: return std::make_unique<TAverageReader_Avrg3>(std::move(source));
    case 4: return std::make_unique<TAverageReader_Avrg4>(std::move(source));
    case 8: return std::make_unique<TAverageReader_Avrg8>(std::move(source));
    default: return std::make_unique<TAverageReader_AvrgX>(std::move(source), n);
  }
}

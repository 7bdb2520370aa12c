/*
 * Maps each stage's frames onto its source by multiplying the index (by C or N) and dividing the
 * length, so an incomplete trailing frame or group never counts. The average and compress readers
 * pull samples through a refill buffer, which Seek empties before moving the source so that
 * samples from the old position are not delivered.
 */
#include "audio/ChannelStages.h"

#include "audio/ChainMath.h"
#include "audio/GroupMeans.h"

bool IChannelReader::Seek(uint32_t frame) { return source_->Seek(SaturatingMul(frame, channels_)); }

uint32_t IChannelReader::GetLength() const { return source_->GetLength() / channels_; }

uint32_t IChannelReader::Read(LongSample* destination, uint32_t count) {
  // Caps count so that count × channels fits 32 bits; the source's sample count is divided back
  // into frames, which drops a partial frame.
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

template <class Mean>
uint32_t IAverageReader::ReadGroups(LongSample* destination, uint32_t count, Mean mean) {
  // A single accumulator is enough, as this stage has one output channel.
  int64_t sum;
  return ReadGroupMeans(buffer_, n_, 1, &sum, destination, count, mean);
}

uint32_t TAverageReader_Avrg2::Read(LongSample* destination, uint32_t count) {
  return ReadGroups(destination, count, TShiftedMean<1>());
}

uint32_t TAverageReader_Avrg3::Read(LongSample* destination, uint32_t count) {
  return ReadGroups(destination, count, TMeanOf3());
}

uint32_t TAverageReader_Avrg4::Read(LongSample* destination, uint32_t count) {
  return ReadGroups(destination, count, TShiftedMean<2>());
}

uint32_t TAverageReader_Avrg8::Read(LongSample* destination, uint32_t count) {
  return ReadGroups(destination, count, TShiftedMean<3>());
}

uint32_t TAverageReader_AvrgX::Read(LongSample* destination, uint32_t count) {
  return ReadGroups(destination, count, TMeanOfN{n_});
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
    // A source that runs dry ends the read, and only the frames completed so far are reported.
    if (!buffer_.Fill()) return i;
    const LongSample* in = buffer_.Take();
    LongSample* out = destination + size_t(i) * k;
    for (uint32_t c = 0; c < k; ++c) out[c] = in[c];
    // Channel c, from K on, is added to output c mod K: with C = 5 and K = 2, output 0 sums
    // channels 0, 2 and 4, and output 1 sums 1 and 3.
    for (uint32_t c = k; c < sourceChannels_; ++c) out[(c - k) % k] += in[c];
    // In that example the quotient is 2 and the remainder 1, so output 0 is divided by 3 and
    // output 1 by 2.
    if (quotient_ > 1) {
      const int32_t more = int32_t(quotient_ + 1), fewer = int32_t(quotient_);
      for (uint32_t c = 0; c < k; ++c) out[c] /= c < remainder_ ? more : fewer;
    } else {
      // With K < C < 2K each output holds one or two channels: for C = 3 and K = 2, output 0
      // becomes (ch0 + ch2) >> 1 and output 1 stays ch1.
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
  return MakeGroupMeanStage<TAverageReader_Avrg2, TAverageReader_Avrg3, TAverageReader_Avrg4, TAverageReader_Avrg8,
                            TAverageReader_AvrgX>(std::move(source), n);
}

// The channel stages: the first ISampleStream over a long stream. Channel readers pass frames through,
// average readers fold a frame (and, for a multiple of the channel count, several frames) into one mono
// sample, and the compress reader folds C channels into K, 1 < K < C.
#pragma once

#include <memory>

#include "audio/LongStream.h"
#include "audio/SampleStream.h"

// Frames of C long samples straight from the long stream. A trailing partial frame of a read is written to
// the destination but not counted, and is not delivered again.
class IChannelReader : public ISampleStream {
public:
  IChannelReader(std::unique_ptr<ILongStream> source, uint32_t channels)
      : ISampleStream(channels), source_(std::move(source)) {}
  bool Seek(uint32_t frame) override;
  uint32_t GetLength() const override;
  uint32_t Read(LongSample* destination, uint32_t count) override;

protected:
  std::unique_ptr<ILongStream> source_;
};

class TMonoReader final : public IChannelReader {
public:
  explicit TMonoReader(std::unique_ptr<ILongStream> source) : IChannelReader(std::move(source), 1) {}
};

class TStereoReader final : public IChannelReader {
public:
  explicit TStereoReader(std::unique_ptr<ILongStream> source) : IChannelReader(std::move(source), 2) {}
};

class TMultiChannelReader final : public IChannelReader {
public:
  TMultiChannelReader(std::unique_ptr<ILongStream> source, uint32_t channels)
      : IChannelReader(std::move(source), channels) {}
};

// Mono samples, each the average of N consecutive long samples. The samples of an incomplete last group
// are consumed without an output.
class IAverageReader : public ISampleStream {
public:
  IAverageReader(std::unique_ptr<ILongStream> source, uint32_t n);
  bool Seek(uint32_t frame) override;
  uint32_t GetLength() const override;

  uint32_t groupSize() const { return n_; }

protected:
  // Averages groups of N into destination, dividing each sum by Mean; the members differ in the division.
  template <class Mean>
  uint32_t ReadGroups(LongSample* destination, uint32_t count, Mean mean);

  std::unique_ptr<ILongStream> source_;
  RefillBuffer<ILongStream> buffer_;
  uint32_t n_;
};

// N = 2, 4 and 8 divide by an arithmetic shift (rounding toward minus infinity); 3 and any other N by
// signed division (truncating toward zero).
class TAverageReader_Avrg2 final : public IAverageReader {
public:
  explicit TAverageReader_Avrg2(std::unique_ptr<ILongStream> source) : IAverageReader(std::move(source), 2) {}
  uint32_t Read(LongSample* destination, uint32_t count) override;
};

class TAverageReader_Avrg3 final : public IAverageReader {
public:
  explicit TAverageReader_Avrg3(std::unique_ptr<ILongStream> source) : IAverageReader(std::move(source), 3) {}
  uint32_t Read(LongSample* destination, uint32_t count) override;
};

class TAverageReader_Avrg4 final : public IAverageReader {
public:
  explicit TAverageReader_Avrg4(std::unique_ptr<ILongStream> source) : IAverageReader(std::move(source), 4) {}
  uint32_t Read(LongSample* destination, uint32_t count) override;
};

class TAverageReader_Avrg8 final : public IAverageReader {
public:
  explicit TAverageReader_Avrg8(std::unique_ptr<ILongStream> source) : IAverageReader(std::move(source), 8) {}
  uint32_t Read(LongSample* destination, uint32_t count) override;
};

class TAverageReader_AvrgX final : public IAverageReader {
public:
  TAverageReader_AvrgX(std::unique_ptr<ILongStream> source, uint32_t n) : IAverageReader(std::move(source), n) {}
  uint32_t Read(LongSample* destination, uint32_t count) override;
};

// C source channels into K outputs, 1 < K < C: output k is the mean of source channels k, k + K, k + 2K ...
// (signed division; where each output takes one or two channels, the pairs are shifted right by one).
class TCompressReader final : public ISampleStream {
public:
  TCompressReader(std::unique_ptr<ISampleStream> source, uint32_t outputs);
  bool Seek(uint32_t frame) override;
  uint32_t GetLength() const override;
  uint32_t Read(LongSample* destination, uint32_t count) override;

private:
  std::unique_ptr<ISampleStream> source_;
  uint32_t sourceChannels_;
  RefillBuffer<ISampleStream> buffer_;
  uint32_t quotient_;   // C / K: channels summed into the later outputs
  uint32_t remainder_;  // C mod K: the first outputs take one channel more
};

// TMonoReader for 1 channel, TStereoReader for 2, TMultiChannelReader otherwise.
std::unique_ptr<ISampleStream> MakeChannelReader(std::unique_ptr<ILongStream> source, uint32_t channels);
// The average reader for N >= 2.
std::unique_ptr<ISampleStream> MakeAverageReader(std::unique_ptr<ILongStream> source, uint32_t n);

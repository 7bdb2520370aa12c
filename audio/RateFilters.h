// The rate-conversion filters: ISampleStream stages that deliver the frames of their source at another rate,
// with the same channel count and integer arithmetic only.
//   - integer decimation (TFilter_Avrg*): each output is the per-channel average of g source frames;
//   - rational decimation (TFilter_Dec*): each output is the mean of the source over its time span, the two
//     end samples weighted by the part of them inside it (a box filter with fractional end weights);
//   - interpolation (TFilter_Inc*): each output lies on the straight line between its two neighbours.
// The rational filters work on P = source rate / gcd and Q = target rate / gcd. The `ext` forms do the same
// arithmetic in 64 bits and take over where 32-bit numerators could overflow.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "audio/SampleStream.h"

class IFilter : public ISampleStream {
public:
  explicit IFilter(std::unique_ptr<ISampleStream> source);

protected:
  // Takes the next source frame into frame, one value per channel; false when the source has no more.
  template <class T>
  bool TakeFrame(std::vector<T>& frame) {
    if (!buffer_.Fill()) return false;
    const LongSample* x = buffer_.Take();
    std::copy(x, x + channels_, frame.begin());
    return true;
  }
  // Empties the buffer and seeks the source to the frame at or before output frame of a rational filter
  // of terms P and Q; phase becomes the output's distance past that frame, in units of 1/Q source frame.
  // False when the source refuses the seek.
  bool SeekRational(uint32_t frame, uint32_t p, uint32_t q, uint64_t& phase);

  std::unique_ptr<ISampleStream> source_;
  RefillBuffer<ISampleStream> buffer_;
};

// Integer decimation by g. Sums are divided as in the average readers: by an arithmetic shift for g = 2, 4
// and 8, by signed division truncating toward zero otherwise.
class IAvrgFilter : public IFilter {
public:
  IAvrgFilter(std::unique_ptr<ISampleStream> source, uint32_t g);
  bool Seek(uint32_t frame) override;
  uint32_t GetLength() const override;
  uint32_t factor() const { return g_; }

protected:
  template <class Mean>
  uint32_t ReadGroups(LongSample* destination, uint32_t count, Mean mean);

  uint32_t g_;
  std::vector<int64_t> sums_;
};

class TFilter_Avrg2 final : public IAvrgFilter {
public:
  explicit TFilter_Avrg2(std::unique_ptr<ISampleStream> s) : IAvrgFilter(std::move(s), 2) {}
  uint32_t Read(LongSample* destination, uint32_t count) override;
};
class TFilter_Avrg3 final : public IAvrgFilter {
public:
  explicit TFilter_Avrg3(std::unique_ptr<ISampleStream> s) : IAvrgFilter(std::move(s), 3) {}
  uint32_t Read(LongSample* destination, uint32_t count) override;
};
class TFilter_Avrg4 final : public IAvrgFilter {
public:
  explicit TFilter_Avrg4(std::unique_ptr<ISampleStream> s) : IAvrgFilter(std::move(s), 4) {}
  uint32_t Read(LongSample* destination, uint32_t count) override;
};
class TFilter_Avrg8 final : public IAvrgFilter {
public:
  explicit TFilter_Avrg8(std::unique_ptr<ISampleStream> s) : IAvrgFilter(std::move(s), 8) {}
  uint32_t Read(LongSample* destination, uint32_t count) override;
};
class TFilter_AvrgX final : public IAvrgFilter {
public:
  TFilter_AvrgX(std::unique_ptr<ISampleStream> s, uint32_t g) : IAvrgFilter(std::move(s), g) {}
  uint32_t Read(LongSample* destination, uint32_t count) override;
};

// Rational decimation, P > Q >= 2, P and Q coprime. Output m covers units m·P .. (m+1)·P and source frame
// k covers k·Q .. (k+1)·Q; the output is the sum of each source sample times its units inside the output,
// divided by P (signed division truncating toward zero). Wide is the type of the products and numerators.
template <class Wide>
class TDecimationFilter : public IFilter {
public:
  TDecimationFilter(std::unique_ptr<ISampleStream> source, uint32_t p, uint32_t q);
  bool Seek(uint32_t frame) override;
  uint32_t GetLength() const override;
  uint32_t Read(LongSample* destination, uint32_t count) override;
  uint32_t p() const { return p_; }
  uint32_t q() const { return q_; }

private:
  uint32_t p_, q_;
  uint64_t w_ = 0;    // units of the current output's leading sample when it straddles the previous end
  uint64_t pos_;      // end of the last source frame taken, in units from the current output's start
  bool summing_ = true;  // sums_ holds whole source samples of the current output
  bool ended_ = false;
  std::vector<Wide> leading_;    // the straddling leading sample times w_, per channel
  std::vector<Wide> sums_;       // whole source samples of the current output, per channel
};

class TFilter_DecMonoXX final : public TDecimationFilter<int32_t> {
  using TDecimationFilter::TDecimationFilter;
};
class TFilter_DecMonoXXext final : public TDecimationFilter<int64_t> {
  using TDecimationFilter::TDecimationFilter;
};
class TFilter_DecMultiXX final : public TDecimationFilter<int32_t> {
  using TDecimationFilter::TDecimationFilter;
};
class TFilter_DecMultiXXext final : public TDecimationFilter<int64_t> {
  using TDecimationFilter::TDecimationFilter;
};

// Linear interpolation, P < Q: output m lies m·P/Q source frames from the start; its value is
// prev + (next − prev)·t / Q computed as (diff·t + prev·Q) / Q, truncating toward zero. The integer-factor
// forms are the same with P = 1.
template <class Wide>
class TInterpolationFilter : public IFilter {
public:
  TInterpolationFilter(std::unique_ptr<ISampleStream> source, uint32_t p, uint32_t q);
  bool Seek(uint32_t frame) override;
  uint32_t GetLength() const override;
  uint32_t Read(LongSample* destination, uint32_t count) override;
  uint32_t p() const { return p_; }
  uint32_t q() const { return q_; }

private:
  void Step(const LongSample* x);  // next becomes prev, x becomes next

  uint32_t p_, q_;
  uint64_t t_;  // position of the next output after prev, in units of 1/Q source frame
  bool ended_ = false;
  std::vector<LongSample> prev_, next_;
  std::vector<Wide> diff_, base_;
};

class TFilter_IncMonoX final : public TInterpolationFilter<int32_t> {
public:
  TFilter_IncMonoX(std::unique_ptr<ISampleStream> s, uint32_t x) : TInterpolationFilter(std::move(s), 1, x) {}
};
class TFilter_IncMultiX final : public TInterpolationFilter<int32_t> {
public:
  TFilter_IncMultiX(std::unique_ptr<ISampleStream> s, uint32_t x) : TInterpolationFilter(std::move(s), 1, x) {}
};
class TFilter_IncMonoXX final : public TInterpolationFilter<int32_t> {
  using TInterpolationFilter::TInterpolationFilter;
};
class TFilter_IncMonoXXext final : public TInterpolationFilter<int64_t> {
  using TInterpolationFilter::TInterpolationFilter;
};
class TFilter_IncMultiXX final : public TInterpolationFilter<int32_t> {
  using TInterpolationFilter::TInterpolationFilter;
};
class TFilter_IncMultiXXext final : public TInterpolationFilter<int64_t> {
  using TInterpolationFilter::TInterpolationFilter;
};

// Doubling: outputs alternate between a source frame and the midpoint (prev + next) >> 1 (rounding toward
// minus infinity).
class TDoublingFilter : public IFilter {
public:
  explicit TDoublingFilter(std::unique_ptr<ISampleStream> source);
  bool Seek(uint32_t frame) override;
  uint32_t GetLength() const override;
  uint32_t Read(LongSample* destination, uint32_t count) override;

private:
  bool onSample_ = true;  // the next output is a source frame itself
  bool ended_ = false;
  std::vector<LongSample> prev_, next_;
};

class TFilter_IncMono2 final : public TDoublingFilter {
  using TDoublingFilter::TDoublingFilter;
};
class TFilter_IncMulti2 final : public TDoublingFilter {
  using TDoublingFilter::TDoublingFilter;
};

// Euclid's algorithm; Gcd(a, 0) = a.
uint32_t Gcd(uint32_t a, uint32_t b);

// TFilter_Avrg2, 3, 4, 8 for those g, TFilter_AvrgX for any other g >= 2.
std::unique_ptr<ISampleStream> MakeAvrgFilter(std::unique_ptr<ISampleStream> source, uint32_t g);
// sourceRate > targetRate, not a multiple of it. P > 65536 takes the 64-bit form.
std::unique_ptr<ISampleStream> MakeDecFilter(std::unique_ptr<ISampleStream> source, uint32_t sourceRate,
                                             uint32_t targetRate);
// sourceRate < targetRate. P = 1: doubling for Q = 2, the integer factor X = Q otherwise; P >= 2: the
// rational form, 64-bit beyond Q = 21845. An integer factor beyond 21845 also takes the 64-bit form.
std::unique_ptr<ISampleStream> MakeIncFilter(std::unique_ptr<ISampleStream> source, uint32_t sourceRate,
                                             uint32_t targetRate);

/*
 * Changes the frame rate of a stream of long samples, each filter reading its source through a
 * refill buffer. Integer decimation averages groups of g frames, rational decimation weights
 * source frames by their overlap with each output, interpolation draws straight lines between
 * neighbouring frames, and doubling alternates a frame with the mean of it and the next. The
 * rational and doubling filters read a source frame when built, and after a failed fill or seek
 * their Read gives 0 until a seek succeeds. The factories reduce the rates by their gcd and pick a
 * class from the reduced terms.
 */
#include "audio/RateFilters.h"

#include <algorithm>

#include "audio/ChainMath.h"
#include "audio/GroupMeans.h"

namespace {

uint32_t SaturateFrames(uint64_t frames) { return frames > UINT32_MAX ? UINT32_MAX : uint32_t(frames); }

// Frames of the output of a rational filter over n source frames: the first output is the first source
// frame and the last lies at or before the last source frame.
uint32_t RationalLength(uint32_t n, uint32_t p, uint32_t q) {
  // With P = 3 and Q = 2, 10 source frames give 9 × 2 / 3 + 1 = 7 outputs, at source positions 0,
  // 1.5, 3 and so on up to 9.
  return n == 0 ? 0 : SaturateFrames(uint64_t(n - 1) * q / p + 1);
}

// Source frames a read of count outputs needs: ((count − 1) × P) / Q + 1, with count − 1 taken as unsigned.
uint64_t RationalRequest(uint32_t count, uint32_t p, uint32_t q) { return uint64_t(count - 1) * p / q + 1; }

}  // namespace

// The base is built before any member, so source->channels() is read before source_ takes the
// pointer, and buffer_ gets source_ only after it is set.
IFilter::IFilter(std::unique_ptr<ISampleStream> source)
    : ISampleStream(source->channels()), source_(std::move(source)), buffer_(source_.get(), channels_) {}

// Output frame f lies f × P units into the source, with Q units to a source frame: P = 3, Q = 2
// and f = 3 give 9 units, source frame 4 and phase 1.
bool IFilter::SeekRational(uint32_t frame, uint32_t p, uint32_t q, uint64_t& phase) {
  buffer_.Empty();
  const uint64_t units = uint64_t(frame) * p;
  phase = units % q;
  return source_->Seek(SaturateFrames(units / q));
}

// ---- Integer decimation ----

IAvrgFilter::IAvrgFilter(std::unique_ptr<ISampleStream> source, uint32_t g)
    : IFilter(std::move(source)), g_(g), sums_(channels_) {}

bool IAvrgFilter::Seek(uint32_t frame) {
  buffer_.Empty();
  return source_->Seek(SaturatingMul(frame, g_));
}

// A trailing group shorter than g makes no output: 10 frames with g = 3 give 3.
uint32_t IAvrgFilter::GetLength() const { return source_->GetLength() / g_; }

template <class Mean>
uint32_t IAvrgFilter::ReadGroups(LongSample* destination, uint32_t count, Mean mean) {
  return ReadGroupMeans(buffer_, g_, channels_, sums_.data(), destination, count, mean);
}

// Group sizes 2, 4 and 8 pass shift counts 1, 2 and 3; size 3 and the other sizes have their own
// means.
uint32_t TFilter_Avrg2::Read(LongSample* d, uint32_t n) { return ReadGroups(d, n, TShiftedMean<1>()); }
uint32_t TFilter_Avrg3::Read(LongSample* d, uint32_t n) { return ReadGroups(d, n, TMeanOf3()); }
uint32_t TFilter_Avrg4::Read(LongSample* d, uint32_t n) { return ReadGroups(d, n, TShiftedMean<2>()); }
uint32_t TFilter_Avrg8::Read(LongSample* d, uint32_t n) { return ReadGroups(d, n, TShiftedMean<3>()); }
uint32_t TFilter_AvrgX::Read(LongSample* d, uint32_t n) { return ReadGroups(d, n, TMeanOfN{g_}); }

// ---- Rational decimation ----

template <class Wide>
TDecimationFilter<Wide>::TDecimationFilter(std::unique_ptr<ISampleStream> source, uint32_t p, uint32_t q)
    : IFilter(std::move(source)), p_(p), q_(q), pos_(q), leading_(channels_), sums_(channels_) {
  // pos_ = Q says the first output already holds one whole frame, read into sums_ here; an empty
  // source leaves ended_ set.
  buffer_.Request(1);
  ended_ = !TakeFrame(sums_);
}

template <class Wide>
uint32_t TDecimationFilter<Wide>::GetLength() const {
  return RationalLength(source_->GetLength(), p_, q_);
}

template <class Wide>
bool TDecimationFilter<Wide>::Seek(uint32_t frame) {
  uint64_t r;
  if (!SeekRational(frame, p_, q_, r)) {
    ended_ = true;  // the source is no longer where the phase says; read nothing until a seek succeeds
    return false;
  }
  buffer_.Request(1);
  if (!buffer_.Fill()) {
    ended_ = true;
    return false;
  }
  const LongSample* x = buffer_.Take();
  if (r != 0) {
    // The first source frame straddles the output's start: Q − r of its units fall inside.
    summing_ = false;
    w_ = pos_ = q_ - r;
    for (uint32_t c = 0; c < channels_; ++c) leading_[c] = Wide(x[c]) * Wide(w_);
  } else {
    // With phase 0 the frame starts the output and is summed whole, as after the constructor.
    summing_ = true;
    pos_ = q_;
    w_ = 0;
    std::copy(x, x + channels_, sums_.begin());
  }
  ended_ = false;
  return true;
}

template <class Wide>
uint32_t TDecimationFilter<Wide>::Read(LongSample* destination, uint32_t count) {
  if (ended_) return 0;
  const uint32_t ch = channels_;
  const Wide p = Wide(p_), q = Wide(q_);
  // A size hint: 7 outputs at P = 3, Q = 2 need 6 × 3 / 2 + 1 = 10 source frames.
  buffer_.Request(RationalRequest(count, p_, q_));
  for (uint32_t i = 0; i < count; ++i) {
    LongSample* out = destination + size_t(i) * ch;
    // pos_ counts the units of the current output already covered, sums_ holds the whole frames
    // inside it while summing_ is set, and leading_ holds the weighted part of a straddling frame
    // while w_ is not 0.
    for (;;) {
      pos_ += q_;  // the end of the next source frame x
      if (!buffer_.Fill()) {
        ended_ = true;  // the output in progress is dropped
        return i;
      }
      const LongSample* x = buffer_.Take();
      if (pos_ < p_) {  // x lies wholly inside the output
        for (uint32_t c = 0; c < ch; ++c) sums_[c] = summing_ ? sums_[c] + x[c] : x[c];
        summing_ = true;
        continue;
      }
      if (pos_ == p_) {  // x ends exactly where the output ends
        for (uint32_t c = 0; c < ch; ++c) {
          const Wide whole = summing_ ? Wide(sums_[c]) + x[c] : Wide(x[c]);
          // Whole frames weigh Q each and the leading part its own units, so dividing by P gives
          // the mean over the output.
          const Wide num = whole * q + (w_ ? leading_[c] : 0);
          out[c] = LongSample(num / p);
        }
        summing_ = true;
        pos_ = q_;
        w_ = 0;
        // The next frame starts exactly at the next output, so it is read whole into sums_.
        if (!TakeFrame(sums_)) {
          ended_ = true;
          return i + 1;  // the output just made counts
        }
        break;
      }
      // x straddles the output's end: pos units of it belong to the next output.
      pos_ -= p_;
      // Example with P = 3, Q = 2 from the start: pos_ reaches 4, 1 unit passes the end, so out =
      // (2·x0 + x1) / 3 and leading_ keeps x1; the next output meets pos_ = 3 = P and gives (x1 +
      // 2·x2) / 3.
      const Wide inside = Wide(q_ - pos_);
      for (uint32_t c = 0; c < ch; ++c) {
        Wide num = Wide(x[c]) * inside;
        if (w_) num += leading_[c];
        if (summing_) num += Wide(sums_[c]) * q;
        out[c] = LongSample(num / p);
        leading_[c] = Wide(x[c]) * Wide(pos_);
      }
      summing_ = false;
      w_ = pos_;
      break;
    }
  }
  return count;
}

template class TDecimationFilter<int32_t>;
template class TDecimationFilter<int64_t>;

// ---- Interpolation ----

template <class Wide>
TInterpolationFilter<Wide>::TInterpolationFilter(std::unique_ptr<ISampleStream> source, uint32_t p, uint32_t q)
    : IFilter(std::move(source)),
      p_(p),
      q_(q),
      t_(q),
      prev_(channels_),
      next_(channels_),
      diff_(channels_),
      base_(channels_) {
  // t_ = Q puts the first output on the first source frame, read into next_ here.
  buffer_.Request(1);
  ended_ = !TakeFrame(next_);
}

template <class Wide>
void TInterpolationFilter<Wide>::Step(const LongSample* x) {
  // prev_ takes the old next_ by a swap, and base_ and diff_ are kept so each output costs one
  // multiply, an add and a divide.
  prev_.swap(next_);
  for (uint32_t c = 0; c < channels_; ++c) {
    next_[c] = x[c];
    base_[c] = Wide(prev_[c]) * Wide(q_);
    diff_[c] = Wide(next_[c]) - Wide(prev_[c]);
  }
}

template <class Wide>
uint32_t TInterpolationFilter<Wide>::GetLength() const {
  return RationalLength(source_->GetLength(), p_, q_);
}

template <class Wide>
bool TInterpolationFilter<Wide>::Seek(uint32_t frame) {
  uint64_t t;
  if (!SeekRational(frame, p_, q_, t)) {
    ended_ = true;
    return false;
  }
  // A phase t places the output t/Q of a frame past the sought frame, so that frame and the one
  // after are loaded; phase 0 needs only the frame itself.
  buffer_.Request(t != 0 ? 2 : 1);
  if (!TakeFrame(next_) || (t != 0 && !buffer_.Fill())) {
    ended_ = true;
    return false;
  }
  if (t != 0) Step(buffer_.Take());  // the output lies between the two frames
  t_ = t != 0 ? t : q_;
  ended_ = false;
  return true;
}

template <class Wide>
uint32_t TInterpolationFilter<Wide>::Read(LongSample* destination, uint32_t count) {
  if (ended_) return 0;
  const uint32_t ch = channels_;
  const Wide q = Wide(q_);
  buffer_.Request(RationalRequest(count, p_, q_));
  // t_ is the output's distance past prev_ in Q-ths of a source frame, so t_ = Q is next_ itself.
  for (uint32_t i = 0; i < count; ++i) {
    LongSample* out = destination + size_t(i) * ch;
    if (t_ == q_) {  // the output is the source frame next itself
      std::copy(next_.begin(), next_.end(), out);
      t_ = p_;
      if (!buffer_.Fill()) {
        ended_ = true;
        return i + 1;  // this output counts
      }
      Step(buffer_.Take());
      continue;
    }
    if (t_ > q_) {  // the output lies past next: move one source frame on
      if (!buffer_.Fill()) {
        ended_ = true;
        return i;
      }
      Step(buffer_.Take());
      t_ -= q_;
    }
    const Wide t = Wide(t_);
    // Example with P = 2, Q = 3: outputs are x0, then x0 + 2(x1 − x0)/3, then t_ = 4 moves on to
    // x2 with t_ = 1 for x1 + (x2 − x1)/3, then x2 itself.
    for (uint32_t c = 0; c < ch; ++c) out[c] = LongSample((diff_[c] * t + base_[c]) / q);
    t_ += p_;
  }
  return count;
}

template class TInterpolationFilter<int32_t>;
template class TInterpolationFilter<int64_t>;

// ---- Doubling ----

TDoublingFilter::TDoublingFilter(std::unique_ptr<ISampleStream> source)
    : IFilter(std::move(source)), prev_(channels_), next_(channels_) {
  buffer_.Request(1);
  ended_ = !TakeFrame(next_);
}

uint32_t TDoublingFilter::GetLength() const {
  const uint32_t n = source_->GetLength();
  // n frames have n − 1 midpoints between them: 4 frames give 7 outputs.
  return n == 0 ? 0 : SaturateFrames(2 * uint64_t(n) - 1);
}

bool TDoublingFilter::Seek(uint32_t frame) {
  buffer_.Empty();
  // Even outputs are source frames and odd ones midpoints: frame 5 loads frames 2 and 3 and starts
  // on their mean.
  const bool odd = frame & 1;
  onSample_ = !odd;
  if (!source_->Seek(frame >> 1)) {
    ended_ = true;
    return false;
  }
  buffer_.Request(odd ? 2 : 1);
  if ((odd && !TakeFrame(prev_)) || !TakeFrame(next_)) {
    ended_ = true;
    return false;
  }
  ended_ = false;
  return true;
}

uint32_t TDoublingFilter::Read(LongSample* destination, uint32_t count) {
  if (ended_) return 0;
  const uint32_t ch = channels_;
  // Each pair of outputs uses one new frame: 7 outputs ask for 3 + 1 = 4.
  buffer_.Request(uint64_t((count - 1) >> 1) + 1);
  for (uint32_t i = 0; i < count; ++i) {
    LongSample* out = destination + size_t(i) * ch;
    if (onSample_) {
      std::copy(next_.begin(), next_.end(), out);
      prev_.swap(next_);
      onSample_ = false;
      if (!TakeFrame(next_)) {
        ended_ = true;
        return i + 1;  // this output counts
      }
    } else {
      // The sum is halved by a shift: (100 + 301) >> 1 = 200.
      for (uint32_t c = 0; c < ch; ++c) out[c] = (prev_[c] + next_[c]) >> 1;
      onSample_ = true;
    }
  }
  return count;
}

// ---- Factories ----

uint32_t Gcd(uint32_t a, uint32_t b) {
  // Euclid's steps with the operands taking turns: Gcd(48000, 44100) goes 3900, 1200, 300 and then
  // 0, giving 300; Gcd(x, 0) gives x.
  while (b != 0) {
    a %= b;
    if (a == 0) return b;
    b %= a;
  }
  return a;
}

std::unique_ptr<ISampleStream> MakeAvrgFilter(std::unique_ptr<ISampleStream> source, uint32_t g) {
  return MakeGroupMeanStage<TFilter_Avrg2, TFilter_Avrg3, TFilter_Avrg4, TFilter_Avrg8, TFilter_AvrgX>(
      std::move(source), g);
}

// Beyond these terms a 32-bit numerator could overflow for samples at 16-bit scale.
inline constexpr uint32_t kMaxDecimationP32 = 0x10000;
inline constexpr uint32_t kMaxInterpolationQ32 = 0x5555;

std::unique_ptr<ISampleStream> MakeDecFilter(std::unique_ptr<ISampleStream> source, uint32_t sourceRate,
                                             uint32_t targetRate) {
  // 48000 to 44100 reduces by 300 to P = 160, Q = 147, below the limit.
  const uint32_t g = Gcd(sourceRate, targetRate);
  const uint32_t p = sourceRate / g, q = targetRate / g;
  const bool mono = source->channels() == 1;
  if (p > kMaxDecimationP32) {
    if (mono) return std::make_unique<TFilter_DecMonoXXext>(std::move(source), p, q);
    return std::make_unique<TFilter_DecMultiXXext>(std::move(source), p, q);
  }
  if (mono) return std::make_unique<TFilter_DecMonoXX>(std::move(source), p, q);
  return std::make_unique<TFilter_DecMultiXX>(std::move(source), p, q);
}

std::unique_ptr<ISampleStream> MakeIncFilter(std::unique_ptr<ISampleStream> source, uint32_t sourceRate,
                                             uint32_t targetRate) {
  const uint32_t g = Gcd(sourceRate, targetRate);
  const uint32_t p = sourceRate / g, q = targetRate / g;
  const bool mono = source->channels() == 1;
  // 1:2 is tested first, so 22050 to 44100 always takes one of the …2 classes; the size test comes
  // before the P = 1 case, so a large Q with P = 1 goes to the ext classes.
  if (p == 1 && q == 2) {
    if (mono) return std::make_unique<TFilter_IncMono2>(std::move(source));
    return std::make_unique<TFilter_IncMulti2>(std::move(source));
  }
  if (q > kMaxInterpolationQ32) {
    if (mono) return std::make_unique<TFilter_IncMonoXXext>(std::move(source), p, q);
    return std::make_unique<TFilter_IncMultiXXext>(std::move(source), p, q);
  }
  if (p == 1) {
    if (mono) return std::make_unique<TFilter_IncMonoX>(std::move(source), q);
    return std::make_unique<TFilter_IncMultiX>(std::move(source), q);
  }
  if (mono) return std::make_unique<TFilter_IncMonoXX>(std::move(source), p, q);
  return std::make_unique<TFilter_IncMultiXX>(std::move(source), p, q);
}

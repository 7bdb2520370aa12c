#include "recognition/TRealTimeCorr1.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <stdexcept>

#include "recognition/VectorClones.h"

namespace {

constexpr int32_t kUnit = kCorr1Unit;  // resampler units per input sample
constexpr int kLongestLag = 32;
constexpr int kMaxLevels = 21;
constexpr double kA4Radians = 2764.601535159018;  // 2 pi 440
constexpr double kSemitoneLog = 0.057762265046662;  // ln 2 / 12
constexpr double kNoPitch = -1000.0;
constexpr float kVarianceFloor = 1e-5f;  // some hundred times the rounding of a float

// The ratios are part of the program's start-up, like the other tables of the engine.
[[maybe_unused]] const TCorr1Ratios& ratiosAtStart = Corr1Ratios();

int CheckedRate(int rate) {
  if (rate < 100) throw std::invalid_argument("TRealTimeCorr1: sample rate below 100");
  return rate;
}

int CheckedBands(int bands) {
  if (bands < 1) throw std::invalid_argument("TRealTimeCorr1: no bands");
  return bands;
}

int OversamplingOf(int rate) { return std::max(1, (44000 + rate - 1) / rate); }

std::unique_ptr<bool[]> Flags(int n) { return std::unique_ptr<bool[]>(new bool[n]()); }


// The sum of x[t] x[t - lag] over t in [0, n).
inline int64_t LagProductSum(const int32_t* x, int n, int lag) {
  int64_t sum = 0;
  for (int t = 0; t < n; ++t) sum += static_cast<int64_t>(x[t]) * x[t - lag];
  return sum;
}

// One candidate over n gathered samples x[0..n) (x[-lag..0) hold the samples before them): the sum of x
// times x one lag ago is `partial` so far with `countdown` samples left in the period. Writes the sum of
// each period that ends to `ends` and returns how many ended; `partial` and `countdown` are left for the
// period under way. Integer sums: the vector clones give the same sums.
RZ_VECTOR_CLONES
int LagPeriodSums(const int32_t* x, int n, int lag, int& countdown, int64_t& partial, int64_t* ends) {
  int i = 0, ended = 0;
  int64_t sum = partial;
  int left = countdown;
  while (n - i >= left) {
    sum += LagProductSum(x + i, left, lag);
    ends[ended++] = sum;
    sum = 0;
    i += left;
    left = lag;
  }
  sum += LagProductSum(x + i, n - i, lag);
  countdown = left - (n - i);
  partial = sum;
  return ended;
}

// The sums of x[t] x[t - lag], x[t] and x[t]^2 over t in [0, n), added to `sums`.
inline void AddLagSums(const int32_t* x, int n, int lag, TCorr1PeriodSums& sums) {
  int64_t xy = 0, sx = 0, sxx = 0;
  for (int t = 0; t < n; ++t) {
    const int64_t v = x[t];
    xy += v * x[t - lag];
    sx += v;
    sxx += v * v;
  }
  sums.xy += xy;
  sums.x += sx;
  sums.xx += sxx;
}

// One candidate over n gathered samples, as LagPeriodSums, with the sums of x and x^2 of each period too.
RZ_VECTOR_CLONES
int LagPeriodSums3(const int32_t* x, int n, int lag, int& countdown, TCorr1PeriodSums& partial,
                   TCorr1PeriodSums* ends) {
  int i = 0, ended = 0;
  TCorr1PeriodSums sums = partial;
  int left = countdown;
  while (n - i >= left) {
    AddLagSums(x + i, left, lag, sums);
    ends[ended++] = sums;
    sums = TCorr1PeriodSums();
    i += left;
    left = lag;
  }
  AddLagSums(x + i, n - i, lag, sums);
  countdown = left - (n - i);
  partial = sums;
  return ended;
}

// out[m] = x[2m] + x[2m + 1] for m < pairs.
inline void PairSums(const int32_t* x, int pairs, int32_t* out) {
  for (int m = 0; m < pairs; ++m) out[m] = x[2 * m] + x[2 * m + 1];
}

}  // namespace

TCorr1Ratios InitCorr1Ratios() {
  TCorr1Ratios ratios{};
  for (int k = 0; k < 12; ++k) ratios[k] = static_cast<int32_t>(std::floor(kUnit * std::pow(2.0, k / 12.0) + 0.5));
  return ratios;
}

const TCorr1Ratios& Corr1Ratios() {
  static const TCorr1Ratios ratios = InitCorr1Ratios();
  return ratios;
}

uint64_t Corr1Reciprocal(int32_t ratio) {
  return ((uint64_t(1) << kCorr1ReciprocalShift) + static_cast<uint64_t>(ratio) - 1) / static_cast<uint64_t>(ratio);
}

TRealTimeCorr1::TRealTimeCorr1(int rate, int a4Index, int bands)
    : INoteDetector(CheckedRate(rate), rate / 100, a4Index, CheckedBands(bands)),
      oversampling_(OversamplingOf(rate)),
      workingRate_(rate * OversamplingOf(rate)),
      tuningSmoothing_(0.8f / (static_cast<float>(rate / 100) / static_cast<float>(rate) + 0.8f)),
      meter_(static_cast<uint32_t>(rate), 1, 16, 0.06f, 0.8f),
      block_(rate / 100 * OversamplingOf(rate) + 1) {
  meter_.active = true;
  for (int k = 1; k < 12; ++k) resamplers_.emplace_back(Corr1Ratios()[static_cast<size_t>(k)], block_.Capacity());
  const int n = BandCount();
  posted_.gains.reset(new std::atomic<float>[n]);
  for (int i = 0; i < n; ++i) posted_.gains[i].store(1.0f);
  gain2_.assign(n, 1.0f);

  const double w0 = kA4Radians / rate;
  attack_.resize(n);
  for (int i = 0; i < n; ++i) {
    const double w = w0 * std::exp((i - a4Index) * kSemitoneLog);
    attack_[i] = static_cast<float>(0.01 * FrameLength() * w0 * w + 0.1);
  }
  raw_ = Flags(n);
  history1_ = Flags(n);
  history2_ = Flags(n);

  BuildCandidates();
  ComputeAveraging(posted_.averaging.load());
  TakeSettings();
  ClearState();
  ResetTuning();
}

TRealTimeCorr1::~TRealTimeCorr1() = default;

// --- Candidates ---

void TRealTimeCorr1::BuildCandidates() {
  const TCorr1Ratios& ratio = Corr1Ratios();
  const int bands = BandCount();
  auto pitch = [&](int lag, int level, int channel) {
    const double channelRate = channel == 0 ? workingRate_ : static_cast<double>(workingRate_) * kUnit / ratio[channel];
    return A4Index() + 12.0 * std::log2(channelRate / (std::ldexp(1.0, level) * lag * 440.0));
  };
  // Ordered by pitch; a pitch already present is not added again.
  std::map<double, TCandidateInfo> set;
  auto add = [&](int lag, int level, int channel) {
    const double p = pitch(lag, level, channel);
    set.emplace(p, TCandidateInfo{p, level, channel, lag});
    return p;
  };

  // Lags below 32 of the undecimated first channel cover the bands above lag 32, up to two bands past the
  // top: a lag is taken when the next shorter one would lie more than a band above the last taken (so
  // every lag, once neighbouring lags are that far apart).
  double last = pitch(kLongestLag, 0, 0);
  int v = kLongestLag;
  for (int lag = kLongestLag - 1; lag >= 1; --lag) {
    if (pitch(lag, 0, 0) - last > 1.0) v = v == lag + 1 ? lag : lag + 1;
    last = pitch(v, 0, 0);
    if (v != kLongestLag) add(v, 0, 0);
    if (last >= bands + 2) break;
  }
  // The longest lag on every level and channel: a semitone apart, down to the lowest band.
  bool low = false;
  for (int level = 0; level < kMaxLevels && !low; ++level)
    for (int channel = 0; channel < 12 && !low; ++channel) low = add(kLongestLag, level, channel) <= -1.0;

  std::vector<TCandidateInfo> items;
  for (const auto& entry : set) items.push_back(entry.second);
  size_t first = 0, end = items.size();
  while (end - first >= 2 && items[first].pitch < -1.0 && items[first + 1].pitch < -1.0) ++first;
  while (end - first >= 2 && items[end - 1].pitch > bands + 2 && items[end - 2].pitch > bands + 2) --end;
  info_.assign(items.begin() + static_cast<std::ptrdiff_t>(first), items.begin() + static_cast<std::ptrdiff_t>(end));

  levels_ = 0;
  for (const TCandidateInfo& c : info_) levels_ = std::max(levels_, c.level + 1);
  tree_.assign(static_cast<size_t>(12 * levels_), TLevel());
  correlation_.assign(info_.size(), TCorrelation());
  score_.assign(info_.size(), 0.0f);
  periodEnds_.assign(static_cast<size_t>(FrameLength() * oversampling_ + 2), 0);
  periodSums_.assign(static_cast<size_t>(FrameLength() * oversampling_ + 2), TCorr1PeriodSums());
  input_.assign(static_cast<size_t>(FrameLength() * oversampling_ + 1), 0);
  meterBytes_.assign(static_cast<size_t>(2 * FrameLength()), 0);
  for (size_t c = 0; c < info_.size(); ++c) {
    TLevel& level = tree_[static_cast<size_t>(info_[c].channel * levels_ + info_[c].level)];
    level.candidate.push_back(static_cast<int>(c));
    level.lag.push_back(info_[c].lag);
    level.size = std::max(level.size, info_[c].lag + 1);
    correlation_[c].lag = info_[c].lag;
  }
  // The working samples are gathered, and the channels and their levels brought up to date, at every frame
  // end: a level receives at most one sample per working sample, so a frame's samples fit (a longer run is
  // flushed as the input fills). Every level gathers, those without candidates for the levels below them.
  const int capacity = FrameLength() * oversampling_ + 1;
  for (TLevel& level : tree_) {
    const size_t n = level.candidate.size();
    level.history = std::max(level.size - 1, 0);
    level.capacity = capacity;
    // A level of one or two candidates sums its periods directly; more share running sums.
    level.direct = n <= 2;
    level.partial.assign(n, TCorr1PeriodSums());
    level.buffer.assign(static_cast<size_t>(level.history + capacity), 0);
    level.runX.assign(level.size == 0 || level.direct ? 0 : static_cast<size_t>(capacity), 0);
    level.runXX.assign(level.size == 0 || level.direct ? 0 : static_cast<size_t>(capacity), 0);
    level.countdown.assign(n, 0);
    level.sxy.assign(n, 0);
    level.markX.assign(n, 0);
    level.markXX.assign(n, 0);
  }
}

// --- Reset and settings ---

void TRealTimeCorr1::Reset() {
  TakePostedSettings();
  ClearState();
  ResetTuning();
}

void TRealTimeCorr1::ClearState() {
  frameCountdown_ = FrameLength();
  previous_ = 0;
  power1_ = power2_ = 0.0f;
  meter_.Reset();
  for (TCorrelation& c : correlation_) {
    c.axy = c.ax = c.axx = 0.0f;
    c.variance = 0.0f;
  }
  std::fill(score_.begin(), score_.end(), 0.0f);
  detected_ = false;
  foundPitch_ = kNoPitch;
  block_.Clear();
  for (TCorr1Resampler& r : resamplers_) r.Clear();
  inputCount_ = 0;
  for (TLevel& level : tree_) {
    level.held = false;
    level.heldValue = 0;
    level.pending = 0;
    std::fill(level.buffer.begin(), level.buffer.end(), 0);
    level.sumX = level.sumXX = 0;
    level.countdown = level.lag;
    std::fill(level.sxy.begin(), level.sxy.end(), 0);
    std::fill(level.markX.begin(), level.markX.end(), 0);
    std::fill(level.markXX.begin(), level.markXX.end(), 0);
    std::fill(level.partial.begin(), level.partial.end(), TCorr1PeriodSums());
  }
  const int n = BandCount();
  std::fill_n(raw_.get(), n, false);
  std::fill_n(history1_.get(), n, false);
  std::fill_n(history2_.get(), n, false);
  ClearOutputs();
}

void TRealTimeCorr1::ResetTuning() {
  tuneWeight_ = 1.0 / (1.0 - tuningSmoothing_);
  tuneOffset_ = tuneWeight_ * detune_;
}

void TRealTimeCorr1::ComputeAveraging(double value) {
  averaging_ = value;
  alpha_ = static_cast<float>(std::exp(-2.0 * M_PI * value));
  for (TCorrelation& c : correlation_) c.weight = std::sqrt((1.0f - alpha_) / static_cast<float>(c.lag));
  detected_ = false;
}

void TRealTimeCorr1::SetAutoTune(bool on) {
  const bool was = posted_.autoTune.exchange(on);
  if (on && !was) posted_.tuningRestarts.fetch_add(1);
  Post();
}

void TRealTimeCorr1::SetAttackFilter(bool on) {
  posted_.attackFilter.store(on);
  Post();
}

void TRealTimeCorr1::SetBandGainsOn(bool on) {
  posted_.bandGainsOn.store(on);
  Post();
}

void TRealTimeCorr1::SetAveraging(double value) {
  // alpha must stay below 1, or the averages would grow without end.
  if (!(value > 0.0 && std::isfinite(value))) return;
  posted_.averaging.store(value);
  Post();
}

void TRealTimeCorr1::SetGate(float dB) {
  posted_.gate.store(dB);
  Post();
}

void TRealTimeCorr1::SetBandGain(int band, float gain) {
  if (band < 0 || band >= BandCount() || !std::isfinite(gain)) return;
  posted_.gains[band].store(gain);
  Post();
}

float TRealTimeCorr1::GetBandGain(int band) const {
  return band >= 0 && band < BandCount() ? posted_.gains[band].load() : 0.0f;
}

float TRealTimeCorr1::GetPower() const { return meter_.MeanSquare(0) / (16383.0f * 16383.0f); }

float TRealTimeCorr1::GetLatencyBase() const {
  return static_cast<float>(3 * FrameLength() * 1000) / static_cast<float>(SampleRate());
}

float TRealTimeCorr1::GetLatencySlope() const {
  return static_cast<float>((1.11565f / static_cast<float>(BandCount())) / posted_.averaging.load());
}

void TRealTimeCorr1::TakeSettings() {
  // Read the generation first: a setter that runs meanwhile raises it again and is taken next time.
  takenGeneration_ = posted_.generation.load(std::memory_order_acquire);
  const unsigned restarts = posted_.tuningRestarts.load();
  autoTune_ = posted_.autoTune.load();
  attackFilter_ = posted_.attackFilter.load();
  bandGainsOn_ = posted_.bandGainsOn.load();
  if (restarts != takenTuningRestarts_) {
    takenTuningRestarts_ = restarts;
    ResetTuning();
  }
  const double averaging = posted_.averaging.load();
  if (averaging != averaging_) ComputeAveraging(averaging);
  gatePower_ = static_cast<float>(4.0 * std::exp(0.23026 * posted_.gate.load()));
  for (int i = 0; i < BandCount(); ++i) {
    const float g = posted_.gains[i].load();
    gain2_[i] = g * g;
  }
}

// --- Samples ---

void TRealTimeCorr1::Process(const short* data, unsigned bytes) {
  Feed(data, bytes / 2);
  FlushLevels();
}

void TRealTimeCorr1::ProcessSample(int sample) { Feed(&sample, 1); }

void TRealTimeCorr1::ProcessSamples(const int* samples, unsigned count) { Feed(samples, count); }

template <class Sample>
void TRealTimeCorr1::Feed(const Sample* samples, unsigned count) {
  while (count > 0) {
    const unsigned n = std::min(count, static_cast<unsigned>(frameCountdown_));
    Gather(samples, static_cast<int>(n));
    samples += n;
    count -= n;
    frameCountdown_ -= static_cast<int>(n);
    if (frameCountdown_ == 0) EndFrame();
  }
}

template <class Sample>
void TRealTimeCorr1::Gather(const Sample* samples, int n) {
  // The run lies within one frame, whose working samples the input holds: the levels are brought up to
  // date at every frame end.
  uint8_t* bytes = meterBytes_.data();
  int32_t* in = input_.data() + inputCount_;
  const int u = oversampling_;
  int previous = previous_;
  for (int i = 0; i < n; ++i) {
    const int x = std::clamp(static_cast<int>(samples[i]), -32768, 32767);
    bytes[2 * i] = static_cast<uint8_t>(x & 0xFF);
    bytes[2 * i + 1] = static_cast<uint8_t>((x >> 8) & 0xFF);
    // Up to the working rate by straight lines from the previous sample.
    for (int k = 1; k < u; ++k) *in++ = (u * previous + k * (x - previous)) / u;
    *in++ = x;
    previous = x;
  }
  previous_ = previous;
  inputCount_ += n * u;
  // The level meter takes the run at once; the frame reads it only at the frame's end.
  meter_.Process(bytes, static_cast<uint32_t>(2 * n));
}

void TRealTimeCorr1::FlushChannel(int channel) {
  TLevel* level = &tree_[static_cast<size_t>(channel * levels_)];
  for (int j = 0; j < levels_; ++j) {
    // Level j + 1 runs at half the rate of level j, each sample the sum of two of level j: taken from
    // level j's gathered samples before they are dropped.
    if (j + 1 < levels_) {
      TLevel& from = level[j];
      TLevel& next = level[j + 1];
      const int32_t* x = from.buffer.data() + from.history;
      int32_t* out = next.buffer.data() + next.history + next.pending;
      const int n = from.pending;
      int i = 0, made = 0;
      if (next.held && n > 0) {
        out[made++] = next.heldValue + x[0];
        next.held = false;
        i = 1;
      }
      const int pairs = (n - i) / 2;
      PairSums(x + i, pairs, out + made);
      made += pairs;
      i += 2 * pairs;
      if (i < n) {
        next.held = true;
        next.heldValue = x[i];
      }
      next.pending += made;
    }
    FlushLevel(level[j]);
  }
}

void TRealTimeCorr1::FlushLevel(TLevel& level) {
  const int n = level.pending;
  if (n == 0) return;
  level.pending = 0;
  if (level.size == 0) return;
  int32_t* buffer = level.buffer.data();
  const int32_t* x = buffer + level.history;
  const size_t candidates = level.lag.size();
  if (level.direct) {
    // Few candidates: each sums x and x^2 over its own periods beside x times x one lag ago.
    TCorr1PeriodSums* ends = periodSums_.data();
    for (size_t j = 0; j < candidates; ++j) {
      const int ended = LagPeriodSums3(x, n, level.lag[j], level.countdown[j], level.partial[j], ends);
      for (int e = 0; e < ended; ++e)
        EndPeriod(level.candidate[j], ends[e].xy, ends[e].x, ends[e].xx, e == ended - 1);
    }
    std::memmove(buffer, buffer + n, sizeof(int32_t) * static_cast<size_t>(level.history));
    return;
  }
  uint64_t sumX = level.sumX, sumXX = level.sumXX;
  for (int i = 0; i < n; ++i) {
    sumX += static_cast<uint64_t>(static_cast<int64_t>(x[i]));
    sumXX += static_cast<uint64_t>(static_cast<int64_t>(x[i]) * x[i]);
    level.runX[static_cast<size_t>(i)] = sumX;
    level.runXX[static_cast<size_t>(i)] = sumXX;
  }
  level.sumX = sumX;
  level.sumXX = sumXX;
  // Each candidate's periods in turn: a candidate's averages and score depend on its own sums alone.
  int64_t* ends = periodEnds_.data();
  for (size_t j = 0; j < candidates; ++j) {
    const int lag = level.lag[j];
    int end = level.countdown[j] - 1;  // index of the sample that ends the first period
    const int ended = LagPeriodSums(x, n, lag, level.countdown[j], level.sxy[j], ends);
    for (int e = 0; e < ended; ++e, end += lag) {
      const uint64_t runX = level.runX[static_cast<size_t>(end)], runXX = level.runXX[static_cast<size_t>(end)];
      EndPeriod(level.candidate[j], ends[e], static_cast<int64_t>(runX - level.markX[j]),
                static_cast<int64_t>(runXX - level.markXX[j]), e == ended - 1);
      level.markX[j] = runX;
      level.markXX[j] = runXX;
    }
  }
  // The samples one longest lag back stay for the next block.
  std::memmove(buffer, buffer + n, sizeof(int32_t) * static_cast<size_t>(level.history));
}

void TRealTimeCorr1::FlushLevels() {
  const int n = inputCount_;
  if (n == 0) return;
  inputCount_ = 0;
  const int32_t* input = input_.data();
  block_.Take(input, n);
  for (int k = 0; k < 12; ++k) {
    TLevel& first = tree_[static_cast<size_t>(k * levels_)];
    int32_t* out = first.buffer.data() + first.history + first.pending;
    if (k == 0) {
      std::memcpy(out, input, sizeof(int32_t) * static_cast<size_t>(n));
      first.pending += n;
    } else {
      first.pending += resamplers_[static_cast<size_t>(k - 1)].Run(block_, out);
    }
    FlushChannel(k);
  }
}

void TRealTimeCorr1::EndPeriod(int candidate, int64_t sxy, int64_t sx, int64_t sxx, bool scored) {
  TCorrelation& c = correlation_[static_cast<size_t>(candidate)];

  // Once per lag period: the averaged sums and the squared correlation of x with x one period earlier.
  const float alpha = alpha_;
  c.axy = alpha * c.axy + static_cast<float>(sxy);
  const float previousMean = c.ax;
  c.ax = alpha * c.ax + c.weight * static_cast<float>(sx);
  c.axx = alpha * c.axx + static_cast<float>(sxx);
  // The single-precision difference of two large, nearly equal averages leaves rounding noise where the
  // signal is constant (a DC offset, or silence after one), and a ratio of such noise would score anything:
  // a variance below kVarianceFloor of the averaged square is taken as none.
  const float difference = c.axx - c.ax * c.ax;
  const float variance = difference <= c.axx * kVarianceFloor ? 0.0f : difference;
  const float previousVariance = c.variance;
  c.variance = variance;
  // The score is read only when the levels are up to date: only the last period of a flush computes it.
  if (!scored) return;
  const float d = variance * previousVariance;
  const float e = c.axy - c.ax * previousMean;
  // A period of digital silence only scales the averages down, which would keep the correlation of the
  // sound before it alive for seconds: such a period scores nothing.
  const bool silent = sxx == 0;
  score_[static_cast<size_t>(candidate)] = !silent && d > 0.0f && e > 0.0f && e * e < 2.0f * d ? e * e / d : 0.0f;
}

// --- Frames ---

void TRealTimeCorr1::EndFrame() {
  FlushLevels();
  TakePostedSettings();
  DecideFrame();
  bool* sounding = MutableSounding();
  for (int i = 0; i < BandCount(); ++i) {
    if (raw_[i])
      sounding[i] = true;
    else if (sounding[i] && !history1_[i] && !history2_[i])
      sounding[i] = false;
    history2_[i] = history1_[i];
    history1_[i] = raw_[i];
  }
  NotifyHandler();
  frameCountdown_ = FrameLength();
}

bool TRealTimeCorr1::FindPitch(double& pitch) const {
  const float* s = score_.data();
  const int count = static_cast<int>(score_.size());
  if (count < 3) return false;
  // Skip the short lags that correlate only because the signal is smooth: down to the first place where
  // three neighbouring scores are all 0.
  int index = count - 2;
  while (index >= 1 && (s[index - 1] != 0.0f || s[index] != 0.0f || s[index + 1] != 0.0f)) --index;
  if (index <= 0) return false;
  // Then the first peak, refined by the parabola through it and its neighbours, decides.
  for (int e = index - 1; e > 0; --e) {
    const bool peak = (s[e] > s[e - 1] && s[e] >= s[e + 1]) || (s[e] >= s[e - 1] && s[e] > s[e + 1]);
    if (!peak) continue;
    const double x0 = static_cast<float>(info_[static_cast<size_t>(e - 1)].pitch);
    const double x1 = static_cast<float>(info_[static_cast<size_t>(e)].pitch);
    const double x2 = static_cast<float>(info_[static_cast<size_t>(e + 1)].pitch);
    const double y0 = s[e - 1], y1 = s[e], y2 = s[e + 1];
    const double a0 = y0 / ((x1 - x0) * (x2 - x0));
    const double a1 = -y1 / ((x2 - x1) * (x1 - x0));
    const double a2 = y2 / ((x2 - x0) * (x2 - x1));
    // The middle point lies above the chord of its neighbours, so the parabola opens downward.
    const double t = (a0 * (x1 + x2) + a1 * (x2 + x0) + a2 * (x0 + x1)) / (2.0 * (a0 + a1 + a2));
    const double value = a0 * (t - x1) * (t - x2) + a1 * (t - x2) * (t - x0) + a2 * (t - x0) * (t - x1);
    if (value > 0.75) {
      pitch = t;
      return true;
    }
    if (value > 0.4) return false;
  }
  return false;
}

void TRealTimeCorr1::DecideFrame() {
  double t = 0.0;
  bool found = FindPitch(t);
  foundPitch_ = found ? t : kNoPitch;
  const int n = BandCount();
  std::fill_n(raw_.get(), n, false);

  int band = 0;
  if (found) {
    const double b = std::floor(t - detune_ + 0.5);
    if (b < 0.0 || b >= n)
      found = false;
    else
      band = static_cast<int>(b);
  }
  const float power = GetPower();
  if (found) {
    const float level = bandGainsOn_ ? power * gain2_[band] : power;
    MutableLevels()[band] = level;
    if (level < gatePower_) found = false;
  }
  detected_ = found;

  if (found && autoTune_) {
    tuneOffset_ = tuningSmoothing_ * tuneOffset_ + power * (t - band);
    tuneWeight_ = tuningSmoothing_ * tuneWeight_ + power;
    if (tuneWeight_ > 1e-25) {
      // The detune stays within three quarters of a band: past that every band moves by one.
      while (3.0 * tuneWeight_ < 4.0 * tuneOffset_) tuneOffset_ -= tuneWeight_;
      while (-3.0 * tuneWeight_ > 4.0 * tuneOffset_) tuneOffset_ += tuneWeight_;
      detune_ = tuneOffset_ / tuneWeight_;
    }
    if (TuningCountdown > 0) --TuningCountdown;
  }
  // A quickly falling level is the tail of a note, not a note.
  if (found && attackFilter_ && power2_ > power && power2_ - power > power2_ * attack_[static_cast<size_t>(band)])
    found = false;
  power2_ = power1_;
  power1_ = power;
  if (found) raw_[band] = true;
}

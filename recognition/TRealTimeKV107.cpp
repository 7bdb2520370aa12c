/*
 * Implements the resonator detector: ProcessSample feeds each sample into the resonator bank, and
 * every FrameLength samples EndFrame takes the posted settings, runs AnalyzeFrame on the bank's
 * smoothed powers and tells the handler. AnalyzeFrame shifts the three-frame peak history, finds
 * the sharp peaks, may move the detune, filters out harmonics, thresholds and switches bands on or
 * off. Setters store into atomics and raise a generation counter, and only TakeSettings, on the
 * feeding thread, copies them into the plain members the analysis reads. The offline path splits
 * the same work: EndBankFrame and RetuneVectors on bank copies, FilterFrames and DecideFrame on
 * others.
 */
#include "recognition/TRealTimeKV107.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <stdexcept>

#include "recognition/FlushDenormals.h"

namespace {

constexpr int kMinBands = 49;  // a band and its neighbours up to 24 semitones on either side
constexpr double kA4Radians = 2764.601535159018;  // 2 pi 440

// Smoothing per bank block of rate / 4000 whole samples, for a 10 ms time constant: at 44100, a
// block of 11 samples gives 0.01 / (0.000249 + 0.01), about 0.976.
float PowerSmoothing(int rate) {
  const float block = static_cast<float>(rate / 4000);
  return 0.01f / (block / static_cast<float>(rate) + 0.01f);
}

float TuningSmoothing(int rate) {
  const float frame = static_cast<float>(rate / 100);
  return 0.2f / (frame / static_cast<float>(rate) + 0.2f);
}

// Ten milliseconds in whole samples: 441 at 44100, 220 at 22050 (truncated).
int FrameLengthOf(int rate) { return rate / 100; }

// The trailing () value-initialises, so every flag starts false.
std::unique_ptr<bool[]> Flags(int n) { return std::unique_ptr<bool[]>(new bool[n]()); }

}  // namespace

// tuningNorm_ is 1 / (1 - kT), the level a sum smoothed by kT settles at under a steady input of 1
// (21 at 44100). inputScale_ scales 16-bit samples to unit full scale and applies the power
// smoothing's sqrt(1 - kP) gain.
TRealTimeKV107::TRealTimeKV107(int rate, int a4Index, int bands)
    : INoteDetector(rate, FrameLengthOf(rate), a4Index, std::max(bands, kMinBands)),
      rate_(rate),
      powerSmoothing_(PowerSmoothing(rate)),
      tuningSmoothing_(TuningSmoothing(rate)),
      tuningNorm_(1.0f / (1.0f - TuningSmoothing(rate))),
      inputScale_(std::sqrt(1.0 - PowerSmoothing(rate)) / 16383.0),
      monoBase_(static_cast<float>(static_cast<float>(FrameLengthOf(rate)) * static_cast<float>(FrameLengthOf(rate)) *
                                   1.3911663e-4f * static_cast<float>(kA4Radians / rate))),
      blocks_(rate, a4Index, BandCount(), inputScale_, powerSmoothing_),
      harmonicFilter_(BandCount()) {
  const int n = BandCount();
  // The gain atomics are made here, before any setter or TakeSettings reads them.
  posted_.gains.reset(new std::atomic<float>[n]);
  for (int i = 0; i < n; ++i) posted_.gains[i].store(1.0f);
  gain_.assign(n, 1.0f);
  gain2_.assign(n, 1.0f);
  monoCoefficient_.assign(n, 0.0f);
  amplitude_.assign(n, 0.0f);
  gained_.assign(n, 0.0f);
  peak_ = Flags(n);
  hist1_ = Flags(n);
  hist2_ = Flags(n);
  power1_.assign(n, 0.0f);
  power2_.assign(n, 0.0f);

  bandwidth_ = 0.02f;
  detune_ = 0.0f;
  blend_ = 0.5f;
  // Computed directly: TakeSettings only recomputes when the posted bandwidth differs from
  // bandwidth_, and both start at 0.02.
  ComputeCoefficients(bandwidth_, detune_);
  ComputeSharpness(bandwidth_, blend_);
  SetHarmonicWeights(1000, 750, 500, 250);
  SetGate(-1000.0f);
  SetRelativeThreshold(0.2f);
  // Takes the defaults just posted, so gatePower_, relative2_ and the gains are set before the
  // first frame.
  TakeSettings();
  ClearState();
  // Needs sharpness_, computed above.
  ResetTuning();
}

TRealTimeKV107::~TRealTimeKV107() = default;

void TRealTimeKV107::Process(const short* data, unsigned bytes) {
  // A trailing odd byte is ignored.
  const unsigned count = bytes / 2;
  for (unsigned i = 0; i < count; ++i) ProcessSample(data[i]);
}

void TRealTimeKV107::Reset() {
  // Taken first, so ResetTuning seeds the sums with the current sharpness.
  TakePostedSettings();
  ClearState();
  ResetTuning();
}

void TRealTimeKV107::ClearState() {
  blocks_.ClearState();
  frameCountdown_ = FrameLength();
  const int n = BandCount();
  std::fill(amplitude_.begin(), amplitude_.end(), 0.0f);
  std::fill(gained_.begin(), gained_.end(), 0.0f);
  std::fill(power1_.begin(), power1_.end(), 0.0f);
  std::fill(power2_.begin(), power2_.end(), 0.0f);
  std::fill_n(peak_.get(), n, false);
  std::fill_n(hist1_.get(), n, false);
  std::fill_n(hist2_.get(), n, false);
  ClearOutputs();
}

void TRealTimeKV107::ResetTuning() {
  // Seeds the sums as if a steady peak of centre power 1 with both neighbours at S / 2 had been
  // seen. Equal sides give a zero step, so the detune does not move until real peaks outweigh the
  // seed.
  tuneC_ = tuningNorm_;
  tuneL_ = tuneR_ = tuningNorm_ * 0.5f * sharpness_;
}

// --- Settings: posted from any thread, taken by the feeding thread ---

void TRealTimeKV107::SetAutoTune(bool on) {
  const bool was = posted_.autoTune.exchange(on);
  // Only an off-to-on switch counts. A counter, not a flag, so a restart posted between two takes
  // is still seen.
  if (on && !was) posted_.tuningRestarts.fetch_add(1);
  Post();
}

void TRealTimeKV107::SetMono(bool on) {
  const bool was = posted_.mono.exchange(on);
  if (on && !was) posted_.monoStarts.fetch_add(1);
  Post();
}

void TRealTimeKV107::SetMonoOnsetCheck(bool on) {
  posted_.monoOnsetCheck.store(on);
  Post();
}

void TRealTimeKV107::SetHarmonicFilter(bool on) {
  posted_.harmonicFilter.store(on);
  Post();
}

void TRealTimeKV107::SetBandGainsOn(bool on) {
  posted_.bandGainsOn.store(on);
  Post();
}

void TRealTimeKV107::SetBandwidth(float bandwidth) {
  // The negated test also rejects NaN.
  if (!(bandwidth > 0.0f && bandwidth <= 1.0f)) return;
  posted_.bandwidth.store(bandwidth);
  Post();
}

void TRealTimeKV107::SetBandGain(int band, float gain) {
  if (band < 0 || band >= BandCount() || !std::isfinite(gain)) return;
  posted_.gains[band].store(gain);
  Post();
}

float TRealTimeKV107::GetBandGain(int band) const {
  return band >= 0 && band < BandCount() ? posted_.gains[band].load() : 0.0f;
}

void TRealTimeKV107::SetGate(float dB) {
  posted_.gate.store(dB);
  Post();
}

void TRealTimeKV107::SetRelativeThreshold(float ratio) {
  posted_.relative.store(ratio);
  Post();
}

void TRealTimeKV107::SetHarmonicWeights(int w0, int w12, int w19, int w24) {
  posted_.weights[0].store(w0);
  posted_.weights[1].store(w12);
  posted_.weights[2].store(w19);
  posted_.weights[3].store(w24);
  Post();
}

float TRealTimeKV107::GetLatencyBase() const {
  // At 44100: 3 * 441 * 1000 / 44100 = 30 ms, plus 10 ms.
  return static_cast<float>(3 * FrameLength() * 1000) / static_cast<float>(rate_) + 0.01f * 1000.0f;
}

float TRealTimeKV107::GetLatencySlope() const {
  return (1.11565f / static_cast<float>(BandCount())) / posted_.bandwidth.load();
}

void TRealTimeKV107::TakeSettings() {
  // Read the generation first: a setter that runs meanwhile raises it again and is taken next time.
  takenGeneration_ = posted_.generation.load(std::memory_order_acquire);
  const int n = BandCount();

  const unsigned restarts = posted_.tuningRestarts.load();
  autoTune_ = posted_.autoTune.load();
  const unsigned monoStarts = posted_.monoStarts.load();
  mono_ = posted_.mono.load();
  monoOnsetCheck_ = posted_.monoOnsetCheck.load();
  harmonicFilterOn_ = posted_.harmonicFilter.load();
  bandGainsOn_ = posted_.bandGainsOn.load();

  const float bandwidth = posted_.bandwidth.load();
  // Sharpness first: both depend on bandwidth, and the peak test reads sharpness_.
  if (bandwidth != bandwidth_) {
    bandwidth_ = bandwidth;
    ComputeSharpness(bandwidth_, blend_);
    ComputeCoefficients(bandwidth_, detune_);
  }
  if (restarts != takenTuningRestarts_) {
    takenTuningRestarts_ = restarts;
    ResetTuning();
  }
  if (monoStarts != takenMonoStarts_) {
    takenMonoStarts_ = monoStarts;
    // A new one-voice run must not compare against powers from before it.
    std::fill(power1_.begin(), power1_.end(), 0.0f);
    std::fill(power2_.begin(), power2_.end(), 0.0f);
  }

  const float gate = posted_.gate.load();
  // 0.23026 is ln(10) / 10, so this is 10^(dB / 10): -60 dB gives 1e-6, and -1000 dB underflows to
  // 0, leaving only the relative threshold.
  gatePower_ = static_cast<float>(std::exp(0.23026 * gate));
  const float relative = posted_.relative.load();
  // Squared because the reference is an amplitude while levels are powers.
  relative2_ = relative * relative;

  int weights[4];
  for (int k = 0; k < 4; ++k) weights[k] = posted_.weights[k].load();
  if (!std::equal(weights, weights + 4, weights_)) {
    std::copy_n(weights, 4, weights_);
    harmonicFilter_.SetWeights(weights[0], weights[1], weights[2], weights[3]);
  }
  for (int i = 0; i < n; ++i) {
    const float g = posted_.gains[i].load();
    gain_[i] = g;
    gain2_[i] = g * g;
  }
}

void TRealTimeKV107::ComputeSharpness(float bandwidth, float blend) {
  // At bandwidth 0.02: ratio 2.973, c = 0.319, blended = 0.659 (blend 0.5), sharpness 0.870. A
  // peak's neighbours must then sum below 87% of it.
  const float ratio = 0.059463f / bandwidth;  // 2^(1/12) - 1 over the bandwidth
  const float c = 1.0f / std::sqrt(ratio * ratio + 1.0f);
  const float blended = c + (1.0f - c) * blend;
  sharpness_ = 2.0f * blended * blended;
}

void TRealTimeKV107::ComputeCoefficients(float bandwidth, float detune) {
  blocks_.ComputeCoefficients(bandwidth, detune);
}

const float* TRealTimeKV107::MonoCoefficients() {
  // Recomputed only when the detune changed since the last computation.
  if (!monoComputed_ || monoDetune_ != detune_) {
    for (int i = 0; i < BandCount(); ++i)
      monoCoefficient_[i] = static_cast<float>(monoBase_ * TResonatorBlocks::BandOmega(rate_, A4Index(), i, detune_));
    monoDetune_ = detune_;
    monoComputed_ = true;
  }
  return monoCoefficient_.data();
}

// --- Frame analysis ---

void TRealTimeKV107::EndFrame() {
  // Taken before the analysis, so a setter that returned before this frame end is in force for it.
  TakePostedSettings();
  AnalyzeFrame(blocks_.Power(), true, nullptr);
  NotifyHandler();
  frameCountdown_ = FrameLength();
}

// FindPeaks does not shift the peak history, which here is the decision detector's concern.
bool TRealTimeKV107::EndBankFrame() {
  TakePostedSettings();
  const TFlushDenormals flush;  // as in AnalyzeFrame
  FindPeaks(blocks_.Power());
  // Deferred: SetTuning only records the detune, and each thread's RetuneVectors computes its
  // range's coefficients.
  return autoTune_ && FollowTuning(blocks_.Power(), true);
}

void TRealTimeKV107::RetuneVectors(int firstVector, int lastVector, float detune) {
  const TFlushDenormals flush;  // as the frame's end, where the detector fed sample by sample retunes
  blocks_.ComputeVectorCoefficients(firstVector, lastVector, detune);
}

void TRealTimeKV107::DecideFrame(const float* power, float detune, const float* filtered) {
  TakePostedSettings();
  detune_ = detune;  // the decisions read it only for the one-voice coefficients; this bank stays idle
  AnalyzeFrame(power, false, filtered);
  NotifyHandler();
}

void TRealTimeKV107::FilterFrames(int frames, const float* const* power, float* const* filtered) {
  TakePostedSettings();
  const TFlushDenormals flush;  // as in AnalyzeFrame
  const int n = BandCount();
  if (!harmonicFilterOn_) {
    for (int f = 0; f < frames; ++f) std::copy_n(power[f], n, filtered[f]);
    return;
  }
  // Requires frames <= THarmonicFilter::kBatch: both the scratch rows and the pointer array hold
  // that many.
  batchAmplitude_.resize(static_cast<size_t>(THarmonicFilter::kBatch * n));
  const float* amplitude[THarmonicFilter::kBatch];
  for (int f = 0; f < frames; ++f) {
    float* row = batchAmplitude_.data() + f * n;
    for (int i = 0; i < n; ++i) row[i] = std::sqrt(power[f][i]);
    amplitude[f] = row;
  }
  harmonicFilter_.Run(frames, power, amplitude, filtered);
}

void TRealTimeKV107::RunHarmonicFilter(const float* P, float* out) {
  if (harmonicFilterOn_)
    harmonicFilter_.Run(P, amplitude_.data(), out);
  else
    std::copy_n(P, BandCount(), out);
}

void TRealTimeKV107::AnalyzeFrame(const float* P, bool tune, const float* filtered) {
  const TFlushDenormals flush;  // as the bank's block step; the handler runs in the caller's own mode
  const int n = BandCount();
  bool* sounding = MutableSounding();
  float* levels = MutableLevels();

  PickPeaks(P);
  // Tuning reads this frame's peaks before any thresholding. New coefficients act on later samples
  // only.
  if (tune && autoTune_) FollowTuning(P);  // new coefficients; the powers of this frame stay

  for (int i = 0; i < n; ++i) amplitude_[i] = std::sqrt(P[i]);
  if (filtered)
    std::copy_n(filtered, n, levels);
  else
    RunHarmonicFilter(P, levels);

  // Reference maximum and threshold.
  float reference = 0.0f;
  if (bandGainsOn_) {
    for (int i = 0; i < n; ++i) {
      gained_[i] = amplitude_[i] * gain_[i];
      reference = std::max(reference, gained_[i]);
    }
  } else {
    for (int i = 0; i < n; ++i) reference = std::max(reference, amplitude_[i]);
  }
  // Example: relative 0.2 and strongest amplitude 1 give a power threshold of 0.04, unless the
  // gate is higher.
  const float threshold = std::max(gatePower_, relative2_ * reference * reference);

  // Only bands that can be tested or switched off are scaled; the other levels keep their unscaled
  // values.
  if (bandGainsOn_)
    for (int m = 1; m < n - 1; ++m)
      if (peak_[m] || sounding[m]) levels[m] *= gain2_[m];

  // A peak below threshold is dropped from peak_, so next frame's history holds only passing
  // peaks. The edge bands 0 and n - 1 are never peaks.
  for (int m = 1; m < n - 1; ++m)
    if (peak_[m] && levels[m] < threshold) peak_[m] = false;

  // Three frames of agreement switch a band on or off.
  for (int m = 1; m < n - 1; ++m) {
    if (sounding[m]) {
      // On needs a peak in this frame and the two before; off needs none in all three.
      if (!hist2_[m] && !hist1_[m] && !peak_[m]) sounding[m] = false;
    } else if (hist2_[m] && hist1_[m] && peak_[m]) {
      sounding[m] = true;
    }
  }

  if (mono_) ApplyMono(P);
}

void TRealTimeKV107::PickPeaks(const float* P) {
  const int n = BandCount();
  for (int m = 1; m < n - 1; ++m) {
    // Shifted before FindPeaks overwrites peak_.
    hist2_[m] = hist1_[m];
    hist1_[m] = peak_[m];
  }
  FindPeaks(P);
}

// The sharp peaks of P alone: the tuning needs nothing else of a frame.
void TRealTimeKV107::FindPeaks(const float* P) {
  std::fill_n(peak_.get(), BandCount(), false);
  ForEachPeak(P, [&](int m) { peak_[m] = true; });
}

// Band m rises from m - 1, does not rise to m + 1 and stands out of the two; four bands at a time where P
// reaches, each with the same comparisons as alone.
template <class Take>
void TRealTimeKV107::ForEachPeak(const float* P, Take take) const {
  typedef float v4f __attribute__((vector_size(16)));
  typedef int32_t v4i __attribute__((vector_size(16)));
  const int n = BandCount();
  const float sharpness = sharpness_;
  int m = 1;
  // m + 4 < n keeps the right-hand load, P[m + 1] to P[m + 4], inside the array. Each true lane is
  // all ones, so the masks combine bitwise.
  for (; m + 4 < n; m += 4) {
    v4f left, centre, right;
    std::memcpy(&left, P + m - 1, sizeof left);
    std::memcpy(&centre, P + m, sizeof centre);
    std::memcpy(&right, P + m + 1, sizeof right);
    // Written as not greater, not as at most, so a NaN lane decides exactly as the scalar tail
    // below.
    const v4i peak = ~(right > centre) & (centre > left) & (left + right < sharpness * centre);
    if ((peak[0] | peak[1] | peak[2] | peak[3]) == 0) continue;
    for (int k = 0; k < 4; ++k)
      if (peak[k]) take(m + k);
  }
  // The leftover bands below n - 1, one at a time.
  for (; m < n - 1; ++m)
    if (!(P[m + 1] > P[m]) && P[m] > P[m - 1] && P[m - 1] + P[m + 1] < sharpness * P[m]) take(m);
}

template <class PeakWalk>
bool TRealTimeKV107::StepTuning(const float* P, PeakWalk forEachPeak, TTuning& tuning) const {
  float sumL = 0.0f, sumC = 0.0f, sumR = 0.0f;
  forEachPeak([&](int m) {
    sumL += P[m - 1];
    sumC += P[m];
    sumR += P[m + 1];
  });
  tuning.moved = false;
  // Without a peak the sums neither decay nor grow.
  if (sumC == 0.0f) return false;
  tuning.left = tuningSmoothing_ * tuning.left + sumL;
  tuning.centre = tuningSmoothing_ * tuning.centre + sumC;
  tuning.right = tuningSmoothing_ * tuning.right + sumR;
  // Amplitude asymmetry around the peaks. Example: R/C = 0.36 and L/C = 0.25 give 0.6 - 0.5 = 0.1,
  // past the 0.01 dead zone, so the detune grows by 0.002 toward the stronger side.
  const float delta = std::sqrt(tuning.right / tuning.centre) - std::sqrt(tuning.left / tuning.centre);
  if (delta < -0.01f || delta > 0.01f) {
    float detune = tuning.detune + 0.02f * delta;
    // Past three quarters of a semitone every band moves one semitone.
    if (detune > 0.75f) detune -= 1.0f;
    if (detune < -0.75f) detune += 1.0f;
    tuning.detune = detune;
    tuning.moved = true;
  }
  return true;
}

bool TRealTimeKV107::FollowTuning(const float* P, bool defer) {
  // Works on a copy and writes the sums back only when the frame had a peak.
  TTuning tuning = Tuning();
  auto forEachPeak = [&](auto take) {
    for (int m = 1; m < BandCount() - 1; ++m)
      if (peak_[m]) take(m);
  };
  if (!StepTuning(P, forEachPeak, tuning)) return false;
  tuneL_ = tuning.left;
  tuneC_ = tuning.centre;
  tuneR_ = tuning.right;
  if (tuning.moved) {
    detune_ = tuning.detune;
    if (defer)
      blocks_.SetTuning(bandwidth_, detune_);
    else
      ComputeCoefficients(bandwidth_, detune_);
  }
  // Counts frames with a peak, whether or not the detune moved.
  if (TuningCountdown > 0) --TuningCountdown;
  return tuning.moved;
}

void TRealTimeKV107::FollowTuning(const float* P, TTuning& tuning) const {
  tuning.moved = false;
  if (!autoTune_) return;
  const TFlushDenormals flush;  // as in EndBankFrame
  // Finds the peaks of P itself, not peak_, so this detector's own frame state is neither read nor
  // changed.
  StepTuning(
      P, [&](auto take) { ForEachPeak(P, take); }, tuning);
}

void TRealTimeKV107::ApplyMono(const float* P) {
  const int n = BandCount();
  bool* sounding = MutableSounding();
  int lowest = 1;
  while (lowest < n - 1 && !sounding[lowest]) ++lowest;
  if (lowest < n - 1) {
    const int m = lowest;
    const float p1 = power1_[m], p2 = power2_[m], p0 = P[m];
    // A dip in the last frame followed by a rise: a new attack of the same note.
    if (monoOnsetCheck_ && p1 < p2 && p1 < p0 &&
        (p2 + p0) - 2.0f * p1 > ((p2 + p0) + 2.0f * p1) * MonoCoefficients()[m])
      sounding[m] = false;
    // Every band above the lowest is silenced, the top edge band included.
    for (int k = m + 1; k < n; ++k) sounding[k] = false;
  }
  // The history advances every frame the mode is on, even when nothing sounds.
  for (int m = 1; m < n - 1; ++m) {
    power2_[m] = power1_[m];
    power1_[m] = P[m];
  }
}

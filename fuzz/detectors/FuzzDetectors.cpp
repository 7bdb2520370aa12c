// Feeds arbitrary bytes to the real-time note detectors as 16-bit samples: the first bytes choose the
// detector, its rate, A4 index and band count and a few settings, the rest is the signal, fed in buffers of
// varying length. Every frame must leave the detector's arrays sane: levels finite and not negative, the
// correlation detector with at most one band detected per frame, the rhythm detector with at most its one
// band sounding.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "fuzz/NoCoverage.h"
#include "recognition/TRealTimeCorr1.h"
#include "recognition/TRealTimeKV107.h"
#include "recognition/TRealTimeRthm1.h"

namespace {

class TCheck : public INoteHandler {
public:
  explicit TCheck(const INoteDetector& d, int kind) : d_(d), kind_(kind) {}
  void AttachDetector(INoteDetector*) override {}
  // Every band of every frame is checked.
  RZ_NO_COVERAGE void OnFrame() override {
    const int bands = d_.BandCount();
    const float* levels = d_.Levels();
    const bool* sounding = d_.Sounding();
    int count = 0;
    for (int i = 0; i < bands; ++i) {
      if (!std::isfinite(levels[i]) || levels[i] < 0.0f) std::abort();
      count += sounding[i];
    }
    if (kind_ == 2 && count > 1) std::abort();
    if (kind_ == 1) {
      const auto& corr = static_cast<const TRealTimeCorr1&>(d_);
      const auto* detections = corr.Detections();
      int detected = 0;
      for (int i = 0; i < bands; ++i) detected += detections[i];
      if (detected > 1 || std::abs(corr.Detune()) > 0.75) std::abort();
    }
  }

private:
  const INoteDetector& d_;
  int kind_;
};

// The input's samples (little-endian 16-bit), repeated to the length asked for (silence when there are
// none).
RZ_NO_COVERAGE std::vector<short> Signal(const uint8_t* bytes, size_t given, size_t length) {
  std::vector<short> signal(length);
  for (size_t i = 0; given > 0 && i < length; ++i) {
    const size_t k = i % given;
    signal[i] = static_cast<short>(bytes[2 * k] | bytes[2 * k + 1] << 8);
  }
  return signal;
}

// The last correlation or resonator detector, reused while the inputs ask for the same rate, A4 index and
// band count: building one (its candidate lags and their buffers, the harmonic filter's weights) costs as
// much as the frames it then decides. A reused detector is given back the settings a new one has and reset,
// so that it starts as a new one would; one whose tuning has moved its detune (which a reset keeps by
// design) is built anew.
template <class Detector, class Settings>
class TReused {
public:
  Detector& Get(int rate, int a4, int bands) {
    if (detector_ && rate_ == rate && a4_ == a4 && bands_ == bands && detector_->Detune() == 0) {
      defaults_.Restore(*detector_);
      detector_->Reset();
    } else {
      detector_ = std::make_unique<Detector>(rate, a4, bands);
      rate_ = rate, a4_ = a4, bands_ = bands;
      defaults_.Save(*detector_);
    }
    return *detector_;
  }

private:
  std::unique_ptr<Detector> detector_;
  int rate_ = 0, a4_ = 0, bands_ = 0;
  Settings defaults_;
};

// Every setting the fuzzer changes, as a new detector has it.
struct TCorrelatorSettings {
  bool autoTune = false, attackFilter = false, bandGainsOn = false;
  double averaging = 0.0;
  float gate = 0.0f;
  std::vector<float> gains;
  void Save(const TRealTimeCorr1& d) {
    autoTune = d.GetAutoTune(), attackFilter = d.GetAttackFilter(), bandGainsOn = d.GetBandGainsOn();
    averaging = d.GetAveraging(), gate = d.GetGate();
    gains.resize(static_cast<size_t>(d.BandCount()));
    for (int i = 0; i < d.BandCount(); ++i) gains[static_cast<size_t>(i)] = d.GetBandGain(i);
  }
  void Restore(TRealTimeCorr1& d) const {
    d.SetAutoTune(autoTune), d.SetAttackFilter(attackFilter), d.SetBandGainsOn(bandGainsOn);
    d.SetAveraging(averaging), d.SetGate(gate);
    for (int i = 0; i < d.BandCount(); ++i) d.SetBandGain(i, gains[static_cast<size_t>(i)]);
  }
};

struct TResonatorSettings {
  bool autoTune = false, mono = false, harmonicFilter = false, bandGainsOn = false;
  float relative = 0.0f;
  std::vector<float> gains;
  void Save(const TRealTimeKV107& d) {
    autoTune = d.GetAutoTune(), mono = d.GetMono(), harmonicFilter = d.GetHarmonicFilter();
    bandGainsOn = d.GetBandGainsOn(), relative = d.GetRelativeThreshold();
    gains.resize(static_cast<size_t>(d.BandCount()));
    for (int i = 0; i < d.BandCount(); ++i) gains[static_cast<size_t>(i)] = d.GetBandGain(i);
  }
  void Restore(TRealTimeKV107& d) const {
    d.SetAutoTune(autoTune), d.SetMono(mono), d.SetHarmonicFilter(harmonicFilter);
    d.SetBandGainsOn(bandGainsOn), d.SetRelativeThreshold(relative);
    for (int i = 0; i < d.BandCount(); ++i) d.SetBandGain(i, gains[static_cast<size_t>(i)]);
  }
};

TReused<TRealTimeKV107, TResonatorSettings>& Resonators() {
  static auto* reused = new TReused<TRealTimeKV107, TResonatorSettings>;
  return *reused;
}

TReused<TRealTimeCorr1, TCorrelatorSettings>& Correlators() {
  static auto* reused = new TReused<TRealTimeCorr1, TCorrelatorSettings>;
  return *reused;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 6) return 0;
  std::unique_ptr<TRealTimeRthm1> rhythm;
  const int kind = data[0] % 3;  // 0 resonators, 1 correlators, 2 rhythm
  static const int kRates[] = {200, 8000, 11025, 22050, 44100, 48000, 96000, 1234};
  const int rate = kRates[data[1] % 8];
  const int a4 = static_cast<int>(data[2]) - 40;
  const int bands = 1 + data[3] % 128;
  const uint8_t flags = data[4];
  const size_t chunk = 1 + size_t(data[5]) * 7;
  INoteDetector* detector;
  if (kind == 0) {
    TRealTimeKV107& d = Resonators().Get(rate < 4000 ? 4000 : rate, a4, bands);
    d.SetAutoTune(flags & 1);
    d.SetMono(flags & 2);
    d.SetHarmonicFilter(flags & 4);
    d.SetBandGainsOn(flags & 8);
    d.SetBandGain(flags % bands, static_cast<float>(flags) / 64.0f);
    d.SetRelativeThreshold(static_cast<float>(flags >> 4) / 16.0f);
    detector = &d;
  } else if (kind == 1) {
    TRealTimeCorr1& d = Correlators().Get(rate, a4, bands);
    d.SetAutoTune(flags & 1);
    d.SetAttackFilter(flags & 2);
    d.SetBandGainsOn(flags & 4);
    d.SetBandGain(flags % bands, static_cast<float>(flags) / 64.0f);
    d.SetAveraging(0.01 + (flags >> 3) / 32.0);
    d.SetGate(flags & 8 ? -1000.0f : -60.0f + (flags >> 4));
    detector = &d;
  } else {
    rhythm = std::make_unique<TRealTimeRthm1>(rate, a4);
    rhythm->SetMinSlope(static_cast<float>(flags));
    rhythm->SetLevelThreshold(-static_cast<float>(flags) / 2.0f);
    detector = rhythm.get();
  }
  TCheck check(*detector, kind);
  detector->SetHandler(&check);
  // The work per input is bounded, so that the fuzzer tries a thousand inputs a second: about 2^14
  // updates, counting a sample as a resonator per band or the correlators' oversampling, and a frame as
  // its check of every band; yet at least two frames, whatever the rate.
  const size_t frame = static_cast<size_t>(std::max(1, detector->FrameLength()));
  const size_t perSample = kind == 0   ? static_cast<size_t>(detector->BandCount())
                           : kind == 1 ? static_cast<size_t>(std::max(1, (44000 + rate - 1) / rate)) * 12
                                       : 1;
  const size_t perFrame = static_cast<size_t>(detector->BandCount());
  const size_t limit = std::max(2 * frame, (size_t(1) << 14) * frame / (perSample * frame + perFrame));
  // Short inputs are repeated so that every frame length sees three frames.
  const size_t given = std::min((size - 6) / 2, limit);
  const std::vector<short> signal =
      Signal(data + 6, given, std::min(std::max(given, frame * 3), std::max(given, limit)));
  // Buffers of the input's length alternate with long ones, so that an input makes at most ten calls or
  // so: each call ends with the correlators' flush of every channel, which costs as much as a few hundred
  // samples. Short buffers still end frames (at the low rates, whose frames are a few samples) and carry
  // partial frames over, at every rate.
  const size_t stride = std::max(chunk, signal.size() / 4 + 1);
  for (size_t at = 0, call = 0; at < signal.size(); ++call) {
    const size_t n = std::min(call % 2 == 0 ? chunk : stride, signal.size() - at);
    detector->Process(signal.data() + at, static_cast<unsigned>(n * 2));
    if (flags & 0x80 && at == 0) detector->Reset();
    at += n;
  }
  detector->SetHandler(nullptr);
  return 0;
}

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

#include "recognition/TRealTimeCorr1.h"
#include "recognition/TRealTimeKV107.h"
#include "recognition/TRealTimeRthm1.h"

namespace {

class TCheck : public INoteHandler {
public:
  explicit TCheck(const INoteDetector& d, int kind) : d_(d), kind_(kind) {}
  void AttachDetector(INoteDetector*) override {}
  void OnFrame() override {
    int sounding = 0;
    for (int i = 0; i < d_.BandCount(); ++i) {
      const float level = d_.Levels()[i];
      if (!std::isfinite(level) || level < 0.0f) std::abort();
      sounding += d_.Sounding()[i];
    }
    if (kind_ == 2 && sounding > 1) std::abort();
    if (kind_ == 1) {
      const auto& corr = static_cast<const TRealTimeCorr1&>(d_);
      int detections = 0;
      for (int i = 0; i < d_.BandCount(); ++i) detections += corr.Detections()[i];
      if (detections > 1 || std::abs(corr.Detune()) > 0.75) std::abort();
    }
  }

private:
  const INoteDetector& d_;
  int kind_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 6) return 0;
  const int kind = data[0] % 3;  // 0 resonators, 1 correlators, 2 rhythm
  static const int kRates[] = {200, 8000, 11025, 22050, 44100, 48000, 96000, 1234};
  const int rate = kRates[data[1] % 8];
  const int a4 = static_cast<int>(data[2]) - 40;
  const int bands = 1 + data[3] % 128;
  const uint8_t flags = data[4];
  const int chunk = 1 + data[5] * 7;
  std::unique_ptr<INoteDetector> detector;
  if (kind == 0) {
    auto d = std::make_unique<TRealTimeKV107>(rate < 4000 ? 4000 : rate, a4, bands);
    d->SetAutoTune(flags & 1);
    d->SetMono(flags & 2);
    d->SetHarmonicFilter(flags & 4);
    d->SetBandGainsOn(flags & 8);
    d->SetBandGain(flags % bands, static_cast<float>(flags) / 64.0f);
    d->SetRelativeThreshold(static_cast<float>(flags >> 4) / 16.0f);
    detector = std::move(d);
  } else if (kind == 1) {
    auto d = std::make_unique<TRealTimeCorr1>(rate, a4, bands);
    d->SetAutoTune(flags & 1);
    d->SetAttackFilter(flags & 2);
    d->SetBandGainsOn(flags & 4);
    d->SetBandGain(flags % bands, static_cast<float>(flags) / 64.0f);
    d->SetAveraging(0.01 + (flags >> 3) / 32.0);
    d->SetGate(flags & 8 ? -1000.0f : -60.0f + (flags >> 4));
    detector = std::move(d);
  } else {
    auto d = std::make_unique<TRealTimeRthm1>(rate, a4);
    d->SetMinSlope(static_cast<float>(flags));
    d->SetLevelThreshold(-static_cast<float>(flags) / 2.0f);
    detector = std::move(d);
  }
  TCheck check(*detector, kind);
  detector->SetHandler(&check);
  // The work per input is bounded, so that the fuzzer tries hundreds of inputs a second: about 2^14 sample
  // updates (a sample costs a resonator per band, or the correlators' oversampling), yet at least two frames.
  const size_t frame = static_cast<size_t>(std::max(1, detector->FrameLength()));
  const size_t perSample = kind == 0   ? static_cast<size_t>(detector->BandCount())
                           : kind == 1 ? static_cast<size_t>(std::max(1, (44000 + rate - 1) / rate)) * 12
                                       : 1;
  const size_t limit = std::max(2 * frame, (size_t(1) << 14) / perSample);
  std::vector<short> samples(std::min((size - 6) / 2, limit));
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<short>(data[6 + 2 * i] | data[7 + 2 * i] << 8);
  // Short inputs are repeated so that every frame length sees three frames (each frame's flush of the
  // correlators costs as much as a thousand samples).
  const size_t total = std::min(std::max(samples.size(), frame * 3), std::max(samples.size(), limit));
  std::vector<short> signal(total);
  for (size_t i = 0; i < total && !samples.empty(); ++i) signal[i] = samples[i % samples.size()];
  for (size_t at = 0; at < signal.size(); at += static_cast<size_t>(chunk)) {
    const size_t n = std::min(static_cast<size_t>(chunk), signal.size() - at);
    detector->Process(signal.data() + at, static_cast<unsigned>(n * 2));
    if (flags & 0x80 && at == 0) detector->Reset();
  }
  detector->SetHandler(nullptr);
  return 0;
}

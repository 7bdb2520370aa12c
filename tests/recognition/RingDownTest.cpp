// Digital silence after a tone: the resonators' powers ring down to exact zeros (not to subnormal values
// that never leave, and that many processors compute on a slow path), and the caller's floating-point mode is
// left as it was, inside the frame handler too.
#include "recognition/TRealTimeKV107.h"
#include "recognition/TSAlg.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace {

constexpr int kToneRate = 22050;

// One second of 33, 220 and 1000 Hz (the lowest band rings longest), then the given seconds of zeros.
std::vector<short> ToneThenSilence(int silentSeconds) {
  std::vector<short> out(static_cast<size_t>(kToneRate) * (1 + silentSeconds), 0);
  for (int n = 0; n < kToneRate; ++n) {
    const double t = static_cast<double>(n) / kToneRate;
    out[n] = static_cast<short>(std::lround(
        9000.0 * (std::sin(2 * M_PI * 33.0 * t) + std::sin(2 * M_PI * 220.0 * t) + std::sin(2 * M_PI * 1000.0 * t))));
  }
  return out;
}

// How many bands have a power that is not exactly zero. (A state may stay near the smallest normal
// float, where its decay step underflows; its square, the power, is zero there.)
int NonZero(const TResonatorBlocks& blocks) {
  int count = 0;
  for (int b = 0; b < blocks.BandCount(); ++b) count += blocks.Power()[b] != 0.0f;
  return count;
}

TEST(RingDown, BankReachesExactZeroInSilence) {
  const std::vector<short> samples = ToneThenSilence(40);
  TSAlg bank(kToneRate, 45, 84);
  bank.ProcessSamples(samples.data(), kToneRate);
  EXPECT_GT(NonZero(bank.Blocks()), 0);
  bank.ProcessSamples(samples.data() + kToneRate, static_cast<unsigned>(samples.size() - kToneRate));
  EXPECT_EQ(NonZero(bank.Blocks()), 0);
}

TEST(RingDown, DetectorReachesExactZeroInSilence) {
  const std::vector<short> samples = ToneThenSilence(40);
  TRealTimeKV107 detector(kToneRate, 45, 84);
  detector.Process(samples.data(), static_cast<unsigned>(samples.size() * 2));
  EXPECT_EQ(NonZero(detector.Blocks()), 0);
  for (int b = 0; b < detector.BandCount(); ++b) {
    EXPECT_EQ(detector.Levels()[b], 0.0f) << "band " << b;
    EXPECT_FALSE(detector.Sounding()[b]) << "band " << b;
  }
}

#if defined(__SSE__)
// The mode bits of the SSE control word: all but the sticky exception flags, which arithmetic raises.
unsigned Mode() { return _mm_getcsr() & ~0x3Fu; }

// Records the floating-point mode in force while the handler runs.
class TModeRecorder : public INoteHandler {
public:
  void AttachDetector(INoteDetector*) override {}
  void OnFrame() override {
    ++frames;
    if (Mode() != expected) ++otherMode;
  }
  unsigned expected = 0;
  int frames = 0;
  int otherMode = 0;
};

TEST(RingDown, CallerFloatingPointModeIsKept) {
  const std::vector<short> samples = ToneThenSilence(2);
  const unsigned saved = _mm_getcsr();
  for (const unsigned mode : {Mode() & ~0x8040u, Mode() | 0x8040u}) {
    _mm_setcsr(mode);
    TRealTimeKV107 detector(kToneRate, 45, 84);
    TModeRecorder recorder;
    recorder.expected = mode;
    detector.SetHandler(&recorder);
    detector.Process(samples.data(), static_cast<unsigned>(samples.size() * 2));
    const unsigned after = Mode();
    _mm_setcsr(saved);
    EXPECT_EQ(after, mode);
    EXPECT_EQ(recorder.frames, 300);
    EXPECT_EQ(recorder.otherMode, 0);
  }
}
#endif

}  // namespace

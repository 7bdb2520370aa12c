#include "audio/SignalLevel.h"

#include <gtest/gtest.h>

#include <cmath>

#include "tests/support/TestSupport.h"

namespace {

std::vector<uint8_t> Pcm16(const std::vector<int>& v) {
  std::vector<uint8_t> out;
  for (int s : v) {
    out.push_back(uint8_t(s));
    out.push_back(uint8_t(s >> 8));
  }
  return out;
}

}  // namespace

// The steady level of generated signals against sox's RMS level of the same samples.
TEST(SignalLevel, SteadyLevelMatchesSoxRms) {
  rztest::TempDir dir;
  for (const char* synth : {"sine 440 vol 0.5", "sine 1000", "square 300 vol 0.99", "sine 220 vol 0.05",
                            "whitenoise vol 0.3"}) {
    SCOPED_TRACE(synth);
    const std::string raw = dir / "s.raw";
    // Two seconds: the meter settles in a fraction of one; sox measures the last half second.
    auto made = rztest::Run(std::string("sox -D -n -r 44100 -c 1 -e signed -b 16 -t raw ") + rztest::ShellQuote(raw) +
                            " synth 2 " + synth + " 2>&1");
    ASSERT_EQ(made.status, 0) << made.output;
    auto stats = rztest::Run("sox -D -t raw -r 44100 -c 1 -e signed -b 16 " + rztest::ShellQuote(raw) +
                             " -n trim 1.5 stats 2>&1");
    ASSERT_EQ(stats.status, 0) << stats.output;
    const size_t at = stats.output.find("RMS lev dB");
    ASSERT_NE(at, std::string::npos) << stats.output;
    const double soxDb = std::stod(stats.output.substr(at + 10));

    const auto data = rztest::ReadFileBytes(raw);
    TSignalLevel meter(44100, 1, 16, 0.01f, 1.0f);
    meter.active = true;
    meter.Process(data.data(), uint32_t(data.size()));
    // The power average spans 10 ms, so a slow wave ripples a little around its mean.
    EXPECT_NEAR(double(meter.GetLevel(0)), soxDb, 0.35);
  }
}

TEST(SignalLevel, FloorInactivityAndChannels) {
  TSignalLevel meter(8000, 2, 16, 0.01f, 1.0f);
  EXPECT_FLOAT_EQ(float(meter.GetLevel(0)), -90.309f);  // right after construction
  const auto loud = Pcm16(std::vector<int>(800, 20000));
  meter.Process(loud.data(), uint32_t(loud.size()));  // inactive: nothing changes
  EXPECT_FLOAT_EQ(float(meter.GetLevel(0)), -90.309f);

  meter.active = true;
  // Channel 0 loud alternating, channel 1 silent; each buffer starts again on channel 0, also after an odd
  // number of samples.
  std::vector<int> frames;
  for (int i = 0; i < 4000; ++i) frames.insert(frames.end(), {i % 2 ? 16000 : -16000, 0});
  auto bytes = Pcm16(frames);
  for (int piece = 0; piece < 4; ++piece) {
    meter.Process(bytes.data(), uint32_t(bytes.size()));
    const uint8_t odd[2] = {0, 0};
    meter.Process(odd, 2);  // one sample, on channel 0
  }
  EXPECT_NEAR(double(meter.GetLevel(0)), 20 * std::log10(16000.0 / 32768.0), 0.2);
  EXPECT_FLOAT_EQ(float(meter.GetLevel(1)), -90.309f);
  EXPECT_FLOAT_EQ(float(meter.GetLevel(7)), -90.309f);  // a channel it does not have

  meter.Reset();
  EXPECT_FLOAT_EQ(float(meter.GetLevel(0)), -90.309f);

  // A constant is DC: the level falls to the floor as the estimate settles on it.
  const auto constant = Pcm16(std::vector<int>(16000 * 2 * 8, 3000));
  meter.Process(constant.data(), uint32_t(constant.size()));
  EXPECT_FLOAT_EQ(float(meter.GetLevel(0)), -90.309f);
}

// The sample less the DC estimate is a 16-bit value: with the estimate settled near +32767, a sample of
// -32768 differs by about -65535, which wraps to a small number, so the burst barely moves the meter.
// Unwrapped it would read above 0 dB.
TEST(SignalLevel, DifferenceFromALargeDcEstimateWrapsToSixteenBits) {
  TSignalLevel meter(8000, 1, 16, 0.01f, 1.0f);
  meter.active = true;
  const auto high = Pcm16(std::vector<int>(8000 * 12, 32767));  // twelve DC time constants
  meter.Process(high.data(), uint32_t(high.size()));
  // Settled within a few steps of 32767 (the single-precision accumulator stalls there): a low reading.
  EXPECT_LT(double(meter.GetLevel(0)), -60.0);
  const auto low = Pcm16(std::vector<int>(40, -32768));  // 5 ms: the DC estimate moves by about 1%
  meter.Process(low.data(), uint32_t(low.size()));
  const double level = double(meter.GetLevel(0));
  EXPECT_LT(level, -30.0);
  EXPECT_GT(level, -90.0);  // the wrapped differences are small but not nothing
  // The same burst from a settled estimate of 0 is a full-scale step.
  TSignalLevel fresh(8000, 1, 16, 0.01f, 1.0f);
  fresh.active = true;
  fresh.Process(low.data(), uint32_t(low.size()));
  EXPECT_GT(double(fresh.GetLevel(0)), -6.0);  // 5 ms is about 40% of the way to the steady 0 dB
}

TEST(SignalLevel, EightBitSamples) {
  TSignalLevel meter(8000, 1, 8, 0.01f, 1.0f);
  meter.active = true;
  std::vector<uint8_t> silence(8000, 128);
  meter.Process(silence.data(), uint32_t(silence.size()));
  EXPECT_FLOAT_EQ(float(meter.GetLevel(0)), -90.309f);
  std::vector<uint8_t> square(8000);
  for (size_t i = 0; i < square.size(); ++i) square[i] = i % 2 ? 255 : 0;  // the extremes
  meter.Process(square.data(), uint32_t(square.size()));
  EXPECT_NEAR(double(meter.GetLevel(0)), 0.0, 0.1);
}

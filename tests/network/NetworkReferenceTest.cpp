// The network's frames against the basic-pitch package's own (run with Node on the same samples, windows
// laid as here; tools/network-reference): every value within 1e-4 (the reference's quantum, 1 / 16383,
// takes 3.1e-5 of it), the same bit for bit for any number of workers.
#include <gtest/gtest.h>

#include <cmath>

#include "recognition/network/NetworkKernels.h"
#include "recognition/network/NetworkModel.h"
#include "recognition/network/RunNetwork.h"
#include "tests/network/NetworkFixtures.h"

namespace {

using namespace networktest;

// The largest difference between our values and the reference's, over every stored frame.
double Largest(const std::vector<float>& ours, const std::vector<float>& reference, std::size_t width,
               std::size_t stride) {
  double largest = 0.0;
  for (std::size_t row = 0; row < reference.size() / width; ++row)
    for (std::size_t c = 0; c < width; ++c)
      largest = std::max(largest, std::fabs(double(ours[row * stride * width + c]) - reference[row * width + c]));
  return largest;
}

class NetworkReference : public ::testing::TestWithParam<const char*> {};

TEST_P(NetworkReference, FramesEqualThePackagesWithinATenThousandth) {
  std::string why;
  const auto model = ModelOrNull(why);
  if (!model) GTEST_SKIP() << why;
  const TReference reference = ReadReference(GetParam());
  const std::vector<int16_t> samples = FixtureSamples(GetParam());
  ASSERT_EQ(samples.size(), reference.samples) << "sox made other samples than the reference heard";
  ASSERT_EQ(SamplesHash(samples), reference.samplesHash) << "sox made other samples than the reference heard";

  TNetworkFrames one;
  for (int workers : {1, 3}) {
    TNetworkRunOptions options;
    options.workers = workers;
    const TNetworkFrames frames = RunNetwork(*model, samples.data(), static_cast<long long>(samples.size()), options);
    ASSERT_EQ(frames.frames, static_cast<int>(reference.frames));
    const double note = Largest(frames.note, reference.note, kNetworkKeys, 1);
    const double onset = Largest(frames.onset, reference.onset, kNetworkKeys, 1);
    const double contour = Largest(frames.contour, reference.contour, kNetworkContourBins, reference.contourStride);
    EXPECT_LE(note, 1e-4);
    EXPECT_LE(onset, 1e-4);
    EXPECT_LE(contour, 1e-4);
    std::printf("%s, %s kernels, %d worker(s): largest difference note %.2g, onset %.2g, contour %.2g\n", GetParam(),
                network_kernels::ChosenWindowFunctionName(), workers, note, onset, contour);
    if (workers == 1) {
      one = frames;
    } else {
      EXPECT_EQ(frames.note, one.note);
      EXPECT_EQ(frames.onset, one.onset);
      EXPECT_EQ(frames.contour, one.contour);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, NetworkReference, ::testing::ValuesIn(kFixtures));

}  // namespace

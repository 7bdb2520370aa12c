// The note network's fixtures and their reference frames, made by the basic-pitch package itself
// (tools/network-reference): sox makes the fixtures again here, and the reference says which samples it
// heard, so that a different sox shows as such and not as a fault of the network.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "recognition/network/NetworkFrames.h"

class TNetworkModel;

namespace networktest {

inline const char* const kFixtures[] = {"chord", "melody", "silence", "square"};

// The reference of one fixture: frames of note and onset for every frame, contour for every
// contourStride-th frame (rows k / contourStride), values quantised to 1 / scale.
struct TReference {
  uint32_t frames = 0, samples = 0, contourStride = 1, scale = 1;
  uint64_t samplesHash = 0;
  std::vector<float> note, onset, contour;
};

TReference ReadReference(const std::string& name);

// The fixtures made by tools/network-reference/fixtures.sh in a folder that lives as long as the program;
// the 16-bit samples of one of them.
std::vector<int16_t> FixtureSamples(const std::string& name);

uint64_t SamplesHash(const std::vector<int16_t>& samples);

// The model the build found, or null (with the loader's message) when it was not fetched; a damaged one
// throws.
std::shared_ptr<const TNetworkModel> ModelOrNull(std::string& why);

// Tests that need the model: skipped, with the loader's message, where it was not fetched.
class OnModel : public ::testing::Test {
protected:
  void SetUp() override {
    std::string why;
    model_ = ModelOrNull(why);
    if (!model_) GTEST_SKIP() << why;
  }
  std::shared_ptr<const TNetworkModel> model_;
};

}  // namespace networktest

// The network's weights as the kernels read them, filled by the model's reader (NetworkModel.cpp).
#pragma once

#include <memory>
#include <vector>

#include "recognition/network/NetworkKernels.h"

struct TNetworkWeights {
  std::vector<float> cq[network_kernels::kOctaves];
  std::vector<double> cqWide[network_kernels::kOctaves];
  std::vector<float> lowpass[network_kernels::kOctaves - 1];
  std::vector<float> binScale, contour1Spectra, contour1Bias, fftTwiddles, contour2, note1, note1Bias, note2, onset1, onset1Bias, onset2;
  network_kernels::TKernelWeights view{};  // points into the vectors above, or into `mapped`
  // The user's cache of laid-out weights, mapped read-only (NetworkLayoutCache.h); the vectors are then empty.
  std::shared_ptr<const unsigned char> mapped;
};

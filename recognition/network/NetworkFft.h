// The contour's first layer (3x39, 8 channels to 8) as products of spectra along frequency: a 39-tap
// correlation over 264 bins costs 39 multiply-adds an output directly, and a few through real FFTs of
// 288 points, whose circular wrap of 19 taps at each end lands in the zeros beyond bin 264.
//
// The transform (NetworkFft.inc, compiled with the window's kernels) works on the 8 channels at once, a
// channel per lane of an 8-float vector, on points laid as the channel-last rows are: point m is 16 floats,
// the 8 channels' real parts then their imaginary parts. The 288 real samples go in as 144 complex points
// (even samples real, odd imaginary) through Stockham passes of radix 4, 4, 3 and 3, and the spectrum's
// 145 bins are unpacked from them; the inverse undoes the same steps. What this header declares is made
// once when the model loads, in double. Like NetworkKernels.h, it includes nothing with inline code.
#pragma once

#include <cstddef>

#include "recognition/network/NetworkKernels.h"

namespace network_kernels {

// The complex passes: points left, stride, radix, and where their twiddles start (for each group p of a
// pass and each of its outputs k = 1 .. radix - 1, cos and sin of -2 pi p k / points), then those of the
// unpacking (cos and sin of -2 pi k / 288 for the 145 bins).
struct TFftPass {
  int points, stride, radix, twiddles;
};
inline constexpr TFftPass kFftPasses[] = {{144, 1, 4, 0}, {36, 4, 4, 216}, {9, 16, 3, 270}, {3, 48, 3, 282}};
inline constexpr int kFftUnpackTwiddles = 286;
inline constexpr int kFftTwiddleFloats = kFftUnpackTwiddles + 2 * kFftBins;

// The twiddles above.
void FftTwiddles(float* twiddles);

// The kernels' spectra: [145 bins][3 t][8 in][re, im][8 out], scaled by 1 / (2 * 288): the inverse then
// needs no scaling, and the forward transform's unpacking no halving.
inline constexpr std::size_t kContour1SpectraFloats = std::size_t(kFftBins) * 3 * 8 * 16;
// Fills spectra from the layer's weights as the model lays them, [3 t][39 f][8 in][8 out].
void Contour1Spectra(const float* weights, float* spectra);

}  // namespace network_kernels

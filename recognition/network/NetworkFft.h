// The contour's first layer (3x39, 8 channels to 8) as products of spectra along frequency: a 39-tap
// correlation over 264 bins costs 39 multiply-adds an output directly, and about 3 through real FFTs of
// 288 points (FFTW), whose circular wrap of 19 taps at each end lands in the zeros beyond bin 264. The
// kernels' spectra are made once when the model loads. Like NetworkKernels.h, this header includes nothing
// with inline code, so that the kernels of every instruction set may include it.
#pragma once

#include <cstddef>

#include "recognition/network/NetworkKernels.h"

namespace network_kernels {

// The kernels' spectra: [8 out][8 in][3 t][real, imaginary][kFftStride], scaled by 1 / kFftSize so that the
// inverse transform needs no scaling.
inline constexpr std::size_t kContour1SpectraFloats = std::size_t(8) * 8 * 3 * 2 * kFftStride;

// Fills spectra from the layer's weights as the model lays them, [3 t][39 f][8 in][8 out] (in double).
void Contour1Spectra(const float* weights, float* spectra);

// The spectra of one frame's 8 channels: rows of kFftSize floats (zero from bin 264 on), kPlaneFloats
// apart, into spectra [re, im][8][kFftStride] (bins from kFftBins on untouched). Both 64-byte aligned.
void ForwardFft(const float* rows, float* spectra);
// The inverse: 8 spectra laid so (overwritten) into rows of kFftSize floats, kPlaneFloats apart.
void InverseFft(float* spectra, float* rows);

}  // namespace network_kernels

#include "recognition/network/NetworkFft.h"

#include <fftw3.h>

#include <cmath>
#include <cstdlib>
#include <new>

namespace network_kernels {
namespace {

// FFTW's plans for one frame's 8 rows, made once. FFTW_ESTIMATE plans the same way on every run (a
// measured plan could differ between runs, and so could the results' last bits); its execution is
// thread-safe, its planning is not, hence the one static. A plan runs only on arrays laid as those it
// was made with: 64-byte aligned, the imaginary parts kFftChannels * kFftStride floats after the real.
struct TPlans {
  fftwf_plan forward, inverse;

  TPlans() {
    constexpr int kImaginary = kFftChannels * kFftStride;
    float* rows = Allocate(kFftChannels * kPlaneFloats);
    float* spectra = Allocate(2 * kImaginary);
    const fftwf_iodim along{kFftSize, 1, 1};
    const fftwf_iodim forwardBatch{kFftChannels, static_cast<int>(kPlaneFloats), kFftStride};
    const fftwf_iodim inverseBatch{kFftChannels, kFftStride, static_cast<int>(kPlaneFloats)};
    forward = fftwf_plan_guru_split_dft_r2c(1, &along, 1, &forwardBatch, rows, spectra, spectra + kImaginary,
                                            FFTW_ESTIMATE);
    inverse = fftwf_plan_guru_split_dft_c2r(1, &along, 1, &inverseBatch, spectra, spectra + kImaginary, rows,
                                            FFTW_ESTIMATE);
    std::free(rows);
    std::free(spectra);
    if (!forward || !inverse) throw std::bad_alloc();
  }

  static float* Allocate(std::size_t floats) {
    void* p = std::aligned_alloc(64, (floats * sizeof(float) + 63) / 64 * 64);
    if (!p) throw std::bad_alloc();
    return static_cast<float*>(p);
  }
};

const TPlans& Plans() {
  static const TPlans plans;
  return plans;
}

}  // namespace

void Contour1Spectra(const float* weights, float* spectra) {
  const double pi = std::acos(-1.0);
  for (int o = 0; o < 8; ++o)
    for (int i = 0; i < 8; ++i)
      for (int t = 0; t < 3; ++t) {
        float* re = spectra + ((o * 8 + i) * 3 + t) * 2 * kFftStride;
        float* im = re + kFftStride;
        for (int bin = 0; bin < kFftStride; ++bin) {
          // The correlation's tap df reaches bin f + df - 19: as a circular convolution's filter, it is
          // sample 19 - df (mod the size).
          double sumRe = 0.0, sumIm = 0.0;
          for (int df = 0; bin < kFftBins && df < 39; ++df) {
            const double w = weights[((t * 39 + df) * 8 + i) * 8 + o];
            const int turn = ((19 - df) * bin % kFftSize + kFftSize) % kFftSize;
            const double angle = -2.0 * pi * turn / kFftSize;
            sumRe += w * std::cos(angle);
            sumIm += w * std::sin(angle);
          }
          re[bin] = static_cast<float>(sumRe / kFftSize);
          im[bin] = static_cast<float>(sumIm / kFftSize);
        }
      }
}

void ForwardFft(const float* rows, float* spectra) {
  // FFTW reads a real-to-complex transform's input without writing it.
  fftwf_execute_split_dft_r2c(Plans().forward, const_cast<float*>(rows), spectra, spectra + kFftChannels * kFftStride);
}

void InverseFft(float* spectra, float* rows) {
  fftwf_execute_split_dft_c2r(Plans().inverse, spectra, spectra + kFftChannels * kFftStride, rows);
}

}  // namespace network_kernels

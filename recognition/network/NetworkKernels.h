// The network's window computation, compiled once for each instruction set (NetworkWindow.inc) and chosen
// when the program starts. The files that compile it include nothing but this header and <cstddef>, and
// define nothing outside their own namespace: an inline function or template instantiated there with
// AVX-512 could otherwise be picked by the linker for every caller.
#pragma once

#include <cstddef>

namespace network_kernels {

inline constexpr int kFrames = 172;           // frames of one window
inline constexpr int kSamples = 43844;        // samples of one window
inline constexpr int kOctaves = 9;            // of the constant-Q front end, the top one first
inline constexpr int kOctaveBins = 36;        // bins per octave
inline constexpr int kTaps = 256;             // of every 1-D kernel of the front end
inline constexpr int kBins = 309;             // constant-Q bins kept (the lowest 15 of 324 are dropped)
inline constexpr int kHarmonics = 8;          // harmonic stacking: 0.5, 1, 2, ..., 7
inline constexpr int kContour = 264;          // contour bins
inline constexpr int kKeys = 88;              // note and onset columns
inline constexpr int kFeatures = 32;          // channels of the note and onset branches
inline constexpr int kCqColumns = 80;         // a front-end kernel row: 36 real, 36 imaginary, 8 zero

// The weights, rearranged for the kernels (pointers into TNetworkWeights).
struct TKernelWeights {
  const float* cq[kOctaves];          // [256 taps][80]: real bins, imaginary bins, zeros
  const double* cqWide[kOctaves];     // the same in double, for the sets without FMA
  const float* lowpass[kOctaves - 1]; // [256]: the half-band filter before octave k + 1
  const float* binScale;              // [309]
  float powerFloor;                   // added to the power before the log
  float decibels;                     // 10 / ln 10
  float normScale, normOffset;        // the batch normalisation after the log
  int harmonicShift[kHarmonics];      // bins between harmonic h and the fundamental
  const float* contour1Spectra;       // [145 bins][3 t][8 in][re, im][8 out] (NetworkFft.h)
  const float* contour1Bias;          // [8]
  const float* fftTwiddles;           // NetworkFft.h
  const float* contour2;              // [5 t][5 f][8 in]
  float contour2Bias;
  const float* note1;                 // [7 t][7 f][32 out]
  const float* note1Bias;             // [32]
  const float* note2;                 // [7 t][3 f][32 in]
  float note2Bias;
  const float* onset1;                // [5 t][5 f][8 in][32 out]
  const float* onset1Bias;            // [32]
  const float* onset2;                // [3 t][3 f][33 in]: the note first, then the 32 onset features
  float onset2Bias;
};

// The frames a window is asked for, and where they go: rows first .. last - 1 of its 172 frames.
struct TWindowRequest {
  const float* samples;  // kSamples samples
  int first, last;       // 0 <= first < last <= kFrames
  float* note;           // (last - first) x 88
  float* onset;          // (last - first) x 88
  float* contour;        // (last - first) x 264, or null when not wanted
  // Asked between the stages; when it answers true the window is left unfinished. May be null.
  bool (*stopped)(const void* context);
  const void* stopContext;
};

// The work space of one window: every stage's buffer, each with zero margins for its kernel's padding. Rows
// (frames) have kRowMargin zero rows on each side.
inline constexpr int kRowMargin = 3;
inline constexpr int kRows = kFrames + 2 * kRowMargin;
inline constexpr int kSignalFloats = 44224;                       // an octave's signal with its padding
inline constexpr int kHalfFloats = 22272;                         // its even or odd samples, and a block more
// Channel-last rows of 8 channels: column f of frame t at ((t + kRowMargin) * width + offset + f) * 8.
inline constexpr int kHsWidth = 296, kHsOffset = 1;              // the harmonics; the FFT reads 288 columns
inline constexpr int kContour1Width = 296, kContour1Offset = 2;  // the first contour layer; the FFT writes 288
inline constexpr int kContourWidth = 272, kContourOffset = 2;
inline constexpr int kKeyWidth = 96, kKeyOffset = 1;              // the note and onset branches
// The first contour layer's FFTs along frequency (NetworkFft.h): points of 8 complex values, 16 floats.
inline constexpr int kFftSize = 288;                // >= 264 + 19: no kept bin sees the circular wrap
inline constexpr int kFftPoints = kFftSize / 2;     // complex points of the transform
inline constexpr int kFftBins = kFftSize / 2 + 1;   // of a real row's spectrum
inline constexpr int kFftSpectrumFloats = kFftBins * 16;
inline constexpr std::size_t kSignalA = 0, kSignalB = kSignalA + kSignalFloats, kPadded = kSignalB + kSignalFloats,
    kEven = kPadded + kSignalFloats, kOdd = kEven + kHalfFloats, kCq = kOdd + kHalfFloats,
    kSpectrum = kCq + kFrames * kCqColumns, kHsChannels = kSpectrum + 53248,
    kContour1 = kHsChannels + std::size_t(kRows) * kHsWidth * kHarmonics,
    kContourOut = kContour1 + std::size_t(kRows) * kContour1Width * 8,
    kNoteFeatures = kContourOut + std::size_t(kRows) * kContourWidth,
    kNoteOut = kNoteFeatures + std::size_t(kRows) * kKeyWidth * kFeatures,
    kOnsetFeatures = kNoteOut + std::size_t(kRows) * kKeyWidth,
    kFftSpectra = kOnsetFeatures + std::size_t(kRows) * kKeyWidth * kFeatures,  // three frames' spectra
    kFftProducts = kFftSpectra + 3 * kFftSpectrumFloats,  // a frame's products of spectra
    kFftScratchA = kFftProducts + kFftSpectrumFloats,     // the passes' two buffers
    kFftScratchB = kFftScratchA + kFftPoints * 16,
    kWorkFloats = kFftScratchB + kFftPoints * 16;

// Computes a window's frames; work holds kWorkFloats floats, 64-byte aligned, zero before the first window
// (each window writes only what it reads back, never the margins).
using TWindowFunction = void (*)(const TKernelWeights& weights, const TWindowRequest& request, float* work);

// The streaming form: the work space is a window of 172 rows that slides along the signal. The caller
// writes normalised spectrum rows into work + kSpectrum (row t at t * kBins) and asks each stage for the
// rows whose inputs are all there, [lo, hi) in window rows, empty when lo >= hi. Rows are computed as in a
// window, by the same code, and each row's values do not depend on how the rows are grouped.
struct TStreamRows {
  int harmonics[2], contour1[2], contours[2], noteFeatures[2], notes[2], onsetFeatures[2], onsets[2];
  float* note;     // (onsets[1] - onsets[0]) x 88: the note output of the onset rows
  float* onset;    // the same rows' onsets
  float* contour;  // the same rows' contour (x 264), or null
};
using TStreamFunction = void (*)(const TKernelWeights& weights, const TStreamRows& rows, float* work);

namespace avx512 {
void ComputeWindow(const TKernelWeights&, const TWindowRequest&, float*);
void ComputeStreamRows(const TKernelWeights&, const TStreamRows&, float*);
}
namespace avx2 {
void ComputeWindow(const TKernelWeights&, const TWindowRequest&, float*);
void ComputeStreamRows(const TKernelWeights&, const TStreamRows&, float*);
}
namespace plain {
void ComputeWindow(const TKernelWeights&, const TWindowRequest&, float*);
void ComputeStreamRows(const TKernelWeights&, const TStreamRows&, float*);
}

// The best of them for this processor; RZ_NETWORK_KERNELS=plain|avx2|avx512 chooses one (for the tests and
// benchmarks), when the processor has it.
TWindowFunction ChosenWindowFunction();
// The name of the chosen one.
const char* ChosenWindowFunctionName();
// The streaming rows of the same set.
TStreamFunction ChosenStreamFunction();

}  // namespace network_kernels

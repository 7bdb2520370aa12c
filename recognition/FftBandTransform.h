// The transform of the FFT method's rows, computed only as far as the bands read it.
//
// A row reads bins 48 to 93 of each group's spectrum, a few dozen of up to 2048. FftGroupPowers gives
// those bins bit for bit as FftLoad and FftPowerSpectrum do (the same single-precision operations, in the
// same order, for every value it computes) but skips the butterflies whose outputs no read bin depends on:
// most of the last passes.
//
// The N points are held as N/8 rows of eight lanes, point n in row rev(n / 8) (its top bits reversed) and
// lane n % 8, which is where the bit-reversed order of the transform puts it when the position's low bits
// count the row and its top three bits, reversed, the lane. Every pass but the last three then joins whole
// rows: eight butterflies at once, one vector operation each, with the twiddle the same for every lane; the
// last three passes, which join lanes, are done value by value and only where needed.
#pragma once

#include <cstdint>

// The lowest and highest bin any band reads, the same in every group.
struct TFftReadBins {
  int lo;
  int hi;
};
TFftReadBins FftReadBins();

// Room for the read bins: hi is below it.
inline constexpr int kFftPowerBins = 128;

// The powers of the bins FftReadBins gives for group 1..6 of a row's 16384 samples: power[k] for k from
// lo to hi (power must hold kFftPowerBins floats; the others are left alone). work must hold 4096 floats.
void FftGroupPowers(const int* block, int group, float* work, float* power);

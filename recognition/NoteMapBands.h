// Per-band quantities of the note map: the level of silence of each analysis method, the leakage between
// neighbouring bands, the equalizer's level offsets and the time shift that makes up for each analysis
// method's delay.
#pragma once

#include <cstdint>

// The GS level of band k where its method heard no sound at all: what the FFT writes for a block of zeros
// (and always for bands 0 to 11), trunc(500 ln 1e-10) for the resonators and detectors; methods that write
// nothing, and methods this build does not know, leave the empty level. Sound is a level above it.
int SilenceLevel(uint32_t method, int band);

// The share of each neighbour's power that leaks into a resonator band:
// 0.00152 / (4 (2^(1/12) - 1)^2 + 0.0016) = 0.0965482.
double NeighbourLeakage();

// Subtracts from each of the 84 levels the leakage of its two neighbours (powers exp(level / 500), taken
// before the pass); a negative remainder counts as 0, so the level is at least trunc(500 ln 1e-10).
void SubtractNeighbourLeakage(int16_t* levels);

// The level offset of an equalizer gain in thousandths: trunc(1000 ln(gain / 1000 + 0.00001)).
int SemitoneGainOffset(int gain);

// Method 1: the delay of each band in samples; apFFTBass * 65536 / 100 halved once per group of twelve,
// the lowest group first (at 60: 19660, 9830, ... 307).
void FftBandDelays(int fftBass, int delay[84]);

// Methods 2, 3 and 5: how many samples band k is moved earlier, trunc(v * 0.04 * 22050 / (f_k * 0.25132)).
int ResonatorBandAdvance(int value, int band);

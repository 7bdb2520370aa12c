// The 84 semitone bands of the recognizer: band i is MIDI note 24 + i, from C1 to B7.
#pragma once

constexpr int kBandCount = 84;      // semitone bands of every analysis
constexpr int kFirstBandNote = 24;  // MIDI note of band 0 (C1)
constexpr int kA4Band = 45;         // the band of A4, 440 Hz
constexpr int AnalysisRate = 22050; // samples per second of the recognizer; the unit of every time

// Band frequencies in Hz, 440 * 2^((i - 45) / 12) rounded to two decimals (32.70 Hz to 3951.07 Hz).
extern const double SemitoneFrequency[kBandCount];


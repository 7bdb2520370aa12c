// Tables of the FFT octave analysis, built once at start and only read afterwards.
#pragma once

#include <cstdint>

constexpr int kFftTableSize = 16384;           // the angle step of the trigonometric tables is 2 pi / 16384
constexpr int kFftTrigEntries = kFftTableSize / 2 + 1;  // angles 0 to pi

struct TFftTables {
  int32_t powerOfTwo[31];             // 2^0 .. 2^30
  float sine[kFftTrigEntries];        // sin(k * 2 pi / 16384)
  float cosine[kFftTrigEntries];      // cos(k * 2 pi / 16384)
  uint16_t bitReverse14[16384];       // m with its low 14 bits reversed
  uint16_t bitReverse13[8192];
  uint16_t bitReverse12[4096];
};

// Fills the tables; calling it again does nothing.
void BuildFftTables();

// The start-up entry of the analysis tables (the main window calls it before it loads the settings).
void InitAnalysisTables();

// The tables; BuildFftTables must have run (the analysis builds them itself when they are missing).
const TFftTables& FftTables();

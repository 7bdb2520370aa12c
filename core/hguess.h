// The GS analysis: rows of 84 semitone levels at a fixed step (hguess, hfguess) and the band events that
// two of the analysis methods keep beside the rows (TSelSpec).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/TSerial.h"

inline constexpr int kBands = 84;
inline constexpr int16_t kEmptyLevel = -32000;  // an empty band

// A step stored at another rate, in samples at 22050 Hz; throws the format error when the result is not a
// finite positive number.
double RescaledStep(double step, uint32_t rate);

// The fields that open a stored analysis (GS rows and MAP rows alike): method, rate, first note, band
// count, step and row count.
struct TAnalysisHeader {
  uint32_t method = 0;
  double step = 1.0;  // rescaled to 22050 Hz
  int rows = 0;
  int bandCount = 0;  // bands stored per row
  int firstBand = 0;  // the band of the first stored level (0 is MIDI note 24)
};
void WriteAnalysisHeader(TBaseStream& stream, uint32_t method, double step, size_t rows);
// Throws the format error for a rate of 0, a negative first note or row count, a band count that is not
// positive or a step that is not a finite positive number.
TAnalysisHeader ReadAnalysisHeader(TBaseStream& stream);

// One row: the levels of the 84 bands, band 0 (MIDI note 24) first.
struct hguess {
  int16_t level[kBands];

  hguess() { Reset(); }
  void Reset();
};

class TSelSpec : public TSerial {
public:
  struct TSelSpecItem {
    int32_t row = 0;    // an index into the rows of the same analysis
    uint8_t band = 0;   // 0..83
    int16_t level = 0;  // in the unit of the rows
  };

  std::vector<TSelSpecItem> items;
  double step = 1.0;  // samples at 22050 Hz

  void Load(TBaseStream& stream) override;
  void Save(TBaseStream& stream) override;
  // Reads `count` stored items into the list.
  void ReadItems(TBaseStream& stream, int count);
};

class hfguess : public TSerial {
public:
  std::vector<hguess> rows;  // row r covers r * step to (r + 1) * step samples
  uint32_t method = 0;       // the analysis method that made the rows
  double step = 1.0;         // samples at 22050 Hz between rows
  int32_t maxLevel = 0;      // as UpdateMax last found it
  TSelSpec selSpec;

  // The largest level of all rows (-32000 without rows); also stored in maxLevel.
  int UpdateMax();
  // Removes every row, then appends `count` empty rows.
  void Resize(int count);

  void Load(TBaseStream& stream) override;
  void Save(TBaseStream& stream) override;
  // Reads `count` stored rows of `bandCount` levels whose first value belongs to band `firstBand`.
  void ReadRows(TBaseStream& stream, int count, int bandCount, int firstBand);
};

// The note map (MAP): the GS levels row by row, normalised so that the loudest level is 0, a mark per band
// and row recording which notes the note search found there, a few statistics per row, and the notes.
//
// The marks are kept per band as the rows where the band's mark changes: a note marks a run of rows of one
// band, and most cells carry none, so a row holds its levels and statistics alone (180 bytes in place of
// 348 with a mark per cell). A stored map still holds a mark per cell.
#pragma once

#include <cstdint>
#include <vector>

#include "core/TNotes.h"
#include "core/TPtr.h"
#include "core/hguess.h"

// Mark values: 0 no note; 256 + velocity a confirmed note; 1024 a provisional one; 0x200 set at the first
// row of a note.
inline constexpr int16_t kMarkConfirmed = 256;
inline constexpr int16_t kMarkProvisional = 1024;
inline constexpr int16_t kMarkFirstRow = 0x200;
inline constexpr int16_t kNormalFloor = -6000;

struct hnmap {
  int16_t level[kBands];
  int32_t maxBand = 0;  // the band of the largest level, as FindMaxBand last found it
  float energy = 0;     // 500 ln(sum of exp(level / 500)): the level of the summed power
  float mean = 0;       // the mean of the 84 levels

  hnmap();
  explicit hnmap(const hguess& row);

  void ResetLevels();
  void ClearStats();
  // The first band with the largest level (ties go to the lowest band).
  int FindMaxBand();
};

class hfnmap : public TSerial {
public:
  TPtr<TNotes> notes;  // the notes found; empty until the first is added
  std::vector<hnmap> rows;
  uint32_t method = 0;
  double step = 1.0;  // samples at 22050 Hz between rows
  int32_t maxLevel = 0;
  float maxEnergy = 0;
  float maxMean = 0;

  void Init();
  // Removes every row and mark, then appends `count` new rows.
  void Resize(int count);

  // The mark of a cell (0 outside the map).
  int16_t Mark(int row, int band) const;
  // Marks the rows from .. to - 1 of the map in a band (0..83) with the value.
  void SetMarks(int band, int from, int to, int16_t value);
  void ClearMarks();
  // Per row the loudest band, energy and mean; the map's largest of each.
  void UpdateStats();
  // Shifts every level so that the largest is 0, with a floor of -6000.
  void Normalize();
  // Adds a provisional note and marks it.
  TNote* AddNote(int32_t start, int32_t end, uint8_t key, int32_t volume, int8_t program, uint8_t track,
                 uint8_t channel);
  // Writes a note's marks at its band, in the rows it covers. Rows and bands outside the map are left alone.
  void DrawNote(const TNote& note);

  void Load(TBaseStream& stream) override;
  void Save(TBaseStream& stream) override;
  void ReadRows(TBaseStream& stream, int count, int bandCount, int firstBand);

private:
  // From `row` on (up to the band's next change) the band's mark is `value`; 0 before the first change.
  struct TMarkChange {
    int32_t row;
    int16_t value;
  };
  std::vector<TMarkChange> marks_[kBands];
};

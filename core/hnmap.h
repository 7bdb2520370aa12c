// The note map (MAP): the GS levels row by row, normalised so that the loudest level is 0, a mark per band
// and row recording which notes the note search found there, a few statistics per row, and the notes.
//
// The levels are kept band by band (TLevelColumn): a band that mostly holds one level keeps only the rows
// that differ, so the map of a detector method costs about its events. The marks are kept per band as the
// rows where the band's mark changes: a note marks a run of rows of one band, and most cells carry none. A
// stored map still holds a level and a mark per cell.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "core/TNotes.h"
#include "core/SparseRows.h"
#include "core/TPtr.h"
#include "core/hguess.h"

// Mark values: 0 no note; 256 + velocity a confirmed note; 1024 a provisional one; 0x200 set at the first
// row of a note.
inline constexpr int16_t kMarkConfirmed = 256;
inline constexpr int16_t kMarkProvisional = 1024;
inline constexpr int16_t kMarkFirstRow = 0x200;
inline constexpr int16_t kNormalFloor = -6000;

// One row of the map as a value: its 84 levels and its statistics.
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

// The levels of one band of the map, row by row. A band whose levels mostly stay at one value (the
// detector methods' maps: their default level with the detector's events in it) keeps that value and
// the rows that differ from it, four bytes each; a band that changes from row to row keeps a level per row.
// Whichever is smaller is kept.
class TLevelColumn {
public:
  int Rows() const { return rows_; }
  // The level of a row, 0 <= row < Rows().
  int16_t At(int row) const;
  // Every row at `level`.
  void Reset(int rows, int16_t level);
  void Set(int row, int16_t level);
  // Every level v becomes f(v).
  template <class F>
  void Transform(F f) {
    for (int16_t& v : levels_) v = f(v);
    if (dense_) return;
    usual_ = f(usual_);
    Settle();
  }
  // The column anew, row r taking the level of row source(r) of the column as it was (source(r) in
  // 0..Rows() - 1), or `outside` where source(r) is -1.
  template <class SourceRow>
  void Remap(SourceRow source, int16_t outside);
  bool IsDense() const { return dense_; }

  // Fills a column row by row, 0 first; every row must be appended before Finish.
  class TWriter {
  public:
    // `usual` is the level expected in most rows (the column stays sparse while the others are few).
    TWriter(TLevelColumn& column, int rows, int16_t usual);
    // Room for this many rows away from the usual level, so that the column is written without regrowing.
    void Reserve(size_t differing);
    void Append(int16_t level);
    void Finish();

  private:
    TLevelColumn& column_;
    int next_ = 0;
  };

  // Reads one column; each read costs a step when the rows move one at a time, either way.
  class TCursor {
  public:
    explicit TCursor(const TLevelColumn& column) : column_(&column) {}
    int16_t At(int row);

  private:
    const TLevelColumn* column_;
    size_t next_ = 0;  // sparse: the first differing row at or after the row last read
  };

private:
  friend class TWriter;
  friend class TCursor;
  // Drops the rows that equal the usual level and turns dense when that is smaller.
  void Settle();
  void MakeDense();
  size_t SparseIndex(int row) const;  // the first differing row >= row

  int rows_ = 0;
  bool dense_ = false;
  int16_t usual_ = kEmptyLevel;  // sparse: the level of every row not listed
  TSparseRows at_;               // sparse: the rows whose level differs from it, rising
  std::vector<int16_t> levels_;  // sparse: their levels; dense: the level of every row
};

template <class SourceRow>
void TLevelColumn::Remap(SourceRow source, int16_t outside) {
  TLevelColumn old = std::move(*this);
  TCursor read(old);
  TWriter write(*this, old.rows_, old.dense_ && old.rows_ > 0 ? old.At(0) : old.usual_);
  for (int r = 0; r < old.rows_; ++r) {
    const int from = source(r);
    write.Append(from < 0 ? outside : read.At(from));
  }
  write.Finish();
}

class hfnmap : public TSerial {
public:
  TPtr<TNotes> notes;  // the notes found; empty until the first is added
  // The GS's notes beyond the bands and bends, for the note search (not stored).
  std::shared_ptr<const TGsNoteExtras> extras;
  uint32_t method = 0;
  double step = 1.0;  // samples at 22050 Hz between rows
  int32_t maxLevel = 0;
  float maxEnergy = 0;
  float maxMean = 0;

  void Init();
  // Removes every row and mark, then appends `count` new rows at the empty level, statistics cleared.
  void Resize(int count);
  int RowCount() const { return static_cast<int>(energy_.size()); }

  // Levels: row 0..RowCount() - 1, band 0..83.
  int16_t Level(int row, int band) const { return columns_[band].At(row); }
  void SetLevel(int row, int band, int16_t level) { columns_[band].Set(row, level); }
  // A band whole, for the passes that rewrite a band at once; it keeps RowCount() rows.
  const TLevelColumn& Column(int band) const { return columns_[band]; }
  TLevelColumn& Column(int band) { return columns_[band]; }
  // A row's levels and statistics as a value.
  hnmap Row(int row) const;
  // A row's statistics, as UpdateStats (or FindMaxBands) last found them.
  int MaxBand(int row) const { return maxBand_[static_cast<size_t>(row)]; }
  float Energy(int row) const { return energy_[static_cast<size_t>(row)]; }
  float Mean(int row) const { return mean_[static_cast<size_t>(row)]; }

  // Reads the rows of a map in turn: the levels of a row, fastest when the rows rise one by one.
  class TRowReader {
  public:
    explicit TRowReader(const hfnmap& map);
    // The 84 levels of the row, valid until the next call.
    const int16_t* Levels(int row);

  private:
    std::vector<TLevelColumn::TCursor> cursors_;
    int16_t levels_[kBands];
  };

  // The mark of a cell (0 outside the map).
  int16_t Mark(int row, int band) const;
  // Marks the rows from .. to - 1 of the map in a band (0..83) with the value.
  void SetMarks(int band, int from, int to, int16_t value);
  void ClearMarks();
  // Per row the loudest band.
  void FindMaxBands();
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
  TLevelColumn columns_[kBands];
  std::vector<uint8_t> maxBand_;
  std::vector<float> energy_;
  std::vector<float> mean_;
  std::vector<TMarkChange> marks_[kBands];
};

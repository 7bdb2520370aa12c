// The rows of a GS analysis (hguess: 84 semitone levels) and the coded store that keeps them (TGsRows).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <vector>

inline constexpr int kBands = 84;
inline constexpr int16_t kEmptyLevel = -32000;  // an empty band

// One row: the levels of the 84 bands, band 0 (MIDI note 24) first.
struct hguess {
  int16_t level[kBands];

  hguess() { Reset(); }
  void Reset();
};

// The rows of an analysis, kept coded in blocks of 16 rows. A block holds its first row as the first level
// and the steps from band to band, and each later row as its change from the row before less the change of
// the band below (neighbouring bands rise and fall together), in Rice codes of a width chosen per band and
// block. The levels are fine-grained (a few bits of each are noise), so the codes take some 100 bytes a
// row where plain levels take 168; an analysis makes 6,000 rows a minute, and plain they were half of what
// recognising a minute of audio kept.
//
// One block at a time is open as plain rows: Edit gives a row to write in place, valid until a row of
// another block is edited or the rows are resized; a block is coded when another one opens. Rows are read
// as values: by index (which decodes the block up to the row), in turn (TReader and the iterators decode
// each block once), the open block from its plain rows. Reads may run on several threads at once; Edit and
// Resize run on one thread at a time and not beside reads (an analysis writes its rows in row order from
// one thread, its stages handing over from one thread to the next).
class TGsRows {
public:
  static constexpr int kBlockRows = 16;

  // Reads rows in any order, decoding a block once for all its rows.
  class TReader {
  public:
    explicit TReader(const TGsRows& rows) : rows_(&rows) {}
    // The row (below size()); valid until the next call.
    const hguess& Row(size_t row);

  private:
    const TGsRows* rows_;
    size_t block_ = SIZE_MAX;
    std::array<hguess, kBlockRows> decoded_;
  };

  class const_iterator {
  public:
    using iterator_category = std::input_iterator_tag;
    using value_type = hguess;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = hguess;

    const_iterator(const TGsRows& rows, size_t at) : reader_(rows), at_(at) {}
    hguess operator*() { return reader_.Row(at_); }
    const_iterator& operator++() {
      ++at_;
      return *this;
    }
    bool operator==(const const_iterator& other) const { return at_ == other.at_; }

  private:
    TReader reader_;
    size_t at_;
  };

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  // Removes every row, then holds `count` empty rows.
  void Resize(size_t count);
  void clear() { Resize(0); }
  // The row at `row` (below size()).
  hguess operator[](size_t row) const;
  // The row at `row` (below size()) to write in place: opens its block.
  hguess& Edit(size_t row);
  const_iterator begin() const { return const_iterator(*this, 0); }
  const_iterator end() const { return const_iterator(*this, size_); }
  // Bytes of the coded blocks, their room included, and of the open block's rows.
  size_t HeldBytes() const;

private:
  size_t RowsIn(size_t block) const;
  // Codes the open block, if any.
  void Close();
  // The first `count` rows of a block into `rows`.
  void Decode(size_t block, size_t count, hguess* rows) const;

  size_t size_ = 0;
  std::vector<std::vector<uint8_t>> blocks_;  // an empty block holds empty rows
  size_t open_ = SIZE_MAX;
  std::vector<hguess> openRows_;  // the open block's rows
};

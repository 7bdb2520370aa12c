// The GS analysis: rows of 84 semitone levels at a fixed step (hguess, hfguess) and the band events that
// two of the analysis methods keep beside the rows (TSelSpec).
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <vector>

#include "core/GsNoteExtras.h"
#include "core/GsRows.h"
#include "core/TSerial.h"

// A step stored at another rate, in samples at 22050 Hz; throws the format error when the result is not a
// positive number of at most INT32_MAX samples (the range of times).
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
// positive, a step that RescaledStep refuses, or rows that end past INT32_MAX samples.
TAnalysisHeader ReadAnalysisHeader(TBaseStream& stream);

class TSelSpec : public TSerial {
public:
  struct TSelSpecItem {
    int32_t row = 0;    // an index into the rows of the same analysis
    uint8_t band = 0;   // 0..83
    int16_t level = 0;  // in the unit of the rows
  };

  // The events in the order made or stored. Each keeps its band and level (three bytes) and each run of
  // events of one row its row once: an analysis makes several events a row, in row order, and eight bytes
  // an event made them a fifth of what recognising dense music held per minute. Elements are read as
  // values.
  class TItems {
  public:
    class const_iterator {
    public:
      using iterator_category = std::forward_iterator_tag;
      using value_type = TSelSpecItem;
      using difference_type = std::ptrdiff_t;
      using pointer = void;
      using reference = TSelSpecItem;

      const_iterator() = default;
      TSelSpecItem operator*() const { return {items_->runs_[run_].row, items_->bands_[at_], items_->levels_[at_]}; }
      const_iterator& operator++() {
        if (++at_ < items_->bands_.size() && run_ + 1 < items_->runs_.size() && items_->runs_[run_ + 1].first == at_)
          ++run_;
        return *this;
      }
      const_iterator operator++(int) {
        const_iterator before = *this;
        ++*this;
        return before;
      }
      bool operator==(const const_iterator& other) const { return at_ == other.at_; }

    private:
      friend class TItems;
      const_iterator(const TItems* items, size_t at, size_t run) : items_(items), at_(at), run_(run) {}
      const TItems* items_ = nullptr;
      size_t at_ = 0;
      size_t run_ = 0;
    };

    TItems() = default;
    TItems(std::initializer_list<TSelSpecItem> items) { assign(items.begin(), items.end()); }
    TItems& operator=(std::initializer_list<TSelSpecItem> items) {
      assign(items.begin(), items.end());
      return *this;
    }
    template <class Iterator>
    void assign(Iterator first, Iterator last) {
      clear();
      for (; first != last; ++first) push_back(*first);
    }

    size_t size() const { return bands_.size(); }
    bool empty() const { return bands_.empty(); }
    void clear() {
      runs_.clear();
      bands_.clear();
      levels_.clear();
    }
    void shrink_to_fit() {
      runs_.shrink_to_fit();
      bands_.shrink_to_fit();
      levels_.shrink_to_fit();
    }
    // Room for `count` events (the runs grow as they come).
    void reserve(size_t count) {
      bands_.reserve(count);
      levels_.reserve(count);
    }
    void push_back(const TSelSpecItem& item) {
      if (runs_.empty() || runs_.back().row != item.row)
        runs_.push_back({item.row, static_cast<uint32_t>(bands_.size())});
      bands_.push_back(item.band);
      levels_.push_back(item.level);
    }
    // The event at `index` (below size()).
    TSelSpecItem operator[](size_t index) const;
    const_iterator begin() const { return const_iterator(this, 0, 0); }
    const_iterator end() const { return const_iterator(this, bands_.size(), 0); }

  private:
    struct TRun {
      int32_t row;
      uint32_t first;  // its first event
    };
    std::vector<TRun> runs_;
    std::vector<uint8_t> bands_;
    std::vector<int16_t> levels_;
  };

  TItems items;
  double step = 1.0;  // samples at 22050 Hz

  void Load(TBaseStream& stream) override;
  void Save(TBaseStream& stream) override;
  // Reads `count` stored items into the list.
  void ReadItems(TBaseStream& stream, int count);
};

class hfguess : public TSerial {
public:
  TGsRows rows;              // row r covers r * step to (r + 1) * step samples
  uint32_t method = 0;       // the analysis method that made the rows
  double step = 1.0;         // samples at 22050 Hz between rows
  int32_t maxLevel = 0;      // as UpdateMax last found it
  TSelSpec selSpec;
  // The notes beyond the bands and the bends of the analysis that made the rows (not stored).
  std::shared_ptr<const TGsNoteExtras> extras;

  // The largest level of all rows (-32000 without rows); also stored in maxLevel.
  int UpdateMax();
  // Removes every row, then appends `count` empty rows.
  void Resize(int count);

  void Load(TBaseStream& stream) override;
  void Save(TBaseStream& stream) override;
  // Reads `count` stored rows of `bandCount` levels whose first value belongs to band `firstBand`.
  void ReadRows(TBaseStream& stream, int count, int bandCount, int firstBand);
};

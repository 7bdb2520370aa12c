// Rising row numbers in two bytes each (TSparseRows): the rows a sparse column of the note map lists.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

// Rows in rising order, kept as their low 16 bits within runs of 65,536 rows: the rows of run s lie at the
// indices from firsts_[s - 1] (0 for run 0) up to firsts_[s] (the end for the last run). A map has 6,000
// rows a minute, so most hold a single run and no firsts at all; a row took four bytes before, and the
// detector methods' maps list a row per event.
class TSparseRows {
public:
  size_t size() const { return low_.size(); }
  bool empty() const { return low_.empty(); }
  int32_t operator[](size_t i) const {
    if (firsts_.empty()) return low_[i];
    const size_t run = static_cast<size_t>(std::upper_bound(firsts_.begin(), firsts_.end(), i) - firsts_.begin());
    return static_cast<int32_t>(run << 16 | low_[i]);
  }
  // The first index whose row is at or past `row` (size() when none is).
  size_t LowerBound(int32_t row) const {
    if (row < 0) return 0;
    const size_t run = static_cast<size_t>(row) >> 16;
    if (run > firsts_.size()) return size();
    const size_t begin = run == 0 ? 0 : firsts_[run - 1];
    const size_t end = run < firsts_.size() ? firsts_[run] : size();
    const auto low = static_cast<uint16_t>(row & 0xFFFF);
    return static_cast<size_t>(std::lower_bound(low_.begin() + static_cast<std::ptrdiff_t>(begin),
                                                low_.begin() + static_cast<std::ptrdiff_t>(end), low) -
                               low_.begin());
  }
  // `row` at index i, where it keeps the order.
  void Insert(size_t i, int32_t row) {
    const size_t run = Cover(row);
    low_.insert(low_.begin() + static_cast<std::ptrdiff_t>(i), static_cast<uint16_t>(row & 0xFFFF));
    for (size_t later = run; later < firsts_.size(); ++later) ++firsts_[later];
  }
  void Erase(size_t i) {
    const size_t run = RunOf(i);
    low_.erase(low_.begin() + static_cast<std::ptrdiff_t>(i));
    for (size_t later = run; later < firsts_.size(); ++later) --firsts_[later];
  }
  // A row past every row held.
  void PushBack(int32_t row) {
    Cover(row);
    low_.push_back(static_cast<uint16_t>(row & 0xFFFF));
  }
  // Keeps the rows at the indices i for which keep(i) holds.
  template <class Keep>
  void KeepIf(Keep keep) {
    std::vector<uint32_t> firsts;
    size_t kept = 0;
    for (size_t i = 0, run = 0; i < low_.size(); ++i) {
      while (run < firsts_.size() && firsts_[run] <= i) ++run;
      if (!keep(i)) continue;
      while (firsts.size() < run) firsts.push_back(static_cast<uint32_t>(kept));
      low_[kept++] = low_[i];
    }
    low_.resize(kept);
    firsts_ = std::move(firsts);
  }
  void Clear() {
    low_.clear();
    firsts_.clear();
  }
  void Reserve(size_t count) { low_.reserve(count); }
  void ShrinkToFit() {
    low_.shrink_to_fit();
    firsts_.shrink_to_fit();
  }

private:
  // The run of index i.
  size_t RunOf(size_t i) const {
    return static_cast<size_t>(std::upper_bound(firsts_.begin(), firsts_.end(), i) - firsts_.begin());
  }
  // Firsts up to the run of `row` (a run past the last begins at the end); returns that run.
  size_t Cover(int32_t row) {
    const size_t run = static_cast<size_t>(row) >> 16;
    while (firsts_.size() < run) firsts_.push_back(static_cast<uint32_t>(low_.size()));
    return run;
  }

  std::vector<uint16_t> low_;
  std::vector<uint32_t> firsts_;
};

// A set of rows kept as runs of consecutive rows, rising and apart: a few bytes a run, whatever the rows
// span. The Peak search keeps the rows each band's notes hold in one.
#pragma once

#include <algorithm>
#include <iterator>
#include <vector>

class TRowRuns {
public:
  bool Contains(int row) const {
    const auto after =
        std::upper_bound(runs_.begin(), runs_.end(), row, [](int r, const TRun& run) { return r < run.first; });
    return after != runs_.begin() && std::prev(after)->last >= row;
  }

  // Adds rows first..last (first <= last), joined with the runs they overlap or touch.
  void Add(int first, int last) {
    const auto from =
        std::lower_bound(runs_.begin(), runs_.end(), first, [](const TRun& run, int f) { return run.last < f - 1; });
    const auto to = std::upper_bound(from, runs_.end(), last, [](int l, const TRun& run) { return l + 1 < run.first; });
    TRun joined{first, last};
    if (from != to) {
      joined.first = std::min(first, from->first);
      joined.last = std::max(last, std::prev(to)->last);
    }
    runs_.insert(runs_.erase(from, to), joined);
  }

  size_t RunCount() const { return runs_.size(); }

private:
  struct TRun {
    int first, last;
  };
  std::vector<TRun> runs_;
};

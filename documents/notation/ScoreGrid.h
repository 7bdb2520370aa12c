// The bars of a score and the grid its notes are written on, from the music's tempo map. Each quarter-note
// span of a bar has a grid of its own: sixteenths, thirty-seconds where the beat is slow, or triplet eighths
// (triplet sixteenths where slow) where the onsets in it sit on thirds of the beat; or one grid the user chose
// for every span.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/TempoMap.h"
#include "documents/notation/ScoreLayout.h"

namespace notation {

// A whole bar of a map found in a recording (`measure`: its index among the score's measures) and its tempo.
struct TimedBar {
  size_t measure;
  double tempo;
};

// Marks the tempo of a found map's bars: the first measure with the middle tempo of the opening bars, and a
// bar where the bars it begins have moved from the last mark by more than `step` (a fraction) and the bar
// itself has too; the last few bars get one mark at most.
void MarkFoundTempi(std::vector<ScoreMeasure>& measures, const std::vector<TimedBar>& bars, double step);

class ScoreGrid {
public:
  // `grid`: the one grid of every span; none to choose each span's from the tempo and the onsets.
  // `tempoMarkChange`: a found map is marked where its tempo moves by more (MarkFoundTempi).
  // `marksAtChanges`: the map's own tempo changes are marked where they lie (a MIDI file's map) instead,
  // each that differs from the last mark by more than `tempoMarkChange`.
  ScoreGrid(const TempoMap& map, std::optional<GridDivision> grid, double tempoMarkChange, bool marksAtChanges);

  // Chooses the grids of the spans that hold these onsets (quarters). Call once, before Position.
  void ChooseGrids(const std::vector<double>& onsetQuarters);

  // The position (divisions from the score's start) of the nearest line of its bar's grid; the end of a
  // bar is the next bar's start.
  int64_t Position(double quarter);

  // The bars up to the one that holds the position before `end` (one bar at least), leaving out bars
  // rounded to nothing and a pickup bar that ends by `first`, with their tempo marks.
  std::vector<ScoreMeasure> Measures(int64_t first, int64_t end);

  // The finest step of any span, in divisions.
  int FinestStep() const { return finest_; }

private:
  struct Bar {
    ScoreMeasure measure;
    double startQuarter, lengthQuarters;
    int first;               // where the bar's own stretch begins within a whole bar (a pickup's beats are its last)
    std::vector<int> steps;  // per quarter span from `first`: the grid's step in divisions (0: not chosen yet)
  };

  void Add();
  size_t BarOf(double quarter);
  int StepOf(const Bar& bar, int span) const;
  double BeatSeconds(const Bar& bar) const;
  double BarTempo(size_t i) const;  // quarters a minute over bar i; 0 where it takes no time

  const TempoMap& map_;
  std::optional<GridDivision> grid_;
  double tempoMarkChange_;
  bool marksAtChanges_;
  int finest_ = 12;
  std::vector<Bar> bars_;
};

}  // namespace notation

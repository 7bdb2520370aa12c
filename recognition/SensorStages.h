// Method 3 on as many threads as the analysis has workers.
//
// The bank of resonators is shared out by ranges of lane vectors among a team of threads, over stretches of
// rows whose samples are read once and shared by all. Each range goes on alone until a frame's end and
// waits there for the others: the tuning at a frame's end, which every thread follows for itself from the
// frame's powers, is the only part of a frame that the next frame's bank depends on, and each then retunes
// its own bands. After each stretch, the harmonic filter of every frame and the GS levels of every row
// (work that depends on one record alone) are shared out a few records at a time among the team and the
// calling thread, which then decides each frame (peaks, thresholds, three frames of agreement, one-voice
// mode) from its powers and filtered powers and hands each row's events and levels to the sinks, while the
// team banks the next stretch. Every thread has its own detector set up alike, and the decisions take the
// records in time order, so the rows and events are those of one detector fed sample by sample, whatever
// the number of workers.
#pragma once

#include <memory>

#include "recognition/AnalysisFrame.h"
#include "recognition/DetectorAnalysis.h"
#include "recognition/SemitoneFrequency.h"
#include "recognition/TRealTimeKV107.h"

// A frame's end or a row's end, in time order, with the bank's powers there. Records are filled by
// different threads, so each has cache lines of its own.
struct alignas(64) TSensorRecord {
  int row = -1;         // the row that ends here; -1 for the end of a frame
  int blocks = 0;       // the whole blocks the bank advances from the record before to this one
  bool narrow = true;   // all their samples lie within +-32767
  float detune = 0.0f;  // a frame's: the detune after the frame's tuning
  alignas(64) float power[kBandCount] = {};
  // Filled by the filter stage: a frame's powers after the harmonic filter, a row's GS levels.
  float filtered[kBandCount] = {};
  int16_t levels[kBandCount] = {};
};

class TSensorFilterStage {
public:
  explicit TSensorFilterStage(const TSensorAnalysisOptions& options);
  // Records of a stretch, in time order: a frame's filtered powers, a row's GS levels.
  void Fill(TSensorRecord* records, int count);

private:
  TRealTimeKV107 detector_;
};

class TSensorDecisionStage {
public:
  TSensorDecisionStage(const TAnalysisGrid& grid, const TSensorAnalysisOptions& options,
                       const TRowLevelsSink& rowLevels, const TNoteEventSink& addEvent);
  ~TSensorDecisionStage();
  // A filled record: a frame is decided; a row's events and levels go to the sinks and the progress ticks
  // (the cancel hook may throw there).
  void Take(const TSensorRecord& record);

private:
  const TAnalysisGrid& grid_;
  const TRowLevelsSink& rowLevels_;
  const TNoteEventSink& addEvent_;
  TRealTimeKV107 detector_;
  int bands_;
  std::unique_ptr<bool[]> armed_;
  std::unique_ptr<TLocalNoteHandler> handler_;
};

// The detector as the analysis sets it up from the settings' switches.
void ConfigureSensorAnalysis(TRealTimeKV107& detector, const TSensorAnalysisOptions& options);

// The workers method 3 takes for the grid: as many as forced, else the processors available, no more than
// its team can use and one for every few seconds of the selection.
int SensorWorkers(const TAnalysisGrid& grid);

// How the last team of method 3 ran, counting the calling thread: its workers, the fewest of them that
// worked at once and those that worked at its end (fewer while the team's threads kept losing their cores).
struct TSensorTeamReport {
  int workers = 0;
  int fewestWorking = 0;
  int lastWorking = 0;
};
TSensorTeamReport LastSensorTeamReport();

// For tests: called as each stretch is banked with its number, answers how many of the team's threads are
// to work from then on (0: none, the calling thread banks; -1 leaves it as it is). Set while no analysis
// runs; nullptr removes it.
using TSensorTeamSizeHook = int (*)(long stretch);
void SetSensorTeamSizeHook(TSensorTeamSizeHook hook);

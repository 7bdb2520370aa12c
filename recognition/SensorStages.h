// Method 3 in two stages, which run on two threads when the analysis has more than one worker.
//
// The bank stage reads the rows, runs the resonators over whole blocks and follows the tuning: the only
// part of a frame that the next frame's bank depends on. The decision stage takes the bank's powers at each
// frame end and decides the frame (peaks, harmonic filter, thresholds, three frames of agreement, one-voice
// mode), then makes each row's events and levels. The harmonic filter, the decisions and the levels so
// run beside the bank rather than after it. Each stage has its own detector set up alike, and the records
// pass in time order, so the rows and events are those of one detector fed sample by sample, whatever the
// number of workers.
#pragma once

#include <memory>
#include <vector>

#include "recognition/AnalysisFrame.h"
#include "recognition/DetectorAnalysis.h"
#include "recognition/SemitoneFrequency.h"
#include "recognition/TRealTimeKV107.h"

// What the bank stage hands over: a frame's end or a row's end, with the bank's powers there.
struct TSensorRecord {
  int row = -1;         // the row that ends here; -1 for the end of a frame
  float detune = 0.0f;  // a frame's: the detune after the frame's tuning
  float power[kBandCount] = {};
};

class TSensorBankStage {
public:
  // With automatic tuning, the first call of Next first runs the tuning pre-pass.
  TSensorBankStage(IAnalysisSamples& samples, const TAnalysisGrid& grid, const TSensorAnalysisOptions& options);
  // The next record in time order (a frame that ends with a row's last sample comes before the row); false
  // after the last row.
  bool Next(TSensorRecord& out);

private:
  bool Step(TSensorRecord& out);
  void RunTuningPrePass();
  void Restart();

  const TAnalysisGrid& grid_;
  const TSensorAnalysisOptions options_;
  TRealTimeKV107 detector_;
  TRowSampleReader reader_;
  bool tuned_;
  // The samples from the first block not yet fed on, at staged_[consumed_].
  std::vector<int> staged_;
  size_t consumed_ = 0;
  long fedBlocks_ = 0;  // blocks fed from the selection's start
  int row_ = 0;
  bool rowStaged_ = false;
  long rowEndBlocks_ = 0;  // the whole blocks that end at or before the staged row's end
};

class TSensorDecisionStage {
public:
  TSensorDecisionStage(const TAnalysisGrid& grid, const TSensorAnalysisOptions& options,
                       const TRowLevelsSink& rowLevels, const TNoteEventSink& addEvent);
  ~TSensorDecisionStage();
  // A frame is decided; a row's events and levels go to the sinks and the progress ticks (the cancel hook
  // may throw there).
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

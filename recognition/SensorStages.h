// Method 3 in three stages, which run on as many threads as the analysis has workers (up to three).
//
// The bank stage reads the rows, runs the resonators over whole blocks and follows the tuning: the only
// part of a frame that the next frame's bank depends on. The filter stage runs the harmonic filter of each
// frame and makes the GS levels of each row: work that depends on one record alone. The decision stage
// decides each frame (peaks, thresholds, three frames of agreement, one-voice mode) from its powers and
// filtered powers, then hands each row's events and levels to the sinks. Each stage has its own detector
// set up alike, and the records pass in time order, so the rows and events are those of one detector fed
// sample by sample, whatever the number of workers.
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
  // Filled by the filter stage: a frame's powers after the harmonic filter, a row's GS levels.
  float filtered[kBandCount] = {};
  int16_t levels[kBandCount] = {};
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

class TSensorFilterStage {
public:
  explicit TSensorFilterStage(const TSensorAnalysisOptions& options);
  void Fill(TSensorRecord& record);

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

#include "recognition/SensorStages.h"

#include <algorithm>
#include <optional>
#include <system_error>
#include <thread>

#include "recognition/AnalysisWorkers.h"
#include "recognition/StageQueue.h"

void ConfigureSensorAnalysis(TRealTimeKV107& detector, const TSensorAnalysisOptions& options) {
  detector.SetBandGainsOn(false);
  detector.SetMonoOnsetCheck(true);
  detector.SetAutoTune(options.autoTune);
  detector.SetMono(options.mono);
  if (options.mono) {
    detector.SetHarmonicFilter(false);
    detector.SetRelativeThreshold(0.3f);
    detector.SetBandwidth(0.06f);
  } else {
    detector.SetHarmonicFilter(options.harmonicFilter);
    detector.SetRelativeThreshold(0.1f);
    detector.SetBandwidth(0.02f);
  }
}

// --- The bank stage ---

TSensorBankStage::TSensorBankStage(IAnalysisSamples& samples, const TAnalysisGrid& grid,
                                   const TSensorAnalysisOptions& options)
    : grid_(grid),
      options_(options),
      detector_(AnalysisRate, kA4Band, kBandCount),
      reader_(samples, grid),
      tuned_(!options.autoTune) {
  ConfigureSensorAnalysis(detector_, options);
}

void TSensorBankStage::Restart() {
  staged_.clear();
  consumed_ = 0;
  fedBlocks_ = 0;
  row_ = 0;
  rowStaged_ = false;
}

// Feeds the whole blocks of the staged row, stopping at each frame end; then the row's end.
bool TSensorBankStage::Step(TSensorRecord& out) {
  const int B = detector_.Blocks().BlockLength();
  for (;;) {
    if (!rowStaged_) {
      if (row_ == grid_.rows) return false;
      staged_.erase(staged_.begin(), staged_.begin() + static_cast<long>(consumed_));
      consumed_ = 0;
      const std::vector<int>& run = reader_.Row(row_);
      staged_.insert(staged_.end(), run.begin(), run.end());
      rowEndBlocks_ = (grid_.RowStart(row_ + 1) - grid_.from) / B;
      rowStaged_ = true;
    }
    const long blocks = std::min<long>(rowEndBlocks_ - fedBlocks_, detector_.SamplesToFrameEnd() / B);
    if (blocks == 0) {
      out.row = row_;
      std::copy_n(detector_.Power(), kBandCount, out.power);
      ++row_;
      rowStaged_ = false;
      return true;
    }
    const bool frameEnd = detector_.FeedBankBlocks(staged_.data() + consumed_, static_cast<int>(blocks));
    consumed_ += static_cast<size_t>(blocks * B);
    fedBlocks_ += blocks;
    if (frameEnd) {
      out.row = -1;
      out.detune = detector_.Detune();
      std::copy_n(detector_.Power(), kBandCount, out.power);
      return true;
    }
  }
}

// The detector learns the tuning, plain, from up to two seconds of frames in which it tuned (the whole
// selection when it has fewer), then forgets the signal but keeps what it learnt.
void TSensorBankStage::RunTuningPrePass() {
  const bool harmonicFilter = detector_.GetHarmonicFilter();
  const bool bandGains = detector_.GetBandGainsOn();
  const bool mono = detector_.GetMono();
  detector_.SetHarmonicFilter(false);
  detector_.SetBandGainsOn(false);
  detector_.SetMono(false);
  detector_.TuningCountdown = detector_.SampleRate() * 2 / detector_.FrameLength();
  TSensorRecord scratch;
  while (Step(scratch))
    if (scratch.row < 0 && detector_.TuningCountdown == 0) break;
  detector_.ClearState();
  Restart();
  detector_.SetHarmonicFilter(harmonicFilter);
  detector_.SetBandGainsOn(bandGains);
  detector_.SetMono(mono);
}

bool TSensorBankStage::Next(TSensorRecord& out) {
  if (!tuned_) {
    RunTuningPrePass();
    tuned_ = true;
  }
  return Step(out);
}

// --- The filter stage ---

TSensorFilterStage::TSensorFilterStage(const TSensorAnalysisOptions& options)
    : detector_(AnalysisRate, kA4Band, kBandCount) {
  ConfigureSensorAnalysis(detector_, options);
}

void TSensorFilterStage::Fill(TSensorRecord& record) {
  if (record.row < 0)
    detector_.FilterFrame(record.power, record.filtered);
  else
    for (int band = 0; band < kBandCount; ++band) record.levels[band] = DetectorLevel(record.power[band]);
}

// --- The decision stage ---

TSensorDecisionStage::TSensorDecisionStage(const TAnalysisGrid& grid, const TSensorAnalysisOptions& options,
                                           const TRowLevelsSink& rowLevels, const TNoteEventSink& addEvent)
    : grid_(grid),
      rowLevels_(rowLevels),
      addEvent_(addEvent),
      detector_(AnalysisRate, kA4Band, kBandCount),
      bands_(std::min(detector_.BandCount(), kBandCount)),
      armed_(new bool[bands_]) {
  ConfigureSensorAnalysis(detector_, options);
  std::fill_n(armed_.get(), bands_, true);
  handler_ = std::make_unique<TLocalNoteHandler>(detector_.Sounding(), armed_.get(), bands_);
  detector_.SetHandler(handler_.get());
}

TSensorDecisionStage::~TSensorDecisionStage() { detector_.SetHandler(nullptr); }

// A band sounding after every frame that ended in the row and at its end is an event of the row.
void TSensorDecisionStage::Take(const TSensorRecord& record) {
  if (record.row < 0) {
    detector_.DecideFrame(record.power, record.detune, record.filtered);
    return;
  }
  const bool* sounding = detector_.Sounding();
  const float* eventLevels = detector_.Levels();
  for (int band = 0; band < bands_; ++band) {
    if (sounding[band] && armed_[band] && eventLevels[band] > 1e-10f)
      addEvent_(record.row, band, DetectorLevel(eventLevels[band]));
    armed_[band] = true;
  }
  std::copy_n(record.levels, bands_, rowLevels_(record.row));
  TickAnalysisProgress(grid_, record.row);
}

// --- Method 3 ---

namespace {

constexpr int kQueuedRecords = 1024;

using TSensorQueue = TStageQueue<TSensorRecord>;

// A stage on a thread of its own, filling a queue until produce(record) answers false; a failure is passed
// on through the queue. Leaving (a cancel or a failing sink on the calling thread, or the end) cancels the
// queue and joins the thread.
class TStageThread {
public:
  template <class Produce>
  TStageThread(TSensorQueue& queue, Produce produce) : queue_(queue) {
    thread_ = std::thread([&queue, produce]() mutable {
      try {
        while (TSensorRecord* slot = queue.Reserve()) {
          if (!produce(*slot)) break;
          queue.Publish();
        }
        queue.Close();
      } catch (...) {
        queue.Close(std::current_exception());
      }
    });
  }
  ~TStageThread() {
    queue_.Cancel();
    thread_.join();
  }
  TStageThread(const TStageThread&) = delete;
  TStageThread& operator=(const TStageThread&) = delete;

private:
  TSensorQueue& queue_;
  std::thread thread_;
};

// Starts a stage thread, or leaves `thread` empty when the system refuses one (the caller does its work).
template <class Produce>
void Start(std::optional<TStageThread>& thread, TSensorQueue& queue, Produce produce) {
  try {
    thread.emplace(queue, produce);
  } catch (const std::system_error&) {
  }
}

}  // namespace

void RunDetectorKV107(IAnalysisSamples& samples, const TAnalysisGrid& grid, const TSensorAnalysisOptions& options,
                      const TRowLevelsSink& rowLevels, const TNoteEventSink& addEvent) {
  TSensorBankStage bank(samples, grid, options);
  TSensorFilterStage filter(options);
  TSensorDecisionStage decisions(grid, options, rowLevels, addEvent);
  const int workers = AnalysisWorkers();
  TSensorQueue banked(kQueuedRecords), filtered(kQueuedRecords);
  // Declared after the queues and stages they use, so that they are joined first.
  std::optional<TStageThread> bankThread, filterThread;
  if (workers > 1) Start(bankThread, banked, [&](TSensorRecord& r) { return bank.Next(r); });
  if (bankThread && workers > 2)
    Start(filterThread, filtered, [&](TSensorRecord& r) {
      TSensorRecord* in = banked.Front();
      if (!in) return false;
      r = *in;
      banked.Pop();
      filter.Fill(r);
      return true;
    });

  if (filterThread) {
    while (TSensorRecord* r = filtered.Front()) {
      decisions.Take(*r);
      filtered.Pop();
    }
  } else if (bankThread) {
    while (TSensorRecord* r = banked.Front()) {
      filter.Fill(*r);
      decisions.Take(*r);
      banked.Pop();
    }
  } else {
    TSensorRecord r;
    while (bank.Next(r)) {
      filter.Fill(r);
      decisions.Take(r);
    }
  }
}

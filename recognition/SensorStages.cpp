#include "recognition/SensorStages.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <exception>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <optional>
#include <thread>
#include <vector>

#include <sys/resource.h>
#include <time.h>

#include "recognition/AnalysisWorkers.h"
#include "recognition/AvailableCpus.h"
#include "recognition/FlushDenormals.h"
#include "recognition/TeamSizeControl.h"
#include "recognition/TeamWait.h"
#include "platform/base/Translation.h"

using platform::Tr;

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

// --- The filter stage ---

TSensorFilterStage::TSensorFilterStage(const TSensorAnalysisOptions& options)
    : detector_(AnalysisRate, kA4Band, kBandCount) {
  ConfigureSensorAnalysis(detector_, options);
}

void TSensorFilterStage::Fill(TSensorRecord* records, int count) {
  constexpr int kBatch = THarmonicFilter::kBatch;
  const float* power[kBatch];
  float* filtered[kBatch];
  int frames = 0;
  for (int i = 0; i < count; ++i) {
    TSensorRecord& record = records[i];
    if (record.row >= 0) {
      for (int band = 0; band < kBandCount; ++band) record.levels[band] = DetectorLevel(record.power[band]);
      continue;
    }
    power[frames] = record.power;
    filtered[frames] = record.filtered;
    if (++frames == kBatch) {
      detector_.FilterFrames(frames, power, filtered);
      frames = 0;
    }
  }
  if (frames > 0) detector_.FilterFrames(frames, power, filtered);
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

// A stretch holds whole rows of at least this many samples (about a third of a second: some 40 frames and,
// on a 10 ms grid, as many rows), read at once by one thread.
constexpr size_t kStretchSamples = 1 << 13;
// Stretches in flight: read ahead, being banked, being filtered and decided.
constexpr long kStretches = 4;
// Records a thread claims to filter at once: a row's levels, or a frame's harmonic filter, which takes
// several frames at a time for little more than one.
constexpr int kFillClaim = 2 * THarmonicFilter::kBatch;
// A banking thread with nothing to do spins this long before it sleeps: the work of a frame's end comes
// within microseconds, unless a thread has lost its core.
constexpr std::chrono::microseconds kSpin{50};
// The calling thread and the threads that only read and filter wait for whole stretches (a tenth of a
// millisecond of the bank on eight threads; four are in flight): they spin only briefly before they sleep,
// rather than burn a core for what a wake-up through the kernel costs the bank once a stretch.
constexpr std::chrono::microseconds kStretchSpin{5};
// A part of the bank that others have waited for this long is taken over by one of them: a frame's bank
// takes a few microseconds, so the thread that owns the part has most likely lost its core.
constexpr std::chrono::microseconds kTakeOverAfter{20};
// Tunings kept for the threads that fall behind: the parts are never more than a frame end apart.
constexpr long kTunings = 4;
// By default a team thread for every this many seconds of the selection at most: starting the team takes
// about a millisecond, which the few milliseconds of a few seconds of audio do not win back.
constexpr int kSecondsPerWorker = 5;
constexpr int kMostDefaultWorkers = 5;
// A team thread counts its lost cores after this many steps (a frame's bank, a read, some records
// filtered): about every quarter of a millisecond, for a system call of about a microsecond.
constexpr unsigned kStepsPerCount = 64;

std::atomic<TSensorTeamSizeHook> gSizeHook{nullptr};
std::mutex gReportLock;
TSensorTeamReport gReport;

// The times the calling thread was switched out while it could run and had not yielded its core, since
// it began.
long InvoluntarySwitches() { return TTeamWait::InvoluntarySwitches() - TTeamWait::SwitchesInYields(); }

using TTuning = TRealTimeKV107::TTuning;

struct TStretch {
  // From the first block not yet fed on: a partial block left by the stretch before, then the rows.
  std::vector<int> samples;
  std::vector<TSensorRecord> records;  // the first `count` are this stretch's; kept for the next
  // Per segment (the records up to a frame's end, or the stretch's last): the record after its last.
  std::vector<int> segmentEnd;
  int count = 0;
  long blocks = 0;             // whole blocks fed over the stretch
  bool last = false;           // no stretch follows
  std::exception_ptr failure;  // a failing read: rethrown after the stretch's records
  // The filtering: the stretch's number (low 32 bits) in the high half, the next record to take in the low
  // half, so that a thread that looked at a stretch before its slot was read again takes nothing.
  alignas(64) std::atomic<uint64_t> nextFill{0};
  std::atomic<int> fillCount{0};
  alignas(64) std::atomic<int> filled{0};
  // Parts of the bank that are done with the stretch: they have banked all of it and, where it ends with
  // a frame's end, followed that frame's tuning (which reads the frame's record).
  alignas(64) std::atomic<int> banked{0};
};

// The tuning after a frame's end, as a thread last followed it.
struct TTuningCache {
  long frame = -1;
  TTuning tuning;
};

// A range of the bank's lane vectors and how far it has come. Its state after the vectors belongs to the
// thread that holds the part.
struct TBankPart {
  alignas(64) std::atomic<bool> held{false};
  // Frame ends it has passed: no part goes past a frame's end before every part has reached it.
  alignas(64) std::atomic<long> frames{0};
  // Its own thread is working (not resting, nor yet to start or wake): only then does taking the part over
  // tell that the thread lost its core. A thread called back takes a while to wake, and one just started to
  // run; counting those had a team that called threads back, or started, take itself for a busy machine.
  std::atomic<bool> ownerAwake{false};
  alignas(64) int firstVector = 0, lastVector = 0;
  long stretch = 0;  // of its next segment
  size_t segment = 0;
  long block = 0;  // the segment's first block in the stretch's samples
  // The frame's end its last segment ended with (its number, record and stretch), whose tuning it follows
  // before its next segment; -1 for none.
  long frame = -1;
  TSensorRecord* frameRecord = nullptr;
  long frameStretch = 0;
  bool owesStretch = false;  // it ends frameStretch, which counts the part done once the tuning is followed
  bool ended = false;        // every stretch banked
};

// The lane vectors of each part of the bank. The team's threads that bank are the fewest that give the
// longest part the fewest vectors, leaving the rest to read and filter; with four threads or fewer all bank,
// and the calling thread filters alone (about a quarter of the work, with the decisions: as much as a
// quarter of the bank). A part takes whole cache lines of every array of the bank (two vectors of floats),
// so that no two threads write one line: sharing a line between parts more than halved the gain of the
// threads.
int PartVectors(int team, int vectors) {
  int parts = std::max(team, 1);
  if (team > 4) {
    const int longest = (vectors + team - 2) / (team - 1);  // with one thread left to filter
    parts = 1;
    while ((vectors + parts - 1) / parts > longest) ++parts;
  }
  const int perPart = (vectors + parts - 1) / parts;
  return perPart + perPart % 2;
}

uint64_t FillStart(long stretch) { return static_cast<uint64_t>(static_cast<uint32_t>(stretch)) << 32; }
constexpr uint64_t kNoFill = 0x7FFFFFFF;  // a next record past any stretch's

// The analysis on a team. The bank's lane vectors are cut into parts. A part goes on by segments (a frame,
// or what of it lies in one stretch) on its own until a frame's end, where it waits for every other part
// to reach that end; then the tuning follows the frame's powers, which every thread computes for itself
// from the same records and so alike, and the part retunes its vectors and goes on. Each banking thread
// holds its own part; a part that others have waited for too long is taken over by one of them, so a
// thread that has lost its core holds up no one for long. The team's other threads read stretches ahead
// and filter the banked ones, as the banking threads do once the bank is done. The calling thread fills
// its stretch with them and decides it; alone, it does all of it.
class TSensorTeam {
public:
  // workers: the analysis's; `workers - 1` threads (at most 16) besides the calling thread, which with one
  // worker does everything itself. With `steered`, fewer of them work while they keep losing their cores.
  // The tuning pre-pass runs here, on the calling thread: two seconds at most, a few milliseconds of work.
  TSensorTeam(IAnalysisSamples& samples, const TAnalysisGrid& grid, const TSensorAnalysisOptions& options, int workers,
              bool steered);
  // Cancels what is running and joins the team's threads.
  ~TSensorTeam();
  TSensorTeam(const TSensorTeam&) = delete;
  TSensorTeam& operator=(const TSensorTeam&) = delete;

  // The analysis: the decisions, the sinks and the progress on the calling thread. A failing read is
  // rethrown after the records before it; an exception of the decisions (a cancel, a failing sink) leaves.
  void Run(TSensorDecisionStage& decisions);

private:
  void Member(int member);
  // The team's threads that work; the others rest, asleep, and their parts are anyone's.
  void SetWorking(int working);
  // A thread's lost cores since it last counted them; then, if no other thread is doing it, the team's size
  // follows the count.
  void CountLostCores(long& switches);
  void Steer();
  // Holds the parts in turn and takes each as far as it goes: `own` first, then those nobody owns, and with
  // `takeOver` every part, all in one pass (a thread whose team rests in part used to look again from its
  // own after each, a pass a part and frame). True when a part went on; `waitsForRead` tells that the own
  // part waits for a stretch.
  bool TryParts(int own, bool takeOver, TTuningCache& cache, bool& waitsForRead);
  // The calling thread alone: when it can hold every part and they stand at the same place, they go on as
  // one (an advance of the whole bank per record, one retuning a frame), which costs what one part costs;
  // otherwise part by part, until they meet at a frame's end.
  bool TryPartsAlone(TTuningCache& cache, bool& waitsForRead);
  // When the thread can hold every part and they stand at the same place, takes them on as one while
  // keepOn() answers true; true when they went. The calling thread alone does so, and so does the one team
  // thread left working (its team resting but for it): part by part, that thread had been no faster beside
  // the calling thread than the calling thread alone.
  template <class KeepOn>
  bool TryPartsAsOne(TTuningCache& cache, KeepOn keepOn);
  bool InStep() const;
  // The part's next step: following the tuning at the frame's end it waits at, once every part has reached
  // it, or banking its next segment, once its stretch is read. False when neither can be done yet.
  bool Step(int part, TTuningCache& cache);
  // Parts [first, end) that stand at the same place go on together.
  void Follow(int first, int end, TTuningCache& cache);
  void BankSegment(int first, int end);
  // The tuning after the frame's end `frame`, whose record is `record`: from the thread's own tuning after
  // the frame before, or else from the one kept by part 0's thread.
  const TTuning& TuningAfter(long frame, const TSensorRecord& record, TTuningCache& cache);
  bool EveryPartPassed(long frame) const;
  // The stretch is done by one more part; by the last, it is banked.
  void CountBanked(long stretch);
  // Sums what makes a waiting banking thread look again: frame ends passed, reads, the end.
  unsigned long Progress() const;
  void PrePass();
  void EndPrePass(bool prePass, bool tuned);
  // Claims and reads the next stretch, once its slot is free.
  bool TryRead();
  void ReadNext(long index);
  // Claims and filters a few records of a banked stretch in [from, to).
  bool TryFill(TSensorFilterStage& filter, long from, long to);
  // Reads the next rows into `to` after the rows of `from` (which may be `to` itself) and lays out their
  // records; a failing read ends the stretch, the last.
  void Read(TStretch& to, const TStretch& from, long number);
  void Restart();
  // New work for the team, or its end.
  void Publish();
  // A stretch banked or filled, or the end, for the calling thread.
  void WakeCaller() { callerWait_.Wake(); }
  // What makes a thread that only reads and filters look again: new work published, a stretch banked.
  unsigned long StretchProgress() const { return epoch_.load() + static_cast<unsigned long>(banked_.load()); }
  void Fail(std::exception_ptr failure);
  void ThrowIfFailed();
  TStretch& Slot(long index) { return stretches_[static_cast<size_t>(index % kStretches)]; }

  IAnalysisSamples& samples_;
  const TAnalysisGrid& grid_;
  TRealTimeKV107 bank_;  // shared: each part advances and retunes its own vectors
  const int blockLength_;
  const int frameBlocks_;
  std::vector<TBankPart> parts_;
  std::atomic<int> ownedParts_{0};  // parts that have a thread of their own; the others are anyone's
  int team_ = 0;                    // team threads asked for, set before any starts
  std::atomic<int> started_{0};     // team threads that started
  alignas(64) std::atomic<int> working_{0};  // team threads that work: members below it
  std::atomic<long> lostCores_{0};  // since the control last looked: switches out, parts taken over
  std::atomic<bool> steering_{false};
  std::optional<TTeamSizeControl> control_;  // when steered; used by the thread that holds steering_
  int cpus_ = 1;                             // of the affinity mask, when steered
  int fewestWorking_ = 0;                    // for the report; as steering_
  TTeamWait restWait_{std::chrono::microseconds(0)};  // resting threads
  const TSensorAnalysisOptions options_;
  TSensorFilterStage callerFilter_;  // the team's threads make their own when they first filter
  std::vector<TStretch> stretches_;
  TTuning startTuning_;        // learnt by the pre-pass
  TTuning tunings_[kTunings];  // after frame f at f % kTunings, written by part 0's thread

  // The reading: the next row, the blocks fed so far and those left to the frame's end. Touched by the
  // thread that has claimed the next read.
  int row_ = 0;
  long fed_ = 0;
  long frameLeft_ = 0;

  alignas(64) std::atomic<unsigned long> epoch_{0};  // raised whenever there is new work or an end
  alignas(64) std::atomic<long> read_{0};            // stretches read
  std::atomic<long> readClaim_{0};                   // the last stretch claimed for reading
  std::atomic<bool> readEnded_{false};               // the last stretch is read
  alignas(64) std::atomic<long> banked_{0};
  alignas(64) std::atomic<long> decided_{0};
  std::atomic<bool> finished_{false};  // every stretch is banked
  std::atomic<bool> cancelled_{false};
  std::atomic<bool> failed_{false};
  std::mutex failureLock_;
  std::exception_ptr failure_;
  TTeamWait work_{kSpin};               // the banking threads, for progress
  TTeamWait fillWait_{kStretchSpin};    // the threads that only read and filter, for a stretch or news
  TTeamWait callerWait_{kStretchSpin};  // the calling thread, for its stretch
  // The team's threads, started as the team first needs them: a team on a busy machine starts none.
  std::mutex threadsLock_;
  std::vector<std::thread> threads_;  // under threadsLock_
  bool joining_ = false;              // under threadsLock_: no thread starts any more
};

TSensorTeam::TSensorTeam(IAnalysisSamples& samples, const TAnalysisGrid& grid, const TSensorAnalysisOptions& options,
                         int workers, bool steered)
    : samples_(samples),
      grid_(grid),
      bank_(AnalysisRate, kA4Band, kBandCount),
      blockLength_(bank_.Blocks().BlockLength()),
      frameBlocks_(bank_.FrameLength() / blockLength_),
      options_(options),
      callerFilter_(options),
      stretches_(static_cast<size_t>(kStretches)) {
  if (bank_.FrameLength() % blockLength_ != 0) throw std::logic_error(Tr("recognition", "Кадр детектора не из целых блоков"));
  // The bank detector only follows the tuning: of the settings, the bandwidth and the tuning concern it.
  ConfigureSensorAnalysis(bank_, options);
  bank_.ApplyPostedSettings();  // the first blocks use the bandwidth just set
  const int team = workers > 1 ? std::min(workers - 1, 16) : 0;
  const int vectors = bank_.Blocks().VectorCount();
  const int partVectors = PartVectors(team, vectors);
  parts_ = std::vector<TBankPart>(static_cast<size_t>((vectors + partVectors - 1) / partVectors));
  for (size_t p = 0; p < parts_.size(); ++p) {
    parts_[p].firstVector = static_cast<int>(p) * partVectors;
    parts_[p].lastVector = std::min(parts_[p].firstVector + partVectors, vectors);
  }

  Restart();
  Read(Slot(0), Slot(0), 0);
  if (options.autoTune)
    PrePass();
  else
    EndPrePass(false, false);

  team_ = team;
  started_.store(team);
  threads_.reserve(static_cast<size_t>(team));
  int start = team;
  if (steered && team > 0) {
    // As many as the CPUs that no other task wants to run on right now, the calling thread counted; the
    // control corrects what this glimpse gets wrong.
    cpus_ = AffinityCpus();
    start = std::clamp(cpus_ - RunnableOtherTasks() - 1, 0, team);
    control_.emplace(team, 0, start, TeamClockSeconds());
  }
  // Before any thread starts: a started thread may steer, and write it, at once.
  fewestWorking_ = start;
  SetWorking(start);
}

TSensorTeam::~TSensorTeam() {
  cancelled_.store(true);
  Publish();
  restWait_.Wake();
  // Joined outside the lock: a thread may be waiting for it to start another.
  std::vector<std::thread> threads;
  {
    std::lock_guard<std::mutex> hold(threadsLock_);
    joining_ = true;
    threads.swap(threads_);
  }
  for (std::thread& t : threads) t.join();
  std::lock_guard<std::mutex> hold(gReportLock);
  gReport.workers = started_.load() + 1;
  gReport.fewestWorking = std::min(fewestWorking_, started_.load()) + 1;  // threads that failed to start
  gReport.lastWorking = working_.load() + 1;
}

void TSensorTeam::SetWorking(int working) {
  working = std::clamp(working, 0, started_.load());
  {
    std::lock_guard<std::mutex> hold(threadsLock_);
    while (!joining_ && static_cast<int>(threads_.size()) < working) {
      try {
        threads_.emplace_back(&TSensorTeam::Member, this, static_cast<int>(threads_.size()));
      } catch (const std::system_error&) {
        // The parts of the threads that could not start are anyone's.
        started_.store(static_cast<int>(threads_.size()));
        break;
      }
    }
    working = std::min(working, static_cast<int>(threads_.size()));
  }
  working_.store(working);
  ownedParts_.store(std::min(working, static_cast<int>(parts_.size())));
  // Parts that lost their thread may be waited on by the others; threads called back wake; with none
  // working, the calling thread banks.
  Publish();
  restWait_.Wake();
  WakeCaller();
}

void TSensorTeam::CountLostCores(long& switches) {
  const long now = InvoluntarySwitches();
  if (now > switches) lostCores_.fetch_add(now - switches);
  switches = now;
  Steer();
}

void TSensorTeam::Steer() {
  if (!control_ || steering_.load() || steering_.exchange(true)) return;
  const double now = TeamClockSeconds();
  // The CPU time of the process (the team and the calling thread), a system call: read once a window.
  const bool due = control_->Due(now);
  const double cpu = due ? TeamCpuSeconds() : -1.0;
  // A thread is called back only to a CPU that no other task wants right now (this thread's own counted);
  // looked at only when a return may be due.
  const int freeCpus = due && control_->ReturnMayBeDue(now) ? std::max(cpus_ - RunnableOtherTasks() - 1, 0)
                                                            : TTeamSizeControl::kUnknownFree;
  const int working = control_->Update(now, lostCores_.exchange(0), static_cast<double>(parts_[0].frames.load()),
                                       cpu, freeCpus);
  if (working != working_.load()) {
    SetWorking(working);
    fewestWorking_ = std::min(fewestWorking_, working);
  }
  steering_.store(false);
}

void TSensorTeam::Restart() {
  row_ = 0;
  fed_ = 0;
  frameLeft_ = frameBlocks_;
}

void TSensorTeam::Publish() {
  epoch_.fetch_add(1);
  work_.Wake();
  fillWait_.Wake();
}

void TSensorTeam::Fail(std::exception_ptr failure) {
  {
    std::lock_guard<std::mutex> hold(failureLock_);
    if (!failure_) failure_ = failure;
  }
  failed_.store(true);
  cancelled_.store(true);
  Publish();
  WakeCaller();
}

void TSensorTeam::ThrowIfFailed() {
  if (!failed_.load()) return;
  std::lock_guard<std::mutex> hold(failureLock_);
  std::rethrow_exception(failure_);
}

void TSensorTeam::Read(TStretch& to, const TStretch& from, long number) {
  // Nothing of the slot is to be filled until it is read; a thread that looked at the stretch held before
  // fails its claim.
  to.nextFill.store(FillStart(number) | kNoFill);
  const size_t used = static_cast<size_t>(from.blocks * blockLength_);
  if (&to == &from)
    to.samples.erase(to.samples.begin(), to.samples.begin() + static_cast<long>(used));
  else
    to.samples.assign(from.samples.begin() + static_cast<long>(used), from.samples.end());
  to.count = 0;
  to.blocks = 0;
  to.failure = nullptr;
  to.segmentEnd.clear();
  auto add = [&](int row, int blocks) {
    if (static_cast<size_t>(to.count) == to.records.size()) to.records.emplace_back();
    TSensorRecord& r = to.records[static_cast<size_t>(to.count++)];
    r.row = row;
    r.blocks = blocks;
    // Checked once here rather than by every part.
    r.narrow = TResonatorBlocks::Narrow(to.samples.data() + (to.blocks - blocks) * blockLength_,
                                        static_cast<long>(blocks) * blockLength_);
    if (row < 0) to.segmentEnd.push_back(to.count);
  };
  try {
    while (row_ < grid_.rows && to.samples.size() < kStretchSamples) {
      const int first = grid_.RowStart(row_), end = grid_.RowStart(row_ + 1);
      const size_t at = to.samples.size();
      to.samples.resize(at + static_cast<size_t>(end - first));
      samples_.ReadInto(to.samples.data() + at, first, end - first);
      // The whole blocks up to the row's end, stopping at each frame's end: a frame that ends with the
      // row's last block comes before the row.
      const long rowEnd = (end - grid_.from) / blockLength_;
      int blocks = 0;
      while (fed_ < rowEnd) {
        const long step = std::min(rowEnd - fed_, frameLeft_);
        fed_ += step;
        frameLeft_ -= step;
        to.blocks += step;
        blocks += static_cast<int>(step);
        if (frameLeft_ == 0) {
          add(-1, blocks);
          blocks = 0;
          frameLeft_ = frameBlocks_;
        }
      }
      add(row_, blocks);
      ++row_;
    }
  } catch (...) {
    to.failure = std::current_exception();
  }
  if (to.count > 0 && (to.segmentEnd.empty() || to.segmentEnd.back() != to.count)) to.segmentEnd.push_back(to.count);
  to.last = row_ == grid_.rows || to.failure;
  to.banked.store(0);
  to.filled.store(0);
  to.fillCount.store(to.count);
  to.nextFill.store(FillStart(number));
}

// The tuning pre-pass: the whole bank on this thread, frame by frame, until the detector has learnt the
// tuning from up to two seconds of frames in which it tuned (the whole selection when it has fewer).
void TSensorTeam::PrePass() {
  bank_.TuningCountdown = bank_.SampleRate() * 2 / bank_.FrameLength();
  const int vectors = bank_.Blocks().VectorCount();
  TStretch& stretch = Slot(0);
  for (;;) {
    const int* samples = stretch.samples.data();
    for (int i = 0; i < stretch.count; ++i) {
      const TSensorRecord& record = stretch.records[static_cast<size_t>(i)];
      if (record.blocks > 0) {
        bank_.AdvanceBankVectors(samples, record.blocks, 0, vectors, record.narrow);
        samples += record.blocks * blockLength_;
      }
      if (record.row >= 0) continue;
      if (bank_.EndBankFrame()) bank_.RetuneVectors(0, vectors, bank_.Detune());
      if (bank_.TuningCountdown == 0) return EndPrePass(true, true);
    }
    if (stretch.last) return EndPrePass(true, false);
    Read(stretch, stretch, 0);
  }
}

// The detector has learnt the tuning, plain: it forgets the signal but keeps what it learnt, and the
// analysis begins. A read that failed before that ends the analysis with no record. Without the pre-pass,
// the analysis begins.
void TSensorTeam::EndPrePass(bool prePass, bool tuned) {
  TStretch& stretch = Slot(0);
  if (prePass) {
    if (!tuned && stretch.failure) {
      stretch.count = 0;
      stretch.segmentEnd.clear();
      stretch.fillCount.store(0);
    } else {
      bank_.ClearState();
      Restart();
      stretch.samples.clear();
      stretch.blocks = 0;
      Read(stretch, stretch, 0);
    }
  }
  startTuning_ = bank_.Tuning();
  read_.store(1);
  readClaim_.store(0);
  readEnded_.store(stretch.last);
  if (stretch.count == 0) {
    for (TBankPart& part : parts_) part.ended = true;
    banked_.store(1);
    finished_.store(true);
  }
}

unsigned long TSensorTeam::Progress() const {
  unsigned long sum = epoch_.load();
  for (const TBankPart& part : parts_) sum += static_cast<unsigned long>(part.frames.load());
  return sum;
}

bool TSensorTeam::EveryPartPassed(long frame) const {
  for (const TBankPart& part : parts_)
    if (part.frames.load() <= frame) return false;
  return true;
}

bool TSensorTeam::TryParts(int own, bool takeOver, TTuningCache& cache, bool& waitsForRead) {
  const int parts = static_cast<int>(parts_.size());
  const int owned = ownedParts_.load();
  bool wentAny = false;
  for (int k = 0; k < parts; ++k) {
    const int p = own < 0 ? k : (own + k) % parts;
    if (p != own && p < owned && !takeOver) continue;
    TBankPart& part = parts_[static_cast<size_t>(p)];
    if (part.held.load() || part.held.exchange(true)) continue;
    bool went = false;
    while (Step(p, cache)) went = true;
    if (p == own) waitsForRead = !part.ended && part.frame < 0 && read_.load() <= part.stretch;
    part.held.store(false);
    // Taken over from a thread of its own: that thread has most likely lost its core.
    if (went && own >= 0 && p != own && p < owned && part.ownerAwake.load()) lostCores_.fetch_add(1);
    wentAny = wentAny || went;
  }
  return wentAny;
}

bool TSensorTeam::Step(int p, TTuningCache& cache) {
  TBankPart& part = parts_[static_cast<size_t>(p)];
  if (part.frame >= 0) {
    if (!EveryPartPassed(part.frame)) return false;
    Follow(p, p + 1, cache);
    return true;
  }
  if (part.ended || read_.load() <= part.stretch) return false;
  BankSegment(p, p + 1);
  return true;
}

const TTuning& TSensorTeam::TuningAfter(long frame, const TSensorRecord& record, TTuningCache& cache) {
  if (cache.frame != frame) {
    // Part 0's thread kept the tuning after the frame before when it followed it, before part 0 went on to
    // the frame's end that every part has now passed.
    TTuning tuning = cache.frame == frame - 1 ? cache.tuning
                     : frame == 0             ? startTuning_
                                              : tunings_[(frame - 1) % kTunings];
    bank_.FollowTuning(record.power, tuning);
    cache.frame = frame;
    cache.tuning = tuning;
  }
  return cache.tuning;
}

void TSensorTeam::Follow(int first, int end, TTuningCache& cache) {
  TBankPart& lead = parts_[static_cast<size_t>(first)];
  const TTuning& tuning = TuningAfter(lead.frame, *lead.frameRecord, cache);
  if (tuning.moved && !lead.ended)
    bank_.RetuneVectors(lead.firstVector, parts_[static_cast<size_t>(end - 1)].lastVector, tuning.detune);
  if (first == 0) {
    tunings_[lead.frame % kTunings] = tuning;
    lead.frameRecord->detune = tuning.detune;  // for the decisions
  }
  for (int p = first; p < end; ++p) {
    TBankPart& part = parts_[static_cast<size_t>(p)];
    part.frame = -1;
    if (part.owesStretch) {
      part.owesStretch = false;
      CountBanked(part.frameStretch);
    }
  }
}

void TSensorTeam::BankSegment(int first, int end) {
  TBankPart& lead = parts_[static_cast<size_t>(first)];
  TStretch& stretch = Slot(lead.stretch);
  const int v0 = lead.firstVector, v1 = parts_[static_cast<size_t>(end - 1)].lastVector;
  const int b0 = v0 * 8, b1 = std::min(v1 * 8, kBandCount);
  TSensorRecord* last = nullptr;  // of the segment banked, if any
  long blocks = 0;
  if (lead.segment < stretch.segmentEnd.size()) {
    const int from = lead.segment == 0 ? 0 : stretch.segmentEnd[lead.segment - 1];
    const int to = stretch.segmentEnd[lead.segment];
    const int* samples = stretch.samples.data() + lead.block * blockLength_;
    for (int i = from; i < to; ++i) {
      TSensorRecord& record = stretch.records[static_cast<size_t>(i)];
      if (record.blocks > 0) {
        bank_.AdvanceBankVectors(samples, record.blocks, v0, v1, record.narrow);
        samples += record.blocks * blockLength_;
        blocks += record.blocks;
      }
      std::copy(bank_.Power() + b0, bank_.Power() + b1, record.power + b0);
    }
    last = &stretch.records[static_cast<size_t>(to - 1)];
  }
  const bool frameEnd = last && last->row < 0;
  for (int p = first; p < end && last; ++p) {
    TBankPart& part = parts_[static_cast<size_t>(p)];
    part.block += blocks;
    ++part.segment;
    if (frameEnd) {
      part.frame = part.frames.load();
      part.frameRecord = last;
      part.frameStretch = part.stretch;
      part.frames.store(part.frame + 1);
    }
  }
  if (frameEnd) work_.Wake();
  // Nothing of the stretch is read once every part has counted it: the slot may be read again at once.
  for (int p = first; p < end; ++p) {
    TBankPart& part = parts_[static_cast<size_t>(p)];
    if (part.segment < stretch.segmentEnd.size()) continue;
    // Done with the stretch. Where it ends with a frame's end, the part counts only once it has followed
    // that frame's tuning, which reads the frame's record: until then the stretch's slot may not be read
    // again. The last stretch's frame end leaves nothing to follow but the detune of part 0's record. (A
    // stretch of whole rows ends with a row's record, so this guards the reading's layout rather than
    // happening.)
    if (stretch.last) {
      part.ended = true;
      if (p != 0) part.frame = -1;
    }
    if (part.frame >= 0 && part.frameStretch == part.stretch &&
        part.frameRecord == &stretch.records[static_cast<size_t>(stretch.count - 1)])
      part.owesStretch = true;
    else
      CountBanked(part.stretch);
    if (!part.ended) {
      ++part.stretch;
      part.segment = 0;
      part.block = 0;
    }
  }
}

bool TSensorTeam::InStep() const {
  const TBankPart& a = parts_.front();
  for (const TBankPart& b : parts_)
    if (b.frames.load() != a.frames.load() || b.stretch != a.stretch || b.segment != a.segment ||
        b.block != a.block || b.frame != a.frame || b.frameRecord != a.frameRecord ||
        b.frameStretch != a.frameStretch || b.owesStretch != a.owesStretch || b.ended != a.ended)
      return false;
  return true;
}

template <class KeepOn>
bool TSensorTeam::TryPartsAsOne(TTuningCache& cache, KeepOn keepOn) {
  const int parts = static_cast<int>(parts_.size());
  int held = 0;
  while (held < parts) {
    TBankPart& part = parts_[static_cast<size_t>(held)];
    if (part.held.load() || part.held.exchange(true)) break;
    ++held;
  }
  bool went = false;
  if (held == parts && InStep()) {
    TBankPart& lead = parts_.front();
    while (keepOn()) {
      if (lead.frame >= 0) {
        Follow(0, parts, cache);  // every part has passed the frame's end: they stand together
      } else if (!lead.ended && read_.load() > lead.stretch) {
        BankSegment(0, parts);
      } else {
        break;
      }
      went = true;
    }
  }
  for (int p = 0; p < held; ++p) parts_[static_cast<size_t>(p)].held.store(false);
  return went;
}

bool TSensorTeam::TryPartsAlone(TTuningCache& cache, bool& waitsForRead) {
  return TryPartsAsOne(cache, [] { return true; }) || TryParts(-1, true, cache, waitsForRead);
}

void TSensorTeam::CountBanked(long index) {
  TStretch& stretch = Slot(index);
  if (stretch.banked.fetch_add(1) + 1 < static_cast<int>(parts_.size())) return;
  // Once banked, the stretch is the calling thread's, which may decide it and free its slot at once.
  const bool last = stretch.last;
  if (const TSensorTeamSizeHook hook = gSizeHook.load(); hook && team_ > 0)
    if (const int working = hook(index); working >= 0) SetWorking(working);
  banked_.store(index + 1);
  WakeCaller();
  fillWait_.Wake();
  if (last) {
    finished_.store(true);
    Publish();
  }
}

bool TSensorTeam::TryRead() {
  // The stretches read, then whether the last is among them: the other way round, a thread that looked
  // while the last was being read would claim a stretch past it and ask a failed source again.
  const long next = read_.load();
  if (readEnded_.load()) return false;
  long expected = next - 1;
  if (next - decided_.load() >= kStretches || readClaim_.load() != expected ||
      !readClaim_.compare_exchange_strong(expected, next))
    return false;
  ReadNext(next);
  return true;
}

void TSensorTeam::ReadNext(long index) {
  TStretch& to = Slot(index);
  Read(to, Slot(index - 1), index);
  if (to.last) readEnded_.store(true);
  read_.store(index + 1);
  Publish();
}

bool TSensorTeam::TryFill(TSensorFilterStage& filter, long from, long to) {
  for (long index = from; index < to; ++index) {
    TStretch& stretch = Slot(index);
    const uint64_t start = FillStart(index);
    for (;;) {
      uint64_t next = stretch.nextFill.load();
      if ((next & ~0xFFFFFFFFull) != start) break;  // the slot holds another stretch
      const int i = static_cast<int>(next & 0xFFFFFFFFull);
      // This stretch's count while nextFill holds what was loaded: the reading marks the slot first.
      const int count = stretch.fillCount.load();
      if (i >= count) break;
      const int claimed = std::min(kFillClaim, count - i);
      if (!stretch.nextFill.compare_exchange_strong(next, next + static_cast<uint64_t>(claimed))) continue;
      filter.Fill(stretch.records.data() + i, claimed);
      if (stretch.filled.fetch_add(claimed) + claimed == count) WakeCaller();
      return true;
    }
  }
  return false;
}

void TSensorTeam::Member(int member) {
  // For the thread's whole life: the bank's and the filter's own scopes then find the mode set, and skip
  // setting the control word back and forth several times a frame.
  const TFlushDenormals flush;
  // Made when the thread first filters: one that rests all along, or banks alone, needs none (a filter
  // stage is a whole detector, some milliseconds to set up).
  std::unique_ptr<TSensorFilterStage> filter;
  auto tryFill = [&] {
    if (decided_.load() >= banked_.load()) return false;
    if (!filter) filter = std::make_unique<TSensorFilterStage>(options_);
    return TryFill(*filter, decided_.load(), banked_.load());
  };
  TTuningCache cache{-1, startTuning_};
  const bool banks = member < static_cast<int>(parts_.size());
  bool awake = false;  // as its part's ownerAwake
  long switches = InvoluntarySwitches();
  try {
    for (unsigned step = 1;; ++step) {
      if (cancelled_.load()) return;
      if (member >= working_.load()) {
        // Resting: its part is anyone's; it comes back when called or leaves at the end.
        if (awake) parts_[static_cast<size_t>(member)].ownerAwake.store(awake = false);
        CountLostCores(switches);
        restWait_.Wait([&] { return member < working_.load() || cancelled_.load() || finished_.load(); });
        switches = InvoluntarySwitches();
        if (finished_.load()) return;
        continue;
      }
      if (banks && !awake) parts_[static_cast<size_t>(member)].ownerAwake.store(awake = true);
      if (step % kStepsPerCount == 0) CountLostCores(switches);
      const unsigned long seen = banks ? Progress() : StretchProgress();
      // The bank's threads keep to the bank while it runs: a record to filter takes longer than the wait
      // for the next frame, and their parts would wait for it.
      bool waitsForRead = false;
      // The one team thread working takes the parts on as one, as long as it stays alone; then part by part.
      // It counts its lost cores as it goes: with the calling thread asleep until a stretch is banked, and the
      // stretches read for it, nobody else steers, and a thread called back on a machine with no core to
      // spare had kept the bank while it got a fifth of a core (ten minutes of method 3 in 1-2 s, against
      // 0.45-0.6 s on one worker).
      auto alone = [&] { return working_.load() == 1 && !cancelled_.load(); };
      auto countingAlone = [&] {
        if (++step % kStepsPerCount == 0) CountLostCores(switches);
        return alone();
      };
      if (member == 0 && alone() && TryPartsAsOne(cache, countingAlone)) continue;
      if (banks && TryParts(member, false, cache, waitsForRead)) continue;
      if ((!banks || waitsForRead || finished_.load()) &&
          (TryRead() || tryFill()))
        continue;
      if (finished_.load()) return;
      auto moved = [&] { return Progress() != seen || cancelled_.load(); };
      if (!banks) {
        fillWait_.Wait([&] { return StretchProgress() != seen || cancelled_.load(); });
        continue;
      }
      // Nothing moved for a while: whatever part holds the bank up is taken over, if nobody holds it; then
      // the next stretch is read, if it can be; then the thread waits on, sleeping once it has spun. A part
      // waiting for a stretch may have been seen only by threads that held it in passing, while its own
      // thread found it held: unless every thread tries to read before it sleeps, nobody may read it.
      if (!work_.SpinFor(moved, kTakeOverAfter) && !TryParts(member, true, cache, waitsForRead) && !TryRead())
        work_.Wait(moved);
    }
  } catch (...) {
    Fail(std::current_exception());
  }
}

void TSensorTeam::Run(TSensorDecisionStage& decisions) {
  TSensorFilterStage& filter = callerFilter_;
  TTuningCache cache{-1, startTuning_};
  for (long index = 0;; ++index) {
    TStretch& stretch = Slot(index);
    while (banked_.load() <= index) {
      ThrowIfFailed();
      if (working_.load() == 0) {
        // Alone, with no team or every thread of it resting: bank the stretch (reading the next as it
        // ends), counting the cores lost meanwhile, which tell whether the team may come back.
        const TFlushDenormals flush;
        long switches = InvoluntarySwitches();
        for (unsigned step = 1; banked_.load() <= index && working_.load() == 0 && !failed_.load(); ++step) {
          bool waitsForRead = false;
          if (!TryPartsAlone(cache, waitsForRead)) TryRead();
          if (step % kStepsPerCount == 0) CountLostCores(switches);
        }
        CountLostCores(switches);
      } else {
        // The bank is left to the team: a part that moves from core to core takes its bands' state and
        // coefficients along. This thread fills its stretch with the team, then decides it. While it waits
        // for the bank, it reads the next stretch, if one may be read, so that the banking threads keep to
        // the bank.
        if (TryRead()) continue;
        callerWait_.Wait([&] { return banked_.load() > index || failed_.load() || working_.load() == 0; });
      }
    }
    ThrowIfFailed();
    while (TryFill(filter, index, index + 1)) {
    }
    callerWait_.Wait([&] { return stretch.filled.load() == stretch.count || failed_.load(); });
    ThrowIfFailed();
    for (int i = 0; i < stretch.count; ++i) decisions.Take(stretch.records[static_cast<size_t>(i)]);
    if (stretch.failure) std::rethrow_exception(stretch.failure);
    if (stretch.last) return;
    decided_.store(index + 1);
    Publish();
  }
}

}  // namespace

int SensorWorkers(const TAnalysisGrid& grid) {
  if (AnalysisWorkersForced()) return AnalysisWorkers();
  // Past parts of one cache line each and a thread to filter the bank gains nothing, and past five workers
  // it gains less than the CPU time they burn: on an idle machine five took ten minutes in 0.21-0.28 s at
  // 0.8-0.9 s of CPU time, eight in 0.18-0.20 s at 1.35-1.5 s; a team of eight either kept them all, at two
  // and a half times one worker's CPU time on the whole road, or rested down to one or two and lost the pace.
  const int vectors = (kBandCount + 7) / 8;
  const int useful = std::min((vectors + 1) / 2 + 2, kMostDefaultWorkers);
  const long seconds = (static_cast<long>(grid.to) - grid.from) / AnalysisRate;
  return std::clamp(std::min<long>({AnalysisWorkers(), useful, seconds / kSecondsPerWorker}), 1L, 64L);
}

void SetSensorTeamSizeHook(TSensorTeamSizeHook hook) { gSizeHook.store(hook); }

TSensorTeamReport LastSensorTeamReport() {
  std::lock_guard<std::mutex> hold(gReportLock);
  return gReport;
}

void RunDetectorKV107(IAnalysisSamples& samples, const TAnalysisGrid& grid, const TSensorAnalysisOptions& options,
                      const TRowLevelsSink& rowLevels, const TNoteEventSink& addEvent) {
  TSensorDecisionStage decisions(grid, options, rowLevels, addEvent);
  TSensorTeam team(samples, grid, options, SensorWorkers(grid), !AnalysisWorkersForced());
  team.Run(decisions);
}

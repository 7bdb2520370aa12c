#include "recognition/SensorStages.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <exception>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <vector>

#include "recognition/AnalysisWorkers.h"
#include "recognition/FlushDenormals.h"
#include "recognition/TeamWait.h"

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
// A thread with nothing to do spins this long before it sleeps: the work of a frame's end comes within
// microseconds, unless a thread has lost its core.
constexpr std::chrono::microseconds kSpin{50};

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
};

// The segment open to the bank: written by the thread that ended the segment before, read by the threads
// that claim its parts.
struct TSegment {
  long number = 0;
  TStretch* stretch = nullptr;
  int first = 0, end = 0;  // its records
  long block = 0;          // its first block, counted in the stretch's samples
  bool retune = false;     // the tuning moved at the frame's end before: each part first retunes its bands
};

// The last segment of which a part was claimed; apart, as every thread claims.
struct alignas(64) TPartClaim {
  std::atomic<long> segment{-1};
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

// The analysis on a team. The bank's lane vectors are cut into parts, one per banking thread; a part of a
// segment (a frame, or what of it lies in one stretch) is claimed by whichever banking thread comes first,
// each trying its own part first, so a thread that has lost its core holds up no one but the part it
// holds. The thread that ends a segment's last part ends the frame (the tuning) and opens the next segment.
// The team's other threads read stretches ahead and filter the banked ones, as the banking threads do
// only while the bank waits or once it is done. The calling thread reads and fills its stretch with them
// and decides it; alone, it does all of it.
class TSensorTeam {
public:
  // workers: the analysis's; `workers - 1` threads (at most one per lane vector of the bank) besides the
  // calling thread, which with one worker does everything itself.
  TSensorTeam(IAnalysisSamples& samples, const TAnalysisGrid& grid, const TSensorAnalysisOptions& options, int workers);
  // Cancels what is running and joins the team's threads.
  ~TSensorTeam();
  TSensorTeam(const TSensorTeam&) = delete;
  TSensorTeam& operator=(const TSensorTeam&) = delete;

  // The analysis: the decisions, the sinks and the progress on the calling thread. A failing read is
  // rethrown after the records before it; an exception of the decisions (a cancel, a failing sink) leaves.
  void Run(TSensorDecisionStage& decisions);

private:
  void Member(int member);
  // Claims and runs a part of the open segment, `own` (-1: none) first.
  bool TryPart(int own);
  void RunPart(int part);
  void EndSegment();
  void EndPrePass(bool tuned);
  // The stretch's first segment; false when it has no record.
  bool Begin(TStretch& stretch);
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
  void Fail(std::exception_ptr failure);
  void ThrowIfFailed();
  TStretch& Slot(long index) { return stretches_[static_cast<size_t>(index % kStretches)]; }

  IAnalysisSamples& samples_;
  const TAnalysisGrid& grid_;
  TRealTimeKV107 bank_;  // shared: each part advances and retunes its own vectors
  const int blockLength_;
  const int frameBlocks_;
  int parts_ = 1;
  int partVectors_ = 1;  // lane vectors of a part
  std::vector<TPartClaim> claims_;
  std::vector<std::unique_ptr<TSensorFilterStage>> filters_;  // per team thread; the calling thread's last
  std::vector<TStretch> stretches_;

  // The reading: the next row, the blocks fed so far and those left to the frame's end. Touched by the
  // thread that has claimed the next read, or that ends a segment.
  int row_ = 0;
  long fed_ = 0;
  long frameLeft_ = 0;

  // Of the thread that ends a segment.
  bool prePass_ = false;
  long bankIndex_ = 0;  // the stretch being banked

  // What a thread that waits for work reads first, on one cache line: the thread that opens a segment writes
  // it all, and each of the others then fetches it once.
  alignas(64) std::atomic<unsigned long> epoch_{0};  // raised whenever there is new work or an end
  std::atomic<long> open_{0};                        // the open segment
  TSegment segment_;
  alignas(64) std::atomic<int> done_{0};   // parts of it done
  alignas(64) std::atomic<long> read_{0};  // stretches read
  std::atomic<long> readClaim_{0};         // the last stretch claimed for reading
  std::atomic<bool> readEnded_{false};     // the last stretch is read
  std::atomic<bool> mainPass_{false};      // past the tuning pre-pass: stretches may be read ahead
  alignas(64) std::atomic<long> banked_{0};
  alignas(64) std::atomic<long> decided_{0};
  std::atomic<bool> bankWaits_{false};               // the bank waits for a stretch to be read
  std::atomic<bool> finished_{false};                // every stretch is banked
  std::atomic<bool> cancelled_{false};
  std::atomic<bool> failed_{false};
  std::mutex failureLock_;
  std::exception_ptr failure_;
  TTeamWait work_{kSpin};        // the team's threads, for the epoch
  TTeamWait callerWait_{kSpin};  // the calling thread, for its stretch
  std::vector<std::thread> threads_;
};

TSensorTeam::TSensorTeam(IAnalysisSamples& samples, const TAnalysisGrid& grid, const TSensorAnalysisOptions& options,
                         int workers)
    : samples_(samples),
      grid_(grid),
      bank_(AnalysisRate, kA4Band, kBandCount),
      blockLength_(bank_.Blocks().BlockLength()),
      frameBlocks_(bank_.FrameLength() / blockLength_),
      stretches_(static_cast<size_t>(kStretches)) {
  if (bank_.FrameLength() % blockLength_ != 0) throw std::logic_error("Кадр детектора не из целых блоков");
  // The bank detector only follows the tuning: of the settings, the bandwidth and the tuning concern it.
  ConfigureSensorAnalysis(bank_, options);
  bank_.ApplyPostedSettings();  // the first blocks use the bandwidth just set
  const int team = workers > 1 ? std::min(workers - 1, 16) : 0;
  const int vectors = bank_.Blocks().VectorCount();
  partVectors_ = PartVectors(team, vectors);
  parts_ = (vectors + partVectors_ - 1) / partVectors_;
  claims_ = std::vector<TPartClaim>(static_cast<size_t>(parts_));
  for (int m = 0; m < team + 1; ++m) filters_.push_back(std::make_unique<TSensorFilterStage>(options));

  prePass_ = options.autoTune;
  if (prePass_) bank_.TuningCountdown = bank_.SampleRate() * 2 / bank_.FrameLength();
  Restart();
  Read(Slot(0), Slot(0), 0);
  if (prePass_) {
    if (!Begin(Slot(0))) EndPrePass(false);
  } else {
    EndPrePass(false);
  }

  threads_.reserve(static_cast<size_t>(team));
  for (int m = 0; m < team; ++m) {
    try {
      threads_.emplace_back(&TSensorTeam::Member, this, m);
    } catch (const std::system_error&) {
      break;  // the others take the parts of the missing ones
    }
  }
}

TSensorTeam::~TSensorTeam() {
  cancelled_.store(true);
  Publish();
  for (std::thread& t : threads_) t.join();
}

void TSensorTeam::Restart() {
  row_ = 0;
  fed_ = 0;
  frameLeft_ = frameBlocks_;
}

void TSensorTeam::Publish() {
  epoch_.fetch_add(1);
  work_.Wake();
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
  to.filled.store(0);
  to.fillCount.store(to.count);
  to.nextFill.store(FillStart(number));
}

bool TSensorTeam::Begin(TStretch& stretch) {
  if (stretch.count == 0) return false;
  segment_.stretch = &stretch;
  segment_.first = 0;
  segment_.end = stretch.segmentEnd.front();
  segment_.block = 0;
  return true;
}

// The detector has learnt the tuning, plain, from up to two seconds of frames in which it tuned (the whole
// selection when it has fewer): it forgets the signal but keeps what it learnt, and the analysis begins. A
// read that failed before that ends the analysis with no record. Without the pre-pass, the analysis begins.
void TSensorTeam::EndPrePass(bool tuned) {
  TStretch& stretch = Slot(0);
  if (prePass_ && !tuned && stretch.failure) {
    stretch.count = 0;
    stretch.fillCount.store(0);
  } else if (prePass_) {
    bank_.ClearState();
    Restart();
    stretch.samples.clear();
    stretch.blocks = 0;
    Read(stretch, stretch, 0);
  }
  prePass_ = false;
  bankIndex_ = 0;
  read_.store(1);
  readClaim_.store(0);
  readEnded_.store(stretch.last);
  mainPass_.store(true);
  if (!Begin(stretch)) {
    banked_.store(1);
    finished_.store(true);
  }
}

bool TSensorTeam::TryPart(int own) {
  if (finished_.load()) return false;
  const long segment = open_.load();
  for (int k = 0; k < parts_; ++k) {
    const int part = own < 0 ? k : (own + k) % parts_;
    std::atomic<long>& claim = claims_[static_cast<size_t>(part)].segment;
    long expected = segment - 1;
    if (claim.load() == expected && claim.compare_exchange_strong(expected, segment)) {
      RunPart(part);
      return true;
    }
  }
  return false;
}

void TSensorTeam::RunPart(int part) {
  // Claimed: the segment stays open until this part is done.
  const TSegment segment = segment_;
  const int vectors = bank_.Blocks().VectorCount();
  const int v0 = std::min(part * partVectors_, vectors), v1 = std::min(v0 + partVectors_, vectors);
  const int b0 = v0 * 8, b1 = std::min(v1 * 8, kBandCount);
  if (segment.retune) bank_.RetuneVectors(v0, v1);
  const int* samples = segment.stretch->samples.data() + segment.block * blockLength_;
  for (int i = segment.first; i < segment.end; ++i) {
    TSensorRecord& record = segment.stretch->records[static_cast<size_t>(i)];
    if (record.blocks > 0) {
      bank_.AdvanceBankVectors(samples, record.blocks, v0, v1, record.narrow);
      samples += record.blocks * blockLength_;
    }
    std::copy(bank_.Power() + b0, bank_.Power() + b1, record.power + b0);
  }
  if (done_.fetch_add(1) + 1 == parts_) EndSegment();
}

// On the thread that did a segment's last part; the others wait for the next segment or do other work.
void TSensorTeam::EndSegment() {
  try {
    const TSegment segment = segment_;
    TStretch& stretch = *segment.stretch;
    TSensorRecord& last = stretch.records[static_cast<size_t>(segment.end - 1)];
    bool retune = false;
    if (last.row < 0) {
      retune = bank_.EndBankFrame();
      last.detune = bank_.Detune();
    }
    done_.store(0);
    const bool stretchEnds = segment.end == stretch.count;
    const bool tuned = last.row < 0 && bank_.TuningCountdown == 0;
    if (prePass_ && (tuned || (stretchEnds && stretch.last))) {
      EndPrePass(tuned);
      if (finished_.load()) {
        Publish();
        WakeCaller();
        return;
      }
    } else if (prePass_ && stretchEnds) {
      Read(stretch, stretch, 0);
      if (!Begin(stretch)) EndPrePass(false);
      if (finished_.load()) {
        Publish();
        WakeCaller();
        return;
      }
    } else if (stretchEnds) {
      // Once banked, the stretch is the calling thread's, which may decide it and free its slot at once.
      const bool lastStretch = stretch.last;
      banked_.store(bankIndex_ + 1);
      WakeCaller();
      if (lastStretch) {
        finished_.store(true);
        Publish();
        return;
      }
      // The next stretch: read ahead, or read now (by another thread that claimed it, or by this one).
      // Meanwhile the bank's other threads read and filter too.
      const long next = ++bankIndex_;
      for (;;) {
        if (read_.load() > next) break;
        if (TryRead()) continue;
        bankWaits_.store(true);
        Publish();
        work_.Wait([&] {
          return read_.load() > next || (readClaim_.load() < next && next - decided_.load() < kStretches) ||
                 cancelled_.load();
        });
        bankWaits_.store(false);
        if (cancelled_.load()) return;
      }
      if (!Begin(Slot(next))) {
        banked_.store(next + 1);
        finished_.store(true);
        Publish();
        WakeCaller();
        return;
      }
    } else {
      const int first = segment.end;
      segment_.first = first;
      segment_.end = *std::upper_bound(stretch.segmentEnd.begin(), stretch.segmentEnd.end(), first);
      segment_.block = segment.block;
      for (int i = segment.first; i < segment.end; ++i)
        segment_.block += stretch.records[static_cast<size_t>(i)].blocks;
    }
    segment_.retune = retune;
    segment_.number = segment.number + 1;
    open_.store(segment.number + 1);
    Publish();
  } catch (...) {
    Fail(std::current_exception());
  }
}

bool TSensorTeam::TryRead() {
  if (!mainPass_.load() || readEnded_.load()) return false;
  const long next = read_.load();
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
  TSensorFilterStage& filter = *filters_[static_cast<size_t>(member)];
  try {
    for (;;) {
      const unsigned long epoch = epoch_.load();
      if (cancelled_.load()) return;
      // The bank's threads keep to the bank while it runs: a record to filter takes longer than the wait
      // for the next frame, and their parts would wait for it.
      const bool banks = member < parts_;
      if (banks && TryPart(member)) continue;
      if ((!banks || bankWaits_.load() || finished_.load()) &&
          (TryRead() || TryFill(filter, decided_.load(), banked_.load())))
        continue;
      if (finished_.load()) return;
      work_.Wait([&] { return epoch_.load() != epoch || cancelled_.load(); });
    }
  } catch (...) {
    Fail(std::current_exception());
  }
}

void TSensorTeam::Run(TSensorDecisionStage& decisions) {
  TSensorFilterStage& filter = *filters_.back();
  for (long index = 0;; ++index) {
    TStretch& stretch = Slot(index);
    if (threads_.empty()) {
      // Alone: bank the stretch (reading the next as it ends), then fill it.
      while (banked_.load() <= index) {
        ThrowIfFailed();
        if (!TryPart(-1)) TryRead();
      }
    } else {
      // The bank is left to the team: a part that moves from core to core takes its bands' state and
      // coefficients along. This thread fills its stretch with the team, then decides it.
      callerWait_.Wait([&] { return banked_.load() > index || failed_.load(); });
      ThrowIfFailed();
    }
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

void RunDetectorKV107(IAnalysisSamples& samples, const TAnalysisGrid& grid, const TSensorAnalysisOptions& options,
                      const TRowLevelsSink& rowLevels, const TNoteEventSink& addEvent) {
  TSensorDecisionStage decisions(grid, options, rowLevels, addEvent);
  TSensorTeam team(samples, grid, options, AnalysisWorkers());
  team.Run(decisions);
}

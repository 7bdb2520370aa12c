// Method 3 on a team of threads: whatever the number of workers, its rows and events are those of one
// detector fed sample by sample, the tuning pre-pass included; a cancel, a failing source or a failing sink
// ends it the same way on one thread or many.
#include "recognition/AnalysisWorkers.h"
#include "recognition/DetectorAnalysis.h"
#include "recognition/SensorStages.h"
#include "tests/recognition/ResonatorTestAudio.h"

#include <gtest/gtest.h>

#include <atomic>
#include <numeric>
#include <stdexcept>
#include <tuple>
#include <vector>

namespace {

using namespace resotest;

using TEvent = std::tuple<int, int, int16_t>;  // row, band, level

struct TStagesResult {
  std::vector<std::vector<int16_t>> rows;
  std::vector<TEvent> events;
  int tuningLeft = 0;  // the pre-pass's countdown at its end: above 0 when it ran out of selection
};

// The detector fed one sample at a time, as method 3 ran on one core before it had stages: the pre-pass
// on the plain detector until two seconds of frames have tuned, then every row, its events the bands that
// sounded after every frame that ended in it and at its end.
TStagesResult FedSampleBySample(IAnalysisSamples& samples, const TAnalysisGrid& grid, const TSensorAnalysisOptions& o) {
  TRealTimeKV107 detector(kRate, kA4, kBands);
  ConfigureSensorAnalysis(detector, o);
  TStagesResult r;
  std::vector<int> row;
  auto readRow = [&](int i) {
    row.resize(static_cast<size_t>(grid.RowStart(i + 1) - grid.RowStart(i)));
    samples.ReadInto(row.data(), grid.RowStart(i), static_cast<int>(row.size()));
  };
  if (o.autoTune) {
    detector.SetHarmonicFilter(false);
    detector.SetBandGainsOn(false);
    detector.SetMono(false);
    detector.TuningCountdown = 200;
    for (int i = 0; i < grid.rows && detector.TuningCountdown != 0; ++i) {
      readRow(i);
      for (int s : row) {
        detector.ProcessSample(s);
        if (detector.TuningCountdown == 0) break;
      }
    }
    detector.ClearState();
    r.tuningLeft = detector.TuningCountdown;
    detector.SetHarmonicFilter(!o.mono && o.harmonicFilter);
    detector.SetMono(o.mono);
  }
  std::vector<bool> armed(kBands, true);
  struct THandler : INoteHandler {
    const INoteDetector* d;
    std::vector<bool>* armed;
    void AttachDetector(INoteDetector*) override {}
    void OnFrame() override {
      for (int b = 0; b < kBands; ++b)
        if (!d->Sounding()[b]) (*armed)[b] = false;
    }
  } handler;
  handler.d = &detector;
  handler.armed = &armed;
  detector.SetHandler(&handler);
  for (int i = 0; i < grid.rows; ++i) {
    readRow(i);
    for (int s : row) detector.ProcessSample(s);
    for (int b = 0; b < kBands; ++b) {
      if (detector.Sounding()[b] && armed[b] && detector.Levels()[b] > 1e-10f)
        r.events.emplace_back(i, b, DetectorLevel(detector.Levels()[b]));
      armed[b] = true;
    }
    std::vector<int16_t> levels(kBands);
    for (int b = 0; b < kBands; ++b) levels[b] = DetectorLevel(detector.Power()[b]);
    r.rows.push_back(levels);
  }
  detector.SetHandler(nullptr);
  return r;
}

TStagesResult Analyzed(IAnalysisSamples& samples, const TAnalysisGrid& grid, const TSensorAnalysisOptions& o) {
  TStagesResult r;
  r.rows.assign(grid.rows, std::vector<int16_t>(kBands, -32000));
  RunDetectorKV107(
      samples, grid, o, [&](int row) { return r.rows[row].data(); },
      [&](int row, int band, int16_t level) { r.events.emplace_back(row, band, level); });
  return r;
}

// Chords, a tone a third of a semitone sharp that moves the tuning, and a stretch clipped at -32768, whose
// blocks the bank sums in 64 bits.
std::vector<int> Material() {
  const std::vector<short> piano = Piano(
      {{48, 0.2, 0.8}, {55, 0.5, 0.9}, {64, 0.5, 1.2}, {60, 1.4, 0.3}, {60, 1.75, 0.3}, {31, 1.9, 0.8}, {72, 2.1, 0.6}});
  const std::vector<short> sharp = Sox("synth 1.5 sine " + std::to_string(BandFrequency(50.35)) + " vol 0.3");
  std::vector<int> audio(piano.begin(), piano.end());
  for (size_t i = 0; i < sharp.size() && i < audio.size(); ++i) audio[i] += sharp[i];
  for (size_t i = kRate * 2; i < kRate * 2 + 3000; ++i) audio[i] = (i / 37) % 2 ? 32767 : -32768;
  return audio;
}

struct TTeamCase {
  const char* name;
  TSensorAnalysisOptions options;
  int timeTick;
  int from;
  int to;         // -1: the end
  size_t events;  // at least
  bool prePassReadsAll = false;
};

// The team reads the rows in stretches of some 8000 samples and meets at every frame's end; the cases take
// rows that end inside and at blocks and frames, rows longer than a stretch, and a selection shorter than
// the tuning pre-pass.
TEST(SensorStages, EveryNumberOfWorkersGivesTheDetectorFedSampleBySample) {
  TMemorySamples samples(Material());
  const TTeamCase cases[] = {
      {"default", {true, true, false}, 10, 0, -1, 100},
      {"default, 7 ms from 777", {true, true, false}, 7, 777, -1, 100},
      {"one voice", {true, true, true}, 10, 333, -1, 100},
      {"untuned, no harmonic filter, 23 ms", {false, false, false}, 23, 0, -1, 100},
      {"rows of 450 ms", {true, true, false}, 450, 0, -1, 5},
      {"1.8 s: the pre-pass reads it all", {true, true, false}, 10, kRate / 5, kRate * 2, 100, true},
      // Rows of 1 ms, many to a frame and to a stretch's end; a selection of one row.
      {"1 ms rows", {true, true, false}, 1, kRate / 2, kRate * 3, 100, false},
      {"one row", {true, true, false}, 10, 5000, 5220, 0, true},
  };
  for (const TTeamCase& c : cases) {
    TAnalysisGrid grid;
    ASSERT_TRUE(MakeAnalysisGrid(c.timeTick, c.from, c.to, samples.GetLength(), grid));
    const TStagesResult expected = FedSampleBySample(samples, grid, c.options);
    ASSERT_GE(expected.events.size(), c.events) << c.name;
    if (c.options.autoTune) {
      ASSERT_EQ(expected.tuningLeft > 0, c.prePassReadsAll) << c.name;
    }
    // One thread; a team of one, two, four and seven beside the calling thread; one per lane vector.
    for (int workers : {1, 2, 3, 5, 8, 12}) {
      SetAnalysisWorkers(workers);
      AnalysisProgressCount = 0;
      const TStagesResult got = Analyzed(samples, grid, c.options);
      EXPECT_EQ(AnalysisProgressCount.load(), (grid.rows + grid.rowsPerTick - 1) / grid.rowsPerTick);
      ASSERT_EQ(got.rows.size(), expected.rows.size());
      for (int row = 0; row < grid.rows; ++row)
        ASSERT_EQ(got.rows[row], expected.rows[row]) << c.name << ", " << workers << " workers, row " << row;
      EXPECT_EQ(got.events, expected.events) << c.name << ", " << workers << " workers";
    }
  }
  SetAnalysisWorkers(0);
}

// A team whose threads rest and come back while it runs (as it does when other programs take the cores)
// gives the same rows and events: the parts of the resting threads are anyone's, taken in passing.
TEST(SensorStages, ThreadsThatRestAndComeBackChangeNoResult) {
  TMemorySamples samples(Material());
  const TTeamCase cases[] = {
      {"default", {true, true, false}, 10, 0, -1, 100},
      {"1 ms rows", {true, true, false}, 1, kRate / 2, kRate * 3, 100, false},
      {"untuned, no harmonic filter, 23 ms", {false, false, false}, 23, 0, -1, 100},
  };
  // The threads that work from each stretch on, in turn: one, all, none (the calling thread banks), some.
  static constexpr int kWorking[] = {1, 7, 0, 3, 1, 5, 0, 2, 6, 4, -1, 7};
  SetSensorTeamSizeHook([](long stretch) { return kWorking[stretch % std::size(kWorking)]; });
  for (const TTeamCase& c : cases) {
    TAnalysisGrid grid;
    ASSERT_TRUE(MakeAnalysisGrid(c.timeTick, c.from, c.to, samples.GetLength(), grid));
    const TStagesResult expected = FedSampleBySample(samples, grid, c.options);
    ASSERT_GE(expected.events.size(), c.events) << c.name;
    for (int workers : {3, 5, 8}) {
      SetAnalysisWorkers(workers);
      const TStagesResult got = Analyzed(samples, grid, c.options);
      ASSERT_EQ(got.rows, expected.rows) << c.name << ", " << workers << " workers";
      EXPECT_EQ(got.events, expected.events) << c.name << ", " << workers << " workers";
      const TSensorTeamReport report = LastSensorTeamReport();
      EXPECT_EQ(report.workers, workers);
      EXPECT_EQ(report.fewestWorking, workers);  // the hook's changes are not the team's own
    }
  }
  SetSensorTeamSizeHook(nullptr);
  SetAnalysisWorkers(0);
}

// The default team steers its own size from the cores it finds (here with as many threads as the
// machine gives, on a recording long enough for a team): whatever it decides, and whenever, the rows and
// events are those of the detector fed sample by sample.
TEST(SensorStages, TheDefaultTeamSteeringItselfChangesNoResult) {
  SetAnalysisWorkers(0);
  if (AnalysisWorkersForced()) GTEST_SKIP() << "RZ_ANALYSIS_WORKERS forces the size";
  const std::vector<int> piece = Material();
  std::vector<int> audio;
  while (audio.size() < static_cast<size_t>(kRate) * 40) audio.insert(audio.end(), piece.begin(), piece.end());
  TMemorySamples samples(audio);
  TAnalysisGrid grid;
  ASSERT_TRUE(MakeAnalysisGrid(10, 0, -1, samples.GetLength(), grid));
  const TSensorAnalysisOptions options{true, true, false};
  const TStagesResult expected = FedSampleBySample(samples, grid, options);
  for (int run = 0; run < 2; ++run) {
    const TStagesResult got = Analyzed(samples, grid, options);
    ASSERT_EQ(got.rows, expected.rows) << "run " << run;
    EXPECT_EQ(got.events, expected.events) << "run " << run;
    const TSensorTeamReport report = LastSensorTeamReport();
    EXPECT_EQ(report.workers, SensorWorkers(grid));
    EXPECT_LE(report.fewestWorking, report.workers);
  }
}

// By default the team takes the processors available, no more than five (more burn more than they gain),
// none for a few seconds.
TEST(SensorStages, TheDefaultTeamFitsTheWork) {
  SetAnalysisWorkers(0);
  if (AnalysisWorkersForced()) GTEST_SKIP() << "RZ_ANALYSIS_WORKERS forces the size";
  const struct {
    int seconds;
    int most;
  } cases[] = {{1, 1}, {4, 1}, {9, 1}, {10, 2}, {20, 4}, {25, 5}, {600, 5}, {6000, 5}};
  for (const auto& c : cases) {
    TAnalysisGrid grid;
    ASSERT_TRUE(MakeAnalysisGrid(10, 0, -1, c.seconds * kRate, grid));
    EXPECT_EQ(SensorWorkers(grid), std::min(c.most, AnalysisWorkers())) << c.seconds << " s";
  }
  // A forced size is taken whatever the length.
  TAnalysisGrid shortGrid;
  ASSERT_TRUE(MakeAnalysisGrid(10, 0, -1, kRate, shortGrid));
  SetAnalysisWorkers(12);
  EXPECT_EQ(SensorWorkers(shortGrid), 12);
  SetAnalysisWorkers(0);
}

// Samples that fail once the reader passes a point.
class TFailingSamples final : public IAnalysisSamples {
public:
  TFailingSamples(std::vector<int> samples, int failAt) : inner_(std::move(samples)), failAt_(failAt) {}
  int GetLength() const override { return inner_.GetLength(); }
  void ReadInto(int* out, int first, int count) override {
    if (first + count > failAt_) {
      ++failures;
      throw std::runtime_error("read failed");
    }
    inner_.ReadInto(out, first, count);
  }

  std::atomic<int> failures{0};  // reads that failed

private:
  TMemorySamples inner_;
  int failAt_;
};

// Every way an analysis can end early ends it alike on one thread and on teams: the exception reaches the
// caller, the team's threads are stopped, and the rows written are those before the row that failed, the
// row whose tick cancelled included.
TEST(SensorStages, AnAnalysisEndedEarlyEndsAsOnOneThread) {
  const std::vector<int> audio = Material();
  TAnalysisGrid grid;
  ASSERT_TRUE(MakeAnalysisGrid(10, 0, -1, static_cast<int>(audio.size()), grid));
  // The first row whose samples reach past a point: the reading fails there.
  auto rowReaching = [&](int sample) {
    int row = 0;
    while (grid.RowStart(row + 1) <= sample) ++row;
    return row;
  };
  enum TWay { kCancel, kSinkFails, kSourceFails };
  struct TEnd {
    const char* name;
    TWay way;
    bool autoTune;
    int failAt;  // the first sample that cannot be read
    int rowsWritten;
  };
  const TEnd ends[] = {
      {"cancel at the second tick", kCancel, true, 1 << 30, grid.rowsPerTick + 1},
      {"sink fails at row 150", kSinkFails, true, 1 << 30, 150},
      {"source fails, untuned", kSourceFails, false, 40000, rowReaching(40000)},
      // Two seconds of tuned frames end before sample 52000.
      {"source fails after the pre-pass", kSourceFails, true, 52000, rowReaching(52000)},
      {"source fails in the pre-pass", kSourceFails, true, 20000, 0},
  };
  for (const TEnd& end : ends) {
    for (int workers : {1, 2, 3, 8}) {
      SetAnalysisWorkers(workers);
      TFailingSamples samples(audio, end.failAt);
      TSensorAnalysisOptions options;
      options.autoTune = end.autoTune;
      static int checks;
      checks = 0;
      if (end.way == kCancel)
        AnalysisCancelHook = [] {
          if (++checks == 2) throw std::runtime_error("cancelled");
        };
      std::vector<int16_t> row(kBands);
      std::vector<int> written;
      EXPECT_THROW(RunDetectorKV107(
                       samples, grid, options,
                       [&](int i) {
                         if (end.way == kSinkFails && i == 150) throw std::runtime_error("sink failed");
                         written.push_back(i);
                         return row.data();
                       },
                       [](int, int, int16_t) {}),
                   std::runtime_error)
          << end.name << ", " << workers << " workers";
      AnalysisCancelHook = nullptr;
      std::vector<int> expected(static_cast<size_t>(end.rowsWritten));
      std::iota(expected.begin(), expected.end(), 0);
      EXPECT_EQ(written, expected) << end.name << ", " << workers << " workers";
    }
  }
  SetAnalysisWorkers(0);
}

// An analysis ended at a stretch's first row, and at the rows either side: the team reads stretches of 38
// rows here, so a failing read there leaves the last stretch empty, in the analysis and, with autotuning, in
// the pre-pass (which reads past row 300). However it ends, every team writes the rows that one thread
// writes, which are the rows before the end (none when the pre-pass failed), and asks a failed source no
// more often than one thread does.
TEST(SensorStages, AnAnalysisEndedAtAStretchsStartEndsAsOnOneThread) {
  const std::vector<int> audio = Material();
  TAnalysisGrid grid;
  ASSERT_TRUE(MakeAnalysisGrid(10, 0, -1, static_cast<int>(audio.size()), grid));
  struct TEnded {
    std::vector<int> written;
    int failedReads = 0;
  };
  // sinkFailsAt: the row whose sink fails, or -1; failAt: the first sample that cannot be read.
  auto run = [&](int workers, bool autoTune, int sinkFailsAt, int failAt) {
    SetAnalysisWorkers(workers);
    TFailingSamples samples(audio, failAt);
    TSensorAnalysisOptions options;
    options.autoTune = autoTune;
    std::vector<int16_t> row(kBands);
    TEnded ended;
    EXPECT_THROW(RunDetectorKV107(
                     samples, grid, options,
                     [&](int i) {
                       if (i == sinkFailsAt) throw std::runtime_error("sink failed");
                       ended.written.push_back(i);
                       return row.data();
                     },
                     [](int, int, int16_t) {}),
                 std::runtime_error);
    ended.failedReads = samples.failures.load();
    return ended;
  };
  ASSERT_GT(grid.rows, 400);
  for (int end : {37, 38, 39, 379, 380, 381}) {
    const int failAt = grid.RowStart(end) + 1;
    struct TWay {
      const char* name;
      bool autoTune;
      int sinkFailsAt;
      int failAt;
      bool prePassFails;
    };
    for (const TWay& way :
         {TWay{"sink fails", false, end, 1 << 30, false}, TWay{"source fails, untuned", false, -1, failAt, false},
          TWay{"source fails", true, -1, failAt, end < 300}}) {
      const TEnded alone = run(1, way.autoTune, way.sinkFailsAt, way.failAt);
      std::vector<int> expected(way.prePassFails ? 0 : static_cast<size_t>(end));
      std::iota(expected.begin(), expected.end(), 0);
      ASSERT_EQ(alone.written, expected) << way.name << " at row " << end;
      for (int workers : {2, 3, 12}) {
        const TEnded team = run(workers, way.autoTune, way.sinkFailsAt, way.failAt);
        ASSERT_EQ(team.written, alone.written) << way.name << " at row " << end << ", " << workers << " workers";
        EXPECT_EQ(team.failedReads, alone.failedReads)
            << way.name << " at row " << end << ", " << workers << " workers";
      }
    }
  }
  SetAnalysisWorkers(0);
}

}  // namespace

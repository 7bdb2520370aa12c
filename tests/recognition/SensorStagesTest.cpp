// Method 3 in stages: whatever the number of workers, its rows and events are those of one detector fed
// sample by sample, the tuning pre-pass included; a cancel, a failing source or a failing sink ends it the
// same way on one thread or two. And the queue between the stages.
#include "recognition/AnalysisWorkers.h"
#include "recognition/DetectorAnalysis.h"
#include "recognition/SensorStages.h"
#include "recognition/StageQueue.h"
#include "tests/recognition/ResonatorTestAudio.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <tuple>
#include <vector>

namespace {

using namespace resotest;

using TEvent = std::tuple<int, int, int16_t>;  // row, band, level

struct TResult {
  std::vector<std::vector<int16_t>> rows;
  std::vector<TEvent> events;
  bool operator==(const TResult&) const = default;
};

// The detector fed one sample at a time, as method 3 ran on one core before it had stages: the pre-pass
// on the plain detector until two seconds of frames have tuned, then every row, its events the bands that
// sounded after every frame that ended in it and at its end.
TResult FedSampleBySample(IAnalysisSamples& samples, const TAnalysisGrid& grid, const TSensorAnalysisOptions& o) {
  TRealTimeKV107 detector(kRate, kA4, kBands);
  ConfigureSensorAnalysis(detector, o);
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
  TResult r;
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

TResult Analyzed(IAnalysisSamples& samples, const TAnalysisGrid& grid, const TSensorAnalysisOptions& o) {
  TResult r;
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

struct TCase {
  const char* name;
  TSensorAnalysisOptions options;
  int timeTick;
  int from;
};

TEST(SensorStages, EveryNumberOfWorkersGivesTheDetectorFedSampleBySample) {
  TMemorySamples samples(Material());
  const TCase cases[] = {
      {"default", {true, true, false}, 10, 0},
      {"default, 7 ms from 777", {true, true, false}, 7, 777},
      {"one voice", {true, true, true}, 10, 333},
      {"untuned, no harmonic filter, 23 ms", {false, false, false}, 23, 0},
  };
  for (const TCase& c : cases) {
    TAnalysisGrid grid;
    ASSERT_TRUE(MakeAnalysisGrid(c.timeTick, c.from, -1, samples.GetLength(), grid));
    const TResult expected = FedSampleBySample(samples, grid, c.options);
    ASSERT_GT(expected.events.size(), 100u) << c.name;
    for (int workers : {1, 2, 3, 8}) {  // the stages on one, two and three threads
      SetAnalysisWorkers(workers);
      AnalysisProgressCount = 0;
      const TResult got = Analyzed(samples, grid, c.options);
      EXPECT_EQ(AnalysisProgressCount.load(), (grid.rows + grid.rowsPerTick - 1) / grid.rowsPerTick);
      ASSERT_EQ(got.rows.size(), expected.rows.size());
      for (int row = 0; row < grid.rows; ++row)
        ASSERT_EQ(got.rows[row], expected.rows[row]) << c.name << ", " << workers << " workers, row " << row;
      EXPECT_EQ(got.events, expected.events) << c.name << ", " << workers << " workers";
    }
  }
  SetAnalysisWorkers(0);
}

// Samples that fail once the reader passes a point.
class TFailingSamples final : public IAnalysisSamples {
public:
  TFailingSamples(std::vector<int> samples, int failAt) : inner_(std::move(samples)), failAt_(failAt) {}
  int GetLength() const override { return inner_.GetLength(); }
  void ReadInto(int* out, int first, int count) override {
    if (first + count > failAt_) throw std::runtime_error("read failed");
    inner_.ReadInto(out, first, count);
  }

private:
  TMemorySamples inner_;
  int failAt_;
};

// Every way an analysis can end early ends it alike on one, two and three threads: the exception reaches
// the caller, the stages' threads are stopped, and the rows written are the same, ending at the same row.
TEST(SensorStages, AnAnalysisEndedEarlyEndsAsOnOneThread) {
  const std::vector<int> audio = Material();
  TAnalysisGrid grid;
  ASSERT_TRUE(MakeAnalysisGrid(10, 0, -1, static_cast<int>(audio.size()), grid));
  enum { kCancel, kSourceFails, kSinkFails };
  for (int way : {kCancel, kSourceFails, kSinkFails}) {
    std::vector<int> written[3];
    for (int workers : {1, 2, 3}) {
      SetAnalysisWorkers(workers);
      TFailingSamples samples(audio, way == kSourceFails ? 40000 : 1 << 30);
      TSensorAnalysisOptions options;
      options.autoTune = way != kSourceFails;  // the pre-pass would read past the failure first
      static int checks;
      checks = 0;
      if (way == kCancel)
        AnalysisCancelHook = [] {
          if (++checks == 2) throw std::runtime_error("cancelled");
        };
      std::vector<int16_t> row(kBands);
      std::vector<int>& asked = written[workers - 1];
      EXPECT_THROW(RunDetectorKV107(
                       samples, grid, options,
                       [&](int i) {
                         if (way == kSinkFails && i == 150) throw std::runtime_error("sink failed");
                         asked.push_back(i);
                         return row.data();
                       },
                       [](int, int, int16_t) {}),
                   std::runtime_error)
          << way << ", " << workers << " workers";
      AnalysisCancelHook = nullptr;
    }
    EXPECT_EQ(written[0], written[1]) << way;
    EXPECT_EQ(written[0], written[2]) << way;
    EXPECT_FALSE(written[0].empty()) << way;
  }
  SetAnalysisWorkers(0);
}

// The queue hands every record over in order through a ring much smaller than the stream, whichever side
// waits; a producer's failure reaches the consumer after the records before it.
TEST(StageQueue, HandsOverEveryRecordInOrderThenTheFailure) {
  for (int capacity : {1, 4, 64}) {
    TStageQueue<int> queue(capacity);
    constexpr int kRecords = 20000;
    std::thread producer([&] {
      for (int i = 0; i < kRecords; ++i) {
        int* slot = queue.Reserve();
        if (!slot) return;
        *slot = i;
        queue.Publish();
        if (i % 5000 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));  // the consumer sleeps
      }
      queue.Close(std::make_exception_ptr(std::runtime_error("producer failed")));
    });
    int expected = 0;
    bool ordered = true;
    try {
      while (const int* record = queue.Front()) {
        ordered = ordered && *record == expected++;
        if (expected % 7000 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));  // the producer sleeps
        queue.Pop();
      }
      ADD_FAILURE() << "the failure was not rethrown";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "producer failed");
    }
    producer.join();
    EXPECT_TRUE(ordered) << capacity;
    EXPECT_EQ(expected, kRecords) << capacity;
  }
}

// A consumer that gives up wakes a producer waiting for room, whose Reserve then answers null.
TEST(StageQueue, CancelReleasesAProducerWaitingForRoom) {
  TStageQueue<int> queue(2);
  std::atomic<int> published{0};
  std::atomic<bool> released{false};
  std::thread producer([&] {
    while (int* slot = queue.Reserve()) {
      *slot = published.load();
      queue.Publish();
      ++published;
    }
    released = true;
  });
  while (published.load() < 2) std::this_thread::yield();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(published.load(), 2) << "the ring is full";
  EXPECT_FALSE(released.load());
  queue.Cancel();
  producer.join();
  EXPECT_TRUE(released.load());
}

}  // namespace

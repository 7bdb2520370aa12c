// The note network as a live detector (TRealTimeNetwork) in the engine: a rendered piano piece fed as the
// capture thread feeds it, the notes recorded at the times they were played and switched on a delay after
// them, and the feeding never held up by the network.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>
#include <vector>

#include "core/TNotes.h"
#include "recognition/NetworkAnalysis.h"
#include "recognition/RealTimeChoices.h"
#include "recognition/TRealTimeNetwork.h"
#include "recognition/TRealTimeZuzi.h"
#include "recognition/network/NetworkBends.h"
#include "recognition/network/RunNetwork.h"
#include "tests/realtime/RealTimeTestSupport.h"
#include "tests/support/TestSupport.h"

namespace {

// A 16-bit mono file at 22050 Hz (a 44-byte header) made by a script of the tests.
std::vector<short> MadeSamples(const std::string& command, const std::string& wavPath) {
  const rztest::RunResult made = rztest::Run(command + " 2>&1");
  EXPECT_EQ(made.status, 0) << made.output;
  std::ifstream wav(wavPath, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(wav)), {});
  std::vector<short> samples;
  if (bytes.size() > 44) {
    samples.resize((bytes.size() - 44) / 2);
    std::memcpy(samples.data(), bytes.data() + 44, samples.size() * 2);
  }
  return samples;
}

// The piece's samples (16-bit mono at 22050 Hz, after a 44-byte header) and its notes: onset s, MIDI key.
struct TPiece {
  std::vector<short> samples;
  std::vector<std::pair<double, int>> notes;
};

TPiece MakePiece(const rztest::TempDir& dir) {
  TPiece piece;
  const rztest::RunResult made = rztest::Run("/usr/bin/python3 " + rztest::ShellQuote(rztest::SourcePath("tests/app/make_piano_piece.py")) +
                                             " " + rztest::ShellQuote(dir / "piece.mid") + " " +
                                             rztest::ShellQuote(dir / "piece.wav") + " 2>&1");
  EXPECT_EQ(made.status, 0) << made.output;
  std::istringstream lines(made.output);
  double t = 0;
  int key = 0;
  while (lines >> t >> key) piece.notes.push_back({t, key});
  std::ifstream wav(dir / "piece.wav", std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(wav)), {});
  if (bytes.size() > 44) {
    piece.samples.resize((bytes.size() - 44) / 2);
    std::memcpy(piece.samples.data(), bytes.data() + 44, piece.samples.size() * 2);
  }
  return piece;
}

TEST(RealTimeNetwork, NotesAreRecordedAtTheirOnsetsAndSwitchedOnTheDelayAfter) {
  if (!NetworkModelProblem().empty()) GTEST_SKIP() << NetworkModelProblem();
  rztest::TempDir dir;
  const TPiece piece = MakePiece(dir);
  ASSERT_EQ(piece.notes.size(), 7u);
  ASSERT_GT(piece.samples.size(), 3u * 22050);
  for (const int delayMs : {500, 1000}) {
    TSilentPcSpeaker speaker;
    TRealTimeZuziExt engine(22050, 45, &speaker);
    engine.SetNetworkDelay(delayMs);
    ASSERT_TRUE(SetUpRealTimeChoice(engine, kRealTimeNetworkChoice)) << engine.ErrorText();
    auto* network = dynamic_cast<TRealTimeNetwork*>(engine.Detector());
    ASSERT_NE(network, nullptr);
    EXPECT_EQ(network->Delay(), delayMs);
    SetRealTimeRecordingLimits(engine, kRealTimeNetworkChoice, 0);
    engine.StartWithoutInput();
    // The feeding thread of the capture: 10 ms buffers, the piece and then silence, never waiting for the
    // network; the first frame at which each band went on is noted. The recorder's commands are carried
    // out at its frames, so it feeds (silence) until told to stop.
    std::vector<std::vector<long long>> switchedOn(88);
    std::atomic<long long> fed{0};
    std::atomic<bool> stop{false};
    std::thread feeder([&] {
      std::vector<short> buffer(220);
      std::vector<bool> was(88, false);
      long long n = 0;
      while (!stop) {
        for (short& s : buffer) s = n < static_cast<long long>(piece.samples.size()) ? piece.samples[size_t(n)] : 0, ++n;
        const auto before = std::chrono::steady_clock::now();
        network->Process(buffer.data(), static_cast<unsigned>(buffer.size() * 2));
        // The capture's work is its own: no wait for the network (a generous bound for a loaded machine).
        EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(50));
        for (int b = 0; b < 88; ++b)
          if (network->Sounding()[b] != was[size_t(b)]) {
            was[size_t(b)] = network->Sounding()[b];
            if (was[size_t(b)]) switchedOn[size_t(b)].push_back(n);
          }
        fed = n;
        // Every tenth of a second the network is given the time to catch up, as a machine would.
        if (n % 2205 < 220) network->WaitIdle();
      }
    });
    // The recorder's clock counts from the start of the feeding, and so do the recorded times.
    engine.Recorder().StartRecording(false);
    const long long total = static_cast<long long>(piece.samples.size()) + 22050LL * delayMs / 1000 + 11025;
    while (fed < total) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    engine.Recorder().StopRecording();
    stop = true;
    feeder.join();
    network->WaitIdle();
    EXPECT_EQ(network->Behind(), 0.0);
    const long long decided = network->NotesDecided();
    engine.StopWithoutInput();
    TNotes notes;
    engine.MakeNotes(&notes, 1);
    int found = 0;
    for (const auto& note : piece.notes) {
      const double onset = note.first;
      const int key = note.second;
      const bool recorded = std::ranges::any_of(notes.notes, [&](const TNote* n) {
        return ((n->key + 24) & 0xFF) == key && std::abs(n->StartTime() / 22050.0 - onset) < 0.04;
      });
      if (!recorded) continue;
      ++found;
      // Its band went on the delay after it began.
      const bool onTime = std::ranges::any_of(switchedOn[size_t(key - 21)], [&](long long at) {
        return at / 22050.0 - onset > delayMs / 1000.0 - 0.1 && at / 22050.0 - onset < delayMs / 1000.0 + 0.15;
      });
      EXPECT_TRUE(onTime) << "key " << key << " at " << onset << ", delay " << delayMs;
    }
    // A second's delay hears every note; half a second most.
    EXPECT_GE(found, delayMs >= 1000 ? 7 : 5) << "delay " << delayMs;
    EXPECT_GE(decided, found);
  }
}

// The samples through the network's detector on the engine, fed on this thread in 10 ms buffers with
// the network given its time every tenth of a second, and the recording's notes as the dialog makes them.
void RecordLive(TRealTimeZuziExt& engine, const std::vector<short>& samples, int delayMs, TNotes& notes) {
  ASSERT_TRUE(SetUpRealTimeChoice(engine, kRealTimeNetworkChoice)) << engine.ErrorText();
  auto* network = dynamic_cast<TRealTimeNetwork*>(engine.Detector());
  ASSERT_NE(network, nullptr);
  SetRealTimeRecordingLimits(engine, kRealTimeNetworkChoice, 0);
  engine.Recorder().SampleClock = 0;
  engine.Recorder().StartRecording(false);
  engine.StartWithoutInput();
  const long long total = static_cast<long long>(samples.size()) + 22050LL * delayMs / 1000 + 11025;
  std::vector<short> buffer(220);
  for (long long n = 0; n < total;) {
    for (short& s : buffer) s = n < static_cast<long long>(samples.size()) ? samples[size_t(n)] : 0, ++n;
    network->Process(buffer.data(), static_cast<unsigned>(buffer.size() * 2));
    if (n % 2205 < 220) network->WaitIdle();
  }
  engine.StopWithoutInput();
  engine.Recorder().StopRecording();
  engine.MakeNotesByVelocity(&notes, 9);
}

// The offline network's notes of the samples as written, with their bends.
std::vector<TNetworkBentNote> OfflineBentNotes(const std::vector<short>& samples, const TNetworkNoteSettings& settings) {
  const auto model = RequireNetworkModel();
  TNetworkNoteMaker maker(NetworkFrameCount(static_cast<long long>(samples.size())), settings);
  TNetworkBendTracker pitches;
  RunNetwork(
      *model, static_cast<long long>(samples.size()),
      [&](float* out, long long first, int count) {
        for (int i = 0; i < count; ++i) out[i] = samples[size_t(first + i)] / 32768.0f;
      },
      [&](int first, int count, const float* note, const float* onset, const float* contour) {
        maker.Push(first, count, note, onset);
        pitches.Push(first, count, note, contour);
      });
  return BendNetworkNotes(maker.Finish(), pitches);
}

// A tone whose pitch swings through the live road: with bends on, the recorded note carries the bend the
// offline network gives the same file (the live frames are the stream's, so within a few cents); with
// them off no note bends.
TEST(RealTimeNetworkBends, AVibratoIsRecordedWithTheOfflineNetworksBendOnlyWhenBendsAreOn) {
  if (!NetworkModelProblem().empty()) GTEST_SKIP() << NetworkModelProblem();
  rztest::TempDir dir;
  const std::string wav = dir / "vibrato.wav";
  const std::vector<short> samples =
      MadeSamples("/usr/bin/python3 " + rztest::ShellQuote(rztest::SourcePath("tests/app/make_vibrato_tone.py")) + " " +
                      rztest::ShellQuote(wav) + " 67 30 5.5",
                  wav);
  ASSERT_GT(samples.size(), 3u * 22050);
  TNetworkNoteSettings settings;
  settings.refined = true;
  settings.bends = true;
  const std::vector<TNetworkBentNote> offline = OfflineBentNotes(samples, settings);
  const auto expected = std::ranges::find_if(offline, [](const TNetworkBentNote& n) { return n.note.key + 21 == 67; });
  ASSERT_NE(expected, offline.end());
  ASSERT_FALSE(expected->cents.empty());
  const TNoteBend offlineBend{0, 256, expected->cents};
  const double offlineStart = expected->note.start * 256.0;

  for (const bool bends : {true, false}) {
    SCOPED_TRACE(bends ? "bends on" : "bends off");
    TSilentPcSpeaker speaker;
    TRealTimeZuziExt engine(22050, 45, &speaker);
    settings.bends = bends;
    engine.SetNetworkNoteSettings(settings);
    engine.SetNetworkDelay(1000);
    TNotes notes;
    RecordLive(engine, samples, 1000, notes);
    const auto live = std::ranges::find_if(notes.notes, [](const TNote* n) { return n->key + 24 == 67; });
    ASSERT_NE(live, notes.notes.end());
    if (!bends) {
      EXPECT_TRUE(std::ranges::none_of(notes.notes, [](const TNote* n) { return n->bend != nullptr; }));
      continue;
    }
    const TNote& note = **live;
    ASSERT_NE(note.bend, nullptr);
    EXPECT_NEAR(note.StartTime(), offlineStart, 0.04 * 22050);
    // The two bends over the time both notes sound, 10 ms apart: the same swing, within a few cents.
    const double from = std::max<double>(note.StartTime(), offlineStart) + 0.1 * 22050;
    const double to = std::min<double>(note.EndTime(), offlineStart + expected->note.frames * 256.0) - 0.1 * 22050;
    ASSERT_GT(to - from, 22050);
    double sumDifference = 0, low = 1e9, high = -1e9;
    int points = 0;
    for (double t = from; t < to; t += 220.5, ++points) {
      const double cents = note.bend->CentsAt(t - note.StartTime());
      sumDifference += std::abs(cents - offlineBend.CentsAt(t - offlineStart));
      low = std::min(low, cents);
      high = std::max(high, cents);
    }
    EXPECT_LT(sumDifference / points, 5.0);
    EXPECT_GT(high - low, 30.0);  // the swing itself, not a flat line
  }
}

// The network chosen again with other note making (the bends switched in the settings between two openings
// of the dialog) is made anew with it; with the same, it stays as it is.
TEST(RealTimeNetworkBends, ChoosingTheNetworkAgainWithOtherNoteMakingMakesItsDetectorAnew) {
  if (!NetworkModelProblem().empty()) GTEST_SKIP() << NetworkModelProblem();
  TSilentPcSpeaker speaker;
  TRealTimeZuziExt engine(22050, 45, &speaker);
  TNetworkNoteSettings settings;
  settings.refined = true;
  settings.bends = true;
  engine.SetNetworkNoteSettings(settings);
  ASSERT_TRUE(engine.SetAlgorithm(raNetwork)) << engine.ErrorText();
  const INoteDetector* first = engine.Detector();
  EXPECT_NE(first->EndedBends(), nullptr);
  ASSERT_TRUE(engine.SetAlgorithm(raNetwork));
  EXPECT_EQ(engine.Detector(), first);
  settings.bends = false;
  engine.SetNetworkNoteSettings(settings);
  ASSERT_TRUE(engine.SetAlgorithm(raNetwork)) << engine.ErrorText();
  ASSERT_NE(engine.Detector(), nullptr);
  EXPECT_EQ(engine.Detector()->EndedBends(), nullptr);
}

}  // namespace

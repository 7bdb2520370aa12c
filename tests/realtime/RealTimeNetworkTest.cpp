// The note network as a live detector (TRealTimeNetwork) in the engine: a rendered piano piece fed as the
// capture thread feeds it, the notes recorded at the times they were played and switched on a delay after
// them, and the feeding never held up by the network.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <fstream>
#include <iterator>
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

TNetworkNoteSettings BentSettings() {
  TNetworkNoteSettings settings;
  settings.refined = true;
  settings.bends = true;
  return settings;
}

// A tone, the offline network's note of `key` in it and that note's bend (no points: no such note, or it
// does not bend), its start and end in samples.
struct TBentTone {
  std::vector<short> samples;
  TNoteBend bend;
  double start = 0, end = 0;
};

TBentTone MakeBentTone(const std::string& command, const std::string& wav, int key) {
  TBentTone tone;
  tone.samples = MadeSamples(command, wav);
  const std::vector<TNetworkBentNote> offline = OfflineBentNotes(tone.samples, BentSettings());
  const auto found = std::ranges::find_if(offline, [&](const TNetworkBentNote& n) { return n.note.key + 21 == key; });
  if (found == offline.end()) return tone;
  tone.bend = TNoteBend{0, 256, found->cents};
  tone.start = found->note.start * 256.0;
  tone.end = tone.start + found->note.frames * 256.0;
  return tone;
}

// The tests' vibrato: MIDI 67 swinging 30 cents each way at 5.5 Hz for 2.5 s.
TBentTone VibratoTone(const rztest::TempDir& dir) {
  const std::string wav = dir / "vibrato.wav";
  TBentTone tone = MakeBentTone("/usr/bin/python3 " + rztest::ShellQuote(rztest::SourcePath("tests/app/make_vibrato_tone.py")) +
                                    " " + rztest::ShellQuote(wav) + " 67 30 5.5",
                                wav, 67);
  EXPECT_GT(tone.samples.size(), 3u * 22050);
  return tone;
}

// A tone whose pitch swings through the live road: with bends on, the recorded note carries the bend the
// offline network gives the same file (the live frames are the stream's, so within a few cents); with
// them off no note bends.
TEST(RealTimeNetworkBends, AVibratoIsRecordedWithTheOfflineNetworksBendOnlyWhenBendsAreOn) {
  if (!NetworkModelProblem().empty()) GTEST_SKIP() << NetworkModelProblem();
  rztest::TempDir dir;
  const TBentTone tone = VibratoTone(dir);
  ASSERT_FALSE(tone.bend.cents.empty());
  TNetworkNoteSettings settings = BentSettings();

  for (const bool bends : {true, false}) {
    SCOPED_TRACE(bends ? "bends on" : "bends off");
    TSilentPcSpeaker speaker;
    TRealTimeZuziExt engine(22050, 45, &speaker);
    settings.bends = bends;
    engine.SetNetworkNoteSettings(settings);
    engine.SetNetworkDelay(1000);
    TNotes notes;
    RecordLive(engine, tone.samples, 1000, notes);
    const auto live = std::ranges::find_if(notes.notes, [](const TNote* n) { return n->key + 24 == 67; });
    ASSERT_NE(live, notes.notes.end());
    if (!bends) {
      EXPECT_TRUE(std::ranges::none_of(notes.notes, [](const TNote* n) { return n->bend != nullptr; }));
      continue;
    }
    const TNote& note = **live;
    ASSERT_NE(note.bend, nullptr);
    EXPECT_NEAR(note.StartTime(), tone.start, 0.04 * 22050);
    // The two bends over the time both notes sound, 10 ms apart: the same swing, within a few cents.
    const double from = std::max<double>(note.StartTime(), tone.start) + 0.1 * 22050;
    const double to = std::min<double>(note.EndTime(), tone.end) - 0.1 * 22050;
    ASSERT_GT(to - from, 22050);
    double sumDifference = 0, low = 1e9, high = -1e9;
    int points = 0;
    for (double t = from; t < to; t += 220.5, ++points) {
      const double cents = note.bend->CentsAt(t - note.StartTime());
      sumDifference += std::abs(cents - tone.bend.CentsAt(t - tone.start));
      low = std::min(low, cents);
      high = std::max(high, cents);
    }
    EXPECT_LT(sumDifference / points, 5.0);
    EXPECT_GT(high - low, 30.0);  // the swing itself, not a flat line
  }
}

// The MIDI output as the network's notes go out: each message and the capture frame (128 samples) in which
// it went.
struct TSentMessage {
  long long frame;
  uint32_t message;
};

// The bend the MIDI output gave a note (between its note-on and note-off as sent, on the note-on's channel),
// frame by frame, against the offline note's bend at the time of the sound each frame stands for (the
// note's start and the frames since its note-on), away from both notes' first and last 0.1 s.
struct TOutputBend {
  int messages = 0, points = 0;
  double meanDifference = 0, low = 1e9, high = -1e9;
};

TOutputBend OutputBend(std::vector<TSentMessage>::const_iterator on,
                       std::vector<TSentMessage>::const_iterator off, double liveStart, double liveEnd, const TBentTone& tone) {
  TOutputBend b;
  const uint32_t channel = on->message & 0x0F;
  double current = 0, sumDifference = 0;
  auto next = on;
  for (long long frame = on->frame; frame < off->frame; ++frame) {
    for (; next != off && next->frame <= frame; ++next) {
      if ((next->message & 0xFF) != (0xE0u | channel)) continue;
      const int value = int((next->message >> 8) & 0x7F) | int((next->message >> 16) & 0x7F) << 7;
      current = (value - 8192) * 200.0 / 8192;
      ++b.messages;
    }
    const double t = liveStart + double(frame - on->frame) * TRealTimeNetwork::kFrame;
    if (t < std::max(liveStart, tone.start) + 0.1 * 22050 || t > std::min(tone.end, liveEnd) - 0.1 * 22050) continue;
    sumDifference += std::abs(current - tone.bend.CentsAt(t - tone.start));
    b.low = std::min(b.low, current);
    b.high = std::max(b.high, current);
    ++b.points;
  }
  b.meanDifference = b.points ? sumDifference / b.points : 1e9;
  return b;
}

class RealTimeNetworkMidi : public rttest::VirtualDeviceFixture {
protected:
  // The samples through the engine with the MIDI output on the first virtual device, a capture frame at a
  // time with the network caught up after each (so the run is the same every time), recorded as RecordLive
  // records.
  std::vector<TSentMessage> PlayLive(TRealTimeZuziExt& engine, const std::vector<short>& samples, TNotes& notes) {
    std::vector<TSentMessage> sent;
    EXPECT_TRUE(SetUpRealTimeChoice(engine, kRealTimeNetworkChoice)) << engine.ErrorText();
    auto* network = dynamic_cast<TRealTimeNetwork*>(engine.Detector());
    if (!network) return sent;
    SetRealTimeRecordingLimits(engine, kRealTimeNetworkChoice, 0);
    EXPECT_TRUE(engine.SetMidiOutDeviceByName(platform::kVirtualMidiLog1));
    EXPECT_TRUE(engine.OpenMidiOut()) << engine.ErrorText();
    engine.Recorder().SampleClock = 0;
    engine.Recorder().StartRecording(false);
    engine.StartWithoutInput();
    const long long total = static_cast<long long>(samples.size()) + 22050LL * network->Delay() / 1000 + 11025;
    std::vector<short> buffer(TRealTimeNetwork::kFrame);
    size_t seen = 0;
    for (long long n = 0, frame = 0; n < total; ++frame) {
      for (short& s : buffer) s = n < static_cast<long long>(samples.size()) ? samples[size_t(n)] : 0, ++n;
      network->Process(buffer.data(), static_cast<unsigned>(buffer.size() * 2));
      network->WaitIdle();
      const std::vector<platform::MidiLogEntry> log = platform::VirtualMidiLog();
      for (; seen < log.size(); ++seen)
        if (log[seen].kind == platform::MidiLogEntry::Message) sent.push_back({frame, log[seen].message});
    }
    engine.StopWithoutInput();
    engine.Recorder().StopRecording();
    engine.MakeNotesByVelocity(&notes, 9);
    engine.CloseMidiOut();
    return sent;
  }
};

// A tone whose pitch swings through the live road with the MIDI output on: with bends on, its note goes out on
// a channel of its own, given the bend range first, bent along the offline network's bend of the same file
// (in step with its note-on: each point as long after the note's start as the note-on was), and set back to
// the centre after its note-off; with them off, the output is the notes on the recorder's channel and nothing
// else, the very note-ons and note-offs at the very frames.
TEST_F(RealTimeNetworkMidi, AVibratoGoesOutBentOnAChannelOfItsOwnOnlyWhenBendsAreOn) {
  if (!NetworkModelProblem().empty()) GTEST_SKIP() << NetworkModelProblem();
  rztest::TempDir dir;
  const TBentTone tone = VibratoTone(dir);
  ASSERT_FALSE(tone.bend.cents.empty());
  TNetworkNoteSettings settings = BentSettings();

  std::vector<TSentMessage> notesWithBends;
  for (const bool bends : {true, false}) {
    SCOPED_TRACE(bends ? "bends on" : "bends off");
    platform::ClearVirtualMidiLog();
    TSilentPcSpeaker speaker;
    TRealTimeZuziExt engine(22050, 45, &speaker);
    settings.bends = bends;
    engine.SetNetworkNoteSettings(settings);
    engine.SetNetworkDelay(1000);
    TNotes notes;
    const std::vector<TSentMessage> sent = PlayLive(engine, tone.samples, notes);
    std::vector<TSentMessage> noteMessages;
    for (const TSentMessage& m : sent)
      if ((m.message & 0xE0) == 0x80) noteMessages.push_back({m.frame, m.message & ~0xFu});
    if (!bends) {
      for (const TSentMessage& m : sent) {
        const uint32_t kind = m.message & 0xF0;
        EXPECT_TRUE(kind == 0x80 || kind == 0x90 || kind == 0xC0) << std::hex << m.message;
        EXPECT_EQ(m.message & 0x0F, 0u) << std::hex << m.message;
      }
      ASSERT_EQ(noteMessages.size(), notesWithBends.size());
      for (size_t i = 0; i < noteMessages.size(); ++i) {
        EXPECT_EQ(noteMessages[i].frame, notesWithBends[i].frame) << i;
        EXPECT_EQ(noteMessages[i].message, notesWithBends[i].message) << i;
      }
      continue;
    }
    notesWithBends = noteMessages;
    const auto live = std::ranges::find_if(notes.notes, [](const TNote* n) { return n->key + 24 == 67; });
    ASSERT_NE(live, notes.notes.end());
    const double liveStart = (*live)->StartTime();

    // The tone's note-on, its channel, and its note-off there.
    const auto on = std::ranges::find_if(sent, [](const TSentMessage& m) {
      return (m.message & 0xF0) == 0x90 && ((m.message >> 8) & 0x7F) == 67 && ((m.message >> 16) & 0x7F) > 0;
    });
    ASSERT_NE(on, sent.end());
    const uint32_t channel = on->message & 0x0F;
    EXPECT_NE(channel, 9u);
    const auto off = std::find_if(on, sent.end(), [&](const TSentMessage& m) {
      return m.message == (0x80u | channel | (67u << 8));
    });
    ASSERT_NE(off, sent.end());
    // Before the note-on the channel has its range of two semitones (RPN 0) and the program.
    std::vector<uint32_t> before;
    for (auto it = sent.begin(); it != on; ++it)
      if ((it->message & 0x0F) == channel) before.push_back(it->message & 0xFFFFF0);
    const std::vector<uint32_t> range{0x0065B0, 0x0064B0, 0x0206B0, 0x0026B0};
    EXPECT_NE(std::search(before.begin(), before.end(), range.begin(), range.end()), before.end());
    EXPECT_NE(std::ranges::find(before, 0x0000C0u), before.end());
    // After the note-off the channel's bend is back at the centre, and it bends no more.
    std::vector<uint32_t> after;
    for (auto it = off + 1; it != sent.end(); ++it)
      if ((it->message & 0x0F) == channel && (it->message & 0xF0) == 0xE0) after.push_back(it->message);
    EXPECT_EQ(after, (std::vector<uint32_t>{0x4000E0u | channel}));

    const TOutputBend bent = OutputBend(on, off, liveStart, (*live)->EndTime(), tone);
    ASSERT_GT(bent.points, 150);
    EXPECT_GT(bent.messages, 20);
    EXPECT_LT(bent.meanDifference, 6.0);
    EXPECT_GT(bent.high - bent.low, 30.0);  // the swing itself
  }
}

// A glide from A4 to B4 (sox's) through the live road with bends on: one note of A4, as the offline network
// writes it, bent along the glide up to two semitones, in the recording and on the MIDI output; the keys
// the glide reaches get no notes of their own. (The note making ends A4 as the glide leaves it and finds the
// keys after it only long after they began: the live road gave A4 for its first quarter second, unbent, and
// nothing after.)
TEST_F(RealTimeNetworkMidi, AGlideAcrossKeysIsOneNoteBentAlongItAsOffline) {
  if (!NetworkModelProblem().empty()) GTEST_SKIP() << NetworkModelProblem();
  rztest::TempDir dir;
  const std::string wav = dir / "glide.wav";
  const TBentTone tone =
      MakeBentTone("sox -D -n -r 22050 -c 1 -b 16 " + rztest::ShellQuote(wav) + " synth 2 sine 440-494 pad 0.3 0.3", wav, 69);
  ASSERT_FALSE(tone.bend.cents.empty());
  ASSERT_GT(*std::ranges::max_element(tone.bend.cents), 180) << "the offline note is bent up the glide";
  TSilentPcSpeaker speaker;
  TRealTimeZuziExt engine(22050, 45, &speaker);
  engine.SetNetworkNoteSettings(BentSettings());
  engine.SetNetworkDelay(1000);
  TNotes notes;
  const std::vector<TSentMessage> sent = PlayLive(engine, tone.samples, notes);
  std::string heard;
  for (const TNote* n : notes.notes) heard += std::to_string(n->key + 24) + "@" + std::to_string(n->StartTime() / 22050.0) + " ";
  ASSERT_EQ(notes.notes.size(), 1u) << heard;
  const TNote& note = *notes.notes.front();
  EXPECT_EQ(note.key + 24, 69);
  EXPECT_NEAR(note.StartTime(), tone.start, 0.04 * 22050);
  EXPECT_NEAR(note.EndTime(), tone.end, 0.1 * 22050);
  ASSERT_NE(note.bend, nullptr);
  double sumDifference = 0;
  int points = 0;
  for (double t = note.StartTime() + 0.1 * 22050; t < std::min<double>(note.EndTime(), tone.end) - 0.1 * 22050; t += 220.5, ++points)
    sumDifference += std::abs(note.bend->CentsAt(t - note.StartTime()) - tone.bend.CentsAt(t - tone.start));
  ASSERT_GT(points, 100);
  EXPECT_LT(sumDifference / points, 10.0);

  const auto on = std::ranges::find_if(sent, [](const TSentMessage& m) { return (m.message & 0xF0) == 0x90; });
  ASSERT_NE(on, sent.end());
  EXPECT_EQ((on->message >> 8) & 0x7F, 69u);
  const uint32_t channel = on->message & 0x0F;
  const auto off = std::find_if(on, sent.end(), [&](const TSentMessage& m) { return m.message == (0x80u | channel | (69u << 8)); });
  ASSERT_NE(off, sent.end());
  EXPECT_EQ(std::ranges::count_if(sent, [](const TSentMessage& m) { return (m.message & 0xF0) == 0x90; }), 1);
  const TOutputBend bent = OutputBend(on, off, note.StartTime(), note.EndTime(), tone);
  ASSERT_GT(bent.points, 100);
  EXPECT_LT(bent.meanDifference, 10.0);
  EXPECT_GT(bent.high, 180.0);
}

// rz-live --sent: every message of the MIDI output with its time, each note-on at the time the tool prints for
// its note, after the program change and the channel's bend range, and its note-off after it. On a machine so
// loaded that input was lost (the tool says how much), the tone may come out as two notes: the times still
// agree note by note, but its length is not the tone's.
TEST(RzLive, SentWritesTheMidiOutputsMessagesAtTheTimesTheyWentOut) {
  if (!NetworkModelProblem().empty()) GTEST_SKIP() << NetworkModelProblem();
  rztest::TempDir dir;
  const std::string wav = dir / "tone.wav", sentPath = dir / "sent.txt", errPath = dir / "err.txt";
  const rztest::RunResult made =
      rztest::Run("sox -D -n -r 22050 -c 1 -b 16 " + rztest::ShellQuote(wav) + " synth 0.6 sine 440 vol 0.5 pad 0.3 0.3 2>&1");
  ASSERT_EQ(made.status, 0) << made.output;
  const rztest::RunResult run = rztest::Run("LANGUAGE=en " + rztest::ShellQuote(rztest::ToolPath("rz-live")) + " " +
                                            rztest::ShellQuote(wav) + " " + rztest::ShellQuote(dir / "out.mid") +
                                            " --delay 0.25 --sent " + rztest::ShellQuote(sentPath) + " 2>" +
                                            rztest::ShellQuote(errPath));
  ASSERT_EQ(run.status, 0) << run.output;
  std::ifstream errFile(errPath);
  const std::string report((std::istreambuf_iterator<char>(errFile)), std::istreambuf_iterator<char>());
  const size_t lostAt = report.find("input lost ");
  ASSERT_NE(lostAt, std::string::npos) << report;
  const int lostMs = std::stoi(report.substr(lostAt + 11));
  const size_t lagAt = report.find("longest lag ");
  ASSERT_NE(lagAt, std::string::npos) << report;
  const double worstLag = std::stod(report.substr(lagAt + 12));
  std::vector<std::pair<double, double>> printed;  // onset, note-on of each note of A4
  std::istringstream table(run.output);
  std::string line;
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    double a = 0, b = 0, c = 0;
    int k = 0;
    if (fields >> a >> b >> c >> k && k == 69) printed.push_back({a, b});
  }
  ASSERT_FALSE(printed.empty()) << run.output;
  EXPECT_NEAR(printed.front().first, 0.3, 0.05);
  std::ifstream sentFile(sentPath);
  std::vector<std::pair<double, uint32_t>> sent;
  double t = 0;
  std::string hex;
  while (sentFile >> t >> hex) sent.push_back({t, static_cast<uint32_t>(std::stoul(hex, nullptr, 16))});
  const auto isOn = [](const std::pair<double, uint32_t>& m) { return (m.second & 0xF0) == 0x90 && ((m.second >> 8) & 0x7F) == 69; };
  std::vector<double> ons;
  for (const auto& m : sent)
    if (isOn(m)) ons.push_back(m.first);
  ASSERT_EQ(ons.size(), printed.size()) << sent.size();
  for (size_t i = 0; i < ons.size(); ++i) EXPECT_NEAR(ons[i], printed[i].second, 0.002) << i;
  const auto on = std::ranges::find_if(sent, isOn);
  const uint32_t channel = on->second & 0x0F;
  EXPECT_TRUE(std::any_of(sent.begin(), on, [&](const auto& m) { return m.second == (0xC0u | channel); })) << "the program first";
  EXPECT_TRUE(std::any_of(sent.begin(), on, [&](const auto& m) { return m.second == (0x0206B0u | channel); })) << "the range first";
  const auto off = std::find_if(on, sent.end(), [&](const auto& m) { return m.second == (0x80u | channel | (69u << 8)); });
  ASSERT_NE(off, sent.end());
  if (lostMs == 0) {
    EXPECT_EQ(printed.size(), 1u) << run.output;
    // A network that fell behind the input (a loaded machine) sends either message late by up to its
    // longest lag, sampled every 50 ms: a late note-off lengthens the note, a late note-on shortens it.
    const double length = off->first - on->first;
    const double lagged = worstLag > 0 ? worstLag + 0.05 : 0.0;
    EXPECT_GE(length, 0.5 - lagged) << "longest lag " << worstLag;
    EXPECT_LE(length, 0.7 + lagged) << "longest lag " << worstLag;
  } else {
    std::printf("input lost %d ms: the tone's length is not checked\n", lostMs);
  }
  for (size_t i = 1; i < sent.size(); ++i) EXPECT_GE(sent[i].first, sent[i - 1].first) << i;
}

// rz-live with an output it cannot make (a folder that is not there): refused with the output's name before
// the input plays, and neither output written, also where the other one could have been.
TEST(RzLive, AnOutputInAMissingFolderIsRefusedAndNothingIsWritten) {
  rztest::TempDir dir;
  const std::string wav = dir / "tone.wav", out = dir / "out.mid", sent = dir / "sent.txt";
  const std::string missingOut = dir / "missing/out.mid", missingSent = dir / "missing/sent.txt";
  const rztest::RunResult made =
      rztest::Run("sox -D -n -r 22050 -c 1 -b 16 " + rztest::ShellQuote(wav) + " synth 0.3 sine 440 vol 0.5 2>&1");
  ASSERT_EQ(made.status, 0) << made.output;
  const struct {
    std::string out, sent, refused;
  } cases[] = {{missingOut, sent, missingOut}, {out, missingSent, missingSent}};
  for (const auto& c : cases) {
    const rztest::RunResult run =
        rztest::Run("LANGUAGE=en " + rztest::ShellQuote(rztest::ToolPath("rz-live")) + " " + rztest::ShellQuote(wav) +
                    " " + rztest::ShellQuote(c.out) + " --method 1 --sent " + rztest::ShellQuote(c.sent) + " 2>&1");
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(run.output.find("Cannot open the file “" + c.refused + "” for writing.\n" + std::strerror(ENOENT)),
              std::string::npos)
        << run.output;
    EXPECT_FALSE(rztest::FileExists(out)) << c.refused;
    EXPECT_FALSE(rztest::FileExists(sent)) << c.refused;
  }
}

// rz-live plays PCM WAV files alone: a recording in another format is refused with the tool that converts it,
// and what that tool makes plays.
TEST(RzLive, ARecordingOfAnotherFormatIsToldTheToolThatConvertsIt) {
  rztest::TempDir dir;
  const std::string au = dir / "tone.au", wav = dir / "tone.wav", out = dir / "out.mid";
  const rztest::RunResult made =
      rztest::Run("sox -D -n -r 22050 -c 1 -b 16 " + rztest::ShellQuote(au) + " synth 0.3 sine 440 vol 0.5 2>&1");
  ASSERT_EQ(made.status, 0) << made.output;
  const std::string live = "LANGUAGE=en " + rztest::ShellQuote(rztest::ToolPath("rz-live")) + " ";
  const rztest::RunResult refused = rztest::Run(live + rztest::ShellQuote(au) + " " + rztest::ShellQuote(out) + " --method 1 2>&1");
  EXPECT_EQ(refused.status, 1) << refused.output;
  EXPECT_NE(refused.output.find("The audio file format is not supported.\nrz-live plays WAV files of PCM samples; "
                                "rz-decode converts any other audio file into one (rz-decode IN OUT.wav)."),
            std::string::npos)
      << refused.output;
  EXPECT_FALSE(rztest::FileExists(out));
  const rztest::RunResult decoded = rztest::Run(rztest::ShellQuote(rztest::ToolPath("rz-decode")) + " " +
                                                rztest::ShellQuote(au) + " " + rztest::ShellQuote(wav) + " 2>&1");
  ASSERT_EQ(decoded.status, 0) << decoded.output;
  const rztest::RunResult played = rztest::Run(live + rztest::ShellQuote(wav) + " " + rztest::ShellQuote(out) + " --method 1 2>&1");
  EXPECT_EQ(played.status, 0) << played.output;
  EXPECT_TRUE(rztest::FileExists(out));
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

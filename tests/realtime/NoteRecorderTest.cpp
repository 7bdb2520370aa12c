#include "recognition/TNoteRecorder.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <sstream>

#include "audio/MidiOutTable.h"
#include "platform/base/RecordingWindow.h"
#include "tests/realtime/RealTimeTestSupport.h"

using namespace rttest;
using platform::RecordingWindow;

namespace {

constexpr int kFrame = 100;  // samples per frame of the scripted detector

// "C0p0@0" for a program change at 0, "on69v100@900" / "off69@2900" for notes of MIDI key 69.
std::vector<std::string> Summary(const TMidiMessageArray& array) {
  std::vector<std::string> out;
  for (const TMidiMessageItem& m : array) {
    std::ostringstream s;
    const uint32_t kind = m.message & 0xF0;
    const uint32_t key = (m.message >> 8) & 0x7F;
    if (kind == 0xC0) s << "C" << (m.message & 0x0F) << "p" << key;
    if (kind == 0x90) s << "on" << key << "v" << ((m.message >> 16) & 0x7F);
    if (kind == 0x80) s << "off" << key;
    s << "@" << m.time;
    out.push_back(s.str());
  }
  return out;
}

class NoteRecorderTest : public VirtualDeviceFixture {
protected:
  NoteRecorderTest() {
    recorder.AttachDetector(&detector);
    detector.SetHandler(&recorder);
  }
  ~NoteRecorderTest() override {
    recorder.SetInputRunning(false);
    recorder.DisableMidi();
    recorder.AttachDetector(nullptr);
    detector.SetHandler(nullptr);
    if (slot >= 0) CloseMidiOutSlot(static_cast<uint32_t>(slot));
  }

  uint32_t OpenSlot() {
    uint32_t s = 0;
    EXPECT_EQ(OpenMidiOutSlot(&s, FindMidiOutDevice(platform::kVirtualMidiLog1)), platform::MMSYSERR_NOERROR);
    slot = static_cast<int>(s);
    return s;
  }
  // MIDI on the first virtual MIDI device, switched on directly (no input runs yet).
  void OpenMidi() {
    recorder.EnableMidi(OpenSlot());
    ASSERT_TRUE(recorder.MidiOn());
  }

  // Carries out op as the dialog does while the input runs: through the mailbox, served by a frame in which
  // the detector's bands stay as they are. Answers the number of frames that took.
  int Command(const std::function<void()>& op) {
    return RunAsDialog(recorder, op, [&] { detector.Again(); });
  }

  // One frame per character: '#' the band sounds at the level, '.' silence.
  void Frames(int band, const std::string& pattern, float level = 1.0f) {
    for (char c : pattern) detector.Frame(c == '#' ? std::vector<int>{band} : std::vector<int>{}, {level});
  }

  // A recording from clock 0 of the pattern on band 45, stopped after its last frame.
  std::vector<std::string> Record(const std::string& pattern, int64_t minLength, int64_t minGap, float latency) {
    recorder.MinLength = minLength;
    recorder.MinGap = minGap;
    recorder.SetLatency(latency, 0);
    recorder.SampleClock = 0;
    recorder.MessageArray.clear();
    recorder.StartRecording(false);  // no input yet: at once
    recorder.SetInputRunning(true);
    Frames(45, pattern);
    recorder.SetInputRunning(false);
    recorder.StopRecording();
    return Summary(recorder.MessageArray);
  }

  ScriptedDetector detector{22050, kFrame, 45, 84};
  LoggingSpeaker speaker;
  TNoteRecorder recorder{&speaker};
  int slot = -1;
};

std::string Repeat(char c, int n) { return std::string(static_cast<size_t>(n), c); }

// ---- messages and frames ----

TEST_F(NoteRecorderTest, BandMessagesFollowTransposeChannelAndVelocity) {
  const struct {
    int transpose, channel, velocity, band;
    uint32_t on, off;
    uint16_t hz;
  } cases[] = {
      {0, 0, 100, 45, 0x644590, 0x004580, 440},
      {0, 9, 127, 14, 0x7F2699, 0x002689, 73},
      {-24, 3, 64, 0, 0x400093, 0x000083, 0},     // MIDI note 0; 8 Hz is below what the speaker plays
      {30, 0, 100, 83, 0, 0, 22350},              // MIDI note 137: no messages
      {0, 0, 100, 3, 0x641B90, 0x001B80, 38},
      {0, 0, 100, 2, 0x641A90, 0x001A80, 36},     // 36.7 Hz
      {0, 0, 100, 1, 0x641990, 0x001980, 0},      // 34.6 Hz: below 36.5
      {0, 16, 300, 45, 0x7F459F, 0x00458F, 440},  // channel and velocity brought into range
      {0, -1, -5, 45, 0x004590, 0x004580, 440},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.transpose << " " << c.channel << " " << c.velocity << " " << c.band);
    recorder.SetTransposeChannelVelocity(c.transpose, c.channel, c.velocity);
    const TBandMessages& m = recorder.BandMessages()[c.band];
    EXPECT_EQ(m.noteOn, c.on);
    EXPECT_EQ(m.noteOff, c.off);
    EXPECT_EQ(m.speakerHz, c.hz);
  }
  recorder.SetProgram(300);
  EXPECT_EQ(recorder.ProgramChangeMessage(), 0x7FC0u);
}

TEST_F(NoteRecorderTest, FramesSwitchMidiNotesAndAdvanceTheClock) {
  OpenMidi();
  EXPECT_EQ(MidiMessages(), std::vector<std::string>{"0:0000C0"});
  detector.Frame({45});  // no input: the frame changes nothing
  EXPECT_EQ(recorder.SampleClock.load(), 0);
  recorder.SetInputRunning(true);
  detector.Frame({});
  detector.Frame({45});
  detector.Frame({45, 47});
  detector.Frame({47});
  detector.Frame({});
  EXPECT_EQ(MidiMessages(), (std::vector<std::string>{"0:0000C0", "0:644590", "0:644790", "0:004580", "0:004780"}));
  EXPECT_EQ(recorder.SampleClock.load(), 5 * kFrame);
}

TEST_F(NoteRecorderTest, ABandBeyondTheMidiRangeNeitherSoundsNorRecords) {
  OpenMidi();
  recorder.SetTranspose(-30);  // bands 0..5 fall below MIDI note 0
  recorder.StartRecording(false);
  recorder.SetInputRunning(true);
  detector.Frame({3, 10});
  detector.Frame({3, 10});
  detector.Frame({});
  recorder.SetInputRunning(false);
  recorder.StopRecording();
  EXPECT_EQ(MidiMessages(), (std::vector<std::string>{"0:0000C0", "0:640490", "0:000480"}));  // band 10 only
  EXPECT_EQ(Summary(recorder.MessageArray), (std::vector<std::string>{"C0p0@0", "on4v100@0", "off4@200"}));
  EXPECT_EQ(recorder.OutputStates()[3], 0);
}

// ---- recording ----

TEST_F(NoteRecorderTest, RecordedTimesFollowLatencyGapsAndLengths) {
  const struct {
    const char* what;
    std::string pattern;
    int64_t minLength, minGap;
    float latency;
    std::vector<std::string> expected;
  } cases[] = {
      {"latency moves both ends", Repeat('.', 10) + Repeat('#', 20) + Repeat('.', 10), 0, 0, 100,
       {"C0p0@0", "on69v100@900", "off69@2900"}},
      {"a gap as long as the minimum joins", Repeat('.', 10) + Repeat('#', 10) + ".." + Repeat('#', 8) + "..", 0, 200,
       0, {"C0p0@0", "on69v100@1000", "off69@3000"}},
      {"a longer gap separates", Repeat('.', 10) + Repeat('#', 10) + ".." + Repeat('#', 8) + "..", 0, 199, 0,
       {"C0p0@0", "on69v100@1000", "off69@2000", "on69v100@2200", "off69@3000"}},
      {"a note as long as the minimum is dropped", Repeat('.', 10) + "###..", 300, 0, 0, {"C0p0@0"}},
      {"a longer note is kept", Repeat('.', 10) + "###..", 299, 0, 0, {"C0p0@0", "on69v100@1000", "off69@1300"}},
      {"a note sounding at stop ends at the stop clock", Repeat('.', 10) + Repeat('#', 10), 0, 0, 100,
       {"C0p0@0", "on69v100@900", "off69@2000"}},
      {"a note before time 0 moves the clock", Repeat('#', 10), 0, 0, 500, {"C0p0@0", "on69v100@0", "off69@1500"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Record(c.pattern, c.minLength, c.minGap, c.latency), c.expected);
  }
}

// A detector that gives bends: a note's bend, there when its band switches off, goes with the recorded
// note, by its start and its note-on's channel and key. A note still sounding at the stop, two notes joined
// into one and a note too short to keep have none; the messages are those of a detector without bends.
TEST_F(NoteRecorderTest, ANotesBendFromTheDetectorGoesWithTheNoteItEnded) {
  const auto bend = std::make_shared<TNoteBend>(TNoteBend{0, 256, {10, 30, 10}});
  const struct {
    const char* what;
    std::string pattern;
    int64_t minLength, minGap;
    std::vector<int64_t> bentStarts;
  } cases[] = {
      {"a note that ended", Repeat('.', 10) + Repeat('#', 20) + Repeat('.', 10), 0, 0, {1000}},
      {"two notes apart", Repeat('.', 10) + Repeat('#', 10) + ".." + Repeat('#', 8) + "..", 0, 199, {1000, 2200}},
      {"two notes joined", Repeat('.', 10) + Repeat('#', 10) + ".." + Repeat('#', 8) + "..", 0, 200, {}},
      {"a note sounding at the stop", Repeat('.', 10) + Repeat('#', 10), 0, 0, {}},
      {"a note too short", Repeat('.', 10) + "###..", 300, 0, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<std::string> plain = Record(c.pattern, c.minLength, c.minGap, 0);
    EXPECT_TRUE(recorder.MessageBends.empty());
    detector.SetGivesBends(true);
    detector.SetEndedBend(45, bend);
    recorder.AttachDetector(&detector);
    EXPECT_EQ(Record(c.pattern, c.minLength, c.minGap, 0), plain);
    std::vector<int64_t> starts;
    for (const TRecordedBend& b : recorder.MessageBends) {
      starts.push_back(b.time);
      EXPECT_EQ(b.note, 0x4500u);  // key 69 on channel 1
      EXPECT_EQ(b.bend, bend);
    }
    EXPECT_EQ(starts, c.bentStarts);
    // A recording that starts on emptied messages starts its bends afresh.
    recorder.MessageArray.clear();
    recorder.StartRecording(false);
    recorder.StopRecording();
    EXPECT_TRUE(recorder.MessageBends.empty());
    detector.SetGivesBends(false);
    recorder.AttachDetector(&detector);
  }
}

// A detector that bends its sounding notes: each note on a channel of its own, made ready with the bend
// range (RPN 0 = 2 semitones) and the program before its first note, its bend sent where it moves by a
// cent or more and set back to the centre after the note; never the drums' channel; a note beyond the 15
// shares the recorder's channel, which then bends no more. With the drums' channel chosen, or without
// sounding bends, the bytes are those of one channel.
TEST_F(NoteRecorderTest, SoundingBendsGiveEachNoteAChannelOfItsOwnMadeReadyAndSetBackAfter) {
  const auto ready = [](int c, int program) {
    std::vector<std::string> out;
    for (const auto& [controller, value] : {std::pair<int, int>{0x65, 0}, {0x64, 0}, {0x06, 2}, {0x26, 0}, {0x65, 0x7F}, {0x64, 0x7F}})
      out.push_back(MidiText(0, 0xB0u | uint32_t(c) | uint32_t(controller) << 8 | uint32_t(value) << 16));
    out.push_back(MidiText(0, 0xC0u | uint32_t(c) | uint32_t(program) << 8));
    return out;
  };
  const auto join = [](std::vector<std::vector<std::string>> parts) {
    std::vector<std::string> out;
    for (auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
  };
  detector.SetGivesSoundingBends(true);
  recorder.AttachDetector(&detector);
  recorder.SetProgram(5);
  OpenMidi();
  recorder.SetInputRunning(true);
  platform::ClearVirtualMidiLog();
  detector.SetSoundingBend(45, 0);
  detector.Frame({45});
  detector.SetSoundingBend(45, 50);  // 8192 + 2048: 0x2800
  detector.Again();
  detector.Again();  // unmoved: nothing
  detector.SetSoundingBend(47, -100);
  detector.Frame({45, 47});  // the second starts bent on the next channel
  detector.Frame({47});
  detector.Frame({});
  EXPECT_EQ(MidiMessages(), join({ready(0, 5), {"0:644590", "0:5000E0"}, ready(1, 5),
                                  {"0:2000E1", "0:644791", "0:004580", "0:4000E0", "0:004781", "0:4000E1"}}));
  // A new program goes to every channel made ready.
  platform::ClearVirtualMidiLog();
  recorder.SetProgram(7);
  EXPECT_EQ(MidiMessages(), (std::vector<std::string>{"0:0007C0", "0:0007C1"}));
  recorder.SetProgram(5);

  // Sixteen at once: the 15 melodic channels, the tenth skipped, then the recorder's own shared (its bend
  // centred first, and no bend while it holds two).
  platform::ClearVirtualMidiLog();
  std::vector<int> bands;
  for (int b = 30; b < 46; ++b) bands.push_back(b);
  for (int b : bands) detector.SetSoundingBend(b, 0);
  detector.SetSoundingBend(30, 100);
  detector.Frame(bands);
  detector.Again();
  std::vector<int> channels;
  for (const platform::MidiLogEntry& e : platform::VirtualMidiLog())
    if ((e.message & 0xF0) == 0x90) channels.push_back(int(e.message & 0x0F));
  EXPECT_EQ(channels, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 10, 11, 12, 13, 14, 15, 0}));
  const std::vector<std::string> sixteen = MidiMessages();
  EXPECT_EQ(std::count(sixteen.begin(), sixteen.end(), "0:6000E0"), 1) << "band 30's bend, sent once before the shared note";
  EXPECT_EQ(sixteen.back(), "0:644590");
  EXPECT_EQ(sixteen[sixteen.size() - 2], "0:4000E0") << "the shared channel centred before its second note";
  for (const std::string& m : sixteen) EXPECT_NE(m.back(), '9') << "nothing on the drums' channel";
  detector.Frame({});
  platform::ClearVirtualMidiLog();

  // The drums' channel: one channel, no range, no bend.
  Command([&] { recorder.SetChannel(9); });
  platform::ClearVirtualMidiLog();
  detector.SetSoundingBend(45, 50);
  detector.Frame({45});
  detector.Again();
  detector.Frame({});
  EXPECT_EQ(MidiMessages(), (std::vector<std::string>{"0:644599", "0:004589"}));
  Command([&] { recorder.SetChannel(0); });

  // Without sounding bends: the bytes of one channel.
  recorder.SetInputRunning(false);
  detector.SetGivesSoundingBends(false);
  recorder.AttachDetector(&detector);
  recorder.DisableMidi();
  CloseMidiOutSlot(static_cast<uint32_t>(slot));
  platform::ClearVirtualMidiLog();
  OpenMidi();
  recorder.SetInputRunning(true);
  detector.Frame({45});
  detector.Frame({45, 47});
  detector.Frame({});
  EXPECT_EQ(MidiMessages(), (std::vector<std::string>{"0:0005C0", "0:644590", "0:644790", "0:004580", "0:004780"}));
}

// A recording continued after a change of detector: a note sounding across the change ended at the stop
// clock, so the continued part starts it no earlier than where it went on (a plain start would put it back
// by the latency, before that end).
TEST_F(NoteRecorderTest, AContinuedRecordingStartsItsNotesNoEarlierThanItWentOn) {
  recorder.SetLatency(500, 0);
  recorder.StartRecording(false);
  recorder.SetInputRunning(true);
  Frames(45, Repeat('#', 20));  // the first note moved the clock on by 500
  recorder.SetInputRunning(false);
  recorder.StopRecording();
  recorder.SampleClock += 300;  // the frames the change took
  recorder.ContinueRecording();
  EXPECT_TRUE(recorder.Recording());
  recorder.ContinueRecording();  // recording already: nothing
  recorder.SetInputRunning(true);
  Frames(45, Repeat('#', 10) + "..");
  recorder.SetInputRunning(false);
  recorder.StopRecording();
  EXPECT_EQ(Summary(recorder.MessageArray), (std::vector<std::string>{"C0p0@0", "on69v100@0", "off69@2500", "C0p0@2800",
                                                                      "on69v100@2800", "off69@3300"}));
  // A recording started afresh has no such floor.
  recorder.MessageArray.clear();
  recorder.SampleClock = 10000;
  recorder.StartRecording(false);
  recorder.SetInputRunning(true);
  Frames(45, "##.");
  recorder.SetInputRunning(false);
  recorder.StopRecording();
  EXPECT_EQ(Summary(recorder.MessageArray),
            (std::vector<std::string>{"C0p0@10000", "on69v100@9500", "off69@9700"}));
}

TEST_F(NoteRecorderTest, BandLatenciesGrowTowardsTheLowBands) {
  recorder.SetLatency(10.5f, 2.25f);
  recorder.StartRecording(false);
  ASSERT_EQ(recorder.BandRecordings().size(), 84u);
  EXPECT_EQ(recorder.BandRecordings()[83].latency, 10);
  EXPECT_EQ(recorder.BandRecordings()[82].latency, 12);
  EXPECT_EQ(recorder.BandRecordings()[0].latency, static_cast<int64_t>(10.5f + 83 * 2.25f));
  recorder.SetLatency(1.0f, 0.5f);  // while recording: the bands follow at once
  EXPECT_EQ(recorder.BandRecordings()[0].latency, 42);
  recorder.StopRecording();
  EXPECT_TRUE(recorder.BandRecordings().empty());
}

TEST_F(NoteRecorderTest, NormalisedVelocitiesFollowTheFourthRootOfThePeakLevels) {
  recorder.StartRecording(false);
  recorder.SetInputRunning(true);
  detector.Frame({45, 47, 50, 52}, {1, 1, 0, 1.0f / 256});
  detector.Frame({45, 47, 50, 52}, {16, 1, 0, 1.0f / 256});  // band 45 peaks later
  detector.Frame({45, 47, 50, 52}, {2, 0.5f, 0, 0});
  detector.Frame({});
  recorder.SetInputRunning(false);
  recorder.StopRecording();
  // 16 -> 100, 1 -> 100 / 2, 1/256 -> 100 / 8; a level of 0 keeps velocity 1 (0 would be a note-off).
  EXPECT_EQ(Summary(recorder.MessageArray),
            (std::vector<std::string>{"C0p0@0", "on69v100@0", "off69@300", "on71v50@0", "off71@300", "on74v1@0",
                                      "off74@300", "on76v12@0", "off76@300"}));

  recorder.MessageArray.clear();
  recorder.NormalizeVelocities = false;
  recorder.SampleClock = 0;
  recorder.StartRecording(false);
  recorder.SetInputRunning(true);
  detector.Frame({45, 47}, {16, 1});
  detector.Frame({});
  recorder.SetInputRunning(false);
  recorder.StopRecording();
  EXPECT_EQ(Summary(recorder.MessageArray),
            (std::vector<std::string>{"C0p0@0", "on69v100@0", "off69@100", "on71v100@0", "off71@100"}));
}

TEST_F(NoteRecorderTest, AutoRecordStartsAtTheFirstSoundingFrameAndSaysSoOnce) {
  RecordingWindow window;
  recorder.SetAutoRecordTarget(window.Handle(), WM_AUTORECORD_STARTED);
  recorder.SampleClock = 0;
  recorder.StartRecording(true);
  EXPECT_TRUE(recorder.Armed());
  EXPECT_FALSE(recorder.Recording());
  recorder.StartRecording(true);  // armed already: nothing
  recorder.SetInputRunning(true);
  Frames(45, "...");
  EXPECT_TRUE(recorder.Armed());
  EXPECT_EQ(window.Count(), 0u);
  Frames(45, "##..##");
  EXPECT_TRUE(recorder.Recording());
  EXPECT_FALSE(recorder.Armed());
  ASSERT_EQ(window.Count(), 1u);
  EXPECT_EQ(window.Messages()[0].message, WM_AUTORECORD_STARTED);
  EXPECT_EQ(window.Messages()[0].wParam, 0u);
  EXPECT_EQ(window.Messages()[0].lParam, 0);
  recorder.SetInputRunning(false);
  recorder.StopRecording();
  // The program change dates from the arming; the notes from the frames.
  EXPECT_EQ(Summary(recorder.MessageArray),
            (std::vector<std::string>{"C0p0@0", "on69v100@300", "off69@500", "on69v100@700", "off69@900"}));
  EXPECT_EQ(window.Count(), 1u);
}

TEST_F(NoteRecorderTest, AutoRecordWithABandSoundingStartsAtOnceAndAStartEndsTheArming) {
  detector.Set({45});
  recorder.StartRecording(true);
  EXPECT_TRUE(recorder.Recording());
  EXPECT_FALSE(recorder.Armed());
  recorder.StopRecording();

  detector.Set({});
  recorder.MessageArray.clear();
  recorder.StartRecording(true);
  recorder.SampleClock = 400;
  recorder.StartRecording(false);  // armed: recording starts, the arming's program change stays the only one
  EXPECT_TRUE(recorder.Recording());
  recorder.StopRecording();
  EXPECT_EQ(Summary(recorder.MessageArray), std::vector<std::string>{"C0p0@0"});
}

TEST_F(NoteRecorderTest, SilenceAllEndsNotesAtTheOutputsAndInTheRecording) {
  OpenMidi();
  recorder.StartRecording(false);
  recorder.SetInputRunning(true);
  Frames(45, "####");
  recorder.SetInputRunning(false);
  recorder.SilenceAll();
  detector.Reset();  // as the engine does after the input stopped
  EXPECT_EQ(recorder.OutputStates()[45], 0);
  recorder.SampleClock = 5000;  // the note ended with the silence, not with the stop
  recorder.StopRecording();
  EXPECT_EQ(MidiMessages(), (std::vector<std::string>{"0:0000C0", "0:644590", "0:004580"}));
  EXPECT_EQ(Summary(recorder.MessageArray), (std::vector<std::string>{"C0p0@0", "on69v100@0", "off69@400"}));
}

TEST_F(NoteRecorderTest, DetachingSilencesTheBandsAndEndsTheRecording) {
  OpenMidi();
  recorder.StartRecording(false);
  recorder.SetInputRunning(true);
  Frames(45, "##");
  recorder.AttachDetector(nullptr);
  EXPECT_EQ(recorder.BandCount(), 0);
  EXPECT_FALSE(recorder.Recording());
  EXPECT_EQ(MidiMessages(), (std::vector<std::string>{"0:0000C0", "0:644590", "0:004580"}));
  EXPECT_EQ(Summary(recorder.MessageArray), (std::vector<std::string>{"C0p0@0", "on69v100@0", "off69@200"}));
  recorder.SetInputRunning(false);
  recorder.StartRecording(false);  // no bands: nothing to record
  EXPECT_FALSE(recorder.Recording());
}

// ---- the mailbox ----

TEST_F(NoteRecorderTest, ACommandRunsInTheNextFrameAndBringsTheOutputsInLine) {
  OpenMidi();
  recorder.SetInputRunning(true);
  detector.Frame({45});
  EXPECT_EQ(Command([&] { recorder.SetChannel(2); }), 1);
  EXPECT_EQ(recorder.SampleClock.load(), 2 * kFrame);  // the command's frame counts
  EXPECT_EQ(MidiMessages(), (std::vector<std::string>{"0:0000C0", "0:644590", "0:004580", "0:0000C2", "0:644592"}));
  EXPECT_EQ(Command([&] { recorder.SetChannel(2); }), 0);  // unchanged: returns at once

  // Band 47 starts in the command's frame: MIDI is switched off first, the other outputs follow the detector.
  RecordingWindow window;
  recorder.SetInputRunning(false);
  recorder.EnableNoteMessages(window.Handle(), 0x8100);
  recorder.SetInputRunning(true);
  detector.Set({45, 47});
  EXPECT_EQ(Command([&] { recorder.DisableMidi(); }), 1);
  EXPECT_FALSE(recorder.MidiOn());
  EXPECT_EQ(recorder.MidiSlot(), -1);
  EXPECT_EQ(MidiMessages().back(), "0:004582");
  ASSERT_EQ(window.Count(), 2u);  // band 45 when they were enabled, band 47 at the note messages only
  EXPECT_EQ(window.Messages()[1].wParam, (uintptr_t(71) << 24) | 0x80000000u);
  detector.Frame({45, 47});
  EXPECT_EQ(MidiMessages().size(), 6u);
  EXPECT_EQ(recorder.OutputStates()[47], 1);
}

// Each command, carried out at once (no input) or through the mailbox, does the same to the outputs and the
// recording; the expected MIDI traffic is written out for the mailbox.
TEST_F(NoteRecorderTest, CommandsDoTheSameThroughTheMailboxAndAtOnce) {
  const uint32_t s = OpenSlot();
  const struct {
    const char* what;
    std::function<void(TNoteRecorder&)> op;
    std::vector<std::string> midi;  // after the frame that sounded 40 and 45, until 45 stops
    std::vector<std::string> speaker;
  } cases[] = {
      {"transpose", [](TNoteRecorder& r) { r.SetTranspose(3); },
       {"0:004080", "0:004580", "0:644890", "0:644F90", "0:004880", "0:004F80"}, {"off", "off", "tone 523", "tone 783", "off", "off"}},
      {"channel", [](TNoteRecorder& r) { r.SetChannel(5); },
       {"0:004080", "0:004580", "0:0000C5", "0:644595", "0:644C95", "0:004585", "0:004C85"},
       {"off", "tone 659", "off", "off"}},
      {"velocity", [](TNoteRecorder& r) { r.SetVelocity(20); },
       {"0:004080", "0:004580", "0:144590", "0:144C90", "0:004580", "0:004C80"}, {"off", "tone 659", "off", "off"}},
      {"all three", [](TNoteRecorder& r) { r.SetTransposeChannelVelocity(-2, 1, 77); },
       {"0:004080", "0:004580", "0:4D4391", "0:4D4A91", "0:004381", "0:004A81"}, {"off", "off", "tone 391", "tone 587", "off", "off"}},
      {"MIDI off", [](TNoteRecorder& r) { r.DisableMidi(); }, {"0:004080", "0:004580"}, {"off", "tone 659", "off", "off"}},
      {"speaker off", [](TNoteRecorder& r) { r.DisableSpeaker(); }, {"0:004080", "0:644C90", "0:004580", "0:004C80"},
       {"off", "off"}},
      {"recording off", [](TNoteRecorder& r) { r.StopRecording(); }, {"0:004080", "0:644C90", "0:004580", "0:004C80"},
       {"off", "tone 659", "off", "off"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> results[2];
    for (bool mailbox : {false, true}) {
      platform::ClearVirtualMidiLog();
      ScriptedDetector d(22050, kFrame, 45, 84);
      LoggingSpeaker sp;
      TNoteRecorder r(&sp);
      r.AttachDetector(&d);
      d.SetHandler(&r);
      r.EnableMidi(s);
      r.EnableSpeaker();
      r.StartRecording(false);
      r.SetInputRunning(true);
      d.Frame({40, 45});
      platform::ClearVirtualMidiLog();
      sp.Clear();
      d.Set({45, 52});  // the command's frame: 40 stops, 52 starts
      if (mailbox) {
        EXPECT_EQ(RunAsDialog(r, [&] { c.op(r); }, [&] { d.Again(); }), 1);
      } else {
        r.SetInputRunning(false);
        c.op(r);
        r.SampleClock += kFrame;  // where the command's frame would have moved it
        r.SetInputRunning(true);
      }
      d.Frame({52});
      d.Frame({});
      r.SetInputRunning(false);
      r.DisableMidi();
      r.DisableSpeaker();
      r.StopRecording();
      std::vector<std::string> notes;
      for (const std::string& item : Summary(r.MessageArray)) notes.push_back(item.substr(0, item.find('@')));
      r.AttachDetector(nullptr);
      std::vector<std::string>& out = results[mailbox];
      out = MidiMessages();
      out.push_back("|");
      for (const std::string& call : sp.Calls()) out.push_back(call);
      out.push_back("|");
      out.insert(out.end(), notes.begin(), notes.end());
      if (mailbox) {
        EXPECT_EQ(MidiMessages(), c.midi);
        EXPECT_EQ(sp.Calls(), c.speaker);
      }
    }
    EXPECT_EQ(results[0], results[1]);
  }
  CloseMidiOutSlot(s);
}

TEST_F(NoteRecorderTest, EnablingAnOutputSoundsWhatTheDetectorHearsOnlyThere) {
  RecordingWindow window;
  detector.Set({45});
  recorder.SetInputRunning(true);
  detector.Again();  // band 45's output is on, no output is
  recorder.SetInputRunning(false);
  detector.Set({45, 52});
  recorder.EnableMidi(OpenSlot());
  EXPECT_EQ(MidiMessages(), (std::vector<std::string>{"0:0000C0", "0:644590", "0:644C90"}));
  recorder.EnableNoteMessages(window.Handle(), 0x8100);
  EXPECT_EQ(MidiMessages().size(), 3u);  // MIDI is not switched again
  ASSERT_EQ(window.Count(), 2u);
  recorder.EnableSpeaker();
  EXPECT_EQ(speaker.Calls(), (std::vector<std::string>{"open", "tone 440", "tone 659"}));
  recorder.DisableNoteMessages();
  EXPECT_EQ(window.Count(), 4u);
  EXPECT_EQ(window.Messages()[2].wParam, uintptr_t(69) << 24);
  EXPECT_EQ(recorder.NoteWindow(), platform::WindowHandle{});
}

TEST_F(NoteRecorderTest, NoteMessagesCarryTheNoteAndTheCompensatedTime) {
  RecordingWindow window;
  recorder.EnableNoteMessages(window.Handle(), 0x8123);
  recorder.SetLatency(2205, 220.5f);  // 100 ms for the top band, 10 ms more per band below
  recorder.SetStartTick(platform::GetTickCount());
  recorder.SetInputRunning(true);
  clock.Advance(500);
  detector.Frame({80, 83});
  clock.Advance(20);
  detector.Frame({});
  recorder.SetStartTick(platform::GetTickCount());
  clock.Advance(50);
  detector.Frame({83});  // 50 ms after the start, less 100: 0
  const std::vector<platform::Message> m = window.Messages();
  ASSERT_EQ(m.size(), 5u);
  const struct {
    uintptr_t wParam;
    intptr_t lParam;
  } expected[] = {{0xE8000000u, 370}, {0xEB000000u, 400}, {0x68000000u, 390}, {0x6B000000u, 420}, {0xEB000000u, 0}};
  for (size_t i = 0; i < m.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(m[i].message, 0x8123u);
    EXPECT_EQ(m[i].wParam, expected[i].wParam);
    EXPECT_EQ(m[i].lParam, expected[i].lParam);
  }
}

TEST_F(NoteRecorderTest, SpeakerPlaysTheBandsToneAndIsClosedWithTheRecorder) {
  recorder.EnableSpeaker();
  EXPECT_TRUE(recorder.SpeakerOn());
  recorder.SetInputRunning(true);
  detector.Frame({45});
  detector.Frame({45, 57});
  detector.Frame({57});
  detector.Frame({57, 1});  // band 1 has no tone: nothing changes
  EXPECT_EQ(Command([&] { recorder.DisableSpeaker(); }), 1);
  EXPECT_FALSE(recorder.SpeakerOn());
  // A5 comes out at 879 Hz: the exponent's constant lies a hair under ln 2 / 12 and the tone is truncated.
  EXPECT_EQ(speaker.Calls(), (std::vector<std::string>{"open", "tone 440", "tone 879", "off", "off", "off"}));

  LoggingSpeaker absent(false);
  {
    TNoteRecorder r(&absent);
    EXPECT_FALSE(r.SpeakerAvailable());
    r.EnableSpeaker();
    EXPECT_FALSE(r.SpeakerOn());
  }
  EXPECT_EQ(absent.Calls(), std::vector<std::string>{"open"});  // never opened: never closed
  LoggingSpeaker present;
  { TNoteRecorder r(&present); }
  EXPECT_EQ(present.Calls(), (std::vector<std::string>{"open", "close"}));
  TNoteRecorder none;
  EXPECT_FALSE(none.SpeakerAvailable());
}

TEST_F(NoteRecorderTest, ACommandNoFrameWillServeIsTakenBackAndRunHere) {
  std::atomic<bool> alive{true};
  recorder.SetFeedCheck([&] { return alive.load(); });
  recorder.SetInputRunning(true);
  // While frames can still come the command waits: a check finds the feed alive and the frame serves it.
  std::thread helper([&] {
    ASSERT_TRUE(clock.WaitForWaiters(1));
    clock.Advance(TNoteRecorder::kCommandCheckMs);
    ASSERT_TRUE(WaitFor([&] { return recorder.PendingCommand() == rcSetTranspose; }));
    detector.Again();
  });
  recorder.SetTranspose(4);
  helper.join();
  EXPECT_EQ(recorder.Transpose(), 4);
  EXPECT_EQ(recorder.SampleClock.load(), kFrame);

  // The capture has ended by itself: at the next check the command is taken back and carried out here.
  alive = false;
  std::thread mover([&] {
    ASSERT_TRUE(clock.WaitForWaiters(1));
    clock.Advance(TNoteRecorder::kCommandCheckMs);
  });
  recorder.SetTranspose(7);
  mover.join();
  EXPECT_EQ(recorder.Transpose(), 7);
  EXPECT_EQ(recorder.PendingCommand(), rcNone);
  EXPECT_EQ(recorder.SampleClock.load(), kFrame);
}

// The feeding thread runs frames without pause while the dialog's thread issues commands and direct
// operations: the MIDI traffic stays balanced and every recorded note is whole. Run under ThreadSanitizer
// this is also the race check of the mailbox.
TEST_F(NoteRecorderTest, CommandsAgainstRunningFramesKeepNotesBalanced) {
  RecordingWindow window;
  const uint32_t s = OpenSlot();
  recorder.SetInputRunning(true);
  std::atomic<bool> stop{false};
  std::thread feeder([&] {
    std::mt19937 random(7);
    while (!stop.load()) {
      std::vector<int> bands;
      for (int band : {40, 45, 47, 52, 60})
        if (random() % 3 == 0) bands.push_back(band);
      detector.Frame(bands, std::vector<float>(bands.size(), float(random() % 100 + 1)));
    }
  });
  std::mt19937 random(11);
  for (int i = 0; i < 300; ++i) {
    switch (random() % 11) {
      case 0: recorder.SetTranspose(int(random() % 5) - 2); break;
      case 1: recorder.SetChannel(int(random() % 3)); break;
      case 2: recorder.SetVelocity(int(random() % 128)); break;
      case 3: recorder.EnableMidi(s); break;
      case 4: recorder.DisableMidi(); break;
      case 5: recorder.StartRecording(random() % 2 == 0); break;
      case 6: recorder.StopRecording(); break;
      case 7: recorder.SetProgram(int(random() % 128)); break;
      case 8: recorder.SetLatency(float(random() % 300), float(random() % 10)); break;
      case 9: recorder.EnableNoteMessages(window.Handle(), 0x8100); break;
      case 10:
        recorder.DisableNoteMessages();
        recorder.MinLength = random() % 300;
        recorder.MinGap = random() % 300;
        break;
    }
  }
  stop = true;
  feeder.join();
  recorder.SetInputRunning(false);
  recorder.SilenceAll();
  recorder.DisableMidi();
  recorder.StopRecording();
  CloseMidiOutSlot(s);

  std::map<uint32_t, bool> sounding;  // by channel and key
  for (const platform::MidiLogEntry& e : platform::VirtualMidiLog()) {
    if (e.kind != platform::MidiLogEntry::Message) continue;
    const uint32_t kind = e.message & 0xF0;
    const uint32_t id = e.message & 0x7F0F;
    if (kind == 0x90) {
      EXPECT_FALSE(sounding[id]) << std::hex << e.message;
      sounding[id] = true;
    } else if (kind == 0x80) {
      EXPECT_TRUE(sounding[id]) << std::hex << e.message;
      sounding[id] = false;
    }
  }
  for (const auto& [id, on] : sounding) EXPECT_FALSE(on) << std::hex << id;

  const TMidiMessageArray& a = recorder.MessageArray;
  size_t notes = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    if ((a[i].message & 0xF0) == 0xC0) continue;
    ASSERT_EQ(a[i].message & 0xF0, 0x90u) << i;
    ASSERT_LT(i + 1, a.size());
    EXPECT_EQ(a[i + 1].message & 0xF0, 0x80u);
    EXPECT_EQ(a[i + 1].message & 0x7F0F, a[i].message & 0x7F0F);
    EXPECT_GT(a[i + 1].time, a[i].time);
    ++i;
    ++notes;
  }
  EXPECT_GT(notes, 0u);
  // Notes by window messages balance too.
  std::map<uintptr_t, int> posted;
  for (const platform::Message& m : window.Messages()) posted[m.wParam & 0x7F000000] += (m.wParam >> 31) ? 1 : -1;
  for (const auto& [note, balance] : posted) EXPECT_EQ(balance, 0) << (note >> 24);
}

}  // namespace

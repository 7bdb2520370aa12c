// The note player on the logging virtual MIDI device and the virtual clock: what it sends, when, and what it
// does at every turn of its state.
#include "audio/NotesPlayer.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "audio/MidiOutTable.h"
#include "audio/PlayMessages.h"
#include "platform/base/RecordingWindow.h"
#include "platform/mm/Timer.h"
#include "tests/audio_midi/MidiTestSupport.h"
#include "tests/audio_midi/NotesTestDocs.h"

using namespace miditest;
using platform::MidiLogEntry;
using Lines = std::vector<LogLine>;

namespace {

// Error texts the tests expect: the first after an operation the player's state refuses, the
// others when the timer cannot start or a timer event cannot be armed.
const std::string kBadState = "Некорректное состояние секвенцера.";
const std::string kNoTimer = "Не удается запустить таймер.";
const std::string kNoTimerEvent = "Не удается установить событие таймера.";

class NotesPlayerTest : public MidiFixture {
protected:
  // Failure injections are switched off so the next test gets a working timer and working devices.
  ~NotesPlayerTest() override {
    platform::FailTimerCaps(false);
    platform::FailNextTimerEvents(0);
    platform::FailNextVirtualMidiOpens(0, 0);
  }

  // A loaded player that posts its end notice to the recording window.
  void Load(const TPtr<TNotes>& notes) {
    // The owner is set before Load, so the end notice of this playback reaches the recording
    // window.
    player.SetOwner(window.Handle(), WM_PLAY_END);
    ASSERT_TRUE(player.Load(notes, kRate));
  }

  // The end notices posted so far.
  size_t EndNotices() const {
    size_t n = 0;
    for (const platform::Message& m : window.Messages()) {
      // Every posted message must be an end notice carrying the player's address as wParam and 0
      // as lParam; anything else fails the test.
      EXPECT_EQ(m.message, WM_PLAY_END);
      EXPECT_EQ(m.wParam, reinterpret_cast<uintptr_t>(&player));
      EXPECT_EQ(m.lParam, 0);
      ++n;
    }
    return n;
  }

  // Lines with the reset sequence appended.
  static Lines WithReset(Lines lines, int64_t ms, int device = 0) {
    for (const LogLine& l : ResetSequence(ms, device)) lines.push_back(l);
    return lines;
  }
  static Lines Concat(Lines a, const Lines& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  }

  platform::RecordingWindow window;
  TNotesPlayer player;
};

TEST_F(NotesPlayerTest, SendsEveryPlayableNoteAtItsTime) {
  std::vector<TNote*> n;
  Load(Doc(
      {
          {0, 500, 36, 0, 5, 1},                             // a: program 5, velocity 120
          {500, 1000, 36, 100, 5, 1},                        // b: same key as a ends; same program
          {200, 400, 40, -2772, -1, 16},                     // c: no program change, velocity 1
          {300, 360, 50, 0, 3, 0},                           // d: channel 0 sends nothing
          {300, 360, 52, 0, 3, 17},                          // e: channel 17 sends nothing
          {600, 700, 45, 161, 7, 1},                         // f: another program, velocity 127
          {800, 900, 47, 0, 5, 1},                           // g: back to program 5
          {100, 150, 30, 0, 9, 3, 0},                        // h: muted
          {100, 150, 31, 0, 9, 3, nfAudible | nfProvisional},  // i: not yet confirmed
          {100, 150, 32, 0, 9, 3, nfAudible | nfExcluded},     // j: excluded
          {100, 160, 24, 0, 0, 2},                           // k: program 0 is a program
      },
      &n));
  // The length is the end of the last note, b at 1000.
  EXPECT_EQ(player.GetLength(), uint32_t(U(1000)));
  ASSERT_TRUE(player.Play());
  EXPECT_EQ(player.GetState(), TNotesPlayer::npPlaying);

  // At 330 ms a, c, d and e are sounding; k ended at 160, b and f have not begun, and h, i and j
  // never sound.
  Advance(player, 330);
  for (int i : {0, 2, 3, 4}) EXPECT_TRUE(IsMarked(n[i])) << i;  // sounding, channels 0 and 17 included
  for (int i : {1, 5, 7, 8, 9, 10}) EXPECT_FALSE(IsMarked(n[i])) << i;

  ASSERT_TRUE(PlayOut(player));
  // Keys are sent 24 higher (36 becomes 60). Channels 1 to 16 become status nibbles 0 to 15, so c
  // on channel 16 uses 0x9F. A program change goes out only when the channel's program differs, so
  // b sends none at 500. Velocities follow the volumes: 0 gives 120, 100 gives 124, -2772 gives 1,
  // 161 gives 127.
  const Lines expected = WithReset(
      {
          Open(0),
          Msg(0, 0xC0, 5, 0), Msg(0, 0x90, 60, 120),
          Msg(100, 0xC1, 0, 0), Msg(100, 0x91, 48, 120),
          Msg(160, 0x81, 48, 0),
          Msg(200, 0x9F, 64, 1),
          Msg(400, 0x8F, 64, 0),
          Msg(500, 0x80, 60, 0), Msg(500, 0x90, 60, 124),  // the note off first
          Msg(600, 0xC0, 7, 0), Msg(600, 0x90, 69, 127),
          Msg(700, 0x80, 69, 0),
          Msg(800, 0xC0, 5, 0), Msg(800, 0x90, 71, 120),
          Msg(900, 0x80, 71, 0),
          Msg(1000, 0x80, 60, 0),
      },
      1000);
  EXPECT_EQ(Log(), Concat(expected, {Close(1000)}));
  EXPECT_EQ(player.GetState(), TNotesPlayer::npStopped);
  EXPECT_EQ(EndNotices(), 1u);
  // After the end, no timer period is held and the slot reads 0xFFFFFFFF, as it does after a
  // failed open.
  EXPECT_EQ(platform::ActiveTimerPeriods(), 0u);
  EXPECT_EQ(player.GetSlot(), 0xFFFFFFFFu);
  for (size_t i = 0; i < n.size(); ++i) EXPECT_FALSE(IsMarked(n[i])) << i;
}

// Notes with bends: the range set on each channel as it is first used, a bending note's points sent as they
// come, and a note sounding beside a bending one on a channel of its own, as the MIDI file places it.
TEST_F(NotesPlayerTest, BendsPlayOnChannelsOfTheirOwn) {
  std::vector<TNote*> n;
  Load(Doc({{0, 400, 36}, {200, 300, 43}}, &n));
  auto bend = std::make_shared<TNoteBend>();
  bend->offset = 0;
  bend->step = U(100);
  bend->cents = {0, 50, 100, 100, 100, 100};  // points past the note's end are never sent
  n[0]->bend = bend;
  ASSERT_TRUE(player.Play());
  ASSERT_TRUE(PlayOut(player));
  auto range = [](int64_t ms, uint32_t status) {
    // RPN 0, pitch bend sensitivity, is selected with controllers 101 and 100, set to 2 semitones
    // and 0 cents through 6 and 38, and then deselected with RPN 127/127.
    return Lines{Msg(ms, status, 101, 0), Msg(ms, status, 100, 0),   Msg(ms, status, 6, 2),
                 Msg(ms, status, 38, 0),  Msg(ms, status, 101, 127), Msg(ms, status, 100, 127)};
  };
  Lines expected = Concat({Open(0)}, range(0, 0xB0));
  // With a range of 2 semitones (200 cents), 50 cents is 8192 + 2048 = 10240, sent as LSB 0 and
  // MSB 80; 100 cents is 12288, MSB 96. The expected log has no bend at 0 or at 300, where the
  // value equals the centre or the point before.
  expected = Concat(expected, {Msg(0, 0x90, 60, 120), Msg(100, 0xE0, 0, 80), Msg(200, 0xE0, 0, 96)});
  // The second note goes to channel 1 because channel 0 carries the bending note, and its range is
  // set there as that channel is first used.
  expected = Concat(expected, range(200, 0xB1));
  expected = Concat(expected, {Msg(200, 0x91, 67, 120), Msg(300, 0x81, 67, 0), Msg(400, 0x80, 60, 0)});
  EXPECT_EQ(Log(), Concat(WithReset(expected, 400), {Close(400)}));
}

TEST_F(NotesPlayerTest, VelocityFollowsTheVolume) {
  const struct {
    int32_t volume;
    uint32_t velocity;
  } cases[] = {
      {-100000, 0}, {-2773, 0}, {-2772, 1}, {-1000, 77}, {-1, 120}, {0, 120}, {23, 121},
      {100, 124},   {161, 127}, {162, 127},  // the rule gives 127 at 161 and would give 128 at 185 ...
      {185, 127},   {1000, 127}, {2000000, 127},  // ... which must not wrap to a soft note or a note off
  };
  TPtr<TNotes> notes = TPtr<TNotes>::New();
  int64_t ms = 0;
  for (const auto& c : cases) {
    // Each note lasts 20 ms and starts 40 ms after the one before, so no two overlap and each case
    // yields exactly one note on.
    notes->NewNote(U(ms), U(ms + 20), 36, c.volume, -1, 1, 1);
    ms += 40;
  }
  Load(notes);
  ASSERT_TRUE(player.Play());
  ASSERT_TRUE(PlayOut(player));
  std::vector<uint32_t> velocities;
  for (const LogLine& l : Messages(Log())) {
    // The mask accepts a note on for any channel; Pack puts the velocity in bits 16 to 23.
    if ((l.message & 0xF0) == 0x90) velocities.push_back(l.message >> 16);
  }
  ASSERT_EQ(velocities.size(), std::size(cases));
  for (size_t i = 0; i < velocities.size(); ++i) EXPECT_EQ(velocities[i], cases[i].velocity) << cases[i].volume;
}

TEST_F(NotesPlayerTest, KeysBeyondTheMidiNotesAreMarkedButNotSent) {
  std::vector<TNote*> n;
  Load(Doc({{0, 100, 103}, {0, 100, 104}, {0, 100, 200}, {0, 100, 255}}, &n));
  ASSERT_TRUE(player.Play());
  for (TNote* note : n) EXPECT_TRUE(IsMarked(note));
  ASSERT_TRUE(PlayOut(player));
  EXPECT_EQ(Messages(Log()),
            Concat({Msg(0, 0x90, 127, 120), Msg(100, 0x80, 127, 0)}, Messages(ResetSequence(100))));
  for (TNote* note : n) EXPECT_FALSE(IsMarked(note));
}

TEST_F(NotesPlayerTest, EmptyNotesEndAtOnce) {
  Load(TPtr<TNotes>::New());
  EXPECT_EQ(player.GetLength(), 0u);
  // Play succeeds even with nothing to play: the device opens, is reset and closes at 0, and one
  // end notice is posted.
  EXPECT_TRUE(player.Play());
  EXPECT_EQ(player.GetState(), TNotesPlayer::npStopped);
  EXPECT_EQ(EndNotices(), 1u);
  EXPECT_EQ(Log(), Concat(WithReset({Open(0)}, 0), {Close(0)}));
  EXPECT_EQ(platform::ActiveTimerPeriods(), 0u);
}

TEST_F(NotesPlayerTest, PauseSilencesAndResumeGoesOnFromWhereItPaused) {
  std::vector<TNote*> n;
  Load(Doc({{0, 1000, 36}, {20, 300, 38}, {1000, 1200, 40}}, &n));
  ASSERT_TRUE(player.Play());
  Advance(player, 600);
  ASSERT_TRUE(player.Pause());
  EXPECT_EQ(player.GetState(), TNotesPlayer::npPaused);
  EXPECT_EQ(player.GetPositionMs(), 600u);
  EXPECT_EQ(player.GetPositionUnits(), uint32_t(U(600)));
  // The long note sounded when the pause came: its mark goes with the reset.
  EXPECT_FALSE(IsMarked(n[0]));
  EXPECT_EQ(platform::ActiveTimerPeriods(), 1u);

  // The clock reaches 3000 while nothing is sent.
  Advance(player, 2400);  // nothing happens while paused
  ASSERT_TRUE(player.Play());
  ASSERT_TRUE(PlayOut(player));
  // The next event of the score, the note off at 1000, lies 400 ms past the paused position of
  // 600, so it is sent at 3400; the range end at 1200 becomes 3600.
  const Lines expected = Concat(
      WithReset(
          {
              Open(0), Msg(0, 0x90, 60, 120), Msg(20, 0x90, 62, 120), Msg(300, 0x80, 62, 0),
          },
          600),
      WithReset(
          {
              // 400 ms after the resume, not 1000 ms after the last batch before the pause; the long
              // note is not started again, its note off comes with the rest
              Msg(3400, 0x80, 60, 0), Msg(3400, 0x90, 64, 120), Msg(3600, 0x80, 64, 0),
          },
          3600));
  EXPECT_EQ(Log(), Concat(expected, {Close(3600)}));
  EXPECT_EQ(EndNotices(), 1u);
}

TEST_F(NotesPlayerTest, PausingAndResumingHoldsOneTimerPeriodUntilStop) {
  Load(Doc({{0, 5000, 36}}));
  // Pause on a loaded, stopped player cues it: the device opens and a timer period is taken, but
  // nothing sounds.
  ASSERT_TRUE(player.Pause());  // cue: the device opens, nothing sounds
  EXPECT_EQ(Log(), Lines{Open(0)});
  for (int i = 0; i < 5; ++i) {
    ASSERT_TRUE(player.Play());
    Advance(player, 10);
    ASSERT_TRUE(player.Pause());
    EXPECT_EQ(platform::ActiveTimerPeriods(), 1u);
  }
  // The player is already paused, so this second Pause is refused with the bad-state text.
  EXPECT_FALSE(player.Pause());
  EXPECT_EQ(player.GetErrorText(), kBadState);
  player.Stop();
  EXPECT_EQ(platform::ActiveTimerPeriods(), 0u);
  EXPECT_EQ(player.GetState(), TNotesPlayer::npStopped);
  EXPECT_EQ(player.GetErrorCode(), 0u) << "Stop clears the error";
  // Five rounds of 10 ms playing put the close at 50 ms.
  EXPECT_EQ(Log().back(), Close(50));
  EXPECT_EQ(EndNotices(), 0u) << "a stop posts nothing";
}

TEST_F(NotesPlayerTest, SeekWhileCuedOnlyMovesThePosition) {
  Load(Doc({{0, 400, 36}, {300, 600, 38}, {700, 800, 40}}));
  ASSERT_TRUE(player.Pause());
  // Nothing is sent by a seek while cued; only the position moves.
  player.Seek(U(500), 500);
  EXPECT_EQ(player.GetPositionUnits(), uint32_t(U(500)));
  EXPECT_EQ(Log(), Lines{Open(0)});
  ASSERT_TRUE(player.Play());
  ASSERT_TRUE(PlayOut(player));
  // From 500 on: the note that began before is not started; its note off is sent at its end.
  EXPECT_EQ(Messages(Log()),
            Concat({Msg(100, 0x80, 62, 0), Msg(200, 0x90, 64, 120), Msg(300, 0x80, 64, 0)},
                   Messages(ResetSequence(300))));
}

TEST_F(NotesPlayerTest, SeekWhilePlayingSilencesAndGoesOnFromThere) {
  std::vector<TNote*> n;
  Load(Doc({{0, 400, 36}, {700, 800, 40}}, &n));
  ASSERT_TRUE(player.Play());
  Advance(player, 100);
  player.Seek(U(600), 600);
  EXPECT_FALSE(IsMarked(n[0]));
  ASSERT_TRUE(PlayOut(player));
  // The seek at 100 resets the device there. Note 40 at 700 is then 100 ms past the new position
  // of 600, so it sounds from 200 to 300.
  EXPECT_EQ(Messages(Log()), Concat(Concat({Msg(0, 0x90, 60, 120)}, Messages(ResetSequence(100))),
                                    Concat({Msg(200, 0x90, 64, 120), Msg(300, 0x80, 64, 0)},
                                           Messages(ResetSequence(300)))));
}

TEST_F(NotesPlayerTest, PlaysOnlyTheRange) {
  std::vector<TNote*> n;
  Load(Doc({{0, 500, 36}, {400, 600, 38}, {640, 900, 40}, {800, 900, 42}}, &n));
  player.SetLoopStart(U(300), 300);
  player.SetLoopEnd(U(700), 700);
  ASSERT_TRUE(player.Play());
  EXPECT_EQ(player.GetPositionUnits(), uint32_t(U(300))) << "a position before the range starts at its start";
  ASSERT_TRUE(PlayOut(player));
  // With the range 300 to 700, note 36 began before 300 and sends only its note off at 500 - 300 =
  // 200. Note 38 runs from 100 to 300. Note 40 starts at 340 and is cut at 400 by the reset, with
  // no note off of its own. Note 42 at 800 never sounds.
  EXPECT_EQ(Log(), Concat(WithReset(
                              {
                                  Open(0), Msg(100, 0x90, 62, 120), Msg(200, 0x80, 60, 0),
                                  Msg(300, 0x80, 62, 0), Msg(340, 0x90, 64, 120),
                              },
                              400),  // the range end: the last note is cut there
                          {Close(400)}));
  EXPECT_FALSE(IsMarked(n[2])) << "the note cut at the range end";
  EXPECT_EQ(EndNotices(), 1u);
}

TEST_F(NotesPlayerTest, ALateTimerNeverSendsWhatLiesBeyondTheRange) {
  Load(Doc({{0, 100, 36}, {400, 600, 38}, {650, 900, 40}, {800, 900, 42}}));
  player.SetLoopEnd(U(700), 700);
  ASSERT_TRUE(player.Play());
  Settle(player);
  // The single late event sends everything due up to the range end of 700 at once, at 5000: the
  // note off of 36, notes 38 and 40, and the reset. Note 42 at 800 lies beyond the range and is
  // never sent.
  clock_.Advance(5000);  // the timer event for 100 ms comes 4.9 s late
  Settle(player);
  ASSERT_EQ(player.GetState(), TNotesPlayer::npStopped);
  EXPECT_EQ(Messages(Log()), Concat({Msg(0, 0x90, 60, 120), Msg(5000, 0x80, 60, 0), Msg(5000, 0x90, 62, 120),
                                     Msg(5000, 0x80, 62, 0), Msg(5000, 0x90, 64, 120)},
                                    Messages(ResetSequence(5000))));
}

TEST_F(NotesPlayerTest, PlayAfterTheEndStartsAgainAtTheRangeStart) {
  // The loop runs once with a range end of 300 and once with 0xFFFFFFFF; both cases must give the
  // same second playback.
  for (const uint32_t rangeEnd : {uint32_t(U(300)), 0xFFFFFFFFu}) {
    SCOPED_TRACE(rangeEnd);
    platform::ClearVirtualMidiLog();
    player.Unload();
    Load(Doc({{0, 100, 36}, {200, 300, 38}}));
    player.SetLoopEnd(rangeEnd, Ms(rangeEnd));
    // Moving origin_ to the present makes each playback's log start at 0; the log cleared before
    // the second Play holds only that playback.
    origin_ = Now();
    ASSERT_TRUE(player.Play());
    ASSERT_TRUE(PlayOut(player));
    origin_ = Now();
    platform::ClearVirtualMidiLog();
    ASSERT_TRUE(player.Play());
    ASSERT_TRUE(PlayOut(player));
    EXPECT_EQ(Messages(Log()), Concat({Msg(0, 0x90, 60, 120), Msg(100, 0x80, 60, 0), Msg(200, 0x90, 62, 120),
                                       Msg(300, 0x80, 62, 0)},
                                      Messages(ResetSequence(300))));
  }
}

TEST_F(NotesPlayerTest, TempoScalesTheClockAndKeepsThePosition) {
  Load(Doc({{0, 400, 36}, {400, 800, 38}}));
  ASSERT_TRUE(player.Play());
  Advance(player, 200);
  // Halving the tempo halves the clock, so the 200 units already played now read as 400 ms.
  player.SetTempo(50);
  EXPECT_EQ(player.GetClock(), 11025u);
  EXPECT_EQ(player.GetPositionUnits(), uint32_t(U(200))) << "the change itself does not move the position";
  EXPECT_EQ(player.GetPositionMs(), 400u);
  ASSERT_TRUE(PlayOut(player));
  // The 600 ms of notes left take 1200 ms; the change restarts the walk with a reset.
  EXPECT_EQ(Messages(Log()),
            Concat(Concat({Msg(0, 0x90, 60, 120)}, Messages(ResetSequence(200))),
                   Concat({Msg(600, 0x80, 60, 0), Msg(600, 0x90, 62, 120), Msg(1400, 0x80, 62, 0)},
                          Messages(ResetSequence(1400)))));

  // A tempo below 1 % would stop the clock: it counts as 1 %.
  player.SetTempo(0);
  // The expected clocks, 11025 at 50 %, 44100 at 200 % and 220 at 1 %, all fit one base clock
  // scaled by tempo / 100 and truncated.
  EXPECT_EQ(player.GetTempo(), 1u);
  EXPECT_EQ(player.GetClock(), 220u);
}

TEST_F(NotesPlayerTest, PositionFollowsTheTimerWhilePlaying) {
  Load(Doc({{0, 2000, 36}}));
  ASSERT_TRUE(player.Pause());
  Advance(player, 300);
  // The position is read back only through UpdatePosition; a cued player stays at 0 even while the
  // clock moves.
  player.UpdatePosition();
  EXPECT_EQ(player.GetPositionMs(), 0u) << "a cued player does not move";
  ASSERT_TRUE(player.Play());
  Advance(player, 1234);
  player.UpdatePosition();
  EXPECT_EQ(player.GetPositionMs(), 1234u);
  EXPECT_EQ(player.GetPositionUnits(), 1234u * kRate / 1000);
  // At another tempo the position goes on from the same units, in the player's milliseconds of the new
  // clock (truncated: the change may lose up to one of them).
  player.SetTempo(200);
  // Units are kept across the change and turned into milliseconds at the clock of 44100 that tempo
  // 200 gives here, truncating.
  const uint32_t msAtNewClock = (1234u * kRate / 1000) * 1000 / 44100;
  EXPECT_EQ(player.GetPositionMs(), msAtNewClock);
  Advance(player, 100);
  player.UpdatePosition();
  EXPECT_EQ(player.GetPositionMs(), msAtNewClock + 100);
  EXPECT_EQ(player.GetPositionUnits(), (msAtNewClock + 100) * 44100 / 1000);
}

TEST_F(NotesPlayerTest, ASilenceLongerThanTheTimerCanWaitIsWaitedOutInSteps) {
  constexpr int64_t kLater = 1000500;  // beyond the longest one-shot delay of the timer
  Load(Doc({{0, 10, 36}, {kLater, kLater + 20, 38}}));
  ASSERT_TRUE(player.Play());
  Advance(player, 10);
  Advance(player, 100);
  // After the first note ends, the player must keep playing through the long silence rather than
  // stop.
  ASSERT_EQ(player.GetState(), TNotesPlayer::npPlaying);
  // The clock jumps to 5 ms before kLater, and Advance then walks the last 30 ms one at a time.
  // The note at kLater must still sound at its exact millisecond, after a wait longer than one
  // timer delay can cover.
  clock_.Advance(kLater - 110 - 5);
  Settle(player);
  Advance(player, 30);
  EXPECT_EQ(Messages(Log()), Concat({Msg(0, 0x90, 60, 120), Msg(Ms(U(10)), 0x80, 60, 0), Msg(kLater, 0x90, 62, 120),
                                     Msg(kLater + 20, 0x80, 62, 0)},
                                    Messages(ResetSequence(kLater + 20))));
}

TEST_F(NotesPlayerTest, RefusesOperationsItsStateDoesNotAllow) {
  EXPECT_FALSE(player.Play());
  EXPECT_EQ(player.GetErrorText(), kBadState);
  // A refused operation on an unloaded player sets error code 1 along with the text.
  EXPECT_EQ(player.GetErrorCode(), 1u);
  EXPECT_FALSE(player.Pause());
  EXPECT_EQ(player.GetErrorText(), kBadState);
  Load(Doc({{0, 100, 36}}));
  // A successful Load clears the previous error.
  EXPECT_EQ(player.GetErrorText(), "");
  // A second Load while a document is loaded is refused.
  EXPECT_FALSE(player.Load(Doc({{0, 100, 36}}), kRate));
  EXPECT_EQ(player.GetErrorText(), kBadState);
  ASSERT_TRUE(player.Pause());
  EXPECT_FALSE(player.Pause());
  EXPECT_EQ(player.GetErrorText(), kBadState);
  // Only the Pause that cued the player touched the device; the refused calls left nothing in the
  // log.
  EXPECT_EQ(Log(), Lines{Open(0)});
}

TEST_F(NotesPlayerTest, ADeviceThatCannotOpenLeavesThePlayerAsItWas) {
  Load(Doc({{0, 100, 36}}));
  const struct {
    MMRESULT failure;
    bool cue;
  } cases[] = {{platform::MMSYSERR_NOMEM, false}, {platform::MMSYSERR_ALLOCATED, true}};
  for (const auto& c : cases) {
    platform::FailNextVirtualMidiOpens(1, c.failure);
    // Both Play and a cueing Pause must fail on an open failure. Each must report the device's own
    // error code and text, and leave no timer period, no slot and nothing in the log.
    EXPECT_FALSE(c.cue ? player.Pause() : player.Play());
    EXPECT_EQ(player.GetState(), TNotesPlayer::npStopped);
    EXPECT_EQ(player.GetErrorCode(), c.failure);
    EXPECT_EQ(player.GetErrorText(), platform::MidiOutGetErrorText(c.failure));
    EXPECT_EQ(platform::ActiveTimerPeriods(), 0u);
    EXPECT_EQ(player.GetSlot(), 0xFFFFFFFFu);
  }
  EXPECT_EQ(Log(), Lines{});
  EXPECT_EQ(EndNotices(), 0u);

  // With no device at all, a wrong device id reads as a missing driver.
  platform::DeviceSettings none;
  none.alsa = none.virtualDevices = false;
  platform::SetDeviceSettings(none);
  // Without any device, the open failure is reported as MMSYSERR_NODRIVER.
  EXPECT_FALSE(player.Play());
  EXPECT_EQ(player.GetErrorCode(), platform::MMSYSERR_NODRIVER);
  EXPECT_EQ(player.GetErrorText(), platform::MidiOutGetErrorText(platform::MMSYSERR_NODRIVER));
}

TEST_F(NotesPlayerTest, ATimerThatCannotStartHoldsNothing) {
  Load(Doc({{0, 100, 36}}));
  platform::FailTimerCaps(true);
  EXPECT_FALSE(player.Play());
  EXPECT_EQ(player.GetErrorText(), kNoTimer);
  EXPECT_FALSE(player.Pause());
  EXPECT_EQ(player.GetErrorText(), kNoTimer);
  EXPECT_EQ(player.GetState(), TNotesPlayer::npStopped);
  EXPECT_EQ(platform::ActiveTimerPeriods(), 0u);
  // The log stays empty, so the failing timer is found before the device is opened.
  EXPECT_EQ(Log(), Lines{});
}

TEST_F(NotesPlayerTest, AFirstTimerEventThatCannotBeArmedEndsPlaybackAndSaysSo) {
  Load(Doc({{0, 100, 36}}));
  platform::FailNextTimerEvents(1);
  EXPECT_FALSE(player.Play());
  EXPECT_EQ(player.GetErrorText(), kNoTimerEvent);
  EXPECT_EQ(player.GetState(), TNotesPlayer::npStopped);
  EXPECT_EQ(EndNotices(), 1u);
  // The note at 0 is sent before the first event fails to arm. Play then returns false but still
  // resets and closes the device and posts the end notice.
  EXPECT_EQ(Log(), Concat(WithReset({Open(0), Msg(0, 0x90, 60, 120)}, 0), {Close(0)}));
  EXPECT_EQ(platform::ActiveTimerPeriods(), 0u);
}

TEST_F(NotesPlayerTest, ALaterTimerEventThatCannotBeArmedEndsPlaybackWithoutAnError) {
  Load(Doc({{0, 100, 36}, {200, 300, 38}}));
  ASSERT_TRUE(player.Play());
  platform::FailNextTimerEvents(1);
  ASSERT_TRUE(PlayOut(player));
  // The failed second event stops playback at 100 with a reset and close, like a normal end, and
  // leaves no error.
  EXPECT_EQ(Log(), Concat(WithReset({Open(0), Msg(0, 0x90, 60, 120), Msg(100, 0x80, 60, 0)}, 100), {Close(100)}));
  EXPECT_EQ(player.GetErrorCode(), 0u);
  EXPECT_EQ(player.GetErrorText(), "");
  EXPECT_EQ(EndNotices(), 1u);
}

TEST_F(NotesPlayerTest, SetDeviceMovesARunningPlaybackToTheNewDevice) {
  // An index past the last choice is refused without setting an error text.
  EXPECT_FALSE(player.SetDevice(4)) << "4 choices: the mapper, two devices and the synthesizer";
  EXPECT_EQ(player.GetErrorText(), "");
  EXPECT_TRUE(player.SetDevice(0));
  // An unknown name is accepted and leaves the device at 0.
  EXPECT_TRUE(player.SetDeviceByName("no such device"));
  EXPECT_EQ(player.GetDevice(), 0u);

  Load(Doc({{0, 400, 36}, {200, 600, 38}}));
  ASSERT_TRUE(player.Play());
  Advance(player, 300);
  ASSERT_TRUE(player.SetDeviceByName(platform::kVirtualMidiLog2));
  EXPECT_EQ(player.GetDevice(), 2u);
  EXPECT_EQ(player.GetState(), TNotesPlayer::npPlaying);
  ASSERT_TRUE(PlayOut(player));
  // The old device is reset and closed at 300, and the new one, numbered 1 in the log, opens at
  // once. Notes already sounding are not started again there; only their note offs at 400 and 600
  // go to it.
  const Lines expected = Concat(
      Concat(WithReset({Open(0), Msg(0, 0x90, 60, 120), Msg(200, 0x90, 62, 120)}, 300), {Close(300)}),
      Concat(WithReset({Open(300, 1), Msg(400, 0x80, 60, 0, 1), Msg(600, 0x80, 62, 0, 1)}, 600, 1),
             {Close(600, 1)}));
  EXPECT_EQ(Log(), expected);

  // A device that cannot be taken while cued keeps the error; SetDevice itself succeeds.
  ASSERT_TRUE(player.Pause());
  platform::FailNextVirtualMidiOpens(1, platform::MMSYSERR_NOMEM);
  // SetDevice returns true even though the reopen failed; the failure shows only in the error code
  // and the stopped state.
  EXPECT_TRUE(player.SetDevice(1));
  EXPECT_EQ(player.GetErrorCode(), platform::MMSYSERR_NOMEM);
  EXPECT_EQ(player.GetState(), TNotesPlayer::npStopped);
}

// The timer thread plays while the GUI thread destroys players at every moment: no callback may reach a
// player once its destructor has returned (run under AddressSanitizer and ThreadSanitizer).
TEST_F(NotesPlayerTest, APlayerDestroyedWhilePlayingIsNeverCalledAgain) {
  TPtr<TNotes> notes = TPtr<TNotes>::New();
  // Many short notes across all 16 channels keep the timer thread busy while a player is
  // destroyed.
  for (int i = 0; i < 200; ++i) notes->NewNote(U(i), U(i) + 11, 36 + i % 40, 0, -1, 1, 1 + i % 16);
  for (int round = 0; round < 60; ++round) {
    auto doomed = std::make_unique<TNotesPlayer>();
    ASSERT_TRUE(doomed->Load(notes, kRate));
    ASSERT_TRUE(doomed->Play());
    std::atomic<bool> stop{false};
    // This thread moves the clock without settling, so timer callbacks run during the destructor.
    std::thread clockMover([&] {
      while (!stop.load()) clock_.Advance(1);
    });
    // Each round spins longer before destroying, so destruction lands at a different moment of
    // playback.
    for (int spin = 0; spin < round * 20; ++spin) doomed->UpdatePosition();
    doomed.reset();
    stop = true;
    clockMover.join();
    // After each destruction the MIDI out table holds no devices.
    EXPECT_TRUE(GetMidiOutTableState().devices.empty());
  }
  const Lines log = Log();
  ASSERT_FALSE(log.empty());
  // The last entry must be a close, and no timer period may remain after all sixty players are
  // gone.
  EXPECT_EQ(log.back().kind, MidiLogEntry::Close);
  EXPECT_EQ(platform::ActiveTimerPeriods(), 0u);
}

TEST(CloneNotesTest, CopiesEveryNoteAndTheHeaderAndSharesNothing) {
  std::vector<TNote*> n;
  TPtr<TNotes> source = Doc({{0, 100, 36, -5, 3, 2}, {50, 70, 40, 12, -1, 16, nfAudible | nfReserved},
                             {60, 90, 41, 0, 1, 1, nfAudible | nfPlaying}},
                            &n);
  source->copyright = "(c) test";
  source->tempo = 90.5;
  source->meterNumerator = 3;
  source->meterDenominator = 3;
  source->keySignature = -2;
  source->minor = 1;
  source->trackNames = {"", "Piano"};
  n[0]->user = 0x1234;

  TPtr<TNotes> copy = CloneNotes(*source);
  // A use count of 1 means the copy is not shared with the source.
  EXPECT_EQ(copy.UseCount(), 1);
  ASSERT_EQ(copy->notes.size(), 3u);
  EXPECT_EQ(copy->copyright, "(c) test");
  EXPECT_EQ(copy->tempo, 90.5);
  EXPECT_EQ(copy->meterNumerator, 3);
  EXPECT_EQ(copy->meterDenominator, 3);
  EXPECT_EQ(copy->keySignature, -2);
  EXPECT_EQ(copy->minor, 1);
  EXPECT_EQ(copy->trackNames, source->trackNames);
  for (size_t i = 0; i < 3; ++i) {
    const TNote* c = copy->notes[i];
    const TNote* s = source->notes[i];
    EXPECT_NE(c, s);
    // Each copied note points to the copy as its owner, not to the source.
    EXPECT_EQ(c->owner, copy.Get());
    EXPECT_EQ(c->StartTime(), s->StartTime());
    EXPECT_EQ(c->EndTime(), s->EndTime());
    EXPECT_EQ(c->key, s->key);
    EXPECT_EQ(c->volume, s->volume);
    EXPECT_EQ(c->program, s->program);
    EXPECT_EQ(c->channel, s->channel);
    EXPECT_EQ(c->user, s->user);
    // Every flag but the sounding mark, which belongs to the playback of the source.
    EXPECT_EQ(c->flags.load(), s->flags.load() & ~uint32_t(nfPlaying));
  }
  // The copy's key maps are rebuilt: key 40 holds its one note.
  EXPECT_EQ(copy->keyMaps[40].notes.size(), 1u);
  // Moving a note of the copy must leave the source untouched.
  copy->notes[0]->Move(U(500));
  EXPECT_EQ(source->notes[0]->StartTime(), 0);
  // The copy must stay valid after the source is released, and its last time follows the moved
  // note.
  source.Reset();
  EXPECT_EQ(copy->GetLastTime(), U(500) + U(100));
}

}  // namespace

// The global MIDI player: one owner window at a time, the notice to the window it is taken from, the ticker
// registration that follows the playback, and the player's failures as exceptions.
#include "audio/ZuziMidiOut.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

#include "platform/base/RecordingWindow.h"
#include "tests/audio_midi/MidiTestSupport.h"
#include "tests/audio_midi/NotesTestDocs.h"

using namespace miditest;
using Lines = std::vector<LogLine>;
using Strings = std::vector<std::string>;

namespace {

// The members are declared before zuzi, so they outlive it: zuzi is destroyed first, while the
// windows and the ticker it talks to still exist.
class ZuziMidiOutTest : public MidiFixture {
protected:
  // Clears any forced open failures a test left unused, so they cannot reach the next test.
  ~ZuziMidiOutTest() override { platform::FailNextVirtualMidiOpens(0, 0); }

  // A window's handle number as text, to match the "+id" (register) and "-id" (unregister) strings
  // the ticker records.
  std::string Id(const platform::RecordingWindow& w) const { return std::to_string(w.Handle().value); }
  TNotesPlayer& Player() { return zuzi.Player(); }
  // The messages a window received, as their numbers.
  static std::vector<uint32_t> Received(const platform::RecordingWindow& w) {
    std::vector<uint32_t> out;
    for (const platform::Message& m : w.Messages()) out.push_back(m.message);
    return out;
  }
  // Returns the text of a thrown runtime_error, or "(nothing thrown)". Any other exception
  // propagates and fails the test.
  static std::string ThrownBy(const std::function<void()>& call) {
    try {
      call();
    } catch (const std::runtime_error& e) {
      return e.what();
    }
    return "(nothing thrown)";
  }

  RecordingTicker ticker;
  platform::RecordingWindow a, b;
  ZuziMidiOut zuzi;
};

TEST_F(ZuziMidiOutTest, AnotherWindowTakesThePlayerAndTheFirstIsTold) {
  zuzi.Play(a.Handle(), Doc({{0, 2000, 36}}), false);
  EXPECT_EQ(zuzi.GetOwner(), a.Handle());
  // Advancing 100 ms lets A's note sound first, so its silencing falls at 100 ms.
  Advance(Player(), 100);
  zuzi.Play(b.Handle(), Doc({{0, 100, 40}}), false);

  // The notice carries zuzi's address in wParam and 0 in lParam. The notice at the end of playback
  // instead carries the player's address.
  ASSERT_EQ(a.Count(), 1u);
  const platform::Message taken = a.Messages()[0];
  EXPECT_EQ(taken.message, WM_PLAYER_TAKEN);
  EXPECT_EQ(taken.wParam, reinterpret_cast<uintptr_t>(&zuzi));
  EXPECT_EQ(taken.lParam, 0);
  EXPECT_EQ(zuzi.GetOwner(), b.Handle());
  EXPECT_EQ(ticker.Calls(), (Strings{"+" + Id(a), "-" + Id(a), "+" + Id(b)}));
  EXPECT_EQ(ticker.Registered(), std::vector<uint32_t>{b.Handle().value});
  // A's note is silenced and its device let go before B's note sounds.
  const Lines expected = [] {
    // Key 36 with volume 0 plays as MIDI 60 at velocity 120. B's key 40 opens the device again at
    // 100 ms as MIDI 64.
    Lines l{Open(0), Msg(0, 0x90, 60, 120)};
    for (const LogLine& r : ResetSequence(100)) l.push_back(r);
    l.push_back(Close(100));
    l.push_back(Open(100));
    l.push_back(Msg(100, 0x90, 64, 120));
    return l;
  }();
  EXPECT_EQ(Log(), expected);
  EXPECT_EQ(b.Count(), 0u);
}

TEST_F(ZuziMidiOutTest, TheOwnerStartingAgainIsNotTold) {
  zuzi.Play(a.Handle(), Doc({{0, 2000, 36}}), false);
  // The same owner restarts: the ticker is unregistered and registered again, and no notice is
  // posted. The cued start leaves the player paused at tempo 50.
  zuzi.PlayAtSpeed(a.Handle(), Doc({{0, 2000, 38}}), 50, true);
  EXPECT_EQ(a.Count(), 0u);
  EXPECT_EQ(zuzi.GetOwner(), a.Handle());
  EXPECT_EQ(ticker.Calls(), (Strings{"+" + Id(a), "-" + Id(a), "+" + Id(a)}));
  EXPECT_EQ(Player().GetTempo(), 50u);
  EXPECT_EQ(Player().GetState(), TNotesPlayer::npPaused);
}

TEST_F(ZuziMidiOutTest, OnlyTheOwnerStopsAndItsStopPostsNothing) {
  zuzi.Play(a.Handle(), Doc({{0, 2000, 36}}), false);
  Advance(Player(), 50);
  // Stop from a window that is not the owner is ignored; only A's note on is in the log.
  zuzi.Stop(b.Handle());
  EXPECT_EQ(Player().GetState(), TNotesPlayer::npPlaying);
  EXPECT_EQ(Messages(Log()).size(), 1u);

  zuzi.Stop(a.Handle());
  // The owner's Stop empties the player, clears the owner and unregisters the ticker without
  // posting anything; the device closes at 50 ms.
  EXPECT_EQ(Player().GetState(), TNotesPlayer::npEmpty);
  EXPECT_FALSE(zuzi.GetOwner());
  EXPECT_EQ(a.Count(), 0u);
  EXPECT_EQ(b.Count(), 0u);
  EXPECT_EQ(ticker.Registered(), std::vector<uint32_t>{});
  EXPECT_EQ(Log().back(), Close(50));
  // With no owner, nothing a window asks of the player does anything.
  zuzi.Stop(platform::WindowHandle());
  zuzi.Resume(platform::WindowHandle());
  EXPECT_EQ(Player().GetState(), TNotesPlayer::npEmpty);
}

TEST_F(ZuziMidiOutTest, CallsOfOtherWindowsChangeNothing) {
  // A cued start leaves the player paused at position 0. The range end is U(3100) = 3100 x 22050 /
  // 1000 = 68355 units.
  zuzi.Play(a.Handle(), Doc({{0, 2000, 36}, {3000, 3100, 38}}), true);
  const uint32_t slot = Player().GetSlot();
  zuzi.Resume(b.Handle());
  zuzi.Seek(b.Handle(), 1000);
  zuzi.SetLoopStart(b.Handle(), 500);
  zuzi.SetLoopEnd(b.Handle(), 700);
  zuzi.Pause(b.Handle());
  EXPECT_EQ(Player().GetState(), TNotesPlayer::npPaused);
  EXPECT_EQ(Player().GetPositionUnits(), 0u);
  EXPECT_EQ(Player().GetRangeStartUnits(), 0u);
  EXPECT_EQ(Player().GetRangeEndUnits(), uint32_t(U(3100)));
  EXPECT_EQ(Player().GetSlot(), slot);
  EXPECT_EQ(ticker.Calls(), Strings{"+" + Id(a)});
}

TEST_F(ZuziMidiOutTest, ACuedPlayerIsRegisteredButStandsStillUntilResumed) {
  // A cued start already registers the ticker, yet 500 ms on the clock leave the position at 0 and
  // send nothing.
  zuzi.Play(a.Handle(), Doc({{0, 2000, 36}}), true);
  EXPECT_EQ(ticker.Registered(), std::vector<uint32_t>{a.Handle().value});
  Advance(Player(), 500);
  Player().UpdatePosition();
  EXPECT_EQ(Player().GetPositionUnits(), 0u);
  EXPECT_EQ(Messages(Log()), Lines{});

  // Pausing a player that is already paused throws the sequencer-state text and leaves the state
  // as it was.
  EXPECT_EQ(ThrownBy([&] { zuzi.Pause(a.Handle()); }), "Некорректное состояние секвенцера.");
  EXPECT_EQ(Player().GetState(), TNotesPlayer::npPaused);

  zuzi.Resume(a.Handle());
  Advance(Player(), 250);
  Player().UpdatePosition();
  // 250 x 22050 / 1000 = 5512.5, truncated to 5512 units.
  EXPECT_EQ(Player().GetPositionUnits(), 250u * kRate / 1000);
  zuzi.Pause(a.Handle());
  // The calls are the cued start's registration, Resume registering again, and Pause
  // unregistering.
  EXPECT_EQ(ticker.Calls(), (Strings{"+" + Id(a), "+" + Id(a), "-" + Id(a)}));
  EXPECT_EQ(ticker.Registered(), std::vector<uint32_t>{});
  EXPECT_EQ(zuzi.GetOwner(), a.Handle()) << "a pause keeps the owner";
}

TEST_F(ZuziMidiOutTest, TheEndOfPlaybackTellsTheOwnerWhichStaysTheOwner) {
  zuzi.Play(a.Handle(), Doc({{0, 100, 36}}), false);
  ASSERT_TRUE(PlayOut(Player()));
  ASSERT_EQ(a.Count(), 1u);
  EXPECT_EQ(a.Messages()[0].message, WM_PLAY_END);
  EXPECT_EQ(a.Messages()[0].wParam, reinterpret_cast<uintptr_t>(&Player()));
  EXPECT_EQ(zuzi.GetOwner(), a.Handle());
  EXPECT_EQ(ticker.Registered(), std::vector<uint32_t>{a.Handle().value});
  // The ticker stays registered after the end until the owner stops.
  zuzi.Stop(a.Handle());  // what the window does on the notice
  EXPECT_EQ(ticker.Registered(), std::vector<uint32_t>{});
  EXPECT_EQ(a.Count(), 1u);
}

TEST_F(ZuziMidiOutTest, TimesAreDocumentMillisecondsAtAnySpeed) {
  // Seek and loop times are document milliseconds whatever the speed: 1000 ms is 22050 units. At
  // speed 50 the player's own milliseconds double, to 2000.
  zuzi.PlayAtSpeed(a.Handle(), Doc({{0, 4000, 36}}), 50, true);
  zuzi.Seek(a.Handle(), 1000);
  EXPECT_EQ(Player().GetPositionUnits(), 22050u);
  EXPECT_EQ(Player().GetPositionMs(), 2000u);
  zuzi.SetLoopStart(a.Handle(), 500);
  zuzi.SetLoopEnd(a.Handle(), 3000);
  EXPECT_EQ(Player().GetRangeStartUnits(), 11025u);
  EXPECT_EQ(Player().GetRangeEndUnits(), 66150u);
  // A negative time clamps to 0, and INT32_MAX, whose units would exceed 32 bits, clamps to
  // 0xFFFFFFFF.
  zuzi.Seek(a.Handle(), -20);  // before the notes: their start
  EXPECT_EQ(Player().GetPositionUnits(), 0u);
  zuzi.Seek(a.Handle(), std::numeric_limits<int32_t>::max());  // far beyond: the largest position
  EXPECT_EQ(Player().GetPositionUnits(), 0xFFFFFFFFu);
}

TEST_F(ZuziMidiOutTest, PlayToneSoundsTheBandForItsSeconds) {
  const struct {
    float seconds;
    uint32_t length;
  } cases[] = {{3.0f, 66150}, {0.0f, 1}, {0.5f, 11025}, {-2.0f, 1}, {std::nanf(""), 1}, {1e30f, 0x7FFFFFFF}};
  for (const auto& c : cases) {
    EXPECT_TRUE(zuzi.PlayTone(a.Handle(), 45, c.seconds)) << c.seconds;
    EXPECT_EQ(Player().GetLength(), c.length) << c.seconds;
  }
  zuzi.Stop(a.Handle());
  // The log and the time origin are reset, so the tone's messages count from 0.
  platform::ClearVirtualMidiLog();
  origin_ = Now();
  ASSERT_TRUE(zuzi.PlayTone(a.Handle(), 45, 3.0f));
  ASSERT_TRUE(PlayOut(Player()));
  // Program 0 on channel 1, volume 100: velocity 124.
  const Lines expected = {Msg(0, 0xC0, 0, 0), Msg(0, 0x90, 69, 124), Msg(3000, 0x80, 69, 0)};
  const Lines sent = Messages(Log());
  ASSERT_GE(sent.size(), 3u);
  EXPECT_EQ(Lines(sent.begin(), sent.begin() + 3), expected);
  // The band counts like note keys, plus 24: 104 would be MIDI 128, and -1 is below the range.
  EXPECT_FALSE(zuzi.PlayTone(a.Handle(), 104, 1.0f)) << "no MIDI note above 127";
  EXPECT_FALSE(zuzi.PlayTone(a.Handle(), -1, 1.0f));
}

TEST_F(ZuziMidiOutTest, PlayNoteSoundsACopyOfTheNoteAtOnceEvenWhenMuted) {
  std::vector<TNote*> n;
  // Volume 100, program 3, channel 2, flags 0. It sounds at 0 on status nibble 1 (0xC1, 0x91) as
  // MIDI 64 at velocity 124, and ends after Ms(U(200)) = 4410 x 1000 / 22050 = 200 ms.
  TPtr<TNotes> doc = Doc({{5000, 5200, 40, 100, 3, 2, 0 /* muted */}}, &n);
  ASSERT_TRUE(zuzi.PlayNote(b.Handle(), *n[0]));
  ASSERT_TRUE(PlayOut(Player()));
  const Lines sent = Messages(Log());
  ASSERT_GE(sent.size(), 3u);
  EXPECT_EQ(Lines(sent.begin(), sent.begin() + 3),
            (Lines{Msg(0, 0xC1, 3, 0), Msg(0, 0x91, 64, 124), Msg(Ms(U(200)), 0x81, 64, 0)}));
  EXPECT_EQ(n[0]->StartTime(), U(5000));
  EXPECT_EQ(n[0]->flags.load(), 0u) << "the note itself stays muted";
  EXPECT_EQ(zuzi.GetOwner(), b.Handle());

  // When the device fails to open, PlayNote and PlayTone return false instead of throwing.
  platform::FailNextVirtualMidiOpens(1, platform::MMSYSERR_NOMEM);
  EXPECT_FALSE(zuzi.PlayNote(b.Handle(), *n[0]));
  platform::FailNextVirtualMidiOpens(1, platform::MMSYSERR_NOMEM);
  EXPECT_FALSE(zuzi.PlayTone(b.Handle(), 10, 1.0f));
}

TEST_F(ZuziMidiOutTest, AFailedStartThrowsTheDeviceTextAndTakesNoOwnership) {
  zuzi.Play(a.Handle(), Doc({{0, 1000, 36}}), false);
  // B's failed start has already told A it was taken, yet leaves no owner, nothing registered and
  // the notes loaded.
  platform::FailNextVirtualMidiOpens(1, platform::MMSYSERR_NOMEM);
  EXPECT_EQ(ThrownBy([&] { zuzi.Play(b.Handle(), Doc({{0, 100, 38}}), false); }),
            platform::MidiOutGetErrorText(platform::MMSYSERR_NOMEM));
  EXPECT_EQ(Received(a), std::vector<uint32_t>{WM_PLAYER_TAKEN});
  EXPECT_FALSE(zuzi.GetOwner());
  EXPECT_EQ(ticker.Registered(), std::vector<uint32_t>{});
  EXPECT_EQ(Player().GetState(), TNotesPlayer::npStopped) << "the notes stay loaded until the next release";

  zuzi.Play(a.Handle(), Doc({{0, 100, 36}}), false);
  EXPECT_EQ(Received(b), std::vector<uint32_t>{}) << "b never owned the player";
  EXPECT_EQ(zuzi.GetOwner(), a.Handle());
}

TEST_F(ZuziMidiOutTest, SetDeviceSelectsByNameAndThrowsOnlyWhenPlaybackCannotMove) {
  // An unknown name leaves device 0 selected; a known name selects its index.
  zuzi.SetDevice("nothing of that name");
  EXPECT_EQ(Player().GetDevice(), 0u);
  zuzi.SetDevice(platform::kVirtualMidiLog2);
  EXPECT_EQ(Player().GetDevice(), 2u);

  zuzi.Play(a.Handle(), Doc({{0, 1000, 36}}), false);
  EXPECT_EQ(Log()[0], Open(0, 1));
  // During playback a failing open of the new device throws its error text. The device number
  // still becomes 1 and playback stops.
  platform::FailNextVirtualMidiOpens(1, platform::MMSYSERR_ALLOCATED);
  EXPECT_EQ(ThrownBy([&] { zuzi.SetDevice(platform::kVirtualMidiLog1); }),
            platform::MidiOutGetErrorText(platform::MMSYSERR_ALLOCATED));
  EXPECT_EQ(Player().GetDevice(), 1u);
  EXPECT_EQ(Player().GetState(), TNotesPlayer::npStopped);
}

}  // namespace

/*
 * Tests MIDI output against virtual devices. The fixture lists only virtual devices, clears their
 * log and installs a virtual clock that starts at 100 ms, so logged times are exact. Each open,
 * short message, reset and close on a virtual device is logged with the device number and clock
 * time. The tests read that log to check results, one user per device, refused handles and ids,
 * injected open failures and messages sent from several threads.
 */
#include "platform/mm/MidiOut.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "platform/mm/Synth.h"
#include "platform/mm/Timer.h"
#include "tests/platform_mm/MmTestSupport.h"

using namespace platform;

namespace {

class MidiOutTest : public ::testing::Test {
protected:
  // The log is global, so it is cleared before each test.
  void SetUp() override { ClearVirtualMidiLog(); }
  mmtest::VirtualDevicesOnly devices;
  // The clock starts at 100 ms. It is declared before scoped, which installs it, so the clock
  // outlives its installation.
  VirtualClock clock{100};
  ScopedClock scoped{clock};
};

TEST_F(MidiOutTest, ListsTheVirtualDevicesByName) {
  // Two virtual log devices and then the embedded synthesizer make 3 in all, so id 3 is out of
  // range.
  ASSERT_EQ(MidiOutGetNumDevs(), 3u);
  std::string name;
  ASSERT_EQ(MidiOutGetDevName(0, name), MMSYSERR_NOERROR);
  EXPECT_EQ(name, kVirtualMidiLog1);
  ASSERT_EQ(MidiOutGetDevName(1, name), MMSYSERR_NOERROR);
  EXPECT_EQ(name, kVirtualMidiLog2);
  ASSERT_EQ(MidiOutGetDevName(2, name), MMSYSERR_NOERROR);
  EXPECT_EQ(name, kSynthName) << "the embedded synthesizer comes last";
  EXPECT_EQ(MidiOutGetDevName(3, name), MMSYSERR_BADDEVICEID);
}

TEST_F(MidiOutTest, LogsEveryMessageWithTheTimerTime) {
  HMIDIOUT out;
  ASSERT_EQ(MidiOutOpen(&out, 1), MMSYSERR_NOERROR);
  ASSERT_EQ(MidiOutShortMsg(out, 0x7F3C90), MMSYSERR_NOERROR);
  // Advance moves the virtual clock from 100 to 350, which is the time logged for the second
  // message and every entry after it.
  clock.Advance(250);
  ASSERT_EQ(MidiOutShortMsg(out, 0x003C80), MMSYSERR_NOERROR);
  ASSERT_EQ(MidiOutReset(out), MMSYSERR_NOERROR);
  ASSERT_EQ(MidiOutClose(out), MMSYSERR_NOERROR);

  auto log = VirtualMidiLog();
  // Open, two messages, reset and close give 5 entries. 0x003C80 is the same value as 0x3C80; its
  // leading zeros change nothing.
  ASSERT_EQ(log.size(), 5u);
  const struct {
    uint32_t time;
    MidiLogEntry::Kind kind;
    uint32_t message;
  } expected[] = {{100, MidiLogEntry::Open, 0},     {100, MidiLogEntry::Message, 0x7F3C90},
                  {350, MidiLogEntry::Message, 0x3C80}, {350, MidiLogEntry::Reset, 0},
                  {350, MidiLogEntry::Close, 0}};
  for (size_t i = 0; i < log.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(log[i].device, 1);
    EXPECT_EQ(log[i].timeMs, expected[i].time);
    EXPECT_EQ(log[i].kind, expected[i].kind);
    EXPECT_EQ(log[i].message, expected[i].message);
  }
}

TEST_F(MidiOutTest, ADeviceIsOpenForOneUserAtATime) {
  HMIDIOUT first, second;
  ASSERT_EQ(MidiOutOpen(&first, 0), MMSYSERR_NOERROR);
  EXPECT_EQ(MidiOutOpen(&second, 0), MMSYSERR_ALLOCATED);
  // MIDI_MAPPER opens device 0, so it is refused while device 0 is held and succeeds once device 0
  // is closed.
  EXPECT_EQ(MidiOutOpen(&second, MIDI_MAPPER), MMSYSERR_ALLOCATED);  // the mapper is the first device
  ASSERT_EQ(MidiOutClose(first), MMSYSERR_NOERROR);
  ASSERT_EQ(MidiOutOpen(&second, MIDI_MAPPER), MMSYSERR_NOERROR);
  EXPECT_EQ(MidiOutClose(second), MMSYSERR_NOERROR);
}

TEST_F(MidiOutTest, StaleAndBadHandlesAndIdsAreRefused) {
  HMIDIOUT out;
  EXPECT_EQ(MidiOutOpen(&out, 3), MMSYSERR_BADDEVICEID);
  EXPECT_EQ(MidiOutOpen(&out, -5), MMSYSERR_BADDEVICEID);
  ASSERT_EQ(MidiOutOpen(&out, 0), MMSYSERR_NOERROR);
  ASSERT_EQ(MidiOutClose(out), MMSYSERR_NOERROR);
  // A closed handle stays invalid for every call, including a second close.
  EXPECT_EQ(MidiOutShortMsg(out, 0x90), MMSYSERR_INVALHANDLE);
  EXPECT_EQ(MidiOutReset(out), MMSYSERR_INVALHANDLE);
  EXPECT_EQ(MidiOutClose(out), MMSYSERR_INVALHANDLE);
  EXPECT_EQ(MidiOutShortMsg(HMIDIOUT{}, 0x90), MMSYSERR_INVALHANDLE);
}

TEST_F(MidiOutTest, InjectedOpenFailureLeavesTheDeviceFree) {
  // One injected failure with MMSYSERR_NOMEM: the first open returns that code and the device
  // stays free, so the next open works.
  FailNextVirtualMidiOpens(1, MMSYSERR_NOMEM);
  HMIDIOUT out;
  EXPECT_EQ(MidiOutOpen(&out, 0), MMSYSERR_NOMEM);
  ASSERT_EQ(MidiOutOpen(&out, 0), MMSYSERR_NOERROR);
  EXPECT_EQ(MidiOutClose(out), MMSYSERR_NOERROR);
}

TEST_F(MidiOutTest, NoDevicesMeansTheMapperCannotOpen) {
  DeviceSettings none;
  none.alsa = false;
  none.virtualDevices = false;
  // The fixture's VirtualDevicesOnly puts the saved settings back when the test ends, which undoes
  // this change.
  SetDeviceSettings(none);
  EXPECT_EQ(MidiOutGetNumDevs(), 0u);
  HMIDIOUT out;
  EXPECT_EQ(MidiOutOpen(&out, MIDI_MAPPER), MMSYSERR_BADDEVICEID);
}

TEST_F(MidiOutTest, MessagesFromManyThreadsAreAllLogged) {
  HMIDIOUT out;
  ASSERT_EQ(MidiOutOpen(&out, 0), MMSYSERR_NOERROR);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      // Each thread puts its index in the second byte and its counter in the third; only the
      // number of log entries is checked.
      for (int i = 0; i < 100; ++i) MidiOutShortMsg(out, 0x90 | (t << 8) | (i << 16));
    });
  for (auto& t : threads) t.join();
  ASSERT_EQ(MidiOutClose(out), MMSYSERR_NOERROR);
  // 4 threads × 100 messages, plus the open and close entries, make 402.
  EXPECT_EQ(VirtualMidiLog().size(), 402u);
}

TEST(MidiErrorTextTest, EveryCodeHasItsOwnText) {
  const MMRESULT codes[] = {MMSYSERR_ERROR,      MMSYSERR_BADDEVICEID, MMSYSERR_ALLOCATED, MMSYSERR_INVALHANDLE,
                            MMSYSERR_NODRIVER,   MMSYSERR_NOMEM,       MIDIERR_NOTREADY};
  std::set<std::string> texts;
  for (MMRESULT code : codes) {
    std::string text = MidiOutGetErrorText(code);
    EXPECT_FALSE(text.empty());
    EXPECT_LT(text.size(), 257u);  // fits the buffer callers have always given it
    texts.insert(text);
  }
  // Seven codes must give seven different texts.
  EXPECT_EQ(texts.size(), std::size(codes));
  // A code with no text of its own gets a text that contains its number.
  EXPECT_NE(MidiOutGetErrorText(12345).find("12345"), std::string::npos);
}

}  // namespace

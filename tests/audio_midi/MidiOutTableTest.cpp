// The MIDI-out device table over the two virtual MIDI devices: choice 0 is the mapper (the first virtual
// device), choices 1 and 2 are "Virtual MIDI Log 1" and "Virtual MIDI Log 2" (log devices 0 and 1); choice 3
// is the embedded synthesizer, listed last.
#include "audio/MidiOutTable.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <thread>
#include <unistd.h>

#include "platform/mm/Synth.h"
#include "tests/audio_midi/MidiTestSupport.h"
#include "tests/support/TestSupport.h"

using namespace miditest;
using platform::MidiLogEntry;

namespace {

class MidiOutTableTest : public MidiFixture {
protected:
  ~MidiOutTableTest() override {
    // A test that failed half-way must not leave slots to the next one.
    const TMidiOutTableState state = GetMidiOutTableState();
    for (size_t i = state.slots.size(); i-- > 0;) CloseMidiOutSlot(static_cast<uint32_t>(i));
  }

  static uint32_t MustOpen(uint32_t device) {
    uint32_t slot = 0xDEAD;
    EXPECT_EQ(OpenMidiOutSlot(&slot, device), platform::MMSYSERR_NOERROR);
    return slot;
  }

  // The slot list as "device" for a slot in use and "-" for a free one.
  static std::vector<std::string> SlotList() {
    std::vector<std::string> out;
    for (const TMO::THNDL& s : GetMidiOutTableState().slots) out.push_back(s.free ? "-" : std::to_string(s.device));
    return out;
  }
  // The open devices as "choice:users".
  static std::vector<std::string> DeviceList() {
    std::vector<std::string> out;
    for (const auto& [choice, ref] : GetMidiOutTableState().devices) {
      out.push_back(std::to_string(choice) + ":" + std::to_string(ref.users));
    }
    return out;
  }
  size_t Count(MidiLogEntry::Kind kind, int device) const {
    size_t n = 0;
    for (const LogLine& l : Log()) n += l.kind == kind && l.device == device;
    return n;
  }
};

using Strings = std::vector<std::string>;

TEST_F(MidiOutTableTest, ListsTheMapperAndEveryDevice) {
  ASSERT_EQ(GetMidiOutDeviceCount(), 4u);
  EXPECT_EQ(GetMidiOutDeviceName(0), "MIDI Mapper");
  EXPECT_EQ(GetMidiOutDeviceName(1), platform::kVirtualMidiLog1);
  EXPECT_EQ(GetMidiOutDeviceName(2), platform::kVirtualMidiLog2);
  EXPECT_EQ(GetMidiOutDeviceName(3), platform::kSynthName);
  EXPECT_EQ(GetMidiOutDeviceName(4), "");
  EXPECT_EQ(GetMidiOutDeviceName(0xFFFFFFFFu), "");
  // The out-parameter form gives the same names and empties what it was given for a name it cannot read.
  for (uint32_t choice : {0u, 1u, 2u, 3u, 4u}) {
    std::string out = "stale";
    GetMidiOutDeviceName(out, choice);
    EXPECT_EQ(out, GetMidiOutDeviceName(choice)) << choice;
  }

  const struct {
    const char* name;
    uint32_t choice;
  } cases[] = {
      {"Virtual MIDI Log 2", 2}, {"Virtual MIDI Log 1", 1},  {"MIDI Mapper", 0},      {"FluidSynth", 3},
      {"midi mapper", 0},  // case matters; no match is the mapper anyway
      {"virtual midi log 2", 0}, {"Virtual MIDI Log 2 ", 0}, {"Virtual MIDI Log", 0}, {"", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(FindMidiOutDevice(c.name), c.choice) << '"' << c.name << '"';
}

TEST_F(MidiOutTableTest, WithoutDevicesOnlyTheMapperIsListedAndItCannotOpen) {
  platform::DeviceSettings none;
  none.alsa = none.virtualDevices = false;
  platform::SetDeviceSettings(none);
  EXPECT_EQ(GetMidiOutDeviceCount(), 1u);
  EXPECT_EQ(GetMidiOutDeviceName(0), "MIDI Mapper");
  EXPECT_EQ(FindMidiOutDevice("Virtual MIDI Log 1"), 0u);

  uint32_t slot = 77;
  const MMRESULT result = OpenMidiOutSlot(&slot, 0);
  EXPECT_EQ(result, platform::MMSYSERR_BADDEVICEID);
  EXPECT_EQ(slot, 77u);
  // With nothing but the mapper there is no driver at all, and that is what the user is told.
  EXPECT_EQ(MidiOutReportedError(result), platform::MMSYSERR_NODRIVER);
  EXPECT_EQ(MidiOutErrorText(result), platform::MidiOutGetErrorText(platform::MMSYSERR_NODRIVER));
  EXPECT_NE(MidiOutErrorText(result), platform::MidiOutGetErrorText(platform::MMSYSERR_BADDEVICEID));
  EXPECT_TRUE(GetMidiOutTableState().slots.empty());
}

TEST_F(MidiOutTableTest, SharesOneOpenDeviceAmongItsSlots) {
  // Each step, then the slot list and the open devices it leaves.
  const uint32_t a = MustOpen(1);
  const uint32_t b = MustOpen(1);
  EXPECT_EQ(a, 0u);
  EXPECT_EQ(b, 1u);
  EXPECT_EQ(SlotList(), (Strings{"1", "1"}));
  EXPECT_EQ(DeviceList(), (Strings{"1:2"}));
  const TMidiOutTableState both = GetMidiOutTableState();
  EXPECT_EQ(both.slots[0].handle, both.slots[1].handle);
  EXPECT_EQ(Count(MidiLogEntry::Open, 0), 1u) << "one system open for two users";

  CloseMidiOutSlot(0);
  EXPECT_EQ(SlotList(), (Strings{"-", "1"}));
  EXPECT_EQ(DeviceList(), (Strings{"1:1"}));
  EXPECT_EQ(Count(MidiLogEntry::Close, 0), 0u);

  EXPECT_EQ(MustOpen(2), 0u) << "the free slot is handed out again";
  EXPECT_EQ(SlotList(), (Strings{"2", "1"}));
  EXPECT_EQ(DeviceList(), (Strings{"1:1", "2:1"}));

  CloseMidiOutSlot(1);  // the last element: the list shortens and the first device closes
  EXPECT_EQ(SlotList(), (Strings{"2"}));
  EXPECT_EQ(DeviceList(), (Strings{"2:1"}));
  EXPECT_EQ(Count(MidiLogEntry::Close, 0), 1u);

  CloseMidiOutSlot(1);  // beyond the list now: nothing
  CloseMidiOutSlot(0);
  CloseMidiOutSlot(0);  // twice: nothing more
  EXPECT_EQ(SlotList(), Strings{});
  EXPECT_EQ(DeviceList(), Strings{});
  EXPECT_EQ(Count(MidiLogEntry::Close, 1), 1u);
  EXPECT_EQ(Count(MidiLogEntry::Open, 1), 1u);
}

TEST_F(MidiOutTableTest, ClosingTheLastSlotKeepsFreeSlotsBelowIt) {
  MustOpen(1);
  MustOpen(2);
  CloseMidiOutSlot(0);
  CloseMidiOutSlot(1);
  EXPECT_EQ(SlotList(), (Strings{"-"}));
  EXPECT_EQ(DeviceList(), Strings{});
  EXPECT_EQ(MustOpen(2), 0u);
  EXPECT_EQ(SlotList(), (Strings{"2"}));
}

TEST_F(MidiOutTableTest, SendsOnTheSlotsDeviceAndRefusesBadSlots) {
  const uint32_t one = MustOpen(1);
  const uint32_t two = MustOpen(2);
  EXPECT_EQ(SendMidiOutMessage(one, Pack(0x90, 60, 100)), platform::MMSYSERR_NOERROR);
  EXPECT_EQ(SendMidiOutMessage(two, Pack(0x91, 61, 101)), platform::MMSYSERR_NOERROR);
  EXPECT_EQ(SendMidiOutMessage(2, Pack(0x90, 1, 1)), platform::MMSYSERR_INVALHANDLE);
  EXPECT_EQ(SendMidiOutMessage(0xFFFFFFFFu, Pack(0x90, 1, 1)), platform::MMSYSERR_INVALHANDLE);
  CloseMidiOutSlot(one);
  EXPECT_EQ(SendMidiOutMessage(one, Pack(0x90, 2, 2)), platform::MMSYSERR_INVALHANDLE) << "a free slot";
  EXPECT_EQ(Messages(Log()), (std::vector<LogLine>{Msg(0, 0x90, 60, 100, 0), Msg(0, 0x91, 61, 101, 1)}));
}

TEST_F(MidiOutTableTest, ResetSilencesEveryChannelThenResetsTheDevice) {
  const uint32_t slot = MustOpen(2);
  platform::ClearVirtualMidiLog();
  ResetMidiOutSlot(slot);
  EXPECT_EQ(Log(), ResetSequence(0, 1));

  platform::ClearVirtualMidiLog();
  ResetMidiOutSlot(slot + 1);  // beyond the list
  CloseMidiOutSlot(slot);
  ResetMidiOutSlot(slot);  // closed
  EXPECT_EQ(Log(), (std::vector<LogLine>{Close(0, 1)}));
}

TEST_F(MidiOutTableTest, AFailedOpenLeavesTheTableAsItWas) {
  const uint32_t first = MustOpen(2);
  const struct {
    uint32_t device;
    MMRESULT failure;  // made to fail by the device (0: by the system)
    MMRESULT expected;
  } cases[] = {
      {1, platform::MMSYSERR_NOMEM, platform::MMSYSERR_NOMEM},
      {1, platform::MMSYSERR_ALLOCATED, platform::MMSYSERR_ALLOCATED},
      {4, 0, platform::MMSYSERR_BADDEVICEID},
      {0xFFFFFFFFu, 0, platform::MMSYSERR_BADDEVICEID},
  };
  for (const auto& c : cases) {
    if (c.failure) platform::FailNextVirtualMidiOpens(1, c.failure);
    uint32_t slot = 1234;
    EXPECT_EQ(OpenMidiOutSlot(&slot, c.device), c.expected) << c.device;
    EXPECT_EQ(slot, 1234u);
    EXPECT_EQ(SlotList(), (Strings{"2"}));
    EXPECT_EQ(DeviceList(), (Strings{"2:1"}));
  }
  // The mapper is the first device under another choice: a second open of that device is refused by the
  // system, and the table stays as it was.
  const uint32_t mapper = MustOpen(0);
  uint32_t slot = 99;
  EXPECT_EQ(OpenMidiOutSlot(&slot, 1), platform::MMSYSERR_ALLOCATED);
  EXPECT_EQ(slot, 99u);
  EXPECT_EQ(DeviceList(), (Strings{"0:1", "2:1"}));
  CloseMidiOutSlot(mapper);
  CloseMidiOutSlot(first);
  EXPECT_EQ(MustOpen(1), 0u) << "the device is free again once the mapper let it go";
}

// Users on several threads open, send, reset and close while another thread sends on any slot number. The
// table must stay consistent, and the device log must show no message on a device outside its open span.
TEST_F(MidiOutTableTest, OperationsFromManyThreadsAreSafeAgainstOneAnother) {
  constexpr int kUsers = 4;
  constexpr int kRounds = 150;
  std::atomic<bool> done{false};
  std::atomic<int> sentOnStrayUsedSlots{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kUsers; ++t) {
    threads.emplace_back([t] {
      std::mt19937 rng(1000 + t);
      for (int round = 0; round < kRounds; ++round) {
        uint32_t slot = 0;
        const uint32_t device = 1 + rng() % 2;
        if (OpenMidiOutSlot(&slot, device) != platform::MMSYSERR_NOERROR) {
          ADD_FAILURE() << "open failed";
          continue;
        }
        for (int i = 0; i < 5; ++i) {
          EXPECT_EQ(SendMidiOutMessage(slot, Pack(0x90 + t, 40 + i, 1 + round % 127)), platform::MMSYSERR_NOERROR);
        }
        if (rng() % 8 == 0) ResetMidiOutSlot(slot);
        CloseMidiOutSlot(slot);
      }
    });
  }
  threads.emplace_back([&] {
    std::mt19937 rng(7);
    while (!done.load()) {
      const MMRESULT r = SendMidiOutMessage(rng() % 6, Pack(0xA0, 1, 1));
      EXPECT_TRUE(r == platform::MMSYSERR_NOERROR || r == platform::MMSYSERR_INVALHANDLE) << r;
      sentOnStrayUsedSlots += r == platform::MMSYSERR_NOERROR;
    }
  });
  for (int t = 0; t < kUsers; ++t) threads[t].join();
  done = true;
  threads.back().join();

  // Free slots may stay in the list (only closing the last one shortens it); none is in use.
  for (const std::string& s : SlotList()) EXPECT_EQ(s, "-");
  EXPECT_EQ(DeviceList(), Strings{});
  bool open[2] = {false, false};
  size_t userMessages = 0;
  for (const LogLine& l : Log()) {
    ASSERT_TRUE(l.device == 0 || l.device == 1) << l;
    bool& isOpen = open[l.device];
    switch (l.kind) {
      case MidiLogEntry::Open: ASSERT_FALSE(isOpen) << l; isOpen = true; break;
      case MidiLogEntry::Close: ASSERT_TRUE(isOpen) << l; isOpen = false; break;
      default: ASSERT_TRUE(isOpen) << "sent to a closed device: " << l; break;
    }
    userMessages += l.kind == MidiLogEntry::Message && (l.message & 0xF0) == 0x90;
  }
  EXPECT_EQ(userMessages, size_t{kUsers} * kRounds * 5);
}

// Built before the table and so destroyed after it: at exit, once armed, it checks that every slot
// operation is refused, then ends the process with a code that tells the test what it found.
struct AfterTableCheck {
  std::atomic<bool> armed{false};
  uint32_t slot = 0;
  char logPath[512] = {};  // kept here: the device layer's own statics may be gone by now
  char dirPath[512] = {};  // the child's own temporary folder, which its quick exit would leave behind
  ~AfterTableCheck() {
    if (!armed) return;
    int code = 42;
    uint32_t untouched = 77;
    if (GetMidiOutTableState().alive) {
      code = 10;
    } else if (OpenMidiOutSlot(&untouched, 2) != platform::MMSYSERR_ERROR || untouched != 77) {
      code = 11;
    } else if (SendMidiOutMessage(slot, Pack(0x90, 60, 1)) != platform::MMSYSERR_ERROR) {
      code = 12;
    } else {
      ResetMidiOutSlot(slot);
      CloseMidiOutSlot(slot);
      // The device the table closed at its destruction, and nothing reached it afterwards.
      const std::string log = rztest::ReadFileText(logPath);
      if (log.find(" 1 close ") == std::string::npos) code = 13;
      else if (log.find(" msg 003C90") != std::string::npos) code = 14;
    }
    unlink(logPath);
    rmdir(dirPath);
    std::_Exit(code);
  }
} g_afterTable;

TEST_F(MidiOutTableTest, RefusesEverySlotOperationOnceDestroyed) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  rztest::TempDir dir;
  EXPECT_EXIT(
      {
        platform::DeviceSettings s = platform::GetDeviceSettings();
        s.midiLogFile = dir / "midi.log";
        platform::SetDeviceSettings(s);
        snprintf(g_afterTable.logPath, sizeof g_afterTable.logPath, "%s", s.midiLogFile.c_str());
        snprintf(g_afterTable.dirPath, sizeof g_afterTable.dirPath, "%s", dir.path().c_str());
        const uint32_t slot = MustOpen(2);
        g_afterTable.slot = slot;
        g_afterTable.armed = true;
        std::exit(0);  // runs the static destructors: the table's first, then the check's
      },
      ::testing::ExitedWithCode(42), "");
}

}  // namespace

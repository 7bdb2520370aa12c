/*
 * Tests the wave output API against virtual devices that run on a virtual clock. The tests cover
 * opening, preparing and writing headers, position in bytes, milliseconds and samples, pause and
 * restart, reset, running dry, a WAV file sink, stalls, format checks, injected write failures,
 * the device list and settings read from the environment. Each test advances the clock, then waits
 * until the device reports the expected number of queued buffers before it checks positions and
 * header flags. The format plays 16000 bytes a second, so each 1600-byte header lasts 100 ms and
 * each millisecond adds 16 bytes.
 */
#include "platform/mm/WaveOut.h"

#include <gtest/gtest.h>

#include "tests/platform_mm/MmTestSupport.h"
#include "tests/support/TestSupport.h"

using namespace platform;
using mmtest::Pcm;

namespace {

// The check on the returned type confirms that the device answered in bytes and did not switch to
// another time format.
uint32_t PositionBytes(HWAVEOUT h) {
  MMTime t;
  t.type = TimeFormat::Bytes;
  EXPECT_EQ(WaveOutGetPosition(h, t), MMSYSERR_NOERROR);
  EXPECT_EQ(t.type, TimeFormat::Bytes);
  return t.value;
}

// Waits through WaitForVirtualStatus until the device reports n buffers still queued, so the
// checks after a clock advance see the device once it has handled that time.
bool QueuedIs(size_t n) {
  return WaitForVirtualStatus([n](const VirtualStatus& s) { return s.waveOutQueued == n; });
}

class WaveOutTest : public ::testing::Test {
protected:
  mmtest::VirtualDevicesOnly devices;
  // Starts at 1000 rather than zero: a position of 0 before any advance shows that the position
  // counts from the write, not from the clock's origin.
  VirtualClock clock{1000};
  // Declared after the clock, so it is built after the clock and destroyed before it.
  ScopedClock scoped{clock};
  // Auto-reset: each Wait(0) that returns Signalled uses up the signal, so a later Signalled means
  // a new event.
  Event event{Event::AutoReset};
  // 8000 Hz mono 16-bit: 16000 bytes a second, a 100 ms buffer is 1600 bytes.
  WaveFormat format = Pcm(8000, 1, 16);
  std::vector<char> data = std::vector<char>(3200);
  WaveHeader first, second;

  void SetUp() override {
    // A varying pattern (i * 7) lets the file sink test detect bytes that are missing or out of
    // order.
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7);
    first.data = data.data();
    first.bufferLength = 1600;
    second.data = data.data() + 1600;
    second.bufferLength = 1600;
    // Fails the test early if buffers from an earlier test are still queued.
    ASSERT_EQ(GetVirtualStatus().waveOutQueued, 0u);
  }
};

TEST_F(WaveOutTest, PositionFollowsTheClockAndBuffersAreDoneInOrder) {
  HWAVEOUT h;
  ASSERT_EQ(WaveOutOpen(&h, 0, format, &event), MMSYSERR_NOERROR);
  EXPECT_EQ(event.Wait(0), WaitResult::Signalled);  // the open is signalled
  ASSERT_EQ(WaveOutPrepareHeader(h, &first), MMSYSERR_NOERROR);
  ASSERT_EQ(WaveOutPrepareHeader(h, &second), MMSYSERR_NOERROR);
  ASSERT_EQ(WaveOutWrite(h, &first), MMSYSERR_NOERROR);
  ASSERT_EQ(WaveOutWrite(h, &second), MMSYSERR_NOERROR);
  // A queued header can be neither unprepared nor written again until it is done.
  EXPECT_EQ(WaveOutUnprepareHeader(h, &first), WAVERR_STILLPLAYING);
  EXPECT_EQ(WaveOutWrite(h, &first), WAVERR_STILLPLAYING);
  EXPECT_EQ(PositionBytes(h), 0u);

  // The advances add up. 50 ms gives 800; 99 ms gives 1584 with the first buffer not yet done; 100
  // ms gives 1600 and the first is done. 200 ms gives 3200. 700 ms still gives 3200, because
  // nothing is left to play.
  const struct {
    uint64_t advance;
    uint32_t position;
    bool firstDone, secondDone;
  } steps[] = {{50, 800, false, false}, {49, 1584, false, false}, {1, 1600, true, false},
               {100, 3200, true, true}, {500, 3200, true, true}};
  for (const auto& step : steps) {
    SCOPED_TRACE(step.position);
    clock.Advance(step.advance);
    // The expected queue length is the number of buffers not yet done.
    ASSERT_TRUE(QueuedIs((step.firstDone ? 0 : 1) + (step.secondDone ? 0 : 1)));
    EXPECT_EQ(PositionBytes(h), step.position);
    EXPECT_EQ(first.Has(WHDR_DONE), step.firstDone);
    EXPECT_EQ(second.Has(WHDR_DONE), step.secondDone);
  }
  EXPECT_FALSE(first.Has(WHDR_INQUEUE));
  // Signalled again by the buffers completing, after the open's signal was used up.
  EXPECT_EQ(event.Wait(0), WaitResult::Signalled);
  EXPECT_EQ(WaveOutUnprepareHeader(h, &first), MMSYSERR_NOERROR);
  EXPECT_EQ(WaveOutWrite(h, &first), WAVERR_UNPREPARED);

  MMTime ms;
  ms.type = TimeFormat::Ms;
  ASSERT_EQ(WaveOutGetPosition(h, ms), MMSYSERR_NOERROR);
  // 3200 bytes at 16 bytes per ms is 200 ms.
  EXPECT_EQ(ms.value, 200u);
  MMTime samples;
  samples.type = TimeFormat::Samples;
  ASSERT_EQ(WaveOutGetPosition(h, samples), MMSYSERR_NOERROR);
  // One 16-bit mono sample is 2 bytes, so 3200 bytes is 1600 samples.
  EXPECT_EQ(samples.value, 1600u);
  EXPECT_EQ(WaveOutClose(h), MMSYSERR_NOERROR);
  EXPECT_EQ(WaveOutClose(h), MMSYSERR_INVALHANDLE);
}

TEST_F(WaveOutTest, PauseHoldsThePositionAndRestartGoesOn) {
  HWAVEOUT h;
  ASSERT_EQ(WaveOutOpen(&h, 0, format, &event), MMSYSERR_NOERROR);
  WaveOutPrepareHeader(h, &first);
  ASSERT_EQ(WaveOutWrite(h, &first), MMSYSERR_NOERROR);
  clock.Advance(40);
  ASSERT_EQ(WaveOutPause(h), MMSYSERR_NOERROR);
  clock.Advance(1000);
  // 40 ms × 16 = 640, and the 1000 ms spent paused adds nothing.
  EXPECT_EQ(PositionBytes(h), 640u);
  EXPECT_FALSE(first.Has(WHDR_DONE));
  ASSERT_EQ(WaveOutRestart(h), MMSYSERR_NOERROR);
  clock.Advance(59);
  // 640 + 59 × 16 = 1584, so one more millisecond finishes the buffer.
  EXPECT_EQ(PositionBytes(h), 1584u);
  clock.Advance(1);
  ASSERT_TRUE(QueuedIs(0));
  EXPECT_TRUE(first.Has(WHDR_DONE));
  EXPECT_EQ(WaveOutClose(h), MMSYSERR_NOERROR);
}

TEST_F(WaveOutTest, ResetReturnsEveryBufferAndZeroesThePosition) {
  HWAVEOUT h;
  ASSERT_EQ(WaveOutOpen(&h, 0, format, &event), MMSYSERR_NOERROR);
  WaveOutPrepareHeader(h, &first);
  WaveOutPrepareHeader(h, &second);
  WaveOutWrite(h, &first);
  WaveOutWrite(h, &second);
  clock.Advance(30);
  // Closing with buffers still queued is refused.
  EXPECT_EQ(WaveOutClose(h), WAVERR_STILLPLAYING);
  // Clears any pending signal, so the next check proves that the reset itself signals.
  event.Reset();
  ASSERT_EQ(WaveOutReset(h), MMSYSERR_NOERROR);
  EXPECT_EQ(event.Wait(0), WaitResult::Signalled);
  EXPECT_TRUE(first.Has(WHDR_DONE));
  EXPECT_TRUE(second.Has(WHDR_DONE));
  EXPECT_FALSE(second.Has(WHDR_INQUEUE));
  EXPECT_EQ(PositionBytes(h), 0u);
  // Playing again counts from zero.
  ASSERT_EQ(WaveOutWrite(h, &second), MMSYSERR_NOERROR);
  clock.Advance(25);
  // 25 × 16 = 400, counted from zero after the reset.
  EXPECT_EQ(PositionBytes(h), 400u);
  WaveOutReset(h);
  EXPECT_EQ(WaveOutClose(h), MMSYSERR_NOERROR);
}

TEST_F(WaveOutTest, AnEmptyQueueStopsThePositionUntilMoreIsWritten) {
  HWAVEOUT h;
  ASSERT_EQ(WaveOutOpen(&h, 0, format, &event), MMSYSERR_NOERROR);
  WaveOutPrepareHeader(h, &first);
  WaveOutPrepareHeader(h, &second);
  WaveOutWrite(h, &first);
  clock.Advance(300);  // the device ran dry after 100 ms
  ASSERT_TRUE(QueuedIs(0));
  // 1600 rather than 300 × 16 = 4800: the position stops once the queue is empty.
  EXPECT_EQ(PositionBytes(h), 1600u);
  WaveOutWrite(h, &second);
  clock.Advance(10);
  // 1600 + 10 × 16 = 1760.
  EXPECT_EQ(PositionBytes(h), 1760u);
  WaveOutReset(h);
  WaveOutClose(h);
}

TEST_F(WaveOutTest, FileSinkHoldsWhatWasPlayedAsAWavFileThatSoxReads) {
  rztest::TempDir dir;
  DeviceSettings settings;
  settings.sinkFile = dir / "sink.wav";
  mmtest::VirtualDevicesOnly withSink(settings);
  HWAVEOUT h;
  // Device 1 is the file sink, as the list test shows.
  ASSERT_EQ(WaveOutOpen(&h, 1, format, &event), MMSYSERR_NOERROR);
  WaveOutPrepareHeader(h, &first);
  WaveOutPrepareHeader(h, &second);
  WaveOutWrite(h, &first);
  WaveOutWrite(h, &second);
  clock.Advance(150);
  // At 150 ms the first buffer is done and the second is half played.
  ASSERT_TRUE(QueuedIs(1));
  WaveOutReset(h);  // the second buffer was half played
  ASSERT_EQ(WaveOutClose(h), MMSYSERR_NOERROR);

  // 1200 samples of 2 bytes each are the 2400 bytes played before the reset.
  for (const auto& [option, value] : {std::pair{"-r", "8000\n"}, {"-c", "1\n"}, {"-b", "16\n"}, {"-s", "1200\n"}}) {
    rztest::RunResult info = rztest::Run(std::string("soxi ") + option + " " + rztest::ShellQuote(settings.sinkFile));
    ASSERT_EQ(info.status, 0) << info.output;
    EXPECT_EQ(info.output, value) << option;
  }
  std::vector<uint8_t> bytes = rztest::ReadFileBytes(settings.sinkFile);
  // The 44-byte WAV header plus the 2400 played bytes, with the unplayed half of the second buffer
  // dropped.
  ASSERT_EQ(bytes.size(), 44u + 2400u);
  EXPECT_TRUE(std::equal(bytes.begin() + 44, bytes.end(), reinterpret_cast<const uint8_t*>(data.data())));
}

TEST_F(WaveOutTest, StalledDeviceReturnsNothingUntilItRecovers) {
  HWAVEOUT h;
  ASSERT_EQ(WaveOutOpen(&h, 0, format, &event), MMSYSERR_NOERROR);
  WaveOutPrepareHeader(h, &first);
  WaveOutWrite(h, &first);
  clock.Advance(20);
  SetVirtualWaveOutStalled(true);
  clock.Advance(5000);
  // 20 × 16 = 320, and the stalled 5000 ms add nothing.
  EXPECT_EQ(PositionBytes(h), 320u);
  EXPECT_FALSE(first.Has(WHDR_DONE));
  SetVirtualWaveOutStalled(false);
  // 20 + 80 ms completes the 100 ms buffer.
  clock.Advance(80);
  ASSERT_TRUE(QueuedIs(0));
  EXPECT_EQ(PositionBytes(h), 1600u);
  WaveOutClose(h);
}

TEST_F(WaveOutTest, FormatsAreCheckedAndTheFilterRefusesWhatItRejects) {
  DeviceSettings settings;
  settings.acceptOutputFormat = [](const WaveFormat& f) { return f.samplesPerSec == 44100; };
  mmtest::VirtualDevicesOnly filtered(settings);
  ClearVirtualWaveOutOpenAttempts();
  HWAVEOUT h;
  WaveFormat broken = format;
  // Mono 16-bit needs a block align of 2.
  broken.blockAlign = 3;
  EXPECT_EQ(WaveOutOpen(&h, 0, broken, &event), WAVERR_BADFORMAT);
  WaveFormat wide = Pcm(8000, 1, 24);
  EXPECT_EQ(WaveOutOpen(&h, 0, wide, &event), WAVERR_BADFORMAT);
  // A well-formed format that the filter refuses because its rate is not 44100.
  EXPECT_EQ(WaveOutOpen(&h, 0, format, &event), WAVERR_BADFORMAT);
  ASSERT_EQ(WaveOutOpen(&h, WAVE_MAPPER, Pcm(44100, 2, 16), &event), MMSYSERR_NOERROR);
  EXPECT_EQ(WaveOutClose(h), MMSYSERR_NOERROR);
  EXPECT_EQ(WaveOutOpen(&h, 2, format, &event), MMSYSERR_BADDEVICEID);
  auto attempts = VirtualWaveOutOpenAttempts();  // only well-formed formats reach the device
  // Only the 8000 Hz open and the mapper's 44100 Hz stereo open reached the device. The malformed
  // formats and the bad device id were refused before that.
  ASSERT_EQ(attempts.size(), 2u);
  EXPECT_EQ(attempts[0].samplesPerSec, 8000u);
  EXPECT_EQ(attempts[1].channels, 2u);
}

TEST_F(WaveOutTest, InjectedWriteFailureQueuesNothing) {
  HWAVEOUT h;
  ASSERT_EQ(WaveOutOpen(&h, 0, format, &event), MMSYSERR_NOERROR);
  WaveOutPrepareHeader(h, &first);
  // Only the next write fails, and the header must not be left marked as queued.
  FailNextVirtualWaveOutWrites(1);
  EXPECT_EQ(WaveOutWrite(h, &first), MMSYSERR_NOMEM);
  EXPECT_FALSE(first.Has(WHDR_INQUEUE));
  EXPECT_EQ(WaveOutClose(h), MMSYSERR_NOERROR);
}

TEST(WaveOutListTest, VirtualListStartsWithTheNullOutput) {
  mmtest::VirtualDevicesOnly devices;
  ASSERT_EQ(WaveOutGetNumDevs(), 2u);
  std::string name;
  WaveOutGetDevName(0, name);
  EXPECT_EQ(name, kVirtualNullOutput);
  WaveOutGetDevName(1, name);
  EXPECT_EQ(name, kVirtualFileSink);
  EXPECT_EQ(WaveOutGetDevName(2, name), MMSYSERR_BADDEVICEID);
  EXPECT_FALSE(WaveOutGetErrorText(WAVERR_BADFORMAT).empty());
  EXPECT_NE(WaveOutGetErrorText(WAVERR_BADFORMAT), WaveOutGetErrorText(MMSYSERR_NODRIVER));
}

TEST(DeviceSettingsTest, EnvironmentChoosesTheFamilies) {
  const struct {
    const char* value;
    bool alsa, virt;
  } cases[] = {{"", true, false}, {"virtual", false, true}, {"alsa,virtual", true, true}, {"alsa", true, false},
               {"nonsense", false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    if (*c.value)
      setenv("RZ_DEVICES", c.value, 1);
    else
      unsetenv("RZ_DEVICES");
    DeviceSettings s = DeviceSettingsFromEnvironment();
    EXPECT_EQ(s.alsa, c.alsa);
    EXPECT_EQ(s.virtualDevices, c.virt);
  }
  unsetenv("RZ_DEVICES");
  setenv("RZ_SINE_HZ", "1234.5", 1);
  EXPECT_DOUBLE_EQ(DeviceSettingsFromEnvironment().sineHz, 1234.5);
  setenv("RZ_SINE_HZ", "-3", 1);
  // A negative frequency falls back to 440 Hz.
  EXPECT_DOUBLE_EQ(DeviceSettingsFromEnvironment().sineHz, 440.0);
  unsetenv("RZ_SINE_HZ");
}

}  // namespace

#include "audio/WavePlayer.h"

#include <gtest/gtest.h>
#include <sched.h>

#include "platform/base/RecordingWindow.h"
#include "platform/base/Thread.h"
#include "tests/audio_devices/DeviceTestSupport.h"

using namespace platform;

namespace {

constexpr uint32_t kPlayEnd = WM_APP + 1002;

class WavePlayerTest : public ::testing::Test {
protected:
  rztest::TempDir dir;
  std::string sink = dir / "sink.wav";
  VirtualClock clock{10000};
  ScopedClock scoped{clock};
  RecordingWindow window;

  DeviceSettings Settings() {
    DeviceSettings s;
    s.sinkFile = sink;
    return s;
  }

  // A player on the file sink, told to notify the test's window.
  void Ready(TWavePlayer& player, const std::string& file) {
    ASSERT_TRUE(player.Open(file)) << player.GetErrorText();
    ASSERT_TRUE(player.SetDeviceByName(kVirtualFileSink));
    player.ownerWindow = window.Handle();
    player.noticeMessage = kPlayEnd;
  }
  bool AllQueued() {
    return WaitForVirtualStatus([](const VirtualStatus& s) { return s.waveOutQueued == TWavePlayer::kBufferCount; });
  }
  bool PlayToTheEnd(size_t notices = 1) {
    return devtest::DriveUntil(clock, [&] { return window.Count() >= notices; });
  }
};

TEST_F(WavePlayerTest, PlaysASoxFileIntoTheSinkByteForByte) {
  devtest::VirtualDevices devices(Settings());
  const std::string file = dir / "tone.wav";
  devtest::Sox(rztest::ShellQuote(file) + " -r 44100 -c 2 -b 16 synth 2.3 sine 440 sine 660");
  TWavePlayer player;
  Ready(player, file);
  EXPECT_EQ(player.Length(), 2300u);
  ASSERT_TRUE(player.Play()) << player.GetErrorText();
  EXPECT_EQ(player.State(), TWavePlayer::wpPlaying);
  ASSERT_TRUE(PlayToTheEnd());
  ASSERT_TRUE(WaitForVirtualStatus([](const VirtualStatus& s) { return s.waveOutOpen == 0; }));
  EXPECT_EQ(player.State(), TWavePlayer::wpStopped);

  auto messages = window.Messages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].message, kPlayEnd);
  EXPECT_EQ(messages[0].wParam, reinterpret_cast<uintptr_t>(&player));
  EXPECT_EQ(devtest::Soxi("-r", sink), "44100\n");
  EXPECT_EQ(devtest::Soxi("-c", sink), "2\n");
  EXPECT_EQ(devtest::RawSamples(dir, sink), devtest::RawSamples(dir, file));
  EXPECT_EQ(player.GetPosition(), 2300u);
}

TEST_F(WavePlayerTest, OffersTheDeviceTheFileFormatFirstThenCommonOnes) {
  const struct {
    uint32_t rate;
    uint16_t channels, bits;
    uint32_t firstRate;
  } cases[] = {{8000, 1, 8, 11025}, {44100, 2, 16, 44100}, {22050, 1, 16, 22050}, {11025, 2, 8, 11025}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rate);
    DeviceSettings settings = Settings();
    // The device takes only 44100 Hz stereo 16-bit: every file ends up converted to it.
    settings.acceptOutputFormat = [](const WaveFormat& f) {
      return f.samplesPerSec == 44100 && f.channels == 2 && f.bitsPerSample == 16;
    };
    devtest::VirtualDevices devices(settings);
    const std::string file = dir / "in.wav";
    devtest::Sox(rztest::ShellQuote(file) + " -r " + std::to_string(c.rate) + " -c " + std::to_string(c.channels) +
                 " -b " + std::to_string(c.bits) + " synth 0.2 sine 300");
    ClearVirtualWaveOutOpenAttempts();
    TWavePlayer player;
    Ready(player, file);
    ASSERT_TRUE(player.Pause()) << player.GetErrorText();
    EXPECT_EQ(player.State(), TWavePlayer::wpPaused);
    WaveFormat chosen = player.OutputFormat();
    EXPECT_EQ(chosen.samplesPerSec, 44100u);
    EXPECT_EQ(chosen.channels, 2u);
    auto attempts = VirtualWaveOutOpenAttempts();
    ASSERT_FALSE(attempts.empty());
    EXPECT_EQ(attempts[0].samplesPerSec, c.firstRate);
    EXPECT_EQ(attempts[0].channels, c.channels);
    EXPECT_EQ(attempts[0].bitsPerSample, c.bits);
    player.Stop(true);
    EXPECT_EQ(player.State(), TWavePlayer::wpStopped);
  }
}

TEST_F(WavePlayerTest, PositionFollowsTheDeviceAndPauseHoldsIt) {
  devtest::VirtualDevices devices(Settings());
  const std::string file = dir / "long.wav";
  devtest::Sox(rztest::ShellQuote(file) + " -r 44100 -c 2 -b 16 synth 5 sine 440");
  TWavePlayer player;
  Ready(player, file);
  ASSERT_TRUE(player.Play());
  ASSERT_TRUE(AllQueued());
  ASSERT_TRUE(clock.WaitForWaiters(2));
  clock.Advance(300);
  EXPECT_EQ(player.GetPosition(), 300u);
  ASSERT_TRUE(player.Pause());
  clock.Advance(5000);
  EXPECT_EQ(player.GetPosition(), 300u);
  EXPECT_TRUE(window.Messages().empty());
  ASSERT_TRUE(player.Play());
  clock.Advance(200);
  EXPECT_EQ(player.GetPosition(), 500u);

  player.SetPosition(3000);  // the thread starts reading again there
  ASSERT_TRUE(WaitForVirtualStatus([&](const VirtualStatus& s) { return s.waveOutQueued == 8; }));
  ASSERT_TRUE(devtest::DriveUntil(clock, [&] { return player.GetPosition() >= 3100; }, 10));
  EXPECT_EQ(player.GetPosition(), 3100u);
  player.Stop(false);
  EXPECT_EQ(player.GetPosition(), 3100u);
  EXPECT_TRUE(window.Messages().empty());  // a stop posts no notice
  player.Stop(true);                        // no thread: the position stays
  EXPECT_EQ(player.GetPosition(), 3100u);
}

// Keeps the calling thread, and the threads it starts meanwhile, on the processor it runs on now.
class OneProcessor {
public:
  OneProcessor() {
    sched_getaffinity(0, sizeof saved_, &saved_);
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(sched_getcpu(), &one);
    sched_setaffinity(0, sizeof one, &one);
  }
  ~OneProcessor() { sched_setaffinity(0, sizeof saved_, &saved_); }

private:
  cpu_set_t saved_;
};

// The player's wait for the device runs out while the device is paused, and the holder resumes before the
// thread has looked again: a paused device returns nothing, so that is no hung device to flush and refill.
// Which of the two comes first is the scheduler's choice; on one processor the holder, which the clock's
// advance woke, mostly runs first, as it does now and then on a busy machine.
TEST_F(WavePlayerTest, APauseLongerThanTheDeviceWaitIsNoHungDevice) {
  OneProcessor oneProcessor;
  devtest::VirtualDevices devices(Settings());
  const std::string file = dir / "long.wav";
  devtest::Sox(rztest::ShellQuote(file) + " -r 44100 -c 1 -b 16 synth 6 sine 440");
  TWavePlayer player;
  Ready(player, file);
  ASSERT_TRUE(player.Play());
  ASSERT_TRUE(AllQueued());
  uint32_t expected = 0;
  for (int round = 0; round < 100; ++round) {
    SCOPED_TRACE(round);
    ASSERT_TRUE(clock.WaitForWaiters(2));  // the player waits for the device with its time limit running
    ASSERT_TRUE(player.Pause());
    clock.Advance(TWavePlayer::kDeviceWaitMs + 500);
    ASSERT_EQ(player.GetPosition(), expected);
    ASSERT_TRUE(player.Play());
    clock.Advance(50);  // the device plays on at once
    expected += 50;
    ASSERT_EQ(player.GetPosition(), expected);
  }
  ASSERT_TRUE(PlayToTheEnd());
  // Nothing was dropped or played twice around the pauses.
  EXPECT_EQ(devtest::RawSamples(dir, sink), devtest::RawSamples(dir, file));
  EXPECT_EQ(player.GetPosition(), 6000u);
}

TEST_F(WavePlayerTest, StopWithRewindWhilePlayingGoesBackToZero) {
  devtest::VirtualDevices devices(Settings());
  const std::string file = dir / "long.wav";
  devtest::Sox(rztest::ShellQuote(file) + " -r 22050 -c 1 -b 16 synth 3 sine 440");
  TWavePlayer player;
  Ready(player, file);
  ASSERT_TRUE(player.Play());
  ASSERT_TRUE(AllQueued());
  ASSERT_TRUE(clock.WaitForWaiters(2));
  clock.Advance(700);
  player.Stop(true);
  EXPECT_EQ(player.State(), TWavePlayer::wpStopped);
  EXPECT_EQ(player.GetPosition(), 0u);
  EXPECT_TRUE(window.Messages().empty());
}

TEST_F(WavePlayerTest, RangeEndsPlaybackAndPlayAfterTheEndStartsAtTheRangeStart) {
  devtest::VirtualDevices devices(Settings());
  const std::string file = dir / "long.wav";
  devtest::Sox(rztest::ShellQuote(file) + " -r 22050 -c 1 -b 16 synth 4 sine 440");
  TWavePlayer player;
  Ready(player, file);
  player.SetStart(1000);
  player.SetEnd(1500);
  ASSERT_TRUE(player.Play());
  ASSERT_TRUE(PlayToTheEnd());
  EXPECT_EQ(player.GetPosition(), 1500u);
  // The played range is exactly samples 22050 to 33075 of the file.
  std::vector<uint8_t> all = devtest::RawSamples(dir, file);
  std::vector<uint8_t> played = devtest::RawSamples(dir, sink);
  ASSERT_EQ(played.size(), 22050u);
  EXPECT_TRUE(std::equal(played.begin(), played.end(), all.begin() + 44100));

  player.Stop(true);  // the thread has gone by itself: nothing to stop, the position stays
  EXPECT_EQ(player.GetPosition(), 1500u);
  ASSERT_TRUE(player.Play());
  ASSERT_TRUE(PlayToTheEnd(2));
  played = devtest::RawSamples(dir, sink);
  ASSERT_EQ(played.size(), 22050u);
  EXPECT_TRUE(std::equal(played.begin(), played.end(), all.begin() + 44100));
  EXPECT_EQ(window.Count(), 2u);
}

TEST_F(WavePlayerTest, MovingTheRangeWhilePlayingJumps) {
  devtest::VirtualDevices devices(Settings());
  const std::string file = dir / "long.wav";
  devtest::Sox(rztest::ShellQuote(file) + " -r 22050 -c 1 -b 16 synth 10 sine 440");
  TWavePlayer player;
  Ready(player, file);
  ASSERT_TRUE(player.Play());
  ASSERT_TRUE(AllQueued());
  ASSERT_TRUE(devtest::DriveUntil(clock, [&] { return player.GetPosition() >= 1200; }));
  // A start after the position jumps forward to it.
  player.SetStart(4000);
  ASSERT_TRUE(AllQueued());
  ASSERT_TRUE(clock.WaitForWaiters(2));
  clock.Advance(100);
  EXPECT_EQ(player.GetPosition(), 4100u);
  // An end before the position jumps back to the range start rather than stopping.
  player.SetEnd(4050);
  ASSERT_TRUE(devtest::DriveUntil(clock, [&] { return window.Count() >= 1; }, 10));
  // 4050 ms ends at frame 89302 of 22050 Hz: the last frame played lies just short of 4050 ms.
  EXPECT_EQ(player.GetPosition(), 4049u);
  EXPECT_EQ(window.Count(), 1u);
}

TEST_F(WavePlayerTest, StateAndDeviceErrorsHaveTheirTexts) {
  devtest::VirtualDevices devices(Settings());
  TWavePlayer player;
  EXPECT_FALSE(player.Play());
  EXPECT_EQ(player.GetErrorText(), "Неправильное состояние.");
  EXPECT_FALSE(player.Pause());
  EXPECT_EQ(player.GetErrorText(), "Неправильное состояние.");
  EXPECT_FALSE(player.Open(dir / "missing.wav"));
  EXPECT_EQ(player.State(), TWavePlayer::wpClosed);
  EXPECT_FALSE(player.GetErrorText().empty());

  const std::string file = dir / "short.wav";
  devtest::Sox(rztest::ShellQuote(file) + " -r 22050 -c 1 -b 16 synth 0.3 sine 440");
  ASSERT_TRUE(player.Open(file));
  EXPECT_TRUE(player.SetDevice(2));  // the file sink
  EXPECT_TRUE(player.SetDevice(2));  // the same device: nothing to do
  EXPECT_FALSE(player.SetDevice(GetWaveOutDeviceCount()));
  EXPECT_EQ(player.GetErrorText(), "Идентификатор устройства вне диапазона.");
  EXPECT_EQ(player.State(), TWavePlayer::wpStopped);

  DeviceSettings refusing = Settings();
  refusing.acceptOutputFormat = [](const WaveFormat&) { return false; };
  devtest::VirtualDevices refusingDevices(refusing);
  EXPECT_FALSE(player.Play());
  EXPECT_EQ(player.State(), TWavePlayer::wpStopped);
  EXPECT_EQ(player.GetErrorCode(), WAVERR_BADFORMAT);
  EXPECT_EQ(player.GetErrorText(), WaveOutGetErrorText(WAVERR_BADFORMAT));
  EXPECT_EQ(GetVirtualStatus().waveOutOpen, 0);
}

TEST_F(WavePlayerTest, WithNoDeviceAtAllTheMapperFailureReadsAsNoDriver) {
  DeviceSettings none;
  none.alsa = none.virtualDevices = false;
  DeviceSettings previous = GetDeviceSettings();
  SetDeviceSettings(none);
  const std::string file = dir / "short.wav";
  devtest::Sox(rztest::ShellQuote(file) + " -r 22050 -c 1 -b 16 synth 0.3 sine 440");
  TWavePlayer player;
  ASSERT_TRUE(player.Open(file));
  EXPECT_EQ(GetWaveOutDeviceCount(), 1u);
  EXPECT_EQ(GetWaveOutDeviceName(0), "Wave Mapper");
  EXPECT_EQ(FindWaveOutDevice("wave mapper"), 0u);
  EXPECT_FALSE(player.Play());
  EXPECT_EQ(player.GetErrorCode(), MMSYSERR_NODRIVER);
  EXPECT_EQ(player.GetErrorText(), WaveOutGetErrorText(MMSYSERR_NODRIVER));
  SetDeviceSettings(previous);
}

TEST_F(WavePlayerTest, CuedPlayerStoppedBeforePlayingClosesTheDeviceQuietly) {
  devtest::VirtualDevices devices(Settings());
  const std::string file = dir / "short.wav";
  devtest::Sox(rztest::ShellQuote(file) + " -r 22050 -c 1 -b 16 synth 0.3 sine 440");
  TWavePlayer player;
  Ready(player, file);
  ASSERT_TRUE(player.Pause());
  EXPECT_EQ(GetVirtualStatus().waveOutOpen, 1);
  player.Stop(false);
  EXPECT_EQ(player.State(), TWavePlayer::wpStopped);
  EXPECT_EQ(GetVirtualStatus().waveOutOpen, 0);
  EXPECT_TRUE(window.Messages().empty());
}

TEST_F(WavePlayerTest, AHungDeviceIsResynchronisedAfterTwoSeconds) {
  devtest::VirtualDevices devices(Settings());
  const std::string file = dir / "tone.wav";
  devtest::Sox(rztest::ShellQuote(file) + " -r 22050 -c 1 -b 16 synth 3 sine 440");
  TWavePlayer player;
  Ready(player, file);
  ASSERT_TRUE(player.Play());
  ASSERT_TRUE(AllQueued());
  ASSERT_TRUE(devtest::DriveUntil(clock, [&] { return player.GetPosition() >= 400; }));
  ASSERT_TRUE(clock.WaitForWaiters(2));
  SetVirtualWaveOutStalled(true);
  ASSERT_TRUE(clock.WaitForWaiters(1));  // the player alone now waits, for a buffer that will not come
  clock.Advance(TWavePlayer::kDeviceWaitMs);  // the thread gives up waiting and flushes the device
  ASSERT_TRUE(WaitForVirtualStatus([](const VirtualStatus& s) { return s.waveOutQueued == 8; }));
  SetVirtualWaveOutStalled(false);
  EXPECT_EQ(player.GetPosition(), 400u);
  ASSERT_TRUE(PlayToTheEnd());
  // Nothing was lost or played twice: playback went on from where the device had stopped.
  EXPECT_EQ(devtest::RawSamples(dir, sink), devtest::RawSamples(dir, file));
}

TEST_F(WavePlayerTest, SwitchingDeviceWhilePlayingGoesOnFromThePosition) {
  devtest::VirtualDevices devices(Settings());
  const std::string file = dir / "tone.wav";
  devtest::Sox(rztest::ShellQuote(file) + " -r 22050 -c 1 -b 16 synth 3 sine 440");
  TWavePlayer player;
  Ready(player, file);
  ASSERT_TRUE(player.Play());
  ASSERT_TRUE(AllQueued());
  ASSERT_TRUE(devtest::DriveUntil(clock, [&] { return player.GetPosition() >= 600; }));
  EXPECT_EQ(player.GetPosition(), 600u);
  ASSERT_TRUE(player.SetDevice(1));  // the null output
  EXPECT_EQ(player.State(), TWavePlayer::wpPlaying);
  ASSERT_TRUE(AllQueued());
  ASSERT_TRUE(clock.WaitForWaiters(2));
  clock.Advance(100);
  EXPECT_EQ(player.GetPosition(), 700u);
  // The sink got the first 600 ms only.
  EXPECT_EQ(devtest::RawSamples(dir, sink).size(), 26460u);  // 600 ms at 44100 bytes a second
  ASSERT_TRUE(PlayToTheEnd());
}

TEST_F(WavePlayerTest, FailingThreadCreationLeavesNothingOpen) {
  devtest::VirtualDevices devices(Settings());
  const std::string file = dir / "short.wav";
  devtest::Sox(rztest::ShellQuote(file) + " -r 22050 -c 1 -b 16 synth 0.3 sine 440");
  TWavePlayer player;
  Ready(player, file);
  Thread::FailNextCreations(1);
  EXPECT_FALSE(player.Play());
  EXPECT_EQ(player.GetErrorText(), "Не удается создать новую нить.");
  EXPECT_EQ(player.State(), TWavePlayer::wpStopped);
  EXPECT_EQ(GetVirtualStatus().waveOutOpen, 0);
  EXPECT_TRUE(player.Play());
  player.Close();
  EXPECT_EQ(player.State(), TWavePlayer::wpClosed);
}

}  // namespace

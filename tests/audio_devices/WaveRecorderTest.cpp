#include "audio/WaveRecorder.h"

#include <gtest/gtest.h>

#include <sched.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <thread>

#include "platform/base/Thread.h"
#include "platform/mm/RealtimeScheduling.h"
#include "tests/audio_devices/DeviceTestSupport.h"
#include "tests/support/FileSizeLimit.h"

using namespace platform;

namespace {

// Counts what the capture thread hands over.
class Counting : public IWaveProcessor {
public:
  void Process(const short*, unsigned bytes) override {
    std::lock_guard<std::mutex> lock(mutex_);
    ++calls_;
    bytes_ += bytes;
  }
  std::pair<int, uint64_t> Seen() {
    std::lock_guard<std::mutex> lock(mutex_);
    return {calls_, bytes_};
  }

private:
  std::mutex mutex_;
  int calls_ = 0;
  uint64_t bytes_ = 0;
};

class WaveRecorderTest : public ::testing::Test {
protected:
  rztest::TempDir dir;
  VirtualClock clock{0};
  ScopedClock scoped{clock};

  // Moves the clock one 100 ms buffer at a time, each time until the device has filled the buffer and the
  // capture thread has handed it over and given it back.
  void Capture(uint64_t ms, uint32_t bufferBytes) {
    for (uint64_t t = 0; t < ms; t += 100) {
      const uint64_t before = GetVirtualStatus().waveInCapturedBytes;
      clock.Advance(100);
      ASSERT_TRUE(WaitForVirtualStatus([&](const VirtualStatus& s) {
        return s.waveInCapturedBytes >= before + bufferBytes && s.waveInQueued == 10;
      }));
    }
  }
};

TEST_F(WaveRecorderTest, BufferSizesFollowLengthRateAndFormat) {
  devtest::VirtualDevices devices;
  const struct {
    uint32_t ms, rate;
    uint16_t channels, bits;
    uint32_t bytes;
  } cases[] = {{10, 22050, 1, 16, 440}, {10, 44100, 1, 16, 882}, {100, 11025, 2, 8, 2204}, {0, 8000, 1, 16, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    Counting sink;
    TWaveRecorder recorder(c.ms);
    recorder.SetFormat(c.rate, c.channels, c.bits, &sink);
    ASSERT_TRUE(recorder.Start()) << recorder.GetErrorText();
    EXPECT_TRUE(recorder.IsCapturing());
    EXPECT_TRUE(recorder.Start());  // a second start changes nothing
    EXPECT_EQ(recorder.BufferBytes(), c.bytes);
    recorder.Stop();
    EXPECT_FALSE(recorder.IsCapturing());
  }
  EXPECT_EQ(GetVirtualStatus().waveInOpen, 0);
}

TEST_F(WaveRecorderTest, StartChecksTheFormatAndTheConsumer) {
  devtest::VirtualDevices devices;
  Counting sink;
  const struct {
    uint32_t rate;
    uint16_t channels, bits;
    IWaveProcessor* processor;
    const char* text;
  } cases[] = {{0, 1, 16, &sink, "Нулевой SamplesPerSec."},
               {22050, 0, 16, &sink, "Нуль каналов."},
               {22050, 1, 24, &sink, "Некорректный BitsPerSample."},
               {22050, 1, 16, nullptr, "Нулевой WaveProcessor."}};
  for (const auto& c : cases) {
    TWaveRecorder recorder(10);
    recorder.SetFormat(c.rate, c.channels, c.bits, c.processor);
    EXPECT_FALSE(recorder.Start());
    EXPECT_EQ(recorder.GetErrorText(), c.text);
    EXPECT_FALSE(recorder.IsCapturing());
  }
  TWaveRecorder recorder(10);
  recorder.SetFormat(22050, 1, 16, &sink);
  EXPECT_FALSE(recorder.SetDevice(GetWaveInDeviceCount()));
  EXPECT_EQ(recorder.GetErrorText(), "Идентификатор устройства вне диапазона.");
  Thread::FailNextCreations(1);
  EXPECT_FALSE(recorder.Start());
  EXPECT_EQ(recorder.GetErrorText(), "Не удается создать новую нить.");
}

TEST_F(WaveRecorderTest, DeviceFailureLeavesNothingOpenAndShowsTheDeviceText) {
  devtest::VirtualDevices devices;  // no source file: the WAV source cannot open
  Counting sink;
  TWaveRecorder recorder(100);
  recorder.SetFormat(22050, 1, 16, &sink);
  ASSERT_TRUE(recorder.SetDevice(FindWaveInDevice(kVirtualWavSource)));
  EXPECT_FALSE(recorder.Start());
  EXPECT_EQ(recorder.GetErrorCode(), MMSYSERR_NOTENABLED);
  EXPECT_EQ(recorder.GetErrorText(), WaveInGetErrorText(MMSYSERR_NOTENABLED));
  EXPECT_FALSE(recorder.IsCapturing());
  EXPECT_EQ(GetVirtualStatus().waveInOpen, 0);
  EXPECT_EQ(FindWaveInDevice("Virtual sine"), 0u);  // names match exactly, or the mapper is chosen
  EXPECT_EQ(GetWaveInDeviceName(0), "Wave Mapper");
}

// Notes the scheduling of the thread that hands the buffers over.
class SchedulingSeen : public IWaveProcessor {
public:
  void Process(const short*, unsigned) override {
    sched_param param{};
    sched_getparam(0, &param);
    std::lock_guard<std::mutex> lock(mutex_);
    policy_ = sched_getscheduler(0) & ~SCHED_RESET_ON_FORK;
    priority_ = param.sched_priority;
  }
  std::pair<int, int> Seen() {
    std::lock_guard<std::mutex> lock(mutex_);
    return {policy_, priority_};
  }

private:
  std::mutex mutex_;
  int policy_ = -1, priority_ = -1;
};

TEST_F(WaveRecorderTest, TheCaptureThreadRunsRealTimeWhereTheMachineAllows) {
  devtest::VirtualDevices devices;
  RealtimeGrant allowed = RealtimeGrant::Refused;
  std::thread([&] { allowed = MakeCurrentThreadRealtime(kCaptureThreadPriority); }).join();
  SchedulingSeen sink;
  TWaveRecorder recorder(100);
  recorder.SetFormat(8000, 1, 16, &sink);
  ASSERT_TRUE(recorder.Start());
  Capture(100, 1600);
  recorder.Stop();
  const auto [policy, priority] = sink.Seen();
  switch (allowed) {
    case RealtimeGrant::Kernel:
      EXPECT_EQ(policy, SCHED_FIFO);
      EXPECT_EQ(priority, kCaptureThreadPriority);
      break;
    case RealtimeGrant::RealtimeKit: EXPECT_NE(policy, SCHED_OTHER); break;
    case RealtimeGrant::Refused: EXPECT_EQ(policy, SCHED_OTHER); break;
  }
}

TEST_F(WaveRecorderTest, StopHandsTheQueuedBuffersToTheConsumerOnce) {
  devtest::VirtualDevices devices;
  Counting sink;
  TWaveRecorder recorder(100);
  recorder.SetFormat(8000, 1, 16, &sink);  // 1600 bytes a buffer
  ASSERT_TRUE(recorder.Start());
  Capture(100, 1600);
  clock.Advance(50);  // half of the next buffer
  recorder.Stop();
  // One full buffer, the half one, and the eight empty ones, none of them queued again.
  EXPECT_EQ(sink.Seen(), std::make_pair(11, uint64_t{2400}));
  EXPECT_EQ(GetVirtualStatus().waveInOpen, 0);
  EXPECT_EQ(GetVirtualStatus().waveInQueued, 0u);
}

TEST_F(WaveRecorderTest, MeterReadsTheLevelOfTheSine) {
  DeviceSettings settings;
  settings.sineHz = 1000;
  settings.sineAmplitude = 0.5;
  devtest::VirtualDevices devices(settings);
  Counting sink;
  TWaveRecorder recorder(100);
  recorder.Meter().active = true;
  recorder.SetFormat(44100, 2, 16, &sink);  // the new meter keeps the flag
  EXPECT_TRUE(recorder.Meter().active);
  ASSERT_TRUE(recorder.Start());
  Capture(500, 17640);
  // A sine of half full scale: 20 log10(0.5) - 3 dB.
  EXPECT_NEAR(static_cast<double>(recorder.Meter().GetLevel(0)), -9.03, 0.3);
  EXPECT_NEAR(static_cast<double>(recorder.Meter().GetLevel(1)), -9.03, 0.3);
  recorder.Stop();
  EXPECT_NEAR(static_cast<double>(recorder.Meter().GetLevel(0)), -90.309, 0.01);  // reset by the stop
}

TEST_F(WaveRecorderTest, FileHoldsExactlyWhatWasCapturedWhileRecording) {
  DeviceSettings settings;
  settings.sourceFile = dir / "source.wav";
  devtest::Sox(rztest::ShellQuote(settings.sourceFile) + " -r 22050 -c 1 -b 16 synth 1 sine 300 sine 410");
  devtest::VirtualDevices devices(settings);
  TWaveFileRecorder rec;
  ASSERT_TRUE(rec.SetDeviceByName(kVirtualWavSource));
  EXPECT_FALSE(rec.Record());
  EXPECT_EQ(rec.ErrorText(), "Запись не подготовлена.");
  EXPECT_FALSE(rec.Pause());
  EXPECT_EQ(rec.ErrorText(), "Неправильное состояние.");

  // A file that cannot be made is named, with the system's reason.
  const std::string nowhere = dir / "no-such-folder/recording.wav";
  EXPECT_FALSE(rec.Prepare(nowhere, 22050, 1, 16));
  EXPECT_EQ(rec.ErrorText(), "Не удается открыть файл <" + nowhere + "> для записи.\n" + std::strerror(ENOENT));
  EXPECT_EQ(rec.State(), TWaveFileRecorder::frIdle);

  const std::string out = dir / "recording.wav";
  ASSERT_TRUE(rec.Prepare(out, 22050, 1, 16)) << rec.ErrorText();
  EXPECT_EQ(rec.State(), TWaveFileRecorder::frPaused);
  EXPECT_FALSE(rec.Prepare(out, 22050, 1, 16));
  Capture(100, 4410);  // 0-100 ms: not written
  ASSERT_TRUE(rec.Record());
  Capture(200, 4410);  // 100-300 ms: written
  ASSERT_TRUE(rec.Pause());
  EXPECT_TRUE(rec.Pause());
  Capture(100, 4410);  // 300-400 ms: not written
  ASSERT_TRUE(rec.Record());
  EXPECT_TRUE(rec.Record());
  Capture(100, 4410);  // 400-500 ms: written
  EXPECT_EQ(rec.ByteTotal(), 3u * 4410);
  rec.Stop(false);
  EXPECT_EQ(rec.State(), TWaveFileRecorder::frIdle);
  EXPECT_TRUE(rec.Recorder().IsCapturing());  // the meter goes on for the dialog

  EXPECT_EQ(devtest::Soxi("-r", out), "22050\n");
  EXPECT_EQ(devtest::Soxi("-b", out), "16\n");
  EXPECT_EQ(devtest::Soxi("-s", out), "6615\n");
  std::vector<uint8_t> source = devtest::RawSamples(dir, settings.sourceFile);
  std::vector<uint8_t> got = devtest::RawSamples(dir, out);
  ASSERT_EQ(got.size(), 3u * 4410);
  EXPECT_TRUE(std::equal(got.begin(), got.begin() + 8820, source.begin() + 4410));
  EXPECT_TRUE(std::equal(got.begin() + 8820, got.end(), source.begin() + 17640));
  rec.Close(true);
  EXPECT_EQ(rec.ByteTotal(), 0u);
  EXPECT_FALSE(rec.Recorder().IsCapturing());
}

// A recording never ends silently short of its file. A write that fails while recording (the file may not
// grow: as on a full disk) stops the writing, the file keeps what came before it, and Stop names the file
// with the reason; a file that cannot be put in place at Stop (its folder was moved away) is named too, and
// is not there.
TEST_F(WaveRecorderTest, AFileThatCannotBeWrittenWholeIsNamedAtStop) {
  DeviceSettings settings;
  settings.sourceFile = dir / "source.wav";
  devtest::Sox(rztest::ShellQuote(settings.sourceFile) + " -r 22050 -c 1 -b 16 synth 1 sine 300 sine 410");
  devtest::VirtualDevices devices(settings);
  TWaveFileRecorder rec;
  ASSERT_TRUE(rec.SetDeviceByName(kVirtualWavSource));

  const std::string cut = dir / "cut.wav";
  ASSERT_TRUE(rec.Prepare(cut, 22050, 1, 16)) << rec.ErrorText();
  ASSERT_TRUE(rec.Record());
  {
    // Room for the header and a buffer and a half: the second buffer is written in part, the third not.
    rztest::ScopedFileSizeLimit full(TWaveFileWriter::kHeaderBytes + 6614);
    Capture(300, 4410);
    EXPECT_TRUE(rec.WriteFailed());
    EXPECT_EQ(rec.State(), TWaveFileRecorder::frRecording);
    EXPECT_FALSE(rec.Stop(false));
  }
  EXPECT_EQ(rec.ErrorText(), "Запись файла <" + cut + "> не удалась.\n" + std::strerror(EFBIG));
  EXPECT_EQ(rec.State(), TWaveFileRecorder::frIdle);
  EXPECT_TRUE(rec.FileKept());
  EXPECT_FALSE(rec.WriteFailed());
  EXPECT_EQ(devtest::Soxi("-s", cut), "3307\n");
  const std::vector<uint8_t> source = devtest::RawSamples(dir, settings.sourceFile);
  const std::vector<uint8_t> got = devtest::RawSamples(dir, cut);
  ASSERT_EQ(got.size(), 6614u);
  EXPECT_TRUE(std::equal(got.begin(), got.end(), source.begin()));

  const std::filesystem::path folder = dir / "take", moved = dir / "moved";
  std::filesystem::create_directory(folder);
  const std::string lost = folder / "lost.wav";
  ASSERT_TRUE(rec.Prepare(lost, 22050, 1, 16)) << rec.ErrorText();
  EXPECT_FALSE(rec.FileKept());
  ASSERT_TRUE(rec.Record());
  Capture(100, 4410);
  std::filesystem::rename(folder, moved);
  EXPECT_FALSE(rec.WriteFailed());
  EXPECT_FALSE(rec.Stop(true));
  EXPECT_EQ(rec.ErrorText(), "Запись файла <" + lost + "> не удалась.\n" + std::strerror(ENOENT));
  EXPECT_FALSE(rec.FileKept());
  EXPECT_FALSE(std::filesystem::exists(lost));
  EXPECT_FALSE(rec.Recorder().IsCapturing());

  // A recording saved whole says nothing.
  const std::string whole = dir / "whole.wav";
  ASSERT_TRUE(rec.Prepare(whole, 22050, 1, 16)) << rec.ErrorText();
  ASSERT_TRUE(rec.Record());
  Capture(100, 4410);
  EXPECT_TRUE(rec.Stop(true));
  EXPECT_EQ(rec.ErrorText(), "");
  EXPECT_TRUE(rec.FileKept());
  EXPECT_EQ(devtest::Soxi("-s", whole), "2205\n");
}

TEST_F(WaveRecorderTest, SineRecordedInStereoEightBitHasItsToneAndFormat) {
  DeviceSettings settings;
  settings.sineHz = 500;
  devtest::VirtualDevices devices(settings);
  TWaveFileRecorder rec;
  const std::string out = dir / "sine.wav";
  ASSERT_TRUE(rec.Prepare(out, 11025, 2, 8)) << rec.ErrorText();
  EXPECT_EQ(rec.BytesPerSecond(), 22050u);
  EXPECT_EQ(rec.BlockAlign(), 2u);
  ASSERT_TRUE(rec.Record());
  Capture(1000, 2204);
  rec.Stop(true);
  EXPECT_FALSE(rec.Recorder().IsCapturing());
  EXPECT_EQ(devtest::Soxi("-r", out), "11025\n");
  EXPECT_EQ(devtest::Soxi("-c", out), "2\n");
  EXPECT_EQ(devtest::Soxi("-b", out), "8\n");
  EXPECT_EQ(devtest::Soxi("-s", out), "11020\n");  // ten buffers of 1102 frames
  rztest::RunResult stat = rztest::Run("sox " + rztest::ShellQuote(out) + " -n remix 1 stat 2>&1");
  ASSERT_EQ(stat.status, 0) << stat.output;
  const size_t at = stat.output.find("Rough   frequency");
  ASSERT_NE(at, std::string::npos) << stat.output;
  EXPECT_NEAR(std::stod(stat.output.substr(stat.output.find(':', at) + 1)), 500, 10);
}

TEST_F(WaveRecorderTest, MonitorInTheRunningFormatDoesNotRestartTheDevice) {
  devtest::VirtualDevices devices;
  TWaveFileRecorder rec;
  ASSERT_TRUE(rec.StartMonitor(22050, 1, 16));
  TSignalLevel* meter = &rec.Recorder().Meter();
  ASSERT_TRUE(rec.StartMonitor(22050, 1, 16));
  EXPECT_EQ(&rec.Recorder().Meter(), meter);
  ASSERT_TRUE(rec.StartMonitor(44100, 1, 16));  // another format: a new meter on a new start
  EXPECT_NE(&rec.Recorder().Meter(), meter);
  EXPECT_TRUE(rec.StopMonitor());
  EXPECT_FALSE(rec.Recorder().IsCapturing());
}

TEST_F(WaveRecorderTest, ADeviceThatCannotTakeOverEndsTheRecordingWithACompleteFile) {
  devtest::VirtualDevices devices;  // the WAV source has no file: it cannot open
  TWaveFileRecorder rec;
  const std::string out = dir / "recording.wav";
  ASSERT_TRUE(rec.Prepare(out, 22050, 1, 16));  // on the mapper, the sine
  ASSERT_TRUE(rec.Record());
  Capture(200, 4410);
  EXPECT_TRUE(rec.SetDevice(FindWaveInDevice(kVirtualWavSource)));
  EXPECT_FALSE(rec.Recorder().IsCapturing());
  EXPECT_EQ(rec.State(), TWaveFileRecorder::frIdle);
  EXPECT_EQ(rec.ErrorText(), WaveInGetErrorText(MMSYSERR_NOTENABLED));
  EXPECT_EQ(devtest::Soxi("-s", out), "4410\n");
}

}  // namespace

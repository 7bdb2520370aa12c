/*
 * Tests wave capture from the virtual devices: a sine source used as device 0 or the mapper, and a
 * WAV file source as device 1. The fixture installs a virtual clock from 0, so buffers fill only
 * as the test advances it. Its MessageCollector receives MM_WIM_OPEN, DATA and CLOSE for each
 * handle opened with its id. StartCapture goes through open, prepare, add and start in that order.
 * Captured bytes are compared with the source file byte for byte, or written out by SaveRaw and
 * measured by sox.
 */
#include "platform/mm/WaveIn.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstring>

#include "tests/platform_mm/MmTestSupport.h"
#include "tests/support/TestSupport.h"

using namespace platform;
using mmtest::Pcm;

namespace {

class WaveInTest : public ::testing::Test {
protected:
  // Starting at 0 makes frame positions simple: at 8000 Hz, n ms of clock is frame 8n.
  VirtualClock clock{0};
  ScopedClock scoped{clock};
  mmtest::MessageCollector collector;

  // Opens a device, queues count buffers of bytes each and starts it.
  HWAVEIN StartCapture(int device, const WaveFormat& f, std::vector<std::vector<char>>& memory,
                       std::vector<WaveHeader>& headers) {
    // EXPECT rather than ASSERT, since gtest's ASSERT macros only work in functions returning
    // void; headers point into memory, which must outlive the capture.
    HWAVEIN h;
    EXPECT_EQ(WaveInOpen(&h, device, f, collector.Id()), MMSYSERR_NOERROR);
    for (size_t i = 0; i < headers.size(); ++i) {
      headers[i].data = memory[i].data();
      headers[i].bufferLength = static_cast<uint32_t>(memory[i].size());
      EXPECT_EQ(WaveInPrepareHeader(h, &headers[i]), MMSYSERR_NOERROR);
      EXPECT_EQ(WaveInAddBuffer(h, &headers[i]), MMSYSERR_NOERROR);
    }
    EXPECT_EQ(WaveInStart(h), MMSYSERR_NOERROR);
    return h;
  }
};

// Writes captured bytes as a WAV file through sox, which reads raw PCM.
std::string SaveRaw(const rztest::TempDir& dir, const std::vector<char>& bytes, const WaveFormat& f) {
  std::string raw = dir / "captured.raw", wav = dir / "captured.wav";
  rztest::WriteFileBytes(raw, std::vector<uint8_t>(bytes.begin(), bytes.end()));
  // Raw PCM has no header, so sox is told rate, encoding, bits and channels; 8-bit WAV samples are
  // unsigned, wider ones signed.
  std::string encoding = f.bitsPerSample == 8 ? "unsigned-integer" : "signed-integer";
  rztest::RunResult r = rztest::Run("sox -t raw -r " + std::to_string(f.samplesPerSec) + " -e " + encoding + " -b " +
                                    std::to_string(f.bitsPerSample) + " -c " + std::to_string(f.channels) + " " +
                                    rztest::ShellQuote(raw) + " " + rztest::ShellQuote(wav));
  EXPECT_EQ(r.status, 0) << r.output;
  return wav;
}

TEST_F(WaveInTest, SineHasTheFrequencyAndLevelSoxMeasures) {
  rztest::TempDir dir;
  DeviceSettings settings;
  settings.sineHz = 1000;
  settings.sineAmplitude = 0.5;
  mmtest::VirtualDevicesOnly devices(settings);
  const WaveFormat f = Pcm(44100, 1, 16);
  // 4410 bytes are 2205 frames of 2 bytes, 50 ms at 44100 Hz.
  std::vector<std::vector<char>> memory(3, std::vector<char>(4410));  // 50 ms each
  std::vector<WaveHeader> headers(3);
  HWAVEIN h = StartCapture(WAVE_MAPPER, f, memory, headers);

  // 50 ms fills exactly the first buffer.
  clock.Advance(50);
  auto data = collector.WaitFor(MM_WIM_DATA, 1);
  ASSERT_EQ(data.size(), 1u);
  // lParam carries the filled header and wParam the handle.
  EXPECT_EQ(reinterpret_cast<WaveHeader*>(data[0].lParam), &headers[0]);
  EXPECT_EQ(data[0].wParam, h.value);
  EXPECT_EQ(headers[0].bytesRecorded, 4410u);
  EXPECT_TRUE(headers[0].Has(WHDR_DONE));
  // 100 more ms fill the other two buffers.
  clock.Advance(100);
  ASSERT_EQ(collector.WaitFor(MM_WIM_DATA, 3).size(), 3u);
  EXPECT_EQ(WaveInClose(h), MMSYSERR_NOERROR);
  EXPECT_EQ(collector.WaitFor(MM_WIM_CLOSE, 1).size(), 1u);
  EXPECT_EQ(collector.WaitFor(MM_WIM_OPEN, 1).size(), 1u);

  std::vector<char> all;
  for (auto& m : memory) all.insert(all.end(), m.begin(), m.end());
  std::string ours = SaveRaw(dir, all, f);
  // sox measures the tone: its frequency and its RMS level (0.5 / sqrt 2 for a sine of amplitude 0.5).
  rztest::RunResult stat = rztest::Run("sox " + rztest::ShellQuote(ours) + " -n stat 2>&1");
  ASSERT_EQ(stat.status, 0) << stat.output;
  auto field = [&](const std::string& name) {
    size_t at = stat.output.find(name);
    EXPECT_NE(at, std::string::npos) << stat.output;
    // The number after the colon that follows the label.
    return std::stod(stat.output.substr(stat.output.find(':', at) + 1));
  };
  EXPECT_NEAR(field("Rough   frequency"), 1000, 5);
  // 0.5 / sqrt 2 is about 0.354.
  EXPECT_NEAR(field("RMS     amplitude"), 0.5 / std::sqrt(2.0), 0.0005);
  EXPECT_NEAR(field("Mean    amplitude"), 0.0, 0.0005);
}

TEST_F(WaveInTest, WavSourceDeliversTheFileBytesThenSilence) {
  rztest::TempDir dir;
  DeviceSettings settings;
  settings.sourceFile = dir / "source.wav";
  // -D turns dithering off, so the file holds the plain samples this test compares against.
  ASSERT_EQ(rztest::Run("sox -D -n -r 11025 -b 8 -c 2 " + rztest::ShellQuote(settings.sourceFile) +
                        " synth 0.1 sine 300 sine 500")
                .status,
            0);
  mmtest::VirtualDevicesOnly devices(settings);
  const WaveFormat f = Pcm(11025, 2, 8);
  // Each buffer is 1200 frames of 2 bytes; the two together outlast the file's 1103 frames.
  std::vector<std::vector<char>> memory(2, std::vector<char>(2 * 1200));
  std::vector<WaveHeader> headers(2);
  HWAVEIN h = StartCapture(1, f, memory, headers);
  clock.Advance(300);
  ASSERT_EQ(collector.WaitFor(MM_WIM_DATA, 2).size(), 2u);
  WaveInReset(h);
  EXPECT_EQ(WaveInClose(h), MMSYSERR_NOERROR);

  std::vector<uint8_t> file = rztest::ReadFileBytes(settings.sourceFile);
  // The samples are taken as the file's last dataBytes bytes.
  const size_t dataBytes = 1103 * 2;  // 0.1 s at 11025 Hz, rounded by sox
  ASSERT_GE(file.size(), dataBytes);
  std::vector<uint8_t> samples(file.end() - dataBytes, file.end());
  std::vector<uint8_t> got(memory[0].begin(), memory[0].end());
  got.insert(got.end(), memory[1].begin(), memory[1].end());
  EXPECT_TRUE(std::equal(samples.begin(), samples.end(), got.begin()));
  // Past the file's end comes 8-bit silence, 0x80.
  for (size_t i = dataBytes; i < got.size(); ++i) ASSERT_EQ(got[i], 0x80) << i;
}

// A source file that cannot be used is named, with the reason on a second line: the system's reason for a
// file that does not open or read, the reader's for one that is damaged or holds no PCM (floating point,
// ADPCM: sox makes them). Without a file named the device is not enabled, as before.
TEST_F(WaveInTest, WavSourceNamesTheFileItCannotUseAndWhy) {
  rztest::TempDir dir;
  const std::string tone = " synth 0.05 sine 300";
  const struct {
    const char* name;
    std::string make;  // a shell command making the file; empty for none
    std::string reason;
  } cases[] = {
      {"missing.wav", "", std::strerror(ENOENT)},
      {"folder.wav", "mkdir folder.wav", std::strerror(EISDIR)},
      {"float.wav", "sox -n -r 22050 -e floating-point -b 32 -c 1 float.wav" + tone,
       "Формат аудио-файла не поддерживается."},
      {"adpcm.wav", "sox -n -r 22050 -e ima-adpcm -c 1 adpcm.wav" + tone, "Формат аудио-файла не поддерживается."},
      {"cut.wav", "sox -n -r 22050 -b 16 -c 1 whole.wav" + tone + " && head -c 30 whole.wav > cut.wav",
       "Испорченный аудио-файл."},
      {"text.wav", "echo not a wave file > text.wav", "Испорченный аудио-файл."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.make.empty()) {
      // Commands run inside the temporary folder, so the relative names they create are the files
      // the cases open.
      ASSERT_EQ(rztest::Run("cd " + rztest::ShellQuote(dir.path()) + " && " + c.make + " 2>&1").status, 0);
    }
    DeviceSettings settings;
    settings.sourceFile = dir / c.name;
    // Devices are set up anew for each case, with that case's file as the source.
    mmtest::VirtualDevicesOnly devices(settings);
    HWAVEIN h;
    ASSERT_EQ(WaveInOpen(&h, 1, Pcm(22050, 1, 16), collector.Id()), WAVERR_SOURCEFILE);
    EXPECT_EQ(WaveInGetErrorText(WAVERR_SOURCEFILE),
              "Не удается открыть файл <" + (dir / c.name) + "> для чтения.\n" + c.reason);
    EXPECT_EQ(WaveInOpenErrorText(1, WAVERR_SOURCEFILE), WaveInGetErrorText(WAVERR_SOURCEFILE));
  }
  // With default settings and no source file, device 1 is not enabled rather than failing on a
  // file.
  mmtest::VirtualDevicesOnly none{DeviceSettings()};
  HWAVEIN h;
  EXPECT_EQ(WaveInOpen(&h, 1, Pcm(22050, 1, 16), collector.Id()), MMSYSERR_NOTENABLED);
}

TEST_F(WaveInTest, WavSourceRefusesAMissingFileAndTheFormatsItsCardLacks) {
  rztest::TempDir dir;
  DeviceSettings settings;
  settings.sourceFile = dir / "source.wav";
  // Stands for a card that refuses 8000 Hz capture; the other formats pass it.
  settings.acceptInputFormat = [](const WaveFormat& f) { return f.samplesPerSec != 8000; };
  mmtest::VirtualDevicesOnly devices(settings);
  HWAVEIN h;
  // The file does not exist yet, so even an accepted format fails with WAVERR_SOURCEFILE.
  EXPECT_EQ(WaveInOpen(&h, 1, Pcm(22050, 1, 16), collector.Id()), WAVERR_SOURCEFILE);
  ASSERT_EQ(rztest::Run("sox -n -r 22050 -b 16 -c 1 " + rztest::ShellQuote(settings.sourceFile) + " synth 0.05 sine 300")
                .status,
            0);
  // Now the file exists and the format check is what refuses.
  EXPECT_EQ(WaveInOpen(&h, 1, Pcm(8000, 1, 16), collector.Id()), WAVERR_BADFORMAT);
  EXPECT_EQ(WaveInOpen(&h, 0, Pcm(8000, 1, 8), collector.Id()), WAVERR_BADFORMAT) << "the sine's card too";
  ASSERT_EQ(WaveInOpen(&h, 1, Pcm(22050, 1, 16), collector.Id()), MMSYSERR_NOERROR);
  EXPECT_EQ(WaveInClose(h), MMSYSERR_NOERROR);
  // 44100 Hz stereo 8-bit differs from the file's 22050 Hz mono 16-bit, yet it opens.
  ASSERT_EQ(WaveInOpen(&h, 1, Pcm(44100, 2, 8), collector.Id()), MMSYSERR_NOERROR) << "converted";
  EXPECT_EQ(WaveInClose(h), MMSYSERR_NOERROR);
}

// A file in another format than the one asked for is delivered converted, as ALSA's plug layer converts
// for a sound card: sox measures each delivered channel (the tone's frequency and level, a mono mix the
// mean of the file's channels) and the file lasts as long at the new rate.
TEST_F(WaveInTest, WavSourceDeliversItsFileInTheFormatAskedFor) {
  struct Case {
    uint32_t fileRate;
    int fileChannels, fileBits;
    WaveFormat asked;
    double amplitude[2];  // of each output channel
  };
  // A stereo file is made with left at 0.6 and right at 0.2 through remix; a mono file at 0.5. A
  // mono output is the mean of the channels, (0.6 + 0.2) / 2 = 0.4.
  const Case cases[] = {
      {44100, 2, 16, Pcm(22050, 1, 16), {0.4, 0}},   // left 0.6 and right 0.2 mixed
      {22050, 1, 16, Pcm(44100, 2, 8), {0.5, 0.5}},  // spread to both
      {11025, 2, 8, Pcm(48000, 2, 16), {0.6, 0.2}},  // each channel its own
      {48000, 1, 24, Pcm(22050, 1, 16), {0.5, 0}},   // a wider sample's top bits
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.fileRate) + " Hz " + std::to_string(c.fileChannels) + " ch " +
                 std::to_string(c.fileBits) + " bit to " + std::to_string(c.asked.samplesPerSec) + " Hz " +
                 std::to_string(c.asked.channels) + " ch " + std::to_string(c.asked.bitsPerSample) + " bit");
    rztest::TempDir dir;
    DeviceSettings settings;
    settings.sourceFile = dir / "source.wav";
    const std::string tone = c.fileChannels == 2 ? " synth 0.5 sine 440 sine 440 remix 1v0.6 2v0.2"
                                                 : " synth 0.5 sine 440 vol 0.5";
    ASSERT_EQ(rztest::Run("sox -D -n -r " + std::to_string(c.fileRate) + " -b " + std::to_string(c.fileBits) + " -c " +
                          std::to_string(c.fileChannels) + " " + rztest::ShellQuote(settings.sourceFile) + tone)
                  .status,
              0);
    mmtest::VirtualDevicesOnly devices(settings);
    mmtest::MessageCollector messages;
    const WaveFormat& f = c.asked;
    // A tenth of the byte rate, for example 44100 / 10 = 4410 bytes for 22050 Hz mono 16-bit.
    const uint32_t bufferBytes = f.avgBytesPerSec / 10;  // 100 ms
    // Seven 100 ms buffers cover the 0.5 s tone and the silence after it.
    std::vector<std::vector<char>> memory(7, std::vector<char>(bufferBytes));
    std::vector<WaveHeader> headers(7);
    HWAVEIN h;
    ASSERT_EQ(WaveInOpen(&h, 1, f, messages.Id()), MMSYSERR_NOERROR);
    for (size_t i = 0; i < headers.size(); ++i) {
      headers[i].data = memory[i].data();
      headers[i].bufferLength = bufferBytes;
      ASSERT_EQ(WaveInPrepareHeader(h, &headers[i]), MMSYSERR_NOERROR);
      ASSERT_EQ(WaveInAddBuffer(h, &headers[i]), MMSYSERR_NOERROR);
    }
    ASSERT_EQ(WaveInStart(h), MMSYSERR_NOERROR);
    clock.Advance(700);
    ASSERT_EQ(messages.WaitFor(MM_WIM_DATA, 7).size(), 7u);
    EXPECT_EQ(WaveInClose(h), MMSYSERR_NOERROR);

    std::vector<char> all;
    for (auto& m : memory) all.insert(all.end(), m.begin(), m.end());
    // The tone lasts 0.5 s at the asked rate; silence follows.
    const char silence = f.bitsPerSample == 8 ? char(0x80) : char(0);
    size_t lastSounding = 0;
    for (size_t i = 0; i < all.size(); ++i)
      if (all[i] != silence) lastSounding = i / f.blockAlign;
    // The tone should end near frame rate × 0.5, for example 11025 at 22050 Hz, within 3 frames.
    EXPECT_NEAR(double(lastSounding), f.samplesPerSec * 0.5, 3);

    const std::string captured = SaveRaw(dir, all, f);
    for (int channel = 0; channel < f.channels; ++channel) {
      SCOPED_TRACE("channel " + std::to_string(channel + 1));
      rztest::RunResult stat = rztest::Run("sox " + rztest::ShellQuote(captured) + " -n remix " +
                                           std::to_string(channel + 1) + " trim 0 0.45 stat 2>&1");
      ASSERT_EQ(stat.status, 0) << stat.output;
      auto field = [&](const std::string& name) {
        size_t at = stat.output.find(name);
        EXPECT_NE(at, std::string::npos) << stat.output;
        return std::stod(stat.output.substr(stat.output.find(':', at) + 1));
      };
      EXPECT_NEAR(field("Rough   frequency"), 440, 5);
      // The tolerance of 0.006 leaves room for conversion error, such as the 8-bit cases.
      EXPECT_NEAR(field("RMS     amplitude"), c.amplitude[channel] / std::sqrt(2.0), 0.006);
    }
  }
}

TEST_F(WaveInTest, ResetReturnsThePartBufferAndTheEmptyOnes) {
  mmtest::VirtualDevicesOnly devices;
  // 8000 mono 8-bit frames a second make 8 bytes a millisecond, so each 400-byte buffer holds 50
  // ms.
  const WaveFormat f = Pcm(8000, 1, 8);  // 8 bytes a millisecond
  std::vector<std::vector<char>> memory(3, std::vector<char>(400));
  std::vector<WaveHeader> headers(3);
  HWAVEIN h = StartCapture(0, f, memory, headers);
  // 70 ms fills the first buffer and puts 20 ms, 160 bytes, into the second.
  clock.Advance(70);  // one full buffer, 160 bytes into the second
  ASSERT_EQ(collector.WaitFor(MM_WIM_DATA, 1).size(), 1u);
  // Close is refused while buffers are still queued.
  EXPECT_EQ(WaveInClose(h), WAVERR_STILLPLAYING);
  // Reset returns the part-filled buffer and the empty one, both marked done.
  ASSERT_EQ(WaveInReset(h), MMSYSERR_NOERROR);
  auto data = collector.WaitFor(MM_WIM_DATA, 3);
  ASSERT_EQ(data.size(), 3u);
  EXPECT_EQ(headers[1].bytesRecorded, 160u);
  EXPECT_EQ(headers[2].bytesRecorded, 0u);
  EXPECT_EQ(reinterpret_cast<WaveHeader*>(data[2].lParam), &headers[2]);
  EXPECT_EQ(WaveInUnprepareHeader(h, &headers[1]), MMSYSERR_NOERROR);
  // A header that was unprepared can no longer be added.
  EXPECT_EQ(WaveInAddBuffer(h, &headers[1]), WAVERR_UNPREPARED);
  EXPECT_EQ(WaveInClose(h), MMSYSERR_NOERROR);
}

TEST_F(WaveInTest, InputWithNoBufferQueuedIsLost) {
  mmtest::VirtualDevicesOnly devices;
  const WaveFormat f = Pcm(8000, 1, 8);
  // 80 bytes hold 10 ms at 8 bytes a millisecond.
  std::vector<std::vector<char>> memory(1, std::vector<char>(80));  // 10 ms
  std::vector<WaveHeader> headers(1);
  HWAVEIN h = StartCapture(0, f, memory, headers);
  clock.Advance(10);
  ASSERT_EQ(collector.WaitFor(MM_WIM_DATA, 1).size(), 1u);
  std::vector<char> firstTen = memory[0];
  clock.Advance(25);  // nothing queued: these 25 ms are lost
  // The same header and memory go back in, so memory[0] is overwritten with the later 10 ms.
  ASSERT_EQ(WaveInAddBuffer(h, &headers[0]), MMSYSERR_NOERROR);
  // This buffer spans 35 to 45 ms, frames 280 to 360.
  clock.Advance(10);
  ASSERT_EQ(collector.WaitFor(MM_WIM_DATA, 2).size(), 2u);
  // The sine goes on where the clock is: the second buffer starts 35 ms in, at frame 280.
  std::vector<std::vector<char>> again(1, std::vector<char>(360));
  std::vector<WaveHeader> againHeaders(1);
  WaveInReset(h);
  WaveInClose(h);
  HWAVEIN second = StartCapture(0, f, again, againHeaders);
  clock.Advance(45);
  ASSERT_EQ(collector.WaitFor(MM_WIM_DATA, 3).size(), 3u);
  // Its first 80 bytes match the first buffer and its bytes from 280 on match the buffer queued
  // after the gap. So the 25 ms without a buffer skipped frames 80 to 280 rather than delaying
  // them.
  EXPECT_TRUE(std::equal(again[0].begin(), again[0].begin() + 80, firstTen.begin()));
  EXPECT_TRUE(std::equal(again[0].begin() + 280, again[0].end(), memory[0].begin()));
  WaveInClose(second);
}

}  // namespace

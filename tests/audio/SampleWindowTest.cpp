// The sample window hwav: whole-file and ring modes, every way the window moves, zeros outside the file,
// the open results, and a corpus of every kind read through the window against the reader's own output.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <random>

#include "audio/ProgressText.h"
#include "audio/hwav.h"
#include "core/hfile.h"
#include "tests/audio/ReaderCorpus.h"

using namespace readertest;

namespace {

constexpr int32_t kWindow = hwav::kWindowSize;

// A distinct, deterministic value for every sample index.
int16_t Sample(int32_t i) { return int16_t(uint32_t(i) * 2654435761u >> 16); }

// A 22050 Hz mono 16-bit WAV of n samples Sample(0) .. Sample(n - 1): the window's own format, so the
// reader hands the samples through unchanged.
std::string MakeIndexedWav(const rztest::TempDir& dir, const std::string& name, int32_t n) {
  std::vector<uint8_t> data(size_t(n) * 2);
  for (int32_t i = 0; i < n; ++i) {
    data[2 * i] = uint8_t(Sample(i));
    data[2 * i + 1] = uint8_t(uint16_t(Sample(i)) >> 8);
  }
  WavBuilder w = WavBuilder::Riff();
  w.PcmFmt(1, 22050, 16);
  w.Chunk("data", data);
  const std::string path = dir / name;
  rztest::WriteFileBytes(path, w.Done());
  return path;
}

std::vector<int> Expected(int32_t length, int64_t index, int64_t count) {
  std::vector<int> v(count);
  for (int64_t k = 0; k < count; ++k) v[k] = index + k >= 0 && index + k < length ? Sample(int32_t(index + k)) : 0;
  return v;
}

std::vector<int> ReadWindow(hwav& w, int32_t index, uint32_t count) {
  std::vector<int> out;
  w.Read(out, index, count);
  return out;
}

struct Opened {
  explicit Opened(const std::string& path) : file(MakeFilePtr(path)) {}
  TPtr<hfile> file;
  hwav window;
};

}  // namespace

TEST(SampleWindow, WholeFileEdges) {
  rztest::TempDir dir;
  Opened o(MakeIndexedWav(dir, "hundred.wav", 100));
  ASSERT_EQ(o.window.Open(o.file), hwav::hwOk);
  EXPECT_TRUE(o.window.IsWholeFile());
  EXPECT_EQ(o.window.Length(), 100);
  EXPECT_EQ(o.window.Rate(), 22050u);
  EXPECT_EQ(ReadWindow(o.window, -10, 20), Expected(100, -10, 20));
  EXPECT_EQ(ReadWindow(o.window, 95, 10), Expected(100, 95, 10));
  EXPECT_EQ(ReadWindow(o.window, 200, 5), std::vector<int>(5, 0));
  EXPECT_EQ(ReadWindow(o.window, -50, 10), std::vector<int>(10, 0));
  EXPECT_EQ(ReadWindow(o.window, 0, 100), Expected(100, 0, 100));
  EXPECT_EQ(ReadWindow(o.window, -3, 106), Expected(100, -3, 106));
  // ReadInto leaves the rest of the caller's array alone; Read resizes to the count.
  std::vector<int> out(8, 77);
  o.window.ReadInto(out.data() + 2, 98, 4);
  EXPECT_EQ(out, (std::vector<int>{77, 77, Sample(98), Sample(99), 0, 0, 77, 77}));
  std::vector<int> resized(50, 9);
  o.window.Read(resized, 1, 3);
  EXPECT_EQ(resized, Expected(100, 1, 3));
  o.window.ReadInto(out.data(), 5, 0);
  o.window.ReadInto(out.data(), 5, -4);
  EXPECT_EQ(out[0], 77);
}

TEST(SampleWindow, ModeFollowsTheLength) {
  rztest::TempDir dir;
  Opened exact(MakeIndexedWav(dir, "exact.wav", kWindow));
  ASSERT_EQ(exact.window.Open(exact.file), hwav::hwOk);
  EXPECT_TRUE(exact.window.IsWholeFile());
  EXPECT_EQ(exact.window.Length(), kWindow);
  EXPECT_EQ(ReadWindow(exact.window, kWindow - 5, 10), Expected(kWindow, kWindow - 5, 10));

  Opened longer(MakeIndexedWav(dir, "longer.wav", kWindow + 1));
  ASSERT_EQ(longer.window.Open(longer.file), hwav::hwOk);
  EXPECT_FALSE(longer.window.IsWholeFile());
  EXPECT_EQ(longer.window.Length(), kWindow + 1);
  EXPECT_EQ(longer.window.WindowStart(), 0);
  EXPECT_EQ(longer.window.WindowEnd(), kWindow);
  EXPECT_EQ(ReadWindow(longer.window, kWindow - 5, 10), Expected(kWindow + 1, kWindow - 5, 10));
  EXPECT_EQ(longer.window.WindowStart(), 1);
  EXPECT_EQ(longer.window.WindowEnd(), kWindow + 1);
}

// The moves the window makes, one by one.
TEST(SampleWindow, RingMoves) {
  rztest::TempDir dir;
  const int32_t length = 400000;
  Opened o(MakeIndexedWav(dir, "ring.wav", length));
  ASSERT_EQ(o.window.Open(o.file), hwav::hwOk);
  ASSERT_FALSE(o.window.IsWholeFile());

  // Just past the window: one step forward.
  EXPECT_EQ(ReadWindow(o.window, kWindow - 72, 1000), Expected(length, kWindow - 72, 1000));
  EXPECT_EQ(o.window.WindowStart(), 65536);
  EXPECT_EQ(o.window.WindowEnd(), 196608);
  // Just before it: one step back.
  EXPECT_EQ(ReadWindow(o.window, 60000, 100), Expected(length, 60000, 100));
  EXPECT_EQ(o.window.WindowStart(), 0);
  // Far ahead: the window ends one step after the read's start.
  EXPECT_EQ(ReadWindow(o.window, 300000, 500), Expected(length, 300000, 500));
  EXPECT_EQ(o.window.WindowEnd(), 300000 + 65536);
  // Far behind.
  EXPECT_EQ(ReadWindow(o.window, 1000, 700), Expected(length, 1000, 700));
  EXPECT_EQ(o.window.WindowStart(), 0);
  // A long read inside the file: chunks of 65536 and a rest, equal to the samples one by one.
  const int32_t longCount = 3 * 65536 + 3392;
  EXPECT_EQ(ReadWindow(o.window, 12345, longCount), Expected(length, 12345, longCount));
  std::vector<int> single(1);
  for (int32_t i : {12345, 12345 + 65536, 12345 + longCount - 1}) {
    o.window.ReadInto(single.data(), i, 1);
    EXPECT_EQ(single[0], Sample(i)) << i;
  }
  // Near the end the window never reaches past the length.
  EXPECT_EQ(ReadWindow(o.window, length - 10, 100), Expected(length, length - 10, 100));
  EXPECT_EQ(o.window.WindowEnd(), length);
  EXPECT_EQ(o.window.WindowStart(), length - kWindow);
  // A long read over both ends of the file.
  EXPECT_EQ(ReadWindow(o.window, -70000, length + 140000), Expected(length, -70000, length + 140000));
}

// Random reads of every size and place against the truth, so that every branch of the ring's moves
// (wrapping, whole-window refills, clamped ends) meets every other.
TEST(SampleWindow, RandomReadsMatchTheSamples) {
  rztest::TempDir dir;
  const int32_t length = 700001;
  Opened o(MakeIndexedWav(dir, "random.wav", length));
  ASSERT_EQ(o.window.Open(o.file), hwav::hwOk);
  std::mt19937 random(2024);
  int32_t cursor = 0;
  for (int step = 0; step < 1500; ++step) {
    int32_t index;
    uint32_t count;
    switch (random() % 4) {
      case 0:  // walking forward, as the analysis does
        index = cursor;
        count = random() % 5000 + 1;
        break;
      case 1:  // walking back
        index = cursor - int32_t(random() % 70000);
        count = random() % 3000 + 1;
        break;
      case 2:  // anywhere, around the ends too
        index = int32_t(random() % (length + 20000)) - 10000;
        count = random() % 70000 + 1;
        break;
      default:  // long reads
        index = int32_t(random() % (length + 200000)) - 100000;
        count = random() % 400000 + 1;
        break;
    }
    ASSERT_EQ(ReadWindow(o.window, index, count), Expected(length, index, count))
        << "step " << step << ": " << index << " + " << count;
    ASSERT_GE(o.window.WindowStart(), 0);
    ASSERT_LE(o.window.WindowEnd(), length);
    ASSERT_EQ(o.window.WindowEnd() - o.window.WindowStart(), kWindow);
    cursor = std::clamp<int32_t>(index + int32_t(count), 0, length);
  }
}

TEST(SampleWindow, OpenResults) {
  rztest::TempDir dir;
  const std::string good = MakeIndexedWav(dir, "good.wav", 1000);
  rztest::WriteFileText(dir / "notes.txt", "words");
  rztest::WriteFileText(dir / "damaged.wav", "RIFF....WAVEjunk");
  {
    WavBuilder w = WavBuilder::Riff();
    w.Fmt(0x2222, 1, 8000, 4000, 256, 4);
    w.Chunk("data", std::vector<uint8_t>(1024, 0x55));
    rztest::WriteFileBytes(dir / "codec.wav", w.Done());
  }
  struct Case {
    std::string name;
    hwav::TOpenResult result;
  };
  for (const Case& c : std::vector<Case>{{"notes.txt", hwav::hwUnsupported},
                                         {"codec.wav", hwav::hwUnsupported},
                                         {"missing.wav", hwav::hwCannotOpen},
                                         {"damaged.wav", hwav::hwDamaged}}) {
    SCOPED_TRACE(c.name);
    TPtr<hfile> goodFile = MakeFilePtr(good);
    hwav window;
    ASSERT_EQ(window.Open(goodFile), hwav::hwOk);
    ASSERT_EQ(window.Length(), 1000);
    TPtr<hfile> bad = MakeFilePtr(dir / c.name);
    EXPECT_EQ(window.Open(bad), c.result);
    // Closed, with the previous file reference.
    EXPECT_FALSE(window.IsOpen());
    EXPECT_EQ(window.Length(), 0);
    EXPECT_EQ(window.File().Get(), goodFile.Get());
    EXPECT_EQ(ReadWindow(window, 0, 5), std::vector<int>(5, 0));
    EXPECT_FALSE(window.Reader().IsIdentified());
  }
}

// A reader that promises more than it can deliver: a compressed WAV whose "fact" chunk claims far more
// frames than its data holds. The window takes the number of samples delivered as its length.
TEST(SampleWindow, LengthIsWhatTheReaderDelivers) {
  rztest::TempDir dir;
  WavBuilder w = WavBuilder::Riff();
  w.Fmt(7, 1, 22050, 22050, 1, 8);  // mu-law
  w.Chunk("fact", {0xA0, 0x86, 0x01, 0x00});  // 100000 frames
  w.Chunk("data", std::vector<uint8_t>(5000, 0x3C));
  rztest::WriteFileBytes(dir / "short.wav", w.Done());
  TPtr<hfile> file = MakeFilePtr(dir / "short.wav");
  hwav window;
  ASSERT_EQ(window.Open(file), hwav::hwOk);
  EXPECT_EQ(window.Reader().OutputLength(), 100000u);
  EXPECT_TRUE(window.IsWholeFile());
  EXPECT_EQ(window.Length(), 5000);
  std::vector<int> tail = ReadWindow(window, 4990, 20);
  EXPECT_NE(tail[9], 0);
  EXPECT_EQ(std::vector<int>(tail.begin() + 10, tail.end()), std::vector<int>(10, 0));
}

// A WAV file longer than the window's 2^31 - 1 samples (97,391.548 s at 22050 Hz): the window holds its
// first 2^31 - 1 samples, reads at its end as anywhere, and says how long the file is (as soxi reads its
// header) and where it stops; a shorter file is held whole without a word. The files are 1000 Hz 8-bit
// mono headers over sparse data.
TEST(SampleWindow, AFileLongerThanTheWindowIsCutWithAWord) {
  rztest::TempDir dir;
  for (const uint32_t seconds : {97000u, 100500u, 250000u}) {
    SCOPED_TRACE(seconds);
    const uint32_t bytes = seconds * 1000;
    WavBuilder w = WavBuilder::Riff();
    w.PcmFmt(1, 1000, 8);
    w.Chunk("data", {}, bytes);
    const std::vector<uint8_t> header = w.Done(int64_t(36) + bytes);
    const std::string path = dir / "long.wav";
    rztest::WriteFileBytes(path, header);
    ASSERT_EQ(::truncate(path.c_str(), off_t(header.size() + bytes)), 0);
    const std::string soxSeconds = rztest::Run("soxi -D " + ShellQuote(path)).output;
    ASSERT_EQ(std::stod(soxSeconds), double(seconds));

    TPtr<hfile> file = MakeFilePtr(path);
    hwav window;
    ASSERT_EQ(window.Open(file), hwav::hwOk);
    const bool cut = uint64_t(seconds) * 22050 > uint64_t(INT32_MAX);
    EXPECT_EQ(window.IsCut(), cut);
    // Whole, within the rate conversion's edge.
    EXPECT_NEAR(double(window.Length()), cut ? double(INT32_MAX) : seconds * 22050.0, cut ? 0 : 64);
    char whole[32];
    std::snprintf(whole, sizeof whole, "%.3f", double(seconds));
    EXPECT_EQ(window.CutText(), cut ? "Файл <" + path + "> длится " + whole +
                                          " с, а окно вмещает только его первые 97391.548 с: что дальше, не "
                                          "показывается и не распознаётся."
                                    : "");
    const std::vector<int> end = ReadWindow(window, window.Length() - 3, 6);
    EXPECT_EQ(end[0], -32768);  // silence of 8-bit unsigned samples
    EXPECT_EQ(std::vector<int>(end.begin() + 3, end.end()), std::vector<int>(3, 0));
  }
}

namespace {
std::string reportedText;
void RecordProgressText(const char* text) { reportedText = text; }
}  // namespace

TEST(SampleWindow, InformationLineDescribesTheFileItself) {
  rztest::TempDir dir;
  const std::string path = dir / "info.aiff";
  MustRun("sox -n -r 44100 -c 2 -b 16 " + ShellQuote(path) + " synth 1.5 sine 440");
  TPtr<hfile> file = MakeFilePtr(path);
  hwav window;
  ASSERT_EQ(window.Open(file), hwav::hwOk);
  EXPECT_EQ(window.Length(), 33075);
  const std::string expected = "Source name:" + path + " Length: 1.50s Freq: 44100 Channels: 2  16Bit\n";
  EXPECT_EQ(window.InfoLine(), expected);
  window.PrintInfo();  // no hook: nothing happens
  SetProgressTextHook(RecordProgressText);
  window.PrintInfo();
  SetProgressTextHook(nullptr);
  EXPECT_EQ(reportedText, expected);
}

// Every kind of file, at several rates and channel counts, read at 22050 Hz mono through the window at
// random places and across the window's moves gives what the reader delivers directly; outside the file,
// zeros.
TEST(SampleWindow, EveryKindThroughTheWindowEqualsTheReader) {
  rztest::TempDir dir;
  struct Case {
    std::string name;
    uint32_t rate;
    int channels;
    double seconds;
    std::string encode;  // how the signal WAV becomes the file
  };
  const std::string sox = "sox -D {in} ", twolame = "twolame --quiet {in} ", lame = "lame --quiet {in} ";
  const std::vector<Case> cases = {
      {"pcm.wav", 44100, 2, 7.0, sox + "-b 16 {out}"},
      {"pcm8.wav", 11025, 1, 3.0, sox + "-e unsigned -b 8 {out}"},
      {"adpcm.wav", 22050, 2, 6.5, sox + "-e ima-adpcm {out}"},
      {"gsm.wav", 8000, 1, 2.0, sox + "-e gsm-full-rate {out}"},
      {"layer2.mp2", 48000, 2, 6.5, twolame + "{out}"},
      {"layer3.mp3", 44100, 2, 6.5, lame + "{out}"},
      {"lsf.mp3", 16000, 1, 2.0, lame + "{out}"},
      {"s24.aiff", 32000, 2, 6.5, sox + "-b 24 {out}"},
      {"float.aifc", 22050, 1, 2.0, sox + "-e floating-point -b 32 {out}"},
      {"ulaw.au", 8000, 1, 2.0, sox + "-e u-law {out}"},
      {"s16.snd", 48000, 2, 2.0, sox + "-b 16 {out}"},
      {"alaw.sf", 22050, 2, 6.5, sox + "-e a-law {out}"},
  };
  auto expand = [](std::string command, const std::string& in, const std::string& out) {
    command.replace(command.find("{in}"), 4, ShellQuote(in));
    command.replace(command.find("{out}"), 5, ShellQuote(out));
    return command;
  };
  std::mt19937 random(99);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string signal = dir / "signal.wav", path = dir / c.name;
    MakeSignalWav(signal, c.rate, c.channels, c.seconds);
    MustRun(expand(c.encode, signal, path));

    TWaveReader reader;
    ASSERT_TRUE(reader.Open(path, 22050, 1, 16)) << reader.LastError();
    std::vector<int16_t> truth(reader.OutputLength());
    truth.resize(reader.Read(truth.data(), uint32_t(truth.size())));
    ASSERT_GT(truth.size(), 0u);
    const int32_t length = int32_t(truth.size());

    TPtr<hfile> file = MakeFilePtr(path);
    hwav window;
    ASSERT_EQ(window.Open(file), hwav::hwOk);
    ASSERT_EQ(window.Length(), length);
    EXPECT_EQ(window.IsWholeFile(), length <= kWindow);
    auto check = [&](int32_t index, uint32_t count) {
      const std::vector<int> got = ReadWindow(window, index, count);
      for (uint32_t k = 0; k < count; ++k) {
        const int64_t i = int64_t(index) + k;
        const int want = i >= 0 && i < length ? truth[i] : 0;
        if (got[k] != want) return testing::AssertionFailure() << "sample " << i << " of " << index << " + " << count;
      }
      return testing::AssertionSuccess();
    };
    EXPECT_TRUE(check(-500, 1000));
    EXPECT_TRUE(check(length - 300, 1000));
    for (int step = 0; step < 60; ++step) {
      const int32_t index = int32_t(random() % (length + 2000)) - 1000;
      const uint32_t count = step % 5 == 0 ? random() % 200000 + 1 : random() % 20000 + 1;
      ASSERT_TRUE(check(index, count));
    }
    // Walking through the whole file in analysis-sized blocks.
    for (int32_t i = 0; i < length; i += 4410) ASSERT_TRUE(check(i, 4410));
  }
}

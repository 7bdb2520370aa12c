// The decoded stream: sizes, output modes, seeking, the end of the data, CRC failures and layer changes.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <thread>

#include "audio/mpeg/AudioStreamMPEG.h"
#include "audio/mpeg/FileMPEG.h"
#include "audio/mpeg/THeaderMPEG.h"
#include "tests/audio_mpeg/MpegTestStreams.h"
#include "tests/support/TestSupport.h"

using namespace mpegtest;

namespace {

std::vector<uint8_t> ReadAll(IAudioStream& stream, uint32_t chunk = 7001) {
  std::vector<uint8_t> out;
  std::vector<uint8_t> buffer(chunk);
  for (;;) {
    const uint32_t n = stream.Read(buffer.data(), chunk);
    out.insert(out.end(), buffer.begin(), buffer.begin() + n);
    if (n < chunk) break;
  }
  return out;
}

std::vector<int16_t> AsSamples(const std::vector<uint8_t>& bytes) {
  std::vector<int16_t> s(bytes.size() / 2);
  std::memcpy(s.data(), bytes.data(), s.size() * 2);
  return s;
}

// One stereo and one mono layer II file made by twolame, shared by the tests of this suite.
class MpegStream : public testing::Test {
protected:
  static void SetUpTestSuite() {
    dir_ = new rztest::TempDir;
    for (const auto& [name, channels, args] :
         {std::tuple{"stereo", 2u, "-m s -b 192 -p"}, std::tuple{"mono", 1u, "-m m -b 96"}}) {
      const std::string wav = *dir_ / (std::string(name) + ".wav");
      WriteTestWav(wav, 44100, channels, 1.5);
      const rztest::RunResult r = rztest::Run(std::string("twolame --quiet ") + args + " " + rztest::ShellQuote(wav) +
                                              " " + rztest::ShellQuote(*dir_ / (std::string(name) + ".mp2")));
      ASSERT_EQ(r.status, 0) << r.output;
    }
  }
  static void TearDownTestSuite() { delete dir_; }
  static std::string Stereo() { return *dir_ / "stereo.mp2"; }
  static std::string Mono() { return *dir_ / "mono.mp2"; }
  static rztest::TempDir* dir_;
};
rztest::TempDir* MpegStream::dir_ = nullptr;

TEST_F(MpegStream, SizeAndSequentialReadCoverEveryFrame) {
  TFileMPEG file(Stereo());
  ASSERT_TRUE(file.IsOpen());
  ASSERT_FALSE(file.IsBad());
  EXPECT_STREQ(file.VersionName(), "MPEG-1");
  EXPECT_EQ(file.TotalSamples(), file.FrameCount() * 1152);
  auto stream = file.CreateStream(kMpegBothChannels);
  ASSERT_TRUE(stream);
  EXPECT_EQ(stream->GetSize(), file.TotalSamples() * 4);
  const std::vector<uint8_t> all = ReadAll(*stream);
  EXPECT_EQ(all.size(), stream->GetSize());
  EXPECT_EQ(stream->Read(nullptr, 0), 0u);
  uint8_t byte;
  EXPECT_EQ(stream->Read(&byte, 1), 0u);  // past the end: nothing, and nothing again
  EXPECT_EQ(stream->Read(&byte, 1), 0u);
}

TEST_F(MpegStream, OutputModesSelectOrMixTheChannels) {
  TFileMPEG file(Stereo());
  const std::vector<int16_t> both = AsSamples(ReadAll(*file.CreateStream(kMpegBothChannels)));
  const std::vector<int16_t> first = AsSamples(ReadAll(*file.CreateStream(kMpegFirstChannel)));
  const std::vector<int16_t> second = AsSamples(ReadAll(*file.CreateStream(kMpegSecondChannel)));
  auto mixStream = file.CreateStream(kMpegMixDown);
  EXPECT_EQ(mixStream->GetSize(), file.TotalSamples() * 2);
  const std::vector<int16_t> mix = AsSamples(ReadAll(*mixStream));
  ASSERT_EQ(both.size(), 2 * first.size());
  ASSERT_EQ(first.size(), second.size());
  ASSERT_EQ(first.size(), mix.size());
  size_t differing = 0;
  for (size_t i = 0; i < first.size(); ++i) {
    ASSERT_EQ(first[i], both[2 * i]) << i;
    ASSERT_EQ(second[i], both[2 * i + 1]) << i;
    // The mix of the clipped 16-bit samples, rounded toward minus infinity.
    ASSERT_EQ(mix[i], (int32_t{both[2 * i]} + both[2 * i + 1]) >> 1) << i;
    differing += first[i] != second[i];
  }
  EXPECT_GT(differing, first.size() / 2);  // the channels really differ
}

TEST_F(MpegStream, OneChannelFileGivesOneChannelInEveryMode) {
  TFileMPEG file(Mono());
  EXPECT_EQ(file.Channels(), 1u);
  const std::vector<uint8_t> reference = ReadAll(*file.CreateStream(kMpegBothChannels));
  EXPECT_EQ(reference.size(), file.TotalSamples() * 2);
  for (unsigned mode : {kMpegFirstChannel, kMpegSecondChannel, kMpegMixDown}) {
    auto stream = file.CreateStream(mode);
    EXPECT_EQ(stream->GetSize(), file.TotalSamples() * 2);
    EXPECT_EQ(ReadAll(*stream), reference) << mode;
  }
  EXPECT_FALSE(file.CreateStream(4));
}

TEST_F(MpegStream, SeekGivesTheBytesOfSequentialReading) {
  for (unsigned mode : {kMpegBothChannels, kMpegMixDown}) {
    TFileMPEG file(Stereo());
    const std::vector<uint8_t> all = ReadAll(*file.CreateStream(mode));
    auto stream = file.CreateStream(mode);
    const uint32_t size = stream->GetSize();
    const uint32_t bytesPerFrame = mode == kMpegBothChannels ? 4 : 2;
    std::mt19937 rng(3);
    std::vector<uint32_t> positions = {0, 1, 3, 1152 * bytesPerFrame - 2, 1152 * bytesPerFrame,
                                       10 * 1152 * bytesPerFrame + 6, 20 * 1152 * bytesPerFrame + 1,
                                       size - 4 * bytesPerFrame, size - 1};
    for (int i = 0; i < 12; ++i) positions.push_back(std::uniform_int_distribution<uint32_t>(0, size - 1)(rng));
    for (uint32_t p : positions) {
      ASSERT_TRUE(stream->Seek(p)) << p;
      std::vector<uint8_t> got(std::min<uint32_t>(5000, size - p + 100));
      const uint32_t n = stream->Read(got.data(), static_cast<uint32_t>(got.size()));
      ASSERT_EQ(n, std::min<uint32_t>(static_cast<uint32_t>(got.size()), size - p)) << p;
      ASSERT_TRUE(std::equal(got.begin(), got.begin() + n, all.begin() + p)) << "mode " << mode << " at " << p;
    }
  }
}

TEST_F(MpegStream, SeekAtOrBeyondTheEndFailsUntilAGoodSeek) {
  TFileMPEG file(Stereo());
  auto stream = file.CreateStream(kMpegBothChannels);
  const uint32_t size = stream->GetSize();
  uint8_t buffer[16];
  for (uint32_t p : {size, size + 3, 0xFFFFFFFFu}) {
    EXPECT_FALSE(stream->Seek(p));
    EXPECT_EQ(stream->Read(buffer, sizeof buffer), 0u);
  }
  EXPECT_TRUE(stream->Seek(size - 4));
  EXPECT_EQ(stream->Read(buffer, sizeof buffer), 4u);
  EXPECT_EQ(stream->Read(buffer, sizeof buffer), 0u);
}

// Streams of different files share only constant tables: two decode at the same time on two threads
// and give what each gives alone.
TEST_F(MpegStream, StreamsDecodeOnSeveralThreadsAtOnce) {
  const std::vector<uint8_t> stereo = ReadAll(*TFileMPEG(Stereo()).CreateStream(kMpegBothChannels));
  const std::vector<uint8_t> mono = ReadAll(*TFileMPEG(Mono()).CreateStream(kMpegMixDown));
  std::vector<uint8_t> gotStereo, gotMono;
  std::thread a([&] {
    TFileMPEG file(Stereo());
    auto stream = file.CreateStream(kMpegBothChannels);
    stream->Seek(5000);
    stream->Seek(0);
    gotStereo = ReadAll(*stream);
  });
  std::thread b([&] {
    TFileMPEG file(Mono());
    gotMono = ReadAll(*file.CreateStream(kMpegMixDown));
  });
  a.join();
  b.join();
  EXPECT_EQ(gotStereo, stereo);
  EXPECT_EQ(gotMono, mono);
}

// A protected frame whose data no longer match its CRC reads as silence of its full length; the frames
// around it decode as before.
TEST_F(MpegStream, FrameFailingItsCrcIsSilent) {
  const std::vector<uint8_t> bytes = rztest::ReadFileBytes(Stereo());
  TFileMPEG original(Stereo());
  const std::vector<int16_t> clean = AsSamples(ReadAll(*original.CreateStream(kMpegBothChannels)));
  // Frame 5, found by a scan of the clean file, gets one allocation bit flipped.
  std::vector<uint8_t> damaged = bytes;
  rztest::TempDir dir;
  auto header = std::make_unique<THeaderMPEG>(mpeg::MakeMemorySource(bytes.data(), bytes.size()), 0, 0);
  const uint32_t at = header->FrameOffsets()[5];
  damaged[at + 6] ^= 0x10;  // inside the allocation fields, after the 16-bit CRC word
  const std::string path = dir / "damaged.mp2";
  rztest::WriteFileBytes(path, damaged);
  TFileMPEG file(path);
  ASSERT_EQ(file.FrameCount(), original.FrameCount());
  const std::vector<int16_t> got = AsSamples(ReadAll(*file.CreateStream(kMpegBothChannels)));
  ASSERT_EQ(got.size(), clean.size());
  const size_t frame = 1152 * 2;
  EXPECT_TRUE(std::equal(got.begin(), got.begin() + 5 * frame, clean.begin()));
  EXPECT_TRUE(std::all_of(got.begin() + 5 * frame, got.begin() + 6 * frame, [](int16_t v) { return v == 0; }));
  EXPECT_FALSE(std::all_of(clean.begin() + 5 * frame, clean.begin() + 6 * frame, [](int16_t v) { return v == 0; }));
  // The synthesis history reaches 16 x 32 samples into the next frame; after that all is as before.
  EXPECT_TRUE(std::equal(got.begin() + 6 * frame + 512 * 2, got.end(), clean.begin() + 6 * frame + 512 * 2));
}

TEST(MpegStreamLayers, StreamThatChangesLayerDecodesEachFrameWithItsLayer) {
  std::mt19937 rng(11);
  std::vector<uint8_t> bytes;
  const HeaderFields layer1{1, 1, 1, 1, 14, 0, 0, 0, 0}, layer2{1, 1, 2, 1, 14, 0, 0, 0, 0};
  for (int i = 0; i < 6; ++i) Append(bytes, MakeRandomFrame(layer2, rng));
  for (int i = 0; i < 9; ++i) Append(bytes, MakeRandomFrame(layer1, rng));
  for (int i = 0; i < 6; ++i) Append(bytes, MakeRandomFrame(layer2, rng));
  rztest::TempDir dir;
  const std::string path = dir / "mixed.mpa";
  rztest::WriteFileBytes(path, bytes);
  TFileMPEG file(path);
  EXPECT_EQ(file.TotalSamples(), 12u * 1152 + 9u * 384);
  const std::vector<int16_t> ours = DecodeWithUs(path);
  std::vector<float> reference = DecodeWithMpg123(path);
  ASSERT_EQ(ours.size(), file.TotalSamples() * 2);
  ASSERT_EQ(reference.size(), ours.size());
  // mpg123 starts its synthesis history afresh where the layer changes, while ours runs on through the
  // change; the 512 samples that the history reaches into are left out of the comparison.
  std::vector<int16_t> kept;
  std::vector<float> keptReference;
  for (size_t i = 0; i < ours.size(); ++i) {
    const size_t sample = i / 2;
    const bool nearChange = (sample >= 6912 && sample < 6912 + 512) || (sample >= 10368 && sample < 10368 + 512);
    if (nearChange) continue;
    kept.push_back(ours[i]);
    keptReference.push_back(reference[i]);
  }
  const Comparison c = Compare(kept, keptReference);
  EXPECT_LE(c.worst, 1) << c.worstAt;
  EXPECT_GE(c.EqualShare(), 0.99);
}

// Seeks into layer I frames, and across a change between layers I and II, give the bytes of sequential
// reading: the pre-roll rebuilds the synthesis history whatever the frame length.
TEST(MpegStreamLayers, SeeksInLayerIAndAcrossLayerChangesGiveTheBytesOfSequentialReading) {
  std::mt19937 rng(17);
  const HeaderFields layer1{1, 1, 1, 1, 12, 1, 0, 1, 0}, layer2{1, 1, 2, 1, 12, 1, 0, 1, 0};
  std::vector<uint8_t> onlyI, mixed;
  for (int i = 0; i < 60; ++i) Append(onlyI, MakeRandomFrame(layer1, rng));
  for (int i = 0; i < 30; ++i) Append(mixed, MakeRandomFrame(i / 5 % 2 ? layer2 : layer1, rng));
  rztest::TempDir dir;
  for (const auto& [name, bytes] : {std::pair{"layer1.mp1", &onlyI}, std::pair{"mixed.mpa", &mixed}}) {
    const std::string path = dir / name;
    rztest::WriteFileBytes(path, *bytes);
    for (unsigned mode : {kMpegBothChannels, kMpegSecondChannel, kMpegMixDown}) {
      SCOPED_TRACE(testing::Message() << name << " mode " << mode);
      TFileMPEG file(path);
      const std::vector<uint8_t> all = ReadAll(*file.CreateStream(mode));
      auto stream = file.CreateStream(mode);
      ASSERT_EQ(all.size(), stream->GetSize());
      std::mt19937 positions(5);
      for (int i = 0; i < 25; ++i) {
        const uint32_t p = i == 0 ? uint32_t(all.size() - 3) : uint32_t(positions() % all.size());
        ASSERT_TRUE(stream->Seek(p)) << p;
        std::vector<uint8_t> got(3000);
        const uint32_t n = stream->Read(got.data(), uint32_t(got.size()));
        ASSERT_EQ(n, std::min<size_t>(got.size(), all.size() - p)) << p;
        ASSERT_TRUE(std::equal(got.begin(), got.begin() + n, all.begin() + p)) << "at " << p;
      }
    }
  }
}

// Layer I protects only the allocations, layer II the allocations and scale-factor selections; a wrong
// CRC word silences exactly its own frame in both.
TEST(MpegStreamLayers, WrongCrcWordSilencesItsFrameInEitherLayer) {
  rztest::TempDir dir;
  for (const HeaderFields& fields : {HeaderFields{1, 1, 1, 0, 12, 0, 0, 1, 2}, HeaderFields{1, 1, 2, 0, 12, 1, 0, 0, 0}}) {
    std::mt19937 rng(21);
    std::vector<uint8_t> good, bad;
    for (int i = 0; i < 8; ++i) {
      std::mt19937 same = rng;
      Append(good, MakeRandomFrame(fields, rng));
      Append(bad, MakeRandomFrame(fields, same, i == 4));
    }
    rztest::WriteFileBytes(dir / "good.mpa", good);
    rztest::WriteFileBytes(dir / "bad.mpa", bad);
    const std::vector<int16_t> g = DecodeWithUs(dir / "good.mpa"), b = DecodeWithUs(dir / "bad.mpa");
    const size_t frame = (fields.layer == 1 ? 384 : 1152) * 2;
    ASSERT_EQ(g.size(), 8 * frame);
    ASSERT_EQ(b.size(), g.size());
    EXPECT_TRUE(std::equal(b.begin(), b.begin() + 4 * frame, g.begin()));
    EXPECT_TRUE(std::all_of(b.begin() + 4 * frame, b.begin() + 5 * frame, [](int16_t v) { return v == 0; }));
    EXPECT_FALSE(std::all_of(g.begin() + 4 * frame, g.begin() + 5 * frame, [](int16_t v) { return v == 0; }));
    // The synthesis history reaches 512 samples past the silent frame.
    EXPECT_TRUE(std::equal(b.begin() + 5 * frame + 512 * 2, b.end(), g.begin() + 5 * frame + 512 * 2));
  }
}

// The layer I allocation code 15 is forbidden: a frame that holds it reads as silence of its full length,
// and the frames around it decode as before.
TEST(MpegStreamLayers, ForbiddenLayerIAllocationSilencesItsFrame) {
  rztest::TempDir dir;
  const HeaderFields fields{1, 1, 1, 1, 12, 0, 0, 0, 0};  // no CRC: the body starts after the header
  std::mt19937 rng(31);
  std::vector<uint8_t> good, bad;
  for (int i = 0; i < 8; ++i) {
    std::vector<uint8_t> frame = MakeRandomFrame(fields, rng);
    Append(good, frame);
    if (i == 3) frame[4] |= 0xF0;  // the first channel's allocation of subband 0
    Append(bad, frame);
  }
  rztest::WriteFileBytes(dir / "good.mp1", good);
  rztest::WriteFileBytes(dir / "bad.mp1", bad);
  const std::vector<int16_t> g = DecodeWithUs(dir / "good.mp1"), b = DecodeWithUs(dir / "bad.mp1");
  const size_t frame = 384 * 2;
  ASSERT_EQ(g.size(), 8 * frame);
  ASSERT_EQ(b.size(), g.size());
  EXPECT_TRUE(std::equal(b.begin(), b.begin() + 3 * frame, g.begin()));
  EXPECT_TRUE(std::all_of(b.begin() + 3 * frame, b.begin() + 4 * frame, [](int16_t v) { return v == 0; }));
  EXPECT_FALSE(std::all_of(g.begin() + 3 * frame, g.begin() + 4 * frame, [](int16_t v) { return v == 0; }));
  EXPECT_TRUE(std::equal(b.begin() + 4 * frame + 512 * 2, b.end(), g.begin() + 4 * frame + 512 * 2));
}

TEST(MpegStreamLayers, FileWithoutFramesHasNoStream) {
  rztest::TempDir dir;
  rztest::WriteFileText(dir / "text.mp2", std::string(4000, 'x'));
  TFileMPEG text(dir / "text.mp2");
  EXPECT_TRUE(text.IsOpen());
  EXPECT_TRUE(text.IsBad());
  EXPECT_EQ(text.FileSize(), 4000u);
  EXPECT_FALSE(text.CreateStream(kMpegBothChannels));
  TFileMPEG missing(dir / "missing.mp2");
  EXPECT_FALSE(missing.IsOpen());
  EXPECT_FALSE(missing.CreateStream(kMpegBothChannels));
}

}  // namespace

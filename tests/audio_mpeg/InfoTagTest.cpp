// The tag frame that lame writes before the audio (Xing or Info, with its LAME extension) carries no audio:
// the stream leaves it out and, as mpg123 and ffmpeg read such a stream by default, drops the decoder's and
// the encoder's delay at the start and the encoder's padding at the end. mpg123 is the oracle: on lame's
// own files, with and without the tag, and on copies whose tag fields are changed to reach each reading.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "audio/mpeg/AudioStreamMPEG.h"
#include "audio/mpeg/FileMPEG.h"
#include "audio/mpeg/THeaderMPEG.h"
#include "tests/audio_mpeg/MpegTestStreams.h"
#include "tests/support/TestSupport.h"

using namespace mpegtest;

namespace {

void MustRun(const std::string& command) {
  const rztest::RunResult r = rztest::Run(command);
  ASSERT_EQ(r.status, 0) << command << "\n" << r.output;
}

// Ours against mpg123's default reading: the same number of samples, and the samples within 1 LSB.
void ExpectMpg123Samples(const std::string& path) {
  const std::vector<int16_t> ours = DecodeWithUs(path);
  const std::vector<float> reference = DecodeWithMpg123(path);
  ASSERT_FALSE(reference.empty());
  EXPECT_EQ(ours.size(), reference.size());
  const Comparison c = Compare(ours, reference);
  EXPECT_GT(c.compared, reference.size() * 9 / 10);
  EXPECT_GE(c.EqualShare(), 0.99);
  EXPECT_LE(c.worst, 1) << "at " << c.worstAt;
}

struct LameCase {
  unsigned rate, channels;
  const char* options;
};

TEST(InfoTag, LameFilesWithAndWithoutTheTagGiveMpg123sSamples) {
  const LameCase cases[] = {
      {44100, 2, "-b 128"}, {44100, 2, "-V 2"},     {44100, 2, "-b 160 -p"}, {44100, 1, "-V 5"},
      {48000, 2, "-b 192"}, {32000, 1, "-b 64 -p"}, {24000, 2, "-b 64"},     {16000, 1, "-V 4"},
  };
  rztest::TempDir dir;
  for (const LameCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rate << " Hz, " << c.channels << " channel(s), " << c.options);
    const std::string wav = dir / "in.wav", tagged = dir / "tagged.mp3", plain = dir / "plain.mp3";
    WriteTestWav(wav, c.rate, c.channels, 1.5);
    const std::string lame = std::string("lame --quiet ") + c.options + " " + rztest::ShellQuote(wav) + " ";
    MustRun(lame + rztest::ShellQuote(tagged));
    MustRun(lame + "-t " + rztest::ShellQuote(plain));

    THeaderMPEG scan(mpeg::OpenFileSource(tagged), 0, 0);
    ASSERT_TRUE(scan.HasTagFrame());
    ExpectMpg123Samples(tagged);
    ExpectMpg123Samples(plain);

    // The same audio frames either way; the tagged file's track is the input's length.
    TFileMPEG withTag(tagged), withoutTag(plain);
    EXPECT_EQ(withTag.FrameCount(), withoutTag.FrameCount());
    EXPECT_EQ(withoutTag.TotalSamples(), withoutTag.FrameCount() * (c.rate >= 32000 ? 1152u : 576u));
    EXPECT_EQ(withTag.TotalSamples(), c.rate * 3 / 2);
  }
}

// A copy of a lame file with its tag changed. The Info tag sits 36 bytes into the first frame (MPEG-1
// stereo) with every field present: flags, frames, bytes, 100-byte seek table, quality, then the LAME
// extension (delay and padding at its bytes 21 to 23).
class ChangedTag : public testing::Test {
protected:
  static void SetUpTestSuite() {
    dir_ = new rztest::TempDir;
    const std::string wav = *dir_ / "in.wav";
    WriteTestWav(wav, 44100, 2, 1.0);
    MustRun("lame --quiet -b 128 " + rztest::ShellQuote(wav) + " " + rztest::ShellQuote(*dir_ / "lame.mp3"));
    original_ = new std::vector<uint8_t>(rztest::ReadFileBytes(*dir_ / "lame.mp3"));
  }
  static void TearDownTestSuite() {
    delete original_;
    delete dir_;
  }
  static constexpr size_t kTag = 36, kFrames = kTag + 8, kLame = kTag + 8 + 4 + 4 + 100 + 4;

  std::vector<uint8_t> Bytes() const {
    const std::vector<uint8_t>& b = *original_;
    EXPECT_EQ(std::memcmp(b.data() + kTag, "Info", 4), 0);
    EXPECT_EQ(b[kTag + 7], 15);  // every field present
    EXPECT_EQ(std::memcmp(b.data() + kLame, "LAME", 4), 0);
    return b;
  }
  static void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
  }
  static void PutDelayAndPadding(std::vector<uint8_t>& b, unsigned delay, unsigned padding) {
    b[kLame + 21] = static_cast<uint8_t>(delay >> 4);
    b[kLame + 22] = static_cast<uint8_t>(((delay & 15u) << 4) | (padding >> 8));
    b[kLame + 23] = static_cast<uint8_t>(padding);
  }
  std::string Write(const std::vector<uint8_t>& bytes, const std::string& name) const {
    const std::string path = *dir_ / name;
    rztest::WriteFileBytes(path, bytes);
    return path;
  }
  static rztest::TempDir* dir_;
  static std::vector<uint8_t>* original_;
};
rztest::TempDir* ChangedTag::dir_ = nullptr;
std::vector<uint8_t>* ChangedTag::original_ = nullptr;

TEST_F(ChangedTag, EveryReadingOfTheFieldsMatchesMpg123) {
  struct Change {
    const char* name;
    void (*apply)(std::vector<uint8_t>&);
  };
  const Change changes[] = {
      {"as lame wrote it", [](std::vector<uint8_t>&) {}},
      {"long delay, short padding", [](std::vector<uint8_t>& b) { PutDelayAndPadding(b, 1000, 100); }},
      {"largest delay and padding", [](std::vector<uint8_t>& b) { PutDelayAndPadding(b, 4095, 4095); }},
      {"no delay, long padding", [](std::vector<uint8_t>& b) { PutDelayAndPadding(b, 0, 3000); }},
      {"Xing in place of Info", [](std::vector<uint8_t>& b) { std::memcpy(b.data() + kTag, "Xing", 4); }},
      {"other encoder name", [](std::vector<uint8_t>& b) { std::memcpy(b.data() + kLame, "Abcd", 4); }},
      {"no LAME extension", [](std::vector<uint8_t>& b) { std::fill(b.begin() + kLame, b.begin() + kLame + 36, 0); }},
      {"more frames stated", [](std::vector<uint8_t>& b) { Put32(b, kFrames, 1000); }},
      {"no frames stated", [](std::vector<uint8_t>& b) { Put32(b, kFrames, 0); }},
      {"frame count flag clear", [](std::vector<uint8_t>& b) { b[kTag + 7] = 14; }},
      {"no tag", [](std::vector<uint8_t>& b) { std::memcpy(b.data() + kTag, "Abcd", 4); }},
  };
  int index = 0;
  for (const Change& change : changes) {
    SCOPED_TRACE(change.name);
    std::vector<uint8_t> bytes = Bytes();
    change.apply(bytes);
    ExpectMpg123Samples(Write(bytes, "changed" + std::to_string(index++) + ".mp3"));
  }
}

// A stated frame count below the frames found is wrong; the end is taken from the frames found, so the
// stream is the one of the right count. (mpg123 cuts the padding out at the stated end and goes on.)
TEST_F(ChangedTag, FewerFramesStatedThanFoundReadsAsTheFramesFound) {
  std::vector<uint8_t> bytes = Bytes();
  Put32(bytes, kFrames, 10);
  const std::vector<int16_t> right = DecodeWithUs(Write(Bytes(), "right.mp3"));
  EXPECT_EQ(DecodeWithUs(Write(bytes, "fewer.mp3")), right);
  EXPECT_EQ(right.size(), DecodeWithMpg123(*dir_ / "right.mp3").size());
}

// A VBRI tag (32 bytes after the header) also marks a frame without audio; mpg123 1.31 does not know it
// (ffmpeg does), so the check is that the stream equals the same file without that frame.
TEST_F(ChangedTag, VbriTagFrameIsLeftOut) {
  std::vector<uint8_t> bytes = Bytes();
  const size_t frameLength = 417;  // 128 kbit/s at 44.1 kHz, not padded
  ASSERT_EQ(bytes[2] & 0x02, 0);
  std::fill(bytes.begin() + 4, bytes.begin() + frameLength, 0);
  std::memcpy(bytes.data() + 36, "VBRI", 4);
  const std::string vbri = Write(bytes, "vbri.mp3");
  const std::string rest = Write(std::vector<uint8_t>(bytes.begin() + frameLength, bytes.end()), "rest.mp3");
  TFileMPEG withTag(vbri), without(rest);
  EXPECT_EQ(withTag.FrameCount(), without.FrameCount());
  EXPECT_EQ(withTag.TotalSamples(), without.FrameCount() * 1152);
  EXPECT_EQ(DecodeWithUs(vbri), DecodeWithUs(rest));
}

// Positions count from the start of the track: a seek anywhere gives the bytes of reading from the start,
// and the end of the track is the end of the stream.
TEST_F(ChangedTag, SeekingInAGaplessStreamGivesTheBytesOfSequentialReading) {
  const std::string path = Write(Bytes(), "seek.mp3");
  for (unsigned mode : {kMpegBothChannels, kMpegMixDown}) {
    SCOPED_TRACE(mode);
    TFileMPEG file(path);
    const std::vector<int16_t> all = DecodeWithUs(path, mode);
    auto stream = file.CreateStream(mode);
    const uint32_t size = stream->GetSize();
    ASSERT_EQ(size, all.size() * 2);
    const uint32_t bytesPerFrame = mode == kMpegBothChannels ? 4 : 2;
    ASSERT_EQ(size, file.TotalSamples() * bytesPerFrame);
    std::mt19937 rng(5);
    std::vector<uint32_t> positions = {0, 1, 1152 * bytesPerFrame - 2, 20 * 1152 * bytesPerFrame + 3, size - 7, size - 1};
    for (int i = 0; i < 10; ++i) positions.push_back(std::uniform_int_distribution<uint32_t>(0, size - 1)(rng));
    const auto* bytes = reinterpret_cast<const uint8_t*>(all.data());
    for (uint32_t p : positions) {
      ASSERT_TRUE(stream->Seek(p)) << p;
      std::vector<uint8_t> got(5000);
      const uint32_t n = stream->Read(got.data(), static_cast<uint32_t>(got.size()));
      ASSERT_EQ(n, std::min<uint32_t>(5000, size - p)) << p;
      EXPECT_TRUE(std::equal(got.begin(), got.begin() + n, bytes + p)) << p;
    }
    EXPECT_FALSE(stream->Seek(size));
  }
}

}  // namespace

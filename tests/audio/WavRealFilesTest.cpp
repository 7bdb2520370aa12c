// WAV files as real writers make them, read as sox and ffmpeg read them: a RIFF size smaller than the file,
// PCM wider than 16 bits and float data under the plain format tags, PCM whose block alignment or byte
// rate is left 0, and ADPCM whose last block is cut short.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "audio/FileWAV.h"
#include "audio/WaveReader.h"
#include "tests/audio/WavBuilder.h"
#include "tests/support/TestSupport.h"

using rztest::ShellQuote;

namespace {

std::vector<uint8_t> Run(const std::string& command) {
  const rztest::RunResult r = rztest::Run(command);
  EXPECT_EQ(r.status, 0) << command;
  return std::vector<uint8_t>(r.output.begin(), r.output.end());
}

// What sox reads from a file, as 16-bit signed raw samples without dither.
std::vector<uint8_t> Sox16(const std::string& path) {
  return Run("sox -D " + ShellQuote(path) + " -b 16 -e signed -t raw - 2>/dev/null");
}

std::vector<uint8_t> Ffmpeg16(const std::string& path) {
  return Run("ffmpeg -v error -i " + ShellQuote(path) + " -f s16le -");
}

// Every byte our stream of the file delivers; empty when the file does not open.
std::vector<uint8_t> Ours(const std::string& path) {
  TFileWAV wav(path);
  auto stream = wav.CreateStream();
  if (!stream) return {};
  // Room for 4096 bytes past the size the stream announces, so a stream that delivers more than
  // GetSize claims shows up as a longer result instead of being cut off at that size.
  std::vector<uint8_t> out(size_t(stream->GetSize()) + 4096);
  size_t got = 0;
  // Reads go 997 bytes at a time, a prime count that is no multiple of any frame size, so reads
  // end mid-frame and mid-block. The loop stops at the first read that returns 0.
  for (uint32_t n; (n = stream->Read(out.data() + got, uint32_t(std::min<size_t>(997, out.size() - got)))) > 0;)
    got += n;
  out.resize(got);
  return out;
}

// Compares as many little-endian signed 16-bit samples as both vectors hold. Callers check the
// lengths on their own, so a shorter vector alone never raises the result.
int MaxDifference16(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  int worst = 0;
  for (size_t i = 0; i + 1 < std::min(a.size(), b.size()); i += 2) {
    const int x = int16_t(a[i] | a[i + 1] << 8), y = int16_t(b[i] | b[i + 1] << 8);
    worst = std::max(worst, std::abs(x - y));
  }
  return worst;
}

struct Chunks {
  std::vector<uint8_t> fmt, fact, data;
};

// Walks the chunks after the 12-byte RIFF header, clipping each chunk's contents at the end of the
// file. A later chunk with the same id replaces an earlier one. An odd size skips a pad byte: a
// 3-byte chunk at 12 puts the next one at 12 + 8 + 3 + 1 = 24. The walk stops when fewer than 8
// bytes remain for a header.
Chunks ReadChunks(const std::vector<uint8_t>& file) {
  Chunks c;
  for (size_t pos = 12; pos + 8 <= file.size();) {
    const uint32_t size = file[pos + 4] | file[pos + 5] << 8 | file[pos + 6] << 16 | uint32_t(file[pos + 7]) << 24;
    const std::vector<uint8_t> contents(file.begin() + long(pos + 8), file.begin() + long(std::min(file.size(), pos + 8 + size)));
    if (std::memcmp(&file[pos], "fmt ", 4) == 0) c.fmt = contents;
    if (std::memcmp(&file[pos], "fact", 4) == 0) c.fact = contents;
    if (std::memcmp(&file[pos], "data", 4) == 0) c.data = contents;
    pos += 8 + size + (size & 1);
  }
  return c;
}

void SetLe32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}

}  // namespace

// Game files say 36 (the size of an empty file) and then hold their data; others are a few bytes short.
TEST(WavRealFiles, RiffSizeSmallerThanTheFileReadsAllTheData) {
  rztest::TempDir dir;
  const std::string made = dir / "made.wav";
  ASSERT_EQ(rztest::Run("sox -n -r 8000 -c 2 -b 16 " + ShellQuote(made) + " synth 0.1 sine 300 sine 500").status, 0);
  const std::vector<uint8_t> original = rztest::ReadFileBytes(made);
  // The 44-byte header sox writes, plus 0.1 s at 8000 Hz in stereo 16-bit: 800 frames × 4 bytes =
  // 3200.
  ASSERT_EQ(original.size(), 44u + 3200u);
  const uint32_t trueSize = uint32_t(original.size() - 8);
  // 36 fits a header with empty data, 4 covers only "WAVE" and 20 ends inside the format chunk.
  // The last three cut one to four bytes off the true 3236.
  for (uint32_t riff : {36u, 4u, 20u, trueSize - 1, trueSize - 3, trueSize - 4}) {
    SCOPED_TRACE("RIFF size " + std::to_string(riff));
    std::vector<uint8_t> bytes = original;
    SetLe32(bytes, 4, riff);
    const std::string path = dir / "short.wav";
    rztest::WriteFileBytes(path, bytes);
    TFileWAV wav(path);
    ASSERT_FALSE(wav.IsBad());
    // Each RIFF size still yields all 800 frames, so the data chunk's own size decides and the
    // RIFF size does not.
    EXPECT_EQ(wav.frameCount, 800u);
    const std::vector<uint8_t> sox = Sox16(path);
    EXPECT_EQ(sox.size(), 3200u);
    EXPECT_TRUE(Ours(path) == sox);
    EXPECT_TRUE(Ffmpeg16(path) == sox);
  }
}

TEST(WavRealFiles, WidePcmAndFloatUnderThePlainTagsOpenThroughTheConversion) {
  struct Case {
    uint16_t tag, bits, channels;
    const char* soxEncoding;
    bool zeroRedundantFields;
    int fmtSize;
  };
  // Tag 1 is integer PCM and tag 3 is IEEE float. A fmtSize of 18 appends a cbSize of 0, and
  // zeroRedundantFields writes 0 for both the byte rate and the block alignment.
  const Case cases[] = {
      {1, 24, 1, "signed-integer", false, 16}, {1, 24, 2, "signed-integer", false, 18},
      {1, 32, 2, "signed-integer", false, 16}, {3, 32, 1, "floating-point", false, 18},
      {3, 32, 2, "floating-point", false, 16}, {3, 64, 1, "floating-point", false, 18},
      {1, 24, 2, "signed-integer", true, 16},  {3, 32, 2, "floating-point", true, 18},
  };
  rztest::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE("tag " + std::to_string(c.tag) + ", " + std::to_string(c.bits) + " bits, " +
                 std::to_string(c.channels) + " channels" + (c.zeroRedundantFields ? ", fields 0" : ""));
    const std::string raw = dir / "in.raw";
    // Stereo gets two tones, one per channel, so mixed-up channels would not compare equal.
    const std::string synth = c.channels == 1 ? " synth 0.05 sine 300 vol 0.9" : " synth 0.05 sine 300 sine 700 vol 0.9";
    ASSERT_EQ(rztest::Run("sox -D -n -r 11025 -c " + std::to_string(c.channels) + " -b " + std::to_string(c.bits) + " -e " +
                          c.soxEncoding + " -t raw " + ShellQuote(raw) + synth).status,
              0);
    const std::vector<uint8_t> samples = rztest::ReadFileBytes(raw);
    // For example, 24 bits in 2 channels gives 6 bytes a frame. The frame count below uses this
    // even when the header holds 0.
    const uint16_t align = uint16_t(c.channels * c.bits / 8);
    auto w = WavBuilder::Riff();
    const std::vector<uint8_t> cbSize = c.fmtSize == 18 ? std::vector<uint8_t>{0, 0} : std::vector<uint8_t>{};
    if (c.zeroRedundantFields)
      w.Fmt(c.tag, c.channels, 11025, 0, 0, c.bits, c.fmtSize, cbSize);
    else
      w.Fmt(c.tag, c.channels, 11025, 11025u * align, align, c.bits, c.fmtSize, cbSize);
    w.Chunk("data", samples);
    const std::string path = dir / "wide.wav";
    rztest::WriteFileBytes(path, w.Done());

    TFileWAV wav(path);
    ASSERT_FALSE(wav.IsBad());
    EXPECT_FALSE(wav.unsupported);
    // These widths and float go through the conversion to 16 bits, so the file counts as
    // compressed even under the plain tags.
    EXPECT_TRUE(wav.compressed);
    EXPECT_EQ(wav.bitsPerSample, 16);
    EXPECT_EQ(wav.channels, c.channels);
    EXPECT_EQ(wav.frameCount, samples.size() / align);
    const std::vector<uint8_t> ours = Ours(path);
    const std::vector<uint8_t> sox = Sox16(path);
    // sox delivers 2 bytes per sample per channel, whatever the source width.
    ASSERT_EQ(sox.size(), samples.size() / align * c.channels * 2);
    ASSERT_EQ(ours.size(), sox.size());
    EXPECT_LE(MaxDifference16(ours, sox), 1);  // we truncate, sox rounds

    // The reader opens it as a user's file would open.
    TWaveReader reader;
    ASSERT_TRUE(reader.Identify(path)) << reader.LastError();
    // Asks for a rate and channel count other than the file's, so the whole reader chain has to
    // open on top of the conversion.
    EXPECT_TRUE(reader.OpenStream(22050, 1, 16)) << reader.LastError();
  }
}

TEST(WavRealFiles, PcmWithoutBlockAlignmentOrByteRateTakesThemFromTheFormat) {
  struct Case {
    uint16_t channels, bits;
    bool zeroAlign, zeroRate;
  };
  // The cases cover alignment missing alone, byte rate missing alone, and both missing in 16 and
  // in 8 bits.
  const Case cases[] = {{2, 16, true, true}, {1, 16, true, false}, {2, 8, false, true}, {1, 8, true, true}};
  rztest::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.channels) + " x " + std::to_string(c.bits) + (c.zeroAlign ? ", align 0" : "") +
                 (c.zeroRate ? ", rate 0" : ""));
    const std::string raw = dir / "in.raw";
    ASSERT_EQ(rztest::Run("sox -D -n -r 8000 -c " + std::to_string(c.channels) + " -b " + std::to_string(c.bits) +
                          " -e " + (c.bits == 8 ? "unsigned" : "signed") + " -t raw " + ShellQuote(raw) +
                          " synth 0.05 sine 440")
                  .status,
              0);
    const std::vector<uint8_t> samples = rztest::ReadFileBytes(raw);
    const uint16_t align = uint16_t(c.channels * c.bits / 8);
    auto w = WavBuilder::Riff();
    w.Fmt(1, c.channels, 8000, c.zeroRate ? 0 : 8000u * align, c.zeroAlign ? 0 : align, c.bits);
    w.Chunk("data", samples);
    const std::string path = dir / "zero.wav";
    rztest::WriteFileBytes(path, w.Done());
    TFileWAV wav(path);
    ASSERT_FALSE(wav.IsBad());
    EXPECT_FALSE(wav.compressed);
    // With the field at 0 the alignment comes from channels × bits / 8, for example 2 × 16 / 8 =
    // 4.
    EXPECT_EQ(wav.BlockAlign(), align);
    EXPECT_EQ(wav.frameCount, samples.size() / align);
    // Plain PCM is passed through, so our bytes must equal the raw samples sox made.
    EXPECT_TRUE(Ours(path) == samples);
    // No file holds the reference here, so the check is that both outside decoders read the file
    // and agree.
    EXPECT_TRUE(Sox16(path) == Ffmpeg16(path));  // both oracles read it, and alike
  }
}

// The encoder's last block holds only the samples left; "fact" says how many frames there are.
TEST(WavRealFiles, AdpcmLastBlockCutShortDecodesUpToTheFactCount) {
  struct Case {
    const char* encoding;
    int channels;
    // In both cases frames is 2400: IMA gives 4 × 505 + 380, below the 385 samples its partial
    // block could hold, and MS gives 4 × 500 + 400.
    uint32_t fullBlocks, partialBytes, frames;
  };
  // IMA mono: 256-byte blocks of 505 samples; the partial block's 196 bytes hold 385 samples.
  // MS stereo: 512-byte blocks of 500 frames; 412 bytes hold the 400 frames left.
  const Case cases[] = {{"ima-adpcm", 1, 4, 196, 4 * 505 + 380}, {"ms-adpcm", 2, 4, 412, 4 * 500 + 400}};
  rztest::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.encoding);
    const std::string made = dir / "made.wav";
    ASSERT_EQ(rztest::Run("sox -n -r 8000 -c " + std::to_string(c.channels) + " -e " + c.encoding + " " + ShellQuote(made) +
                          " synth 0.4 sine 440 sine 660")
                  .status,
              0);
    const Chunks parts = ReadChunks(rztest::ReadFileBytes(made));
    ASSERT_GE(parts.fmt.size(), 16u);
    // The block alignment sits at bytes 12–13 of the format chunk.
    const uint32_t align = parts.fmt[12] | parts.fmt[13] << 8;
    // The data must reach past the partial block, or cutting it would not shorten anything.
    ASSERT_GT(parts.data.size(), (c.fullBlocks + 1) * align);
    auto w = WavBuilder::Riff();
    w.Chunk("fmt ", parts.fmt);
    // The 32-bit little-endian frame count; only the low two bytes are set, which suffices since
    // 2400 < 65536.
    w.Chunk("fact", {uint8_t(c.frames), uint8_t(c.frames >> 8), 0, 0});
    w.Chunk("data", std::vector<uint8_t>(parts.data.begin(), parts.data.begin() + c.fullBlocks * align + c.partialBytes));
    const std::string path = dir / "cut.wav";
    rztest::WriteFileBytes(path, w.Done());

    TFileWAV wav(path);
    ASSERT_FALSE(wav.IsBad());
    ASSERT_FALSE(wav.unsupported);
    EXPECT_EQ(wav.frameCount, c.frames);
    const std::vector<uint8_t> ours = Ours(path);
    const std::vector<uint8_t> ffmpeg = Ffmpeg16(path);
    const size_t bytes = size_t(c.frames) * c.channels * 2;
    // ffmpeg may decode the whole partial block, so its output is only required to be at least the
    // expected length, and only its prefix is compared.
    ASSERT_GE(ffmpeg.size(), bytes);
    // Ours stops exactly at the fact count, for example 2400 × 2 channels × 2 = 9600 bytes for MS
    // stereo.
    EXPECT_EQ(ours.size(), bytes);
    EXPECT_TRUE(std::equal(ours.begin(), ours.end(), ffmpeg.begin()));
  }
}

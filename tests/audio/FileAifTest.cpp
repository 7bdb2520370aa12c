// Files read through the Audio File Library (AIFF, AIFF-C, AU, SND, IRCAM SF), made by sox and ffmpeg and
// checked against their own decoding.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <random>

#include "audio/AudioStreamAIF.h"
#include "audio/FileAIF.h"
#include "audio/WaveReader.h"
#include "tests/audio/WholeReads.h"
#include "tests/support/TestSupport.h"

namespace {

using rztest::ShellQuote;

// The largest difference between two signals of one width, sample by sample.
int MaxDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int bits) {
  int worst = 0;
  if (bits == 8) {
    for (size_t i = 0; i < a.size(); ++i) worst = std::max(worst, std::abs(int(a[i]) - int(b[i])));
  } else {
    for (size_t i = 0; i + 1 < a.size(); i += 2)
      worst = std::max(worst, std::abs(int(int16_t(a[i] | a[i + 1] << 8)) - int(int16_t(b[i] | b[i + 1] << 8))));
  }
  return worst;
}

struct MadeFileCase {
  const char* maker;      // "sox" or "ffmpeg"
  const char* extension;  // of the file made
  const char* options;    // the maker's output options
  uint32_t rate;
  int channels;
  int bits;              // delivered width
  bool compressed;       // the library names a compression
  int tolerance;         // largest sample difference from the maker's own decoding
};

}  // namespace

// Every kind the library reads, at several rates, widths and channel counts: the delivered format, the
// frame count and every sample, against the decoding of the tool that made the file. Linear PCM of 8 and
// 16 bits and G.711 decode exactly; wider and floating-point samples are narrowed by the library and by
// the tool with different rounding, one step apart at most. An IMA4 packet's header stores its starting
// value without its low 7 bits; ffmpeg carries on from its own exact value when the header agrees with it,
// the library restarts from the header, so the two decodings differ by less than 128 within a packet.
TEST(FileAIF, DeliversWhatTheMakingToolDecodes) {
  const std::vector<MadeFileCase> cases = {
      {"sox", "aiff", "-e signed -b 8", 11025, 1, 8, false, 0},
      {"sox", "aiff", "-e signed -b 16", 44100, 2, 16, false, 0},
      {"sox", "aif", "-e signed -b 24", 48000, 2, 16, false, 1},
      {"sox", "aiff", "-e signed -b 32", 22050, 3, 16, false, 1},
      {"sox", "aifc", "-e signed -b 16", 32000, 2, 16, false, 0},
      {"sox", "aifc", "-e floating-point -b 32", 22050, 2, 16, false, 1},
      {"sox", "aifc", "-e floating-point -b 64", 8000, 1, 16, false, 1},
      {"sox", "au", "-e u-law", 8000, 1, 16, true, 0},
      {"sox", "au", "-e a-law", 22050, 2, 16, true, 0},
      {"sox", "au", "-e signed -b 8", 16000, 1, 8, false, 0},
      {"sox", "au", "-e signed -b 16", 11025, 2, 16, false, 0},
      {"sox", "au", "-e signed -b 24", 96000, 1, 16, false, 1},
      {"sox", "snd", "-e signed -b 16", 44100, 1, 16, false, 0},
      {"sox", "snd", "-e u-law", 8000, 2, 16, true, 0},
      {"sox", "sf", "-e signed -b 16", 22050, 2, 16, false, 0},
      {"sox", "sf", "-e floating-point -b 32", 44100, 1, 16, false, 1},
      {"sox", "sf", "-e a-law", 8000, 1, 16, true, 0},
      {"sox", "sf", "-e signed -b 8", 22050, 2, 8, false, 0},
      {"ffmpeg", "aifc", "-c:a adpcm_ima_qt", 22050, 2, 16, true, 127},
      {"ffmpeg", "aifc", "-c:a adpcm_ima_qt", 44100, 1, 16, true, 127},
      {"ffmpeg", "aifc", "-c:a pcm_mulaw", 8000, 1, 16, true, 0},
      {"ffmpeg", "aifc", "-c:a pcm_alaw", 44100, 2, 16, true, 0},
  };
  // Every file and its reference decoding are made by one script, so the test pays for one shell.
  rztest::TempDir dir;
  std::string script = "set -e\n";
  for (size_t i = 0; i < cases.size(); ++i) {
    const MadeFileCase& c = cases[i];
    const std::string n = std::to_string(i), file = dir / ("t" + n + "." + c.extension), raw = dir / ("ref" + n + ".raw");
    const std::string signal = " synth 0.3 sine 60-" + std::to_string(c.rate / 3) + " synth 0.3 whitenoise mix vol 0.8";
    const std::string make = "sox -D -n -r " + std::to_string(c.rate) + " -c " + std::to_string(c.channels) + " ";
    if (std::string(c.maker) == "sox") {
      script += make + c.options + " " + ShellQuote(file) + signal + "\n";
      script += "sox -D " + ShellQuote(file) + " -t raw " + (c.bits == 8 ? "-e unsigned -b 8 " : "-e signed -b 16 -L ") +
                ShellQuote(raw) + "\n";
    } else {
      const std::string source = dir / ("source" + n + ".wav");
      script += make + "-b 16 " + ShellQuote(source) + signal + "\n";
      script += "ffmpeg -v error -y -i " + ShellQuote(source) + " " + c.options + " " + ShellQuote(file) + "\n";
      script += "ffmpeg -v error -y -i " + ShellQuote(file) + " -f s16le " + ShellQuote(raw) + "\n";
    }
  }
  rztest::WriteFileText(dir / "make.sh", script);
  const rztest::RunResult made = rztest::Run("sh " + ShellQuote(dir / "make.sh"));
  ASSERT_EQ(made.status, 0) << made.output;
  for (size_t i = 0; i < cases.size(); ++i) {
    const MadeFileCase& c = cases[i];
    SCOPED_TRACE(testing::Message() << c.maker << " " << c.extension << " " << c.options << " " << c.rate << " Hz x"
                                    << c.channels);
    const std::string file = dir / ("t" + std::to_string(i) + "." + c.extension);
    const std::string raw = dir / ("ref" + std::to_string(i) + ".raw");
    const std::vector<uint8_t> expected = rztest::ReadFileBytes(raw);

    TFileAIF aif(file);
    ASSERT_TRUE(aif.IsOpen());
    ASSERT_FALSE(aif.IsBad());
    EXPECT_FALSE(aif.error);
    EXPECT_EQ(aif.sampleRate, c.rate);
    EXPECT_EQ(aif.channels, c.channels);
    EXPECT_EQ(aif.bitsPerSample, c.bits);
    EXPECT_EQ(!aif.compressionName.empty(), c.compressed) << aif.compressionName;
    EXPECT_EQ(aif.fileSize, rztest::ReadFileBytes(file).size());
    const size_t frameBytes = size_t(c.channels) * (c.bits / 8);
    EXPECT_EQ(aif.frameCount, expected.size() / frameBytes);

    auto stream = aif.CreateStream();
    ASSERT_TRUE(stream);
    EXPECT_EQ(stream->GetSize(), expected.size());
    const std::vector<uint8_t> got = DecodeAll(*stream);
    ASSERT_EQ(got.size(), expected.size());
    EXPECT_LE(MaxDifference(got, expected, c.bits), c.tolerance);
  }
}

// Reads of every size, frame-aligned or not, with seeks anywhere, deliver the bytes of one whole decoding.
TEST(FileAIF, PiecewiseReadsAndSeeksMatchOneDecoding) {
  rztest::TempDir dir;
  std::mt19937 random(7);
  for (const auto& [options, channels] : std::vector<std::pair<std::string, int>>{
           {"-e signed -b 16", 2}, {"-e signed -b 8", 1}, {"-e signed -b 16", 3}, {"-e u-law", 2}}) {
    SCOPED_TRACE(options + " x" + std::to_string(channels));
    const std::string file = dir / "p.au";
    auto made = rztest::Run("sox -D -n -r 8000 -c " + std::to_string(channels) + " " + options + " " + ShellQuote(file) +
                    " synth 1 whitenoise");
    ASSERT_EQ(made.status, 0) << made.output;
    TFileAIF aif(file);
    auto whole = aif.CreateStream();
    ASSERT_TRUE(whole);
    const std::vector<uint8_t> all = DecodeAll(*whole, 65536);
    ASSERT_EQ(all.size(), whole->GetSize());
    whole.reset();

    auto stream = aif.CreateStream();
    const uint32_t frameSize = static_cast<TAudioStreamAIF&>(*stream).FrameSize();
    ASSERT_EQ(frameSize, channels * (options.find("-b 8") != std::string::npos ? 1u : 2u));
    uint32_t position = 0;
    std::vector<uint8_t> buffer(20000);
    for (int step = 0; step < 400; ++step) {
      if (random() % 5 == 0) {
        // Seeks land on frame starts; a position inside a frame goes to the start of its frame.
        const uint32_t target = random() % (all.size() + 1);
        ASSERT_TRUE(stream->Seek(target));
        position = target / frameSize * frameSize;
      }
      const uint32_t want = random() % 3 == 0 ? random() % 7 + 1 : random() % uint32_t(buffer.size());
      const uint32_t n = stream->Read(buffer.data(), want);
      ASSERT_EQ(n, std::min<uint32_t>(want, uint32_t(all.size()) - position)) << "step " << step;
      ASSERT_TRUE(std::equal(buffer.begin(), buffer.begin() + n, all.begin() + position)) << "step " << step;
      position += n;
    }
  }
}

TEST(FileAIF, SeeksAtAndPastTheEnd) {
  rztest::TempDir dir;
  const std::string file = dir / "e.aiff";
  ASSERT_EQ(rztest::Run("sox -D -n -r 11025 -c 2 -b 16 " + ShellQuote(file) + " synth 0.1 sine 300").status, 0);
  TFileAIF aif(file);
  auto stream = aif.CreateStream();
  ASSERT_TRUE(stream);
  const uint32_t size = stream->GetSize();
  ASSERT_EQ(size, 1103u * 4);
  uint8_t buffer[64];
  EXPECT_TRUE(stream->Seek(size));
  EXPECT_EQ(stream->Read(buffer, sizeof buffer), 0u);
  EXPECT_FALSE(stream->Seek(size + 1));
  EXPECT_EQ(stream->Read(buffer, sizeof buffer), 0u);
  // The last frame, reached from a position inside it, then nothing more.
  EXPECT_TRUE(stream->Seek(size - 3));
  EXPECT_EQ(stream->Read(buffer, sizeof buffer), 4u);
  EXPECT_EQ(stream->Read(buffer, sizeof buffer), 0u);
  // A read that ends inside a frame hands out its beginning and keeps the rest for the next read.
  EXPECT_TRUE(stream->Seek(0));
  uint8_t first[8], parts[8];
  EXPECT_EQ(stream->Read(first, 8), 8u);
  EXPECT_TRUE(stream->Seek(0));
  EXPECT_EQ(stream->Read(parts, 3), 3u);
  EXPECT_EQ(stream->Read(parts + 3, 2), 2u);
  EXPECT_EQ(stream->Read(parts + 5, 3), 3u);
  EXPECT_TRUE(std::equal(first, first + 8, parts));
}

// The library keeps the rate as a real number; the stream's rate is its whole part.
TEST(FileAIF, FractionalRateIsTruncated) {
  rztest::TempDir dir;
  const std::string file = dir / "f.aiff";
  ASSERT_EQ(rztest::Run("sox -D -n -r 22050.7 -c 1 -b 16 " + ShellQuote(file) + " synth 0.1 sine 300").status, 0);
  TFileAIF aif(file);
  ASSERT_TRUE(aif.IsOpen());
  EXPECT_EQ(aif.sampleRate, 22050u);
  EXPECT_FALSE(aif.IsBad());
}

TEST(FileAIF, UnreadableAndDamagedFiles) {
  rztest::TempDir dir;
  // A Sun header: magic, data offset, data size, encoding (3: 16-bit linear), rate, channels.
  auto sunFile = [&](const std::string& name, uint32_t rate, uint32_t channels) {
    std::vector<uint8_t> bytes = rztest::Hex("2E 73 6E 64 00 00 00 18 00 00 00 C8 00 00 00 03");
    for (uint32_t v : {rate, channels})
      for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(uint8_t(v >> shift));
    bytes.resize(24 + 200, 0x11);
    rztest::WriteFileBytes(dir / name, bytes);
    return dir / name;
  };
  {
    TFileAIF missing(dir / "missing.aiff");
    EXPECT_FALSE(missing.IsOpen());
    EXPECT_EQ(missing.CreateStream(), nullptr);
  }
  {
    rztest::WriteFileText(dir / "text.aiff", "not a sound file at all, only some words");
    TFileAIF garbage(dir / "text.aiff");
    EXPECT_FALSE(garbage.IsOpen());
  }
  // Headers declaring what the program cannot hold are refused before the library sets up anything for
  // them (a forged 650-byte file of 1,634,297,349 Hz and 19,821,422 channels cost it seconds and hundreds of
  // megabytes); what a WAV header could declare is read.
  const struct {
    uint32_t rate, channels;
    bool refused;
  } declared[] = {
      {0, 1, true},                    // no rate
      {8000, 0, true},                 // no channels
      {8000, 70000, true},             // more than the 16-bit count carries
      {1634297349u, 19821422u, true},  // the forged header
      {1634297349u, 1, false},         // a high rate: 3.3 GB a second of 16-bit samples still fit 32 bits
      {2147483648u, 1, true},          // 4 GiB a second do not
      {8000, 32767, false},            // a frame of 65534 bytes is held...
      {8000, 32768, true},             // ...this one's is not
      {44100, 1000, false},
  };
  for (const auto& d : declared) {
    SCOPED_TRACE(std::to_string(d.rate) + " Hz, " + std::to_string(d.channels) + " channels");
    TFileAIF aif(sunFile("declared.au", d.rate, d.channels));
    EXPECT_EQ(aif.refused, d.refused);
    EXPECT_EQ(aif.IsBad(), d.refused);
    EXPECT_EQ(aif.IsOpen(), !d.refused);
    if (d.refused) {
      EXPECT_EQ(aif.CreateStream(), nullptr);
    }
  }
  {
    TFileAIF good(sunFile("g.au", 8000, 2));
    ASSERT_TRUE(good.IsOpen());
    EXPECT_FALSE(good.IsBad());
    EXPECT_FALSE(good.error);
    EXPECT_EQ(good.frameCount, 50u);
  }
}

// A container whose declared size runs far past the end of the file (a file cut short, or a forged size)
// reads what is there. The library walks such a container eight bytes a step up to the declared size, so
// without the fitted view a size of 4 GB would keep it busy for many minutes.
TEST(FileAIF, ContainerSizeBeyondTheFileReadsWhatIsThere) {
  rztest::TempDir dir;
  const std::string whole = dir / "whole.aiff";
  ASSERT_EQ(rztest::Run("sox -D -n -r 8000 -c 1 -b 16 " + ShellQuote(whole) + " synth 0.5 sine 300").status, 0);
  std::vector<uint8_t> bytes = rztest::ReadFileBytes(whole);
  TFileAIF reference(whole);
  auto referenceStream = reference.CreateStream();
  ASSERT_TRUE(referenceStream);
  const std::vector<uint8_t> all = DecodeAll(*referenceStream);

  // Cut in the middle of the sound data, with the container's size as it was, then forged to 4 GB.
  bytes.resize(bytes.size() / 2);
  for (const uint32_t declared : {uint32_t(rztest::ReadFileBytes(whole).size() - 8), 0xFFFFFFF0u}) {
    SCOPED_TRACE(declared);
    for (int i = 0; i < 4; ++i) bytes[4 + i] = uint8_t(declared >> (24 - 8 * i));
    const std::string cut = dir / "cut.aiff";
    rztest::WriteFileBytes(cut, bytes);
    TFileAIF aif(cut);
    ASSERT_TRUE(aif.IsOpen());
    ASSERT_FALSE(aif.IsBad());
    auto stream = aif.CreateStream();
    ASSERT_TRUE(stream);
    const std::vector<uint8_t> got = DecodeAll(*stream);
    // Every whole frame that is there (16-bit mono), then nothing: no invented data.
    const auto ssnd = std::search(bytes.begin(), bytes.end(), std::begin("SSND"), std::end("SSND") - 1);
    ASSERT_NE(ssnd, bytes.end());
    const size_t dataStart = size_t(ssnd - bytes.begin()) + 16;
    ASSERT_EQ(got.size(), (bytes.size() - dataStart) / 2 * 2);
    EXPECT_TRUE(std::equal(got.begin(), got.end(), all.begin()));
  }

  // The same for a RIFF container, which the library also reads, under a name the reader gives it.
  const std::string wav = dir / "w.wav";
  ASSERT_EQ(rztest::Run("sox -D -n -r 8000 -c 1 -b 16 " + ShellQuote(wav) + " synth 0.5 sine 300").status, 0);
  std::vector<uint8_t> riff = rztest::ReadFileBytes(wav);
  riff.resize(riff.size() / 2);
  for (int i = 0; i < 4; ++i) riff[4 + i] = uint8_t(0xFFFFFFF0u >> (8 * i));
  rztest::WriteFileBytes(dir / "riff.au", riff);
  TFileAIF riffAif(dir / "riff.au");
  ASSERT_TRUE(riffAif.IsOpen());
  auto riffStream = riffAif.CreateStream();
  ASSERT_TRUE(riffStream);
  EXPECT_GT(DecodeAll(*riffStream).size(), 0u);
}

namespace {

// Every frame the reader delivers for a file in its own format, read in pieces of an awkward size.
std::vector<uint8_t> ReadAllFrames(const std::string& path, uint32_t* frameBytes) {
  TWaveReader reader;
  if (!reader.OpenNative(path)) {
    ADD_FAILURE() << path << ": " << reader.LastError();
    return {};
  }
  *frameBytes = reader.OutputFormat().blockAlign;
  std::vector<uint8_t> all, buffer(size_t(4093) * *frameBytes);
  for (uint32_t n; (n = reader.Read(buffer.data(), 4093)) > 0;)
    all.insert(all.end(), buffer.begin(), buffer.begin() + size_t(n) * *frameBytes);
  EXPECT_FALSE(reader.ReadFailed()) << path;
  return all;
}

struct TruncatedCase {
  const char* extension;  // "aiff" or "aifc"
  const char* options;    // sox's output options
  int channels;
  uint32_t frames;        // made by sox
  uint32_t claimedExtra;  // added to the frame count of "COMM"
  uint32_t cutBytes;      // cut off the end of the file (the container's sizes then claim them)
};

}  // namespace

// A file whose header counts more frames than its data holds (its "COMM" patched, or the file cut short,
// inside a frame too) gives every whole frame that is there, as many as sox reads, and the same samples as
// the file before the damage. The library reads in blocks of 1024 frames and gave nothing of a block it
// found only in part: 4096 frames of 5000, none of 1000.
TEST(FileAIF, ATruncatedFileGivesEveryFrameSoxReads) {
  const std::vector<TruncatedCase> cases = {
      {"aiff", "-e signed -b 16", 1, 5000, 1, 0},          {"aiff", "-e signed -b 16", 1, 1000, 1, 0},
      {"aiff", "-e signed -b 16", 2, 1023, 100000, 0},     {"aiff", "-e signed -b 8", 1, 1025, 7, 0},
      {"aiff", "-e signed -b 24", 3, 3000, 0, 1001},       {"aiff", "-e signed -b 32", 2, 2048, 0, 4096 + 3},
      {"aiff", "-e signed -b 16", 1, 1, 5000, 0},          {"aiff", "-e signed -b 8", 2, 4500, 0, 1},
      {"aifc", "-e signed -b 16", 2, 5000, 1, 0},          {"aifc", "-e signed -b 24", 1, 700, 2000000, 0},
      {"aifc", "-e floating-point -b 32", 2, 3333, 0, 17}, {"aifc", "-e signed -b 16", 1, 12000, 0, 2 * 1500},
  };
  rztest::TempDir dir;
  std::string make = "set -e\n";
  for (size_t i = 0; i < cases.size(); ++i) {
    const TruncatedCase& c = cases[i];
    make += "sox -D -r 8000 -n -c " + std::to_string(c.channels) + " " + c.options + " -t " + c.extension + " " +
            ShellQuote(dir / ("whole" + std::to_string(i) + "." + c.extension)) + " synth " + std::to_string(c.frames) +
            "s sine 100-3000 synth " + std::to_string(c.frames) + "s whitenoise mix vol 0.7\n";
  }
  rztest::WriteFileText(dir / "make.sh", make);
  const rztest::RunResult made = rztest::Run("sh " + ShellQuote(dir / "make.sh") + " 2>&1");
  ASSERT_EQ(made.status, 0) << made.output;

  std::string decode = "set -e\n";
  for (size_t i = 0; i < cases.size(); ++i) {
    const TruncatedCase& c = cases[i];
    const std::string n = std::to_string(i);
    std::vector<uint8_t> bytes = rztest::ReadFileBytes(dir / ("whole" + n + "." + c.extension));
    const auto comm = std::search(bytes.begin(), bytes.end(), std::begin("COMM"), std::end("COMM") - 1);
    ASSERT_NE(comm, bytes.end());
    const size_t at = size_t(comm - bytes.begin()) + 10;  // the frame count, big-endian
    const uint32_t declared = uint32_t(bytes[at]) << 24 | bytes[at + 1] << 16 | bytes[at + 2] << 8 | bytes[at + 3];
    ASSERT_EQ(declared, c.frames);
    for (int k = 0; k < 4; ++k) bytes[at + k] = uint8_t((declared + c.claimedExtra) >> (24 - 8 * k));
    bytes.resize(bytes.size() - c.cutBytes);
    rztest::WriteFileBytes(dir / ("cut" + n + "." + c.extension), bytes);
    decode += "sox -D " + ShellQuote(dir / ("cut" + n + "." + c.extension)) + " -t raw -e signed -b 16 " +
              ShellQuote(dir / ("sox" + n + ".raw")) + "\n";
  }
  rztest::WriteFileText(dir / "decode.sh", decode);
  const rztest::RunResult decoded = rztest::Run("sh " + ShellQuote(dir / "decode.sh") + " 2>&1");
  ASSERT_EQ(decoded.status, 0) << decoded.output;

  for (size_t i = 0; i < cases.size(); ++i) {
    const TruncatedCase& c = cases[i];
    const std::string n = std::to_string(i);
    SCOPED_TRACE(testing::Message() << c.extension << " " << c.options << " x" << c.channels << ", " << c.frames
                                    << " frames, claimed +" << c.claimedExtra << ", cut by " << c.cutBytes);
    const size_t soxFrames = rztest::ReadFileBytes(dir / ("sox" + n + ".raw")).size() / (2 * size_t(c.channels));
    uint32_t frameBytes = 0, wholeFrameBytes = 0;
    const std::vector<uint8_t> got = ReadAllFrames(dir / ("cut" + n + "." + c.extension), &frameBytes);
    const std::vector<uint8_t> whole = ReadAllFrames(dir / ("whole" + n + "." + c.extension), &wholeFrameBytes);
    ASSERT_GT(frameBytes, 0u);
    ASSERT_EQ(whole.size(), size_t(c.frames) * frameBytes);
    EXPECT_EQ(got.size() / frameBytes, soxFrames);
    ASSERT_LE(got.size(), whole.size());
    EXPECT_TRUE(std::equal(got.begin(), got.end(), whole.begin()));
  }
}

// The library steps from chunk to chunk by the size + 8 in 32 bits, so a chunk of size 0xFFFFFFF8 (a
// damaged or forged file) stepped by nothing and opening the file never ended. Such a chunk now reaches
// to the container's end: after the sound it changes nothing; anywhere it ends the walk there.
TEST(FileAIF, AChunkSizeThatWouldStepByNothingEndsTheWalk) {
  rztest::TempDir dir;
  for (const char* extension : {"aiff", "wav"}) {
    SCOPED_TRACE(extension);
    const bool riff = std::string(extension) == "wav";
    const std::string whole = dir / (std::string("whole.") + extension);
    ASSERT_EQ(rztest::Run("sox -D -n -r 8000 -c 1 -b 16 " + ShellQuote(whole) + " synth 0.2 sine 300").status, 0);
    std::vector<uint8_t> bytes = rztest::ReadFileBytes(whole);
    // The sox decoding, read through the library from the file as it was made (a RIFF under a name the
    // reader gives the library).
    const std::string plain = dir / "plain.aif";
    rztest::WriteFileBytes(plain, bytes);
    TFileAIF reference(plain);
    auto referenceStream = reference.CreateStream();
    ASSERT_TRUE(referenceStream);
    const std::vector<uint8_t> all = DecodeAll(*referenceStream);
    ASSERT_FALSE(all.empty());

    auto put32 = [&](std::vector<uint8_t>& b, size_t at, uint32_t v) {
      for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (riff ? 8 * i : 24 - 8 * i));
    };
    for (const uint32_t size : {0xFFFFFFF8u, 0xFFFFFFFFu}) {
      SCOPED_TRACE(size);
      // After the sound: a chunk header of that size, inside the container's declared size.
      std::vector<uint8_t> after = bytes;
      const size_t at = after.size();
      after.resize(at + 8, 0);
      std::memcpy(&after[at], "JUNK", 4);
      put32(after, at + 4, size);
      put32(after, 4, uint32_t(after.size() - 8));
      rztest::WriteFileBytes(dir / "after.aif", after);
      TFileAIF aif(dir / "after.aif");
      ASSERT_TRUE(aif.IsOpen());
      auto stream = aif.CreateStream();
      ASSERT_TRUE(stream);
      EXPECT_EQ(DecodeAll(*stream), all);

      // Before the sound: the walk ends at that chunk, and the file is refused in the usual way.
      std::vector<uint8_t> before = bytes;
      before.insert(before.begin() + 12, 8, uint8_t(0));
      std::memcpy(&before[12], "JUNK", 4);
      put32(before, 16, size);
      put32(before, 4, uint32_t(before.size() - 8));
      rztest::WriteFileBytes(dir / "before.aif", before);
      TFileAIF early(dir / "before.aif");
      EXPECT_EQ(early.CreateStream(), nullptr);
    }
  }
}

// The library takes the format of an AIFF without a "COMM" chunk from what the file opened before it left
// in its memory (a 24-bit stereo AIFF made it open such files with garbage compression and counts), so the
// reader refuses an AIFF or AIFF-C file without a whole format chunk before the library sees it.
TEST(FileAIF, AnAiffWithoutItsFormatChunkIsRefusedWhateverWasOpenedBefore) {
  rztest::TempDir dir;
  const std::string wide = dir / "wide.aiff", whole = dir / "whole.aiff";
  ASSERT_EQ(rztest::Run("sox -D -n -r 48000 -c 2 -b 24 " + ShellQuote(wide) + " synth 0.3 sine 300").status, 0);
  ASSERT_EQ(rztest::Run("sox -D -n -r 8000 -c 1 -b 16 " + ShellQuote(whole) + " synth 0.2 sine 300").status, 0);
  const std::vector<uint8_t> bytes = rztest::ReadFileBytes(whole);
  // sox writes an 18-byte "COMM" after a comment chunk.
  const std::string text(bytes.begin(), bytes.end());
  const size_t comm = text.find("COMM");
  ASSERT_NE(comm, std::string::npos);
  ASSERT_EQ(bytes[comm + 7], 18);
  const size_t commEnd = comm + 8 + 18;
  auto form = [](std::vector<uint8_t> b) {
    const uint32_t size = uint32_t(b.size() - 8);
    for (int i = 0; i < 4; ++i) b[4 + i] = uint8_t(size >> (24 - 8 * i));
    return b;
  };
  std::vector<uint8_t> noComm(bytes.begin(), bytes.begin() + comm);
  noComm.insert(noComm.end(), bytes.begin() + commEnd, bytes.end());
  std::vector<uint8_t> shortComm(bytes.begin(), bytes.begin() + comm);
  const uint8_t shortHeader[] = {'C', 'O', 'M', 'M', 0, 0, 0, 10, 0, 1, 0, 0, 0, 0, 0, 16, 0x40, 0x0B};
  shortComm.insert(shortComm.end(), std::begin(shortHeader), std::end(shortHeader));
  shortComm.insert(shortComm.end(), bytes.begin() + commEnd, bytes.end());
  std::vector<uint8_t> aifc = noComm;
  std::memcpy(&aifc[8], "AIFC", 4);
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
  } cases[] = {{"no COMM", form(noComm)}, {"a COMM of 10 bytes", form(shortComm)}, {"AIFF-C without COMM", form(aifc)}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    {
      TFileAIF before(wide);
      ASSERT_TRUE(before.CreateStream());
    }
    rztest::WriteFileBytes(dir / "damaged.aif", c.bytes);
    TFileAIF damaged(dir / "damaged.aif");
    EXPECT_TRUE(damaged.IsBad());
    EXPECT_EQ(damaged.CreateStream(), nullptr);
  }
  // The whole file still opens after them.
  TFileAIF again(whole);
  auto stream = again.CreateStream();
  ASSERT_TRUE(stream);
  EXPECT_EQ(DecodeAll(*stream).size(), 1600u * 2);
}

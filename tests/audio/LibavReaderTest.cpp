// Files read through libavformat and libavcodec: every container the reader takes by them, made at test
// time by ffmpeg from sox's signals, read in its own format. Lossless ones give the source's samples,
// lossy ones what ffmpeg itself decodes to a WAV; seeks land on the exact frame; damaged, cut and empty
// files give what is there or are refused with the libraries' reason.
#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "audio/WaveReader.h"
#include "audio/libav/FileLibav.h"
#include "tests/audio/ReaderCorpus.h"
#include "tests/audio/WholeReads.h"

using namespace readertest;

namespace {

// ffmpeg's own decoding of a file, as it writes a 16-bit WAV's data; empty when it finds nothing to decode.
std::vector<uint8_t> FfmpegDecode(const rztest::TempDir& dir, const std::string& path) {
  const std::string raw = dir / "ffmpeg-decoded.raw";
  rztest::Run("rm -f " + ShellQuote(raw) + "; ffmpeg -v quiet -y -i " + ShellQuote(path) + " -f s16le " + ShellQuote(raw));
  return rztest::FileExists(raw) ? rztest::ReadFileBytes(raw) : std::vector<uint8_t>{};
}

struct ContainerCase {
  const char* name;       // the file made, whose extension the reader goes by
  const char* ffmpeg;     // ffmpeg's output options
  uint32_t rate;          // of the source
  uint16_t channels;
  bool lossless;
  uint32_t decodedRate = 0;  // when the codec decodes at another rate (Opus: 48000)
  bool stated = true;        // a lossless codec's container states the length (not Ogg, Matroska or CAF)
};

void PrintTo(const ContainerCase& c, std::ostream* out) { *out << c.name; }

const ContainerCase kContainers[] = {
    {"mono8k.flac", "-c:a flac", 8000, 1, true},
    {"stereo96k.flac", "-c:a flac", 96000, 2, true},
    {"alac44k.m4a", "-c:a alac", 44100, 2, true},
    {"alac-mono22k.m4a", "-c:a alac", 22050, 1, true},
    {"stereo48k.wv", "-c:a wavpack", 48000, 2, true},
    {"mono11k.wv", "-c:a wavpack", 11025, 1, true},
    {"flac-in-ogg.oga", "-c:a flac", 32000, 2, true},
    {"vorbis44k.ogg", "-c:a libvorbis", 44100, 2, false},
    {"vorbis-mono8k.ogg", "-c:a libvorbis", 8000, 1, false},
    {"opus48k.opus", "-c:a libopus", 48000, 2, false},
    {"opus-mono16k.opus", "-c:a libopus", 16000, 1, false, 48000},
    {"aac44k.m4a", "-c:a aac", 44100, 2, false},
    {"aac96k.mp4", "-c:a aac", 96000, 2, false},
    {"aac-mono22k.aac", "-c:a aac", 22050, 1, false},
    {"wma44k.wma", "-c:a wmav2", 44100, 2, false},
    {"wma-mono22k.wma", "-c:a wmav2", 22050, 1, false},
    {"ac3-48k.ac3", "-c:a ac3", 48000, 2, false},
    {"ac3-mono32k.ac3", "-c:a ac3", 32000, 1, false},
    {"vorbis.mka", "-c:a libvorbis", 44100, 2, false},
    {"flac-mono.mka", "-c:a flac", 12000, 1, true},
    {"opus.webm", "-c:a libopus", 48000, 2, false},
    {"vorbis-mono.webm", "-c:a libvorbis", 24000, 1, false},
    // More of what the libraries decode, by the probe's verdict: audiobooks and ringtones in MP4, WebM audio,
    // TTA, E-AC-3, DTS, Apple's CAF, Speex in Ogg and RealAudio.
    {"aac.m4b", "-c:a aac", 44100, 2, false},
    {"alac.m4r", "-c:a alac -f mp4", 32000, 1, true},
    {"opus.weba", "-c:a libopus -f webm", 48000, 2, false},
    {"stereo.tta", "-c:a tta", 44100, 2, true},
    {"eac3-48k.eac3", "-c:a eac3", 48000, 2, false},
    {"eac3-mono.ec3", "-c:a eac3 -f eac3", 32000, 1, false},
    {"alac.caf", "-c:a alac", 22050, 2, true, 0, false},
    {"dts48k.dts", "-c:a dca -strict -2", 48000, 2, false},
    {"speex16k.spx", "-c:a libspeex -f ogg", 16000, 1, false},
    {"realaudio.ra", "-c:a real_144 -f rm", 8000, 1, false},
};

class LibavContainers : public ::testing::TestWithParam<ContainerCase> {};

}  // namespace

TEST_P(LibavContainers, ReadInTheirOwnFormatAsTheSourceOrFfmpegSays) {
  const ContainerCase& c = GetParam();
  rztest::TempDir dir;
  const std::string source = dir / "source.wav", file = dir / c.name;
  MakeSignalWav(source, c.rate, c.channels, 0.6);
  MustRun("ffmpeg -v error -y -i " + ShellQuote(source) + " " + c.ffmpeg + " " + ShellQuote(file));
  const std::vector<uint8_t> expected = c.lossless ? SoxDecode(dir, source) : FfmpegDecode(dir, file);
  ASSERT_FALSE(expected.empty());

  TWaveReader reader;
  ASSERT_TRUE(reader.OpenNative(file)) << reader.LastError();
  EXPECT_EQ(reader.FileType(), TWaveReader::ftLibav);
  EXPECT_EQ(reader.FileFormat().rate, c.decodedRate ? c.decodedRate : c.rate);
  EXPECT_EQ(reader.FileFormat().channels, c.channels);
  EXPECT_EQ(reader.FileFormat().bits, 16);
  // The length is known before any sample is read, and it is every sample there is.
  EXPECT_EQ(uint64_t(reader.OutputLength()) * 2 * c.channels, expected.size());
  const std::vector<uint8_t> got = ReadAll(reader);
  EXPECT_FALSE(reader.ReadFailed());
  ASSERT_EQ(got.size(), expected.size());
  EXPECT_TRUE(got == expected) << "max difference " << MaxDifference(AsSamples(got), AsSamples(expected));
  // The lossless codecs' containers state their length; the others are counted by decoding.
  EXPECT_EQ(reader.FileLibav()->lengthStated, c.lossless && c.stated && std::string(c.name).find(".oga") == std::string::npos &&
                                                  std::string(c.name).find(".mka") == std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(EveryContainer, LibavContainers, ::testing::ValuesIn(kContainers),
                         [](const ::testing::TestParamInfo<ContainerCase>& param) {
                           std::string name = param.param.name;
                           for (char& ch : name)
                             if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return name;
                         });

// Widths other than 16 bits and more than two channels reach the program as the WAV reader gives them:
// the same source as a WAV file and as FLAC or WavPack reads the same, frame for frame.
TEST(LibavReader, WidthsAndChannelsReadAsTheSameWavDoes) {
  rztest::TempDir dir;
  struct Case {
    const char* wav;     // sox's options for the source
    const char* name;
    const char* ffmpeg;
    uint16_t bits;       // delivered
  };
  const Case cases[] = {
      {"-r 44100 -c 2 -b 24", "s24.flac", "-c:a flac", 16},
      {"-r 22050 -c 1 -b 24", "s24.wv", "-c:a wavpack", 16},
      {"-r 48000 -c 2 -b 32", "s32.wv", "-c:a wavpack", 16},
      {"-r 16000 -c 1 -e floating-point -b 32", "float.wv", "-c:a wavpack", 16},
      {"-r 44100 -c 6 -b 16", "six.flac", "-c:a flac", 16},
      {"-r 96000 -c 2 -b 24", "s24.m4a", "-c:a alac", 16},
      // Matroska holds PCM of every width as it is, and the decoder gives it as stored.
      {"-r 8000 -c 1 -e unsigned -b 8", "u8.mka", "-c:a pcm_u8", 8},
      {"-r 11025 -c 2 -b 24", "s24.mka", "-c:a pcm_s24le", 16},
      {"-r 32000 -c 1 -b 32", "s32.mka", "-c:a pcm_s32le", 16},
      {"-r 44100 -c 2 -e floating-point -b 32", "f32.mka", "-c:a pcm_f32le", 16},
      {"-r 22050 -c 1 -e floating-point -b 64", "f64.mka", "-c:a pcm_f64le", 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string wav = dir / "source.wav", file = dir / c.name;
    MustRun(std::string("sox -D -n ") + c.wav + " " + ShellQuote(wav) +
            " synth 0.3 sine 80-3000 synth 0.3 whitenoise mix vol 0.9");
    MustRun("ffmpeg -v error -y -i " + ShellQuote(wav) + " " + c.ffmpeg + " " + ShellQuote(file));
    TWaveReader fromWav, fromFile;
    ASSERT_TRUE(fromWav.OpenNative(wav)) << fromWav.LastError();
    ASSERT_TRUE(fromFile.OpenNative(file)) << fromFile.LastError();
    EXPECT_EQ(fromFile.FileFormat().bits, c.bits);
    EXPECT_EQ(fromFile.FileFormat().channels, fromWav.FileFormat().channels);
    EXPECT_EQ(fromFile.FileFormat().rate, fromWav.FileFormat().rate);
    const std::vector<uint8_t> a = ReadAll(fromWav), b = ReadAll(fromFile);
    ASSERT_FALSE(a.empty());
    EXPECT_TRUE(a == b) << a.size() << " bytes from the WAV file, " << b.size() << " from " << c.name;
    // In mono the reader folds the frames itself (every channel, and a whole rate ratio): the same samples
    // the conversion gives the WAV file, at the analysis rate, half the file's rate, and in 8 bits.
    const uint32_t rate = fromWav.FileFormat().rate;
    for (const auto& [outRate, outBits] : {std::pair<uint32_t, uint16_t>{22050, 16}, {rate / 2, 16}, {22050, 8}, {rate, 16}}) {
      SCOPED_TRACE(std::to_string(outRate) + " Hz mono, " + std::to_string(outBits) + " bits");
      ASSERT_TRUE(fromWav.Open(wav, outRate, 1, outBits)) << fromWav.LastError();
      ASSERT_TRUE(fromFile.Open(file, outRate, 1, outBits)) << fromFile.LastError();
      EXPECT_EQ(fromFile.OutputLength(), fromWav.OutputLength());
      const std::vector<uint8_t> wavMono = ReadAll(fromWav), fileMono = ReadAll(fromFile);
      ASSERT_FALSE(wavMono.empty());
      EXPECT_TRUE(wavMono == fileMono) << wavMono.size() << " bytes from the WAV file, " << fileMono.size();
      // And after seeks, back and forth, inside the mono frames.
      const uint32_t length = fromWav.OutputLength(), block = outBits / 8;
      std::vector<uint8_t> piece(size_t(700) * block);
      for (const uint32_t target : {length / 2, length / 5, length - 3, 7u}) {
        ASSERT_TRUE(fromFile.Seek(target));
        const uint32_t n = fromFile.Read(piece.data(), 700);
        ASSERT_EQ(n, std::min<uint32_t>(700, length - target));
        EXPECT_TRUE(std::equal(piece.begin(), piece.begin() + size_t(n) * block, wavMono.begin() + size_t(target) * block))
            << target;
      }
    }
  }
}

// A WAV file of 64-bit sizes (RF64, as ffmpeg and recorders write one past 4 GB, and BW64, its broadcast
// twin) is named .wav like any: it reads as the same RIFF file does, and a cut one is refused as damaged.
TEST(LibavReader, AWavFileOfSixtyFourBitSizesReadsAsTheSameRiffFileDoes) {
  rztest::TempDir dir;
  for (const char* sox : {"-r 48000 -c 2 -b 16", "-r 44100 -c 1 -b 24", "-r 48000 -c 2 -e unsigned -b 8"}) {
    SCOPED_TRACE(sox);
    const std::string riff = dir / "riff.wav", rf64 = dir / "rf64.wav", bw64 = dir / "bw64.wav";
    MustRun(std::string("sox -D -n ") + sox + " " + ShellQuote(riff) + " synth 0.4 sine 80-3000 synth 0.4 whitenoise mix vol 0.9");
    MustRun("ffmpeg -v error -y -i " + ShellQuote(riff) + " -c:a copy -rf64 always " + ShellQuote(rf64));
    std::vector<uint8_t> bytes = rztest::ReadFileBytes(rf64);
    ASSERT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "RF64");
    std::copy_n("BW64", 4, bytes.begin());
    rztest::WriteFileBytes(bw64, bytes);
    TWaveReader fromRiff;
    ASSERT_TRUE(fromRiff.OpenNative(riff)) << fromRiff.LastError();
    EXPECT_EQ(fromRiff.FileType(), TWaveReader::ftWAV);
    const std::vector<uint8_t> expected = ReadAll(fromRiff);
    ASSERT_FALSE(expected.empty());
    for (const std::string& file : {rf64, bw64}) {
      SCOPED_TRACE(file);
      TWaveReader reader;
      ASSERT_TRUE(reader.OpenNative(file)) << reader.ShownError();
      EXPECT_EQ(reader.FileFormat().rate, fromRiff.FileFormat().rate);
      EXPECT_EQ(reader.FileFormat().channels, fromRiff.FileFormat().channels);
      EXPECT_EQ(reader.OutputLength(), fromRiff.OutputLength());
      EXPECT_TRUE(ReadAll(reader) == expected);
    }
    // Cut inside its first chunks: damaged, with the libraries' reason under the file's name.
    bytes.resize(40);
    rztest::WriteFileBytes(bw64, bytes);
    TWaveReader cut;
    EXPECT_FALSE(cut.Identify(bw64));
    EXPECT_EQ(cut.ShownError().rfind(TWaveReader::LibavRefusalText(bw64, ""), 0), 0u) << cut.ShownError();
  }
}

// Seeks land on the exact frame: after each, the reader gives what a whole read gave from there, in the
// file's own format and converted to the analysis format. Backward, a little and far forward, the start,
// the last frame and past the end.
TEST(LibavReader, SeeksLandOnTheExactFrame) {
  rztest::TempDir dir;
  const std::string source = dir / "source.wav";
  MakeSignalWav(source, 44100, 2, 24.0);
  const char* const files[][2] = {{"x.flac", "-c:a flac"},       {"x.ogg", "-c:a libvorbis"}, {"x.opus", "-c:a libopus"},
                                  {"x.m4a", "-c:a aac"},         {"x.mka", "-c:a libvorbis"}, {"x.wv", "-c:a wavpack"},
                                  {"alac.m4a", "-c:a alac"},     {"x.wma", "-c:a wmav2"},     {"x.ac3", "-c:a ac3"},
                                  {"flac.oga", "-c:a flac"},     {"x.tta", "-c:a tta"}};
  // One ffmpeg writes them all: each output's options go before its name.
  std::string encode = "ffmpeg -v error -y -i " + ShellQuote(source);
  for (const auto& f : files) encode += std::string(" ") + f[1] + " " + ShellQuote(dir / f[0]);
  MustRun(encode);
  for (const auto& f : files) {
    SCOPED_TRACE(f[0]);
    const std::string file = dir / f[0];
    for (const bool analysis : {false, true}) {
      SCOPED_TRACE(analysis ? "22050 Hz mono" : "own format");
      TWaveReader whole, sought;
      auto open = [&](TWaveReader& r) { return analysis ? r.Open(file, 22050, 1, 16) : r.OpenNative(file); };
      ASSERT_TRUE(open(whole)) << whole.LastError();
      ASSERT_TRUE(open(sought));
      const std::vector<uint8_t> all = ReadAll(whole);
      const uint32_t block = whole.OutputFormat().blockAlign, length = whole.OutputLength();
      ASSERT_EQ(all.size(), size_t(length) * block);
      const uint32_t rate = whole.OutputFormat().rate;
      std::mt19937 random(7);
      std::vector<uint32_t> targets = {length / 2, length / 3, length / 2 + 100, length - 1, 0, rate * 20,
                                       rate / 4, length / 2 + rate * 8, rate * 3, 1};
      for (int i = 0; i < 6; ++i) targets.push_back(random() % length);
      std::vector<uint8_t> buffer(size_t(4000) * block);
      for (const uint32_t target : targets) {
        SCOPED_TRACE(target);
        ASSERT_TRUE(sought.Seek(target));
        const uint32_t n = sought.Read(buffer.data(), 4000);
        ASSERT_EQ(n, std::min<uint32_t>(4000, length - target));
        EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + size_t(n) * block, all.begin() + size_t(target) * block));
      }
      EXPECT_EQ(sought.Seek(length + 10), false);
    }
  }
}

// A picture before the audio, two Ogg streams one after the other, damaged packets near the start and a
// file cut short: each gives what ffmpeg gives.
TEST(LibavReader, PicturesChainsDamageAndCutsGiveWhatIsThere) {
  rztest::TempDir dir;
  const std::string source = dir / "source.wav", second = dir / "second.wav", cover = dir / "cover.png";
  MakeSignalWav(source, 44100, 2, 2.0);
  MustRun("sox -D -n -r 22050 -c 1 -b 16 " + ShellQuote(second) + " synth 1.3 sine 300 vol 0.5");
  MustRun("ffmpeg -v error -y -f lavfi -i testsrc=s=64x64:d=1 -frames:v 1 " + ShellQuote(cover));
  // One ffmpeg run writes every file made from one input: each output's options go before its name.
  auto ffmpeg = [&](const std::string& in, const std::vector<std::pair<std::string, std::string>>& outputs) {
    std::string command = "ffmpeg -v error -y -i " + ShellQuote(in);
    for (const auto& [options, out] : outputs) command += " " + options + " " + ShellQuote(dir / out);
    MustRun(command);
  };
  auto cat = [&](const std::string& a, const std::string& b, const std::string& out) {
    MustRun("cat " + ShellQuote(dir / a) + " " + ShellQuote(dir / b) + " > " + ShellQuote(dir / out));
  };
  // Damage 400 bytes a fifth into the file, and cut a file at three fifths.
  auto damage = [&](const std::string& in, const std::string& out, bool cut) {
    std::vector<uint8_t> bytes = rztest::ReadFileBytes(dir / in);
    if (cut) {
      bytes.resize(bytes.size() * 3 / 5);
    } else {
      for (size_t i = bytes.size() / 5; i < bytes.size() / 5 + 400; ++i) bytes[i] = uint8_t(bytes[i] * 7 + 13);
    }
    rztest::WriteFileBytes(dir / out, bytes);
  };
  MustRun("ffmpeg -v error -y -i " + ShellQuote(source) + " -i " + ShellQuote(cover) +
          " -map 1 -map 0 -c:a flac -c:v png -disposition:v attached_pic " + ShellQuote(dir / "cover.flac") +
          " -map 1 -map 0 -c:a alac -c:v png -disposition:v attached_pic " + ShellQuote(dir / "cover.m4a"));
  const char* const exts[] = {"flac", "ogg", "opus", "m4a", "wv", "mka", "wma", "ac3", "aac"};
  std::vector<std::pair<std::string, std::string>> fromSource;
  for (const char* ext : exts) {
    const std::string codec = std::string(ext) == "ogg" || std::string(ext) == "mka" ? "-c:a libvorbis"
                              : std::string(ext) == "m4a"                            ? "-c:a aac"
                                                                                     : "";
    fromSource.emplace_back(codec, std::string("a.") + ext);
  }
  fromSource.emplace_back("-c:a flac", "c.oga");
  fromSource.emplace_back("-c:a libvorbis -t 0.7", "a2.ogg");
  fromSource.emplace_back("-c:a flac -t 0.9", "c2.oga");
  ffmpeg(source, fromSource);
  ffmpeg(second, {{"-c:a libvorbis", "b.ogg"}, {"-c:a libopus", "b.opus"}, {"-c:a flac", "d.oga"}});
  for (const char* ext : exts) {
    damage(std::string("a.") + ext, std::string("damaged.") + ext, false);
    damage(std::string("a.") + ext, std::string("cut.") + ext, true);
  }
  cat("a.ogg", "a2.ogg", "chained.ogg");
  cat("a.opus", "b.opus", "chained.opus");
  cat("c.oga", "c2.oga", "chained.oga");
  // A stream of another rate and channel count after the first (22,050 Hz mono after 44,100 Hz stereo, and
  // the first again after it): converted to the first one's format, as ffmpeg converts it, instead of the
  // sound ending where it begins. The first stream gives its samples exactly, the second its tone (300 Hz
  // for 1.3 s, on both channels), the third the first's samples again; the length is ffmpeg's within the
  // rate conversion's edges.
  cat("a.ogg", "b.ogg", "ab.ogg");
  cat("ab.ogg", "a.ogg", "other-format-chained.ogg");
  cat("c.oga", "d.oga", "cd.oga");
  cat("cd.oga", "c.oga", "other-format-chained.oga");
  for (const auto& [chained, first] : {std::pair{"other-format-chained.ogg", "a.ogg"}, {"other-format-chained.oga", "c.oga"}}) {
    SCOPED_TRACE(chained);
    const std::vector<int16_t> head = AsSamples(FfmpegDecode(dir, dir / first));
    const std::vector<int16_t> whole = AsSamples(FfmpegDecode(dir, dir / chained));
    TWaveReader reader;
    ASSERT_TRUE(reader.OpenNative(dir / chained)) << reader.LastError();
    EXPECT_EQ(reader.FileFormat().rate, 44100u);
    EXPECT_EQ(reader.FileFormat().channels, 2u);
    const std::vector<int16_t> got = AsSamples(ReadAll(reader));
    EXPECT_FALSE(reader.ReadFailed());
    EXPECT_EQ(reader.OutputLength() * 2, got.size());
    ASSERT_NEAR(double(got.size()), double(whole.size()), 2.0 * 64);
    ASSERT_GT(got.size(), 2 * head.size() + 2 * 44100);
    EXPECT_TRUE(std::equal(head.begin(), head.end(), got.begin()));
    // The tone in the middle: 2 x 300 zero crossings a second on each channel, the channels alike.
    const size_t from = head.size() + 2 * 4410, to = head.size() + 2 * 44100 * 12 / 10;
    int crossings = 0;
    for (size_t i = from + 2; i < to; i += 2) {
      crossings += (got[i] >= 0) != (got[i - 2] >= 0);
      ASSERT_EQ(got[i], got[i + 1]) << i;
    }
    EXPECT_NEAR(crossings, 2 * 300 * 1.1, 6);
    // The third stream, of the first's format again, gives what the first gave, to the last sample.
    const size_t third = got.size() - head.size();
    EXPECT_TRUE(std::equal(head.begin(), head.end(), got.begin() + long(third)));
  }

  // A FLAC file whose first 4 KiB are lost (its stream information among them): its name says what it
  // is, and ffmpeg recovers every frame after them.
  {
    std::vector<uint8_t> bytes = rztest::ReadFileBytes(dir / "a.flac");
    std::fill(bytes.begin(), bytes.begin() + 4096, uint8_t(0));
    rztest::WriteFileBytes(dir / "zeroed.flac", bytes);
  }
  std::vector<std::string> names = {"cover.flac", "cover.m4a", "chained.ogg", "chained.opus", "chained.oga", "zeroed.flac"};
  for (const char* ext : {"flac", "ogg", "opus", "m4a", "wv", "mka", "wma", "ac3", "aac"}) {
    names.push_back(std::string("damaged.") + ext);
    names.push_back(std::string("cut.") + ext);
  }
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const std::string path = dir / name;
    const std::vector<uint8_t> expected = FfmpegDecode(dir, path);
    TWaveReader reader;
    if (expected.empty()) {  // ffmpeg finds no sample: the reader refuses the file, with a reason
      EXPECT_FALSE(reader.OpenNative(path));
      EXPECT_EQ(reader.LastError().rfind(TWaveReader::LibavRefusalText(path, ""), 0), 0u) << reader.LastError();
      continue;
    }
    ASSERT_TRUE(reader.OpenNative(path)) << reader.LastError();
    // ffmpeg mixes nothing: the first stream's channel count is kept for the rest.
    const std::vector<uint8_t> got = ReadAll(reader);
    EXPECT_FALSE(reader.ReadFailed());
    EXPECT_EQ(got.size(), expected.size());
    EXPECT_TRUE(got == expected) << "max difference " << MaxDifference(AsSamples(got), AsSamples(expected));
  }
}

// A chained Ogg file whose later part is of another codec (Opus after Vorbis, Vorbis after FLAC), where
// ffmpeg's demuxer stops: every part is read, a later one of another rate converted to the first one's.
// The FLAC part gives its source's samples, a Vorbis part what ffmpeg decodes of it alone, the Opus part
// its tone; seeks into the later part and back land where the whole read has those samples; rz-decode
// writes the whole file.
TEST(LibavReader, ChainedOggPartsOfAnotherCodecAreReadToo) {
  rztest::TempDir dir;
  const std::string source = dir / "source.wav", tone = dir / "tone.wav";
  MakeSignalWav(source, 44100, 2, 4.2);
  MustRun("sox -D -n -r 48000 -c 2 -b 16 " + ShellQuote(tone) + " synth 0.8 sine 300 vol 0.5");
  auto ffmpeg = [&](const std::string& in, const std::string& options, const std::string& out) {
    MustRun("ffmpeg -v error -y -i " + ShellQuote(in) + " " + options + " " + ShellQuote(dir / out));
  };
  ffmpeg(source, "-c:a flac", "part.oga");
  ffmpeg(source, "-c:a libvorbis -ss 1 -t 1.6", "part.ogg");
  ffmpeg(tone, "-c:a libopus", "part.opus");
  MustRun("cd " + ShellQuote(dir.path()) + " && cat part.oga part.ogg > flac-vorbis.oga && cat part.ogg part.opus part.ogg > vorbis-opus-vorbis.ogg");
  const std::vector<uint8_t> flac = SoxDecode(dir, source), vorbis = FfmpegDecode(dir, dir / "part.ogg");
  ASSERT_FALSE(vorbis.empty());

  {
    SCOPED_TRACE("FLAC, then Vorbis");
    const std::string file = dir / "flac-vorbis.oga";
    std::vector<uint8_t> expected = flac;
    expected.insert(expected.end(), vorbis.begin(), vorbis.end());
    TWaveReader whole, sought;
    ASSERT_TRUE(whole.OpenNative(file)) << whole.LastError();
    ASSERT_TRUE(sought.OpenNative(file));
    EXPECT_EQ(uint64_t(whole.OutputLength()) * 4, expected.size());
    const std::vector<uint8_t> all = ReadAll(whole);
    EXPECT_FALSE(whole.ReadFailed());
    ASSERT_EQ(all.size(), expected.size());
    EXPECT_TRUE(all == expected) << "max difference " << MaxDifference(AsSamples(all), AsSamples(expected));
    // Into the Vorbis part from behind (through the FLAC part's index), back into the FLAC part, and on.
    const uint32_t length = whole.OutputLength(), flacEnd = uint32_t(flac.size() / 4);
    std::vector<uint8_t> buffer(size_t(3000) * 4);
    for (const uint32_t target : {length - 5000, flacEnd + 20000, flacEnd - 1000, uint32_t(200000), flacEnd + 5, length - 1}) {
      SCOPED_TRACE(target);
      ASSERT_TRUE(sought.Seek(target));
      const uint32_t n = sought.Read(buffer.data(), 3000);
      ASSERT_EQ(n, std::min<uint32_t>(3000, length - target));
      EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + size_t(n) * 4, all.begin() + size_t(target) * 4));
    }
  }
  {
    SCOPED_TRACE("Vorbis, then Opus at 48000 Hz, then Vorbis again");
    const std::string file = dir / "vorbis-opus-vorbis.ogg";
    TWaveReader reader;
    ASSERT_TRUE(reader.OpenNative(file)) << reader.LastError();
    EXPECT_EQ(reader.FileFormat().rate, 44100u);
    const std::vector<int16_t> head = AsSamples(vorbis), got = AsSamples(ReadAll(reader));
    EXPECT_FALSE(reader.ReadFailed());
    EXPECT_EQ(size_t(reader.OutputLength()) * 2, got.size());
    // 1.6 + 0.8 + 1.6 s, within the rate conversion's edges and Opus's pre-skip.
    ASSERT_NEAR(double(got.size()) / 2, 2 * head.size() / 2 + 0.8 * 44100, 0.01 * 44100);
    EXPECT_TRUE(std::equal(head.begin(), head.end(), got.begin()));
    EXPECT_TRUE(std::equal(head.begin(), head.end(), got.end() - long(head.size())));
    size_t crossings = 0;
    const size_t from = head.size() + 2 * 4410, to = got.size() - head.size() - 2 * 4410;
    for (size_t i = from + 2; i < to; i += 2) crossings += (got[i] >= 0) != (got[i - 2] >= 0);
    EXPECT_NEAR(double(crossings), 2 * 300 * double(to - from) / 2 / 44100, 4);

    const rztest::RunResult decoded = rztest::Run(ShellQuote(rztest::ToolPath("rz-decode")) + " " + ShellQuote(file) +
                                                  " " + ShellQuote(dir / "out.wav") + " 2>&1");
    ASSERT_EQ(decoded.status, 0) << decoded.output;
    EXPECT_EQ(rztest::Run("soxi -s " + ShellQuote(dir / "out.wav")).output, std::to_string(got.size() / 2) + "\n");
  }
}

// A file of these extensions that holds no decodable audio is a damaged audio file, with the libraries'
// reason on a second line: never an unknown type, and no hang.
TEST(LibavReader, FilesWithoutAudioAreRefusedWithTheLibrariesReason) {
  rztest::TempDir dir;
  MustRun("ffmpeg -v error -y -f lavfi -i testsrc=s=32x32:d=0.2 -c:v libvpx " + ShellQuote(dir / "video.webm"));
  MustRun("ffmpeg -v error -y -f lavfi -i testsrc=s=32x32:d=0.2 -c:v mpeg4 " + ShellQuote(dir / "video.mp4"));
  rztest::WriteFileText(dir / "empty.ogg", "");
  rztest::WriteFileText(dir / "text.flac", "This is not a FLAC file at all, only some words.\n");
  std::vector<uint8_t> noise(5000);
  std::mt19937 random(3);
  for (uint8_t& b : noise) b = uint8_t(random());
  rztest::WriteFileBytes(dir / "noise.m4a", noise);
  rztest::WriteFileBytes(dir / "noise.ape", noise);
  // A FLAC file whose header is all there is.
  MakeSignalWav(dir / "s.wav", 8000, 1, 0.1);
  MustRun("ffmpeg -v error -y -i " + ShellQuote(dir / "s.wav") + " -c:a flac " + ShellQuote(dir / "s.flac"));
  std::vector<uint8_t> header = rztest::ReadFileBytes(dir / "s.flac");
  header.resize(42);
  rztest::WriteFileBytes(dir / "header.flac", header);
  // The reasons ffprobe gives for these files ("Stream not found", "End of file", "Invalid data found when
  // processing input"), in the user's language, but for the text, which ffprobe reads as a teletype capture
  // without an audio stream: not a container the reader takes.
  const struct {
    const char* name;
    const char* reason;
  } cases[] = {
      {"video.webm", "В файле нет звуковой дорожки"},
      {"video.mp4", "В файле нет звуковой дорожки"},
      {"empty.ogg", "Файл кончается раньше, чем его данные"},
      {"text.flac", "Данные файла не читаются: файл повреждён или не того формата"},
      {"noise.m4a", "Данные файла не читаются: файл повреждён или не того формата"},
      {"noise.ape", "Данные файла не читаются: файл повреждён или не того формата"},
      {"header.flac", "Данные файла не читаются: файл повреждён или не того формата"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir / c.name;
    TWaveReader reader;
    EXPECT_FALSE(reader.Identify(path));
    EXPECT_EQ(reader.LastError(), "Испорченный аудио-файл. <" + path + ">\n" + c.reason);
    EXPECT_EQ(reader.LastError(), TWaveReader::LibavRefusalText(path, c.reason));
  }
  TWaveReader reader;
  EXPECT_FALSE(reader.Identify(dir / "missing.flac"));
  EXPECT_EQ(reader.LastError(), TWaveReader::ErrorText(TWaveReader::reOpenFailed));
}

// A file cut inside its container's header (a download or a copy that stopped) is said to be cut short, in
// words a user reads, not with the library's "Input/output error" or "End of file". (A header that is whole
// but holds no sound keeps its reason: FilesWithoutAudioAreRefusedWithTheLibrariesReason.)
TEST(LibavReader, AFileCutInsideItsHeaderIsSaidToBeCutShort) {
  rztest::TempDir dir;
  MakeSignalWav(dir / "s.wav", 44100, 2, 1.0);
  const struct {
    const char* ext;
    const char* codec;
  } formats[] = {{"flac", "-c:a flac"}, {"ogg", "-c:a libvorbis"}, {"opus", "-c:a libopus"}, {"mka", "-c:a libvorbis"}};
  for (const auto& f : formats) {
    const std::string whole = dir / (std::string("whole.") + f.ext);
    MustRun("ffmpeg -v error -y -i " + ShellQuote(dir / "s.wav") + " " + f.codec + " " + ShellQuote(whole));
    const std::vector<uint8_t> bytes = rztest::ReadFileBytes(whole);
    for (size_t keep : {size_t(50), size_t(200), size_t(2000)}) {
      const std::string path = dir / ("cut" + std::to_string(keep) + "." + f.ext);
      SCOPED_TRACE(path);
      ASSERT_LT(keep, bytes.size());
      rztest::WriteFileBytes(path, std::vector<uint8_t>(bytes.begin(), bytes.begin() + long(keep)));
      // ffmpeg finds no sample in it either.
      ASSERT_TRUE(FfmpegDecode(dir, path).empty());
      TWaveReader reader;
      EXPECT_FALSE(reader.Identify(path));
      EXPECT_EQ(reader.LastError(), TWaveReader::LibavRefusalText(path, "Файл обрезан: его конец потерян"));
    }
  }
}

// An MP4 file cut short is refused by the library as missing its index ("moov atom not found": ffmpeg
// writes the index after the sound, so a cut anywhere loses it) or, with the index first, as having no
// stream where the cut falls inside the index: both are said to be cut short. A cut after a whole index
// gives the sound that is there; noise named .m4a keeps its reason (FilesWithoutAudioAreRefusedWithTheLibrariesReason).
TEST(LibavReader, AnMp4FileCutInsideItsBoxesIsSaidToBeCutShort) {
  rztest::TempDir dir;
  MakeSignalWav(dir / "s.wav", 44100, 2, 1.0);
  MustRun("ffmpeg -v error -y -i " + ShellQuote(dir / "s.wav") + " -c:a aac " + ShellQuote(dir / "end.m4a") +
          " -c:a alac " + ShellQuote(dir / "alac.m4a") + " -c:a aac -movflags +faststart " + ShellQuote(dir / "first.m4a"));
  const struct {
    const char* name;
    double keep;  // the share of the file kept, or bytes when 1 or more
  } cases[] = {{"end.m4a", 20},    {"end.m4a", 50},    {"end.m4a", 200},  {"end.m4a", 2000}, {"end.m4a", 0.6},
               {"end.m4a", 0.3},   {"alac.m4a", 200},  {"alac.m4a", 0.6}, {"first.m4a", 50}, {"first.m4a", 200}};
  for (const auto& c : cases) {
    const std::vector<uint8_t> bytes = rztest::ReadFileBytes(dir / c.name);
    const size_t keep = c.keep >= 1 ? size_t(c.keep) : size_t(double(bytes.size()) * c.keep);
    const std::string path = dir / ("cut" + std::to_string(keep) + "-" + c.name);
    SCOPED_TRACE(path);
    ASSERT_LT(keep, bytes.size());
    rztest::WriteFileBytes(path, std::vector<uint8_t>(bytes.begin(), bytes.begin() + long(keep)));
    ASSERT_TRUE(FfmpegDecode(dir, path).empty());  // ffmpeg finds no sample in it either
    TWaveReader reader;
    EXPECT_FALSE(reader.Identify(path));
    EXPECT_EQ(reader.LastError(), TWaveReader::LibavRefusalText(path, "Файл обрезан: его конец потерян"));
  }
  // The whole files are read as ffmpeg reads them.
  for (const char* name : {"end.m4a", "alac.m4a", "first.m4a"}) {
    SCOPED_TRACE(name);
    TWaveReader reader;
    ASSERT_TRUE(reader.OpenNative(dir / name)) << reader.LastError();
    EXPECT_EQ(ReadAll(reader), FfmpegDecode(dir, dir / name));
  }
}

// The length of a stream its container does not state is counted once by decoding: the count reports its
// progress, can be stopped, and is remembered for the unchanged file.
TEST(LibavReader, ALengthCountedByDecodingReportsProgressStopsAndIsRemembered) {
  rztest::TempDir dir;
  const std::string source = dir / "source.wav", file = dir / "long.ogg";
  MakeSignalWav(source, 44100, 2, 40.0);
  MustRun("ffmpeg -v error -y -i " + ShellQuote(source) + " -c:a libvorbis " + ShellQuote(file));
  {
    TWaveReader reader;
    std::vector<int> seen;
    reader.SetCountProgress([&](int percent) {
      seen.push_back(percent);
      return percent < 50;
    });
    EXPECT_FALSE(reader.Identify(file));
    EXPECT_EQ(reader.LastError(), TWaveReader::ErrorText(TWaveReader::reOpenFailed));
    ASSERT_FALSE(seen.empty());
    EXPECT_GE(seen.back(), 50);
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
  }
  {
    TWaveReader probe;
    probe.SetCountLength(false);
    ASSERT_TRUE(probe.Identify(file));
    EXPECT_EQ(probe.FileFormat().frames, 0u);
  }
  TWaveReader counted;
  int reports = 0;
  counted.SetCountProgress([&](int) { return ++reports > 0; });
  ASSERT_TRUE(counted.Identify(file));
  EXPECT_GT(reports, 2);
  EXPECT_FALSE(counted.FileLibav()->lengthStated);
  EXPECT_EQ(uint64_t(counted.FileFormat().frames) * 4, FfmpegDecode(dir, file).size());
  TWaveReader again;
  reports = 0;
  again.SetCountProgress([&](int) { return ++reports > 0; });
  ASSERT_TRUE(again.Identify(file));
  EXPECT_EQ(reports, 0);
  EXPECT_TRUE(again.FileLibav()->lengthStated);
  EXPECT_EQ(again.FileFormat().frames, counted.FileFormat().frames);
}

// An hour of FLAC states its length, opens at once, and its last second is found by a seek.
TEST(LibavReader, AnHourOfFlacOpensAtOnceAndSeeksToItsEnd) {
  rztest::TempDir dir;
  const std::string file = dir / "hour.flac";
  MustRun("ffmpeg -v error -y -f lavfi -i sine=frequency=441:sample_rate=8000:duration=3600 -c:a flac " + ShellQuote(file));
  MustRun("ffmpeg -v error -y -ss 3599 -i " + ShellQuote(file) + " -f s16le " + ShellQuote(dir / "tail.raw"));
  const std::vector<uint8_t> tail = rztest::ReadFileBytes(dir / "tail.raw");
  TWaveReader reader;
  ASSERT_TRUE(reader.OpenNative(file)) << reader.LastError();
  ASSERT_EQ(reader.OutputLength(), 3600u * 8000);
  EXPECT_TRUE(reader.FileLibav()->lengthStated);
  ASSERT_EQ(tail.size(), 8000u * 2);
  ASSERT_TRUE(reader.Seek(3599 * 8000));
  std::vector<uint8_t> got(tail.size() + 2);
  EXPECT_EQ(reader.Read(got.data(), 8001), 8000u);
  got.resize(tail.size());
  EXPECT_TRUE(got == tail);
}

// Read through once from the start, a file whose container states no exact length is not counted: its
// length stands open, the samples end where they end (every one of them), and the reading tells how far
// into the file it has come. A stated length stays what it is.
TEST(LibavReader, ReadThroughLeavesAnUnstatedLengthOpen) {
  rztest::TempDir dir;
  const std::string source = dir / "source.wav", ogg = dir / "x.ogg", flac = dir / "x.flac";
  MakeSignalWav(source, 44100, 2, 20.0);
  MustRun("ffmpeg -v error -y -i " + ShellQuote(source) + " -c:a libvorbis " + ShellQuote(ogg));
  MustRun("ffmpeg -v error -y -i " + ShellQuote(source) + " -c:a flac " + ShellQuote(flac));
  TWaveReader reader;
  reader.SetReadThrough(true);
  int reports = 0;
  reader.SetCountProgress([&](int) { return ++reports > 0; });
  ASSERT_TRUE(reader.OpenNative(ogg)) << reader.LastError();
  EXPECT_EQ(reports, 0);
  EXPECT_TRUE(reader.LengthIsOpen());
  EXPECT_EQ(reader.OutputLength(), UINT32_MAX / 4);
  EXPECT_LT(reader.SourcePercent(), 30);  // the container's header and first pages
  std::vector<uint8_t> all, buffer(size_t(65536) * 4);
  std::vector<int> percents;
  for (uint32_t n; (n = reader.Read(buffer.data(), 65536)) > 0;) {
    all.insert(all.end(), buffer.begin(), buffer.begin() + size_t(n) * 4);
    percents.push_back(reader.SourcePercent());
  }
  EXPECT_FALSE(reader.ReadFailed());
  EXPECT_TRUE(all == FfmpegDecode(dir, ogg)) << all.size() << " bytes";
  ASSERT_GT(percents.size(), 5u);
  EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));
  EXPECT_LT(percents.front(), 30);
  EXPECT_EQ(percents.back(), 100);

  TWaveReader stated;
  stated.SetReadThrough(true);
  ASSERT_TRUE(stated.OpenNative(flac));
  EXPECT_FALSE(stated.LengthIsOpen());
  EXPECT_EQ(stated.OutputLength(), 20u * 44100);
  EXPECT_EQ(stated.SourcePercent(), 0);
}

// A stated length is taken only where the samples end: a header claiming 2^36 - 1 samples before 441
// frames, a file cut in half whose header still states the whole, and a header claiming half of what its
// frames hold all last what decodes, whether counted (read in place) or read through once.
TEST(LibavReader, AStatedLengthIsTakenOnlyWhereTheSamplesEnd) {
  rztest::TempDir dir;
  auto forge = [&](const std::string& name, const std::string& arguments) {
    MustRun(std::string(rztest::Python()) + " " + ShellQuote(rztest::SourcePath("tests/audio/forge_flac.py")) + " " +
            ShellQuote(dir / name) + " " + arguments);
  };
  forge("claims-more.flac", "44100 441 4096 " + std::to_string((uint64_t(1) << 36) - 1));
  forge("claims-less.flac", "44100 400 4096 " + std::to_string(200 * 4096));
  forge("true.flac", "44100 400 4096");
  MustRun("sox -D -n -r 44100 -c 1 -b 16 " + ShellQuote(dir / "whole.flac") + " synth 20 sine 440");
  std::vector<uint8_t> whole = rztest::ReadFileBytes(dir / "whole.flac");
  whole.resize(whole.size() / 2);
  rztest::WriteFileBytes(dir / "cut.flac", whole);
  const struct {
    const char* name;
    bool stated;  // the header's length is the true one
  } cases[] = {{"claims-more.flac", false}, {"claims-less.flac", false}, {"cut.flac", false}, {"true.flac", true},
               {"whole.flac", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> expected = FfmpegDecode(dir, dir / c.name);
    ASSERT_FALSE(expected.empty());
    // Read through first: a count is remembered for the file, and a later reader takes it.
    TWaveReader through;
    through.SetReadThrough(true);
    ASSERT_TRUE(through.OpenNative(dir / c.name)) << through.LastError();
    EXPECT_EQ(through.LengthIsOpen(), !c.stated);
    EXPECT_TRUE(ReadAll(through) == expected);
    EXPECT_FALSE(through.ReadFailed());
    TWaveReader counted;
    ASSERT_TRUE(counted.OpenNative(dir / c.name)) << counted.LastError();
    EXPECT_EQ(uint64_t(counted.OutputLength()) * 2, expected.size());
    EXPECT_EQ(counted.FileLibav()->lengthStated, c.stated);
    EXPECT_TRUE(ReadAll(counted) == expected);
  }
}

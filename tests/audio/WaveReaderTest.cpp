// The audio file reader: identification by extension, every file kind read in its own format against an
// outside decoder, the output formats, seeking, the reader's states and each of its error texts.
#include <gtest/gtest.h>

#include <functional>

#include "audio/FileAIF.h"
#include "audio/FileWAV.h"
#include "audio/WaveReader.h"
#include "audio/mpeg/FileMPEG.h"
#include "tests/audio/ReaderCorpus.h"
#include "tests/audio/WholeReads.h"

using namespace readertest;

namespace {

struct NativeCase {
  const char* name;
  std::function<void(const rztest::TempDir&, const std::string&)> make;
  TWaveReader::TFileType type;
  uint32_t rate;
  uint16_t channels;
  uint16_t bits;
  // The outside decoder's samples: sox's for everything but MPEG, mpg123's (one step apart at most) there.
  bool mpeg;
};

void Sox(const rztest::TempDir& dir, const std::string& path, uint32_t rate, int channels, const std::string& options) {
  const std::string source = dir / "signal.wav";
  MakeSignalWav(source, rate, channels, 0.5);
  MustRun("sox -D " + ShellQuote(source) + " " + options + " " + ShellQuote(path));
}

void Twolame(const rztest::TempDir& dir, const std::string& path, uint32_t rate, int channels) {
  const std::string source = dir / "signal.wav";
  MakeSignalWav(source, rate, channels, 0.5);
  MustRun("twolame --quiet -b " + std::string(channels == 1 ? "64 -m m " : "192 ") + ShellQuote(source) + " " +
          ShellQuote(path));
}

}  // namespace

// Each kind opened in its own format delivers exactly what an outside decoder makes of the file.
TEST(WaveReader, EveryKindReadsInItsOwnFormatAsOutsideDecodersDo) {
  using R = TWaveReader;
  const std::vector<NativeCase> cases = {
      {"pcm8.wav", [](auto& d, auto& p) { Sox(d, p, 11025, 1, "-e unsigned -b 8"); }, R::ftWAV, 11025, 1, 8, false},
      {"pcm16.wav", [](auto& d, auto& p) { Sox(d, p, 44100, 2, "-e signed -b 16"); }, R::ftWAV, 44100, 2, 16, false},
      {"ulaw.wav", [](auto& d, auto& p) { Sox(d, p, 8000, 1, "-e u-law"); }, R::ftWAV, 8000, 1, 16, false},
      {"s16.aiff", [](auto& d, auto& p) { Sox(d, p, 22050, 2, "-b 16"); }, R::ftAIF, 22050, 2, 16, false},
      {"s16.AIFC", [](auto& d, auto& p) { Sox(d, p, 32000, 1, "-t aifc -b 16"); }, R::ftAIF, 32000, 1, 16, false},
      {"alaw.au", [](auto& d, auto& p) { Sox(d, p, 8000, 2, "-e a-law"); }, R::ftAIF, 8000, 2, 16, false},
      {"s16.snd", [](auto& d, auto& p) { Sox(d, p, 16000, 1, "-b 16"); }, R::ftAIF, 16000, 1, 16, false},
      {"s8.sf", [](auto& d, auto& p) { Sox(d, p, 22050, 2, "-e signed -b 8"); }, R::ftAIF, 22050, 2, 8, false},
      {"stereo.mp2", [](auto& d, auto& p) { Twolame(d, p, 44100, 2); }, R::ftMPEG, 44100, 2, 16, true},
      {"lsf.mpa", [](auto& d, auto& p) { Twolame(d, p, 22050, 1); }, R::ftMPEG, 22050, 1, 16, true},
  };
  rztest::TempDir dir;
  for (const NativeCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir / c.name;
    c.make(dir, path);
    TWaveReader reader;
    ASSERT_TRUE(reader.OpenNative(path)) << reader.LastError();
    EXPECT_TRUE(reader.LastError().empty());
    EXPECT_EQ(reader.FileType(), c.type);
    EXPECT_EQ(reader.FileFormat().rate, c.rate);
    EXPECT_EQ(reader.FileFormat().channels, c.channels);
    EXPECT_EQ(reader.FileFormat().bits, c.bits);
    EXPECT_EQ(reader.FileFormat().size, rztest::ReadFileBytes(path).size());
    EXPECT_EQ(reader.OutputFormat().rate, c.rate);
    EXPECT_EQ(reader.OutputFormat().blockAlign, c.channels * c.bits / 8);
    EXPECT_EQ(reader.OutputFormat().bytesPerSecond, c.rate * c.channels * c.bits / 8);
    EXPECT_EQ(reader.OutputLength(), reader.FileFormat().frames);
    const std::vector<uint8_t> got = ReadAll(reader);
    EXPECT_EQ(reader.Position(), reader.OutputLength());
    ASSERT_EQ(got.size(), size_t(reader.OutputLength()) * c.channels * c.bits / 8);
    if (c.mpeg) {
      const std::vector<int16_t> expected = Mpg123Decode(dir, path);
      ASSERT_EQ(got.size() / 2, expected.size());
      EXPECT_LE(MaxDifference(AsSamples(got), expected), 1);
    } else {
      EXPECT_EQ(got, SoxDecode(dir, path, c.bits == 8));
    }
  }
}

// MPEG frames in the data chunk of a WAV file (format tag 85) are read by the MPEG decoder; frames below
// 11025 Hz, or none at all, leave the file to a codec.
TEST(WaveReader, MpegInsideWav) {
  rztest::TempDir dir;
  const std::string mp2 = dir / "l2.mp2", wrapped = dir / "wrapped.wav";
  Twolame(dir, mp2, 48000, 2);
  WrapMpegInWav(mp2, wrapped, 2, 48000);
  TWaveReader direct, inWav;
  ASSERT_TRUE(direct.OpenNative(mp2)) << direct.LastError();
  ASSERT_TRUE(inWav.OpenNative(wrapped)) << inWav.LastError();
  EXPECT_EQ(inWav.FileType(), TWaveReader::ftMPEG);
  EXPECT_NE(inWav.FileMPEG(), nullptr);
  EXPECT_EQ(inWav.FileWAV(), nullptr);
  EXPECT_EQ(inWav.FileFormat().rate, 48000u);
  EXPECT_EQ(inWav.FileFormat().frames, direct.FileFormat().frames);
  EXPECT_EQ(ReadAll(inWav), ReadAll(direct));

  // lame writes 8000 Hz as MPEG 2.5: the frames are found, but the decoder does not read that rate.
  const std::string low = dir / "low.mp3", lowWav = dir / "low.wav", source = dir / "s8k.wav";
  MakeSignalWav(source, 8000, 1, 0.5);
  MustRun("lame --quiet -b 16 " + ShellQuote(source) + " " + ShellQuote(low));
  WrapMpegInWav(low, lowWav, 1, 8000);
  TWaveReader lowReader;
  ASSERT_TRUE(lowReader.Identify(lowWav)) << lowReader.LastError();
  EXPECT_EQ(lowReader.FileType(), TWaveReader::ftWAV);
  ASSERT_NE(lowReader.FileWAV(), nullptr);
  EXPECT_EQ(lowReader.FileWAV()->FormatTag(), 85);

  std::vector<uint8_t> junk(3000);
  for (size_t i = 0; i < junk.size(); ++i) junk[i] = uint8_t(i * 7 + 3);
  rztest::WriteFileBytes(dir / "junk.bin", junk);
  WrapMpegInWav(dir / "junk.bin", dir / "junk.wav", 2, 44100);
  TWaveReader junkReader;
  ASSERT_TRUE(junkReader.Identify(dir / "junk.wav")) << junkReader.LastError();
  EXPECT_EQ(junkReader.FileType(), TWaveReader::ftWAV);
}

// One output channel asks the MPEG decoder to mix the channels itself; the chain then reads mono.
TEST(WaveReader, MpegMonoOutputIsTheDecodersMix) {
  rztest::TempDir dir;
  const std::string mp2 = dir / "s.mp2";
  Twolame(dir, mp2, 32000, 2);
  TWaveReader reader;
  ASSERT_TRUE(reader.Open(mp2, 32000, 1, 16)) << reader.LastError();
  EXPECT_EQ(reader.OutputLength(), reader.FileFormat().frames);
  const std::vector<int16_t> got = AsSamples(ReadAll(reader));
  const std::vector<int16_t> expected = Mpg123Decode(dir, mp2, true);
  ASSERT_EQ(got.size(), expected.size());
  EXPECT_LE(MaxDifference(got, expected), 1);
}

// 32-bit output holds the 16-bit samples unchanged; 8-bit output is the unsigned high byte of the same samples.
TEST(WaveReader, OutputWidths) {
  rztest::TempDir dir;
  const std::string path = dir / "w.wav";
  MustRun("sox -D -n -r 11025 -c 2 -b 16 " + ShellQuote(path) + " synth 0.3 sine 440 sine 1000 vol 0.9");
  const std::vector<int16_t> samples = AsSamples(SoxDecode(dir, path));
  TWaveReader reader;
  ASSERT_TRUE(reader.Open(path, 11025, 2, 32)) << reader.LastError();
  EXPECT_EQ(reader.OutputFormat().blockAlign, 8);
  const std::vector<uint8_t> wide = ReadAll(reader);
  ASSERT_EQ(wide.size(), samples.size() * 4);
  for (size_t i = 0; i < samples.size(); ++i) {
    int32_t v;
    std::memcpy(&v, wide.data() + 4 * i, 4);
    ASSERT_EQ(v, samples[i]) << "sample " << i;
  }
  reader.CloseStream();
  ASSERT_TRUE(reader.OpenStream(11025, 2, 8)) << reader.LastError();
  const std::vector<uint8_t> narrow = ReadAll(reader), soxNarrow = SoxDecode(dir, path, true);
  ASSERT_EQ(narrow.size(), samples.size());
  ASSERT_EQ(soxNarrow.size(), samples.size());
  // The chain drops the low byte where sox rounds it.
  for (size_t i = 0; i < samples.size(); ++i) ASSERT_LE(std::abs(narrow[i] - soxNarrow[i]), 1) << "sample " << i;
}

TEST(WaveReader, ExtensionsAreTheTextAfterTheLastDotWithoutRegardToCase) {
  rztest::TempDir dir;
  const std::string mp2 = dir / "song.mp2";
  Twolame(dir, mp2, 44100, 1);
  const std::string wav = dir / "tone.wav";
  MustRun("sox -n -r 8000 -c 1 -b 16 " + ShellQuote(wav) + " synth 0.1 sine 440");
  MustRun("mkdir -p " + ShellQuote(dir / "music.old"));
  for (const char* name : {"Song.Mp2", "song.MP2", "SONG.mpa", "song.Mp1", "song.mpp", "song.mp3"}) {
    MustRun("cp " + ShellQuote(mp2) + " " + ShellQuote(dir / name));
    TWaveReader reader;
    EXPECT_TRUE(reader.Identify(dir / name)) << name << ": " << reader.LastError();
    EXPECT_EQ(reader.FileType(), TWaveReader::ftMPEG) << name;
  }
  for (const char* name : {"archive.tar.wav", "LOUD.WAV", "mixed.Wav"}) {
    MustRun("cp " + ShellQuote(wav) + " " + ShellQuote(dir / name));
    TWaveReader reader;
    EXPECT_TRUE(reader.Identify(dir / name)) << name << ": " << reader.LastError();
    EXPECT_EQ(reader.FileType(), TWaveReader::ftWAV) << name;
  }
  // A WAV file under a name that is not an audio extension, or where the last dot lies in a folder name.
  for (const char* name : {"tone.wav.txt", "music.old/track", "trailing.", "noextension"}) {
    MustRun("cp " + ShellQuote(wav) + " " + ShellQuote(dir / name));
    TWaveReader reader;
    EXPECT_FALSE(reader.Identify(dir / name)) << name;
    EXPECT_EQ(reader.LastError(), TWaveReader::ErrorText(TWaveReader::reUnknownExtension)) << name;
    EXPECT_FALSE(reader.IsIdentified());
    EXPECT_EQ(reader.FileType(), TWaveReader::ftNone);
  }
}

// A seek to the current position answers the last result; after a failed seek nothing is read until a
// seek succeeds; reads after a seek continue from that frame.
TEST(WaveReader, Seeking) {
  rztest::TempDir dir;
  const std::string path = dir / "seek.aiff";
  MustRun("sox -D -n -r 8000 -c 2 -b 16 " + ShellQuote(path) + " synth 1 whitenoise");
  TWaveReader reader;
  ASSERT_TRUE(reader.OpenNative(path));
  const std::vector<uint8_t> all = ReadAll(reader);
  ASSERT_EQ(all.size(), 8000u * 4);
  uint8_t buffer[400];
  for (uint32_t at : {5000u, 17u, 7999u, 0u, 4000u}) {
    ASSERT_TRUE(reader.Seek(at));
    EXPECT_EQ(reader.Position(), at);
    const uint32_t n = reader.Read(buffer, 100);
    ASSERT_EQ(n, std::min(100u, 8000 - at));
    EXPECT_TRUE(std::equal(buffer, buffer + n * 4, all.begin() + at * 4)) << at;
    EXPECT_EQ(reader.Position(), at + n);
  }
  EXPECT_TRUE(reader.Seek(8000));  // exactly the end
  EXPECT_EQ(reader.Read(buffer, 100), 0u);
  EXPECT_FALSE(reader.Seek(9000));
  EXPECT_EQ(reader.Position(), 9000u);
  EXPECT_FALSE(reader.LastSeekResult());
  EXPECT_FALSE(reader.Seek(9000));  // the same position: the last answer
  EXPECT_EQ(reader.Read(buffer, 100), 0u);
  ASSERT_TRUE(reader.Seek(10));
  ASSERT_EQ(reader.Read(buffer, 100), 100u);
  EXPECT_TRUE(std::equal(buffer, buffer + 400, all.begin() + 40));
}

// Identified -> open -> identified -> empty, and what each step keeps.
TEST(WaveReader, States) {
  rztest::TempDir dir;
  const std::string a = dir / "a.wav", b = dir / "b.au";
  MustRun("sox -n -r 8000 -c 1 -b 16 " + ShellQuote(a) + " synth 0.25 sine 440");
  MustRun("sox -n -r 16000 -c 2 -b 16 " + ShellQuote(b) + " synth 0.5 sine 440");
  TWaveReader reader;
  EXPECT_FALSE(reader.IsIdentified());
  EXPECT_EQ(reader.Read(nullptr, 10), 0u);
  EXPECT_FALSE(reader.Seek(0));
  ASSERT_TRUE(reader.Identify(a));
  EXPECT_FALSE(reader.IsStreamOpen());
  EXPECT_EQ(reader.FileFormat().frames, 2000u);

  // A second file is refused and the first stays.
  EXPECT_FALSE(reader.Identify(b));
  EXPECT_EQ(reader.LastError(), TWaveReader::ErrorText(TWaveReader::reAlreadyIdentified));
  EXPECT_EQ(reader.FileType(), TWaveReader::ftWAV);
  EXPECT_EQ(reader.FileFormat().rate, 8000u);

  ASSERT_TRUE(reader.OpenStream(4000, 1, 16));
  EXPECT_TRUE(reader.LastError().empty());
  EXPECT_EQ(reader.OutputLength(), 1000u);
  reader.CloseStream();
  EXPECT_TRUE(reader.IsIdentified());
  EXPECT_FALSE(reader.IsStreamOpen());
  EXPECT_EQ(reader.OutputLength(), 0u);
  EXPECT_EQ(reader.OutputFormat().rate, 0u);
  EXPECT_EQ(reader.Read(nullptr, 10), 0u);
  ASSERT_TRUE(reader.OpenStreamNative());
  EXPECT_EQ(reader.OutputLength(), 2000u);

  // Open and OpenNative start over from any state.
  ASSERT_TRUE(reader.Open(b, 8000, 1, 8));
  EXPECT_EQ(reader.FileType(), TWaveReader::ftAIF);
  EXPECT_EQ(reader.OutputLength(), 4000u);
  ASSERT_TRUE(reader.OpenNative(a));
  EXPECT_EQ(reader.FileType(), TWaveReader::ftWAV);

  // A failure is kept as the last error through Close; a success clears it.
  EXPECT_FALSE(reader.OpenStream(0, 1, 16));
  EXPECT_FALSE(reader.IsStreamOpen());
  EXPECT_TRUE(reader.IsIdentified());
  reader.Close();
  EXPECT_EQ(reader.LastError(), TWaveReader::ErrorText(TWaveReader::reBadRate));
  EXPECT_FALSE(reader.IsIdentified());
  EXPECT_EQ(reader.FileType(), TWaveReader::ftNone);
  EXPECT_EQ(reader.FileFormat().frames, 0u);
  EXPECT_EQ(reader.FileWAV(), nullptr);
  ASSERT_TRUE(reader.Identify(b));
  EXPECT_TRUE(reader.LastError().empty());
}

// Every error text the reader can give, each reached by a file or a call made for it.
TEST(WaveReader, ErrorTexts) {
  using R = TWaveReader;
  rztest::TempDir dir;
  const std::string good = dir / "good.wav";
  MustRun("sox -n -r 22050 -c 1 -b 16 " + ShellQuote(good) + " synth 0.1 sine 440");
  // A codec format that nothing decodes: tag 0x2222 with plausible fields.
  {
    WavBuilder w = WavBuilder::Riff();
    w.Fmt(0x2222, 1, 8000, 4000, 256, 4);
    w.Chunk("data", std::vector<uint8_t>(1024, 0x55));
    rztest::WriteFileBytes(dir / "codec.wav", w.Done());
  }
  rztest::WriteFileText(dir / "text.wav", "RIFF but not really a wave file");
  {
    std::vector<uint8_t> noise(20000);
    for (size_t i = 0; i < noise.size(); ++i) noise[i] = uint8_t((i * 2654435761u) >> 13) & 0x7F;  // no sync
    rztest::WriteFileBytes(dir / "noframes.mp3", noise);
  }
  // A Sun file whose rate is 0 opens but has no usable format.
  {
    std::vector<uint8_t> au = rztest::Hex("2E 73 6E 64 00 00 00 18 00 00 00 C8 00 00 00 03 00 00 00 00 00 00 00 01");
    au.resize(24 + 200, 0);
    rztest::WriteFileBytes(dir / "rate0.au", au);
  }
  const std::string source8k = dir / "s8k.wav";
  MakeSignalWav(source8k, 8000, 1, 0.3);
  MustRun("lame --quiet -b 16 " + ShellQuote(source8k) + " " + ShellQuote(dir / "low.mp3"));
  rztest::WriteFileText(dir / "track01.cda", "a track file of a disc");

  struct Case {
    std::string what;
    std::function<bool(R&)> call;
    R::TError error;
  };
  const std::vector<Case> cases = {
      {"identify twice", [&](R& r) { return r.Identify(good) && r.Identify(good); }, R::reAlreadyIdentified},
      {"stream of nothing", [](R& r) { return r.OpenStream(22050, 1, 16); }, R::reNotIdentified},
      {"native stream of nothing", [](R& r) { return r.OpenStreamNative(); }, R::reNotIdentified},
      {"rate 0", [&](R& r) { return r.Open(good, 0, 1, 16); }, R::reBadRate},
      {"no channels", [&](R& r) { return r.Open(good, 22050, 0, 16); }, R::reBadChannels},
      {"24 bits", [&](R& r) { return r.Open(good, 22050, 1, 24); }, R::reBadBits},
      {"missing WAV", [&](R& r) { return r.Identify(dir / "missing.wav"); }, R::reOpenFailed},
      {"missing MP3", [&](R& r) { return r.Identify(dir / "missing.mp3"); }, R::reOpenFailed},
      {"missing AIFF", [&](R& r) { return r.Identify(dir / "missing.aiff"); }, R::reOpenFailed},
      {"a folder named like a file", [&](R& r) { return MustRun("mkdir " + ShellQuote(dir / "d.wav")), r.Identify(dir / "d.wav"); }, R::reOpenFailed},
      {"a track file that is no RIFF file", [&](R& r) { return r.Identify(dir / "track01.cda"); }, R::reDamaged},
      {"missing track file", [&](R& r) { return r.Identify(dir / "missing.cda"); }, R::reOpenFailed},
      {"text file", [&](R& r) { return r.Identify(dir / "notes.txt"); }, R::reUnknownExtension},
      {"not a RIFF file", [&](R& r) { return r.Identify(dir / "text.wav"); }, R::reDamaged},
      {"MP3 without frames", [&](R& r) { return r.Identify(dir / "noframes.mp3"); }, R::reDamaged},
      {"AU at rate 0", [&](R& r) { return r.Identify(dir / "rate0.au"); }, R::reDamaged},
      {"codec not there", [&](R& r) { return r.Open(dir / "codec.wav", 8000, 1, 16); }, R::reUnsupportedFormat},
      {"codec not there, own format", [&](R& r) { return r.OpenNative(dir / "codec.wav"); }, R::reUnsupportedFormat},
      {"MPEG below 11025 Hz", [&](R& r) { return r.OpenNative(dir / "low.mp3"); }, R::reUnsupportedFormat},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    R reader;
    EXPECT_FALSE(c.call(reader));
    EXPECT_EQ(reader.LastError(), R::ErrorText(c.error));
    EXPECT_FALSE(reader.IsStreamOpen());
  }
  // The MP3 below 11025 Hz was identified before its stream was refused.
  R low;
  ASSERT_TRUE(low.Identify(dir / "low.mp3")) << low.LastError();
  EXPECT_EQ(low.FileType(), R::ftMPEG);
  EXPECT_EQ(low.FileFormat().rate, 8000u);
  // Every text is distinct, so callers can tell them apart by comparing texts.
  for (int i = 0; i < R::kErrorCount; ++i)
    for (int j = i + 1; j < R::kErrorCount; ++j)
      EXPECT_STRNE(R::ErrorText(R::TError(i)), R::ErrorText(R::TError(j)));
}

// Audio-CD tracks read end to end: sox makes the audio, a fake drive serves it as raw sectors of a disc
// with a made-up table of contents, and a ".cda" track file is read through TWaveReader (bytes equal to
// sox's) and through the sample window hwav (samples equal to those of the same audio as a WAV file).
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <random>

#include "audio/WaveReader.h"
#include "audio/hwav.h"
#include "core/hfile.h"
#include "tests/audio_cd/CdTestSupport.h"

using namespace cdtest;

namespace {

// Frames of the output format read to the end in chunks of `chunk` frames.
std::vector<uint8_t> ReadAll(TWaveReader& reader, uint32_t chunk) {
  std::vector<uint8_t> out;
  std::vector<uint8_t> buffer(size_t(chunk) * reader.OutputFormat().blockAlign);
  for (;;) {
    const uint32_t n = reader.Read(buffer.data(), chunk);
    if (n == 0) break;
    out.insert(out.end(), buffer.begin(), buffer.begin() + n * reader.OutputFormat().blockAlign);
  }
  return out;
}

std::vector<int> WindowSamples(const std::string& path, int32_t* length = nullptr) {
  TPtr<hfile> file = MakeFilePtr(path);
  hwav window;
  EXPECT_EQ(window.Open(file), hwav::hwOk) << path;
  if (length) *length = window.Length();
  std::vector<int> out;
  window.Read(out, 0, uint32_t(window.Length()));
  return out;
}

class CdTrackReading : public CdFixture {
protected:
  void SetUp() override {
    CdFixture::SetUp();
    first = SoxCdAudio(dir, "sine 440", 44100 + 1000);         // 1.02 s
    second = SoxCdAudio(dir, "pluck C4 sine 660", 3 * 44100 / 2);  // 1.5 s, two voices
    AddDrive(0, MakeDisc({first, second}));
  }
  std::vector<uint8_t> first, second;
};

TEST_F(CdTrackReading, ATrackReadInItsOwnFormatIsTheDiscsAudio) {
  const std::string path = WriteTrackFile("Track02.cda", 2);
  TWaveReader reader;
  ASSERT_TRUE(reader.OpenNative(path)) << reader.LastError();
  EXPECT_EQ(reader.FileType(), TWaveReader::ftCDA);
  ASSERT_NE(reader.FileCDA(), nullptr);
  EXPECT_EQ(reader.FileFormat().rate, 44100u);
  EXPECT_EQ(reader.FileFormat().channels, 2);
  EXPECT_EQ(reader.FileFormat().bits, 16);
  EXPECT_EQ(reader.FileFormat().size, TrackFile(2).size()) << "the size is the track file's own";
  EXPECT_EQ(reader.FileFormat().frames, second.size() / 4);
  EXPECT_EQ(reader.OutputLength(), second.size() / 4);
  EXPECT_EQ(reader.FileCDA()->startLba, first.size() / kCdSectorBytes);
  // Chunks that do not divide the 26-sector requests, nor a sector.
  const std::vector<uint8_t> read = ReadAll(reader, 1000);
  ASSERT_EQ(read.size(), second.size());
  EXPECT_TRUE(read == second) << "the track's bytes differ from sox's audio";
}

TEST_F(CdTrackReading, TheSampleWindowSeesATrackAsItSeesTheSameAudioInAWavFile) {
  const std::string raw = dir / "second.raw", wav = dir / "second.wav";
  rztest::WriteFileBytes(raw, second);
  MustRun("sox -t raw -r 44100 -c 2 -b 16 -e signed-integer -L " + rztest::ShellQuote(raw) + " " +
          rztest::ShellQuote(wav));
  int32_t cdLength = 0, wavLength = 0;
  const std::vector<int> fromCd = WindowSamples(WriteTrackFile("Track02.cda", 2), &cdLength);
  const std::vector<int> fromWav = WindowSamples(wav, &wavLength);
  EXPECT_EQ(cdLength, int32_t(second.size() / 4 / 2));  // 22050 Hz
  EXPECT_EQ(cdLength, wavLength);
  EXPECT_TRUE(fromCd == fromWav) << "the window over the track differs from the window over the WAV file";
  int peak = 0;
  for (int s : fromCd) peak = std::max(peak, std::abs(s));
  EXPECT_GT(peak, 10000) << "the window read silence";
}

// A track file lying on the file system of drive 1 names drive 1's disc, though drive 0 is listed first.
// The track is long enough for the window's ring (more than 131072 samples at 22050 Hz): reads far apart
// move it back and forth, and every read equals the same read of a window over the audio as a WAV file.
TEST_F(CdTrackReading, TheWindowMovesAlongALongTrackOfTheDriveTheFileLiesOn) {
  const std::vector<uint8_t> longTrack = SoxCdAudio(dir, "sine 300-900", 44100 * 7);
  auto drive1 = AddDrive(1, MakeDisc({longTrack}), 1);
  struct stat st;
  ASSERT_EQ(stat(dir.path().c_str(), &st), 0);
  drive1->SetMountedDevice(st.st_dev);
  const std::string raw = dir / "long.raw", wav = dir / "long.wav";
  rztest::WriteFileBytes(raw, longTrack);
  MustRun("sox -t raw -r 44100 -c 2 -b 16 -e signed-integer -L " + rztest::ShellQuote(raw) + " " +
          rztest::ShellQuote(wav));

  TPtr<hfile> cdFile = MakeFilePtr(WriteTrackFile("Track01.cda", 1)), wavFile = MakeFilePtr(wav);
  hwav fromCd, fromWav;
  ASSERT_EQ(fromCd.Open(cdFile), hwav::hwOk);
  ASSERT_EQ(fromWav.Open(wavFile), hwav::hwOk);
  ASSERT_EQ(fromCd.Length(), int32_t(longTrack.size() / 8));
  ASSERT_FALSE(fromCd.IsWholeFile());
  const int32_t length = fromCd.Length();
  std::mt19937 rng(11);
  std::vector<std::pair<int32_t, uint32_t>> reads = {{length - 500, 1000}, {0, 3000}, {-100, 300}, {length / 2, 70000}};
  for (int i = 0; i < 12; ++i)
    reads.push_back({std::uniform_int_distribution<int32_t>(0, length)(rng),
                     std::uniform_int_distribution<uint32_t>(1, 40000)(rng)});
  for (const auto& [index, count] : reads) {
    SCOPED_TRACE(testing::Message() << index << " +" << count);
    std::vector<int> a, b;
    fromCd.Read(a, index, count);
    fromWav.Read(b, index, count);
    ASSERT_TRUE(a == b);
  }
}

TEST_F(CdTrackReading, SeeksLandOnTheirFrame) {
  const std::string path = WriteTrackFile("Track01.cda", 1);
  TWaveReader reader;
  ASSERT_TRUE(reader.OpenNative(path)) << reader.LastError();
  const uint32_t frames = uint32_t(first.size() / 4);
  std::mt19937 rng(5);
  std::vector<uint32_t> targets = {0, 587, 588, 589, 26 * 588 - 1, 26 * 588, frames - 1};
  for (int i = 0; i < 20; ++i) targets.push_back(std::uniform_int_distribution<uint32_t>(0, frames - 1)(rng));
  for (uint32_t frame : targets) {
    SCOPED_TRACE(frame);
    ASSERT_TRUE(reader.Seek(frame));
    uint8_t got[400];
    const uint32_t n = reader.Read(got, 100);
    ASSERT_EQ(n, std::min<uint32_t>(100, frames - frame));
    EXPECT_EQ(std::memcmp(got, first.data() + size_t(frame) * 4, n * 4), 0);
  }
  EXPECT_FALSE(reader.Seek(frames)) << "a seek to the end of a track delivers nothing";
  uint8_t none[4];
  EXPECT_EQ(reader.Read(none, 1), 0u);
  ASSERT_TRUE(reader.Seek(3));
  EXPECT_EQ(reader.Read(none, 1), 1u) << "a seek that succeeds makes the track readable again";
}

}  // namespace

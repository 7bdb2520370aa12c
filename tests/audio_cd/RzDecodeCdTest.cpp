// The tools on a disc image that the environment puts in a fake drive (a CUE sheet and its BINARY file,
// the common image form): rz-cda writes the track files of its audio tracks, and rz-decode reads a track:
// the output is the track's audio as sox made it, and at another rate and channel count what the
// conversion chain's model computes.
#include <gtest/gtest.h>

#include <cstdio>

#include "tests/audio/ChainReference.h"
#include "tests/audio_cd/CdTestSupport.h"
#include "tests/support/ScratchObjectDir.h"

using namespace cdtest;
using rztest::ShellQuote;

namespace {

std::string Msf(uint32_t sectors) {
  char text[16];
  std::snprintf(text, sizeof text, "%02u:%02u:%02u", sectors / 4500, sectors / 75 % 60, sectors % 75);
  return text;
}

class RzDecodeCd : public ::testing::Test {
protected:
  void SetUp() override {
    first = SoxCdAudio(dir, "sine 500", 30000);
    second = SoxCdAudio(dir, "pluck E3 sine 880", 50000);
    std::vector<uint8_t> image = first;
    image.insert(image.end(), second.begin(), second.end());
    rztest::WriteFileBytes(dir / "disc image.bin", image);
    rztest::WriteFileText(dir / "disc.cue", "TITLE \"made by the test\"\nFILE \"disc image.bin\" BINARY\n"
                                            "  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n  TRACK 02 AUDIO\n    INDEX 01 " +
                                                Msf(uint32_t(first.size() / kCdSectorBytes)) + "\n");
    rztest::WriteFileBytes(dir / "Track02.cda", TrackFile(2));
  }
  rztest::RunResult Tool(const std::string& images, const std::string& tool, const std::string& args) {
    return rztest::Run("RZ_CD_IMAGES=" + ShellQuote(images) + " RZ_NAMED_OBJECTS_DIR=" + ShellQuote(objects.path()) +
                       " " + ShellQuote(rztest::ToolPath(tool)) + " " + args + " 2>&1");
  }
  rztest::RunResult Decode(const std::string& images, const std::string& args, const std::string& track = "Track02.cda") {
    return Tool(images, "rz-decode", ShellQuote(dir / track) + " " + ShellQuote(dir / "out.wav") + " " + args);
  }
  std::vector<uint8_t> OutputBytes() {
    const auto back = rztest::Run("sox -D " + ShellQuote(dir / "out.wav") + " -t raw " + ShellQuote(dir / "out.raw") + " 2>&1");
    EXPECT_EQ(back.status, 0) << back.output;
    return rztest::ReadFileBytes(dir / "out.raw");
  }

  rztest::TempDir dir;
  rztest::ScratchObjectDir objects;
  std::vector<uint8_t> first, second;
};

TEST_F(RzDecodeCd, ATrackOfADiscImageDecodes) {
  auto run = Decode(dir / "disc.cue", "");
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(rztest::Run("soxi -r " + ShellQuote(dir / "out.wav")).output, "44100\n");
  EXPECT_EQ(rztest::Run("soxi -c " + ShellQuote(dir / "out.wav")).output, "2\n");
  EXPECT_TRUE(OutputBytes() == second) << "the track's bytes differ from sox's audio";

  run = Decode(dir / "disc.cue", "--rate 22050 --channels 1");
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_TRUE(OutputBytes() == chainref::Convert(second, {44100, 2, 16}, {22050, 1, 16}).bytes);
}

TEST_F(RzDecodeCd, ADriveWithoutAReadableImageIsReported) {
  for (const std::string& images : {dir / "missing.cue", dir / "disc image.bin"}) {
    SCOPED_TRACE(images);
    const auto run = Decode(images, "");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.output.find("Попытка открыть CD-дисковод не удалась."), std::string::npos) << run.output;
  }
}

// Two audio tracks and a data track in a second file: track files for the audio tracks only, each naming
// its track, its first sector and its length, and each decoding to its audio.
TEST_F(RzDecodeCd, TrackFilesForTheAudioTracksOfADisc) {
  rztest::WriteFileBytes(dir / "data.bin", std::vector<uint8_t>(20000 * kCdSectorBytes / 100, 0x5A));
  rztest::WriteFileText(dir / "mixed.cue", rztest::ReadFileText(dir / "disc.cue") +
                                               "FILE data.bin BINARY\n  TRACK 03 MODE1/2352\n    INDEX 01 00:00:00\n");
  const std::string out = dir / "tracks";
  ASSERT_EQ(rztest::Run("mkdir " + ShellQuote(out)).status, 0);
  auto run = Tool(dir / "mixed.cue", "rz-cda", ShellQuote(out));
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(run.output, out + "/Track01.cda\n" + out + "/Track02.cda\n");
  const uint32_t firstSectors = uint32_t(first.size() / kCdSectorBytes);
  const uint32_t secondSectors = uint32_t(second.size() / kCdSectorBytes);
  const auto file = rztest::ReadFileBytes(out + "/Track02.cda");
  ASSERT_EQ(file.size(), 44u);
  EXPECT_EQ(rztest::ToHex({file.begin(), file.begin() + 20}), "52 49 46 46 24 00 00 00 43 44 44 41 66 6D 74 20 18 00 00 00");
  auto le32 = [&](size_t at) { return uint32_t(file[at] | file[at + 1] << 8 | file[at + 2] << 16 | file[at + 3] << 24); };
  EXPECT_EQ(file[22] | file[23] << 8, 2);
  EXPECT_EQ(le32(28), firstSectors);
  EXPECT_EQ(le32(32), secondSectors);
  EXPECT_EQ(le32(36), (firstSectors + 150) % 75 | ((firstSectors + 150) / 75 % 60) << 8 | ((firstSectors + 150) / 4500) << 16);
  for (const auto& [name, audio] : {std::pair<std::string, const std::vector<uint8_t>*>{"Track01.cda", &first},
                                    {"Track02.cda", &second}}) {
    SCOPED_TRACE(name);
    run = Decode(dir / "mixed.cue", "", "tracks/" + name);
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(OutputBytes() == *audio);
  }
  run = Tool(dir / "missing.cue", "rz-cda", ShellQuote(out));
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.output.find("Попытка открыть CD-дисковод не удалась."), std::string::npos) << run.output;
}

}  // namespace

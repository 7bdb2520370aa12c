// rz-decode reads a ".cda" track of a disc image that the environment puts in a fake drive (a CUE sheet
// and its BINARY file, the common image form): the output is the track's audio as sox made it, and at
// another rate and channel count what the conversion chain's model computes.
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
  rztest::RunResult Decode(const std::string& images, const std::string& args) {
    return rztest::Run("RZ_CD_IMAGES=" + ShellQuote(images) + " RZ_NAMED_OBJECTS_DIR=" + ShellQuote(objects.path()) +
                       " " + ShellQuote(rztest::ToolPath("rz-decode")) + " " + ShellQuote(dir / "Track02.cda") + " " +
                       ShellQuote(dir / "out.wav") + " " + args + " 2>&1");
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

}  // namespace

// Sample rates no one records at are damaged headers in every container: the reader refuses them, and
// the rates people do record at, from 1000 to 768000 Hz, are read.
#include <gtest/gtest.h>

#include <cstring>

#include "audio/WaveReader.h"
#include "tests/audio/ReaderCorpus.h"

using namespace readertest;

namespace {

constexpr const char* kDamagedRateText = "Испорченный аудио-файл.";

// A FLAC file of constant frames whose stream information holds the rate (the frames take it from there).
void ForgeRateFlac(const std::string& path, uint32_t rate, int frames, int blocksize) {
  MustRun(std::string(rztest::Python()) + " " + ShellQuote(rztest::SourcePath("tests/audio/forge_flac.py")) + " " +
          ShellQuote(path) + " " + std::to_string(rate) + " " + std::to_string(frames) + " " + std::to_string(blocksize));
}

// A Core Audio file whose rate (a big-endian double in its description chunk) is set after ffmpeg wrote it.
void ForgeRateCaf(const rztest::TempDir& dir, const std::string& path, double rate) {
  const std::string made = dir / "made.caf";
  MustRun("ffmpeg -v error -y -f lavfi -i sine=d=0.2 -c:a pcm_s16be " + ShellQuote(made));
  std::vector<uint8_t> bytes = rztest::ReadFileBytes(made);
  ASSERT_EQ(std::string(bytes.begin() + 8, bytes.begin() + 12), "desc");
  uint64_t bits;
  std::memcpy(&bits, &rate, sizeof bits);
  for (int i = 0; i < 8; ++i) bytes[20 + i] = uint8_t(bits >> (56 - 8 * i));
  rztest::WriteFileBytes(path, bytes);
}

}  // namespace

TEST(RecordedRates, RatesOutsideThemAreDamagedInEveryContainer) {
  rztest::TempDir dir;
  struct Case {
    std::string name;
    uint32_t rate;  // as the reader should give it when taken
    bool taken;
  };
  std::vector<Case> cases;
  for (const char* ext : {"wav", "aiff", "au", "sf"}) {
    for (const auto& [rate, taken] : {std::pair{1u, false}, {999u, false}, {1000u, true}, {768000u, true}, {768001u, false}}) {
      const std::string name = "r" + std::to_string(rate) + "." + ext;
      MustRun("sox -D -n -r " + std::to_string(rate) + " -c 1 -b 16 " + ShellQuote(dir / name) + " synth 1200s sine 100");
      cases.push_back({name, rate, taken});
    }
  }
  // 81 bytes of FLAC at 1 Hz whose three frames would resample to 4 GB of the analysis rate.
  for (const auto& [rate, taken] : {std::pair{1u, false}, {999u, false}, {1000u, true}, {655350u, true}}) {
    const std::string name = "r" + std::to_string(rate) + ".flac";
    ForgeRateFlac(dir / name, rate, 3, 65535);
    cases.push_back({name, rate, taken});
  }
  // A Core Audio file named as FLAC: the container's rate of 4e9 Hz is clipped to 2^31 - 1 by the library.
  ForgeRateCaf(dir, dir / "caf-4e9.flac", 4e9);
  cases.push_back({"caf-4e9.flac", 0, false});
  ForgeRateCaf(dir, dir / "caf-500.flac", 500);
  cases.push_back({"caf-500.flac", 0, false});
  ForgeRateCaf(dir, dir / "caf-96000.flac", 96000);
  cases.push_back({"caf-96000.flac", 96000, true});

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const bool readThrough : {false, true}) {
      TWaveReader reader;
      reader.SetReadThrough(readThrough);
      const bool opened = reader.Open(dir / c.name, 22050, 1, 16);
      EXPECT_EQ(opened, c.taken) << reader.LastError();
      if (c.taken) {
        EXPECT_EQ(reader.FileFormat().rate, c.rate);
        continue;
      }
      EXPECT_FALSE(reader.IsIdentified());
      // The libraries' files carry their name and the reason below the damaged file's text.
      EXPECT_EQ(reader.LastError().substr(0, std::strlen(kDamagedRateText)), kDamagedRateText);
      if (c.name.find(".flac") != std::string::npos) {
        EXPECT_EQ(reader.LastError(), TWaveReader::LibavRefusalText(dir / c.name, "Данные файла не читаются: файл повреждён или не того формата"));
      } else {
        EXPECT_EQ(reader.LastError(), kDamagedRateText);
        EXPECT_TRUE(reader.LastRefusal()) << "no detail";
      }
    }
  }
}

// The virtual WAV source's reader: which files it refuses, and the reason it gives.
#include "platform/mm/WavFile.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "tests/support/RefusalAssertions.h"
#include "tests/support/TestSupport.h"

using platform::ContainerRefusal;
using platform::mmdetail::ReadPcmWav;

namespace {

// Builds a RIFF WAVE image in memory. The RIFF size field stays 0, which ReadPcmWav accepts, as
// the second test shows.
struct Bytes {
  std::vector<uint8_t> v;
  Bytes() { Id("RIFF").Le32(0).Id("WAVE"); }
  Bytes& Id(const char* id) {
    for (int i = 0; i < 4; ++i) v.push_back(uint8_t(id[i]));
    return *this;
  }
  Bytes& Le16(uint32_t x) {
    v.push_back(uint8_t(x));
    v.push_back(uint8_t(x >> 8));
    return *this;
  }
  // Little-endian: the low 16 bits first, then the high 16 bits.
  Bytes& Le32(uint32_t x) { return Le16(x & 0xFFFF).Le16(x >> 16); }
  // A "fmt " chunk of `size` bytes: tag, 1 channel at 8000 Hz, 16 bits, then zeros (the sub-format's tag
  // at 24 when there is room).
  Bytes& Fmt(uint16_t tag, uint32_t size, uint16_t subFormat = 1) {
    Id("fmt ").Le32(size);
    // The body is zero-filled to size and the fields are copied only up to size, so a 14-byte
    // chunk loses the bits-per-sample field.
    std::vector<uint8_t> f(size, 0);
    const uint8_t fields[16] = {uint8_t(tag), uint8_t(tag >> 8), 1, 0, 0x40, 0x1F, 0, 0, 0x80, 0x3E, 0, 0, 2, 0, 16, 0};
    std::copy(fields, fields + std::min<size_t>(16, size), f.begin());
    // The sub-format tag is written only when the chunk reaches byte 26.
    if (size >= 26) {
      f[24] = uint8_t(subFormat);
      f[25] = uint8_t(subFormat >> 8);
    }
    for (uint8_t b : f) v.push_back(b);
    // RIFF pads an odd-sized chunk with one byte that its size does not count.
    if (size & 1) v.push_back(0);
    return *this;
  }
  Bytes& Data(uint32_t size) {
    Id("data").Le32(size);
    // Every data byte is 7.
    v.insert(v.end(), size, 7);
    return *this;
  }
};

}  // namespace

// Offsets, traced from the 12-byte header: the first chunk's id is at 12, its size at 16 and its
// body at 20. cbSize follows 16 bytes of body (36), and SubFormat is 24 into the body (44). A
// second 16-byte fmt chunk starts at 36, so its tag is at 44. The form type is at 8.
TEST(PcmWavReader, ARefusalNamesTheChunkAndTheField) {
  struct Case {
    const char* name;
    std::vector<uint8_t> file;
    const char* chunk;
    const char* field;
    uint64_t offset;
  };
  const Case cases[] = {
      {"a format of 14 bytes", Bytes().Fmt(1, 14).Data(4).v, "fmt ", "size", 16},
      {"not PCM", Bytes().Fmt(3, 16).Data(4).v, "fmt ", "wFormatTag", 20},
      {"an extensible format without its sub-format", Bytes().Fmt(0xFFFE, 24).Data(4).v, "fmt ", "cbSize", 36},
      {"an extensible format of floats", Bytes().Fmt(0xFFFE, 40, 3).Data(4).v, "fmt ", "SubFormat", 44},
      {"a later format that is not PCM", Bytes().Fmt(1, 16).Fmt(6, 16).Data(4).v, "fmt ", "wFormatTag", 44},
      {"data before the format", Bytes().Data(4).Fmt(1, 16).v, "data", nullptr, 12},
      {"no data", Bytes().Fmt(1, 16).v, "data", nullptr, 12},
      {"another form", [] {
         auto b = Bytes().Fmt(1, 16).Data(4).v;
         // Overwrites the first byte of the form type WAVE.
         b[8] = 'A';
         return b;
       }(),
       "RIFF", "form type", 8},
  };
  rztest::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    rztest::WriteFileBytes(dir / "in.wav", c.file);
    platform::WaveFormat format;
    std::vector<char> data;
    ContainerRefusal why;
    EXPECT_FALSE(ReadPcmWav(dir / "in.wav", format, data, 1 << 20, &why));
    ASSERT_TRUE(why);
    EXPECT_TRUE(rztest::RefusedAt(why, c.chunk, c.field, c.offset));
  }
}

TEST(PcmWavReader, ReadsTheLastFormatAndTheFirstDataAfterIt) {
  rztest::TempDir dir;
  // The extensible format with a PCM sub-format, a chunk of odd size, then two data chunks.
  auto file = Bytes().Fmt(1, 16).Fmt(0xFFFE, 40, 1).Id("odd ").Le32(3).Le16(0).Le16(0).Data(6).Data(8).v;
  rztest::WriteFileBytes(dir / "in.wav", file);
  platform::WaveFormat format;
  std::vector<char> data;
  ContainerRefusal why;
  ASSERT_TRUE(ReadPcmWav(dir / "in.wav", format, data, 1 << 20, &why)) << why.Text();
  EXPECT_FALSE(why);
  // An extensible format with a PCM sub-format is reported with the plain PCM tag.
  EXPECT_EQ(format.formatTag, platform::WAVE_FORMAT_PCM);
  EXPECT_EQ(format.samplesPerSec, 8000u);
  EXPECT_EQ(format.bitsPerSample, 16u);
  EXPECT_EQ(data.size(), 6u);
}

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "audio/mpeg/THeaderMPEG.h"
#include "tests/audio_mpeg/MpegTestFrames.h"

using mpegtest::Append;
using mpegtest::HeaderFields;
using mpegtest::MakeFrame;

namespace {

std::unique_ptr<THeaderMPEG> ScanBytes(const std::vector<uint8_t>& bytes, uint32_t start = 0, uint32_t length = 0) {
  return std::make_unique<THeaderMPEG>(mpeg::MakeMemorySource(bytes.data(), bytes.size()), start, length);
}

const HeaderFields kLayer3{1, 1, 3, 1, 9, 0, 0, 0, 0};  // MPEG-1 layer III 128 kbit/s 44.1 kHz, 417 bytes
const HeaderFields kLayer2{1, 1, 2, 1, 10, 0, 0, 0, 0}; // layer II 192 kbit/s, 626 bytes
const HeaderFields kLayer1{1, 1, 1, 1, 12, 0, 0, 0, 0}; // layer I 384 kbit/s, 416 bytes

struct Stream {
  std::vector<uint8_t> bytes;
  std::vector<uint32_t> offsets;  // where each frame we put in begins
  void Add(const HeaderFields& f, std::mt19937& rng) {
    offsets.push_back(static_cast<uint32_t>(bytes.size()));
    Append(bytes, MakeFrame(f, rng));
  }
  void Junk(size_t n, uint8_t value = 0x55) { bytes.insert(bytes.end(), n, value); }
};

TEST(FrameScan, CountsFramesAndSamplesOfEachKind) {
  const struct {
    HeaderFields fields;
    uint32_t rate;
    unsigned samplesPerFrame;
  } cases[] = {
      {kLayer3, 44100, 1152},
      {{1, 0, 3, 1, 8, 0, 0, 0, 0}, 22050, 576},   // layer III at 22.05 kHz
      {{0, 0, 3, 1, 8, 1, 0, 3, 0}, 12000, 576},   // layer III at 12 kHz, mono
      {{1, 0, 2, 1, 8, 2, 1, 0, 0}, 16000, 1152},  // layer II at 16 kHz, padded
      {kLayer1, 44100, 384},
  };
  std::mt19937 rng(1);
  for (const auto& c : cases) {
    Stream s;
    for (int i = 0; i < 7; ++i) s.Add(c.fields, rng);
    auto scan = ScanBytes(s.bytes);
    EXPECT_EQ(scan->FrameCount(), 7u);
    EXPECT_EQ(scan->TotalSamples(), 7u * c.samplesPerFrame);
    EXPECT_EQ(scan->FirstHeader().samplingRate, c.rate);
    EXPECT_EQ(scan->FrameOffsets(), s.offsets);
    ASSERT_EQ(scan->SampleTable().size(), 7u);
    for (uint32_t i = 0; i < 7; ++i) EXPECT_EQ(scan->SampleTable()[i], i * c.samplesPerFrame);
    EXPECT_EQ(scan->CurrentFrame(), 0);
    EXPECT_EQ(scan->FileSize(), s.bytes.size());
  }
}

TEST(FrameScan, SkipsWhatDoesNotBelongToTheStream) {
  std::mt19937 rng(2);
  HeaderFields otherRate = kLayer3;
  otherRate.rateIndex = 1;
  HeaderFields mono = kLayer3;
  mono.mode = 3;
  HeaderFields freeFormat = kLayer3;
  freeFormat.bitRateIndex = 0;

  Stream s;
  s.Add(kLayer3, rng);
  s.Junk(37);                               // garbage between frames
  s.Add(kLayer2, rng);                      // layers may change
  s.Add(kLayer1, rng);
  const auto stray = MakeFrame(otherRate, rng);
  Append(s.bytes, stray);                   // another sampling rate: garbage
  s.Add(kLayer3, rng);
  Append(s.bytes, MakeFrame(mono, rng));    // single channel inside a two-channel stream: garbage
  s.Add(kLayer3, rng);
  mpegtest::AppendWord(s.bytes, mpegtest::MakeHeaderWord(freeFormat));  // free format: not read
  s.Junk(300);
  s.Add(kLayer3, rng);
  s.Add(kLayer3, rng);

  auto scan = ScanBytes(s.bytes);
  EXPECT_EQ(scan->FrameOffsets(), s.offsets);
  EXPECT_EQ(scan->TotalSamples(), 1152u * 6 + 384u);
  EXPECT_EQ(scan->SampleTable()[3], 1152u * 2 + 384u);
}

TEST(FrameScan, SingleChannelStreamSkipsTwoChannelFrames) {
  std::mt19937 rng(3);
  HeaderFields mono = kLayer3;
  mono.mode = 3;
  Stream s;
  s.Add(mono, rng);
  Append(s.bytes, MakeFrame(kLayer3, rng));
  s.Add(mono, rng);
  auto scan = ScanBytes(s.bytes);
  EXPECT_EQ(scan->FrameOffsets(), s.offsets);
  EXPECT_EQ(scan->FirstHeader().channels, 1u);
}

TEST(FrameScan, TruncatedLastFrameIsNotCounted) {
  std::mt19937 rng(4);
  Stream s;
  for (int i = 0; i < 3; ++i) s.Add(kLayer3, rng);
  auto last = MakeFrame(kLayer3, rng);
  last.resize(last.size() - 1);
  Append(s.bytes, last);
  auto scan = ScanBytes(s.bytes);
  EXPECT_EQ(scan->FrameOffsets(), s.offsets);
  EXPECT_EQ(scan->TotalSamples(), 3u * 1152);
}

// A damaged header that still passes the sync test must not end the scan: the frames after it are found.
TEST(FrameScan, ResynchronisesAfterADamagedHeader) {
  std::mt19937 rng(5);
  const struct {
    const char* what;
    uint32_t mask, bits;
  } damages[] = {
      {"forbidden bit rate", 0xFFFF0FFFu, 0x0000F000u},
      {"free format", 0xFFFF0FFFu, 0},
      {"longer frame", 0xFFFF0FFFu, 0x0000E000u},   // 320 kbit/s: the frame seems to run on
      {"shorter frame", 0xFFFF0FFFu, 0x00001000u},  // 32 kbit/s
      {"reserved rate", 0xFFFFF3FFu, 0x00000C00u},
  };
  for (const auto& d : damages) {
    Stream s;
    for (int i = 0; i < 10; ++i) s.Add(kLayer3, rng);
    const uint32_t at = s.offsets[4];
    uint32_t word = (uint32_t{s.bytes[at]} << 24) | (uint32_t{s.bytes[at + 1]} << 16) |
                    (uint32_t{s.bytes[at + 2]} << 8) | s.bytes[at + 3];
    word = (word & d.mask) | d.bits;
    for (int b = 0; b < 4; ++b) s.bytes[at + b] = static_cast<uint8_t>(word >> (24 - 8 * b));
    auto scan = ScanBytes(s.bytes);
    SCOPED_TRACE(d.what);
    // Frames 0 to 3 and every frame after the damaged one's claimed end (at most 1044 bytes, 2.5
    // frames, on) are found.
    const auto& got = scan->FrameOffsets();
    ASSERT_GE(got.size(), 7u);
    EXPECT_TRUE(std::equal(s.offsets.begin(), s.offsets.begin() + 4, got.begin()));
    EXPECT_TRUE(std::equal(s.offsets.begin() + 7, s.offsets.end(), got.end() - 3));
  }
}

// An ID3v2 tag can hold bytes that look like a frame header of another rate; it is skipped by its size.
TEST(FrameScan, SkipsALeadingId3v2Tag) {
  std::mt19937 rng(6);
  // Inside the tag: a chain of three 16 kHz layer III frames of 36 bytes, which the tag's text happens to
  // form; without the skip they would be the first frames and bind the file to 16 kHz.
  HeaderFields falseSync{1, 0, 3, 1, 1, 2, 0, 0, 0};
  std::vector<uint8_t> tagBody(300, 0);
  for (int i = 0; i < 3; ++i) {
    const auto fake = MakeFrame(falseSync, rng);
    std::copy(fake.begin(), fake.end(), tagBody.begin() + 20 + 36 * i);
  }
  Stream s;
  const uint8_t header[10] = {'I', 'D', '3', 3, 0, 0, 0, 0, 0x02, 0x2C};  // size 300 (2 * 128 + 44)
  s.bytes.assign(header, header + 10);
  Append(s.bytes, tagBody);
  for (int i = 0; i < 4; ++i) s.Add(kLayer3, rng);
  auto scan = ScanBytes(s.bytes);
  EXPECT_EQ(scan->FrameOffsets(), s.offsets);
  EXPECT_EQ(scan->FirstHeader().samplingRate, 44100u);
}

TEST(FrameScan, AStraySyncWordBeforeTheFirstFrameIsNotTakenForIt) {
  std::mt19937 rng(7);
  Stream s;
  mpegtest::AppendWord(s.bytes, 0xFFFBEC00u);  // rate index 3: no header
  s.Junk(5);
  const auto fake = MakeFrame(HeaderFields{1, 0, 3, 1, 8, 2, 0, 0, 0}, rng);
  s.bytes.insert(s.bytes.end(), fake.begin(), fake.begin() + 60);  // a header with nothing after it
  s.Junk(11);
  for (int i = 0; i < 3; ++i) s.Add(kLayer3, rng);
  auto scan = ScanBytes(s.bytes);
  EXPECT_EQ(scan->FrameOffsets(), s.offsets);
  EXPECT_EQ(scan->FirstHeader().samplingRate, 44100u);
}

TEST(FrameScan, ScansOnlyTheGivenWindowOfTheFile) {
  std::mt19937 rng(8);
  Stream inner;
  for (int i = 0; i < 5; ++i) inner.Add(kLayer3, rng);
  std::vector<uint8_t> file(44, 0x11);
  Append(file, inner.bytes);
  Append(file, MakeFrame(kLayer3, rng));  // beyond the window
  const struct {
    uint32_t start, length, frames;
  } cases[] = {
      {44, static_cast<uint32_t>(inner.bytes.size()), 5},
      {44, 0, 6},                       // length 0: to the end of the file
      {44, 417 * 2 + 100, 2},
      {static_cast<uint32_t>(file.size() + 10), 0, 0},  // start beyond the end
  };
  for (const auto& c : cases) {
    auto scan = ScanBytes(file, c.start, c.length);
    EXPECT_EQ(scan->FrameCount(), c.frames) << c.start << " " << c.length;
    if (c.frames) { EXPECT_EQ(scan->FrameOffsets()[1], 417u); }
  }
}

TEST(FrameScan, NoFramesInEmptyOrForeignData) {
  std::vector<uint8_t> empty, text(5000, 'a'), ones(3000, 0xFF);
  for (const auto* bytes : {&empty, &text, &ones}) {
    auto scan = ScanBytes(*bytes);
    EXPECT_EQ(scan->FrameCount(), 0u);
    EXPECT_EQ(scan->TotalSamples(), 0u);
    EXPECT_FALSE(scan->ReadHeader());
    EXPECT_FALSE(scan->SeekToFrame(0));
  }
}

TEST(FrameScan, ReadsFramesInOrderAndFromAnyIndex) {
  std::mt19937 rng(9);
  Stream s;
  for (int i = 0; i < 5; ++i) s.Add(i == 2 ? kLayer2 : kLayer3, rng);
  auto scan = ScanBytes(s.bytes);
  ASSERT_EQ(scan->FrameCount(), 5u);
  for (int i = 0; i < 5; ++i) {
    if (i > 0) { ASSERT_TRUE(scan->ReadHeader()); }
    EXPECT_EQ(scan->CurrentFrame(), i);
    EXPECT_EQ(scan->Header().layer, i == 2 ? 2u : 3u);
    EXPECT_EQ(scan->GetBits(8), s.bytes[s.offsets[i] + 4]);
  }
  EXPECT_FALSE(scan->ReadHeader());
  ASSERT_TRUE(scan->SeekToFrame(2));
  EXPECT_EQ(scan->Header().layer, 2u);
  EXPECT_EQ(scan->GetBits(16), (unsigned{s.bytes[s.offsets[2] + 4]} << 8) | s.bytes[s.offsets[2] + 5]);
  EXPECT_FALSE(scan->SeekToFrame(5));
}

TEST(FrameScan, BitReaderServesFieldsAcrossBytesAndZerosPastTheBody) {
  // A layer I frame at 32 kbit/s, 32 kHz: 48 bytes, a body of 44 with a known pattern.
  HeaderFields f{1, 1, 1, 0, 1, 2, 0, 3, 0};
  std::vector<uint8_t> frame;
  mpegtest::AppendWord(frame, mpegtest::MakeHeaderWord(f));
  frame.push_back(0xAB);  // CRC word 0xABCD
  frame.push_back(0xCD);
  for (int i = 0; frame.size() < 48; ++i) frame.push_back(static_cast<uint8_t>(0x10 + i));
  std::vector<uint8_t> bytes = frame;
  Append(bytes, frame);
  auto scan = ScanBytes(bytes);
  ASSERT_EQ(scan->FrameCount(), 2u);
  EXPECT_EQ(scan->CrcWord(), 0xABCD);
  uint16_t crc = 0xFFFF;
  mpeg::UpdateCRC(crc, mpegtest::MakeHeaderWord(f) & 0xFFFF, 16);
  EXPECT_EQ(scan->Crc(), crc);
  // Body after the CRC word: 10 11 12 13 ...
  EXPECT_EQ(scan->GetBits(4), 0x1u);
  EXPECT_EQ(scan->GetBits(8), 0x01u);
  EXPECT_EQ(scan->GetBits(3), 0x0u);
  EXPECT_EQ(scan->GetBits(13), 0x1121u);
  EXPECT_EQ(scan->GetBits(16), 0x3141u);
  EXPECT_EQ(scan->GetBits(1), 0u);
  while (scan->BitPosition() < 44 * 8 - 12) scan->GetBits(1);
  EXPECT_EQ(scan->GetBits(16), 0x8390u);  // the last 12 bits of the body (..., 0x38, 0x39), then zeros
  EXPECT_EQ(scan->GetBits(16), 0u);
  EXPECT_EQ(scan->GetBits(16), 0u);
}

}  // namespace

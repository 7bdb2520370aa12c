// The conversion chain against the brute-force model of ChainReference.h, and the worked examples of its
// stages.
#include <gtest/gtest.h>

#include <random>

#include "audio/ChannelStages.h"
#include "audio/OutputFilters.h"
#include "audio/Pipeline.h"
#include "audio/RateFilters.h"
#include "tests/audio/ChainReference.h"
#include "tests/audio/MemoryAudioStream.h"

namespace {

// Every 16-bit sample of one read of up to maxFrames frames of `channels` samples.
std::vector<int> ReadAll16(IAudioReader& reader, uint32_t channels = 1, uint32_t maxFrames = 1 << 16) {
  std::vector<int16_t> buffer(size_t(maxFrames) * channels);
  const uint32_t got = reader.Read(buffer.data(), maxFrames);
  return std::vector<int>(buffer.begin(), buffer.begin() + size_t(got) * channels);
}

struct MonoCase {
  uint32_t sourceRate, targetRate;
  std::vector<int> input;
  uint32_t length;
  std::vector<int> output;
};

}  // namespace

TEST(Chain, WorkedExamplesOfTheRateFilters) {
  const std::vector<MonoCase> cases = {
      {33075, 22050, {100, 200, 300, 400, 500, 600}, 4, {133, 266, 433, 566}},
      {33075, 22050, {100, 200, 300, 400}, 3, {133, 266}},  // the third output would need a fifth sample
      {33075, 22050, {-1, 0, 0}, 2, {0, 0}},  // (-2) / 3 truncates toward zero
      {33075, 22050, {1, 0, 0}, 2, {0, 0}},
      {33075, 22050, {-2, -1, 0}, 2, {-1, 0}},
      {14700, 22050, {0, 300, 600}, 4, {0, 200, 400, 600}},
      {14700, 22050, {0, 100, -100, 50}, 5, {0, 66, 33, -100, 0}},
      {11025, 22050, {1, 2}, 3, {1, 1, 2}},  // the midpoint rounds toward minus infinity
      {11025, 22050, {-1, 0}, 3, {-1, -1, 0}},
      {44100, 22050, {-1, 0, 5, 6, 9}, 2, {-1, 5}},  // an odd last frame is lost
      {33075, 11025, {-1, 0, 0, 7, 7, 8}, 2, {0, 7}},
      {8000, 24000, {0, 30, -30}, 7, {0, 10, 20, 30, 10, -10, -30}},
      {8000, 8000, {5, -5}, 2, {5, -5}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.sourceRate << " -> " << c.targetRate);
    MemoryAudioStream source(Pcm16Bytes(c.input));
    auto chain = BuildPipeline(&source, c.sourceRate, 1, 16, c.targetRate, 1, 16);
    ASSERT_TRUE(chain);
    EXPECT_EQ(chain->GetLength(), c.length);
    EXPECT_EQ(ReadAll16(*chain), c.output);
    EXPECT_EQ(ReadAll16(*chain), std::vector<int>{});  // reads after the end deliver nothing
  }
}

TEST(Chain, SeekingARationalFilterGivesTheOutputsFromThatFrameOn) {
  MemoryAudioStream source(Pcm16Bytes({100, 200, 300, 400, 500, 600}));
  auto chain = BuildPipeline(&source, 33075, 1, 16, 22050, 1, 16);
  ASSERT_TRUE(chain->Seek(1));
  EXPECT_EQ(ReadAll16(*chain), (std::vector<int>{266, 433, 566}));
  ASSERT_TRUE(chain->Seek(2));
  EXPECT_EQ(ReadAll16(*chain), (std::vector<int>{433, 566}));
  ASSERT_TRUE(chain->Seek(0));
  EXPECT_EQ(ReadAll16(*chain), (std::vector<int>{133, 266, 433, 566}));
  EXPECT_FALSE(chain->Seek(1000));
  EXPECT_EQ(ReadAll16(*chain), std::vector<int>{});
}

TEST(Chain, FactoriesChooseTheFilterByTheReducedRatio) {
  struct Case {
    uint32_t sr, dr, channels;
    const std::type_info& type;
    uint32_t p, q;
  };
  const std::vector<Case> cases = {
      {48000, 22050, 1, typeid(TFilter_DecMonoXX), 320, 147},
      {33075, 22050, 2, typeid(TFilter_DecMultiXX), 3, 2},
      {4 * 22050 + 1, 22050, 1, typeid(TFilter_DecMonoXXext), 88201, 22050},
      {4 * 22050 + 1, 22050, 3, typeid(TFilter_DecMultiXXext), 88201, 22050},
      {22049, 22050, 1, typeid(TFilter_IncMonoXXext), 22049, 22050},
      {22049, 22050, 2, typeid(TFilter_IncMultiXXext), 22049, 22050},
      {14700, 22050, 1, typeid(TFilter_IncMonoXX), 2, 3},
      {8000, 44100, 2, typeid(TFilter_IncMultiXX), 80, 441},
      {11025, 22050, 1, typeid(TFilter_IncMono2), 0, 0},
      {11025, 22050, 2, typeid(TFilter_IncMulti2), 0, 0},
      {8000, 24000, 1, typeid(TFilter_IncMonoX), 1, 3},
      {8000, 24000, 4, typeid(TFilter_IncMultiX), 1, 3},
      {2, 44100, 1, typeid(TFilter_IncMonoXXext), 1, 22050},  // an integer factor whose 32-bit form could overflow
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.sr << " -> " << c.dr << " x" << c.channels);
    MemoryAudioStream source(Pcm16Bytes(std::vector<int>(c.channels * 4, 7)));
    auto stage = MakeChannelReader(MakeLongStream(&source, 16), c.channels);
    auto filter = c.dr < c.sr ? MakeDecFilter(std::move(stage), c.sr, c.dr) : MakeIncFilter(std::move(stage), c.sr, c.dr);
    ISampleStream& f = *filter;
    ASSERT_EQ(typeid(f), c.type);
    std::pair<uint32_t, uint32_t> terms{0, 0};
    if (auto* f32 = dynamic_cast<TDecimationFilter<int32_t>*>(filter.get())) terms = {f32->p(), f32->q()};
    if (auto* f64 = dynamic_cast<TDecimationFilter<int64_t>*>(filter.get())) terms = {f64->p(), f64->q()};
    if (auto* i32 = dynamic_cast<TInterpolationFilter<int32_t>*>(filter.get())) terms = {i32->p(), i32->q()};
    if (auto* i64 = dynamic_cast<TInterpolationFilter<int64_t>*>(filter.get())) terms = {i64->p(), i64->q()};
    EXPECT_EQ(terms, std::make_pair(c.p, c.q));
  }
  EXPECT_EQ(Gcd(44100, 22050), 22050u);
  EXPECT_EQ(Gcd(48000, 22050), 150u);
  EXPECT_EQ(Gcd(7, 0), 7u);
  EXPECT_EQ(Gcd(0, 9), 9u);
  EXPECT_EQ(Gcd(88201, 22050), 1u);
}

TEST(Chain, OutputWidthsAndChannelCopies) {
  struct Case {
    int sample;
    uint8_t byte8;
    uint16_t word16;
  };
  for (const Case& c : std::vector<Case>{{32767, 0xFF, 0x7FFF}, {-32768, 0x00, 0x8000}, {-1, 0x7F, 0xFFFF},
                                         {255, 0x80, 0x00FF}, {256, 0x81, 0x0100}, {0, 0x80, 0}}) {
    SCOPED_TRACE(c.sample);
    MemoryAudioStream s8(Pcm16Bytes({c.sample})), s16(Pcm16Bytes({c.sample})), s32(Pcm16Bytes({c.sample}));
    uint8_t b = 0;
    uint16_t w = 0;
    int32_t l = 0;
    ASSERT_EQ(BuildPipeline(&s8, 8000, 1, 16, 8000, 1, 8)->Read(&b, 1), 1u);
    ASSERT_EQ(BuildPipeline(&s16, 8000, 1, 16, 8000, 1, 16)->Read(&w, 1), 1u);
    ASSERT_EQ(BuildPipeline(&s32, 8000, 1, 16, 8000, 1, 32)->Read(&l, 1), 1u);
    EXPECT_EQ(b, c.byte8);
    EXPECT_EQ(w, c.word16);
    EXPECT_EQ(l, c.sample);  // the long sample itself, not scaled to the 32-bit range
  }

  MemoryAudioStream stereo(Pcm16Bytes({1, 2, 3, 4}));
  auto five = BuildPipeline(&stereo, 8000, 2, 16, 8000, 5, 16);
  int16_t frames[10];
  ASSERT_EQ(five->Read(frames, 2), 2u);
  EXPECT_EQ(std::vector<int16_t>(frames, frames + 10), (std::vector<int16_t>{1, 2, 1, 2, 1, 3, 4, 3, 4, 3}));

  MemoryAudioStream mono(Pcm16Bytes({9, -9}));
  auto three = BuildPipeline(&mono, 8000, 1, 16, 8000, 3, 16);
  ASSERT_EQ(three->Read(frames, 2), 2u);
  EXPECT_EQ(std::vector<int16_t>(frames, frames + 6), (std::vector<int16_t>{9, 9, 9, -9, -9, -9}));
}

TEST(Chain, ChannelFoldingAndAveraging) {
  // 44100 Hz stereo to 22050 Hz mono averages four long samples in one step: (L0 + R0 + L1 + R1) >> 2.
  MemoryAudioStream a(Pcm16Bytes({1, 2, 3, -7, 100, 100, 100, 101}));
  EXPECT_EQ(ReadAll16(*BuildPipeline(&a, 44100, 2, 16, 22050, 1, 16)), (std::vector<int>{-1, 100}));
  // 3 channels into 2: (ch0 + ch2) >> 1 and ch1; 6 into 4 and 5 into 2 as the folding rule says.
  struct Case {
    uint16_t from, to;
    std::vector<int> frame, folded;
  };
  for (const Case& c : std::vector<Case>{{3, 2, {1, 5, -4}, {-2, 5}},
                                         {6, 4, {1, 2, 3, 4, 5, 6}, {3, 4, 3, 4}},
                                         {5, 2, {1, 2, 3, 4, 5}, {3, 3}},
                                         {7, 3, {-1, 0, 0, 0, 0, 0, 0}, {0, 0, 0}}}) {
    MemoryAudioStream s(Pcm16Bytes(c.frame));
    EXPECT_EQ(ReadAll16(*BuildPipeline(&s, 8000, c.from, 16, 8000, c.to, 16), c.to), c.folded) << c.from << "->" << c.to;
  }
  // Averages of -1 and 0 round down with the shift; three truncate toward zero.
  MemoryAudioStream two(Pcm16Bytes({-1, 0}));
  EXPECT_EQ(ReadAll16(*BuildPipeline(&two, 8000, 2, 16, 8000, 1, 16)), std::vector<int>{-1});
  MemoryAudioStream three(Pcm16Bytes({-1, 0, 0}));
  EXPECT_EQ(ReadAll16(*BuildPipeline(&three, 8000, 3, 16, 8000, 1, 16)), std::vector<int>{0});
}

TEST(Chain, StagesOverPartialData) {
  // A stereo reader over 5 long samples has 2 frames; a read of 3 returns 2.
  MemoryAudioStream five(Pcm16Bytes({1, 2, 3, 4, 5}));
  auto stereo = MakeChannelReader(MakeLongStream(&five, 16), 2);
  EXPECT_EQ(stereo->GetLength(), 2u);
  LongSample out[6];
  EXPECT_EQ(stereo->Read(out, 3), 2u);
  // An average reader of 2 over 7 long samples has 3 outputs; the seventh is consumed without one.
  MemoryAudioStream seven(Pcm16Bytes({1, 1, 2, 2, 3, 3, 4}));
  auto avg = MakeAverageReader(MakeLongStream(&seven, 16), 2);
  EXPECT_EQ(avg->GetLength(), 3u);
  EXPECT_EQ(avg->Read(out, 6), 3u);
  EXPECT_EQ(avg->Read(out, 6), 0u);
  EXPECT_EQ(seven.position(), 14u);
}

TEST(Chain, ASeekDiscardsSamplesReadAhead) {
  std::vector<int> samples(64);
  for (int i = 0; i < 64; ++i) samples[i] = i * 10;
  MemoryAudioStream source(Pcm16Bytes(samples));
  auto avg = MakeAverageReader(MakeLongStream(&source, 16), 3);
  LongSample out[21];
  ASSERT_EQ(avg->Read(out, 10), 10u);
  ASSERT_TRUE(avg->Seek(5));
  ASSERT_EQ(avg->Read(out, 3), 3u);
  EXPECT_EQ(out[0], (150 + 160 + 170) / 3);
  EXPECT_EQ(out[2], (210 + 220 + 230) / 3);
}

// Random formats, data, read sizes and seeks: the chain must deliver exactly what the model computes. The
// last hundred rounds ask for the source's own format, where the chain is a plain copy of the stream.
TEST(Chain, EqualsTheBruteForceModel) {
  std::mt19937 rng(20240611);
  const std::vector<uint32_t> rates = {1,     2,     3,     7,     8000,  11025, 12000, 14700, 16000, 22049,
                                       22050, 24000, 32000, 33075, 44100, 48000, 88200, 88201, 96000, 200001};
  auto pick = [&](uint32_t n) { return uint32_t(rng() % n); };
  for (int round = 0; round < 500; ++round) {
    chainref::Format src{rates[pick(rates.size())], 1 + pick(6), pick(2) ? 16u : 8u};
    chainref::Format dst{rates[pick(rates.size())], 1 + pick(6), std::vector<uint32_t>{8, 16, 32}[pick(3)]};
    if (round % 5 == 0) src.rate = 1 + pick(100000), dst.rate = 1 + pick(100000);
    if (round >= 400) dst = src;
    // Keep the output small where the ratio is large.
    const double ratio = double(dst.rate) / src.rate;
    const uint32_t maxFrames = uint32_t(std::min(3000.0, 6000.0 / std::max(ratio, 1e-9) + 2));
    const uint32_t frames = pick(std::max<uint32_t>(maxFrames, 1));
    std::vector<uint8_t> data(frames * src.channels * (src.bits / 8) + pick(3));
    // Extremes often, to stress every sum and product at full scale.
    for (auto& b : data) b = pick(4) == 0 ? (pick(2) ? 0x80 : 0x7F) : uint8_t(rng());
    SCOPED_TRACE(testing::Message() << "round " << round << ": " << src.rate << "/" << src.channels << "/"
                                    << src.bits << " -> " << dst.rate << "/" << dst.channels << "/" << dst.bits
                                    << ", " << data.size() << " bytes");

    const chainref::Output expected = chainref::Convert(data, src, dst);
    const size_t frameBytes = dst.channels * (dst.bits / 8);
    MemoryAudioStream stream(data);
    auto chain = BuildPipeline(&stream, src.rate, src.channels, src.bits, dst.rate, dst.channels, dst.bits);
    ASSERT_TRUE(chain);
    ASSERT_EQ(chain->GetLength(), expected.length);

    // Read everything in pieces of random sizes.
    std::vector<uint8_t> got;
    std::vector<uint8_t> buffer;
    for (;;) {
      const uint32_t n = 1 + pick(pick(2) ? 7 : 20000);
      buffer.assign(n * frameBytes, 0xCC);
      const uint32_t delivered = chain->Read(buffer.data(), n);
      got.insert(got.end(), buffer.begin(), buffer.begin() + delivered * frameBytes);
      if (delivered == 0) break;
    }
    ASSERT_EQ(got.size() / frameBytes, expected.frames);
    ASSERT_TRUE(got == expected.bytes);

    // Seek anywhere up to just past the end: reads continue exactly as reading from the start would.
    for (int s = 0; s < 3; ++s) {
      const uint32_t f = pick(expected.frames + 2);
      const bool ok = chain->Seek(f);
      if (f < expected.frames) {
        ASSERT_TRUE(ok) << "seek " << f;
      }
      std::vector<uint8_t> rest;
      for (;;) {
        const uint32_t n = 1 + pick(5000);
        buffer.assign(n * frameBytes, 0);
        const uint32_t delivered = chain->Read(buffer.data(), n);
        rest.insert(rest.end(), buffer.begin(), buffer.begin() + delivered * frameBytes);
        if (delivered == 0) break;
      }
      const size_t from = std::min<size_t>(f, expected.frames) * frameBytes;
      ASSERT_TRUE(rest == std::vector<uint8_t>(expected.bytes.begin() + from, expected.bytes.end())) << "seek " << f;
    }
  }
}

// The chain to the stream's own format copies the stream's bytes: whole frames only (an odd byte and a
// partial frame at the end are not delivered), reads that go on over a stream that hands out a few frames
// at a time, and seeks past the 32-bit byte range that fail as the full chain's do.
TEST(Chain, TheSameFormatIsCopiedFrameByFrame) {
  std::vector<uint8_t> bytes(3 * 6 * 10 + 5);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i * 37 + 11);
  struct Case {
    uint16_t channels, bits;
    uint32_t maxRead;
  };
  for (const Case& c : std::vector<Case>{{3, 16, UINT32_MAX}, {3, 16, 12}, {2, 8, 4}, {1, 16, 2}, {6, 8, 6}}) {
    SCOPED_TRACE(testing::Message() << c.channels << " x " << c.bits << " bits, reads of " << c.maxRead);
    const uint32_t frameBytes = c.channels * c.bits / 8, frames = uint32_t(bytes.size()) / frameBytes;
    MemoryAudioStream stream(bytes, c.maxRead);
    auto chain = BuildPipeline(&stream, 44100, c.channels, c.bits, 44100, c.channels, c.bits);
    ASSERT_TRUE(chain);
    EXPECT_EQ(chain->GetLength(), frames);
    std::vector<uint8_t> out(bytes.size() + 64, 0xCC);
    ASSERT_EQ(chain->Read(out.data(), frames + 10), frames);
    EXPECT_TRUE(std::equal(out.begin(), out.begin() + frames * frameBytes, bytes.begin()));
    EXPECT_EQ(chain->Read(out.data(), 1), 0u);

    ASSERT_TRUE(chain->Seek(frames - 2));
    ASSERT_EQ(chain->Read(out.data(), 5), 2u);
    EXPECT_TRUE(std::equal(out.begin(), out.begin() + 2 * frameBytes, bytes.begin() + (frames - 2) * frameBytes));
    EXPECT_FALSE(chain->Seek(UINT32_MAX / 2));
    EXPECT_EQ(chain->Read(out.data(), 1), 0u);
  }
}

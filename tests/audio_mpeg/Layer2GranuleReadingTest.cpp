// The decoder reads layer II samples a granule at a time; the subband readers' own ReadSampleData and
// PutNextSample are the reference. Both must give the same bits on every table, stereo kind and
// channel selector, on valid random frames and on random bodies whose allocations ask for more bits than
// the frame has.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "audio/mpeg/Layer12Decoder.h"
#include "audio/mpeg/OutputBuffer.h"
#include "audio/mpeg/SynthesisFilter.h"
#include "audio/mpeg/THeaderMPEG.h"
#include "tests/audio_mpeg/MpegTestStreams.h"

using namespace mpegtest;

namespace {

struct Decoded {
  std::vector<int16_t> samples;
  size_t framesDecoded = 0;
};

// Decodes every frame of the stream with one way of reading, keeping the filters from frame to frame.
Decoded DecodeAll(const std::vector<uint8_t>& bytes, unsigned selector, bool secondFilter, Layer2SampleReading reading) {
  THeaderMPEG header(mpeg::MakeMemorySource(bytes.data(), bytes.size()), 0, 0);
  SynthesisFilter first(0, 32768.0f), second(1, 32768.0f);
  Decoded result;
  int16_t block[1152 * 2];
  OutputBuffer out;
  for (bool more = header.SeekToFrame(0); more; more = header.ReadHeader()) {
    out.Reset(block, secondFilter ? 2 : 1, std::size(block));
    if (DecodeLayer12Frame(header, selector, first, secondFilter ? &second : nullptr, out, reading)) {
      ++result.framesDecoded;
      result.samples.insert(result.samples.end(), block, block + header.SamplesPerFrame() * (secondFilter ? 2 : 1));
    }
  }
  return result;
}

struct Case {
  const char* name;
  HeaderFields fields;
  bool varyModeExtension;
};

TEST(Layer2GranuleReading, GivesTheSubbandReadersBitsForEverySelector) {
  // HeaderFields: extension, version, layer, protection, bit-rate index, rate index, padding, mode, mode extension.
  const Case cases[] = {
      {"table a 48 stereo", {1, 1, 2, 1, 14, 1, 0, 0, 0}, false},
      {"table b 44.1 joint crc", {1, 1, 2, 0, 14, 0, 0, 1, 0}, true},
      {"table b 32 mono", {1, 1, 2, 1, 13, 2, 0, 3, 0}, false},
      {"table c 48 stereo 64", {1, 1, 2, 1, 4, 1, 0, 0, 0}, false},
      {"table c 44.1 joint 96", {1, 1, 2, 1, 6, 0, 1, 1, 0}, true},
      {"table d 32 dual 96", {1, 1, 2, 1, 6, 2, 0, 2, 0}, false},
      {"24 joint", {1, 0, 2, 1, 14, 1, 0, 1, 0}, true},
      {"8 mono", {0, 0, 2, 1, 8, 2, 0, 3, 0}, false},
  };
  std::mt19937 rng(23);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const bool valid : {true, false}) {
      SCOPED_TRACE(valid ? "valid frames" : "random bodies");
      std::vector<uint8_t> bytes;
      for (unsigned i = 0; i < 6; ++i) {
        HeaderFields f = c.fields;
        if (c.varyModeExtension) f.modeExtension = i % 4;
        if (!valid) f.protection = 1;  // a random body would fail the CRC and not be decoded at all
        Append(bytes, valid ? MakeRandomFrame(f, rng) : MakeFrame(f, rng));
      }
      struct Routing {
        unsigned selector;
        bool secondFilter;
      };
      for (const Routing r : {Routing{0, true}, Routing{0, false}, Routing{1, false}, Routing{2, false}}) {
        SCOPED_TRACE(testing::Message() << "selector " << r.selector << (r.secondFilter ? " with" : " without")
                                        << " a second filter");
        const Decoded granules = DecodeAll(bytes, r.selector, r.secondFilter, Layer2SampleReading::kWholeGranule);
        const Decoded subbands = DecodeAll(bytes, r.selector, r.secondFilter, Layer2SampleReading::kSubbandBySubband);
        ASSERT_EQ(subbands.framesDecoded, 6u);
        ASSERT_EQ(granules.framesDecoded, 6u);
        ASSERT_EQ(granules.samples.size(), subbands.samples.size());
        size_t nonZero = 0, differing = 0;
        for (size_t i = 0; i < subbands.samples.size(); ++i) {
          nonZero += subbands.samples[i] != 0;
          differing += granules.samples[i] != subbands.samples[i];
        }
        // Selector 2 on a one-channel frame routes nothing: silence either way.
        if (!(r.selector == 2 && c.fields.mode == 3)) {
          EXPECT_GT(nonZero, subbands.samples.size() / 3);  // a one-channel frame leaves the second filter silent
        }
        EXPECT_EQ(differing, 0u);
      }
    }
  }
}

}  // namespace

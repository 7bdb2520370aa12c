/*
 * Builds the inputs and reference outputs that the MPEG decoder tests compare: a fixed WAV test
 * signal, long streams made by running an external encoder and joining copies of its output, and
 * random layer I/II frames that fit the header's frame length. Our samples come from TFileMPEG and
 * the reference samples from the mpg123 command. Compare scores our samples against the reference.
 * The random frame writer first plans every allocation against a bit budget and only then writes
 * the fields in stream order, so its planning and writing loops must agree on which subbands and
 * channels carry fields.
 */
#include "tests/audio_mpeg/MpegTestStreams.h"

#include <cmath>
#include <cstring>
#include <stdexcept>

#include "audio/mpeg/FileMPEG.h"
#include "audio/mpeg/Layer12Tables.h"
#include "audio/mpeg/MpegFrameHeader.h"
#include "tests/support/TestSupport.h"

namespace mpegtest {

namespace {

// Little-endian, low byte first, as WAV fields are stored; Put32 writes the low half first, so
// 0x12345678 becomes 78 56 34 12.
void Put16(std::vector<uint8_t>& b, unsigned v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(std::vector<uint8_t>& b, uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}

// Packs bits most significant first, appending a zeroed byte each time the count reaches a byte
// boundary, so unused trailing bits stay zero; Bit(i) reads written bits back in the same order
// for the CRC.
class BitWriter {
public:
  // Writes only the low `bits` bits of value, from the highest down; e.g. Put(5, 2) writes 0 then
  // 1.
  void Put(unsigned value, unsigned bits) {
    for (int i = static_cast<int>(bits) - 1; i >= 0; --i) {
      if (count_ % 8 == 0) bytes_.push_back(0);
      if ((value >> i) & 1u) bytes_.back() |= static_cast<uint8_t>(0x80u >> (count_ % 8));
      ++count_;
    }
  }
  size_t Count() const { return count_; }
  std::vector<uint8_t>& Bytes() { return bytes_; }
  unsigned Bit(size_t i) const { return (bytes_[i / 8] >> (7 - i % 8)) & 1u; }

private:
  std::vector<uint8_t> bytes_;
  size_t count_ = 0;
};

// One subband and channel of a planned frame: its allocation code, its layer II quantisation class
// and its two-bit scale-factor selection.
struct ChannelPlan {
  unsigned allocation = 0;
  const mpeg::Layer2Class* q = nullptr;  // layer II class
  unsigned selection = 0;
};

}  // namespace

void WriteTestWav(const std::string& path, unsigned rate, unsigned channels, double seconds, double level) {
  // The sample count truncates rate × seconds, e.g. 32000 × 0.6 gives 19200 per channel.
  const size_t frames = static_cast<size_t>(rate * seconds);
  std::vector<uint8_t> data;
  // A fixed seed makes the same arguments always give the same file.
  std::mt19937 rng(99);
  std::uniform_real_distribution<double> noise(-1.0, 1.0);
  const double pi = 3.14159265358979323846;
  for (size_t i = 0; i < frames; ++i) {
    const double t = double(i) / rate;
    for (unsigned c = 0; c < channels; ++c) {
      const double f1 = c ? 330.0 : 440.0, f2 = c ? 2500.0 : 1234.0;
      // Peak amplitudes sum to 1.0 (0.55 + 0.3 + 0.1 + 0.05 noise), so a level up to 1 stays
      // within 16 bits.
      double v = 0.55 * std::sin(2 * pi * f1 * t) + 0.3 * std::sin(2 * pi * f2 * t + c) +
                 0.1 * std::sin(2 * pi * 5000.0 * t * (1 + 0.2 * std::sin(t))) + 0.05 * noise(rng);
      // Masking keeps the two's-complement bits of negatives, e.g. -1 is stored as FF FF.
      Put16(data, static_cast<unsigned>(static_cast<int>(std::lround(level * v * 32767.0)) & 0xFFFF));
    }
  }
  std::vector<uint8_t> file = {'R', 'I', 'F', 'F'};
  // The RIFF size counts all bytes after it: 36 for "WAVE" and the two chunk headers with the
  // 16-byte fmt body, plus the samples.
  Put32(file, static_cast<uint32_t>(36 + data.size()));
  for (char ch : std::string("WAVEfmt ")) file.push_back(static_cast<uint8_t>(ch));
  Put32(file, 16);
  Put16(file, 1);
  Put16(file, channels);
  Put32(file, rate);
  Put32(file, rate * channels * 2);
  Put16(file, channels * 2);
  Put16(file, 16);
  for (char ch : std::string("data")) file.push_back(static_cast<uint8_t>(ch));
  Put32(file, static_cast<uint32_t>(data.size()));
  file.insert(file.end(), data.begin(), data.end());
  rztest::WriteFileBytes(path, file);
}

void WriteRepeatedStream(const std::string& path, const std::string& encode, double seconds, int copies) {
  // Intermediate files live in a temporary directory; only `path` remains afterwards.
  const rztest::TempDir dir;
  const std::string wav = dir / "part.wav", part = dir / "part.encoded";
  WriteTestWav(wav, 44100, 2, seconds);
  const rztest::RunResult r = rztest::Run(encode + " " + rztest::ShellQuote(wav) + " " + rztest::ShellQuote(part));
  if (r.status != 0) throw std::runtime_error(encode + " failed: " + r.output);
  const std::vector<uint8_t> one = rztest::ReadFileBytes(part);
  std::vector<uint8_t> whole;
  for (int i = 0; i < copies; ++i) whole.insert(whole.end(), one.begin(), one.end());
  rztest::WriteFileBytes(path, whole);
}

std::vector<uint8_t> MakeRandomFrame(const HeaderFields& fields, std::mt19937& rng, bool corruptCrc) {
  const uint32_t word = MakeHeaderWord(fields);
  mpeg::MpegFrameHeader h;
  if (!mpeg::ParseFrameHeader(word, h) || h.layer == 3) throw std::invalid_argument("not a layer I/II header");
  const unsigned channels = h.channels;
  const unsigned sblimit = h.subbandsInUse;
  // From the bound up, one allocation is shared by both channels; outside joint stereo the bound
  // is sblimit, so every subband is coded per channel.
  const unsigned bound = h.mode == mpeg::kJointStereo ? h.intensityBound : sblimit;
  mpeg::Layer2Table table = mpeg::Layer2Table::kHighRate;
  if (h.versionBit == 0) {
    table = mpeg::Layer2Table::kLowSamplingRate;
  } else {
    const unsigned c = h.PerChannelBitRateIndex();
    if (c == 1 || c == 2) table = mpeg::Layer2Table::kLowRate;
  }
  auto pick = [&](unsigned lo, unsigned hi) { return std::uniform_int_distribution<unsigned>(lo, hi)(rng); };

  // Plan allocations within the frame's bits.
  long budget = static_cast<long>(h.BodyLength()) * 8 - (h.HasCrc() ? 16 : 0);
  ChannelPlan plan[32][2];
  // Allocation fields are written whatever their values, so their bits leave the budget before any
  // samples are planned.
  for (unsigned k = 0; k < sblimit; ++k) {
    const unsigned coded = k < bound ? channels : 1;  // channels with an allocation field of their own
    const unsigned allocBits = h.layer == 1 ? 4 : mpeg::Layer2AllocationBits(table, k);
    budget -= static_cast<long>(allocBits * coded);
  }
  auto scaleCount = [](unsigned selection) { return selection == 0 ? 3u : selection == 2 ? 1u : 2u; };
  for (unsigned k = 0; k < sblimit; ++k) {
    const bool intensity = k >= bound;
    const unsigned coded = intensity ? 1 : channels;
    const unsigned allocBits = h.layer == 1 ? 4 : mpeg::Layer2AllocationBits(table, k);
    for (unsigned c = 0; c < coded; ++c) {
      ChannelPlan& p = plan[k][c];
      const unsigned maxAlloc = h.layer == 1 ? 14 : (1u << allocBits) - 1;
      // About one field in four stays empty; the rest draw a nonzero allocation up to the field's
      // maximum (14 for layer I).
      p.allocation = pick(0, 3) == 0 ? 0 : pick(1, maxAlloc);
      long cost;
      if (h.layer == 1) {
        cost = 6 * (intensity ? 2 : 1) + 12 * (p.allocation + 1);
      } else {
        p.q = mpeg::Layer2ClassFor(table, k, p.allocation);
        if (!p.q) continue;
        p.selection = pick(0, 3);
        // Layer II cost: 2 selection bits, 6 bits for each of the 3, 2 or 1 scale factors, and 12
        // triples as one grouped code word or three words of q->bits each.
        cost = 2 + 6 * scaleCount(p.selection) + 12 * (p.q->grouping ? p.q->bits : 3 * p.q->bits);
        if (intensity) {  // the second channel's own selection and scale factors
          plan[k][1].selection = pick(0, 3);
          cost += 2 + 6 * scaleCount(plan[k][1].selection);
        }
      }
      // A plan that does not fit the remaining bits is dropped whole, including the second
      // channel's share above the bound.
      if (p.allocation && cost <= budget) {
        budget -= cost;
      } else {
        p = ChannelPlan{};
        if (intensity) plan[k][1] = ChannelPlan{};
      }
    }
  }

  BitWriter w;
  // Placeholder for the CRC word, filled in once the protected bits are known.
  if (h.HasCrc()) w.Put(0, 16);
  const size_t crcFrom = w.Count();
  for (unsigned k = 0; k < sblimit; ++k) {
    const unsigned coded = k < bound ? channels : 1;
    const unsigned allocBits = h.layer == 1 ? 4 : mpeg::Layer2AllocationBits(table, k);
    for (unsigned c = 0; c < coded; ++c) w.Put(plan[k][c].allocation, allocBits);
  }
  // Above the bound both channels read channel 0's allocation, but each keeps its own selection
  // and scale factors.
  auto sharedAlloc = [&](unsigned k, unsigned c) { return k < bound ? plan[k][c].allocation : plan[k][0].allocation; };
  if (h.layer == 2) {
    for (unsigned k = 0; k < sblimit; ++k)
      for (unsigned c = 0; c < channels; ++c)
        if (sharedAlloc(k, c)) w.Put(plan[k][c].selection, 2);
  }
  // The CRC covers the bits from crcFrom up to here: the allocation fields and, in layer II, the
  // selection bits.
  const size_t crcTo = w.Count();
  auto scale = [&] { return pick(18, 62); };
  for (unsigned k = 0; k < sblimit; ++k)
    for (unsigned c = 0; c < channels; ++c) {
      if (!sharedAlloc(k, c)) continue;
      if (h.layer == 1) {
        w.Put(scale(), 6);
      } else {
        for (unsigned i = 0; i < scaleCount(plan[k][c].selection); ++i) w.Put(scale(), 6);
      }
    }
  // Twelve granules: one sample per subband in layer I, three in layer II, matching the 12 in the
  // cost formulas.
  for (unsigned granule = 0; granule < 12; ++granule)
    for (unsigned k = 0; k < sblimit; ++k) {
      const unsigned coded = k < bound ? channels : 1;
      for (unsigned c = 0; c < coded; ++c) {
        const ChannelPlan& p = plan[k][c];
        if (!p.allocation) continue;
        if (h.layer == 1) {
          const unsigned bits = p.allocation + 1;
          // Codes go up to 2^bits − 2, so the all-ones code is never written.
          w.Put(pick(0, (1u << bits) - 2), bits);
        } else if (p.q->grouping) {
          w.Put(pick(0, p.q->steps * p.q->steps * p.q->steps - 1), p.q->bits);
        } else {
          for (int i = 0; i < 3; ++i) w.Put(pick(0, (1u << p.q->bits) - 2), p.q->bits);
        }
      }
    }
  // Holds the planning to its word: costs that undercounted the written bits would otherwise
  // truncate the frame.
  if (w.Count() > h.BodyLength() * 8) throw std::logic_error("random frame overran its length");
  std::vector<uint8_t> body = w.Bytes();
  body.resize(h.BodyLength(), 0);
  if (h.HasCrc()) {
    uint16_t crc = 0xFFFF;
    // The CRC starts at 0xFFFF and takes the low 16 header bits, then each protected body bit in
    // written order.
    mpeg::UpdateCRC(crc, word & 0xFFFF, 16);
    for (size_t i = crcFrom; i < crcTo; ++i) mpeg::UpdateCRC(crc, w.Bit(i), 1);
    if (corruptCrc) crc ^= 0x0100;
    // Written high byte first into the two placeholder bytes.
    body[0] = static_cast<uint8_t>(crc >> 8);
    body[1] = static_cast<uint8_t>(crc);
  }
  std::vector<uint8_t> frame;
  AppendWord(frame, word);
  frame.insert(frame.end(), body.begin(), body.end());
  return frame;
}

std::vector<int16_t> DecodeWithUs(const std::string& path, unsigned outputMode) {
  TFileMPEG file(path);
  auto stream = file.CreateStream(outputMode);
  // No stream gives an empty vector rather than an exception.
  if (!stream) return {};
  // Room for the reported size plus 4096 samples; the result is then cut to the bytes actually
  // read.
  std::vector<int16_t> samples(stream->GetSize() / 2 + 4096);
  const uint32_t got = stream->Read(samples.data(), static_cast<uint32_t>(samples.size() * 2));
  samples.resize(got / 2);
  return samples;
}

std::vector<float> DecodeWithMpg123(const std::string& path) {
  const std::string out = path + ".f32";
  const rztest::RunResult r = rztest::Run("mpg123 -q -e f32 -s " + rztest::ShellQuote(path) +
                                          " > " + rztest::ShellQuote(out));
  if (r.status != 0) throw std::runtime_error("mpg123 failed: " + r.output);
  const std::vector<uint8_t> bytes = rztest::ReadFileBytes(out);
  // Floats are read in host byte order; a trailing partial sample is dropped.
  std::vector<float> samples(bytes.size() / 4);
  std::memcpy(samples.data(), bytes.data(), samples.size() * 4);
  return samples;
}

Comparison Compare(const std::vector<int16_t>& ours, const std::vector<float>& reference) {
  Comparison c;
  const size_t n = std::min(ours.size(), reference.size());
  for (size_t i = 0; i < n; ++i) {
    // The reference is scaled to 16 bits and truncated toward zero, e.g. 0.5 gives 16384 and
    // −0.00002 gives 0.
    const double r = std::trunc(double(reference[i]) * 32768.0);
    // Reference samples beyond the 16-bit range are left out of every count.
    if (r > 32767.0 || r < -32768.0) continue;
    ++c.compared;
    const int d = std::abs(ours[i] - static_cast<int>(r));
    if (d == 0) ++c.equal;
    // The strict comparison keeps the first position of the largest difference.
    if (d > c.worst) {
      c.worst = d;
      c.worstAt = i;
    }
  }
  return c;
}

}  // namespace mpegtest

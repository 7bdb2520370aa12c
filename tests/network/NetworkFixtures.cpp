/*
 * Reads the gzipped reference frames kept beside the tests, makes the fixture audio by running a
 * script on first use, hashes samples, and fetches the installed model. ReadReference checks the
 * magic tag and the exact size, then decodes three blocks of columns stored as zigzag differences,
 * with low bytes and high bytes in two separate planes. ModelOrNull returns null only for a
 * missing model.
 */
#include "tests/network/NetworkFixtures.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <stdexcept>

#include "recognition/network/NetworkModel.h"
#include "tests/support/TestSupport.h"

namespace networktest {

namespace {

// Reads until gzread returns 0 or less; a negative last count is a read error, reported after the
// file is closed.
std::string Gunzip(const std::string& path) {
  gzFile in = gzopen(path.c_str(), "rb");
  if (!in) throw std::runtime_error("cannot open " + path);
  std::string out;
  char buffer[65536];
  int n;
  while ((n = gzread(in, buffer, sizeof buffer)) > 0) out.append(buffer, static_cast<std::size_t>(n));
  gzclose(in);
  if (n < 0) throw std::runtime_error("cannot read " + path);
  return out;
}

// memcpy allows reads at any offset without alignment; values come out in host byte order.
template <class T>
T Get(const std::string& bytes, std::size_t at) {
  T value;
  std::memcpy(&value, bytes.data() + at, sizeof value);
  return value;
}

}  // namespace

TReference ReadReference(const std::string& name) {
  const std::string bytes = Gunzip(rztest::SourcePath("tests/network/reference/" + name + ".frames.gz"));
  // The 28-byte header holds the tag, then frames, samples, the 64-bit hash, the contour stride
  // and the scale.
  if (bytes.size() < 28 || bytes.compare(0, 4, "RZNF") != 0) throw std::runtime_error(name + ": not a reference");
  TReference r;
  r.frames = Get<uint32_t>(bytes, 4);
  r.samples = Get<uint32_t>(bytes, 8);
  r.samplesHash = Get<uint64_t>(bytes, 12);
  r.contourStride = Get<uint32_t>(bytes, 20);
  r.scale = Get<uint32_t>(bytes, 24);
  // Ceiling division: 100 frames at stride 3 give 34 contour rows.
  const std::size_t contourFrames = (r.frames + r.contourStride - 1) / r.contourStride;
  const std::size_t words = 2 * r.frames * kNetworkKeys + contourFrames * kNetworkContourBins;
  // Each word takes one byte in the low plane and one in the high plane.
  if (bytes.size() != 28 + 2 * words) throw std::runtime_error(name + ": reference of the wrong size");
  // at runs on through all three reads, so they must come in file order: note, onset, contour.
  std::size_t at = 0;
  // Column by column, each a first value and then zigzag differences; low bytes, then high bytes.
  const auto read = [&](std::vector<float>& out, std::size_t rows, int width) {
    out.assign(rows * width, 0.0f);
    for (int c = 0; c < width; ++c) {
      int previous = 0;
      for (std::size_t k = 0; k < rows; ++k, ++at) {
        const unsigned word = static_cast<unsigned char>(bytes[28 + at]) |
                              static_cast<unsigned char>(bytes[28 + words + at]) << 8;
        // Zigzag: an even word w gives w/2 and an odd word gives -(w+1)/2, so 4 gives 2 and 3
        // gives -2.
        const int difference = word & 1 ? -static_cast<int>((word + 1) / 2) : static_cast<int>(word / 2);
        previous += difference;
        out[k * width + c] = static_cast<float>(previous) / static_cast<float>(r.scale);
      }
    }
  };
  read(r.note, r.frames, kNetworkKeys);
  read(r.onset, r.frames, kNetworkKeys);
  read(r.contour, contourFrames, kNetworkContourBins);
  return r;
}

std::vector<int16_t> FixtureSamples(const std::string& name) {
  static rztest::TempDir folder;
  // A static initialiser that throws is tried again on the next call, so a failed script run does
  // not stick.
  static const bool made = [] {
    const rztest::RunResult run =
        rztest::Run(rztest::ShellQuote(rztest::SourcePath("tools/network-reference/fixtures.sh")) + " " +
                    rztest::ShellQuote(folder.path()));
    if (run.status != 0) throw std::runtime_error("fixtures.sh failed: " + run.output);
    return true;
  }();
  (void)made;
  if (auto samples = rztest::WavDataSamples(rztest::ReadFileBytes(folder / (name + ".wav")))) return *samples;
  throw std::runtime_error(name + ".wav: no data");
}

uint64_t SamplesHash(const std::vector<int16_t>& samples) {
  uint64_t hash = 0xcbf29ce484222325ULL;
  const auto* bytes = reinterpret_cast<const unsigned char*>(samples.data());
  // FNV-1a over the samples' bytes in memory order.
  for (std::size_t i = 0; i < samples.size() * 2; ++i) hash = (hash ^ bytes[i]) * 0x100000001b3ULL;
  return hash;
}

std::shared_ptr<const TNetworkModel> ModelOrNull(std::string& why) {
  try {
    return TNetworkModel::Installed();
  } catch (const TNetworkModelError& e) {
    if (!e.Missing()) throw;  // a damaged model is a fault, not a reason to skip
    why = e.what();
    return nullptr;
  }
}

}  // namespace networktest

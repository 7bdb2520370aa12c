/*
 * Keeps the network's rearranged weights in a file in the user's cache folder, so that a later
 * load can map them read-only instead of laying them out again. The file is a header, then from
 * byte 4096 each array at a 64-byte boundary in the order ForEachArray walks. Sizing, writing and
 * reading all walk that one order, so they agree on every offset. The file's name is a hash of the
 * model files' identity (device, inode, size, times), the layout version and the payload size. The
 * header repeats them with a checksum, and a file differing in any of them is not used.
 */
#include "recognition/network/NetworkLayoutCache.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <utility>
#include <vector>

#include "platform/base/SaveBytes.h"
#include "platform/base/UserDirectories.h"
#include "recognition/network/NetworkFft.h"
#include "recognition/network/NetworkModel.h"
#include "recognition/network/NetworkWeights.h"

namespace nk = network_kernels;

namespace {

// Raise it whenever the layout changes: an array's order, size or values (NetworkModel.cpp's Weights(),
// Contour1Spectra, FftTwiddles). Builds of other versions of the program share the user's cache.
constexpr uint32_t kLayoutVersion = 1;
// The first 8 bytes of every cache file; HeaderHolds compares all of them.
constexpr char kMagic[8] = {'R', 'Z', 'N', 'E', 'T', 'L', 'A', 'Y'};
// The payload starts here, a whole page after the file's start; the static_assert below keeps the
// header inside it.
constexpr std::size_t kPayloadOffset = 4096;
// Offsets from the payload's start are multiples of this; since mmap returns page-aligned memory,
// every bound array lands 64-byte aligned.
constexpr std::size_t kAlignment = 64;
// The floats of the header's scalars, s[0] .. s[6] in ScalarsOf and SetScalars.
constexpr int kScalars = 7;
// The cache files kept in the folder: those of the builds used last.
constexpr int kKeptCaches = 8;
constexpr char kCachePrefix[] = "network-layout-";
constexpr char kCacheSuffix[] = ".bin";

// One name for each pointer array of TKernelWeights; CqWide is the only one whose values are
// doubles.
enum class TArray { Cq, CqWide, Lowpass, BinScale, Contour1Spectra, Contour1Bias, FftTwiddles, Contour2, Note1,
                    Note1Bias, Note2, Onset1, Onset1Bias, Onset2 };

// Every array of the layout in the file's order, with its index (the octave) and its count of values.
template <class F>
void ForEachArray(F&& f) {
  // 256 taps x 80 columns = 20480 values for each octave's front-end kernel.
  constexpr std::size_t front = std::size_t(nk::kTaps) * nk::kCqColumns;
  for (int o = 0; o < nk::kOctaves; ++o) f(TArray::Cq, o, front);
  for (int o = 0; o + 1 < nk::kOctaves; ++o) f(TArray::Lowpass, o, std::size_t(nk::kTaps));
  f(TArray::BinScale, 0, std::size_t(nk::kBins));
  f(TArray::Contour1Spectra, 0, nk::kContour1SpectraFloats);
  f(TArray::Contour1Bias, 0, std::size_t(8));
  f(TArray::FftTwiddles, 0, std::size_t(nk::kFftTwiddleFloats));
  f(TArray::Contour2, 0, std::size_t(5 * 5 * 8));
  f(TArray::Note1, 0, std::size_t(7 * 7 * nk::kFeatures));
  f(TArray::Note1Bias, 0, std::size_t(nk::kFeatures));
  f(TArray::Note2, 0, std::size_t(7 * 3 * nk::kFeatures));
  f(TArray::Onset1, 0, std::size_t(5 * 5 * 8 * nk::kFeatures));
  f(TArray::Onset1Bias, 0, std::size_t(nk::kFeatures));
  f(TArray::Onset2, 0, std::size_t(3 * 3 * (nk::kFeatures + 1)));
  // The double copy last: only the kernels without FMA read it, so its pages are mostly never touched.
  for (int o = 0; o < nk::kOctaves; ++o) f(TArray::CqWide, o, front);
}

// An octave of Cq takes 20480 x 4 = 81920 bytes, one of CqWide 163840.
std::size_t ValueBytes(TArray a) { return a == TArray::CqWide ? sizeof(double) : sizeof(float); }

// Null for CqWide, whose values are doubles; WriteNetworkLayoutCache reads those from cqWide
// itself.
const std::vector<float>* FloatsOf(const TNetworkWeights& w, TArray a, int i) {
  switch (a) {
    case TArray::Cq: return &w.cq[i];
    case TArray::Lowpass: return &w.lowpass[i];
    case TArray::BinScale: return &w.binScale;
    case TArray::Contour1Spectra: return &w.contour1Spectra;
    case TArray::Contour1Bias: return &w.contour1Bias;
    case TArray::FftTwiddles: return &w.fftTwiddles;
    case TArray::Contour2: return &w.contour2;
    case TArray::Note1: return &w.note1;
    case TArray::Note1Bias: return &w.note1Bias;
    case TArray::Note2: return &w.note2;
    case TArray::Onset1: return &w.onset1;
    case TArray::Onset1Bias: return &w.onset1Bias;
    case TArray::Onset2: return &w.onset2;
    case TArray::CqWide: return nullptr;
  }
  return nullptr;
}

// Points the view's member straight into the mapped bytes, copying nothing: the pointers hold only
// while the mapping does.
void Bind(nk::TKernelWeights& v, TArray a, int i, const unsigned char* at) {
  const auto* f = reinterpret_cast<const float*>(at);
  switch (a) {
    case TArray::Cq: v.cq[i] = f; break;
    case TArray::CqWide: v.cqWide[i] = reinterpret_cast<const double*>(at); break;
    case TArray::Lowpass: v.lowpass[i] = f; break;
    case TArray::BinScale: v.binScale = f; break;
    case TArray::Contour1Spectra: v.contour1Spectra = f; break;
    case TArray::Contour1Bias: v.contour1Bias = f; break;
    case TArray::FftTwiddles: v.fftTwiddles = f; break;
    case TArray::Contour2: v.contour2 = f; break;
    case TArray::Note1: v.note1 = f; break;
    case TArray::Note1Bias: v.note1Bias = f; break;
    case TArray::Note2: v.note2 = f; break;
    case TArray::Onset1: v.onset1 = f; break;
    case TArray::Onset1Bias: v.onset1Bias = f; break;
    case TArray::Onset2: v.onset2 = f; break;
  }
}

// Rounds the running size up to 64 before each array and adds that array's bytes. For example,
// BinScale's 309 floats take 1236 bytes, so an array after it starting at 1236 would start at
// 1280. The last array is not padded.
std::size_t PayloadBytes() {
  std::size_t bytes = 0;
  ForEachArray([&](TArray a, int, std::size_t count) {
    bytes = (bytes + kAlignment - 1) / kAlignment * kAlignment + count * ValueBytes(a);
  });
  return bytes;
}

// Identifies a model file as the system sees it: replacing or rewriting it changes its inode, size
// or times. Seven 64-bit fields leave no padding, so operator== may compare the bytes.
struct TFileName {
  uint64_t device, inode, size, modified, modifiedNs, changed, changedNs;
};

TFileName NameOf(const struct stat& s) {
  return {uint64_t(s.st_dev), uint64_t(s.st_ino), uint64_t(s.st_size), uint64_t(s.st_mtim.tv_sec),
          uint64_t(s.st_mtim.tv_nsec), uint64_t(s.st_ctim.tv_sec), uint64_t(s.st_ctim.tv_nsec)};
}

bool operator==(const TFileName& a, const TFileName& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Written at the file's start. Every field but the checksum is checked against the model files and
// this build before the payload is used.
struct THeader {
  char magic[8];
  uint32_t version;
  uint32_t headerBytes;
  uint64_t payloadBytes;
  uint64_t checksum;
  TFileName json, shard;
  float scalars[kScalars];
  int32_t harmonicShift[nk::kHarmonics];
};
static_assert(sizeof(THeader) <= kPayloadOffset);

// FNV-1a over 64-bit words: a cut or damaged file, not an attack, is what it guards against.
uint64_t Checksum(const unsigned char* data, std::size_t bytes) {
  // FNV-1a's 64-bit offset basis and prime. The payload is taken a word at a time through memcpy,
  // so it need not be aligned, and any bytes past the last whole word go in one at a time.
  uint64_t hash = 0xcbf29ce484222325ULL;
  std::size_t i = 0;
  for (; i + 8 <= bytes; i += 8) {
    uint64_t word;
    std::memcpy(&word, data + i, 8);
    hash = (hash ^ word) * 0x100000001b3ULL;
  }
  for (; i < bytes; ++i) hash = (hash ^ data[i]) * 0x100000001b3ULL;
  return hash;
}

// Its order must match SetScalars, since the header keeps the scalars by position only.
void ScalarsOf(const nk::TKernelWeights& v, float* s) {
  s[0] = v.powerFloor;
  s[1] = v.decibels;
  s[2] = v.normScale;
  s[3] = v.normOffset;
  s[4] = v.contour2Bias;
  s[5] = v.note2Bias;
  s[6] = v.onset2Bias;
}

void SetScalars(nk::TKernelWeights& v, const float* s) {
  v.powerFloor = s[0];
  v.decibels = s[1];
  v.normScale = s[2];
  v.normOffset = s[3];
  v.contour2Bias = s[4];
  v.note2Bias = s[5];
  v.onset2Bias = s[6];
}

// The cache mapped read-only, or null when it is not there or not whole.
std::shared_ptr<const unsigned char> MapCache(const TNetworkModelFilesStatus& files, std::size_t& bytes) {
  // The file is sized before it is mapped, so a shorter (cut) file is never mapped and read past
  // its end. Closing the descriptor leaves the mapping in place, and the deleter unmaps the same
  // length when the last owner lets go.
  const int fd = ::open(NetworkLayoutCachePath(files).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat s {};
  const std::size_t expected = kPayloadOffset + PayloadBytes();
  void* at = MAP_FAILED;
  if (::fstat(fd, &s) == 0 && S_ISREG(s.st_mode) && static_cast<std::size_t>(s.st_size) == expected)
    at = ::mmap(nullptr, expected, PROT_READ, MAP_PRIVATE, fd, 0);
  ::close(fd);
  if (at == MAP_FAILED) return nullptr;
  bytes = expected;
  return std::shared_ptr<const unsigned char>(static_cast<const unsigned char*>(at),
                                              [expected](const unsigned char* p) { ::munmap(const_cast<unsigned char*>(p), expected); });
}

// Fails when either model file was replaced or changed after the cache was written, or when the
// layout version or payload size differs from this build's.
bool HeaderHolds(const THeader& h, const TNetworkModelFilesStatus& files) {
  return std::memcmp(h.magic, kMagic, sizeof kMagic) == 0 && h.version == kLayoutVersion &&
         h.headerBytes == sizeof(THeader) && h.payloadBytes == PayloadBytes() && h.json == NameOf(files.json) &&
         h.shard == NameOf(files.shard);
}

}  // namespace

bool SameModelFile(const struct stat& a, const struct stat& b) { return NameOf(a) == NameOf(b); }

// True only when both files exist as regular files. On false, status may be partly filled.
bool ModelFilesStatusOf(const std::string& folder, TNetworkModelFilesStatus& status) {
  const std::filesystem::path base(folder);
  return ::stat((base / kNetworkModelJsonName).c_str(), &status.json) == 0 && S_ISREG(status.json.st_mode) &&
         ::stat((base / kNetworkModelShardName).c_str(), &status.shard) == 0 && S_ISREG(status.shard.st_mode);
}

std::string NetworkLayoutCacheFolder() {
  return (std::filesystem::path(platform::UserBaseDirectory("XDG_CACHE_HOME", ".cache")) / "ro-zaru").string();
}

// The name is the prefix, 16 hex digits of the key, then the suffix. Mixing the version and
// payload size into the key gives a changed layout a new file instead of overwriting the old one.
std::string NetworkLayoutCachePath(const TNetworkModelFilesStatus& files) {
  // The key: the model files as the system names them, the layout's version and size.
  const TFileName names[] = {NameOf(files.json), NameOf(files.shard)};
  uint64_t key = Checksum(reinterpret_cast<const unsigned char*>(names), sizeof names);
  key = (key ^ kLayoutVersion) * 0x100000001b3ULL;
  key = (key ^ PayloadBytes()) * 0x100000001b3ULL;
  char name[64];
  std::snprintf(name, sizeof name, "%s%016llx%s", kCachePrefix, static_cast<unsigned long long>(key), kCacheSuffix);
  return (std::filesystem::path(NetworkLayoutCacheFolder()) / name).string();
}

// Counts only names with the prefix, the suffix and something between them. Sorts them by last
// write, newest first, and removes all but the first keep; a negative keep counts as 0. Errors go
// into error and are ignored.
void PruneNetworkLayoutCaches(const std::string& folder, int keep) {
  std::error_code error;
  std::vector<std::pair<std::filesystem::file_time_type, std::filesystem::path>> caches;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    const std::string name = entry.path().filename().string();
    if (name.size() <= std::strlen(kCachePrefix) + std::strlen(kCacheSuffix) || !name.starts_with(kCachePrefix) ||
        !name.ends_with(kCacheSuffix) || !entry.is_regular_file(error))
      continue;
    caches.emplace_back(entry.last_write_time(error), entry.path());
  }
  if (static_cast<int>(caches.size()) <= keep) return;
  std::sort(caches.begin(), caches.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  for (std::size_t i = static_cast<std::size_t>(std::max(keep, 0)); i < caches.size(); ++i)
    std::filesystem::remove(caches[i].second, error);
}

// Checks the header and the file's size only, not the checksum, so it is cheaper than
// ReadNetworkLayoutCache, which sums the whole payload.
bool NetworkLayoutCacheHolds(const TNetworkModelFilesStatus& files) {
  THeader h{};
  const int fd = ::open(NetworkLayoutCachePath(files).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool read = ::pread(fd, &h, sizeof h, 0) == static_cast<ssize_t>(sizeof h);
  struct stat s {};
  const bool whole = ::fstat(fd, &s) == 0 && static_cast<std::size_t>(s.st_size) == kPayloadOffset + PayloadBytes();
  ::close(fd);
  return read && whole && HeaderHolds(h, files);
}

std::unique_ptr<TNetworkWeights> ReadNetworkLayoutCache(const TNetworkModelFilesStatus& files) {
  std::size_t bytes = 0;
  std::shared_ptr<const unsigned char> mapped = MapCache(files, bytes);
  if (!mapped) return nullptr;
  THeader h;
  // Copied out, since the mapped header carries no alignment guarantee for THeader's fields.
  std::memcpy(&h, mapped.get(), sizeof h);
  // Null on any mismatch or a checksum that differs, and the caller then lays the weights out
  // again. payloadBytes has already been checked equal to PayloadBytes(), so the sum stays inside
  // the mapping.
  if (!HeaderHolds(h, files) || Checksum(mapped.get() + kPayloadOffset, h.payloadBytes) != h.checksum) return nullptr;
  auto w = std::make_unique<TNetworkWeights>();
  SetScalars(w->view, h.scalars);
  std::copy(std::begin(h.harmonicShift), std::end(h.harmonicShift), w->view.harmonicShift);
  std::size_t offset = 0;
  ForEachArray([&](TArray a, int i, std::size_t count) {
    offset = (offset + kAlignment - 1) / kAlignment * kAlignment;
    Bind(w->view, a, i, mapped.get() + kPayloadOffset + offset);
    offset += count * ValueBytes(a);
  });
  // Keeps the mapping alive as long as the weights whose pointers lead into it.
  w->mapped = std::move(mapped);
  return w;
}

// Builds the whole file in memory, zero-filled, so that the padding between arrays is the same on
// every write and the checksum stays reproducible. The header is filled last because it carries
// the payload's checksum.
void WriteNetworkLayoutCache(const TNetworkModelFilesStatus& files, const TNetworkWeights& weights) {
  std::vector<unsigned char> file(kPayloadOffset + PayloadBytes(), 0);
  unsigned char* payload = file.data() + kPayloadOffset;
  std::size_t offset = 0;
  bool whole = true;
  ForEachArray([&](TArray a, int i, std::size_t count) {
    offset = (offset + kAlignment - 1) / kAlignment * kAlignment;
    if (a == TArray::CqWide) {
      if (weights.cqWide[i].size() == count) std::memcpy(payload + offset, weights.cqWide[i].data(), count * sizeof(double));
      else whole = false;
    } else {
      const std::vector<float>* values = FloatsOf(weights, a, i);
      if (values && values->size() == count) std::memcpy(payload + offset, values->data(), count * sizeof(float));
      else whole = false;
    }
    offset += count * ValueBytes(a);
  });
  if (!whole) return;  // weights that were not laid out here (read from the cache themselves)
  THeader h{};
  std::memcpy(h.magic, kMagic, sizeof kMagic);
  h.version = kLayoutVersion;
  h.headerBytes = sizeof(THeader);
  h.payloadBytes = PayloadBytes();
  h.checksum = Checksum(payload, h.payloadBytes);
  h.json = NameOf(files.json);
  h.shard = NameOf(files.shard);
  ScalarsOf(weights.view, h.scalars);
  std::copy(std::begin(weights.view.harmonicShift), std::end(weights.view.harmonicShift), h.harmonicShift);
  std::memcpy(file.data(), &h, sizeof h);
  const std::filesystem::path path = NetworkLayoutCachePath(files);
  std::error_code error;
  // A failure here is ignored; SaveBytes then fails and nothing is pruned.
  std::filesystem::create_directories(path.parent_path(), error);
  platform::SaveFailure failure;
  // Pruning runs only after a successful save, so the file just written counts among the newest
  // kept.
  if (platform::SaveBytes(path.string(), file.data(), file.size(), failure, 0644))
    PruneNetworkLayoutCaches(path.parent_path().string(), kKeptCaches);
}

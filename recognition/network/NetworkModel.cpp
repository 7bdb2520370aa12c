/*
 * Reads the network's two model files from a folder, checks them and lays their weights out for
 * the kernels, throwing TNetworkModelError with advice on getting the files again when anything is
 * wrong. Load and LoadKept read and hash both files; files matching both pinned SHA-256 digests go
 * to TReader without the graph check, and LoadKept first tries the layout cache by the files'
 * status and fills it after such a read. Other files go through Parse, which checks structure and
 * the graph hash, and are then refused unless the shard is the pinned one. Installed loads once
 * under a mutex.
 */
#include "recognition/network/NetworkModel.h"

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/base/ExecutableDirectory.h"
#include "platform/base/RegularFile.h"
#include "platform/base/Sha256.h"
#include "recognition/network/NetworkFft.h"
#include "recognition/network/NetworkLayoutCache.h"
#include "recognition/network/NetworkWeights.h"

namespace {

using nlohmann::json;
namespace nk = network_kernels;

// The graph this program runs: the FNV-1a 64 hash of CanonicalGraph() of basic-pitch 1.0.1's model.json
// and the int32 constants of its shard (the slices, paddings and axes). Any other graph is refused.
constexpr uint64_t kExpectedGraph = 0x1ace759f3e5be175ULL;
// Values looks each weight up as this prefix followed by its short name.
constexpr const char* kPrefix = "StatefulPartitionedCall/model_1/";
// 1 << 22 is 4,194,304 values; ReadDimension and ReadManifest refuse any dimension or weight with
// more.
constexpr std::size_t kMostValues = 1u << 22;  // no weight of a sane model file is larger
// basic-pitch 1.0.1's files: model.json of 174,537 bytes nested 10 deep, weights of 742,392 bytes. Larger
// files, or deeper JSON (which a recursive reader would follow until its stack ran out), are no model.
constexpr std::size_t kMostJsonBytes = std::size_t(8) << 20;
// At four bytes a value (float32 and int32 alike) this is 16 MiB: the most ReadModelFile reads of
// the shard and the most the manifest's weights may add up to.
constexpr std::size_t kMostShardBytes = kMostValues * 4;
// NestsDeeperThan refuses deeper text before json::parse sees it.
constexpr int kMostJsonDepth = 64;
// The SHA-256 of the two files as the pinned package publishes them (scripts/network-model.sh).
constexpr const char* kPinnedJsonSha256 = "1ed1aaee3409ec1dc098c8b01f430c0911f6fe9412e7af8086750f9e8f302f68";
constexpr const char* kPinnedShardSha256 = "b142a95737a52e1e412d5f92e73d8bb80dfe8d04941acc0702f11f4524fb377c";

// A fault's detail: the user's text and the same in fixed English words (TNetworkModelError::Detail).
struct TFault {
  platform::TText shown;
  // The placeholders %1 and %2 are filled from Fail's arguments, the same ones that fill the shown
  // text, so both details carry the same values.
  const char* english;
};
constexpr TFault kFolder{kNetworkModelFolderText, "it is a folder, not a file"};
constexpr TFault kSpecial{kNetworkModelSpecialText, "it is not a regular file but a pipe, a socket or a device"};
constexpr TFault kUnreadable{kNetworkModelUnreadableText, "the file cannot be read: %1"};
constexpr TFault kTooLarge{kNetworkModelTooLargeText, "the file has %1 bytes, where a model file has at most %2 bytes"};
constexpr TFault kChecksum{kNetworkModelChecksumText, "its SHA-256 checksum is %1, where basic-pitch 1.0.1's is %2"};
constexpr TFault kNotJson{kNetworkModelNotJsonText, "not JSON"};
constexpr TFault kTrailing{kNetworkModelTrailingText, "bytes after the JSON (%1)"};
constexpr TFault kTooDeep{kNetworkModelTooDeepText, "JSON nested deeper than %1 levels"};
constexpr TFault kStructure{kNetworkModelStructureText, "unexpected structure: %1"};
constexpr TFault kOtherGraph{kNetworkModelOtherGraphText, "not the graph of basic-pitch 1.0.1 (graph %1)"};
constexpr TFault kQuantised{kNetworkModelQuantisedText, "weight %1: quantised weights are not read"};
constexpr TFault kWeightType{kNetworkModelWeightTypeText, "weight %1: dtype %2"};
constexpr TFault kWeightShape{kNetworkModelWeightShapeText, "weight %1: unexpected shape"};
constexpr TFault kWeightTwice{kNetworkModelWeightTwiceText, "weight %1 named twice"};
constexpr TFault kNoWeight{kNetworkModelNoWeightText, "no weight %1"};
constexpr TFault kShardSize{kNetworkModelShardSizeText, "the weights take %1 bytes, the file has %2"};
constexpr TFault kNotFinite{kNetworkModelNotFiniteText, "weight %1: not a finite value"};

// Every fault thrown here is of a damaged file, never a missing one; callers rely on it not
// returning, going on to use only what passed the check.
[[noreturn]] void Fail(const std::string& file, const TFault& fault, std::initializer_list<std::string_view> arguments = {}) {
  throw TNetworkModelError(file, false, platform::Fill(fault.english, arguments), platform::Fill(fault.shown.Shown(), arguments));
}

// The advice that ends a message: how this program gets its model again.
std::string Message(const std::string& file, bool missing, const std::string& shownDetail) {
  // Computed once, at the first message: a build tree's user is told to fetch the files again, an
  // installation's user to reinstall.
  static const bool tree = RunsFromBuildTree(platform::ExecutableDirectory());
  // A missing file gets one sentence naming it; a damaged one gets the file and the detail, then
  // the advice.
  if (missing) return platform::Fill((tree ? kNetworkModelMissingText : kNetworkModelMissingInstalledText).Shown(), {file});
  return platform::Fill(kNetworkModelDamagedText.Shown(), {file, shownDetail}) + " " +
         (tree ? kNetworkModelFetchAgainText : kNetworkModelReinstallText).Shown();
}

uint64_t Fnv1a(uint64_t hash, std::string_view bytes) {
  // One FNV-1a step per byte: xor in the byte, then multiply by the 64-bit FNV prime, wrapping
  // modulo 2^64. The hash carries over calls, so GraphHash feeds its pieces in one after another.
  for (unsigned char c : bytes) hash = (hash ^ c) * 0x100000001b3ULL;
  return hash;
}

// Whether JSON text nests arrays and objects deeper than most (strings skipped), before any reader
// follows it.
bool NestsDeeperThan(std::string_view text, int most) {
  // Depth counts opening minus closing brackets outside strings: {"a":[1,"[["]} reaches 2, the
  // brackets inside the string not counted.
  int depth = 0;
  bool inString = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      // A backslash skips the character after it, so an escaped quote does not end the string.
      if (c == '\\')
        ++i;
      else if (c == '"')
        inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      // Stops at the first level too many, without scanning the rest.
      if (++depth > most) return true;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return false;
}

// The compact text of a value, as nlohmann's dump() writes it, made with a stack of our own rather than
// by recursion.
void AppendCompact(const json& value, std::string& out) {
  // Each level holds an open non-empty container and the iterator of its next element, so nesting
  // costs vector entries instead of call frames.
  struct TLevel {
    const json* container;
    json::const_iterator next;
  };
  std::vector<TLevel> stack;
  const json* current = &value;
  for (;;) {
    if (current) {
      // Only non-empty containers are opened; empty ones, like scalars, are written whole by
      // dump() as {} or [].
      if (current->is_structured() && !current->empty()) {
        out += current->is_object() ? '{' : '[';
        stack.push_back({current, current->cbegin()});
      } else {
        out += current->dump();
      }
      current = nullptr;
    }
    if (stack.empty()) return;
    TLevel& top = stack.back();
    if (top.next == top.container->cend()) {
      out += top.container->is_object() ? '}' : ']';
      stack.pop_back();
      continue;
    }
    // A comma goes before every element of a container but the first.
    if (top.next != top.container->cbegin()) out += ',';
    if (top.container->is_object()) {
      // The key is dumped as a JSON string so that it is quoted and escaped as dump() writes it.
      out += json(top.next.key()).dump();
      out += ':';
    }
    // The element is written on the next pass; top is taken again from stack.back() there, since
    // pushing a level may move the vector's elements.
    current = &*top.next;
    ++top.next;
  }
}

std::string Compact(const json& value) {
  std::string text;
  AppendCompact(value, text);
  return text;
}

// One manifest weight: where its bytes start in the shard and how many 4-byte values it holds;
// isFloat is false for int32.
struct TWeightEntry {
  std::vector<int64_t> shape;
  bool isFloat = true;
  std::size_t offset = 0;  // bytes into the shard
  std::size_t count = 0;
};

// Reads one model.json and its shard, both held as views that must outlive the reader. Read runs
// the steps in order: ReadManifest fills entries_, GraphHash needs entries_ for the int32
// constants, and Weights copies values out of the shard by the entries' offsets. A second Read
// would find every name already in entries_ and fail as named twice.
class TReader {
public:
  // checkGraph: false only for the pinned model.json, whose graph is known.
  TReader(std::string_view jsonText, std::string_view shard, std::string jsonName, std::string shardName,
          bool checkGraph = true)
      : text_(jsonText), shard_(shard), jsonName_(std::move(jsonName)), shardName_(std::move(shardName)),
        checkGraph_(checkGraph) {}

  std::unique_ptr<TNetworkWeights> Read() {
    if (NestsDeeperThan(text_, kMostJsonDepth)) Fail(jsonName_, kTooDeep, {std::to_string(kMostJsonDepth)});
    // The JSON reader takes a zero byte for the end of its input and never looks past it; JSON text holds
    // none (a string spells it \u0000).
    if (const std::size_t zero = text_.find('\0'); zero != std::string_view::npos) {
      // Valid JSON followed by a zero byte and five more bytes is reported as 6 trailing bytes,
      // counted from the zero; any other text holding a zero is not JSON.
      if (json::accept(text_.substr(0, zero))) Fail(jsonName_, kTrailing, {std::to_string(text_.size() - zero)});
      Fail(jsonName_, kNotJson);
    }
    // Without exceptions, parse returns a discarded value for bad text, including text with more
    // after the JSON.
    const json root = json::parse(text_, nullptr, false);
    if (root.is_discarded()) Fail(jsonName_, kNotJson);
    // at(), get<>() and value() throw json::exception on a missing key or a wrong type; each
    // becomes a structure fault.
    try {
      return ReadModel(root);
    } catch (const json::exception& e) {
      // The library's words without its "[json.exception.type_error.302] " code.
      std::string_view what = e.what();
      // "[json.exception.out_of_range.403] key 'paths' not found" becomes "key 'paths' not found";
      // text without the bracketed code is kept whole.
      if (const auto end = what.find("] "); what.substr(0, 1) == "[" && end != std::string_view::npos)
        what.remove_prefix(end + 2);
      Fail(jsonName_, kStructure, {what});
    }
  }

private:
  std::unique_ptr<TNetworkWeights> ReadModel(const json& root) {
    if (!root.is_object() || root.value("format", "") != "graph-model") Fail(jsonName_, kStructure, {"not a graph model"});
    const json& manifest = root.at("weightsManifest");
    if (!manifest.is_array() || manifest.size() != 1) Fail(jsonName_, kStructure, {"weightsManifest: one group expected"});
    const json& paths = manifest[0].at("paths");
    // Exactly one group with exactly one path, the shard's name, since only that one file is read.
    if (!paths.is_array() || paths.size() != 1 || paths[0] != kNetworkModelShardName)
      Fail(jsonName_, kStructure, {std::string("weightsManifest: the one file ") + kNetworkModelShardName + " expected"});
    // The manifest is read before the graph is hashed, as the hash takes the int32 constants out
    // of entries_.
    ReadManifest(manifest[0].at("weights"));
    if (checkGraph_) {
      const uint64_t graph = GraphHash(root);
      if (graph != kExpectedGraph) {
        std::ostringstream hex;
        hex << std::hex << graph;
        Fail(jsonName_, kOtherGraph, {hex.str()});
      }
    }
    return Weights();
  }

  // A dimension of a weight's shape: a whole number from 0 to kMostValues, checked before it is converted.
  bool ReadDimension(const json& d, std::size_t& size) const {
    // Each of the three number kinds is bounded before its conversion is used: -1 is refused, 39.0
    // is read as 39, and 39.5 and NaN are refused.
    if (d.is_number_unsigned()) {
      const uint64_t value = d.get<uint64_t>();
      size = static_cast<std::size_t>(value);
      return value <= kMostValues;
    }
    if (d.is_number_integer()) {
      const int64_t value = d.get<int64_t>();
      size = static_cast<std::size_t>(value);
      return value >= 0 && value <= static_cast<int64_t>(kMostValues);
    }
    if (d.is_number_float()) {
      const double value = d.get<double>();
      if (!(value >= 0 && value <= static_cast<double>(kMostValues)) || value != std::floor(value)) return false;
      size = static_cast<std::size_t>(value);
      return true;
    }
    return false;
  }

  // Weights lie back to back in manifest order: each starts where the one before ended and takes
  // count × 4 bytes.
  void ReadManifest(const json& weights) {
    if (!weights.is_array()) Fail(jsonName_, kStructure, {"weightsManifest: no weights"});
    std::size_t offset = 0;
    for (const json& w : weights) {
      const std::string name = w.at("name").get<std::string>();
      const std::string dtype = w.at("dtype").get<std::string>();
      if (w.contains("quantization")) Fail(jsonName_, kQuantised, {name});
      if (dtype != "float32" && dtype != "int32") Fail(jsonName_, kWeightType, {name, dtype});
      TWeightEntry entry;
      entry.isFloat = dtype == "float32";
      // The empty shape of a scalar keeps count 1; a zero dimension gives count 0.
      entry.count = 1;
      const json& shape = w.at("shape");
      if (!shape.is_array()) Fail(jsonName_, kWeightShape, {name});
      for (const json& d : shape) {
        std::size_t size = 0;
        if (!ReadDimension(d, size)) Fail(jsonName_, kWeightShape, {name});
        entry.shape.push_back(static_cast<int64_t>(size));
        // Bounded after each dimension, so each product multiplies two numbers of at most
        // kMostValues.
        entry.count *= size;
        if (entry.count > kMostValues) Fail(jsonName_, kWeightShape, {name});
      }
      entry.offset = offset;
      // A shape [3, 39, 8, 8] has 7,488 values, so the next weight starts 29,952 bytes further on.
      offset += entry.count * 4;
      // The sum stays far below any overflow: each weight adds at most 16 MB, and more than the file's
      // largest size is refused at once.
      if (offset > kMostShardBytes) Fail(shardName_, kShardSize, {std::to_string(offset), std::to_string(shard_.size())});
      if (!entries_.emplace(name, entry).second) Fail(jsonName_, kWeightTwice, {name});
    }
    // The weights must fill the shard exactly; a shard longer or shorter than their sum is
    // refused.
    if (offset != shard_.size()) Fail(shardName_, kShardSize, {std::to_string(offset), std::to_string(shard_.size())});
  }

  // Every node's name, op, inputs and attributes, the signature, and the int32 constants, in file order.
  uint64_t GraphHash(const json& root) const {
    // The FNV-1a 64-bit offset basis.
    uint64_t hash = 0xcbf29ce484222325ULL;
    const json& nodes = root.at("modelTopology").at("node");
    if (!nodes.is_array()) Fail(jsonName_, kStructure, {"modelTopology: no nodes"});
    for (const json& node : nodes) {
      // Newlines separate the pieces, so name "ab" with op "c" and name "a" with op "bc" hash
      // differently.
      hash = Fnv1a(hash, node.at("name").get<std::string>() + '\n' + node.at("op").get<std::string>() + '\n');
      if (node.contains("input"))
        for (const json& input : node.at("input")) hash = Fnv1a(hash, input.get<std::string>() + '\n');
      // Attributes are hashed through Compact, so their text does not depend on the file's
      // spacing.
      if (node.contains("attr")) hash = Fnv1a(hash, Compact(node.at("attr")) + '\n');
    }
    hash = Fnv1a(hash, Compact(root.at("signature")));
    for (const auto& [name, entry] : entries_)
      if (!entry.isFloat) hash = Fnv1a(hash, name + '\n' + std::string(shard_.substr(entry.offset, entry.count * 4)));
    return hash;
  }

  // The float32 values of a weight of the given shape.
  std::vector<float> Values(const std::string& shortName, const std::vector<int64_t>& shape) const {
    // The shape must match exactly: a weight of the right size but other dimensions is refused.
    const std::string name = kPrefix + shortName;
    const auto it = entries_.find(name);
    if (it == entries_.end()) Fail(jsonName_, kNoWeight, {name});
    if (!it->second.isFloat || it->second.shape != shape) Fail(jsonName_, kWeightShape, {name});
    std::vector<float> values(it->second.count);
    // The shard's bytes are taken as the host's floats; memcpy reads them whatever the offset's
    // alignment.
    std::memcpy(values.data(), shard_.data() + it->second.offset, values.size() * sizeof(float));
    for (float v : values)
      if (!(v == v) || v > 1e30f || v < -1e30f) Fail(shardName_, kNotFinite, {name});
    return values;
  }

  float Scalar(const std::string& shortName, const std::vector<int64_t>& shape) const {
    // A scalar's shape is {} or {1}, each holding one value.
    return Values(shortName, shape)[0];
  }

  // The kernels read weights through view's raw pointers, which point into vectors owned by the
  // same TNetworkWeights; each vector gets its final size before its pointer is taken and is not
  // resized after.
  std::unique_ptr<TNetworkWeights> Weights() const {
    auto w = std::make_unique<TNetworkWeights>();
    nk::TKernelWeights& v = w->view;
    for (int octave = 0; octave < nk::kOctaves; ++octave) {
      // Octave o's convolutions are numbered 3o (real), 3o+1 (imaginary) and 3o+2 (lowpass); index
      // 0 has no suffix, giving "cq_t2010v2_1/conv1d/ExpandDims_1", index 4
      // "cq_t2010v2_1/conv1d_4/ExpandDims_1".
      const auto conv = [](int index) { return "cq_t2010v2_1/conv1d" + (index ? "_" + std::to_string(index) : "") + "/ExpandDims_1"; };
      const std::vector<float> re = Values(conv(3 * octave), {1, nk::kTaps, 1, nk::kOctaveBins});
      const std::vector<float> im = Values(conv(3 * octave + 1), {1, nk::kTaps, 1, nk::kOctaveBins});
      // Each tap's row holds kCqColumns floats: real parts in the first kOctaveBins, imaginary
      // parts in the next kOctaveBins; any columns past those stay zero.
      w->cq[octave].assign(nk::kTaps * nk::kCqColumns, 0.0f);
      for (int tap = 0; tap < nk::kTaps; ++tap)
        for (int bin = 0; bin < nk::kOctaveBins; ++bin) {
          // Tap 2, bin 5: the real part lands at 2·kCqColumns + 5, the imaginary part at
          // 2·kCqColumns + kOctaveBins + 5.
          w->cq[octave][tap * nk::kCqColumns + bin] = re[tap * nk::kOctaveBins + bin];
          w->cq[octave][tap * nk::kCqColumns + nk::kOctaveBins + bin] = im[tap * nk::kOctaveBins + bin];
        }
      v.cq[octave] = w->cq[octave].data();
      // cqWide starts as a copy of cq.
      w->cqWide[octave].assign(w->cq[octave].begin(), w->cq[octave].end());
      v.cqWide[octave] = w->cqWide[octave].data();
      // The last octave reads no lowpass weight; its lowpass vector and pointer are left as they
      // were.
      if (octave + 1 < nk::kOctaves) {
        w->lowpass[octave] = Values(conv(3 * octave + 2), {1, nk::kTaps, 1, 1});
        v.lowpass[octave] = w->lowpass[octave].data();
      }
    }
    w->binScale = Values("cq_t2010v2_1/Sqrt", {nk::kBins, 1, 1});
    v.binScale = w->binScale.data();
    v.powerFloor = Scalar("normalized_log_1/add/y", {});
    v.decibels = Scalar("normalized_log_1/truediv", {});
    v.normScale = Scalar("batch_normalization/FusedBatchNormV3/Scaled", {1});
    v.normOffset = Scalar("batch_normalization/FusedBatchNormV3/Offset", {1});
    // The harmonic shifts are fixed here, not read from the files.
    const int shifts[nk::kHarmonics] = {-36, 0, 36, 57, 72, 84, 93, 101};
    std::copy(shifts, shifts + nk::kHarmonics, v.harmonicShift);

    const std::vector<float> c1 = Values("conv2d_1/Conv2D_weights", {3, 39, 8, 8});
    w->contour1Spectra.resize(nk::kContour1SpectraFloats);
    // Only what Contour1Spectra derives from these weights is kept; c1 itself goes when Weights
    // returns. The twiddles are computed, not read.
    nk::Contour1Spectra(c1.data(), w->contour1Spectra.data());
    w->fftTwiddles.resize(nk::kFftTwiddleFloats);
    nk::FftTwiddles(w->fftTwiddles.data());
    w->contour1Bias = Values("conv2d_1/Conv2D_bn_offset", {8});
    w->contour2 = Values("contours-reduced/Conv2D/ReadVariableOp", {5, 5, 8, 1});
    v.contour2Bias = Scalar("contours-reduced/BiasAdd/ReadVariableOp", {1});
    w->note1 = Values("conv2d_2/Conv2D/ReadVariableOp", {7, 7, 1, 32});
    w->note1Bias = Values("conv2d_2/BiasAdd/ReadVariableOp", {32});
    w->note2 = Values("conv2d_3/Conv2D/ReadVariableOp", {7, 3, 32, 1});
    v.note2Bias = Scalar("conv2d_3/BiasAdd/ReadVariableOp", {1});
    w->onset1 = Values("conv2d_4/Conv2D_weights", {5, 5, 8, 32});
    w->onset1Bias = Values("conv2d_4/Conv2D_bn_offset", {32});
    w->onset2 = Values("conv2d_5/Conv2D/ReadVariableOp", {3, 3, 33, 1});
    v.onset2Bias = Scalar("conv2d_5/BiasAdd/ReadVariableOp", {1});
    // These pointers are taken only now, after every vector above has its final size.
    v.contour1Spectra = w->contour1Spectra.data();
    v.contour1Bias = w->contour1Bias.data();
    v.fftTwiddles = w->fftTwiddles.data();
    v.contour2 = w->contour2.data();
    v.note1 = w->note1.data();
    v.note1Bias = w->note1Bias.data();
    v.note2 = w->note2.data();
    v.onset1 = w->onset1.data();
    v.onset1Bias = w->onset1Bias.data();
    v.onset2 = w->onset2.data();
    return w;
  }

  std::string_view text_, shard_;
  std::string jsonName_, shardName_;
  bool checkGraph_;
  std::map<std::string, TWeightEntry> entries_;
};

// A model file's bytes. What is no regular file (a folder, a pipe, a device) or larger than most is
// refused from its descriptor's status, before a byte is read; a file that is not there is missing.
std::string ReadModelFile(const std::string& path, std::size_t most, struct stat& status) {
  // errno of the failed open sorts the fault: a file that is not there, or a path through
  // something that is no folder, is missing; a folder and a special file have their own details;
  // anything else names the system's error.
  const int fd = platform::OpenRegularFile(path);
  if (fd < 0) {
    const int error = errno;
    if (error == ENOENT || error == ENOTDIR) throw TNetworkModelError(path, true, "");
    if (error == EISDIR) Fail(path, kFolder);
    if (error == ENXIO) Fail(path, kSpecial);
    Fail(path, kUnreadable, {std::strerror(error)});
  }
  // Closes the descriptor on every way out, each Fail below included.
  struct TClose {
    int fd;
    ~TClose() { ::close(fd); }
  } closing{fd};
  // The status is taken from the open descriptor, so it describes the file whose bytes are read
  // even if the path is replaced meanwhile; the layout cache is keyed by it.
  if (::fstat(fd, &status) != 0) Fail(path, kUnreadable, {std::strerror(errno)});
  const auto size = static_cast<unsigned long long>(status.st_size);
  // Refused by its size before the buffer is allocated.
  if (size > most) Fail(path, kTooLarge, {std::to_string(size), std::to_string(most)});
  std::string bytes(static_cast<std::size_t>(size), '\0');
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
    // A read interrupted by a signal is tried again.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) Fail(path, kUnreadable, {std::strerror(errno)});
    if (n == 0) break;  // cut short while read: the checks below see what is there
    done += static_cast<std::size_t>(n);
  }
  // A file that shrank while read keeps only what was read; the size and checksum checks then
  // judge that.
  bytes.resize(done);
  return bytes;
}

// Both files' paths and bytes as read, and whether each matches its pinned SHA-256.
struct TModelFiles {
  std::string jsonPath, shardPath, json, shard;
  TNetworkModelFilesStatus status;  // as the files were when read
  bool pinnedJson = false, pinnedShard = false;
};

TModelFiles ReadModelFiles(const std::string& folder) {
  TModelFiles f;
  f.jsonPath = (std::filesystem::path(folder) / kNetworkModelJsonName).string();
  f.shardPath = (std::filesystem::path(folder) / kNetworkModelShardName).string();
  // The JSON is read first, so a missing JSON file is reported before the shard is opened.
  f.json = ReadModelFile(f.jsonPath, kMostJsonBytes, f.status.json);
  f.shard = ReadModelFile(f.shardPath, kMostShardBytes, f.status.shard);
  // Both files are hashed in full on every read; only a layout cache hit spares that.
  f.pinnedJson = platform::HexDigest(platform::Sha256Of(f.json)) == kPinnedJsonSha256;
  f.pinnedShard = platform::HexDigest(platform::Sha256Of(f.shard)) == kPinnedShardSha256;
  return f;
}

// A JSON file that is not the pinned one passes here when its graph hash matches and the shard is
// the pinned one.
std::shared_ptr<const TNetworkModel> LoadOther(const TModelFiles& f) {
  // Other files: the checks say what is wrong where they can; weights that pass them but are not the pinned
  // ones (a changed value, a flipped bit) are refused by their checksum.
  auto model = TNetworkModel::Parse(f.json, f.shard, f.jsonPath, f.shardPath);
  // The checksums' first 16 digits tell them apart and fit a line of the settings panel.
  if (!f.pinnedShard)
    Fail(f.shardPath, kChecksum,
         {platform::HexDigest(platform::Sha256Of(f.shard)).substr(0, 16) + "…", std::string(kPinnedShardSha256, 16) + "…"});
  return model;
}

}  // namespace

// The same detail goes into the message and into detail_.
TNetworkModelError::TNetworkModelError(std::string file, bool missing, std::string detail)
    : std::runtime_error(Message(file, missing, detail)), file_(std::move(file)), missing_(missing),
      detail_(std::move(detail)) {}

// detail_ keeps the English detail; shownDetail goes only into the message.
TNetworkModelError::TNetworkModelError(std::string file, bool missing, std::string detail, const std::string& shownDetail)
    : std::runtime_error(Message(file, missing, shownDetail)), file_(std::move(file)), missing_(missing),
      detail_(std::move(detail)) {}

TNetworkModel::TNetworkModel(std::unique_ptr<const TNetworkWeights> weights) : weights_(std::move(weights)) {}
TNetworkModel::~TNetworkModel() = default;

// Always checks the graph, whatever bytes it is given.
std::shared_ptr<const TNetworkModel> TNetworkModel::Parse(std::string_view jsonText, std::string_view shard,
                                                          const std::string& jsonName, const std::string& shardName) {
  return std::make_shared<const TNetworkModel>(TReader(jsonText, shard, jsonName, shardName).Read());
}

std::shared_ptr<const TNetworkModel> TNetworkModel::Load(const std::string& folder) {
  const TModelFiles f = ReadModelFiles(folder);
  // Both files pinned: their graph is known, so the hash is skipped; this path writes no cache.
  if (f.pinnedJson && f.pinnedShard)
    return std::make_shared<const TNetworkModel>(TReader(f.json, f.shard, f.jsonPath, f.shardPath, false).Read());
  return LoadOther(f);
}

std::shared_ptr<const TNetworkModel> TNetworkModel::LoadKept(const std::string& folder) {
  TNetworkModelFilesStatus status;
  // The cache is tried by the files' status alone, without reading them; a status that cannot be
  // taken, or a cache that does not hold these files, falls through to reading.
  if (ModelFilesStatusOf(folder, status))
    if (std::unique_ptr<TNetworkWeights> kept = ReadNetworkLayoutCache(status))
      return std::make_shared<const TNetworkModel>(std::move(kept));
  const TModelFiles f = ReadModelFiles(folder);
  if (f.pinnedJson && f.pinnedShard) {
    std::unique_ptr<TNetworkWeights> weights = TReader(f.json, f.shard, f.jsonPath, f.shardPath, false).Read();
    // Only weights of pinned files are written; a write that fails still leaves the model returned
    // as read.
    WriteNetworkLayoutCache(f.status, *weights);
    return std::make_shared<const TNetworkModel>(std::move(weights));
  }
  return LoadOther(f);
}

bool TNetworkModel::ArePinnedFiles(const std::string& folder) {
  // The cache holds the layout of pinned files only.
  TNetworkModelFilesStatus status;
  // A cache hit answers without hashing the files; otherwise both are read and hashed.
  if (ModelFilesStatusOf(folder, status) && NetworkLayoutCacheHolds(status)) return true;
  const TModelFiles f = ReadModelFiles(folder);
  return f.pinnedJson && f.pinnedShard;
}

namespace {

std::mutex gInstalledLock;
// The model Installed loaded, shared by every caller; null until a load succeeds.
std::shared_ptr<const TNetworkModel> gInstalled;

}  // namespace

std::shared_ptr<const TNetworkModel> TNetworkModel::Installed() {
  // The lock is held through the whole load, so concurrent first callers wait and get the same
  // model; a load that throws leaves gInstalled null, and the next call tries again.
  std::lock_guard<std::mutex> guard(gInstalledLock);
  if (!gInstalled) gInstalled = LoadKept(FindNetworkModelFolder());
  return gInstalled;
}

bool TNetworkModel::InstalledIsLoaded() {
  std::lock_guard<std::mutex> guard(gInstalledLock);
  return gInstalled != nullptr;
}

std::vector<std::string> NetworkModelFolders() {
  // A non-empty RZ_NETWORK_MODEL names the only folder looked in, whether or not it holds the
  // files.
  if (const char* chosen = std::getenv("RZ_NETWORK_MODEL"); chosen && *chosen) return {chosen};
  const std::filesystem::path program = std::filesystem::path(platform::ExecutableDirectory()).parent_path();
  // Otherwise the candidates are, in order: the model folder under program, under its parent,
  // under its grandparent, then under program's ../share path, normalised.
  return {(program / kNetworkModelFolderName).string(), (program.parent_path() / kNetworkModelFolderName).string(),
          (program.parent_path().parent_path() / kNetworkModelFolderName).string(),
          (program / "../share/ro-zaru" / kNetworkModelFolderName).lexically_normal().string()};
}

bool RunsFromBuildTree(const std::string& programFolder) {
  std::filesystem::path folder = std::filesystem::path(programFolder);
  // A folder given with a trailing slash has an empty filename; parent_path drops the slash, so
  // "/a/b/bin/" checks /a/b/bin, /a/b and /a for CMakeCache.txt.
  if (folder.filename().empty()) folder = folder.parent_path();
  for (int up = 0; up < 3; ++up, folder = folder.parent_path()) {
    std::error_code error;
    // The error_code overload answers false instead of throwing for a path that cannot be looked
    // at.
    if (std::filesystem::is_regular_file(folder / "CMakeCache.txt", error)) return true;
  }
  return false;
}

std::string FindNetworkModelFolder() {
  const std::vector<std::string> folders = NetworkModelFolders();
  for (const std::string& folder : folders) {
    std::error_code error;
    if (std::filesystem::is_regular_file(std::filesystem::path(folder) / kNetworkModelJsonName, error)) return folder;
  }
  // When no candidate holds the JSON file, the first is returned, so the missing-file message
  // names the first folder looked in.
  return folders.front();
}

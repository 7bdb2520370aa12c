#include "recognition/network/NetworkModel.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sstream>

#include "platform/base/ExecutableDirectory.h"
#include "recognition/network/NetworkFft.h"
#include "recognition/network/NetworkWeights.h"

namespace {

using nlohmann::json;
namespace nk = network_kernels;

// The graph this program runs: the FNV-1a 64 hash of CanonicalGraph() of basic-pitch 1.0.1's model.json
// and the int32 constants of its shard (the slices, paddings and axes). Any other graph is refused.
constexpr uint64_t kExpectedGraph = 0x1ace759f3e5be175ULL;
constexpr const char* kPrefix = "StatefulPartitionedCall/model_1/";
constexpr std::size_t kMostValues = 1u << 22;  // no weight of a sane model file is larger

std::string Message(const std::string& file, bool missing, const std::string& detail) {
  return missing ? platform::Fill(kNetworkModelMissingText.Shown(), {file})
                 : platform::Fill(kNetworkModelDamagedText.Shown(), {file, detail});
}

uint64_t Fnv1a(uint64_t hash, std::string_view bytes) {
  for (unsigned char c : bytes) hash = (hash ^ c) * 0x100000001b3ULL;
  return hash;
}

struct TWeightEntry {
  std::vector<int64_t> shape;
  bool isFloat = true;
  std::size_t offset = 0;  // bytes into the shard
  std::size_t count = 0;
};

class TReader {
public:
  TReader(std::string_view jsonText, std::string_view shard, std::string jsonName, std::string shardName)
      : text_(jsonText), shard_(shard), jsonName_(std::move(jsonName)), shardName_(std::move(shardName)) {}

  std::unique_ptr<TNetworkWeights> Read() {
    const json root = json::parse(text_, nullptr, false);
    if (root.is_discarded()) Fail(jsonName_, "not JSON");
    try {
      return ReadModel(root);
    } catch (const json::exception& e) {
      Fail(jsonName_, std::string("unexpected structure: ") + e.what());
    }
  }

private:
  [[noreturn]] void Fail(const std::string& file, const std::string& detail) const {
    throw TNetworkModelError(file, false, detail);
  }

  std::unique_ptr<TNetworkWeights> ReadModel(const json& root) {
    if (!root.is_object() || root.value("format", "") != "graph-model") Fail(jsonName_, "not a graph model");
    const json& manifest = root.at("weightsManifest");
    if (!manifest.is_array() || manifest.size() != 1) Fail(jsonName_, "weightsManifest: one group expected");
    const json& paths = manifest[0].at("paths");
    if (!paths.is_array() || paths.size() != 1 || paths[0] != kNetworkModelShardName)
      Fail(jsonName_, std::string("weightsManifest: the one file ") + kNetworkModelShardName + " expected");
    ReadManifest(manifest[0].at("weights"));
    const uint64_t graph = GraphHash(root);
    if (graph != kExpectedGraph) {
      std::ostringstream detail;
      detail << "not the graph of basic-pitch 1.0.1 (graph " << std::hex << graph << ")";
      Fail(jsonName_, detail.str());
    }
    return Weights();
  }

  void ReadManifest(const json& weights) {
    if (!weights.is_array()) Fail(jsonName_, "weightsManifest: no weights");
    std::size_t offset = 0;
    for (const json& w : weights) {
      const std::string name = w.at("name").get<std::string>();
      const std::string dtype = w.at("dtype").get<std::string>();
      if (w.contains("quantization")) Fail(jsonName_, "weight " + name + ": quantised weights are not read");
      if (dtype != "float32" && dtype != "int32") Fail(jsonName_, "weight " + name + ": dtype " + dtype);
      TWeightEntry entry;
      entry.isFloat = dtype == "float32";
      entry.count = 1;
      for (const json& d : w.at("shape")) {
        const int64_t size = d.get<int64_t>();
        if (size < 0 || size > static_cast<int64_t>(kMostValues)) Fail(jsonName_, "weight " + name + ": bad shape");
        entry.shape.push_back(size);
        entry.count *= static_cast<std::size_t>(size);
        if (entry.count > kMostValues) Fail(jsonName_, "weight " + name + ": too large");
      }
      entry.offset = offset;
      offset += entry.count * 4;
      if (!entries_.emplace(name, entry).second) Fail(jsonName_, "weight " + name + " named twice");
    }
    if (offset != shard_.size()) {
      std::ostringstream detail;
      detail << "the weights take " << offset << " bytes, the file has " << shard_.size();
      Fail(shardName_, detail.str());
    }
  }

  // Every node's name, op, inputs and attributes, the signature, and the int32 constants, in file order.
  uint64_t GraphHash(const json& root) const {
    uint64_t hash = 0xcbf29ce484222325ULL;
    const json& nodes = root.at("modelTopology").at("node");
    if (!nodes.is_array()) Fail(jsonName_, "modelTopology: no nodes");
    for (const json& node : nodes) {
      hash = Fnv1a(hash, node.at("name").get<std::string>() + '\n' + node.at("op").get<std::string>() + '\n');
      if (node.contains("input"))
        for (const json& input : node.at("input")) hash = Fnv1a(hash, input.get<std::string>() + '\n');
      if (node.contains("attr")) hash = Fnv1a(hash, node.at("attr").dump() + '\n');
    }
    hash = Fnv1a(hash, root.at("signature").dump());
    for (const auto& [name, entry] : entries_)
      if (!entry.isFloat) hash = Fnv1a(hash, name + '\n' + std::string(shard_.substr(entry.offset, entry.count * 4)));
    return hash;
  }

  // The float32 values of a weight of the given shape.
  std::vector<float> Values(const std::string& shortName, const std::vector<int64_t>& shape) const {
    const std::string name = kPrefix + shortName;
    const auto it = entries_.find(name);
    if (it == entries_.end()) Fail(jsonName_, "no weight " + name);
    if (!it->second.isFloat || it->second.shape != shape) Fail(jsonName_, "weight " + name + ": unexpected shape");
    std::vector<float> values(it->second.count);
    std::memcpy(values.data(), shard_.data() + it->second.offset, values.size() * sizeof(float));
    for (float v : values)
      if (!(v == v) || v > 1e30f || v < -1e30f) Fail(shardName_, "weight " + name + ": not a finite value");
    return values;
  }

  float Scalar(const std::string& shortName, const std::vector<int64_t>& shape) const {
    return Values(shortName, shape)[0];
  }

  std::unique_ptr<TNetworkWeights> Weights() const {
    auto w = std::make_unique<TNetworkWeights>();
    nk::TKernelWeights& v = w->view;
    for (int octave = 0; octave < nk::kOctaves; ++octave) {
      const auto conv = [](int index) { return "cq_t2010v2_1/conv1d" + (index ? "_" + std::to_string(index) : "") + "/ExpandDims_1"; };
      const std::vector<float> re = Values(conv(3 * octave), {1, nk::kTaps, 1, nk::kOctaveBins});
      const std::vector<float> im = Values(conv(3 * octave + 1), {1, nk::kTaps, 1, nk::kOctaveBins});
      w->cq[octave].assign(nk::kTaps * nk::kCqColumns, 0.0f);
      for (int tap = 0; tap < nk::kTaps; ++tap)
        for (int bin = 0; bin < nk::kOctaveBins; ++bin) {
          w->cq[octave][tap * nk::kCqColumns + bin] = re[tap * nk::kOctaveBins + bin];
          w->cq[octave][tap * nk::kCqColumns + nk::kOctaveBins + bin] = im[tap * nk::kOctaveBins + bin];
        }
      v.cq[octave] = w->cq[octave].data();
      w->cqWide[octave].assign(w->cq[octave].begin(), w->cq[octave].end());
      v.cqWide[octave] = w->cqWide[octave].data();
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
    const int shifts[nk::kHarmonics] = {-36, 0, 36, 57, 72, 84, 93, 101};
    std::copy(shifts, shifts + nk::kHarmonics, v.harmonicShift);

    const std::vector<float> c1 = Values("conv2d_1/Conv2D_weights", {3, 39, 8, 8});
    w->contour1Spectra.resize(nk::kContour1SpectraFloats);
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
  std::map<std::string, TWeightEntry> entries_;
};

std::string ReadFile(const std::string& path) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) throw TNetworkModelError(path, true, "");
  std::ifstream in(path, std::ios::binary);
  if (!in) throw TNetworkModelError(path, true, "");
  std::ostringstream content;
  content << in.rdbuf();
  if (in.bad()) throw TNetworkModelError(path, false, "cannot be read");
  return content.str();
}

}  // namespace

TNetworkModelError::TNetworkModelError(std::string file, bool missing, std::string detail)
    : std::runtime_error(Message(file, missing, detail)), file_(std::move(file)), missing_(missing),
      detail_(std::move(detail)) {}

TNetworkModel::TNetworkModel(std::unique_ptr<const TNetworkWeights> weights) : weights_(std::move(weights)) {}
TNetworkModel::~TNetworkModel() = default;

std::shared_ptr<const TNetworkModel> TNetworkModel::Parse(std::string_view jsonText, std::string_view shard,
                                                          const std::string& jsonName, const std::string& shardName) {
  return std::make_shared<const TNetworkModel>(TReader(jsonText, shard, jsonName, shardName).Read());
}

std::shared_ptr<const TNetworkModel> TNetworkModel::Load(const std::string& folder) {
  const std::string jsonPath = (std::filesystem::path(folder) / kNetworkModelJsonName).string();
  const std::string shardPath = (std::filesystem::path(folder) / kNetworkModelShardName).string();
  const std::string jsonText = ReadFile(jsonPath);
  const std::string shard = ReadFile(shardPath);
  return Parse(jsonText, shard, jsonPath, shardPath);
}

std::shared_ptr<const TNetworkModel> TNetworkModel::Installed() {
  static std::mutex lock;
  static std::shared_ptr<const TNetworkModel> model;
  std::lock_guard<std::mutex> guard(lock);
  if (!model) model = Load(FindNetworkModelFolder());
  return model;
}

std::vector<std::string> NetworkModelFolders() {
  if (const char* chosen = std::getenv("RZ_NETWORK_MODEL"); chosen && *chosen) return {chosen};
  const std::filesystem::path program = std::filesystem::path(platform::ExecutableDirectory()).parent_path();
  return {(program / kNetworkModelFolderName).string(), (program.parent_path() / kNetworkModelFolderName).string(),
          (program.parent_path().parent_path() / kNetworkModelFolderName).string(),
          (program / "../share/ro-zaru" / kNetworkModelFolderName).lexically_normal().string()};
}

std::string FindNetworkModelFolder() {
  const std::vector<std::string> folders = NetworkModelFolders();
  for (const std::string& folder : folders) {
    std::error_code error;
    if (std::filesystem::is_regular_file(std::filesystem::path(folder) / kNetworkModelJsonName, error)) return folder;
  }
  return folders.front();
}

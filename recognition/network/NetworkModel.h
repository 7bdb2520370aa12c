// The note network's trained weights, read from the two files that Spotify's basic-pitch package ships:
// model.json (a TensorFlow.js graph model: the graph's nodes and the weights' manifest) and
// group1-shard1of1.bin (the weights, 185,598 float32 and int32 values). scripts/deps.sh fetches them with
// the package's LICENSE into a cache outside the tree; the build copies them into <build>/network-model/,
// and `cmake --install` puts them into share/ro-zaru/network-model/.
//
// The reader checks every node, shape and size against the graph this program runs, so a damaged file or
// another network is refused with a TNetworkModelError that names the file; it never runs a graph it does
// not know.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/Translation.h"

inline constexpr const char* kNetworkModelJsonName = "model.json";
inline constexpr const char* kNetworkModelShardName = "group1-shard1of1.bin";
inline constexpr const char* kNetworkModelLicenseName = "LICENSE";
inline constexpr const char* kNetworkModelFolderName = "network-model";

// The user's messages; %1 is the file's path, %2 what is wrong with it (the reader's own words, naming the
// node or weight at fault).
inline constexpr platform::TText kNetworkModelMissingText =
    RZ_TEXT("recognition", "Нет файла модели нейросети: %1. Запустите ./run.sh или scripts/deps.sh при доступе к сети");
inline constexpr platform::TText kNetworkModelDamagedText =
    RZ_TEXT("recognition", "Файл модели нейросети повреждён или не тот: %1 (%2)");

// A model that cannot be used. what() is the user's message (one of the texts above, filled in).
class TNetworkModelError : public std::runtime_error {
public:
  TNetworkModelError(std::string file, bool missing, std::string detail);
  const std::string& File() const { return file_; }      // the path of the file at fault
  bool Missing() const { return missing_; }              // the file is not there (or cannot be opened)
  const std::string& Detail() const { return detail_; }  // what is wrong with it; empty when missing

private:
  std::string file_;
  bool missing_;
  std::string detail_;
};

struct TNetworkWeights;  // the weights laid out for the kernels (NetworkWeights.h)

// A loaded network: immutable, shared by every worker of a run and by every run.
class TNetworkModel {
public:
  // Reads folder/model.json and folder/group1-shard1of1.bin. Throws TNetworkModelError naming the missing,
  // unreadable, damaged or unexpected file.
  static std::shared_ptr<const TNetworkModel> Load(const std::string& folder);
  // The same from the files' contents; the names only go into the errors. For the fuzzer and the tests.
  static std::shared_ptr<const TNetworkModel> Parse(std::string_view jsonText, std::string_view shard,
                                                    const std::string& jsonName, const std::string& shardName);

  // The model of FindNetworkModelFolder(), loaded once per process and kept; a failed load throws
  // TNetworkModelError and is tried again at the next call (so a model fetched meanwhile is found).
  // Safe to call from any thread.
  static std::shared_ptr<const TNetworkModel> Installed();

  const TNetworkWeights& Weights() const { return *weights_; }

  explicit TNetworkModel(std::unique_ptr<const TNetworkWeights> weights);
  ~TNetworkModel();

private:
  std::unique_ptr<const TNetworkWeights> weights_;
};

// The folders where the model may be, in the order they are tried: $RZ_NETWORK_MODEL when set (and then
// only it); "network-model" beside the running program and in the one and two folders above it (the
// build's copy, seen from the program, its tools and the test suites); "../share/ro-zaru/network-model"
// from the program's folder (an installed program).
std::vector<std::string> NetworkModelFolders();
// The first of NetworkModelFolders() that holds model.json; when none does, the first of them (loading it
// then names the missing file).
std::string FindNetworkModelFolder();

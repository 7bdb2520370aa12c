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

// The user's messages; %1 is the file's path, %2 what is wrong with it (one of the details below, naming
// the node or weight at fault). The advice fits how the program runs: from the tree it was built in (the
// model is fetched by scripts/deps.sh and copied by the build) or installed (the model came with it).
inline constexpr platform::TText kNetworkModelMissingText =
    RZ_TEXT("recognition", "Нет файла модели нейросети: %1. Запустите ./run.sh или scripts/deps.sh при доступе к сети");
inline constexpr platform::TText kNetworkModelDamagedText =
    RZ_TEXT("recognition", "Файл модели нейросети повреждён или не тот: %1 (%2)");
inline constexpr platform::TText kNetworkModelMissingInstalledText =
    RZ_TEXT("recognition", "Нет файла модели нейросети: %1. Установите программу заново вместе с моделью нейросети");
inline constexpr platform::TText kNetworkModelFetchAgainText =
    RZ_TEXT("recognition", "Запустите scripts/deps.sh при доступе к сети, чтобы получить модель заново, и соберите программу.");
inline constexpr platform::TText kNetworkModelReinstallText =
    RZ_TEXT("recognition", "Установите программу заново вместе с моделью нейросети.");

// What is wrong with a model file, in the user's words (%1, %2: a number, a name or a checksum).
inline constexpr platform::TText kNetworkModelFolderText = RZ_TEXT("recognition", "это папка, а не файл");
inline constexpr platform::TText kNetworkModelSpecialText =
    RZ_TEXT("recognition", "это не обычный файл, а канал, сокет или устройство");
inline constexpr platform::TText kNetworkModelUnreadableText = RZ_TEXT("recognition", "файл не читается: %1");
inline constexpr platform::TText kNetworkModelTooLargeText =
    RZ_TEXT("recognition", "в файле %1 байт, а файл модели бывает не больше %2 байт");
inline constexpr platform::TText kNetworkModelChecksumText =
    RZ_TEXT("recognition", "его контрольная сумма SHA-256 %1, а у basic-pitch 1.0.1 она %2");
inline constexpr platform::TText kNetworkModelNotJsonText = RZ_TEXT("recognition", "это не JSON");
inline constexpr platform::TText kNetworkModelTrailingText = RZ_TEXT("recognition", "после JSON в файле лишние байты (%1)");
inline constexpr platform::TText kNetworkModelTooDeepText =
    RZ_TEXT("recognition", "вложенность JSON глубже %1 уровней");
inline constexpr platform::TText kNetworkModelStructureText = RZ_TEXT("recognition", "неожиданное строение: %1");
inline constexpr platform::TText kNetworkModelOtherGraphText =
    RZ_TEXT("recognition", "это не граф basic-pitch 1.0.1 (граф %1)");
inline constexpr platform::TText kNetworkModelQuantisedText =
    RZ_TEXT("recognition", "вес %1 квантован, а квантованные веса не читаются");
inline constexpr platform::TText kNetworkModelWeightTypeText = RZ_TEXT("recognition", "вес %1 типа %2");
inline constexpr platform::TText kNetworkModelWeightShapeText = RZ_TEXT("recognition", "вес %1 неожиданной формы");
inline constexpr platform::TText kNetworkModelWeightTwiceText = RZ_TEXT("recognition", "вес %1 назван дважды");
inline constexpr platform::TText kNetworkModelNoWeightText = RZ_TEXT("recognition", "нет веса %1");
inline constexpr platform::TText kNetworkModelShardSizeText =
    RZ_TEXT("recognition", "веса занимают %1 байт, а в файле %2");
inline constexpr platform::TText kNetworkModelNotFiniteText =
    RZ_TEXT("recognition", "в весе %1 есть бесконечное или нечисловое значение");

// A model that cannot be used. what() is the user's message (one of the texts above, filled in, in the
// language in use); Detail() the same fault in fixed English words, for logs and programs.
class TNetworkModelError : public std::runtime_error {
public:
  TNetworkModelError(std::string file, bool missing, std::string detail);
  // shownDetail: the detail in the user's language.
  TNetworkModelError(std::string file, bool missing, std::string detail, const std::string& shownDetail);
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
  // unreadable, damaged or unexpected file. A file that is no regular file or larger than a model's is
  // refused before it is read, and the weights must be basic-pitch 1.0.1's byte for byte (their SHA-256).
  // The pinned model.json of that version is read for its weights' places only; any other is checked
  // node by node.
  static std::shared_ptr<const TNetworkModel> Load(const std::string& folder);
  // Load through the user's cache of laid-out weights (NetworkLayoutCache.h): the weights of the same
  // unchanged pinned files are mapped from it without reading the files; otherwise Load, and the pinned
  // files' weights are kept there for the next run.
  static std::shared_ptr<const TNetworkModel> LoadKept(const std::string& folder);
  // Whether the files in folder are the pinned ones, without reading the graph: both files there, regular
  // and not too large, and both checksums those of basic-pitch 1.0.1. Throws TNetworkModelError as Load
  // does for a missing or unusable file; false when a file is another (Load then says what is wrong).
  static bool ArePinnedFiles(const std::string& folder);  // the cache's files are the pinned ones
  // The checks and the layout from the files' contents (no checksum: any weights of the right graph); the
  // names only go into the errors. For the fuzzer and the tests.
  static std::shared_ptr<const TNetworkModel> Parse(std::string_view jsonText, std::string_view shard,
                                                    const std::string& jsonName, const std::string& shardName);

  // The model of FindNetworkModelFolder(), loaded (LoadKept) once per process and kept; a failed load throws
  // TNetworkModelError and is tried again at the next call (so a model fetched meanwhile is found).
  // Safe to call from any thread.
  static std::shared_ptr<const TNetworkModel> Installed();
  // Whether Installed() has loaded the model.
  static bool InstalledIsLoaded();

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
// Whether a program in programFolder runs from the tree it was built in (its CMakeCache.txt there or one
// or two folders up) rather than from an installation: the model errors' advice differs.
bool RunsFromBuildTree(const std::string& programFolder);

// The model reader against damaged and wrong copies of the real files: each refusal names the file at
// fault, a missing file says how to get it, and nothing else is ever run.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>

#include "recognition/network/NetworkLayoutCache.h"
#include "recognition/network/NetworkModel.h"
#include "recognition/network/NetworkWeights.h"
#include "tests/network/NetworkFixtures.h"
#include "tests/support/TestSupport.h"

namespace {

namespace fs = std::filesystem;

struct TDamage {
  const char* name;
  const char* file;    // the file the error must name
  bool missing;        // whether it is reported missing
  const char* detail;  // words the detail must hold
  void (*damage)(std::string& json, std::string& shard);
};

void Replace(std::string& text, const std::string& from, const std::string& to) {
  const auto at = text.find(from);
  ASSERT_NE(at, std::string::npos) << from;
  text.replace(at, from.size(), to);
}

const TDamage kDamages[] = {
    {"shard cut short", kNetworkModelShardName, false, "bytes", [](std::string&, std::string& s) { s.resize(s.size() - 4); }},
    {"shard too long", kNetworkModelShardName, false, "bytes", [](std::string&, std::string& s) { s += "abcd"; }},
    {"a weight not finite", kNetworkModelShardName, false, "finite",
     [](std::string&, std::string& s) { std::memset(s.data() + s.size() - 4, 0xff, 4); }},
    {"not JSON", kNetworkModelJsonName, false, "JSON", [](std::string& j, std::string&) { j.resize(j.size() / 2); }},
    {"a zero byte and more after the JSON", kNetworkModelJsonName, false, "bytes after the JSON (8)",
     [](std::string& j, std::string&) { j += std::string("\0garbage", 8); }},
    {"a zero byte inside the JSON", kNetworkModelJsonName, false, "not JSON",
     [](std::string& j, std::string&) { j[j.size() / 2] = '\0'; }},
    {"another stride", kNetworkModelJsonName, false, "graph",
     [](std::string& j, std::string&) { Replace(j, "\"strides\": {\"list\": {\"i\": [\"1\", \"1\", \"3\"", "\"strides\": {\"list\": {\"i\": [\"1\", \"1\", \"2\""); }},
    {"another op", kNetworkModelJsonName, false, "graph", [](std::string& j, std::string&) { Replace(j, "\"op\": \"Sigmoid\"", "\"op\": \"Tanh\""); }},
    {"another weight shape", kNetworkModelJsonName, false, "shape",
     [](std::string& j, std::string&) { Replace(j, "\"shape\": [3, 39, 8, 8]", "\"shape\": [3, 8, 39, 8]"); }},
    {"quantised weights", kNetworkModelJsonName, false, "quantised",
     [](std::string& j, std::string&) { Replace(j, "\"dtype\": \"float32\"", "\"dtype\": \"float32\", \"quantization\": {\"dtype\": \"uint8\"}"); }},
    {"no shard", kNetworkModelShardName, true, "", nullptr},
    {"no model.json", kNetworkModelJsonName, true, "", nullptr},
};

void PrintTo(const TDamage& damage, std::ostream* out) { *out << damage.name; }

class NetworkModelDamage : public ::testing::TestWithParam<TDamage> {};

TEST_P(NetworkModelDamage, IsRefusedNamingTheFile) {
  std::string why;
  if (!networktest::ModelOrNull(why)) GTEST_SKIP() << why;
  const TDamage& d = GetParam();
  const std::string folder = FindNetworkModelFolder();
  std::string json = rztest::ReadFileText(folder + "/" + kNetworkModelJsonName);
  std::string shard = rztest::ReadFileText(folder + "/" + kNetworkModelShardName);
  rztest::TempDir copy;
  if (d.damage) d.damage(json, shard);
  if (!d.missing || std::string(d.file) != kNetworkModelJsonName) rztest::WriteFileText(copy / kNetworkModelJsonName, json);
  if (!d.missing || std::string(d.file) != kNetworkModelShardName) rztest::WriteFileText(copy / kNetworkModelShardName, shard);
  try {
    TNetworkModel::Load(copy.path());
    FAIL() << d.name << ": loaded";
  } catch (const TNetworkModelError& e) {
    EXPECT_EQ(e.File(), copy / d.file) << d.name;
    EXPECT_EQ(e.Missing(), d.missing) << d.name;
    EXPECT_NE(e.Detail().find(d.detail), std::string::npos) << d.name << ": " << e.Detail();
    const std::string message = e.what();
    EXPECT_NE(message.find(copy / d.file), std::string::npos) << message;
    if (d.missing) {
      EXPECT_NE(message.find("scripts/deps.sh"), std::string::npos) << message;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Damages, NetworkModelDamage, ::testing::ValuesIn(kDamages),
                         [](const ::testing::TestParamInfo<TDamage>& param) {
                           std::string name = param.param.name;
                           for (char& c : name)
                             if (!isalnum(static_cast<unsigned char>(c))) c = '_';
                           return name;
                         });

TEST(NetworkModel, TheUnchangedFilesLoad) {
  std::string why;
  if (!networktest::ModelOrNull(why)) GTEST_SKIP() << why;
  const std::string folder = FindNetworkModelFolder();
  rztest::TempDir copy;
  fs::copy_file(folder + "/" + kNetworkModelJsonName, copy / kNetworkModelJsonName);
  fs::copy_file(folder + "/" + kNetworkModelShardName, copy / kNetworkModelShardName);
  EXPECT_NE(TNetworkModel::Load(copy.path()), nullptr);
}

// The real files, read once, copied into a scratch folder that a test may change.
struct TModelCopy {
  rztest::TempDir dir;
  std::string json, shard;

  TModelCopy() {
    const std::string folder = FindNetworkModelFolder();
    json = rztest::ReadFileText(folder + "/" + kNetworkModelJsonName);
    shard = rztest::ReadFileText(folder + "/" + kNetworkModelShardName);
  }
  std::string JsonPath() const { return dir / kNetworkModelJsonName; }
  std::string ShardPath() const { return dir / kNetworkModelShardName; }
  void Write() const {
    rztest::WriteFileText(JsonPath(), json);
    rztest::WriteFileText(ShardPath(), shard);
  }
  // Where a float32 weight's values lie in the shard (its manifest's order and sizes).
  std::size_t Offset(const std::string& shortName) const {
    std::size_t offset = 0;
    const nlohmann::json model = nlohmann::json::parse(json);
    for (const auto& w : model.at("weightsManifest")[0].at("weights")) {
      if (w.at("name") == "StatefulPartitionedCall/model_1/" + shortName) return offset;
      std::size_t count = 1;
      for (const auto& d : w.at("shape")) count *= d.get<std::size_t>();
      offset += count * 4;
    }
    ADD_FAILURE() << "no weight " << shortName;
    return 0;
  }
  void SetFloat(const std::string& shortName, std::size_t index, float value) {
    std::memcpy(shard.data() + Offset(shortName) + index * 4, &value, 4);
  }
};

// Load's refusal, or a failure when it loads.
std::optional<TNetworkModelError> Refusal(const std::string& folder) {
  try {
    TNetworkModel::Load(folder);
  } catch (const TNetworkModelError& e) {
    return e;
  }
  return std::nullopt;
}

#define SKIP_WITHOUT_MODEL()                            \
  do {                                                  \
    std::string why;                                    \
    if (!networktest::ModelOrNull(why)) GTEST_SKIP() << why; \
  } while (false)

std::string Nested(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// JSON nested far deeper than any model is refused before it is read, wherever it lies; brackets within
// strings are no nesting.
TEST(NetworkModel, DeepNestingIsRefusedBeforeItIsRead) {
  SKIP_WITHOUT_MODEL();
  struct TCase {
    const char* name;
    const char* at;         // inserted after this text
    std::string insertion;
    const char* detail;
  };
  const TCase cases[] = {
      {"signature 100,000 deep", "\"signature\": {", "\"deep\": " + Nested(100000) + ", ", "nested deeper than 64"},
      {"a node's attr 100,000 deep", "\"attr\": {", "\"deep\": " + Nested(100000) + ", ", "nested deeper than 64"},
      {"66 deep in all", "\"signature\": {", "\"deep\": " + Nested(64) + ", ", "nested deeper than 64"},
      // 64 levels in all pass the bound, and the graph is then another.
      {"64 deep in all", "\"signature\": {", "\"deep\": " + Nested(62) + ", ", "graph"},
      {"brackets in a string", "\"signature\": {", "\"d[[\\\"[[\": \"" + std::string(100000, '[') + "\", ", "graph"},
  };
  for (const TCase& c : cases) {
    TModelCopy m;
    const auto at = m.json.find(c.at);
    ASSERT_NE(at, std::string::npos) << c.at;
    m.json.insert(at + std::strlen(c.at), c.insertion);
    m.Write();
    const auto refusal = Refusal(m.dir.path());
    ASSERT_TRUE(refusal) << c.name << ": loaded";
    EXPECT_EQ(refusal->File(), m.JsonPath()) << c.name;
    EXPECT_FALSE(refusal->Missing()) << c.name;
    EXPECT_NE(refusal->Detail().find(c.detail), std::string::npos) << c.name << ": " << refusal->Detail();
  }
}

// A file larger than any model is refused from its size alone, naming the file and its true size (a
// sparse file: nothing of it is read).
TEST(NetworkModel, AFileTooLargeIsRefusedAtOnceWithItsTrueSize) {
  SKIP_WITHOUT_MODEL();
  struct TCase {
    const char* file;
    unsigned long long size;
  };
  const TCase cases[] = {
      {kNetworkModelShardName, 2147483648ULL},   // 2 GiB
      {kNetworkModelShardName, 32212254720ULL},  // 30 GiB
      {kNetworkModelJsonName, 3221225472ULL},    // 3 GiB
      {kNetworkModelShardName, 16777217ULL},     // a byte past the largest weights
  };
  for (const TCase& c : cases) {
    TModelCopy m;
    m.Write();
    const std::string path = m.dir / c.file;
    if (::truncate(path.c_str(), static_cast<off_t>(c.size)) != 0) GTEST_SKIP() << "no sparse file of " << c.size;
    const auto began = std::chrono::steady_clock::now();
    const auto refusal = Refusal(m.dir.path());
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    ASSERT_TRUE(refusal) << c.size << ": loaded";
    EXPECT_EQ(refusal->File(), path);
    EXPECT_NE(refusal->Detail().find("the file has " + std::to_string(c.size) + " bytes"), std::string::npos)
        << refusal->Detail();
    EXPECT_NE(std::string(refusal->what()).find(std::to_string(c.size)), std::string::npos) << refusal->what();
    // Reading gigabytes takes many seconds; a refusal from the size is immediate. Generous for a busy machine.
    EXPECT_LT(seconds, 5.0) << c.size;
    ::truncate(path.c_str(), 0);
  }
}

// A shape's dimensions are checked as numbers before they are converted: no value, however large or
// odd, is converted out of range; a whole number written with a point is still that number.
TEST(NetworkModel, ShapesAreCheckedBeforeTheyAreConverted) {
  SKIP_WITHOUT_MODEL();
  const char* const refused[] = {"[1e300, 39, 8, 8]", "[-1e300, 39, 8, 8]", "[18446744073709551615, 39, 8, 8]",
                                 "[-3, 39, 8, 8]", "[3.5, 39, 8, 8]", "[\"3\", 39, 8, 8]", "[true, 39, 8, 8]",
                                 "[4194305, 39, 8, 8]", "[65536, 65536, 8, 8]", "3"};
  for (const char* shape : refused) {
    TModelCopy m;
    Replace(m.json, "\"shape\": [3, 39, 8, 8]", std::string("\"shape\": ") + shape);
    m.Write();
    const auto refusal = Refusal(m.dir.path());
    ASSERT_TRUE(refusal) << shape << ": loaded";
    EXPECT_EQ(refusal->File(), m.JsonPath()) << shape;
    EXPECT_NE(refusal->Detail().find("shape"), std::string::npos) << shape << ": " << refusal->Detail();
  }
  TModelCopy m;
  Replace(m.json, "\"shape\": [3, 39, 8, 8]", "\"shape\": [3.0, 39, 8, 8e0]");
  m.Write();
  EXPECT_NE(TNetworkModel::Load(m.dir.path()), nullptr);
}

// Weights that are finite and the right size but not the pinned ones are refused by their checksum,
// naming the shard; a model.json written otherwise with the same graph still loads.
TEST(NetworkModel, OtherWeightsAreRefusedByTheirChecksum) {
  SKIP_WITHOUT_MODEL();
  struct TCase {
    const char* name;
    void (*damage)(TModelCopy&);
  };
  const TCase cases[] = {
      {"a weight of 1e29", [](TModelCopy& m) { m.SetFloat("conv2d_2/Conv2D/ReadVariableOp", 100, 1e29f); }},
      {"a flipped bit", [](TModelCopy& m) { m.shard[m.Offset("conv2d_4/Conv2D_weights") + 4001] ^= 0x10; }},
      {"a bias of 5", [](TModelCopy& m) { m.SetFloat("conv2d_3/BiasAdd/ReadVariableOp", 0, 5.0f); }},
  };
  for (const TCase& c : cases) {
    TModelCopy m;
    c.damage(m);
    m.Write();
    const auto refusal = Refusal(m.dir.path());
    ASSERT_TRUE(refusal) << c.name << ": loaded";
    EXPECT_EQ(refusal->File(), m.ShardPath()) << c.name;
    EXPECT_NE(refusal->Detail().find("SHA-256 checksum"), std::string::npos) << c.name << ": " << refusal->Detail();
    EXPECT_NE(std::string(refusal->what()).find(m.ShardPath()), std::string::npos) << refusal->what();
  }
  TModelCopy m;
  Replace(m.json, "{\"format\": \"graph-model\",", "{\n  \"format\": \"graph-model\",\n");
  m.Write();
  EXPECT_NE(TNetworkModel::Load(m.dir.path()), nullptr);
}

// The pinned files, read without checking their graph node by node, give the same weights as the full
// check.
TEST(NetworkModel, ThePinnedFilesGiveTheWeightsOfTheFullCheck) {
  SKIP_WITHOUT_MODEL();
  TModelCopy m;
  m.Write();
  ASSERT_TRUE(TNetworkModel::ArePinnedFiles(m.dir.path()));
  const auto pinned = TNetworkModel::Load(m.dir.path());
  const auto checked = TNetworkModel::Parse(m.json, m.shard, "model.json", "group1-shard1of1.bin");
  const TNetworkWeights& a = pinned->Weights();
  const TNetworkWeights& b = checked->Weights();
  EXPECT_EQ(a.contour1Spectra, b.contour1Spectra);
  EXPECT_EQ(a.onset1, b.onset1);
  EXPECT_EQ(a.note2, b.note2);
  EXPECT_EQ(a.cq[3], b.cq[3]);
  EXPECT_EQ(a.view.note2Bias, b.view.note2Bias);
  EXPECT_EQ(a.view.normOffset, b.view.normOffset);
  m.shard[1000] ^= 1;
  m.Write();
  EXPECT_FALSE(TNetworkModel::ArePinnedFiles(m.dir.path()));
}

// The same layout in bytes: every array the kernels read and every value of the view.
void ExpectSameLayout(const TNetworkWeights& a, const TNetworkWeights& laidOut, const char* label) {
  const auto same = [&](const void* x, const void* y, std::size_t bytes, const char* what) {
    EXPECT_EQ(std::memcmp(x, y, bytes), 0) << label << ": " << what;
  };
  const network_kernels::TKernelWeights &v = a.view, &w = laidOut.view;
  for (int o = 0; o < network_kernels::kOctaves; ++o) {
    same(v.cq[o], w.cq[o], laidOut.cq[o].size() * sizeof(float), "cq");
    same(v.cqWide[o], w.cqWide[o], laidOut.cqWide[o].size() * sizeof(double), "cqWide");
    if (o + 1 < network_kernels::kOctaves) same(v.lowpass[o], w.lowpass[o], laidOut.lowpass[o].size() * sizeof(float), "lowpass");
  }
  same(v.binScale, w.binScale, laidOut.binScale.size() * sizeof(float), "binScale");
  same(v.contour1Spectra, w.contour1Spectra, laidOut.contour1Spectra.size() * sizeof(float), "contour1Spectra");
  same(v.contour1Bias, w.contour1Bias, laidOut.contour1Bias.size() * sizeof(float), "contour1Bias");
  same(v.fftTwiddles, w.fftTwiddles, laidOut.fftTwiddles.size() * sizeof(float), "fftTwiddles");
  same(v.contour2, w.contour2, laidOut.contour2.size() * sizeof(float), "contour2");
  same(v.note1, w.note1, laidOut.note1.size() * sizeof(float), "note1");
  same(v.note1Bias, w.note1Bias, laidOut.note1Bias.size() * sizeof(float), "note1Bias");
  same(v.note2, w.note2, laidOut.note2.size() * sizeof(float), "note2");
  same(v.onset1, w.onset1, laidOut.onset1.size() * sizeof(float), "onset1");
  same(v.onset1Bias, w.onset1Bias, laidOut.onset1Bias.size() * sizeof(float), "onset1Bias");
  same(v.onset2, w.onset2, laidOut.onset2.size() * sizeof(float), "onset2");
  const float scalars[] = {v.powerFloor, v.decibels, v.normScale, v.normOffset, v.contour2Bias, v.note2Bias, v.onset2Bias};
  const float expected[] = {w.powerFloor, w.decibels, w.normScale, w.normOffset, w.contour2Bias, w.note2Bias, w.onset2Bias};
  same(scalars, expected, sizeof scalars, "scalars");
  same(v.harmonicShift, w.harmonicShift, sizeof v.harmonicShift, "harmonic shifts");
}

// The user's cache of laid-out weights serves the same unchanged pinned files only: the weights mapped
// from it are those laid out from the files, byte for byte; files written again (even with the same
// bytes) or other weights are read and checked again, and a damaged or cut cache is not used.
TEST(NetworkModel, TheKeptLayoutServesTheSameUnchangedFilesOnly) {
  SKIP_WITHOUT_MODEL();
  rztest::TempDir home;
  const char* saved = std::getenv("XDG_CACHE_HOME");
  const std::string restore = saved ? saved : "";
  setenv("XDG_CACHE_HOME", home.path().c_str(), 1);
  struct TCase {
    const char* name;
    void (*change)(TModelCopy&, const std::string& cache);
    bool refused;  // the files are not the pinned ones
  };
  const auto flipCacheByte = [](TModelCopy&, const std::string& cache) {
    std::string bytes = rztest::ReadFileText(cache);
    bytes[bytes.size() / 2] ^= 0x40;
    rztest::WriteFileText(cache, bytes);
  };
  const TCase cases[] = {
      {"unchanged", [](TModelCopy&, const std::string&) {}, false},
      {"the shard written again", [](TModelCopy& m, const std::string&) { m.Write(); }, false},
      {"a flipped bit in the shard", [](TModelCopy& m, const std::string&) { m.shard[5000] ^= 1; m.Write(); }, true},
      {"a damaged cache", flipCacheByte, false},
      {"a cut cache", [](TModelCopy&, const std::string& cache) { ASSERT_EQ(::truncate(cache.c_str(), 100000), 0); }, false},
      {"no cache", [](TModelCopy&, const std::string& cache) { fs::remove(cache); }, false},
  };
  for (const TCase& c : cases) {
    TModelCopy m;
    m.Write();
    const auto laidOut = TNetworkModel::LoadKept(m.dir.path());
    EXPECT_EQ(laidOut->Weights().mapped, nullptr) << c.name << ": new files were served from the cache";
    TNetworkModelFilesStatus status;
    ASSERT_TRUE(ModelFilesStatusOf(m.dir.path(), status)) << c.name;
    const std::string cache = NetworkLayoutCachePath(status);
    ASSERT_TRUE(fs::exists(cache)) << c.name;
    const auto kept = TNetworkModel::LoadKept(m.dir.path());
    ASSERT_NE(kept->Weights().mapped, nullptr) << c.name << ": the unchanged files were read again";
    ExpectSameLayout(kept->Weights(), laidOut->Weights(), c.name);
    EXPECT_TRUE(TNetworkModel::ArePinnedFiles(m.dir.path())) << c.name;
    c.change(m, cache);
    if (c.refused) {
      EXPECT_FALSE(TNetworkModel::ArePinnedFiles(m.dir.path())) << c.name;
      EXPECT_TRUE(Refusal(m.dir.path())) << c.name;
      EXPECT_THROW(TNetworkModel::LoadKept(m.dir.path()), TNetworkModelError) << c.name;
      continue;
    }
    const auto again = TNetworkModel::LoadKept(m.dir.path());
    const bool servedUnchanged = std::string(c.name) == "unchanged";
    EXPECT_EQ(again->Weights().mapped != nullptr, servedUnchanged) << c.name;
    ExpectSameLayout(again->Weights(), laidOut->Weights(), c.name);
    // Read again, the files are kept again.
    EXPECT_NE(TNetworkModel::LoadKept(m.dir.path())->Weights().mapped, nullptr) << c.name;
  }
  if (saved) setenv("XDG_CACHE_HOME", restore.c_str(), 1);
  else unsetenv("XDG_CACHE_HOME");
}

// Two builds' copies of the model's files (a build tree's and an installation's) keep a layout each, in
// files of their own: each is served from its own after the other was laid out, where one file for the
// user had been overwritten by whichever build ran last.
TEST(NetworkModel, TwoCopiesOfTheModelKeepTheirLayoutsSideBySide) {
  SKIP_WITHOUT_MODEL();
  rztest::TempDir home;
  const char* saved = std::getenv("XDG_CACHE_HOME");
  const std::string restore = saved ? saved : "";
  setenv("XDG_CACHE_HOME", home.path().c_str(), 1);
  TModelCopy first, second;
  first.Write();
  second.Write();
  TNetworkModelFilesStatus firstStatus, secondStatus;
  ASSERT_TRUE(ModelFilesStatusOf(first.dir.path(), firstStatus));
  ASSERT_TRUE(ModelFilesStatusOf(second.dir.path(), secondStatus));
  EXPECT_NE(NetworkLayoutCachePath(firstStatus), NetworkLayoutCachePath(secondStatus));
  EXPECT_EQ(TNetworkModel::LoadKept(first.dir.path())->Weights().mapped, nullptr);
  EXPECT_EQ(TNetworkModel::LoadKept(second.dir.path())->Weights().mapped, nullptr);
  for (int round = 0; round < 2; ++round) {
    const auto a = TNetworkModel::LoadKept(first.dir.path());
    const auto b = TNetworkModel::LoadKept(second.dir.path());
    EXPECT_NE(a->Weights().mapped, nullptr) << "round " << round << ": the first copy was laid out again";
    EXPECT_NE(b->Weights().mapped, nullptr) << "round " << round << ": the second copy was laid out again";
    ExpectSameLayout(a->Weights(), b->Weights(), "the two copies");
  }
  if (saved) setenv("XDG_CACHE_HOME", restore.c_str(), 1);
  else unsetenv("XDG_CACHE_HOME");
}

// Of the cache files in the folder the eight written last stay; other files there are never touched.
TEST(NetworkModel, OnlyTheLayoutsWrittenLastAreKept) {
  rztest::TempDir folder;
  const auto now = fs::file_time_type::clock::now();
  for (int i = 0; i < 11; ++i) {
    const std::string path = folder / ("network-layout-" + std::to_string(1000 + i) + ".bin");
    rztest::WriteFileText(path, "x");
    fs::last_write_time(path, now - std::chrono::hours(11 - i));  // the higher, the later
  }
  for (const char* other : {"network-layout.bin", "network-layout-.bin", "notes.bin", "network-layout-1.txt"}) {
    rztest::WriteFileText(folder / other, "x");
    fs::last_write_time(folder / other, now - std::chrono::hours(100));
  }
  PruneNetworkLayoutCaches(folder.path(), 8);
  for (int i = 0; i < 11; ++i)
    EXPECT_EQ(fs::exists(folder / ("network-layout-" + std::to_string(1000 + i) + ".bin")), i >= 3) << i;
  for (const char* other : {"network-layout.bin", "network-layout-.bin", "notes.bin", "network-layout-1.txt"})
    EXPECT_TRUE(fs::exists(folder / other)) << other;
  // A folder that is not there: nothing to do.
  PruneNetworkLayoutCaches(folder / "missing", 8);
}

// A folder, a named pipe or a device in place of a model file is said to be what it is, never missing,
// and nothing waits on the pipe or reads the device; the message names the file and how to get it again.
TEST(NetworkModel, WhatIsNoFileIsSaidToBeWhatItIs) {
  SKIP_WITHOUT_MODEL();
  struct TCase {
    const char* name;
    const char* detail;
    void (*make)(const std::string& path);
  };
  const TCase cases[] = {
      {"folder", "folder", [](const std::string& p) { fs::create_directory(p); }},
      {"named pipe", "not a regular file", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }},
      {"/dev/zero", "not a regular file", [](const std::string& p) { fs::create_symlink("/dev/zero", p); }},
  };
  for (const TCase& c : cases)
    for (const char* file : {kNetworkModelJsonName, kNetworkModelShardName}) {
      TModelCopy m;
      m.Write();
      const std::string path = m.dir / file;
      fs::remove(path);
      c.make(path);
      for (const bool load : {true, false}) {
        std::optional<TNetworkModelError> refusal;
        try {
          if (load)
            TNetworkModel::Load(m.dir.path());
          else
            TNetworkModel::ArePinnedFiles(m.dir.path());
        } catch (const TNetworkModelError& e) {
          refusal = e;
        }
        ASSERT_TRUE(refusal) << c.name << " as " << file;
        EXPECT_EQ(refusal->File(), path) << c.name;
        EXPECT_FALSE(refusal->Missing()) << c.name << " as " << file;
        EXPECT_NE(refusal->Detail().find(c.detail), std::string::npos) << c.name << ": " << refusal->Detail();
        const std::string message = refusal->what();
        EXPECT_NE(message.find(path), std::string::npos) << message;
        EXPECT_NE(message.find("scripts/deps.sh"), std::string::npos) << message;
      }
    }
}

// The advice of the messages: a program in its build tree is told to fetch the model and build, an
// installed one to be installed again.
TEST(NetworkModel, TheBuildTreeIsToldFromAnInstallation) {
  struct TCase {
    const char* cache;    // where CMakeCache.txt lies, "" for nowhere
    const char* program;  // the program's folder
    bool tree;
  };
  const TCase cases[] = {
      {"build", "build", true},
      {"build", "build/tools", true},
      {"build", "build/tests/network", true},
      {"build", "build/a/b/c", false},
      {"", "usr/bin", false},
  };
  for (const TCase& c : cases) {
    rztest::TempDir root;
    fs::create_directories(root / c.program);
    if (*c.cache) rztest::WriteFileText(root / c.cache + "/CMakeCache.txt", "");
    EXPECT_EQ(RunsFromBuildTree(root / c.program + "/"), c.tree) << c.program;
    EXPECT_EQ(RunsFromBuildTree(root / c.program), c.tree) << c.program;
  }
}

TEST(NetworkModel, TheFolderCanBeChosen) {
  setenv("RZ_NETWORK_MODEL", "/nowhere/model", 1);
  EXPECT_EQ(NetworkModelFolders(), std::vector<std::string>{"/nowhere/model"});
  EXPECT_EQ(FindNetworkModelFolder(), "/nowhere/model");
  unsetenv("RZ_NETWORK_MODEL");
  const std::vector<std::string> folders = NetworkModelFolders();
  ASSERT_EQ(folders.size(), 4u);
  EXPECT_EQ(fs::path(folders[3]).filename(), kNetworkModelFolderName);
  EXPECT_EQ(fs::path(folders[3]).parent_path().filename(), "ro-zaru");
}

}  // namespace

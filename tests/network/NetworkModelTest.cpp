// The model reader against damaged and wrong copies of the real files: each refusal names the file at
// fault, a missing file says how to get it, and nothing else is ever run.
#include <gtest/gtest.h>

#include <filesystem>
#include <cstring>

#include "recognition/network/NetworkModel.h"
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

/*
 * Tests for TZuziReg, which keeps named binary records under the product key of a registry store
 * file. Each test builds a TZuziReg over a store in a temporary directory, writes or reads through
 * it, and then inspects the same file with a separate platform::Registry. The tests expect each
 * record beside an integer value named after it plus " Size", every key along the path created on
 * first write, and reads that report a missing record as false. Damaged pairs are expected to read
 * as false or raise ERegistryException, case by case.
 */
#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>

#include "core/Iregistry.h"
#include "platform/registry/Registry.h"
#include "tests/support/TestSupport.h"

namespace {

using platform::ERegistryException;
using platform::Registry;

// The path SetProductKey is expected to produce; the checks also open it directly with Registry.
const std::string kKey = "\\Software\\Rerarezaz\\RO-ZARU Pro 4.0";

// Fills bytes from i*13+5, so byte 0 is 5 and byte 1 is 18, and a shifted or truncated copy does
// not compare equal.
std::vector<char> Record(size_t n) {
  std::vector<char> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<char>(i * 13 + 5);
  return v;
}

class ZuziRegTest : public ::testing::Test {
protected:
  // The store sits in a subdirectory that does not exist yet, so a write has to create it, and a
  // read can be checked for creating nothing.
  std::string Store() const { return dir_ / "Rerarezaz/registry"; }
  rztest::TempDir dir_;
};

TEST_F(ZuziRegTest, TheProductKeyIsTheCompanyKeyAndTheProductString) {
  TZuziReg reg(Store());
  EXPECT_EQ(reg.KeyPath(), "");
  reg.SetProductKey();
  EXPECT_EQ(reg.KeyPath(), kKey);
}

TEST_F(ZuziRegTest, ReadingWithoutTheKeyAnswersFalseAndMakesNothing) {
  TZuziReg reg(Store());
  reg.SetProductKey();
  // A non-empty starting value shows that a failed read leaves the output untouched.
  std::vector<char> out = {'x'};
  EXPECT_FALSE(reg.ReadBlob("Options", out));
  EXPECT_EQ(out, std::vector<char>{'x'});
  EXPECT_FALSE(rztest::FileExists(Store()));
}

TEST_F(ZuziRegTest, TheFirstWriteMakesEveryKeyAlongThePathAndStoresTheSizeBeside) {
  TZuziReg reg(Store());
  reg.SetProductKey();
  const std::vector<char> image = Record(74);
  ASSERT_TRUE(reg.WriteBlob("Options", image));

  // A second reader over the same file sees only what the first write stored.
  Registry check(Store());
  for (const char* key : {"\\Software", "\\Software\\Rerarezaz", kKey.c_str()}) EXPECT_TRUE(check.KeyExists(key)) << key;
  ASSERT_TRUE(check.OpenKey(kKey, false));
  EXPECT_EQ(check.GetDataType("Options"), platform::RegistryValueType::Binary);
  EXPECT_EQ(check.GetDataSize("Options"), 74);
  EXPECT_EQ(check.GetDataType("Options Size"), platform::RegistryValueType::Integer);
  EXPECT_EQ(check.ReadInteger("Options Size"), 74);

  std::vector<char> back;
  ASSERT_TRUE(reg.ReadBlob("Options", back));
  EXPECT_EQ(back, image);
}

TEST_F(ZuziRegTest, AnEmptyRecordRoundTripsAndTheSizeNameKeepsItsLeadingSpace) {
  TZuziReg reg(Store());
  reg.SetProductKey();
  ASSERT_TRUE(reg.WriteBlob("Real Time Converter", {}));
  Registry check(Store());
  ASSERT_TRUE(check.OpenKey(kKey, false));
  EXPECT_EQ(check.ReadInteger("Real Time Converter Size"), 0);
  EXPECT_EQ(check.GetDataSize("Real Time Converter"), 0);
  std::vector<char> back = {'x'};
  ASSERT_TRUE(reg.ReadBlob("Real Time Converter", back));
  EXPECT_TRUE(back.empty());
}

// How a pair that another hand (or damage) left in the store reads.
TEST_F(ZuziRegTest, MismatchedOrMistypedPairsReadAsTheStoreSays) {
  // Only ERegistryException counts as kRaises; any other exception escapes the loop and fails the
  // test.
  enum Outcome { kTrue, kFalse, kRaises };
  struct Case {
    const char* what;
    std::function<void(Registry&)> store;
    Outcome expected;
  };
  const std::vector<char> data74 = Record(74);
  // Writes the first n bytes of data74 as the record, so the size value and the data length can be
  // set apart.
  auto binary = [&](Registry& r, int n) { r.WriteBinaryData("Options", data74.data(), n); };
  const Case cases[] = {
      {"size and data agree", [&](Registry& r) { r.WriteInteger("Options Size", 74); binary(r, 74); }, kTrue},
      {"size above the data", [&](Registry& r) { r.WriteInteger("Options Size", 100); binary(r, 74); }, kFalse},
      {"size below the data", [&](Registry& r) { r.WriteInteger("Options Size", 50); binary(r, 74); }, kRaises},
      {"data missing", [&](Registry& r) { r.WriteInteger("Options Size", 74); }, kFalse},
      {"size missing", [&](Registry& r) { binary(r, 74); }, kRaises},
      {"size not an integer", [&](Registry& r) { r.WriteString("Options Size", "74"); binary(r, 74); }, kRaises},
      {"data not binary", [&](Registry& r) { r.WriteInteger("Options Size", 2); r.WriteString("Options", "ab"); }, kRaises},
      {"a huge size beside short data", [&](Registry& r) { r.WriteInteger("Options Size", -1); binary(r, 74); }, kFalse},
      {"a size of zero beside no data", [&](Registry& r) { r.WriteInteger("Options Size", 0); }, kFalse},
  };
  for (const Case& c : cases) {
    // A fresh directory per case keeps each pair from seeing the previous case's store.
    rztest::TempDir dir;
    const std::string store = dir / "registry";
    {
      Registry r(store);
      ASSERT_TRUE(r.OpenKey(kKey, true));
      c.store(r);
      r.CloseKey();
    }
    TZuziReg reg(store);
    reg.SetProductKey();
    std::vector<char> out;
    Outcome got;
    try {
      got = reg.ReadBlob("Options", out) ? kTrue : kFalse;
    } catch (const ERegistryException&) {
      got = kRaises;
    }
    EXPECT_EQ(got, c.expected) << c.what;
    // Contents are compared only when the read reports success.
    if (got == kTrue) {
      EXPECT_EQ(out, data74) << c.what;
    }
  }
}

TEST_F(ZuziRegTest, AStoreThatCannotBeMadeAnswersFalseAndAFailedWriteRaises) {
  // A plain file takes the directory's name, so the store cannot be created and the write is
  // expected to answer false.
  rztest::WriteFileText(dir_ / "Rerarezaz", "not a directory");
  TZuziReg blocked(Store());
  blocked.SetProductKey();
  EXPECT_FALSE(blocked.WriteBlob("Options", Record(4)));

  const std::string taken = dir_ / "taken";
  ASSERT_EQ(mkdir(taken.c_str(), 0700), 0);  // the store's own name is a directory: the save cannot rename
  TZuziReg failing(taken);
  failing.SetProductKey();
  EXPECT_THROW(failing.WriteBlob("Options", Record(4)), ERegistryException);
}

TEST_F(ZuziRegTest, TheProcessWideStoreCanBeReplacedAndRestored) {
  TZuziReg mine(Store());
  SetZuziReg(&mine);
  EXPECT_EQ(&GetZuziReg(), &mine);
  // Passing null is expected to bring back the default store, restored here before mine goes out
  // of scope.
  SetZuziReg(nullptr);
  EXPECT_NE(&GetZuziReg(), &mine);
}

}  // namespace

// Text of other programs' files made UTF-8: valid UTF-8 runs as they are, every other byte in the code page
// of the user's language, Latin-1 where that page has no character. The expected text is Python's own
// decoding of each piece by its codec.
#include <gtest/gtest.h>

#include <sstream>

#include "platform/base/LegacyText.h"
#include "tests/support/TestSupport.h"

using platform::TLegacyCodePage;

namespace {

struct Piece {
  std::string bytes;
  const char* codec;  // Python's name of the codec that reads the piece
};

struct Case {
  const char* what;
  TLegacyCodePage page;
  std::vector<Piece> pieces;
};

std::string Hex(const std::string& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

}  // namespace

TEST(LegacyText, UtfEightRunsStayAndOtherBytesReadInTheUsersCodePage) {
  const auto ru = TLegacyCodePage::kWindows1251, en = TLegacyCodePage::kWindows1252;
  const std::string skripka = "\xd1\xea\xf0\xe8\xef\xea\xe0";  // "Скрипка" in Windows-1251
  const Case cases[] = {
      {"a Russian name in Windows-1251", ru, {{skripka, "cp1251"}}},
      {"UTF-8 and one byte that is not", ru, {{"Скрипка", "utf-8"}, {"\xff", "cp1251"}, {" 2", "utf-8"}}},
      {"a Latin-1 byte for a Russian user", ru, {{"Piano", "utf-8"}, {"\xe9", "cp1251"}}},
      {"the same for an English user", en, {{"Piano", "utf-8"}, {"\xe9", "cp1252"}}},
      {"a byte Windows-1251 leaves undefined", ru, {{"a", "utf-8"}, {"\x98", "latin-1"}, {"b", "utf-8"}}},
      {"a byte Windows-1252 leaves undefined", en, {{"\x81", "latin-1"}, {"\x98", "cp1252"}}},
      {"a cut UTF-8 sequence", ru, {{"A", "utf-8"}, {"\xd0", "cp1251"}}},
      {"an overlong form", en, {{"\xc0\xaf", "cp1252"}, {"/", "utf-8"}}},
      {"a surrogate's bytes", ru, {{"\xed\xa0\x80", "cp1251"}}},
      {"four-byte UTF-8", en, {{"\xf0\x9f\x8e\xb5 ok", "utf-8"}}},
      {"nothing", ru, {}},
  };
  // Python decodes each piece; its lines, one a case, are the expected text in hex.
  std::ostringstream script;
  script << "import sys\nfor line in sys.stdin.read().split('\\n'):\n"
            "    out = ''\n"
            "    for piece in line.split():\n"
            "        codec, data = piece.split(':')\n"
            "        out += bytes.fromhex(data).decode(codec)\n"
            "    print(out.encode('utf-8').hex())\n";
  std::string input;
  for (const Case& c : cases) {
    for (const Piece& p : c.pieces) input += std::string(p.codec) + ":" + Hex(p.bytes) + " ";
    input += "\n";
  }
  input.pop_back();
  rztest::TempDir dir;
  rztest::WriteFileText(dir / "decode.py", script.str());
  rztest::WriteFileText(dir / "pieces.txt", input);
  const rztest::RunResult r = rztest::Run(std::string(rztest::Python()) + " " + rztest::ShellQuote(dir / "decode.py") +
                                          " < " + rztest::ShellQuote(dir / "pieces.txt") + " 2>&1");
  ASSERT_EQ(r.status, 0) << r.output;
  std::istringstream lines(r.output);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string expected;
    ASSERT_TRUE(std::getline(lines, expected));
    std::string bytes;
    for (const Piece& p : c.pieces) bytes += p.bytes;
    EXPECT_EQ(Hex(platform::LegacyTextAsUtf8(bytes, c.page)), expected);
  }
  // The user's page is the one set, Windows-1251 first.
  EXPECT_EQ(platform::LegacyCodePage(), TLegacyCodePage::kWindows1251);
  EXPECT_EQ(platform::LegacyTextAsUtf8(skripka), "Скрипка");
  platform::SetLegacyCodePage(en);
  EXPECT_EQ(platform::LegacyTextAsUtf8("\xe9"), "é");
  platform::SetLegacyCodePage(ru);
}

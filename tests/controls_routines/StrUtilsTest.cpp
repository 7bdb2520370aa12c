// The string routines: tables of cases, with Python as the oracle for case conversion, the OEM code page
// and number formatting.
#include <gtest/gtest.h>

#include <random>

#include "controls/Zxstrutils.h"
#include "tests/controls_routines/PythonOracle.h"

using namespace controls;
using routinestest::FromHex;
using routinestest::HexOf;
using routinestest::PythonLines;

namespace {

// Delimiter sets shared by the word and field tests below.
const TCharSet kSemicolon = MakeCharSet(";");
const TCharSet kBlankComma = MakeCharSet(" ,");

// ReplaceStr scans left to right and resumes after each replacement. "aaa" with "aa"→"b" replaces
// positions 1–2 and leaves the third a, giving "ba". DelBSpace trims the start, DelESpace the end
// and DelRSpace both. DelSpace1 shrinks each run of blanks to one.
TEST(StrUtils, ReplacingAndDeleting) {
  struct Case {
    std::string got, want;
  };
  // Tab2Space puts a fixed number of blanks in place of each tab, not tab stops: "a\tb\t\t" with 2
  // gives a, two blanks, b, four blanks. A width of 0 simply drops the tabs.
  const Case cases[] = {
      {ReplaceStr("aaa", "aa", "b"), "ba"},          // replaced text is not searched again
      {ReplaceStr("abcabc", "b", "bb"), "abbcabbc"},  // nor is the replacement
      {ReplaceStr("abc", "", "x"), "abc"},
      {ReplaceStr("", "a", "x"), ""},
      {DelChars("a-b--c", '-'), "abc"},
      {DelSpace(" a b  c "), "abc"},
      {DelBSpace("  a b "), "a b "},
      {DelESpace("  a b  "), "  a b"},
      {DelRSpace("  a b  "), "a b"},
      {DelRSpace("   "), ""},
      {DelSpace1("a   b  c "), "a b c "},
      {Tab2Space("a\tb\t\t", 2), "a  b    "},
      {Tab2Space("\t", 0), ""},
      {MakeStr('x', 3), "xxx"},
      {MS('x', 0), ""},
      {MakeStr('x', -2), ""},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want);
  // IsEmptyStr is true when every character is in the set, and so also for an empty string.
  EXPECT_TRUE(IsEmptyStr("", MakeCharSet(" ")));
  EXPECT_TRUE(IsEmptyStr(" ..", MakeCharSet(" .")));
  EXPECT_FALSE(IsEmptyStr(" .5", MakeCharSet(" .")));
}

TEST(StrUtils, PositionsAndPadding) {
  // NPos gives the 1-based start of the nth occurrence and steps one character past each hit. "aa"
  // in "aaaa" is found at 1, 2 and 3, so the third is at 3 and there is no fourth. n of 0 or an
  // empty pattern gives 0.
  EXPECT_EQ(NPos("aa", "aaaa", 3), 3);  // overlapping occurrences count
  EXPECT_EQ(NPos("aa", "aaaa", 4), 0);
  EXPECT_EQ(NPos("b", "abcb", 2), 4);
  EXPECT_EQ(NPos("b", "abcb", 0), 0);
  EXPECT_EQ(NPos("", "abc", 1), 0);
  // The padding routines only ever add characters, never cut.
  EXPECT_EQ(AddChar('0', "12", 5), "00012");
  EXPECT_EQ(AddChar('0', "123456", 5), "123456");
  EXPECT_EQ(AddCharR('.', "12", 4), "12..");
  EXPECT_EQ(LeftStr("ab", 4), "ab  ");
  EXPECT_EQ(LeftStr("abcdef", 4), "abcdef");  // never cut
  EXPECT_EQ(RightStr("ab", 4), "  ab");
  // These results agree with a left margin of W div 2 − L div 2, with the rest on the right. For
  // "ab" in 7 that is 3−1=2 left and 3 right; for "abc" in 8 it is 4−1=3 left and 2 right.
  EXPECT_EQ(CenterStr("ab", 7), "  ab   ");
  EXPECT_EQ(CenterStr("abc", 8), "   abc  ");
  EXPECT_EQ(CenterStr("abcdef", 3), "abcdef");
  // Commas are put in every three digits counted from the right, so "1234" becomes 1,234.
  EXPECT_EQ(Numb2USA("1234567"), "1,234,567");
  EXPECT_EQ(Numb2USA("123"), "123");
  EXPECT_EQ(Numb2USA("1234"), "1,234");
  EXPECT_EQ(Numb2USA(""), "");
}

// Copy2Symb returns the text before the first occurrence of the character, or the whole text when
// it is absent.
TEST(StrUtils, CopyToSymbol) {
  EXPECT_EQ(Copy2Symb("key=value", '='), "key");
  EXPECT_EQ(Copy2Symb("novalue", '='), "novalue");
  std::string s = "key=value";
  EXPECT_EQ(Copy2SymbDel(s, '='), "key");
  EXPECT_EQ(s, "=value");  // the character itself stays unless it is a blank
  // Copy2SpaceDel also removes the blanks after the word, so "first   second third" is left as
  // "second third".
  s = "first   second third";
  EXPECT_EQ(Copy2SpaceDel(s), "first");
  EXPECT_EQ(s, "second third");
  EXPECT_EQ(Copy2Space("one two"), "one");
  // With no delimiter the whole text is returned and the source is emptied.
  s = "single";
  EXPECT_EQ(Copy2SymbDel(s, ','), "single");
  EXPECT_EQ(s, "");
}

// ExtractDelimited counts every delimiter, so "a;;b" has fields "a", "" and "b", and ";x" starts
// with an empty field. ExtractWord treats a run of delimiters as one separator, so "b" is word 2.
// Index 0 gives "".
TEST(StrUtils, WordsAndFields) {
  EXPECT_EQ(ExtractDelimited(2, "a;;b", kSemicolon), "");
  EXPECT_EQ(ExtractDelimited(3, "a;;b", kSemicolon), "b");
  EXPECT_EQ(ExtractDelimited(4, "a;;b", kSemicolon), "");
  EXPECT_EQ(ExtractDelimited(1, ";x", kSemicolon), "");
  EXPECT_EQ(ExtractWord(2, "a;;b", kSemicolon), "b");
  EXPECT_EQ(ExtractWord(3, "a;;b", kSemicolon), "");
  EXPECT_EQ(ExtractWord(0, "a;;b", kSemicolon), "");
  // Only a, bb and ccc are words; leading, trailing and doubled delimiters add none.
  EXPECT_EQ(WordCount(" ,a, bb ,ccc,, ", kBlankComma), 3);
  EXPECT_EQ(WordCount("", kBlankComma), 0);
  EXPECT_EQ(WordCount(", ,", kBlankComma), 0);
  // Positions are 1-based: in " ,a, bb ,ccc" word 2 starts at 6 and word 3 at 10. A missing word
  // gives 0, and ExtractWordPos then sets pos to 0 too.
  EXPECT_EQ(WordPosition(2, " ,a, bb ,ccc", kBlankComma), 6);
  EXPECT_EQ(WordPosition(4, " ,a, bb ,ccc", kBlankComma), 0);
  int pos = -1;
  EXPECT_EQ(ExtractWordPos(3, " ,a, bb ,ccc", kBlankComma, pos), "ccc");
  EXPECT_EQ(pos, 10);
  EXPECT_EQ(ExtractWordPos(4, " ,a, bb ,ccc", kBlankComma, pos), "");
  EXPECT_EQ(pos, 0);
  // Only a whole word matches, so "b" is not found inside "bb".
  EXPECT_TRUE(IsWordPresent("bb", "a bb c", kBlankComma));
  EXPECT_FALSE(IsWordPresent("BB", "a bb c", kBlankComma));  // case-sensitive
  EXPECT_FALSE(IsWordPresent("b", "a bb c", kBlankComma));
  // Cyrillic words: the delimiters are ASCII, so UTF-8 letters stay whole.
  EXPECT_EQ(ExtractWord(2, "день,ночь", kBlankComma), "ночь");
}

// ExtractSubstr reads from the 1-based pos up to the next delimiter and moves pos past that
// delimiter. The ";;" pair yields an empty field, and the loop ends once pos reaches size+1 (17
// here).
TEST(StrUtils, ExtractSubstrWalksThroughFields) {
  const std::string s = "/usr;/opt;;/home";
  const TCharSet d = MakeCharSet(";");
  int pos = 1;
  std::vector<std::string> parts;
  while (pos <= int(s.size())) parts.push_back(ExtractSubstr(s, pos, d));
  EXPECT_EQ(parts, (std::vector<std::string>{"/usr", "/opt", "", "/home"}));
  EXPECT_EQ(pos, int(s.size()) + 1);
  pos = 1;
  EXPECT_EQ(ExtractSubstr("abc", pos, d), "abc");
  EXPECT_EQ(pos, 4);
}

// QuotedString doubles each quote inside and wraps the text. ExtractQuotedString undoes that and
// stops at the closing quote. Unquoted text comes back as it is, and an unclosed quote returns the
// rest.
TEST(StrUtils, Quoting) {
  EXPECT_EQ(QuotedString("it's", '\''), "'it''s'");
  EXPECT_EQ(ExtractQuotedString("'it''s' more", '\''), "it's");
  EXPECT_EQ(ExtractQuotedString("plain", '\''), "plain");
  EXPECT_EQ(ExtractQuotedString("'open", '\''), "open");
  EXPECT_EQ(ExtractQuotedString(QuotedString("a\"b\"\"", '"'), '"'), "a\"b\"\"");
}

// RomanToInt accepts the additive "IIII" and the irregular subtractive "IC" (100−1). It also takes
// a leading minus and lower case, and returns 0 for any other character. IntToRoman gives "" for 0
// and below, and has no ceiling at 3999.
TEST(StrUtils, RomanNumerals) {
  EXPECT_EQ(RomanToInt("MCMXCIV"), 1994);
  EXPECT_EQ(RomanToInt("IIII"), 4);
  EXPECT_EQ(RomanToInt("IC"), 99);
  EXPECT_EQ(RomanToInt("-xiv"), -14);
  EXPECT_EQ(RomanToInt("X1"), 0);
  EXPECT_EQ(RomanToInt(""), 0);
  EXPECT_EQ(IntToRoman(0), "");
  EXPECT_EQ(IntToRoman(-5), "");
  EXPECT_EQ(IntToRoman(4000), "MMMM");
  EXPECT_EQ(IntToRoman(1994), "MCMXCIV");
  // Every value to 4999 against an independent writer of Roman numerals, and back.
  const std::string program = R"(
import sys
table = [(1000,'M'),(900,'CM'),(500,'D'),(400,'CD'),(100,'C'),(90,'XC'),(50,'L'),(40,'XL'),(10,'X'),(9,'IX'),(5,'V'),(4,'IV'),(1,'I')]
for line in sys.stdin:
    n = int(line); out = ''
    for v, s in table:
        while n >= v: out += s; n -= v
    print(out)
)";
  // All 4999 values go through one Python run, and its lines come back in input order, so line i−1
  // belongs to value i.
  std::vector<std::string> input;
  for (int i = 1; i < 5000; ++i) input.push_back(std::to_string(i));
  const auto want = PythonLines(program, input);
  ASSERT_EQ(want.size(), input.size());
  for (int i = 1; i < 5000; ++i) {
    ASSERT_EQ(IntToRoman(i), want[size_t(i - 1)]) << i;
    ASSERT_EQ(RomanToInt(want[size_t(i - 1)]), i);
  }
}

// Values are written as unsigned 32-bit, so −1 in base 16 is FFFFFFFF. digits pads with zeros, and
// a base below 2 gives "" (or 0 when reading).
TEST(StrUtils, NumberBasesAgainstPython) {
  EXPECT_EQ(Dec2Numb(255, 4, 16), "00FF");
  EXPECT_EQ(Dec2Numb(-1, 0, 16), "FFFFFFFF");
  EXPECT_EQ(Dec2Numb(0, 0, 2), "0");
  EXPECT_EQ(Dec2Numb(5, 3, 1), "");  // a base that makes no sense
  EXPECT_EQ(Numb2Dec("ff", 16), 255);
  EXPECT_EQ(Numb2Dec("Z", 36), 35);
  EXPECT_EQ(Numb2Dec("12", 0), 0);
  // Bits are grouped from the right by the third argument. When the digit count is a multiple of
  // the group size, a leading blank appears: 8 digits in fours give " 0000 0101", while 6 give "00
  // 0101". More than 32 digits are capped at 32, and a group size of 0 means no grouping.
  EXPECT_EQ(IntToBin(5, 8, 4), " 0000 0101");
  EXPECT_EQ(IntToBin(5, 6, 4), "00 0101");
  EXPECT_EQ(IntToBin(-1, 40, 8), " 11111111 11111111 11111111 11111111");  // at most 32 digits
  EXPECT_EQ(IntToBin(6, 4, 0), "0110");
  EXPECT_EQ(Dec2Hex(255, 4), "00FF");
  EXPECT_EQ(D2H(-2, 1), "FFFFFFFE");
  // Hex is read as signed 32-bit, so FFFFFFFF is −1. Nine significant digits, bad characters or
  // empty text give 0, and a leading $ is accepted.
  EXPECT_EQ(Hex2Dec("FF"), 255);
  EXPECT_EQ(H2D("$1a"), 26);
  EXPECT_EQ(Hex2Dec("FFFFFFFF"), -1);
  EXPECT_EQ(Hex2Dec("1FFFFFFFF"), 0);  // does not fit
  EXPECT_EQ(Hex2Dec("xyz"), 0);
  EXPECT_EQ(Hex2Dec(""), 0);

  // A fixed seed keeps the cases the same on every run. The first ten values, −5..4, cover the
  // sign change, bases run from 2 to 36 and widths from 0 to 11.
  std::mt19937 rng(7);
  std::vector<std::string> input;
  std::vector<int32_t> values;
  for (int i = 0; i < 400; ++i) {
    const int32_t v = i < 10 ? i - 5 : int32_t(rng());
    const int base = 2 + int(rng() % 35), digits = int(rng() % 12);
    values.push_back(v);
    input.push_back(std::to_string(v) + " " + std::to_string(base) + " " + std::to_string(digits));
  }
  // The oracle masks with 0xFFFFFFFF to match the unsigned writing and subtracts 2^32 from
  // readings of 2^31 or more to match the signed result. It prints the padded base string, the
  // padded hex and that signed value.
  const std::string program = R"(
import sys
chars = '0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ'
for line in sys.stdin:
    v, base, digits = map(int, line.split())
    u = v & 0xFFFFFFFF
    s = ''
    while True:
        s = chars[u % base] + s; u //= base
        if u == 0: break
    print(s.rjust(digits, '0'), format(v & 0xFFFFFFFF, 'X').rjust(digits, '0'), int(s, base) - (1 << 32 if int(s, base) >= 1 << 31 else 0))
)";
  const auto want = PythonLines(program, input);
  ASSERT_EQ(want.size(), input.size());
  std::mt19937 again(7);
  for (size_t i = 0; i < input.size(); ++i) {
    std::istringstream in(input[i]);
    int v, base, digits;
    in >> v >> base >> digits;
    std::istringstream w(want[i]);
    std::string numb, hex;
    int32_t back;
    w >> numb >> hex >> back;
    EXPECT_EQ(Dec2Numb(v, uint8_t(digits), uint8_t(base)), numb) << input[i];
    EXPECT_EQ(Dec2Hex(v, digits), hex) << input[i];
    EXPECT_EQ(Numb2Dec(numb, uint8_t(base)), back) << input[i];
    EXPECT_EQ(Hex2Dec(hex), v) << input[i];
  }
}

// In a pattern, ? stands for one character and * for any run.
TEST(StrUtils, WildcardMatching) {
  struct Case {
    const char* s;
    const char* pattern;
    bool ignoreCase, match;
  };
  // The part after the last * must fit the end of the text without overlapping what earlier parts
  // matched. So "ab*bc" fails on "abc", because "bc" would reuse the b.
  const Case cases[] = {
      {"abcXdefYgh", "a*X*Y*", false, true},
      {"abc", "A?C", true, true},
      {"abc", "A?C", false, false},
      {"abc", "ab", false, false},
      {"abc", "abc", false, true},
      {"", "", false, true},       // equal texts match
      {"", "*", false, true},      // "*" alone matches anything
      {"abc", "**", false, true},  // "**" is "*"
      {"", "a", false, false},
      {"abc", "", false, false},
      {"abc", "a*", false, true},
      {"abc", "*c", false, true},
      {"abc", "*b", false, false},
      {"abcbc", "a*bc", false, true},
      {"abc", "ab*bc", false, false},  // the last part may not overlap what is already matched
      {"bc", "*abc", false, false},    // nor reach before the start of the text
      {"MainWindow.Columns", "MainWindow*", false, true},
      {"MainWindow", "MainWindow.*", false, true},  // the text ran out; a pattern ending in "*" still matches
      {"MainWindow", "MainWindow.x", false, false},
      {"axbyc", "a?b*c", false, true},
      {"a1b22c", "a?b*?c", false, true},
      {"ab", "a*b*", false, true},
      {"abx", "a*?x", false, true},
      {"abcd", "a*c", false, false},
      {"ABC", "a*", true, true},
      {"окно", "ОК*", true, true},  // Cyrillic in either case
      {"окно", "ОК*", false, false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsWild(c.s, c.pattern, c.ignoreCase), c.match) << c.s << " " << c.pattern;
  // FindPart gives the 1-based position where a pattern with ? fits first. It gives 0 when nothing
  // fits, including a pattern longer than the text.
  EXPECT_EQ(FindPart("b?d", "abcde"), 2);
  EXPECT_EQ(FindPart("bcd", "abcde"), 2);
  EXPECT_EQ(FindPart("x?", "abcde"), 0);
  EXPECT_EQ(FindPart("??????", "abcde"), 0);
}

// Each byte is XORed with the key repeated along the text and written as two lower-case hex
// digits; an empty key leaves the bytes as they are. Worked: 0x41^0x01=0x40 and 0x42^0x01=0x43.
// XorString with 0x20 turns 'a' (0x61) into 'A' and 'B' (0x42) into 'b'.
TEST(StrUtils, XorScrambling) {
  EXPECT_EQ(XorEncode("", "abc"), "616263");
  EXPECT_EQ(XorEncode("\x01", "AB"), "4043");
  EXPECT_EQ(XorDecode("\x01", "4043"), "AB");
  EXPECT_EQ(XorDecode("", "41zz4"), "A ");  // a bad pair gives a blank, an odd last digit is ignored
  EXPECT_EQ(XorDecode("", "4A4a"), "JJ");
  const std::string text = "пароль \x01\xff";
  EXPECT_EQ(XorDecode("ключ", XorEncode("ключ", text)), text);
  EXPECT_EQ(XorString("", "abc"), "abc");
  EXPECT_EQ(XorString("k", XorString("k", "secret")), "secret");
  EXPECT_EQ(XorString("\x20", "aB"), "Ab");
  // The encoding against Python's.
  const auto want = PythonLines(R"(
import sys
for line in sys.stdin:
    key, s = (bytes.fromhex(x) for x in line.split(','))
    print(''.join('%02x' % (c ^ key[i % len(key)] if key else c) for i, c in enumerate(s)))
)", {HexOf("ключ") + "," + HexOf(text), "," + HexOf("plain")});
  ASSERT_EQ(want.size(), 2u);
  EXPECT_EQ(XorEncode("ключ", text), want[0]);
  EXPECT_EQ(XorEncode("", "plain"), want[1]);
}

// Texts pass to Python as hex so that their UTF-8 bytes survive the lines. Python derives proper
// case by lowering everything, then raising the first letter after each run of blank, comma or
// full stop.
TEST(StrUtils, CaseConversionAgainstPython) {
  const std::vector<std::string> texts = {"hello WORLD", "привет МИР", "ёЖик в тумане", "mIxEd Кириллица and latin",
                                          "a-b c,d", "", "123 abc", "ПРОПИСНЫЕ.строчные"};
  std::vector<std::string> input;
  for (const std::string& t : texts) input.push_back(HexOf(t));
  // Words for AnsiProperCase are runs without a blank, a comma or a full stop.
  const auto want = PythonLines(R"(
import sys, re
for line in sys.stdin:
    s = bytes.fromhex(line.strip()).decode('utf-8')
    low = s.lower()
    proper = ''.join(w[:1].upper() + w[1:] for w in re.split(r'([ ,.]+)', low))
    print(s.upper().encode().hex(), low.encode().hex(), proper.encode().hex())
)", input);
  ASSERT_EQ(want.size(), texts.size());
  for (size_t i = 0; i < texts.size(); ++i) {
    std::istringstream w(want[i] + " ");
    std::string up, low, proper;
    w >> up >> low >> proper;
    EXPECT_EQ(AnsiUpperCase(texts[i]), FromHex(up)) << texts[i];
    EXPECT_EQ(AnsiLowerCase(texts[i]), FromHex(low)) << texts[i];
    EXPECT_EQ(AnsiProperCase(texts[i], MakeCharSet(" ,.")), FromHex(proper)) << texts[i];
  }
}

// Characters cp866 cannot hold, such as those in the last text, become '?'. '-' stands in for
// empty output so each line still has two fields.
TEST(StrUtils, OemCodePageAgainstPython) {
  const std::vector<std::string> texts = {"Привет, мир!", "ascii only", "ёЁ№", "日本"};
  std::vector<std::string> input;
  for (const std::string& t : texts) input.push_back(HexOf(t));
  const auto want = PythonLines(R"(
import sys
for line in sys.stdin:
    s = bytes.fromhex(line.strip()).decode('utf-8')
    oem = s.encode('cp866', errors='replace')
    print(oem.hex() or '-', oem.decode('cp866').encode().hex() or '-')
)", input);
  ASSERT_EQ(want.size(), texts.size());
  for (size_t i = 0; i < texts.size(); ++i) {
    std::istringstream w(want[i]);
    std::string oem, back;
    w >> oem >> back;
    EXPECT_EQ(StrToOem(texts[i]), FromHex(oem)) << texts[i];
    EXPECT_EQ(OemToAnsiStr(FromHex(oem)), FromHex(back)) << texts[i];
  }
  // Every OEM byte reads back as the character Python gives it.
  std::string all;
  // All 256 byte values are converted in one string, and Python decodes the same bytes as cp866.
  for (int b = 0; b < 256; ++b) all += char(b);
  const auto every = PythonLines("import sys\nprint(bytes(range(256)).decode('cp866').encode().hex())\n", {});
  ASSERT_EQ(every.size(), 1u);
  EXPECT_EQ(OemToAnsiStr(all), FromHex(every[0]));
}

// Both return −1, 0 or 1. CompStr is case-sensitive, while CompText ignores case in Cyrillic as
// well.
TEST(StrUtils, LocaleComparison) {
  EXPECT_EQ(CompStr("abc", "abc"), 0);
  EXPECT_EQ(CompStr("abc", "abd"), -1);
  EXPECT_EQ(CompStr("b", "a"), 1);
  EXPECT_NE(CompStr("abc", "ABC"), 0);
  EXPECT_EQ(CompText("abc", "ABC"), 0);
  EXPECT_EQ(CompText("Ёлка", "ёлка"), 0);
  EXPECT_EQ(CompText("арбуз", "БАНАН"), -1);
  EXPECT_EQ(CompStr("яблоко", "арбуз"), 1);
}

// A switch is a switch character followed by the name, matched without regard to case. The
// parameter after it is returned even when it starts with a switch character, as "-" after "/x"
// shows. With an empty set, the first character of any parameter counts as the switch character,
// so "file.mid" matches "ile.mid".
TEST(StrUtils, CommandLineSwitches) {
  const std::vector<std::string> params = {"file.mid", "-Config", "a.ini", "/x", "-", "-out", "b.wav", "-last"};
  const TCharSet sw = MakeCharSet("-/");
  EXPECT_EQ(GetCmdLineArg("config", sw, params), "a.ini");  // case-insensitive
  EXPECT_EQ(GetCmdLineArg("OUT", sw, params), "b.wav");
  EXPECT_EQ(GetCmdLineArg("x", sw, params), "-");
  EXPECT_EQ(GetCmdLineArg("last", sw, params), "");  // nothing follows
  EXPECT_EQ(GetCmdLineArg("none", sw, params), "");
  EXPECT_EQ(GetCmdLineArg("ile.mid", TCharSet(), params), "-Config");  // an empty set: any parameter
  EXPECT_EQ(GetCmdLineArg("ile.mid", sw, params), "");
  // A matching switch with nothing after it lets the scan go on to a later one.
  EXPECT_EQ(GetCmdLineArg("a", sw, {"-a", "1", "-A"}), "1");
  EXPECT_EQ(GetCmdLineArg("a", sw, {"-b", "-a"}), "");
}

}  // namespace

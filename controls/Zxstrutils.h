// The library's string routines: replacing, trimming, padding, words and fields, number bases and Roman
// numerals, wildcard matching, the key-based exclusive-or scrambling of stored values and command-line
// switches.
//
// Strings are UTF-8 byte strings and the routines count bytes, 1-based where a position is given or
// returned (0 is "none"). Delimiters, wildcards and switch characters are ASCII, so they never split a
// multi-byte character. The routines whose rule is the locale's (case conversion, comparison) work on the
// text's characters.
#pragma once

#include <bitset>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace controls {

// A set of byte values.
using TCharSet = std::bitset<256>;
TCharSet MakeCharSet(std::string_view chars);
inline bool InSet(const TCharSet& set, char c) { return set.test(static_cast<unsigned char>(c)); }

// UTF-8 text to the OEM (DOS Cyrillic, CP866) code page and back; a character the OEM page lacks becomes "?".
std::string StrToOem(const std::string& s);
std::string OemToAnsiStr(const std::string& s);

bool IsEmptyStr(const std::string& s, const TCharSet& emptyChars);
std::string ReplaceStr(const std::string& s, const std::string& search, const std::string& replace);
std::string DelChars(const std::string& s, char chr);
std::string DelSpace(const std::string& s);
std::string DelBSpace(const std::string& s);
std::string DelESpace(const std::string& s);
std::string DelRSpace(const std::string& s);
std::string DelSpace1(const std::string& s);
std::string Tab2Space(const std::string& s, uint8_t numSpaces);
std::string MakeStr(char c, int n);
inline std::string MS(char c, int n) { return MakeStr(c, n); }
int NPos(const std::string& c, const std::string& s, int n);
std::string AddChar(char c, const std::string& s, int n);
std::string AddCharR(char c, const std::string& s, int n);
std::string LeftStr(const std::string& s, int n);
std::string RightStr(const std::string& s, int n);
std::string CenterStr(const std::string& s, int n);

// Comparison in the user's locale: -1, 0 or 1. CompText ignores case.
int CompStr(const std::string& s1, const std::string& s2);
int CompText(const std::string& s1, const std::string& s2);

std::string Copy2Symb(const std::string& s, char symb);
std::string Copy2SymbDel(std::string& s, char symb);
std::string Copy2Space(const std::string& s);
std::string Copy2SpaceDel(std::string& s);

// Upper and lower case of the text's letters (Latin, Cyrillic and the rest of Unicode).
std::string AnsiUpperCase(const std::string& s);
std::string AnsiLowerCase(const std::string& s);
// Lower case, with the first character of every word in upper case. Only ASCII characters delimit.
std::string AnsiProperCase(const std::string& s, const TCharSet& wordDelims);

int WordCount(const std::string& s, const TCharSet& wordDelims);
int WordPosition(int n, const std::string& s, const TCharSet& wordDelims);
std::string ExtractWord(int n, const std::string& s, const TCharSet& wordDelims);
std::string ExtractWordPos(int n, const std::string& s, const TCharSet& wordDelims, int& pos);
std::string ExtractDelimited(int n, const std::string& s, const TCharSet& delims);
std::string ExtractSubstr(const std::string& s, int& pos, const TCharSet& delims);
bool IsWordPresent(const std::string& w, const std::string& s, const TCharSet& wordDelims);

std::string QuotedString(const std::string& s, char quote);
std::string ExtractQuotedString(const std::string& s, char quote);

std::string Numb2USA(const std::string& s);
std::string Dec2Hex(int32_t n, int digits);
inline std::string D2H(int32_t n, int digits) { return Dec2Hex(n, digits); }
int32_t Hex2Dec(const std::string& s);
inline int32_t H2D(const std::string& s) { return Hex2Dec(s); }
// Bases outside 2..36 give an empty text (Dec2Numb) and 0 (Numb2Dec).
std::string Dec2Numb(int32_t n, uint8_t digits, uint8_t base);
int32_t Numb2Dec(const std::string& s, uint8_t base);
int32_t RomanToInt(const std::string& s);
std::string IntToRoman(int32_t value);
// A group size below 1 writes the digits without blanks.
std::string IntToBin(int32_t value, uint8_t digits, uint8_t spaces);

int FindPart(const std::string& helpWilds, const std::string& inputStr);
bool IsWild(std::string inputStr, std::string wilds, bool ignoreCase);

std::string XorString(const std::string& key, const std::string& src);
std::string XorEncode(const std::string& key, const std::string& source);
std::string XorDecode(const std::string& key, const std::string& source);

// The parameter after a switch on the command line ("-config FILE"); the program's own parameters by
// default, without the program name.
std::string GetCmdLineArg(const std::string& sw, const TCharSet& switchChars);
std::string GetCmdLineArg(const std::string& sw, const TCharSet& switchChars, const std::vector<std::string>& params);
// The program's parameters, without the program name.
std::vector<std::string> CommandLineParams();

}  // namespace controls

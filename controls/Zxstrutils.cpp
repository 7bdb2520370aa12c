/*
 * Implements string helpers: character-set tests, trimming and padding, word and field extraction,
 * locale-aware comparison, wildcard matching, conversions between number bases and Roman numerals,
 * hex-coded XOR, and command-line switch lookup. Positions count from 1, and 0 means not found.
 * Case changes and comparisons go through QString and QCollator, while most other routines work
 * byte by byte on std::string. Code-page conversion goes through iconv, which writes '?' for
 * anything it cannot convert.
 */
#include "controls/Zxstrutils.h"

#include <QCollator>
#include <QCoreApplication>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <iterator>

namespace controls {

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }
std::string S(const QString& s) { return s.toStdString(); }

// Converts with iconv one character at a time, so that a character the target lacks becomes "?".
std::string Convert(const std::string& s, const char* to, const char* from) {
  iconv_t cd = iconv_open(to, from);
  // If iconv cannot open this pair of encodings, the input comes back unchanged.
  if (cd == reinterpret_cast<iconv_t>(-1)) return s;
  std::string out;
  out.reserve(s.size());
  char* in = const_cast<char*>(s.data());
  size_t inLeft = s.size();
  while (inLeft > 0) {
    // The small output buffer is emptied after each call; E2BIG only means it filled up, so the
    // loop simply calls iconv again.
    char buf[16];
    char* o = buf;
    size_t oLeft = sizeof buf;
    const size_t rc = iconv(cd, &in, &inLeft, &o, &oLeft);
    out.append(buf, size_t(o - buf));
    if (rc == size_t(-1) && errno != E2BIG) {
      // A character the target lacks, or a broken sequence: skip one character of the source.
      out += '?';
      size_t skip = 1;
      const unsigned char c = static_cast<unsigned char>(*in);
      // Only for a UTF-8 source is the skip widened to the whole sequence, judged by its lead
      // byte, e.g. 0xD0 skips 2 bytes; other sources skip one byte.
      if (std::string_view(from) == "UTF-8") {
        if (c >= 0xF0) skip = 4;
        else if (c >= 0xE0) skip = 3;
        else if (c >= 0xC0) skip = 2;
      }
      // Clamped so that a sequence cut off at the end cannot move past the input.
      skip = std::min(skip, inLeft);
      in += skip;
      inLeft -= skip;
      // Resets the converter's shift state after the error, so the next character starts fresh.
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
  }
  iconv_close(cd);
  return out;
}

int Sign(int v) { return v < 0 ? -1 : v > 0 ? 1 : 0; }

int CompareInLocale(const std::string& s1, const std::string& s2, Qt::CaseSensitivity cs) {
  // QCollator in the default locale orders the texts, and Sign folds its result to -1, 0 or 1.
  QCollator collator{QLocale()};
  collator.setCaseSensitivity(cs);
  return Sign(collator.compare(Q(s1), Q(s2)));
}

// 1-based position of sub in s from 1-based start, 0 when absent.
int PosFrom(const std::string& sub, const std::string& s, int start) {
  // An empty sub, or a start outside 1..size, gives 0; PosFrom("b","abc",1) finds index 1 and
  // returns 2.
  if (sub.empty() || start < 1 || size_t(start) > s.size()) return 0;
  const size_t at = s.find(sub, size_t(start - 1));
  return at == std::string::npos ? 0 : int(at) + 1;
}

}  // namespace

TCharSet MakeCharSet(std::string_view chars) {
  TCharSet set;
  // The cast to unsigned char makes bytes above 127 set their own bits instead of becoming
  // negative indexes.
  for (char c : chars) set.set(static_cast<unsigned char>(c));
  return set;
}

std::string StrToOem(const std::string& s) { return Convert(s, "CP866", "UTF-8"); }
std::string OemToAnsiStr(const std::string& s) { return Convert(s, "UTF-8", "CP866"); }

// An empty string counts as empty.
bool IsEmptyStr(const std::string& s, const TCharSet& emptyChars) {
  for (char c : s)
    if (!InSet(emptyChars, c)) return false;
  return true;
}

std::string ReplaceStr(const std::string& s, const std::string& search, const std::string& replace) {
  // An empty search string would match everywhere, so the text is returned unchanged.
  if (search.empty()) return s;
  std::string out;
  size_t i = 0;
  // The search resumes after each match, so inserted text is never scanned again;
  // ReplaceStr("aaa","aa","b") gives "ba".
  for (size_t at; (at = s.find(search, i)) != std::string::npos; i = at + search.size()) {
    out.append(s, i, at - i);
    out += replace;
  }
  out.append(s, i, std::string::npos);
  return out;
}

std::string DelChars(const std::string& s, char chr) {
  std::string out;
  for (char c : s)
    if (c != chr) out += c;
  return out;
}

std::string DelSpace(const std::string& s) { return DelChars(s, ' '); }

// Only the space character is trimmed, not tabs, and a string of only spaces becomes empty.
std::string DelBSpace(const std::string& s) {
  const size_t b = s.find_first_not_of(' ');
  return b == std::string::npos ? std::string() : s.substr(b);
}

std::string DelESpace(const std::string& s) {
  const size_t e = s.find_last_not_of(' ');
  return e == std::string::npos ? std::string() : s.substr(0, e + 1);
}

std::string DelRSpace(const std::string& s) { return DelBSpace(DelESpace(s)); }

// A space is kept only when the previous source character is not a space, so "a   b" becomes "a
// b".
std::string DelSpace1(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i)
    if (!(s[i] == ' ' && i > 0 && s[i - 1] == ' ')) out += s[i];
  return out;
}

std::string Tab2Space(const std::string& s, uint8_t numSpaces) {
  std::string out;
  for (char c : s) {
    if (c == '\t') out.append(numSpaces, ' ');
    else out += c;
  }
  return out;
}

// A zero or negative count gives an empty string.
std::string MakeStr(char c, int n) { return n > 0 ? std::string(size_t(n), c) : std::string(); }

// Each search restarts one past the previous hit, so occurrences may overlap: NPos("aa","aaa",2)
// is 2.
int NPos(const std::string& c, const std::string& s, int n) {
  if (n <= 0 || c.empty()) return 0;
  int pos = 0;
  for (int k = 0; k < n; ++k) {
    pos = PosFrom(c, s, pos + 1);
    if (pos == 0) return 0;
  }
  return pos;
}

// Pads on the left up to n; a string of n or more characters is returned whole and never cut.
std::string AddChar(char c, const std::string& s, int n) {
  return int(s.size()) < n ? std::string(size_t(n) - s.size(), c) + s : s;
}

std::string AddCharR(char c, const std::string& s, int n) {
  return int(s.size()) < n ? s + std::string(size_t(n) - s.size(), c) : s;
}

std::string LeftStr(const std::string& s, int n) { return AddCharR(' ', s, n); }
std::string RightStr(const std::string& s, int n) { return AddChar(' ', s, n); }

// The left padding is n/2 - len/2 and the rest goes to the right: CenterStr("ab",7) puts 2 spaces
// before and 3 after.
std::string CenterStr(const std::string& s, int n) {
  const int len = int(s.size());
  if (len >= n) return s;
  return AddCharR(' ', MakeStr(' ', n / 2 - len / 2) + s, n);
}

int CompStr(const std::string& s1, const std::string& s2) { return CompareInLocale(s1, s2, Qt::CaseSensitive); }
int CompText(const std::string& s1, const std::string& s2) { return CompareInLocale(s1, s2, Qt::CaseInsensitive); }

std::string Copy2Symb(const std::string& s, char symb) {
  const size_t at = s.find(symb);
  return at == std::string::npos ? s : s.substr(0, at);
}

// Removes the returned part from s and then trims leading spaces, so the separator is dropped only
// when it is a space; with '=' the text "key=val" returns "key" and leaves "=val".
std::string Copy2SymbDel(std::string& s, char symb) {
  std::string result = Copy2Symb(s, symb);
  s = DelBSpace(s.substr(result.size()));
  return result;
}

std::string Copy2Space(const std::string& s) { return Copy2Symb(s, ' '); }
std::string Copy2SpaceDel(std::string& s) { return Copy2SymbDel(s, ' '); }

std::string AnsiUpperCase(const std::string& s) { return S(Q(s).toUpper()); }
std::string AnsiLowerCase(const std::string& s) { return S(Q(s).toLower()); }

// Lower-cases the whole text first, then upper-cases the first character after each delimiter or
// at the start.
std::string AnsiProperCase(const std::string& s, const TCharSet& wordDelims) {
  const QString lower = Q(s).toLower();
  QString out;
  bool wordStart = true;
  for (qsizetype i = 0; i < lower.size(); ++i) {
    const QChar c = lower[i];
    // Only characters below 128 are tested against the set; all others always count as word
    // characters.
    const bool delim = c.unicode() < 128 && wordDelims.test(c.unicode());
    if (delim) {
      out += c;
      wordStart = true;
      continue;
    }
    if (wordStart) {
      // A character outside the basic plane is a surrogate pair: upper-case both halves together.
      const qsizetype len = c.isHighSurrogate() && i + 1 < lower.size() ? 2 : 1;
      out += lower.mid(i, len).toUpper();
      i += len - 1;
    } else {
      out += c;
    }
    wordStart = false;
  }
  return S(out);
}

// A word starts at a non-delimiter that is first or follows a delimiter, so "  a  b" has 2 words.
int WordCount(const std::string& s, const TCharSet& wordDelims) {
  int count = 0;
  for (size_t i = 0; i < s.size(); ++i)
    if (!InSet(wordDelims, s[i]) && (i == 0 || InSet(wordDelims, s[i - 1]))) ++count;
  return count;
}

// Gives the 1-based position where the n-th word starts, or 0 when n < 1 or there are fewer words.
int WordPosition(int n, const std::string& s, const TCharSet& wordDelims) {
  if (n < 1) return 0;
  int count = 0;
  for (size_t i = 0; i < s.size(); ++i)
    if (!InSet(wordDelims, s[i]) && (i == 0 || InSet(wordDelims, s[i - 1])) && ++count == n) return int(i) + 1;
  return 0;
}

// The word runs from its start to the next delimiter or the end; when the word is missing, pos is
// 0 and the result is empty.
std::string ExtractWordPos(int n, const std::string& s, const TCharSet& wordDelims, int& pos) {
  pos = WordPosition(n, s, wordDelims);
  if (pos == 0) return {};
  size_t end = size_t(pos - 1);
  while (end < s.size() && !InSet(wordDelims, s[end])) ++end;
  return s.substr(size_t(pos - 1), end - size_t(pos - 1));
}

std::string ExtractWord(int n, const std::string& s, const TCharSet& wordDelims) {
  int pos = 0;
  return ExtractWordPos(n, s, wordDelims, pos);
}

// Unlike the word routines, each delimiter starts a new field, so adjacent delimiters give empty
// fields: field 2 of "a,,b" is empty.
std::string ExtractDelimited(int n, const std::string& s, const TCharSet& delims) {
  std::string out;
  int field = 1;
  for (char c : s) {
    if (InSet(delims, c)) {
      if (++field > n) break;
    } else if (field == n) {
      out += c;
    }
  }
  return out;
}

// pos is 1-based and moves past the delimiter: on "ab,cd" from 1 this returns "ab" and sets pos to
// 4; from 4 it returns "cd" with pos 6, and past the end it returns empty with pos at size+1.
std::string ExtractSubstr(const std::string& s, int& pos, const TCharSet& delims) {
  if (pos < 1) pos = 1;
  size_t i = size_t(pos - 1);
  if (i >= s.size()) {
    pos = int(s.size()) + 1;
    return {};
  }
  size_t end = i;
  while (end < s.size() && !InSet(delims, s[end])) ++end;
  std::string result = s.substr(i, end - i);
  pos = int(end < s.size() ? end + 1 : end) + 1;
  return result;
}

// Compares whole words byte for byte, case included.
bool IsWordPresent(const std::string& w, const std::string& s, const TCharSet& wordDelims) {
  const int count = WordCount(s, wordDelims);
  for (int i = 1; i <= count; ++i)
    if (ExtractWord(i, s, wordDelims) == w) return true;
  return false;
}

// Doubles each quote inside the text: a'b becomes 'a''b'.
std::string QuotedString(const std::string& s, char quote) {
  std::string out(1, quote);
  for (char c : s) {
    out += c;
    if (c == quote) out += c;
  }
  return out + quote;
}

// A text that does not start with the quote is returned as it is; one with no closing quote gives
// everything after the opening quote.
std::string ExtractQuotedString(const std::string& s, char quote) {
  if (s.empty() || s[0] != quote) return s;
  // Up to the closing quote; a doubled quote stands for one.
  std::string out;
  for (size_t i = 1; i < s.size(); ++i) {
    if (s[i] == quote) {
      if (i + 1 < s.size() && s[i + 1] == quote) {
        out += quote;
        ++i;
        continue;
      }
      break;
    }
    out += s[i];
  }
  return out;
}

// Puts a comma before each position whose remaining length is a multiple of three: "1234567" gives
// "1,234,567".
std::string Numb2USA(const std::string& s) {
  std::string out;
  const size_t len = s.size();
  for (size_t i = 0; i < len; ++i) {
    if (i > 0 && (len - i) % 3 == 0) out += ',';
    out += s[i];
  }
  return out;
}

std::string Dec2Hex(int32_t n, int digits) {
  static const char* hex = "0123456789ABCDEF";
  // Works on the unsigned bit pattern, so a negative number gives eight digits: -1 is FFFFFFFF.
  uint32_t v = static_cast<uint32_t>(n);
  std::string out;
  do {
    out.insert(out.begin(), hex[v & 15]);
    v >>= 4;
  } while (v != 0);
  // digits only pads with zeros; it never shortens the result.
  return AddChar('0', out, digits);
}

int32_t Hex2Dec(const std::string& s) {
  // A '$' is put in front when the text has none, so "FF" and "$FF" both read as 255.
  std::string t = s.find('$') == std::string::npos ? "$" + s : s;
  size_t i = t.find_first_not_of(' ');
  if (i == std::string::npos) return 0;
  bool negative = false;
  // A sign is taken only before an explicit '$': "-$FF" is -255.
  if (t[i] == '-' || t[i] == '+') negative = t[i++] == '-';
  if (i >= t.size() || t[i] != '$') return 0;
  ++i;
  if (i >= t.size()) return 0;
  uint64_t v = 0;
  for (; i < t.size(); ++i) {
    const char c = t[i];
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else return 0;
    v = v * 16 + uint64_t(d);
    // A value above 32 bits gives 0; otherwise the result is the 32-bit pattern, so "$FFFFFFFF" is
    // -1.
    if (v > 0xFFFFFFFFull) return 0;
  }
  const uint32_t u = static_cast<uint32_t>(v);
  return static_cast<int32_t>(negative ? 0u - u : u);
}

std::string Dec2Numb(int32_t n, uint8_t digits, uint8_t base) {
  // A base outside 2..36 gives an empty string.
  if (base < 2 || base > 36) return {};
  static const char* chars = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  uint32_t v = static_cast<uint32_t>(n);
  std::string out;
  do {
    out.insert(out.begin(), chars[v % base]);
    v /= base;
  } while (v != 0);
  return AddChar('0', out, digits);
}

int32_t Numb2Dec(const std::string& s, uint8_t base) {
  if (base < 2 || base > 36) return 0;
  const std::string t = AnsiUpperCase(s);
  uint32_t result = 0, power = 1;
  // Reads digits from the right with rising powers. After upper-casing, a code up to 64 maps as
  // code-48 ('0'..'9' to 0..9) and higher codes as code-55 ('A'..'Z' to 10..35). Sums and powers
  // wrap modulo 2^32.
  for (size_t i = t.size(); i-- > 0;) {
    const int code = static_cast<unsigned char>(t[i]);
    const int value = code <= 64 ? code - 48 : code - 55;
    result += static_cast<uint32_t>(value) * power;
    power *= base;
  }
  return static_cast<int32_t>(result);
}

int32_t RomanToInt(const std::string& s) {
  auto value = [](char c) {
    switch (c) {
      case 'I': case 'i': return 1;
      case 'V': case 'v': return 5;
      case 'X': case 'x': return 10;
      case 'L': case 'l': return 50;
      case 'C': case 'c': return 100;
      case 'D': case 'd': return 500;
      case 'M': case 'm': return 1000;
      default: return 0;
    }
  };
  size_t i = 0;
  const bool negative = !s.empty() && s[0] == '-';
  if (negative) i = 1;
  int64_t result = 0;
  // A smaller numeral before a larger one is read as a subtracted pair: "IX" is 9 and "MCM" is
  // 1900. Any character that is not a numeral makes the result 0.
  while (i < s.size()) {
    const int v = value(s[i]);
    if (v == 0) return 0;
    const int next = i + 1 < s.size() ? value(s[i + 1]) : 0;
    if (i + 1 < s.size() && next == 0) return 0;
    if (next > v) {
      result += next - v;
      i += 2;
    } else {
      result += v;
      ++i;
    }
  }
  // Clamped to INT32_MAX before the sign is applied.
  if (result > INT32_MAX) result = INT32_MAX;
  return static_cast<int32_t>(negative ? -result : result);
}

// Thousands become a run of M, and each remaining decimal digit uses the subtractive forms for 4
// and 9: 1994 gives MCMXCIV.
std::string IntToRoman(int32_t value) {
  if (value <= 0) return {};
  std::string out(size_t(value / 1000), 'M');
  value %= 1000;
  auto digit = [&out](int d, char one, char five, char ten) {
    if (d == 9) {
      out += one;
      out += ten;
    } else if (d >= 5) {
      out += five;
      out.append(size_t(d - 5), one);
    } else if (d == 4) {
      out += one;
      out += five;
    } else {
      out.append(size_t(d), one);
    }
  };
  digit(value / 100, 'C', 'D', 'M');
  digit(value / 10 % 10, 'X', 'L', 'C');
  digit(value % 10, 'I', 'V', 'X');
  return out;
}

// Writes the low 'digits' bits (at most 32), most significant first. A space goes before every bit
// whose number is a multiple of spaces, the first one included: IntToBin(5,8,4) gives " 0000
// 0101".
std::string IntToBin(int32_t value, uint8_t digits, uint8_t spaces) {
  const int count = std::min<int>(digits, 32);
  const uint32_t v = static_cast<uint32_t>(value);
  std::string out;
  for (int bit = count; bit >= 1; --bit) {
    if (spaces > 0 && bit % spaces == 0) out += ' ';
    out += (v >> (bit - 1)) & 1 ? '1' : '0';
  }
  return out;
}

int FindPart(const std::string& helpWilds, const std::string& inputStr) {
  // '?' matches any one character; a pattern without '?' is a plain 1-based search.
  if (helpWilds.find('?') == std::string::npos) return PosFrom(helpWilds, inputStr, 1);
  if (helpWilds.size() > inputStr.size()) return 0;
  for (size_t p = 0; p + helpWilds.size() <= inputStr.size(); ++p) {
    bool match = true;
    for (size_t k = 0; k < helpWilds.size() && match; ++k)
      match = helpWilds[k] == '?' || helpWilds[k] == inputStr[p + k];
    if (match) return int(p) + 1;
  }
  return 0;
}

bool IsWild(std::string inputStr, std::string wilds, bool ignoreCase) {
  if (inputStr == wilds) return true;
  // Runs of '*' are reduced to one; case is folded only after the exact-equality and lone-'*'
  // checks.
  for (size_t at; (at = wilds.find("**")) != std::string::npos;) wilds.erase(at, 1);
  if (wilds == "*") return true;
  if (ignoreCase) {
    inputStr = AnsiUpperCase(inputStr);
    wilds = AnsiUpperCase(wilds);
  }
  if (inputStr.empty() || wilds.empty()) return false;
  size_t cWild = 0, cInput = 0;  // 0-based cursors
  const size_t maxWild = wilds.size(), maxInput = inputStr.size();
  // Walks the pattern from left to right. At each '*', FindPart locates the next literal segment
  // at its first occurrence, and the segment after the last '*' is matched against the end of the
  // text.
  while (cWild < maxWild && cInput < maxInput) {
    if (wilds[cWild] == '?' || wilds[cWild] == inputStr[cInput]) {
      ++cWild;
      ++cInput;
      continue;
    }
    if (wilds[cWild] != '*') return false;
    const std::string rest = wilds.substr(cWild + 1);
    const size_t star = rest.find('*');
    if (star == std::string::npos) {
      // The last part must match the end of the text that is still unmatched.
      if (rest.empty()) return true;
      if (rest.size() > maxInput - cInput) return false;
      for (size_t k = 0; k < rest.size(); ++k) {
        const char w = rest[rest.size() - 1 - k];
        if (w != '?' && w != inputStr[maxInput - 1 - k]) return false;
      }
      return true;
    }
    const std::string part = rest.substr(0, star);
    cWild += 1 + part.size();
    const int found = FindPart(part, inputStr.substr(cInput));
    if (found == 0) return false;
    cInput += size_t(found - 1) + part.size();
  }
  // Text left over fails, and pattern left over passes only when the pattern ends in '*'.
  if (cInput < maxInput) return false;
  if (cWild < maxWild && wilds[maxWild - 1] != '*') return false;
  return true;
}

// XORs each byte with the key repeated in turn; an empty key leaves the text unchanged, and
// applying the same key twice restores it.
std::string XorString(const std::string& key, const std::string& src) {
  if (key.empty()) return src;
  std::string out = src;
  for (size_t i = 0; i < out.size(); ++i) out[i] = static_cast<char>(out[i] ^ key[i % key.size()]);
  return out;
}

// After the XOR, each byte becomes two lower-case hex digits, so the output is twice the input
// length.
std::string XorEncode(const std::string& key, const std::string& source) {
  static const char* hex = "0123456789abcdef";
  std::string out;
  out.reserve(source.size() * 2);
  for (size_t i = 0; i < source.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(source[i]);
    if (!key.empty()) c ^= static_cast<unsigned char>(key[i % key.size()]);
    out += hex[c >> 4];
    out += hex[c & 15];
  }
  return out;
}

std::string XorDecode(const std::string& key, const std::string& source) {
  auto digit = [](char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string out;
  // A last odd digit is ignored, and a pair with a non-hex digit becomes a space (32) before the
  // key is applied.
  for (size_t i = 0; i + 1 < source.size(); i += 2) {
    const int hi = digit(source[i]), lo = digit(source[i + 1]);
    unsigned char c = hi < 0 || lo < 0 ? 32 : static_cast<unsigned char>(hi * 16 + lo);
    // i / 2 is the byte index, which keeps the key in step with XorEncode.
    if (!key.empty()) c ^= static_cast<unsigned char>(key[(i / 2) % key.size()]);
    out += static_cast<char>(c);
  }
  return out;
}

// Gives the arguments after the program name, from QCoreApplication when an application object
// exists, otherwise from /proc/self/cmdline, where NUL bytes separate the arguments.
std::vector<std::string> CommandLineParams() {
  std::vector<std::string> params;
  if (QCoreApplication::instance()) {
    const QStringList args = QCoreApplication::arguments();
    for (qsizetype i = 1; i < args.size(); ++i) params.push_back(S(args[i]));
    return params;
  }
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  size_t start = 0;
  bool first = true;
  while (start < all.size()) {
    size_t end = all.find('\0', start);
    if (end == std::string::npos) end = all.size();
    // The first entry is the program name, so it is skipped.
    if (!first) params.push_back(all.substr(start, end - start));
    first = false;
    start = end + 1;
  }
  return params;
}

std::string GetCmdLineArg(const std::string& sw, const TCharSet& switchChars, const std::vector<std::string>& params) {
  for (size_t i = 0; i < params.size(); ++i) {
    const std::string& p = params[i];
    // With an empty switch set, every non-empty parameter qualifies; otherwise a parameter must
    // start with a switch character and be longer than one character. Either way its first
    // character is dropped before the comparison.
    const bool qualifies = switchChars.none() || (p.size() > 1 && InSet(switchChars, p[0]));
    if (!qualifies || p.empty()) continue;
    // The name is compared case-insensitively and the value is the next parameter: "-out file"
    // with sw "out" gives "file", and a switch in last place gives empty.
    if (Q(p.substr(1)).compare(Q(sw), Qt::CaseInsensitive) == 0 && i + 1 < params.size()) return params[i + 1];
  }
  return {};
}

// Reads the process's parameters again on every call.
std::string GetCmdLineArg(const std::string& sw, const TCharSet& switchChars) {
  return GetCmdLineArg(sw, switchChars, CommandLineParams());
}

}  // namespace controls

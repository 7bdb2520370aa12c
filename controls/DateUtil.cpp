/*
 * Converts dates to and from TDateTime day counts, formats them and reads typed date text. The
 * locale settings are read once into a function-local static that DateSettings and SetDateSettings
 * share, so a test can replace them before parsing or formatting. InternalStrToDate drives
 * reading: the positional pass ScanDateStr lays the text over the format character by character,
 * and only if that fails does ScanDate scan numbers split by the separator. Both passes send
 * two-digit years through ExpandYear and check the date with IsValidDate. Formatting and the
 * arithmetic helpers decode through TryDecodeDate, which counts std::chrono days from kEpoch.
 */
#include "controls/DateUtil.h"

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QString>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "controls/Zxstrutils.h"
#include "platform/forms/GraphicTypes.h"

namespace controls {

namespace {

using namespace std::chrono;

// Day zero of TDateTime, so 31 December 1899 is 1 and TryEncodeDate(1900, 1, 1) gives 2.
constexpr sys_days kEpoch = sys_days(year(1899) / December / 30);

// Built on first use, so it is ready even when FourDigitYear is initialised during static
// initialisation.
TDateSettings& Settings() {
  static TDateSettings settings = LocaleDateSettings();
  return settings;
}

// Upper-cased first, so "yyyy" and "YYYY" both count.
bool HasYYYY(const std::string& format) { return AnsiUpperCase(format).find("YYYY") != std::string::npos; }

// Whole days of a date (toward zero) and the date of whole days.
int64_t WholeDays(TDateTime date) { return static_cast<int64_t>(std::trunc(date)); }

std::string Upper(const std::string& s) { return AnsiUpperCase(s); }

// A year below 100 goes into the century window that ends CenturyOffset years before this year.
int ExpandYear(int y) {
  // Negative values (the -1 of NumberOrMinusOne) and years of 100 and up pass unchanged. Example:
  // in 2024 the base is (1964 / 100) * 100 = 1900, so 5 becomes 1905, which is below 1964 and
  // moves to 2005, while 70 stays 1970. The window is 1964 to 2063.
  if (y < 0 || y >= 100) return y;
  const int current = CurrentYear();
  y += ((current - CenturyOffset) / 100) * 100;
  if (CenturyOffset != 0 && y < current - CenturyOffset) y += 100;
  return y;
}

// DaysPerMonth returns 0 for a month outside 1..12, so a bad month also fails the day test.
bool IsValidDate(int y, int m, int d) { return y >= 1 && y <= 9999 && m >= 1 && m <= 12 && d >= 1 && d <= DaysPerMonth(y, m); }

// --- positional pass ---

// The non-blank characters of the text under the first run of the letter L in the upper-cased format,
// position by position (characters, not bytes, so that month names in any script line up).
bool RunText(const std::string& format, const std::string& s, const std::string& run, std::string& text) {
  // UTF-32 gives one position per character, which keeps text index i in line with format index i.
  // Only the first occurrence of the run is used, and at most 20 positions are read. Example:
  // format "DD/MM/YYYY" and text "05/03/2024" give "05" for D, "03" for M and "2024" for Y. A
  // blank inside the run is dropped, so "5 " reads as "5".
  const std::u32string f = QString::fromStdString(Upper(format)).toStdU32String();
  const std::u32string t = QString::fromStdString(s).toStdU32String();
  const std::u32string r = QString::fromStdString(run).toStdU32String();
  const size_t at = f.find(r);
  if (at == std::u32string::npos) return false;
  std::u32string collected;
  const char32_t letter = r[0];
  for (size_t i = at, n = 0; i < f.size() && f[i] == letter && n < 20; ++i, ++n)
    if (i < t.size() && t[i] != U' ') collected += t[i];
  text = QString::fromStdU32String(collected).toStdString();
  return true;
}

// Returns -1 for empty text or any non-digit. It also stops once the value passes 100000, which
// keeps it from overflowing. A -1 later fails IsValidDate.
int NumberOrMinusOne(const std::string& text) {
  if (text.empty()) return -1;
  int v = 0;
  for (char c : text) {
    if (c < '0' || c > '9' || v > 100000) return -1;
    v = v * 10 + (c - '0');
  }
  return v;
}

// Defaults are day 1 and the current year, so a format without D or Y still yields a date. m stays
// 0 until a month is read, so a format with no M fails and leaves the work to ScanDate.
bool ScanDateStr(const std::string& format, const std::string& s, int& d, int& m, int& y) {
  m = 0;
  d = 1;
  y = CurrentYear();
  // Text longer than the format, counted in characters, cannot lie over it.
  if (QString::fromStdString(s).toStdU32String().size() > QString::fromStdString(format).toStdU32String().size())
    return false;
  std::string text;
  if (RunText(format, s, "MMM", text)) {
    m = MonthFromName(text, int(QString::fromStdString(text).size()));
    // An unknown month name becomes -1, not 0. The numeric "M" pass then does not run over the
    // same "MMM" run, and the date fails.
    if (m == 0) m = -1;
  }
  if (m == 0 && RunText(format, s, "M", text)) m = NumberOrMinusOne(text);
  if (RunText(format, s, "D", text)) d = NumberOrMinusOne(text);
  if (RunText(format, s, "Y", text)) y = NumberOrMinusOne(text);
  y = ExpandYear(y);
  return IsValidDate(y, m, d);
}

// --- free pass ---

void SkipBlanks(const std::string& s, size_t& pos) {
  while (pos < s.size() && s[pos] == ' ') ++pos;
}

// Skips leading blanks. Digits stop being read once the value reaches 1000, so "12345" reads 1234
// and leaves "5". That unread digit later fails ScanDate's end-of-text test.
bool ScanNumber(const std::string& s, size_t& pos, int& n) {
  SkipBlanks(s, pos);
  size_t i = pos;
  int v = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9' && v < 1000) v = v * 10 + (s[i++] - '0');
  if (i == pos) return false;
  pos = i;
  n = v;
  return true;
}

// Blanks before the character are consumed even when it does not match.
bool ScanChar(const std::string& s, size_t& pos, char c) {
  SkipBlanks(s, pos);
  if (pos < s.size() && s[pos] == c) {
    ++pos;
    return true;
  }
  return false;
}

// An empty word never matches, so an empty AM or PM string cannot stop the skipping loop at every
// position.
bool StartsWithText(const std::string& s, size_t pos, const std::string& word) {
  if (word.empty()) return false;
  return QString::fromStdString(s.substr(pos, word.size())).compare(QString::fromStdString(word), Qt::CaseInsensitive) == 0;
}

void ScanToNumber(const std::string& s, size_t& pos) {
  while (pos < s.size() && !(s[pos] >= '0' && s[pos] <= '9')) ++pos;
}

// The separator comes from the settings, not from the "/" of format. A short format that starts
// with an era letter (g) skips leading non-digits. At least two numbers joined by the separator
// are needed.
bool ScanDate(const std::string& s, const std::string& format, int& d, int& m, int& y) {
  const TDateSettings& st = DateSettings();
  size_t pos = 0;
  if (!st.shortDateFormat.empty() && (st.shortDateFormat[0] == 'g' || st.shortDateFormat[0] == 'G')) ScanToNumber(s, pos);
  int n1 = 0, n2 = 0, n3 = 0;
  if (!ScanNumber(s, pos, n1) || !ScanChar(s, pos, st.dateSeparator) || !ScanNumber(s, pos, n2)) return false;
  // Example with order 1 and separator '.': "5.3.24" gives d 5, m 3 and y 24, which is then
  // expanded. "5.3" gives d 5, m 3 and the current year.
  const int order = GetDateOrder(format);
  if (ScanChar(s, pos, st.dateSeparator)) {
    if (!ScanNumber(s, pos, n3)) return false;
    switch (order) {
      case 0: m = n1; d = n2; y = n3; break;
      case 1: d = n1; m = n2; y = n3; break;
      default: y = n1; m = n2; d = n3; break;
    }
    y = ExpandYear(y);
    // A trailing separator after the year is allowed.
    ScanChar(s, pos, st.dateSeparator);
  } else {
    y = CurrentYear();
    // Without a year, only day-first order reads the day first; month-first and year-first orders
    // both read month then day.
    if (order == 1) {
      d = n1;
      m = n2;
    } else {
      m = n1;
      d = n2;
    }
  }
  SkipBlanks(s, pos);
  // Far-east formats with a day name skip words until an AM or PM word, or skip to the next digit
  // when the time format begins with one.
  if (st.farEast && Upper(st.shortDateFormat).find("DDD") != std::string::npos) {
    const bool timeStartsWithDigit = !st.shortTimeFormat.empty() && st.shortTimeFormat[0] >= '0' && st.shortTimeFormat[0] <= '9';
    if (!timeStartsWithDigit) {
      while (pos < s.size() && !StartsWithText(s, pos, st.timeAMString) && !StartsWithText(s, pos, st.timePMString)) {
        while (pos < s.size() && s[pos] != ' ') ++pos;
        SkipBlanks(s, pos);
      }
    } else {
      ScanToNumber(s, pos);
    }
  }
  // The whole text must be used up, so trailing junk fails.
  return IsValidDate(y, m, d) && pos >= s.size();
}

// Empty text means NullDate and counts as success.
bool InternalStrToDate(const std::string& format, const std::string& s, TDateTime& date) {
  if (s.empty()) {
    date = NullDate;
    return true;
  }
  int d = 0, m = 0, y = 0;
  // The free pass runs only when the positional pass fails, and it overwrites d, m and y on
  // success.
  if (!ScanDateStr(format, s, d, m, y) && !ScanDate(s, format, d, m, y)) return false;
  return TryEncodeDate(y, m, d, date);
}

// Only the first "%s" is replaced; a format without one comes back unchanged.
std::string Formatted(const char* format, const std::string& arg) {
  std::string out;
  const std::string f(format);
  const size_t at = f.find("%s");
  return at == std::string::npos ? f : f.substr(0, at) + arg + f.substr(at + 2);
}

}  // namespace

// Read once from the settings in force at start-up; a later SetDateSettings does not change it.
bool FourDigitYear = HasYYYY(Settings().shortDateFormat);

// Example: Qt's "dd.MM.yyyy" becomes "dd/mm/yyyy" with separator '.'. Quoted literal text is
// dropped. After d, M and y, the first other character becomes the separator, unless it is a
// leading space or a non-ASCII character (read as '?'). Each later occurrence of it becomes '/',
// and any other character is dropped.
TDateSettings LocaleDateSettings() {
  TDateSettings st;
  const QLocale locale = QLocale::system();
  const QString qt = locale.dateFormat(QLocale::ShortFormat);
  // Qt's letters to the library's: the separator is the first character that is no letter.
  std::string format;
  char separator = 0;
  bool quoted = false;
  for (QChar qc : qt) {
    const char c = qc.unicode() < 128 ? char(qc.unicode()) : '?';
    if (c == '\'') {
      quoted = !quoted;
      continue;
    }
    if (quoted) continue;
    if (c == 'd' || c == 'M' || c == 'y') {
      format += char(std::tolower(c));
    } else if (c != ' ' || separator) {
      if (!separator && c != '?') separator = c;
      if (c == separator) format += '/';
    }
  }
  // The defaults "dd/mm/yyyy" and '.' stay unless the result has both a day and a month and a
  // separator was found.
  if (format.find('d') != std::string::npos && format.find('m') != std::string::npos && separator) {
    st.shortDateFormat = format;
    st.dateSeparator = separator;
  }
  // Standalone long names, used by MonthFromName and by the "mmmm" of FormatDateTime.
  for (int i = 0; i < 12; ++i) st.longMonthNames[size_t(i)] = locale.standaloneMonthName(i + 1, QLocale::LongFormat).toStdString();
  st.timeAMString = locale.amText().toStdString();
  st.timePMString = locale.pmText().toStdString();
  st.shortTimeFormat = locale.timeFormat(QLocale::ShortFormat).toStdString();
  const QLocale::Language lang = locale.language();
  st.farEast = lang == QLocale::Chinese || lang == QLocale::Japanese || lang == QLocale::Korean;
  return st;
}

const TDateSettings& DateSettings() { return Settings(); }
// Replaces the shared settings for every later call.
void SetDateSettings(const TDateSettings& settings) { Settings() = settings; }

bool TryEncodeDate(int y, int m, int d, TDateTime& date) {
  if (!IsValidDate(y, m, d)) return false;
  const sys_days serial = sys_days(year(y) / month(unsigned(m)) / std::chrono::day(unsigned(d)));
  date = double((serial - kEpoch).count());
  return true;
}

TDateTime EncodeDate(int y, int m, int d) {
  TDateTime date = 0;
  if (!TryEncodeDate(y, m, d, date)) throw forms::EConvertError("Invalid argument to date encode");
  return date;
}

bool TryDecodeDate(TDateTime date, int& y, int& m, int& d) {
  // Non-finite values and magnitudes beyond 3e6 days are refused before the chrono conversion.
  // Years outside 1..9999 return false even though y, m and d have been written. Truncating toward
  // zero puts -0.5 on day 0.
  if (!std::isfinite(date) || std::fabs(date) > 3.0e6) return false;
  const year_month_day ymd{kEpoch + days(WholeDays(date))};
  y = int(ymd.year());
  m = int(unsigned(ymd.month()));
  d = int(unsigned(ymd.day()));
  return y >= 1 && y <= 9999;
}

void DecodeDate(TDateTime date, uint16_t& y, uint16_t& m, uint16_t& d) {
  int yy = 0, mm = 0, dd = 0;
  if (!TryDecodeDate(date, yy, mm, dd)) yy = mm = dd = 0;
  y = uint16_t(yy);
  m = uint16_t(mm);
  d = uint16_t(dd);
}

// No range check. The result is the fraction of a day, e.g. 12:00 gives 0.5.
TDateTime EncodeTime(int hour, int min, int sec, int msec) {
  return (hour * 3600000.0 + min * 60000.0 + sec * 1000.0 + msec) / 86400000.0;
}

TDateTime Date() {
  const std::time_t t = std::time(nullptr);
  std::tm local{};
  localtime_r(&t, &local);
  return EncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
}

// The milliseconds come from the same clock reading as the local time fields.
TDateTime Now() {
  const auto now = system_clock::now();
  const std::time_t t = system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&t, &local);
  const int ms = int(duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000);
  return EncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday) +
         EncodeTime(local.tm_hour, local.tm_min, local.tm_sec, ms);
}

int DayOfWeek(TDateTime date) {
  // 30 December 1899 was a Saturday.
  int64_t n = (WholeDays(date) + 6) % 7;
  if (n < 0) n += 7;
  return int(n) + 1;
}

std::string FormatDateTime(const std::string& format, TDateTime value) {
  int y = 0, m = 0, d = 0;
  // A date that does not decode leaves 0, 0, 0 for the date letters.
  TryDecodeDate(value, y, m, d);
  // The time comes from the size of the fraction, rounded to milliseconds. It is capped at the
  // day's last millisecond so rounding never gives 24:00.
  double frac = std::fabs(value - std::trunc(value));
  int64_t ms = std::llround(frac * 86400000.0);
  if (ms >= 86400000) ms = 86399999;
  const int hh = int(ms / 3600000), nn = int(ms / 60000 % 60), ss = int(ms / 1000 % 60);
  const QLocale locale = QLocale::system();
  const TDateSettings& st = DateSettings();
  auto two = [](int v) {
    char b[8];
    std::snprintf(b, sizeof b, "%02d", v);
    return std::string(b);
  };
  std::string out;
  const std::string up = Upper(format);
  bool lastWasHour = false;
  for (size_t i = 0; i < format.size();) {
    const char c = up[i];
    size_t run = 1;
    while (i + run < format.size() && up[i + run] == c) ++run;
    // Quoted text is copied without its quotes; an unclosed quote runs to the end of the format.
    if (format[i] == '"' || format[i] == '\'') {
      const size_t end = format.find(format[i], i + 1);
      out += format.substr(i + 1, (end == std::string::npos ? format.size() : end) - i - 1);
      i = end == std::string::npos ? format.size() : end + 1;
      continue;
    }
    if (up.compare(i, 5, "AM/PM") == 0) {
      out += hh < 12 ? "am" : "pm";
      i += 5;
      continue;
    }
    switch (c) {
      case 'Y': out += run <= 2 ? two(y % 100) : std::to_string(y); break;
      case 'M':
        // Within two letters of an H, with only ':' or ' ' between, "m" or "mm" means minutes, so
        // "hh:mm" shows minutes.
        if (lastWasHour && run <= 2) {
          out += run == 1 ? std::to_string(nn) : two(nn);
        } else if (run == 1) out += std::to_string(m);
        else if (run == 2) out += two(m);
        else if (m >= 1 && m <= 12)
          out += (run == 3 ? locale.standaloneMonthName(m, QLocale::ShortFormat) : QString::fromStdString(st.longMonthNames[size_t(m - 1)])).toStdString();
        break;
      case 'D':
        if (run == 1) out += std::to_string(d);
        else if (run == 2) out += two(d);
        else {
          const int dow = DayOfWeek(value) == 1 ? 7 : DayOfWeek(value) - 1;  // Qt counts Monday as 1
          out += locale.dayName(dow, run == 3 ? QLocale::ShortFormat : QLocale::LongFormat).toStdString();
        }
        break;
      case 'H': out += run == 1 ? std::to_string(hh) : two(hh); break;
      case 'N': out += run == 1 ? std::to_string(nn) : two(nn); break;
      case 'S': out += run == 1 ? std::to_string(ss) : two(ss); break;
      case 'T': {
        const int h = hh;
        out += run == 1 ? std::to_string(h) + ":" + two(nn) : std::to_string(h) + ":" + two(nn) + ":" + two(ss);
        break;
      }
      // Each '/' becomes the settings' separator; other characters such as ':' are copied as they
      // stand.
      case '/': out.append(run, st.dateSeparator); break;
      default: out += format.substr(i, run); break;
    }
    if (c == 'H') lastWasHour = true;
    else if (c != ':' && c != ' ') lastWasHour = false;
    i += run;
  }
  return out;
}

bool IsLeapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int DaysPerMonth(int y, int m) {
  static const int table[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (m < 1 || m > 12) return 0;
  // A month outside 1..12 gives 0, which IsValidDate treats as no valid day.
  return table[m - 1] + (m == 2 && IsLeapYear(y) ? 1 : 0);
}

TDateTime FirstDayOfNextMonth() {
  int y, m, d;
  TryDecodeDate(Date(), y, m, d);
  return m == 12 ? EncodeDate(y + 1, 1, 1) : EncodeDate(y, m + 1, 1);
}

TDateTime FirstDayOfPrevMonth() {
  int y, m, d;
  TryDecodeDate(Date(), y, m, d);
  return m == 1 ? EncodeDate(y - 1, 12, 1) : EncodeDate(y, m - 1, 1);
}

TDateTime LastDayOfPrevMonth() {
  int y, m, d;
  TryDecodeDate(Date(), y, m, d);
  // Last day of the previous month, found as the first of this month minus one day.
  return EncodeDate(y, m, 1) - 1;
}

// Returns 0 for a date that does not decode, as do ExtractMonth and ExtractYear.
uint16_t ExtractDay(TDateTime date) {
  uint16_t y, m, d;
  DecodeDate(date, y, m, d);
  return d;
}
uint16_t ExtractMonth(TDateTime date) {
  uint16_t y, m, d;
  DecodeDate(date, y, m, d);
  return m;
}
uint16_t ExtractYear(TDateTime date) {
  uint16_t y, m, d;
  DecodeDate(date, y, m, d);
  return y;
}

TDateTime IncDate(TDateTime date, int days, int months, int years) {
  int y = 0, m = 0, d = 0;
  // A date that does not decode only gets the days added.
  if (!TryDecodeDate(date, y, m, d)) return date + days;
  // Example: 31 January 2024 plus one month gives m2 = 2, and the day is clamped to 29 (29
  // February 2024). With -13 months, m2 = m - 1 and y2 = y - 1. Days are added after the month
  // shift, and the time of day is kept.
  int m2 = m + months % 12;
  int y2 = y + years + months / 12;
  if (m2 <= 0) {
    m2 += 12;
    --y2;
  } else if (m2 > 12) {
    m2 -= 12;
    ++y2;
  }
  d = std::min(d, DaysPerMonth(y2, m2));
  TDateTime result = 0;
  if (!TryEncodeDate(y2, m2, d, result)) throw forms::EConvertError("Invalid argument to date encode");
  return result + days + (date - std::trunc(date));
}

TDateTime IncDay(TDateTime date, int n) { return date + n; }
TDateTime IncMonth(TDateTime date, int n) { return IncDate(date, 0, n, 0); }
TDateTime IncYear(TDateTime date, int n) { return IncDate(date, 0, 0, n); }

void DateDiff(TDateTime date1, TDateTime date2, uint16_t& days, uint16_t& months, uint16_t& years) {
  // The order of the two dates does not matter.
  if (date1 > date2) std::swap(date1, date2);
  uint16_t y1, m1, d1, y2, m2, d2;
  DecodeDate(date1, y1, m1, d1);
  DecodeDate(date2, y2, m2, d2);
  int y = int(y2) - y1, m = 0, d = 0;
  if (m2 < m1) {
    --y;
    m = 12 + int(m2) - m1;
  } else {
    m = int(m2) - m1;
  }
  // A day deficit borrows the length of date1's month. Example: 31 January to 1 March 2024 gives 2
  // months, then d = 31 + 1 - 31 = 1 and m = 1, so 1 month and 1 day.
  if (d2 < d1) {
    d = DaysPerMonth(y1, m1) + int(d2) - d1;
    if (m == 0) {
      --y;
      m = 11;
    } else {
      --m;
    }
  } else {
    d = int(d2) - d1;
  }
  days = uint16_t(d);
  months = uint16_t(m);
  years = uint16_t(y);
}

double MonthsBetween(TDateTime date1, TDateTime date2) {
  uint16_t d, m, y;
  DateDiff(date1, date2, d, m, y);
  double result = y * 12.0 + m;
  // Leftover days go in quarters: 0 or 1 adds nothing, 2 to 6 adds 0.25, 7 to 14 adds 0.5, 15 to
  // 20 adds 0.75, and above 20 adds a whole month.
  if (d >= 2 && d <= 6) result += 0.25;
  else if (d >= 7 && d <= 14) result += 0.5;
  else if (d >= 15 && d <= 20) result += 0.75;
  else if (d > 20) result += 1.0;
  return result;
}

bool ValidDate(TDateTime date) {
  int y, m, d;
  // NullDate (0) decodes to 30 December 1899 and so counts as valid.
  return TryDecodeDate(date, y, m, d) && IsValidDate(y, m, d);
}

int DaysInPeriod(TDateTime date1, TDateTime date2) {
  if (!ValidDate(date1) || !ValidDate(date2)) return 0;
  // Counts both ends and ignores order, so the same day gives 1. It returns 0 when either date is
  // invalid.
  return int(std::llabs(WholeDays(date2) - WholeDays(date1))) + 1;
}

int DaysBetween(TDateTime date1, TDateTime date2) {
  const int64_t n = WholeDays(date2) - WholeDays(date1) + 1;
  // Counts both ends but depends on order; date2 before date1 gives 0.
  return n < 0 ? 0 : int(n);
}

TDateTime IncTime(TDateTime time, int hours, int minutes, int seconds, int mseconds) {
  // Whole days from hours / 24 are added on their own. Example: 0.25 (06:00) minus 8 hours gives
  // about -0.083, and one day is added to give 22:00. Only one day is added, however negative the
  // result.
  TDateTime result = time + hours / 24 +
                     ((hours % 24) * 3600000.0 + minutes * 60000.0 + seconds * 1000.0 + mseconds) / 86400000.0;
  if (result < 0) result += 1;
  return result;
}

TDateTime IncHour(TDateTime time, int n) { return IncTime(time, n, 0, 0, 0); }
TDateTime IncMinute(TDateTime time, int n) { return IncTime(time, 0, n, 0, 0); }
TDateTime IncSecond(TDateTime time, int n) { return IncTime(time, 0, 0, n, 0); }
TDateTime IncMSec(TDateTime time, int n) { return IncTime(time, 0, 0, 0, n); }

// Truncates toward zero, as WholeDays does.
TDateTime CutTime(TDateTime date) { return std::trunc(date); }

uint16_t CurrentYear() {
  const std::time_t t = std::time(nullptr);
  std::tm local{};
  localtime_r(&t, &local);
  return uint16_t(local.tm_year + 1900);
}

// The first d, e, y or m letter decides the order; 'e' counts as year-first, and a format with
// none of them gives 1. Example: "yyyy/mm/dd" gives 2.
int GetDateOrder(const std::string& dateFormat) {
  for (char c : dateFormat) {
    switch (c) {
      case 'd': case 'D': return 1;
      case 'e': case 'E': case 'y': case 'Y': return 2;
      case 'm': case 'M': return 0;
      default: break;
    }
  }
  return 1;
}

// Compares only the first maxLen characters, case-insensitively, and the first month in calendar
// order wins. With names June and July, "Ju" gives 6. Months with empty names are skipped.
int MonthFromName(const std::string& s, int maxLen) {
  if (s.empty() || maxLen <= 0) return 0;
  const QString text = QString::fromStdString(s).left(maxLen);
  for (int m = 1; m <= 12; ++m) {
    const QString name = QString::fromStdString(DateSettings().longMonthNames[size_t(m - 1)]);
    if (name.isEmpty()) continue;
    if (name.left(maxLen).compare(text, Qt::CaseInsensitive) == 0) return m;
  }
  return 0;
}

TDateTime StrToDateFmt(const std::string& dateFormat, const std::string& s) {
  TDateTime date = 0;
  if (!InternalStrToDate(dateFormat, s, date)) throw forms::EConvertError(Formatted(SInvalidDate, s));
  return date;
}

TDateTime StrToDateFmtDef(const std::string& dateFormat, const std::string& s, TDateTime def) {
  TDateTime date = 0;
  // On failure the default is returned without its time of day; empty text returns NullDate.
  return InternalStrToDate(dateFormat, s, date) ? date : std::trunc(def);
}

TDateTime StrToDateDef(const std::string& s, TDateTime def) {
  return StrToDateFmtDef(DateSettings().shortDateFormat, s, def);
}

// The order comes from the settings' short format, and any order other than 0 or 1 is year-first.
std::string DefDateFormat(bool fourDigitYear) {
  switch (GetDateOrder(DateSettings().shortDateFormat)) {
    case 0: return fourDigitYear ? "MM/DD/YYYY" : "MM/DD/YY";
    case 1: return fourDigitYear ? "DD/MM/YYYY" : "DD/MM/YY";
    default: return fourDigitYear ? "YYYY/MM/DD" : "YY/MM/DD";
  }
}

// Two-digit-year masks are the same for every order; blanksChar is appended after the final ';'.
std::string DefDateMask(char blanksChar, bool fourDigitYear) {
  std::string mask;
  switch (GetDateOrder(DateSettings().shortDateFormat)) {
    case 0:
    case 1: mask = fourDigitYear ? "!99/99/9999;1;" : "!99/99/99;1;"; break;
    default: mask = fourDigitYear ? "!9999/99/99;1;" : "!99/99/99;1;"; break;
  }
  return mask + blanksChar;
}

std::string FormatLongDate(TDateTime value) {
  int y, m, d;
  // A date that does not decode gives an empty string.
  if (!TryDecodeDate(value, y, m, d)) return {};
  const QString text = QLocale::system().toString(QDate(y, m, d), QLocale::LongFormat);
  return DelESpace(text.left(1023).toStdString());
}

std::string FormatLongDateTime(TDateTime value) {
  // NullDate gives an empty string. Otherwise " tt" adds a space and h:nn:ss.
  if (value == NullDate) return {};
  return FormatLongDate(value) + FormatDateTime(" tt", value);
}

}  // namespace controls

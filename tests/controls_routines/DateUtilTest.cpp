// The date routines: the calendar against Python's datetime and calendar modules, the arithmetic and the
// reading of typed dates as tables of cases.
#include <gtest/gtest.h>

#include <random>
#include <sstream>

#include "controls/DateUtil.h"
#include "platform/forms/GraphicTypes.h"
#include "tests/controls_routines/PythonOracle.h"

using namespace controls;
using routinestest::PythonLines;

namespace {

// Day-month-year with the full stop, as a Russian desktop writes dates.
class DateSettingsFixture : public ::testing::Test {
protected:
  void SetUp() override {
    saved_ = DateSettings();
    TDateSettings st;
    st.shortDateFormat = "dd/mm/yyyy";
    st.dateSeparator = '.';
    st.longMonthNames = {"январь", "февраль", "март", "апрель", "май", "июнь",
                         "июль", "август", "сентябрь", "октябрь", "ноябрь", "декабрь"};
    SetDateSettings(st);
  }
  // The settings outlive the test, so without this restore every later test would run under this
  // fixture's format and separator.
  void TearDown() override { SetDateSettings(saved_); }
  TDateSettings saved_;
};

using DateUtil = DateSettingsFixture;

TDateTime D(int y, int m, int d) { return EncodeDate(y, m, d); }

// The year is read from the clock when the test runs, so the expected dates for texts without a
// year and for two-digit years change from one year to the next.
int Year() { return CurrentYear(); }

// 3000 random valid dates from years 1 to 9999 go to Python, which gives each one's serial and
// weekday. EncodeDate, DayOfWeek, DecodeDate and ValidDate must all agree with those results.
TEST(DateCalendar, EncodingAgainstPython) {
  std::mt19937 rng(11);
  std::vector<std::string> input;
  std::vector<std::array<int, 3>> dates;
  for (int i = 0; i < 3000; ++i) {
    // rng() % 9999 gives 0..9998, so y runs from 1 to 9999. The day is drawn within DaysPerMonth,
    // which the next test checks on its own.
    const int y = 1 + int(rng() % 9999), m = 1 + int(rng() % 12);
    const int d = 1 + int(rng() % DaysPerMonth(y, m));
    dates.push_back({y, m, d});
    input.push_back(std::to_string(y) + " " + std::to_string(m) + " " + std::to_string(d));
  }
  // isoweekday counts Monday as 1 and Sunday as 7, so % 7 + 1 gives Sunday 1, Monday 2 and
  // Saturday 7. For 1900-01-01 the serial is 2: 1899-12-30 is 0 and 1899-12-31 is 1.
  const auto want = PythonLines(R"(
import sys, datetime
base = datetime.date(1899, 12, 30).toordinal()
for line in sys.stdin:
    y, m, d = map(int, line.split())
    dt = datetime.date(y, m, d)
    print(dt.toordinal() - base, dt.isoweekday() % 7 + 1)
)", input);
  // PythonLines gives one output line for each input line, so a size that differs means the script
  // did not run through.
  ASSERT_EQ(want.size(), dates.size());
  for (size_t i = 0; i < dates.size(); ++i) {
    const auto [y, m, d] = dates[i];
    std::istringstream w(want[i]);
    long serial;
    int dow;
    w >> serial >> dow;
    ASSERT_EQ(EncodeDate(y, m, d), double(serial)) << input[i];
    // A time of day lies away from 0 whichever side of the epoch the date is.
    const double timed = serial >= 0 ? double(serial) + 0.75 : double(serial) - 0.75;
    // For a date before the epoch, such as serial -5, the value is -5.75. Both DayOfWeek and
    // DecodeDate must still place it on day -5.
    ASSERT_EQ(DayOfWeek(timed), dow) << input[i];
    uint16_t yy, mm, dd;
    DecodeDate(timed, yy, mm, dd);
    // Packing the date as y*10000 + m*100 + d checks all three fields in one assert. For example,
    // 2004-03-05 becomes 20040305.
    ASSERT_EQ(yy * 10000 + mm * 100 + dd, y * 10000 + m * 100 + d);
    // The valid range is bounded by D(1, 1, 1) and D(9999, 12, 31), as the two checks after the
    // loop show.
    ASSERT_TRUE(ValidDate(double(serial)));
  }
  EXPECT_THROW(EncodeDate(2003, 2, 29), forms::EConvertError);
  EXPECT_FALSE(ValidDate(D(1, 1, 1) - 1));
  EXPECT_FALSE(ValidDate(D(9999, 12, 31) + 1));
}

// For every year from 1 to 9999, the leap flag and the twelve month lengths are compared as one
// text line. For 2004 the line is "1 31 29 31 30 31 30 31 31 30 31 30 31".
TEST(DateCalendar, LeapYearsAndMonthLengthsAgainstPython) {
  const auto want = PythonLines(R"(
import calendar
for y in range(1, 10000):
    print(int(calendar.isleap(y)), ' '.join(str(calendar.monthrange(y, m)[1]) for m in range(1, 13)))
)", {});
  ASSERT_EQ(want.size(), 9999u);
  for (int y = 1; y <= 9999; ++y) {
    std::ostringstream got;
    got << int(IsLeapYear(y));
    for (int m = 1; m <= 12; ++m) got << ' ' << DaysPerMonth(y, m);
    // want holds year y at index y - 1, because Python's range starts at year 1.
    ASSERT_EQ(got.str(), want[size_t(y - 1)]) << y;
  }
  // These two checks cover the century rule: 2000 is divisible by 400 and is a leap year, while
  // 1900 is divisible only by 100 and is not.
  EXPECT_EQ(DaysPerMonth(2000, 2), 29);
  EXPECT_EQ(DaysPerMonth(1900, 2), 28);
}

// Start dates run from 1900 to 2199, with steps of -30..30 months, -10..10 years and -50..50 days.
// Python adds the years and months as one month count, lowers the day to fit the new month, and
// only then adds the days. Example: 2004-01-31 plus one month is total 2004*12 + 1, which divmod
// turns into February 2004, and min(31, 29) gives the 29th.
TEST(DateCalendar, MonthStepsAgainstPython) {
  std::mt19937 rng(3);
  std::vector<std::string> input;
  for (int i = 0; i < 2000; ++i) {
    const int y = 1900 + int(rng() % 300), m = 1 + int(rng() % 12), d = 1 + int(rng() % DaysPerMonth(y, m));
    const int months = int(rng() % 61) - 30, years = int(rng() % 21) - 10, days = int(rng() % 101) - 50;
    input.push_back(std::to_string(y) + " " + std::to_string(m) + " " + std::to_string(d) + " " +
                    std::to_string(days) + " " + std::to_string(months) + " " + std::to_string(years));
  }
  // Month steps keep the day unless the new month is shorter, which lowers it to its last day.
  const auto want = PythonLines(R"(
import sys, datetime, calendar
base = datetime.date(1899, 12, 30).toordinal()
for line in sys.stdin:
    y, m, d, days, months, years = map(int, line.split())
    total = (y + years) * 12 + (m - 1) + months
    y2, m2 = divmod(total, 12)
    m2 += 1
    d2 = min(d, calendar.monthrange(y2, m2)[1])
    print(datetime.date(y2, m2, d2).toordinal() - base + days)
)", input);
  ASSERT_EQ(want.size(), input.size());
  for (size_t i = 0; i < input.size(); ++i) {
    std::istringstream in(input[i]);
    int y, m, d, days, months, years;
    in >> y >> m >> d >> days >> months >> years;
    // A quarter day is added so the test also checks that the time of day survives the step.
    // ASSERT_DOUBLE_EQ allows for rounding in the fraction.
    const TDateTime start = D(y, m, d) + 0.25;
    ASSERT_DOUBLE_EQ(IncDate(start, days, months, years), std::stod(want[i]) + 0.25) << input[i];
  }
  EXPECT_EQ(IncMonth(D(2004, 1, 31), 1), D(2004, 2, 29));
  // Minus 13 months from January 2004 is December 2002. The 31st is kept because December has 31
  // days.
  EXPECT_EQ(IncMonth(D(2004, 1, 31), -13), D(2002, 12, 31));
  // 2005 has no 29 February, so the day is lowered to 28.
  EXPECT_EQ(IncYear(D(2004, 2, 29), 1), D(2005, 2, 28));
  EXPECT_EQ(IncDay(D(2004, 2, 28), 2), D(2004, 3, 1));
}

TEST(DateCalendar, Differences) {
  uint16_t days, months, years;
  // DateDiff gives the same parts whichever date comes first. The expected values fit borrowing
  // the length of the earlier date's month. For 2003-05-10 to 2004-03-02: 2 - 10 = -8 days, plus
  // May's 31 gives 23. Months are 3 - 5 - 1 = -3, and adding 12 gives 9 with the year taken back.
  DateDiff(D(2004, 1, 31), D(2004, 3, 1), days, months, years);
  EXPECT_EQ(std::make_tuple(years, months, days), std::make_tuple(0, 1, 1));
  DateDiff(D(2004, 3, 1), D(2004, 1, 31), days, months, years);  // either order
  EXPECT_EQ(std::make_tuple(years, months, days), std::make_tuple(0, 1, 1));
  DateDiff(D(2003, 12, 20), D(2004, 1, 5), days, months, years);  // a month taken from the years
  EXPECT_EQ(std::make_tuple(years, months, days), std::make_tuple(0, 0, 16));
  DateDiff(D(2001, 5, 10), D(2004, 5, 10), days, months, years);
  EXPECT_EQ(std::make_tuple(years, months, days), std::make_tuple(3, 0, 0));
  DateDiff(D(2003, 5, 10), D(2004, 3, 2), days, months, years);
  EXPECT_EQ(std::make_tuple(years, months, days), std::make_tuple(0, 9, 23));

  // Whole months are counted first, then the leftover days become quarter steps. The table shows 1
  // day as 0, 2 days as 0.25, 7 as 0.5, 15 as 0.75 and 21 as a whole month. Jan 1 to Mar 20 is 2
  // months and 19 days, which gives 2.75.
  const struct {
    TDateTime a, b;
    double months;
  } between[] = {{D(2004, 1, 1), D(2004, 3, 20), 2.75}, {D(2004, 1, 1), D(2004, 1, 2), 0.0},
                 {D(2004, 1, 1), D(2004, 1, 3), 0.25}, {D(2004, 1, 1), D(2004, 1, 8), 0.5},
                 {D(2004, 1, 1), D(2004, 1, 16), 0.75}, {D(2004, 1, 1), D(2004, 1, 22), 1.0},
                 {D(2004, 1, 1), D(2005, 2, 1), 13.0}};
  // Exact equality works here because quarters are exact in binary floating point.
  for (const auto& c : between) EXPECT_EQ(MonthsBetween(c.a, c.b), c.months);

  // Both end days are counted, so the same day gives 1 and a reversed pair gives 0. The later
  // date's time of day is ignored: 0.9 past May 3 still gives 3.
  EXPECT_EQ(DaysBetween(D(2004, 5, 1), D(2004, 5, 1)), 1);
  EXPECT_EQ(DaysBetween(D(2004, 5, 3), D(2004, 5, 1)), 0);
  EXPECT_EQ(DaysBetween(D(2004, 5, 1), D(2004, 5, 3) + 0.9), 3);
  // Unlike DaysBetween, DaysInPeriod gives 3 in either order. A serial below the earliest valid
  // date gives 0.
  EXPECT_EQ(DaysInPeriod(D(2004, 5, 3), D(2004, 5, 1)), 3);
  EXPECT_EQ(DaysInPeriod(D(2004, 5, 3), -700000), 0);
  EXPECT_EQ(CutTime(D(2004, 5, 3) + 0.7), D(2004, 5, 3));
  EXPECT_EQ(ExtractDay(D(2004, 5, 3)), 3);
  EXPECT_EQ(ExtractMonth(D(2004, 5, 3)), 5);
  EXPECT_EQ(ExtractYear(D(2004, 5, 3)), 2004);
}

// Each step adds its share of a day. For example, 26 hours from 10:00 lands at 12:00 on the next
// day.
TEST(DateCalendar, TimeSteps) {
  const TDateTime t = D(2004, 5, 3) + EncodeTime(10, 0, 0, 0);
  EXPECT_NEAR(IncHour(t, 26), D(2004, 5, 4) + EncodeTime(12, 0, 0, 0), 1e-9);
  EXPECT_NEAR(IncMinute(t, -90), D(2004, 5, 3) + EncodeTime(8, 30, 0, 0), 1e-9);
  EXPECT_NEAR(IncSecond(t, 3600), D(2004, 5, 3) + EncodeTime(11, 0, 0, 0), 1e-9);
  EXPECT_NEAR(IncMSec(t, 500), D(2004, 5, 3) + EncodeTime(10, 0, 0, 500), 1e-9);
  // 01:00 minus two hours would be -1/24. The expected result is 23:00 on day 0, the positive
  // fraction 23/24.
  EXPECT_NEAR(IncHour(EncodeTime(1, 0, 0, 0), -2), EncodeTime(23, 0, 0, 0), 1e-9);  // a negative time wraps
}

TEST(DateCalendar, TodayAndTheNeighbouringMonths) {
  // Adding 32 days to the first of a month always reaches the next month, because no month has
  // more than 31 days. replace(day=1) then gives its first day. The day before this month's first
  // is the last day of the previous month.
  const auto want = PythonLines(R"(
import datetime
t = datetime.date.today(); base = datetime.date(1899, 12, 30).toordinal()
first = t.replace(day=1)
nxt = (first + datetime.timedelta(days=32)).replace(day=1)
prev_last = first - datetime.timedelta(days=1)
print(t.toordinal() - base, t.year, nxt.toordinal() - base, prev_last.replace(day=1).toordinal() - base, prev_last.toordinal() - base)
)", {});
  ASSERT_EQ(want.size(), 1u);
  std::istringstream w(want[0]);
  long today, year, next, prevFirst, prevLast;
  w >> today >> year >> next >> prevFirst >> prevLast;
  EXPECT_EQ(Date(), double(today));
  EXPECT_EQ(CurrentYear(), year);
  EXPECT_EQ(FirstDayOfNextMonth(), double(next));
  EXPECT_EQ(FirstDayOfPrevMonth(), double(prevFirst));
  EXPECT_EQ(LastDayOfPrevMonth(), double(prevLast));
  // Now must fall within today, between midnight and the next midnight.
  EXPECT_GE(Now(), Date());
  EXPECT_LT(Now(), Date() + 1);
}

TEST_F(DateUtil, DateOrderFormatsAndMasks) {
  // The cases show 0 for month first, 1 for day first and 2 for year first. "///", which has no
  // letters, gives 1.
  EXPECT_EQ(GetDateOrder("dd/mm/yyyy"), 1);
  EXPECT_EQ(GetDateOrder("M/d/yy"), 0);
  EXPECT_EQ(GetDateOrder("yyyy-MM-dd"), 2);
  EXPECT_EQ(GetDateOrder("ee/mm/dd"), 2);
  EXPECT_EQ(GetDateOrder("///"), 1);
  // The default format follows the settings' order in upper case, with four or two year digits.
  // The mask has a 9 for each digit, the '/' between the fields, and the blank character after the
  // last ';'.
  EXPECT_EQ(DefDateFormat(true), "DD/MM/YYYY");
  EXPECT_EQ(DefDateFormat(false), "DD/MM/YY");
  EXPECT_EQ(DefDateMask('_', true), "!99/99/9999;1;_");
  // Changing the settings mid-test is undone by TearDown, which restores the copy made in SetUp.
  TDateSettings st = DateSettings();
  st.shortDateFormat = "yyyy/mm/dd";
  SetDateSettings(st);
  EXPECT_EQ(DefDateFormat(true), "YYYY/MM/DD");
  EXPECT_EQ(DefDateMask(' ', true), "!9999/99/99;1; ");
  EXPECT_EQ(DefDateMask(' ', false), "!99/99/99;1; ");
  st.shortDateFormat = "m/d/yy";
  SetDateSettings(st);
  // Single letters in "m/d/yy" still give two-place fields: MM/DD/YY.
  EXPECT_EQ(DefDateFormat(false), "MM/DD/YY");
}

TEST_F(DateUtil, MonthNames) {
  // The second argument is how many letters of each name to compare. It counts letters, not the
  // UTF-8 bytes of the Cyrillic text.
  EXPECT_EQ(MonthFromName("март", 4), 3);
  EXPECT_EQ(MonthFromName("МАР", 3), 3);  // case-insensitive, by the first characters
  // "ию" begins both июнь and июль, and the earlier month, 6, wins. A third letter is needed to
  // reach July.
  EXPECT_EQ(MonthFromName("ию", 2), 6);   // the first month that matches
  EXPECT_EQ(MonthFromName("июл", 3), 7);
  EXPECT_EQ(MonthFromName("xyz", 3), 0);
  EXPECT_EQ(MonthFromName("", 3), 0);
}

TEST_F(DateUtil, ReadingTypedDates) {
  const int y = Year();
  // expand keeps two-digit years within [Year() - 60, Year() + 40). With 2026 as the current year
  // the pivot is 1966 and the century base is 1900. So 99 stays 1999, while 0 is below 1966 and
  // becomes 2000.
  auto expand = [y](int two) {
    int v = two + ((y - 60) / 100) * 100;
    if (v < y - 60) v += 100;
    return v;
  };
  struct Case {
    const char* format;
    const char* text;
    bool ok;
    TDateTime want;
  };
  // Each case gives the format, the typed text, whether it must parse, and the date it must give.
  // An empty text parses to NullDate rather than failing.
  const Case cases[] = {
      {"DD/MM/YY", "5.3.04", true, D(2004, 3, 5)},
      {"DD/MM/YY", "5.3.04.", true, D(2004, 3, 5)},
      {"DD/MM/YY", "5.3", true, D(y, 3, 5)},
      {"DD/MM/YY", "5.3.", false, 0},  // a second separator needs a third number
      {"DD/MM/YY", "5.3.04x", false, 0},
      {"DD/MM/YY", "", true, NullDate},
      {"DD/MM/YYYY", "  .  .    ", false, 0},  // an empty masked field
      {"DD/MM/YYYY", "05.03.2004", true, D(2004, 3, 5)},  // laid over the format
      {"DD/MM/YYYY", "05.03.   ", false, 0},  // a blank year is no year
      {"DD/MM/YYYY", "31.02.2004", false, 0},
      {"DD/MM/YYYY", " 5 . 3 . 2004 ", true, D(2004, 3, 5)},  // blanks before numbers and separators
      {"DD/MM/YYYY", "5.3.12345", false, 0},  // the fifth digit is left over
      {"DD/MM/YY", "01.01.99", true, D(expand(99), 1, 1)},
      {"DD/MM/YY", "01.01.00", true, D(expand(0), 1, 1)},
      {"DD/MM/YY", "1.1.0099", true, D(expand(99), 1, 1)},  // leading zeros do not count
      {"MM/DD/YYYY", "12.31.1999", true, D(1999, 12, 31)},
      {"YYYY/MM/DD", "2004.3.5", true, D(2004, 3, 5)},
      {"MM/DD/YYYY", "3.5", true, D(y, 3, 5)},
      {"DD-MMM-YYYY", "05-мар-2004", true, D(2004, 3, 5)},  // month names under "MMM"
  };
  // Each case is read twice. StrToDateFmt must throw EConvertError with the text in its message,
  // and StrToDateFmtDef must return the default instead of throwing.
  for (const Case& c : cases) {
    // got starts at -1, so a missing assignment would show as a wrong date.
    TDateTime got = -1;
    bool ok = true;
    try {
      got = StrToDateFmt(c.format, c.text);
    } catch (const forms::EConvertError& e) {
      ok = false;
      // The message puts the text between doubled single quotes.
      EXPECT_EQ(e.Message(), std::string("''") + c.text + "'' is not a valid date");
    }
    EXPECT_EQ(ok, c.ok) << c.format << " [" << c.text << "]";
    // The dates are compared only when both sides say the parse succeeded, because a disagreement
    // has already been reported just above.
    if (ok && c.ok) {
      EXPECT_EQ(got, c.want) << c.format << " [" << c.text << "]";
    }
    // The default carries half a day, but the expected fallback is D(2001, 1, 1) alone. So on
    // failure the default comes back with its time of day cut.
    EXPECT_EQ(StrToDateFmtDef(c.format, c.text, D(2001, 1, 1) + 0.5), c.ok ? c.want : D(2001, 1, 1));
  }
  // StrToDateDef reads with the fixture's short format, day first with '.', so no format is
  // passed.
  EXPECT_EQ(StrToDateDef("5.3.2004", 0), D(2004, 3, 5));
}

TEST(DateCalendar, TwoDigitYearsAgainstThePythonWindow) {
  // In 2026 the years 66..99 are 1966..1999 and 0..65 are 2000..2065.
  const int y = Year();
  // All 100 two-digit values are tried, and the window check is repeated for each one.
  for (int two = 0; two < 100; ++two) {
    const int pivot = y - 60;
    int want = two + pivot / 100 * 100;
    if (want < pivot) want += 100;
    EXPECT_GE(want, pivot);
    EXPECT_LT(want, pivot + 100);
    char text[16];
    // %02d always writes two digits, for example "1.1.05".
    std::snprintf(text, sizeof text, "1.1.%02d", two);
    TDateSettings st;
    st.shortDateFormat = "dd/mm/yy";
    st.dateSeparator = '.';
    // The settings are saved and restored on every pass. An EXPECT does not leave the loop, so
    // each pass ends with the settings as they were before it.
    const TDateSettings saved = DateSettings();
    SetDateSettings(st);
    EXPECT_EQ(ExtractYear(StrToDateFmt("DD/MM/YY", text)), want) << text;
    SetDateSettings(saved);
  }
}

TEST_F(DateUtil, LongDatesAndFormatting) {
  // NullDate is written as an empty string.
  EXPECT_EQ(FormatLongDateTime(NullDate), "");
  const TDateTime d = D(2004, 3, 5) + EncodeTime(13, 7, 9, 0);
  const std::string text = FormatLongDate(d);
  // Only the year and the lack of a trailing blank are checked, not the full wording of the long
  // date.
  EXPECT_NE(text.find("2004"), std::string::npos) << text;
  EXPECT_EQ(text.back() != ' ', true);
  // The long date-time is the long date, a space, and hh:nn:ss.
  EXPECT_EQ(FormatLongDateTime(d), text + " 13:07:09");
  // '/' prints the settings' '.', "nn" is the minutes, "mmmm" uses the fixture's month names, and
  // quoted text is copied as it stands.
  EXPECT_EQ(FormatDateTime("dd/mm/yyyy", d), "05.03.2004");
  EXPECT_EQ(FormatDateTime("d/m/yy hh:nn:ss", d), "5.3.04 13:07:09");
  EXPECT_EQ(FormatDateTime("mmmm yyyy", d), "март 2004");
  EXPECT_EQ(FormatDateTime("'год' yyyy", d), "год 2004");
}

}  // namespace

// Date arithmetic and the reading of dates typed into a masked field, for the date edit and the calendars.
// A date is a TDateTime: whole days since 30 December 1899, the fraction the time of day. Reading a date
// first lays the text over a date format position by position and then falls back to a free scan of
// numbers and separators; two-digit years are placed in a century window.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace controls {

using TDateTime = double;

// No date, everywhere in the date edit and the calendars.
inline constexpr TDateTime NullDate = 0;
// The width of the past part of the two-digit-year window.
inline constexpr uint8_t CenturyOffset = 60;

enum TDayOfWeekName { Sun = 0, Mon, Tue, Wed, Thu, Fri, Sat };
// A set of days of the week, bit n for TDayOfWeekName n.
using TDaysOfWeek = uint8_t;
inline constexpr TDaysOfWeek DayOfWeekSet(TDayOfWeekName d) { return TDaysOfWeek(1u << d); }

// The user's date settings as the routines read them. ShortDateFormat is in the library's letters (d, m,
// y; case does not matter) with "/" standing for DateSeparator. By default they come from the user's
// locale (LC_TIME, through Qt); tests set their own.
struct TDateSettings {
  std::string shortDateFormat = "dd/mm/yyyy";
  char dateSeparator = '.';
  std::array<std::string, 12> longMonthNames;
  std::string shortTimeFormat = "hh:nn";
  std::string timeAMString = "AM";
  std::string timePMString = "PM";
  // The locale writes Chinese, Japanese or Korean: dates may carry day names and times after them.
  bool farEast = false;
};
const TDateSettings& DateSettings();
void SetDateSettings(const TDateSettings& settings);
// The settings of the user's locale.
TDateSettings LocaleDateSettings();

// True when the short date format writes four-digit years; set once, when the program starts.
extern bool FourDigitYear;

// The calendar's own conversions (the proleptic Gregorian calendar, years 1 to 9999).
bool TryEncodeDate(int year, int month, int day, TDateTime& date);
// Raises EConvertError for a date that does not exist.
TDateTime EncodeDate(int year, int month, int day);
bool TryDecodeDate(TDateTime date, int& year, int& month, int& day);
// A date that does not decode gives 0, 0, 0.
void DecodeDate(TDateTime date, uint16_t& year, uint16_t& month, uint16_t& day);
TDateTime EncodeTime(int hour, int min, int sec, int msec);
// Today (whole days) and now, in local time.
TDateTime Date();
TDateTime Now();
// The day of the week: 1 Sunday to 7 Saturday.
int DayOfWeek(TDateTime date);
// Formats with the letters d dd ddd dddd m mm mmm mmmm yy yyyy h hh n nn s ss t tt am/pm, "/" and ":"
// for the separators, and quoted text. The month and day names are the locale's.
std::string FormatDateTime(const std::string& format, TDateTime date);

bool IsLeapYear(int year);
int DaysPerMonth(int year, int month);
TDateTime FirstDayOfNextMonth();
TDateTime FirstDayOfPrevMonth();
TDateTime LastDayOfPrevMonth();
uint16_t ExtractDay(TDateTime date);
uint16_t ExtractMonth(TDateTime date);
uint16_t ExtractYear(TDateTime date);
TDateTime IncDate(TDateTime date, int days, int months, int years);
TDateTime IncDay(TDateTime date, int n);
TDateTime IncMonth(TDateTime date, int n);
TDateTime IncYear(TDateTime date, int n);
void DateDiff(TDateTime date1, TDateTime date2, uint16_t& days, uint16_t& months, uint16_t& years);
double MonthsBetween(TDateTime date1, TDateTime date2);
bool ValidDate(TDateTime date);
int DaysInPeriod(TDateTime date1, TDateTime date2);
int DaysBetween(TDateTime date1, TDateTime date2);
TDateTime IncTime(TDateTime time, int hours, int minutes, int seconds, int mseconds);
TDateTime IncHour(TDateTime time, int n);
TDateTime IncMinute(TDateTime time, int n);
TDateTime IncSecond(TDateTime time, int n);
TDateTime IncMSec(TDateTime time, int n);
TDateTime CutTime(TDateTime date);
uint16_t CurrentYear();

// 0 month-day-year, 1 day-month-year, 2 year-month-day.
int GetDateOrder(const std::string& dateFormat);
int MonthFromName(const std::string& s, int maxLen);
// Raises EConvertError ("''%s'' is not a valid date") for a text that is not a date.
TDateTime StrToDateFmt(const std::string& dateFormat, const std::string& s);
TDateTime StrToDateFmtDef(const std::string& dateFormat, const std::string& s, TDateTime def);
TDateTime StrToDateDef(const std::string& s, TDateTime def);
std::string DefDateFormat(bool fourDigitYear);
// The edit mask of a date field, completed by the character that shows an empty position.
std::string DefDateMask(char blanksChar, bool fourDigitYear);
std::string FormatLongDate(TDateTime value);
std::string FormatLongDateTime(TDateTime value);

// The text of the failure of StrToDateFmt.
inline constexpr const char* SInvalidDate = "''%s'' is not a valid date";

}  // namespace controls

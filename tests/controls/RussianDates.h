// The program's Russian date settings for a test (day-month-year with full stops, Russian month names);
// the settings before are back when the guard goes.
#pragma once

#include "controls/DateUtil.h"

namespace controlstest {

class ScopedRussianDates {
public:
  ScopedRussianDates() : saved_(controls::DateSettings()) {
    controls::TDateSettings russian = saved_;
    russian.shortDateFormat = "dd/mm/yyyy";
    russian.dateSeparator = '.';
    russian.longMonthNames = {"Январь", "Февраль", "Март",     "Апрель",  "Май",    "Июнь",
                              "Июль",   "Август",  "Сентябрь", "Октябрь", "Ноябрь", "Декабрь"};
    controls::SetDateSettings(russian);
  }
  ~ScopedRussianDates() { controls::SetDateSettings(saved_); }
  ScopedRussianDates(const ScopedRussianDates&) = delete;
  ScopedRussianDates& operator=(const ScopedRussianDates&) = delete;

private:
  controls::TDateSettings saved_;
};

}  // namespace controlstest

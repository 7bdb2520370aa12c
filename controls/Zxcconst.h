// The texts of the library's controls: the date edit's range messages (each %s stands between double
// quotes that belong to the text), the date picker's button hints (the bar ends the hint's short part),
// the picker's title, and the file-name edit's filter and title.
#pragma once

namespace controls {

inline constexpr const char* SDateMaxLimit = "\"%s\" - неверная дата. Значение должно быть не больше \"%s\"";
inline constexpr const char* SDateMinLimit = "\"%s\" - неверная дата. Значение должно быть не меньше \"%s\"";
inline constexpr const char* SDateOutOfRange = "\"%s\" - неверная дата. Значение должно быть между \"%s\" и \"%s\"";
inline constexpr const char* SPrevMonth = "Предыдущий месяц|";
inline constexpr const char* SPrevYear = "Предыдущий год|";
inline constexpr const char* SNextMonth = "Следующий месяц|";
inline constexpr const char* SNextYear = "Следующий год|";
inline constexpr const char* SDateDlgTitle = "Выбор даты";
inline constexpr const char* SDefaultFilter = "Все файлы (*.*)|*.*";
inline constexpr const char* SBrowse = "Список";

}  // namespace controls

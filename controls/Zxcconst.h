// The texts of the library's controls: the date edit's range messages (each %s stands between double
// quotes that belong to the text), the date picker's button hints (the bar ends the hint's short part),
// the picker's title, and the file-name edit's filter and title.
#pragma once

#include "platform/base/Translation.h"

namespace controls {

inline constexpr platform::TText SDateMaxLimit = RZ_TEXT("controls", "\"%s\" - неверная дата. Значение должно быть не больше \"%s\"");
inline constexpr platform::TText SDateMinLimit = RZ_TEXT("controls", "\"%s\" - неверная дата. Значение должно быть не меньше \"%s\"");
inline constexpr platform::TText SDateOutOfRange = RZ_TEXT("controls", "\"%s\" - неверная дата. Значение должно быть между \"%s\" и \"%s\"");
inline constexpr platform::TText SPrevMonth = RZ_TEXT("controls", "Предыдущий месяц|");
inline constexpr platform::TText SPrevYear = RZ_TEXT("controls", "Предыдущий год|");
inline constexpr platform::TText SNextMonth = RZ_TEXT("controls", "Следующий месяц|");
inline constexpr platform::TText SNextYear = RZ_TEXT("controls", "Следующий год|");
inline constexpr platform::TText SDateDlgTitle = RZ_TEXT("controls", "Выбор даты");
inline constexpr platform::TText SDefaultFilter = RZ_TEXT("controls", "Все файлы (*.*)|*.*");
inline constexpr platform::TText SBrowse = RZ_TEXT("controls", "Список");

}  // namespace controls

// The texts of the graphics units' string table (the GIF image, its reader and writer).
#pragma once

#include "platform/base/Translation.h"

namespace controls {

inline constexpr const char* SGIFImage = "CompuServe GIF Image";
inline constexpr platform::TText SUnknownGIFVersion = RZ_TEXT("controls", "Неизвестная версия изображения GIF");
inline constexpr platform::TText SGIFEncodeError = RZ_TEXT("controls", "Ошибка кодировки данных в формат GIF");
inline constexpr platform::TText SGIFDecodeError = RZ_TEXT("controls", "Неверные данные в формате GIF");
inline constexpr platform::TText SBadGIFCodeSize = RZ_TEXT("controls", "Размер кода GIF не принадлежит диапазону от 2 до 9");
inline constexpr platform::TText SWrongGIFColors = RZ_TEXT("controls", "Неверное число цветов; должно быть степенью числа 2");
// Takes the label as two lower-case hexadecimal digits.
inline constexpr platform::TText SBadGIFExtension = RZ_TEXT("controls", "Неопределенное расширение GIF: %.2x");
inline constexpr platform::TText SNoGIFData = RZ_TEXT("controls", "Нет данных для записи в формате GIF");
inline constexpr platform::TText SChangeGIFSize = RZ_TEXT("controls", "Невозможно изменить размер изображения GIF");

}  // namespace controls

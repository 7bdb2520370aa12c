// The texts of the graphics units' string table (the GIF image, its reader and writer).
#pragma once

namespace controls {

inline constexpr const char* SGIFImage = "CompuServe GIF Image";
inline constexpr const char* SUnknownGIFVersion = "Неизвестная версия изображения GIF";
inline constexpr const char* SGIFEncodeError = "Ошибка кодировки данных в формат GIF";
inline constexpr const char* SGIFDecodeError = "Неверные данные в формате GIF";
inline constexpr const char* SBadGIFCodeSize = "Размер кода GIF не принадлежит диапазону от 2 до 9";
inline constexpr const char* SWrongGIFColors = "Неверное число цветов; должно быть степенью числа 2";
// Takes the label as two lower-case hexadecimal digits.
inline constexpr const char* SBadGIFExtension = "Неопределенное расширение GIF: %.2x";
inline constexpr const char* SNoGIFData = "Нет данных для записи в формате GIF";
inline constexpr const char* SChangeGIFSize = "Невозможно изменить размер изображения GIF";

}  // namespace controls

// The library's own constants: the numbers of its two screen cursors, and its texts by number (the
// controls' texts are in Zxcconst.h, the graphics units' in Zxgconst.h).
#pragma once

#include <string>
#include "platform/base/Translation.h"


namespace controls {

// The hand and the dragging hand, installed in the screen's cursor table at start.
inline constexpr int crHand = 14000;
inline constexpr int crDragHand = 14001;

inline constexpr platform::TText SInformation = RZ_TEXT("controls", "Сведения");
inline constexpr platform::TText SLoadLibError = RZ_TEXT("controls", "Невозможно загрузить библиотеку '%s'");
inline constexpr platform::TText SNotExecutable = RZ_TEXT("controls",
    "Указанный файл не является исполнимым файлом, динамической библиотекой или файлом иконки");
inline constexpr platform::TText SNotImplemented = RZ_TEXT("controls", "Функция не реализована");

// The text of a number of the library's string table (61092 to 61100, 61233 to 61235, 61254 to 61264);
// empty for any other number.
std::string LoadStr(int id);

// Start-up of the unit, run once however often it is called: the hand (14000) and the dragging hand
// (14001) enter the screen's cursor table, as the platform's pointing-hand and closed-hand shapes.
void InitializeZxConst();

}  // namespace controls

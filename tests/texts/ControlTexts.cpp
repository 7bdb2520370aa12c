// The texts of the control library and of the form library under it: the library's string table, the date
// edit's range messages, the date picker's hints, the message boxes' captions and buttons.
#include "controls/DateEdit.h"
#include "controls/DateUtil.h"
#include "controls/PickDate.h"
#include "controls/ZxFileNameEdit.h"
#include "controls/ZxFileOperator.h"
#include "controls/ZxFileUtil.h"
#include "controls/Zxconst.h"
#include "controls/Zxgconst.h"
#include "platform/forms/GraphicTypes.h"
#include "platform/forms/Guard.h"
#include "platform/forms/Icon.h"
#include "platform/forms/MessageBox.h"
#include "tests/texts/UserTexts.h"

namespace usertexts {

// Builds the rows for the control library and the form library. Each row holds a name, the text as
// written here, and a function that fetches the text from the library only when the row is run, so
// building the table reads nothing from the library. Several texts appear twice: once by number
// through LoadStr, and once through the constant the control itself uses. These are the date
// edit's three range messages, the picker's caption and four hints, the file edit's filter and
// title, and the GIF name. Both ways of getting the text are therefore held to the same words.
TTable ControlTexts() {
  TTable t;
  // The library's string table, by number.
  const std::pair<int, const char*> table[] = {
      {61092, "Неизвестная версия изображения GIF"},
      {61093, "Ошибка кодировки данных в формат GIF"},
      {61094, "Неверные данные в формате GIF"},
      {61095, "Размер кода GIF не принадлежит диапазону от 2 до 9"},
      {61096, "Неверное число цветов; должно быть степенью числа 2"},
      {61097, "Неопределенное расширение GIF: %.2x"},
      {61098, "Нет данных для записи в формате GIF"},
      {61099, "Невозможно изменить размер изображения GIF"},
      {61100, "CompuServe GIF Image"},
      {61233, "\"%s\" - неверная дата. Значение должно быть не больше \"%s\""},
      {61234, "\"%s\" - неверная дата. Значение должно быть не меньше \"%s\""},
      {61235, "\"%s\" - неверная дата. Значение должно быть между \"%s\" и \"%s\""},
      {61254, "Сведения"},
      {61255, "Невозможно загрузить библиотеку '%s'"},
      {61256, "Указанный файл не является исполнимым файлом, динамической библиотекой или файлом иконки"},
      {61257, "Функция не реализована"},
      {61258, "Предыдущий месяц|"},
      {61259, "Предыдущий год|"},
      {61260, "Следующий месяц|"},
      {61261, "Следующий год|"},
      {61262, "Выбор даты"},
      {61263, "Все файлы (*.*)|*.*"},
      {61264, "Список"},
  };
  // The number is captured under a new name with an init-capture, which works where a structured
  // binding cannot itself be captured. Each row is named "string table " plus its number, for
  // example "string table 61092", so a failing row names the entry it checked. The trailing bar of
  // the hint texts is part of the expected text.
  for (auto [id, text] : table)
    t.push_back({"string table " + std::to_string(id), text, [i = id] { return controls::LoadStr(i); }});

  // Most constants are wrapped in std::string, so every function of the table gives the same
  // string type. SInvalidDate, kBrowseHelpCaption, SGIFImage, kInvalidBitmapText and
  // kInvalidIconText are returned without the wrapping. The message-box rows call
  // MessageDlgCaption and ButtonCaption once per kind, so they test which caption the function
  // picks for each kind, not only one constant. Expected captions keep their ampersand, so these
  // rows pass only if the caption comes back with its accelerator mark in place. A few expected
  // texts are English, and they are compared as written.
  const TTable named = {
      {"date edit: above the maximum", "\"%s\" - неверная дата. Значение должно быть не больше \"%s\"",
       [] { return std::string(controls::kDateAboveMax); }},
      {"date edit: below the minimum", "\"%s\" - неверная дата. Значение должно быть не меньше \"%s\"",
       [] { return std::string(controls::kDateBelowMin); }},
      {"date edit: outside the range", "\"%s\" - неверная дата. Значение должно быть между \"%s\" и \"%s\"",
       [] { return std::string(controls::kDateOutOfRange); }},
      {"date edit: minimum above maximum", "Наименьшая дата должна быть не больше \"%s\"",
       [] { return std::string(controls::kMinDateAboveMax); }},
      {"date edit: maximum below minimum", "Наибольшая дата должна быть не меньше \"%s\"",
       [] { return std::string(controls::kMaxDateBelowMin); }},
      {"date routines: not a date", "''%s'' is not a valid date", [] { return controls::SInvalidDate; }},
      {"date picker: caption", "Выбор даты", [] { return std::string(controls::kSelectDateCaption); }},
      {"date picker: previous month", "Предыдущий месяц|", [] { return std::string(controls::kPrevMonthHint); }},
      {"date picker: previous year", "Предыдущий год|", [] { return std::string(controls::kPrevYearHint); }},
      {"date picker: next month", "Следующий месяц|", [] { return std::string(controls::kNextMonthHint); }},
      {"date picker: next year", "Следующий год|", [] { return std::string(controls::kNextYearHint); }},
      {"file-name edit: filter", "Все файлы (*.*)|*.*", [] { return std::string(controls::kFileEditDefaultFilter); }},
      {"file-name edit: dialog title", "Список", [] { return std::string(controls::kFileEditDefaultTitle); }},
      {"folder browser: help button", "&Help", [] { return controls::kBrowseHelpCaption; }},
      {"GIF clipboard name", "CompuServe GIF Image", [] { return controls::SGIFImage; }},
      {"streams: short read", "Stream read error", [] { return std::string(forms::kStreamReadErrorText); }},
      {"bitmaps: invalid", "Bitmap image is not valid", [] { return forms::kInvalidBitmapText; }},
      {"icons: invalid", "Icon image is not valid", [] { return forms::kInvalidIconText; }},
      {"error boxes: unknown failure", "Неизвестная ошибка", [] { return std::string(forms::kUnknownErrorText); }},
      {"error boxes: default caption", "Ошибка", [] { return std::string(forms::kDefaultErrorCaption); }},
      {"message box: warning", "Предупреждение",
       [] { return forms::MessageDlgCaption(forms::TMsgDlgType::mtWarning); }},
      {"message box: error", "Ошибка", [] { return forms::MessageDlgCaption(forms::TMsgDlgType::mtError); }},
      {"message box: information", "Информация",
       [] { return forms::MessageDlgCaption(forms::TMsgDlgType::mtInformation); }},
      {"message box: confirmation", "Подтверждение",
       [] { return forms::MessageDlgCaption(forms::TMsgDlgType::mtConfirmation); }},
      {"message box button: yes", "&Да", [] { return forms::ButtonCaption(forms::mbYes); }},
      {"message box button: no", "&Нет", [] { return forms::ButtonCaption(forms::mbNo); }},
      {"message box button: OK", "OK", [] { return forms::ButtonCaption(forms::mbOK); }},
      {"message box button: cancel", "Отмена", [] { return forms::ButtonCaption(forms::mbCancel); }},
      {"message box button: abort", "&Прервать", [] { return forms::ButtonCaption(forms::mbAbort); }},
      {"message box button: retry", "&Повторить", [] { return forms::ButtonCaption(forms::mbRetry); }},
      {"message box button: ignore", "&Пропустить", [] { return forms::ButtonCaption(forms::mbIgnore); }},
      {"message box button: all", "&Все", [] { return forms::ButtonCaption(forms::mbAll); }},
      {"message box button: no to all", "Н&ет для всех", [] { return forms::ButtonCaption(forms::mbNoToAll); }},
      {"message box button: yes to all", "Да для &всех", [] { return forms::ButtonCaption(forms::mbYesToAll); }},
      {"message box button: help", "&Справка", [] { return forms::ButtonCaption(forms::mbHelp); }},
      {"file operation progress: copy", "Копирование", [] { return std::string(controls::kFileOpCopying); }},
      {"file operation progress: move", "Перемещение", [] { return std::string(controls::kFileOpMoving); }},
      {"file operation progress: delete", "Удаление", [] { return std::string(controls::kFileOpDeleting); }},
      {"file operation progress: rename", "Переименование", [] { return std::string(controls::kFileOpRenaming); }},
      {"file operation progress: folders", "Из «%s» в «%s»", [] { return std::string(controls::kFileOpFromTo); }},
      {"file operation progress: folder", "Из «%s»", [] { return std::string(controls::kFileOpFrom); }},
      {"file operation: replace caption", "Подтверждение замены файла",
       [] { return std::string(controls::kFileOpConfirmReplaceCaption); }},
      {"file operation: replace", "В папке «%s» уже есть файл «%s».\nЗаменить его?",
       [] { return std::string(controls::kFileOpConfirmReplace); }},
      {"file operation: new folder caption", "Подтверждение создания папки",
       [] { return std::string(controls::kFileOpConfirmMkDirCaption); }},
      {"file operation: new folder", "Папки «%s» нет.\nСоздать её?", [] { return std::string(controls::kFileOpConfirmMkDir); }},
      {"file operation: delete caption", "Подтверждение удаления",
       [] { return std::string(controls::kFileOpConfirmDeleteCaption); }},
      {"file operation: to the trash", "Переместить «%s» в корзину?", [] { return std::string(controls::kFileOpConfirmTrashOne); }},
      {"file operation: many to the trash", "Переместить эти объекты (%d) в корзину?",
       [] { return std::string(controls::kFileOpConfirmTrashMany); }},
      {"file operation: delete", "Удалить «%s» безвозвратно?", [] { return std::string(controls::kFileOpConfirmDeleteOne); }},
      {"file operation: delete many", "Удалить эти объекты (%d) безвозвратно?",
       [] { return std::string(controls::kFileOpConfirmDeleteMany); }},
      {"file operation: copy error caption", "Ошибка копирования", [] { return std::string(controls::kFileOpCopyError); }},
      {"file operation: move error caption", "Ошибка перемещения", [] { return std::string(controls::kFileOpMoveError); }},
      {"file operation: delete error caption", "Ошибка удаления", [] { return std::string(controls::kFileOpDeleteError); }},
      {"file operation: rename error caption", "Ошибка переименования", [] { return std::string(controls::kFileOpRenameError); }},
      {"file operation: not found", "Не удаётся найти «%s».", [] { return std::string(controls::kFileOpNotFound); }},
      {"file operation: cannot copy", "Не удаётся скопировать «%s» в «%s».",
       [] { return std::string(controls::kFileOpCannotCopy); }},
      {"file operation: cannot move", "Не удаётся переместить «%s» в «%s».",
       [] { return std::string(controls::kFileOpCannotMove); }},
      {"file operation: cannot delete", "Не удаётся удалить «%s».", [] { return std::string(controls::kFileOpCannotDelete); }},
      {"file operation: cannot trash", "Не удаётся переместить «%s» в корзину.",
       [] { return std::string(controls::kFileOpCannotTrash); }},
      {"file operation: cannot rename", "Не удаётся переименовать «%s» в «%s».",
       [] { return std::string(controls::kFileOpCannotRename); }},
      {"file operation: into itself", "Не удаётся скопировать «%s» в саму себя.",
       [] { return std::string(controls::kFileOpIntoItself); }},
      {"file operation: no destination", "Не указано, куда.", [] { return std::string(controls::kFileOpNoDestination); }},
      {"file operation: copy name", "Копия %s", [] { return std::string(controls::kFileOpCopyOf); }},
      {"file operation: further copy name", "Копия (%d) %s", [] { return std::string(controls::kFileOpCopyNOf); }},
  };
  // The numbered rows stay first, in the order of the table above, and the named rows follow them
  // in the order written. Because named is a const list, its rows are copied in.
  t.insert(t.end(), named.begin(), named.end());
  // The caller receives every row of both groups. None of their functions has run yet.
  return t;
}

}  // namespace usertexts

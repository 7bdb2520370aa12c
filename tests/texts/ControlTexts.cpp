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
  for (auto [id, text] : table)
    t.push_back({"string table " + std::to_string(id), text, [i = id] { return controls::LoadStr(i); }});

  const TTable named = {
      {"date edit: above the maximum", "\"%s\" - неверная дата. Значение должно быть не больше \"%s\"",
       [] { return controls::kDateAboveMax; }},
      {"date edit: below the minimum", "\"%s\" - неверная дата. Значение должно быть не меньше \"%s\"",
       [] { return controls::kDateBelowMin; }},
      {"date edit: outside the range", "\"%s\" - неверная дата. Значение должно быть между \"%s\" и \"%s\"",
       [] { return controls::kDateOutOfRange; }},
      {"date edit: minimum above maximum", "Наименьшая дата должна быть не больше \"%s\"",
       [] { return controls::kMinDateAboveMax; }},
      {"date edit: maximum below minimum", "Наибольшая дата должна быть не меньше \"%s\"",
       [] { return controls::kMaxDateBelowMin; }},
      {"date routines: not a date", "''%s'' is not a valid date", [] { return controls::SInvalidDate; }},
      {"date picker: caption", "Выбор даты", [] { return controls::kSelectDateCaption; }},
      {"date picker: previous month", "Предыдущий месяц|", [] { return controls::kPrevMonthHint; }},
      {"date picker: previous year", "Предыдущий год|", [] { return controls::kPrevYearHint; }},
      {"date picker: next month", "Следующий месяц|", [] { return controls::kNextMonthHint; }},
      {"date picker: next year", "Следующий год|", [] { return controls::kNextYearHint; }},
      {"file-name edit: filter", "Все файлы (*.*)|*.*", [] { return controls::kFileEditDefaultFilter; }},
      {"file-name edit: dialog title", "Список", [] { return controls::kFileEditDefaultTitle; }},
      {"folder browser: help button", "&Help", [] { return controls::kBrowseHelpCaption; }},
      {"GIF clipboard name", "CompuServe GIF Image", [] { return controls::SGIFImage; }},
      {"streams: short read", "Stream read error", [] { return forms::kStreamReadErrorText; }},
      {"bitmaps: invalid", "Bitmap image is not valid", [] { return forms::kInvalidBitmapText; }},
      {"icons: invalid", "Icon image is not valid", [] { return forms::kInvalidIconText; }},
      {"error boxes: unknown failure", "Неизвестная ошибка", [] { return forms::kUnknownErrorText; }},
      {"error boxes: default caption", "Ошибка", [] { return forms::kDefaultErrorCaption; }},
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
      {"file operation progress: copy", "Копирование", [] { return controls::kFileOpCopying; }},
      {"file operation progress: move", "Перемещение", [] { return controls::kFileOpMoving; }},
      {"file operation progress: delete", "Удаление", [] { return controls::kFileOpDeleting; }},
      {"file operation progress: rename", "Переименование", [] { return controls::kFileOpRenaming; }},
      {"file operation progress: folders", "Из «%s» в «%s»", [] { return controls::kFileOpFromTo; }},
      {"file operation progress: folder", "Из «%s»", [] { return controls::kFileOpFrom; }},
      {"file operation: replace caption", "Подтверждение замены файла",
       [] { return controls::kFileOpConfirmReplaceCaption; }},
      {"file operation: replace", "В папке «%s» уже есть файл «%s».\nЗаменить его?",
       [] { return controls::kFileOpConfirmReplace; }},
      {"file operation: new folder caption", "Подтверждение создания папки",
       [] { return controls::kFileOpConfirmMkDirCaption; }},
      {"file operation: new folder", "Папки «%s» нет.\nСоздать её?", [] { return controls::kFileOpConfirmMkDir; }},
      {"file operation: delete caption", "Подтверждение удаления",
       [] { return controls::kFileOpConfirmDeleteCaption; }},
      {"file operation: to the trash", "Переместить «%s» в корзину?", [] { return controls::kFileOpConfirmTrashOne; }},
      {"file operation: many to the trash", "Переместить эти объекты (%d) в корзину?",
       [] { return controls::kFileOpConfirmTrashMany; }},
      {"file operation: delete", "Удалить «%s» безвозвратно?", [] { return controls::kFileOpConfirmDeleteOne; }},
      {"file operation: delete many", "Удалить эти объекты (%d) безвозвратно?",
       [] { return controls::kFileOpConfirmDeleteMany; }},
      {"file operation: copy error caption", "Ошибка копирования", [] { return controls::kFileOpCopyError; }},
      {"file operation: move error caption", "Ошибка перемещения", [] { return controls::kFileOpMoveError; }},
      {"file operation: delete error caption", "Ошибка удаления", [] { return controls::kFileOpDeleteError; }},
      {"file operation: rename error caption", "Ошибка переименования", [] { return controls::kFileOpRenameError; }},
      {"file operation: not found", "Не удаётся найти «%s».", [] { return controls::kFileOpNotFound; }},
      {"file operation: cannot copy", "Не удаётся скопировать «%s» в «%s».",
       [] { return controls::kFileOpCannotCopy; }},
      {"file operation: cannot move", "Не удаётся переместить «%s» в «%s».",
       [] { return controls::kFileOpCannotMove; }},
      {"file operation: cannot delete", "Не удаётся удалить «%s».", [] { return controls::kFileOpCannotDelete; }},
      {"file operation: cannot trash", "Не удаётся переместить «%s» в корзину.",
       [] { return controls::kFileOpCannotTrash; }},
      {"file operation: cannot rename", "Не удаётся переименовать «%s» в «%s».",
       [] { return controls::kFileOpCannotRename; }},
      {"file operation: into itself", "Не удаётся скопировать «%s» в саму себя.",
       [] { return controls::kFileOpIntoItself; }},
      {"file operation: no destination", "Не указано, куда.", [] { return controls::kFileOpNoDestination; }},
      {"file operation: copy name", "Копия %s", [] { return controls::kFileOpCopyOf; }},
      {"file operation: further copy name", "Копия (%d) %s", [] { return controls::kFileOpCopyNOf; }},
  };
  t.insert(t.end(), named.begin(), named.end());
  return t;
}

}  // namespace usertexts

// Copying, moving, renaming and deleting lists of files and folders as the desktop's file manager does:
// with a progress dialog that can be cancelled, confirmations before a file is replaced, a folder made or
// anything deleted, error boxes, and deletion into the freedesktop trash, from which a delete is undone.
#pragma once

#include <string>
#include <vector>
#include "platform/base/Translation.h"

class QWidget;

namespace controls {

enum TFileOperation { foCopy = 0, foDelete = 1, foMove = 2, foRename = 3 };
// The options of a file operation, one bit each.
enum TFileOperFlag : unsigned {
  flAllowUndo = 1u << 0,          // a delete goes into the trash
  flConfirmMouse = 1u << 1,       // (no effect: kept for the set's sake)
  flFilesOnly = 1u << 2,          // a wildcard matches files only
  flMultiDest = 1u << 3,          // the destination lists one target name for each source
  flNoConfirmation = 1u << 4,     // "yes" to every confirmation
  flNoConfirmMkDir = 1u << 5,     // a missing destination folder is made without asking
  flRenameOnCollision = 1u << 6,  // a target that exists gives the new one another name ("Копия ...")
  flSilent = 1u << 7,             // no progress dialog
  flSimpleProgress = 1u << 8,     // the progress dialog shows no file names
  flNoErrorUI = 1u << 9,          // failures show no box
};
using TFileOperFlags = unsigned;

// The dialogs' texts.
inline constexpr platform::TText kFileOpCopying = RZ_TEXT("controls", "Копирование");
inline constexpr platform::TText kFileOpMoving = RZ_TEXT("controls", "Перемещение");
inline constexpr platform::TText kFileOpDeleting = RZ_TEXT("controls", "Удаление");
inline constexpr platform::TText kFileOpRenaming = RZ_TEXT("controls", "Переименование");
inline constexpr platform::TText kFileOpFromTo = RZ_TEXT("controls", "Из «%s» в «%s»");
inline constexpr platform::TText kFileOpFrom = RZ_TEXT("controls", "Из «%s»");
inline constexpr platform::TText kFileOpConfirmReplaceCaption = RZ_TEXT("controls", "Подтверждение замены файла");
inline constexpr platform::TText kFileOpConfirmReplace = RZ_TEXT("controls", "В папке «%s» уже есть файл «%s».\nЗаменить его?");
inline constexpr platform::TText kFileOpConfirmMkDirCaption = RZ_TEXT("controls", "Подтверждение создания папки");
inline constexpr platform::TText kFileOpConfirmMkDir = RZ_TEXT("controls", "Папки «%s» нет.\nСоздать её?");
inline constexpr platform::TText kFileOpConfirmDeleteCaption = RZ_TEXT("controls", "Подтверждение удаления");
inline constexpr platform::TText kFileOpConfirmTrashOne = RZ_TEXT("controls", "Переместить «%s» в корзину?");
inline constexpr platform::TText kFileOpConfirmTrashMany = RZ_TEXT("controls", "Переместить эти объекты (%d) в корзину?");
inline constexpr platform::TText kFileOpConfirmDeleteOne = RZ_TEXT("controls", "Удалить «%s» безвозвратно?");
inline constexpr platform::TText kFileOpConfirmDeleteMany = RZ_TEXT("controls", "Удалить эти объекты (%d) безвозвратно?");
inline constexpr platform::TText kFileOpCopyError = RZ_TEXT("controls", "Ошибка копирования");
inline constexpr platform::TText kFileOpMoveError = RZ_TEXT("controls", "Ошибка перемещения");
inline constexpr platform::TText kFileOpDeleteError = RZ_TEXT("controls", "Ошибка удаления");
inline constexpr platform::TText kFileOpRenameError = RZ_TEXT("controls", "Ошибка переименования");
inline constexpr platform::TText kFileOpNotFound = RZ_TEXT("controls", "Не удаётся найти «%s».");
inline constexpr platform::TText kFileOpCannotCopy = RZ_TEXT("controls", "Не удаётся скопировать «%s» в «%s».");
inline constexpr platform::TText kFileOpCannotMove = RZ_TEXT("controls", "Не удаётся переместить «%s» в «%s».");
inline constexpr platform::TText kFileOpCannotDelete = RZ_TEXT("controls", "Не удаётся удалить «%s».");
inline constexpr platform::TText kFileOpCannotTrash = RZ_TEXT("controls", "Не удаётся переместить «%s» в корзину.");
inline constexpr platform::TText kFileOpCannotRename = RZ_TEXT("controls", "Не удаётся переименовать «%s» в «%s».");
inline constexpr platform::TText kFileOpIntoItself = RZ_TEXT("controls", "Не удаётся скопировать «%s» в саму себя.");
inline constexpr platform::TText kFileOpNoDestination = RZ_TEXT("controls", "Не указано, куда.");
inline constexpr platform::TText kFileOpCopyOf = RZ_TEXT("controls", "Копия %s");
inline constexpr platform::TText kFileOpCopyNOf = RZ_TEXT("controls", "Копия (%d) %s");

// A list of names: ";" and "|" separate them; empty names are dropped.
std::vector<std::string> SplitFileList(const std::string& list);

// One file operation over the names of Source (and Destination). Execute runs it modally: the progress
// dialog (unless flSilent) has a Cancel button; a file that exists at the target is replaced after "Да" or
// "Да для всех", kept after "Нет" (the operation goes on), and "Отмена" ends the operation. Copy and move:
// several sources, or a wildcard, or a destination that is a folder put each source into the destination
// folder (made when missing); a single source into a name that is not a folder takes that name. Rename:
// the destination is the new name (a bare name stays in the source's folder); a name that exists is
// refused. Delete: asks once for all, then moves everything into the trash (flAllowUndo) or deletes it.
class TZxFileOperator {
public:
  std::string Destination;
  TFileOperation Operation = foCopy;
  TFileOperFlags Options = flAllowUndo | flNoConfirmMkDir;
  std::string ProgressTitle;
  std::string Source;

  // True when the operation ran to its end without a failure; Aborted tells whether the user kept some
  // part of it from happening (a "Нет" to a confirmation, or a cancel).
  bool Execute(QWidget* parent = nullptr);
  bool Aborted() const { return aborted_; }

  // What the last delete into the trash moved there: where each item was, and its place in the trash.
  struct TTrashedItem {
    std::string original;
    std::string inTrash;
  };
  const std::vector<TTrashedItem>& Trashed() const { return trashed_; }
  // Puts everything the last delete moved into the trash back in its place; true when all went back.
  bool UndoDelete();

private:
  friend class TFileOperatorRun;
  bool aborted_ = false;
  std::vector<TTrashedItem> trashed_;
};

// The copy or move of one file through the file operator, as the file routines run it when asked for the
// dialogs: a move within one folder is a rename; nothing goes to the trash; the user is asked before a file
// is replaced only when confirmOverwrite is set. Raises the silent EAbort when it fails or the user kept
// any part of it from happening.
void ShellCopyOrMove(const std::string& fileName, const std::string& destName, bool move, bool confirmOverwrite);

// Puts a file or folder that lies in a freedesktop trash ("<trash>/files/<name>") back where its info file
// ("<trash>/info/<name>.trashinfo") says it was, making missing parent folders, and removes the info file.
// False when the info file cannot be read or something already has the original name.
bool RestoreFromTrash(const std::string& pathInTrash);

}  // namespace controls

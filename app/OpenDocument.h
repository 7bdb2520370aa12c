// Every way in which a document reaches a window: a file opened by name (the open action, a drop, the recent
// files, the command line), and the documents that other parts make (recognition results, recordings,
// the note editor). All of them end in OpenDocumentWindow, which picks the window by the document's kind.
// At most one audio source window is open at a time (AgreeToReplaceSource).
#pragma once

#include <string>

#include "core/TPtr.h"
#include "documents/TWinData.h"
#include "platform/base/Translation.h"

class QWidget;
class TGSData;
class TMDIChild;
class TWaveChild;

inline constexpr platform::TText kOpenFileErrorCaption = RZ_TEXT("app", "Ошибка открытия файла");
inline constexpr platform::TText kNoDataText = RZ_TEXT("app", "Внутренняя ошибка. Нет данных.");
inline constexpr platform::TText kUnknownDataText = RZ_TEXT("app", "Внутренняя ошибка. Неизвестный тип данных.");
inline constexpr platform::TText kOtherWindowHasFileText =
    RZ_TEXT("app", "Другое окно ассоциировано с этим файлом. \n Закройте его сначала.");
inline constexpr platform::TText kSingleSourceText =
    RZ_TEXT("app", "Одновременно можно открыть только один исходный файл.\nЗакрыть предыдущий исходный файл?");

// The refusals of a file that the open road cannot take, with the file's name: of one that is not there
// ("Файл не существует", the file on a second line), of a type it does not know ("Неизвестный тип файла
// <path>") and of one it may not read ("Не удается открыть файл <path> для чтения.", thrown with the
// system's reason on a second line).
std::string FileDoesNotExistText(const std::string& path);
std::string UnknownFileTypeText(const std::string& path);
std::string CannotOpenForReadingText(const std::string& path);

// Opens a file by name into its window; reports every failure itself under "Ошибка открытия файла".
void OpenFile(const std::string& path);
// Makes the window of a document that has none; raises on failure.
void OpenDocumentWindow(const TPtr<TWinData>& document);
// Gives an audio document its samples (asking the user for the file as often as needed), then its window.
void OpenSourceWaveWindow(const TPtr<TWinData>& document);
void OpenWaveWindowChecked(const TPtr<TWinData>& document);
// At most one source audio window is open. Before a new one is made, the open one (old, null when there is
// none) must agree to go: the one-source question when the options ask it, then the window's own save
// question; false when the user keeps it. Once the new window is open, CloseReplacedSource closes the old
// one without asking again; a new window that fails to open leaves the old one as it was.
bool AgreeToReplaceSource(TMDIChild*& old);
void CloseReplacedSource(TMDIChild* old);

// The absolute path of a name, relative to the current directory, with "." and ".." resolved and symbolic
// links followed as far as the path exists; the name itself when that fails.
std::string FullPath(const std::string& path);
std::string CanonicalPath(const std::string& path);

// The main window's two open dialogs: the chosen path, or "" when cancelled.
std::string AskOpenFileName();
// The source-file dialog: core's AskSourceFileName service.
std::string AskSourceFileNameDialog(const std::string& prefill);

void ActivateDocumentWindow(QWidget* form);

// The audio window of a GS document's source, for playing notes in step with their audio: the open source
// window when the GS document has no source or the window shows that source; otherwise the source is
// opened (which may close the open one after asking) and its window answered (null when it got none).
TWaveChild* FindSourceWaveWindow(const TPtr<TGSData>& gs);

// The guard and write of every document window's save: refuses a path that another open window shows,
// otherwise writes the document's file (raising on failure).
void SaveDocumentAs(TPtr<TWinData>& document, const std::string& path);

// The note editor lives in a library above the shell; it installs its opener at start. Until then a
// ".wne" document has no window ("Внутренняя ошибка. Неизвестный тип данных.").
using TNoteEditorOpener = void (*)(const TPtr<TWinData>& document);
void SetNoteEditorOpener(TNoteEditorOpener opener);

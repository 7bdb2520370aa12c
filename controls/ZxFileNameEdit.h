// The file-name edit: an edit of one file name (or, with multiple selection, a list of them) whose button
// opens the file dialog. It owns one dialog of the chosen kind and keeps the dialog's properties in it, so
// the dialog remembers its directory, filter and file list between uses. Names with blanks show in quotes.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "controls/ZxToolEdit.h"
#include "platform/base/Exception.h"
#include "platform/forms/FileDialog.h"
#include "platform/base/Translation.h"

namespace controls {

inline constexpr platform::TText kFileEditDefaultFilter = RZ_TEXT("controls", "Все файлы (*.*)|*.*");
inline constexpr platform::TText kFileEditDefaultTitle = RZ_TEXT("controls", "Список");

// A file name the edit refuses ("Invalid file name - %s").
class EComboEditError : public platform::Exception {
public:
  using platform::Exception::Exception;
};

enum TFileDialogKind { dkOpen, dkSave, dkOpenPicture, dkSavePicture };
enum TFileEditStyle { fsEdit, fsComboBox };
// The dialog's options (a set): only ofAllowMultiSelect changes what the edit does.
enum TOpenOption : unsigned { ofReadOnly = 1, ofOverwritePrompt = 2, ofHideReadOnly = 4, ofAllowMultiSelect = 0x200 };
using TOpenOptions = unsigned;

// The dialog the edit owns: the platform's dialog of its kind with the properties it keeps.
struct TFileEditDialog {
  TFileDialogKind kind = dkOpen;
  std::unique_ptr<forms::TOpenDialog> dialog;
  TFileEditStyle fileEditStyle = fsEdit;
  int filterIndex = 1;
  std::vector<std::string> historyList;
  std::vector<std::string> files;
  TOpenOptions options = ofHideReadOnly;
};

// The file part of a command line: the first name, without the quotes around it.
std::string SplitCommandLineFile(const std::string& commandLine);

class TFilenameEdit : public TFileDirEdit {
public:
  explicit TFilenameEdit(QWidget* parent = nullptr);

  TFileDialogKind DialogKind() const { return dialog_.kind; }
  void SetDialogKind(TFileDialogKind value);
  std::string DefaultExt() const { return dialog_.dialog->DefaultExt; }
  void SetDefaultExt(const std::string& v) { dialog_.dialog->DefaultExt = v; }
  TFileEditStyle FileEditStyle() const { return dialog_.fileEditStyle; }
  void SetFileEditStyle(TFileEditStyle v) { dialog_.fileEditStyle = v; }
  std::string Filter() const { return dialog_.dialog->Filter; }
  void SetFilter(const std::string& v) { dialog_.dialog->Filter = v; }
  int FilterIndex() const { return dialog_.filterIndex; }
  void SetFilterIndex(int v) { dialog_.filterIndex = v; }
  std::string InitialDir() const { return dialog_.dialog->InitialDir; }
  void SetInitialDir(const std::string& v) { dialog_.dialog->InitialDir = v; }
  const std::vector<std::string>& HistoryList() const { return dialog_.historyList; }
  void SetHistoryList(const std::vector<std::string>& v) { dialog_.historyList = v; }
  TOpenOptions DialogOptions() const { return dialog_.options; }
  void SetDialogOptions(TOpenOptions value);
  std::string DialogTitle() const { return dialog_.dialog->Title; }
  void SetDialogTitle(const std::string& v) { dialog_.dialog->Title = v; }
  const std::vector<std::string>& GetDialogFiles() const { return dialog_.files; }
  int HelpContext = 0;
  // Whether the form stores the filter and the title (they differ from their defaults).
  bool FilterStored() const { return Filter() != kFileEditDefaultFilter; }
  bool TitleStored() const { return DialogTitle() != kFileEditDefaultTitle; }
  // The platform dialog (its class follows the kind).
  forms::TOpenDialog& Dialog() const { return *dialog_.dialog; }

  // The text without its quotes; setting it checks the name and quotes it.
  std::string FileName() const;
  void SetFileName(const std::string& name);
  std::string Text() const { return text().toStdString(); }
  // A name shown in quotes when it has a blank (and does not begin with a quote).
  static std::string Quoted(const std::string& name);

  std::string GetLongName() override;
  std::string GetShortName() override;
  void ReceptFileDir(const std::string& name) override;
  void ClearFileList() override { dialog_.files.clear(); }
  void ButtonClick() override;

private:
  void CreateDialog(TFileDialogKind kind);
  TFileEditDialog dialog_;
};

}  // namespace controls

/*
 * Implements the file-name edit. The text holds one name, quoted when it contains a blank, and
 * FileName strips the quotes through SplitCommandLineFile unless the whole text already names an
 * existing file. CreateDialog replaces the owned dialog when the kind changes and carries its
 * properties over. ButtonClick copies the kept properties into the dialog, runs it, and brings the
 * chosen name, filter index and file list back. ReceptFileDir takes names from outside and keeps a
 * list of them only with multiple selection.
 */
#include "controls/ZxFileNameEdit.h"

#include <sys/stat.h>

#include "controls/ZxFileUtil.h"

namespace controls {

namespace {

bool FileExists(const std::string& name) {
  struct stat st {};
  // Only a regular file counts, and an empty name is false without calling stat.
  return !name.empty() && stat(name.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string ExtractFilePath(const std::string& name) {
  const size_t slash = name.rfind('/');
  // The trailing slash is kept: "/a/b.txt" gives "/a/".
  return slash == std::string::npos ? std::string() : name.substr(0, slash + 1);
}

std::string ExtractFileName(const std::string& name) {
  const size_t slash = name.rfind('/');
  return slash == std::string::npos ? name : name.substr(slash + 1);
}

}  // namespace

// Leading blanks and tabs are skipped. A quoted name runs to the next quote, or to the end when
// the quote is unclosed; otherwise the name runs to the first blank or tab. For example, '  "my
// file" -x' gives "my file" and "prog -x" gives "prog".
std::string SplitCommandLineFile(const std::string& line) {
  size_t i = 0;
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
  if (i < line.size() && line[i] == '"') {
    const size_t end = line.find('"', i + 1);
    return line.substr(i + 1, end == std::string::npos ? std::string::npos : end - i - 1);
  }
  size_t end = i;
  while (end < line.size() && line[end] != ' ' && line[end] != '\t') ++end;
  return line.substr(i, end - i);
}

TFilenameEdit::TFilenameEdit(QWidget* parent) : TFileDirEdit(parent) { CreateDialog(dkOpen); }

void TFilenameEdit::CreateDialog(TFileDialogKind kind) {
  std::unique_ptr<forms::TOpenDialog> dialog;
  if (kind == dkSave || kind == dkSavePicture)
    dialog = std::make_unique<forms::TSaveDialog>();
  else
    dialog = std::make_unique<forms::TOpenDialog>();
  // Replacing a dialog copies the old one's properties, so switching the kind loses nothing. The
  // first dialog instead takes the default title and filter and resets the options to
  // ofHideReadOnly.
  if (dialog_.dialog) {
    const forms::TOpenDialog& old = *dialog_.dialog;
    dialog->DefaultExt = old.DefaultExt;
    dialog->FileName = old.FileName;
    dialog->Filter = old.Filter;
    dialog->InitialDir = old.InitialDir;
    dialog->Title = old.Title;
  } else {
    dialog->Title = kFileEditDefaultTitle;
    dialog->Filter = kFileEditDefaultFilter;
    dialog_.options = ofHideReadOnly;
  }
  dialog_.kind = kind;
  dialog_.dialog = std::move(dialog);
}

void TFilenameEdit::SetDialogKind(TFileDialogKind value) {
  // The same kind keeps the current dialog and its state.
  if (value == dialog_.kind) return;
  CreateDialog(value);
}

void TFilenameEdit::SetDialogOptions(TOpenOptions value) {
  if (value == dialog_.options) return;
  dialog_.options = value;
  multipleFiles_ = (value & ofAllowMultiSelect) != 0;
  // Leaving multiple selection drops the files collected so far.
  if (!multipleFiles_) ClearFileList();
}

std::string TFilenameEdit::Quoted(const std::string& name) {
  // Example: my file becomes "my file", while file and an already quoted "my file" stay as they
  // are.
  if (name.find(' ') == std::string::npos || (!name.empty() && name[0] == '"')) return name;
  return "\"" + name + "\"";
}

std::string TFilenameEdit::FileName() const {
  const std::string t = Text();
  // An existing file whose name contains a blank is taken whole; for any other text, the first
  // name is cut out and unquoted.
  return FileExists(t) ? t : SplitCommandLineFile(t);
}

void TFilenameEdit::SetFileName(const std::string& name) {
  if (!name.empty()) {
    const std::string plain = FileExists(name) ? name : SplitCommandLineFile(name);
    // The check runs on the unquoted name, and an empty name skips it and simply clears the text.
    if (!ValidFileName(plain)) throw EComboEditError("Invalid file name - " + name);
  }
  setText(QString::fromStdString(Quoted(name)));
  // Any direct setting of the name clears the collected file list.
  ClearFileList();
}

std::string TFilenameEdit::GetLongName() { return ShortToLongFileName(FileName()); }
std::string TFilenameEdit::GetShortName() { return LongToShortFileName(FileName()); }

void TFilenameEdit::ReceptFileDir(const std::string& name) {
  if (!multipleFiles_) {
    SetFileName(name);
    return;
  }
  // The first received name becomes the text, and every name, the first included, joins the list.
  if (dialog_.files.empty()) SetFileName(name);
  dialog_.files.push_back(name);
}

void TFilenameEdit::ButtonClick() {
  TCustomComboEdit::ButtonClick();
  std::string temp = FileName();
  bool action = true;
  DoBeforeDialog(temp, action);
  if (!action) return;
  forms::TOpenDialog& dialog = *dialog_.dialog;
  try {
    if (ValidFileName(temp)) {
      const std::string dir = ExtractFilePath(temp);
      // The dialog starts in the name's folder only when that folder exists.
      if (!dir.empty() && DirExists(dir)) dialog.InitialDir = dir;
      const std::string file = ExtractFileName(temp);
      // An empty or invalid file part clears temp, so the dialog opens with no name while keeping
      // the initial folder.
      if (file.empty() || !ValidFileName(file)) temp.clear();
      dialog.FileName = temp;
    }
  } catch (...) {
    // The dialog's start name is only a help: a failure to set it up is no reason not to show it.
  }
  dialog.HelpContext = HelpContext;
  // The properties kept beside the dialog go to it and come back with the user's choice.
  dialog.FilterIndex = dialog_.filterIndex;
  dialog.HistoryList = dialog_.historyList;
  dialog.AllowMultiSelect = (dialog_.options & ofAllowMultiSelect) != 0;
  dialog.OverwritePrompt = (dialog_.options & ofOverwritePrompt) != 0;
  dialog.ComboBoxName = dialog_.fileEditStyle == fsComboBox;
  dialog.Files = dialog_.files;
  action = dialog.Execute(this);
  if (action) {
    temp = dialog.FileName;
    dialog_.filterIndex = dialog.FilterIndex;
    // Without multiple selection the kept list is emptied rather than taking the dialog's files.
    dialog_.files = dialog.AllowMultiSelect ? dialog.Files : std::vector<std::string>();
  }
  // Focus returns to the edit before the after-dialog handler, which may still change temp or
  // cancel the result.
  if (isEnabled() && isVisible()) setFocus(Qt::OtherFocusReason);
  DoAfterDialog(temp, action);
  // A cancelled dialog, or one refused by the handler, leaves the text unchanged.
  if (!action) return;
  setText(QString::fromStdString(Quoted(temp)));
  setModified(true);
  // The next opening starts in the folder of the file just chosen.
  dialog.InitialDir = ExtractFilePath(dialog.FileName);
}

}  // namespace controls

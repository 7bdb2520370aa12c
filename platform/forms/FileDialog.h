// Open and save dialogs. A filter is written as the program writes it: pairs of a description and a
// pattern list, all separated by '|' ("Аудио-файлы (*.wav)|*.wav|Все файлы (*.*)|*.*"), patterns within a
// pair separated by ';'. A chosen name without an extension gets the default extension. A script may
// choose in place of the user.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QWidget;

namespace forms {

struct TFileDialogRequest {
  bool save = false;
  std::string title;
  std::string filter;
  std::string defaultExt;
  std::string fileName;
  std::string initialDir;
  int filterIndex = 1;  // the filter shown first, counted from 1
  std::vector<std::string> history;
  bool multiSelect = false;
  bool overwritePrompt = false;
  bool comboBoxName = false;  // the file name edited in a combo box of the history
  int helpContext = 0;        // the topic F1 shows in the dialog (0: none of its own)
};

// Answers the chosen path, or nothing for a cancelled dialog. A dialog that picks several files is answered
// with their paths, one a line. The script may set the request's filterIndex to the type the user left
// chosen.
using TFileDialogScript = std::function<std::optional<std::string>(TFileDialogRequest&)>;
void SetFileDialogScript(TFileDialogScript script);

// One filter entry as Qt takes it: "description (pattern pattern ...)".
std::vector<std::string> ConvertFilter(const std::string& filter);
// name, or name + "." + ext when name's file part has no extension and ext is not empty.
std::string ApplyDefaultExt(const std::string& name, const std::string& ext);
// The extension of a filter's entry (counted from 1) when its first pattern names one ("*.mid" gives "mid",
// "*.musicxml;*.mxl" gives "musicxml"); empty for "*.*", "*" or an entry that is not there.
std::string FilterExtension(const std::string& filter, int index);

class TOpenDialog {
public:
  TOpenDialog() = default;
  virtual ~TOpenDialog() = default;

  std::string Title;
  std::string Filter;
  std::string DefaultExt;   // without the dot
  std::string FileName;     // preset before Execute, the choice after it
  std::string InitialDir;
  bool FileMustExist = true;
  bool OverwritePrompt = false;
  // Several files may be chosen: Files holds them all and FileName the first.
  bool AllowMultiSelect = false;
  // The filter in force, counted from 1: the one shown first, and after Execute the one the user left.
  int FilterIndex = 1;
  // Folders offered for a quick change.
  std::vector<std::string> HistoryList;
  // The file name is asked for in a combo box of earlier names (Qt's dialog has one kind of name field: the
  // wish reaches the request that scripts answer).
  bool ComboBoxName = false;
  std::vector<std::string> Files;
  // Not 0: the help topic that F1 in the dialog shows.
  int HelpContext = 0;

  // Shows the dialog modally; true and FileName (and Files) set when a file was chosen.
  bool Execute(QWidget* parent = nullptr);

protected:
  virtual bool IsSave() const { return false; }
};

// A save dialog: a name chosen without an extension gets the extension of the type the user left chosen
// (FilterExtension), else DefaultExt.
class TSaveDialog : public TOpenDialog {
public:
  TSaveDialog() { FileMustExist = false; }

protected:
  bool IsSave() const override { return true; }
};

}  // namespace forms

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
};

// Answers the chosen path, or nothing for a cancelled dialog.
using TFileDialogScript = std::function<std::optional<std::string>(const TFileDialogRequest&)>;
void SetFileDialogScript(TFileDialogScript script);

// One filter entry as Qt takes it: "description (pattern pattern ...)".
std::vector<std::string> ConvertFilter(const std::string& filter);
// name, or name + "." + ext when name's file part has no extension and ext is not empty.
std::string ApplyDefaultExt(const std::string& name, const std::string& ext);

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

  // Shows the dialog modally; true and FileName set when a file was chosen.
  bool Execute(QWidget* parent = nullptr);

protected:
  virtual bool IsSave() const { return false; }
};

class TSaveDialog : public TOpenDialog {
public:
  TSaveDialog() { FileMustExist = false; }

protected:
  bool IsSave() const override { return true; }
};

}  // namespace forms

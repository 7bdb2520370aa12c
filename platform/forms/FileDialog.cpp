#include "platform/forms/FileDialog.h"

#include <QFileDialog>
#include <QStringList>

#include "platform/forms/Application.h"

namespace forms {

namespace {

TFileDialogScript& Script() {
  static TFileDialogScript script;
  return script;
}

std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    const size_t at = text.find(separator, start);
    parts.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
    if (at == std::string::npos) return parts;
    start = at + 1;
  }
}

// A preset name that is only a pattern ("*.wav") names no file.
bool IsPattern(const std::string& name) { return name.find_first_of("*?") != std::string::npos; }

}  // namespace

void SetFileDialogScript(TFileDialogScript script) { Script() = std::move(script); }

std::vector<std::string> ConvertFilter(const std::string& filter) {
  std::vector<std::string> entries;
  if (filter.empty()) return entries;
  const std::vector<std::string> parts = Split(filter, '|');
  for (size_t i = 0; i < parts.size(); i += 2) {
    const std::string& description = parts[i];
    const std::string patterns = i + 1 < parts.size() ? parts[i + 1] : std::string();
    std::string list;
    for (const std::string& p : Split(patterns, ';')) {
      if (p.empty()) continue;
      if (!list.empty()) list += ' ';
      list += p;
    }
    if (list.empty()) list.push_back('*');  // assigning a literal here trips a false -Wrestrict in g++ 12
    entries.push_back(description + " (" + list + ")");
  }
  return entries;
}

std::string ApplyDefaultExt(const std::string& name, const std::string& ext) {
  if (name.empty() || ext.empty()) return name;
  const size_t slash = name.rfind('/');
  const std::string file = slash == std::string::npos ? name : name.substr(slash + 1);
  const size_t dot = file.rfind('.');
  if (dot != std::string::npos && dot > 0) return name;
  return name + "." + ext;
}

bool TOpenDialog::Execute(QWidget* parent) {
  TFileDialogRequest request{IsSave(), Title, Filter, DefaultExt, FileName, InitialDir};
  std::optional<std::string> chosen;
  if (Script()) {
    chosen = Script()(request);
  } else if (Application().IsInitialized()) {
    QFileDialog dialog(parent ? parent : Application().MainForm(), QString::fromStdString(Title),
                       QString::fromStdString(InitialDir));
    QStringList filters;
    for (const std::string& f : ConvertFilter(Filter)) filters << QString::fromStdString(f);
    if (!filters.isEmpty()) dialog.setNameFilters(filters);
    // The program's descriptions name their patterns themselves ("MIDI Files (*.mid)"): the patterns Qt
    // reads from the end of each entry are not shown a second time.
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    dialog.setAcceptMode(IsSave() ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(IsSave() || !FileMustExist ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    if (!DefaultExt.empty()) dialog.setDefaultSuffix(QString::fromStdString(DefaultExt));
    if (!OverwritePrompt) dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    if (!FileName.empty() && !IsPattern(FileName)) dialog.selectFile(QString::fromStdString(FileName));
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
      chosen = dialog.selectedFiles().front().toStdString();
  }
  if (!chosen || chosen->empty()) return false;
  FileName = ApplyDefaultExt(*chosen, DefaultExt);
  return true;
}

}  // namespace forms

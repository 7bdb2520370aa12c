/*
 * Turns the program's '|'-separated filter into Qt name filters and shows a non-native
 * QFileDialog, or asks the script set by SetFileDialogScript instead. Execute copies the dialog's
 * fields into a request, collects the chosen names, and writes them back into Files, FileName and
 * FilterIndex. A set script always takes priority over the real dialog. With no script and an
 * uninitialized application, Execute returns false and changes nothing. Each chosen name gets an
 * extension from ApplyDefaultExt: for a save dialog, the extension of the filter left chosen, else
 * DefaultExt.
 */
#include "platform/forms/FileDialog.h"

#include <QFileDialog>
#include <QStringList>

#include "platform/forms/Application.h"

namespace forms {

namespace {

// A function-local static, so the script exists on first use whatever the order of static
// initialization.
TFileDialogScript& Script() {
  static TFileDialogScript script;
  return script;
}

// Always yields at least one part: "" gives {""}, "a||b" gives {"a", "", "b"}, and a trailing
// separator adds an empty last part.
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
  // Walks description/pattern pairs. With an odd count, the last description gets no patterns and
  // so shows "*". Example: "MIDI (*.mid)|*.mid;*.midi" gives "MIDI (*.mid) (*.mid *.midi)".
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

// Only the text after the last '/' is checked, so "dir.v2/song" becomes "dir.v2/song.mid". A
// leading dot is not an extension: ".profile" with "txt" gives ".profile.txt".
std::string ApplyDefaultExt(const std::string& name, const std::string& ext) {
  if (name.empty() || ext.empty()) return name;
  const size_t slash = name.rfind('/');
  const std::string file = slash == std::string::npos ? name : name.substr(slash + 1);
  const size_t dot = file.rfind('.');
  if (dot != std::string::npos && dot > 0) return name;
  return name + "." + ext;
}

std::string FilterExtension(const std::string& filter, int index) {
  const std::vector<std::string> parts = Split(filter, '|');
  // Index 1 maps to part 1 (the first pair's patterns) and index 2 to part 3. An index below 1
  // returns empty before at is used.
  const size_t at = static_cast<size_t>(index) * 2 - 1;
  if (index < 1 || at >= parts.size()) return {};
  // Split never returns an empty vector, so front() always exists.
  const std::string first = Split(parts[at], ';').front();
  if (first.size() < 3 || first.compare(0, 2, "*.") != 0) return {};
  const std::string ext = first.substr(2);
  // "*.tar.gz" and "*.*" (ext "*") give no extension.
  if (ext.find_first_of("*?.") != std::string::npos) return {};
  return ext;
}

bool TOpenDialog::Execute(QWidget* parent) {
  // The script works on this copy; only its filterIndex is taken back.
  TFileDialogRequest request{IsSave(),    Title,       Filter,           DefaultExt,      FileName,     InitialDir,
                             FilterIndex, HistoryList, AllowMultiSelect, OverwritePrompt, ComboBoxName, HelpContext};
  std::vector<std::string> chosen;
  // A save dialog's default extension follows the type chosen.
  auto extensionOf = [this](int index) {
    const std::string ext = IsSave() ? FilterExtension(Filter, index) : std::string();
    return ext.empty() ? DefaultExt : ext;
  };
  // An empty optional means the dialog was cancelled. Blank lines in the answer are dropped.
  if (Script()) {
    if (const std::optional<std::string> answer = Script()(request)) {
      for (const std::string& name : Split(*answer, '\n'))
        if (!name.empty()) chosen.push_back(name);
      FilterIndex = request.filterIndex;
    }
  } else if (Application().IsInitialized()) {
    QFileDialog dialog(parent ? parent : Application().MainForm(), QString::fromStdString(Title),
                       QString::fromStdString(InitialDir));
    QStringList filters;
    for (const std::string& f : ConvertFilter(Filter)) filters << QString::fromStdString(f);
    if (!filters.isEmpty()) dialog.setNameFilters(filters);
    // A FilterIndex outside 1..count leaves Qt's first filter shown.
    if (FilterIndex >= 1 && FilterIndex <= filters.size()) dialog.selectNameFilter(filters[FilterIndex - 1]);
    // The program's descriptions name their patterns themselves ("MIDI Files (*.mid)"): the patterns Qt
    // reads from the end of each entry are not shown a second time.
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    dialog.setAcceptMode(IsSave() ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    if (IsSave() || !FileMustExist)
      dialog.setFileMode(QFileDialog::AnyFile);
    else
      dialog.setFileMode(AllowMultiSelect ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    if (!extensionOf(FilterIndex).empty()) dialog.setDefaultSuffix(QString::fromStdString(extensionOf(FilterIndex)));
    // A filter text not in the list gives indexOf -1, hence index 0, so FilterExtension is empty
    // and DefaultExt applies.
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&](const QString& shown) {
      dialog.setDefaultSuffix(QString::fromStdString(extensionOf(int(filters.indexOf(shown)) + 1)));
    });
    if (!OverwritePrompt) dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    // The program's help routing shows the topic of the first widget up from the focus that names one.
    if (HelpContext != 0) dialog.setProperty("helpContext", HelpContext);
    QStringList history;
    for (const std::string& h : HistoryList) history << QString::fromStdString(h);
    dialog.setHistory(history);
    if (!FileName.empty() && !IsPattern(FileName)) dialog.selectFile(QString::fromStdString(FileName));
    if (dialog.exec() == QDialog::Accepted) {
      for (const QString& name : dialog.selectedFiles()) chosen.push_back(name.toStdString());
      // If the selected filter is not found, FilterIndex keeps its old value.
      const qsizetype shown = filters.indexOf(dialog.selectedNameFilter());
      if (shown >= 0) FilterIndex = int(shown) + 1;
    }
  }
  // On cancel, Files and FileName keep their previous contents.
  if (chosen.empty() || chosen.front().empty()) return false;
  // A script may answer several lines even without multi-select; only the first name is kept.
  if (!AllowMultiSelect) chosen.resize(1);
  Files.clear();
  // Uses FilterIndex as updated above, so the extension follows the type the user left chosen.
  for (const std::string& name : chosen) Files.push_back(ApplyDefaultExt(name, extensionOf(FilterIndex)));
  FileName = Files.front();
  return true;
}

}  // namespace forms

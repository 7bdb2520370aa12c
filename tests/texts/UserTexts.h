// Every text the program shows its user, spelled out letter by letter beside the place that shows it. The
// literals are written here independently of the program's constants, so a typo in either one fails.
#pragma once

#include <QString>
#include <functional>
#include <string>
#include <vector>

namespace usertexts {

struct TSpelling {
  std::string where;                   // the window, control or routine that shows the text
  std::string literal;                 // the text as the user must read it
  std::function<std::string()> shown;  // what the program shows there
};

using TTable = std::vector<TSpelling>;

// One table for each part of the program.
TTable DocumentTexts();
TTable AudioTexts();
TTable RecognitionTexts();
TTable ControlTexts();
TTable ShellTexts();
TTable MainWindowTexts();
TTable OptionsDialogTexts();
TTable SettingsDialogTexts();
TTable RecordingDialogTexts();
TTable DocumentWindowTexts();
TTable NoteEditorTexts();

inline std::string S(const QString& text) { return text.toStdString(); }

}  // namespace usertexts

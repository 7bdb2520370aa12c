// Each part of the program's texts against their literal spelling.
#include <gtest/gtest.h>

#include "tests/texts/UserTexts.h"

namespace usertexts {
namespace {

// Pairs a group name with the function that builds its table; the name becomes the test's
// parameter name and is what failure messages print.
struct TGroup {
  const char* name;
  TTable (*texts)();
};

// gtest finds this PrintTo by argument lookup, so a failing parameter is printed by its name
// rather than as raw bytes.
void PrintTo(const TGroup& group, std::ostream* out) { *out << group.name; }

class UserTexts : public ::testing::TestWithParam<TGroup> {};

TEST_P(UserTexts, AreSpelledAsTheUserReadsThem) {
  const TTable table = GetParam().texts();
  // An empty table fails the whole group instead of letting it pass with nothing compared.
  ASSERT_FALSE(table.empty());
  RecordProperty("texts", static_cast<int>(table.size()));
  // EXPECT rather than ASSERT, so one misspelled text does not hide the rest; the where label is
  // streamed to tell which place failed.
  for (const TSpelling& text : table) EXPECT_EQ(text.shown(), text.literal) << text.where;
}

const TGroup kGroups[] = {
    {"Documents", DocumentTexts},
    {"AudioAndMidi", AudioTexts},
    {"Recognition", RecognitionTexts},
    {"Controls", ControlTexts},
    {"Shell", ShellTexts},
    {"MainWindow", MainWindowTexts},
    {"OptionsDialog", OptionsDialogTexts},
    {"SettingsDialog", SettingsDialogTexts},
    {"RecordingDialogs", RecordingDialogTexts},
    {"DocumentWindows", DocumentWindowTexts},
    {"NoteEditor", NoteEditorTexts},
};

// The generated names are the group names, giving test names like
// EveryPart/UserTexts.AreSpelledAsTheUserReadsThem/MainWindow; gtest needs them unique and made of
// letters, digits and underscores only.
INSTANTIATE_TEST_SUITE_P(EveryPart, UserTexts, ::testing::ValuesIn(kGroups),
                         [](const ::testing::TestParamInfo<TGroup>& group) { return std::string(group.param.name); });

}  // namespace
}  // namespace usertexts

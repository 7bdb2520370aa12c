// "Save as" in the MIDI window and the note editor offers sheet music beside the document's own kind: a name
// ending in .musicxml or .mxl writes the notes as MusicXML (read back by MuseScore, note for note), and the
// document keeps its own file, name and unsaved state.
#include <QApplication>

#include "app/OpenDocument.h"
#include "app/iChildM.h"
#include "documents/TMidData.h"
#include "documents/hNEData.h"
#include "noteeditor/Ichildne.h"
#include "tests/app/ShellTestSupport.h"
#include "tests/support/TestSupport.h"

namespace {

using namespace shelltest;

class SheetMusicSaveTest : public ShellTest {
protected:
  void SetUp() override {
    ShellTest::SetUp();
    StartMain();
  }

  // C4, E4 and G4 a quarter each at 120 quarter notes a minute, and a C major chord for a bar.
  static TPtr<TNotes> Tune() {
    TPtr<TNotes> notes = TPtr<TNotes>::New();
    const int keys[3] = {60, 64, 67};
    for (int i = 0; i < 3; ++i) notes->NewNote(i * 11025, (i + 1) * 11025, static_cast<uint8_t>(keys[i] - 24), 0, 0, 1, 1);
    for (int key : {48, 52, 55}) notes->NewNote(4 * 11025, 8 * 11025, static_cast<uint8_t>(key - 24), 0, 0, 1, 1);
    return notes;
  }
};

}  // namespace

TEST_F(SheetMusicSaveTest, SaveAsWritesSheetMusicAndLeavesTheDocumentItsOwnFile) {
  // The MIDI window writes on sixteenths; the note editor on its own grid, here eighth triplets.
  struct Case {
    const char* window;
    const char* file;
    const char* expected;
  };
  const Case cases[] = {
      {"midi", "tune.musicxml", "[[60, 0, 1], [64, 1, 1], [67, 2, 1], [48, 4, 4], [52, 4, 4], [55, 4, 4], [72, 3, 0.25]]"},
      {"editor", "tune.mxl",
       "[[60, 0, 1], [64, 1, 1], [67, 2, 1], [48, 4, 4], [52, 4, 4], [55, 4, 4], [72, 3, 0.3333333333]]"},
  };
  for (const Case& c : cases) {
    rztest::TempDir out;
    TPtr<TNotes> notes = Tune();
    // A note of a triplet eighth, which sixteenths round to one sixteenth.
    notes->NewNote(3 * 11025, 3 * 11025 + 3675, static_cast<uint8_t>(72 - 24), 0, 0, 1, 1);
    TPtr<TWinData> document;
    if (std::string(c.window) == "midi") {
      TPtr<TMidData> midi;
      MakeMidiData(TPtr<TGSData>(), notes, "Tune", midi);
      document = midi;
    } else {
      document = MakeNoteEditorData(TPtr<TGSData>(), notes, "Tune");
    }
    OpenDocumentWindow(document);
    Pump();
    TMDIChild* window = document->window;
    ASSERT_NE(window, nullptr) << c.window;
    if (auto* editor = dynamic_cast<TNoteEditor*>(window)) editor->SetGridChoice({8, true});
    choices.push_back(out / c.file);
    EXPECT_TRUE(window->SaveAs()) << c.window;
    ASSERT_FALSE(dialogs.empty());
    EXPECT_NE(dialogs.back().filter.find("*.musicxml;*.mxl"), std::string::npos) << dialogs.back().filter;
    EXPECT_TRUE(boxes.empty()) << c.window << ": " << (boxes.empty() ? "" : boxes[0].text);
    EXPECT_TRUE(document->path.empty()) << c.window << ": the document keeps no file of sheet music";
    EXPECT_FALSE(document->saved) << c.window;
    rztest::WriteFileText(out / "tune.json", std::string("{\"notes\": ") + c.expected + "}\n");
    const rztest::RunResult check = rztest::Run(std::string(rztest::Python()) + " " +
                                                rztest::ShellQuote(rztest::SourcePath("tests/notation/musicxml_oracle.py")) +
                                                " cases " + rztest::ShellQuote(out.path()));
    EXPECT_EQ(check.output, std::string(c.file) + " ok\n") << c.window;
    window->Document()->saved = true;  // closes without the save question
    EXPECT_TRUE(window->Close());
    Pump();
  }
}

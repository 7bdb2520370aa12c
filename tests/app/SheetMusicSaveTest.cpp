// "Save as" in the MIDI window and the note editor offers sheet music beside the document's own kind: a name
// ending in .musicxml or .mxl writes the notes as MusicXML (read back by MuseScore, note for note), and the
// document keeps its own file, name and unsaved state. The note editor's "Save as" writes MIDI too, and the
// kind its name (or, for a name of no known extension, the type chosen) says, refusing another kind's name.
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

// The note editor's "Save as" writes what the name says, or the type chosen where the name says nothing:
// its own file, the MIDI file that "Make MIDI file" and that window's save give, or sheet music; a name of
// another kind of file is refused with a box, and nothing is written under it.
TEST_F(SheetMusicSaveTest, TheNoteEditorSavesTheKindItsNameOrTypeSays) {
  enum Kind { kOwn, kMidi, kSheet, kRefused };
  struct Case {
    const char* typed;
    int type;  // as left in the dialog: 1 the editor's files, 2 MIDI files, 3 sheet music, 4 all files
    const char* written;
    Kind kind;
  };
  const Case cases[] = {
      {"q0.mid", 1, "q0.mid", kMidi},          {"q0", 2, "q0.mid", kMidi},
      {"Q1.MIDI", 4, "Q1.MIDI", kMidi},        {"q0.take", 2, "q0.take", kMidi},
      {"q0", 3, "q0.musicxml", kSheet},        {"q0.xml", 1, "q0.xml", kSheet},
      {"q0", 1, "q0.wne", kOwn},               {"q0.take", 4, "q0.take", kOwn},
      {"q0.wav", 1, "q0.wav", kRefused},       {"q0.gs", 2, "q0.gs", kRefused},
      {"q0.flac", 3, "q0.flac", kRefused},
  };
  // The file of the two-step road: "Make MIDI file", then that window's save.
  rztest::TempDir out;
  const std::string events = out / "events.py";
  rztest::WriteFileText(events,
                        "import mido,sys\n"
                        "def read(name):\n"
                        "  m=mido.MidiFile(name); out=[m.ticks_per_beat]\n"
                        "  for t in m.tracks:\n"
                        "    tick=0; rows=[]\n"
                        "    for e in t:\n"
                        "      tick+=e.time; rows.append((tick,str(e.copy(time=0))))\n"
                        "    out.append(sorted(rows))\n"
                        "  return out\n"
                        "a,b=read(sys.argv[1]),read(sys.argv[2])\n"
                        "print('same' if a==b and len(a[1])>3 else 'differ: %r %r'%(a,b))\n");
  std::vector<uint8_t> twoSteps;
  {
    TPtr<hNEData> document = MakeNoteEditorData(TPtr<TGSData>(), Tune(), "Tune");
    OpenDocumentWindow(TPtr<TWinData>(document));
    Pump();
    auto* editor = dynamic_cast<TNoteEditor*>(document->window);
    ASSERT_NE(editor, nullptr);
    editor->doGenerateMIDI->trigger();
    Pump();
    choices.push_back(out / "two-steps.mid");
    main->doSaveAs->trigger();
    Pump();
    twoSteps = rztest::ReadFileBytes(out / "two-steps.mid");
    ASSERT_GT(twoSteps.size(), 14u);
    ASSERT_EQ(std::string(twoSteps.begin(), twoSteps.begin() + 4), "MThd");
    while (!main->DocumentWindows().empty()) {
      main->DocumentWindows().front()->Document()->saved = true;
      main->DocumentWindows().front()->Close();
      Pump();
    }
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.typed) + ", type " + std::to_string(c.type));
    rztest::TempDir caseDir;
    boxes.clear();
    TPtr<hNEData> document = MakeNoteEditorData(TPtr<TGSData>(), Tune(), "Tune");
    OpenDocumentWindow(TPtr<TWinData>(document));
    Pump();
    ASSERT_NE(document->window, nullptr);
    choices.push_back(caseDir / c.typed);
    typeChoices.push_back(c.type);
    main->doSaveAs->trigger();
    Pump();
    ASSERT_FALSE(dialogs.empty());
    EXPECT_NE(dialogs.back().filter.find("|*.mid;*.midi|"), std::string::npos) << "MIDI files are offered";
    const std::string path = caseDir / c.written;
    if (c.kind == kRefused) {
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_EQ(boxes[0].caption, "Ошибка записи файла Редактор Radedeza");
      EXPECT_NE(boxes[0].text.find("Нотный редактор сохраняет свой файл (.wne), MIDI-файл (.mid) и ноты MusicXML"),
                std::string::npos)
          << boxes[0].text;
      EXPECT_NE(boxes[0].text.find(path), std::string::npos) << "the box names the file";
      EXPECT_FALSE(rztest::FileExists(path));
    } else {
      EXPECT_TRUE(boxes.empty()) << boxes[0].text;
      const std::vector<uint8_t> bytes = rztest::ReadFileBytes(path);
      ASSERT_GT(bytes.size(), 8u);
      const std::string head(bytes.begin(), bytes.begin() + 7);
      const std::string expected = c.kind == kMidi ? "MThd" : c.kind == kSheet ? "<?xml" : "hNEData";
      EXPECT_EQ(head.substr(0, expected.size()), expected);
      if (c.kind == kMidi) {
        // What mido reads: the events of "Make MIDI file" and its save, notes that start together in any order.
        const rztest::RunResult read = rztest::Run(std::string(rztest::Python()) + " " + rztest::ShellQuote(events) + " " +
                                                   rztest::ShellQuote(out / "two-steps.mid") + " " + rztest::ShellQuote(path));
        EXPECT_EQ(read.status, 0) << read.output;
        EXPECT_EQ(read.output, "same\n");
      }
    }
    // Only its own file becomes the document's; an export or a refusal leaves it unsaved and untitled.
    EXPECT_EQ(document->path, c.kind == kOwn ? path : std::string());
    EXPECT_EQ(document->saved, c.kind == kOwn);
    document->saved = true;
    document->window->Close();
    Pump();
  }
}

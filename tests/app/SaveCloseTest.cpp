// The document windows' save and close protocol with scripted answers: the save question and its four
// answers, the save dialog, numbering of unsaved documents, refusing another window's file, and the exit.
#include <QMdiSubWindow>
#include <QToolButton>

#include "app/OpenDocument.h"
#include "app/iChildM.h"
#include "app/iChildW.h"
#include "app/iMDIchld.h"
#include "core/TNotes.h"
#include "core/wGenData.h"
#include "documents/TMidData.h"
#include "documents/TQUILState.h"
#include "documents/TWavData.h"
#include "tests/app/ShellTestSupport.h"
#include "translations/Language.h"

namespace {

using namespace shelltest;

// Each test starts with the main window open, since document windows open inside it. The scripted
// fields shared with ShellTest are used as follows: answers are consumed one per question box, in
// order; choices are consumed one per save dialog, where nullopt cancels that dialog; boxes and
// dialogs record what was shown.
class SaveCloseTest : public ShellTest {
protected:
  void SetUp() override {
    ShellTest::SetUp();
    StartMain();
  }
  // An unsaved MIDI document of recognised notes in its window, as the real-time road makes it.
  TMDIChild* NewMidiWindow(const std::string& name = "RealTime", std::vector<int> keys = {60, 62}) {
    // A fresh note list on each call, so each window's document owns its own notes.
    TPtr<TNotes> notes = TPtr<TNotes>::New();
    // Each note lasts 11025 and the next starts where the previous one ends. The default keys {60,
    // 62} give spans [0, 11025) and [11025, 22050).
    int32_t t = 0;
    for (int key : keys) {
      // The note is stored 24 below the key. ReadMidiNotes later returns the keys themselves (60
      // and 62).
      notes->NewNote(t, t + 11025, static_cast<uint8_t>(key - 24), 0, 0, 1, 1);
      t += 11025;
    }
    TPtr<TMidData> document;
    // The empty TGSData pointer means the MIDI is made from the notes alone. The name becomes the
    // "name.mid" inside the untitled caption.
    MakeMidiData(TPtr<TGSData>(), notes, name, document);
    OpenDocumentWindow(TPtr<TWinData>(document));
    Pump();
    // The window is reached through the document, which OpenDocumentWindow has attached to it.
    return static_cast<TMDIChild*>(document->window);
  }
  // This is the Russian question, built from the caption. Tests build it before closing, because
  // after the close the window's caption can no longer be read.
  std::string SaveQuestion(TMDIChild* w) { return "Сохранить " + w->Caption() + " ?"; }
};

// English asks in a sentence of its own that names the file (the name it will be offered under, for an
// untitled document), where Russian names the window's caption.
TEST_F(SaveCloseTest, TheEnglishSaveQuestionNamesTheFile) {
  // As the first untitled MIDI window of this test, it takes number #1.
  TMDIChild* untitled = NewMidiWindow("take");
  ASSERT_EQ(untitled->Caption(), "Не сохраненный \"take.mid\" #1");
  // The English form names the second argument (the file name). The Russian form, checked at the
  // end, names the first (the caption).
  translations::UseLanguage(translations::TLanguage::English);
  const std::string saved = SaveQuestionText("/music/take.mid", "/music/take.mid");
  const std::string named = SaveQuestionText("Unsaved \"take.mid\" #1", "take.mid");
  // Only the box shown by this close is counted.
  boxes.clear();
  answers = {forms::mrNo};
  // A No answer closes the window without writing anything.
  const bool closed = untitled->Close();
  Pump();
  // Russian is restored before any ASSERT can leave the test early, so later tests never run in
  // English.
  translations::UseLanguage(translations::TLanguage::Russian);
  EXPECT_TRUE(closed);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "Save changes to “take.mid”?");
  EXPECT_EQ(named, "Save changes to “take.mid”?");
  EXPECT_EQ(saved, "Save changes to “/music/take.mid”?");
  EXPECT_EQ(SaveQuestionText("/music/take.mid", "/music/take.mid"), "Сохранить /music/take.mid ?");
}

// The number an untitled window gets is one above the highest number still in use. With #1 and #2
// open, closing #2 gives the next window #2 again. With only that #2 left, the next window gets #3
// rather than the free #1.
TEST_F(SaveCloseTest, UnsavedDocumentsAreNumberedPerKind) {
  TMDIChild* first = NewMidiWindow();
  TMDIChild* second = NewMidiWindow();
  EXPECT_EQ(first->Caption(), "Не сохраненный \"RealTime.mid\" #1");
  EXPECT_EQ(second->Caption(), "Не сохраненный \"RealTime.mid\" #2");
  // With AskMIDI off, Close succeeds without a question, so no answers are scripted here.
  GetGenData()->AskMIDI = false;
  ASSERT_TRUE(second->Close());
  Pump();
  TMDIChild* third = NewMidiWindow();
  EXPECT_EQ(third->Caption(), "Не сохраненный \"RealTime.mid\" #2");
  ASSERT_TRUE(first->Close());
  Pump();
  EXPECT_EQ(NewMidiWindow()->Caption(), "Не сохраненный \"RealTime.mid\" #3");
  EXPECT_TRUE(boxes.empty()) << "AskMIDI off: no save question";
}

// Describes one close. The answers are handed to the question boxes in order, and the dialog
// choices to the save dialogs in order. The case also gives the expected result of Close, the
// expected number of questions, and whether the target file must exist afterwards.
struct QuestionCase {
  const char* name;
  std::vector<forms::TModalResult> answers;
  std::vector<std::optional<std::string>> dialogChoices;  // "@" is replaced by a path in the test directory
  bool closes;
  size_t questions;
  bool written;
};

// A Yes whose save dialog is cancelled brings the question back, so a second answer decides the
// outcome. mrNone (the box closed without a button) keeps the window open, as Cancel does.
TEST_F(SaveCloseTest, TheSaveQuestionFollowsItsAnswers) {
  const std::vector<QuestionCase> cases = {
      {"cancel", {forms::mrCancel}, {}, false, 1, false},
      {"no", {forms::mrNo}, {}, true, 1, false},
      {"yesWrites", {forms::mrYes}, {std::string("@")}, true, 1, true},
      {"yesCancelledAsksAgain", {forms::mrYes, forms::mrCancel}, {std::nullopt}, false, 2, false},
      {"yesCancelledThenNo", {forms::mrYes, forms::mrNo}, {std::nullopt}, true, 2, false},
      {"boxClosed", {forms::mrNone}, {}, false, 1, false},
  };
  // Each case gets its own target (saved1.mid, saved2.mid, ...), so a file written by an earlier
  // case cannot satisfy a later one's check.
  int n = 0;
  for (const QuestionCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string target = dir / ("saved" + std::to_string(++n) + ".mid");
    TMDIChild* w = NewMidiWindow();
    const std::string question = SaveQuestion(w);
    boxes.clear();
    dialogs.clear();
    // Leftover answers from an earlier case are discarded, so each case consumes only its own.
    answers.assign(c.answers.begin(), c.answers.end());
    choices.clear();
    for (auto choice : c.dialogChoices) choices.push_back(choice && *choice == "@" ? std::optional(target) : choice);
    const bool closed = w->Close();
    Pump();
    EXPECT_EQ(closed, c.closes);
    // The question count shows whether a cancelled dialog asked again (two boxes) or the first
    // answer was final (one box).
    ASSERT_EQ(boxes.size(), c.questions);
    for (const auto& box : boxes) {
      EXPECT_EQ(box.text, question);
      EXPECT_EQ(box.caption, "Подтверждение");
      // Every question offers all four answers, including No to All.
      EXPECT_EQ(box.buttons, forms::mbYes | forms::mbNo | forms::mbCancel | forms::mbNoToAll);
      EXPECT_EQ(box.helpContext, 10660);
    }
    EXPECT_EQ(rztest::FileExists(target), c.written);
    if (c.written) {
      // mido reads back what was saved: the two notes, a quarter note apart at 120 ticks per beat.
      const auto notes = ReadMidiNotes(target);
      ASSERT_EQ(notes.size(), 2u);
      EXPECT_EQ(notes[0].first, 60);
      EXPECT_EQ(notes[1].first, 62);
      // A written file goes to the top of the recent files list.
      EXPECT_EQ(main->RecentFiles().front(), target);
    }
    // A save dialog appears only in the cases answered Yes.
    if (!dialogs.empty()) {
      EXPECT_TRUE(dialogs[0].save);
      EXPECT_EQ(dialogs[0].defaultExt, "mid");
      EXPECT_EQ(dialogs[0].title, "Сохранение MIDI файлов");
    }
    // Whatever happened, no window is registered under the target. A written window was closed,
    // and an unwritten one never took the name.
    const bool listed = GetQUILState()->FindWindowByFileName(target) != nullptr;
    EXPECT_FALSE(listed) << "a closed window leaves the list";
    // Windows that refused to close are closed here with No. This lets the final check find none
    // left.
    if (!closed) {
      EXPECT_FALSE(w->Document()->saved) << "a document whose changes were not written still counts as unsaved";
      EXPECT_TRUE(w->Document()->path.empty());
      answers = {forms::mrNo};
      ASSERT_TRUE(w->Close());
      Pump();
    }
  }
  // Every case's window was closed either by its own answers or by the No above.
  EXPECT_TRUE(main->DocumentWindows().empty());
}

// One No to All answer is scripted for two windows. The second window closes with no box, and the
// answer stays recorded afterwards.
TEST_F(SaveCloseTest, NoToAllClosesEveryLaterWindowWithoutAsking) {
  TMDIChild* a = NewMidiWindow();
  TMDIChild* b = NewMidiWindow();
  answers = {forms::mrNoToAll};
  ASSERT_TRUE(a->Close());
  Pump();
  ASSERT_TRUE(b->Close());
  Pump();
  EXPECT_EQ(boxes.size(), 1u);
  EXPECT_TRUE(NoToAllAnswered());
}

TEST_F(SaveCloseTest, ASaveOntoAnotherWindowsFileIsRefusedAndLeavesTheDocumentUnsaved) {
  MakeMidi(dir / "other.mid", {50});
  // The file is now held by its own window, which is what makes the later save onto it a clash.
  OpenFile(dir / "other.mid");
  TMDIChild* w = NewMidiWindow();
  const auto before = rztest::ReadFileBytes(dir / "other.mid");
  // The choice names the same file through its canonical path.
  choices = {CanonicalPath(dir / "other.mid")};
  // SaveAs returns false when the save is refused.
  EXPECT_FALSE(w->SaveAs());
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, "Ошибка записи MIDI-файла");
  EXPECT_EQ(boxes[0].text, "Другое окно ассоциировано с этим файлом. \n Закройте его сначала.");
  // The refused save does not touch the other window's file at all.
  EXPECT_EQ(rztest::ReadFileBytes(dir / "other.mid"), before);
  EXPECT_FALSE(w->Document()->saved);
  EXPECT_TRUE(w->Document()->path.empty());
  EXPECT_EQ(w->Caption(), "Не сохраненный \"RealTime.mid\" #1");

  // Its own path is allowed: save once under a new name, then again in place.
  choices = {std::string(dir / "mine.mid")};
  // A save onto a new name is accepted, and the caption becomes that path.
  ASSERT_TRUE(w->SaveAs());
  EXPECT_EQ(w->Caption(), dir / "mine.mid");
  EXPECT_TRUE(w->Document()->saved);
  boxes.clear();
  // Save on a document that already has a path writes in place. It opens no dialog and shows no
  // box.
  EXPECT_TRUE(w->Save());
  EXPECT_TRUE(boxes.empty());
  // The two dialogs are the refused SaveAs and the accepted one.
  EXPECT_EQ(dialogs.size(), 2u) << "saving in place asks for no name";
}

// An audio window has no in-place save. Save always goes through the dialog.
TEST_F(SaveCloseTest, SaveAsOfAudioAlwaysAsksWithTheSourceNameAsWav) {
  MakeTone(dir / "Take.WAV", 0.5, 44100);
  OpenFile(dir / "Take.WAV");
  Pump();
  TMDIChild* audio = GetQUILState()->GetSourceWaveWindow();
  ASSERT_NE(audio, nullptr);
  // The proposed name keeps the stem but lowercases the extension: Take.WAV gives Take.wav.
  EXPECT_EQ(audio->GetDefaultFileName(), dir / "Take.wav");
  choices = {std::nullopt};
  // Save opens a dialog even though the file has a path.
  EXPECT_FALSE(audio->Save()) << "an audio window cannot save in place: cancelling its dialog saves nothing";
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_EQ(dialogs[0].fileName, dir / "Take.wav");
  EXPECT_EQ(dialogs[0].title, "Сохранить Аудио-файл (16 bit mono 22050Hz)");

  // Saved under another name the window reads the new file; sox finds 22050 Hz mono 16-bit there.
  choices = {std::string(dir / "copy")};
  // The name "copy" is given without an extension, and .wav is appended (see the caption below).
  ASSERT_TRUE(audio->SaveAs());
  EXPECT_EQ(audio->Caption(), dir / "copy.wav");
  EXPECT_EQ(main->RecentFiles().front(), dir / "copy.wav");
  // soxi prints each value followed by a newline, hence the "\n" in the expected outputs.
  for (const auto& [option, value] : std::vector<std::pair<std::string, std::string>>{{"-r", "22050\n"}, {"-c", "1\n"}, {"-b", "16\n"}})
    EXPECT_EQ(rztest::Run("soxi " + option + " " + rztest::ShellQuote(dir / "copy.wav")).output, value) << option;
}

// An untitled document proposes the short name inside its caption, not its full caption.
TEST_F(SaveCloseTest, AnUntitledDocumentProposesItsShortName) {
  TMDIChild* w = NewMidiWindow();
  choices = {std::nullopt};
  EXPECT_FALSE(w->SaveAs());
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_EQ(dialogs[0].fileName, "RealTime.mid") << "the name its title shows, not an empty name and the extension";
  EXPECT_FALSE(w->Document()->saved);
}

// Depends on sox and lame being installed. A failed pipeline stops the test with its output.
TEST_F(SaveCloseTest, TheResultsOfAnMp3ProposeTheMp3sFolderAndNameWithTheirExtension) {
  // The MP3 is read through a temporary expansion elsewhere; every document made from it is proposed beside
  // it, under its name.
  const std::string mp3 = CanonicalPath(dir / "tune3.mp3");
  const rztest::RunResult made = rztest::Run("sox -n -r 22050 -c 1 -b 16 -t wav - synth 1.5 sine 440 | lame --quiet - " +
                                             rztest::ShellQuote(mp3));
  // The tool output is shown if making the MP3 failed.
  ASSERT_EQ(made.status, 0) << made.output;
  // The stem is the canonical path without ".mp3" (4 characters); every proposal must be it plus
  // the kind's extension.
  const std::string stem = mp3.substr(0, mp3.size() - 4);
  // MakeGS makes the processing below yield a GS document besides the MIDI. The default settings
  // are restored at the end of the test.
  GetGenData()->MakeGS = true;
  OpenFile(mp3);
  Pump();
  auto* audio = dynamic_cast<TWaveChild*>(GetQUILState()->GetSourceWaveWindow());
  ASSERT_NE(audio, nullptr) << (boxes.empty() ? "" : boxes[0].text);
  // The window's samples come from a temporary file, yet the proposals below still name the MP3's
  // folder.
  ASSERT_TRUE(audio->Audio()->samples->File()->IsTemporary()) << "the MP3 is expanded into a temporary file";
  EXPECT_EQ(audio->GetDefaultFileName(), stem + ".wav");
  // Starts the processing, which opens the MIDI and GS windows.
  audio->GoBtn->click();
  Pump();
  ASSERT_TRUE(boxes.empty()) << boxes[0].text;
  // The result windows are found by their kind among all the document windows.
  TMDIChild* midi = nullptr;
  TMDIChild* gs = nullptr;
  for (TMDIChild* w : main->DocumentWindows()) {
    if (GetDocumentKind(w) == dkMidi) midi = w;
    if (GetDocumentKind(w) == dkGS) gs = w;
  }
  ASSERT_NE(midi, nullptr);
  ASSERT_NE(gs, nullptr);
  EXPECT_EQ(midi->GetDefaultFileName(), stem + ".mid");
  EXPECT_EQ(gs->GetDefaultFileName(), stem + ".gs");
  // Editing the MIDI opens a note editor, which becomes the active window.
  static_cast<TMIDIChild*>(midi)->doEditMidi->trigger();
  Pump();
  TMDIChild* editor = main->ActiveDocumentWindow();
  ASSERT_EQ(GetDocumentKind(editor), dkNoteEditor);
  EXPECT_EQ(editor->GetDefaultFileName(), stem + ".wne");

  // Taking the proposals as they are writes the files under them and titles the windows so.
  for (TMDIChild* w : {midi, editor}) {
    // Each window's own proposal is taken unchanged as the chosen name.
    const std::string proposed = w->GetDefaultFileName();
    dialogs.clear();
    choices = {proposed};
    ASSERT_TRUE(w->SaveAs());
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].fileName, proposed);
    EXPECT_EQ(w->Caption(), proposed);
    EXPECT_TRUE(rztest::FileExists(proposed)) << proposed;
  }
  // No file named only by an extension, and none with a doubled extension, may appear. Either
  // would mean an empty or repeated stem in a proposal.
  EXPECT_FALSE(rztest::FileExists(dir / ".mid"));
  EXPECT_FALSE(rztest::FileExists(dir / ".wne"));
  EXPECT_FALSE(rztest::FileExists(dir / ".wne.wne"));
  *GetGenData() = wGenData();
}

// b is asked first and answers No; a is asked next and answers Cancel. The Cancel stops the exit.
TEST_F(SaveCloseTest, TheExitAsksEveryWindowAndStopsAtTheFirstRefusal) {
  TMDIChild* a = NewMidiWindow();
  TMDIChild* b = NewMidiWindow();
  (void)a;
  // Front-most first: b was opened last and is active.
  answers = {forms::mrNo, forms::mrCancel};
  EXPECT_FALSE(main->close());
  Pump();
  ASSERT_EQ(boxes.size(), 2u);
  // The first question names b, the front-most window.
  EXPECT_EQ(boxes[0].text, SaveQuestion(b));
  // Even b, answered No, stays open, because windows close only once the whole exit is agreed.
  EXPECT_EQ(main->DocumentWindows().size(), 2u) << "the windows already asked stay open";
  EXPECT_EQ(GetQUILState()->Documents().size(), 2u) << "and their documents stay listed";
  std::vector<char> options;
  // An Options blob exists only after an accepted exit.
  EXPECT_FALSE(reg->ReadBlob("Options", options)) << "a refused exit saves nothing";

  // The second exit asks both windows again, so the count reaches four.
  answers = {forms::mrNo, forms::mrNo};
  EXPECT_TRUE(CloseMain());
  EXPECT_EQ(boxes.size(), 4u);
  EXPECT_TRUE(reg->ReadBlob("Options", options));
}

// The save and close actions are enabled only while a document window is active.
TEST_F(SaveCloseTest, TheFileActionsFollowTheActiveWindow) {
  EXPECT_FALSE(main->doSave->isEnabled());
  TMDIChild* w = NewMidiWindow();
  const std::string question = SaveQuestion(w);
  // The action state is refreshed explicitly before it is read.
  main->UpdateMenuItems();
  EXPECT_TRUE(main->doSave->isEnabled());
  EXPECT_TRUE(main->doSaveAs->isEnabled());
  EXPECT_TRUE(main->doCloseFile->isEnabled());
  answers = {forms::mrNo};
  // The close command asks the same save question as closing the window itself.
  main->doCloseFile->trigger();
  Pump();
  EXPECT_TRUE(main->DocumentWindows().empty());
  EXPECT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, question);
  main->UpdateMenuItems();
  EXPECT_FALSE(main->doSave->isEnabled());
  EXPECT_FALSE(main->doCloseFile->isEnabled());
  main->doSave->trigger();  // disabled: nothing happens
  EXPECT_TRUE(dialogs.empty());
}

}  // namespace

// The document windows and dialogs reach the main window only through the document shell: a shell that is
// no main window receives what they ask, and with none installed the headless stand-in answers.
#include <QApplication>
#include <QWidget>
#include <memory>

#include "app/DocumentShell.h"
#include "app/OpenDocument.h"
#include "app/ProgramSettings.h"
#include "app/iChildM.h"
#include "app/iGenOptions.h"
#include "app/iMDIchld.h"
#include "core/wGenData.h"
#include "documents/TQUILState.h"
#include "tests/app/ShellTestSupport.h"

namespace {

using namespace shelltest;

// Records every request; document windows become children of its owner window.
class RecordingShell final : public IDocumentShell {
public:
  // Dialogs built while this shell is installed get this owner as their parent, which is what the
  // options-form check compares against.
  QWidget* DialogOwner() override { return &owner; }
  void AddDocumentWindow(TMDIChild* window) override {
    window->setParent(&owner);
    // Each new window goes to the front, so ActiveDocumentWindow reports the most recently added
    // one, or null when none was added.
    windows.insert(windows.begin(), window);
  }
  std::vector<TMDIChild*> DocumentWindows() const override { return windows; }
  TMDIChild* ActiveDocumentWindow() const override { return windows.empty() ? nullptr : windows.front(); }
  void ActivateDocumentWindow(TMDIChild* window) override { activated.push_back(window); }
  void AddRecentFile(const std::string& path) override { recent.push_back(path); }
  // Counts each request and returns `chosen`, which stays empty until a test sets it.
  std::string ChooseDocumentFile() override {
    ++documentDialogs;
    return chosen;
  }
  std::string ChooseSourceFile(const std::string& prefill) override {
    sourcePrefills.push_back(prefill);
    return chosen;
  }
  void ApplyToolBarOptions(bool animatedLogo, bool bigIcons) override { looks.emplace_back(animatedLogo, bigIcons); }

  // Windows handed to AddDocumentWindow become children of this widget, so destroying the shell
  // also destroys them.
  QWidget owner;
  std::vector<TMDIChild*> windows;
  std::vector<TMDIChild*> activated;
  std::vector<std::string> recent;
  int documentDialogs = 0;
  std::vector<std::string> sourcePrefills;
  std::string chosen;
  std::vector<std::pair<bool, bool>> looks;
};

class DocumentShellTest : public ShellTest {
protected:
  void SetUp() override {
    ShellTest::SetUp();
    shell = std::make_unique<RecordingShell>();
    SetQUILState(&openDocuments);  // the main window's list of open documents
  }
  void TearDown() override {
    // The shell is uninstalled before it is destroyed, so nothing run during teardown reaches a
    // dead shell; its windows are marked as confirmed before the owner takes them down with it.
    SetDocumentShell(nullptr);
    for (TMDIChild* window : shell->windows) window->MarkCloseConfirmed();
    shell.reset();
    // Pump runs while the open-documents list is still installed, so whatever it processes can
    // still find that list.
    Pump();
    SetQUILState(nullptr);
    ShellTest::TearDown();
  }
  TQUILState openDocuments;
  std::unique_ptr<RecordingShell> shell;
};

// OpenFile reports the canonical path to the recent files; a second open of the same path
// activates the existing window and adds no new one.
TEST_F(DocumentShellTest, AnOpenedFileGoesIntoTheShellsFrameAndRecentFilesAndIsActivatedWhenOpenedAgain) {
  SetDocumentShell(shell.get());
  const std::string path = dir / "song.mid";
  MakeMidi(path, {60, 64});
  OpenFile(path);
  ASSERT_EQ(shell->windows.size(), 1u);
  EXPECT_NE(dynamic_cast<TMIDIChild*>(shell->windows[0]), nullptr);
  EXPECT_EQ(shell->windows[0]->parentWidget(), &shell->owner);
  EXPECT_EQ(shell->recent, std::vector<std::string>{CanonicalPath(path)});
  EXPECT_TRUE(shell->activated.empty());

  OpenFile(path);
  EXPECT_EQ(shell->windows.size(), 1u) << "one file has one window";
  // The activation request names exactly the window made by the first open, and no message box
  // appears.
  EXPECT_EQ(shell->activated, std::vector<TMDIChild*>{shell->windows[0]});
  EXPECT_TRUE(boxes.empty());
}

// File names come from the shell's pickers, not from a dialog of the library's own; ApplyOptions
// forwards the Animation and BigIcons settings as the toolbar look (false, true).
TEST_F(DocumentShellTest, TheOpenDialogsTheOptionsAndTheDialogsOwnerAreTheShells) {
  SetDocumentShell(shell.get());
  shell->chosen = dir / "chosen.wav";
  EXPECT_EQ(AskOpenFileName(), shell->chosen);
  EXPECT_EQ(shell->documentDialogs, 1);
  EXPECT_EQ(AskSourceFileNameDialog("/music/old.wav"), shell->chosen);
  EXPECT_EQ(shell->sourcePrefills, std::vector<std::string>{"/music/old.wav"});
  EXPECT_TRUE(dialogs.empty()) << "no file dialog of its own";

  GetGenData()->Animation = false;
  GetGenData()->BigIcons = true;
  ASSERT_EQ(ApplyOptions(), 0);
  EXPECT_EQ(shell->looks, (std::vector<std::pair<bool, bool>>{{false, true}}));

  delete OptionsForm();  // a form made earlier belongs to an earlier owner
  EXPECT_EQ(OptionsForm()->parentWidget(), &shell->owner);
}

TEST_F(DocumentShellTest, WithoutAShellAWindowShowsOnItsOwnAndNothingIsAskedOrRemembered) {
  IDocumentShell& headless = DocumentShell();
  EXPECT_EQ(headless.DialogOwner(), nullptr);
  EXPECT_TRUE(headless.DocumentWindows().empty());
  EXPECT_EQ(headless.ActiveDocumentWindow(), nullptr);
  EXPECT_EQ(AskOpenFileName(), "");
  EXPECT_EQ(AskSourceFileNameDialog("/music/old.wav"), "");
  EXPECT_TRUE(dialogs.empty());
  EXPECT_EQ(ApplyOptions(), 0);

  const std::string path = dir / "song.mid";
  MakeMidi(path, {60});
  OpenFile(path);
  TMDIChild* window = nullptr;
  // With no shell the new window has no parent, so it is found among the top-level widgets.
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* child = dynamic_cast<TMIDIChild*>(w)) window = child;
  ASSERT_NE(window, nullptr) << "the window stands alone";
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(window->SubWindow(), nullptr);
  EXPECT_TRUE(boxes.empty());

  // Installing a shell and removing it again leaves the stand-in.
  SetDocumentShell(shell.get());
  EXPECT_EQ(&DocumentShell(), shell.get());
  SetDocumentShell(nullptr);
  EXPECT_EQ(&DocumentShell(), &headless);

  // This window was never given to the shell, so teardown would not close it; the test closes it
  // itself and then pumps.
  window->MarkCloseConfirmed();
  EXPECT_TRUE(window->Close());
  Pump();
}

}  // namespace

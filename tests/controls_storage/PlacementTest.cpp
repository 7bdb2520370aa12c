// The form placement storage: the layout of a save, what a restore applies (versions, screen changes,
// show commands), the hooks' protocol, stored values, links, and a real window on the offscreen platform.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QWidget>
#include <memory>

#include "controls/ZxIniStore.h"
#include "controls/ZxPlacement.h"
#include "controls/Zxapputils.h"
#include "platform/forms/Application.h"
#include "platform/forms/Guard.h"
#include "platform/registry/Registry.h"
#include "tests/controls/OffscreenApplication.h"
#include "tests/controls_storage/StorageTestObjects.h"
#include "tests/support/TestSupport.h"

namespace {

using namespace controls;
using rztest::ReadFileText;
using rztest::TempDir;
using Opt = TFormPlacement::TPlacementOption;
using Opts = TFormPlacement::TPlacementOptions;

// Registry key under which every fixture storage writes its sections; MainStorage and Store both
// use it, so a save and a direct read meet in the same key.
constexpr const char* kKey = "\\Software\\Rerarezaz\\RO-ZARU Pro 4.0";

// A form whose window is a record: what the storage sets is kept and counted.
class FakeForm : public IPlacementForm {
public:
  // The component is what the storage reports as the form; the fixture passes the owner widget, so
  // stored entries such as "OpenDialog.FileName" resolve among its children, while the routines
  // test passes a TSample whose class name becomes the section.
  explicit FakeForm(QObject* component) : component_(component) {}
  QObject* Component() const override { return component_; }
  // Both HasWindow and MainFormExists answer true, so every restore in these tests treats the form
  // as a real window.
  bool HasWindow() const override { return true; }
  bool IsWindowVisible() const override { return visible; }
  TWindowPlacement GetPlacement() const override { return placement; }
  // Each call is counted, so a test can tell the single maximized-position update from a restored
  // rectangle: one call means only the update, two mean the normal position was applied as well.
  void SetPlacement(const TWindowPlacement& p) override {
    placement = p;
    ++placementsSet;
  }
  bool IsMainForm() const override { return mainForm; }
  bool MainFormExists() const override { return true; }
  // A test sets appIconic before a close to mimic an application minimized at save time; the
  // storage then writes ShowCmd "2".
  bool ApplicationIconic() const override { return appIconic; }
  // Counted rather than acted on; the show-command cases expect exactly one post for the commands
  // that give a minimized application.
  void PostApplicationMinimize() override { ++minimizePosts; }
  TFormStyle FormStyle() const override { return style; }
  TFormBorderStyle BorderStyle() const override { return border; }
  TPosition Position() const override { return position; }
  void SetPosition(TPosition p) override { position = p; }
  bool HasMaximizeButton() const override { return maximizeButton; }
  void SetMaximizeButton(bool on) override { maximizeButton = on; }
  // Derived from the normal rectangle; with the default 10,20,410,320 it is 400 by 300, the size
  // the fixed-border and prevent-resize tests expect to be kept.
  QRect Bounds() const override {
    return QRect(placement.left, placement.top, placement.right - placement.left, placement.bottom - placement.top);
  }
  TWindowState WindowState() const override { return state; }
  // The field setter and the property setter are counted apart, so tests can see that an MDI
  // frame's state goes through the field and a normal form's through the property.
  void SetWindowStateField(TWindowState s) override {
    state = s;
    ++stateFieldSets;
  }
  void SetWindowState(TWindowState s) override {
    state = s;
    ++stateSets;
  }
  void Update() override { ++updates; }
  QObject* ActiveControl() const override { return active; }
  bool SetActiveControl(QObject* c) override {
    active = c;
    return true;
  }
  // Records the track limits that TFormPlacement pushes, so the size-limit test can read them
  // back.
  void ApplySizeLimits(QSize mn, QSize mx) override {
    minTrack = mn;
    maxTrack = mx;
  }
  int ScreenPixelsPerInch() const override { return ppi; }
  QSize ScreenSize() const override { return screen; }
  // A fixed frame of 4 by 4; the first-run test expects ptMaxPosition (-4,-4), the negation of
  // this size.
  QSize FrameSize(TFormBorderStyle) const override { return {4, 4}; }

  QObject* component_;
  // Fields in order: flags, show command, minimized position, maximized position, then left, top,
  // right and bottom of the normal rectangle, matching the stored Flags, ShowCmd, MinMaxPos and
  // NormPos values.
  TWindowPlacement placement{0, 1, {-1, -1}, {-1, -1}, 10, 20, 410, 320};
  // Defaults describe a visible main window with a maximize button in a non-minimized application;
  // tests flip single flags from here.
  bool visible = true, mainForm = true, appIconic = false, maximizeButton = true;
  // An MDI frame by default, which is why an unknown show command leaves it maximized and its
  // state is set only through the field.
  TFormStyle style = TFormStyle::fsMDIForm;
  TFormBorderStyle border = TFormBorderStyle::bsSizeable;
  TPosition position = TPosition::poDefault;
  TWindowState state = TWindowState::wsNormal;
  QObject* active = nullptr;
  QSize minTrack, maxTrack;
  // 96 pixels per inch and a 1024x768 screen appear in the saved names and values, as in
  // "NormPos(1024x768)" and PixelsPerInch "96".
  int ppi = 96;
  QSize screen{1024, 768};
  // Counters read by the tests to prove which calls a restore or save made and how often.
  int placementsSet = 0, stateFieldSets = 0, stateSets = 0, updates = 0, minimizePosts = 0;
};

class Placement : public ::testing::Test {
protected:
  // Error texts are collected instead of shown, so a failing save in a hook can be checked as
  // reported and not thrown; the children are named as the stored entries name them and are owned
  // by the owner widget, which is why raw pointers suffice.
  void SetUp() override {
    controlstest::EnsureApplication();
    forms::SetErrorReporter([this](const std::string&, const std::string& text) { reported.push_back(text); });
    owner = std::make_unique<QWidget>();
    owner->setObjectName("MainForm");
    list = new TListBoxStandIn(owner.get());
    list->setObjectName("ListBoxMRUManager");
    dialog = new TDialogStandIn(owner.get());
    dialog->setObjectName("OpenDialog");
  }
  // The reporter captures this fixture, so it is cleared before the fixture goes away.
  void TearDown() override { forms::SetErrorReporter(nullptr); }

  // The main window's storage as the program places it.
  std::unique_ptr<TFormStorage> MainStorage(FakeForm& form) {
    // Version 27 is the one every restore here compares against; a section holding another version
    // is not applied.
    auto s = std::make_unique<TFormStorage>(&form, owner.get());
    s->IniFileName = kKey;
    s->IniSection = "MainWindow";
    s->SetUseRegistry(true);
    s->SetVersion(27);
    // Each test writes into its own temporary directory, so stores never leak between tests.
    s->RegistryStorePath = dir / "registry";
    s->SetStoredProps({"OpenDialog.FileName", "ListBoxMRUManager.Items"});
    s->OnRestorePlacement = [this](TFormPlacement&) { ++restoreEvents; };
    // Loaded comes last; a storage that skips it has no hooks installed and FormShow does nothing,
    // as the last block of the hooks test shows.
    s->Loaded();
    return s;
  }
  // Opened for reading only: the read-only store test shows such a store never creates the key and
  // throws on a write.
  TRegIniFile Store() { return TRegIniFile(kKey, true, dir / "registry"); }

  TempDir dir;
  std::unique_ptr<QWidget> owner;
  TListBoxStandIn* list;
  TDialogStandIn* dialog;
  std::vector<std::string> reported;
  int restoreEvents = 0;
};

TEST_F(Placement, FirstRunAppliesNothingAndTheFirstCloseWritesTheMainWindowSection) {
  FakeForm form(owner.get());
  auto storage = MainStorage(form);
  // With an empty store no restore event fires, yet the storage still counts itself restored and
  // makes the one maximized-position update.
  storage->FormShow();
  EXPECT_EQ(restoreEvents, 0);
  EXPECT_TRUE(storage->IsRestored());
  EXPECT_EQ(form.placementsSet, 1);  // only the maximized position update
  EXPECT_EQ(form.placement.ptMaxPosition, QPoint(-4, -4));
  EXPECT_EQ(form.stateFieldSets + form.stateSets, 0);

  dialog->setFileName(" /music/a.wav ");
  list->setItems({"/music/a.wav", "/music/b.mid", "/music/c.wne"});
  // Mimics a user who maximized the window: show command 3, normal rectangle 30,40 to 830,640.
  form.placement = TWindowPlacement{0, 3, {-1, -1}, {-4, -4}, 30, 40, 830, 640};
  storage->FormCloseQuery(true);
  EXPECT_TRUE(storage->IsSaved());
  EXPECT_TRUE(reported.empty());

  platform::Registry reg(dir / "registry");
  ASSERT_TRUE(reg.OpenKeyReadOnly(std::string(kKey) + "\\MainWindow"));
  // Every value is a string; the file name is trimmed of its spaces, the placement is written
  // twice (once under a name carrying the screen size), and a permitted close records Visible as
  // "0".
  const std::map<std::string, std::string> expected = {
      {"FormVersion", "27"},  {"Flags", "0"},    {"ShowCmd", "3"},           {"PixelsPerInch", "96"},
      {"MinMaxPos(1024x768)", "-1,-1,-4,-4"},  {"MinMaxPos", "-1,-1,-4,-4"},
      {"NormPos(1024x768)", "30,40,830,640"},  {"NormPos", "30,40,830,640"},
      {"Visible", "0"},       {"OpenDialog_FileName", "/music/a.wav"}};
  for (const auto& [name, value] : expected) {
    EXPECT_EQ(reg.GetDataType(name), platform::RegistryValueType::String) << name;
    EXPECT_EQ(reg.ReadString(name), value) << name;
  }
  // The count matches exactly, so the recent list has no value in the section itself; it lives in
  // the subkey checked next.
  EXPECT_EQ(reg.GetValueNames().size(), expected.size());
  // The list's subkey is the section name, a dot, then component and property joined by an
  // underscore.
  ASSERT_TRUE(reg.OpenKeyReadOnly(std::string(kKey) + "\\MainWindow.ListBoxMRUManager_Items"));
  EXPECT_EQ(reg.ReadString("Count"), "3");
  EXPECT_EQ(reg.ReadString("Item0"), "/music/a.wav");
  EXPECT_EQ(reg.ReadString("Item2"), "/music/c.wne");
  // The destroy after a permitted close does not save again.
  storage->FormDestroy();
  reg.CloseKey();
  // Reopened after the destroy: Visible still "0" proves the destroy wrote nothing.
  ASSERT_TRUE(reg.OpenKeyReadOnly(std::string(kKey) + "\\MainWindow"));
  EXPECT_EQ(reg.ReadString("Visible"), "0");
}

TEST_F(Placement, TheNextRunRestoresPropertiesPlacementAndFiresTheEventAfterTheList) {
  {
    FakeForm form(owner.get());
    auto storage = MainStorage(form);
    storage->FormShow();
    dialog->setFileName("/music/last.wav");
    list->setItems({"/x/1.wav", "/x/2.wav"});
    form.placement = TWindowPlacement{0, 1, {-1, -1}, {-4, -4}, 50, 60, 650, 560};
    storage->FormCloseQuery(true);
  }
  // Cleared so that whatever appears after FormShow must come from the store.
  dialog->setFileName("");
  list->setItems({});
  FakeForm form(owner.get());
  auto storage = MainStorage(form);
  QStringList seenByEvent;
  // The handler snapshots the list when the event fires; seeing the saved items proves stored
  // properties load before the event.
  storage->OnRestorePlacement = [&](TFormPlacement&) { seenByEvent = list->items(); };
  storage->FormShow();
  EXPECT_EQ(seenByEvent, QStringList({"/x/1.wav", "/x/2.wav"}));
  EXPECT_EQ(dialog->fileName(), "/music/last.wav");
  // Left 50 and bottom 560 are the saved NormPos edges; ShowCmd 1 gives the normal state.
  EXPECT_EQ(form.placement.left, 50);
  EXPECT_EQ(form.placement.bottom, 560);
  EXPECT_EQ(form.state, TWindowState::wsNormal);
  EXPECT_GE(form.updates, 1);
}

TEST_F(Placement, AnOlderVersionIsIgnoredAndThenOverwritten) {
  {
    // A section written by version 26 against the storage's 27: neither its placement nor its
    // properties are applied.
    TRegIniFile reg(kKey, false, dir / "registry");
    reg.WriteString("MainWindow", "FormVersion", "26");
    reg.WriteString("MainWindow", "NormPos", "1,2,300,400");
    reg.WriteString("MainWindow", "ShowCmd", "1");
    reg.WriteString("MainWindow", "OpenDialog_FileName", "/old.wav");
    reg.Close();
  }
  FakeForm form(owner.get());
  auto storage = MainStorage(form);
  storage->FormShow();
  EXPECT_EQ(restoreEvents, 0);
  EXPECT_EQ(dialog->fileName(), "");
  // Left stays at the form's own 10, since NormPos 1,2,300,400 was ignored.
  EXPECT_EQ(form.placement.left, 10);
  storage->FormCloseQuery(true);
  // The close replaces the old section, so the version now reads 27.
  EXPECT_EQ(Store().ReadString("MainWindow", "FormVersion", ""), "27");
}

// The show command stored and the state it gives; the main window is an MDI frame, so an unknown command
// keeps the default, maximized.
TEST_F(Placement, ShowCommandsGiveStates) {
  struct Case {
    const char* showCmd;
    TWindowState state;
  };
  // Commands 1, 5, 9, 6 and 7 give a normal state, and 3, 0, 4, 8 or no command give maximized.
  const Case cases[] = {{"1", TWindowState::wsNormal},    {"5", TWindowState::wsNormal},
                        {"9", TWindowState::wsNormal},    {"3", TWindowState::wsMaximized},
                        {"0", TWindowState::wsMaximized}, {"4", TWindowState::wsMaximized},
                        {"8", TWindowState::wsMaximized}, {"", TWindowState::wsMaximized},
                        {"6", TWindowState::wsNormal},    {"7", TWindowState::wsNormal}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.showCmd);
    {
      TRegIniFile reg(kKey, false, dir / "registry");
      reg.EraseSection("MainWindow");
      reg.WriteString("MainWindow", "FormVersion", "27");
      // An empty case writes no ShowCmd value at all, not an empty one.
      if (*c.showCmd) reg.WriteString("MainWindow", "ShowCmd", c.showCmd);
      reg.Close();
    }
    FakeForm form(owner.get());
    auto storage = MainStorage(form);
    storage->FormShow();
    EXPECT_EQ(form.state, c.state);
    // Only commands 6 and 7 post an application minimize; the rest post none.
    const bool minimized = std::string(c.showCmd) == "6" || std::string(c.showCmd) == "7";
    EXPECT_EQ(form.minimizePosts, minimized ? 1 : 0);
    EXPECT_EQ(form.stateSets, 0);  // an MDI frame's state is set through the field
  }
}

TEST_F(Placement, AMainWindowSavedMinimizedComesBackNormalWithTheApplicationMinimized) {
  FakeForm form(owner.get());
  {
    auto storage = MainStorage(form);
    storage->FormShow();
    form.appIconic = true;
    storage->FormCloseQuery(true);
  }
  // With the application minimized at close, ShowCmd "2" is stored whatever the form itself
  // showed.
  EXPECT_EQ(Store().ReadString("MainWindow", "ShowCmd", ""), "2");
  FakeForm next(owner.get());
  // Starts maximized so that the return to normal is visible.
  next.state = TWindowState::wsMaximized;
  auto storage = MainStorage(next);
  storage->FormShow();
  EXPECT_EQ(next.state, TWindowState::wsNormal);
  EXPECT_EQ(next.minimizePosts, 1);
  // The restore posts a minimize and returns before the update, so updates stays 0.
  EXPECT_EQ(next.updates, 0);  // returns before the update
}

TEST_F(Placement, PositionNeedsTheSameResolutionAndAProperRectangle) {
  struct Case {
    const char* name;
    std::map<std::string, std::string> values;
    bool applied;
    int left;
  };
  // Cases trace which stored rectangle wins: the name with the current screen size before the
  // plain one, the plain one when the sizes differ, nothing when pixels per inch differ, when
  // right does not pass left, or when width or height would overflow an int (2147483647 minus
  // -2147483648); a word keeps the current edge.
  const Case cases[] = {
      {"same screen", {{"NormPos(1024x768)", "5,6,505,406"}, {"NormPos", "7,8,507,408"}}, true, 5},
      {"other screen size: the plain names", {{"NormPos(800x600)", "5,6,505,406"}, {"NormPos", "7,8,507,408"}}, true, 7},
      {"other pixels per inch", {{"NormPos", "7,8,507,408"}, {"PixelsPerInch", "120"}}, false, 10},
      {"right not beyond left", {{"NormPos", "300,8,300,408"}}, false, 10},
      {"words that are not numbers keep the edges", {{"NormPos", "x,8,507,408"}}, true, 10},
      {"a width past the largest number", {{"NormPos", "-2147483648,8,2147483647,408"}}, false, 10},
      {"a height past the largest number", {{"NormPos", "5,2147483647,505,-2147483648"}}, false, 10},
      {"only min/max positions", {{"MinMaxPos", "1,2,3,4"}}, true, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    {
      TRegIniFile reg(kKey, false, dir / "registry");
      reg.EraseSection("MainWindow");
      reg.WriteString("MainWindow", "FormVersion", "27");
      for (const auto& [n, v] : c.values) reg.WriteString("MainWindow", n, v);
      reg.Close();
    }
    FakeForm form(owner.get());
    form.position = TPosition::poScreenCenter;
    auto storage = MainStorage(form);
    // Position only, so no state is ever set and a restore's effect shows in the position counters
    // alone.
    storage->SetOptions(Opts(TFormPlacement::fpPosition));
    storage->FormShow();
    EXPECT_EQ(form.placementsSet, c.applied ? 2 : 1);  // plus the maximized-position update
    EXPECT_EQ(form.placement.left, c.left);
    // An applied rectangle switches the position to poDesigned; a rejected one leaves
    // poScreenCenter.
    EXPECT_EQ(form.position, c.applied ? TPosition::poDesigned : TPosition::poScreenCenter);
    EXPECT_EQ(form.stateFieldSets + form.stateSets, 0);
  }
}

TEST_F(Placement, AFixedBorderKeepsItsSize) {
  {
    TRegIniFile reg(kKey, false, dir / "registry");
    reg.WriteString("MainWindow", "FormVersion", "27");
    reg.WriteString("MainWindow", "NormPos", "100,100,900,900");
    reg.Close();
  }
  FakeForm form(owner.get());
  // A dialog border cannot be resized, so only the stored origin is used and the current 400 by
  // 300 is kept.
  form.border = TFormBorderStyle::bsDialog;
  auto storage = MainStorage(form);
  storage->FormShow();
  EXPECT_EQ(form.placement.left, 100);
  EXPECT_EQ(form.placement.right, 500);  // 100 + the current width 400
  // 100 plus the current height 300.
  EXPECT_EQ(form.placement.bottom, 400);
}

TEST_F(Placement, AFixedBorderWhoseRightEdgeWouldPassTheLargestNumberStaysWhereItIs) {
  {
    TRegIniFile reg(kKey, false, dir / "registry");
    reg.WriteString("MainWindow", "FormVersion", "27");
    // Left 2147483600 plus the kept width 400 would pass the largest int, so the rectangle is
    // rejected.
    reg.WriteString("MainWindow", "NormPos", "2147483600,100,2147483647,900");
    reg.Close();
  }
  FakeForm form(owner.get());
  form.border = TFormBorderStyle::bsDialog;
  form.position = TPosition::poScreenCenter;
  auto storage = MainStorage(form);
  storage->FormShow();
  EXPECT_EQ(form.placement.left, 10);
  EXPECT_EQ(form.placement.right, 410);
  // A rejected rectangle leaves the centring position untouched.
  EXPECT_EQ(form.position, TPosition::poScreenCenter);
}

TEST_F(Placement, AnEmptyRecentListDeletesItsSubkeyAndARestoreKeepsTheList) {
  FakeForm form(owner.get());
  {
    auto storage = MainStorage(form);
    storage->FormShow();
    list->setItems({"/a.wav"});
    storage->FormCloseQuery(true);
  }
  {
    auto storage = MainStorage(form);
    storage->FormShow();
    // The second close has an empty list, which erases its subkey rather than writing a zero
    // count.
    list->setItems({});
    storage->FormCloseQuery(true);
  }
  platform::Registry reg(dir / "registry");
  EXPECT_FALSE(reg.KeyExists(std::string(kKey) + "\\MainWindow.ListBoxMRUManager_Items"));
  EXPECT_TRUE(reg.KeyExists(std::string(kKey) + "\\MainWindow"));
  // Set before the restore; since no subkey remains, the restore must leave this list as it is.
  list->setItems({"/kept.wav"});
  restoreEvents = 0;
  auto storage = MainStorage(form);
  storage->FormShow();
  EXPECT_EQ(list->items(), QStringList({"/kept.wav"}));
  // The section still exists, so the restore event fires once even though the list loaded nothing.
  EXPECT_EQ(restoreEvents, 1);
}

TEST_F(Placement, HooksFollowActiveAndTheDestroySavesOnlyAShownForm) {
  FakeForm form(owner.get());
  {
    auto storage = MainStorage(form);
    // A storage that never showed its form saves nothing on destroy.
    storage->FormDestroy();  // never shown: nothing
  }
  EXPECT_FALSE(platform::Registry(dir / "registry").KeyExists(std::string(kKey) + "\\MainWindow"));
  {
    auto storage = MainStorage(form);
    // An inactive storage neither restores on show nor saves on close or destroy.
    storage->SetActive(false);
    storage->FormShow();
    EXPECT_FALSE(storage->IsRestored());
    storage->FormCloseQuery(true);
    storage->FormDestroy();
    EXPECT_FALSE(platform::Registry(dir / "registry").KeyExists(std::string(kKey) + "\\MainWindow"));
    // Only the hooks obey the active flag; the direct call writes the section.
    storage->SaveFormPlacement();  // called directly it saves
    EXPECT_EQ(Store().ReadString("MainWindow", "FormVersion", ""), "27");
  }
  {
    auto storage = MainStorage(form);
    storage->FormShow();
    // A refused close leaves the storage unsaved, so the following destroy saves, this time with
    // Visible "1".
    storage->FormCloseQuery(false);  // the form refused to close
    EXPECT_FALSE(storage->IsSaved());
    storage->FormDestroy();
    EXPECT_EQ(Store().ReadString("MainWindow", "Visible", ""), "1");
  }
  {
    // A run-time storage whose hooks were never installed does nothing in them.
    TFormStorage storage(&form, owner.get());
    // No Loaded call, hence no hooks.
    storage.SetUseRegistry(true);
    storage.RegistryStorePath = dir / "registry";
    storage.FormShow();
    EXPECT_FALSE(storage.IsRestored());
  }
}

TEST_F(Placement, AFailingSaveInAHookIsReportedAndTheCloseGoesOn) {
  FakeForm form(owner.get());
  auto storage = MainStorage(form);
  storage->FormShow();
  // A store in a directory that cannot be made.
  storage->RegistryStorePath = "/proc/no/such/dir/registry";
  storage->FormCloseQuery(true);
  // The failure goes to the error reporter exactly once and the close hook does not throw.
  EXPECT_EQ(reported.size(), 1u);
  EXPECT_FALSE(storage->IsSaved());
}

TEST_F(Placement, ActiveControlIsStoredAndFoundAgain) {
  auto* edit = new QObject(owner.get());
  edit->setObjectName("Edit1");
  FakeForm form(owner.get());
  {
    auto storage = MainStorage(form);
    // Active control only: its name is stored but no show command, which the read with default
    // "none" below proves.
    storage->SetOptions(Opts(TFormPlacement::fpActiveControl));
    storage->FormShow();
    form.active = edit;
    storage->FormCloseQuery(true);
  }
  EXPECT_EQ(Store().ReadString("MainWindow", "ActiveControl", ""), "Edit1");
  EXPECT_EQ(Store().ReadString("MainWindow", "ShowCmd", "none"), "none");
  form.active = nullptr;
  auto storage = MainStorage(form);
  storage->SetOptions(Opts(TFormPlacement::fpActiveControl));
  storage->FormShow();
  // The restore finds the control by its stored name "Edit1" among the owner's children.
  EXPECT_EQ(form.active, edit);
}

TEST_F(Placement, StoredValuesLinksAndSections) {
  FakeForm form(owner.get());
  auto storage = MainStorage(form);
  storage->SetStoredValue("Plain", QVariant(QString("hello")));
  storage->SetStoredValue("Secret", QVariant(QString("pw")));
  // Lookup ignores case: "secret" finds "Secret"; a key string makes this value be written
  // scrambled.
  storage->StoredValues().GetValue("secret")->KeyString = "k";
  // Renaming to "SECRET" clashes with "Secret" without regard to case, so it throws and the name
  // stays "Plain".
  EXPECT_THROW(storage->StoredValues().GetValue("Plain")->SetName("SECRET"), platform::Exception);
  EXPECT_EQ(storage->StoredValues().GetValue("Plain")->Name(), "Plain");
  EXPECT_FALSE(storage->GetStoredValue("none").isValid());

  std::vector<std::string> calls;
  TIniLink link1, link2;
  link1.OnSave = [&](TIniLink& l) {
    calls.push_back("save1");
    EXPECT_NE(l.GetIniObject(), nullptr);
  };
  link2.OnSave = [&](TIniLink&) { calls.push_back("save2"); };
  link1.OnLoad = [&](TIniLink&) { calls.push_back("load1"); };
  // Linked in this order, the links are asked to save in the same order at close.
  link1.SetStorage(storage.get());
  link2.SetStorage(storage.get());
  // A link's root section is the storage's section followed by a backslash.
  EXPECT_EQ(link1.GetRootSection(), "MainWindow\\");
  storage->FormShow();
  storage->FormCloseQuery(true);
  EXPECT_EQ(calls, (std::vector<std::string>{"save1", "save2"}));
  EXPECT_EQ(Store().ReadString("MainWindow", "Plain", ""), "hello");
  // The keyed value is stored as XorEncode of the key and the text, not as plain text.
  EXPECT_EQ(Store().ReadString("MainWindow", "Secret", ""), XorEncode("k", "pw"));

  // Unlinked link2 takes no part in the next load, so the last call is load1.
  link2.SetStorage(nullptr);
  storage->SetStoredValue("Plain", QVariant());
  storage->SetStoredValue("Secret", QVariant());
  storage->FormShow();
  EXPECT_EQ(calls.back(), "load1");
  // The show restores both stored values from the section, the keyed one decoded back to "pw".
  EXPECT_EQ(storage->GetStoredValue("Plain"), QVariant(QString("hello")));
  EXPECT_EQ(storage->GetStoredValue("Secret"), QVariant(QString("pw")));

  {
    TRegIniFile reg(kKey, false, dir / "registry");
    reg.WriteString("MainWindow.Other", "x", "1");
    reg.WriteString("MainWindowX", "x", "1");
    reg.WriteString("MainWindow\\Sub", "x", "1");
    reg.Close();
  }
  // Erasing removes the own section and every section named with it plus a dot, but not one that
  // merely starts with the same letters.
  storage->EraseSections();
  platform::Registry reg(dir / "registry");
  EXPECT_FALSE(reg.KeyExists(std::string(kKey) + "\\MainWindow"));
  EXPECT_FALSE(reg.KeyExists(std::string(kKey) + "\\MainWindow.Other"));
  EXPECT_FALSE(reg.KeyExists(std::string(kKey) + "\\MainWindow.ListBoxMRUManager_Items"));
  EXPECT_TRUE(reg.KeyExists(std::string(kKey) + "\\MainWindowX"));
}

TEST_F(Placement, TheStoredListLosesAComponentThatGoes) {
  FakeForm form(owner.get());
  auto storage = MainStorage(form);
  ASSERT_EQ(storage->StoredProps().size(), 2u);
  // Deleting the component drops its entry from the stored list at once.
  delete dialog;
  ASSERT_EQ(storage->StoredProps().size(), 1u);
  EXPECT_EQ(storage->StoredProps()[0].text, "ListBoxMRUManager.Items");
}

TEST_F(Placement, SizeLimitsAndResizePrevention) {
  FakeForm form(owner.get());
  TFormPlacement placement(&form, owner.get());
  placement.Loaded();
  // Setting only the minimum track width pushes 200 by 0; setting it back to 0 pushes 0 by 0.
  placement.MinMaxInfo()->SetMinTrackWidth(200);
  EXPECT_EQ(form.minTrack, QSize(200, 0));
  placement.MinMaxInfo()->SetMinTrackWidth(0);
  EXPECT_EQ(form.minTrack, QSize(0, 0));
  // Preventing resize hides the maximize button and pins both track limits to the current 400 by
  // 300 bounds.
  placement.SetPreventResize(true);
  EXPECT_FALSE(form.maximizeButton);
  EXPECT_EQ(form.minTrack, QSize(400, 300));
  EXPECT_EQ(form.maxTrack, QSize(400, 300));
  placement.SetPreventResize(false);
  EXPECT_TRUE(form.maximizeButton);
  // Without a form the options start empty; with one they default to state and position.
  TFormPlacement orphan(nullptr);
  EXPECT_EQ(orphan.Options(), Opts());
  EXPECT_EQ(placement.Options(), Opts(TFormPlacement::fpState | TFormPlacement::fpPosition));
}

// A storage without a store name takes the application's default names: the registry key with the company
// and, when asked, the application's title; the INI name from the application's own event.
TEST_F(Placement, WithoutAStoreNameTheApplicationsDefaultNamesServe) {
  FakeForm form(owner.get());
  TFormPlacement placement(&form, owner.get());
  // The title and the globals set next are shared by the application, so each is put back before
  // the checks.
  const std::string title = forms::Application().Title();
  forms::Application().SetTitle("RO-ZARU Pro 4.0");
  DefCompanyName = "Rerarezaz";
  RegUseAppTitle = true;
  OnGetDefaultIniName = [] { return std::string("/tmp/own.ini"); };
  placement.SetUseRegistry(true);
  const std::string key = placement.GetIniFileName();
  placement.SetUseRegistry(false);
  const std::string ini = placement.GetIniFileName();
  placement.IniFileName = "Software\\Own";
  const std::string own = placement.GetIniFileName();
  OnGetDefaultIniName = nullptr;
  RegUseAppTitle = false;
  DefCompanyName.clear();
  forms::Application().SetTitle(title);
  // The default key has no leading backslash, unlike kKey.
  EXPECT_EQ(key, "Software\\Rerarezaz\\RO-ZARU Pro 4.0");
  EXPECT_EQ(ini, "/tmp/own.ini");
  EXPECT_EQ(own, "Software\\Own");
}

TEST(IniStores, TheIniFileKeepsOrderQuotesAndSections) {
  TempDir dir;
  const std::string path = dir / "test.ini";
  {
    TIniFile ini(path);
    ini.WriteString("MainWindow", "FormVersion", "27");
    ini.WriteString("MainWindow", "Quoted", "\"x\"");
    ini.WriteInteger("Other", "N", -5);
    ini.WriteBool("Other", "B", true);
    ini.Close();
  }
  // Sections are separated by a blank line, booleans are written as 1, and the quoted value gains
  // an outer pair of quotes.
  EXPECT_EQ(ReadFileText(path), "[MainWindow]\nFormVersion=27\nQuoted=\"\"x\"\"\n\n[Other]\nN=-5\nB=1\n\n");
  TIniFile ini(path);
  // Section and value names are found without regard to case, and the extra quotes come off on
  // reading.
  EXPECT_EQ(ini.ReadString("mainwindow", "formversion", ""), "27");
  EXPECT_EQ(ini.ReadString("MainWindow", "Quoted", ""), "\"x\"");
  EXPECT_EQ(ini.ReadInteger("Other", "N", 0), -5);
  EXPECT_TRUE(ini.ReadBool("Other", "B", false));
  EXPECT_EQ(ini.ReadSections(), (std::vector<std::string>{"MainWindow", "Other"}));
  // After the erase, a read from the section gives the default 7.
  ini.EraseSection("Other");
  EXPECT_EQ(ini.ReadInteger("Other", "N", 7), 7);
}

TEST(IniStores, IntegersReadByConversion) {
  struct Case {
    const char* text;
    int expected;
  };
  // Leading and trailing spaces and a plus sign are accepted; "$" and "0x" mark hexadecimal, so
  // "$1F" is 31 and "0x10" is 16; "$FFFFFFFF" gives -1 as a 32-bit value; an empty text, trailing
  // letters or 2147483648 give the default 9.
  const Case cases[] = {{"27", 27}, {" -3 ", -3}, {"+4", 4}, {"$1F", 31}, {"0x10", 16}, {"", 9},
                        {"12a", 9}, {"2147483648", 9}, {"-2147483648", INT_MIN}, {"$FFFFFFFF", -1}};
  for (const Case& c : cases) EXPECT_EQ(StrToIntDef(c.text, 9), c.expected) << c.text;
}

TEST(IniStores, XorScrambling) {
  EXPECT_EQ(XorEncode("", "AB"), "4142");
  // Each byte is written as two hexadecimal digits after the XOR with the key: 'A' is 41, and 41
  // XOR 01 gives 40.
  EXPECT_EQ(XorEncode("\x01", "AB"), "4043");
  EXPECT_EQ(XorDecode("\x01", "4043"), "AB");
  EXPECT_EQ(XorDecode("", "41zz4"), "A ");  // a bad pair gives a blank; an odd last digit is ignored
  const std::string text = "пароль 123";
  // A round trip restores text of several-byte characters exactly.
  EXPECT_EQ(XorDecode("key", XorEncode("key", text)), text);
}

// A real window on the offscreen platform: its normal rectangle and maximized state survive a save and a
// restore through the hooks.
TEST(QtPlacement, AWindowComesBackWhereItWas) {
  controlstest::EnsureApplication();
  TempDir dir;
  {
    QWidget window;
    window.setObjectName("Window");
    TQtPlacementForm form(&window, false);
    TFormStorage storage(&form, &window);
    storage.SetUseRegistry(true);
    storage.IniFileName = kKey;
    storage.IniSection = "Window";
    storage.RegistryStorePath = dir / "registry";
    storage.Loaded();
    // Geometry set before the show, then moved after FormShow, so the save must see the later
    // rectangle.
    window.setGeometry(70, 80, 320, 240);
    window.show();
    storage.FormShow();
    window.setGeometry(110, 120, 330, 250);
    storage.FormCloseQuery(true);
  }
  // The stored right and bottom edges are origin plus size: 110 plus 330 gives 440, 120 plus 250
  // gives 370.
  EXPECT_EQ(TRegIniFile(kKey, true, dir / "registry").ReadString("Window", "NormPos", ""), "110,120,440,370");
  QWidget window;
  TQtPlacementForm form(&window, false);
  TFormStorage storage(&form, &window);
  storage.SetUseRegistry(true);
  storage.IniFileName = kKey;
  storage.IniSection = "Window";
  storage.RegistryStorePath = dir / "registry";
  storage.Loaded();
  // A geometry that the restore must replace; FormShow runs before the show, as a form's show hook
  // would.
  window.setGeometry(0, 0, 100, 100);
  storage.FormShow();
  window.show();
  EXPECT_EQ(window.geometry(), QRect(110, 120, 330, 250));
  EXPECT_FALSE(window.isMaximized());
}

}  // namespace

namespace {

TEST(IniStores, AStoreThatOnlyReadsMakesNoKey) {
  rztest::TempDir dir;
  {
    controls::TRegIniFile store(kKey, true, dir / "registry");
    EXPECT_EQ(store.ReadString("MainWindow", "FormVersion", "none"), "none");
    EXPECT_TRUE(store.ReadSections().empty());
    // A read-only store answers with defaults and no sections, and a write throws a registry
    // exception.
    EXPECT_THROW(store.WriteString("MainWindow", "x", "1"), platform::ERegistryException);
    store.Close();
  }
  platform::Registry reg(dir / "registry");
  EXPECT_FALSE(reg.KeyExists(kKey));
  {
    // Opening for writing creates the key even though nothing is written.
    controls::TRegIniFile store(kKey, false, dir / "registry");
    store.Close();
  }
  EXPECT_TRUE(reg.KeyExists(kKey));
}

}  // namespace

namespace {

TEST(FormPlacementRoutines, AFormsPlacementInAnIniFileUnderItsClassName) {
  controlstest::EnsureApplication();
  rztest::TempDir dir;
  TSample component;  // the form's class name is the section
  FakeForm form(&component);
  form.placement = TWindowPlacement{0, 3, {-1, -1}, {-4, -4}, 11, 12, 511, 412};
  // The section is the component's class name, TSample, written into the given INI file.
  controls::SaveFormPlacement(form, dir / "forms.ini", false);
  const std::string text = rztest::ReadFileText(dir / "forms.ini");
  // rfind at position 0 checks that the file starts with this section header and its first values.
  EXPECT_EQ(text.rfind("[TSample]\nFlags=0\nShowCmd=3\nPixelsPerInch=96\n", 0), 0u) << text;
  EXPECT_NE(text.find("NormPos(1024x768)=11,12,511,412\nNormPos=11,12,511,412\n"), std::string::npos);

  FakeForm next(&component);
  // A non-main normal form: its state is set through the property, and ShowCmd 3 restores it
  // maximized.
  next.mainForm = false;
  next.style = TFormStyle::fsNormal;
  controls::RestoreFormPlacement(next, dir / "forms.ini", false);
  EXPECT_EQ(next.placement.left, 11);
  EXPECT_EQ(next.placement.bottom, 412);
  EXPECT_EQ(next.state, TWindowState::wsMaximized);
  EXPECT_EQ(next.stateSets, 1);  // a normal form's state goes through the property
}

}  // namespace

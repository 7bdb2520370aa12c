// The application utilities: default names, single values in either store, line-break coding, forms by
// class, the MDI children and a grid's columns saved and restored, unique file names, broadcasts.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QStandardItemModel>
#include <QTableView>
#include <QTimer>

#include "controls/ZxSpeedButton.h"
#include "controls/Zxapputils.h"
#include "platform/forms/Application.h"
#include "platform/forms/ModalResult.h"
#include "tests/controls/OffscreenApplication.h"
#include "tests/controls/UserInput.h"
#include "tests/support/TestSupport.h"

using namespace controls;

namespace {

// Each form class is a distinct Q_OBJECT type so that its meta-object carries its own class name,
// which the MDI save and restore test writes to the ini file and later looks up to create the form
// again.
class TFirstChild : public QWidget {
  Q_OBJECT
};
class TSecondChild : public QWidget {
  Q_OBJECT
};
// Records every broadcast message that reaches this widget, in the order it arrives, so the
// broadcast test can compare the list exactly.
class TListener : public QWidget {
  Q_OBJECT
public:
  std::vector<uint32_t> heard;
  // Only events of the broadcast type are recorded. Every event, recorded or not, still goes on to
  // QWidget::event, so the widget's normal handling is unchanged.
  bool event(QEvent* e) override {
    if (e->type() == TBroadcastEvent::EventType()) heard.push_back(static_cast<TBroadcastEvent*>(e)->Msg);
    return QWidget::event(e);
  }
};

// A TFormClass pairs a meta-object with a factory. Registering these two lets RestoreMDIChildren
// turn the saved class names back into new child forms.
TFormClass FirstClass() { return {&TFirstChild::staticMetaObject, [] { return new TFirstChild; }}; }
TFormClass SecondClass() { return {&TSecondChild::staticMetaObject, [] { return new TSecondChild; }}; }

class AppUtils : public ::testing::Test {
protected:
  void SetUp() override { controlstest::EnsureApplication(); }
};

TEST_F(AppUtils, LineBreaksForIniFiles) {
  // Each of \r\n, \n, \n\r and a lone \r is one break, so this input gives five parts joined by
  // four \n escapes.
  EXPECT_EQ(StrToIniStr("a\r\nb\nc\n\rd\re"), "a\\nb\\nc\\nd\\ne");
  EXPECT_EQ(StrToIniStr("a\n\nb"), "a\\n\\nb");  // two line feeds are two breaks
  EXPECT_EQ(IniStrToStr("a\\nb\\nc"), "a\r\nb\r\nc");
  EXPECT_EQ(IniStrToStr(StrToIniStr("x\r\ny\nz")), "x\r\ny\r\nz");
  // 4096 line feeds double to 8192 characters and are still accepted, while 4097 plain characters
  // throw. The limit therefore applies to the input length, not the output length.
  EXPECT_EQ(StrToIniStr(std::string(4096, '\n')).size(), 8192u);  // no fixed buffer
  EXPECT_THROW(StrToIniStr(std::string(4097, 'a')), platform::Exception);
  try {
    IniStrToStr(std::string(5000, 'a'));
  } catch (const platform::Exception& e) {
    EXPECT_EQ(e.Message(), "Line too long");
  }
}

TEST_F(AppUtils, DefaultNames) {
  QMainWindow form;
  auto* edit = new QWidget(&form);
  edit->setObjectName("Edit1");
  QObject component(&form);
  component.setObjectName("Storage");
  QObject loose;
  loose.setObjectName("Loose");
  // The section is built from the form's class name with a widget's object name appended directly,
  // or joined with a dot for a non-widget child. An object without a parent gives its own name
  // alone.
  EXPECT_EQ(GetDefaultSection(nullptr), "");
  EXPECT_EQ(GetDefaultSection(&form), "QMainWindow");
  EXPECT_EQ(GetDefaultSection(edit), "QMainWindowEdit1");
  EXPECT_EQ(GetDefaultSection(&component), "QMainWindow.Storage");
  EXPECT_EQ(GetDefaultSection(&loose), "Loose");
  // DefCompanyName, RegUseAppTitle, the application title and OnGetDefaultIniName are global. Each
  // one is put back before the test ends so later tests see the defaults.
  DefCompanyName.clear();
  RegUseAppTitle = false;
  EXPECT_EQ(GetDefaultIniRegKey(), "Software\\test_controls_routines");
  DefCompanyName = "Rerarezaz";
  EXPECT_EQ(GetDefaultIniRegKey(), "Software\\Rerarezaz\\test_controls_routines");
  const std::string title = forms::Application().Title();
  forms::Application().SetTitle("RO-ZARU Pro");
  RegUseAppTitle = true;
  EXPECT_EQ(GetDefaultIniRegKey(), "Software\\Rerarezaz\\RO-ZARU Pro");
  forms::Application().SetTitle(title);
  RegUseAppTitle = false;
  DefCompanyName.clear();
  EXPECT_EQ(GetDefaultIniName(), "test_controls_routines.INI");
  // A set OnGetDefaultIniName callback replaces the built-in ini name. GetDefaultIniData then
  // reports that name as the file as well.
  OnGetDefaultIniName = [] { return std::string("/tmp/own.ini"); };
  EXPECT_EQ(GetDefaultIniName(), "/tmp/own.ini");
  std::string file, section;
  GetDefaultIniData(edit, file, section, false);
  EXPECT_EQ(file, "/tmp/own.ini");
  EXPECT_EQ(section, "QMainWindowEdit1");
  OnGetDefaultIniName = nullptr;
  // With the last argument true, GetDefaultIniData gives the registry key in place of the ini file
  // name.
  GetDefaultIniData(edit, file, section, true);
  EXPECT_EQ(file, "Software\\test_controls_routines");
}

// A form that is no QDialog is shown modally too: ShowDialog waits until it closes and is true for OK and
// Yes, whether the result comes from code, from a speed button with a modal result or the close box.
TEST_F(AppUtils, ShowDialogWaitsForAPlainFormAndGivesItsResult) {
  // Each case names how the form is ended, the modal result used, whether that result comes from a
  // click on the speed button, and whether ShowDialog should return true.
  const struct {
    const char* how;
    int result;  // mrNone: the form is closed without one
    bool byButton;
    bool accepted;
  } cases[] = {{"OK", forms::mrOk, false, true},       {"Yes", forms::mrYes, false, true},
               {"No", forms::mrNo, false, false},      {"close box", forms::mrNone, false, false},
               {"OK button", forms::mrOk, true, true}, {"Cancel button", forms::mrCancel, true, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    TZxSpeedButton* button = nullptr;
    // The factory stores the button it makes in a variable captured by reference, so the timer
    // callback can click the button of the form that ShowDialog created.
    const TFormClass formClass{&QWidget::staticMetaObject, [&] {
                                 auto* form = new QWidget;
                                 button = new TZxSpeedButton(form);
                                 button->resize(25, 25);
                                 button->SetModalResult(c.result);
                                 return form;
                               }};
    bool shownModal = false;
    // The zero-delay timer fires only once ShowDialog has started its own event loop. PumpUntil
    // then waits until the form is the active modal widget before it is ended.
    QTimer::singleShot(0, [&] {
      controlstest::PumpUntil([] { return QApplication::activeModalWidget() != nullptr; });
      QWidget* form = QApplication::activeModalWidget();
      shownModal = form != nullptr && form->isVisible();
      // Without a modal form nothing is ended, and shownModal stays false, which the check after
      // ShowDialog reports.
      if (form == nullptr) return;
      if (c.byButton)
        controlstest::Click(button, {5, 5});
      else if (c.result != forms::mrNone)
        SetFormModalResult(form, c.result);
      else
        form->close();
    });
    EXPECT_EQ(ShowDialog(formClass), c.accepted);
    EXPECT_TRUE(shownModal);
  }
}

TEST_F(AppUtils, SingleValuesInAnIniFile) {
  rztest::TempDir dir;
  {
    TIniFile ini(dir / "a.ini");
    // A value that begins and ends with a double quote is written wrapped in one more pair of
    // quotes, and a single-quoted value is wrapped in double quotes, so the outer quotes survive
    // being read back.
    IniWriteString(&ini, "S", "Quoted", "\"text\"");
    IniWriteString(&ini, "S", "Single", "'x'");
    IniWriteString(&ini, "S", "Plain", "plain \"inner\" text");
    IniWriteString(&ini, "S", "Empty", "");
    IniWriteInteger(&ini, "S", "N", -42);
    IniWriteBool(&ini, "T", "B", true);
    IniDeleteKey(&ini, "S", "Plain");
    std::vector<std::string> sections;
    IniReadSections(&ini, sections);
    EXPECT_EQ(sections, (std::vector<std::string>{"S", "T"}));
    // The ini file is closed before its text is read, so the written keys are on disk.
    ini.Close();
  }
  const std::string text = rztest::ReadFileText(dir / "a.ini");
  EXPECT_NE(text.find("Quoted=\"\"text\"\""), std::string::npos) << text;
  EXPECT_NE(text.find("Single=\"'x'\""), std::string::npos) << text;
  EXPECT_EQ(text.find("Plain="), std::string::npos) << text;
  TIniFile ini(dir / "a.ini");
  EXPECT_EQ(IniReadInteger(&ini, "S", "N", 0), -42);
  EXPECT_TRUE(IniReadBool(&ini, "T", "B", false));
  EXPECT_EQ(IniReadString(&ini, "S", "Missing", "def"), "def");
  IniEraseSection(&ini, "T");
  EXPECT_FALSE(IniReadBool(&ini, "T", "B", false));
  // No store: defaults, and writes go nowhere.
  EXPECT_EQ(IniReadString(nullptr, "S", "Quoted", "d"), "d");
  IniWriteString(nullptr, "S", "X", "y");
}

TEST_F(AppUtils, UniqueFileNames) {
  rztest::TempDir dir;
  rztest::WriteFileText(dir / "w_0.wav", "");
  rztest::WriteFileText(dir / "w_1.wav", "");
  // The first index with no existing file is used: w_0 and w_1 exist, so 2 is chosen. A trailing
  // slash on the directory makes no difference.
  EXPECT_EQ(GetUniqueFileNameInDir(dir.path(), "w_%d.wav"), "w_2.wav");
  EXPECT_EQ(GetUniqueFileNameInDir(dir.path() + "/", "w_%03d.wav"), "w_000.wav");
  EXPECT_EQ(GetUniqueFileNameInDir(dir.path(), "100%% %s %d"), "100% %s 0");  // only the integer is filled
}

TEST_F(AppUtils, MdiChildrenSavedAndRestored) {
  RegisterFormClass(FirstClass());
  RegisterFormClass(SecondClass());
  rztest::TempDir dir;
  QWidget notMdi;
  TIniFile ini(dir / "mdi.ini");
  try {
    // Without an MDI area both SaveMDIChildren and RestoreMDIChildren throw EInvalidOperation.
    SaveMDIChildren(&notMdi, ini);
    ADD_FAILURE();
  } catch (const EInvalidOperation& e) {
    EXPECT_EQ(e.Message(), "Cannot create form. No MDI forms are currently active");
  }
  EXPECT_THROW(RestoreMDIChildren(&notMdi, ini), EInvalidOperation);

  QMainWindow frame;
  auto* area = new QMdiArea;
  frame.setCentralWidget(area);
  ini.WriteString("MDI Children", "Stale", "x");
  SaveMDIChildren(&frame, ini);  // no children: the section is erased, nothing written
  EXPECT_EQ(ini.ReadString("MDI Children", "Stale", "gone"), "gone");
  EXPECT_EQ(ini.ReadString("MDI Children", "Count", "none"), "none");

  area->addSubWindow(new TFirstChild)->show();
  area->addSubWindow(new TSecondChild)->show();
  // The second child is made active, and the front child is saved as Item0.
  area->setActiveSubWindow(area->subWindowList().at(1));
  SaveMDIChildren(&frame, ini);
  EXPECT_EQ(ini.ReadInteger("MDI Children", "Count", 0), 2);
  EXPECT_EQ(ini.ReadString("MDI Children", "Item0", ""), "TSecondChild");  // the front one first
  EXPECT_EQ(ini.ReadString("MDI Children", "Item1", ""), "TFirstChild");

  QMainWindow other;
  auto* otherArea = new QMdiArea;
  other.setCentralWidget(otherArea);
  ini.WriteString("MDI Children", "Item2", "TUnknownForm");
  ini.WriteInteger("MDI Children", "Count", 3);
  // Restoring walks the items from the last to the first, so Item1 (TFirstChild) is created before
  // Item0. Item2, whose class is not registered, creates nothing.
  RestoreMDIChildren(&other, ini);  // an unknown class is skipped
  const auto subs = otherArea->subWindowList(QMdiArea::CreationOrder);
  ASSERT_EQ(subs.size(), 2);
  EXPECT_STREQ(subs[0]->widget()->metaObject()->className(), "TFirstChild");  // the last item is made first
  EXPECT_STREQ(subs[1]->widget()->metaObject()->className(), "TSecondChild");
  // A second restore finds forms of both classes already present and only shows them, so the count
  // stays at two.
  RestoreMDIChildren(&other, ini);  // present ones are shown, not made again
  EXPECT_EQ(otherArea->subWindowList().size(), 2);
}

TEST_F(AppUtils, GridColumnWidths) {
  rztest::TempDir dir;
  QWidget form;
  auto* grid = new QTableView(&form);
  grid->setObjectName("Grid1");
  QStandardItemModel model(2, 3);
  grid->setModel(&model);
  grid->setColumnWidth(0, 40);
  grid->setColumnWidth(1, 55);
  grid->setColumnWidth(2, 70);
  TIniFile ini(dir / "grid.ini");
  SaveGridLayout(grid, ini);
  // The grid's section is its default section, the form class QWidget followed by the grid's name,
  // with one ItemN key for each column's width.
  EXPECT_EQ(ini.ReadInteger("QWidgetGrid1", "Item1", 0), 55);
  grid->setColumnWidth(1, 10);
  ini.DeleteKey("QWidgetGrid1", "Item2");
  grid->setColumnWidth(2, 33);
  RestoreGridLayout(grid, ini);
  EXPECT_EQ(grid->columnWidth(1), 55);
  EXPECT_EQ(grid->columnWidth(2), 33);  // a missing value keeps the current width
}

TEST_F(AppUtils, FormsByClassAndBroadcasts) {
  // FindForm gives nullptr while no TListener exists and finds one once a and b are built.
  EXPECT_EQ(FindForm(&TListener::staticMetaObject), nullptr);
  TListener a, b;
  a.setWindowTitle("A");
  b.setWindowTitle("B");
  EXPECT_NE(FindForm(&TListener::staticMetaObject), nullptr);
  const TFormClass listener{&TListener::staticMetaObject, [] { return new TListener; }};
  // FindShowForm returns and shows the existing form whose title matches. For title C none
  // matches, so it makes a new TListener with that title.
  EXPECT_EQ(FindShowForm(listener, "B"), &b);
  EXPECT_TRUE(b.isVisible());
  QWidget* made = FindShowForm(listener, "C");
  EXPECT_NE(made, &a);
  EXPECT_EQ(made->windowTitle(), "C");
  QWidget* ref = nullptr;
  // The first call creates a form and stores it in ref. The second call sees ref set and returns
  // the same form.
  QWidget* inst = InstantiateForm(listener, ref);
  EXPECT_EQ(InstantiateForm(listener, ref), inst);
  // Both top-level listeners a and b receive the message once each. The forms made by the factory
  // have no parent, so they are deleted by hand at the end.
  AppBroadcast(0x1234, 1, 2);
  EXPECT_EQ(a.heard, (std::vector<uint32_t>{0x1234}));
  EXPECT_EQ(b.heard, (std::vector<uint32_t>{0x1234}));
  delete made;
  delete inst;
}

}  // namespace

#include "AppUtilsTest.moc"

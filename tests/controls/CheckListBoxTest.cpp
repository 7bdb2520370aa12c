// The check list box: a check box cycled through its three states by clicks and keys, radio lists keeping
// one item checked, states and flags surviving a re-made window and reordering, the states stored in an INI
// file and in the registry through a form storage, and the form's stream written and read back.
#include <gtest/gtest.h>

#include <QScrollBar>

#include "controls/ZxCheckListBox.h"
#include "tests/controls/OffscreenApplication.h"
#include "tests/controls/UserInput.h"
#include "tests/support/TestSupport.h"

namespace {

using namespace controls;
using controlstest::EnsureApplication;

class CheckListBoxTest : public ::testing::Test {
protected:
  void SetUp() override { EnsureApplication(); }
};

void Fill(TZxCheckListBox& box, int n) {
  for (int i = 0; i < n; ++i) box.Items().Add("Item " + std::to_string(i));
}

TEST_F(CheckListBoxTest, ACheckBoxCyclesThroughItsThreeStates) {
  QWidget form;
  TZxCheckListBox box(&form);
  Fill(box, 3);
  box.SetAllowGrayed(true);
  std::vector<int> changed;
  int clickChecks = 0;
  box.OnStateChange = [&](TZxCheckListBox*, int i) { changed.push_back(i); };
  box.OnClickCheck = [&](TZxCustomListBox*) { ++clickChecks; };
  const forms::TRect r = box.ItemRect(1);
  const QPoint inCheck(r.left + 5, r.top + 3), onText(r.left + 40, r.top + 3);
  std::vector<TCheckBoxState> seen;
  for (int i = 0; i < 4; ++i) {
    controlstest::Click(box.viewport(), inCheck);
    seen.push_back(box.State(1));
  }
  EXPECT_EQ(seen, (std::vector<TCheckBoxState>{cbGrayed, cbChecked, cbUnchecked, cbGrayed}));
  EXPECT_EQ(changed, (std::vector<int>{1, 1, 1, 1}));
  EXPECT_EQ(clickChecks, 4);
  // A click on the text selects without toggling; Space toggles the current item.
  controlstest::Click(box.viewport(), onText);
  EXPECT_EQ(box.State(1), cbGrayed);
  EXPECT_EQ(box.ItemIndex(), 1);
  controlstest::Key(&box, Qt::Key_Space, Qt::NoModifier, " ");
  EXPECT_EQ(box.State(1), cbChecked);
  EXPECT_EQ(box.ItemIndex(), 1);  // the space is swallowed
  // "+" checks every enabled item, "-" unchecks them; a disabled item keeps its state.
  box.SetItemEnabled(2, false);
  controlstest::Key(&box, Qt::Key_Plus, Qt::NoModifier, "+");
  EXPECT_TRUE(box.Checked(0));
  EXPECT_FALSE(box.Checked(2));
  controlstest::Key(&box, Qt::Key_Minus, Qt::NoModifier, "-");
  EXPECT_EQ(box.State(1), cbUnchecked);
  // A disabled item does not toggle.
  const forms::TRect r2 = box.ItemRect(2);
  controlstest::Click(box.viewport(), {r2.left + 5, r2.top + 3});
  EXPECT_EQ(box.State(2), cbUnchecked);
  // The check cell is drawn in its strip: a checked box has black in its middle.
  box.SetState(0, cbChecked);
  const forms::TRect r0 = box.ItemRect(0);
  const QImage image = box.PaintToImage();
  bool black = false;
  for (int y = r0.top; y < r0.bottom; ++y)
    for (int x = r0.left; x < r0.left + box.CheckWidth(); ++x)
      if ((image.pixel(x, y) & 0xFFFFFF) == 0) black = true;
  EXPECT_TRUE(black);
}

// A standard box draws its text itself even with an OnDrawItem handler; painting leaves the sideways scroll
// and extent where they were.
TEST_F(CheckListBoxTest, PaintingAStandardBoxKeepsItsSidewaysScroll) {
  QWidget form;
  TZxCheckListBox box(&form);
  box.resize(80, 120);
  box.SetAutoScroll(true);
  for (int i = 0; i < 5; ++i)
    box.Items().Add("A long item " + std::to_string(i) + " that runs far past the right edge");
  int handlerCalls = 0;
  box.SetOnDrawItem([&](TZxCustomListBox*, QPainter&, int, forms::TRect, TOwnerDrawState) { ++handlerCalls; });
  form.show();
  const int extent = box.HorizontalExtent();
  ASSERT_GT(extent, box.viewport()->width());
  box.horizontalScrollBar()->setValue(40);
  for (int paint = 0; paint < 2; ++paint) {
    box.PaintToImage();
    EXPECT_EQ(box.horizontalScrollBar()->value(), 40);
    EXPECT_EQ(box.HorizontalExtent(), extent);
  }
  EXPECT_EQ(handlerCalls, 0);
  // The handler is still the box's after the paints: detaching it now resets the extent's scroll.
  EXPECT_TRUE(bool(box.OnDrawItem()));
}

TEST_F(CheckListBoxTest, ARadioListKeepsOneItemChecked) {
  TZxCheckListBox box;
  Fill(box, 5);
  box.SetAllowGrayed(true);
  box.SetCheckKind(ckRadioButtons);
  EXPECT_FALSE(box.AllowGrayed());
  EXPECT_EQ(box.CheckedIndex(), 0);  // all unchecked: item 0
  box.SetChecked(3, true);
  EXPECT_EQ(box.CheckedIndex(), 3);
  EXPECT_FALSE(box.Checked(0));
  box.SetChecked(3, false);  // refused
  EXPECT_TRUE(box.Checked(3));
  box.ToggleClickCheck(3);
  EXPECT_TRUE(box.Checked(3));
  box.ToggleClickCheck(1);
  EXPECT_EQ(box.CheckedIndex(), 1);
  box.SetState(2, cbGrayed);  // reads unchecked in a radio list
  EXPECT_EQ(box.State(2), cbUnchecked);
  box.SetCheckedIndex(-4);
  EXPECT_EQ(box.CheckedIndex(), 0);
}

TEST_F(CheckListBoxTest, StatesAndFlagsTravelWithTheItems) {
  TZxCheckListBox box;
  for (const char* s : {"delta", "alpha", "charlie", "bravo"}) box.Items().AddObject(s, 7);
  box.SetState(0, cbGrayed);
  box.SetState(2, cbChecked);
  box.SetItemEnabled(3, false);
  // A re-made window keeps every state and flag in item order.
  box.SetSorted(true);
  box.SetSorted(false);
  EXPECT_EQ(box.Items().Get(0), "alpha");
  const char* order[] = {"alpha", "bravo", "charlie", "delta"};
  const TCheckBoxState states[] = {cbUnchecked, cbUnchecked, cbChecked, cbGrayed};
  const bool enabled[] = {true, false, true, true};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(box.Items().Get(i), order[i]);
    EXPECT_EQ(box.State(i), states[i]) << i;
    EXPECT_EQ(box.ItemEnabled(i), enabled[i]) << i;
    EXPECT_EQ(box.Items().GetObject(i), 7);
  }
  box.Items().Exchange(1, 3);  // bravo and delta
  EXPECT_EQ(box.State(1), cbGrayed);
  EXPECT_FALSE(box.ItemEnabled(3));
  box.Items().Move(3, 0);
  EXPECT_FALSE(box.ItemEnabled(0));
  EXPECT_EQ(box.Items().Get(0), "bravo");
  // Items taken from another check list box bring their states.
  TZxCheckListBox copy;
  copy.SetItems(box.Items());
  EXPECT_EQ(copy.State(2), cbGrayed);
  EXPECT_FALSE(copy.ItemEnabled(0));
  EXPECT_THROW(box.State(9), forms::EListError);
}

TEST_F(CheckListBoxTest, StatesStoredInAnIniFileAndInTheRegistry) {
  rztest::TempDir dir;
  QWidget form;
  form.setObjectName("Form");
  TZxCheckListBox box(&form);
  box.setObjectName("Choices");
  Fill(box, 4);
  box.SetAllowGrayed(true);
  box.SetState(1, cbChecked);
  box.SetState(3, cbGrayed);
  {
    TIniFile ini(dir / "states.ini");
    box.SaveStates(ini);
    ini.Close();
  }
  const std::string text = rztest::ReadFileText(dir / "states.ini");
  EXPECT_NE(text.find("[QWidgetChoices]"), std::string::npos) << text;
  EXPECT_NE(text.find("Count=4"), std::string::npos);
  EXPECT_NE(text.find("Item3=2"), std::string::npos);
  // A store of 10 items restores only the 4 the box has; a value outside the states reads unchecked.
  {
    TIniFile ini(dir / "ten.ini");
    ini.WriteInteger(box.DefaultSection(), "Count", 10);
    for (int i = 0; i < 10; ++i) ini.WriteInteger(box.DefaultSection(), "Item" + std::to_string(i), i == 2 ? 7 : 1);
    ini.Close();
  }
  TIniFile ten(dir / "ten.ini");
  box.RestoreStates(ten);
  EXPECT_EQ(box.State(0), cbChecked);
  EXPECT_EQ(box.State(2), cbUnchecked);
  EXPECT_EQ(box.State(3), cbChecked);
  // The registry through a form storage: saved under the storage's section.
  TIniFile back(dir / "states.ini");
  box.RestoreStates(back);
  EXPECT_EQ(box.State(3), cbGrayed);
  {
    TRegIniFile reg("Software\\Rerarezaz\\Test", false, dir / "registry");
    box.SaveStatesReg(reg);
    reg.Close();
  }
  box.SetState(3, cbUnchecked);
  TRegIniFile reg("Software\\Rerarezaz\\Test", true, dir / "registry");
  box.RestoreStatesReg(reg);
  EXPECT_EQ(box.State(3), cbGrayed);
  EXPECT_EQ(box.State(1), cbChecked);
}

TEST_F(CheckListBoxTest, TheFormStreamRoundTripsAndRefusesDamage) {
  TZxCheckListBox box;
  Fill(box, 3);
  box.SetAllowGrayed(true);
  box.SetState(0, cbGrayed);
  box.SetItemEnabled(2, false);
  TFormStream stream;
  box.WriteForm(stream, nullptr);
  TZxCheckListBox read;
  int stateEvents = 0;
  read.OnStateChange = [&](TZxCheckListBox*, int) { ++stateEvents; };
  TFormStream in{stream.bytes};
  read.ReadForm(in);
  ASSERT_EQ(read.Items().Count(), 3);
  EXPECT_EQ(read.State(0), cbGrayed);
  EXPECT_FALSE(read.ItemEnabled(2));
  EXPECT_EQ(read.Items().Get(1), "Item 1");
  EXPECT_EQ(stateEvents, 0);  // no state events while the form is read
  // Against an equal ancestor only the version is left out and nothing else written.
  TFormStream again;
  read.WriteForm(again, &box);
  EXPECT_TRUE(again.bytes.empty());
  read.SetState(1, cbChecked);
  read.WriteForm(again, &box);
  EXPECT_FALSE(again.bytes.empty());
  // Every truncation is refused, the box unchanged.
  TFormStream versionOnly;
  versionOnly.WriteString("InternalVersion");
  versionOnly.WriteInteger(202);
  for (size_t cut = 1; cut < stream.bytes.size(); ++cut) {
    if (cut == versionOnly.bytes.size()) continue;  // a whole form of the version alone
    TFormStream part{std::vector<uint8_t>(stream.bytes.begin(), stream.bytes.begin() + std::ptrdiff_t(cut))};
    EXPECT_THROW(read.ReadForm(part), forms::EReadError) << cut;
    EXPECT_EQ(read.Items().Count(), 3);
  }
  // A string whose length runs past the stream.
  TFormStream forged;
  forged.WriteString("Strings");
  forged.WriteListBegin();
  forged.bytes.insert(forged.bytes.end(), {TFormStream::vaString, 0xFF, 0xFF, 0xFF, 0x7F, 'a'});
  forged.position = 0;
  EXPECT_THROW(read.ReadForm(forged), forms::EReadError);
  // A stream of version 0 (no version) holds two Booleans per item and no state.
  TFormStream old;
  old.WriteString("Strings");
  old.WriteListBegin();
  old.WriteString("one");
  old.WriteBoolean(true);
  old.WriteBoolean(false);
  old.WriteString("two");
  old.WriteBoolean(false);
  old.WriteBoolean(true);
  old.WriteListEnd();
  read.ReadForm(old);
  ASSERT_EQ(read.Items().Count(), 2);
  EXPECT_EQ(read.State(0), cbChecked);
  EXPECT_FALSE(read.ItemEnabled(0));
  EXPECT_EQ(read.State(1), cbUnchecked);
  // A radio list read from a form whose items are all unchecked checks item 0.
  TZxCheckListBox radio;
  radio.SetCheckKind(ckRadioButtons);
  TFormStream plain;
  plain.WriteString("Strings");
  plain.WriteListBegin();
  for (const char* s : {"a", "b"}) {
    plain.WriteString(s);
    plain.WriteInteger(0);
    plain.WriteBoolean(true);
  }
  plain.WriteListEnd();
  TFormStream versioned;
  versioned.WriteString("InternalVersion");
  versioned.WriteInteger(202);
  versioned.bytes.insert(versioned.bytes.end(), plain.bytes.begin(), plain.bytes.end());
  radio.ReadForm(versioned);
  EXPECT_EQ(radio.CheckedIndex(), 0);
}

}  // namespace

// The owner-drawn list box and the text list box: the item view and its errors, columns, the sideways
// extent kept at the widest item, positions, the grey selection, and the user's clicks and keys.
#include <gtest/gtest.h>

#include <QFontMetrics>

#include "controls/ZxListBox.h"
#include "controls/ZxTimer.h"
#include "platform/forms/Graphics.h"
#include "tests/controls/OffscreenApplication.h"
#include "tests/controls/UserInput.h"

namespace {

using namespace controls;
using controlstest::EnsureApplication;

class ListBoxTest : public ::testing::Test {
protected:
  void SetUp() override { EnsureApplication(); }
};

class TPlainListBox : public TZxCustomListBox {
public:
  explicit TPlainListBox(QWidget* parent = nullptr) : TZxCustomListBox(parent) { Init(); }
};

TEST_F(ListBoxTest, TheItemViewAndItsErrors) {
  TPlainListBox box;
  EXPECT_EQ(box.width(), 121);
  EXPECT_EQ(box.height(), 97);
  TStrings& items = box.Items();
  items.Add("beta");
  items.AddObject("alpha", 42);
  items.Insert(0, "zero");
  EXPECT_EQ(items.Count(), 3);
  EXPECT_EQ(items.Get(0), "zero");
  EXPECT_EQ(items.GetObject(2), 42);
  EXPECT_THROW(items.Get(3), forms::EListError);
  try {
    items.Get(7);
  } catch (const forms::EListError& e) {
    EXPECT_EQ(e.Message(), "List index out of bounds (7)");
  }
  EXPECT_THROW(items.Insert(9, "x"), EOutOfResources);
  EXPECT_THROW(box.Selected(5), forms::EListError);
  items.Exchange(0, 2);
  EXPECT_EQ(items.Get(0), "alpha");
  EXPECT_EQ(items.GetObject(0), 42);
  items.Move(0, 2);
  EXPECT_EQ(items.Get(2), "alpha");
  EXPECT_EQ(items.GetObject(2), 42);
  // Sorted: the window is made again and the items come back in order, objects with them.
  box.SetSorted(true);
  EXPECT_EQ(items.Get(0), "alpha");
  EXPECT_EQ(items.GetObject(0), 42);
  EXPECT_EQ(items.Get(2), "zero");
  EXPECT_EQ(items.Add("gamma"), 2);
  // Ranges: a negative tab width is 0, an item height of 0 is ignored.
  box.SetTabWidth(-5);
  EXPECT_EQ(box.TabWidth(), 0);
  box.SetItemHeight(0);
  EXPECT_EQ(box.ItemHeight(), 16);
  box.Clear();
  EXPECT_EQ(items.Count(), 0);
}

TEST_F(ListBoxTest, ColumnsShareTheWidth) {
  TPlainListBox box;
  box.SetColumns(3);
  EXPECT_EQ(box.ColumnWidth(), (121 + 3 - 3) / 3);
  EXPECT_EQ(box.ColumnWidth(), 40);
  box.resize(200, 97);
  EXPECT_EQ(box.ColumnWidth(), (200 + 3 - 3) / 3);
  box.SetColumns(2);
  EXPECT_EQ(box.ColumnWidth(), (200 + 2 - 3) / 2);
  // With columns the sideways extent is not touched.
  box.SetAutoScroll(true);
  box.Items().Add("a very very long item that is wide");
  EXPECT_EQ(box.HorizontalExtent(), 0);
}

TEST_F(ListBoxTest, TheExtentFollowsTheWidestItem) {
  TPlainListBox box;
  box.SetAutoScroll(true);
  const QFontMetrics fm(box.font());
  auto width = [&](const char* s) { return fm.horizontalAdvance(QString(s) + "x"); };
  box.Items().Add("short");
  box.Items().Add("the widest item of all");
  box.Items().Add("medium item");
  EXPECT_EQ(box.HorizontalExtent(), width("the widest item of all"));
  box.Items().Delete(2);  // narrower: unchanged
  EXPECT_EQ(box.HorizontalExtent(), width("the widest item of all"));
  box.Items().Delete(1);  // the widest: recomputed
  EXPECT_EQ(box.HorizontalExtent(), width("short"));
  // A width event of an owner-drawn box counts when drawing is owned too.
  box.SetStyle(lbOwnerDrawFixed);
  box.SetOnGetItemWidth([](TZxCustomListBox*, int, int& w) { w = 333; });
  EXPECT_EQ(box.HorizontalExtent(), width("short"));
  box.SetOnDrawItem([](TZxCustomListBox*, QPainter&, int, const forms::TRect&, TOwnerDrawState) {});
  EXPECT_EQ(box.HorizontalExtent(), 333);
  box.SetAutoScroll(false);
  EXPECT_EQ(box.HorizontalExtent(), 0);
  // The text list box always keeps it, by the plain text width.
  TTextListBox text;
  text.Items().Add("abc");
  EXPECT_EQ(text.HorizontalExtent(), width("abc"));
  text.Items().Clear();
  EXPECT_EQ(text.HorizontalExtent(), 0);
}

TEST_F(ListBoxTest, PositionsBelowTheLastItem) {
  TPlainListBox box;
  box.SetStyle(lbOwnerDrawFixed);
  for (const char* s : {"a", "b", "c"}) box.Items().Add(s);
  const forms::TRect last = box.ItemRect(2);
  EXPECT_EQ(last.top, 32);
  EXPECT_EQ(box.ItemRect(3).top, 48);
  EXPECT_EQ(box.ItemRect(4), forms::TRect{});
  EXPECT_EQ(box.ItemAtPos({5, 20}, true), 1);
  EXPECT_EQ(box.ItemAtPos({5, 60}, true), -1);
  EXPECT_EQ(box.ItemAtPos({5, 60}, false), 3);
  EXPECT_EQ(box.ItemAtPos({-5, 5}, false), -1);
}

TEST_F(ListBoxTest, ClicksAndKeysSelectAndAGreySelectionShowsUnfocused) {
  QWidget form;
  TPlainListBox box(&form);
  box.SetStyle(lbOwnerDrawFixed);
  box.SetMultiSelect(true);
  box.SetGraySelection(true);
  for (const char* s : {"a", "b", "c", "d"}) box.Items().Add(s);
  int changes = 0, clicks = 0;
  box.OnChange = [&](TZxCustomListBox*) { ++changes; };
  box.OnClick = [&](TZxCustomListBox*) { ++clicks; };
  form.show();
  QWidget* v = box.viewport();
  controlstest::Click(v, {5, 4});
  controlstest::Click(v, {5, 36}, Qt::LeftButton, Qt::ShiftModifier);
  EXPECT_EQ(box.SelCount(), 3);
  controlstest::Click(v, {5, 20}, Qt::LeftButton, Qt::ControlModifier);
  EXPECT_EQ(box.SelCount(), 2);
  EXPECT_FALSE(box.Selected(1));
  EXPECT_EQ(changes, 3);
  EXPECT_EQ(clicks, 3);
  controlstest::Key(&box, Qt::Key_Down, Qt::ShiftModifier);
  EXPECT_EQ(box.ItemIndex(), 2);
  EXPECT_EQ(box.SelCount(), 2);  // the range from the anchor (1) to 2, the rest cleared
  // Unfocused, the selected items show in the face colour; focused, in the highlight.
  box.clearFocus();
  QImage image = box.PaintToImage();
  EXPECT_EQ(image.pixel(60, 40) & 0xFFFFFF, 0xC0C0C0u);
  box.SetGraySelection(false);
  image = box.PaintToImage();
  EXPECT_EQ(image.pixel(60, 40) & 0xFFFFFF, forms::ColorToQRgb(forms::clHighlight) & 0xFFFFFF);
  // Single selection: setting Selected false clears only the current item.
  box.SetMultiSelect(false);
  box.SetItemIndex(1);
  box.SetSelected(2, false);
  EXPECT_EQ(box.ItemIndex(), 1);
  box.SetSelected(1, false);
  EXPECT_EQ(box.ItemIndex(), -1);
}

}  // namespace

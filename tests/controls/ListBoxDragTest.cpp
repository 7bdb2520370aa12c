// Dragging from the list box: an automatic drag starts once the mouse has moved the platform's threshold,
// a press on a selected item of a multiple selection drags that selection unchanged, Shift or Ctrl select
// instead of dragging, a drop lands on a list box that takes it, and a drag that no one takes (or Escape)
// is cancelled, the box then taking the press at the mouse's place as its own.
#include <gtest/gtest.h>

#include <QApplication>

#include "controls/ZxListBox.h"
#include "tests/controls/OffscreenApplication.h"
#include "tests/controls/UserInput.h"

namespace {

using namespace controls;
using controlstest::EnsureApplication;

class TBox : public TZxCustomListBox {
public:
  explicit TBox(QWidget* parent = nullptr) : TZxCustomListBox(parent) { Init(); }
};

struct Log {
  int starts = 0;
  std::vector<QWidget*> ends;  // the target of each end
  std::vector<forms::TDragState> over;
  std::vector<std::pair<QWidget*, int>> drops;  // source and the item dropped on
};

// A form with a source box at the left and a target box at the right, shown so that the mouse finds them.
class ListBoxDragTest : public ::testing::Test {
protected:
  void SetUp() override {
    EnsureApplication();
    form = std::make_unique<QWidget>();
    form->resize(400, 200);
    source = new TBox(form.get());
    source->setGeometry(10, 10, 150, 150);
    target = new TBox(form.get());
    target->setGeometry(220, 10, 150, 150);
    for (int i = 0; i < 5; ++i) {
      source->Items().Add("Item " + std::to_string(i));
      target->Items().Add("Other " + std::to_string(i));
    }
    source->SetDragMode(forms::dmAutomatic);
    source->OnStartDrag = [this](TZxCustomListBox*) { ++log.starts; };
    source->OnEndDrag = [this](TZxCustomListBox*, QWidget* t, int, int) { log.ends.push_back(t); };
    target->OnDragOver = [this](TZxCustomListBox*, QWidget*, int, int, forms::TDragState state, bool& accept) {
      log.over.push_back(state);
      accept = takes;
    };
    target->OnDragDrop = [this](TZxCustomListBox* box, QWidget* from, int x, int y) {
      log.drops.emplace_back(from, box->ItemAtPos({x, y}, true));
    };
    form->show();
    QApplication::processEvents();
  }
  QPoint ItemPoint(TBox* box, int index) {
    const forms::TRect r = box->ItemRect(index);
    return {r.left + 10, (r.top + r.bottom) / 2};
  }
  // A point of the source's viewport over the target's item.
  QPoint OverTarget(int index) {
    return source->viewport()->mapFromGlobal(target->viewport()->mapToGlobal(ItemPoint(target, index)));
  }
  std::vector<int> SelectedOf(TBox* box) {
    std::vector<int> s;
    for (int i = 0; i < box->Items().Count(); ++i)
      if (box->Selected(i)) s.push_back(i);
    return s;
  }
  std::unique_ptr<QWidget> form;
  TBox* source = nullptr;
  TBox* target = nullptr;
  Log log;
  bool takes = true;
};

TEST_F(ListBoxDragTest, TheFoundTargetIsTheBoxUnderTheMouse) {
  QWidget* widget = nullptr;
  EXPECT_EQ(forms::FindDragTarget(target->viewport()->mapToGlobal(QPoint(5, 5)), &widget), target);
  EXPECT_EQ(widget, target);
  EXPECT_EQ(forms::FindDragTarget(form->mapToGlobal(QPoint(190, 100)), &widget), nullptr);
}

TEST_F(ListBoxDragTest, AMultipleSelectionIsDraggedWholeOntoABoxThatTakesIt) {
  source->SetMultiSelect(true);
  auto* vp = source->viewport();
  controlstest::Click(vp, ItemPoint(source, 1));
  controlstest::Click(vp, ItemPoint(source, 3), Qt::LeftButton, Qt::ControlModifier);
  ASSERT_EQ(SelectedOf(source), (std::vector<int>{1, 3}));
  const QPoint press = ItemPoint(source, 3);
  controlstest::Press(vp, press);
  EXPECT_EQ(SelectedOf(source), (std::vector<int>{1, 3}));  // the press kept the selection
  // Within the threshold nothing starts.
  const int threshold = QApplication::startDragDistance();
  controlstest::MoveTo(vp, press + QPoint(threshold - 1, 0));
  EXPECT_EQ(log.starts, 0);
  EXPECT_FALSE(source->Dragging());
  controlstest::MoveTo(vp, press + QPoint(threshold, 0));
  EXPECT_EQ(log.starts, 1);
  EXPECT_TRUE(source->Dragging());
  controlstest::MoveTo(vp, OverTarget(2));
  controlstest::MoveTo(vp, OverTarget(3));
  ASSERT_GE(log.over.size(), 2u);
  EXPECT_EQ(log.over[0], forms::dsDragEnter);
  EXPECT_EQ(log.over[1], forms::dsDragMove);
  controlstest::Release(vp, OverTarget(4));
  ASSERT_EQ(log.drops.size(), 1u);
  EXPECT_EQ(log.drops[0].first, source);
  EXPECT_EQ(log.drops[0].second, 4);
  ASSERT_EQ(log.ends.size(), 1u);
  EXPECT_EQ(log.ends[0], target);
  EXPECT_FALSE(source->Dragging());
  EXPECT_EQ(SelectedOf(source), (std::vector<int>{1, 3}));
}

TEST_F(ListBoxDragTest, ShiftOrCtrlInAMultipleSelectionSelectsInsteadOfDragging) {
  source->SetMultiSelect(true);
  auto* vp = source->viewport();
  controlstest::Click(vp, ItemPoint(source, 0));
  controlstest::Press(vp, ItemPoint(source, 2), Qt::LeftButton, Qt::ShiftModifier);
  controlstest::MoveTo(vp, OverTarget(1));
  controlstest::Release(vp, OverTarget(1));
  EXPECT_EQ(log.starts, 0);
  EXPECT_TRUE(log.drops.empty());
  EXPECT_EQ(SelectedOf(source), (std::vector<int>{0, 1, 2}));
}

TEST_F(ListBoxDragTest, ADropNoOneTakesIsCancelledAndThePressGoesToTheBox) {
  auto* vp = source->viewport();
  // A single-selection box selects what it is pressed on, then drags it.
  controlstest::Press(vp, ItemPoint(source, 1));
  EXPECT_EQ(source->ItemIndex(), 1);
  controlstest::MoveTo(vp, OverTarget(0));
  takes = false;
  // Back over the source's own item 4, which takes no drop: cancelled there.
  controlstest::MoveTo(vp, ItemPoint(source, 4));
  controlstest::Release(vp, ItemPoint(source, 4));
  EXPECT_EQ(log.starts, 1);
  EXPECT_TRUE(log.drops.empty());
  ASSERT_EQ(log.ends.size(), 1u);
  EXPECT_EQ(log.ends[0], nullptr);
  EXPECT_EQ(source->ItemIndex(), 4);
  // Refused by the target: cancelled too.
  controlstest::Press(vp, ItemPoint(source, 2));
  controlstest::MoveTo(vp, OverTarget(0));
  controlstest::Release(vp, OverTarget(0));
  EXPECT_TRUE(log.drops.empty());
  ASSERT_EQ(log.ends.size(), 2u);
  EXPECT_EQ(log.ends[1], nullptr);
}

TEST_F(ListBoxDragTest, EscapeCancelsAndAManualBoxNeverDrags) {
  auto* vp = source->viewport();
  controlstest::Press(vp, ItemPoint(source, 1));
  controlstest::MoveTo(vp, OverTarget(0));
  ASSERT_TRUE(source->Dragging());
  controlstest::Key(source, Qt::Key_Escape);
  EXPECT_FALSE(source->Dragging());
  ASSERT_EQ(log.ends.size(), 1u);
  EXPECT_EQ(log.ends[0], nullptr);
  controlstest::Release(vp, OverTarget(0));
  EXPECT_TRUE(log.drops.empty());

  source->SetDragMode(forms::dmManual);
  controlstest::Press(vp, ItemPoint(source, 2));
  controlstest::MoveTo(vp, OverTarget(0));
  controlstest::Release(vp, OverTarget(0));
  EXPECT_EQ(log.starts, 1);
  EXPECT_EQ(source->ItemIndex(), 2);
  // By code: a drag begun at once is under way without a move.
  source->BeginDrag(true);
  EXPECT_TRUE(source->Dragging());
  source->EndDrag(false);
  EXPECT_FALSE(source->Dragging());
  EXPECT_EQ(log.starts, 2);
}

}  // namespace

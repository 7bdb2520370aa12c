/*
 * Implements string lists and a painted list box. TStrings builds Exchange, Move, Put and Assign
 * on virtual Get, Insert, Delete and object slots. TStringList keeps text and object pairs in a
 * vector. TZxListBoxStrings forwards each operation to the box's Lb* item calls. TZxCustomListBox
 * keeps its items in items_store_ (text, data, selected flag) and paints them on the viewport in
 * rows or in columns. It widens a horizontal extent to the widest item, moves caret and selection
 * from the mouse and keys, and hands drags to drag_. Structural property changes call RecreateWnd:
 * DestroyWnd snapshots the items into saveItems_ and CreateWnd restores them through
 * items_->Assign. Init has to run after construction to create items_.
 */
#include "controls/ZxListBox.h"

#include <QCursor>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>
#include <cmath>

#include "controls/ZxTimer.h"
#include "platform/forms/Graphics.h"
#include "platform/forms/Guard.h"

namespace controls {

using forms::TColor;
using forms::TRect;

// The message carries the offending index.
void ListIndexError(int index) {
  throw forms::EListError("List index out of bounds (" + std::to_string(index) + ")");
}

// --- string lists --------------------------------------------------------------------------------------

void TStrings::Exchange(int index1, int index2) {
  // Index1's text and object are saved before Put overwrites them; index2 then receives the saved
  // copies.
  const intptr_t object = GetObject(index1);
  const std::string text = Get(index1);
  Put(index1, Get(index2));
  PutObject(index1, GetObject(index2));
  Put(index2, text);
  PutObject(index2, object);
}

// newIndex is taken after the removal. For example, with A B C, Move(0, 2) leaves B C, then
// inserts A at 2, giving B C A. Insert leaves the object at 0, so it is put back afterwards.
void TStrings::Move(int curIndex, int newIndex) {
  if (curIndex == newIndex) return;
  const std::string text = Get(curIndex);
  const intptr_t object = GetObject(curIndex);
  Delete(curIndex);
  Insert(newIndex, text);
  PutObject(newIndex, object);
}

int TStrings::AddObject(const std::string& s, intptr_t object) {
  const int index = Add(s);
  // Add stores object 0, so the object is set afterwards.
  PutObject(index, object);
  return index;
}

// The default replaces the line by deleting and reinserting it, keeping its object.
void TStrings::Put(int index, const std::string& s) {
  const intptr_t object = GetObject(index);
  Delete(index);
  Insert(index, s);
  PutObject(index, object);
}

void TStrings::Assign(const TStrings& source) {
  if (&source == this) return;
  BeginUpdate();
  // EndUpdate runs even when Clear or AddObject throws, so updates are not left switched off.
  struct End {
    TStrings& s;
    ~End() { s.EndUpdate(); }
  } end{*this};
  Clear();
  for (int i = 0; i < source.GetCount(); ++i) AddObject(source.Get(i), source.GetObject(i));
}

void TStrings::BeginUpdate() {
  // Calls nest: only the first BeginUpdate and the matching last EndUpdate change the update
  // state, and an EndUpdate without a BeginUpdate does nothing.
  if (updateCount_++ == 0) SetUpdateState(true);
}

void TStrings::EndUpdate() {
  if (updateCount_ > 0 && --updateCount_ == 0) SetUpdateState(false);
}

int TStrings::IndexOf(const std::string& s) const {
  // The comparison ignores case and the first match wins, e.g. "abc" finds "ABC"; no match gives
  // -1.
  for (int i = 0; i < GetCount(); ++i)
    if (QString::fromStdString(Get(i)).compare(QString::fromStdString(s), Qt::CaseInsensitive) == 0) return i;
  return -1;
}

std::string TStringList::Get(int index) const {
  if (index < 0 || index >= GetCount()) ListIndexError(index);
  return items_[size_t(index)].first;
}
intptr_t TStringList::GetObject(int index) const {
  if (index < 0 || index >= GetCount()) ListIndexError(index);
  return items_[size_t(index)].second;
}
void TStringList::PutObject(int index, intptr_t object) {
  if (index < 0 || index >= GetCount()) ListIndexError(index);
  items_[size_t(index)].second = object;
}
int TStringList::Add(const std::string& s) {
  items_.emplace_back(s, 0);
  return GetCount() - 1;
}
void TStringList::Insert(int index, const std::string& s) {
  // count itself is allowed here, which appends.
  if (index < 0 || index > GetCount()) ListIndexError(index);
  items_.insert(items_.begin() + index, {s, 0});
}
void TStringList::Delete(int index) {
  if (index < 0 || index >= GetCount()) ListIndexError(index);
  items_.erase(items_.begin() + index);
}

std::string TZxListBoxStrings::Get(int index) const {
  std::string text;
  if (!box_->LbGetText(index, text)) ListIndexError(index);
  return text;
}
int TZxListBoxStrings::GetCount() const { return box_->LbGetCount(); }
intptr_t TZxListBoxStrings::GetObject(int index) const {
  // LbGetItemData gives -1 for an index out of range, which becomes EListError here.
  const intptr_t data = box_->GetItemData(index);
  if (data == -1) ListIndexError(index);
  return data;
}
// An index out of range is ignored.
void TZxListBoxStrings::PutObject(int index, intptr_t object) { box_->SetItemData(index, object); }
int TZxListBoxStrings::Add(const std::string& s) {
  const int index = box_->LbAddString(s);
  if (index < 0) throw EOutOfResources("Unable to insert a line");
  return index;
}
void TZxListBoxStrings::Insert(int index, const std::string& s) {
  // LbInsertString gives -1 for an index out of range other than -1 itself.
  if (box_->LbInsertString(index, s) < 0) throw EOutOfResources("Unable to insert a line");
}
// An index out of range is ignored.
void TZxListBoxStrings::Delete(int index) { box_->DeleteString(index); }
void TZxListBoxStrings::Clear() { box_->ResetContent(); }
void TZxListBoxStrings::SetUpdateState(bool updating) {
  // Painting is held off during Begin/EndUpdate, and the viewport is repainted once at the end.
  box_->setUpdatesEnabled(!updating);
  if (!updating) box_->viewport()->update();
}

// --- the list box --------------------------------------------------------------------------------------

TZxCustomListBox::TZxCustomListBox(QWidget* parent) : QAbstractScrollArea(parent) {
  resize(121, 97);
  setFocusPolicy(Qt::StrongFocus);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
  // The drag helper's callbacks are forwarded to the box's drag events.
  drag_.OnStartDrag = [this] {
    if (OnStartDrag) OnStartDrag(this);
  };
  // A drag that never starts still acts as a click (see DragCanceled).
  drag_.OnDragCanceled = [this](QPoint globalPos) { DragCanceled(globalPos); };
  drag_.OnEndDrag = [this](QWidget* target, QPoint pos) {
    if (OnEndDrag) OnEndDrag(this, target, pos.x(), pos.y());
  };
}

TZxCustomListBox::~TZxCustomListBox() = default;

void TZxCustomListBox::Init() {
  // items_ is made once through the virtual CreateItemList. A call from the base constructor would
  // not reach a subclass override, so Init runs afterwards.
  if (!items_) items_ = CreateItemList();
  CreateWnd();
}

std::unique_ptr<TStrings> TZxCustomListBox::CreateItemList() { return std::make_unique<TZxListBoxStrings>(this); }

void TZxCustomListBox::RecreateWnd() {
  DestroyWnd();
  CreateWnd();
}

void TZxCustomListBox::DestroyWnd() {
  // Only the text, the data, the top index and the caret are kept; the selection flags of a
  // multiple selection are not.
  if (!items_store_.empty()) {
    saveItems_ = std::make_unique<TStringList>();
    for (int i = 0; i < LbGetCount(); ++i) saveItems_->AddObject(items_store_[size_t(i)].text, GetItemData(i));
    saveTopIndex_ = TopIndex();
    saveItemIndex_ = itemIndex_;
  }
  items_store_.clear();
  itemIndex_ = -1;
  maxItemWidth_ = 0;
}

void TZxCustomListBox::CreateWnd() {
  setFrameStyle(borderStyle_ == bsSingle ? QFrame::StyledPanel | QFrame::Sunken : QFrame::NoFrame);
  // For example, width 121 with 2 columns gives (121 + 2 - 3) / 2 = 60.
  if (columns_ > 0) columnWidth_ = (width() + columns_ - 3) / columns_;
  if (saveItems_) {
    // The snapshot is moved out so it is restored only once. The top and caret are set after the
    // items return because SetItemIndex turns indexes beyond the count into -1.
    std::unique_ptr<TStringList> saved = std::move(saveItems_);
    items_->Assign(*saved);
    SetTopIndex(saveTopIndex_);
    SetItemIndex(saveItemIndex_);
  }
  UpdateScrollBars();
  viewport()->update();
}

void TZxCustomListBox::SetAutoScroll(bool value) {
  if (value == autoScroll_) return;
  autoScroll_ = value;
  ResetExtent();
}
void TZxCustomListBox::SetBorderStyle(TBorderStyle value) {
  if (value == borderStyle_) return;
  borderStyle_ = value;
  RecreateWnd();
}
void TZxCustomListBox::SetColumns(int value) {
  if (value == columns_) return;
  // Only switching between no columns and some columns recreates the window; other changes just
  // recompute the column width.
  const bool recreate = value == 0 || columns_ == 0;
  columns_ = std::max(value, 0);
  if (recreate) {
    RecreateWnd();
  } else {
    columnWidth_ = (width() + columns_ - 3) / columns_;
    UpdateScrollBars();
    viewport()->update();
  }
}
void TZxCustomListBox::SetExtendedSelect(bool value) {
  if (value == extendedSelect_) return;
  extendedSelect_ = value;
  RecreateWnd();
}
void TZxCustomListBox::SetGraySelection(bool value) {
  if (value == graySelection_) return;
  graySelection_ = value;
  // The gray selection shows only without focus, so a focused box needs no repaint.
  if (!hasFocus()) viewport()->update();
}
void TZxCustomListBox::SetIntegralHeight(bool value) {
  if (value == integralHeight_) return;
  integralHeight_ = value;
  RecreateWnd();
}
void TZxCustomListBox::SetItemHeight(int value) {
  // Non-positive heights are ignored.
  if (value <= 0 || value == itemHeight_) return;
  itemHeight_ = value;
  RecreateWnd();
}
void TZxCustomListBox::SetMultiSelect(bool value) {
  if (value == multiSelect_) return;
  multiSelect_ = value;
  RecreateWnd();
}
void TZxCustomListBox::SetSorted(bool value) {
  if (value == sorted_) return;
  sorted_ = value;
  RecreateWnd();
}
void TZxCustomListBox::SetStyle(TListBoxStyle value) {
  if (value == style_) return;
  style_ = value;
  RecreateWnd();
}
void TZxCustomListBox::SetTabWidth(int value) {
  value = std::max(value, 0);
  if (value == tabWidth_) return;
  tabWidth_ = value;
  RecreateWnd();
}
void TZxCustomListBox::SetColor(TColor value) {
  color_ = value;
  viewport()->update();
}
void TZxCustomListBox::SetOnDrawItem(TDrawItemEvent handler) {
  // GetItemWidth uses the handlers only when both are set, so the extent is reset only when a
  // handler appears or disappears.
  const bool changed = bool(handler) != bool(onDrawItem_);
  onDrawItem_ = std::move(handler);
  if (changed) ResetExtent();
}
void TZxCustomListBox::SetOnGetItemWidth(TGetItemWidthEvent handler) {
  const bool changed = bool(handler) != bool(onGetItemWidth_);
  onGetItemWidth_ = std::move(handler);
  if (changed) ResetExtent();
}

void TZxCustomListBox::SetItems(const TStrings& value) { items_->Assign(value); }

// --- the window's item operations and the sideways extent ---------------------------------------------

int TZxCustomListBox::TextWidth(const std::string& text) const {
  const QFontMetrics fm(font());
  const QString s = QString::fromStdString(text);
  if (tabWidth_ == 0) return fm.horizontalAdvance(s);
  // A tab stop is the width of "0" times tabWidth / 4, rounded. For example, an 8-pixel "0" with
  // tabWidth 8 gives stops every 16 pixels. Each tab moves to the next stop strictly after the
  // current position, so text ending exactly at 16 jumps to 32.
  const int stop = int(std::nearbyint(fm.horizontalAdvance("0") * tabWidth_ / 4.0));
  int x = 0;
  const QStringList parts = s.split('\t');
  for (qsizetype i = 0; i < parts.size(); ++i) {
    x += fm.horizontalAdvance(parts[i]);
    if (i + 1 < parts.size()) x = stop > 0 ? (x / stop + 1) * stop : x;
  }
  return x;
}

int TZxCustomListBox::GetItemWidth(int index) {
  // Custom widths apply only to owner-drawn styles with both handlers set and without
  // plainExtent_.
  if (!plainExtent_ && style_ != lbStandard && onGetItemWidth_ && onDrawItem_) {
    int width = 0;
    onGetItemWidth_(this, index, width);
    return width;
  }
  // The extra "x" leaves one character of slack after the text.
  return TextWidth(items_store_[size_t(index)].text + "x");
}

void TZxCustomListBox::SetExtent(int width) {
  horizontalExtent_ = width;
  UpdateScrollBars();
}

void TZxCustomListBox::ScrollLeft() { horizontalScrollBar()->setValue(0); }

void TZxCustomListBox::RecomputeExtent() {
  maxItemWidth_ = 0;
  for (int i = 0; i < LbGetCount(); ++i) maxItemWidth_ = std::max(maxItemWidth_, GetItemWidth(i));
  SetExtent(maxItemWidth_);
}

void TZxCustomListBox::ResetExtent() {
  ScrollLeft();
  // The view is scrolled fully left before the extent shrinks or grows, so the scroll bar never
  // sits past its new range.
  if (ExtentInForce())
    RecomputeExtent();
  else
    SetExtent(0);
}

int TZxCustomListBox::InsertItem(int index, const std::string& s) {
  items_store_.insert(items_store_.begin() + index, Item{s});
  // Inserting at or before the caret shifts it down, e.g. caret 2 and insert at 2 gives caret 3.
  if (itemIndex_ >= index) ++itemIndex_;
  if (ExtentInForce()) {
    const int w = GetItemWidth(index);
    // Insertion can only widen the extent, so one width check suffices.
    if (w > maxItemWidth_) {
      maxItemWidth_ = w;
      SetExtent(w);
    }
  }
  UpdateScrollBars();
  viewport()->update();
  return index;
}

int TZxCustomListBox::LbAddString(const std::string& s) {
  int index = LbGetCount();
  if (sorted_) {
    const QString q = QString::fromStdString(s);
    index = 0;
    // A new item goes after every item that compares equal or lower, ignoring case, so equal items
    // keep their order of addition. For example, adding "banana" to apple, Banana places it at 2.
    while (index < LbGetCount() &&
           QString::fromStdString(items_store_[size_t(index)].text).compare(q, Qt::CaseInsensitive) <= 0)
      ++index;
  }
  return InsertItem(index, s);
}

int TZxCustomListBox::LbInsertString(int index, const std::string& s) {
  // -1 appends; any other index out of range gives -1.
  if (index == -1) index = LbGetCount();
  if (index < 0 || index > LbGetCount()) return -1;
  return InsertItem(index, s);
}

int TZxCustomListBox::LbDeleteString(int index) {
  if (index < 0 || index >= LbGetCount()) return -1;
  // The width is read before erasing, since GetItemWidth reads items_store_. Only removing an item
  // as wide as the maximum forces a full recompute.
  const bool widest = ExtentInForce() && GetItemWidth(index) >= maxItemWidth_;
  if (widest) ScrollLeft();
  items_store_.erase(items_store_.begin() + index);
  // Deleting the caret item clears the caret; deleting an item above it moves the caret up by one.
  if (itemIndex_ == index)
    itemIndex_ = -1;
  else if (itemIndex_ > index)
    --itemIndex_;
  if (widest) RecomputeExtent();
  UpdateScrollBars();
  viewport()->update();
  // The result is the number of items left.
  return LbGetCount();
}

void TZxCustomListBox::LbResetContent() {
  maxItemWidth_ = 0;
  SetExtent(0);
  ScrollLeft();
  items_store_.clear();
  itemIndex_ = -1;
  anchor_ = -1;
  UpdateScrollBars();
  viewport()->update();
}

bool TZxCustomListBox::LbGetText(int index, std::string& text) const {
  if (index < 0 || index >= LbGetCount()) return false;
  text = items_store_[size_t(index)].text;
  return true;
}

intptr_t TZxCustomListBox::LbGetItemData(int index) const {
  if (index < 0 || index >= LbGetCount()) return -1;
  return items_store_[size_t(index)].data;
}

bool TZxCustomListBox::LbSetItemData(int index, intptr_t itemData) {
  if (index < 0 || index >= LbGetCount()) return false;
  items_store_[size_t(index)].data = itemData;
  return true;
}

intptr_t TZxCustomListBox::GetItemData(int index) const { return LbGetItemData(index); }
void TZxCustomListBox::SetItemData(int index, intptr_t value) { LbSetItemData(index, value); }
void TZxCustomListBox::ResetContent() { LbResetContent(); }
void TZxCustomListBox::DeleteString(int index) { LbDeleteString(index); }
void TZxCustomListBox::Clear() { items_->Clear(); }

// --- selection and geometry ----------------------------------------------------------------------------

void TZxCustomListBox::SetItemIndex(int value) {
  if (value == itemIndex_) return;
  // Indexes out of range become -1. In single selection the selected flags follow the caret.
  if (value < -1 || value >= LbGetCount()) value = -1;
  itemIndex_ = value;
  if (!multiSelect_) {
    for (int i = 0; i < LbGetCount(); ++i) items_store_[size_t(i)].selected = i == value;
  }
  viewport()->update();
}

int TZxCustomListBox::TopIndex() const {
  // In columns the top index is the first item of the first visible column, e.g. 5 rows scrolled
  // by 2 columns gives 10.
  if (columns_ > 0) return horizontalScrollBar()->value() * std::max(VisibleRows(), 1);
  return verticalScrollBar()->value();
}

void TZxCustomListBox::SetTopIndex(int value) {
  if (value == TopIndex()) return;
  // An index inside a column rounds down to that column, e.g. 12 with 5 rows shows column 2.
  if (columns_ > 0)
    horizontalScrollBar()->setValue(value / std::max(VisibleRows(), 1));
  else
    verticalScrollBar()->setValue(value);
  viewport()->update();
}

int TZxCustomListBox::SelCount() const {
  // Without multiple selection the count is -1.
  if (!multiSelect_) return -1;
  return int(std::count_if(items_store_.begin(), items_store_.end(), [](const Item& i) { return i.selected; }));
}

bool TZxCustomListBox::Selected(int index) const {
  if (index < 0 || index >= LbGetCount()) ListIndexError(index);
  return items_store_[size_t(index)].selected;
}

void TZxCustomListBox::SetSelected(int index, bool value) {
  // In multiple selection only the flag changes and the caret stays. Otherwise true moves the
  // caret, and false clears it only when the index is the caret.
  if (multiSelect_) {
    if (index < 0 || index >= LbGetCount()) ListIndexError(index);
    items_store_[size_t(index)].selected = value;
  } else if (value) {
    SetItemIndex(index);
  } else if (itemIndex_ == index) {
    SetItemIndex(-1);
  }
  viewport()->update();
}

int TZxCustomListBox::GetItemHeight() const {
  if (style_ == lbStandard) return HeightOf(0);
  return itemHeight_;
}

int TZxCustomListBox::HeightOf(int index) const {
  // A positive lbItemHeight_ overrides the style's height. Variable-height items are measured one
  // by one. The result is at least 1 because it is used as a divisor.
  int h = lbItemHeight_ > 0 ? lbItemHeight_ : style_ == lbStandard ? QFontMetrics(font()).height() : itemHeight_;
  if (style_ == lbOwnerDrawVariable && index >= 0 && index < LbGetCount())
    const_cast<TZxCustomListBox*>(this)->MeasureItem(index, h);
  return std::max(h, 1);
}

void TZxCustomListBox::MeasureItem(int index, int& height) {
  if (OnMeasureItem) OnMeasureItem(this, index, height);
}

// Rows are counted with the base height (index -1, unmeasured), so with variable heights this is
// an estimate.
int TZxCustomListBox::VisibleRows() const { return std::max(1, viewport()->height() / HeightOf(-1)); }

TRect TZxCustomListBox::ItemRect(int index) const {
  const int count = LbGetCount();
  // The slot just past the last item is allowed: it lies one row below the last item, with that
  // item's height. On an empty list, index 0 is placed at the top.
  if (index < 0 || (index > count) || (index == count && count == 0 && index != 0)) return {};
  if (index == count && count > 0) {
    const TRect last = ItemRect(count - 1);
    return {last.left, last.bottom, last.right, last.bottom + last.Height()};
  }
  if (columns_ > 0) {
    const int rows = VisibleRows(), h = HeightOf(-1);
    // For example, with 5 rows, index 12 and 1 column scrolled away, the item is in column 1 at 2
    // × h.
    const int column = index / rows - horizontalScrollBar()->value();
    const int top = (index % rows) * h;
    return forms::Bounds(column * ColumnWidth(), top, ColumnWidth(), h);
  }
  const int topIndex = TopIndex();
  // Heights are summed from the top index down, or subtracted for items above it, so
  // variable-height rows land exactly. Rows are offset by the horizontal scroll and are at least
  // as wide as the extent.
  int y = 0;
  if (index >= topIndex) {
    for (int i = topIndex; i < index; ++i) y += HeightOf(i);
  } else {
    for (int i = index; i < topIndex; ++i) y -= HeightOf(i);
  }
  const int x = -horizontalScrollBar()->value();
  return {x, y, x + std::max(viewport()->width(), horizontalExtent_), y + HeightOf(index)};
}

int TZxCustomListBox::ItemAtPos(QPoint pos, bool existing) const {
  // Outside the viewport gives -1. When nothing is hit, existing selects between -1 and the slot
  // past the end.
  if (!viewport()->rect().contains(pos)) return -1;
  const int count = LbGetCount();
  for (int i = std::max(TopIndex(), 0); i < count; ++i) {
    const TRect r = ItemRect(i);
    if (pos.x() >= r.left && pos.x() < r.right && pos.y() >= r.top && pos.y() < r.bottom) return i;
    // In rows, the scan stops once items fall below the viewport.
    if (columns_ == 0 && r.top > viewport()->height()) break;
  }
  return existing ? -1 : count;
}

void TZxCustomListBox::UpdateScrollBars() {
  const int count = LbGetCount();
  if (columns_ > 0) {
    const int rows = VisibleRows();
    // For example, 12 items in 5 rows need 3 columns; with 2 columns shown the range is 0 to 1.
    // Vertical scrolling is switched off.
    const int columns = (count + rows - 1) / rows;
    const int shown = std::max(1, viewport()->width() / std::max(ColumnWidth(), 1));
    horizontalScrollBar()->setRange(0, std::max(0, columns - shown));
    verticalScrollBar()->setRange(0, 0);
    return;
  }
  // Vertical scrolling counts items; horizontal scrolling counts pixels of the extent.
  verticalScrollBar()->setRange(0, std::max(0, count - VisibleRows()));
  verticalScrollBar()->setPageStep(VisibleRows());
  horizontalScrollBar()->setRange(0, std::max(0, horizontalExtent_ - viewport()->width()));
  horizontalScrollBar()->setPageStep(std::max(1, viewport()->width()));
}

// --- painting -------------------------------------------------------------------------------------------

int TZxCustomListBox::DrawnTextWidth(const QFontMetrics& fm, const std::string& text) const {
  // Uses the same tab stops as TextWidth but with the painter's metrics, so right-to-left
  // placement matches what DefaultDrawText draws.
  const QString s = QString::fromStdString(text);
  if (tabWidth_ == 0) return fm.horizontalAdvance(s);
  const int stop = int(std::nearbyint(fm.horizontalAdvance("0") * tabWidth_ / 4.0));
  int at = 0;
  const QStringList parts = s.split('\t');
  for (qsizetype i = 0; i < parts.size(); ++i) {
    at += fm.horizontalAdvance(parts[i]);
    if (i + 1 < parts.size()) at = stop > 0 ? (at / stop + 1) * stop : at;
  }
  return at;
}

void TZxCustomListBox::DefaultDrawText(QPainter& painter, int x, int y, const std::string& text) {
  const QFontMetrics fm(painter.font());
  const QString s = QString::fromStdString(text);
  if (tabWidth_ == 0) {
    // Qt draws at the baseline, hence the ascent added to the top.
    painter.drawText(x, y + fm.ascent(), s);
    return;
  }
  const int stop = int(std::nearbyint(fm.horizontalAdvance("0") * tabWidth_ / 4.0));
  int at = 0;
  const QStringList parts = s.split('\t');
  for (qsizetype i = 0; i < parts.size(); ++i) {
    painter.drawText(x + at, y + fm.ascent(), parts[i]);
    at += fm.horizontalAdvance(parts[i]);
    if (i + 1 < parts.size()) at = stop > 0 ? (at / stop + 1) * stop : at;
  }
}

void TZxCustomListBox::DrawItem(QPainter& painter, int index, TRect rect, TOwnerDrawState state) {
  if (onDrawItem_) {
    // The handler replaces the default drawing entirely, background included.
    onDrawItem_(this, painter, index, rect, state);
    return;
  }
  forms::FillRect(painter, rect, brushColor_);
  // The slot past the end gets only the background.
  if (index < LbGetCount()) {
    const int textHeight = QFontMetrics(painter.font()).boundingRect(QRect(0, 0, 1000, 1000), 0, "Wy").height();
    // "Wy" measures a line with ascender and descender, and the text is centred vertically but
    // never above the top. For example, rect 0–20 with text height 14 gives y 3.
    const int y = std::max(rect.top, (rect.top + rect.bottom - textHeight) / 2);
    painter.setPen(QColor(forms::ColorToQRgb(fontColor_)));
    const std::string& text = items_store_[size_t(index)].text;
    // Indented by 2 from the edge the box reads from.
    const int x = RightToLeft() ? rect.right - 2 - DrawnTextWidth(QFontMetrics(painter.font()), text) : rect.left + 2;
    DefaultDrawText(painter, x, y, text);
  }
}

void TZxCustomListBox::DrawItemEvent(QPainter& painter, int index, TRect rect, TOwnerDrawState state) {
  // Colours are reset for each item before the selection colours are chosen.
  fontColor_ = forms::clWindowText;
  brushColor_ = color_;
  if ((state & odSelected) && index >= 0 && index < LbGetCount()) {
    if (graySelection_ && !hasFocus() && !designing_) {
      brushColor_ = forms::clBtnFace;
      // fontColor_ was just set to window text, so this only applies when window text and button
      // face resolve to the same colour, which would hide the text.
      if (forms::ColorToRGB(fontColor_) == forms::ColorToRGB(forms::clBtnFace)) fontColor_ = forms::clBtnText;
    } else {
      brushColor_ = forms::clHighlight;
      fontColor_ = forms::clHighlightText;
    }
  }
  if (index < 0) {
    forms::FillRect(painter, rect, brushColor_);
  } else {
    DrawItem(painter, index, rect, state);
  }
  if (state & odFocused) {
    QPen pen(QColor(forms::ColorToQRgb(forms::clWindowText)));
    pen.setStyle(Qt::DotLine);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // The dotted rectangle is inset by one pixel on the right and bottom so it stays inside the
    // item.
    painter.drawRect(QRect(rect.left, rect.top, rect.Width() - 1, rect.Height() - 1));
  }
}

void TZxCustomListBox::Paint(QPainter& painter) {
  painter.setFont(font());
  // The whole viewport is filled first, so space below the last item shows the box colour.
  forms::FillRect(painter, {0, 0, viewport()->width(), viewport()->height()}, color_);
  for (int i = std::max(TopIndex(), 0); i < LbGetCount(); ++i) {
    const TRect r = ItemRect(i);
    if (columns_ == 0 && r.top >= viewport()->height()) break;
    // Items scrolled out sideways (in columns) are skipped.
    if (r.right < 0 || r.left > viewport()->width()) continue;
    TOwnerDrawState state = 0;
    if (items_store_[size_t(i)].selected) state |= odSelected;
    if (i == itemIndex_ && hasFocus()) state |= odFocused;
    // Save and restore keep a handler's pen and brush from leaking into the next item.
    painter.save();
    DrawItemEvent(painter, i, r, state);
    painter.restore();
  }
}

QImage TZxCustomListBox::PaintToImage() {
  // No fill is needed here, since Paint fills the whole viewport first.
  QImage image(std::max(viewport()->width(), 1), std::max(viewport()->height(), 1), QImage::Format_RGB32);
  QPainter painter(&image);
  Paint(painter);
  return image;
}

void TZxCustomListBox::paintEvent(QPaintEvent*) {
  forms::Guarded("", [this] {
    QPainter painter(viewport());
    Paint(painter);
  });
}

void TZxCustomListBox::resizeEvent(QResizeEvent* e) {
  QAbstractScrollArea::resizeEvent(e);
  if (columns_ > 0) columnWidth_ = (width() + columns_ - 3) / columns_;
  UpdateScrollBars();
}

// TopIndex and ItemRect read the scroll bar positions directly, so a scroll only needs a repaint.
void TZxCustomListBox::scrollContentsBy(int, int) { viewport()->update(); }

// --- the user's mouse and keys --------------------------------------------------------------------------

void TZxCustomListBox::SelChanged() {
  viewport()->update();
  if (OnChange) OnChange(this);
  // Both events fire on every caret move, keyboard moves included.
  if (OnClick) OnClick(this);
}

void TZxCustomListBox::MoveCaret(int index, Qt::KeyboardModifiers mods, bool fromMouse) {
  const int count = LbGetCount();
  // An empty list ignores the move. Otherwise the target is clamped, e.g. Up from item 0 asks for
  // -1 and stays at 0.
  if (count == 0) return;
  index = std::clamp(index, 0, count - 1);
  if (!multiSelect_) {
    itemIndex_ = index;
    for (int i = 0; i < count; ++i) items_store_[size_t(i)].selected = i == index;
  } else if (!extendedSelect_) {
    itemIndex_ = index;
    if (fromMouse) items_store_[size_t(index)].selected = !items_store_[size_t(index)].selected;
  } else {
    itemIndex_ = index;
    // In extended selection, Shift selects the range from the anchor, clearing others unless Ctrl
    // is held. Ctrl toggles with the mouse and moves the anchor. A plain press selects one item
    // and anchors there. Shift without an anchor falls through to the other cases.
    if ((mods & Qt::ShiftModifier) && anchor_ >= 0) {
      if (!(mods & Qt::ControlModifier))
        for (auto& item : items_store_) item.selected = false;
      for (int i = std::min(anchor_, index); i <= std::max(anchor_, index); ++i) items_store_[size_t(i)].selected = true;
    } else if (mods & Qt::ControlModifier) {
      if (fromMouse) items_store_[size_t(index)].selected = !items_store_[size_t(index)].selected;
      anchor_ = index;
    } else {
      for (int i = 0; i < count; ++i) items_store_[size_t(i)].selected = i == index;
      anchor_ = index;
    }
  }
  // Keep the caret in sight.
  if (columns_ == 0) {
    // In rows, the view scrolls just enough to show the caret.
    if (index < TopIndex()) SetTopIndex(index);
    if (index >= TopIndex() + VisibleRows()) SetTopIndex(index - VisibleRows() + 1);
  }
  SelChanged();
}

void TZxCustomListBox::DefaultLeftPress(QPoint at, Qt::KeyboardModifiers modifiers) {
  // Presses on empty space below the items do nothing.
  const int index = ItemAtPos(at, true);
  if (index >= 0) MoveCaret(index, modifiers, true);
}

void TZxCustomListBox::mousePressEvent(QMouseEvent* e) {
  forms::Guarded("", [&] {
    setFocus();
    const QPoint at = e->position().toPoint();
    const Qt::KeyboardModifiers mods = e->modifiers();
    if (e->button() == Qt::LeftButton && dragMode_ == forms::dmAutomatic && !designing_ && !drag_.Dragging()) {
      const QPoint global = e->globalPosition().toPoint();
      const int index = ItemAtPos(at, true);
      const bool shift = mods & Qt::ShiftModifier, ctrl = mods & Qt::ControlModifier;
      // A press on a selected item of a multiple selection drags the whole selection.
      if (multiSelect_ && index >= 0 && items_store_[size_t(index)].selected && (!shift || ctrl)) {
        // The selection is left alone. If no drag starts, DragCanceled later selects this item
        // alone.
        drag_.BeginDrag(global, false);
        return;
      }
      DefaultLeftPress(at, mods);
      MouseDown(e->button(), mods, at);
      // Shift or Ctrl clicks in a multiple selection change the selection only and start no drag.
      if (!(multiSelect_ && (shift || ctrl))) drag_.BeginDrag(global, false);
      return;
    }
    if (e->button() == Qt::LeftButton) DefaultLeftPress(at, mods);
    MouseDown(e->button(), mods, at);
  });
}

void TZxCustomListBox::mouseMoveEvent(QMouseEvent* e) {
  // Moves go only to the drag helper.
  forms::Guarded("", [&] { drag_.MouseMove(e->globalPosition().toPoint()); });
}

void TZxCustomListBox::mouseReleaseEvent(QMouseEvent* e) {
  forms::Guarded("", [&] {
    if (e->button() == Qt::LeftButton) drag_.MouseRelease(e->globalPosition().toPoint());
  });
}

void TZxCustomListBox::BeginDrag(bool immediate, int threshold) {
  drag_.BeginDrag(QCursor::pos(), immediate, threshold);
}

void TZxCustomListBox::EndDrag(bool drop) {
  // Without a drag this does nothing. Dropping finishes as a release at the cursor.
  if (!drag_.Dragging()) return;
  if (drop)
    drag_.MouseRelease(QCursor::pos());
  else
    drag_.Cancel();
}

void TZxCustomListBox::DragCanceled(QPoint globalPos) {
  const QPoint at = viewport()->mapFromGlobal(globalPos);
  DefaultLeftPress(at, Qt::NoModifier);
}

bool TZxCustomListBox::DragOver(QWidget* source, QPoint pos, forms::TDragState state) {
  bool accept = false;
  if (OnDragOver) {
    // With a handler the drop is accepted unless the handler clears it; without a handler it is
    // refused. The position is mapped into viewport coordinates for the handler.
    accept = true;
    const QPoint at = viewport()->mapFrom(this, pos);
    OnDragOver(this, source, at.x(), at.y(), state, accept);
  }
  return accept;
}

void TZxCustomListBox::DragDrop(QWidget* source, QPoint pos) {
  const QPoint at = viewport()->mapFrom(this, pos);
  if (OnDragDrop) OnDragDrop(this, source, at.x(), at.y());
}

void TZxCustomListBox::mouseDoubleClickEvent(QMouseEvent* e) {
  forms::Guarded("", [&] {
    if (e->button() == Qt::LeftButton && OnDblClick) OnDblClick(this);
  });
}

void TZxCustomListBox::keyPressEvent(QKeyEvent* e) {
  forms::Guarded("", [&] {
    // Escape cancels a drag, including one still waiting for the mouse to move.
    if (e->key() == Qt::Key_Escape && (drag_.Dragging() || drag_.Pending())) {
      drag_.Cancel();
      return;
    }
    // When KeyPress reports the character as handled, no navigation happens.
    if (!e->text().isEmpty() && KeyPress(e->text()[0])) return;
    const int count = LbGetCount();
    // -2 marks a key that moves nothing, since -1 is a valid target (Up from item 0).
    int target = -2;
    switch (e->key()) {
      case Qt::Key_Up: target = itemIndex_ - 1; break;
      case Qt::Key_Down: target = itemIndex_ + 1; break;
      case Qt::Key_Home: target = 0; break;
      case Qt::Key_End: target = count - 1; break;
      // Paging moves one row less than a page, e.g. 10 rows with the caret at 15 goes to 6 or 24.
      case Qt::Key_PageUp: target = itemIndex_ - VisibleRows() + 1; break;
      case Qt::Key_PageDown: target = itemIndex_ + VisibleRows() - 1; break;
      case Qt::Key_Space:
        // Space toggles the caret item, but only in simple multiple selection.
        if (multiSelect_ && !extendedSelect_ && itemIndex_ >= 0) {
          items_store_[size_t(itemIndex_)].selected = !items_store_[size_t(itemIndex_)].selected;
          SelChanged();
          return;
        }
        break;
      default: break;
    }
    if (target == -2) {
      // Unhandled keys are ignored so they pass on to the parent.
      e->ignore();
      return;
    }
    // Without a caret, every navigation key goes to the first item, End included.
    if (itemIndex_ < 0) target = 0;
    MoveCaret(target, e->modifiers(), false);
  });
}

void TZxCustomListBox::focusInEvent(QFocusEvent* e) {
  QAbstractScrollArea::focusInEvent(e);
  // The focus rectangle and the gray selection depend on focus, so the viewport is repainted.
  viewport()->update();
}
void TZxCustomListBox::focusOutEvent(QFocusEvent* e) {
  QAbstractScrollArea::focusOutEvent(e);
  viewport()->update();
}

void TZxCustomListBox::changeEvent(QEvent* e) {
  QAbstractScrollArea::changeEvent(e);
  if (e->type() == QEvent::FontChange) {
    // Item widths and row heights follow the font, so the extent and scroll ranges are recomputed.
    if (ExtentInForce()) RecomputeExtent();
    FontChanged();
    UpdateScrollBars();
  }
}

TTextListBox::TTextListBox(QWidget* parent) : TZxCustomListBox(parent) {
  // Only text widths count toward the extent. Init runs here so items_ exists once the box is
  // built.
  plainExtent_ = true;
  Init();
}

}  // namespace controls

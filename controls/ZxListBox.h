// The library's list boxes. TZxCustomListBox keeps its items itself and draws them (owner drawing, a grey
// selection when unfocused, columns, tab stops), scrolls sideways as far as its widest item, and is reached
// through TZxListBoxStrings, a string-list view of its items. TTextListBox is a plain list box with the
// same sideways scrolling.
#pragma once

#include <QAbstractScrollArea>
#include <QFontMetrics>
#include <QPainter>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/forms/Drag.h"
#include "platform/forms/DrawText.h"
#include "platform/forms/GraphicTypes.h"
#include "platform/forms/SysColors.h"

namespace controls {

enum TListBoxStyle { lbStandard, lbOwnerDrawFixed, lbOwnerDrawVariable, lbVirtual, lbVirtualOwnerDraw };
enum TBorderStyle { bsNone, bsSingle };
enum TOwnerDrawStateFlag { odSelected = 1, odGrayed = 2, odDisabled = 4, odChecked = 8, odFocused = 16 };
using TOwnerDrawState = unsigned;

class TZxCustomListBox;

// A list of strings with an object (a 32-bit data word) per string.
class TStrings {
public:
  virtual ~TStrings() = default;
  virtual std::string Get(int index) const = 0;
  virtual int GetCount() const = 0;
  virtual intptr_t GetObject(int index) const = 0;
  virtual void PutObject(int index, intptr_t object) = 0;
  virtual int Add(const std::string& s) = 0;
  virtual void Insert(int index, const std::string& s) = 0;
  virtual void Delete(int index) = 0;
  virtual void Clear() = 0;
  virtual void Exchange(int index1, int index2);
  virtual void Move(int curIndex, int newIndex);
  virtual void SetUpdateState(bool) {}
  int AddObject(const std::string& s, intptr_t object);
  void Put(int index, const std::string& s);
  void Assign(const TStrings& source);
  void BeginUpdate();
  void EndUpdate();
  int Count() const { return GetCount(); }
  int IndexOf(const std::string& s) const;

private:
  int updateCount_ = 0;
};

// A plain string list.
class TStringList : public TStrings {
public:
  std::string Get(int index) const override;
  int GetCount() const override { return int(items_.size()); }
  intptr_t GetObject(int index) const override;
  void PutObject(int index, intptr_t object) override;
  int Add(const std::string& s) override;
  void Insert(int index, const std::string& s) override;
  void Delete(int index) override;
  void Clear() override { items_.clear(); }

private:
  std::vector<std::pair<std::string, intptr_t>> items_;
};

// The items of a list box seen as strings.
class TZxListBoxStrings : public TStrings {
public:
  explicit TZxListBoxStrings(TZxCustomListBox* box) : box_(box) {}
  std::string Get(int index) const override;
  int GetCount() const override;
  intptr_t GetObject(int index) const override;
  void PutObject(int index, intptr_t object) override;
  int Add(const std::string& s) override;
  void Insert(int index, const std::string& s) override;
  void Delete(int index) override;
  void Clear() override;
  void SetUpdateState(bool updating) override;
  TZxCustomListBox* ListBox() const { return box_; }

private:
  TZxCustomListBox* box_;
};

[[noreturn]] void ListIndexError(int index);

class TZxCustomListBox : public QAbstractScrollArea, public forms::TDragTarget {
public:
  using TNotifyEvent = std::function<void(TZxCustomListBox* sender)>;
  using TDrawItemEvent = std::function<void(TZxCustomListBox* sender, QPainter& canvas, int index,
                                            const forms::TRect& rect, TOwnerDrawState state)>;
  using TMeasureItemEvent = std::function<void(TZxCustomListBox* sender, int index, int& height)>;
  using TGetItemWidthEvent = std::function<void(TZxCustomListBox* sender, int index, int& width)>;
  using TStartDragEvent = std::function<void(TZxCustomListBox* sender)>;
  using TEndDragEvent = std::function<void(TZxCustomListBox* sender, QWidget* target, int x, int y)>;
  using TDragOverEvent = std::function<void(TZxCustomListBox* sender, QWidget* source, int x, int y,
                                            forms::TDragState state, bool& accept)>;
  using TDragDropEvent = std::function<void(TZxCustomListBox* sender, QWidget* source, int x, int y)>;

  explicit TZxCustomListBox(QWidget* parent = nullptr);
  ~TZxCustomListBox() override;
  // Makes the item view; must run once after construction (the virtual CreateItemList).
  void Init();

  bool AutoScroll() const { return autoScroll_; }
  void SetAutoScroll(bool value);
  TBorderStyle BorderStyle() const { return borderStyle_; }
  void SetBorderStyle(TBorderStyle value);
  int Columns() const { return columns_; }
  void SetColumns(int value);
  bool ExtendedSelect() const { return extendedSelect_; }
  void SetExtendedSelect(bool value);
  bool GraySelection() const { return graySelection_; }
  void SetGraySelection(bool value);
  bool IntegralHeight() const { return integralHeight_; }
  void SetIntegralHeight(bool value);
  int ItemHeight() const { return itemHeight_; }
  void SetItemHeight(int value);
  TStrings& Items() const { return *items_; }
  bool MultiSelect() const { return multiSelect_; }
  void SetMultiSelect(bool value);
  bool Sorted() const { return sorted_; }
  void SetSorted(bool value);
  TListBoxStyle Style() const { return style_; }
  void SetStyle(TListBoxStyle value);
  int TabWidth() const { return tabWidth_; }
  void SetTabWidth(int value);
  forms::TColor Color() const { return color_; }
  void SetColor(forms::TColor value);
  const TDrawItemEvent& OnDrawItem() const { return onDrawItem_; }
  void SetOnDrawItem(TDrawItemEvent handler);
  const TGetItemWidthEvent& OnGetItemWidth() const { return onGetItemWidth_; }
  void SetOnGetItemWidth(TGetItemWidthEvent handler);
  TMeasureItemEvent OnMeasureItem;
  TNotifyEvent OnClick, OnChange, OnDblClick;

  // Dragging: with dmAutomatic a left press starts a drag once the mouse moves the platform's threshold
  // away (a press on a selected item of a multiple selection keeps the selection for it).
  forms::TDragMode DragMode() const { return dragMode_; }
  void SetDragMode(forms::TDragMode value) { dragMode_ = value; }
  // Begins a drag at the mouse's place: at once, or after threshold pixels (-1: the platform's).
  void BeginDrag(bool immediate, int threshold = -1);
  bool Dragging() const { return drag_.Dragging(); }
  // Ends a drag under way: dropped at the mouse's place, or cancelled.
  void EndDrag(bool drop);
  TStartDragEvent OnStartDrag;
  TEndDragEvent OnEndDrag;
  // The box as a drop target: it takes a drop when OnDragOver says so (x, y in its item area).
  TDragOverEvent OnDragOver;
  TDragDropEvent OnDragDrop;
  bool DragOver(QWidget* source, QPoint pos, forms::TDragState state) override;
  void DragDrop(QWidget* source, QPoint pos) override;

  int ItemIndex() const { return itemIndex_; }
  void SetItemIndex(int value);
  int TopIndex() const;
  void SetTopIndex(int value);
  int SelCount() const;
  bool Selected(int index) const;
  void SetSelected(int index, bool value);
  void Clear();
  int ItemAtPos(QPoint pos, bool existing) const;
  forms::TRect ItemRect(int index) const;
  void DefaultDrawText(QPainter& painter, int x, int y, const std::string& text);
  // The column width sent with columns, and the horizontal extent in force.
  int ColumnWidth() const { return columns_ > 0 ? (width() + columns_ - 3) / columns_ : 0; }
  int HorizontalExtent() const { return horizontalExtent_; }
  // The box into an image of its size, as a paint would show it.
  QImage PaintToImage();
  // The window goes and comes back (what a change of a window property does): the items are kept.
  void RecreateWnd();
  bool Designing() const { return designing_; }
  void SetDesigning(bool value) { designing_ = value; }

  // The window's own operations on its items (the list-box messages); the index answered, or -1.
  int LbAddString(const std::string& s);
  int LbInsertString(int index, const std::string& s);
  int LbDeleteString(int index);
  void LbResetContent();
  int LbGetCount() const { return int(items_store_.size()); }
  bool LbGetText(int index, std::string& text) const;
  intptr_t LbGetItemData(int index) const;
  bool LbSetItemData(int index, intptr_t data);

  virtual int GetItemHeight() const;
  // Replaces the items with a copy of the strings.
  virtual void SetItems(const TStrings& value);
  // The item height the window was told (LB_SETITEMHEIGHT); 0 for its own.
  void LbSetItemHeight(int height) {
    lbItemHeight_ = height;
    UpdateScrollBars();
    viewport()->update();
  }
  virtual intptr_t GetItemData(int index) const;
  virtual void SetItemData(int index, intptr_t value);
  virtual void ResetContent();
  virtual void DeleteString(int index);

protected:
  virtual std::unique_ptr<TStrings> CreateItemList();
  virtual int GetItemWidth(int index);
  virtual void DrawItem(QPainter& painter, int index, forms::TRect rect, TOwnerDrawState state);
  virtual void MeasureItem(int index, int& height);
  // The owner-drawn item (CN_DRAWITEM): colours of the selection, then DrawItem and the focus rectangle.
  virtual void DrawItemEvent(QPainter& painter, int index, forms::TRect rect, TOwnerDrawState state);
  virtual void DestroyWnd();
  virtual void CreateWnd();
  virtual void MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, QPoint at) { (void)button, (void)shift, (void)at; }
  virtual bool KeyPress(QChar key) { (void)key; return false; }
  virtual void FontChanged() {}
  bool OwnerDrawn() const { return style_ != lbStandard; }
  // The box reads right to left (its layout direction).
  bool RightToLeft() const { return layoutDirection() == Qt::RightToLeft; }
  // The width DefaultDrawText gives the text (tabs expanded).
  int DrawnTextWidth(const QFontMetrics& metrics, const std::string& text) const;
  bool IsFocused() const { return hasFocus(); }
  // Takes the OnDrawItem handler out of the box, or puts one back, without the change of the sideways extent
  // that SetOnDrawItem makes: for a draw that must not see the handler.
  TDrawItemEvent SwapOnDrawItem(TDrawItemEvent handler) {
    std::swap(handler, onDrawItem_);
    return handler;
  }
  // The painter's pen and brush colours while an item draws.
  forms::TColor fontColor_ = forms::clWindowText;
  forms::TColor brushColor_ = forms::clWindow;
  void Paint(QPainter& painter);
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  // A drag ended without a drop: the box takes a left press and release at the mouse's place through its
  // own handling, which ends its mouse tracking.
  virtual void DragCanceled(QPoint globalPos);
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void changeEvent(QEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  int VisibleRows() const;
  int HeightOf(int index) const;
  // The text list box: the sideways extent is always in force and always the plain text width.
  bool plainExtent_ = false;
  int lbItemHeight_ = 0;
  void InvalidateItem(int index) { viewport()->update(); (void)index; }

private:
  struct Item {
    std::string text;
    intptr_t data = 0;
    bool selected = false;
  };
  // Inserts an item at a valid index: the current item, the extent and the view follow; the index.
  int InsertItem(int index, const std::string& s);
  int TextWidth(const std::string& text) const;
  void ResetExtent();
  void RecomputeExtent();
  void SetExtent(int width);
  void ScrollLeft();
  bool ExtentInForce() const { return plainExtent_ || (autoScroll_ && columns_ == 0); }
  void UpdateScrollBars();
  void SelChanged();
  void MoveCaret(int index, Qt::KeyboardModifiers modifiers, bool fromMouse);

  std::unique_ptr<TStrings> items_;
  std::vector<Item> items_store_;
  bool autoScroll_ = false;
  TBorderStyle borderStyle_ = bsSingle;
  int columns_ = 0;
  int columnWidth_ = 0;
  bool extendedSelect_ = true;
  bool graySelection_ = false;
  bool integralHeight_ = false;
  int itemHeight_ = 16;
  bool multiSelect_ = false;
  bool sorted_ = false;
  TListBoxStyle style_ = lbStandard;
  int tabWidth_ = 0;
  forms::TColor color_ = forms::clWindow;
  TDrawItemEvent onDrawItem_;
  TGetItemWidthEvent onGetItemWidth_;
  int maxItemWidth_ = 0;
  int horizontalExtent_ = 0;
  int itemIndex_ = -1;
  int anchor_ = -1;
  bool designing_ = false;
  std::unique_ptr<TStringList> saveItems_;
  int saveTopIndex_ = 0, saveItemIndex_ = -1;
  forms::TDragMode dragMode_ = forms::dmManual;
  forms::TControlDrag drag_{this};
  // The list box's own handling of a left press (the selection) at a point of the item area.
  void DefaultLeftPress(QPoint at, Qt::KeyboardModifiers modifiers);
};

// The platform's list box with the same sideways scrolling to its widest item (always in force).
class TTextListBox : public TZxCustomListBox {
public:
  explicit TTextListBox(QWidget* parent = nullptr);
};

}  // namespace controls

/*
 * Keeps each row's check state, enabled flag and user data in a heap item whose address is stored
 * as the row's own item data; the set objects_ holds the live items, so a row counts as having one
 * only if its stored value is in that set. Check images are drawn once into a shared strip and cut
 * out per kind, state and enabled flag. Radio mode keeps at most one row checked. When the window
 * is destroyed, states are packed into saveStates_ and handed back one per row by SetItemData
 * calls until CreateWnd drops the rest. States also persist to ini sections and to a tagged byte
 * form stream.
 */
#include "controls/ZxCheckListBox.h"

#include <QFontMetrics>
#include <QPainter>
#include <algorithm>

#include "platform/forms/Graphics.h"

namespace controls {

using forms::TColor;
using forms::TRect;

namespace {

// Forms written now carry this version; records from lower versions use the older boolean layout
// in ReadForm.
constexpr int kFormVersion = 202;
// The check image is filled with this colour first, and DrawItem passes it as the transparent
// colour, so untouched pixels are not drawn.
const QRgb kSeeThrough = qRgb(255, 0, 255);

// Maps 1 to checked, 2 to grayed and every other value, negative or too large, to unchecked, so
// stored ini or stream numbers always give a valid state.
TCheckBoxState ValidState(int v) { return v == 1 ? cbChecked : v == 2 ? cbGrayed : cbUnchecked; }

// Draws one cell of the check images.
void DrawCell(QPainter& p, int x0, int y0, TCheckBoxState state, TCheckKind kind, bool enabled) {
  // Disabled cells get a grey frame; disabled or grayed cells get a grey interior and mark.
  const QColor frame = enabled ? QColor(64, 64, 64) : QColor(128, 128, 128);
  const QColor inside = enabled && state != cbGrayed ? QColor(255, 255, 255) : QColor(192, 192, 192);
  const QColor mark = enabled && state != cbGrayed ? QColor(0, 0, 0) : QColor(128, 128, 128);
  // The tick is seven one-pixel columns, each three pixels tall, whose tops step down 2, 3, 4 and
  // then back up to 0, filling a 7 by 7 area.
  auto checkMark = [&](int x, int y) {
    static const int dy[] = {2, 3, 4, 3, 2, 1, 0};
    for (int i = 0; i < 7; ++i) p.fillRect(x + i, y + dy[i], 1, 3, mark);
  };
  // Without antialiasing the shapes land on whole pixels inside the 16 by 13 cell.
  p.setRenderHint(QPainter::Antialiasing, false);
  // A 13 by 13 frame one pixel in, with an 11 by 11 interior; checked and grayed both get the
  // tick, grayed only in grey.
  if (kind == ckCheckBoxes) {
    p.fillRect(x0 + 1, y0, 13, 13, frame);
    p.fillRect(x0 + 2, y0 + 1, 11, 11, inside);
    if (state != cbUnchecked) checkMark(x0 + 4, y0 + 3);
  } else if (kind == ckRadioButtons) {
    p.setPen(frame);
    p.setBrush(inside);
    // Radio buttons show a 4 by 4 dot only when checked, so grayed looks unchecked apart from its
    // colours.
    p.drawEllipse(x0 + 1, y0, 12, 12);
    if (state == cbChecked) p.fillRect(x0 + 5, y0 + 4, 4, 4, mark);
  } else if (state != cbUnchecked) {
    checkMark(x0 + 4, y0 + 3);
  }
}

}  // namespace

// --- the form stream -------------------------------------------------------------------------------------

void TFormStream::WriteInteger(int32_t v) {
  // Tag byte, then the value little-endian: 202 becomes the tag followed by CA 00 00 00.
  bytes.push_back(vaInt32);
  for (int i = 0; i < 4; ++i) bytes.push_back(uint8_t(uint32_t(v) >> (8 * i)));
}
void TFormStream::WriteBoolean(bool v) { bytes.push_back(v ? vaTrue : vaFalse); }
void TFormStream::WriteString(const std::string& s) {
  // Tag, 32-bit little-endian length, then the raw bytes with no terminator.
  bytes.push_back(vaString);
  const uint32_t n = uint32_t(s.size());
  for (int i = 0; i < 4; ++i) bytes.push_back(uint8_t(n >> (8 * i)));
  bytes.insert(bytes.end(), s.begin(), s.end());
}
void TFormStream::Need(size_t n) const {
  // Throws when fewer than n bytes remain; the subtraction relies on position not passing the end,
  // which every read here keeps by checking before advancing.
  if (bytes.size() - position < n) throw forms::EReadError(forms::kStreamReadErrorText);
}
uint8_t TFormStream::Next() {
  Need(1);
  return bytes[position++];
}
int32_t TFormStream::ReadInteger() {
  // A wrong tag throws after the tag byte has been consumed.
  if (Next() != vaInt32) throw forms::EReadError("Invalid property value");
  Need(4);
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= uint32_t(bytes[position++]) << (8 * i);
  return int32_t(v);
}
bool TFormStream::ReadBoolean() {
  const uint8_t tag = Next();
  if (tag != vaTrue && tag != vaFalse) throw forms::EReadError("Invalid property value");
  return tag == vaTrue;
}
std::string TFormStream::ReadString() {
  if (Next() != vaString) throw forms::EReadError("Invalid property value");
  Need(4);
  uint32_t n = 0;
  for (int i = 0; i < 4; ++i) n |= uint32_t(bytes[position++]) << (8 * i);
  // The length is checked against the remaining bytes before the string is built, so a bogus
  // length throws instead of reading past the end.
  Need(n);
  std::string s(bytes.begin() + std::ptrdiff_t(position), bytes.begin() + std::ptrdiff_t(position + n));
  position += n;
  return s;
}
void TFormStream::ReadListBegin() {
  if (Next() != vaList) throw forms::EReadError("Invalid property value");
}
// Only looks at the next byte, consuming it just when it is the list terminator.
bool TFormStream::EndOfList() {
  Need(1);
  if (bytes[position] != vaNull) return false;
  ++position;
  return true;
}

// --- the item view --------------------------------------------------------------------------------------

void TCheckListBoxStrings::Exchange(int index1, int index2) {
  // States and enabled flags are read before the swap and written back crosswise, so they follow
  // their text whatever the base swap does with item data.
  auto* box = static_cast<TZxCheckListBox*>(ListBox());
  const TCheckBoxState s1 = box->State(index1), s2 = box->State(index2);
  const bool e1 = box->ItemEnabled(index1), e2 = box->ItemEnabled(index2);
  TZxListBoxStrings::Exchange(index1, index2);
  box->SetState(index1, s2);
  box->SetItemEnabled(index1, e2);
  box->SetState(index2, s1);
  box->SetItemEnabled(index2, e1);
}

void TCheckListBoxStrings::Move(int curIndex, int newIndex) {
  // The moved row's state and enabled flag are captured first and reapplied at its new index.
  auto* box = static_cast<TZxCheckListBox*>(ListBox());
  const TCheckBoxState s = box->State(curIndex);
  const bool e = box->ItemEnabled(curIndex);
  TZxListBoxStrings::Move(curIndex, newIndex);
  box->SetState(newIndex, s);
  box->SetItemEnabled(newIndex, e);
}

// --- the check list box --------------------------------------------------------------------------------

TZxCheckListBox::TZxCheckListBox(QWidget* parent) : TZxCustomListBox(parent) {
  SetAutoScroll(true);
  Init();
  // The ini link calls back here to save and restore check states.
  iniLink_.OnSave = [this](TIniLink& link) { IniSave(link); };
  iniLink_.OnLoad = [this](TIniLink& link) { IniLoad(link); };
}

TZxCheckListBox::~TZxCheckListBox() {
  iniLink_.SetStorage(nullptr);
  // Items are owned through objects_, so deleting through the set frees each once.
  for (TCheckListBoxItem* item : objects_) delete item;
  objects_.clear();
}

std::unique_ptr<TStrings> TZxCheckListBox::CreateItemList() { return std::make_unique<TCheckListBoxStrings>(this); }

const QImage& TZxCheckListBox::CheckImages() {
  // Built once on first use: 96 by 39 is six 16-pixel columns by three 13-pixel rows.
  static const QImage images = [] {
    QImage image(96, 39, QImage::Format_RGB32);
    image.fill(kSeeThrough);
    QPainter p(&image);
    const TCheckKind kinds[] = {ckCheckBoxes, ckRadioButtons, ckCheckMarks};
    for (TCheckKind kind : kinds)
      for (int enabled = 0; enabled < 2; ++enabled)
        for (int s = 0; s < 3; ++s) {
          const int cell = CheckCell(TCheckBoxState(s), kind, enabled == 1);
          DrawCell(p, (cell % 6) * 16, (cell / 6) * 13, TCheckBoxState(s), kind, enabled == 1);
        }
    return image;
  }();
  return images;
}

int TZxCheckListBox::CheckCell(TCheckBoxState state, TCheckKind kind, bool enabled) {
  // Six cells per kind, states first, disabled ones three further on: kind 1, state 2, disabled
  // gives 6+2+3 = 11, which is column 5, row 1, at x 80, y 13.
  return int(kind) * 6 + int(state) + (enabled ? 0 : 3);
}

TCheckListBoxItem* TZxCheckListBox::FindCheckObject(int index) const {
  const intptr_t itemData = LbGetItemData(index);
  if (index < 0 || index >= LbGetCount()) ListIndexError(index);
  auto* item = reinterpret_cast<TCheckListBoxItem*>(itemData);
  // A stored value counts only if objects_ holds it, so zero or stale values after DestroyWnd give
  // null.
  return objects_.count(item) ? item : nullptr;
}

// Creates the item on first need, registers it and stores its address as the row's item data.
TCheckListBoxItem* TZxCheckListBox::GetCheckObject(int index) {
  TCheckListBoxItem* item = FindCheckObject(index);
  if (item == nullptr) {
    item = new TCheckListBoxItem;
    objects_.insert(item);
    LbSetItemData(index, reinterpret_cast<intptr_t>(item));
  }
  return item;
}

intptr_t TZxCheckListBox::GetItemData(int index) const {
  if (index < 0 || index >= LbGetCount()) return -1;
  const TCheckListBoxItem* item = FindCheckObject(index);
  // The caller's value lives in the item, because the row's own data holds the item pointer; a row
  // without an item reads 0, an out-of-range index -1.
  return item != nullptr ? item->data : 0;
}

void TZxCheckListBox::SetItemData(int index, intptr_t value) {
  if (index < 0 || index >= LbGetCount()) return;
  TCheckListBoxItem* item = GetCheckObject(index);
  item->data = value;
  // Each call takes the oldest packed value: low 16 bits are the enabled flag, the rest the state,
  // so 2<<16|1 = 131073 gives enabled and grayed.
  if (saveStates_ && !saveStates_->empty()) {
    const int32_t packed = saveStates_->front();
    saveStates_->erase(saveStates_->begin());
    item->enabled = (packed & 0xFFFF) != 0;
    item->state = ValidState(packed >> 16);
  }
}

void TZxCheckListBox::DeleteString(int index) {
  if (index >= 0 && index < LbGetCount()) {
    // The item is freed and the row's data cleared before the base removes the row.
    if (TCheckListBoxItem* item = FindCheckObject(index)) {
      objects_.erase(item);
      delete item;
      LbSetItemData(index, 0);
    }
  }
  TZxCustomListBox::DeleteString(index);
}

void TZxCheckListBox::ResetContent() {
  // Frees every row's item before the base empties the list.
  for (int i = 0; i < LbGetCount(); ++i)
    if (TCheckListBoxItem* item = FindCheckObject(i)) {
      objects_.erase(item);
      delete item;
      LbSetItemData(i, 0);
    }
  TZxCustomListBox::ResetContent();
}

TCheckBoxState TZxCheckListBox::State(int index) const {
  const TCheckListBoxItem* item = FindCheckObject(index);
  const TCheckBoxState s = item != nullptr ? item->state : cbUnchecked;
  // In radio mode a stored grayed state reads as unchecked.
  if (checkKind_ == ckRadioButtons && s != cbChecked) return cbUnchecked;
  return s;
}

void TZxCheckListBox::SetState(int index, TCheckBoxState value) {
  const TCheckBoxState current = State(index);
  // The equal-state shortcut is skipped during UpdateCheckStates so its forced call still runs the
  // clearing loop.
  if (value == current && !inUpdateStates_) return;
  // A checked radio row cannot be unchecked directly; only checking another row clears it.
  if (checkKind_ == ckRadioButtons && current == cbChecked && value != cbChecked) return;
  GetCheckObject(index)->state = value;
  if (checkKind_ == ckRadioButtons && value == cbChecked) {
    // Clears every other checked row, repainting each one's check.
    for (int i = LbGetCount() - 1; i >= 0; --i) {
      if (i == index) continue;
      TCheckListBoxItem* other = FindCheckObject(i);
      if (other != nullptr && other->state == cbChecked) {
        other->state = cbUnchecked;
        InvalidateCheck(i);
      }
    }
  }
  InvalidateCheck(index);
  // Handlers are not told while a form is being read.
  if (!reading_) ChangeItemState(index);
}

bool TZxCheckListBox::ItemEnabled(int index) const {
  const TCheckListBoxItem* item = FindCheckObject(index);
  return item != nullptr ? item->enabled : true;
}

void TZxCheckListBox::SetItemEnabled(int index, bool value) {
  if (value == ItemEnabled(index)) return;
  GetCheckObject(index)->enabled = value;
  // Repaints at once rather than queueing an update.
  viewport()->repaint();
}

bool TZxCheckListBox::AllowGrayed() const { return allowGrayed_ && checkKind_ != ckRadioButtons; }

void TZxCheckListBox::SetCheckKind(TCheckKind value) {
  if (value == checkKind_) return;
  checkKind_ = value;
  // Switching into radio mode leaves a single checked row.
  UpdateCheckStates();
  viewport()->update();
}

int TZxCheckListBox::CheckedIndex() const {
  // -1 outside radio mode or when no row is checked.
  if (checkKind_ != ckRadioButtons) return -1;
  for (int i = 0; i < LbGetCount(); ++i)
    if (State(i) == cbChecked) return i;
  return -1;
}

void TZxCheckListBox::SetCheckedIndex(int value) {
  // A negative value is raised to 0, so -1 checks the first row.
  if (checkKind_ == ckRadioButtons && LbGetCount() > 0) SetState(std::max(value, 0), cbChecked);
}

void TZxCheckListBox::UpdateCheckStates() {
  if (checkKind_ != ckRadioButtons || LbGetCount() == 0) return;
  // The guard clears the flag again even if SetState throws.
  inUpdateStates_ = true;
  struct Clear {
    bool& f;
    ~Clear() { f = false; }
  } clear{inUpdateStates_};
  // Re-checks the first checked row, or row 0: with rows 1 and 3 checked, row 1 stays and row 3 is
  // cleared.
  SetState(std::max(CheckedIndex(), 0), cbChecked);
}

void TZxCheckListBox::Loaded() { UpdateCheckStates(); }

void TZxCheckListBox::ToggleClickCheck(int index) {
  // Disabled rows and indexes outside the list are ignored.
  if (index < 0 || index >= LbGetCount() || !ItemEnabled(index)) return;
  switch (State(index)) {
    // With grayed allowed the cycle is unchecked, grayed, checked, unchecked; otherwise it
    // toggles.
    case cbUnchecked: SetState(index, AllowGrayed() ? cbGrayed : cbChecked); break;
    case cbChecked: SetState(index, cbUnchecked); break;
    case cbGrayed: SetState(index, cbChecked); break;
  }
  // Fires even when radio mode refused to uncheck the row.
  ClickCheck();
}

void TZxCheckListBox::ClickCheck() {
  if (OnClickCheck) OnClickCheck(this);
}

void TZxCheckListBox::ChangeItemState(int index) {
  if (OnStateChange) OnStateChange(this, index);
}

bool TZxCheckListBox::KeyPress(QChar key) {
  // Space toggles the current row and reports the key as handled.
  if (key == ' ') {
    ToggleClickCheck(ItemIndex());
    return true;
  }
  // Plus and minus set every enabled row, fire one click event, yet still report the key as
  // unhandled.
  if ((key == '+' || key == '-') && checkKind_ != ckRadioButtons) {
    for (int i = 0; i < LbGetCount(); ++i)
      if (ItemEnabled(i)) SetState(i, key == '+' ? cbChecked : cbUnchecked);
    ClickCheck();
  }
  return false;
}

void TZxCheckListBox::MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers, QPoint at) {
  if (button != Qt::LeftButton) return;
  const int index = ItemAtPos(at, true);
  if (index < 0) return;
  const TRect r = ItemRect(index);
  // Right to left, the check strip sits at the row's right edge and only points strictly inside it
  // toggle.
  if (RightToLeft()) {
    const int d = at.x() - (r.right - CheckWidth());
    if (d > 0 && d < CheckWidth()) ToggleClickCheck(index);
  } else if (at.x() - r.left < CheckWidth()) {
    ToggleClickCheck(index);
  }
}

// Each row is widened by the check strip.
int TZxCheckListBox::GetItemWidth(int index) { return TZxCustomListBox::GetItemWidth(index) + CheckWidth(); }

int TZxCheckListBox::GetItemHeight() const {
  if (Style() == lbStandard || (Style() == lbOwnerDrawFixed && !OnDrawItem())) return HeightOf(0);
  return ItemHeight();
}

void TZxCheckListBox::ResetItemHeight() {
  if (!(Style() == lbStandard || (Style() == lbOwnerDrawFixed && !OnDrawItem()))) return;
  const QFontMetrics fm(font());
  // The taller of a "Wg" text line and a check cell; an owner-draw fixed box also keeps its own
  // larger height.
  int h = std::max(fm.boundingRect(QRect(0, 0, 1000, 1000), 0, "Wg").height(), CheckCellHeight());
  if (Style() == lbOwnerDrawFixed) h = std::max(h, ItemHeight());
  LbSetItemHeight(h);
}

void TZxCheckListBox::DrawItemEvent(QPainter& painter, int index, TRect rect, TOwnerDrawState state) {
  // The selection never covers the check area.
  if (RightToLeft())
    rect.right -= CheckWidth();
  else
    rect.left += CheckWidth();
  TZxCustomListBox::DrawItemEvent(painter, index, rect, state);
}

void TZxCheckListBox::DrawItem(QPainter& painter, int index, TRect rect, TOwnerDrawState state) {
  if (index < LbGetCount()) {
    const TRect strip = RightToLeft() ? TRect{rect.right, rect.top, rect.right + CheckWidth(), rect.bottom}
                                      : TRect{rect.left - CheckWidth(), rect.top, rect.left, rect.bottom};
    forms::FillRect(painter, strip, Color());
    const int cell = CheckCell(State(index), checkKind_, ItemEnabled(index));
    // Centred by integer halves: a 20 by 18 strip puts the 16 by 13 image 2 pixels in from the
    // left and 2 from the top.
    const QImage image = CheckImages().copy((cell % 6) * 16, (cell / 6) * 13, 16, 13);
    forms::TCanvas canvas(painter);
    canvas.StretchDrawTransparent(
        forms::Bounds(strip.left + (strip.Width() - 16) / 2, strip.top + (strip.Height() - 13) / 2, 16, 13), image,
        forms::QRgbToColor(kSeeThrough));
    // Disabled rows draw their text in grey, or in the inactive caption colour while selected.
    if (!ItemEnabled(index)) fontColor_ = (state & odSelected) ? forms::clInactiveCaptionText : forms::clGrayText;
  }
  if (Style() == lbStandard && OnDrawItem()) {
    // A standard box draws its text itself: the handler is out of the way while it does (and back after a
    // failure), quietly, so that the sideways extent and scroll stay as they are.
    struct Restore {
      TZxCheckListBox& box;
      TDrawItemEvent handler;
      ~Restore() { box.SwapOnDrawItem(std::move(handler)); }
    } restore{*this, SwapOnDrawItem(nullptr)};
    TZxCustomListBox::DrawItem(painter, index, rect, state);
  } else {
    TZxCustomListBox::DrawItem(painter, index, rect, state);
  }
}

void TZxCheckListBox::SetItems(const TStrings& value) {
  // The guard ends the update even if Assign throws.
  Items().BeginUpdate();
  struct End {
    TStrings& s;
    ~End() { s.EndUpdate(); }
  } end{Items()};
  Items().Assign(value);
  if (const auto* view = dynamic_cast<const TCheckListBoxStrings*>(&value)) {
    auto* other = dynamic_cast<TZxCheckListBox*>(view->ListBox());
    // Copies state and enabled flag row by row over the shorter of the two lists when the source
    // view belongs to another box.
    if (other != nullptr && other != this)
      for (int i = 0; i < std::min(LbGetCount(), other->LbGetCount()); ++i) {
        GetCheckObject(i)->state = other->FindCheckObject(i) ? other->FindCheckObject(i)->state : cbUnchecked;
        GetCheckObject(i)->enabled = other->ItemEnabled(i);
      }
  }
}

void TZxCheckListBox::DestroyWnd() {
  // Packs each row as state << 16 | enabled before the window goes, since all items are freed just
  // after.
  if (LbGetCount() > 0) {
    if (!saveStates_) saveStates_ = std::make_unique<std::vector<int32_t>>();
    saveStates_->clear();
    for (int i = 0; i < LbGetCount(); ++i) {
      const TCheckListBoxItem* item = FindCheckObject(i);
      const int state = item != nullptr ? int(item->state) : 0;
      const bool enabled = item != nullptr ? item->enabled : true;
      saveStates_->push_back(int32_t((state << 16) | (enabled ? 1 : 0)));
    }
  }
  TZxCustomListBox::DestroyWnd();
  for (TCheckListBoxItem* item : objects_) delete item;
  objects_.clear();
}

void TZxCheckListBox::CreateWnd() {
  TZxCustomListBox::CreateWnd();
  // Runs after the base creation, discarding any packed values no SetItemData call consumed.
  saveStates_.reset();
  ResetItemHeight();
}

std::string TZxCheckListBox::DefaultSection() const {
  QWidget* form = window();
  std::string prefix;
  // The section name is the window's class name, or else the parent's object name, followed by
  // this box's object name.
  if (form != nullptr && form != this)
    prefix = form->metaObject()->className();
  else if (parentWidget() != nullptr)
    prefix = parentWidget()->objectName().toStdString();
  return prefix + objectName().toStdString();
}

namespace {

void SaveTo(TZxCheckListBox& box, TCustomIniStore& ini, const std::string& section) {
  // The section is erased first, so values for rows no longer present do not linger.
  ini.EraseSection(section);
  ini.WriteInteger(section, "Count", box.Items().Count());
  for (int i = 0; i < box.Items().Count(); ++i) ini.WriteInteger(section, "Item" + std::to_string(i), int(box.State(i)));
}

void RestoreFrom(TZxCheckListBox& box, TCustomIniStore& ini, const std::string& section) {
  // Reads no more rows than both the stored count and the current list have.
  const int n = std::min(ini.ReadInteger(section, "Count", 0), box.Items().Count());
  for (int i = 0; i < n; ++i) {
    box.SetState(i, ValidState(ini.ReadInteger(section, "Item" + std::to_string(i), 0)));
    // In radio mode the first saved checked row wins; later entries are not applied.
    if (box.CheckKind() == ckRadioButtons && box.State(i) == cbChecked) break;
  }
}

}  // namespace

void TZxCheckListBox::SaveStates(TCustomIniStore& ini) { SaveTo(*this, ini, DefaultSection()); }
void TZxCheckListBox::RestoreStates(TCustomIniStore& ini) { RestoreFrom(*this, ini, DefaultSection()); }

void TZxCheckListBox::IniSave(TIniLink& link) {
  // Boxes without an object name, or links without a store, are neither saved nor loaded.
  if (objectName().isEmpty() || link.GetIniObject() == nullptr) return;
  SaveTo(*this, *link.GetIniObject(), link.GetRootSection() + DefaultSection());
}

void TZxCheckListBox::IniLoad(TIniLink& link) {
  if (objectName().isEmpty() || link.GetIniObject() == nullptr) return;
  RestoreFrom(*this, *link.GetIniObject(), link.GetRootSection() + DefaultSection());
}

void TZxCheckListBox::WriteForm(TFormStream& stream, const TZxCheckListBox* ancestor) const {
  const int count = LbGetCount();
  // Only a form without an ancestor records the version.
  if (ancestor == nullptr) {
    stream.WriteString("InternalVersion");
    stream.WriteInteger(kFormVersion);
  }
  // With an ancestor, items are written only if the count, any text (ignoring case), state or
  // enabled flag differs; without one, only if there are items.
  bool differ = ancestor == nullptr ? count > 0 : ancestor->LbGetCount() != count;
  if (ancestor != nullptr && !differ)
    for (int i = 0; i < count && !differ; ++i) {
      std::string a, b;
      LbGetText(i, a);
      ancestor->LbGetText(i, b);
      differ = QString::fromStdString(a).compare(QString::fromStdString(b), Qt::CaseInsensitive) != 0 ||
               State(i) != ancestor->State(i) || ItemEnabled(i) != ancestor->ItemEnabled(i);
    }
  if (!differ) return;
  stream.WriteString("Strings");
  stream.WriteListBegin();
  // Each record is text, state as an integer, then the enabled flag, the current version's layout.
  for (int i = 0; i < count; ++i) {
    std::string text;
    LbGetText(i, text);
    stream.WriteString(text);
    stream.WriteInteger(int32_t(State(i)));
    stream.WriteBoolean(ItemEnabled(i));
  }
  stream.WriteListEnd();
}

void TZxCheckListBox::ReadForm(TFormStream& stream) {
  // The guard clears the flag when reading ends, even on a throw.
  reading_ = true;
  struct Done {
    bool& f;
    ~Done() { f = false; }
  } done{reading_};
  version_ = 0;
  // The stream is a run of name and value pairs up to its end; any unknown name throws.
  while (stream.position < stream.bytes.size()) {
    const std::string name = stream.ReadString();
    if (name == "InternalVersion") {
      version_ = stream.ReadInteger();
    } else if (name == "Strings") {
      // The items are read whole before the box changes, so a damaged form leaves it as it was.
      struct Entry {
        std::string text;
        TCheckBoxState state;
        bool enabled;
      };
      std::vector<Entry> entries;
      stream.ReadListBegin();
      while (!stream.EndOfList()) {
        Entry e{stream.ReadString(), cbUnchecked, true};
        // Older records hold text, a checked flag and an enabled flag, plus a state integer when a
        // version between 1 and 201 was read; a form without a version gives only the two flags.
        if (version_ < kFormVersion) {
          const bool checked = stream.ReadBoolean();
          e.enabled = stream.ReadBoolean();
          e.state = checked ? cbChecked : cbUnchecked;
          if (version_ > 0) e.state = ValidState(stream.ReadInteger());
        } else {
          e.state = ValidState(stream.ReadInteger());
          e.enabled = stream.ReadBoolean();
        }
        entries.push_back(std::move(e));
      }
      Items().BeginUpdate();
      struct End {
        TStrings& s;
        ~End() { s.EndUpdate(); }
      } end{Items()};
      Items().Clear();
      for (const Entry& e : entries) {
        const int index = Items().Add(e.text);
        TCheckListBoxItem* item = GetCheckObject(index);
        item->state = e.state;
        item->enabled = e.enabled;
      }
    } else {
      throw forms::EReadError("Error reading " + objectName().toStdString() + "." + name);
    }
  }
  // Read states may leave several radio rows checked, so the single-check rule is applied last.
  UpdateCheckStates();
}

}  // namespace controls

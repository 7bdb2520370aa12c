// The owner-drawn list box with a check box, radio button or check mark before every item: three states
// and an enabled flag per item, radio lists keeping one item checked, the states saved to and restored from
// a registry or INI store (directly or through a form storage), and carried with the items in the form.
#pragma once

#include <QImage>
#include <memory>
#include <set>
#include <vector>

#include "controls/ZxIniStore.h"
#include "controls/ZxListBox.h"
#include "controls/ZxPlacement.h"

namespace controls {

enum TCheckBoxState { cbUnchecked, cbChecked, cbGrayed };
enum TCheckKind { ckCheckBoxes, ckRadioButtons, ckCheckMarks };

struct TCheckListBoxItem {
  TCheckBoxState state = cbUnchecked;
  bool enabled = true;
  intptr_t data = 0;
};

class TZxCheckListBox;

class TCheckListBoxStrings : public TZxListBoxStrings {
public:
  using TZxListBoxStrings::TZxListBoxStrings;
  void Exchange(int index1, int index2) override;
  void Move(int curIndex, int newIndex) override;
};

// The form's stream of a check list box: its "InternalVersion" (written only without an ancestor) and its
// "Strings" list (per item the text, the state and the enabled flag). Values are typed: an integer, a
// Boolean or a string, each with a tag byte, so a reader can tell what a stored item holds.
class TFormStream {
public:
  enum Tag : uint8_t { vaNull = 0, vaList = 1, vaInt32 = 4, vaFalse = 8, vaTrue = 9, vaString = 6 };
  void WriteInteger(int32_t v);
  void WriteBoolean(bool v);
  void WriteString(const std::string& s);
  void WriteListBegin() { bytes.push_back(vaList); }
  void WriteListEnd() { bytes.push_back(vaNull); }
  // Reads: each raises EReadError for a value of another type or a stream that ends.
  int32_t ReadInteger();
  bool ReadBoolean();
  std::string ReadString();
  void ReadListBegin();
  // True (and consumed) at the end of a list.
  bool EndOfList();
  std::vector<uint8_t> bytes;
  size_t position = 0;

private:
  uint8_t Next();
  void Need(size_t n) const;
};

class TZxCheckListBox : public TZxCustomListBox {
public:
  using TChangeStateEvent = std::function<void(TZxCheckListBox* sender, int index)>;

  explicit TZxCheckListBox(QWidget* parent = nullptr);
  ~TZxCheckListBox() override;

  bool AllowGrayed() const;
  void SetAllowGrayed(bool value) { allowGrayed_ = value; }
  TCheckKind CheckKind() const { return checkKind_; }
  void SetCheckKind(TCheckKind value);
  int CheckedIndex() const;
  void SetCheckedIndex(int value);
  TCheckBoxState State(int index) const;
  void SetState(int index, TCheckBoxState value);
  bool Checked(int index) const { return State(index) == cbChecked; }
  void SetChecked(int index, bool value) { SetState(index, value ? cbChecked : cbUnchecked); }
  bool ItemEnabled(int index) const;
  void SetItemEnabled(int index, bool value);
  TFormPlacement* IniStorage() const { return iniLink_.Storage(); }
  void SetIniStorage(TFormPlacement* storage) { iniLink_.SetStorage(storage); }
  TChangeStateEvent OnStateChange;
  TNotifyEvent OnClickCheck;

  void SaveStates(TCustomIniStore& ini);
  void RestoreStates(TCustomIniStore& ini);
  void SaveStatesReg(TCustomIniStore& ini) { SaveStates(ini); }
  void RestoreStatesReg(TCustomIniStore& ini) { RestoreStates(ini); }
  // The section of the box in a store: its form's class name followed by its name.
  std::string DefaultSection() const;

  // The form: written by DefineProperties' writers; reading applies the radio rule afterwards.
  void WriteForm(TFormStream& stream, const TZxCheckListBox* ancestor) const;
  void ReadForm(TFormStream& stream);
  bool Reading() const { return reading_; }
  // After the form has been read.
  void Loaded();

  intptr_t GetItemData(int index) const override;
  void SetItemData(int index, intptr_t value) override;
  void ResetContent() override;
  void DeleteString(int index) override;
  int GetItemHeight() const override;
  void SetItems(const TStrings& value) override;
  // The width of the check cell and the room left for it.
  static int CheckCellWidth() { return 16; }
  static int CheckCellHeight() { return 13; }
  int CheckWidth() const { return CheckCellWidth() + 2; }
  // The shared check images: 6 by 3 cells of 16 by 13.
  static const QImage& CheckImages();
  // The cell of the check images for a state, kind and enabled flag.
  static int CheckCell(TCheckBoxState state, TCheckKind kind, bool enabled);
  void ToggleClickCheck(int index);

protected:
  std::unique_ptr<TStrings> CreateItemList() override;
  int GetItemWidth(int index) override;
  void DrawItem(QPainter& painter, int index, forms::TRect rect, TOwnerDrawState state) override;
  void DrawItemEvent(QPainter& painter, int index, forms::TRect rect, TOwnerDrawState state) override;
  void DestroyWnd() override;
  void CreateWnd() override;
  void MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, QPoint at) override;
  bool KeyPress(QChar key) override;
  void FontChanged() override { ResetItemHeight(); }
  virtual void ClickCheck();
  virtual void ChangeItemState(int index);

private:
  TCheckListBoxItem* FindCheckObject(int index) const;
  TCheckListBoxItem* GetCheckObject(int index);
  void UpdateCheckStates();
  void ResetItemHeight();
  void InvalidateCheck(int index) { InvalidateItem(index); }
  void IniSave(TIniLink& link);
  void IniLoad(TIniLink& link);

  bool allowGrayed_ = false;
  TCheckKind checkKind_ = ckCheckBoxes;
  std::set<TCheckListBoxItem*> objects_;
  TIniLink iniLink_;
  std::unique_ptr<std::vector<int32_t>> saveStates_;
  bool inUpdateStates_ = false;
  bool reading_ = false;
  int version_ = 0;
};

}  // namespace controls

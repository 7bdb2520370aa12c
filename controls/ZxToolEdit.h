// The combo edit family: one-line edits with a button at their right edge that runs an action of the edit
// (a folder or file dialog) or drops a popup window down under it, whose value the text takes when it
// closes. TDirectoryEdit is the folder edit whose button opens the folder browser.
#pragma once

#include <QFrame>
#include <QLineEdit>
#include <QPixmap>
#include <QVariant>
#include <functional>
#include <string>
#include <vector>

#include "controls/ZxFileUtil.h"
#include "controls/ZxSpeedButton.h"

namespace controls {

enum TGlyphKind { gkCustom = 0, gkDefault = 1, gkDropDown = 2, gkEllipsis = 3 };
enum TPopupAlign { epaRight = 0, epaLeft = 1 };
enum TDirDialogKind { dkPlatform = 0, dkWin32 = 1 };

// Name and Action, both of which the handler may change.
using TExecOpenDialogEvent = std::function<void(std::string& name, bool& action)>;

class TCustomComboEdit;

// The button inside the edit: the library's speed button. A press that closed the popup does not open it
// again (its click is swallowed once).
class TEditButton : public TZxSpeedButton {
public:
  explicit TEditButton(QWidget* parent);
  bool NoAction = false;
  std::function<void()> OnButtonPress;  // the edit's handling of a left-button press
  void Click() override;
  void PaintOver(QPainter& painter) override;

protected:
  void mousePressEvent(QMouseEvent* event) override;
};

// The base of drop-down windows: a frameless tool window that does not take the activation; a left-button
// release inside it closes it accepting.
class TPopupWindow : public QFrame {
public:
  explicit TPopupWindow(TCustomComboEdit* editor);
  virtual QVariant GetValue() = 0;
  virtual void SetValue(const QVariant& value) = 0;
  virtual void CloseUp(bool accept);
  virtual std::string GetPopupText() { return std::string(); }
  virtual void Show(QPoint origin);
  void Hide();
  // The editor's close-up handling.
  std::function<void(bool accept)> OnCloseUp;
  TCustomComboEdit* Editor() const { return editor_; }

protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
  void childEvent(QChildEvent* event) override;

private:
  TCustomComboEdit* editor_;
};

class TCustomComboEdit : public QLineEdit {
public:
  explicit TCustomComboEdit(QWidget* parent = nullptr);
  ~TCustomComboEdit() override;

  std::function<void()> OnButtonClick;
  std::function<void()> OnChange;
  QKeySequence ClickKey = QKeySequence(Qt::ALT | Qt::Key_Down);

  bool ReadOnly() const { return readOnly_; }
  void SetReadOnly(bool value);
  bool DirectInput() const { return directInput_; }
  void SetDirectInput(bool value);
  TPopupAlign PopupAlign = epaRight;
  bool AutoSelect = true;

  TGlyphKind GlyphKind() const { return glyphKind_; }
  void SetGlyphKind(TGlyphKind kind);
  // The glyph as set (gkCustom) and the glyph shown.
  void SetGlyph(const QPixmap& glyph);
  QPixmap Glyph() const { return glyph_; }
  int NumGlyphs() const { return numGlyphs_; }
  void SetNumGlyphs(int count);
  int ButtonWidth() const { return buttonWidth_; }
  void SetButtonWidth(int width);
  void SetButtonHint(const QString& hint);
  TEditButton* Button() const { return button_; }
  QWidget* ButtonWindow() const { return buttonWindow_; }

  // Selects the whole text, only while typing is allowed.
  void SelectAll();
  // Presses the button from code (nothing while read-only).
  void DoClick() { EditButtonClick(); }
  bool PopupVisible() const { return popupVisible_; }
  TPopupWindow* Popup() const { return popup_; }

  // The popup protocol, for descendants that own a popup.
  virtual void PopupDropDown(bool disableEdit);
  virtual void PopupCloseUp(bool accept);
  virtual void ShowPopup(QPoint origin);
  virtual void HidePopup();
  virtual bool AcceptPopup(QVariant& value) {
    (void)value;
    return true;
  }
  virtual void AcceptValue(const QVariant& value);
  virtual void SetPopupValue(const QVariant& value);
  virtual QVariant GetPopupValue();
  virtual void PopupChange() {}
  // The button's action: OnButtonClick, then the popup opened or closed.
  virtual void ButtonClick();

  QSize sizeHint() const override;
  // The lowest the edit may be: the smaller of the application font's and its own font's text height, four
  // border heights and one pixel.
  int MinHeight() const;

protected:
  // The bitmap of gkDefault (none here).
  virtual QPixmap GetDefaultBitmap() { return QPixmap(); }
  virtual int DefaultNumGlyphs() const { return 1; }
  virtual void DoChange();
  // The visible flag from the popup's own state (hidden once the popup has closed up).
  void UpdatePopupVisible();
  void EditButtonClick();
  bool EditCanModify() const { return !readOnly_; }
  void SetPopup(TPopupWindow* popup) { popup_ = popup; }
  void RecreateGlyph();

  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void ResizeButton();
  // While the popup is shown, a press on any other control of the program closes it (the cancel mode).
  void WatchCancelMode(bool on);
  bool InsidePopupFamily(const QObject* object) const;
  void TextChanged();
  void ButtonPressed();

  QWidget* buttonWindow_;
  TEditButton* button_;
  TPopupWindow* popup_ = nullptr;
  bool readOnly_ = false;
  bool directInput_ = true;
  bool popupVisible_ = false;
  TGlyphKind glyphKind_ = gkCustom;
  QPixmap glyph_;
  int numGlyphs_ = 1;
  int buttonWidth_ = 21;
};

// For edits that draw their own text: the text's left and top margins, (1 + left margin, 1) in a framed
// edit and (left margin, 0) in one without a frame.
QPoint EditorTextMargins(const TCustomComboEdit* editor);
// Paints the text of a combo edit by its alignment (left while the popup shows) into the painter: the edit's
// colour behind, its font, grey when disabled. An edit that paints itself is left alone (false).
bool PaintComboEdit(TCustomComboEdit* editor, const std::string& text, Qt::Alignment alignment, bool selfPainting,
                    QPainter& painter);

class TComboEdit : public TCustomComboEdit {
public:
  using TCustomComboEdit::TCustomComboEdit;
};

// The base of the file-name and folder edits: dropped files, and events before and after the dialog.
class TFileDirEdit : public TCustomComboEdit {
public:
  explicit TFileDirEdit(QWidget* parent = nullptr);
  bool AcceptFiles() const { return acceptFiles_; }
  void SetAcceptFiles(bool accept);
  TExecOpenDialogEvent OnBeforeDialog;
  TExecOpenDialogEvent OnAfterDialog;
  std::function<void()> OnDropFiles;

  virtual std::string GetLongName() = 0;
  virtual std::string GetShortName() = 0;
  // A dropped name into the text.
  virtual void ReceptFileDir(const std::string& name) = 0;
  virtual void ClearFileList() {}
  // What a drop of these names does: the first one (all with multiple files) to ReceptFileDir, then
  // OnDropFiles.
  void DropFiles(const std::vector<std::string>& names);

protected:
  void DoBeforeDialog(std::string& name, bool& action) {
    if (OnBeforeDialog) OnBeforeDialog(name, action);
  }
  void DoAfterDialog(std::string& name, bool& action) {
    if (OnAfterDialog) OnAfterDialog(name, action);
  }
  QPixmap GetDefaultBitmap() override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  bool multipleFiles_ = false;

private:
  bool acceptFiles_ = false;
};

class TDirectoryEdit : public TFileDirEdit {
public:
  explicit TDirectoryEdit(QWidget* parent = nullptr);
  TDirDialogKind DialogKind = dkPlatform;
  std::string DialogText;
  TSelectDirOpts DialogOptions = 0;
  std::string InitialDir;
  bool MultipleDirs = false;
  int HelpContext = 0;

  // The folder dialog, started at the text's folder ("/" when the text names none).
  void ButtonClick() override;
  void ReceptFileDir(const std::string& name) override;
  std::string GetLongName() override;
  std::string GetShortName() override;

  std::string Text() const { return text().toStdString(); }
  void SetText(const std::string& value) { setText(QString::fromStdString(value)); }
};

}  // namespace controls

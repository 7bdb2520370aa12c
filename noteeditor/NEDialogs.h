// The note editor's three dialogs: the attributes of new notes, the attributes of one note, and the
// colours of the editor with the contrast of its spectrum. Each is made once, on first use, and shown
// again on every use.
#pragma once

#include <QDialog>
#include <QColor>
#include <functional>
#include <optional>

#include "platform/base/Translation.h"
#include "documents/TNEState.h"

class QComboBox;
class QGroupBox;
class QListWidget;
class QPushButton;
class QSlider;
class QWidget;
class TNote;
namespace controls {
class TZxSpinEdit;
}

// The number fields of the dialogs: spin edits, whose floating-point values are truncated where an integer
// is stored.
using TNumberField = controls::TZxSpinEdit;

class TNEDefNoteAttributesForm : public QDialog {
public:
  explicit TNEDefNoteAttributesForm(QWidget* parent = nullptr);

  // Shows the attributes; OK writes velocity, duration, channel, track and program back. False for
  // Cancel, which changes nothing.
  bool Execute(NENoteAttributes& attributes);

  TNumberField* VelSpin;
  TNumberField* DurSpin;
  TNumberField* ChnlSpin;
  TNumberField* TrkSpin;
  QComboBox* GMPatchBox;
  QPushButton* OKBtn;
  QPushButton* CancelBtn;
  QPushButton* HelpBtn;

protected:
  void HelpBtnClick();
  void closeEvent(QCloseEvent* event) override;
  QGroupBox* group_;
  int helpContext_ = 20100;
};

class TNENoteAttributesForm : public TNEDefNoteAttributesForm {
public:
  explicit TNENoteAttributesForm(QWidget* parent = nullptr);

  // Shows the note; OK writes start, key, volume, length, channel, track and program to it.
  bool Execute(TNote& note);

  TNumberField* TimeSpin;
  QComboBox* KeyCBox;
  TNumberField* OctaveSpin;
};

class TNEColors : public QDialog {
public:
  explicit TNEColors(QWidget* parent = nullptr);

  // The colours of the spectrum mode or of the MIDI-only mode; changes act at once on every open editor;
  // Cancel puts all twelve fields back. The dialog's result.
  int Execute(bool spectrumMode);

  // The field a row of the current list edits; throws "Неправильный индекс цвета." for another row.
  uint32_t& ColorField(int row);
  int RowCount() const;

  void ChangeBtnClick();
  void ColorShapeMouseDown() { ChangeBtnClick(); }
  void ColorNameLBoxClick();
  void SetSchemeBtnClick();
  void ContrastBarChange();
  void CancelBtnClick();
  void HelpBtnClick();

  // Asks the user for a colour (the platform's colour dialog); null when the user cancels. Tests answer it.
  std::function<std::optional<QColor>(const QColor& initial)> ColorDialog1;

  QListWidget* ColorNameLBox;
  QWidget* ColorShape;
  QPushButton* ChangeBtn;
  QComboBox* SchemeCBox;
  QPushButton* SetSchemeBtn;
  QGroupBox* ContrastGBox;
  QSlider* ContrastBar;
  QPushButton* OKBtn;
  QPushButton* HelpBtn;
  QPushButton* CancelBtn;

protected:
  void reject() override;

private:
  void ShowShape();
  bool spectrumMode_ = true;
  NEColorStructure saved_;
};

bool EditDefaultNoteAttributes();
bool EditNoteAttributes(TNote* note);
int EditNEColors(bool spectrumMode);

// The dialogs, made on first use (tests reach their controls through them).
TNEDefNoteAttributesForm& NEDefNoteAttributesForm();
TNENoteAttributesForm& NENoteAttributesForm();
TNEColors& NEColors();

// The rows of the two colour lists.
extern const platform::TText kSpectrumColorRows[7];
extern const platform::TText kMidiOnlyColorRows[8];

// The dialogs of the note editor's selection: the attributes of the selected notes (only the fields the
// user ticks change, each field ticked as soon as it is edited; the velocity as a code or as a percentage
// of each note's own) and the ratio of a stretch in time (50 % to 200 %). Made on first use with the main
// window as parent, like the editor's other dialogs.
#pragma once

#include <QDialog>
#include <optional>

#include "noteeditor/NEDialogs.h"
#include "noteeditor/selection/SelectionEdits.h"

class QCheckBox;
class QComboBox;
class QPushButton;

class TNESelectionAttributesForm : public QDialog {
public:
  explicit TNESelectionAttributesForm(QWidget* parent = nullptr);

  // Shows the values of `shown` (the first selected note) with nothing ticked; OK gives the ticked fields.
  std::optional<TAttributeChange> Execute(const TNote& shown, size_t count);

  QCheckBox* VelCheck;
  TNumberField* VelSpin;
  QCheckBox* PercentCheck;
  TNumberField* PercentSpin;
  QCheckBox* ChnlCheck;
  TNumberField* ChnlSpin;
  QCheckBox* TrkCheck;
  TNumberField* TrkSpin;
  QCheckBox* ProgramCheck;
  QComboBox* GMPatchBox;
  QPushButton* OKBtn;
  QPushButton* CancelBtn;
  QPushButton* HelpBtn;

private:
  bool filling_ = false;
};

class TNEStretchForm : public QDialog {
public:
  explicit TNEStretchForm(QWidget* parent = nullptr);

  // The ratio in percent, or nothing for Cancel. The field has the keyboard, its value selected, every
  // time the dialog shows: a typed number replaces it and Enter stretches.
  std::optional<double> Execute();

  TNumberField* PercentSpin;
  QPushButton* OKBtn;
  QPushButton* CancelBtn;

protected:
  void showEvent(QShowEvent* event) override;
};

TNESelectionAttributesForm& NESelectionAttributesForm();
TNEStretchForm& NEStretchForm();

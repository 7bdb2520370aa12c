// The dialogs of the note editor's time grid: quantising (the grid, the strength, the swing, starts or
// starts and ends) and the tempo and time signature set by hand with the first downbeat. The grid's choices
// (1/1 to 1/32, straight and triplets) fill the dialog's list and the tool bar's alike. Made on first use
// with the main window as parent, like the editor's other dialogs.
#pragma once

#include <QDialog>
#include <optional>

#include "core/Quantize.h"
#include "noteeditor/NEDialogs.h"

class QComboBox;
class QPushButton;
class QRadioButton;

// Fills the list with the grids, the given one chosen; the grid of the list's choice.
void FillGridBox(QComboBox* box, GridDivision chosen);
GridDivision GridOfBox(const QComboBox* box);

class TNEQuantizeForm : public QDialog {
public:
  explicit TNEQuantizeForm(QWidget* parent = nullptr);

  // Shows the settings; OK gives those the user chose, Cancel nothing.
  std::optional<QuantizeSettings> Execute(const QuantizeSettings& shown);

  QComboBox* GridBox;
  TNumberField* StrengthSpin;
  TNumberField* SwingSpin;
  QRadioButton* StartsBtn;
  QRadioButton* EndsBtn;
  QPushButton* OKBtn;
  QPushButton* CancelBtn;
};

class TNETempoForm : public QDialog {
public:
  explicit TNETempoForm(QWidget* parent = nullptr);

  // Shows the map's main tempo, first time signature and first downbeat; OK gives a steady map of what
  // the user set, Cancel nothing.
  std::optional<TempoMap> Execute(const TempoMap& shown);

  TNumberField* TempoSpin;
  TNumberField* MeterUSpin;
  QComboBox* MeterDBox;
  TNumberField* DownbeatSpin;
  QPushButton* OKBtn;
  QPushButton* CancelBtn;
};

TNEQuantizeForm& NEQuantizeForm();
TNETempoForm& NETempoForm();

/*
 * Builds two modal tool dialogs for the note editor: quantization (grid, strength, swing, starts
 * or ends) and tempo with meter and first downbeat. Each dialog is created once, the first time it
 * is asked for, and is owned by the document shell's dialog owner. Its Execute method loads the
 * shown values into the controls, runs the dialog, and returns the chosen values, or nothing on
 * cancel. The grid combo box stores each division as one signed integer. FillGridBox writes that
 * integer and GridOfBox reads it back, so the two must keep the same encoding.
 */
#include "noteeditor/GridDialogs.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <cmath>

#include "app/DocumentShell.h"
#include "controls/ZxSpinEdit.h"
#include "noteeditor/selection/TapTempo.h"
#include "platform/base/Translation.h"
#include "platform/forms/CaptionRoom.h"

using platform::Tr;

namespace {

// Translated texts come back as UTF-8 C strings.
QString GridText(const char* text) { return QString::fromUtf8(text); }

// The note values offered, each as the denominator of 1/n. The grid box shows every value twice,
// once plain and once as a triplet.
constexpr int kNoteValues[] = {1, 2, 4, 8, 16, 32};

TNumberField* GridField(QWidget* parent, const char* name, controls::TValueType type, double min, double max,
                        double value, int decimals) {
  TNumberField* field = controls::MakeSpinEdit(parent, type, min, max, 1, value, decimals);
  field->setObjectName(name);
  return field;
}

// The OK and Cancel buttons are handed back through the references so the form can keep them. OK
// is the default button, so pressing Enter accepts the dialog.
void AddOkCancel(QDialog* dialog, QVBoxLayout* layout, QPushButton*& ok, QPushButton*& cancel) {
  auto* buttons = new QHBoxLayout;
  ok = new QPushButton(GridText(Tr("noteeditor", "ОК")), dialog);
  ok->setObjectName("OKBtn");
  cancel = new QPushButton(GridText(Tr("noteeditor", "Отменить")), dialog);
  cancel->setObjectName("CancelBtn");
  ok->setDefault(true);
  buttons->addStretch(1);
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  layout->addLayout(buttons);
  QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
  QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
}

QLabel* FieldLabel(QDialog* dialog, const char* text) { return new QLabel(GridText(text), dialog); }

}  // namespace

void FillGridBox(QComboBox* box, GridDivision chosen) {
  box->clear();
  for (bool triplet : {false, true}) {
    for (int value : kNoteValues) {
      const QString fraction = QStringLiteral("1/%1").arg(value);
      // The item data is the note value, negated for triplets. For example, plain 1/8 stores 8 and
      // the 1/8 triplet stores -8.
      box->addItem(triplet ? GridText(Tr("noteeditor", "%1 триоли")).arg(fraction) : fraction,
                   value * (triplet ? -1 : 1));
      // If no item matches the chosen grid, the selection stays on the first item added, plain
      // 1/1.
      if (GridDivision{value, triplet} == chosen) box->setCurrentIndex(box->count() - 1);
    }
  }
}

GridDivision GridOfBox(const QComboBox* box) {
  const int code = box->currentData().toInt();
  // Reverses the item encoding: -8 becomes the 1/8 triplet. An empty box yields code 0, which is
  // not a valid grid and so falls back to the default grid.
  const GridDivision grid{std::abs(code), code < 0};
  return grid.Valid() ? grid : GridDivision{};
}

TNEQuantizeForm::TNEQuantizeForm(QWidget* parent) : QDialog(parent) {
  setObjectName("NEQuantizeForm");
  setWindowTitle(GridText(Tr("noteeditor", "Квантование")));
  setWindowFlag(Qt::Tool);
  setModal(true);
  auto* layout = new QVBoxLayout(this);
  auto* grid = new QGridLayout;
  GridBox = new QComboBox(this);
  GridBox->setObjectName("GridBox");
  FillGridBox(GridBox, GridDivision{});
  StrengthSpin = GridField(this, "StrengthSpin", controls::vtInt, 0, 100, 100, 0);
  SwingSpin = GridField(this, "SwingSpin", controls::vtInt, 50, 75, 50, 0);
  grid->addWidget(FieldLabel(this, Tr("noteeditor", "Сетка")), 0, 0);
  grid->addWidget(GridBox, 0, 1);
  grid->addWidget(FieldLabel(this, Tr("noteeditor", "Сила, %")), 1, 0);
  grid->addWidget(StrengthSpin, 1, 1);
  grid->addWidget(FieldLabel(this, Tr("noteeditor", "Свинг, %")), 2, 0);
  grid->addWidget(SwingSpin, 2, 1);
  layout->addLayout(grid);
  StartsBtn = new QRadioButton(GridText(Tr("noteeditor", "Только начала нот")), this);
  StartsBtn->setObjectName("StartsBtn");
  EndsBtn = new QRadioButton(GridText(Tr("noteeditor", "Начала и концы нот")), this);
  EndsBtn->setObjectName("EndsBtn");
  StartsBtn->setChecked(true);
  layout->addWidget(StartsBtn);
  layout->addWidget(EndsBtn);
  AddOkCancel(this, layout, OKBtn, CancelBtn);
  forms::KeepCaptionWhole(*this);
}

std::optional<QuantizeSettings> TNEQuantizeForm::Execute(const QuantizeSettings& shown) {
  FillGridBox(GridBox, shown.grid);
  // The spin boxes take whole percents, so a stored 33.4 is shown, and later returned, as 33.
  StrengthSpin->SetValue(std::round(shown.strengthPercent));
  SwingSpin->SetValue(std::round(shown.swingPercent));
  (shown.ends ? EndsBtn : StartsBtn)->setChecked(true);
  OKBtn->setFocus();
  if (exec() != QDialog::Accepted) return std::nullopt;
  QuantizeSettings chosen;
  chosen.grid = GridOfBox(GridBox);
  chosen.strengthPercent = static_cast<double>(StrengthSpin->Value());
  chosen.swingPercent = static_cast<double>(SwingSpin->Value());
  chosen.ends = EndsBtn->isChecked();
  return chosen;
}

TNETempoForm::TNETempoForm(QWidget* parent) : QDialog(parent) {
  setObjectName("NETempoForm");
  setWindowTitle(GridText(Tr("noteeditor", "Темп и размер")));
  setWindowFlag(Qt::Tool);
  setModal(true);
  auto* layout = new QVBoxLayout(this);
  auto* grid = new QGridLayout;
  TempoSpin = GridField(this, "TempoSpin", controls::vtFloat, 10, 600, 120, 2);
  MeterUSpin = GridField(this, "MeterUSpin", controls::vtInt, 1, 32, 4, 0);
  MeterDBox = new QComboBox(this);
  MeterDBox->setObjectName("MeterDBox");
  for (int d : {1, 2, 4, 8, 16, 32}) MeterDBox->addItem(QString::number(d), d);
  DownbeatSpin = GridField(this, "DownbeatSpin", controls::vtFloat, 0, 3600, 0, 3);
  auto* meter = new QHBoxLayout;
  meter->addWidget(MeterUSpin);
  meter->addWidget(new QLabel(QStringLiteral("/"), this));
  meter->addWidget(MeterDBox);
  grid->addWidget(FieldLabel(this, Tr("noteeditor", "Темп (четвертей в минуту)")), 0, 0);
  grid->addWidget(TempoSpin, 0, 1);
  grid->addWidget(FieldLabel(this, Tr("noteeditor", "Размер")), 1, 0);
  grid->addLayout(meter, 1, 1);
  grid->addWidget(FieldLabel(this, Tr("noteeditor", "Первая сильная доля, с")), 2, 0);
  grid->addWidget(DownbeatSpin, 2, 1);
  layout->addLayout(grid);
  AddOkCancel(this, layout, OKBtn, CancelBtn);
  forms::KeepCaptionWhole(*this);
}

std::optional<TempoMap> TNETempoForm::Execute(const TempoMap& shown) {
  // The tempo is shown to two decimals: 119.996 becomes 120.
  TempoSpin->SetValue(std::round(shown.MainTempo() * 100) / 100);
  const Meter meter = shown.FirstMeter();
  // A meter outside the spin box's 1 to 32 range is clamped, and a denominator the box does not
  // list, such as 3, is shown as 4.
  MeterUSpin->SetValue(std::clamp(meter.numerator, 1, 32));
  const int index = MeterDBox->findData(meter.denominator);
  MeterDBox->setCurrentIndex(index >= 0 ? index : MeterDBox->findData(4));
  // The first downbeat is the time in seconds of the map's pickup length in quarters, rounded to
  // milliseconds.
  DownbeatSpin->SetValue(std::round(shown.SecondsAt(shown.PickupQuarters()) * 1000) / 1000);
  OKBtn->setFocus();
  if (exec() != QDialog::Accepted) return std::nullopt;
  const Meter chosen{static_cast<int>(MeterUSpin->AsInteger()), MeterDBox->currentData().toInt()};
  // The result is a new steady grid built from these three fields alone. No other tempo or meter
  // change in the shown map is carried into it.
  return SteadyGrid(static_cast<double>(TempoSpin->Value()), chosen, static_cast<double>(DownbeatSpin->Value()));
}

namespace {

template <class Form>
Form& GridFormOnce(QPointer<Form>& slot) {
  // The QPointer becomes null once the dialog is destroyed, for example together with its owner.
  // The next call then builds a fresh one.
  if (!slot) slot = new Form(DocumentShell().DialogOwner());
  return *slot;
}

QPointer<TNEQuantizeForm> gQuantizeForm;
QPointer<TNETempoForm> gTempoForm;

}  // namespace

TNEQuantizeForm& NEQuantizeForm() { return GridFormOnce(gQuantizeForm); }
TNETempoForm& NETempoForm() { return GridFormOnce(gTempoForm); }

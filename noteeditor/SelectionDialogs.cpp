/*
 * Builds two modal tool dialogs for the note editor's selection. One sets velocity, velocity
 * percentage, channel, track and instrument for several notes at once. The other asks for a
 * stretch percentage. Each dialog is created on first use under the document shell's dialog owner
 * and kept in a QPointer, so later calls reuse the same dialog until Qt deletes it. Execute fills
 * the fields, runs the dialog and returns an empty optional on Cancel. The attributes dialog
 * returns a change holding only the fields whose boxes are ticked.
 */
#include "noteeditor/SelectionDialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>
#include <cmath>

#include "app/DocumentShell.h"
#include "app/iSettings.h"
#include "controls/ZxSpinEdit.h"
#include "noteeditor/journal/NoteFields.h"
#include "platform/base/Translation.h"
#include "platform/forms/Application.h"
#include "platform/forms/CaptionRoom.h"
#include "platform/forms/Guard.h"

using platform::Tr;

namespace {

QString DialogText(const char* text) { return QString::fromUtf8(text); }

TNumberField* SelectionField(QWidget* parent, const char* name, double min, double max, double value) {
  // This is an integer spin edit limited to min..max and starting at value, named so it can be
  // found by its object name.
  TNumberField* field = controls::MakeSpinEdit(parent, controls::vtInt, min, max, 1, value, 0);
  field->setObjectName(name);
  return field;
}

QPushButton* SelectionButton(QWidget* parent, const char* name, const char* text) {
  auto* b = new QPushButton(DialogText(text), parent);
  b->setObjectName(name);
  return b;
}

// The value is truncated toward zero; for example, 12.9 gives 12.
int FieldInt(TNumberField* field) { return static_cast<int>(std::trunc(static_cast<double>(field->Value()))); }

// OK, Cancel and (with a help context) Help at the bottom right.
void AddButtons(QDialog* dialog, QVBoxLayout* layout, QPushButton*& ok, QPushButton*& cancel, QPushButton** help) {
  auto* buttons = new QHBoxLayout;
  ok = SelectionButton(dialog, "OKBtn", Tr("noteeditor", "ОК"));
  cancel = SelectionButton(dialog, "CancelBtn", Tr("noteeditor", "Отменить"));
  // OK is the default button, so Enter accepts the dialog.
  ok->setDefault(true);
  buttons->addStretch(1);
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  // A null help pointer means the dialog gets no Help button.
  if (help) {
    *help = SelectionButton(dialog, "HelpBtn", Tr("noteeditor", "Помощь"));
    buttons->addWidget(*help);
  }
  layout->addLayout(buttons);
  QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
  QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
}

}  // namespace

TNESelectionAttributesForm::TNESelectionAttributesForm(QWidget* parent) : QDialog(parent) {
  setObjectName("NESelectionAttributesForm");
  setWindowTitle(DialogText(Tr("noteeditor", "Параметры выделенных нот")));
  setWindowFlag(Qt::Tool);
  setModal(true);
  auto* layout = new QVBoxLayout(this);
  auto* grid = new QGridLayout;
  // The ranges are velocity 0..127, percentage 1..400, channel 1..16 and track 1..31.
  VelSpin = SelectionField(this, "VelSpin", 0, 127, 100);
  PercentSpin = SelectionField(this, "PercentSpin", 1, 400, 100);
  ChnlSpin = SelectionField(this, "ChnlSpin", 1, 16, 1);
  TrkSpin = SelectionField(this, "TrkSpin", 1, 31, 1);
  GMPatchBox = new QComboBox(this);
  GMPatchBox->setObjectName("GMPatchBox");
  // The combo's index serves as the program number, both when Execute fills it and when it reads
  // it back.
  for (const char* name : kInstrumentNames) GMPatchBox->addItem(DialogText(name));
  GMPatchBox->setMinimumContentsLength(28);
  const struct {
    QCheckBox** check;
    const char* name;
    const char* label;
    QWidget* field;
  } rows[] = {{&VelCheck, "VelCheck", Tr("noteeditor", "Громк"), VelSpin},
              {&PercentCheck, "PercentCheck", Tr("noteeditor", "Громкость, %"), PercentSpin},
              {&ChnlCheck, "ChnlCheck", Tr("noteeditor", "Канал"), ChnlSpin},
              {&TrkCheck, "TrkCheck", Tr("noteeditor", "Трек"), TrkSpin},
              {&ProgramCheck, "ProgramCheck", Tr("noteeditor", "Инструмент"), GMPatchBox}};
  int row = 0;
  // Each row is a tick box carrying the label in column 0, with its field in column 1.
  for (const auto& r : rows) {
    *r.check = new QCheckBox(DialogText(r.label), this);
    (*r.check)->setObjectName(r.name);
    grid->addWidget(*r.check, row, 0);
    grid->addWidget(r.field, row, 1);
    ++row;
  }
  layout->addLayout(grid);
  AddButtons(this, layout, OKBtn, CancelBtn, &HelpBtn);
  forms::KeepCaptionWhole(*this);
  connect(HelpBtn, &QPushButton::clicked, this, [] { forms::Guarded("", [] { forms::Application().HelpContext(20200); }); });
  // Editing a field ticks it; the velocity as a code and as a percentage exclude each other.
  auto ticks = [this](TNumberField* field, QCheckBox* check, QCheckBox* other) {
    field->OnChange = [this, check, other] {
      // While Execute fills the fields, their changes must not tick any box.
      if (filling_) return;
      check->setChecked(true);
      if (other) other->setChecked(false);
    };
  };
  ticks(VelSpin, VelCheck, PercentCheck);
  ticks(PercentSpin, PercentCheck, VelCheck);
  ticks(ChnlSpin, ChnlCheck, nullptr);
  ticks(TrkSpin, TrkCheck, nullptr);
  connect(GMPatchBox, &QComboBox::currentIndexChanged, this, [this] {
    if (!filling_) ProgramCheck->setChecked(true);
  });
  // The boxes also exclude each other, so ticking one by hand clears the other.
  connect(VelCheck, &QCheckBox::toggled, this, [this](bool on) {
    if (on) PercentCheck->setChecked(false);
  });
  connect(PercentCheck, &QCheckBox::toggled, this, [this](bool on) {
    if (on) VelCheck->setChecked(false);
  });
}

std::optional<TAttributeChange> TNESelectionAttributesForm::Execute(const TNote& shown, size_t count) {
  setWindowTitle(DialogText(Tr("noteeditor", "Параметры выделенных нот")) + QString(" (%1)").arg(count));
  forms::KeepCaptionWhole(*this);
  // The filling_ guard covers every field set here, so loading the shown note's values ticks
  // nothing. All boxes are then unticked, so each showing starts with none ticked.
  filling_ = true;
  VelSpin->SetValue(std::clamp(VelocityCodeOfVolume(shown.volume), 0, 127));
  PercentSpin->SetValue(100);
  ChnlSpin->SetValue(std::clamp<int>(shown.channel, 1, 16));
  TrkSpin->SetValue(std::clamp<int>(shown.track, 1, 31));
  // The program is read as an unsigned byte, then kept to the combo's 0..127.
  GMPatchBox->setCurrentIndex(std::clamp<int>(static_cast<uint8_t>(shown.program), 0, 127));
  for (QCheckBox* c : {VelCheck, PercentCheck, ChnlCheck, TrkCheck, ProgramCheck}) c->setChecked(false);
  filling_ = false;
  OKBtn->setFocus();
  // Only ticked fields are set in the change; a Cancel returns no change at all.
  if (exec() != QDialog::Accepted) return std::nullopt;
  TAttributeChange change;
  if (VelCheck->isChecked()) change.velocity = FieldInt(VelSpin);
  if (PercentCheck->isChecked()) change.velocityPercent = FieldInt(PercentSpin);
  if (ChnlCheck->isChecked()) change.channel = FieldInt(ChnlSpin);
  if (TrkCheck->isChecked()) change.track = FieldInt(TrkSpin);
  if (ProgramCheck->isChecked()) change.program = GMPatchBox->currentIndex();
  return change;
}

TNEStretchForm::TNEStretchForm(QWidget* parent) : QDialog(parent) {
  setObjectName("NEStretchForm");
  setWindowFlag(Qt::Tool);
  setModal(true);
  setWindowTitle(DialogText(Tr("noteeditor", "Растянуть выделенные ноты")));
  auto* layout = new QVBoxLayout(this);
  auto* row = new QHBoxLayout;
  PercentSpin = SelectionField(this, "PercentSpin", 50, 200, 100);
  row->addWidget(new QLabel(DialogText(Tr("noteeditor", "Длительность, %")), this));
  row->addWidget(PercentSpin);
  layout->addLayout(row);
  AddButtons(this, layout, OKBtn, CancelBtn, nullptr);
  forms::KeepCaptionWhole(*this);
}

std::optional<double> TNEStretchForm::Execute() {
  if (exec() != QDialog::Accepted) return std::nullopt;
  // The percentage is returned as entered; the caller divides it by 100.
  return static_cast<double>(PercentSpin->Value());
}

void TNEStretchForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // A dialog shown again gives the keyboard back to the widget that had it when it closed (OK): the field
  // takes it at every showing.
  activateWindow();
  PercentSpin->setFocus(Qt::OtherFocusReason);
  PercentSpin->selectAll();
}

namespace {

template <class Form>
Form& SelectionFormOnce(QPointer<Form>& slot) {
  // A QPointer turns null once its dialog is deleted, so a new dialog is made then; otherwise the
  // same one is reused.
  if (!slot) slot = new Form(DocumentShell().DialogOwner());
  return *slot;
}

QPointer<TNESelectionAttributesForm> gSelectionForm;
QPointer<TNEStretchForm> gStretchForm;

}  // namespace

TNESelectionAttributesForm& NESelectionAttributesForm() { return SelectionFormOnce(gSelectionForm); }
TNEStretchForm& NEStretchForm() { return SelectionFormOnce(gStretchForm); }

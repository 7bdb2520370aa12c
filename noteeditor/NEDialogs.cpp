/*
 * Three modal dialogs of the note editor: the default attributes of new notes, one note's
 * attributes, and the editor's colours. The one-note form derives from the default form and adds a
 * row for time, key and octave above the inherited fields. The colours dialog edits the shared
 * colour structure in place, and every change is redrawn at once in each open editor; Cancel puts
 * back the copy taken when it opened. Each dialog is made once per owning window and kept for
 * reuse, and the free functions at the end open them.
 */
#include "noteeditor/NEDialogs.h"

#include <QCloseEvent>
#include <QColorDialog>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>
#include <cmath>
#include <memory>
#include <stdexcept>

#include "app/DocumentShell.h"
#include "app/iSettings.h"
#include "controls/ZxSpinEdit.h"
#include "core/TNote.h"
#include "noteeditor/Ichildne.h"
#include "noteeditor/journal/NoteFields.h"
#include "platform/forms/Application.h"
#include "platform/forms/Guard.h"
#include "platform/base/Translation.h"

using platform::Tr;

namespace {

QString Q(const char* text) { return QString::fromUtf8(text); }

// A spin edit of integers (no decimals) or of fixed-point numbers.
TNumberField* MakeField(QWidget* parent, const char* name, double min, double max, int decimals, double step,
                        double value) {
  // A decimals of 0 picks an integer spin edit; any other value picks a fixed-point one with that
  // many decimals.
  TNumberField* field = controls::MakeSpinEdit(parent, decimals == 0 ? controls::vtInt : controls::vtFloat, min, max,
                                               step, value, decimals);
  field->setObjectName(name);
  return field;
}

double Number(TNumberField* field) { return static_cast<double>(field->Value()); }
void SetNumber(TNumberField* field, double value) { field->SetValue(value); }
// Widens a field's bounds so that it shows the value itself rather than a bound.
void Admit(TNumberField* field, double value) {
  // Example: a note at time 0 in a field bounded by 0.001 lowers the minimum to 0, so the
  // following SetNumber shows 0 rather than the clamped 0.001. Bounds only widen and never shrink
  // back, even on a later open of the reused dialog.
  if (value < static_cast<double>(field->MinValue())) field->SetMinValue(value);
  if (value > static_cast<double>(field->MaxValue())) field->SetMaxValue(value);
}

QPushButton* MakeButton(QWidget* parent, const char* name, const char* text) {
  auto* b = new QPushButton(Q(text), parent);
  b->setObjectName(name);
  return b;
}

// Truncates toward zero, so 99.9 gives 99 and -1.5 gives -1.
long long Trunc(double v) { return static_cast<long long>(std::trunc(v)); }

// The packed colour keeps red in the low byte, green in the next and blue in the third; the top
// byte is ignored. For example, 0x00FF8000 gives red 0x00, green 0x80 and blue 0xFF. FromQColor
// packs it the same way with a zero top byte.
QColor FormColor(uint32_t c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }
uint32_t FromQColor(const QColor& c) {
  return static_cast<uint32_t>(c.red()) | (static_cast<uint32_t>(c.green()) << 8) | (static_cast<uint32_t>(c.blue()) << 16);
}

// The program list's index of the combo box: the item the text names, -1 when it names none.
int ProgramIndex(const QComboBox* box) {
  // In an editable box the typed text counts: it must equal an item's text exactly, or the result
  // is -1 even if the box's current index still points at an item.
  if (!box->isEditable()) return box->currentIndex();
  return box->findText(box->currentText(), Qt::MatchExactly);
}

// A widget that shows a colour and answers a press.
class TColorShape : public QWidget {
public:
  explicit TColorShape(QWidget* parent) : QWidget(parent) {
    setObjectName("ColorShape");
    // Auto-filled background, so ShowShape's palette Window colour is what the widget shows.
    setAutoFillBackground(true);
  }
  std::function<void()> onPress;

protected:
  void mousePressEvent(QMouseEvent* event) override {
    // Only the left button answers. The handler runs under forms::Guarded, so a throw from
    // ColorField is handled there instead of escaping the event.
    if (event->button() == Qt::LeftButton && onPress) forms::Guarded("", onPress);
  }
};

}  // namespace

// The order of these rows matches ColorField's cases for spectrum mode, and the seven entries
// match RowCount. The eight MIDI-only rows below match its other branch.
const platform::TText kSpectrumColorRows[7] = {RZ_TEXT("noteeditor", "Фон"),           RZ_TEXT("noteeditor", "Средняя точка спектра"), RZ_TEXT("noteeditor", "Максимальная точка спектра"),
                                           RZ_TEXT("noteeditor", "Ноты"),          RZ_TEXT("noteeditor", "Выделенные ноты"),       RZ_TEXT("noteeditor", "Передвигаемые ноты"),
                                           RZ_TEXT("noteeditor", "Позиция проигрывания")};
const platform::TText kMidiOnlyColorRows[8] = {RZ_TEXT("noteeditor", "Фон"),
                                           RZ_TEXT("noteeditor", "Ноты"),
                                           RZ_TEXT("noteeditor", "Заливка нот"),
                                           RZ_TEXT("noteeditor", "Заглушенные ноты"),
                                           RZ_TEXT("noteeditor", "Заливка заглушенных нот"),
                                           RZ_TEXT("noteeditor", "Выделенные ноты"),
                                           RZ_TEXT("noteeditor", "Передвигаемые ноты"),
                                           RZ_TEXT("noteeditor", "Позиция проигрывания")};

// --- TNEDefNoteAttributesForm ---

TNEDefNoteAttributesForm::TNEDefNoteAttributesForm(QWidget* parent) : QDialog(parent) {
  setObjectName("NEDefNoteAttributesForm");
  setWindowTitle(Q(Tr("noteeditor", "Параметры ноты по умолчанию")));
  setWindowFlag(Qt::Tool);
  setModal(true);
  // Publishes the base help context; the derived form changes helpContext_ after this and must set
  // the property again.
  setProperty("helpContext", helpContext_);
  auto* layout = new QVBoxLayout(this);
  group_ = new QGroupBox(this);
  auto* grid = new QGridLayout(group_);
  VelSpin = MakeField(group_, "VelSpin", 0, 127, 0, 1, 100);
  DurSpin = MakeField(group_, "DurSpin", 0.001, 10000, 3, 0.1, 0.2);
  ChnlSpin = MakeField(group_, "ChnlSpin", 1, 16, 0, 1, 1);
  TrkSpin = MakeField(group_, "TrkSpin", 1, 31, 0, 1, 1);
  GMPatchBox = new QComboBox(group_);
  GMPatchBox->setObjectName("GMPatchBox");
  // Editable with NoInsert: typing can pick an instrument by its exact name but never adds an item
  // to the list.
  GMPatchBox->setEditable(true);
  GMPatchBox->setInsertPolicy(QComboBox::NoInsert);
  // Items are added in the order of kInstrumentNames, so an item's index is the program number
  // that Execute stores.
  for (const char* name : kInstrumentNames) GMPatchBox->addItem(Q(name));
  GMPatchBox->setCurrentIndex(0);
  GMPatchBox->setMinimumContentsLength(28);
  const struct {
    const char* label;
    QWidget* field;
  } rows[] = {{Tr("noteeditor", "Громк"), VelSpin}, {Tr("noteeditor", "Длит, с"), DurSpin}, {Tr("noteeditor", "Канал"), ChnlSpin}, {Tr("noteeditor", "Трек"), TrkSpin}};
  int row = 0;
  for (const auto& r : rows) {
    grid->addWidget(new QLabel(Q(r.label), group_), row, 0);
    grid->addWidget(r.field, row, 1);
    ++row;
  }
  grid->addWidget(new QLabel(Q(Tr("noteeditor", "Инструмент")), group_), row, 0);
  grid->addWidget(GMPatchBox, row, 1);
  layout->addWidget(group_);
  auto* buttons = new QHBoxLayout;
  OKBtn = MakeButton(this, "OKBtn", Tr("noteeditor", "ОК"));
  CancelBtn = MakeButton(this, "CancelBtn", Tr("noteeditor", "Отменить"));
  HelpBtn = MakeButton(this, "HelpBtn", Tr("noteeditor", "Помощь"));
  OKBtn->setDefault(true);
  buttons->addStretch(1);
  for (QPushButton* b : {OKBtn, CancelBtn, HelpBtn}) buttons->addWidget(b);
  layout->addLayout(buttons);
  connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
  connect(HelpBtn, &QPushButton::clicked, this, [this] { forms::Guarded("", [this] { HelpBtnClick(); }); });
}

void TNEDefNoteAttributesForm::HelpBtnClick() { forms::Application().HelpContext(helpContext_); }

void TNEDefNoteAttributesForm::closeEvent(QCloseEvent* event) {
  QDialog::closeEvent(event);
  OKBtn->setFocus();
}

// Fills the fields from attributes, runs the dialog modally and writes back only on OK. On Cancel
// the attributes stay untouched and the result is false.
bool TNEDefNoteAttributesForm::Execute(NENoteAttributes& attributes) {
  SetNumber(VelSpin, attributes.velocity);
  SetNumber(DurSpin, attributes.duration);
  SetNumber(ChnlSpin, attributes.channel);
  SetNumber(TrkSpin, attributes.track);
  // A program of 128 or more selects no item (index -1).
  GMPatchBox->setCurrentIndex(attributes.program < 128 ? static_cast<int>(attributes.program) : -1);
  OKBtn->setFocus();
  if (exec() != QDialog::Accepted) return false;
  attributes.velocity = static_cast<uint32_t>(Trunc(Number(VelSpin)));
  attributes.duration = Number(DurSpin);
  attributes.channel = static_cast<uint32_t>(Trunc(Number(ChnlSpin)));
  attributes.track = static_cast<uint32_t>(Trunc(Number(TrkSpin)));
  // A name that matches no item gives -1, which becomes 0xFFFFFFFF as uint32_t. On the next open
  // that value is not below 128, so the box again shows no item.
  attributes.program = static_cast<uint32_t>(ProgramIndex(GMPatchBox));
  return true;
}

// --- TNENoteAttributesForm ---

TNENoteAttributesForm::TNENoteAttributesForm(QWidget* parent) : TNEDefNoteAttributesForm(parent) {
  setObjectName("NENoteAttributesForm");
  setWindowTitle(Q(Tr("noteeditor", "Параметры ноты")));
  // Replaces the help context the base constructor published, so the property is set again on the
  // next line.
  helpContext_ = 20200;
  setProperty("helpContext", helpContext_);
  auto* panel = new QWidget(this);
  auto* row = new QHBoxLayout(panel);
  row->setContentsMargins(0, 0, 0, 0);
  TimeSpin = MakeField(panel, "TimeSpin", 0.001, 10000, 3, 0.1, 0.001);
  KeyCBox = new QComboBox(panel);
  KeyCBox->setObjectName("KeyCBox");
  // H is B in the Russian way (the English catalogue says B).
  for (const platform::TText name :
       {RZ_TEXT("notes", "C"), RZ_TEXT("notes", "C#"), RZ_TEXT("notes", "D"), RZ_TEXT("notes", "D#"),
        RZ_TEXT("notes", "E"), RZ_TEXT("notes", "F"), RZ_TEXT("notes", "F#"), RZ_TEXT("notes", "G"),
        RZ_TEXT("notes", "G#"), RZ_TEXT("notes", "A"), RZ_TEXT("notes", "A#"), RZ_TEXT("notes", "H")})
    KeyCBox->addItem(Q(name.Shown()));
  // Octaves 0 to 6 with the twelve key names give 84 choices, the number of rows the editor shows.
  OctaveSpin = MakeField(panel, "OctaveSpin", 0, 6, 0, 1, 0);
  row->addWidget(new QLabel(Q(Tr("noteeditor", "Время, с")), panel));
  row->addWidget(TimeSpin);
  row->addSpacing(8);
  row->addWidget(new QLabel(Q(Tr("noteeditor", "Нота")), panel));
  row->addWidget(KeyCBox);
  row->addWidget(new QLabel(Q("-"), panel));
  row->addWidget(OctaveSpin);
  // Puts the time, key and octave row first in the base dialog's vertical layout, above the
  // inherited group. This relies on the base constructor having made a QVBoxLayout.
  static_cast<QVBoxLayout*>(layout())->insertWidget(0, panel);
}

bool TNENoteAttributesForm::Execute(TNote& note) {
  const TNoteDialogFields fields = ReadNoteDialogFields(note);
  // A value outside a field's bounds (a note at time 0, a velocity code above 127) is shown as it is: the
  // bounds would otherwise rewrite it.
  Admit(TimeSpin, fields.time);
  Admit(OctaveSpin, fields.octave);
  Admit(VelSpin, fields.velocity);
  Admit(DurSpin, fields.duration);
  Admit(ChnlSpin, fields.channel);
  Admit(TrkSpin, fields.track);
  SetNumber(TimeSpin, fields.time);
  KeyCBox->setCurrentIndex(fields.keyIndex);
  SetNumber(OctaveSpin, fields.octave);
  SetNumber(VelSpin, fields.velocity);
  SetNumber(DurSpin, fields.duration);
  SetNumber(ChnlSpin, fields.channel);
  SetNumber(TrkSpin, fields.track);
  GMPatchBox->setCurrentIndex(fields.program);
  // The fields show seconds to three decimals: what they read back unchanged stands for the note's own
  // value, so that OK without a change moves nothing.
  const double shownTime = Number(TimeSpin), shownDuration = Number(DurSpin), shownVelocity = Number(VelSpin);
  OKBtn->setFocus();
  if (exec() != QDialog::Accepted) return false;
  TNoteDialogFields edited;
  // Example: a note at 1.23456 s is shown as 1.235. If OK is pressed with 1.235 still there,
  // 1.23456 is written back rather than the rounded 1.235. Only a value the user actually changed
  // is taken from the field.
  edited.time = Number(TimeSpin) == shownTime ? fields.time : Number(TimeSpin);
  edited.keyIndex = KeyCBox->currentIndex();
  edited.octave = Number(OctaveSpin);
  edited.velocity = Number(VelSpin) == shownVelocity ? fields.velocity : Number(VelSpin);
  edited.duration = Number(DurSpin) == shownDuration ? fields.duration : Number(DurSpin);
  // Octave, channel and track show whole numbers and are taken as read, without the
  // unchanged-value check.
  edited.channel = Number(ChnlSpin);
  edited.track = Number(TrkSpin);
  edited.program = ProgramIndex(GMPatchBox);
  WriteNoteDialogFields(note, edited);
  return true;
}

// --- TNEColors ---

TNEColors::TNEColors(QWidget* parent) : QDialog(parent) {
  setObjectName("NEColors");
  setWindowTitle(Q(Tr("noteeditor", "Цвета нотного редактора")));
  setModal(true);
  setProperty("helpContext", 20300);
  // Asks with Qt's own colour dialog rather than the native one. A cancelled dialog returns an
  // invalid colour, which becomes nullopt so ChangeBtnClick changes nothing.
  ColorDialog1 = [this](const QColor& initial) -> std::optional<QColor> {
    const QColor c = QColorDialog::getColor(initial, this, QString(), QColorDialog::DontUseNativeDialog);
    if (!c.isValid()) return std::nullopt;
    return c;
  };
  auto* layout = new QGridLayout(this);
  ColorNameLBox = new QListWidget(this);
  ColorNameLBox->setObjectName("ColorNameLBox");
  ColorNameLBox->setMinimumWidth(220);
  auto* shape = new TColorShape(this);
  shape->onPress = [this] { ColorShapeMouseDown(); };
  ColorShape = shape;
  ColorShape->setFixedSize(60, 40);
  ChangeBtn = MakeButton(this, "ChangeBtn", Tr("noteeditor", "Изменить"));
  auto* schemeGroup = new QGroupBox(Q(Tr("noteeditor", "Схема")), this);
  auto* schemeLayout = new QVBoxLayout(schemeGroup);
  SchemeCBox = new QComboBox(schemeGroup);
  SchemeCBox->setObjectName("SchemeCBox");
  SchemeCBox->addItem(Q(kNEScheme0Name));
  SchemeCBox->addItem(Q(kNEScheme1Name));
  SchemeCBox->setCurrentIndex(0);
  SetSchemeBtn = MakeButton(schemeGroup, "SetSchemeBtn", Tr("noteeditor", "Применить"));
  schemeLayout->addWidget(SchemeCBox);
  schemeLayout->addWidget(SetSchemeBtn);
  ContrastGBox = new QGroupBox(Q(Tr("noteeditor", "Контраст ")), this);
  ContrastGBox->setObjectName("ContrastGBox");
  auto* contrastLayout = new QVBoxLayout(ContrastGBox);
  ContrastBar = new QSlider(Qt::Vertical, ContrastGBox);
  ContrastBar->setObjectName("ContrastBar");
  // The slider's range is the colour structure's own contrast bounds, so any value it gives can be
  // stored as it is.
  ContrastBar->setRange(static_cast<int>(NEColorStructure::kMinContrast), static_cast<int>(NEColorStructure::kMaxContrast));
  ContrastBar->setPageStep(4);
  ContrastBar->setTickInterval(2);
  ContrastBar->setTickPosition(QSlider::TicksBothSides);
  contrastLayout->addWidget(ContrastBar, 0, Qt::AlignHCenter);
  OKBtn = MakeButton(this, "OKBtn", Tr("noteeditor", "ОК"));
  HelpBtn = MakeButton(this, "HelpBtn", Tr("noteeditor", "Помощь"));
  CancelBtn = MakeButton(this, "CancelBtn", Tr("noteeditor", "Отменить"));
  OKBtn->setDefault(true);

  auto* side = new QVBoxLayout;
  side->addWidget(ColorShape, 0, Qt::AlignHCenter);
  side->addWidget(ChangeBtn);
  side->addWidget(schemeGroup);
  side->addStretch(1);
  layout->addWidget(ColorNameLBox, 0, 0, 2, 1);
  layout->addLayout(side, 0, 1);
  layout->addWidget(ContrastGBox, 0, 2, 2, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  for (QPushButton* b : {OKBtn, HelpBtn, CancelBtn}) buttons->addWidget(b);
  layout->addLayout(buttons, 2, 0, 1, 3);

  connect(ChangeBtn, &QPushButton::clicked, this, [this] { forms::Guarded("", [this] { ChangeBtnClick(); }); });
  connect(ColorNameLBox, &QListWidget::currentRowChanged, this,
          [this] { forms::Guarded("", [this] { ColorNameLBoxClick(); }); });
  connect(SetSchemeBtn, &QPushButton::clicked, this, [this] { forms::Guarded("", [this] { SetSchemeBtnClick(); }); });
  connect(ContrastBar, &QSlider::valueChanged, this, [this] { forms::Guarded("", [this] { ContrastBarChange(); }); });
  connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
  connect(CancelBtn, &QPushButton::clicked, this, [this] { forms::Guarded("", [this] { CancelBtnClick(); }); });
  connect(HelpBtn, &QPushButton::clicked, this, [this] { forms::Guarded("", [this] { HelpBtnClick(); }); });
}

int TNEColors::RowCount() const { return spectrumMode_ ? 7 : 8; }

// Returns a reference into the shared colour structure, so assigning to it changes the colour in
// every editor at once. The notes, selected, moving and play-position colours are shared by both
// modes but sit on different rows. A row outside the current mode's count throws.
uint32_t& TNEColors::ColorField(int row) {
  NEColorStructure& c = GetNEColors();
  if (spectrumMode_) {
    switch (row) {
      case 0: return c.background;
      case 1: return c.middle;
      case 2: return c.maximum;
      case 3: return c.notes;
      case 4: return c.selected;
      case 5: return c.moving;
      case 6: return c.playPosition;
      default: break;
    }
  } else {
    switch (row) {
      case 0: return c.midiBackground;
      case 1: return c.notes;
      case 2: return c.noteFill;
      case 3: return c.muted;
      case 4: return c.mutedFill;
      case 5: return c.selected;
      case 6: return c.moving;
      case 7: return c.playPosition;
      default: break;
    }
  }
  throw std::runtime_error(Tr("noteeditor", "Неправильный индекс цвета."));
}

void TNEColors::ShowShape() {
  const int row = ColorNameLBox->currentRow();
  // With no current row there is no colour to show and the shape keeps its old one.
  if (row < 0) return;
  QPalette palette = ColorShape->palette();
  palette.setColor(QPalette::Window, FormColor(ColorField(row)));
  ColorShape->setPalette(palette);
  ColorShape->update();
}

int TNEColors::Execute(bool spectrumMode) {
  // The copy taken here is what Cancel restores, including the contrast changed below.
  saved_ = GetNEColors();
  spectrumMode_ = spectrumMode;
  {
    // With signals blocked, loading the stored contrast does not run ContrastBarChange, which
    // would store it again and redraw every editor.
    const QSignalBlocker block(ContrastBar);
    ContrastBar->setValue(static_cast<int>(GetNEColors().contrast));
  }
  {
    // Blocked so that filling the list and picking row 0 do not call ShowShape while spectrumMode_
    // and the rows are being set up; ShowShape runs once at the end.
    const QSignalBlocker block(ColorNameLBox);
    ColorNameLBox->clear();
    if (spectrumMode) {
      setWindowTitle(Q(Tr("noteeditor", "Редактор Radedeza - цвета")));
      for (const char* row : kSpectrumColorRows) ColorNameLBox->addItem(Q(row));
    } else {
      setWindowTitle(Q(Tr("noteeditor", "Редактор Radedeza - цвета - только MIDI")));
      for (const char* row : kMidiOnlyColorRows) ColorNameLBox->addItem(Q(row));
    }
    ColorNameLBox->setCurrentRow(0);
  }
  ContrastGBox->setEnabled(spectrumMode);
  ContrastBar->setEnabled(spectrumMode);
  // Without a spectrum the contrast is set to 13 (Cancel puts the stored one back).
  if (!spectrumMode) ContrastBar->setValue(13);
  ShowShape();
  // Returns exec's result code: Accepted for OK and Rejected for Cancel or close.
  return exec();
}

// The chosen colour is stored and shown in every editor straight away, before OK; only Cancel
// takes it back.
void TNEColors::ChangeBtnClick() {
  const int row = ColorNameLBox->currentRow();
  if (row < 0 || !ColorDialog1) return;
  const std::optional<QColor> chosen = ColorDialog1(FormColor(ColorField(row)));
  if (!chosen) return;
  ColorField(row) = FromQColor(*chosen);
  ShowShape();
  RefreshNoteEditors();
}

void TNEColors::ColorNameLBoxClick() { ShowShape(); }

// Only the current mode's own colours and the four shared ones are taken from the scheme; the
// other mode's background, fills and spectrum colours keep their values.
void TNEColors::SetSchemeBtnClick() {
  const NEColorStructure scheme = GetNEScheme(SchemeCBox->currentIndex());
  NEColorStructure& c = GetNEColors();
  if (spectrumMode_) {
    c.background = scheme.background;
    c.middle = scheme.middle;
    c.maximum = scheme.maximum;
  } else {
    c.midiBackground = scheme.midiBackground;
    c.noteFill = scheme.noteFill;
    c.muted = scheme.muted;
    c.mutedFill = scheme.mutedFill;
  }
  c.notes = scheme.notes;
  c.selected = scheme.selected;
  c.moving = scheme.moving;
  c.playPosition = scheme.playPosition;
  // Setting the slider fires ContrastBarChange when the value differs, which stores the scheme's
  // contrast and redraws; the explicit refresh below covers the colours.
  if (spectrumMode_) ContrastBar->setValue(static_cast<int>(scheme.contrast));
  ShowShape();
  RefreshNoteEditors();
}

void TNEColors::ContrastBarChange() {
  GetNEColors().contrast = static_cast<uint32_t>(ContrastBar->value());
  RefreshNoteEditors();
}

void TNEColors::CancelBtnClick() {
  GetNEColors() = saved_;
  RefreshNoteEditors();
  // Calls the base reject directly: the overridden reject below calls this method, so calling it
  // here would recurse without end.
  QDialog::reject();
}

// Escape and the window's close button reach reject as well, so they restore the saved colours
// just as Cancel does.
void TNEColors::reject() { CancelBtnClick(); }

void TNEColors::HelpBtnClick() { forms::Application().HelpContext(20300); }

// --- the dialogs' lives and uses ---

namespace {

// Each dialog lives with the main window that owns it; a new main window gets new ones.
template <class Form>
Form& FormOnce(QPointer<Form>& slot) {
  // A QPointer turns null once its dialog is deleted along with its owner. The next call then
  // builds a new dialog under the current dialog owner.
  if (!slot) slot = new Form(DocumentShell().DialogOwner());
  return *slot;
}

QPointer<TNEDefNoteAttributesForm> gDefForm;
QPointer<TNENoteAttributesForm> gNoteForm;
QPointer<TNEColors> gColors;

}  // namespace

TNEDefNoteAttributesForm& NEDefNoteAttributesForm() { return FormOnce(gDefForm); }
TNENoteAttributesForm& NENoteAttributesForm() { return FormOnce(gNoteForm); }
TNEColors& NEColors() { return FormOnce(gColors); }

// Edits the shared default attributes in place; they change only on OK.
bool EditDefaultNoteAttributes() { return NEDefNoteAttributesForm().Execute(GetNENoteAttributes()); }

// A null note returns false without opening the dialog.
bool EditNoteAttributes(TNote* note) { return note && NENoteAttributesForm().Execute(*note); }

int EditNEColors(bool spectrumMode) { return NEColors().Execute(spectrumMode); }

#include "app/iMidiProp.h"

#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <cmath>
#include <memory>

#include "app/DocumentShell.h"
#include "app/QtText.h"
#include "controls/ZxSpinEdit.h"
#include "core/halgdat.h"
#include "platform/forms/Application.h"
#include "platform/forms/Guard.h"
#include "platform/base/LegacyText.h"
#include "platform/base/Translation.h"

using platform::Tr;

const platform::TText kMidiKeyItems[15] = {
    RZ_TEXT("app", "7 бемолей (Cb/Abm)"), RZ_TEXT("app", "6 бемолей (Gb/Ebm)"), RZ_TEXT("app", "5 бемолей (Db/Bm)"),  RZ_TEXT("app", "4 бемоля (Ab/Fm)"),
    RZ_TEXT("app", "3 бемоля (Eb/Cm)"),   RZ_TEXT("app", "2 бемоля (B/Gm)"),    RZ_TEXT("app", "1 бемоль (F/Dm)"),    platform::TText{"app", "C/Am"},
    RZ_TEXT("app", "1 диез  (G/Em)"),     RZ_TEXT("app", "2 диеза  (D/Hm)"),    RZ_TEXT("app", "3 диеза  (A/F#m)"),   RZ_TEXT("app", "4 диеза  (E/C#m)"),
    RZ_TEXT("app", "5 диезов  (H/G#m)"),  RZ_TEXT("app", "6 диезов  (F#/D#m)"), RZ_TEXT("app", "7 диезов  (C#/A#m)"),
};

namespace {

controls::TZxSpinEdit* MakeSpin(QWidget* parent, const char* name, int min, int max, int value, int maxLength,
                                bool right) {
  auto* spin = controls::MakeSpinEdit(parent, controls::vtInt, min, max, 1, value);
  spin->setObjectName(name);
  spin->MaxLength = maxLength;
  if (right) spin->setAlignment(Qt::AlignRight);
  return spin;
}

}  // namespace

TMidiPropertyForm::TMidiPropertyForm(QWidget* parent) : TGenOptions(parent, kMidiPropertiesHelpContext) {
  setObjectName("MidiPropertyForm");
  resize(440, 338);
  QVBoxLayout* layout = Body;

  auto* copyright = new QGroupBox(Q(Tr("app", "Строка копирайта")), this);
  auto* copyrightLayout = new QVBoxLayout(copyright);
  CopyrightEdit = new QLineEdit(copyright);
  CopyrightEdit->setObjectName("CopyrightEdit");
  copyrightLayout->addWidget(CopyrightEdit);
  layout->addWidget(copyright);

  auto* key = new QGroupBox(Q(Tr("app", "Тональность")), this);
  auto* keyLayout = new QVBoxLayout(key);
  SMidiKey = new QComboBox(key);
  SMidiKey->setObjectName("SMidiKey");
  SMidiKey->setEditable(false);
  for (const char* item : kMidiKeyItems) SMidiKey->addItem(Q(item));
  keyLayout->addWidget(SMidiKey);
  auto* modes = new QHBoxLayout;
  SMidiMajor = new QRadioButton(Q(Tr("app", "Мажор")), key);
  SMidiMajor->setObjectName("SMidiMajor");
  SMidiMinor = new QRadioButton(Q(Tr("app", "Минор")), key);
  SMidiMinor->setObjectName("SMidiMinor");
  modes->addWidget(SMidiMajor);
  modes->addWidget(SMidiMinor);
  keyLayout->addLayout(modes);
  layout->addWidget(key);

  auto* meter = new QGroupBox(Q(Tr("app", "Размер")), this);
  auto* meterLayout = new QGridLayout(meter);
  meterLayout->addWidget(new QLabel(Q(Tr("app", "Размер  =")), meter), 0, 0, 2, 1);
  SMidiMeterU = MakeSpin(meter, "SMidiMeterU", 1, 32, 4, 3, false);
  meterLayout->addWidget(SMidiMeterU, 0, 1);
  auto* line = new QFrame(meter);
  line->setFrameShape(QFrame::HLine);
  meterLayout->addWidget(line, 1, 1);
  // A drop-down list: a typed text could name no item, and the power must stay one of the five.
  SMidiMeterD = new QComboBox(meter);
  SMidiMeterD->setObjectName("SMidiMeterD");
  SMidiMeterD->setEditable(false);
  for (const char* item : {"1", "2", "4", "8", "16"}) SMidiMeterD->addItem(Q(item));
  meterLayout->addWidget(SMidiMeterD, 2, 1);
  layout->addWidget(meter);

  auto* tempo = new QGroupBox(Q(Tr("app", "Темп")), this);
  auto* tempoLayout = new QHBoxLayout(tempo);
  tempoLayout->addWidget(new QLabel(Q(Tr("app", "Четвертей в минуту")), tempo));
  SMidiTempo = MakeSpin(tempo, "SMidiTempo", 30, 250, 120, 4, true);
  tempoLayout->addWidget(SMidiTempo);
  layout->addWidget(tempo);

  layout->addStretch(1);
}

bool TMidiPropertyForm::Execute(const TPtr<TNotes>& notes, const std::string& name) {
  setWindowTitle(QString::fromStdString(name + kMidiPropertiesCaptionSuffix));
  notes_ = notes;
  int result = QDialog::Rejected;
  if (notes_) {
    FormShow();
    result = exec();
  }
  notes_ = TPtr<TNotes>();
  setWindowTitle(QString());
  return result == QDialog::Accepted;
}

void TMidiPropertyForm::FormShow() {
  // A MIDI file's text is often in an 8-bit code page: shown as the user's, and kept byte for byte unless
  // the user changes it.
  CopyrightEdit->setText(QString::fromStdString(platform::LegacyTextAsUtf8(notes_->copyright)));
  shownCopyright_ = CopyrightEdit->text();
  SMidiKey->setCurrentIndex(notes_->keySignature + 7);
  SMidiMinor->setChecked(notes_->minor != 0);
  SMidiMajor->setChecked(notes_->minor == 0);
  SMidiTempo->SetValue(static_cast<long double>(std::lround(notes_->tempo)));
  SMidiMeterU->SetValue(notes_->meterNumerator);
  // A power beyond the five items (a file may hold one) shows no item.
  SMidiMeterD->setCurrentIndex(notes_->meterDenominator < 5 ? notes_->meterDenominator : -1);
  shownKeyIndex_ = SMidiKey->currentIndex();
  shownMinor_ = SMidiMinor->isChecked();
  shownTempo_ = static_cast<int>(SMidiTempo->AsInteger());
  shownNumerator_ = static_cast<int>(SMidiMeterU->AsInteger());
  shownPower_ = SMidiMeterD->currentIndex();
}

void TMidiPropertyForm::OKBtnClick() {
  if (!notes_) return;
  bool changed = false;
  // A control compares with what it was shown, not with the stored value: a tempo of 117.5 or a meter of
  // 40 from a file shows rounded or clamped, and OK alone must not rewrite it.
  const int tempo = static_cast<int>(SMidiTempo->AsInteger());
  if (tempo != shownTempo_ && tempo != notes_->tempo) {
    notes_->tempo = tempo;
    changed = true;
  }
  const int numerator = static_cast<int>(SMidiMeterU->AsInteger());
  if (numerator != shownNumerator_ && numerator != notes_->meterNumerator) {
    notes_->meterNumerator = static_cast<uint8_t>(numerator);
    changed = true;
  }
  const int power = SMidiMeterD->currentIndex();
  if (power >= 0 && power != shownPower_ && power != notes_->meterDenominator) {
    notes_->meterDenominator = static_cast<uint8_t>(power);
    changed = true;
  }
  // A tempo or meter set here holds for the whole file: the tempo map the notes had (found in the recording
  // or read from a file) gives way to it; the notes keep their seconds.
  if (changed) {
    notes_->tempoMap.reset();
    notes_->tempoMapDivision = 0;
    notes_->noSteadyBeat = false;
  }
  const int keyIndex = SMidiKey->currentIndex();
  bool keyChanged = false;
  if (keyIndex >= 0 && keyIndex - 7 != notes_->keySignature) {
    notes_->keySignature = static_cast<int8_t>(keyIndex - 7);
    keyChanged = true;
  }
  const bool minor = SMidiMinor->isChecked();
  if (minor != (notes_->minor != 0)) {
    notes_->minor = minor ? 1 : 0;
    keyChanged = true;
  }
  // A key set here holds for the whole file: the file's later keys give way to it.
  if (keyChanged) {
    notes_->keyChanges.clear();
    changed = true;
  }
  if (CopyrightEdit->text() != shownCopyright_) {
    notes_->copyright = CopyrightEdit->text().toStdString();
    changed = true;
  }
  if (changed)
    accept();
  else
    reject();
}

void TMidiPropertyForm::DefaultBtnClick() {
  const halgdat* settings = GetAlgData();
  const int key = settings->Value(apMidiKey);
  if (key >= -7 && key <= 7) SMidiKey->setCurrentIndex(key + 7);
  SMidiMinor->setChecked(settings->Value(apMidiMinor) != 0);
  SMidiMajor->setChecked(settings->Value(apMidiMinor) == 0);
  SMidiTempo->SetValue(settings->Value(apMidiTempo));
  SMidiMeterU->SetValue(settings->Value(apMidiMeterU));
  const int power = settings->Value(apMidiMeterD);
  if (power >= 0 && power < SMidiMeterD->count()) SMidiMeterD->setCurrentIndex(power);
  if (notes_) CopyrightEdit->setText(QString::fromStdString(notes_->copyright));
}

bool EditMidiProperties(const TPtr<TNotes>& notes, const std::string& name) {
  TMidiPropertyForm form(DocumentShell().DialogOwner());
  return form.Execute(notes, name);
}

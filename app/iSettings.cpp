#include "app/iSettings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QRadioButton>
#include <QSlider>
#include <QTabWidget>
#include <QVBoxLayout>
#include <stdexcept>

#include "app/DocumentShell.h"
#include "app/Ierrors.h"
#include "app/QtText.h"
#include "app/iMidiProp.h"
#include "controls/ZxSpinEdit.h"

const char* const kInstrumentNames[128] = {
    "0 Акустический рояль",
    "1 Акустический рояль с более ярким звуком",
    "2 Электрический рояль",
    "3 Расстроенное пианино",
    "4 Электропиано 1",
    "5 Электропиано 2",
    "6 Клавесин",
    "7 Клавинет",
    "8 Челеста",
    "9 Бутылки",
    "10 Музыкальная шкатулка",
    "11 Вибрафон",
    "12 Маримба",
    "13 Ксилофон",
    "14 Трубчатые колокола",
    "15 Цимбалы",
    "16 Механический орган",
    "17 Перкуссионный орган",
    "18 Рок-орган",
    "19 Церковный орган",
    "20 Деревянный органчик",
    "21 Аккордеон",
    "22 Губная гармоника",
    "23 Танго-аккордеон",
    "24 Нейлоновая акустическая гитара",
    "25 Стальная акустическая гитара",
    "26 Джазовая электрогитара",
    "27 Обычная электрогитара",
    "28 Приглушенная электрогитара",
    "29 Перегруженная электрогитара",
    "30 Электрогитара с дисторшном",
    "31 Игра на флажолетах",
    "32 Контрабас",
    "33 Электрическая бас-гитара (пальцами)",
    "34 Электрическая бас-гитара (щипком)",
    "35 Безладовая бас-гитара",
    "36 Бас-гитара, слэп 1",
    "37 Бас-гитара, слэп 2",
    "38 Синтетический бас 1",
    "39 Синтетический бас 2",
    "40 Скрипка",
    "41 Альт",
    "42 Виолончель",
    "43 Смычковый контрабас",
    "44 Скрипичное тремоло",
    "45 Скрипичное пиццикато",
    "46 Оркестровая арфа",
    "47 Литавры",
    "48 Струнный ансамбль 1",
    "49 Струнный ансамбль 2",
    "50 Синтетические струнные 1",
    "51 Синтетические струнные 2",
    "52 Хор, поющий «А»",
    "53 Голос, поющий «О»",
    "54 Синтетический голос",
    "55 Оркестровый акцент",
    "56 Труба",
    "57 Тромбон",
    "58 Туба",
    "59 Труба с сурдиной",
    "60 Валторна",
    "61 Медная секция",
    "62 Синтетические медные духовые 1",
    "63 Синтетические медные духовые 2",
    "64 Сопрано-саксофон",
    "65 Альт-саксофон",
    "66 Тенор-саксофон",
    "67 Баритон-саксофон",
    "68 Гобой",
    "69 Английский рожок",
    "70 Фагот",
    "71 Кларнет",
    "72 Флейта-пикколо",
    "73 Флейта",
    "74 Блокфлейта",
    "75 Флейта Пана ",
    "76 Бутылочные горлышки",
    "77 Японская бамбуковая флейта",
    "78 Свисток",
    "79 Окарина",
    "80 Ведущий голос 1 (миандр)",
    "81 Ведущий голос 2 (пилообразный)",
    "82 Ведущий голос 3 (каллиопе)",
    "83 Ведущий голос 4 (чифф)",
    "84 Ведущий голос 5 (Андская гитара)",
    "85 Ведущий голос 6 (голос)",
    "86 Ведущий голос 7 (квинта)",
    "87 Ведущий голос 8 (бас+синтезатор)",
    "88 Подголосок 1 («Новая волна»)",
    "89 Подголосок 2 (мягкий звук)",
    "90 Подголосок 3 (полисинтезатор)",
    "91 Подголосок 4 (хор)",
    "92 Подголосок 5 («стеклянный» звук)",
    "93 Подголосок 6 («металлический» звук)",
    "94 Подголосок 7 (гулкий)",
    "95 Подголосок 8 («Плывущий» звук)",
    "96 Дождь",
    "97 Звуковая дорожка",
    "98 «Хрусталь»",
    "99 Атмосфера",
    "100 Чистый звук",
    "101 «Гоблины»",
    "102 Эхо",
    "103 «Космический» звук",
    "104 Ситар",
    "105 Банджо",
    "106 Японская лютня – шамисэн",
    "107 Японские гусли – кото",
    "108 Калимба",
    "109 Волынка",
    "110 Старинная скрипка – фидл",
    "111 Североиндийский гобой – шанай",
    "112 Медный колокольчик",
    "113 Агого",
    "114 Стальные барабаны",
    "115 Деревянная коробочка",
    "116 Барабан тайко",
    "117 Мелодичный том-том",
    "118 Электронные ударные",
    "119 Тарелка задом наперед",
    "120 Шум гитарных струн",
    "121 Придыхание",
    "122 Шум прибоя",
    "123 Птичий щебет",
    "124 Телефонный звонок",
    "125 Вертолет",
    "126 Аплодисменты",
    "127 Ружейный выстрел",
};

namespace {

// List items 0 to 3 and the pitch methods they stand for.
constexpr int kPitchMethodOfItem[4] = {3, 5, 2, 1};

controls::TZxSpinEdit* MakeSpin(QWidget* parent, const char* name, int min, int max, int step, const char* hint,
                                int value, int maxLength, bool right) {
  auto* spin = controls::MakeSpinEdit(parent, controls::vtInt, min, max, step, value);
  spin->setObjectName(name);
  spin->MaxLength = maxLength;
  if (right) spin->setAlignment(Qt::AlignRight);
  if (hint) spin->setToolTip(Q(hint));
  return spin;
}

QSlider* MakeBar(QWidget* parent, const char* name, int tickInterval) {
  auto* bar = new QSlider(Qt::Horizontal, parent);
  bar->setObjectName(name);
  bar->setRange(0, 100);
  if (tickInterval > 0) {
    bar->setTickPosition(QSlider::TicksBelow);
    bar->setTickInterval(tickInterval);
  }
  return bar;
}

QCheckBox* MakeCheck(QWidget* parent, const char* name, const char* caption) {
  auto* box = new QCheckBox(Q(caption), parent);
  box->setObjectName(name);
  return box;
}

QRadioButton* MakeRadio(QWidget* parent, const char* name, const char* caption) {
  auto* radio = new QRadioButton(Q(caption), parent);
  radio->setObjectName(name);
  return radio;
}

// Checks or unchecks a radio button of an exclusive pair; unchecking the checked one leaves neither checked.
void SetRadio(QRadioButton* radio, bool checked) {
  radio->setAutoExclusive(false);
  radio->setChecked(checked);
  radio->setAutoExclusive(true);
}

const char* const kBassShiftBack = "Временной сдвиг басов (назад)";

}  // namespace

TSettings::TSettings(QWidget* parent) : TGenOptions(parent, kSettingsHelpContext) {
  setWindowTitle(Q(kSettingsCaption));
  resize(550, 367);
  TabSettings = new QTabWidget(this);
  TabSettings->setObjectName("TabSettings");
  Body->addWidget(TabSettings);

  // Sound to tone.
  auto* waveGS = new QWidget(TabSettings);
  waveGS->setObjectName("TabWaveGS");
  auto* waveLayout = new QHBoxLayout(waveGS);
  auto* left = new QVBoxLayout;
  auto* methodBox = new QGroupBox(Q("Определение тона"), waveGS);
  auto* methodLayout = new QVBoxLayout(methodBox);
  SPitchMethod = new QListWidget(methodBox);
  SPitchMethod->setObjectName("SPitchMethod");
  for (const char* item : {"Улучшенные Сенсоры", "Корреляторы (одноголосье)", "Сенсоры (ZUZI 2.5)", "БПФ (ZUZI 2.3)"})
    SPitchMethod->addItem(Q(item));
  methodLayout->addWidget(SPitchMethod);
  left->addWidget(methodBox);
  auto* tickRow = new QHBoxLayout;
  tickRow->addWidget(new QLabel(Q("Временной шаг, мс"), waveGS));
  STimeTick = MakeSpin(waveGS, "STimeTick", 7, 200, 5, "Точность определения времени нот.", 20, 4, true);
  tickRow->addWidget(STimeTick);
  left->addLayout(tickRow);
  waveLayout->addLayout(left);

  auto* paramBox = new QGroupBox(Q(" Параметры выбранного метода "), waveGS);
  auto* paramLayout = new QVBoxLayout(paramBox);
  PDPanelAdvSens = new QWidget(paramBox);
  PDPanelAdvSens->setObjectName("PDPanelAdvSens");
  {
    auto* l = new QVBoxLayout(PDPanelAdvSens);
    SAdvSensATune = MakeCheck(PDPanelAdvSens, "SAdvSensATune", "Автоподстройка");
    SAdvSensHarm = MakeCheck(PDPanelAdvSens, "SAdvSensHarm", "Фильтр гармоник");
    SAdvSensMono = MakeCheck(PDPanelAdvSens, "SAdvSensMono", "Одноголосный режим");
    l->addWidget(SAdvSensATune);
    l->addWidget(SAdvSensHarm);
    l->addWidget(SAdvSensMono);
    l->addWidget(new QLabel(Q(kBassShiftBack), PDPanelAdvSens));
    SAdvSensBass = MakeBar(PDPanelAdvSens, "SAdvSensBass", 10);
    l->addWidget(SAdvSensBass);
  }
  PDPanelCorr = new QWidget(paramBox);
  PDPanelCorr->setObjectName("PDPanelCorr");
  {
    auto* l = new QVBoxLayout(PDPanelCorr);
    SCorrATune = MakeCheck(PDPanelCorr, "SCorrATune", "Автоподстройка");
    l->addWidget(SCorrATune);
    // The correlators' bass shift is kept but not offered: its bar and label stay hidden.
    auto* label = new QLabel(Q(kBassShiftBack), PDPanelCorr);
    label->hide();
    l->addWidget(label);
    SCorrBass = MakeBar(PDPanelCorr, "SCorrBass", 0);
    SCorrBass->hide();
    l->addWidget(SCorrBass);
  }
  PDPanelSens = new QWidget(paramBox);
  PDPanelSens->setObjectName("PDPanelSens");
  {
    auto* l = new QVBoxLayout(PDPanelSens);
    l->addWidget(new QLabel(Q(kBassShiftBack), PDPanelSens));
    SSensBass = MakeBar(PDPanelSens, "SSensBass", 0);
    l->addWidget(SSensBass);
  }
  PDPanelFFT = new QWidget(paramBox);
  PDPanelFFT->setObjectName("PDPanelFFT");
  {
    auto* l = new QVBoxLayout(PDPanelFFT);
    l->addWidget(new QLabel(Q("Временной сдвиг басов (вперед)"), PDPanelFFT));
    SFFTBass = MakeBar(PDPanelFFT, "SFFTBass", 0);
    l->addWidget(SFFTBass);
  }
  for (QWidget* panel : {PDPanelAdvSens, PDPanelCorr, PDPanelSens, PDPanelFFT}) {
    paramLayout->addWidget(panel);
    panel->hide();
  }
  paramLayout->addStretch(1);
  waveLayout->addWidget(paramBox, 1);
  TabSettings->addTab(waveGS, Q("Звук->Тон"));

  // Tone to MIDI.
  auto* gsMid = new QWidget(TabSettings);
  gsMid->setObjectName("TabGSMid");
  auto* gsLayout = new QVBoxLayout(gsMid);
  auto* searchBox = new QGroupBox(Q("Способ поиска нот"), gsMid);
  auto* searchLayout = new QGridLayout(searchBox);
  SRBPeak = MakeRadio(searchBox, "SRBPeak", "Пиковый");
  SRBLocal = MakeRadio(searchBox, "SRBLocal", "Локальный (ZUZI 2.3)");
  searchLayout->addWidget(SRBPeak, 0, 0);
  searchLayout->addWidget(SRBLocal, 0, 1);
  const char* voiceHint = "Количество нот начинающихся одновременно";
  BoxPeak = new QGroupBox(Q("Пиковый"), searchBox);
  BoxPeak->setObjectName("BoxPeak");
  {
    auto* l = new QHBoxLayout(BoxPeak);
    LabelPeak = new QLabel(Q("Полифония"), BoxPeak);
    LabelPeak->setObjectName("LabelPeak");
    SPeakVoice = MakeSpin(BoxPeak, "SPeakVoice", 1, 18, 1, voiceHint, 7, 2, true);
    l->addWidget(LabelPeak);
    l->addWidget(SPeakVoice);
  }
  BoxLocal = new QGroupBox(Q("Локальный"), searchBox);
  BoxLocal->setObjectName("BoxLocal");
  {
    auto* l = new QHBoxLayout(BoxLocal);
    LabelLocal = new QLabel(Q("Полифония"), BoxLocal);
    LabelLocal->setObjectName("LabelLocal");
    // The spin edit goes to 18 like the peak one; the setting itself admits 1 to 9 and OK says so.
    SLocalVoice = MakeSpin(BoxLocal, "SLocalVoice", 1, 18, 1, voiceHint, 9, 2, true);
    l->addWidget(LabelLocal);
    l->addWidget(SLocalVoice);
  }
  searchLayout->addWidget(BoxPeak, 1, 0);
  searchLayout->addWidget(BoxLocal, 1, 1);
  gsLayout->addWidget(searchBox);
  auto* durationRow = new QHBoxLayout;
  durationRow->addWidget(new QLabel(Q("Минимальная длина ноты, мс"), gsMid));
  SMinDuration = MakeSpin(gsMid, "SMinDuration", 7, 2000, 10, "Более короткие ноты будут отброшены", 40, 5, true);
  durationRow->addWidget(SMinDuration);
  gsLayout->addLayout(durationRow);
  SSingleTrack = MakeCheck(gsMid, "SSingleTrack", "Разделять треки по громкости");
  gsLayout->addWidget(SSingleTrack);
  gsLayout->addStretch(1);
  TabSettings->addTab(gsMid, Q("Тон->MIDI"));

  // MIDI options.
  auto* midi = new QWidget(TabSettings);
  midi->setObjectName("TabMIDI");
  auto* midiLayout = new QVBoxLayout(midi);
  auto* patchRow = new QHBoxLayout;
  patchRow->addWidget(new QLabel(Q("Инструмент"), midi));
  SMusicPatch = new QComboBox(midi);
  SMusicPatch->setObjectName("SMusicPatch");
  SMusicPatch->setEditable(false);
  SMusicPatch->setToolTip(Q("Каким инструментом исполнять ноты"));
  for (const char* name : kInstrumentNames) SMusicPatch->addItem(Q(name));
  patchRow->addWidget(SMusicPatch, 1);
  midiLayout->addLayout(patchRow);
  auto* keyBox = new QGroupBox(Q("Тональность"), midi);
  {
    auto* l = new QVBoxLayout(keyBox);
    SMidiKey = new QComboBox(keyBox);
    SMidiKey->setObjectName("SMidiKey");
    SMidiKey->setEditable(false);
    for (const char* item : kMidiKeyItems) SMidiKey->addItem(Q(item));
    l->addWidget(SMidiKey);
    auto* modes = new QHBoxLayout;
    SMidiMajor = MakeRadio(keyBox, "SMidiMajor", "Мажор");
    SMidiMinor = MakeRadio(keyBox, "SMidiMinor", "Минор");
    modes->addWidget(SMidiMajor);
    modes->addWidget(SMidiMinor);
    l->addLayout(modes);
  }
  midiLayout->addWidget(keyBox);
  auto* meterBox = new QGroupBox(Q("Размер"), midi);
  {
    auto* l = new QHBoxLayout(meterBox);
    l->addWidget(new QLabel(Q("Размер  ="), meterBox));
    SMidiMeterU = MakeSpin(meterBox, "SMidiMeterU", 1, 32, 1, nullptr, 4, 3, false);
    l->addWidget(SMidiMeterU);
    l->addWidget(new QLabel(Q("/"), meterBox));
    SMidiMeterD = new QComboBox(meterBox);
    SMidiMeterD->setObjectName("SMidiMeterD");
    SMidiMeterD->setEditable(false);
    for (const char* item : {"1", "2", "4", "8", "16"}) SMidiMeterD->addItem(Q(item));
    l->addWidget(SMidiMeterD);
  }
  midiLayout->addWidget(meterBox);
  auto* tempoBox = new QGroupBox(Q("Темп"), midi);
  {
    auto* l = new QHBoxLayout(tempoBox);
    l->addWidget(new QLabel(Q("Четвертей в минуту"), tempoBox));
    SMidiTempo = MakeSpin(tempoBox, "SMidiTempo", 30, 250, 1, nullptr, 120, 4, true);
    l->addWidget(SMidiTempo);
  }
  midiLayout->addWidget(tempoBox);
  midiLayout->addStretch(1);
  TabSettings->addTab(midi, Q("Опции MIDI"));

  connect(SPitchMethod, &QListWidget::currentRowChanged, this, [this] {
    if (!updating_) SPitchMethodClick();
  });
  for (QRadioButton* r : {SRBPeak, SRBLocal})
    connect(r, &QRadioButton::toggled, this, [this] {
      if (!updating_) SNoteMethodClick();
    });
  connect(SAdvSensMono, &QCheckBox::toggled, this, [this] {
    if (!updating_) SAdvSensMonoClick();
  });
}

int TSettings::ExecuteOnPage(int page) {
  if (page >= 0 && page < TabSettings->count()) TabSettings->setCurrentIndex(page);
  return Execute();
}

int TSettings::Execute() {
  FormShow();
  return exec();
}

void TSettings::FormShow() {
  data_ = *GetAlgData();
  LoadControls();
}

void TSettings::LoadControls() {
  updating_ = true;
  const int method = data_.Value(apPitchMethod);
  for (int item = 0; item < 4; ++item)
    if (kPitchMethodOfItem[item] == method) SPitchMethod->setCurrentRow(item);
  STimeTick->SetValue(data_.Value(apTimeTick));
  SFFTBass->setValue(data_.Value(apFFTBass));
  SSensBass->setValue(data_.Value(apSensBass));
  SAdvSensBass->setValue(data_.Value(apAdvSensBass));
  SAdvSensATune->setChecked(data_.Value(apAdvSensATune) != 0);
  SAdvSensHarm->setChecked(data_.Value(apAdvSensHarm) != 0);
  SAdvSensMono->setChecked(data_.Value(apAdvSensMono) != 0);
  SAdvSensHarm->setEnabled(data_.Value(apAdvSensMono) == 0);
  SCorrBass->setValue(data_.Value(apCorrBass));
  SCorrATune->setChecked(data_.Value(apCorrATune) != 0);
  SMinDuration->SetValue(data_.Value(apMinDuration));
  SSingleTrack->setChecked(data_.Value(apSingleTrack) == 0);
  SMusicPatch->setCurrentIndex(data_.Value(apMusicPatch));
  SLocalVoice->SetValue(data_.Value(apLocalVoice));
  SPeakVoice->SetValue(data_.Value(apPeakVoice));
  SMidiTempo->SetValue(data_.Value(apMidiTempo));
  SMidiMeterU->SetValue(data_.Value(apMidiMeterU));
  SMidiMeterD->setCurrentIndex(data_.Value(apMidiMeterD));
  SMidiKey->setCurrentIndex(data_.Value(apMidiKey) + 7);
  SetRadio(SMidiMinor, data_.Value(apMidiMinor) != 0);
  SetRadio(SMidiMajor, data_.Value(apMidiMinor) == 0);
  SetRadio(SRBLocal, data_.Value(apNoteMethod) == 1);
  SetRadio(SRBPeak, data_.Value(apNoteMethod) == 2);
  updating_ = false;
  SPitchMethodClick();
  SNoteMethodClick();
}

void TSettings::SPitchMethodClick() {
  const int item = SPitchMethod->currentRow();
  if (item < 0 || item > 3) return;
  QWidget* panels[4] = {PDPanelAdvSens, PDPanelCorr, PDPanelSens, PDPanelFFT};
  for (int i = 0; i < 4; ++i) panels[i]->setVisible(i == item);
}

void TSettings::SNoteMethodClick() {
  if (SRBPeak->isChecked()) {
    BoxPeak->setEnabled(true);
    LabelPeak->setEnabled(true);
    BoxLocal->setEnabled(false);
    LabelLocal->setEnabled(false);
  } else if (SRBLocal->isChecked()) {
    BoxPeak->setEnabled(false);
    LabelPeak->setEnabled(false);
    BoxLocal->setEnabled(true);
    LabelLocal->setEnabled(true);
  }
}

void TSettings::SAdvSensMonoClick() { SAdvSensHarm->setEnabled(!SAdvSensMono->isChecked()); }

void TSettings::DefaultBtnClick() {
  data_.SetDefaults();
  LoadControls();
}

void TSettings::OKBtnClick() {
  try {
    DataItem* p = data_.items;
    const int item = SPitchMethod->currentRow();
    if (item >= 0 && item < 4) p[apPitchMethod].SetValue(kPitchMethodOfItem[item]);
    p[apTimeTick].SetValue(static_cast<int>(STimeTick->AsInteger()));
    p[apFFTBass].SetValue(SFFTBass->value());
    p[apSensBass].SetValue(SSensBass->value());
    p[apAdvSensBass].SetValue(SAdvSensBass->value());
    p[apAdvSensATune].SetValue(SAdvSensATune->isChecked() ? 1 : 0);
    p[apAdvSensHarm].SetValue(SAdvSensHarm->isChecked() ? 1 : 0);
    p[apAdvSensMono].SetValue(SAdvSensMono->isChecked() ? 1 : 0);
    p[apCorrBass].SetValue(SCorrBass->value());
    p[apCorrATune].SetValue(SCorrATune->isChecked() ? 1 : 0);
    if (SRBPeak->isChecked())
      p[apNoteMethod].SetValue(2);
    else if (SRBLocal->isChecked())
      p[apNoteMethod].SetValue(1);
    p[apMinDuration].SetValue(static_cast<int>(SMinDuration->AsInteger()));
    p[apSingleTrack].SetValue(SSingleTrack->isChecked() ? 0 : 1);
    p[apMusicPatch].SetValue(SMusicPatch->currentIndex());
    p[apLocalVoice].SetValue(static_cast<int>(SLocalVoice->AsInteger()));
    p[apPeakVoice].SetValue(static_cast<int>(SPeakVoice->AsInteger()));
    p[apMidiTempo].SetValue(static_cast<int>(SMidiTempo->AsInteger()));
    p[apMidiMeterU].SetValue(static_cast<int>(SMidiMeterU->AsInteger()));
    p[apMidiMeterD].SetValue(SMidiMeterD->currentIndex());
    p[apMidiKey].SetValue(SMidiKey->currentIndex() - 7);
    p[apMidiMinor].SetValue(SMidiMinor->isChecked() ? 1 : 0);
  } catch (const std::range_error& e) {
    ShowErrorBox(kErrorCaption, e.what());
    return;
  } catch (...) {
    ShowErrorBox(kErrorCaption, kBadDialogValueText);
    return;
  }
  *GetAlgData() = data_;
  accept();
}

TSettings* SettingsForm() {
  static QPointer<TSettings> form;
  if (!form) form = new TSettings(DocumentShell().DialogOwner());
  return form;
}

/*
 * Implements the three-tab settings dialog for turning sound into tone, tone into MIDI, and the
 * MIDI options, all editing data_, a copy of the global algorithm data. FormShow copies the global
 * data in, shows whether the network model is available and loads the controls with updating_
 * raised, so the change handlers do not write back while the values are set. OKBtnClick writes
 * every control into data_ and copies data_ to the global data only if no write threw. The beat
 * switch is the one control written into data_ as it changes, to the parameter of the chosen pitch
 * method. SettingsForm keeps a single dialog and makes it when none exists.
 */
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
#include <cmath>
#include <stdexcept>
#include <string>

#include "app/DocumentShell.h"
#include "app/Ierrors.h"
#include "app/QtText.h"
#include "app/iMidiProp.h"
#include "controls/ZxSpinEdit.h"
#include "recognition/NetworkAnalysis.h"
#include "platform/base/Translation.h"

using platform::Tr;

// Entry i is MIDI program i: the SMusicPatch item index is the stored apMusicPatch value, both
// when loading and when saving.
const platform::TText kInstrumentNames[128] = {
    RZ_TEXT("app", "0 Акустический рояль"),
    RZ_TEXT("app", "1 Акустический рояль с более ярким звуком"),
    RZ_TEXT("app", "2 Электрический рояль"),
    RZ_TEXT("app", "3 Расстроенное пианино"),
    RZ_TEXT("app", "4 Электропиано 1"),
    RZ_TEXT("app", "5 Электропиано 2"),
    RZ_TEXT("app", "6 Клавесин"),
    RZ_TEXT("app", "7 Клавинет"),
    RZ_TEXT("app", "8 Челеста"),
    RZ_TEXT("app", "9 Бутылки"),
    RZ_TEXT("app", "10 Музыкальная шкатулка"),
    RZ_TEXT("app", "11 Вибрафон"),
    RZ_TEXT("app", "12 Маримба"),
    RZ_TEXT("app", "13 Ксилофон"),
    RZ_TEXT("app", "14 Трубчатые колокола"),
    RZ_TEXT("app", "15 Цимбалы"),
    RZ_TEXT("app", "16 Механический орган"),
    RZ_TEXT("app", "17 Перкуссионный орган"),
    RZ_TEXT("app", "18 Рок-орган"),
    RZ_TEXT("app", "19 Церковный орган"),
    RZ_TEXT("app", "20 Деревянный органчик"),
    RZ_TEXT("app", "21 Аккордеон"),
    RZ_TEXT("app", "22 Губная гармоника"),
    RZ_TEXT("app", "23 Танго-аккордеон"),
    RZ_TEXT("app", "24 Нейлоновая акустическая гитара"),
    RZ_TEXT("app", "25 Стальная акустическая гитара"),
    RZ_TEXT("app", "26 Джазовая электрогитара"),
    RZ_TEXT("app", "27 Обычная электрогитара"),
    RZ_TEXT("app", "28 Приглушенная электрогитара"),
    RZ_TEXT("app", "29 Перегруженная электрогитара"),
    RZ_TEXT("app", "30 Электрогитара с дисторшном"),
    RZ_TEXT("app", "31 Игра на флажолетах"),
    RZ_TEXT("app", "32 Контрабас"),
    RZ_TEXT("app", "33 Электрическая бас-гитара (пальцами)"),
    RZ_TEXT("app", "34 Электрическая бас-гитара (щипком)"),
    RZ_TEXT("app", "35 Безладовая бас-гитара"),
    RZ_TEXT("app", "36 Бас-гитара, слэп 1"),
    RZ_TEXT("app", "37 Бас-гитара, слэп 2"),
    RZ_TEXT("app", "38 Синтетический бас 1"),
    RZ_TEXT("app", "39 Синтетический бас 2"),
    RZ_TEXT("app", "40 Скрипка"),
    RZ_TEXT("app", "41 Альт"),
    RZ_TEXT("app", "42 Виолончель"),
    RZ_TEXT("app", "43 Смычковый контрабас"),
    RZ_TEXT("app", "44 Скрипичное тремоло"),
    RZ_TEXT("app", "45 Скрипичное пиццикато"),
    RZ_TEXT("app", "46 Оркестровая арфа"),
    RZ_TEXT("app", "47 Литавры"),
    RZ_TEXT("app", "48 Струнный ансамбль 1"),
    RZ_TEXT("app", "49 Струнный ансамбль 2"),
    RZ_TEXT("app", "50 Синтетические струнные 1"),
    RZ_TEXT("app", "51 Синтетические струнные 2"),
    RZ_TEXT("app", "52 Хор, поющий «А»"),
    RZ_TEXT("app", "53 Голос, поющий «О»"),
    RZ_TEXT("app", "54 Синтетический голос"),
    RZ_TEXT("app", "55 Оркестровый акцент"),
    RZ_TEXT("app", "56 Труба"),
    RZ_TEXT("app", "57 Тромбон"),
    RZ_TEXT("app", "58 Туба"),
    RZ_TEXT("app", "59 Труба с сурдиной"),
    RZ_TEXT("app", "60 Валторна"),
    RZ_TEXT("app", "61 Медная секция"),
    RZ_TEXT("app", "62 Синтетические медные духовые 1"),
    RZ_TEXT("app", "63 Синтетические медные духовые 2"),
    RZ_TEXT("app", "64 Сопрано-саксофон"),
    RZ_TEXT("app", "65 Альт-саксофон"),
    RZ_TEXT("app", "66 Тенор-саксофон"),
    RZ_TEXT("app", "67 Баритон-саксофон"),
    RZ_TEXT("app", "68 Гобой"),
    RZ_TEXT("app", "69 Английский рожок"),
    RZ_TEXT("app", "70 Фагот"),
    RZ_TEXT("app", "71 Кларнет"),
    RZ_TEXT("app", "72 Флейта-пикколо"),
    RZ_TEXT("app", "73 Флейта"),
    RZ_TEXT("app", "74 Блокфлейта"),
    RZ_TEXT("app", "75 Флейта Пана "),
    RZ_TEXT("app", "76 Бутылочные горлышки"),
    RZ_TEXT("app", "77 Японская бамбуковая флейта"),
    RZ_TEXT("app", "78 Свисток"),
    RZ_TEXT("app", "79 Окарина"),
    RZ_TEXT("app", "80 Ведущий голос 1 (миандр)"),
    RZ_TEXT("app", "81 Ведущий голос 2 (пилообразный)"),
    RZ_TEXT("app", "82 Ведущий голос 3 (каллиопе)"),
    RZ_TEXT("app", "83 Ведущий голос 4 (чифф)"),
    RZ_TEXT("app", "84 Ведущий голос 5 (Андская гитара)"),
    RZ_TEXT("app", "85 Ведущий голос 6 (голос)"),
    RZ_TEXT("app", "86 Ведущий голос 7 (квинта)"),
    RZ_TEXT("app", "87 Ведущий голос 8 (бас+синтезатор)"),
    RZ_TEXT("app", "88 Подголосок 1 («Новая волна»)"),
    RZ_TEXT("app", "89 Подголосок 2 (мягкий звук)"),
    RZ_TEXT("app", "90 Подголосок 3 (полисинтезатор)"),
    RZ_TEXT("app", "91 Подголосок 4 (хор)"),
    RZ_TEXT("app", "92 Подголосок 5 («стеклянный» звук)"),
    RZ_TEXT("app", "93 Подголосок 6 («металлический» звук)"),
    RZ_TEXT("app", "94 Подголосок 7 (гулкий)"),
    RZ_TEXT("app", "95 Подголосок 8 («Плывущий» звук)"),
    RZ_TEXT("app", "96 Дождь"),
    RZ_TEXT("app", "97 Звуковая дорожка"),
    RZ_TEXT("app", "98 «Хрусталь»"),
    RZ_TEXT("app", "99 Атмосфера"),
    RZ_TEXT("app", "100 Чистый звук"),
    RZ_TEXT("app", "101 «Гоблины»"),
    RZ_TEXT("app", "102 Эхо"),
    RZ_TEXT("app", "103 «Космический» звук"),
    RZ_TEXT("app", "104 Ситар"),
    RZ_TEXT("app", "105 Банджо"),
    RZ_TEXT("app", "106 Японская лютня – шамисэн"),
    RZ_TEXT("app", "107 Японские гусли – кото"),
    RZ_TEXT("app", "108 Калимба"),
    RZ_TEXT("app", "109 Волынка"),
    RZ_TEXT("app", "110 Старинная скрипка – фидл"),
    RZ_TEXT("app", "111 Североиндийский гобой – шанай"),
    RZ_TEXT("app", "112 Медный колокольчик"),
    RZ_TEXT("app", "113 Агого"),
    RZ_TEXT("app", "114 Стальные барабаны"),
    RZ_TEXT("app", "115 Деревянная коробочка"),
    RZ_TEXT("app", "116 Барабан тайко"),
    RZ_TEXT("app", "117 Мелодичный том-том"),
    RZ_TEXT("app", "118 Электронные ударные"),
    RZ_TEXT("app", "119 Тарелка задом наперед"),
    RZ_TEXT("app", "120 Шум гитарных струн"),
    RZ_TEXT("app", "121 Придыхание"),
    RZ_TEXT("app", "122 Шум прибоя"),
    RZ_TEXT("app", "123 Птичий щебет"),
    RZ_TEXT("app", "124 Телефонный звонок"),
    RZ_TEXT("app", "125 Вертолет"),
    RZ_TEXT("app", "126 Аплодисменты"),
    RZ_TEXT("app", "127 Ружейный выстрел"),
};

namespace {

// List items 0 to 4 and the pitch methods they stand for.
constexpr int kPitchMethodItems = 5;
// Maps list row to stored pitch method. LoadControls searches it backwards, so a stored method
// missing from the table leaves the row as it was. Method 6 is row 4, the network item, and has
// its own beat switch.
constexpr int kPitchMethodOfItem[kPitchMethodItems] = {3, 5, 2, 1, 6};
// Must equal the row whose method is 6, the last item added to SPitchMethod.
constexpr int kNetworkItem = 4;

// Makes an integer spin edit; a null hint means no tooltip, and right aligns the text to the
// right.
controls::TZxSpinEdit* MakeSpin(QWidget* parent, const char* name, int min, int max, int step, const char* hint,
                                int value, int maxLength, bool right) {
  auto* spin = controls::MakeSpinEdit(parent, controls::vtInt, min, max, step, value);
  spin->setObjectName(name);
  spin->MaxLength = maxLength;
  if (right) spin->setAlignment(Qt::AlignRight);
  if (hint) spin->setToolTip(Q(hint));
  return spin;
}

// Values 0..100 are stored as parameters unchanged; a tick interval of 0 or less means no ticks.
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
  // With auto-exclusive on, Qt will not uncheck the checked button of an exclusive group, so it is
  // switched off for the change and back on afterwards.
  radio->setAutoExclusive(false);
  radio->setChecked(checked);
  radio->setAutoExclusive(true);
}

// Shared by three panels' labels.
constexpr platform::TText kBassShiftBack = RZ_TEXT("app", "Временной сдвиг басов (назад)");

}  // namespace

// Builds the three tabs and connects the handlers; values are loaded later by FormShow.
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
  auto* methodBox = new QGroupBox(Q(Tr("app", "Определение тона")), waveGS);
  auto* methodLayout = new QVBoxLayout(methodBox);
  SPitchMethod = new QListWidget(methodBox);
  SPitchMethod->setObjectName("SPitchMethod");
  // The item order must match kPitchMethodOfItem and the panels array in SPitchMethodClick.
  for (const char* item : {Tr("app", "Улучшенные Сенсоры"), Tr("app", "Корреляторы (одноголосье)"), Tr("app", "Сенсоры (ZUZI 2.5)"), Tr("app", "БПФ (ZUZI 2.3)"), kNetworkItemText.Shown()})
    SPitchMethod->addItem(Q(item));
  methodLayout->addWidget(SPitchMethod);
  left->addWidget(methodBox);
  auto* tickRow = new QHBoxLayout;
  tickRow->addWidget(new QLabel(Q(Tr("app", "Временной шаг, мс")), waveGS));
  // 7 to 200 ms in steps of 5, 20 by default, at most 4 characters.
  STimeTick = MakeSpin(waveGS, "STimeTick", 7, 200, 5, Tr("app", "Точность определения времени нот."), 20, 4, true);
  tickRow->addWidget(STimeTick);
  left->addLayout(tickRow);
  waveLayout->addLayout(left);

  auto* paramBox = new QGroupBox(Q(Tr("app", " Параметры выбранного метода ")), waveGS);
  auto* paramLayout = new QVBoxLayout(paramBox);
  PDPanelAdvSens = new QWidget(paramBox);
  PDPanelAdvSens->setObjectName("PDPanelAdvSens");
  {
    auto* l = new QVBoxLayout(PDPanelAdvSens);
    SAdvSensATune = MakeCheck(PDPanelAdvSens, "SAdvSensATune", Tr("app", "Автоподстройка"));
    SAdvSensHarm = MakeCheck(PDPanelAdvSens, "SAdvSensHarm", Tr("app", "Фильтр гармоник"));
    SAdvSensMono = MakeCheck(PDPanelAdvSens, "SAdvSensMono", Tr("app", "Одноголосный режим"));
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
    SCorrATune = MakeCheck(PDPanelCorr, "SCorrATune", Tr("app", "Автоподстройка"));
    l->addWidget(SCorrATune);
    // The correlators' bass shift is kept but not offered: its bar and label stay hidden.
    auto* label = new QLabel(Q(kBassShiftBack), PDPanelCorr);
    label->hide();
    l->addWidget(label);
    // Still loaded and saved through apCorrBass even though hidden.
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
    l->addWidget(new QLabel(Q(Tr("app", "Временной сдвиг басов (вперед)")), PDPanelFFT));
    SFFTBass = MakeBar(PDPanelFFT, "SFFTBass", 0);
    l->addWidget(SFFTBass);
  }
  PDPanelNetwork = new QWidget(paramBox);
  PDPanelNetwork->setObjectName("PDPanelNetwork");
  {
    auto* l = new QGridLayout(PDPanelNetwork);
    l->setColumnStretch(0, 1);
    // Adds a label in column 0 of the given row; the value goes in column 1.
    auto label = [&](const char* text, int row) {
      auto* w = new QLabel(Q(text), PDPanelNetwork);
      l->addWidget(w, row, 0);
      return w;
    };
    // Fractions 0.01 to 0.99 with two decimals; they are stored as whole hundredths, so 0.35 is
    // stored as 35 and loads back as 0.35.
    auto fraction = [&](const char* name, const char* hint) {
      auto* spin = controls::MakeSpinEdit(PDPanelNetwork, controls::vtFloat, 0.01, 0.99, 0.05, 0.5, 2);
      spin->setObjectName(name);
      spin->MaxLength = 4;
      spin->setAlignment(Qt::AlignRight);
      spin->setToolTip(Q(hint));
      return spin;
    };
    label(kNetOnsetLabel, 0);
    SNetOnset = fraction("SNetOnset", kNetOnsetHint);
    l->addWidget(SNetOnset, 0, 1);
    label(kNetFrameLabel, 1);
    SNetFrame = fraction("SNetFrame", kNetFrameHint);
    l->addWidget(SNetFrame, 1, 1);
    label(kNetMinNoteLabel, 2);
    SNetMinNote = MakeSpin(PDPanelNetwork, "SNetMinNote", 1, 200, 1, kNetMinNoteHint, 5, 3, true);
    l->addWidget(SNetMinNote, 2, 1);
    label(kNetNotesLabel, 3);
    // Item i is the value of apNetNotes.
    SNetNotes = new QComboBox(PDPanelNetwork);
    SNetNotes->setObjectName("SNetNotes");
    SNetNotes->addItem(Q(kNetNotesRefined.Shown()));
    SNetNotes->addItem(Q(kNetNotesPackage.Shown()));
    SNetNotes->setToolTip(Q(kNetNotesHint.Shown()));
    l->addWidget(SNetNotes, 3, 1);
    SNetBends = new QCheckBox(Q(kNetBendsCaption.Shown()), PDPanelNetwork);
    SNetBends->setObjectName("SNetBends");
    SNetBends->setToolTip(Q(kNetBendsHint.Shown()));
    l->addWidget(SNetBends, 4, 0, 1, 2);
    LabelNetworkModel = new QLabel(PDPanelNetwork);
    LabelNetworkModel->setObjectName("LabelNetworkModel");
    LabelNetworkModel->setWordWrap(true);
    LabelNetworkModel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    l->addWidget(LabelNetworkModel, 5, 0, 1, 2);
  }
  // All panels start hidden; SPitchMethodClick shows the chosen one.
  for (QWidget* panel : {PDPanelAdvSens, PDPanelCorr, PDPanelSens, PDPanelFFT, PDPanelNetwork}) {
    paramLayout->addWidget(panel);
    panel->hide();
  }
  // One checkbox for all methods, showing and setting the beat switch of whichever method is
  // chosen.
  SFindBeats = MakeCheck(paramBox, "SFindBeats", kFindBeatsText.Shown());
  paramLayout->addWidget(SFindBeats);
  paramLayout->addStretch(1);
  waveLayout->addWidget(paramBox, 1);
  TabSettings->addTab(waveGS, Q(Tr("app", "Звук->Тон")));

  // Tone to MIDI.
  auto* gsMid = new QWidget(TabSettings);
  gsMid->setObjectName("TabGSMid");
  auto* gsLayout = new QVBoxLayout(gsMid);
  auto* searchBox = new QGroupBox(Q(Tr("app", "Способ поиска нот")), gsMid);
  auto* searchLayout = new QGridLayout(searchBox);
  SRBPeak = MakeRadio(searchBox, "SRBPeak", Tr("app", "Пиковый"));
  SRBLocal = MakeRadio(searchBox, "SRBLocal", Tr("app", "Локальный (ZUZI 2.3)"));
  searchLayout->addWidget(SRBPeak, 0, 0);
  searchLayout->addWidget(SRBLocal, 0, 1);
  constexpr platform::TText voiceHint = RZ_TEXT("app", "Количество нот начинающихся одновременно");
  BoxPeak = new QGroupBox(Q(Tr("app", "Пиковый")), searchBox);
  BoxPeak->setObjectName("BoxPeak");
  {
    auto* l = new QHBoxLayout(BoxPeak);
    LabelPeak = new QLabel(Q(Tr("app", "Полифония")), BoxPeak);
    LabelPeak->setObjectName("LabelPeak");
    // Peak polyphony 1 to 18, 7 by default.
    SPeakVoice = MakeSpin(BoxPeak, "SPeakVoice", 1, 18, 1, voiceHint, 7, 2, true);
    l->addWidget(LabelPeak);
    l->addWidget(SPeakVoice);
  }
  BoxLocal = new QGroupBox(Q(Tr("app", "Локальный")), searchBox);
  BoxLocal->setObjectName("BoxLocal");
  {
    auto* l = new QHBoxLayout(BoxLocal);
    LabelLocal = new QLabel(Q(Tr("app", "Полифония")), BoxLocal);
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
  durationRow->addWidget(new QLabel(Q(Tr("app", "Минимальная длина ноты, мс")), gsMid));
  // 7 to 2000 ms in steps of 10, 40 by default.
  SMinDuration = MakeSpin(gsMid, "SMinDuration", 7, 2000, 10, Tr("app", "Более короткие ноты будут отброшены"), 40, 5, true);
  durationRow->addWidget(SMinDuration);
  gsLayout->addLayout(durationRow);
  // Stored inverted: a checked box saves apSingleTrack 0 and an unchecked one saves 1.
  SSingleTrack = MakeCheck(gsMid, "SSingleTrack", Tr("app", "Разделять треки по громкости"));
  gsLayout->addWidget(SSingleTrack);
  gsLayout->addStretch(1);
  TabSettings->addTab(gsMid, Q(Tr("app", "Тон->MIDI")));

  // MIDI options.
  auto* midi = new QWidget(TabSettings);
  midi->setObjectName("TabMIDI");
  auto* midiLayout = new QVBoxLayout(midi);
  auto* patchRow = new QHBoxLayout;
  patchRow->addWidget(new QLabel(Q(Tr("app", "Инструмент")), midi));
  SMusicPatch = new QComboBox(midi);
  SMusicPatch->setObjectName("SMusicPatch");
  SMusicPatch->setEditable(false);
  SMusicPatch->setToolTip(Q(Tr("app", "Каким инструментом исполнять ноты")));
  // 128 items, one for each program.
  for (const char* name : kInstrumentNames) SMusicPatch->addItem(Q(name));
  patchRow->addWidget(SMusicPatch, 1);
  midiLayout->addLayout(patchRow);
  auto* keyBox = new QGroupBox(Q(Tr("app", "Тональность")), midi);
  {
    auto* l = new QVBoxLayout(keyBox);
    SMidiKey = new QComboBox(keyBox);
    SMidiKey->setObjectName("SMidiKey");
    SMidiKey->setEditable(false);
    // Item index equals the stored key plus 7, so key 0 is item 7 and key -7 is item 0.
    for (const char* item : kMidiKeyItems) SMidiKey->addItem(Q(item));
    l->addWidget(SMidiKey);
    auto* modes = new QHBoxLayout;
    SMidiMajor = MakeRadio(keyBox, "SMidiMajor", Tr("app", "Мажор"));
    SMidiMinor = MakeRadio(keyBox, "SMidiMinor", Tr("app", "Минор"));
    modes->addWidget(SMidiMajor);
    modes->addWidget(SMidiMinor);
    l->addLayout(modes);
  }
  midiLayout->addWidget(keyBox);
  auto* meterBox = new QGroupBox(Q(Tr("app", "Размер")), midi);
  {
    auto* l = new QHBoxLayout(meterBox);
    l->addWidget(new QLabel(Q(Tr("app", "Размер  =")), meterBox));
    // The numerator is 1 to 32; the denominator is stored as a combo index, so "4" is stored as 2.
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
  auto* tempoBox = new QGroupBox(Q(Tr("app", "Темп")), midi);
  {
    auto* l = new QHBoxLayout(tempoBox);
    l->addWidget(new QLabel(Q(Tr("app", "Четвертей в минуту")), tempoBox));
    SMidiTempo = MakeSpin(tempoBox, "SMidiTempo", 30, 250, 1, nullptr, 120, 4, true);
    l->addWidget(SMidiTempo);
  }
  midiLayout->addWidget(tempoBox);
  midiLayout->addStretch(1);
  TabSettings->addTab(midi, Q(Tr("app", "Опции MIDI")));

  // updating_ suppresses the handler while LoadControls sets the row; LoadControls then calls it
  // once.
  connect(SPitchMethod, &QListWidget::currentRowChanged, this, [this] {
    if (!updating_) SPitchMethodClick();
  });
  for (QRadioButton* r : {SRBPeak, SRBLocal})
    connect(r, &QRadioButton::toggled, this, [this] {
      if (!updating_) SNoteMethodClick();
    });
  // Writes the switch at once into the chosen method's own parameter (apNetBeats for the network,
  // apBeats otherwise). OKBtnClick does not write it, and no write happens with no valid row.
  connect(SFindBeats, &QCheckBox::toggled, this, [this](bool on) {
    const int item = SPitchMethod->currentRow();
    if (updating_ || item < 0 || item >= kPitchMethodItems) return;
    data_.Item(BeatSwitchOfItem(item)).SetValue(on ? 1 : 0);
  });
  connect(SAdvSensMono, &QCheckBox::toggled, this, [this] {
    if (!updating_) SAdvSensMonoClick();
  });
}

// A page out of range keeps the current tab.
int TSettings::ExecuteOnPage(int page) {
  if (page >= 0 && page < TabSettings->count()) TabSettings->setCurrentIndex(page);
  return Execute();
}

int TSettings::Execute() {
  // Reloads from the global data before every showing, so edits left by a cancel are discarded.
  FormShow();
  return exec();
}

void TSettings::FormShow() {
  // The copy lets Cancel drop every change and lets OK commit all of them at once.
  data_ = *GetAlgData();
  ShowNetworkModel();
  LoadControls();
  // A dialog shown before keeps its size, which the message's least size may now pass.
  if (layout()) {
    // Recomputes the minimum size after the message changed; expandedTo keeps whichever size is
    // larger in each direction.
    layout()->activate();
    resize(size().expandedTo(layout()->minimumSize()));
  }
}

void TSettings::FitNetworkModelMessage() {
  // A word-wrapped label's height follows its width, which a window's size does not ask for: the message
  // was cut at the panel's foot. At least this wide, it needs at most the height it has at this width,
  // and the dialog's least size holds both.
  constexpr int kMessageWidth = 300;
  // With no message both minimums drop to 0, so the hidden label takes no space.
  const bool shown = !LabelNetworkModel->text().isEmpty();
  LabelNetworkModel->setMinimumWidth(shown ? kMessageWidth : 0);
  LabelNetworkModel->setMinimumHeight(shown ? LabelNetworkModel->heightForWidth(kMessageWidth) : 0);
}

void TSettings::ShowNetworkModel() {
  // An empty text means the model is available.
  const std::string problem = NetworkModelProblem();
  QListWidgetItem* item = SPitchMethod->item(kNetworkItem);
  // Without its model the network cannot be chosen; a stored choice of it still shows its panel, which
  // says what is missing and how to get it.
  if (problem.empty())
    item->setFlags(item->flags() | Qt::ItemIsEnabled | Qt::ItemIsSelectable);
  else
    item->setFlags(item->flags() & ~(Qt::ItemIsEnabled | Qt::ItemIsSelectable));
  // With no problem the tooltip and message are empty, and the message is hidden.
  item->setToolTip(Q(problem.c_str()));
  LabelNetworkModel->setText(Q(problem.c_str()));
  LabelNetworkModel->setVisible(!problem.empty());
  FitNetworkModelMessage();
}

// Sets every control from data_ under updating_, then runs the two click handlers once so the
// panels and enabled states match the loaded values.
void TSettings::LoadControls() {
  updating_ = true;
  const int method = data_.Value(apPitchMethod);
  for (int item = 0; item < kPitchMethodItems; ++item)
    if (kPitchMethodOfItem[item] == method) SPitchMethod->setCurrentRow(item);
  STimeTick->SetValue(data_.Value(apTimeTick));
  SFFTBass->setValue(data_.Value(apFFTBass));
  SSensBass->setValue(data_.Value(apSensBass));
  SAdvSensBass->setValue(data_.Value(apAdvSensBass));
  SAdvSensATune->setChecked(data_.Value(apAdvSensATune) != 0);
  SAdvSensHarm->setChecked(data_.Value(apAdvSensHarm) != 0);
  SAdvSensMono->setChecked(data_.Value(apAdvSensMono) != 0);
  // Harmonic filtering is offered only when mono mode is off, as in SAdvSensMonoClick.
  SAdvSensHarm->setEnabled(data_.Value(apAdvSensMono) == 0);
  SCorrBass->setValue(data_.Value(apCorrBass));
  SCorrATune->setChecked(data_.Value(apCorrATune) != 0);
  SNetOnset->SetValue(data_.Value(apNetOnset) / 100.0L);
  SNetFrame->SetValue(data_.Value(apNetFrame) / 100.0L);
  SNetMinNote->SetValue(data_.Value(apNetMinNote));
  SNetNotes->setCurrentIndex(data_.Value(apNetNotes));
  SNetBends->setChecked(data_.Value(apNetBends) != 0);
  SMinDuration->SetValue(data_.Value(apMinDuration));
  SSingleTrack->setChecked(data_.Value(apSingleTrack) == 0);
  SMusicPatch->setCurrentIndex(data_.Value(apMusicPatch));
  SLocalVoice->SetValue(data_.Value(apLocalVoice));
  SPeakVoice->SetValue(data_.Value(apPeakVoice));
  SMidiTempo->SetValue(data_.Value(apMidiTempo));
  SMidiMeterU->SetValue(data_.Value(apMidiMeterU));
  SMidiMeterD->setCurrentIndex(data_.Value(apMidiMeterD));
  SMidiKey->setCurrentIndex(data_.Value(apMidiKey) + 7);
  // Both radios are set separately because SetRadio turns exclusivity off, so exactly one of major
  // and minor ends up checked.
  SetRadio(SMidiMinor, data_.Value(apMidiMinor) != 0);
  SetRadio(SMidiMajor, data_.Value(apMidiMinor) == 0);
  // A stored note method other than 1 or 2 leaves both radios unchecked, and SNoteMethodClick then
  // changes nothing.
  SetRadio(SRBLocal, data_.Value(apNoteMethod) == 1);
  SetRadio(SRBPeak, data_.Value(apNoteMethod) == 2);
  updating_ = false;
  // updating_ is lowered first so these calls act normally.
  SPitchMethodClick();
  SNoteMethodClick();
}

// A row outside 0..4, such as -1 when no row is current, changes nothing. Example: row 4 shows the
// network panel and loads the box from apNetBeats.
void TSettings::SPitchMethodClick() {
  const int item = SPitchMethod->currentRow();
  if (item < 0 || item >= kPitchMethodItems) return;
  QWidget* panels[kPitchMethodItems] = {PDPanelAdvSens, PDPanelCorr, PDPanelSens, PDPanelFFT, PDPanelNetwork};
  for (int i = 0; i < kPitchMethodItems; ++i) panels[i]->setVisible(i == item);
  // The beat switch shows the chosen method's own.
  const bool wasUpdating = updating_;
  updating_ = true;
  SFindBeats->setChecked(data_.Value(BeatSwitchOfItem(item)) != 0);
  updating_ = wasUpdating;
}

// With neither radio checked the boxes keep their enabled states.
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

// Only method 6 has its own switch; every other method shares apBeats.
TAlgParam TSettings::BeatSwitchOfItem(int item) { return kPitchMethodOfItem[item] == 6 ? apNetBeats : apBeats; }

void TSettings::SAdvSensMonoClick() { SAdvSensHarm->setEnabled(!SAdvSensMono->isChecked()); }

// Defaults go into the copy only; they reach the global data only through OK.
void TSettings::DefaultBtnClick() {
  data_.SetDefaults();
  LoadControls();
}

// p indexes data_'s items by parameter. The pitch method stays unchanged without a valid row, and
// the note method stays unchanged with neither radio checked.
void TSettings::OKBtnClick() {
  try {
    DataItem* p = data_.items;
    const int item = SPitchMethod->currentRow();
    if (item >= 0 && item < kPitchMethodItems) p[apPitchMethod].SetValue(kPitchMethodOfItem[item]);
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
    // Converts back to hundredths with rounding, so 0.57 is stored as 57 despite floating-point
    // error.
    data_.Item(apNetOnset).SetValue(static_cast<int>(std::lround(SNetOnset->Value() * 100)));
    data_.Item(apNetFrame).SetValue(static_cast<int>(std::lround(SNetFrame->Value() * 100)));
    data_.Item(apNetMinNote).SetValue(static_cast<int>(SNetMinNote->AsInteger()));
    data_.Item(apNetNotes).SetValue(SNetNotes->currentIndex());
    data_.Item(apNetBends).SetValue(SNetBends->isChecked() ? 1 : 0);
  } catch (const std::range_error& e) {
    ShowErrorBox(kErrorCaption.Shown(), e.what());
    return;
  } catch (...) {
    ShowErrorBox(kErrorCaption.Shown(), kBadDialogValueText.Shown());
    return;
  }
  *GetAlgData() = data_;
  accept();
}

TSettings* SettingsForm() {
  // A QPointer resets to null if the dialog is destroyed, so a new one is made on the next call,
  // owned by the shell's dialog owner.
  static QPointer<TSettings> form;
  if (!form) form = new TSettings(DocumentShell().DialogOwner());
  return form;
}

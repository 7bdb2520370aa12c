/*
 * Builds the program's settings dialogs: a base frame with a row of four buttons, and the general
 * options dialog with three tab pages. TOptions edits a copy, data_. The constructor fills the
 * copy with wGenData defaults. Each non-spontaneous show (FormShow) refreshes the device lists,
 * copies the current global options and stored language, snapshots the plugin states and loads the
 * controls. OK reads every control back into the copy, stores a changed language choice and writes
 * the copy over the global options; only when ApplyOptions returns 0 does it apply the plugins and
 * accept. Cancel restores the plugin snapshot, and OptionsForm hands out one shared instance.
 */
#include "app/iGenOptions.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QShowEvent>
#include <QTabWidget>
#include <QVBoxLayout>

#include "app/DocumentShell.h"
#include "app/ProgramSettings.h"
#include "appmodel/DeviceNames.h"
#include "controls/ZxToolEdit.h"
#include "core/TAllPluginData.h"
#include "core/hfile.h"

#include "app/QtText.h"
#include "platform/forms/Application.h"
#include "platform/forms/Guard.h"
#include "translations/Language.h"
#include "platform/base/Translation.h"

using platform::Tr;

// The outer layout gives Body a stretch of 1, so a derived dialog's pages take all spare height
// while the button row keeps its natural height at the bottom.
TGenOptions::TGenOptions(QWidget* parent, int helpContext) : QDialog(parent), helpContext_(helpContext) {
  setProperty("helpContext", helpContext);  // F1 anywhere in the dialog shows its topic
  setModal(true);
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  auto* layout = new QVBoxLayout(this);
  Body = new QVBoxLayout;
  layout->addLayout(Body, 1);
  BottomPanel = new QWidget(this);
  BottomPanel->setObjectName("BottomPanel");
  auto* row = new QHBoxLayout(BottomPanel);
  // Every button has autoDefault off, so focusing a button does not make it the one Enter presses;
  // only OK is then made the default.
  auto button = [this](const char* caption, const char* name) {
    auto* b = new QPushButton(QString::fromUtf8(caption), BottomPanel);
    b->setObjectName(name);
    b->setAutoDefault(false);
    return b;
  };
  OKBtn = button(Tr("app", "ОК"), "OKBtn");
  OKBtn->setDefault(true);
  DefaultBtn = button(Tr("app", "По умолчанию"), "DefaultBtn");
  HelpBtn = button(Tr("app", "Помощь"), "HelpBtn");
  CancelBtn = button(Tr("app", "Отменить"), "CancelBtn");
  row->addStretch(1);
  for (QPushButton* b : {OKBtn, DefaultBtn, HelpBtn, CancelBtn}) row->addWidget(b);
  layout->addWidget(BottomPanel);

  // The handlers are virtual and called through this only when a click happens, after construction
  // has ended, so a derived dialog's overrides run even though the connections are made in the
  // base constructor.
  connect(OKBtn, &QPushButton::clicked, this, [this] { forms::Guarded("", [this] { OKBtnClick(); }); });
  connect(CancelBtn, &QPushButton::clicked, this, [this] { forms::Guarded("", [this] { CancelBtnClick(); }); });
  connect(DefaultBtn, &QPushButton::clicked, this, [this] { forms::Guarded("", [this] { DefaultBtnClick(); }); });
  connect(HelpBtn, &QPushButton::clicked, this, [this] { forms::Guarded("", [this] { HelpBtnClick(); }); });
}

// The base OK just ends the dialog with QDialog::Accepted.
void TGenOptions::OKBtnClick() { accept(); }

// Returning here keeps QDialog from handling Escape by calling reject() directly, which would skip
// an overridden CancelBtnClick (in TOptions, the plugin snapshot restore). When the cancel button
// is disabled or hidden, Escape is swallowed.
void TGenOptions::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    if (CancelBtn->isEnabled() && CancelBtn->isVisible()) CancelBtn->click();
    return;
  }
  QDialog::keyPressEvent(event);
}

void TGenOptions::CancelBtnClick() { reject(); }

void TGenOptions::HelpBtnClick() { forms::Application().HelpContext(helpContext_); }

// ---- The general options dialog ----

std::string ShownMapperName(const std::string& mapper) {
  // Only these two exact names are translated; any other device name comes back unchanged.
  if (mapper == "Wave Mapper") return Tr("app", "Wave Mapper");
  if (mapper == "MIDI Mapper") return Tr("app", "MIDI Mapper");
  return mapper;
}

namespace {

QCheckBox* MakeCheck(QWidget* parent, QLayout* layout, const char* name, const char* caption) {
  auto* box = new QCheckBox(Q(caption), parent);
  box->setObjectName(name);
  layout->addWidget(box);
  return box;
}

QGroupBox* MakeGroup(QWidget* parent, const char* caption) {
  auto* group = new QGroupBox(Q(caption), parent);
  // The new layout becomes the group's own layout, which callers later reach through
  // group->layout().
  new QVBoxLayout(group);
  return group;
}

QComboBox* MakeDeviceGroup(QWidget* parent, QLayout* layout, const char* name, const char* caption) {
  QGroupBox* group = MakeGroup(parent, caption);
  auto* combo = new QComboBox(group);
  combo->setObjectName(name);
  // With this policy the combo's size hint does not grow with its longest device name, so long
  // names do not widen the dialog.
  combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  group->layout()->addWidget(combo);
  layout->addWidget(group);
  return combo;
}

// The list of a device kind: each item shows the device's name and keeps it as its data, which is what the
// options store. The first, the mapper, shows the name the desktop gives the default device.
void FillCombo(QComboBox* combo, const std::vector<std::string>& names) {
  // Clearing first matters because the lists are filled at construction and again at every show,
  // which would otherwise duplicate the items.
  combo->clear();
  for (size_t i = 0; i < names.size(); ++i) {
    const QString name = QString::fromStdString(names[i]);
    combo->addItem(i == 0 ? QString::fromStdString(ShownMapperName(names[i])) : name, name);
  }
}

// The device a list has chosen, by the name it keeps.
std::string ChosenDevice(const QComboBox* combo) { return combo->currentData().toString().toStdString(); }

}  // namespace

TOptions::TOptions(QWidget* parent) : TGenOptions(parent, kOptionsHelpContext) {
  setObjectName("Options");
  setWindowTitle(Q(kOptionsCaption));
  TabSettings = new QTabWidget(this);
  TabSettings->setObjectName("TabSettings");
  Body->addWidget(TabSettings);

  TabGeneral = new QWidget;
  {
    auto* page = new QHBoxLayout(TabGeneral);
    QGroupBox* confirm = MakeGroup(TabGeneral, Tr("app", " Подтверждения"));
    CBoxAskWave = MakeCheck(confirm, confirm->layout(), "CBoxAskWave", Tr("app", "Сохранять Wave"));
    CBoxAskGS = MakeCheck(confirm, confirm->layout(), "CBoxAskGS", Tr("app", "Сохранять GS"));
    CBoxAskCloseWave = MakeCheck(confirm, confirm->layout(), "CBoxAskCloseWave", Tr("app", "Закрыть предыдущий файл"));
    CBoxAskMIDI = MakeCheck(confirm, confirm->layout(), "CBoxAskMIDI", Tr("app", "Сохранять MIDI "));
    // The cast holds because MakeGroup always installs a QVBoxLayout; the stretch keeps the boxes
    // packed at the top of the group.
    static_cast<QVBoxLayout*>(confirm->layout())->addStretch(1);
    // Both columns get a stretch of 1, so the page is split into two equal halves.
    page->addWidget(confirm, 1);
    auto* right = new QVBoxLayout;
    QGroupBox* looks = MakeGroup(TabGeneral, Tr("app", " Интерфейс "));
    CBoxAnimation = MakeCheck(looks, looks->layout(), "CBoxAnimation", Tr("app", "Показывать анимацию"));
    CBoxBigIcons = MakeCheck(looks, looks->layout(), "CBoxBigIcons", Tr("app", "Крупные иконки"));
    right->addWidget(looks);
    QGroupBox* autosave = MakeGroup(TabGeneral, Tr("app", " Автосохранение "));
    CBoxIntSave = MakeCheck(autosave, autosave->layout(), "CBoxIntSave", Tr("app", "Опции"));
    // "&&" shows one ampersand.
    CBoxRecSave = MakeCheck(autosave, autosave->layout(), "CBoxRecSave", Tr("app", "Параметры && Эквалайзер"));
    right->addWidget(autosave);
    // The language: read at start, so a change takes effect at the next one (the note says so).
    QGroupBox* language = MakeGroup(TabGeneral, Tr("app", " Язык "));
    // The item order must match translations::TLanguageChoice values, since LoadControls sets the
    // index from the stored choice and OKBtnClick casts the index back to it.
    ComboLanguage = new QComboBox(language);
    ComboLanguage->setObjectName("ComboLanguage");
    // Each language is named in itself, as desktops name them, so that one who cannot read the language in
    // use still finds their own; only the first item speaks the language in use.
    for (const char* name : {Tr("app", "Как в системе"), kRussianLanguageName, kEnglishLanguageName})
      ComboLanguage->addItem(Q(name));
    language->layout()->addWidget(ComboLanguage);
    // One line, never wrapped: the layout then gives it its whole width.
    LabelLanguageNote = new QLabel(Q(Tr("app", "Вступит в силу при следующем запуске")), language);
    LabelLanguageNote->setObjectName("LabelLanguageNote");
    language->layout()->addWidget(LabelLanguageNote);
    right->addWidget(language);
    right->addStretch(1);
    page->addLayout(right, 1);
  }
  TabSettings->addTab(TabGeneral, Q(Tr("app", "Основные")));

  TabProcessing = new QWidget;
  {
    auto* page = new QVBoxLayout(TabProcessing);
    QGroupBox* audio = MakeGroup(TabProcessing, Tr("app", " При обработке аудио "));
    CBoxMakeGS = MakeCheck(audio, audio->layout(), "CBoxMakeGS", Tr("app", "Создавать GS-файлы"));
    CBoxMakeGSOnly = MakeCheck(audio, audio->layout(), "CBoxMakeGSOnly", Tr("app", "Не создавать MIDI-файлы"));
    // The left margin indents this box under CBoxMakeGS, the option it depends on.
    CBoxMakeGSOnly->setContentsMargins(20, 0, 0, 0);
    page->addWidget(audio);
    QGroupBox* temp = MakeGroup(TabProcessing, Tr("app", "Временные файлы"));
    CBoxRecToTemp = MakeCheck(temp, temp->layout(), "CBoxRecToTemp", Tr("app", "Запись во временные файлы"));
    CBoxCDToTemp = MakeCheck(temp, temp->layout(), "CBoxCDToTemp", Tr("app", "Считывать CD во временные файлы"));
    CBoxCompressedToTemp =
        MakeCheck(temp, temp->layout(), "CBoxCompressedToTemp", Tr("app", "Развертывать сжатые файлы во временные"));
    auto* label = new QLabel(Q(Tr("app", "Директория для временных файлов :")), temp);
    temp->layout()->addWidget(label);
    auto* row = new QHBoxLayout;
    EditTempDir = new controls::TDirectoryEdit(temp);
    EditTempDir->setObjectName("EditTempDir");
    EditTempDir->DialogKind = controls::dkWin32;
    EditTempDir->DialogText = kTempDirDialogText;
    EditTempDir->DialogOptions = controls::sdAllowCreate | controls::sdPerformCreate | controls::sdPrompt;
    EditTempDir->SetDirectInput(false);
    EditTempDir->SetButtonWidth(25);
    EditTempDir->HelpContext = kOptionsHelpContext;
    label->setBuddy(EditTempDir);
    row->addWidget(EditTempDir, 1);
    RemoveTempFilesBtn = new QPushButton(Q(Tr("app", "Стереть")), temp);
    RemoveTempFilesBtn->setObjectName("RemoveTempFilesBtn");
    RemoveTempFilesBtn->setAutoDefault(false);
    row->addWidget(RemoveTempFilesBtn);
    // The same QVBoxLayout cast as above; the row puts the directory edit and its erase button
    // side by side under the label.
    static_cast<QVBoxLayout*>(temp->layout())->addLayout(row);
    page->addWidget(temp);
    page->addStretch(1);
  }
  TabSettings->addTab(TabProcessing, Q(Tr("app", "Обработка")));

  Devices = new QWidget;
  {
    auto* page = new QVBoxLayout(Devices);
    ComboWAVE_In_Dev = MakeDeviceGroup(Devices, page, "ComboWAVE_In_Dev", Tr("app", " Устройство ввода аудио "));
    ComboWAVE_Out_Dev = MakeDeviceGroup(Devices, page, "ComboWAVE_Out_Dev", Tr("app", " Устройство вывода аудио "));
    ComboMIDI_Out_Dev = MakeDeviceGroup(Devices, page, "ComboMIDI_Out_Dev", Tr("app", " Устройство вывода MIDI "));
    page->addStretch(1);
  }
  TabSettings->addTab(Devices, Q(Tr("app", "Устройства")));

  // Only these two controls react at once; every other check box is read only when OK is pressed.
  connect(CBoxMakeGS, &QCheckBox::clicked, this, [this] { forms::Guarded("", [this] { CBoxMakeGSClick(); }); });
  connect(RemoveTempFilesBtn, &QPushButton::clicked, this,
          [this] { forms::Guarded("", [this] { RemoveTempFilesBtnClick(); }); });

  resize(654, 367);
  // Until the first show, the controls hold wGenData defaults; FormShow then replaces them with
  // the current options.
  data_ = wGenData();
  FillDeviceLists();
  LoadControls();
}

int TOptions::ExecuteOnPage(int page) {
  if (page >= 0 && page < TabSettings->count()) TabSettings->setCurrentIndex(page);
  return Execute();
}

int TOptions::Execute() { return exec(); }

// Spontaneous show events come from the window system, for example on restoring a minimized
// window, so they neither reload the controls over the user's edits nor retake the plugin
// snapshot.
void TOptions::showEvent(QShowEvent* event) {
  TGenOptions::showEvent(event);
  if (!event->spontaneous()) forms::Guarded("", [this] { FormShow(); });
}

void TOptions::FillDeviceLists() {
  FillCombo(ComboWAVE_Out_Dev, WaveOutDeviceNames());
  FillCombo(ComboMIDI_Out_Dev, MidiOutDeviceNames());
  FillCombo(ComboWAVE_In_Dev, WaveInDeviceNames());
}

// The device lists are refilled at each show, so devices added or removed since the last one
// appear. The snapshot is taken before the controls load, and Cancel restores exactly what the
// plugins held when this showing began.
void TOptions::FormShow() {
  FillDeviceLists();
  data_ = *GetGenData();
  // The stored choice is kept, so OK can tell whether the user changed the language.
  language_ = static_cast<int>(StoredLanguageChoice());
  GetAllPluginData()->SaveSnapshot();
  LoadControls();
}

void TOptions::LoadControls() {
  CBoxAskWave->setChecked(data_.AskWave);
  CBoxAskGS->setChecked(data_.AskGS);
  CBoxAskCloseWave->setChecked(data_.AskCloseWave);
  CBoxAskMIDI->setChecked(data_.AskMIDI);
  CBoxAnimation->setChecked(data_.Animation);
  CBoxBigIcons->setChecked(data_.BigIcons);
  CBoxIntSave->setChecked(data_.IntSave);
  CBoxRecSave->setChecked(data_.RecSave);
  CBoxMakeGS->setChecked(data_.MakeGS);
  CBoxMakeGSOnly->setChecked(data_.MakeGSOnly);
  // The same rule CBoxMakeGSClick keeps: the GS-only box is usable only while GS files are made.
  CBoxMakeGSOnly->setEnabled(data_.MakeGS);
  CBoxRecToTemp->setChecked(data_.RecToTemp);
  CBoxCDToTemp->setChecked(data_.CDToTemp);
  CBoxCompressedToTemp->setChecked(data_.CompressedToTemp);
  EditTempDir->SetText(data_.TempDir);
  // An exact match of the stored name, or the mapper.
  ComboWAVE_Out_Dev->setCurrentIndex(static_cast<int>(FindWaveOutDeviceByName(data_.WaveOutDevice)));
  ComboMIDI_Out_Dev->setCurrentIndex(static_cast<int>(FindMidiOutDeviceByName(data_.MidiOutDevice)));
  ComboWAVE_In_Dev->setCurrentIndex(static_cast<int>(FindWaveInDeviceByName(data_.WaveInDevice)));
  ComboLanguage->setCurrentIndex(language_);
}

// Every control is read into the copy first. The copy then overwrites the global options before
// ApplyOptions runs, so ApplyOptions works from the new values.
void TOptions::OKBtnClick() {
  data_.AskWave = CBoxAskWave->isChecked();
  data_.AskGS = CBoxAskGS->isChecked();
  data_.AskCloseWave = CBoxAskCloseWave->isChecked();
  data_.AskMIDI = CBoxAskMIDI->isChecked();
  data_.Animation = CBoxAnimation->isChecked();
  data_.BigIcons = CBoxBigIcons->isChecked();
  data_.IntSave = CBoxIntSave->isChecked();
  data_.RecSave = CBoxRecSave->isChecked();
  data_.MakeGS = CBoxMakeGS->isChecked();
  data_.MakeGSOnly = CBoxMakeGSOnly->isChecked();
  data_.RecToTemp = CBoxRecToTemp->isChecked();
  data_.CDToTemp = CBoxCDToTemp->isChecked();
  data_.CompressedToTemp = CBoxCompressedToTemp->isChecked();
  data_.WaveOutDevice = ChosenDevice(ComboWAVE_Out_Dev);
  data_.MidiOutDevice = ChosenDevice(ComboMIDI_Out_Dev);
  data_.WaveInDevice = ChosenDevice(ComboWAVE_In_Dev);
  data_.TempDir = EditTempDir->Text();
  const int language = ComboLanguage->currentIndex();
  // The language choice is written only when it differs from the one loaded at show time, and
  // language_ is updated so a second OK does not write it again.
  if (language != language_) {
    StoreLanguageChoice(static_cast<translations::TLanguageChoice>(language));
    language_ = language;
  }
  *GetGenData() = data_;
  if (ApplyOptions() != 0) return;  // the box was shown; the dialog stays open
  // Plugin states are applied only after ApplyOptions returns 0; when it does not, the dialog
  // stays open with the plugins neither applied nor restored.
  GetAllPluginData()->ApplyAll();
  accept();
}

void TOptions::CancelBtnClick() {
  // Restores the states snapshotted by FormShow, undoing both plugin edits and a RestoreDefaults
  // from "По умолчанию".
  GetAllPluginData()->RestoreSnapshot();
  reject();
}

// Resets only the dialog's copy and controls; the global options keep their values until OK. The
// plugins, however, are reset at once, and Cancel undoes this through the snapshot.
void TOptions::DefaultBtnClick() {
  data_ = wGenData();
  language_ = static_cast<int>(translations::TLanguageChoice::System);
  GetAllPluginData()->RestoreDefaults();
  LoadControls();
}

void TOptions::CBoxMakeGSClick() {
  // Unchecking GS files also clears and disables the GS-only box, so a click cannot leave it
  // checked while its parent option is off.
  if (CBoxMakeGS->isChecked()) {
    CBoxMakeGSOnly->setEnabled(true);
  } else {
    CBoxMakeGSOnly->setEnabled(false);
    CBoxMakeGSOnly->setChecked(false);
  }
}

void TOptions::RemoveTempFilesBtnClick() { RemoveTempFiles("w_", "wav"); }

TOptions* OptionsForm() {
  // QPointer becomes null when the dialog is destroyed, so a new one is then made over the current
  // dialog owner; otherwise every call returns the same instance.
  static QPointer<TOptions> form;
  if (!form) form = new TOptions(DocumentShell().DialogOwner());
  return form;
}

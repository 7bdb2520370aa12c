/*
 * Runs a modal dialog that records from the wave-in device into a WAV file in the rate, channel
 * count and sample width picked in its controls, and a plugin that carries that format between a
 * serialized state record and the dialog. Every button, checkbox and timer handler runs inside
 * forms::Guarded. The 50 ms timer refreshes the level bars on every tick, and the counters only
 * while recording. The usual order is FormShow (reset and start monitoring), then Prepare
 * (temporary or chosen file), Record and Pause, then Stop, Done or Cancel. The plugin calls
 * ApplyState before exec and CollectState after it, and TakeResult moves the recorded file out of
 * the dialog.
 */
#include "app/iRecordWave.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>
#include <cstdio>
#include <stdexcept>

#include "app/QtText.h"
#include "app/ShellCommands.h"
#include "core/TBaseStream.h"
#include "core/wGenData.h"
#include "platform/forms/Application.h"
#include "platform/forms/Guard.h"
#include "platform/forms/MessageBox.h"
#include "platform/base/Translation.h"

using platform::Tr;

// Writes the id, version 0, then bits, rate and channels in that order; Load must read the same
// order.
void TWaveRecState::Save(TBaseStream& s) {
  WriteSerialId(s, "TWaveRecState");
  WriteSerialVersion(s, 0);
  s.WriteUInt32(bits).WriteUInt32(rate).WriteUInt32(channels);
}

// Checks the id and version written by Save, then reads the three fields in Save's order.
void TWaveRecState::Load(TBaseStream& s) {
  CheckSerialId(s, "TWaveRecState");
  CheckSerialVersion(s, 0);
  s.ReadUInt32(bits).ReadUInt32(rate).ReadUInt32(channels);
}

// Example: 3723456 ms gives hours 1, then 123456 / 60000 = 2 minutes, then 3456 / 1000 = 3 seconds
// and 456 ms, so "01:02:03.456". Hours above 99 widen the first field.
std::string FormatRecordingTime(uint64_t ms) {
  char text[64];
  std::snprintf(text, sizeof text, "%02u:%02u:%02u.%03u", static_cast<unsigned>(ms / 3600000),
                static_cast<unsigned>(ms % 3600000 / 60000), static_cast<unsigned>(ms % 60000 / 1000),
                static_cast<unsigned>(ms % 1000));
  return text;
}

// Grouping follows the system locale; in an English locale 1234567 becomes "1,234,567".
std::string FormatCount(uint64_t value) {
  return QLocale::system().toString(static_cast<qulonglong>(value)).toStdString();
}

// Examples: -10 dB gives 30 × 6 = 180; -10.1 dB gives 179.4, truncated to 179; +3 dB gives 258,
// clamped to 240; -50 dB gives -60, clamped to 0.
int LevelBarPosition(long double levelDb) {
  const long double position = std::trunc((levelDb + 40) * 6);
  if (position < 0) return 0;
  if (position > 240) return 240;
  return static_cast<int>(position);
}

namespace {

// Index i matches item i of the rate combo added in the constructor; ApplyState and CollectState
// translate between the stored rate and the combo index through this table.
constexpr uint32_t kRates[3] = {11025, 22050, 44100};

// With NoFocus, clicking a transport button does not take keyboard focus from other controls.
QToolButton* SpeedButton(QWidget* parent, QLayout* layout, const char* name, const char* text, const char* hint) {
  auto* button = new QToolButton(parent);
  button->setObjectName(name);
  button->setText(Q(text));
  button->setToolTip(Q(hint));
  button->setFocusPolicy(Qt::NoFocus);
  button->setMinimumSize(40, 28);
  layout->addWidget(button);
  return button;
}

// The 0..240 range is the range LevelBarPosition clamps to.
QProgressBar* LevelBar(QWidget* parent, const char* name, const char* hint) {
  auto* bar = new QProgressBar(parent);
  bar->setObjectName(name);
  bar->setOrientation(Qt::Vertical);
  bar->setRange(0, 240);
  bar->setValue(0);
  bar->setTextVisible(false);
  bar->setToolTip(Q(hint));
  bar->setFixedWidth(14);
  return bar;
}

// The dB scale beside the level bars.
QWidget* LevelScale(QWidget* parent) {
  // Each mark gets stretch 1, so the six labels share the height of the bars equally.
  auto* scale = new QWidget(parent);
  auto* column = new QVBoxLayout(scale);
  column->setContentsMargins(0, 0, 0, 0);
  for (const char* mark : {" 0", "-5", "-10", "-20", "-30", Tr("app", "дБ")}) {
    auto* label = new QLabel(Q(mark), scale);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    column->addWidget(label, 1);
  }
  return scale;
}

}  // namespace

// Builds the controls, connects the handlers, then sets the default format of 44100 Hz, mono and
// 16 bits; ApplyState later replaces these from the stored state.
TWaveRecForm::TWaveRecForm(QWidget* parent) : TRecordingDialog(parent) {
  setObjectName("WaveRecForm");
  setWindowTitle(Q(kWaveRecCaption));
  setProperty("helpContext", kWaveRecHelpContext);
  setModal(true);
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  auto* main = new QHBoxLayout(this);
  auto* left = new QVBoxLayout;
  main->addLayout(left, 1);

  auto* buttons = new QHBoxLayout;
  PrepareBtn = SpeedButton(this, buttons, "PrepareBtn", Tr("app", "Подг."), Tr("app", "Подготовка диска к немедленной записи"));
  RecordBtn = SpeedButton(this, buttons, "RecordBtn", Tr("app", "Запись"), Tr("app", "Начать запись"));
  PauseBtn = SpeedButton(this, buttons, "PauseBtn", Tr("app", "Пауза"), Tr("app", "Пауза"));
  StopBtn = SpeedButton(this, buttons, "StopBtn", Tr("app", "Стоп"), Tr("app", "Стоп"));
  buttons->addStretch(1);
  MixerBtn = SpeedButton(this, buttons, "MixerBtn", Tr("app", "Микшер"), Tr("app", "Установки микшера"));
  left->addLayout(buttons);

  auto* rateRow = new QHBoxLayout;
  LabelSamplesPerSec = new QLabel(Q(Tr("app", "Отсчетов в секунду :")), this);
  SamplesPerSecCombo = new QComboBox(this);
  SamplesPerSecCombo->setObjectName("SamplesPerSecCombo");
  SamplesPerSecCombo->setToolTip(Q(Tr("app", "Количество отсчетов в секунду")));
  for (const char* rate : {"11025", "22050", "44100"}) SamplesPerSecCombo->addItem(Q(rate));
  LabelSamplesPerSec->setBuddy(SamplesPerSecCombo);
  rateRow->addWidget(LabelSamplesPerSec);
  rateRow->addWidget(SamplesPerSecCombo);
  rateRow->addStretch(1);
  left->addLayout(rateRow);

  auto* formats = new QHBoxLayout;
  BPSGroupBox = new QGroupBox(Q(Tr("app", "Разрешение, бит")), this);
  {
    auto* l = new QHBoxLayout(BPSGroupBox);
    RB16 = new QRadioButton(Q("16"), BPSGroupBox);
    RB16->setObjectName("RB16");
    RB8 = new QRadioButton(Q("8"), BPSGroupBox);
    RB8->setObjectName("RB8");
    l->addWidget(RB16);
    l->addWidget(RB8);
  }
  ChannelsGroupBox = new QGroupBox(Q(Tr("app", "Каналы")), this);
  {
    auto* l = new QHBoxLayout(ChannelsGroupBox);
    StereoRB = new QRadioButton(Q(Tr("app", "Стерео")), ChannelsGroupBox);
    StereoRB->setObjectName("StereoRB");
    MonoRB = new QRadioButton(Q(Tr("app", "Моно")), ChannelsGroupBox);
    MonoRB->setObjectName("MonoRB");
    l->addWidget(StereoRB);
    l->addWidget(MonoRB);
  }
  formats->addWidget(BPSGroupBox);
  formats->addWidget(ChannelsGroupBox);
  left->addLayout(formats);

  GroupBox2 = new QGroupBox(Q(Tr("app", "Записанные данные")), this);
  {
    auto* grid = new QGridLayout(GroupBox2);
    TimeL = new QLabel(Q("00:00:00.000"), GroupBox2);
    SamplesL = new QLabel(Q("0"), GroupBox2);
    BytesL = new QLabel(Q("0"), GroupBox2);
    int row = 0;
    for (auto [caption, value] : {std::pair{Tr("app", "Время :"), TimeL}, std::pair{Tr("app", "Отсчетов :"), SamplesL},
                                  std::pair{Tr("app", "Байт :"), BytesL}}) {
      grid->addWidget(new QLabel(Q(caption), GroupBox2), row, 0);
      value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
      value->setMinimumWidth(value->fontMetrics().horizontalAdvance(Q("000 000 000 000")));
      grid->addWidget(value, row, 1);
      ++row;
    }
  }
  left->addWidget(GroupBox2);

  auto* bottom = new QHBoxLayout;
  DoneBtn = new QPushButton(Q(Tr("app", "Готово")), this);
  DoneBtn->setObjectName("DoneBtn");
  DoneBtn->setToolTip(Q(Tr("app", "Продолжить работу с записанным звуком")));
  CancelBtn = new QPushButton(Q(Tr("app", "Отменить")), this);
  CancelBtn->setObjectName("CancelBtn");
  CancelBtn->setToolTip(Q(Tr("app", "Отменить запись")));
  HelpBtn = new QPushButton(Q(Tr("app", "Помощь")), this);
  HelpBtn->setObjectName("HelpBtn");
  for (QPushButton* b : {DoneBtn, CancelBtn, HelpBtn}) {
    b->setAutoDefault(false);
    bottom->addWidget(b);
  }
  bottom->addStretch(1);
  left->addLayout(bottom);

  auto* meter = new QVBoxLayout;
  auto* bars = new QHBoxLayout;
  LeftPBar = LevelBar(this, "LeftPBar", Tr("app", "Левый индикатор уровня"));
  RightPBar = LevelBar(this, "RightPBar", Tr("app", "Правый индикатор уровня"));
  bars->addWidget(LeftPBar);
  bars->addWidget(RightPBar);
  bars->addWidget(LevelScale(this));
  meter->addLayout(bars, 1);
  MeterCBox = new QCheckBox(Q(Tr("app", "Уровень")), this);
  MeterCBox->setObjectName("MeterCBox");
  MeterCBox->setToolTip(Q(Tr("app", "Включение/выключение индикатора.")));
  meter->addWidget(MeterCBox);
  main->addLayout(meter);

  Timer1 = new QTimer(this);
  Timer1->setInterval(50);

  SaveDialog.Filter = Tr("app", "Аудио-файлы PCM|*.wav");
  SaveDialog.DefaultExt = "wav";
  SaveDialog.OverwritePrompt = true;

  // Connects a signal to a member handler that runs inside forms::Guarded with an empty caption,
  // so exceptions from the handler go to Guarded and not into the Qt event loop.
  auto guard = [this](auto* sender, auto signal, void (TWaveRecForm::*handler)()) {
    connect(sender, signal, this, [this, handler] { forms::Guarded("", [this, handler] { (this->*handler)(); }); });
  };
  guard(PrepareBtn, &QToolButton::clicked, &TWaveRecForm::PrepareBtnClick);
  guard(RecordBtn, &QToolButton::clicked, &TWaveRecForm::RecordBtnClick);
  guard(PauseBtn, &QToolButton::clicked, &TWaveRecForm::PauseBtnClick);
  guard(StopBtn, &QToolButton::clicked, &TWaveRecForm::StopBtnClick);
  guard(MixerBtn, &QToolButton::clicked, &TWaveRecForm::MixerBtnClick);
  guard(DoneBtn, &QPushButton::clicked, &TWaveRecForm::DoneBtnClick);
  guard(MeterCBox, &QCheckBox::clicked, &TWaveRecForm::MeterCBoxClick);
  guard(Timer1, &QTimer::timeout, &TWaveRecForm::Timer1Timer);
  // Cancel only rejects; recording is ended when the dialog closes (FormClose).
  connect(CancelBtn, &QPushButton::clicked, this, [this] { reject(); });
  connect(HelpBtn, &QPushButton::clicked, this, [] { forms::Application().HelpContext(kWaveRecHelpContext); });
  // A change of format restarts monitoring in the new format.
  for (QRadioButton* rb : {RB16, RB8, StereoRB, MonoRB})
    connect(rb, &QRadioButton::clicked, this, [this] { forms::Guarded("", [this] { SetMonitor(meterOn_, false); }); });
  connect(SamplesPerSecCombo, &QComboBox::activated, this,
          [this] { forms::Guarded("", [this] { SetMonitor(meterOn_, false); }); });

  // "R" anywhere in the dialog (the form sees the keys first).
  WatchKeys();

  // Item 2 is 44100.
  SamplesPerSecCombo->setCurrentIndex(2);
  MonoRB->setChecked(true);
  RB16->setChecked(true);
  // The dialog is not yet visible here, so nothing touches the device.
  Reset();
}

// The timer is stopped first so that no tick reaches the recorder while it closes.
TWaveRecForm::~TWaveRecForm() {
  Timer1->stop();
  recorder_.Close(true);
}

// QString::toUInt yields 0 for non-numeric text; every item is numeric.
uint32_t TWaveRecForm::ChosenRate() const { return SamplesPerSecCombo->currentText().toUInt(); }
uint16_t TWaveRecForm::ChosenChannels() const { return StereoRB->isChecked() ? 2 : 1; }
uint16_t TWaveRecForm::ChosenBits() const { return RB8->isChecked() ? 8 : 16; }

// Drops the dialog's reference to the file and clears the result, so an earlier recording is not
// handed on again.
void TWaveRecForm::Reset() {
  recorder_.Close(false);
  file_ = TPtr<hfile>();
  hasResult_ = false;
  UpdateButtons();
}

// Clearing closed_ lets FormClose run once for this showing. Monitoring starts without an error
// box, so a missing device does not interrupt the opening of the dialog.
void TWaveRecForm::FormShow() {
  closed_ = false;
  Reset();
  SetMonitor(true, false);
  ShowCounters();
  Timer1->start();
}

// Guards against a second call for the same showing; a failed stop of the recording shows the save
// error.
void TWaveRecForm::FormClose() {
  if (closed_) return;
  closed_ = true;
  if (!recorder_.Stop(true)) ShowSaveError();
  meterOn_ = false;
  // Without a result the file goes (a temporary recording is deleted by its last holder).
  if (!hasResult_) file_ = TPtr<hfile>();
  // Stops the refreshes once the dialog is closing.
  Timer1->stop();
}

// The meter flag and reset apply even while hidden, but the device is touched only while the
// dialog is visible and no call is already in progress. Only an idle recorder is started or
// stopped: while prepared or recording the device is already open in the chosen format, and
// meterOn_ keeps its value.
void TWaveRecForm::SetMonitor(bool on, bool showError) {
  TSignalLevel& meter = recorder_.Recorder().Meter();
  meter.active = on;
  meter.Reset();
  if (!isVisible() || inSetMonitor_) return;
  inSetMonitor_ = true;
  if (recorder_.State() == TWaveFileRecorder::frIdle) {
    if (on) {
      if (recorder_.StartMonitor(ChosenRate(), ChosenChannels(), ChosenBits())) {
        meterOn_ = true;
      } else {
        meterOn_ = false;
        if (showError) ShowRecorderError(Tr("app", "Запуск устройства"));
      }
    } else {
      recorder_.StopMonitor();
      meterOn_ = false;
    }
  }
  // Reflects the real outcome, so a failed start unchecks the box the user just ticked.
  MeterCBox->setChecked(meterOn_);
  inSetMonitor_ = false;
}

// Passes the box's new state, with an error box on failure since the user asked for it.
void TWaveRecForm::MeterCBoxClick() { SetMonitor(MeterCBox->isChecked(), true); }

// Reads the format before the guarded block. Cancelling the save dialog returns from the lambda,
// leaving file_ and the recorder unchanged. A failed Prepare throws with the recorder's error
// text, which Guarded shows under the caption.
void TWaveRecForm::PrepareBtnClick() {
  const uint32_t rate = ChosenRate();
  const uint16_t channels = ChosenChannels();
  const uint16_t bits = ChosenBits();
  forms::Guarded(Tr("app", "Подготовка записи"), [&] {
    TPtr<hfile> file;
    if (GetGenData()->RecToTemp) {
      CreateTempFile("w_Rec", "wav", file);
    } else {
      if (!SaveDialog.Execute(this)) return;
      file = MakeFilePtr(SaveDialog.FileName);
    }
    // The file is stored before Prepare, so a failed preparation still leaves it held by the
    // dialog.
    file_ = file;
    if (!recorder_.Prepare(file_->GetName(), rate, channels, bits)) throw std::runtime_error(recorder_.ErrorText());
    UpdateButtons();
  });
  ShowCounters();
}

// Record starts only from the paused state; when not yet paused, preparing first is expected to
// leave the recorder paused. If preparation was cancelled or failed, it returns here without
// recording.
void TWaveRecForm::RecordBtnClick() {
  if (recorder_.State() != TWaveFileRecorder::frPaused) {
    PrepareBtnClick();
    if (recorder_.State() != TWaveFileRecorder::frPaused) return;
  }
  recorder_.Record();
  UpdateButtons();
  ShowRecorderError(Tr("app", "Запуск записи"));
}

void TWaveRecForm::PauseBtnClick() {
  // A second pause while paused does nothing.
  if (recorder_.State() == TWaveFileRecorder::frPaused) return;
  recorder_.Pause();
  UpdateButtons();
  ShowCounters();
  ShowRecorderError(Tr("app", "Приостановка записи"));
}

void TWaveRecForm::StopBtnClick() {
  // The result is whether the file was saved whole; the buttons and counters are refreshed before
  // any error box.
  const bool saved = recorder_.Stop(false);
  UpdateButtons();
  ShowCounters();
  if (!saved) ShowSaveError();
}

// The result needs a kept file holding at least one whole frame. Example: 16-bit stereo has a
// block align of 4, so 3 bytes give 0 frames and reject, while 4 bytes give 1 frame and
// kResultReady. A zero align is treated as 1.
void TWaveRecForm::DoneBtnClick() {
  if (!recorder_.Stop(false)) ShowSaveError();
  const uint32_t align = recorder_.BlockAlign() ? recorder_.BlockAlign() : 1;
  // A file that could not be put in place is not there to open; one cut short by a failed write is.
  if (file_ && recorder_.FileKept() && recorder_.ByteTotal() / align >= 1) {
    hasResult_ = true;
    done(kResultReady);
  } else {
    reject();
  }
}

void TWaveRecForm::MixerBtnClick() { DesktopServices().StartMixer(); }

// Levels update on every tick, also while only monitoring; counters update only while recording.
void TWaveRecForm::Timer1Timer() {
  ShowLevels();
  if (recorder_.State() != TWaveFileRecorder::frRecording) return;
  ShowCounters();
  // A write that failed (a full disk) ends the recording at once: the file keeps what was written, and
  // the user is told which file and why.
  if (recorder_.WriteFailed()) StopBtnClick();
}

// With one channel the right bar repeats the left one.
void TWaveRecForm::ShowLevels() {
  TSignalLevel& meter = recorder_.Recorder().Meter();
  const int left = LevelBarPosition(meter.GetLevel(0));
  LeftPBar->setValue(left);
  RightPBar->setValue(meter.channels() == 2 ? LevelBarPosition(meter.GetLevel(1)) : left);
}

// Zero rates before a format is known become 1 to avoid division by zero. Example: 44100 Hz 16-bit
// stereo gives 176400 bytes per second and align 4; 352800 bytes show "00:00:02.000", 88,200
// samples and 352,800 bytes.
void TWaveRecForm::ShowCounters() {
  const uint64_t bytes = recorder_.ByteTotal();
  const uint64_t perSecond = recorder_.BytesPerSecond() ? recorder_.BytesPerSecond() : 1;
  const uint64_t align = recorder_.BlockAlign() ? recorder_.BlockAlign() : 1;
  TimeL->setText(QString::fromStdString(FormatRecordingTime(bytes * 1000 / perSecond)));
  SamplesL->setText(QString::fromStdString(FormatCount(bytes / align)));
  BytesL->setText(QString::fromStdString(FormatCount(bytes)));
}

// Idle enables Prepare and Record; recording enables Pause and Stop; paused enables Record and
// Stop. The format controls can change only while idle, because the device is open in the chosen
// format in every other state.
void TWaveRecForm::UpdateButtons() {
  const TWaveFileRecorder::TState state = recorder_.State();
  const bool idle = state == TWaveFileRecorder::frIdle;
  const bool paused = state == TWaveFileRecorder::frPaused;
  PrepareBtn->setEnabled(idle);
  RecordBtn->setEnabled(idle || paused);
  StopBtn->setEnabled(!idle);
  PauseBtn->setEnabled(state == TWaveFileRecorder::frRecording);
  SamplesPerSecCombo->setEnabled(idle);
  BPSGroupBox->setEnabled(idle);
  ChannelsGroupBox->setEnabled(idle);
  if (!idle) meterOn_ = true;  // preparing opens the device, and the meter runs on it
  MeterCBox->setChecked(meterOn_);
}

// An empty error text shows nothing, so callers can call this after every action.
void TWaveRecForm::ShowRecorderError(const char* caption) {
  const std::string text = recorder_.ErrorText();
  if (!text.empty()) forms::ShowMessageBox(text, caption, forms::mbOK, forms::TMsgDlgType::mtError);
}

void TWaveRecForm::ShowSaveError() {
  forms::MessageDlg(recorder_.ErrorText(), forms::TMsgDlgType::mtError, forms::mbOK, 0);
}

// Returning true marks the key as handled; any other key goes on to normal processing.
bool TWaveRecForm::KeyPressed(QKeyEvent* event) {
  if (event->key() != Qt::Key_R) return false;
  forms::Guarded("", [this] {
    if (recorder_.State() == TWaveFileRecorder::frRecording) PauseBtnClick();
    else RecordBtnClick();
  });
  return true;
}

// ---- The plugin ----

void TWaveRecPlugin::Init(QWidget* parent) {
  // form_ is a QPointer, so a dialog destroyed with its parent reads as null and a new one is
  // made.
  if (!form_) form_ = new TWaveRecForm(parent);
}

// The device is set first and its error shown under its own caption. A stored rate outside kRates
// leaves the combo unchanged.
void TWaveRecPlugin::ApplyState() {
  if (!form_) return;
  TWaveRecState& state = StateRecord();
  form_->Recorder().SetDeviceByName(GetGenData()->WaveInDevice);
  form_->ShowRecorderError(Tr("app", "Выбор устройства"));
  for (int i = 0; i < 3; ++i)
    if (state.rate == kRates[i]) form_->SamplesPerSecCombo->setCurrentIndex(i);
  form_->StereoRB->setChecked(state.channels == 2);
  form_->MonoRB->setChecked(state.channels == 1);
  form_->RB16->setChecked(state.bits == 16);
  form_->RB8->setChecked(state.bits == 8);
}

// A combo index outside 0..2 keeps the stored rate; channels and bits come from which radio is
// checked.
void TWaveRecPlugin::CollectState() {
  if (!form_) return;
  TWaveRecState& state = StateRecord();
  const int index = form_->SamplesPerSecCombo->currentIndex();
  if (index >= 0 && index < 3) state.rate = kRates[index];
  state.channels = form_->StereoRB->isChecked() ? 2 : 1;
  state.bits = form_->RB16->isChecked() ? 16 : 8;
}

int TWaveRecPlugin::Execute() {
  // Without a dialog it reports a rejection, so the caller opens nothing.
  if (!form_) return QDialog::Rejected;
  ApplyState();
  const int result = form_->exec();
  CollectState();
  return result;
}

// out is cleared first, so the caller gets an empty pointer when there is no dialog. Clearing the
// dialog's copy leaves the caller as the only holder the dialog knew of.
void TWaveRecPlugin::TakeResult(TPtr<hfile>& out) {
  out = TPtr<hfile>();
  if (!form_) return;
  out = form_->File();
  form_->File() = TPtr<hfile>();
}

TWaveRecPlugin* GetWaveRecPlugin() {
  // A function-local static: one plugin, made on first use.
  static TWaveRecPlugin plugin;
  return &plugin;
}

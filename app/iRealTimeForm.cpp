/*
 * Runs the modal real-time recognition dialog and the plugin that opens it. The constructor builds
 * the controls and the engine; ApplyState pushes saved settings into the controls and the engine,
 * and CollectState reads them back. FormShow starts the MIDI output and the sound input, and
 * FormClose stops both. While the dialog shows, a 50 ms timer refreshes the level meter and the
 * recording time, and note messages posted through formWindow_ update the line of heard notes.
 * StopRecording turns the recorder's messages into notes_, and DoneBtnClick hands them on only
 * when they are long enough. The updating_ flag keeps control handlers from reaching the engine
 * while the code itself sets the controls.
 */
#include "app/iRealTimeForm.h"

#include <algorithm>

#include <QCheckBox>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QShowEvent>
#include <QSlider>
#include <QStackedLayout>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/Ibackgnd.h"
#include "app/QtText.h"
#include "app/ShellCommands.h"
#include "app/iChildM.h"
#include "app/iGenOptions.h"
#include "app/iRecordWave.h"
#include "app/iSettings.h"
#include "app/iequaliz.h"
#include "audio/ZuziMidiOut.h"
#include "core/MidiExport.h"
#include "core/TBaseStream.h"
#include "core/halgdat.h"
#include "core/wGenData.h"
#include "platform/forms/Application.h"
#include "platform/forms/Guard.h"
#include "platform/forms/MessageBox.h"
#include "platform/mm/MmSystem.h"
#include "core/LiveNetworkSettings.h"
#include "recognition/NetworkAnalysis.h"
#include "recognition/RealTimeChoices.h"
#include "recognition/TNoteRecorder.h"
#include "recognition/TRealTimeNetwork.h"
#include "recognition/TRealTimeCorr1.h"
#include "recognition/TRealTimeKV107.h"
#include "recognition/TRealTimeRthm1.h"
#include "platform/base/Translation.h"

using platform::Tr;

// The list shows these four names in this order, then the network's name, so a row index and an
// index here are the same for rows 0 to 3.
const platform::TText kRealTimeAlgorithmNames[4] = {RZ_TEXT("app", "Полифонический - Сенсоры"), RZ_TEXT("app", "Одноголосье - Корреляторы"),
                                                RZ_TEXT("app", "Одноголосье - Сенсоры"), RZ_TEXT("app", "Детектирование ударов")};

// Every save writes version 1 with all five fields, so any saved state that Load reads back has a
// MinAttack.
void TRealTimeState::Save(TBaseStream& s) {
  WriteSerialId(s, "TRealTimeState");
  WriteSerialVersion(s, 1);
  s.WriteString(algorithm).WriteUInt32(AbsGate).WriteUInt32(RelGate1).WriteUInt32(RelGate2).WriteUInt32(MinAttack);
}

void TRealTimeState::Load(TBaseStream& s) {
  CheckSerialId(s, "TRealTimeState");
  // CheckSerialVersion accepts versions up to 1. For a version-0 stream MinAttack is not read, so
  // it keeps the value it had before Load.
  const unsigned version = CheckSerialVersion(s, 1);
  s.ReadString(algorithm).ReadUInt32(AbsGate).ReadUInt32(RelGate1).ReadUInt32(RelGate2);
  if (version >= 1) s.ReadUInt32(MinAttack);
}

// The match must be exact, so a renamed or translated stored name falls back to row 0, the
// polyphonic sensors.
int FindAlgorithmName(const std::string& name) {
  for (int i = 0; i < 4; ++i)
    if (name == kRealTimeAlgorithmNames[i]) return i;
  if (name == kRealTimeNetworkName) return kRealTimeNetworkChoice;
  return 0;
}

namespace {

// The button takes no focus, so clicking it leaves the keyboard focus where it was for the
// dialog's R and A keys. A null hint leaves the button without a tooltip.
QToolButton* SpeedButton(QWidget* parent, QLayout* layout, const char* name, const char* text, const char* hint) {
  auto* button = new QToolButton(parent);
  button->setObjectName(name);
  button->setText(Q(text));
  if (hint) button->setToolTip(Q(hint));
  button->setFocusPolicy(Qt::NoFocus);
  button->setMinimumSize(36, 28);
  layout->addWidget(button);
  return button;
}

// The range is 0 to max with steps of 1. A ticks value of 0 or less gives a bar with no tick
// marks.
QSlider* VerticalBar(QWidget* parent, const char* name, int max, int page, int ticks) {
  auto* bar = new QSlider(Qt::Vertical, parent);
  bar->setObjectName(name);
  bar->setRange(0, max);
  bar->setPageStep(page);
  bar->setSingleStep(1);
  bar->setInvertedAppearance(true);  // position 0 at the top
  if (ticks > 0) {
    bar->setTickPosition(QSlider::TicksBothSides);
    bar->setTickInterval(ticks);
  }
  bar->setMinimumHeight(120);
  return bar;
}

// A panel of the gate group: a caption over a vertical bar.
QWidget* GatePanel(QWidget* parent, const char* caption, QSlider*& bar, const char* name, int max, int page,
                   int ticks) {
  // The bar is handed back through the reference, so the caller's member is set before the panel
  // goes into any layout.
  auto* panel = new QWidget(parent);
  auto* column = new QVBoxLayout(panel);
  column->setContentsMargins(0, 0, 0, 0);
  auto* label = new QLabel(Q(caption), panel);
  label->setAlignment(Qt::AlignHCenter);
  column->addWidget(label);
  bar = VerticalBar(panel, name, max, page, ticks);
  column->addWidget(bar, 1, Qt::AlignHCenter);
  return panel;
}

}  // namespace

// formWindow_ sends each message posted to its handle to Dispatch. This is how the recorder's
// worker side reaches the dialog on the GUI thread.
TFormRealTime::TFormRealTime(QWidget* parent)
    : TRecordingDialog(parent), formWindow_([this](const platform::Message& m) { Dispatch(m); }) {
  setObjectName("FormRealTime");
  setWindowTitle(Q(kRealTimeCaption));
  setProperty("helpContext", kRealTimeHelpContext);
  setModal(true);
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);

  // Layout: the speed buttons on top, then the check boxes and algorithm list, the stacked gate
  // panels, the noise gate with the level meter, and the bottom buttons.
  auto* main = new QVBoxLayout(this);
  auto* buttons = new QHBoxLayout;
  RecordBtn = SpeedButton(this, buttons, "RecordBtn", Tr("app", "Запись"), Tr("app", "Начать запись MIDI"));
  AutoRecordBtn = SpeedButton(this, buttons, "AutoRecordBtn", Tr("app", "Авто"), Tr("app", "Авто-запись"));
  StopBtn = SpeedButton(this, buttons, "StopBtn", Tr("app", "Стоп"), Tr("app", "Остановить запись"));
  buttons->addSpacing(12);
  BitBtnOptions = SpeedButton(this, buttons, "BitBtnOptions", Tr("app", "Устр."), Tr("app", "Выбор устройства"));
  BitBtnSettings = SpeedButton(this, buttons, "BitBtnSettings", "MIDI", nullptr);
  BitBtnEqualizer = SpeedButton(this, buttons, "BitBtnEqualizer", Tr("app", "Экв."), Tr("app", "Показать Эквалайзер"));
  MixerBtn = SpeedButton(this, buttons, "MixerBtn", Tr("app", "Микшер"), Tr("app", "Установки микшера"));
  buttons->addStretch(1);
  main->addLayout(buttons);

  auto* body = new QHBoxLayout;
  auto* left = new QVBoxLayout;
  CheckBoxWaveIn = new QCheckBox(Q(Tr("app", "Распознавать")), this);
  CheckBoxWaveIn->setObjectName("CheckBoxWaveIn");
  CheckBoxMidiOut = new QCheckBox(Q(Tr("app", "Играть ноты")), this);
  CheckBoxMidiOut->setObjectName("CheckBoxMidiOut");
  left->addWidget(CheckBoxWaveIn);
  left->addWidget(CheckBoxMidiOut);
  GroupBox2 = new QGroupBox(Q(Tr("app", "Записанные данные")), this);
  {
    auto* row = new QHBoxLayout(GroupBox2);
    row->addWidget(new QLabel(Q(Tr("app", "Время :")), GroupBox2));
    LabelRecordingPos = new QLabel(Q("00:00:00.000"), GroupBox2);
    LabelRecordingPos->setObjectName("LabelRecordingPos");
    row->addWidget(LabelRecordingPos);
    row->addStretch(1);
  }
  left->addWidget(GroupBox2);
  {
    // The notes as the MIDI output plays them, so that they are seen while the music is played.
    auto* row = new QHBoxLayout;
    auto* caption = new QLabel(Q(Tr("app", "Ноты:")), this);
    row->addWidget(caption);
    LabelNotes = new QLabel(this);
    LabelNotes->setObjectName("LabelNotes");
    LabelNotes->setTextFormat(Qt::RichText);
    LabelNotes->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    LabelNotes->setToolTip(Q(Tr("app", "Последние распознанные ноты; звучащие - жирным")));
    caption->setToolTip(LabelNotes->toolTip());
    row->addWidget(LabelNotes, 1);
    left->addLayout(row);
  }
  LabelAlgorithm = new QLabel(Q(Tr("app", "Алгоритм:")), this);
  left->addWidget(LabelAlgorithm);
  AlgorithmListBox = new QListWidget(this);
  AlgorithmListBox->setObjectName("AlgorithmListBox");
  for (const char* name : kRealTimeAlgorithmNames) AlgorithmListBox->addItem(Q(name));
  AlgorithmListBox->addItem(Q(kRealTimeNetworkName));
  // The width fits the longest name. The height fits kRealTimeChoices rows, so every choice shows
  // without scrolling.
  AlgorithmListBox->setMinimumWidth(AlgorithmListBox->sizeHintForColumn(0) + 12);
  AlgorithmListBox->setMaximumHeight(AlgorithmListBox->sizeHintForRow(0) * kRealTimeChoices + 8);
  LabelAlgorithm->setBuddy(AlgorithmListBox);
  left->addWidget(AlgorithmListBox);
  LabelBehind = new QLabel(this);
  LabelBehind->setObjectName("LabelBehind");
  // Hidden until Timer1Timer finds the network lagging.
  LabelBehind->setStyleSheet("color: #b00000");
  LabelBehind->hide();
  left->addWidget(LabelBehind);
  left->addStretch(1);
  body->addLayout(left, 1);

  GateGroup = new QGroupBox(this);
  {
    // Only one gate panel shows at a time. ComboBoxAlgorithmChange picks the panel for each
    // algorithm, and GBPanel1 is the start.
    auto* stack = new QStackedLayout(GateGroup);
    // TrackBar1 is a disabled placeholder fixed at 240 for the correlators, which have no relative
    // gate.
    GBPanel0 = GatePanel(GateGroup, " ", TrackBar1, "TrackBar1", 240, 24, 24);
    GBPanel0->setToolTip(Q(Tr("app", "Нет контролей")));
    TrackBar1->setEnabled(false);
    TrackBar1->setValue(240);
    GBPanel1 = GatePanel(GateGroup, Tr("app", "Полифония"), TrackBarRelGate1, "TrackBarRelGate1", 240, 24, 24);
    GBPanel2 = GatePanel(GateGroup, Tr("app", "Фильтр гармоник"), TrackBarRelGate2, "TrackBarRelGate2", 240, 24, 24);
    // Minimum attack runs 0 to 200 in single steps. TrackBarMinAttackChange sends 200 minus the
    // position, so a higher bar position gives a smaller value.
    GBPanel3 = GatePanel(GateGroup, Tr("app", "Мин. атака"), TrackBarMinAttack, "TrackBarMinAttack", 200, 1, 20);
    // The network's delay: from the top, 0.25 s to 1.5 s in hundredths, the seconds written under the bar.
    GBPanel4 = GatePanel(GateGroup, Tr("app", "Задержка"), TrackBarDelay, "TrackBarDelay",
                         static_cast<int>(kLiveNetworkMaxDelayMs - kLiveNetworkMinDelayMs) / 10, 25, 25);
    GBPanel4->setToolTip(Q(Tr("app", "Через сколько после начала ноты нейросеть решает о ней: дольше - точнее")));
    TrackBarDelay->setTracking(false);  // the input starts again for a new delay: once, at the release
    LabelDelay = new QLabel(GBPanel4);
    LabelDelay->setObjectName("LabelDelay");
    LabelDelay->setAlignment(Qt::AlignHCenter);
    // The seconds label goes below the bar in the panel's own column layout.
    GBPanel4->layout()->addWidget(LabelDelay);
    for (QWidget* panel : {GBPanel0, GBPanel1, GBPanel2, GBPanel3, GBPanel4}) stack->addWidget(panel);
    stack->setCurrentWidget(GBPanel1);
  }
  body->addWidget(GateGroup);

  auto* gate = new QGroupBox(this);
  {
    auto* row = new QHBoxLayout(gate);
    // A local is used because GatePanel needs a plain QSlider reference to write into.
    QSlider* absGate = nullptr;
    row->addWidget(GatePanel(gate, Tr("app", "Порог шума"), absGate, "TrackBarAbsGate", 240, 24, 24));
    TrackBarAbsGate = absGate;
    auto* levelColumn = new QVBoxLayout;
    auto* levelLabel = new QLabel(Q(Tr("app", "Уровень:")), gate);
    levelColumn->addWidget(levelLabel);
    auto* bars = new QHBoxLayout;
    LeftPBar = new QProgressBar(gate);
    LeftPBar->setObjectName("LeftPBar");
    LeftPBar->setOrientation(Qt::Vertical);
    LeftPBar->setRange(0, 240);
    LeftPBar->setValue(0);
    LeftPBar->setTextVisible(false);
    LeftPBar->setToolTip(Q(Tr("app", "Индикатор уровня")));
    LeftPBar->setFixedWidth(14);
    bars->addWidget(LeftPBar);
    auto* scale = new QVBoxLayout;
    // Five level marks and a unit label, each stretched equally down the height of the meter.
    for (const char* mark : {" 0", "-5", "-10", "-20", "-30", Tr("app", "дБ")}) {
      auto* label = new QLabel(Q(mark), gate);
      label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
      scale->addWidget(label, 1);
    }
    bars->addLayout(scale);
    levelColumn->addLayout(bars, 1);
    row->addLayout(levelColumn);
  }
  body->addWidget(gate);
  main->addLayout(body, 1);

  auto* bottom = new QHBoxLayout;
  bottom->addStretch(1);
  DoneBtn = new QPushButton(Q(Tr("app", "Готово")), this);
  DoneBtn->setObjectName("DoneBtn");
  DoneBtn->setToolTip(Q(Tr("app", "Открыть результат в окне MIDI")));
  CancelBtn = new QPushButton(Q(Tr("app", "Отменить")), this);
  CancelBtn->setObjectName("CancelBtn");
  CancelBtn->setToolTip(Q(Tr("app", "Отменить запись")));
  HelpBtn = new QPushButton(Q(Tr("app", "Помощь")), this);
  HelpBtn->setObjectName("HelpBtn");
  // With auto-default off, Enter does not press Done, Cancel or Help on its own.
  for (QPushButton* b : {DoneBtn, CancelBtn, HelpBtn}) {
    b->setAutoDefault(false);
    bottom->addWidget(b);
  }
  main->addLayout(bottom);

  Timer1 = new QTimer(this);
  // A 50 ms interval gives about twenty updates a second for the meter and the time.
  Timer1->setInterval(50);

  // Every handler runs inside forms::Guarded, so an exception thrown by the engine in a handler
  // does not leave the signal handler.
  auto guard = [this](auto* sender, auto signal, void (TFormRealTime::*handler)()) {
    connect(sender, signal, this, [this, handler] { forms::Guarded("", [this, handler] { (this->*handler)(); }); });
  };
  guard(RecordBtn, &QToolButton::clicked, &TFormRealTime::RecordBtnClick);
  guard(AutoRecordBtn, &QToolButton::clicked, &TFormRealTime::AutoRecordBtnClick);
  guard(StopBtn, &QToolButton::clicked, &TFormRealTime::StopBtnClick);
  guard(BitBtnOptions, &QToolButton::clicked, &TFormRealTime::BitBtnOptionsClick);
  guard(BitBtnSettings, &QToolButton::clicked, &TFormRealTime::BitBtnSettingsClick);
  guard(BitBtnEqualizer, &QToolButton::clicked, &TFormRealTime::BitBtnEqualizerClick);
  guard(MixerBtn, &QToolButton::clicked, &TFormRealTime::MixerBtnClick);
  guard(CheckBoxWaveIn, &QCheckBox::clicked, &TFormRealTime::CheckBoxWaveInClick);
  guard(CheckBoxMidiOut, &QCheckBox::clicked, &TFormRealTime::CheckBoxMidiOutClick);
  // This signal also fires when ApplyState sets the row. The updating_ check in the handler stops
  // that call, and ApplyState then calls the handler once itself.
  guard(AlgorithmListBox, &QListWidget::currentRowChanged, &TFormRealTime::ComboBoxAlgorithmChange);
  guard(TrackBarAbsGate, &QSlider::valueChanged, &TFormRealTime::TrackBarAbsGateChange);
  guard(TrackBarRelGate1, &QSlider::valueChanged, &TFormRealTime::TrackBarRelGate1Change);
  guard(TrackBarRelGate2, &QSlider::valueChanged, &TFormRealTime::TrackBarRelGate2Change);
  // The placeholder bar is wired to the harmonic-filter handler, so any change to its value is
  // passed on as a relative gate.
  guard(TrackBar1, &QSlider::valueChanged, &TFormRealTime::TrackBarRelGate2Change);
  guard(TrackBarMinAttack, &QSlider::valueChanged, &TFormRealTime::TrackBarMinAttackChange);
  // With tracking off, valueChanged comes only at release. That is when TrackBarDelayChange gives
  // the engine the new delay.
  guard(TrackBarDelay, &QSlider::valueChanged, &TFormRealTime::TrackBarDelayChange);
  // While dragging, only the seconds label follows the bar.
  connect(TrackBarDelay, &QSlider::sliderMoved, this, [this](int position) { ShowDelay(position); });
  guard(DoneBtn, &QPushButton::clicked, &TFormRealTime::DoneBtnClick);
  guard(Timer1, &QTimer::timeout, &TFormRealTime::Timer1Timer);
  // Cancel only rejects. Stopping the devices is left to FormClose.
  connect(CancelBtn, &QPushButton::clicked, this, [this] { reject(); });
  connect(HelpBtn, &QPushButton::clicked, this, [] { forms::Application().HelpContext(kRealTimeHelpContext); });
  // "R" and "A" anywhere in the dialog (the form sees the keys first).
  WatchKeys();

  // The recorder is set to fixed velocity 100, channel 0 and no transpose. The level meter is
  // switched on so Timer1Timer has a level to read from the start.
  engine_ = std::make_unique<TRealTimeZuziExt>(22050, 45);
  TNoteRecorder& recorder = engine_->Recorder();
  recorder.NormalizeVelocities = true;
  recorder.SetVelocity(100);
  recorder.SetChannel(0);
  recorder.SetTranspose(0);
  engine_->WaveRecorder().Meter().active = true;
  engine_->WaveRecorder().Meter().Reset();
  // Automatic recording tells the dialog it has begun by posting WM_AUTORECORD_STARTED to
  // formWindow_'s handle.
  recorder.SetAutoRecordTarget(formWindow_.Handle(), WM_AUTORECORD_STARTED);
  // The default state applies the device choices and the defaults from TRealTimeState, so the
  // engine is set up before any saved state is loaded.
  ApplyState(TRealTimeState());
}

// Members are destroyed in reverse order of declaration, and formWindow_ is declared after
// engine_. Without the explicit reset the window would go first.
TFormRealTime::~TFormRealTime() {
  Timer1->stop();
  engine_.reset();  // its capture thread ends before the window handle goes
  notes_ = TPtr<TNotes>();
}

// The key is in bits 24 to 30 of wParam and bit 31 marks a start. For example, 0xBC000000 gives
// key 60, on. Any other message is ignored.
void TFormRealTime::Dispatch(const platform::Message& message) {
  if (message.message == WM_AUTORECORD_STARTED) OnAutoRecordStarted();
  else if (message.message == WM_REALTIME_NOTE)
    OnNote(static_cast<int>((message.wParam >> 24) & 0x7F), (message.wParam & 0x80000000u) != 0);
}

void TFormRealTime::OnNote(int key, bool on) {
  // closed_ is also true before the first FormShow.
  if (closed_) return;  // posted before the dialog closed
  if (on) heard_.On(key);
  else heard_.Off(key);
  ShowHeardNotes();
}

// The width is measured in bold, the widest way a name can be drawn. The count drops from kShown
// by one until the text fits the label, but never below one name.
void TFormRealTime::ShowHeardNotes() {
  // As many of the newest as the line holds: the dialog keeps its width while the names come and go.
  QFont bold = LabelNotes->font();
  bold.setBold(true);
  const QFontMetrics metrics(bold);
  const auto plain = [](const std::string& name) { return name; };
  size_t count = THeardNotes::kShown;
  while (count > 1 && metrics.horizontalAdvance(QString::fromStdString(heard_.Text(plain, count))) > LabelNotes->width()) --count;
  LabelNotes->setText(QString::fromStdString(heard_.Text([](const std::string& name) { return "<b>" + name + "</b>"; }, count)));
}

void TFormRealTime::OnAutoRecordStarted() {
  UpdateButtons();
  ShowRecordingTime();
}

int TFormRealTime::SelectedAlgorithm() const { return AlgorithmListBox->currentRow(); }

void TFormRealTime::ApplyState(const TRealTimeState& state) {
  // Device errors are shown at once with OK only, and the rest of the state is applied anyway.
  const wGenData& options = *GetGenData();
  engine_->SetWaveInDeviceByName(options.WaveInDevice);
  if (!engine_->ErrorText().empty())
    forms::ShowMessageBox(engine_->ErrorText(), Tr("app", "Изменить устройство ввода аудио"), forms::mbOK,
                          forms::TMsgDlgType::mtError);
  engine_->SetMidiOutDeviceByName(options.MidiOutDevice);
  if (!engine_->ErrorText().empty())
    forms::ShowMessageBox(engine_->ErrorText(), Tr("app", "Изменить устройство вывода MIDI"), forms::mbOK,
                          forms::TMsgDlgType::mtError);
  engine_->Recorder().SetProgram(GetAlgData()->Value(apMusicPatch));
  // updating_ is set while the controls take the stored values, so their signals do not reach the
  // engine one at a time. The delay label still updates, because ShowDelay runs before the check.
  updating_ = true;
  AlgorithmListBox->setCurrentRow(FindAlgorithmName(state.algorithm));
  TrackBarAbsGate->setValue(static_cast<int>(state.AbsGate));
  TrackBarRelGate1->setValue(static_cast<int>(state.RelGate1));
  TrackBarRelGate2->setValue(static_cast<int>(state.RelGate2));
  TrackBarMinAttack->setValue(static_cast<int>(state.MinAttack));
  // The stored delay in ms becomes a bar position: (delayMs minus the minimum) divided by 10. For
  // example, 250 ms above the minimum is position 25.
  TrackBarDelay->setValue(static_cast<int>(GetLiveNetworkSettings()->delayMs - kLiveNetworkMinDelayMs) / 10);
  updating_ = false;
  // These calls, made with updating_ false again, set up the chosen algorithm and its gates on the
  // engine in one pass.
  ComboBoxAlgorithmChange();
  TrackBarAbsGateChange();
  UpdateButtons();
}

void TFormRealTime::CollectState(TRealTimeState& state) {
  QListWidgetItem* item = AlgorithmListBox->currentItem();
  // With no current item the name is empty, which FindAlgorithmName maps back to row 0.
  state.algorithm = item ? item->text().toStdString() : std::string();
  state.AbsGate = static_cast<uint32_t>(TrackBarAbsGate->value());
  state.RelGate1 = static_cast<uint32_t>(TrackBarRelGate1->value());
  state.RelGate2 = static_cast<uint32_t>(TrackBarRelGate2->value());
  state.MinAttack = static_cast<uint32_t>(TrackBarMinAttack->value());
  // The delay is not part of TRealTimeState. It goes back to the shared live-network settings.
  GetLiveNetworkSettings()->delayMs = static_cast<uint32_t>(DelayMs());
}

// Each bar step is 10 ms above kLiveNetworkMinDelayMs. For example, position 25 gives the minimum
// plus 250 ms.
int TFormRealTime::DelayMs() const { return TrackBarDelay->value() * 10 + static_cast<int>(kLiveNetworkMinDelayMs); }

void TFormRealTime::ShowDelay(int position) {
  // Same conversion as DelayMs, but from the dragged position rather than the committed value,
  // shown in seconds with two decimals.
  const double seconds = (position * 10 + static_cast<int>(kLiveNetworkMinDelayMs)) / 1000.0;
  LabelDelay->setText(QString::fromStdString(platform::Fill(Tr("app", "%1 с"), {QLocale().toString(seconds, 'f', 2).toStdString()})));
}

void TFormRealTime::TrackBarDelayChange() {
  ShowDelay(TrackBarDelay->value());
  if (updating_) return;
  engine_->SetNetworkDelay(DelayMs());
  UpdateButtons();
}

// Each choice selects the engine's algorithm, sets its detector up, sets the latency from that
// detector, and then shows the matching gate panel.
void TFormRealTime::ComboBoxAlgorithmChange() {
  if (updating_) return;
  const int index = SelectedAlgorithm();
  auto* stack = static_cast<QStackedLayout*>(GateGroup->layout());
  switch (index) {
    case 0:
    case 2: {
      engine_->SetAlgorithm(raSensors);
      // Rows 0 and 2 share the sensor detector. Row 2 is mono with the wider 0.06 bandwidth and no
      // mono onset check, and it uses the harmonic-filter gate; row 0 uses 0.02 and the polyphony
      // gate.
      if (auto* kv = dynamic_cast<TRealTimeKV107*>(engine_->Detector())) {
        kv->SetMono(index == 2);
        kv->SetBandGainsOn(true);
        kv->SetAutoTune(false);
        kv->SetBandwidth(index == 2 ? 0.06f : 0.02f);
        if (index == 2) kv->SetMonoOnsetCheck(false);
        engine_->SetLatency(kv->GetLatencyBase(), kv->GetLatencySlope());
        // The relative gate is sent again, because the detector now selected has not yet had the
        // bar's value.
        index == 2 ? TrackBarRelGate2Change() : TrackBarRelGate1Change();
      }
      stack->setCurrentWidget(index == 2 ? GBPanel2 : GBPanel1);
      break;
    }
    case 1:
      engine_->SetAlgorithm(raCorrelators);
      if (auto* corr = dynamic_cast<TRealTimeCorr1*>(engine_->Detector())) {
        corr->SetBandGainsOn(true);
        corr->SetAutoTune(false);
        corr->SetAttackFilter(true);
        engine_->SetLatency(corr->GetLatencyBase(), corr->GetLatencySlope());
      }
      stack->setCurrentWidget(GBPanel0);
      break;
    case 3:
      engine_->SetAlgorithm(raRhythm);
      if (auto* rhythm = dynamic_cast<TRealTimeRthm1*>(engine_->Detector())) {
        // The rhythm detector's latency has no slope part. Its minimum-attack gate is sent again
        // here.
        engine_->SetLatency(rhythm->GetLatencyBase(), 0);
        TrackBarMinAttackChange();
      }
      stack->setCurrentWidget(GBPanel3);
      break;
    case kRealTimeNetworkChoice:
      engine_->SetNetworkNoteSettings(NetworkNoteSettingsOf(*GetAlgData()));
      engine_->SetNetworkDelay(DelayMs());
      // A model that does not load is said over the dialog (its message names the file and the remedy).
      if (!SetUpRealTimeChoice(*engine_, index) && isVisible())
        forms::ShowMessageBox(engine_->ErrorText(), kRealTimeBoxCaption.Shown(), forms::mbOK, forms::TMsgDlgType::mtError);
      stack->setCurrentWidget(GBPanel4);
      break;
    // Reached when no row is selected (currentRow is -1). The engine then runs no algorithm and
    // the gate panel is left as it was.
    default:
      engine_->SetAlgorithm(raNone);
      engine_->SetLatency(0, 0);
      break;
  }
  // Rhythm goes out on zero-based channel 9, the General MIDI percussion channel. Every other
  // choice goes out on channel 0.
  engine_->Recorder().SetChannel(index == 3 ? 9 : 0);
  TrackBarAbsGateChange();
  // All equalizer gains are sent again, so the detector now selected starts with the current
  // bands.
  for (int band = 0; band < kEqualizerBands; ++band) SetBandGain(band, GetAlgData()->gains[band]);
}

void TFormRealTime::SetBandGain(int band, int gain) {
  // The equalizer's integer gain is scaled by 1/1000, so 1000 gives 1.0. Detectors other than
  // sensors and correlators ignore it.
  const float g = static_cast<float>(gain) * 0.001f;
  if (auto* kv = dynamic_cast<TRealTimeKV107*>(engine_->Detector())) kv->SetBandGain(band, g);
  else if (auto* corr = dynamic_cast<TRealTimeCorr1*>(engine_->Detector())) corr->SetBandGain(band, g);
}

void TFormRealTime::TrackBarAbsGateChange() {
  if (updating_) return;
  // The bar position becomes a negative gate: 240 gives -40. The rhythm detector's level threshold
  // is 1.25 times that, so -50.
  const float x = -static_cast<float>(TrackBarAbsGate->value()) / 6.0f;
  INoteDetector* detector = engine_->Detector();
  if (auto* kv = dynamic_cast<TRealTimeKV107*>(detector)) kv->SetGate(x);
  else if (auto* corr = dynamic_cast<TRealTimeCorr1*>(detector)) corr->SetGate(x);
  else if (auto* rhythm = dynamic_cast<TRealTimeRthm1*>(detector)) rhythm->SetLevelThreshold(1.25f * x);
}

// Only the sensor and rhythm detectors take the relative value. The correlators ignore it.
void TFormRealTime::ApplyRelativeGate(float value) {
  if (updating_) return;
  INoteDetector* detector = engine_->Detector();
  if (auto* kv = dynamic_cast<TRealTimeKV107*>(detector)) kv->SetRelativeThreshold(value);
  else if (auto* rhythm = dynamic_cast<TRealTimeRthm1*>(detector)) rhythm->SetMinSlope(value);
}

// For example, position 60 gives 0.25.
void TFormRealTime::TrackBarRelGate1Change() { ApplyRelativeGate(TrackBarRelGate1->value() / 240.0f); }
// The scale is inverted: position 192 gives 0.2, and position 240 gives 0.
void TFormRealTime::TrackBarRelGate2Change() { ApplyRelativeGate((240 - TrackBarRelGate2->value()) / 240.0f); }
// This one is not a fraction. Position 170 gives a minimum slope of 30.
void TFormRealTime::TrackBarMinAttackChange() { ApplyRelativeGate(static_cast<float>(200 - TrackBarMinAttack->value())); }

// Each showing starts from an empty recording, a zero clock, no result and an empty notes line.
void TFormRealTime::FormShow() {
  closed_ = false;
  engine_->Recorder().MessageArray.clear();
  engine_->Recorder().SampleClock = 0;
  notes_ = TPtr<TNotes>();
  heard_.Clear();
  ShowHeardNotes();
  engine_->OpenMidiOut();
  engine_->EnableNoteMessages(formWindow_.Handle(), WM_REALTIME_NOTE);
  // The check boxes show what failed. A device that refuses the format the algorithm captures in, or a
  // source file that cannot be used, will fail again at every try, so that is said at once, over the dialog
  // once it shows.
  const unsigned lasting[] = {platform::WAVERR_BADFORMAT, platform::WAVERR_SOURCEFILE};
  // Only the two lasting wave errors get a box. The single-shot timer fires after exec has shown
  // the dialog, and isVisible skips the box if it has already closed. Other failures show only as
  // the unchecked box.
  if (!engine_->StartSoundInput() && std::ranges::count(lasting, engine_->WaveRecorder().GetErrorCode()) > 0) {
    QTimer::singleShot(0, this, [this, why = engine_->ErrorText()] {
      if (isVisible()) forms::ShowMessageBox(why, kRealTimeBoxCaption.Shown(), forms::mbOK, forms::TMsgDlgType::mtError);
    });
  }
  ShowRecordingTime();
  UpdateButtons();
  Timer1->start();
  // The immediate tick fills the meter and the behind label without waiting for the first 50 ms.
  Timer1Timer();
}

void TFormRealTime::FormClose() {
  // closed_ makes a second call do nothing. After it, OnNote drops notes that were posted before
  // the messages were disabled.
  if (closed_) return;
  closed_ = true;
  // The recording stops before the devices close. Its unsaved messages are then dropped, so a
  // closed dialog keeps only what StopRecording already turned into notes_.
  engine_->Recorder().StopRecording();
  engine_->CloseMidiOut();
  engine_->Recorder().DisableSpeaker();
  engine_->StopSoundInput();
  engine_->DisableNoteMessages();
  engine_->Recorder().MessageArray.clear();
  Timer1->stop();
  // The equalizer goes back from this dialog, undoing BitBtnEqualizerClick.
  GetEqualizerPlugin()->ReturnFrom(this);
}

void TFormRealTime::Timer1Timer() {
  if (engine_->Recorder().Recording()) ShowRecordingTime();
  LeftPBar->setValue(LevelBarPosition(engine_->WaveRecorder().Meter().GetLevel(0)));
  // The network says when it falls behind the input by more than a quarter of a second.
  const auto* network = dynamic_cast<const TRealTimeNetwork*>(engine_->Detector());
  // The lag counts only while the network is the detector and the input runs. A lag of 0.25 s or
  // less hides the label.
  const double behind = network && engine_->InputRunning() ? network->Behind() : 0.0;
  if (behind > 0.25)
    LabelBehind->setText(QString::fromStdString(platform::Fill(kRealTimeBehindText.Shown(), {QLocale().toString(behind, 'f', 1).toStdString()})));
  LabelBehind->setVisible(behind > 0.25);
}

void TFormRealTime::ShowRecordingTime() {
  // The fallback 22050 is the rate the engine is built with. For example, a clock of 44100 samples
  // at 22050 shows 2000 ms.
  const int64_t rate = engine_->CaptureRate() > 0 ? engine_->CaptureRate() : 22050;
  const int64_t clock = engine_->Recorder().SampleClock.load();
  const uint64_t ms = clock > 0 ? static_cast<uint64_t>(clock * 1000 / rate) : 0;
  LabelRecordingPos->setText(QString::fromStdString(FormatRecordingTime(ms)));
}

// The box acts as a toggle of the input's real state. UpdateButtons then sets the check to what
// actually happened.
void TFormRealTime::CheckBoxWaveInClick() {
  if (updating_) return;
  if (engine_->InputRunning()) {
    engine_->StopSoundInput();
  } else if (!engine_->StartSoundInput()) {
    forms::ShowMessageBox(engine_->ErrorText(), kRealTimeBoxCaption.Shown(), forms::mbOK, forms::TMsgDlgType::mtError);
  }
  UpdateButtons();
}

void TFormRealTime::CheckBoxMidiOutClick() {
  if (updating_) return;
  if (engine_->MidiOutOpen()) {
    engine_->CloseMidiOut();
  } else if (!engine_->OpenMidiOut()) {
    forms::ShowMessageBox(engine_->ErrorText(), kRealTimeBoxCaption.Shown(), forms::mbOK, forms::TMsgDlgType::mtError);
  }
  UpdateButtons();
}

// With autoStart false, recording begins at once. With true, the recorder waits armed, and the
// start comes later as WM_AUTORECORD_STARTED.
void TFormRealTime::RecordBtnClick() {
  StartRecording(false);
  ShowRecordingTime();
  UpdateButtons();
}

void TFormRealTime::AutoRecordBtnClick() {
  StartRecording(true);
  ShowRecordingTime();
  UpdateButtons();
}

void TFormRealTime::StopBtnClick() {
  StopRecording();
  ShowRecordingTime();
  UpdateButtons();
}

void TFormRealTime::StartRecording(bool autoStart) {
  TNoteRecorder& recorder = engine_->Recorder();
  // A second start while recording is ignored. The input is started when needed, and on failure
  // the box is shown and nothing is armed.
  if (recorder.Recording()) return;
  if (!engine_->InputRunning() && !engine_->StartSoundInput()) {
    forms::ShowMessageBox(engine_->ErrorText(), kRealTimeBoxCaption.Shown(), forms::mbOK, forms::TMsgDlgType::mtError);
    return;
  }
  recorder.MessageArray.clear();
  recorder.SampleClock = 0;
  const int index = SelectedAlgorithm();
  const int minDuration = GetAlgData()->Value(apMinDuration);
  // The limits use the selected row and the recognition settings' minimum note duration.
  SetRealTimeRecordingLimits(*engine_, index, minDuration);
  recorder.StartRecording(autoStart);
}

void TFormRealTime::StopRecording() {
  xGraphics::TWaitCursor wait;
  engine_->Recorder().StopRecording();
  // NewRecognitionNotes sets up notes_ from the recognition settings, and it is then cleared and
  // filled from the recorder's messages. These go either into one track or split by velocity, and
  // the messages are dropped afterwards.
  NewRecognitionNotes(*GetAlgData(), notes_);
  notes_->Clear();
  if (GetAlgData()->Value(apSingleTrack)) engine_->MakeNotes(notes_.Get(), 1);
  else engine_->MakeNotesByVelocity(notes_.Get(), 9);
  engine_->Recorder().MessageArray.clear();
}

void TFormRealTime::DoneBtnClick() {
  // Done stops a recording still running, so its notes count.
  if (engine_->Recorder().Recording()) StopRecording();
  if (RecordedSomething()) {
    done(kResultReady);
    return;
  }
  // A recording that holds nothing a MIDI window could show: the user is told so rather than left with no
  // window and no word (or with the window's own refusal of a document too short). Without a recording
  // the dialog just closes.
  if (notes_)
    forms::ShowMessageBox(kNoNotesRecognisedText.Shown(), kRealTimeBoxCaption.Shown(), forms::mbOK, forms::TMsgDlgType::mtInformation);
  // Without a recording, notes_ is null, so Done closes like Cancel with no message.
  reject();
}

// The last note time is in ZuziMidiOut::kNotesRate units per second, converted to ms for the
// comparison with the shortest MIDI length.
bool TFormRealTime::RecordedSomething() const {
  if (!notes_ || notes_->notes.empty()) return false;
  const int64_t last = notes_->GetLastTime();
  return last > 0 && last * 1000 / ZuziMidiOut::kNotesRate >= kMinMidiLengthMs;
}

void TFormRealTime::MixerBtnClick() { DesktopServices().StartMixer(); }

// The dialog is modal: the equalizer becomes its own while it shows, or the dialog would block it.
void TFormRealTime::BitBtnEqualizerClick() { GetEqualizerPlugin()->ShowFrom(this, {DoneBtn, CancelBtn, HelpBtn}); }

void TFormRealTime::BitBtnOptionsClick() {
  // On accept, the plugin applies its stored state again, which also picks up the newly chosen
  // devices.
  if (OptionsForm()->ExecuteOnPage(2) == QDialog::Accepted) GetRealTimePlugin()->ApplyState();
}

void TFormRealTime::BitBtnSettingsClick() {
  // The state applied on OK must be what the dialog shows now, not what it opened with (the options
  // dialog collects it itself when it takes its snapshot).
  GetRealTimePlugin()->CollectState();
  if (SettingsForm()->ExecuteOnPage(2) == QDialog::Accepted) GetRealTimePlugin()->ApplyState();
}

void TFormRealTime::UpdateButtons() {
  // The flag's old value is restored rather than cleared, so a call made from ApplyState leaves it
  // set.
  const bool wasUpdating = updating_;
  updating_ = true;
  TNoteRecorder& recorder = engine_->Recorder();
  const bool running = engine_->InputRunning();
  const bool recording = recorder.Recording();
  const bool armed = recorder.Armed();
  CheckBoxWaveIn->setChecked(running);
  CheckBoxMidiOut->setChecked(engine_->MidiOutOpen());
  RecordBtn->setEnabled(!recording);
  AutoRecordBtn->setEnabled(!recording && !armed);
  // While recording or armed, the algorithm is locked. The input box can only be used to start
  // stopped input, not to stop running input.
  if (recording || armed) {
    CheckBoxWaveIn->setEnabled(!running);
    AlgorithmListBox->setEnabled(false);
    StopBtn->setEnabled(true);
  } else {
    CheckBoxWaveIn->setEnabled(true);
    AlgorithmListBox->setEnabled(true);
    StopBtn->setEnabled(false);
  }
  updating_ = wasUpdating;
}

bool TFormRealTime::KeyPressed(QKeyEvent* event) {
  if (event->key() == Qt::Key_A) {
    AutoRecordBtn->click();
    return true;
  }
  if (event->key() == Qt::Key_R) {
    (engine_->Recorder().Recording() ? StopBtn : RecordBtn)->click();
    return true;
  }
  return false;
}

// ---- The plugin ----

void TRealTimePlugin::Init(QWidget* parent) {
  // The dialog is made once. form_ is a QPointer, so it becomes null if the dialog is destroyed,
  // and the next Init then makes a new one.
  if (!form_) form_ = new TFormRealTime(parent);
}

void TRealTimePlugin::ApplyState() {
  // Before Init, every plugin operation does nothing.
  if (form_) form_->ApplyState(StateRecord());
}

void TRealTimePlugin::CollectState() {
  if (form_) form_->CollectState(StateRecord());
}

int TRealTimePlugin::Execute() {
  if (!form_) return QDialog::Rejected;
  // The stored state goes in before the dialog runs and is collected after it, whether it was
  // accepted or not, so gate and algorithm changes last even after Cancel.
  ApplyState();
  GetEqualizerPlugin()->RemoveListener(this);  // never twice in the list
  GetEqualizerPlugin()->AddListener(this);
  const int result = form_->exec();
  CollectState();
  return result;
}

// The dialog keeps the notes until the next FormShow or StopRecording replaces them.
TPtr<TNotes> TRealTimePlugin::TakeResult() { return form_ ? form_->Notes() : TPtr<TNotes>(); }

// Each equalizer band change goes straight to the current detector.
void TRealTimePlugin::BandChanged(int band, int gain) {
  if (form_) form_->SetBandGain(band, gain);
}

// One plugin for the run, made on first use.
TRealTimePlugin* GetRealTimePlugin() {
  static TRealTimePlugin plugin;
  return &plugin;
}

// The real-time recognition dialog and its plugin "Real Time Converter": live recognition from the sound
// input by one of four algorithms, the notes played on the MIDI output as they are found, and recordings
// that "Готово" hands to the main window as the MIDI document "RealTime". The dialog owns the one
// real-time engine of the run and listens to the equalizer's bands.
#pragma once

#include <QPointer>
#include <cstdint>
#include <memory>
#include <string>

#include "app/RecordingDialog.h"
#include "appmodel/EqualizerModel.h"
#include "appmodel/HeardNotes.h"
#include "core/TNotes.h"
#include "core/TPlugin.h"
#include "core/TPtr.h"
#include "platform/forms/FormWindow.h"
#include "recognition/TRealTimeZuzi.h"
#include "platform/base/Translation.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;
class QSlider;
class QTimer;
class QToolButton;

inline constexpr platform::TText kRealTimeCaption = RZ_TEXT("app", "Модуль распознавания в реальном времени");
inline constexpr int kRealTimeHelpContext = 40000;
// The caption of the dialog's message boxes, and the words of a recording in which nothing was recognised.
inline constexpr platform::TText kRealTimeBoxCaption = RZ_TEXT("app", "Распознавание в реальном времени");
inline constexpr platform::TText kNoNotesRecognisedText =
    RZ_TEXT("app", "Ни одной ноты не распознано. Проверьте уровень сигнала и порог шума или выберите другой алгоритм.");
// The four algorithms, in list order.
extern const platform::TText kRealTimeAlgorithmNames[4];
// The note network, after them in the list (this program's addition), its delay's caption and the words
// of a network that falls behind the input.
inline constexpr platform::TText kRealTimeNetworkName = RZ_TEXT("app", "Полифонический - Нейросеть");
inline constexpr platform::TText kRealTimeBehindText = RZ_TEXT("app", "Нейросеть отстаёт на %1 с");
// The message the recorder posts to the dialog for each note it plays and ends (the key in the top byte of
// the first parameter, its top bit set for a start).
inline constexpr uint32_t WM_REALTIME_NOTE = platform::WM_APP + 402;

class TRealTimeState : public TSerial {
public:
  std::string algorithm;  // the algorithm's name; empty selects the first
  uint32_t AbsGate = 240;
  uint32_t RelGate1 = 60;
  uint32_t RelGate2 = 192;
  uint32_t MinAttack = 170;

  // "TRealTimeState", version 1: name, AbsGate, RelGate1, RelGate2, MinAttack. Version 0 has no MinAttack
  // (the value is kept).
  void Load(TBaseStream& stream) override;
  void Save(TBaseStream& stream) override;
};

// The index of the name among the four and the network's (exact comparison), 0 when it is none of them.
int FindAlgorithmName(const std::string& name);

class TFormRealTime : public TRecordingDialog {
public:
  explicit TFormRealTime(QWidget* parent = nullptr);
  ~TFormRealTime() override;

  void ApplyState(const TRealTimeState& state);
  void CollectState(TRealTimeState& state);

  void FormShow() override;
  void FormClose() override;
  void ComboBoxAlgorithmChange();
  void SetBandGain(int band, int gain);
  void TrackBarAbsGateChange();
  void ApplyRelativeGate(float value);
  void TrackBarRelGate1Change();
  void TrackBarRelGate2Change();
  void TrackBarMinAttackChange();
  void TrackBarDelayChange();
  // The network's delay the bar shows, in ms.
  int DelayMs() const;
  void Timer1Timer();
  void ShowRecordingTime();
  void CheckBoxWaveInClick();
  void CheckBoxMidiOutClick();
  void RecordBtnClick();
  void AutoRecordBtnClick();
  void StopBtnClick();
  void StartRecording(bool autoStart);
  void StopRecording();
  void DoneBtnClick();
  void MixerBtnClick();
  void BitBtnEqualizerClick();
  void BitBtnOptionsClick();
  void BitBtnSettingsClick();
  void OnAutoRecordStarted();
  // A note the recorder played (on) or ended: the line of notes heard follows it.
  void OnNote(int key, bool on);
  void UpdateButtons();

  TRealTimeZuziExt& Engine() { return *engine_; }
  TPtr<TNotes>& Notes() { return notes_; }

  QToolButton* RecordBtn;
  QToolButton* AutoRecordBtn;
  QToolButton* StopBtn;
  QToolButton* BitBtnOptions;
  QToolButton* BitBtnSettings;
  QToolButton* BitBtnEqualizer;
  QToolButton* MixerBtn;
  QCheckBox* CheckBoxWaveIn;
  QCheckBox* CheckBoxMidiOut;
  QGroupBox* GroupBox2;
  QLabel* LabelRecordingPos;
  QLabel* LabelAlgorithm;
  QListWidget* AlgorithmListBox;
  QGroupBox* GateGroup;
  QWidget* GBPanel0;
  QWidget* GBPanel1;
  QWidget* GBPanel2;
  QWidget* GBPanel3;
  QWidget* GBPanel4;      // the network's delay
  QSlider* TrackBarDelay;
  QLabel* LabelDelay;
  QLabel* LabelBehind;    // shown while the network falls behind the input
  QLabel* LabelNotes;     // the notes just played, the sounding ones in bold
  QSlider* TrackBar1;
  QSlider* TrackBarRelGate1;
  QSlider* TrackBarRelGate2;
  QSlider* TrackBarMinAttack;
  QSlider* TrackBarAbsGate;
  QProgressBar* LeftPBar;
  QPushButton* DoneBtn;
  QPushButton* CancelBtn;
  QPushButton* HelpBtn;
  QTimer* Timer1;

protected:
  // "A" switches automatic recording, "R" records or stops; true when the key was one of them.
  bool KeyPressed(QKeyEvent* event) override;

private:
  void Dispatch(const platform::Message& message);
  // The last recording holds notes that a MIDI window can show (at least its shortest length).
  bool RecordedSomething() const;
  int SelectedAlgorithm() const;
  void ShowDelay(int position);

  void ShowHeardNotes();

  std::unique_ptr<TRealTimeZuziExt> engine_;
  TPtr<TNotes> notes_;
  THeardNotes heard_;
  bool updating_ = false;
  bool closed_ = true;
  forms::TFormWindow formWindow_;
};

// The interface of the real-time recognizer's plugin; its dialog's own operations are the plugin's.
using TRealTimeIface = TGenPlugin<TRealTimeState>;

class TRealTimePlugin final : public TRealTimeIface, public eq::TEqualizerListener {
public:
  TRealTimePlugin() : TRealTimeIface("Real Time Converter") {}
  void ApplyState() override;
  void CollectState() override;
  // Makes the dialog over the parent when there is none.
  void Init(QWidget* parent = nullptr);
  // ApplyState, listening to the equalizer, the dialog, CollectState; the modal result.
  int Execute();
  TPtr<TNotes> TakeResult();
  void BandChanged(int band, int gain) override;
  TFormRealTime* Form() const { return form_; }

private:
  QPointer<TFormRealTime> form_;
};

TRealTimePlugin* GetRealTimePlugin();

// The sound-recording dialog and its plugin "Wave Recorder": recording from the wave-in device into a WAV
// file (a temporary one, or one named in the save dialog) in the chosen rate, channels and sample width,
// with a two-channel level meter and the counters of time, frames and bytes. "Готово" after at least one
// frame was written ends the dialog with the result ready, and the main window opens the file.
#pragma once

#include <QPointer>
#include <cstdint>
#include <string>

#include "app/RecordingDialog.h"
#include "audio/WaveRecorder.h"
#include "core/TPlugin.h"
#include "core/TPtr.h"
#include "core/hfile.h"
#include "platform/forms/FileDialog.h"
#include "platform/base/Translation.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QTimer;
class QToolButton;

inline constexpr platform::TText kWaveRecCaption = RZ_TEXT("app", "Запись звука");
inline constexpr int kWaveRecHelpContext = 10674;
// The modal result of a dialog that has a result for the main window.
inline constexpr int kResultReady = 5;

class TWaveRecState : public TSerial {
public:
  uint32_t bits = 16;
  uint32_t rate = 22050;
  uint32_t channels = 1;

  // "TWaveRecState", version 0, bits, rate, channels.
  void Load(TBaseStream& stream) override;
  void Save(TBaseStream& stream) override;
};

class TWaveRecForm : public TRecordingDialog {
public:
  explicit TWaveRecForm(QWidget* parent = nullptr);
  ~TWaveRecForm() override;

  void Reset();
  void FormShow() override;
  void FormClose() override;
  // Monitoring on or off in the format of the controls (only while the dialog shows).
  void SetMonitor(bool on, bool showError);
  void PrepareBtnClick();
  void RecordBtnClick();
  void PauseBtnClick();
  void StopBtnClick();
  void DoneBtnClick();
  void MixerBtnClick();
  void MeterCBoxClick();
  void Timer1Timer();
  void ShowLevels();
  void ShowCounters();
  void UpdateButtons();
  // A box with the recorder's last error text under the caption, when there is one.
  void ShowRecorderError(const char* caption);
  // The error box of a recording whose file could not be written whole: the file and the system's reason.
  void ShowSaveError();

  // The format the controls choose.
  uint32_t ChosenRate() const;
  uint16_t ChosenChannels() const;
  uint16_t ChosenBits() const;

  TWaveFileRecorder& Recorder() { return recorder_; }
  TPtr<hfile>& File() { return file_; }
  bool HasResult() const { return hasResult_; }
  bool MeterOn() const { return meterOn_; }

  QToolButton* PrepareBtn;
  QToolButton* RecordBtn;
  QToolButton* PauseBtn;
  QToolButton* StopBtn;
  QToolButton* MixerBtn;
  QLabel* LabelSamplesPerSec;
  QComboBox* SamplesPerSecCombo;
  QGroupBox* BPSGroupBox;
  QRadioButton* RB16;
  QRadioButton* RB8;
  QGroupBox* ChannelsGroupBox;
  QRadioButton* StereoRB;
  QRadioButton* MonoRB;
  QGroupBox* GroupBox2;
  QLabel* TimeL;
  QLabel* SamplesL;
  QLabel* BytesL;
  QProgressBar* LeftPBar;
  QProgressBar* RightPBar;
  QCheckBox* MeterCBox;
  QPushButton* DoneBtn;
  QPushButton* CancelBtn;
  QPushButton* HelpBtn;
  QTimer* Timer1;
  forms::TSaveDialog SaveDialog;

protected:
  // "R" records, or pauses while recording; true when the key was it.
  bool KeyPressed(QKeyEvent* event) override;

private:
  // The recorder is the last member: its capture thread goes first.
  TPtr<hfile> file_;
  bool hasResult_ = false;
  bool meterOn_ = false;
  bool inSetMonitor_ = false;
  bool closed_ = true;
  TWaveFileRecorder recorder_;
};

// The interface of the sound recorder's plugin; its dialog's own operations are the plugin's.
using TWaveRecIface = TGenPlugin<TWaveRecState>;

class TWaveRecPlugin final : public TWaveRecIface {
public:
  TWaveRecPlugin() : TWaveRecIface("Wave Recorder") {}
  // The device of the options, then the state into the controls.
  void ApplyState() override;
  // The controls into the state.
  void CollectState() override;
  // Makes the dialog over the parent when there is none.
  void Init(QWidget* parent = nullptr);
  // ApplyState, the dialog, CollectState; the modal result (kResultReady when a file was recorded).
  int Execute();
  // The recorded file moves to the caller.
  void TakeResult(TPtr<hfile>& out);
  TWaveRecForm* Form() const { return form_; }

private:
  QPointer<TWaveRecForm> form_;
};

TWaveRecPlugin* GetWaveRecPlugin();

// "%02u:%02u:%02u.%03u" of a time in milliseconds (hours, minutes, seconds, milliseconds).
std::string FormatRecordingTime(uint64_t ms);
// A count with thousands separators and no decimals (the locale's separator).
std::string FormatCount(uint64_t value);
// trunc((level in dB + 40) x 6): -40 dB .. 0 dB over a bar of 0..240.
int LevelBarPosition(long double levelDb);

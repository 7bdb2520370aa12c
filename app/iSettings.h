// The recognition settings dialog: the analysis method and its parameters (the note network's thresholds
// and shortest note among them), the time step, the note search,
// the minimum note length, the polyphony, the tracks and the MIDI header of recognised notes. It edits a
// copy of the process-wide settings taken at every show and copies the whole of it back (the 84 equalizer
// gains too) only when OK has stored every control through its parameter's range check.
#pragma once

#include "app/iGenOptions.h"
#include "core/halgdat.h"
#include "platform/base/Translation.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QListWidget;
class QRadioButton;
class QSlider;
namespace controls {
class TZxSpinEdit;
}
class QTabWidget;

inline constexpr platform::TText kSettingsCaption = RZ_TEXT("app", "Параметры распознавания");
inline constexpr int kSettingsHelpContext = 10640;
inline constexpr platform::TText kBadDialogValueText = RZ_TEXT("app", "Неправильное значение в диалоге");
// The note network's item of the method list and its panel.
inline constexpr platform::TText kNetworkItemText = RZ_TEXT("app", "Нейросеть (basic-pitch)");
inline constexpr platform::TText kNetOnsetLabel = RZ_TEXT("app", "Порог начала ноты");
inline constexpr platform::TText kNetOnsetHint = RZ_TEXT("app", "Чем выше порог, тем увереннее должно быть начало ноты");
inline constexpr platform::TText kNetFrameLabel = RZ_TEXT("app", "Порог звучания ноты");
inline constexpr platform::TText kNetFrameHint = RZ_TEXT("app", "Нота звучит, пока её уровень не ниже порога");
inline constexpr platform::TText kNetMinNoteLabel = RZ_TEXT("app", "Кратчайшая нота, кадров");
// The beat tracker's switch of the chosen method (the network's own, or the one of the other methods).
inline constexpr platform::TText kFindBeatsText = RZ_TEXT("app", "Найти такт и темп");
inline constexpr platform::TText kNetMinNoteHint = RZ_TEXT("app", "Кадр - 11,6 мс; ноты не длиннее будут отброшены");
inline constexpr platform::TText kNetNotesLabel = RZ_TEXT("app", "Ноты");
inline constexpr platform::TText kNetNotesRefined = RZ_TEXT("app", "улучшенные");
inline constexpr platform::TText kNetNotesPackage = RZ_TEXT("app", "как basic-pitch");
inline constexpr platform::TText kNetNotesHint =
    RZ_TEXT("app", "Улучшенные: без ложных гармоник и с точными концами; как basic-pitch: как их делает сам пакет");
inline constexpr platform::TText kNetBendsCaption = RZ_TEXT("app", "Изгибы высоты");
inline constexpr platform::TText kNetBendsHint =
    RZ_TEXT("app", "Вибрато, глиссандо и подтяжки нот пишутся в MIDI как изменения высоты тона");
// Item i of the instrument list is MIDI program i.
extern const platform::TText kInstrumentNames[128];

class TSettings : public TGenOptions {
public:
  explicit TSettings(QWidget* parent = nullptr);

  // Selects page 0 "Звук->Тон", 1 "Тон->MIDI" or 2 "Опции MIDI" and shows the dialog modally; the modal
  // result (QDialog::Accepted after a successful OK).
  int ExecuteOnPage(int page);
  // A plain show: the page last shown.
  int Execute();

  // The process-wide settings into the working copy and the controls.
  void FormShow();
  // The working copy into the controls.
  void LoadControls();
  void OKBtnClick() override;
  void DefaultBtnClick() override;
  void SPitchMethodClick();
  // The beat tracker's switch of the method of a list item.
  static TAlgParam BeatSwitchOfItem(int item);
  void SNoteMethodClick();
  void SAdvSensMonoClick();
  // Enables the network's item when its model loads; otherwise disables it and shows what is missing.
  void ShowNetworkModel();
  // Makes the network's panel wide and tall enough for the whole of its message.
  void FitNetworkModelMessage();

  const halgdat& WorkingCopy() const { return data_; }

  QTabWidget* TabSettings;
  QListWidget* SPitchMethod;
  controls::TZxSpinEdit* STimeTick;
  QWidget* PDPanelAdvSens;
  QCheckBox* SAdvSensATune;
  QCheckBox* SAdvSensHarm;
  QCheckBox* SAdvSensMono;
  QSlider* SAdvSensBass;
  QWidget* PDPanelCorr;
  QCheckBox* SCorrATune;
  QSlider* SCorrBass;
  QWidget* PDPanelSens;
  QSlider* SSensBass;
  QWidget* PDPanelFFT;
  QSlider* SFFTBass;
  QWidget* PDPanelNetwork;
  controls::TZxSpinEdit* SNetOnset;
  controls::TZxSpinEdit* SNetFrame;
  controls::TZxSpinEdit* SNetMinNote;
  QComboBox* SNetNotes;
  QCheckBox* SNetBends;
  QLabel* LabelNetworkModel;
  QCheckBox* SFindBeats;

  QRadioButton* SRBPeak;
  QRadioButton* SRBLocal;
  QGroupBox* BoxPeak;
  QLabel* LabelPeak;
  controls::TZxSpinEdit* SPeakVoice;
  QGroupBox* BoxLocal;
  QLabel* LabelLocal;
  controls::TZxSpinEdit* SLocalVoice;
  controls::TZxSpinEdit* SMinDuration;
  QCheckBox* SSingleTrack;

  QComboBox* SMusicPatch;
  QComboBox* SMidiKey;
  QRadioButton* SMidiMajor;
  QRadioButton* SMidiMinor;
  controls::TZxSpinEdit* SMidiMeterU;
  QComboBox* SMidiMeterD;
  controls::TZxSpinEdit* SMidiTempo;

private:
  halgdat data_;
  // Set while the dialog fills its own controls.
  bool updating_ = false;
};

// The one settings dialog of the program, made over the main window at the first call and reused.
TSettings* SettingsForm();

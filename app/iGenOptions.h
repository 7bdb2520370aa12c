// The frame of the program's modal settings dialogs: a bottom row of "ОК" (the default button), "По
// умолчанию", "Помощь" and "Отменить" (Escape presses it). The derived dialog puts its pages above the row
// and overrides the button handlers it needs.
#pragma once

#include <QDialog>
#include <string>

#include "core/wGenData.h"
#include "platform/base/Translation.h"

class QCheckBox;
class QComboBox;
class QKeyEvent;
class QLabel;
class QTabWidget;
namespace controls {
class TDirectoryEdit;
}
class QPushButton;
class QVBoxLayout;
class QWidget;

class TGenOptions : public QDialog {
public:
  TGenOptions(QWidget* parent, int helpContext);

  // OK ends the dialog with OK; Cancel closes it (a Cancel result); Help shows the dialog's help topic;
  // the base has no defaults.
  virtual void OKBtnClick();
  virtual void CancelBtnClick();
  virtual void DefaultBtnClick() {}
  virtual void HelpBtnClick();

  QWidget* BottomPanel;
  QPushButton* OKBtn;
  QPushButton* DefaultBtn;
  QPushButton* HelpBtn;
  QPushButton* CancelBtn;

protected:
  // Escape presses the cancel button (the frame's close box only closes).
  void keyPressEvent(QKeyEvent* event) override;

  // The derived dialog's controls go here, above the button row.
  QVBoxLayout* Body;

private:
  int helpContext_;
};

// The general options dialog: the prompts, the looks and what is saved at exit; what recognition produces
// and the temporary files; the sound and MIDI devices. It edits a copy of the process-wide options and
// copies it back and applies it on OK; each showing also takes a snapshot of the plugin states, which
// Cancel restores (so Cancel undoes what "По умолчанию" did to them).

// The options dialog's caption, apart from the autosave check box's "Опции" so that each may have its own
// words in another language.
inline constexpr platform::TText kOptionsCaption = RZ_TEXT("app/options", "Опции");
// The name a device list shows for its first device, the mapper ("Wave Mapper", "MIDI Mapper"), in the
// language in use; the options keep storing the mapper's own name.
std::string ShownMapperName(const std::string& mapper);
// The languages of the language list, each named in itself in every language.
inline constexpr const char* kRussianLanguageName = "Русский";
inline constexpr const char* kEnglishLanguageName = "English";
inline constexpr int kOptionsHelpContext = 10635;
inline constexpr platform::TText kTempDirDialogText = RZ_TEXT("app", "Указать директорию для временных файлов");

class TOptions : public TGenOptions {
public:
  explicit TOptions(QWidget* parent = nullptr);

  // Selects page 0 "Основные", 1 "Обработка" or 2 "Устройства" (another value keeps the page) and shows the
  // dialog modally; the modal result (QDialog::Accepted after OK).
  int ExecuteOnPage(int page);
  // A plain show, on the page last shown.
  int Execute();

  void FormShow();
  void OKBtnClick() override;
  void CancelBtnClick() override;
  void DefaultBtnClick() override;
  void CBoxMakeGSClick();
  void RemoveTempFilesBtnClick();
  void FillDeviceLists();
  void LoadControls();
  const wGenData& DialogCopy() const { return data_; }

  QTabWidget* TabSettings;
  QWidget* TabGeneral;
  QWidget* TabProcessing;
  QWidget* Devices;
  QCheckBox* CBoxAskWave;
  QCheckBox* CBoxAskGS;
  QCheckBox* CBoxAskCloseWave;
  QCheckBox* CBoxAskMIDI;
  QCheckBox* CBoxAnimation;
  QCheckBox* CBoxBigIcons;
  QCheckBox* CBoxIntSave;
  QCheckBox* CBoxRecSave;
  QCheckBox* CBoxMakeGS;
  QCheckBox* CBoxMakeGSOnly;
  QCheckBox* CBoxRecToTemp;
  QCheckBox* CBoxCDToTemp;
  QCheckBox* CBoxCompressedToTemp;
  controls::TDirectoryEdit* EditTempDir;
  QPushButton* RemoveTempFilesBtn;
  QComboBox* ComboWAVE_In_Dev;
  QComboBox* ComboWAVE_Out_Dev;
  QComboBox* ComboMIDI_Out_Dev;
  // As the system, Russian, English (the stored choice's values); written at OK.
  QComboBox* ComboLanguage;
  QLabel* LabelLanguageNote;

protected:
  void showEvent(QShowEvent* event) override;

private:
  wGenData data_;
  int language_ = 0;  // the stored choice when the dialog was shown
};

// The one options dialog of the program, made over the main window at the first call and reused.
TOptions* OptionsForm();

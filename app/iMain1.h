// The main window: the frame of the document windows, with the menus, the two tool bars, the status line,
// the recent files, and the program's start-up and exit work (options and settings from the registry,
// plugins, the files named on the command line, the welcome message, saving at exit). Files dragged onto
// it from a file manager open as the open action opens them.
#pragma once

#include <QMainWindow>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/DocumentShell.h"
#include "app/Imrumanager.h"
#include "app/ProgramSettings.h"
#include "appmodel/WindowArrangement.h"
#include "platform/forms/FileDialog.h"
#include "platform/base/Translation.h"

class QAction;
class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QStatusBar;
class QTimer;
class QToolBar;
namespace controls {
class TZxGIFAnimator;
}
class TClickablePicture;
class TMDIChild;
class TMainWindowStorage;
class TQUILState;

inline constexpr int kMainHelpContext = 10630;
inline constexpr int kQuickStartHelpContext = 10200;
inline constexpr int kFeaturesHelpContext = 10250;
inline constexpr platform::TText kWelcomeText =
    RZ_TEXT("app", "Вас приветствует RO-ZARU Pro.\nМы рекомендуем прочесть раздел помощи \"Быстрый старт\"\n"
    "чтобы быстрее получить первые результаты распознавания.");

// The audio, MIDI, GS, note-editor and every other file the open dialog offers.
inline constexpr platform::TText kAudioFilter =
    RZ_TEXT("app", "Файлы аудио (.wav,.mp?,.cda,.aif,.au,.snd,.sf,.flac,.ogg,.oga,.opus,.m4a,.mp4,.aac,.wma,.wv,.ape,"
                   ".ac3,.mka,.webm,.m4b,.m4r,.weba,.tta,.eac3,.ec3,.caf,.dts,.spx,.ra)|*.wav;*.mp1;*.mp2;*.mp3;*.mpp;"
                   "*.mpa;*.aif;*.aiff;*.aifc;*.au;*.snd;*.sf;*.cda;*.flac;*.ogg;*.oga;*.opus;*.m4a;*.mp4;*.aac;*.wma;"
                   "*.wv;*.ape;*.ac3;*.mka;*.webm;*.m4b;*.m4r;*.weba;*.tta;*.eac3;*.ec3;*.caf;*.dts;*.spx;*.ra");
inline constexpr platform::TText kAudioKindsFilter =
    RZ_TEXT("app", "|Файлы MPEG (*.mp1,*.mp2,*.mp3,*.mpp,*.mpa)|*.mp1;*.mp2;*.mp3;*.mpp;*.mpa|Формат Audio Interchange File "
                   "(*.aif,*.aiff,*.aifc)|*.aif;*.aiff;*.aifc|NeXT/Sun Format files (*.au,*.snd)|*.au;*.snd|"
                   "Berkeley/IRCAM/CARL Sound files (*.sf)|*.sf");
// The files read through libavformat and libavcodec.
inline constexpr platform::TText kLibavFilter =
    RZ_TEXT("app", "|Файлы FLAC, Ogg, Opus, MP4, AAC, WMA, WavPack, APE, AC-3, Matroska, WebM, TTA, E-AC-3, DTS, CAF, "
                   "Speex, RealAudio (*.flac,*.ogg,*.oga,*.opus,*.m4a,*.mp4,*.aac,*.wma,*.wv,*.ape,*.ac3,*.mka,*.webm,"
                   "*.m4b,*.m4r,*.weba,*.tta,*.eac3,*.ec3,*.caf,*.dts,*.spx,*.ra)|*.flac;*.ogg;*.oga;*.opus;*.m4a;*.mp4;"
                   "*.aac;*.wma;*.wv;*.ape;*.ac3;*.mka;*.webm;*.m4b;*.m4r;*.weba;*.tta;*.eac3;*.ec3;*.caf;*.dts;*.spx;*.ra");
inline constexpr platform::TText kDocumentFilter =
    RZ_TEXT("app", "|MIDI Files (*.mid)|*.mid|GS files (*.gs)|*.gs|Редактор Radedeza файлы (*.wne)|*.wne");
inline constexpr platform::TText kAllFilesFilter = RZ_TEXT("app", "|Все файлы (*.*)|*.*");

// The main window is the document windows' shell (IDocumentShell) while it exists.
class TMainForm : public QMainWindow, public IDocumentShell {
public:
  explicit TMainForm(QWidget* parent = nullptr);
  ~TMainForm() override;

  // Whether the first showing starts the 150 ms timer (tests tick it themselves, so that nothing of it
  // happens at a moment that depends on the machine's load).
  bool startTimerOnShow = true;

  // The files to open when the window is first shown.
  void SetCommandLine(std::vector<std::string> parameters) { commandLine_ = std::move(parameters); }

  // Form events.
  void FormShow();
  void FormClose();
  void Timer1Timer();
  void ZxGIFAnimator1Click();
  void InitPlugins();
  void OpenCommandLineFiles();
  void ShowWelcome();
  void UpdateMenuItems();
  void CustomArrange();
  void DisplayHint();
  bool HelpHandler(int command, intptr_t data, bool& callHelp);
  void MRUManagerClick(const std::string& path, int index);
  // The files of the drops so far that have not been opened yet, each as the open action opens it, in the
  // order dropped; nothing while the program is busy (they wait until it is not).
  void OpenDroppedFiles();
  // Whether a drop is refused now: a modal window (a dialog, a message, the progress of a long task) is up,
  // or a long task runs.
  static bool DropsRefused();

  // Actions.
  void doOpenFileExecute();
  void doSaveExecute();
  void doSaveAsExecute();
  void doCloseFileExecute();
  void doExitExecute();
  void doShowMixerExecute();
  // The recognition settings dialog, on the page last shown.
  void doRecognitionSettingsExecute();
  void doShowEqualizerExecute();
  // The general options dialog, on the page last shown.
  void doGeneralOptionsExecute();
  // The sound-recording dialog; a recording opens as an audio document.
  void RecordWave();
  // The real-time dialog; its recorded notes open as the MIDI document "RealTime".
  void StartRealTime();
  void doCustomArrangeExecute() { CustomArrange(); }
  void doHelpShowExecute();
  void doHelpQuickstartExecute();
  void WindowCascadeItemClick();
  void WindowTileItemClick();
  void WindowArrangeItemClick();
  void WindowMinimizeItemClick();
  void Features1Click();
  void WebSite1Click();
  void About1Click();  // shows the about box modally

  // What the document windows and the dialogs ask of the shell.
  QWidget* DialogOwner() override { return this; }
  void AddDocumentWindow(TMDIChild* window) override;
  std::vector<TMDIChild*> DocumentWindows() const override;
  TMDIChild* ActiveDocumentWindow() const override;
  void ActivateDocumentWindow(TMDIChild* window) override;
  void AddRecentFile(const std::string& path) override { mruManager_->Add(path); }
  std::string ChooseDocumentFile() override;
  std::string ChooseSourceFile(const std::string& prefill) override;
  void ApplyToolBarOptions(bool animatedLogo, bool bigIcons) override;

  QMdiArea* MdiArea() const { return mdiArea_; }
  TArrangeState& ArrangeState() { return arrangeState_; }

  // The animated logo or the still one, on both tool bars.
  void ShowLogo(bool animated);

  TMyMRUManager& MRUManager() { return *mruManager_; }
  std::vector<std::string>& RecentFiles() { return recentFiles_; }

  forms::TOpenDialog OpenDialog;
  forms::TOpenDialog WavOpenDialog;

  QAction* doOpenFile;
  QAction* doSave;
  QAction* doSaveAs;
  QAction* doCloseFile;
  QAction* doRecordWave;
  QAction* doStartRealtime;
  QAction* doExit;
  QAction* doRecognitionSettings;
  QAction* doShowEqualizer;
  QAction* doGeneralOptions;
  QAction* doShowMixer;
  QAction* doCustomArrange;
  QAction* doHelpShow;
  QAction* doHelpQuickstart;

  QMenu* FileMenu;
  QMenu* OptionsMenu;
  QMenu* WindowMenu;
  QMenu* HelpMenu;
  QAction* About1;
  QMenu* FileReopenItem;
  QMenu* PopupMenu1;
  QToolBar* SpeedPanel;
  QToolBar* SpeedPanelS;
  controls::TZxGIFAnimator* ZxGIFAnimator1;
  controls::TZxGIFAnimator* ZxGIFAnimator1S;
  TClickablePicture* LogoPic;
  TClickablePicture* LogoPicS;
  QStatusBar* StatusPanel;
  QLabel* StatusLabel;
  TClickablePicture* SmallEQImage;
  QTimer* Timer1;

  // The size of the document windows' workspace, and a normal window moved, and shrunk where it is too
  // large, so that the whole of it lies inside it.
  QSize Workspace() const;
  void KeepWithinWorkspace(QMdiSubWindow* sub);

protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

private:
  QAction* MakeAction(const char* caption, const char* category, const char* hint, void (TMainForm::*handler)());
  void BuildActions();
  void BuildMenus();
  QToolBar* BuildToolBar(const char* name, int height, QSize button, controls::TZxGIFAnimator*& animator,
                         TClickablePicture*& still);
  void FillWindowMenu();
  // Tiles or cascades the windows that are not minimized inside the frame's visible area.
  void PlaceOpenWindows(bool tile);
  // Gives both animators the logo's GIF and the still logos its first frame.
  void LoadLogo();

  QMdiArea* mdiArea_;
  std::vector<std::string> recentFiles_;
  std::unique_ptr<TMyMRUManager> mruManager_;
  // The placement, the open dialog's file name and the recent files between runs.
  std::unique_ptr<TMainWindowStorage> formStorage1_;
  std::vector<std::string> commandLine_;
  TArrangeState arrangeState_;
  std::vector<QAction*> animatorActions_;
  std::vector<QAction*> stillLogoActions_;
  bool shown_ = false;
  // Dropped files wait here until the drop is over (the file manager is not kept waiting by an error box)
  // and the program is free; openingDrops_ while they are being opened.
  std::vector<std::string> pendingDrops_;
  QTimer* dropTimer_;
  bool openingDrops_ = false;
};

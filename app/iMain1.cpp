/*
 * Builds and runs the program's main frame, which holds the document windows as sub-windows of a
 * QMdiArea. The constructor makes one set of QActions and shares it among the menus, the two tool
 * bars (large and small, only one shown at a time) and the window itself. It also sets up the
 * status bar, the timers and the recent-files manager, and registers this frame as the document
 * shell and the owner of the open-documents list; the destructor undoes both. The first showing
 * initialises the plugins and opens the command-line files. A 150 ms timer then steps the logo,
 * refreshes which commands are enabled and shows the first-run welcome. Closing asks every
 * document window first, and dropped files are queued and opened after the drop returns.
 */
#include "app/iMain1.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <algorithm>
#include <tuple>
#include <vector>

#include "app/Ibackgnd.h"
#include "app/FileDrops.h"
#include "app/Ierrors.h"
#include "app/LogoAnimator.h"
#include "app/MainWindowStorage.h"
#include "app/OpenDocument.h"
#include "app/QtText.h"
#include "app/ShellCommands.h"
#include "app/ToolBarGlyphs.h"
#include "app/iAbout.h"
#include "app/iGenOptions.h"
#include "app/iMDIchld.h"
#include "app/iRealTimeForm.h"
#include "app/iRecordWave.h"
#include "app/iSettings.h"
#include "app/iequaliz.h"
#include "controls/GIFCtrl.h"
#include "core/Iregistry.h"
#include "core/ProductInfo.h"
#include "core/TAllPluginData.h"
#include "core/hFileInfo.h"
#include "core/halgdat.h"
#include "core/hfile.h"
#include "core/iLongOperation.h"
#include "core/wGenData.h"
#include "documents/TGSData.h"
#include "documents/TMidData.h"
#include "documents/TQUILState.h"
#include "documents/TWavData.h"
#include "platform/base/Exception.h"
#include "platform/forms/Application.h"
#include "platform/forms/Guard.h"
#include "platform/forms/MessageBox.h"
#include "platform/base/Translation.h"

using platform::Tr;

namespace {

// The logo is drawn 6 px shorter than the bar that holds it, and CustomArrange counts the height
// of whichever bar is shown.
constexpr int kBigToolBarHeight = 63;
constexpr int kSmallToolBarHeight = 34;
constexpr int kStatusHeight = 25;
// How soon dropped files that found the program busy try again.
constexpr int kDropRetryMs = 200;

// Whether any plugin's state was ever stored: a value with its size. (The store answers a value without
// its size with an exception: never written.)
bool AnyPluginStateStored(const TAllPluginDataClass& plugins) {
  // Stops at the first plugin whose stored value reads back; a plugin whose read throws is passed
  // over and the walk goes on, so no plugins, or none stored, gives false.
  for (int i = 0; i < plugins.Count(); ++i) {
    std::vector<char> bytes;
    try {
      if (GetZuziReg().ReadBlob(plugins.GetPlugin(i)->GetName(), bytes)) return true;
    } catch (const platform::Exception&) {
    }
  }
  return false;
}

}  // namespace

// The order below matters: BuildActions must run before BuildMenus and BuildToolBar, which add the
// same action objects, and BuildMenus creates FileReopenItem, which the recent-files manager is
// given.
TMainForm::TMainForm(QWidget* parent) : QMainWindow(parent), mdiArea_(new QMdiArea(this)) {
  SetDocumentShell(this);
  setObjectName(QStringLiteral("MainForm"));
  QApplication::setWindowIcon(ProgramIcon());
  setCentralWidget(mdiArea_);
  mdiArea_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  mdiArea_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  mdiArea_->setBackground(palette().brush(QPalette::Dark));

  // Every do* member is set here; the menus and bars built next would add null actions otherwise.
  BuildActions();
  BuildMenus();
  // The large bar's buttons are 50 wide; the small bar's about 28 x 29.
  SpeedPanel = BuildToolBar("SpeedPanel", kBigToolBarHeight, QSize(50, 50), ZxGIFAnimator1, LogoPic);
  SpeedPanelS = BuildToolBar("SpeedPanelS", kSmallToolBarHeight, QSize(28, 29), ZxGIFAnimator1S, LogoPicS);

  // The status bar holds the hint text (stretching) and, at its right, the small equalizer
  // picture.
  StatusPanel = new QStatusBar(this);
  StatusPanel->setFixedHeight(kStatusHeight);
  StatusPanel->setSizeGripEnabled(false);
  StatusLabel = new QLabel(StatusPanel);
  StatusPanel->addWidget(StatusLabel, 1);
  SmallEQImage = new TClickablePicture(StatusPanel);
  SmallEQImage->setFixedSize(86, 21);
  SmallEQImage->setScaledContents(true);
  SmallEQImage->setToolTip(Q(Tr("app", "Показать Эквалайзер")));
  StatusPanel->addPermanentWidget(SmallEQImage);
  // The click runs inside Guarded, like every command, so an exception from the plugin is handled
  // there and not in the event loop.
  SmallEQImage->SetOnClick([this] { forms::Guarded("", [this] { doShowEqualizerExecute(); }); });
  setStatusBar(StatusPanel);

  // Created but not started: FormShow starts it only when startTimerOnShow is set.
  Timer1 = new QTimer(this);
  Timer1->setInterval(150);
  connect(Timer1, &QTimer::timeout, this, [this] { forms::Guarded("", [this] { Timer1Timer(); }); });
  setAcceptDrops(true);
  // Single-shot: each start schedules one OpenDroppedFiles, immediately after a drop or
  // kDropRetryMs later while drops are refused.
  dropTimer_ = new QTimer(this);
  dropTimer_->setSingleShot(true);
  connect(dropTimer_, &QTimer::timeout, this, [this] { forms::Guarded("", [this] { OpenDroppedFiles(); }); });

  // Constructor steps in their order.
  mruManager_ = std::make_unique<TMyMRUManager>(FileReopenItem, &recentFiles_,
                                                [this](const std::string& path, int i) { MRUManagerClick(path, i); });
  // The menu is built by the first rebuild (the restore of the stored list, or the first addition); until
  // then the empty sub-menu is disabled. That first rebuild shows a stored list whole.
  FileReopenItem->menuAction()->setEnabled(false);
  // Both the menu's action and the menu itself are disabled, so the entry cannot be opened until
  // the first rebuild enables it.
  FileReopenItem->setEnabled(false);
  // The frame owns this list; the destructor detaches it and deletes it.
  SetQUILState(new TQUILState());
  setWindowTitle(QString::fromStdString(forms::Application().Title()));
  // Every hint the application sets shows in the status bar through DisplayHint; help requests go
  // to HelpHandler, which opens the help file itself.
  forms::Application().SetOnHint([this] { DisplayHint(); });
  forms::Application().SetOnHelp(
      [this](int command, intptr_t context, bool& callHelp) { return HelpHandler(command, context, callHelp); });
  // Switching documents re-evaluates Close, Save and Save As at once instead of waiting for the
  // next timer tick.
  connect(mdiArea_, &QMdiArea::subWindowActivated, this, [this] { UpdateMenuItems(); });
  LoadSettings();
  // A plain dark placeholder for the equalizer picture; the 84 x 51 pixmap is scaled into the 86 x
  // 21 label because scaledContents is on.
  QPixmap equalizer(84, 51);
  equalizer.fill(QColor(20, 30, 50));
  SmallEQImage->setPixmap(equalizer);
  // Needs the four logo widgets that BuildToolBar created above.
  LoadLogo();
  for (QWidget* logo : std::initializer_list<QWidget*>{LogoPic, LogoPicS, ZxGIFAnimator1, ZxGIFAnimator1S})
    logo->setToolTip(Q(ProductString));
  ApplyOptions();
  // The audio filter comes first in both dialogs; the source-file dialog leaves out the document
  // kinds, since it only opens audio.
  const std::string audio = kAudioFilter.Shown();
  OpenDialog.Filter = audio + kDocumentFilter + kAudioKindsFilter + kLibavFilter + kAllFilesFilter;
  WavOpenDialog.Filter = audio + kAudioKindsFilter + kLibavFilter + kAllFilesFilter;
  for (forms::TOpenDialog* dialog : {&OpenDialog, &WavOpenDialog}) {
    dialog->DefaultExt = "wav";
    dialog->FileMustExist = true;
  }
  WavOpenDialog.Title = Tr("app", "Открыть исходный файл");

  // The menu bar's height is added, so the part below the menu starts 487 px high.
  resize(897, 487 + menuBar()->sizeHint().height());
  // Made after the default size is set, so a stored placement that FormShow restores on the first
  // showing replaces these defaults.
  formStorage1_ = std::make_unique<TMainWindowStorage>(*this);
}

// Teardown order: the stored placement is written while the window still exists, the global hint
// and help hooks are dropped so they cannot call into a dying window, then the document windows
// go, and the shell and list are cleared last.
TMainForm::~TMainForm() {
  // A window that goes without a permitted close keeps its placement and lists all the same.
  formStorage1_->Storage().FormDestroy();
  forms::Application().SetOnHint(nullptr);
  forms::Application().SetOnHelp(nullptr);
  DesktopServices().CloseAllHelp();
  // The document windows go first, while their documents are still listed, so that nothing they do on the
  // way out meets a half-destroyed frame.
  for (QMdiSubWindow* sub : mdiArea_->subWindowList()) delete sub;
  // Cleared only after the document windows are gone, since they may still reach the shell while
  // closing.
  SetDocumentShell(nullptr);
  // The global pointer is cleared before the delete, so nothing looks up a list that is being
  // destroyed.
  TQUILState* list = GetQUILState();
  SetQUILState(nullptr);
  delete list;
  formStorage1_.reset();
  mruManager_.reset();
}

// One command: caption, category property, tooltip and status tip from the same hint, a hover that
// puts the hint in the status bar, and a trigger that runs the handler inside Guarded.
QAction* TMainForm::MakeAction(const char* caption, const char* category, const char* hint,
                               void (TMainForm::*handler)()) {
  auto* action = new QAction(Q(caption), this);
  action->setProperty("category", Q(category));
  action->setToolTip(Q(hint));
  action->setStatusTip(Q(hint));
  // Application-wide, so the key works while focus is inside a document window or another
  // top-level window.
  action->setShortcutContext(Qt::ApplicationShortcut);
  connect(action, &QAction::hovered, this, [action] { forms::Application().SetHint(action->statusTip().toStdString()); });
  // A null handler leaves the command shown but disabled.
  if (handler) {
    connect(action, &QAction::triggered, this, [this, handler] { forms::Guarded("", [this, handler] { (this->*handler)(); }); });
  } else {
    // The dialog behind the command joins the program later; until then the command is not offered.
    action->setEnabled(false);
  }
  return action;
}

// All commands of the menus and both tool bars; each gets its keys and, where it has a tool-bar
// button, a glyph.
void TMainForm::BuildActions() {
  doOpenFile = MakeAction(Tr("app", "Открыть..."), "File", Tr("app", "Открыть аудио-файл, MIDI-файл или файл нотного редактора"),
                          &TMainForm::doOpenFileExecute);
  // Two keys each for open and save, so either key runs the same action.
  doOpenFile->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_O), QKeySequence(Qt::Key_F3)});
  SetActionGlyph(doOpenFile, TToolGlyph::Open);
  doSave = MakeAction(Tr("app", "Сохранить"), "File", Tr("app", "Сохранить файл"), &TMainForm::doSaveExecute);
  doSave->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_S), QKeySequence(Qt::Key_F2)});
  SetActionGlyph(doSave, TToolGlyph::Save);
  doSaveAs = MakeAction(Tr("app", "Сохранить как..."), "File", Tr("app", "Сохранить файл под другим именем"), &TMainForm::doSaveAsExecute);
  doSaveAs->setShortcuts({QKeySequence(Qt::SHIFT | Qt::CTRL | Qt::Key_S), QKeySequence(Qt::ALT | Qt::Key_F2)});
  doCloseFile = MakeAction(Tr("app", "Закрыть"), "File", Tr("app", "Закрыть текущий файл"), &TMainForm::doCloseFileExecute);
  SetActionGlyph(doCloseFile, TToolGlyph::Close);
  doRecordWave = MakeAction(Tr("app", "Записать звук"), "File", Tr("app", "Записать звук"), &TMainForm::RecordWave);
  doRecordWave->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
  SetActionGlyph(doRecordWave, TToolGlyph::Record);
  doStartRealtime = MakeAction(Tr("app", "В реальном времени"), "File", Tr("app", "Запустить распознавание в реальном времени."),
                               &TMainForm::StartRealTime);
  doStartRealtime->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_T));
  SetActionGlyph(doStartRealtime, TToolGlyph::RealTime);
  doExit = MakeAction(Tr("app", "Выход"), "File", Tr("app", "Выйти из RO-ZARU Pro"), &TMainForm::doExitExecute);
  doExit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
  doRecognitionSettings = MakeAction(Tr("app", "Параметры распознавания"), "Options", Tr("app", "Настроить параметры распознавания"),
                                     &TMainForm::doRecognitionSettingsExecute);
  SetActionGlyph(doRecognitionSettings, TToolGlyph::RecognitionSettings);
  doShowEqualizer = MakeAction(Tr("app", "Показать Эквалайзер"), "Options", Tr("app", "Показать Эквалайзер"),
                               &TMainForm::doShowEqualizerExecute);
  SetActionGlyph(doShowEqualizer, TToolGlyph::Equalizer);
  doGeneralOptions =
      MakeAction(Tr("app", "Основные опции"), "Options", Tr("app", "Настроить основные опции"), &TMainForm::doGeneralOptionsExecute);
  SetActionGlyph(doGeneralOptions, TToolGlyph::GeneralOptions);
  // The hint is a temporary string; its pointer stays valid for the whole MakeAction call, which
  // converts it before returning.
  doShowMixer = MakeAction(Tr("app", "Показать микшер"), "Options", MixerHint().c_str(), &TMainForm::doShowMixerExecute);
  SetActionGlyph(doShowMixer, TToolGlyph::Mixer);
  doCustomArrange = MakeAction(Tr("app", "Расположить"), "Window", Tr("app", "Расположить все окна"), &TMainForm::doCustomArrangeExecute);
  doCustomArrange->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_W));
  SetActionGlyph(doCustomArrange, TToolGlyph::Arrange);
  doHelpShow = MakeAction(Tr("app", "Содержание помощи"), "Help", Tr("app", "Показать содержание помощи"), &TMainForm::doHelpShowExecute);
  doHelpShow->setShortcut(QKeySequence(Qt::Key_F1));
  doHelpQuickstart =
      MakeAction(Tr("app", "Быстрый старт"), "Help", Tr("app", "Показать страницу быстрого старта"), &TMainForm::doHelpQuickstartExecute);
  // The help topic this command opens, stored as a property on the action as SetHelpContext does
  // for windows.
  doHelpQuickstart->setProperty("helpContext", kQuickStartHelpContext);
  // Adding the actions to the window itself keeps their shortcuts active whatever menus or bars
  // are shown.
  for (QAction* a : {doOpenFile, doSave, doSaveAs, doCloseFile, doRecordWave, doStartRealtime, doExit,
                     doRecognitionSettings, doShowEqualizer, doGeneralOptions, doShowMixer, doCustomArrange,
                     doHelpShow, doHelpQuickstart})
    addAction(a);
}

// Builds the menu bar from the shared actions; the item helper is for entries that belong to the
// menus alone.
void TMainForm::BuildMenus() {
  QMenuBar* bar = menuBar();
  auto item = [this](QMenu* menu, const char* caption, const char* hint, void (TMainForm::*handler)()) {
    QAction* a = menu->addAction(Q(caption));
    a->setStatusTip(Q(hint));
    connect(a, &QAction::hovered, this, [a] { forms::Application().SetHint(a->statusTip().toStdString()); });
    if (handler)
      connect(a, &QAction::triggered, this, [this, handler] { forms::Guarded("", [this, handler] { (this->*handler)(); }); });
    else
      a->setEnabled(false);
    return a;
  };

  FileMenu = bar->addMenu(Q(Tr("app", "&Файл")));
  FileMenu->setToolTip(Q(Tr("app", "Операции связанные с файлами")));
  FileMenu->addActions({doOpenFile, doSave, doSaveAs, doCloseFile});
  FileMenu->addSeparator();
  FileMenu->addActions({doRecordWave, doStartRealtime});
  FileMenu->addSeparator();
  // The recent-files sub-menu is created empty; the recent-files manager fills it.
  FileReopenItem = FileMenu->addMenu(Q(Tr("app", "Открыть вновь")));
  FileMenu->addSeparator();
  FileMenu->addAction(doExit);

  OptionsMenu = bar->addMenu(Q(Tr("app", "&Опции")));
  OptionsMenu->addActions({doRecognitionSettings, doShowEqualizer});
  OptionsMenu->addSeparator();
  OptionsMenu->addActions({doGeneralOptions, doShowMixer});

  WindowMenu = bar->addMenu(Q(Tr("app", "&Окна")));
  WindowMenu->setToolTip(Q(Tr("app", "Команды расположения окон, такие как Плиткой или Каскадом")));
  // Rebuilt each time the menu opens, so its window list and the check on the active window are
  // current; the call below fills it once at start.
  connect(WindowMenu, &QMenu::aboutToShow, this, [this] { FillWindowMenu(); });
  FillWindowMenu();

  HelpMenu = bar->addMenu(Q(Tr("app", "&Помощь")));
  HelpMenu->setToolTip(Q(Tr("app", "Содержание помощи")));
  About1 = item(HelpMenu, Tr("app", "О программе"), "", &TMainForm::About1Click);
  HelpMenu->addSeparator();
  HelpMenu->addAction(doHelpShow);
  item(HelpMenu, Tr("app", "Возможности"), "", &TMainForm::Features1Click);
  HelpMenu->addAction(doHelpQuickstart);
  HelpMenu->addSeparator();
  item(HelpMenu, Tr("app", "Интернет сайт"), "", &TMainForm::WebSite1Click);

  // Right-clicking the empty workspace offers open and the two help commands.
  PopupMenu1 = new QMenu(this);
  PopupMenu1->addActions({doOpenFile, doHelpShow, doHelpQuickstart});
  mdiArea_->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(mdiArea_, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { PopupMenu1->popup(mdiArea_->mapToGlobal(at)); });
}

// clear() removes the previous entries; doCustomArrange belongs to the window, so it is only taken
// off the menu and added back.
void TMainForm::FillWindowMenu() {
  WindowMenu->clear();
  WindowMenu->addAction(doCustomArrange);
  WindowMenu->addSeparator();
  auto item = [this](const char* caption, const char* hint, void (TMainForm::*handler)()) {
    QAction* a = WindowMenu->addAction(Q(caption));
    a->setStatusTip(Q(hint));
    connect(a, &QAction::hovered, this, [a] { forms::Application().SetHint(a->statusTip().toStdString()); });
    connect(a, &QAction::triggered, this, [this, handler] { forms::Guarded("", [this, handler] { (this->*handler)(); }); });
  };
  item(Tr("app", "Каскадом"), Tr("app", "Расположить окна с перекрыванием"), &TMainForm::WindowCascadeItemClick);
  item(Tr("app", "Плиткой"), Tr("app", "Расположить окна без перекрывания"), &TMainForm::WindowTileItemClick);
  item(Tr("app", "Расположить иконки"), Tr("app", "Расположить иконки окон по нижнему краю окна"), &TMainForm::WindowArrangeItemClick);
  item(Tr("app", "Свернуть все"), Tr("app", "Свернуть все окна"), &TMainForm::WindowMinimizeItemClick);
  // The open document windows, in the order they were opened.
  const QList<QMdiSubWindow*> windows = mdiArea_->subWindowList(QMdiArea::CreationOrder);
  if (!windows.isEmpty()) WindowMenu->addSeparator();
  int n = 0;
  for (QMdiSubWindow* sub : windows) {
    // Numbered from 1 with a mnemonic: the third window opened reads "&3 <title>", so Alt+3 picks
    // it.
    QAction* a = WindowMenu->addAction(QStringLiteral("&%1 %2").arg(++n).arg(sub->windowTitle()));
    a->setCheckable(true);
    // Only the active sub-window's entry is checked.
    a->setChecked(sub == mdiArea_->activeSubWindow());
    // A minimised window chosen here opens again, as a window brought forward anywhere else does.
    connect(a, &QAction::triggered, this, [this, sub] {
      if (sub->isMinimized()) sub->showNormal();
      mdiArea_->setActiveSubWindow(sub);
    });
  }
}

// Builds one of the two bars: the shared buttons at a fixed size, a spacer, then the animated logo
// and a still logo at the right end; the animator and still picture are handed back through the
// reference arguments.
QToolBar* TMainForm::BuildToolBar(const char* name, int height, QSize button, controls::TZxGIFAnimator*& animator,
                                  TClickablePicture*& still) {
  auto* bar = new QToolBar(Q(name), this);
  bar->setObjectName(Q(name));
  bar->setMovable(false);
  bar->setFloatable(false);
  bar->setFixedHeight(height);
  // Icons are two thirds of the button width: 50 gives 33 px and 28 gives 18 px (integer
  // division).
  bar->setIconSize(QSize(button.width() * 2 / 3, button.width() * 2 / 3));
  // Hides the bar's entry in the context menu, so the user cannot hide a bar by hand;
  // ApplyToolBarOptions alone chooses.
  bar->toggleViewAction()->setVisible(false);
  bar->addActions({doOpenFile, doCloseFile, doSave, doRecordWave, doStartRealtime, doGeneralOptions,
                   doRecognitionSettings, doShowEqualizer, doShowMixer, doCustomArrange});
  for (QAction* a : bar->actions())
    if (QWidget* widget = bar->widgetForAction(a)) widget->setFixedSize(button);
  auto* spacer = new QWidget(bar);
  spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  bar->addWidget(spacer);
  // The animator is stored with these properties: its picture fills the whole control, frames are drawn
  // by whichever thread steps them (so every bitmap drawing takes the bitmap's canvas lock from now on).
  animator = new controls::TZxGIFAnimator(bar);
  animator->SetAutoSize(false);
  animator->SetAlign(controls::alClient);
  animator->SetAsyncDrawing(true);
  animator->SetStretch(true);
  animator->SetTransparent(false);
  animator->OnClick = [this](controls::TZxGIFAnimator*) { ZxGIFAnimator1Click(); };
  // A widget on a tool bar is shown and hidden through its action.
  animatorActions_.push_back(bar->addWidget(animator));
  still = new TClickablePicture(bar);
  still->setScaledContents(true);
  still->SetOnClick([this] { ZxGIFAnimator1Click(); });
  stillLogoActions_.push_back(bar->addWidget(still));
  // The still logo starts hidden and the animator shown, until ApplyToolBarOptions decides.
  stillLogoActions_.back()->setVisible(false);
  addToolBar(Qt::TopToolBarArea, bar);
  return bar;
}

// Makes one logo GIF and gives it to both animators, then sizes each animator and its still
// picture to its bar and sets the still picture to the first frame.
void TMainForm::LoadLogo() {
  // The large animator's own picture; the small one gets a copy of it.
  const std::vector<uint8_t> gif = MakeLogoGif(kBigToolBarHeight - 6);
  ZxGIFAnimator1->Image().LoadFromBytes(gif);
  ZxGIFAnimator1S->SetImage(ZxGIFAnimator1->Image());
  for (auto [animator, still, height] : {std::tuple{ZxGIFAnimator1, LogoPic, kBigToolBarHeight - 6},
                                         std::tuple{ZxGIFAnimator1S, LogoPicS, kSmallToolBarHeight - 6}}) {
    controls::TGIFImage& image = animator->Image();
    // The width keeps the picture's proportions: a 114 x 57 image gives 114 px on the large bar
    // (height 57) and 114*28/57 = 56 px on the small one; zero height gives a square.
    const int width = image.GetScreenHeight() > 0 ? image.GetScreenWidth() * height / image.GetScreenHeight() : height;
    animator->setFixedSize(width, height);
    still->setFixedSize(width, height);
    forms::TBitmap first;
    image.GetFrame(0)->AssignTo(&first);
    still->setPixmap(QPixmap::fromImage(first.Image()));
  }
}

// Exactly one of the two bars is visible afterwards.
void TMainForm::ApplyToolBarOptions(bool animatedLogo, bool bigIcons) {
  ShowLogo(animatedLogo);
  SpeedPanel->setVisible(bigIcons);
  SpeedPanelS->setVisible(!bigIcons);
}

// The animated and still logos are swapped on both bars, so the hidden bar is already right when
// the bar size changes.
void TMainForm::ShowLogo(bool animated) {
  for (QAction* a : animatorActions_) a->setVisible(animated);
  for (QAction* a : stillLogoActions_) a->setVisible(!animated);
}

// FormShow is scheduled only on the first non-restoring show; later shows only restore the stored
// placement.
void TMainForm::showEvent(QShowEvent* event) {
  // The stored placement and lists come back before the window's own show work (when the window is shown,
  // not when the window system shows it again after a minimize).
  if (!event->spontaneous()) formStorage1_->Storage().FormShow();
  QMainWindow::showEvent(event);
  if (shown_) return;
  shown_ = true;
  // The first showing's work runs once the window is on screen and laid out.
  QTimer::singleShot(0, this, [this] { forms::Guarded("", [this] { FormShow(); }); });
}

// Plugins first, then the workspace background, then the command-line files, then the command
// states, and the timer last, so its ticks see the files already open.
void TMainForm::FormShow() {
  InitPlugins();
  SubclassMdiClient(mdiArea_, MakeBackgroundTile());
  OpenCommandLineFiles();
  UpdateMenuItems();
  if (startTimerOnShow) Timer1->start();
}

// The recording, real-time and equalizer plugins are tied to this window before the plugin list is
// registered and its stored states are read.
void TMainForm::InitPlugins() {
  GetWaveRecPlugin()->Init(this);
  GetRealTimePlugin()->Init(this);
  GetEqualizerPlugin()->Init(GetAlgData(), SmallEQImage, this);
  TAllPluginDataClass* plugins = GetAllPluginData();
  // The plugins are process-wide: they are registered once, when the first main window is shown.
  if (plugins->Count() == 0) plugins->RegisterAll();
  // States that were never stored (the options said not to) leave every plugin at its defaults without a
  // word; a stored state that cannot be read is reported, and the program goes on with the defaults of the
  // states from that one on.
  if (StartupFlags().loadPluginStates && AnyPluginStateStored(*plugins))
    RunReported(kErrorCaption.Shown(), [plugins] { plugins->LoadAllFromRegistry(); });
}

// Opens the files named on the command line in order, then arranges the windows once at the end.
void TMainForm::OpenCommandLineFiles() {
  if (commandLine_.empty()) return;
  std::vector<std::string> missing;
  for (const std::string& parameter : commandLine_) {
    // A file that is not there is told as File › Open tells it, once however often it was named.
    if (!MakeFilePtr(parameter)->Exists()) {
      // A missing name given twice is reported once; OpenFile reports it the way File › Open
      // would.
      if (std::find(missing.begin(), missing.end(), parameter) != missing.end()) continue;
      missing.push_back(parameter);
      OpenFile(parameter);
      continue;
    }
    const hFileInfo info(parameter, false);
    const bool audio = info.kind == hFileInfo::fkAudio || info.kind == hFileInfo::fkMpeg ||
                       info.kind == hFileInfo::fkCdTrack;
    // Once a source wave window is open, further audio files on the command line are skipped: of
    // two audio files, the second is not opened when the first made a source window.
    if (audio && GetQUILState() && GetQUILState()->GetSourceWaveWindow()) continue;
    // The wait cursor lasts for one file's opening and is restored at the end of each pass.
    xGraphics::TWaitCursor wait;
    OpenFile(parameter);
  }
  CustomArrange();
}

// Each tick advances every visible animator one frame, wrapping: with 8 frames, index 7 goes to 0;
// hidden animators and empty images do not advance.
void TMainForm::Timer1Timer() {
  for (controls::TZxGIFAnimator* animator : {ZxGIFAnimator1, ZxGIFAnimator1S}) {
    const int count = animator->Image().GetCount();
    if (animator->isVisible() && count > 0) animator->SetFrameIndex((animator->FrameIndex() + 1) % count);
  }
  UpdateMenuItems();
  // The splash stays on top for its three seconds: a welcome shown meanwhile would lie under it, its OK
  // out of reach, so it waits until the splash has closed.
  if (StartupFlags().firstRun && !SplashShowing()) ShowWelcome();
}

// The pending flag is cleared before the box opens, because the timer keeps ticking during the
// modal box and would otherwise open a second one.
void TMainForm::ShowWelcome() {
  if (!StartupFlags().welcomePending) return;
  StartupFlags().welcomePending = false;
  const forms::TModalResult answer = forms::MessageDlg(kWelcomeText.Shown(), forms::TMsgDlgType::mtInformation,
                                                       forms::mbOK | forms::mbCancel, kMainHelpContext);
  // OK opens the quick-start help page; Cancel only closes the box.
  if (answer == forms::mrOk) doHelpQuickstartExecute();
}

// Clicking either logo toggles the stored animation option and reapplies the options, which swaps
// the logos.
void TMainForm::ZxGIFAnimator1Click() {
  GetGenData()->Animation = !GetGenData()->Animation;
  ApplyOptions();
}

void TMainForm::FormClose() {
  // A store that cannot be written is reported; the program still closes.
  RunReported(kErrorCaption.Shown(), [] { SaveSettings(); });
}

// No window is closed here; each only answers its save question, and a Cancel keeps the whole
// frame open.
void TMainForm::closeEvent(QCloseEvent* event) {
  // Every document window is asked, front-most first; the first refusal stops the exit, and every window
  // stays open with its document listed until the exit really happens.
  const std::vector<TMDIChild*> windows = DocumentWindows();
  for (TMDIChild* window : windows) {
    bool canClose = true;
    forms::Guarded("", [&] { canClose = window->QueryClose(); });
    if (!canClose) {
      event->ignore();
      return;
    }
  }
  // Marking the windows makes their own close events agree without asking a second time when the
  // frame takes them down.
  for (TMDIChild* window : windows) window->MarkCloseConfirmed();
  formStorage1_->Storage().FormCloseQuery(true);
  // The timer stops before the settings are written, so no tick runs during the shutdown.
  Timer1->stop();
  FormClose();
  event->accept();
}

// Close needs an active document window; Save and Save As also need it to allow saving, and Save
// follows Save As exactly.
void TMainForm::UpdateMenuItems() {
  doOpenFile->setEnabled(true);
  TMDIChild* active = ActiveDocumentWindow();
  if (active) {
    doCloseFile->setEnabled(true);
    doSaveAs->setEnabled(active->CanSave());
    doSave->setEnabled(doSaveAs->isEnabled());
  } else {
    doCloseFile->setEnabled(false);
    doSaveAs->setEnabled(false);
    doSave->setEnabled(false);
  }
}

// Shows at most the first 299 characters on one line, since newlines become spaces; the repaint
// draws the hint at once, even when the event loop is busy.
void TMainForm::DisplayHint() {
  QString hint = QString::fromStdString(forms::Application().Hint()).left(299);
  hint.replace(QLatin1Char('\n'), QLatin1Char(' '));
  StatusLabel->setText(hint);
  StatusLabel->repaint();
}

// Context requests open the given topic and contents requests open the contents; any other command
// is taken and ignored, and callHelp false keeps the default help from running as well.
bool TMainForm::HelpHandler(int command, intptr_t context, bool& callHelp) {
  const std::string file = HelpFilePath();
  if (command == forms::HELP_CONTEXT)
    DesktopServices().ShowHelpContext(file, static_cast<int>(context));
  else if (command == forms::HELP_CONTENTS)
    DesktopServices().ShowHelpContents(file);
  callHelp = false;
  return true;
}

// The position in the recent-files list is not needed; the path alone is opened.
void TMainForm::MRUManagerClick(const std::string& path, int) {
  xGraphics::TWaitCursor wait;
  OpenFile(path);
}

std::string TMainForm::ChooseDocumentFile() {
  // A cancelled dialog gives an empty path, which callers treat as "nothing chosen".
  return OpenDialog.Execute(this) ? OpenDialog.FileName : std::string();
}

// An empty prefill keeps the name chosen last; the chosen file comes back as a full path.
std::string TMainForm::ChooseSourceFile(const std::string& prefill) {
  if (!prefill.empty()) WavOpenDialog.FileName = prefill;
  return WavOpenDialog.Execute(this) ? FullPath(WavOpenDialog.FileName) : std::string();
}

// No drop is taken while a modal window is open or a long task runs.
bool TMainForm::DropsRefused() { return QApplication::activeModalWidget() != nullptr || LongTaskRunning(); }

// Accepted only when the drag carries at least one local file and offers an action that
// FileDropAction allows.
void TMainForm::dragEnterEvent(QDragEnterEvent* event) {
  const Qt::DropAction action = FileDropAction(event->possibleActions());
  if (DropsRefused() || action == Qt::IgnoreAction || DraggedLocalFiles(*event->mimeData()).empty()) {
    event->ignore();
    return;
  }
  event->setDropAction(action);
  event->accept();
}

// The file list was checked on entry, so a move only checks again whether drops are refused and
// which action applies.
void TMainForm::dragMoveEvent(QDragMoveEvent* event) {
  // The whole window takes the files, wherever over it they are; a long task that began meanwhile refuses.
  const Qt::DropAction action = FileDropAction(event->possibleActions());
  if (DropsRefused() || action == Qt::IgnoreAction) {
    event->ignore();
    return;
  }
  event->setDropAction(action);
  event->accept();
}

// The drop is accepted and queued at once; the files are opened from the timer, after the drag
// source has its answer.
void TMainForm::dropEvent(QDropEvent* event) {
  const Qt::DropAction action = FileDropAction(event->possibleActions());
  std::vector<std::string> files = DraggedLocalFiles(*event->mimeData());
  if (DropsRefused() || action == Qt::IgnoreAction || files.empty()) {
    event->ignore();
    return;
  }
  event->setDropAction(action);
  event->accept();
  pendingDrops_.insert(pendingDrops_.end(), files.begin(), files.end());
  // Opened once the drop has returned to the file manager.
  if (!openingDrops_) dropTimer_->start(0);
}

// Opens the queued drops one by one, waiting kDropRetryMs at a time while drops are refused.
void TMainForm::OpenDroppedFiles() {
  // A drop while the files before it are opening joins them: the loop below takes it.
  if (openingDrops_ || pendingDrops_.empty()) return;
  if (DropsRefused()) {
    dropTimer_->start(kDropRetryMs);
    return;
  }
  // The flag makes a nested call return at once and stops dropEvent from starting the timer; the
  // Reset object clears it even when OpenFile throws.
  openingDrops_ = true;
  struct Reset {
    bool& flag;
    ~Reset() { flag = false; }
  } reset{openingDrops_};
  // Files dropped while one is opening are appended to the queue and taken by this same loop.
  while (!pendingDrops_.empty()) {
    const std::string path = pendingDrops_.front();
    pendingDrops_.erase(pendingDrops_.begin());
    xGraphics::TWaitCursor wait;
    OpenFile(path);
  }
}

// An empty path is a cancelled dialog; the repaint redraws the window where the dialog was, before
// the open blocks.
void TMainForm::doOpenFileExecute() {
  const std::string path = AskOpenFileName();
  if (path.empty()) return;
  xGraphics::TWaitCursor wait;
  repaint();
  OpenFile(path);
}

void TMainForm::doSaveExecute() {
  if (TMDIChild* active = ActiveDocumentWindow()) active->Save();
}

void TMainForm::doSaveAsExecute() {
  if (TMDIChild* active = ActiveDocumentWindow()) active->SaveAs();
}

void TMainForm::doCloseFileExecute() {
  if (TMDIChild* active = ActiveDocumentWindow()) active->Close();
}

void TMainForm::doExitExecute() { close(); }

void TMainForm::doShowMixerExecute() { DesktopServices().StartMixer(); }

void TMainForm::doHelpShowExecute() { forms::Application().HelpCommand(forms::HELP_CONTENTS, 0); }

void TMainForm::doHelpQuickstartExecute() { forms::Application().HelpContext(kQuickStartHelpContext); }

void TMainForm::Features1Click() { forms::Application().HelpContext(kFeaturesHelpContext); }

void TMainForm::WebSite1Click() { RunShellOpen(kProductWebPage); }

void TMainForm::About1Click() { AboutBox()->exec(); }

// The rectangles come from TileWindows or CascadeWindows, one per placed window in the same order,
// so the front-most window gets the last rectangle and is activated.
void TMainForm::PlaceOpenWindows(bool tile) {
  // The windows that are not minimized, from the back-most to the front-most, placed inside the frame's
  // visible area whatever their own sizes ask for.
  std::vector<QMdiSubWindow*> placed;
  const QList<QMdiSubWindow*> stack = mdiArea_->subWindowList(QMdiArea::StackingOrder);
  for (QMdiSubWindow* sub : stack)
    if (!sub->isMinimized() && !sub->isHidden()) placed.push_back(sub);
  const QSize area = mdiArea_->viewport()->size();
  // Each cascade step is the title-bar height plus 4 px.
  const int step = style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, nullptr) + 4;
  const int count = static_cast<int>(placed.size());
  const std::vector<TWindowRect> rects =
      tile ? TileWindows(area.width(), area.height(), count) : CascadeWindows(area.width(), area.height(), count, step);
  for (int i = 0; i < count; ++i) {
    QMdiSubWindow* sub = placed[static_cast<size_t>(i)];
    // A maximized window is restored first, so the new geometry takes effect.
    if (sub->isMaximized()) sub->showNormal();
    const TWindowRect& r = rects[static_cast<size_t>(i)];
    sub->setGeometry(r.left, r.top, r.width, r.height);
  }
  if (!placed.empty()) mdiArea_->setActiveSubWindow(placed.back());
}

void TMainForm::WindowCascadeItemClick() { PlaceOpenWindows(false); }

void TMainForm::WindowTileItemClick() { PlaceOpenWindows(true); }

// Minimized windows are laid left to right along the bottom edge in opening order; with a 500 px
// viewport and 200 px wide icons, the third goes back to x 0 on the same bottom line.
void TMainForm::WindowArrangeItemClick() {
  // Minimized windows line up along the bottom edge of the frame.
  const QList<QMdiSubWindow*> windows = mdiArea_->subWindowList(QMdiArea::CreationOrder);
  int x = 0;
  for (QMdiSubWindow* sub : windows) {
    if (!sub->isMinimized()) continue;
    const QSize size = sub->size();
    if (x + size.width() > mdiArea_->viewport()->width() && x > 0) x = 0;
    sub->move(x, mdiArea_->viewport()->height() - size.height());
    x += size.width();
  }
}

// DocumentWindows gives front-most first, so the back-most window is minimized first.
void TMainForm::WindowMinimizeItemClick() {
  const std::vector<TMDIChild*> windows = DocumentWindows();
  for (auto it = windows.rbegin(); it != windows.rend(); ++it)
    if (QMdiSubWindow* sub = (*it)->SubWindow()) sub->showMinimized();
}

// Describes every document window, back-most first, for ArrangeWindows, which uses and updates
// arrangeState_; the placements it returns refer to windows by their index in that order.
void TMainForm::CustomArrange() {
  // The walks go from the back-most window to the front-most.
  std::vector<TMDIChild*> windows = DocumentWindows();
  std::reverse(windows.begin(), windows.end());
  TMDIChild* source = GetQUILState() ? GetQUILState()->GetSourceWaveWindow() : nullptr;
  std::vector<TArrangeWindow> described;
  for (TMDIChild* w : windows) {
    QMdiSubWindow* sub = w->SubWindow();
    described.push_back({GetDocumentKind(w), sub && sub->isMinimized(), sub && sub->isMaximized(), w == source,
                         sub ? sub->width() : w->width(), sub ? sub->height() : w->height()});
    // The least size is the window's; its frame comes on top.
    const QSize least = w->LeastArrangedSize();
    if (!least.isEmpty()) {
      // The frame's share is the sub-window size minus the document window's size; with no
      // sub-window it adds nothing.
      const QSize frameSize = sub ? sub->size() - w->size() : QSize();
      described.back().leastWidth = least.width() + frameSize.width();
      described.back().leastHeight = least.height() + frameSize.height();
    }
  }
  // The large bar counts when it is shown, or when neither bar is shown yet and the option asks
  // for big icons.
  const bool big = SpeedPanel->isVisible() || (!SpeedPanelS->isVisible() && GetGenData()->BigIcons);
  TArrangeFrame frame;
  frame.clientWidth = mdiArea_->width();
  frame.statusHeight = StatusPanel->height();
  frame.toolbarHeight = big ? SpeedPanel->height() : SpeedPanelS->height();
  // The height given is the workspace's plus the status and tool bars, so ArrangeWindows can take
  // them back out itself.
  frame.clientHeight = mdiArea_->height() + frame.statusHeight + frame.toolbarHeight;
  for (const TArrangePlacement& p : ArrangeWindows(frame, described, arrangeState_)) {
    QMdiSubWindow* sub = windows[static_cast<size_t>(p.index)]->SubWindow();
    if (!sub) continue;
    if (p.normal && (sub->isMaximized() || sub->isMinimized())) sub->showNormal();
    if (p.move) sub->setGeometry(p.left, p.top, p.width, p.height);
    KeepWithinWorkspace(sub);
  }
  // After the placements, minimized windows are lined up along the bottom.
  WindowArrangeItemClick();
}

QSize TMainForm::Workspace() const { return mdiArea_->contentsRect().size(); }

// Only a normal window is fitted; when FitInside returns the same rectangle, the window is left
// untouched.
void TMainForm::KeepWithinWorkspace(QMdiSubWindow* sub) {
  if (!sub || sub->isMinimized() || sub->isMaximized()) return;
  const QRect now = sub->geometry();
  const QSize area = Workspace();
  const TWindowRect fitted = FitInside({now.x(), now.y(), now.width(), now.height()}, area.width(), area.height());
  const QRect wanted(fitted.left, fitted.top, fitted.width, fitted.height);
  if (wanted != now) sub->setGeometry(wanted);
}

// The sub-window deletes itself on close and takes the document window with it; TMDIChild turns
// its own delete-on-close off, so the sub-window is the only owner that frees it.
void TMainForm::AddDocumentWindow(TMDIChild* window) {
  auto* sub = new QMdiSubWindow;
  sub->setAttribute(Qt::WA_DeleteOnClose);
  sub->setWidget(window);
  sub->setWindowFlags(Qt::SubWindow | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                      Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  mdiArea_->addSubWindow(sub);
  // The frame closes a document window with Ctrl+F4 and, on this platform, also with Ctrl+W, which is the
  // program's key for arranging the windows: two commands on one key run neither. The window keeps Ctrl+F4.
  if (QMenu* systemMenu = sub->systemMenu()) {
    for (QAction* a : systemMenu->actions()) {
      QList<QKeySequence> keys = a->shortcuts();
      // Only Ctrl+W is removed: a close entry with Ctrl+F4 and Ctrl+W keeps Ctrl+F4 alone, and
      // entries without Ctrl+W keep their keys.
      if (keys.removeAll(QKeySequence(Qt::CTRL | Qt::Key_W)) > 0) a->setShortcuts(keys);
    }
  }
  sub->resize(window->size());
  sub->show();
  // The frame places a new window where it sees room, which may run past the workspace's edge.
  KeepWithinWorkspace(sub);
  mdiArea_->setActiveSubWindow(sub);
  UpdateMenuItems();
}

// While the main window is inactive, for instance under a modal dialog, activeSubWindow is null,
// so the current sub-window is used instead.
TMDIChild* TMainForm::ActiveDocumentWindow() const {
  QMdiSubWindow* sub = mdiArea_->activeSubWindow();
  if (!sub) sub = mdiArea_->currentSubWindow();
  return sub ? dynamic_cast<TMDIChild*>(sub->widget()) : nullptr;
}

// A null window, or one not yet in a sub-window, is ignored; a minimized one is restored before it
// is activated.
void TMainForm::ActivateDocumentWindow(TMDIChild* window) {
  if (QMdiSubWindow* sub = window ? window->SubWindow() : nullptr) {
    if (sub->isMinimized()) sub->showNormal();
    mdiArea_->setActiveSubWindow(sub);
  }
}

// Stacking order runs back to front, so the reversed walk gives front-most first; sub-windows that
// hold no TMDIChild are left out.
std::vector<TMDIChild*> TMainForm::DocumentWindows() const {
  std::vector<TMDIChild*> out;
  const QList<QMdiSubWindow*> stack = mdiArea_->subWindowList(QMdiArea::StackingOrder);
  for (auto it = stack.rbegin(); it != stack.rend(); ++it) {
    if (auto* child = dynamic_cast<TMDIChild*>((*it)->widget())) out.push_back(child);
  }
  return out;
}

void TMainForm::doRecognitionSettingsExecute() { SettingsForm()->Execute(); }

void TMainForm::doGeneralOptionsExecute() { OptionsForm()->Execute(); }

// The equalizer is hidden first; anything but a ready result opens nothing. The result becomes a
// MIDI document with no GS source, named "RealTime", and errors are reported under the MIDI-window
// caption.
void TMainForm::StartRealTime() {
  GetEqualizerPlugin()->Hide();
  TRealTimePlugin* plugin = GetRealTimePlugin();
  if (plugin->Execute() != kResultReady) return;
  forms::Guarded(Tr("app", "Ошибка окна MIDI"), [plugin] {
    TPtr<TMidData> document;
    MakeMidiData(TPtr<TGSData>(), plugin->TakeResult(), "RealTime", document);
    OpenDocumentWindow(TPtr<TWinData>(document));
  });
}

// Anything but a ready result opens nothing; otherwise the recorded file is loaded as a wave
// document and opened in a new window.
void TMainForm::RecordWave() {
  TWaveRecPlugin* plugin = GetWaveRecPlugin();
  if (plugin->Execute() != kResultReady) return;
  TPtr<hfile> file;
  plugin->TakeResult(file);
  TPtr<TWavData> document;
  LoadWavData(file, document);
  OpenDocumentWindow(TPtr<TWinData>(document));
}

void TMainForm::doShowEqualizerExecute() { GetEqualizerPlugin()->Show(); }

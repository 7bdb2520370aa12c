// The texts of the shell's windows and dialogs and of the note editor, read from the windows themselves as
// the program builds them (Qt's offscreen platform): captions, menus, buttons, labels, hints and lists.
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QTabWidget>
#include <QTimer>
#include <memory>
#include <set>

#include "app/Ierrors.h"
#include "app/LogoAnimator.h"
#include "app/OpenDocument.h"
#include "app/ShellCommands.h"
#include "app/iAbout.h"
#include "app/iChildG.h"
#include "app/iChildM.h"
#include "app/iChildW.h"
#include "app/iGenOptions.h"
#include "app/iLongOperationForm.h"
#include "app/iMDIchld.h"
#include "app/iMain1.h"
#include "app/iMidiProp.h"
#include "app/iRealTimeForm.h"
#include "app/iRecordWave.h"
#include "app/iSettings.h"
#include "app/iequaliz.h"
#include "appmodel/GSPicture.h"
#include "appmodel/WaveView.h"
#include "documents/TGSData.h"
#include "documents/TMidData.h"
#include "documents/TNEState.h"
#include "documents/hNEData.h"
#include "noteeditor/GridDialogs.h"
#include "noteeditor/Ichildne.h"
#include "noteeditor/NEDialogs.h"
#include "noteeditor/SelectionDialogs.h"
#include "noteeditor/StatusLine.h"
#include "noteeditor/view/NoteView.h"
#include "platform/forms/Application.h"
#include "tests/app/ShellTestSupport.h"
#include "tests/texts/UserTexts.h"

namespace usertexts {

namespace {

#include "tests/texts/InstrumentLiterals.inc"

// The shell as the program starts it, made once for the test program and closed when the tests end.
class TShellRun : public shelltest::ShellTest {
public:
  // The object is made outside gtest's per-test lifecycle, so the constructor calls the fixture's
  // SetUp and StartMain itself and the destructor calls TearDown; one shell then serves every test
  // in the program.
  TShellRun() {
    SetUp();
    StartMain();
  }
  ~TShellRun() override { TearDown(); }
  // An empty TestBody only lets the fixture be constructed directly; nothing runs through it.
  void TestBody() override {}
  // Returns the fixture's main form and its temporary directory path, which AudioWindow uses to
  // place the tone file it writes.
  TMainForm* Main() const { return main; }
  std::string Dir() const { return dir.path(); }
};

// The single shell run, held in a function-local static so it is created on first use and can be
// reset from the environment below.
std::unique_ptr<TShellRun>& ShellRun() {
  static std::unique_ptr<TShellRun> run;
  return run;
}

// Starts the shell on first call and returns its main form. Window helpers and most window-reading
// lambdas call this first, so the shell exists before any form is read; entries that only read
// constants never start it.
TMainForm& Shell() {
  if (!ShellRun()) ShellRun() = std::make_unique<TShellRun>();
  return *ShellRun()->Main();
}

class TShellEnvironment : public ::testing::Environment {
public:
  // Resets the run after the last test while gtest is still running, so the shell's TearDown
  // happens there rather than during static destruction at exit.
  void TearDown() override { ShellRun().reset(); }
};
// Registered during static initialisation; gtest takes ownership of the environment, and the
// variable exists only for that side effect.
[[maybe_unused]] ::testing::Environment* const kShellEnvironment =
    ::testing::AddGlobalTestEnvironment(new TShellEnvironment);

// Empty texts are skipped, so a control without text adds nothing; the set merges a text that
// several controls show.
void Add(std::set<std::string>& seen, const QString& text) {
  if (!text.isEmpty()) seen.insert(text.toStdString());
}

// Collects an action's text, tooltip and status tip, and for an action with a submenu also the
// menu's title and tooltip and, recursively, every entry inside it.
void AddAction(std::set<std::string>& seen, QAction* action) {
  Add(seen, action->text());
  Add(seen, action->toolTip());
  Add(seen, action->statusTip());
  if (QMenu* menu = action->menu()) {
    Add(seen, menu->title());
    Add(seen, menu->toolTip());
    for (QAction* a : menu->actions()) AddAction(seen, a);
  }
}

// Every text a window shows: its caption, the texts, titles, items and hints of its controls and the
// captions and hints of its menus and actions.
std::set<std::string> Inventory(QObject* root) {
  // findChildren searches the whole object tree by default; prepending the root makes its own
  // caption and actions count as well.
  std::set<std::string> seen;
  QList<QObject*> objects = root->findChildren<QObject*>();
  objects.prepend(root);
  // The casts are tested one after another, not as else-if, because one object can be several
  // kinds at once: a QMenu or a button is also a QWidget, and both its widget texts and its own
  // text are wanted.
  for (QObject* o : objects) {
    if (auto* w = qobject_cast<QWidget*>(o)) {
      Add(seen, w->windowTitle());
      Add(seen, w->toolTip());
      Add(seen, w->statusTip());
      for (QAction* a : w->actions()) AddAction(seen, a);
    }
    if (auto* l = qobject_cast<QLabel*>(o)) Add(seen, l->text());
    if (auto* b = qobject_cast<QAbstractButton*>(o)) Add(seen, b->text());
    if (auto* g = qobject_cast<QGroupBox*>(o)) Add(seen, g->title());
    if (auto* m = qobject_cast<QMenu*>(o)) Add(seen, m->title());
    if (auto* tabs = qobject_cast<QTabWidget*>(o))
      for (int i = 0; i < tabs->count(); ++i) Add(seen, tabs->tabText(i));
    // Every item of a combo box or list counts, not just the current one, so a dialog's choices
    // are found even when another item is selected.
    if (auto* combo = qobject_cast<QComboBox*>(o))
      for (int i = 0; i < combo->count(); ++i) Add(seen, combo->itemText(i));
    if (auto* list = qobject_cast<QListWidget*>(o))
      for (int i = 0; i < list->count(); ++i) Add(seen, list->item(i)->text());
    // Actions that are children of the window but attached to no widget are caught here; texts
    // also reached through a widget's actions merge in the set.
    if (auto* a = qobject_cast<QAction*>(o)) AddAction(seen, a);
  }
  return seen;
}

// The literal when the window shows it somewhere, otherwise what the window shows instead.
std::string Shows(QObject* window, const std::string& literal) {
  // A missing window gives "(no window)", which never equals a literal, so the entry fails with
  // that reason.
  if (!window) return "(no window)";
  const std::set<std::string> seen = Inventory(window);
  // The match is exact, ampersand mnemonics and surrounding spaces included, so "&Файл" or "
  // Устройство ввода аудио " must be spelled with them.
  if (seen.count(literal)) return literal;
  // On a miss the result lists every text the window does show, in the set's sorted order, so the
  // failure message shows what is there instead of the literal.
  std::string shown = "(not on the window; it shows:";
  for (const std::string& s : seen) shown += " [" + s + "]";
  return shown + ")";
}

// A table of texts that one window shows, each under the control that shows it.
void AddShown(TTable& t, const std::string& window, const std::function<QObject*()>& find,
              std::initializer_list<std::pair<const char*, const char*>> texts) {
  // Each pair becomes one entry labelled "window: where". Only the literal's presence somewhere on
  // the window is checked; the control named by where is a label and is not looked up. The lambda
  // keeps copies of find and the literal and calls find only when the test runs, so windows are
  // built while testing, not while tables are assembled.
  for (auto [where, literal] : texts)
    t.push_back({window + ": " + where, literal, [find, text = std::string(literal)] { return Shows(find(), text); }});
}

// A menu's entries in order, separators left out, joined by " | ".
std::string Entries(QMenu* menu) {
  // Joins the entries' texts in menu order, skipping separators; entries A, separator, B give "A |
  // B", and an empty menu gives "". Texts keep their ampersands.
  std::string entries;
  for (QAction* a : menu->actions()) {
    if (a->isSeparator()) continue;
    if (!entries.empty()) entries += " | ";
    entries += a->text().toStdString();
  }
  return entries;
}

// The same join for combo items: items 1, 2 and 4 give "1 | 2 | 4", and an empty combo gives "".
std::string Items(QComboBox* combo) {
  std::string items;
  for (int i = 0; i < combo->count(); ++i) items += (i ? " | " : "") + combo->itemText(i).toStdString();
  return items;
}

// Shows a modal dialog through open and reads its texts while it is up; the dialog is then closed.
std::set<std::string> WhileShown(const std::function<void()>& open) {
  // The zero-delay timer queues the reader on the event loop; open must then run a nested event
  // loop, as a modal Execute does, so the reader fires while the dialog is up and while seen still
  // exists. It reads the active modal widget and closes it, which lets open return.
  std::set<std::string> seen;
  QTimer::singleShot(0, [&seen] {
    // When no modal widget is active as the timer fires, nothing is read or closed and the
    // returned set stays empty.
    if (QWidget* dialog = QApplication::activeModalWidget()) {
      seen = Inventory(dialog);
      dialog->close();
    }
  });
  open();
  return seen;
}

// Gives the literal if the dialog showed it, otherwise a marker that can never equal a literal.
std::string Among(const std::set<std::string>& seen, const std::string& literal) {
  return seen.count(literal) ? literal : "(not on the dialog)";
}

template <class W>
W* OnlyWindow() {
  // Returns the first document window of type W in the shell's list, or nullptr; starting the
  // shell on the way is a side effect of Shell().
  for (TMDIChild* w : Shell().DocumentWindows())
    if (auto* found = dynamic_cast<W*>(w)) return found;
  return nullptr;
}

// Status-line hints recorded while the audio window opened; filled only on that first opening and
// kept for the whole run.
std::vector<std::string>& OpeningHints() {
  static std::vector<std::string> hints;
  return hints;
}

// Reuses an open audio window; otherwise writes a tone file into the run's directory, opens it and
// looks the window up again. A later call finds the window and records no hints.
TWaveChild* AudioWindow() {
  Shell();
  if (auto* w = OnlyWindow<TWaveChild>()) return w;
  const std::string path = ShellRun()->Dir() + "/tone.wav";
  shelltest::MakeTone(path, 0.5);
  // The hints the window puts on the status line while it opens.
  forms::Application().SetOnHint([] {
    OpeningHints().push_back(forms::Application().Hint());
    Shell().DisplayHint();
  });
  OpenFile(path);
  // Pumping events lets the opening finish, and its hints arrive, before the hook is replaced and
  // the window is looked up.
  shelltest::Pump();
  // From here on hints only go to the main window's display, so hints from other tests are not
  // recorded.
  forms::Application().SetOnHint([] { Shell().DisplayHint(); });
  return OnlyWindow<TWaveChild>();
}

// Opens the audio window first so the hints exist, then looks for an exact match; the order in
// which hints came is not checked.
std::string HintWhileOpening(const std::string& literal) {
  AudioWindow();
  for (const std::string& hint : OpeningHints())
    if (hint == literal) return literal;
  return "(not among the hints shown while the window opened)";
}

// Reuses an open MIDI window or builds a MIDI document in memory from a note list holding one note
// and no GS data, opens a window on it and pumps events so the window exists before the lookup.
TMIDIChild* MidiWindow() {
  Shell();
  if (auto* w = OnlyWindow<TMIDIChild>()) return w;
  TPtr<TNotes> notes = TPtr<TNotes>::New();
  notes->NewNote(0, 22050, 36, 0, -1, 1, 1);
  TPtr<TMidData> document;
  MakeMidiData(TPtr<TGSData>(), notes, "Notes", document);
  OpenDocumentWindow(TPtr<TWinData>(document));
  shelltest::Pump();
  return OnlyWindow<TMIDIChild>();
}

// Reuses an open GS window or builds a GS document from an empty guess object and no wave data,
// then opens and pumps as for the MIDI window.
TGSChild* GsWindow() {
  Shell();
  if (auto* w = OnlyWindow<TGSChild>()) return w;
  TPtr<TGSData> document;
  MakeGSData(TPtr<hfguess>::New(), TPtr<TWavData>(), "empty", 0, 0, document);
  OpenDocumentWindow(TPtr<TWinData>(document));
  shelltest::Pump();
  return OnlyWindow<TGSChild>();
}

// Reuses an open note editor or builds its document from an empty note list. Windows of each kind
// stay open until the shell run ends, so every table that reads a kind shares one window.
TNoteEditor* NoteEditorWindow() {
  Shell();
  if (auto* w = OnlyWindow<TNoteEditor>()) return w;
  TPtr<hNEData> document = MakeNoteEditorData(TPtr<TGSData>(), TPtr<TNotes>::New(), "Notes");
  OpenDocumentWindow(TPtr<TWinData>(document));
  shelltest::Pump();
  return OnlyWindow<TNoteEditor>();
}

}  // namespace

// Texts held in the program's constants and produced by its formatting routines; each is compared
// as it is, without starting the shell, except where a routine needs it.
TTable ShellTexts() {
  TTable t = {
      {"error boxes: caption", "Ошибка", [] { return std::string(kErrorCaption); }},
      {"error boxes: unknown failure", "Неизвестная ошибка", [] { return std::string(kUnknownErrorBoxText); }},
      {"opening: caption", "Ошибка открытия файла", [] { return std::string(kOpenFileErrorCaption); }},
      {"opening: no file, named", "Файл не существует\n/music/moved.wav",
       [] { return FileDoesNotExistText("/music/moved.wav"); }},
      {"opening: unknown type, named", "Неизвестный тип файла </music/notes.wav>",
       [] { return UnknownFileTypeText("/music/notes.wav"); }},
      {"opening: may not read", "Не удается открыть файл </music/locked.wav> для чтения.",
       [] { return CannotOpenForReadingText("/music/locked.wav"); }},
      {"opening: no document", "Внутренняя ошибка. Нет данных.", [] { return std::string(kNoDataText); }},
      {"opening: no window for the kind", "Внутренняя ошибка. Неизвестный тип данных.",
       [] { return std::string(kUnknownDataText); }},
      {"opening: file has another window", "Другое окно ассоциировано с этим файлом. \n Закройте его сначала.",
       [] { return std::string(kOtherWindowHasFileText); }},
      {"opening: one source file",
       "Одновременно можно открыть только один исходный файл.\nЗакрыть предыдущий исходный файл?",
       [] { return std::string(kSingleSourceText); }},
      {"document windows: save question", "Сохранить Не сохраненный \"w_Rec1.wav\" #1 ?",
       [] { return SaveQuestionText("Не сохраненный \"w_Rec1.wav\" #1", "w_Rec1.wav"); }},
      {"document windows: save question, saved file", "Сохранить /music/take.mid ?",
       [] { return SaveQuestionText("/music/take.mid", "/music/take.mid"); }},
      {"document windows: already open", "Окно с этими данными уже открыто.",
       [] { return std::string(kWindowAlreadyOpenText); }},
      {"main window: options caption", "Ошибка установки опций", [] { return std::string(kApplyOptionsErrorCaption); }},
      {"main window: welcome",
       "Вас приветствует RO-ZARU Pro.\nМы рекомендуем прочесть раздел помощи \"Быстрый старт\"\nчтобы быстрее "
       "получить первые результаты распознавания.",
       [] { return std::string(kWelcomeText); }},
      {"open dialog: audio files",
       "Файлы аудио (.wav,.mp?,.cda,.aif,.au,.snd,.sf,.flac,.ogg,.oga,.opus,.m4a,.mp4,.aac,.wma,.wv,.ape,.ac3,.mka,.webm,"
       ".m4b,.m4r,.weba,.tta,.eac3,.ec3,.caf,.dts,.spx,.ra)|"
       "*.wav;*.mp1;*.mp2;*.mp3;*.mpp;*.mpa;*.aif;*.aiff;*.aifc;*.au;*.snd;*.sf;*.cda;*.flac;*.ogg;*.oga;*.opus;*.m4a;*.mp4;"
       "*.aac;*.wma;*.wv;*.ape;*.ac3;*.mka;*.webm;*.m4b;*.m4r;*.weba;*.tta;*.eac3;*.ec3;*.caf;*.dts;*.spx;*.ra",
       [] { return std::string(kAudioFilter); }},
      {"open dialog: files of libavformat",
       "|Файлы FLAC, Ogg, Opus, MP4, AAC, WMA, WavPack, APE, AC-3, Matroska, WebM, TTA, E-AC-3, DTS, CAF, Speex, RealAudio "
       "(*.flac,*.ogg,*.oga,*.opus,*.m4a,*.mp4,*.aac,*.wma,*.wv,*.ape,*.ac3,*.mka,*.webm,*.m4b,*.m4r,*.weba,*.tta,*.eac3,"
       "*.ec3,*.caf,*.dts,*.spx,*.ra)|*.flac;*.ogg;*.oga;*.opus;*.m4a;*.mp4;*.aac;*.wma;*.wv;*.ape;*.ac3;*.mka;*.webm;*.m4b;"
       "*.m4r;*.weba;*.tta;*.eac3;*.ec3;*.caf;*.dts;*.spx;*.ra",
       [] { return std::string(kLibavFilter); }},
      {"open dialog: audio kinds",
       "|Файлы MPEG (*.mp1,*.mp2,*.mp3,*.mpp,*.mpa)|*.mp1;*.mp2;*.mp3;*.mpp;*.mpa|Формат Audio Interchange File "
       "(*.aif,*.aiff,*.aifc)|*.aif;*.aiff;*.aifc|NeXT/Sun Format files (*.au,*.snd)|*.au;*.snd|Berkeley/IRCAM/CARL "
       "Sound files (*.sf)|*.sf",
       [] { return std::string(kAudioKindsFilter); }},
      {"open dialog: documents", "|MIDI Files (*.mid)|*.mid|GS files (*.gs)|*.gs|Редактор Radedeza файлы (*.wne)|*.wne",
       [] { return std::string(kDocumentFilter); }},
      {"open dialog: all files", "|Все файлы (*.*)|*.*", [] { return std::string(kAllFilesFilter); }},
      {"help: caption", "Ошибка открытия помощи", [] { return std::string(kHelpErrorCaption); }},
      {"help: viewer advice", "Установите программу просмотра помощи xchm (пакет xchm).",
       [] { return std::string(kHelpViewerAdvice); }},
      {"help: viewer not started", "Программа просмотра помощи xchm не запускается.",
       [] { return HelpViewerFailureReason(-1); }},
      {"help: viewer crashed", "Программа просмотра помощи xchm завершилась аварийно.",
       [] { return HelpViewerFailureReason(-2); }},
      {"help: viewer failed", "Программа просмотра помощи xchm завершилась с кодом 255.",
       [] { return HelpViewerFailureReason(255); }},
      {"desktop opener: caption", "Ошибка открытия адреса", [] { return std::string(kShellOpenErrorCaption); }},
      {"mixer: caption", "Ошибка запуска микшера", [] { return std::string(kMixerErrorCaption); }},
      {"desktop opener: not installed",
       "Программа xdg-open, которой рабочий стол открывает файлы и адреса, не установлена (пакет xdg-utils).",
       [] { return OpenerFailureReason(-1); }},
      {"desktop opener: command line", "Программа xdg-open не приняла свою командную строку.",
       [] { return OpenerFailureReason(1); }},
      {"desktop opener: no file", "Файл не найден.", [] { return OpenerFailureReason(2); }},
      {"desktop opener: no program", "На этой системе нет программы, которая открывает такие файлы или адреса.",
       [] { return OpenerFailureReason(3); }},
      {"desktop opener: program failed", "Программа, которой рабочий стол его открывает, сообщила об ошибке.",
       [] { return OpenerFailureReason(4); }},
      {"desktop opener: other code", "Программа xdg-open завершилась с кодом 9.",
       [] { return OpenerFailureReason(9); }},
      {"audio window: too short", "Аудио-файл слишком короткий",
       [] { return std::string(waveview::kAudioTooShortText); }},
      {"audio window: save caption", "Ошибка записи аудио-файла", [] { return std::string(kAudioWriteErrorCaption); }},
      {"audio window: play caption", "Ошибка проигрывания файла", [] { return std::string(kPlaybackErrorCaption); }},
      {"audio window: recognition caption", "Ошибка при распознавании",
       [] { return std::string(kTranscribeErrorCaption); }},
      {"audio window: no device", "Указанное аудио-устройство не существует",
       [] { return std::string(kNoSuchAudioDeviceText); }},
      {"audio window: overview caption", "Подготовка изображения...", [] { return std::string(kOverviewCaption); }},
      {"MIDI window: save caption", "Ошибка записи MIDI-файла", [] { return std::string(kMidiWriteErrorCaption); }},
      {"MIDI window: play caption", "Ошибка проигрывания MIDI", [] { return std::string(kMidiPlayErrorCaption); }},
      {"MIDI window: synchronous caption", "Ошибка синхронного проигрывания",
       [] { return std::string(kMidiSyncPlayErrorCaption); }},
      {"MIDI window: no source", "Не удается найти соответствующий исходный файл",
       [] { return std::string(kMidiSourceMissingText); }},
      {"MIDI window: note editor caption", "Редактор Radedeza - Ошибка",
       [] { return std::string(kNoteEditorOpenErrorCaption); }},
      {"MIDI window: too short", "MIDI-файл слишком короткий", [] { return std::string(kMidiTooShortText); }},
      {"GS window: save caption", "Ошибка записи файла GS", [] { return std::string(kGSWriteErrorCaption); }},
      {"GS window: length and step", "Длина: 10 с   Временной шаг: 10 мс",
       [] { return gspicture::TimeText(1000, 220.5); }},
      {"options: caption", "Опции", [] { return std::string(kOptionsCaption); }},
      {"options: folder browser", "Указать директорию для временных файлов",
       [] { return std::string(kTempDirDialogText); }},
      {"recognition settings: caption", "Параметры распознавания", [] { return std::string(kSettingsCaption); }},
      {"recognition settings: bad value", "Неправильное значение в диалоге",
       [] { return std::string(kBadDialogValueText); }},
      {"MIDI properties: caption", "Notes - свойства",
       [] { return std::string("Notes") + kMidiPropertiesCaptionSuffix; }},
      {"real-time dialog: caption", "Модуль распознавания в реальном времени",
       [] { return std::string(kRealTimeCaption); }},
      {"real-time dialog: caption of its boxes", "Распознавание в реальном времени",
       [] { return std::string(kRealTimeBoxCaption); }},
      {"real-time dialog: nothing recognised",
       "Ни одной ноты не распознано. Проверьте уровень сигнала и порог шума или выберите другой алгоритм.",
       [] { return std::string(kNoNotesRecognisedText); }},
      {"recording dialog: caption", "Запись звука", [] { return std::string(kWaveRecCaption); }},
  };
  // The real-time algorithm names by index 0 to 3; each lambda captures its own i by value, so
  // each entry reads its own name.
  const char* const algorithms[4] = {"Полифонический - Сенсоры", "Одноголосье - Корреляторы", "Одноголосье - Сенсоры",
                                     "Детектирование ударов"};
  for (int i = 0; i < 4; ++i)
    t.push_back({"real-time algorithm " + std::to_string(i), algorithms[i], [i] { return std::string(kRealTimeAlgorithmNames[i]); }});
  // Fifteen key signatures from seven flats to seven sharps. The label runs from i - 7: index 0 is
  // "key signature -7", index 7 is "key signature 0" for C/Am and index 14 is "key signature 7",
  // since to_string writes no plus sign.
  const char* const keys[15] = {"7 бемолей (Cb/Abm)", "6 бемолей (Gb/Ebm)", "5 бемолей (Db/Bm)", "4 бемоля (Ab/Fm)",
                                "3 бемоля (Eb/Cm)",   "2 бемоля (B/Gm)",    "1 бемоль (F/Dm)",   "C/Am",
                                "1 диез  (G/Em)",     "2 диеза  (D/Hm)",    "3 диеза  (A/F#m)",  "4 диеза  (E/C#m)",
                                "5 диезов  (H/G#m)",  "6 диезов  (F#/D#m)", "7 диезов  (C#/A#m)"};
  for (int i = 0; i < 15; ++i)
    t.push_back({"key signature " + std::to_string(i - 7), keys[i], [i] { return std::string(kMidiKeyItems[i]); }});
  // All 128 instrument names against the literals of the included table, which must hold at least
  // 128 entries.
  for (int i = 0; i < 128; ++i)
    t.push_back({"instrument " + std::to_string(i), kInstrumentLiterals[i], [i] { return std::string(kInstrumentNames[i]); }});
  return t;
}

// Texts read from the running main window, so each of these entries starts the shell.
TTable MainWindowTexts() {
  // Whole menus are compared as one joined string, so adding, dropping, renaming or reordering any
  // entry fails that menu's entry. The four menu-bar entries share one label and are told apart by
  // their literal.
  TTable t = {
      {"main window: caption", "RO-ZARU Pro", [] { return S(Shell().windowTitle()); }},
      {"main window: file menu",
       "Открыть... | Сохранить | Сохранить как... | Закрыть | Записать звук | В реальном времени | Открыть вновь | Выход",
       [] { return Entries(Shell().FileMenu); }},
      {"main window: options menu",
       "Параметры распознавания | Показать Эквалайзер | Основные опции | Показать микшер",
       [] { return Entries(Shell().OptionsMenu); }},
      {"main window: window menu", "Расположить | Каскадом | Плиткой | Расположить иконки | Свернуть все",
       [] { return Entries(Shell().WindowMenu); }},
      {"main window: help menu", "О программе | Содержание помощи | Возможности | Быстрый старт | Интернет сайт",
       [] { return Entries(Shell().HelpMenu); }},
      {"main window: pop-up menu", "Открыть... | Содержание помощи | Быстрый старт",
       [] { return Entries(Shell().PopupMenu1); }},
      {"main window: menu bar", "&Файл", [] { return S(Shell().FileMenu->title()); }},
      {"main window: menu bar", "&Опции", [] { return S(Shell().OptionsMenu->title()); }},
      {"main window: menu bar", "&Окна", [] { return S(Shell().WindowMenu->title()); }},
      {"main window: menu bar", "&Помощь", [] { return S(Shell().HelpMenu->title()); }},
      {"file menu: hint", "Операции связанные с файлами", [] { return S(Shell().FileMenu->toolTip()); }},
      {"window menu: hint", "Команды расположения окон, такие как Плиткой или Каскадом",
       [] { return S(Shell().WindowMenu->toolTip()); }},
      {"help menu: hint", "Содержание помощи", [] { return S(Shell().HelpMenu->toolTip()); }},
      {"doOpenFile: hint", "Открыть аудио-файл, MIDI-файл или файл нотного редактора",
       [] { return S(Shell().doOpenFile->statusTip()); }},
      {"doSave: hint", "Сохранить файл", [] { return S(Shell().doSave->statusTip()); }},
      {"doSaveAs: hint", "Сохранить файл под другим именем", [] { return S(Shell().doSaveAs->statusTip()); }},
      {"doCloseFile: hint", "Закрыть текущий файл", [] { return S(Shell().doCloseFile->statusTip()); }},
      {"doRecordWave: hint", "Записать звук", [] { return S(Shell().doRecordWave->statusTip()); }},
      {"doStartRealtime: hint", "Запустить распознавание в реальном времени.",
       [] { return S(Shell().doStartRealtime->statusTip()); }},
      {"doExit: hint", "Выйти из RO-ZARU Pro", [] { return S(Shell().doExit->statusTip()); }},
      {"doRecognitionSettings: hint", "Настроить параметры распознавания",
       [] { return S(Shell().doRecognitionSettings->statusTip()); }},
      {"doShowEqualizer: hint", "Показать Эквалайзер", [] { return S(Shell().doShowEqualizer->statusTip()); }},
      {"doGeneralOptions: hint", "Настроить основные опции", [] { return S(Shell().doGeneralOptions->statusTip()); }},
      {"doCustomArrange: hint", "Расположить все окна", [] { return S(Shell().doCustomArrange->statusTip()); }},
      {"doHelpShow: hint", "Показать содержание помощи", [] { return S(Shell().doHelpShow->statusTip()); }},
      {"doHelpQuickstart: hint", "Показать страницу быстрого старта",
       [] { return S(Shell().doHelpQuickstart->statusTip()); }},
      {"status bar: equalizer picture", "Показать Эквалайзер", [] { return S(Shell().SmallEQImage->toolTip()); }},
      {"source-file dialog: title", "Открыть исходный файл", [] { return Shell().WavOpenDialog.Title; }},
  };
  // The window menu's hints need only appear somewhere in the menu's inventory, which gathers each
  // entry's status tip.
  AddShown(t, "window menu", [] { return Shell().WindowMenu; },
           {{"Каскадом", "Расположить окна с перекрыванием"},
            {"Плиткой", "Расположить окна без перекрывания"},
            {"Расположить иконки", "Расположить иконки окон по нижнему краю окна"},
            {"Свернуть все", "Свернуть все окна"}});
  // The shell is started before the about box is fetched, so the box exists when it is read.
  AddShown(t, "about box", [] { Shell(); return static_cast<QObject*>(AboutBox()); },
           {{"caption", "О программе"},
            {"product", "RO-ZARU Pro"},
            {"support heading", "Поддержка:"},
            {"mail heading", "Почта:"},
            {"web heading", "Веб-страница:"},
            {"authors", "Авторы: команда RO-ZARU"},
            {"close area", "Закрыть"}});
  t.push_back({"about box: version", "Version 4.0 Build 560", [] { return S(TAboutBox(nullptr, "4.0.0.560").VerLabel->text()); }});
  // A new progress form parented to the main window, which owns it, is made each time the lambda
  // runs.
  AddShown(t, "progress dialog", [] { return static_cast<QObject*>(new TiLongOperationForm(&Shell())); },
           {{"caption", "Обработка ...."}});
  return t;
}

TTable OptionsDialogTexts() {
  TTable t;
  // In "Параметры && Эквалайзер" the doubled ampersand is how Qt shows a single one, and the
  // literal matches the text as stored, doubled. Group titles keep their spaces.
  AddShown(t, "general options", [] { Shell(); return static_cast<QObject*>(OptionsForm()); },
           {{"caption", "Опции"},
            {"OKBtn", "ОК"},
            {"DefaultBtn", "По умолчанию"},
            {"HelpBtn", "Помощь"},
            {"CancelBtn", "Отменить"},
            {"page 0", "Основные"},
            {"page 1", "Обработка"},
            {"page 2", "Устройства"},
            {"CBoxAskWave", "Сохранять Wave"},
            {"CBoxAskGS", "Сохранять GS"},
            {"CBoxAskCloseWave", "Закрыть предыдущий файл"},
            {"CBoxAskMIDI", "Сохранять MIDI "},
            {"CBoxAnimation", "Показывать анимацию"},
            {"CBoxBigIcons", "Крупные иконки"},
            {"CBoxIntSave", "Опции"},
            {"CBoxRecSave", "Параметры && Эквалайзер"},
            {"CBoxMakeGS", "Создавать GS-файлы"},
            {"CBoxMakeGSOnly", "Не создавать MIDI-файлы"},
            {"CBoxRecToTemp", "Запись во временные файлы"},
            {"CBoxCDToTemp", "Считывать CD во временные файлы"},
            {"CBoxCompressedToTemp", "Развертывать сжатые файлы во временные"},
            {"EditTempDir label", "Директория для временных файлов :"},
            {"RemoveTempFilesBtn", "Стереть"},
            {"wave-in group", " Устройство ввода аудио "},
            {"wave-out group", " Устройство вывода аудио "},
            {"MIDI-out group", " Устройство вывода MIDI "},
            {"confirmations group", " Подтверждения"},
            {"interface group", " Интерфейс "},
            {"autosave group", " Автосохранение "},
            {"audio group", " При обработке аудио "},
            {"temporary files group", "Временные файлы"}});
  // The language choices in combo order, each as its own language writes it.
  t.push_back({"general options: languages, each named in itself", "Как в системе | Русский | English", [] {
                 Shell();
                 return Items(OptionsForm()->ComboLanguage);
               }});
  // The default devices' names go through ShownMapperName and must come out unchanged.
  t.push_back({"general options: default audio device", "Wave Mapper", [] { return ShownMapperName("Wave Mapper"); }});
  t.push_back({"general options: default MIDI device", "MIDI Mapper", [] { return ShownMapperName("MIDI Mapper"); }});
  return t;
}

TTable SettingsDialogTexts() {
  TTable t;
  // The settings form is fetched only after the shell has started.
  AddShown(t, "recognition settings",
           [] {
             Shell();
             return static_cast<QObject*>(SettingsForm());
           },
           {{"caption", "Параметры распознавания"},
            {"OKBtn", "ОК"},
            {"DefaultBtn", "По умолчанию"},
            {"HelpBtn", "Помощь"},
            {"CancelBtn", "Отменить"},
            {"page 0", "Звук->Тон"},
            {"page 1", "Тон->MIDI"},
            {"page 2", "Опции MIDI"},
            {"SPitchMethod group", "Определение тона"},
            {"SPitchMethod item 0", "Улучшенные Сенсоры"},
            {"SPitchMethod item 1", "Корреляторы (одноголосье)"},
            {"SPitchMethod item 2", "Сенсоры (ZUZI 2.5)"},
            {"SPitchMethod item 3", "БПФ (ZUZI 2.3)"},
            {"SPitchMethod item 4", "Нейросеть (basic-pitch)"},
            {"SNetOnset label", "Порог начала ноты"},
            {"SNetOnset hint", "Чем выше порог, тем увереннее должно быть начало ноты"},
            {"SNetFrame label", "Порог звучания ноты"},
            {"SNetFrame hint", "Нота звучит, пока её уровень не ниже порога"},
            {"SNetMinNote label", "Кратчайшая нота, кадров"},
            {"SNetMinNote hint", "Кадр - 11,6 мс; ноты не длиннее будут отброшены"},
            {"SNetNotes label", "Ноты"},
            {"SNetNotes item 0", "улучшенные"},
            {"SNetNotes item 1", "как basic-pitch"},
            {"SNetNotes hint", "Улучшенные: без ложных гармоник и с точными концами; как basic-pitch: как их делает сам пакет"},
            {"SFindBeats", "Найти такт и темп"},
            {"SNetBends caption", "Изгибы высоты"},
            {"SNetBends hint", "Вибрато, глиссандо и подтяжки нот пишутся в MIDI как изменения высоты тона"},
            {"STimeTick label", "Временной шаг, мс"},
            {"STimeTick hint", "Точность определения времени нот."},
            {"method parameters group", " Параметры выбранного метода "},
            {"SAdvSensATune", "Автоподстройка"},
            {"SAdvSensHarm", "Фильтр гармоник"},
            {"SAdvSensMono", "Одноголосный режим"},
            {"SAdvSensBass label", "Временной сдвиг басов (назад)"},
            {"SFFTBass label", "Временной сдвиг басов (вперед)"},
            {"note search group", "Способ поиска нот"},
            {"SRBPeak / BoxPeak", "Пиковый"},
            {"SRBLocal", "Локальный (ZUZI 2.3)"},
            {"BoxLocal", "Локальный"},
            {"LabelPeak, LabelLocal", "Полифония"},
            {"SPeakVoice hint", "Количество нот начинающихся одновременно"},
            {"SMinDuration label", "Минимальная длина ноты, мс"},
            {"SMinDuration hint", "Более короткие ноты будут отброшены"},
            {"SSingleTrack", "Разделять треки по громкости"},
            {"SMusicPatch label", "Инструмент"},
            {"SMusicPatch hint", "Каким инструментом исполнять ноты"},
            {"key group", "Тональность"},
            {"SMidiMajor", "Мажор"},
            {"SMidiMinor", "Минор"},
            {"meter group", "Размер"},
            {"meter label", "Размер  ="},
            {"tempo group", "Темп"},
            {"tempo label", "Четвертей в минуту"}});
  // The meter denominator choices in order.
  t.push_back({"recognition settings: SMidiMeterD items", "1 | 2 | 4 | 8 | 16",
               [] { Shell(); return Items(SettingsForm()->SMidiMeterD); }});
  // Pins the number of instrument choices and the first item's text; the other items are not
  // compared here.
  t.push_back({"recognition settings: SMusicPatch items", "128 items, the first \"0 Акустический рояль\"", [] {
                 Shell();
                 QComboBox* c = SettingsForm()->SMusicPatch;
                 return std::to_string(c->count()) + " items, the first \"" + S(c->itemText(0)) + "\"";
               }});
  // Every entry runs find, so each of these nine entries makes its own property form, parented to
  // the main window.
  AddShown(t, "MIDI properties", [] { return static_cast<QObject*>(new TMidiPropertyForm(&Shell())); },
           {{"copyright group", "Строка копирайта"},
            {"key group", "Тональность"},
            {"SMidiMajor", "Мажор"},
            {"SMidiMinor", "Минор"},
            {"meter group", "Размер"},
            {"meter label", "Размер  ="},
            {"tempo group", "Темп"},
            {"tempo label", "Четвертей в минуту"},
            {"key item 7", "C/Am"}});
  return t;
}

TTable RecordingDialogTexts() {
  TTable t;
  // The real-time form comes from its plugin once the shell is up; hints and button texts are both
  // looked for in the same inventory.
  AddShown(t, "real-time dialog", [] { Shell(); return static_cast<QObject*>(GetRealTimePlugin()->Form()); },
           {{"caption", "Модуль распознавания в реальном времени"},
            {"RecordBtn hint", "Начать запись MIDI"},
            {"AutoRecordBtn hint", "Авто-запись"},
            {"StopBtn hint", "Остановить запись"},
            {"BitBtnOptions hint", "Выбор устройства"},
            {"BitBtnEqualizer hint", "Показать Эквалайзер"},
            {"MixerBtn hint", "Установки микшера"},
            {"RecordBtn", "Запись"},
            {"AutoRecordBtn", "Авто"},
            {"StopBtn", "Стоп"},
            {"BitBtnOptions", "Устр."},
            {"BitBtnEqualizer", "Экв."},
            {"MixerBtn", "Микшер"},
            {"CheckBoxWaveIn", "Распознавать"},
            {"CheckBoxMidiOut", "Играть ноты"},
            {"GroupBox2", "Записанные данные"},
            {"Label10", "Время :"},
            {"LabelAlgorithm", "Алгоритм:"},
            {"algorithm 0", "Полифонический - Сенсоры"},
            {"algorithm 1", "Одноголосье - Корреляторы"},
            {"algorithm 2", "Одноголосье - Сенсоры"},
            {"algorithm 3", "Детектирование ударов"},
            {"GBPanel1", "Полифония"},
            {"GBPanel2", "Фильтр гармоник"},
            {"GBPanel0 hint", "Нет контролей"},
            {"GBPanel3", "Мин. атака"},
            {"GroupBox1: Label9", "Порог шума"},
            {"GroupBox1: Label8", "Уровень:"},
            {"LeftPBar hint", "Индикатор уровня"},
            {"scale", "дБ"},
            {"DoneBtn", "Готово"},
            {"DoneBtn hint", "Открыть результат в окне MIDI"},
            {"CancelBtn", "Отменить"},
            {"CancelBtn hint", "Отменить запись"},
            {"HelpBtn", "Помощь"}});
  // The same for the recording form, whose status and level controls carry hints checked alongside
  // their labels.
  AddShown(t, "recording dialog", [] { Shell(); return static_cast<QObject*>(GetWaveRecPlugin()->Form()); },
           {{"caption", "Запись звука"},
            {"PrepareBtn hint", "Подготовка диска к немедленной записи"},
            {"RecordBtn hint", "Начать запись"},
            {"PauseBtn hint", "Пауза"},
            {"StopBtn hint", "Стоп"},
            {"MixerBtn hint", "Установки микшера"},
            {"PrepareBtn", "Подг."},
            {"RecordBtn", "Запись"},
            {"MixerBtn", "Микшер"},
            {"LabelSamplesPerSec", "Отсчетов в секунду :"},
            {"SamplesPerSecCombo hint", "Количество отсчетов в секунду"},
            {"BPSGroupBox", "Разрешение, бит"},
            {"ChannelsGroupBox", "Каналы"},
            {"StereoRB", "Стерео"},
            {"MonoRB", "Моно"},
            {"GroupBox2", "Записанные данные"},
            {"time label", "Время :"},
            {"samples label", "Отсчетов :"},
            {"bytes label", "Байт :"},
            {"LeftPBar hint", "Левый индикатор уровня"},
            {"RightPBar hint", "Правый индикатор уровня"},
            {"scale", "дБ"},
            {"MeterCBox", "Уровень"},
            {"MeterCBox hint", "Включение/выключение индикатора."},
            {"DoneBtn", "Готово"},
            {"DoneBtn hint", "Продолжить работу с записанным звуком"},
            {"CancelBtn", "Отменить"},
            {"CancelBtn hint", "Отменить запись"},
            {"HelpBtn", "Помощь"}});
  // The filter is a description and a pattern joined by a bar, compared as one string.
  t.push_back({"recording dialog: save filter", "Аудио-файлы PCM|*.wav",
               [] { Shell(); return GetWaveRecPlugin()->Form()->SaveDialog.Filter; }});
  // The equalizer form, also from its plugin once the shell has started.
  AddShown(t, "equalizer", [] { Shell(); return static_cast<QObject*>(GetEqualizerPlugin()->Form()); },
           {{"caption", "Эквалайзер"},
            {"Label2", "Нота :"},
            {"NoteHzLbl", "Гц"},
            {"Ontop", "Поверх всех окон"},
            {"AllToMax", "На максимум"},
            {"AllToZero", "Обнулить"},
            {"AllToHalf", "На середину"},
            {"Help", "Помощь"},
            {"HideBtn", "Готово"}});
  return t;
}

TTable DocumentWindowTexts() {
  TTable t;
  // The first of these entries to run opens the tone file, so it also records the hints checked
  // below.
  AddShown(t, "audio window", [] { return static_cast<QObject*>(AudioWindow()); },
           {{"PlayAllButton hint", "Проиграть все"},
            {"PlayButton hint", "Проиграть выделенный фрагмент"},
            {"PauseButton hint", "Пауза"},
            {"StopButton hint", "Стоп"},
            {"GoBtn hint", "Создать MIDI-file"},
            {"SelStartBtn hint", "Выделить с начала"},
            {"BegPosSpin hint", "Установить начало выделения"},
            {"LengthLabel hint", "Длина выделенного фрагмента - нажмите чтобы выделить целиком"},
            {"EndPosSpin hint", "Установить конец выделения"},
            {"SelEndBtn hint", "Выделить до конца"},
            {"PaintBox1 hint", "Выделить фрагмент можно с помощью левой кнопки мыши"},
            {"menu", "&Распознать"},
            {"doTranscribe", "Запуск!"},
            {"doTranscribe hint", "Создать MIDI-файл"}});
  // Both hints must have been shown while the file opened; each entry copies its hint into the
  // lambda.
  for (const char* hint : {"Файл открывается ...", "Подготовка изображения ..."})
    t.push_back({"audio window: status line while opening", hint, [text = std::string(hint)] { return HintWhileOpening(text); }});
  // The save dialog's title and filter are read from the open audio window's dialog object, not
  // from a shown dialog.
  t.push_back({"audio window: save dialog title", "Сохранить Аудио-файл (16 bit mono 22050Hz)",
               [] { return AudioWindow()->SaveDlg.Title; }});
  t.push_back({"audio window: save dialog filter", "Аудио-файлы (*.wav)|*.wav|All Files (*.*)|*.*",
               [] { return AudioWindow()->SaveDlg.Filter; }});
  // The MIDI window built from the one-note document; its button hints and edit menu title are
  // looked for in its inventory.
  AddShown(t, "MIDI window", [] { return static_cast<QObject*>(MidiWindow()); },
           {{"PlayButton hint", "Проиграть"},
            {"PauseButton hint", "Пауза"},
            {"StopButton hint", "Стоп"},
            {"SyncPlayBtn hint", "Синхронное проигрывание"},
            {"EditButton hint", "Открыть нотный редактор"},
            {"PropertyButton hint", "Изменить свойства MIDI-файла"},
            {"Edit1", "&Редактировать"}});
  // Save title and filter of the MIDI window's dialog, the filter offering MIDI, MusicXML and all
  // files.
  t.push_back({"MIDI window: save dialog title", "Сохранение MIDI файлов", [] { return MidiWindow()->SaveDlg.Title; }});
  t.push_back({"MIDI window: save dialog filter",
               "Midi файлы (*.mid)|*.mid|Ноты MusicXML (*.musicxml *.mxl)|*.musicxml;*.mxl|Все файлы (*.*)|*.*",
               [] { return MidiWindow()->SaveDlg.Filter; }});
  // The GS window over the empty guess; its view hint, menus and grid action are looked for
  // together.
  AddShown(t, "GS window", [] { return static_cast<QObject*>(GsWindow()); },
           {{"GSView hint", "Двойной щелчок запускает обработку"},
            {"GoBtn hint", "Создать MIDI-файл"},
            {"Transcribe1", "Распознать"},
            {"doTranscribe", "Запуск!"},
            {"ViewMenu", "Вид"},
            {"doShowGrid", "Такты и доли"},
            {"doShowGrid hint", "Показать линии тактов и долей"}});
  // Save title and filter of the GS window's dialog.
  t.push_back({"GS window: save dialog title", "Сохранение GS файлов", [] { return GsWindow()->SaveDlg.Title; }});
  t.push_back({"GS window: save dialog filter", "GS файлы (*.gs)|*.gs|Все файлы (*.*)|*.*",
               [] { return GsWindow()->SaveDlg.Filter; }});
  return t;
}

TTable NoteEditorTexts() {
  // Constants of the note editor, plus the save dialog's title and filter, which open the editor
  // window.
  TTable t = {
      {"note editor: save caption", "Ошибка записи файла Редактор Radedeza", [] { return std::string(kNoteEditorWriteErrorCaption); }},
      {"note editor: MIDI window caption", "Ошибка окна MIDI", [] { return std::string(kNoteEditorMidiErrorCaption); }},
      {"note editor: play caption", "Ошибка проигрывания MIDI", [] { return std::string(kNoteEditorPlayErrorCaption); }},
      {"note editor: colour scheme 0", "Морские волны", [] { return std::string(kNEScheme0Name); }},
      {"note editor: colour scheme 1", "География", [] { return std::string(kNEScheme1Name); }},
      {"note editor: save dialog title", "Сохранить файлы Редактор Radedeza", [] { return NoteEditorWindow()->SaveDlg.Title; }},
      {"note editor: save dialog filter",
       "Редактор Radedeza файлы (*.wne)|*.wne|MIDI-файлы (*.mid)|*.mid;*.midi|Ноты MusicXML (*.musicxml *.mxl)|"
       "*.musicxml;*.mxl|Все файлы (*.*)|*.*",
       [] { return NoteEditorWindow()->SaveDlg.Filter; }},
  };
  // The status line's sections while no note is under the mouse, and the first one for a muted note.
  const char* const empty[8] = {"", "Время: ", "Нота: ", "Громк: ", "Длит: ", "Канал: ", "Трек: ", "Инструмент: "};
  // Section texts compared directly, not through the inventory, so section 0's empty text is
  // checked as empty rather than skipped.
  for (int i = 0; i < 8; ++i)
    t.push_back({"status line: section " + std::to_string(i), empty[i],
                 [i] { return S(NoteEditorWindow()->StatusLine->Section(i)->text); }});
  // A default note with every flag cleared; the literal pins that such a note is reported as muted
  // in the first section the status routine returns.
  t.push_back({"status line: a muted note", "Заглушена", [] {
                 TNote note;
                 note.flags.store(0);
                 return noteview::NoteStatusTexts(0, 22050, 24, note, kInstrumentNames)[0];
               }});
  // The editor's buttons, menus and actions; the several "menu" entries are told apart by their
  // literal.
  AddShown(t, "note editor", [] { return static_cast<QObject*>(NoteEditorWindow()); },
           {{"ZoomInBtn", "Увеличить"},
            {"ZoomOutBtn", "Уменьшить"},
            {"CheckBox1", "Создавать Ноты"},
            {"CheckBox2", "Склеивать"},
            {"menu", "&Редактировать"},
            {"menu", "Проиграть"},
            {"menu", "Режим"},
            {"menu", "Операции"},
            {"doUndo", "Отменить"},
            {"doUndo hint", "Отменить последнее действие"},
            {"doEditNote", "Редактировать ноту"},
            {"doDeleteNote", "Стереть ноту"},
            {"doMuteNote", "Заглушить(Вернуть) ноту"},
            {"doEditMode", "Редактирование"},
            {"doEditMode hint", "Включить режим редактирования"},
            {"doDeleteMode", "Стереть"},
            {"doDeleteMode hint", "Включить режим стирания"},
            {"doPlayMode", "Режим проигрывания"},
            {"doNewNoteMode", "Создавать &ноты"},
            {"doNewNoteMode hint", "Включить/выключить создание нот"},
            {"doGlueMode", "Склеивать ноты"},
            {"doGlueMode hint", "Включить/выключить склеивание нот"},
            {"doEditNAttr", "Параметры новой ноты"},
            {"doEditNAttr hint", "Редактировать параметры новой ноты"},
            {"doEditColors", "Настройка цвета"},
            {"doEditColors hint", "Настроить цветовую схему нотного редактора"},
            {"doGenerateMIDI", "Создать MIDI-файл"},
            {"doGenerateMIDI hint", "Создать MIDI-файл из текущего содержимого редактора"},
            {"doMIDIProperties", "Свойства MIDI-файла"},
            {"doZoomIn hint", "Увеличить масштаб нотного редактора"},
            {"doZoomOut hint", "Уменьшить масштаб нотного редактора"},
            {"doPlayScreen", "Проиграть экран"},
            {"doPlayScreen hint", "Проиграть все видимые ноты"},
            {"doPlayScreenSlowly", "Проиграть замеделенно"},
            {"doPlayScreenSlowly hint", "Проиграть все видимые ноты в замедленном темпе"},
            {"doSyncPlay", "Проиграть экран синхронно"},
            {"doSyncPlay hint", "Проиграть одновременно с исходным звуком"},
            {"doPlayAll", "Проиграть Все"},
            {"doPlayAll hint", "Проиграть всю композицию"},
            {"doRedo", "Повторить"},
            {"doRedo hint", "Повторить отменённое действие"},
            {"doCut", "Вырезать"},
            {"doCut hint", "Вырезать выделенные ноты"},
            {"doCopy", "Копировать"},
            {"doCopy hint", "Копировать выделенные ноты"},
            {"doPaste", "Вставить"},
            {"doPaste hint", "Вставить ноты у курсора проигрывания"},
            {"doDuplicate", "Дублировать"},
            {"doDuplicate hint", "Копия выделенных нот следом за ними, на целое число тактов или шагов сетки позже"},
            {"doSelectAll", "Выделить все"},
            {"doSelectAll hint", "Выделить все ноты"},
            {"doSelectNone", "Снять выделение"},
            {"menu", "Сдвинуть"},
            {"doMoveLeft", "Раньше на шаг"},
            {"doMoveLeft hint", "Сдвинуть выделенные ноты раньше на шаг сетки"},
            {"doMoveRight", "Позже на шаг"},
            {"doMoveRight hint", "Сдвинуть выделенные ноты позже на шаг сетки"},
            {"doMoveUp", "Выше на полутон"},
            {"doMoveUp hint", "Сдвинуть выделенные ноты выше на полутон"},
            {"doMoveDown", "Ниже на полутон"},
            {"doMoveDown hint", "Сдвинуть выделенные ноты ниже на полутон"},
            {"doOctaveUp", "Выше на октаву"},
            {"doOctaveUp hint", "Сдвинуть выделенные ноты выше на октаву"},
            {"doOctaveDown", "Ниже на октаву"},
            {"doOctaveDown hint", "Сдвинуть выделенные ноты ниже на октаву"},
            {"doStretch", "Растянуть по времени..."},
            {"doStretch hint", "Растянуть выделенные ноты по времени"},
            {"doQuantize", "Квантовать..."},
            {"doQuantize hint", "Выровнять по сетке выделенные ноты или все ноты"},
            {"menu", "Вид"},
            {"doShowGrid", "Такты и доли"},
            {"doShowGrid hint", "Показать линии тактов и долей"},
            {"doTempoMeter", "Темп и размер..."},
            {"doTempoMeter hint", "Задать темп, размер и первую сильную долю"},
            {"doTapTempo", "Отстучать темп"},
            {"doTapTempo hint", "Во время проигрывания нажимайте на каждую долю, начиная с сильной"},
            {"SnapBtn", "Привязка"},
            {"SnapBtn hint", "Привязывать перетаскиваемые ноты к сетке (Ctrl при перетаскивании отключает)"},
            {"GridBox hint", "Шаг сетки"},
            {"GridBox triplets", "1/8 триоли"}});
  // The grid dialogs are reached through functions returning references; their addresses are
  // inventoried once the shell is up.
  AddShown(t, "quantize", [] { Shell(); return static_cast<QObject*>(&NEQuantizeForm()); },
           {{"caption", "Квантование"},
            {"grid", "Сетка"},
            {"strength", "Сила, %"},
            {"swing", "Свинг, %"},
            {"starts", "Только начала нот"},
            {"ends", "Начала и концы нот"}});
  AddShown(t, "tempo and time signature", [] { Shell(); return static_cast<QObject*>(&NETempoForm()); },
           {{"caption", "Темп и размер"},
            {"tempo", "Темп (четвертей в минуту)"},
            {"time signature", "Размер"},
            {"downbeat", "Первая сильная доля, с"}});
  // The constant is compared with its %1 placeholder unfilled.
  t.push_back({"status line: several notes selected", "Выделено нот: %1", [] { return std::string(kSelectedNotesText); }});
  AddShown(t, "selection attributes", [] { Shell(); return static_cast<QObject*>(&NESelectionAttributesForm()); },
           {{"caption", "Параметры выделенных нот"}, {"velocity percentage", "Громкость, %"}});
  AddShown(t, "stretch", [] { Shell(); return static_cast<QObject*>(&NEStretchForm()); },
           {{"caption", "Растянуть выделенные ноты"}, {"percentage", "Длительность, %"}});
  AddShown(t, "default note attributes", [] { Shell(); return static_cast<QObject*>(&NEDefNoteAttributesForm()); },
           {{"caption", "Параметры ноты по умолчанию"},
            {"velocity", "Громк"},
            {"duration", "Длит, с"},
            {"channel", "Канал"},
            {"track", "Трек"},
            {"instrument", "Инструмент"},
            {"OKBtn", "ОК"},
            {"CancelBtn", "Отменить"},
            {"HelpBtn", "Помощь"},
            {"instrument 127", "127 Ружейный выстрел"}});
  AddShown(t, "note attributes", [] { Shell(); return static_cast<QObject*>(&NENoteAttributesForm()); },
           {{"caption", "Параметры ноты"}, {"time", "Время, с"}, {"key", "Нота"}});
  // Seven colour rows in spectrum mode and eight in MIDI-only mode, each looked for among the
  // texts of the dialog in that mode.
  const char* const spectrumRows[7] = {"Фон", "Средняя точка спектра", "Максимальная точка спектра", "Ноты",
                                       "Выделенные ноты", "Передвигаемые ноты", "Позиция проигрывания"};
  const char* const midiRows[8] = {"Фон", "Ноты", "Заливка нот", "Заглушенные ноты", "Заливка заглушенных нот",
                                   "Выделенные ноты", "Передвигаемые ноты", "Позиция проигрывания"};
  // Each call runs the colour dialog modally in the given mode and returns what it showed; every
  // entry using it opens and closes the dialog once.
  auto colours = [](bool spectrum) {
    return std::make_shared<std::set<std::string>>(WhileShown([spectrum] {
      // The dialog lives on the stack inside open, so it is destroyed as soon as Execute returns
      // after the timer has closed it.
      TNEColors dialog(&Shell());
      dialog.Execute(spectrum);
    }));
  };
  // The caption depends on the mode: true gives the spectrum caption, false adds "- только MIDI".
  t.push_back({"colours: spectrum caption", "Редактор Radedeza - цвета",
               [colours] { return Among(*colours(true), "Редактор Radedeza - цвета"); }});
  t.push_back({"colours: MIDI-only caption", "Редактор Radedeza - цвета - только MIDI",
               [colours] { return Among(*colours(false), "Редактор Radedeza - цвета - только MIDI"); }});
  for (const char* row : spectrumRows)
    t.push_back({std::string("colours: spectrum row"), row, [colours, text = std::string(row)] { return Among(*colours(true), text); }});
  for (const char* row : midiRows)
    t.push_back({std::string("colours: MIDI-only row"), row, [colours, text = std::string(row)] { return Among(*colours(false), text); }});
  // Buttons, labels and scheme names are checked only in spectrum mode; "Контраст " must keep its
  // trailing space.
  for (const char* text : {"Изменить", "Схема", "Применить", "Контраст ", "ОК", "Помощь", "Отменить", "Морские волны", "География"})
    t.push_back({std::string("colours: dialog"), text, [colours, literal = std::string(text)] { return Among(*colours(true), literal); }});
  return t;
}

}  // namespace usertexts

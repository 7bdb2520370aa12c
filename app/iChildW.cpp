/*
 * Shows an audio document as a waveform window: a tool bar of play and selection controls, a paint
 * box with the column overview, the selection tint and a rubber band, and a time ruler beneath.
 * Prepare sizes the seconds fields, fills the overview in a long task and sets prepared_, after
 * which resizes place the marker shapes. A selection change from the fields, the buttons or the
 * rubber band goes into the document's selBegin and selEnd, and ShowSelection redraws from there.
 * Playback uses the window's own player, opened on demand on the sample file, with flags_ tracking
 * playing, paused and whole-file play. WriteTo either saves over the sample file or saves
 * elsewhere and moves the document onto the reloaded copy.
 */
#include "app/iChildW.h"

#include <sys/stat.h>

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QStyle>
#include <QPaintEvent>
#include <QPainter>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <stdexcept>

#include "app/DocumentWindowSupport.h"
#include "app/Ierrors.h"
#include "app/OpenDocument.h"
#include "app/ScoreCommand.h"
#include "app/ToolBarGlyphs.h"
#include "audio/PlayMessages.h"
#include "audio/hwav.h"
#include "controls/ZxSpinEdit.h"
#include "core/hfile.h"
#include "core/wGenData.h"
#include "documents/TGSData.h"
#include "documents/TMidData.h"
#include "documents/TWavData.h"
#include "platform/forms/Application.h"
#include "platform/forms/Guard.h"
#include "recognition/TProcessorPlugin.h"
#include "platform/base/Translation.h"

using platform::Tr;

using namespace waveview;

namespace {

// The window's document must be a TWavData; the static_cast does not check.
TWavData* AudioOf(TMDIChild* window) { return static_cast<TWavData*>(window->Document().Get()); }

// The file the samples are read from (the audio file, or its temporary expansion).
TPtr<hfile> SampleFile(TWavData* document) {
  // An empty pointer for a missing document or missing samples; OpenPlayerFile turns that into
  // kNoAudioFileText.
  if (!document || !document->samples) return TPtr<hfile>();
  return document->samples->File();
}

// One file under two names (links and other spellings included).
bool SameFile(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  // If either name cannot be stat'ed (for example a save target that does not exist yet), only
  // exactly equal strings count as the same file; otherwise device and inode decide.
  if (stat(a.c_str(), &sa) != 0 || stat(b.c_str(), &sb) != 0) return a == b;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// The paint box: the selection picture stretched behind the waveform, the waveform, the rubber band.
class TWavePaintBox final : public QWidget {
public:
  explicit TWavePaintBox(TWaveChild* owner, QWidget* parent) : QWidget(parent), owner_(owner) {
    setToolTip(QString::fromUtf8(Tr("app", "Выделить фрагмент можно с помощью левой кнопки мыши")));
    setMouseTracking(false);
  }

protected:
  // Layers in order: white, the one-row selection picture stretched over the whole box, the
  // waveform, then the band, so the band's exclusive-or shows over everything else.
  void paintEvent(QPaintEvent* event) override {
    forms::Guarded("", [&] {
      QPainter painter(this);
      painter.fillRect(rect(), Qt::white);
      if (!owner_->SelectionImage.isNull()) painter.drawImage(rect(), owner_->SelectionImage);
      owner_->PaintWave(painter, event->rect());
      // The band: every run of inverted columns, exclusive-or'ed with RGB (127, 127, 0).
      const std::vector<bool>& band = owner_->BandColumns();
      painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
      // Each run of set columns becomes one rectangle: with columns 3 to 6 set, one fill at x 3,
      // width 4, full height.
      for (size_t x = 0; x < band.size();) {
        if (!band[x]) {
          ++x;
          continue;
        }
        size_t end = x;
        while (end < band.size() && band[end]) ++end;
        painter.fillRect(QRect(static_cast<int>(x), 0, static_cast<int>(end - x), height()), QColor(127, 127, 0));
        x = end;
      }
    });
  }
  void mousePressEvent(QMouseEvent* e) override {
    // Each mouse handler runs inside forms::Guarded and passes only the x coordinate to the
    // window.
    forms::Guarded("", [&] { owner_->PaintBox1MouseDown(e->button(), e->position().toPoint().x()); });
  }
  void mouseMoveEvent(QMouseEvent* e) override {
    forms::Guarded("", [&] { owner_->PaintBox1MouseMove(e->buttons(), e->position().toPoint().x()); });
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    forms::Guarded("", [&] { owner_->PaintBox1MouseUp(e->button(), e->position().toPoint().x()); });
  }

private:
  TWaveChild* owner_;
};

class TTimeLineBox final : public QWidget {
public:
  // The fixed 27-pixel height gives DrawTimeLine a 9-pixel font (height / 3).
  explicit TTimeLineBox(TWaveChild* owner, QWidget* parent) : QWidget(parent), owner_(owner) { setFixedHeight(27); }

protected:
  void paintEvent(QPaintEvent*) override {
    forms::Guarded("", [&] {
      QPainter painter(this);
      owner_->DrawTimeLine(painter);
    });
  }

private:
  TWaveChild* owner_;
};

// A field in seconds (three decimals) whose entering, leaving and changes the window hears of.
controls::TZxSpinEdit* MakeSecondsField(TWaveChild* owner, QWidget* parent) {
  // The upper limit set here is replaced in Prepare by the time of the audio's last sample.
  auto* field = controls::MakeSpinEdit(parent, controls::vtFloat, 0, 200, 1, 0, 3);
  field->setAlignment(Qt::AlignCenter);
  // Room for the longest time the window shows, 2^31 - 1 samples (97391.548 s), typed or shown whole: at
  // seven characters a time from 1000 s on lost its first digit.
  field->MaxLength = 9;
  const int frame = field->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, field);
  // Wide enough for the widest nine-character time, plus the field's MinHeight, both frame edges
  // and 8 pixels.
  field->setMinimumWidth(field->fontMetrics().horizontalAdvance(QStringLiteral("00000.000")) + field->MinHeight() +
                         2 * frame + 8);
  field->setFocusPolicy(Qt::ClickFocus);  // no tab stop
  // Entering and leaving both rewrite the two fields from the document, so a half-typed value is
  // replaced by the selection it produced.
  field->OnEnter = [owner] { owner->BegEndPosSpinExit(); };
  field->OnExit = [owner] { owner->BegEndPosSpinExit(); };
  field->OnChange = [owner] { owner->BegEndPositionChange(); };
  return field;
}

QToolButton* MakeButton(QWidget* parent, QLayout* layout, const char* text, const char* hint) {
  auto* button = new QToolButton(parent);
  button->setText(QString::fromUtf8(text));
  button->setToolTip(QString::fromUtf8(hint));
  button->setAutoRaise(true);
  layout->addWidget(button);
  return button;
}

// One pixel tall until PlaceShapes gives it the paint box's height; mouse-transparent, so a press
// on a marker still reaches the paint box.
QFrame* MakeShape(QWidget* parent, int width, QColor colour) {
  auto* shape = new QFrame(parent);
  shape->setAutoFillBackground(true);
  QPalette palette = shape->palette();
  palette.setColor(QPalette::Window, colour);
  shape->setPalette(palette);
  shape->setAttribute(Qt::WA_TransparentForMouseEvents);
  shape->resize(width, 1);
  return shape;
}

}  // namespace

// formWindow_ routes the player's messages to Dispatch; rubberBand_ draws and erases its band
// through InvertBand.
TWaveChild::TWaveChild(const TPtr<TWinData>& document)
    : TMDIChild(document),
      formWindow_([this](const platform::Message& m) { Dispatch(m); }),
      overview_(std::make_unique<TOverview>()),
      rubberBand_([this](int x1, int x2) { InvertBand(x1, x2); }) {
  SetHelpContext(10650);
  setMinimumHeight(135);
  SaveDlg.DefaultExt = "wav";
  SaveDlg.FileName = "*.wav";
  SaveDlg.Filter = Tr("app", "Аудио-файлы (*.wav)|*.wav|All Files (*.*)|*.*");
  SaveDlg.Title = Tr("app", "Сохранить Аудио-файл (16 bit mono 22050Hz)");

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* bar = new QHBoxLayout();
  bar->setSpacing(2);
  column->addLayout(bar);
  PlayAllButton = MakeButton(this, bar, Tr("app", "Все"), Tr("app", "Проиграть все"));
  PlayButton = MakeButton(this, bar, Tr("app", "Играть"), Tr("app", "Проиграть выделенный фрагмент"));
  PauseButton = MakeButton(this, bar, Tr("app", "Пауза"), Tr("app", "Пауза"));
  StopButton = MakeButton(this, bar, Tr("app", "Стоп"), Tr("app", "Стоп"));
  GoBtn = MakeButton(this, bar, "MIDI", Tr("app", "Создать MIDI-file"));
  ScoreBtn = MakeButton(this, bar, kScoreCommandText, kScoreCommandHint);
  SelStartBtn = MakeButton(this, bar, "|<", Tr("app", "Выделить с начала"));
  BegPosSpin = MakeSecondsField(this, this);
  BegPosSpin->setToolTip(QString::fromUtf8(Tr("app", "Установить начало выделения")));
  bar->addWidget(BegPosSpin);
  LengthLabel = MakeButton(this, bar, "", Tr("app", "Длина выделенного фрагмента - нажмите чтобы выделить целиком"));
  EndPosSpin = MakeSecondsField(this, this);
  EndPosSpin->setToolTip(QString::fromUtf8(Tr("app", "Установить конец выделения")));
  bar->addWidget(EndPosSpin);
  SelEndBtn = MakeButton(this, bar, ">|", Tr("app", "Выделить до конца"));
  const std::pair<QToolButton*, TToolGlyph> glyphs[] = {
      {PlayAllButton, TToolGlyph::PlayAll}, {PlayButton, TToolGlyph::PlaySelection},
      {PauseButton, TToolGlyph::Pause},     {StopButton, TToolGlyph::Stop},
      {GoBtn, TToolGlyph::Transcribe},      {ScoreBtn, TToolGlyph::Score},
      {SelStartBtn, TToolGlyph::SelectFromStart},
      {SelEndBtn, TToolGlyph::SelectToEnd}};
  for (const auto& [button, glyph] : glyphs) ShowGlyph(button, glyph);
  // The way to a score names itself: a newcomer finds it without hovering over the glyphs.
  ScoreBtn->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  bar->addStretch(1);

  PaintBox1 = new TWavePaintBox(this, this);
  column->addWidget(PaintBox1, 1);
  PlayShape = MakeShape(PaintBox1, 2, QColor(0, 0, 160));
  PlayShape->hide();
  SelBegShape = MakeShape(PaintBox1, 1, Qt::black);
  SelEndShape = MakeShape(PaintBox1, 1, Qt::black);
  TimeLine = new TTimeLineBox(this, this);
  column->addWidget(TimeLine);

  Timer1 = new QTimer(this);
  // Ticks only after Prepare starts the timer; each tick moves the play marker.
  Timer1->setInterval(50);
  QObject::connect(Timer1, &QTimer::timeout, this, [this] { forms::Guarded("", [this] { ShowPlayPos(); }); });

  doTranscribe = new QAction(QString::fromUtf8(Tr("app", "Запуск!")), this);
  doTranscribe->setToolTip(QString::fromUtf8(Tr("app", "Создать MIDI-файл")));
  SetCtrlEnterShortcut(doTranscribe);
  // The shortcut fires only while this window or one of its children has focus, so several audio
  // windows do not compete for Ctrl+Enter.
  doTranscribe->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  addAction(doTranscribe);
  QObject::connect(doTranscribe, &QAction::triggered, this, [this] { doTranscribeExecute(); });
  // The one way to a score, beside the recognition the settings choose.
  doScore = new QAction(QString::fromUtf8(kScoreCommandText.Shown()), this);
  doScore->setObjectName("doScore");
  doScore->setToolTip(QString::fromUtf8(kScoreCommandHint.Shown()));
  doScore->setStatusTip(doScore->toolTip());
  // Both the main Return key and the keypad Enter key start the score.
  doScore->setShortcuts({QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Enter)});
  doScore->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  addAction(doScore);
  QObject::connect(doScore, &QAction::triggered, this, [this] { forms::Guarded("", [this] { doScoreExecute(); }); });
  // The window's own menu bar: "Распознать" with "Запуск!" and the way to a score.
  auto* menuBar = new QMenuBar(this);
  QMenu* recognize = menuBar->addMenu(QString::fromUtf8(Tr("app", "&Распознать")));
  recognize->addAction(doTranscribe);
  recognize->addAction(doScore);
  column->setMenuBar(menuBar);

  // Every tool button's click runs inside forms::Guarded.
  auto guardedClick = [this](QToolButton* button, std::function<void()> handler) {
    QObject::connect(button, &QToolButton::clicked, this, [handler] { forms::Guarded("", handler); });
  };
  guardedClick(PlayAllButton, [this] { PlayAll(); });
  guardedClick(PlayButton, [this] { PlaySelection(false); });
  guardedClick(PauseButton, [this] { Pause(); });
  guardedClick(StopButton, [this] { Stop(); });
  guardedClick(GoBtn, [this] { doTranscribeExecute(); });
  guardedClick(ScoreBtn, [this] { doScoreExecute(); });
  guardedClick(SelStartBtn, [this] { SelStartBtnClick(); });
  guardedClick(SelEndBtn, [this] { SelEndBtnClick(); });
  guardedClick(LengthLabel, [this] { LengthLabelClick(); });

  // The end of playback arrives as WM_PLAY_END at this window's handle, where Dispatch turns it
  // into OnPlaybackEnded.
  player_.ownerWindow = formWindow_.Handle();
  player_.noticeMessage = WM_PLAY_END;
  resize(600, 200);
  UpdateButtons();
  // An unknown device name or a device error throws out of the constructor.
  SetWaveOutDevice(GetGenData()->WaveOutDevice);
}

TWaveChild::~TWaveChild() {
  Timer1->stop();
  player_.Close();
}

// Document() is non-const, hence the const_cast for this const accessor.
TWavData* TWaveChild::Audio() const { return static_cast<TWavData*>(const_cast<TWaveChild*>(this)->Document().Get()); }

void TWaveChild::Dispatch(const platform::Message& message) {
  // Only the end of playback is handled; other messages are ignored.
  if (message.message == WM_PLAY_END) OnPlaybackEnded();
}

void TWaveChild::Prepare() {
  TWavData* audio = Audio();
  samples_ = audio->samples;
  forms::Application().SetHint(Tr("app", "Файл открывается ..."));
  // The progress hints last as long as the preparing does, however it ends.
  struct ClearHint {
    // Clears the status hint on every exit from Prepare, a throw included.
    ~ClearHint() { forms::Application().SetHint(""); }
  } clearHint;
  // Too-short audio is rejected before any field or overview work.
  if (audio->length < kShortestAudio) throw std::runtime_error(kAudioTooShortText);
  // The last selectable time is one sample short of the length: n samples give (n - 1) /
  // kSampleRate seconds.
  const double last = static_cast<double>(audio->length - 1) / kSampleRate;
  {
    // Guarded so that a field clamping its value to the new maximum does not write a clamped
    // selection back through BegEndPositionChange.
    updatingFields_ = true;
    BegPosSpin->SetMaxValue(last);
    EndPosSpin->SetMaxValue(last);
    updatingFields_ = false;
  }
  UpdateSpinEdits(false);
  forms::Application().SetHint(Tr("app", "Подготовка изображения ..."));
  overview_->Reset();
  // The task reads samples_ and fills overview_'s maxima and minima; Reset above clears what a
  // previous Prepare left.
  TWaveOpeningTask task(*overview_, samples_, audio->length);
  // While the worker writes the columns the paint box (repainted under the progress dialog after a save
  // under another name) leaves them alone.
  try {
    // While this is set PaintWave draws nothing, so painting during the task never reads
    // half-written columns.
    overviewBusy_ = true;
    RunLongTask(&task, kOverviewCaption.Shown(), Caption());
    overviewBusy_ = false;
  } catch (...) {
    overviewBusy_ = false;
    // A cancel keeps the columns done so far; the rest stay on the zero line.
    if (!task.IsCancelled()) throw;
  }
  // Set before PlaceShapes; resizeEvent does nothing with the shapes until this is true.
  prepared_ = true;
  PlaceShapes();
  Timer1->start();
  UpdateButtons();
  // One row of kColumns pixels; ShowSelection colours it and the paint box stretches it to its
  // size.
  SelectionImage = QImage(kColumns, 1, QImage::Format_RGB32);
  TimeLine->update();
  ShowSelection(true);
}

void TWaveChild::PlaceShapes() {
  const int height = PaintBox1->height();
  // Only the height changes; each shape keeps its x and width.
  for (QFrame* shape : {PlayShape, SelBegShape, SelEndShape}) shape->setGeometry(shape->x(), 0, shape->width(), height);
}

void TWaveChild::resizeEvent(QResizeEvent* event) {
  TMDIChild::resizeEvent(event);
  if (!prepared_) return;
  PlaceShapes();
  ShowSelection(false);
}

int TWaveChild::SampleToX(int64_t sample) const {
  TWavData* audio = Audio();
  // Without a document the length passed is 0.
  return waveview::SampleToX(sample, PaintBox1->width(), audio ? audio->length : 0);
}

void TWaveChild::PaintWave(QPainter& painter, const QRect& clip) {
  if (overviewBusy_) return;
  const int w = PaintBox1->width();
  const int h = PaintBox1->height();
  // Only the columns under the clip rectangle are drawn.
  const auto [c0, c1] = ColumnsInClip(clip.x(), clip.x() + clip.width(), w);
  painter.setPen(QColor(128, 128, 255));
  QPoint at(ColumnX(c0, w), h / 2);
  for (int c = c0; c < c1; ++c) {
    const int x = ColumnX(c, w);
    const QPoint top(x, LevelY(overview_->maxima[c], h));
    const QPoint bottom(x, LevelY(overview_->minima[c], h));
    // Each column's line starts at the previous column's bottom, so the trace runs on without
    // gaps; the first starts at the zero line.
    painter.drawLine(at, top);
    painter.drawLine(top, bottom);
    at = bottom;
  }
  painter.setPen(Qt::black);
  // The black zero line is drawn over the waveform across the same columns.
  painter.drawLine(ColumnX(c0, w), h / 2, ColumnX(c1, w), h / 2);
}

void TWaveChild::DrawTimeLine(QPainter& painter) {
  const int w = TimeLine->width();
  const int h = TimeLine->height();
  painter.fillRect(0, 0, w, h, palette().color(QPalette::Button));
  TWavData* audio = Audio();
  if (!audio) return;
  QFont font = painter.font();
  // A third of the height, at least one pixel, so a collapsed ruler still has a valid font size.
  font.setPixelSize(std::max(1, h / 3));
  painter.setFont(font);
  painter.setPen(palette().color(QPalette::WindowText));
  const QFontMetrics metrics(font);
  const auto ticks = RulerTicks(0, static_cast<double>(audio->length) / kSampleRate, w, h,
                                [&](const std::string& text) { return metrics.horizontalAdvance(QString::fromStdString(text)); });
  for (const TRulerTick& tick : ticks) {
    painter.drawLine(tick.x, 0, tick.x, tick.length);
    // Labels sit under the 9-pixel band that the ticks start in, with their baseline one ascent
    // below it.
    if (tick.labelled) painter.drawText(tick.labelX, 9 + metrics.ascent(), QString::fromStdString(tick.label));
  }
}

void TWaveChild::ShowSelection(bool repaint) {
  TWavData* audio = Audio();
  // Reads the document directly, so it shows any selection change however it was made.
  LengthLabel->setText(QString::fromStdString(SelectionLengthText(audio->selBegin, audio->selEnd)));
  SelBegShape->move(SampleToX(audio->selBegin), 0);
  SelEndShape->move(SampleToX(audio->selEnd), 0);
  if (!SelectionImage.isNull()) {
    const QRgb plain = qRgb(255, 255, 240);
    const QRgb selected = qRgb(226, 230, 233);
    // Columns from up to, but not including, to get the selected tint; all others the plain one.
    const auto [from, to] = SelectionPictureSpan(audio->selBegin, audio->selEnd, audio->length);
    auto* line = reinterpret_cast<QRgb*>(SelectionImage.scanLine(0));
    for (int x = 0; x < kColumns; ++x) line[x] = (x >= from && x < to) ? selected : plain;
  }
  // repaint draws at once (used after Prepare and SetSelection); update only queues a paint.
  if (repaint) {
    LengthLabel->repaint();
    PaintBox1->repaint();
  } else {
    PaintBox1->update();
  }
}

void TWaveChild::UpdateSpinEdits(bool repaint) {
  TWavData* audio = Audio();
  // Held so the values written here do not come back as a user change.
  updatingFields_ = true;
  BegPosSpin->SetValue(static_cast<long double>(audio->selBegin) / kSampleRate);
  EndPosSpin->SetValue(static_cast<long double>(audio->selEnd) / kSampleRate);
  updatingFields_ = false;
  if (repaint) {
    BegPosSpin->repaint();
    EndPosSpin->repaint();
  }
}

void TWaveChild::BegEndPositionChange() {
  // Values the window writes itself are not treated as input.
  if (updatingFields_) return;
  TWavData* audio = Audio();
  // SelectionFromFields orders and clamps the two times into samples of the audio.
  const auto [begin, end] = SelectionFromFields(static_cast<double>(BegPosSpin->GetValue()), static_cast<double>(EndPosSpin->GetValue()), audio->length);
  audio->selBegin = begin;
  audio->selEnd = end;
  // The field the user types in keeps what is typed until it is left; the other one shows at once where
  // its end of the selection went (a begin typed past the end pushes the end along).
  updatingFields_ = true;
  for (auto [field, sample] : {std::pair{BegPosSpin, begin}, std::pair{EndPosSpin, end}}) {
    const long double seconds = static_cast<long double>(sample) / kSampleRate;
    // A field is rewritten only when it lacks focus and differs from its sample by more than half
    // a sample, so a field already showing its sample's time keeps its text.
    if (!field->hasFocus() && std::fabs(static_cast<double>(field->GetValue() - seconds)) * kSampleRate > 0.5)
      field->SetValue(seconds);
  }
  updatingFields_ = false;
  ShowSelection(false);
}

void TWaveChild::BegEndPosSpinExit() { UpdateSpinEdits(true); }

void TWaveChild::SelStartBtnClick() {
  Audio()->SetSelBegin(0);
  UpdateSpinEdits(false);
  ShowSelection(false);
}

void TWaveChild::SelEndBtnClick() {
  // The selection ends at the last sample, length - 1, matching the fields' maximum.
  Audio()->SetSelEnd(Audio()->length - 1);
  UpdateSpinEdits(false);
  ShowSelection(false);
}

void TWaveChild::LengthLabelClick() {
  Audio()->SetSelBegin(0);
  Audio()->SetSelEnd(Audio()->length - 1);
  UpdateSpinEdits(false);
  ShowSelection(false);
}

void TWaveChild::InvertBand(int x1, int x2) {
  // The span is ordered and clamped at 0: InvertBand(10, 4) flips columns 4 to 9.
  const int from = std::max(0, std::min(x1, x2));
  const int to = std::max(x1, x2);
  if (static_cast<int>(band_.size()) < to) band_.resize(to, false);
  // Flipping rather than setting lets the rubber band erase a previous span by inverting it again.
  for (int x = from; x < to; ++x) band_[x] = !band_[x];
  PaintBox1->update();
}

void TWaveChild::PaintBox1MouseDown(Qt::MouseButton button, int x) {
  // The fields are refreshed on every press, before the button is checked.
  UpdateSpinEdits(false);
  if (button != Qt::LeftButton || rubberBand_.Dragging()) return;
  // A new drag starts with a cleared band one column wider than the box.
  band_.assign(PaintBox1->width() + 1, false);
  rubberBand_.Down(x, PaintBox1->width(), Audio()->length);
}

void TWaveChild::PaintBox1MouseMove(Qt::MouseButtons buttons, int x) {
  if (!(buttons & Qt::LeftButton) || !rubberBand_.Dragging()) return;
  rubberBand_.Move(x);
}

void TWaveChild::PaintBox1MouseUp(Qt::MouseButton button, int x) {
  // Any release other than the right button ends a drag.
  if (button == Qt::RightButton || !rubberBand_.Dragging()) return;
  int32_t begin = 0;
  int32_t end = 0;
  // The selection changes only when Up reports one; the picture is redrawn either way.
  if (rubberBand_.Up(x, begin, end)) {
    Audio()->SetSelBegin(begin);
    Audio()->SetSelEnd(end);
    UpdateSpinEdits(false);
  }
  ShowSelection(false);
  PaintBox1->update();
}

// ---- playback ----

bool TWaveChild::PlayerHoldsSampleFile() const {
  // True only while the player's file is the one the document's samples now come from; after a
  // save under another name it is not.
  return playerFile_ && playerFile_.Get() == SampleFile(Audio()).Get();
}

void TWaveChild::ClosePlayer() {
  player_.Close();
  // Dropping playerFile_ lets the next OpenPlayerFile open again.
  playerFile_.Reset();
}

void TWaveChild::OpenPlayerFile() {
  // Opens only when no file is held.
  if (playerFile_) return;
  const TPtr<hfile> file = SampleFile(Audio());
  if (!file) throw std::runtime_error(kNoAudioFileText);
  if (!player_.Open(file->GetName())) throw std::runtime_error(player_.GetErrorText());
  playerFile_ = file;
}

void TWaveChild::PlaySelection(bool cue) {
  RunReported(kPlaybackErrorCaption.Shown(), [&] {
    // Playing: a cue request pauses; a play request restarts only if the whole file is playing,
    // turning it into selection play.
    if (flags_.playing) {
      if (cue) {
        Pause();
        return;
      }
      if (!flags_.wholeFile) return;
    } else if (flags_.paused && cue) {
      return;
    }
    OpenPlayerFile();
    // A pause during selection play resumes where it stopped; every other case stops and sets the
    // range from the current selection.
    if (!(flags_.paused && !flags_.wholeFile)) {
      player_.Stop(true);
      TWavData* audio = Audio();
      player_.SetStart(SamplesToMs(audio->selBegin));
      player_.SetEnd(SamplesToMs(audio->selEnd));
    }
    const bool ok = cue ? player_.Pause() : player_.Play();
    if (!ok) throw std::runtime_error(player_.GetErrorText());
    flags_.playing = !cue;
    flags_.wholeFile = false;
    flags_.paused = cue;
    UpdateButtons();
  });
}

void TWaveChild::PlayAll() {
  // Also guards the keyboard and other paths that bypass the button.
  if (!PlayAllButton->isEnabled()) return;
  bool ok = true;
  std::string failure;
  try {
    OpenPlayerFile();
    if (!(flags_.paused && flags_.wholeFile)) {
      player_.Stop(true);
      player_.SetStart(0);
      player_.SetEnd(SamplesToMs(Audio()->length));
    }
    ok = player_.Play();
  } catch (const std::exception& e) {
    ok = false;
    failure = e.what();
  }
  // The player's own error text is preferred; the exception's text is shown only when the player
  // gives none.
  if (!ok) {
    UpdateButtons();
    const std::string text = player_.GetErrorText();
    ShowErrorBox(kPlaybackErrorCaption.Shown(), text.empty() ? failure : text);
    return;
  }
  flags_ = TPlayFlags{true, true, false};
  UpdateButtons();
}

void TWaveChild::Pause() {
  // Not playing: pausing means cueing the selection.
  if (!flags_.playing) {
    PlaySelection(true);
    return;
  }
  player_.Pause();
  flags_.playing = false;
  flags_.paused = true;
  UpdateButtons();
}

void TWaveChild::Stop() {
  player_.Stop(true);
  // The player is closed if the document's samples have moved to another file, so the next play
  // opens the new one.
  if (!PlayerHoldsSampleFile()) ClosePlayer();
  flags_.playing = false;
  flags_.paused = false;
  UpdateButtons();
}

void TWaveChild::OnPlaybackEnded() {
  // Like Stop, but the position is also rewound to 0.
  if (!PlayerHoldsSampleFile()) ClosePlayer();
  flags_.playing = false;
  flags_.paused = false;
  player_.SetPosition(0);
  UpdateButtons();
}

void TWaveChild::UpdateButtons() {
  // Any player state not listed shows as closed.
  TPlayerView view = TPlayerView::Closed;
  switch (player_.State()) {
    case TWavePlayer::wpStopped: view = TPlayerView::Stopped; break;
    case TWavePlayer::wpPaused: view = TPlayerView::Paused; break;
    case TWavePlayer::wpPlaying: view = TPlayerView::Playing; break;
    default: break;
  }
  // UpdatePlayButtons derives the four enabled states from flags_ and the player's state.
  const TPlayButtons buttons = UpdatePlayButtons(flags_, view);
  PlayButton->setEnabled(buttons.play);
  PlayAllButton->setEnabled(buttons.playAll);
  StopButton->setEnabled(buttons.stop);
  PauseButton->setEnabled(buttons.pause);
}

void TWaveChild::SetSelection(int begin, int end) {
  // A negative begin or an empty or reversed span is ignored: (100, 100) changes nothing.
  if (begin < 0 || begin >= end) return;
  Audio()->SetSelBegin(begin);
  Audio()->SetSelEnd(end);
  UpdateSpinEdits(true);
  ShowSelection(true);
}

void TWaveChild::SelectAndCue(int begin, int end) {
  // Stop clears paused, so the following Pause cues the new selection rather than resuming the old
  // one.
  Stop();
  SetSelection(begin, end);
  Pause();
}

void TWaveChild::SetWaveOutDevice(const std::string& name) {
  if (!player_.SetDeviceByName(name)) throw std::runtime_error(kNoSuchAudioDeviceText);
  // A device found by name can still leave an error code on the player; the buttons are updated
  // before that is thrown.
  if (player_.GetErrorCode() != 0) {
    UpdateButtons();
    throw std::runtime_error(player_.GetErrorText());
  }
}

void TWaveChild::ShowPlayPos() {
  if (flags_.playing) {
    // The marker follows the player's position in milliseconds, converted to samples, then to x.
    PlayShape->move(SampleToX(MsToSamples(player_.GetPosition())), 0);
    PlayShape->show();
  } else {
    PlayShape->hide();
  }
}

void TWaveChild::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Space) {
    // Going through click() keeps the buttons' guarded handlers, and does nothing when the chosen
    // button is disabled.
    forms::Guarded("", [&] { (flags_.playing ? PauseButton : PlayButton)->click(); });
    return;
  }
  TMDIChild::keyPressEvent(event);
}

void TWaveChild::closeEvent(QCloseEvent* event) {
  TMDIChild::closeEvent(event);
  // Only a close that went through stops the timer and the player.
  if (event->isAccepted()) {
    // A minimized sub-window is shown normally before it closes.
    if (QMdiSubWindow* sub = SubWindow(); sub && sub->isMinimized()) sub->showNormal();
    Timer1->stop();
    ClosePlayer();
  }
}

// ---- recognition and saving ----

void TWaveChild::doTranscribeExecute() {
  // Recognition runs on this document with the program's settings; failures are shown under the
  // transcription caption.
  RunReported(kTranscribeErrorCaption.Shown(), [&] { GetProcessorPlugin()->ProcessDocument(Document(), GetGenData()); });
}

void TWaveChild::doScoreExecute() { TranscribeToScore(Document()); }

std::string TWaveChild::GetDefaultFileName() {
  const TPtr<hfile> file = SampleFile(AudioOf(this));
  // Audio read through a temporary expansion (an MP3, a CD track) is proposed beside the file the user
  // opened, under its name; a recording, which has no such file, is proposed where it was recorded.
  const bool expansion = file && file->IsTemporary() && !Document()->path.empty();
  const std::string source = file && !expansion ? file->GetName() : Document()->path;
  std::string drive, dir, name, ext, out;
  SplitPath(source, drive, dir, name, ext);
  // The extension is always replaced by .wav.
  MakePath(out, drive, dir, name, ".wav");
  return out;
}

bool TWaveChild::AskToSave() { return GetGenData()->AskWave; }

bool TWaveChild::WriteTo(const std::string& path) {
  return RunReported(kAudioWriteErrorCaption.Shown(), [&] {
    TWavData* audio = AudioOf(this);
    const TPtr<hfile> file = SampleFile(audio);
    // Saving onto the sample file itself writes through the base save without reloading.
    if (file && SameFile(path, file->GetName())) {
      // Saving onto the file under the samples keeps a temporary file on disk.
      if (file->IsTemporary()) file->SetTemporary(false);
      TMDIChild::WriteTo(path);
      return;
    }
    // The selection is kept across the reload.
    const int32_t selBegin = audio->selBegin;
    const int32_t selEnd = audio->selEnd;
    SaveDocumentAs(Document(), path);
    TPtr<TWavData> fresh;
    LoadWavData(MakeFilePtr(path), fresh);
    fresh->SetSelBegin(selBegin);
    fresh->SetSelEnd(selEnd);
    // The window's own document takes over the new one, so that everyone who holds it sees the new file.
    audio->path = fresh->path;
    audio->baseName = fresh->baseName;
    audio->saved = fresh->saved;
    audio->untitledNumber = fresh->untitledNumber;
    audio->settings = fresh->settings;
    audio->samples = fresh->samples;
    audio->selBegin = fresh->selBegin;
    audio->selEnd = fresh->selEnd;
    audio->length = fresh->length;
    audio->savedLength = fresh->savedLength;
    audio->window = this;
    // The base save runs after the document points at the new file.
    TMDIChild::WriteTo(path);
    try {
      // Prepare rebuilds the fields, overview and shapes for the reloaded samples.
      Prepare();
    } catch (...) {
      // The window cannot show the new file: it closes once this save has returned.
      MarkCloseConfirmed();
      QTimer::singleShot(0, this, [this] { Close(); });
      throw;
    }
  });
}

TWaveChild* OpenWaveWindow(const TPtr<TWinData>& document) {
  // Prepare runs as the window's set-up step; a failure there is left to MakeDocumentWindow.
  return MakeDocumentWindow<TWaveChild>(document, [](TWaveChild* window) { window->Prepare(); });
}

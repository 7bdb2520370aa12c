// The note editor's time grid in its window: the View menu's bars and beats over the picture with the bar
// numbers on the time line, the tool bar's snapping and grid choice, snapping a drag to the grid (Ctrl held
// while dragging turns it off for that drag), quantising the selected notes, and the grid corrected by
// hand or by tapping the beat while the notes play.
#include <QAction>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPalette>
#include <QPushButton>
#include <QToolBar>
#include <QToolButton>
#include <algorithm>
#include <cmath>
#include <string>

#include "audio/NotesPlayer.h"
#include "core/NoSteadyBeat.h"
#include "audio/ZuziMidiOut.h"
#include "documents/TNEState.h"
#include "documents/hNEData.h"
#include "noteeditor/GridDialogs.h"
#include "noteeditor/Ichildne.h"
#include "noteeditor/PaintBox.h"
#include "noteeditor/selection/QuantizeSelection.h"
#include "platform/base/Translation.h"
#include "platform/forms/Guard.h"

using platform::Tr;

namespace {

constexpr double kGridRate = noteview::kSampleRate;
// Lines closer than this many pixels on average are not drawn: they would only grey the picture.
constexpr int kDensestLines = 4;

QString GridCaption(const char* text) { return QString::fromUtf8(text); }

// Light lines over a dark background, dark ones over a light one (a scheme colour has red in its low byte).
QColor GridInk(uint32_t background, int alpha) {
  const int r = background & 0xFF, g = (background >> 8) & 0xFF, b = (background >> 16) & 0xFF;
  const bool dark = r * 299 + g * 587 + b * 114 < 128000;
  QColor ink = dark ? QColor(255, 255, 255) : QColor(0, 0, 0);
  ink.setAlpha(alpha);
  return ink;
}

int64_t SampleOfSeconds(double seconds) { return std::llround(seconds * kGridRate); }

}  // namespace

const TempoMap& TNoteEditor::GridMap() const {
  const TNotes* notes = journal_.GetNotes().Get();
  if (notes && notes->tempoMap) return *notes->tempoMap;
  steadyGrid_ = DocumentTempoMap(notes);
  return steadyGrid_;
}

void TNoteEditor::SetGridShown(bool on) {
  gridShown_ = on;
  doShowGrid->setChecked(on);
  MainPaintBox->update();
  TimeLinePaintBox->update();
}

void TNoteEditor::SetSnapping(bool on) {
  snapping_ = on;
  SnapBtn->setChecked(on);
  // Pressed in and tinted with the selection colour while on: the style's pressed look alone is a shade of
  // grey that is hard to tell from the raised one at a glance.
  QPalette look = palette();
  if (on) {
    const QColor face = look.color(QPalette::Button), tint = look.color(QPalette::Highlight);
    look.setColor(QPalette::Button, QColor((face.red() * 2 + tint.red()) / 3, (face.green() * 2 + tint.green()) / 3,
                                           (face.blue() * 2 + tint.blue()) / 3));
  }
  SnapBtn->setPalette(look);
  MainPaintBox->update();
}

void TNoteEditor::SetGridChoice(GridDivision grid) {
  if (!grid.Valid()) return;
  gridChoice_ = grid;
  FillGridBox(GridBox, grid);
  MainPaintBox->update();
}

int64_t TNoteEditor::SnapDragTime(int64_t t) const {
  if (!snapping_ || ctrlHeld_) return t;
  return TEditGrid(journal_.GetNotes().Get(), GridMap(), gridChoice_).Snap(t);
}

void TNoteEditor::BuildGridActions(QMenu* edit) {
  edit->addSeparator();
  // Ctrl+Q is the program's Exit everywhere: Quantize takes Q, as the editor's E and M act on notes.
  doQuantize = AddAction(edit, "doQuantize", Tr("noteeditor", "Квантовать..."),
                         Tr("noteeditor", "Выровнять по сетке выделенные ноты или все ноты"), QKeySequence(Qt::Key_Q),
                         [this] { AskQuantize(); });
  ViewMenu = MenuBar->addMenu(GridCaption(Tr("noteeditor", "Вид")));
  ViewMenu->setObjectName("ViewMenu");
  doShowGrid = AddAction(ViewMenu, "doShowGrid", Tr("noteeditor", "Такты и доли"),
                         Tr("noteeditor", "Показать линии тактов и долей"), QKeySequence(),
                         [this] { SetGridShown(!gridShown_); });
  doShowGrid->setCheckable(true);
  doTempoMeter = AddAction(ViewMenu, "doTempoMeter", Tr("noteeditor", "Темп и размер..."),
                           Tr("noteeditor", "Задать темп, размер и первую сильную долю"), QKeySequence(),
                           [this] { AskTempoAndMeter(); });
  doTapTempo = AddAction(ViewMenu, "doTapTempo", Tr("noteeditor", "Отстучать темп"),
                         Tr("noteeditor", "Во время проигрывания нажимайте на каждую долю, начиная с сильной"),
                         QKeySequence(Qt::Key_T), [this] { TapTempo(); });
}

void TNoteEditor::BuildGridTools() {
  // A push button: framed in both states and pressed in while on. As a tool bar's flat button, raised only
  // under the mouse, its "off" looked like a word on the bar.
  SnapBtn = new QPushButton(GridCaption(Tr("noteeditor", "Привязка")), ToolBar1);
  SnapBtn->setObjectName("SnapBtn");
  SnapBtn->setToolTip(GridCaption(Tr("noteeditor", "Привязывать перетаскиваемые ноты к сетке (Ctrl при перетаскивании отключает)")));
  SnapBtn->setCheckable(true);
  SnapBtn->setFocusPolicy(Qt::NoFocus);
  GridBox = new QComboBox(ToolBar1);
  GridBox->setObjectName("GridBox");
  GridBox->setToolTip(GridCaption(Tr("noteeditor", "Шаг сетки")));
  GridBox->setFocusPolicy(Qt::NoFocus);
  FillGridBox(GridBox, gridChoice_);
  ToolBar1->addSeparator();
  ToolBar1->addWidget(SnapBtn);
  ToolBar1->addWidget(GridBox);
  QObject::connect(SnapBtn, &QPushButton::clicked, this, [this](bool on) { forms::Guarded("", [&] { SetSnapping(on); }); });
  QObject::connect(GridBox, &QComboBox::activated, this,
                   [this] { forms::Guarded("", [this] { SetGridChoice(GridOfBox(GridBox)); }); });
}

void TNoteEditor::PaintGrid(QPainter& canvas) {
  if (!gridShown_) return;
  const int width = MainPaintBox->width();
  const int bottom = std::min(noteview::kRows * view_.RowHeight() - view_.ScrollY(), MainPaintBox->height());
  if (width <= 0 || bottom <= 0) return;
  const double from = view_.XToSample(0) / kGridRate;
  const double to = view_.XToSample(width + 1) / kGridRate;
  const TempoMap& map = GridMap();
  const NEColorStructure& colors = GetNEColors();
  const uint32_t background = SpectrumMode() ? colors.background : colors.midiBackground;
  auto draw = [&](const std::vector<double>& lines, int alpha) {
    if (lines.empty() || lines.size() * kDensestLines > static_cast<size_t>(width)) return;
    canvas.setPen(QPen(GridInk(background, alpha), 1));
    for (double seconds : lines) {
      const int x = view_.SampleToX(SampleOfSeconds(seconds));
      canvas.drawLine(x, 0, x, bottom - 1);
    }
  };
  canvas.save();
  // The snapping grid faintest, the beats stronger, the bars strongest: each drawn only where its lines
  // stand apart, and so asked of the map only as many as could be drawn (a map may hold millions of bars
  // in the view). Beats stand apart when all of them do, the downbeats under the bar lines included.
  const size_t most = static_cast<size_t>(width) / kDensestLines + 1;
  if (snapping_) draw(map.GridLines(gridChoice_, from, to, most), 45);
  const std::vector<BeatPoint> found = map.Beats(from, to, most);
  std::vector<double> beats;
  for (const BeatPoint& beat : found)
    if (beat.beatInBar != 1) beats.push_back(beat.seconds);
  if (found.size() < most) draw(beats, 100);
  std::vector<double> bars;
  for (const BarSpan& bar : map.Bars(from, to, most + 1))
    if (bar.startSeconds >= from) bars.push_back(bar.startSeconds);
  draw(bars, 210);
  canvas.restore();
}

void TNoteEditor::PaintBarNumbers(QPainter& canvas, int width) {
  if (!gridShown_) return;
  const double from = view_.XToSample(0) / kGridRate;
  const double to = view_.XToSample(width + 1) / kGridRate;
  canvas.save();
  QFont font = canvas.font();
  font.setPixelSize(9);
  font.setBold(true);
  canvas.setFont(font);
  const QFontMetrics metrics(font);
  canvas.setPen(palette().color(QPalette::Highlight));
  int freeFrom = INT_MIN;  // a label starts no sooner than the last one ended
  const TempoMap& map = GridMap();
  for (const BarSpan& bar : map.BarsOfColumns(from, to, width + 1)) {
    const int x = view_.SampleToX(SampleOfSeconds(bar.startSeconds));
    canvas.drawLine(x, 0, x, 3);
    const QString label = QString::number(map.WrittenBarNumber(bar));
    if (x + 2 < freeFrom) continue;
    canvas.drawText(x + 2, metrics.ascent(), label);
    freeFrom = x + 2 + metrics.horizontalAdvance(label) + 4;
  }
  canvas.restore();
}

bool TNoteEditor::QuantizeNotes(const QuantizeSettings& settings) {
  const TPtr<TNotes>& notes = journal_.GetNotes();
  if (Busy() || !notes) return false;
  std::vector<TNote*> chosen = SelectedNotes();
  if (chosen.empty()) chosen.assign(notes->notes.begin(), notes->notes.end());
  bool changed = false;
  const TempoMap map = GridMap();
  ChangeNotes([&] { changed = QuantizeSelected(editing_, chosen, map, settings); });
  AfterSelectionEdit(changed);
  return changed;
}

void TNoteEditor::AskQuantize() {
  if (Busy() || !journal_.GetNotes() || journal_.GetNotes()->notes.empty()) return;
  QuantizeSettings shown = quantize_;
  shown.grid = gridChoice_;
  const std::optional<QuantizeSettings> chosen = NEQuantizeForm().Execute(shown);
  if (!chosen) return;
  quantize_ = *chosen;
  SetGridChoice(chosen->grid);
  // The notes now lie on the grid: drags keep them there.
  if (QuantizeNotes(*chosen)) SetSnapping(true);
}

void TNoteEditor::SetGridMap(const TempoMap& map) {
  const TPtr<TNotes>& notes = journal_.GetNotes();
  if (!notes) return;
  // The map is the document's: its .wne file and the MIDI file made from it carry it; the notes keep their
  // samples.
  notes->tempoMap = map;
  notes->tempoMapDivision = 0;  // made here, not read from a file's ticks
  notes->noSteadyBeat = false;
  if (hNEData* neData = Data()) neData->saved = false;
  SetGridShown(true);
  UpdateBeatNotice();
  UpdateStatus();
}

bool TNoteEditor::NoSteadyBeat() const {
  const TPtr<TNotes>& notes = journal_.GetNotes();
  return notes && notes->noSteadyBeat;
}

void TNoteEditor::BuildBeatNotice(QVBoxLayout* layout) {
  // A pale bar with a word and a button, as a program tells of something to correct without a box.
  BeatNotice = new QFrame(this);
  BeatNotice->setObjectName("BeatNotice");
  BeatNotice->setFrameShape(QFrame::StyledPanel);
  BeatNotice->setAutoFillBackground(true);
  QPalette look = BeatNotice->palette();
  look.setColor(QPalette::Window, look.color(QPalette::ToolTipBase));
  look.setColor(QPalette::WindowText, look.color(QPalette::ToolTipText));
  BeatNotice->setPalette(look);
  auto* row = new QHBoxLayout(BeatNotice);
  row->setContentsMargins(6, 2, 6, 2);
  BeatNoticeLabel = new QLabel(BeatNotice);
  BeatNoticeLabel->setObjectName("BeatNoticeLabel");
  BeatNoticeLabel->setWordWrap(true);
  BeatNoticeBtn = new QPushButton(GridCaption(Tr("noteeditor", "Темп и размер...")), BeatNotice);
  BeatNoticeBtn->setObjectName("BeatNoticeBtn");
  BeatNoticeBtn->setFocusPolicy(Qt::NoFocus);
  row->addWidget(BeatNoticeLabel, 1);
  row->addWidget(BeatNoticeBtn);
  BeatNotice->hide();
  layout->addWidget(BeatNotice);
  QObject::connect(BeatNoticeBtn, &QPushButton::clicked, this, [this] { forms::Guarded("", [this] { AskTempoAndMeter(); }); });
}

void TNoteEditor::UpdateBeatNotice() {
  const TPtr<TNotes>& notes = journal_.GetNotes();
  const bool shown = NoSteadyBeat();
  if (shown) {
    const std::string text =
        platform::Fill(Tr("noteeditor", "%1: темп %2 и размер %3/%4 взяты из настроек, а не из музыки. Задайте их "
                                        "здесь или отстучите темп клавишей T во время проигрывания."),
                       {kNoSteadyBeatText.Shown(), std::to_string(static_cast<int>(std::lround(notes->tempo))),
                        std::to_string(notes->meterNumerator), std::to_string(1 << std::min<int>(notes->meterDenominator, 30))});
    BeatNoticeLabel->setText(GridCaption(text.c_str()));
  }
  BeatNotice->setVisible(shown);
}

void TNoteEditor::AskTempoAndMeter() {
  if (const std::optional<TempoMap> map = NETempoForm().Execute(GridMap())) SetGridMap(*map);
}

void TNoteEditor::TapTempo() {
  ZuziMidiOut& zuzi = GetZuziMidiOut();
  if (tool_ != ntPlay || !usedPlayer_ || zuzi.GetOwner() != Handle()) return;
  // The player's position as of now, not of its last tick.
  zuzi.Player().UpdatePosition();
  taps_.Tap(static_cast<double>(PlayPositionSamples()) / kGridRate);
  if (const std::optional<TempoMap> map = taps_.Map(GridMap().FirstMeter())) SetGridMap(*map);
}

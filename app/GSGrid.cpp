// The GS window's bars and beats: the map of the notes recognised from its analysis (an open MIDI or note
// editor document over it that holds one), else a steady grid of the recognition settings' tempo and time
// signature; drawn as lines over the stretched picture with the bar numbers along its top.
#include <QPainter>
#include <algorithm>
#include <climits>

#include "app/DocumentShell.h"
#include "app/iChildG.h"
#include "core/halgdat.h"
#include "core/hguess.h"
#include "documents/TGSData.h"
#include "documents/TMidData.h"
#include "documents/hNEData.h"

namespace {

// Lines closer than this many pixels on average are left out.
constexpr int kGsDensestLines = 4;

const TNotes* NotesOver(const TPtr<TWinData>& document, const TGSData* analysis) {
  if (auto midi = document.DynamicCast<TMidData>(); midi && midi->source.Get() == analysis) return midi->notes.Get();
  if (auto editor = document.DynamicCast<hNEData>(); editor && editor->source.Get() == analysis) return editor->notes.Get();
  return nullptr;
}

}  // namespace

const TempoMap* FoundGridMap(const TPtr<TGSData>& analysis) {
  if (!analysis) return nullptr;
  const TempoMap* found = nullptr;
  // The newest window's map counts: it is the last the user made or corrected.
  for (TMDIChild* window : DocumentShell().DocumentWindows()) {
    const TNotes* notes = NotesOver(window->Document(), analysis.Get());
    if (notes && notes->tempoMap) found = &*notes->tempoMap;
  }
  return found;
}

const TempoMap& TGSChild::GridMap() const {
  if (const TempoMap* found = FoundGridMap(data_)) return *found;
  const halgdat* settings = GetAlgData();
  if (!settings) {
    steadyGrid_ = TempoMap();
  } else {
    const int power = settings->Value(apMidiMeterD);
    const Meter meter{settings->Value(apMidiMeterU), power >= 0 && power <= 6 ? 1 << power : 0};
    steadyGrid_ = TempoMap::Steady(settings->Value(apMidiTempo), meter);
  }
  return steadyGrid_;
}

void TGSChild::SetGridShown(bool on) {
  gridShown_ = on;
  doShowGrid->setChecked(on);
  GSView->update();
}

void TGSChild::PaintGrid(QPainter& painter, const QRect& area) const {
  if (!gridShown_ || !spectrum_ || picture_.isNull() || area.width() <= 0) return;
  const double seconds = static_cast<double>(spectrum_->rows.size()) * spectrum_->step / 22050.0;
  if (!(seconds > 0)) return;
  const TempoMap& map = GridMap();
  auto xOf = [&](double t) { return area.left() + static_cast<int>(t / seconds * area.width()); };
  auto draw = [&](const std::vector<double>& lines, const QColor& ink) {
    if (lines.empty() || lines.size() * kGsDensestLines > static_cast<size_t>(area.width())) return;
    painter.setPen(QPen(ink, 1));
    for (double t : lines) painter.drawLine(xOf(t), area.top(), xOf(t), area.bottom());
  };
  painter.save();
  // Only as many as could be drawn are asked of the map, which may hold millions of bars in the picture;
  // beats stand apart when all of them do, the downbeats under the bar lines included.
  const size_t most = static_cast<size_t>(area.width()) / kGsDensestLines + 1;
  std::vector<double> beats, bars;
  const std::vector<BeatPoint> found = map.Beats(0.0, seconds, most);
  for (const BeatPoint& beat : found)
    if (beat.beatInBar != 1) beats.push_back(beat.seconds);
  if (found.size() >= most) beats.clear();
  const std::vector<BarSpan> spans = map.Bars(0.0, seconds, most + 1);
  for (const BarSpan& bar : spans)
    if (bar.startSeconds >= 0) bars.push_back(bar.startSeconds);
  draw(beats, QColor(255, 255, 255, 70));
  draw(bars, QColor(255, 255, 255, 190));
  if (bars.size() * kGsDensestLines <= static_cast<size_t>(area.width())) {
    QFont font = painter.font();
    font.setPixelSize(9);
    font.setBold(true);
    painter.setFont(font);
    const QFontMetrics metrics(font);
    painter.setPen(QColor(255, 255, 160));
    int freeFrom = INT_MIN;
    for (const BarSpan& bar : spans) {
      const int x = xOf(bar.startSeconds) + 2;
      const QString label = QString::number(map.WrittenBarNumber(bar));
      if (x < freeFrom) continue;
      painter.drawText(x, area.top() + metrics.ascent(), label);
      freeFrom = x + metrics.horizontalAdvance(label) + 4;
    }
  }
  painter.restore();
}

// The note editor shows the score that "Save as" MusicXML writes of its notes, over the notes: a line under
// each note from where the score writes it to where its written value ends, in the colour of its staff and
// voice (a dot before it for a grace note), and the grid the score's notes lie on as ticks along the top.
#include <QPainter>
#include <algorithm>

#include "documents/hNEData.h"
#include "noteeditor/Ichildne.h"
#include "noteeditor/PaintBox.h"
#include "platform/base/Translation.h"

using platform::Tr;

namespace {

// Upper staff: blue for its first voice, green for its second; lower staff: red and purple.
QColor VoiceColor(int staff, int voice) {
  if (staff <= 1) return voice <= 1 ? QColor(20, 90, 220) : QColor(0, 150, 100);
  return voice <= 1 ? QColor(210, 60, 20) : QColor(150, 40, 170);
}

constexpr int kTick = 6;          // the grid's ticks along the top, in pixels
constexpr int kFewestPixels = 3;  // grid ticks closer than this are not drawn

// What the score is laid out of: the notes' times, keys, tracks and channels, the grid, a transcription.
uint64_t StampOf(const TNotes* notes, GridDivision grid, bool transcription) {
  uint64_t h = 1469598103934665603ull;
  auto mix = [&h](uint64_t v) { h = (h ^ v) * 1099511628211ull; };
  mix(static_cast<uint64_t>(grid.noteValue) * 2 + (grid.triplet ? 1 : 0));
  mix(transcription ? 1 : 0);
  if (!notes) return h;
  mix(notes->notes.size());
  for (const TNote* n : notes->notes) {
    mix(static_cast<uint32_t>(n->StartTime()));
    mix(static_cast<uint32_t>(n->EndTime()));
    mix(static_cast<uint64_t>(n->key) << 16 | static_cast<uint64_t>(n->track) << 8 | n->channel);
    mix(n->IsPlayable() ? 1 : 0);
  }
  return h;
}

}  // namespace

void TNoteEditor::BuildScorePreviewAction(QMenu* menu) {
  doScorePreview = AddAction(menu, "doScorePreview", Tr("noteeditor", "Показать ноты: голоса и сетку"),
                             Tr("noteeditor", "Показать, как запишутся ноты MusicXML: голоса, станы и сетку"),
                             QKeySequence(), [this] { Redraw(); });
  doScorePreview->setCheckable(true);
}

void TNoteEditor::PaintScorePreview(QPainter& canvas) {
  if (!ScorePreviewShown()) return;
  hNEData* document = Data();
  const TNotes* notes = document ? document->notes.Get() : nullptr;
  const bool transcription = document && document->source;
  const uint64_t stamp = StampOf(notes, GridChoice(), transcription);
  if (stamp != scorePreviewStamp_) {
    scorePreview_ = notes ? noteview::MakeScorePreview(*notes, GridChoice(), transcription) : noteview::TScorePreview{};
    scorePreviewStamp_ = stamp;
  }
  const int width = MainPaintBox->width();
  const int rowHeight = view_.RowHeight();
  const int32_t from = view_.XToSample(0), to = view_.XToSample(width + 1);
  canvas.save();
  // The grid: ticks along the top where they stand apart, a longer one at each bar line.
  canvas.setPen(QPen(QColor(60, 60, 60), 1));
  int last = -kFewestPixels;
  for (int32_t line : scorePreview_.gridLines) {
    if (line < from || line > to) continue;
    const int x = view_.SampleToX(line);
    if (x - last < kFewestPixels) continue;
    canvas.drawLine(x, 0, x, kTick - 1);
    last = x;
  }
  for (int32_t bar : scorePreview_.barLines)
    if (bar >= from && bar <= to) canvas.drawLine(view_.SampleToX(bar), 0, view_.SampleToX(bar), 2 * kTick - 1);
  // Each note as written: a line along the bottom of its row, a tick where it starts.
  const int thick = std::max(2, rowHeight / 4);
  for (const noteview::TScorePreviewNote& n : scorePreview_.notes) {
    const int row = n.key - 24;
    if (row < 0 || row >= noteview::kRows || n.end < from || n.start > to) continue;
    const int y = view_.KeyToY(row);
    const int x1 = std::clamp(view_.SampleToX(n.start), -4, width + 4);
    const int x2 = std::clamp(view_.SampleToX(n.end), -4, width + 4);
    const QColor color = VoiceColor(n.staff, n.voice);
    if (n.grace) {
      canvas.setPen(Qt::NoPen);
      canvas.setBrush(color);
      canvas.drawEllipse(QPoint(x1 - thick - 1, y + rowHeight / 2), thick, thick);
      continue;
    }
    canvas.fillRect(QRect(x1, y + rowHeight - thick, std::max(1, x2 - x1), thick), color);
    canvas.fillRect(QRect(x1, y, std::max(1, thick / 2), rowHeight), color);
  }
  canvas.restore();
}

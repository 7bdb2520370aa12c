// The note editor draws each note's pitch bend over the note: a line through the note's row, a semitone
// of bend a row up or down, from the note's start to its end, in the colour of a moving note.
#include <QPainter>
#include <QPolygon>
#include <algorithm>

#include "app/iSettings.h"
#include "documents/TNEState.h"
#include "noteeditor/Ichildne.h"
#include "noteeditor/PaintBox.h"

namespace {

QColor BendColor(uint32_t c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

}  // namespace

void TNoteEditor::PaintBends(QPainter& canvas) {
  const int width = MainPaintBox->width();
  const int rowHeight = view_.RowHeight();
  canvas.save();
  canvas.setRenderHint(QPainter::Antialiasing, true);
  canvas.setBrush(Qt::NoBrush);
  canvas.setPen(QPen(BendColor(GetNEColors().moving), std::max(1, view_.PenWidth())));
  QPolygon line;
  for (const TNote* note : view_.VisibleNotes()) {
    if (note->key >= noteview::kRows || !note->bend || note->bend->cents.empty()) continue;
    const TNoteBend& bend = *note->bend;
    const double middle = view_.KeyToY(note->key) + rowHeight / 2.0;
    const double length = note->Length();
    line.clear();
    auto add = [&](double at) {
      const int x = std::clamp(view_.SampleToX(note->StartTime() + static_cast<int64_t>(at)), -2, width + 2);
      const int y = static_cast<int>(middle - bend.CentsAt(at) / 100.0 * rowHeight);
      if (!line.isEmpty() && line.back().x() == x) return;  // one point a pixel column
      line << QPoint(x, y);
    };
    add(0);
    for (size_t i = 0; i < bend.cents.size(); ++i) {
      const double at = bend.TimeOf(i);
      if (at <= 0) continue;
      if (at >= length) break;
      add(at);
    }
    add(length);
    if (line.size() > 1) canvas.drawPolyline(line);
  }
  canvas.restore();
}

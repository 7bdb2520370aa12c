// The note editor draws each note's pitch bend over the note: a line through the note's row, a semitone
// of bend a row up or down, from the note's start to its end, in a colour of its own (BendInk).
#include <QPainter>
#include <QPolygonF>
#include <algorithm>

#include "app/iSettings.h"
#include "documents/TNEState.h"
#include "noteeditor/Ichildne.h"
#include "noteeditor/PaintBox.h"

namespace {

QColor BendSchemeColor(uint32_t c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

}  // namespace

QColor BendInk(uint32_t selected, uint32_t background) {
  // The hue opposite the selection's, full, light over a dark picture and dark over a light one: the
  // selected and the moving note share the schemes' red, and a bend drawn in it looked like a selection.
  const QColor base = BendSchemeColor(selected);
  const int hue = base.hsvHue() < 0 ? 180 : (base.hsvHue() + 180) % 360;
  const QColor back = BendSchemeColor(background);
  const bool dark = back.red() * 299 + back.green() * 587 + back.blue() * 114 < 128000;
  return QColor::fromHsv(hue, 255, dark ? 255 : 150);
}

void TNoteEditor::PaintBends(QPainter& canvas) {
  const int width = MainPaintBox->width();
  const int rowHeight = view_.RowHeight();
  canvas.save();
  canvas.setRenderHint(QPainter::Antialiasing, true);
  canvas.setBrush(Qt::NoBrush);
  const NEColorStructure& colors = GetNEColors();
  const int pen = std::max(1, view_.PenWidth());
  canvas.setPen(QPen(BendInk(colors.selected, SpectrumMode() ? colors.background : colors.midiBackground), pen));
  // A line of an odd width through pixel centres covers whole pixels: smooth where it bends, not halved in
  // two faint rows where it runs level.
  const double centre = pen % 2 ? 0.5 : 0.0;
  QPolygonF line;
  for (const TNote* note : view_.VisibleNotes()) {
    if (note->key >= noteview::kRows || !note->bend || note->bend->cents.empty()) continue;
    const TNoteBend& bend = *note->bend;
    const double middle = view_.KeyToY(note->key) + rowHeight / 2.0;
    const double length = note->Length();
    line.clear();
    auto add = [&](double at) {
      const int x = std::clamp(view_.SampleToX(note->StartTime() + static_cast<int64_t>(at)), -2, width + 2);
      const int y = static_cast<int>(middle - bend.CentsAt(at) / 100.0 * rowHeight);
      if (!line.isEmpty() && line.back().x() == x + centre) return;  // one point a pixel column
      line << QPointF(x + centre, y + centre);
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

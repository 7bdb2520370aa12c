// What the note editor's window draws: the spectrum bitmap stretched to the zoom, the notes over it or on
// the plain background, the boxes of the selected and the moving note, the keyboard, the time line and the
// status line.
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPalette>
#include <algorithm>
#include <climits>

#include "app/DrawingHelpers.h"
#include "app/iSettings.h"
#include "appmodel/ColorRamp.h"
#include "documents/TNEState.h"
#include "noteeditor/Ichildne.h"
#include "noteeditor/PaintBox.h"
#include "noteeditor/StatusLine.h"

namespace {

// A form-library colour (red in the low byte) as a Qt colour.
QColor FormColor(uint32_t c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

QColor ButtonFace() { return QApplication::palette().color(QPalette::Button); }

// A pixel word of the bitmap, opaque for Qt's RGB32.
uint32_t Opaque(uint32_t word) { return word | 0xFF000000u; }

}  // namespace

void TNoteEditor::BuildSpectrumPalette() {
  const NEColorStructure& colors = GetNEColors();
  // SwapRedBlue turns the scheme's colour, red in its low byte, into the bitmap's word order,
  // since Qt's RGB32 keeps blue in the low byte; the spectrum background and the plain MIDI
  // background come from different scheme fields.
  view_.SetBackground(Opaque(SwapRedBlue(SpectrumMode() ? colors.background : colors.midiBackground)));
  int table[noteview::kPaletteSize];
  // The gradient runs from the background through the middle colour to the maximum over
  // kPaletteSize entries and is written into the shared spectrum palette in place, so any later
  // rendering of the bitmap picks it up.
  MakeGradient3(table, colors.background, colors.middle, colors.maximum, noteview::kPaletteSize);
  auto& palette = noteview::SpectrumPalette();
  for (int i = 0; i < noteview::kPaletteSize; ++i) palette[i] = Opaque(static_cast<uint32_t>(table[i]));
}

// Scale and palette are both set before RenderVisible, so the visible columns are rendered again
// with the new scheme; the contrast is multiplied by 300, so a contrast of 2 gives a scale of 600.
void TNoteEditor::ApplyColors() {
  const NEColorStructure& colors = GetNEColors();
  noteview::SpectrumScale() = static_cast<int>(colors.contrast) * 300;
  BuildSpectrumPalette();
  view_.RenderVisible();
  SelectedNoteShape.pen = FormColor(colors.selected);
  MovingNoteShape.pen = FormColor(colors.moving);
  QPalette palette = PlayPositionShape->palette();
  palette.setColor(QPalette::Window, FormColor(colors.playPosition));
  PlayPositionShape->setPalette(palette);
  Redraw();
}

// Only the rows the clip touches are stretched: with R 10, scrollY 35 and a clip from 0 to 100,
// topRow is 35/10-1 = 2 and rows is 135/10-2+1 = 12, one row taken above and one below so partly
// visible rows are not cut off.
void TNoteEditor::MainPaintBoxPaint(QPainter& canvas, const QRect& clip) {
  const int R = view_.RowHeight();
  const int scrollY = view_.ScrollY();
  const int clipBottom = clip.top() + clip.height();
  const int topRow = std::max((clip.top() + scrollY) / R - 1, 0);
  const int rows = std::min({(clipBottom + scrollY) / R - topRow + 1, noteview::kRows, noteview::kRows - topRow});
  if (rows > 0) {
    // Each bitmap column is drawn ZoomX pixels wide and each row R pixels tall, and no more
    // columns are taken than the bitmap holds.
    const int columns = std::min(view_.VisibleColumns(), view_.BitmapWidth());
    if (columns > 0) {
      // The QImage wraps the view's pixel words without copying them, with a stride of four bytes
      // per column, so the bitmap must stay unchanged until drawImage returns.
      const QImage bitmap(reinterpret_cast<const uchar*>(view_.Bitmap()), view_.BitmapWidth(), noteview::kRows,
                          view_.BitmapWidth() * 4, QImage::Format_RGB32);
      canvas.drawImage(QRect(0, topRow * R - scrollY, columns * view_.ZoomX(), rows * R), bitmap,
                       QRect(0, topRow, columns, rows));
    }
    // The order sets what lies on top: grid lines over the spectrum, notes over the grid, then
    // bends, the score preview and the frames of the selected notes last.
    PaintGrid(canvas);
    if (SpectrumMode())
      PaintNotesOverSpectrum(canvas);
    else
      PaintNotesMidiOnly(canvas);
    PaintBends(canvas);
    PaintScorePreview(canvas);
    FrameSelectedNotes(canvas);
  }
  // The band is painted even when no row is in the clip; below the last row the box takes the
  // button colour instead of the picture.
  PaintBand(canvas);
  if (noteview::kRows * R < clipBottom)
    canvas.fillRect(QRect(clip.left(), noteview::kRows * R, clip.width(), clipBottom - noteview::kRows * R), ButtonFace());
}

namespace {

// The box of a note on the screen, its ends held a little outside the paint box so that a note reaching
// far beyond the view stays a sane rectangle whose hidden edges stay hidden.
QRect NoteBox(const noteview::TNoteView& view, const TNote& note, int width, int pen) {
  // Clamping just past the edges by pen+2 pixels keeps a note that runs far off screen from
  // overflowing int rectangles while its frame edges stay outside the visible box.
  const int margin = pen + 2;
  const int x1 = std::clamp(view.SampleToX(note.StartTime()), -margin, width + margin);
  const int x2 = std::clamp(view.SampleToX(note.EndTime()), -margin, width + margin);
  const int y = view.KeyToY(note.key);
  return QRect(x1, y, x2 - x1, view.RowHeight());
}

// A frame of pen w leaves nothing of the fill inside a box of two pens or less across.
bool FrameHidesFill(const QRect& box, int w) { return box.width() <= 2 * w || box.height() <= 2 * w; }

}  // namespace

void TNoteEditor::PaintNotesMidiOnly(QPainter& canvas) {
  const NEColorStructure& colors = GetNEColors();
  const int w = view_.PenWidth();
  const int width = MainPaintBox->width();
  canvas.save();
  for (TNote* note : view_.VisibleNotes()) {
    // Keys at or beyond kRows have no row in the picture and are skipped.
    if (note->key >= noteview::kRows) continue;
    const bool sounding = note->flags.load(std::memory_order_relaxed) & nfAudible;
    const QColor frame = FormColor(sounding ? colors.notes : colors.muted);
    const QColor fill = FormColor(sounding ? colors.noteFill : colors.mutedFill);
    const QRect box = NoteBox(view_, *note, width, w);
    // With a pen of 2, a box 3 pixels wide would be all frame; the fill is at least one pen across
    // so a note of zero width still shows.
    if (FrameHidesFill(box, w)) {
      // Zoomed out, the frame would cover the whole box: the schemes' frames are near-white on the
      // near-white background, so the note shows in its fill colour instead.
      canvas.fillRect(QRect(box.left(), box.top(), std::max(box.width(), w), std::max(box.height(), w)), fill);
      continue;
    }
    canvas.setPen(frame);
    canvas.setBrush(fill);
    DrawThickRect(canvas, box.left(), box.top(), box.left() + box.width(), box.top() + box.height(), w);
  }
  canvas.restore();
}

// No brush is set, so the spectrum stays visible inside each note; muted notes get a dotted frame
// rather than a solid one.
void TNoteEditor::PaintNotesOverSpectrum(QPainter& canvas) {
  const NEColorStructure& colors = GetNEColors();
  const int w = view_.PenWidth();
  const int width = MainPaintBox->width();
  canvas.save();
  canvas.setBrush(Qt::NoBrush);
  canvas.setPen(FormColor(colors.notes));
  for (TNote* note : view_.VisibleNotes()) {
    if (note->key >= noteview::kRows) continue;
    const QRect box = NoteBox(view_, *note, width, w);
    if (note->flags.load(std::memory_order_relaxed) & nfAudible)
      DrawThickRect(canvas, box.left(), box.top(), box.left() + box.width(), box.top() + box.height(), w);
    else
      DrawDottedFrame(canvas, box, w);
  }
  canvas.restore();
}

void TNoteEditor::PianoPaintBoxPaint(QPainter& canvas, const QRect& clip) {
  const int R = view_.RowHeight();
  const int height = noteview::kRows * R;
  // The keyboard image is stretched over the full height of all rows and shifted by the scroll,
  // keeping its keys level with the note rows.
  canvas.drawImage(QRect(0, -view_.ScrollY(), PianoPaintBox->width(), height), PianoImage);
  const int below = height - view_.ScrollY();
  if (below < PianoPaintBox->height())
    canvas.fillRect(QRect(0, below, PianoPaintBox->width(), PianoPaintBox->height() - below), ButtonFace());
  (void)clip;
}

void TNoteEditor::TimeLinePaintBoxPaint(QPainter& canvas, const QRect& clip) {
  const int w = TimeLinePaintBox->width();
  const int h = TimeLinePaintBox->height();
  canvas.fillRect(clip, ButtonFace());
  const double from = static_cast<int32_t>(view_.FirstColumn() * view_.Step()) / double(noteview::kSampleRate);
  const double to = view_.XToSample(w) / double(noteview::kSampleRate);
  // The ruler goes first and the bar numbers are painted over it, both across the time line's
  // whole width.
  DrawRuler(from, to, canvas, w, h, true);
  PaintBarNumbers(canvas, w);
}

void TNoteEditor::ShowNoteBox(int32_t start, int32_t end, int key, bool sounding, QWidget* box, TShapeLook& shape) {
  const int pen = view_.PenWidth();
  // The box is shown only when the note's sample span overlaps the visible range; otherwise it is
  // hidden so a stale box does not linger.
  if (end >= view_.XToSample(0) && view_.XToSample(MainPaintBox->width()) >= start) {
    const int width = MainPaintBox->width();
    const int margin = pen + 2;
    const int x = std::clamp(view_.SampleToX(start), -margin, width + margin);
    const int xe = std::clamp(view_.SampleToX(end), -margin, width + margin);
    // The width is kept at least one pen so a very short or clamped note still shows a box.
    box->setGeometry(x, view_.KeyToY(key), std::max(xe - x, pen), view_.RowHeight());
    shape.penWidth = pen;
    // Dotted only for muted notes over the spectrum, matching how PaintNotesOverSpectrum draws
    // them.
    shape.dotted = !sounding && SpectrumMode();
    box->show();
    box->update();
  } else {
    box->hide();
  }
}

void TNoteEditor::ShowSelectedBox(TNote* note, QWidget* box, TShapeLook& shape) {
  if (!note) {
    box->hide();
    return;
  }
  ShowNoteBox(note->StartTime(), note->EndTime(), note->key,
              note->flags.load(std::memory_order_relaxed) & nfAudible, box, shape);
}

void TNoteEditor::UpdateNoteBoxes() {
  ShowSelectedBox(LiveSelected(), SelectedNoteBox, SelectedNoteShape);
  TNote* dragged = editing_.DraggedNote();
  if (dragState_ && tool_ == ntEdit && dragged) {
    if (dragLeftPress_) {
      int64_t t = static_cast<int64_t>(view_.XToSample(mouseX_)) - grabOffset_;
      // Snapping puts the dragged edge on the grid: the start of a moved note or a start, the end of an end.
      t = dragKind_ == dgMoveEnd ? SnapDragTime(t + dragged->Length()) - dragged->Length() : SnapDragTime(t);
      const int key = view_.YToKey(static_cast<int64_t>(mouseY_) - grabOffsetY_);
      newSpan_ = DragTarget(dragKind_, *dragged, t, key, view_.Length());
    } else {
      // Without the left button the moving box stays on the note's own span.
      newSpan_ = TNoteSpan{dragged->StartTime(), dragged->EndTime(), dragged->key};
    }
    ShowNoteBox(newSpan_.start, newSpan_.end, newSpan_.key, dragged->flags.load(std::memory_order_relaxed) & nfAudible,
                MovingNoteBox, MovingNoteShape);
    ShowNoteStatus(newSpan_.start, newSpan_.end, newSpan_.key, *dragged);
  } else if (selectionDrag_ && selectionGrab_ && tool_ == ntEdit) {
    // The grabbed note shows where the selection's move or stretch puts it.
    const TNote& grabbed = *selectionGrab_;
    const TMoveOffset o = SelectionDragOffset();
    TNoteSpan span{grabbed.StartTime(), grabbed.EndTime(), grabbed.key};
    if (dragKind_ == dgMoveNote) {
      // The key is moved in MIDI numbering and turned back into a row key.
      span = {static_cast<int32_t>(span.start + o.dt), static_cast<int32_t>(span.end + o.dt), KeyOfMidi(MidiKeyOf(span.key) + o.dk)};
    } else if (dragKind_ == dgMoveStart) {
      // A start is kept between 0 and one sample before the end, and an end at least one sample
      // after the start, so the span never goes empty or backwards.
      span.start = static_cast<int32_t>(std::clamp<int64_t>(span.start + o.dt, 0, span.end - 1));
    } else {
      span.end = static_cast<int32_t>(std::clamp<int64_t>(span.end + o.dt, span.start + 1LL, INT32_MAX));
    }
    newSpan_ = span;
    ShowNoteBox(span.start, span.end, span.key, grabbed.flags.load(std::memory_order_relaxed) & nfAudible, MovingNoteBox,
                MovingNoteShape);
    ShowNoteStatus(span.start, span.end, span.key, grabbed);
  } else {
    // With no drag under way, the status line shows the general status rather than a note's.
    UpdateStatus();
  }
  // The actions are updated in every case, since the selection or drag may have changed what they
  // can do.
  UpdateActions();
}

void TNoteEditor::ShowNoteStatus(int32_t start, int32_t end, int key, const TNote& note) {
  const auto texts = noteview::NoteStatusTexts(start, end, key, note, kInstrumentNames);
  // Exactly eight status fields are filled, each from the matching text.
  for (int i = 0; i < 8; ++i) StatusLine->SetText(i, QString::fromStdString(texts[i]));
}

void TNoteEditor::ShowEmptyStatus(const TNote* note) {
  if (note) {
    ShowNoteStatus(note->StartTime(), note->EndTime(), note->key, *note);
    return;
  }
  const auto texts = noteview::EmptyStatusTexts();
  for (int i = 0; i < 8; ++i) StatusLine->SetText(i, QString::fromStdString(texts[i]));
}

/*
 * Paints every toolbar glyph in code and turns the pictures into icons. DrawnPicture makes a
 * transparent square image, scales the painter by size/32 and calls DrawGlyph, whose switch draws
 * each glyph on a 32 by 32 plan, partly from shared pieces: the play triangle, arrow, note, piano
 * roll and pencil. The kGlyphNames table pairs each glyph with a name and feeds AllToolGlyphs,
 * ToolGlyphName and the "glyph" property that SetActionGlyph and ShowGlyph set. ToolBarIcon
 * gathers normal and greyed pictures at many sizes; the program's own icon is drawn apart from the
 * glyphs.
 */
#include "app/ToolBarGlyphs.h"

#include <QAction>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QToolButton>
#include <cmath>

namespace {

// The pale blue of a selected stretch of a recording.
const QColor kSelection(200, 220, 245);

// Fills r with a right-pointing triangle whose base is r's left edge and whose tip is the middle
// of the right edge; QRectF(7, 4, 20, 24) gives the points (7, 4), (27, 16) and (7, 28).
void DrawPlayTriangle(QPainter& p, const QRectF& r) {
  p.setPen(QPen(QColor(10, 90, 30), 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(QColor(40, 170, 70));
  p.drawPolygon(QPolygonF({r.topLeft(), QPointF(r.right(), r.center().y()), r.bottomLeft()}));
}

// The head is laid out along x only, its tip 3 units past to and its base 1 unit behind, 7 units
// tall, so it always points right; the shaft has to run left to right to meet it.
void DrawArrow(QPainter& p, QPointF from, QPointF to) {
  p.setPen(QPen(QColor(40, 40, 60), 1.8, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(from, to);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(40, 40, 60));
  p.drawPolygon(
      QPolygonF({QPointF(to.x() + 3, to.y()), QPointF(to.x() - 1, to.y() - 3.5), QPointF(to.x() - 1, to.y() + 3.5)}));
}

// An eighth note whose head's centre is at head.
void DrawNote(QPainter& p, QPointF head, const QColor& colour) {
  p.setPen(Qt::NoPen);
  p.setBrush(colour);
  // save and restore confine the shift and the 20-degree tilt to the head, so the stem and flag
  // below are placed in the unrotated frame.
  p.save();
  p.translate(head);
  p.rotate(-20);
  p.drawEllipse(QPointF(0, 0), 4.5, 3.3);
  p.restore();
  // The stem, 2 wide and 19 tall, rises from just right of the head's centre; the flag starts at
  // its top right corner, head.x + 4.6.
  p.fillRect(QRectF(head.x() + 2.6, head.y() - 19, 2, 19), colour);
  QPainterPath flag;
  flag.moveTo(head.x() + 4.6, head.y() - 19);
  flag.cubicTo(head.x() + 5.5, head.y() - 13, head.x() + 10, head.y() - 12, head.x() + 8, head.y() - 6);
  flag.cubicTo(head.x() + 8, head.y() - 10, head.x() + 6, head.y() - 12, head.x() + 4.6, head.y() - 13);
  p.drawPath(flag);
}

// A piano roll: three note bars over a pale field, as the note editor shows them.
void DrawRoll(QPainter& p) {
  p.setPen(QPen(QColor(120, 125, 140), 1));
  p.setBrush(QColor(245, 246, 250));
  p.drawRect(QRectF(1.5, 3.5, 29, 25));
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(230, 120, 40));
  p.drawRect(QRectF(4, 7, 10, 4));
  p.drawRect(QRectF(11, 14, 12, 4));
  p.drawRect(QRectF(6, 21, 8, 4));
}

// The pencil is drawn upright around the origin, eraser cap on top and tip below, then turned 45
// degrees about (19, 15); with y pointing down this is clockwise, so the tip at (0, 12) lands near
// (10.5, 23.5), at the lower left.
void DrawPencil(QPainter& p) {
  p.save();
  p.translate(19, 15);
  p.rotate(45);
  p.setPen(QPen(QColor(40, 40, 60), 1.2));
  p.setBrush(QColor(240, 200, 50));
  p.drawRect(QRectF(-3.5, -13, 7, 18));
  p.setBrush(QColor(240, 150, 170));
  p.drawRect(QRectF(-3.5, -16, 7, 3));
  p.setBrush(QColor(235, 215, 175));
  p.drawPolygon(QPolygonF({QPointF(-3.5, 5), QPointF(3.5, 5), QPointF(0, 12)}));
  p.restore();
}

// Every glyph is drawn on a 32 x 32 plan and scaled to the size asked.
void DrawGlyph(QPainter& p, TToolGlyph glyph) {
  // Antialiasing is turned on here because DrawnPicture hands over a painter without it.
  p.setRenderHint(QPainter::Antialiasing);
  const QPen outline(QColor(40, 40, 60), 1.6);
  switch (glyph) {
    case TToolGlyph::Open: {
      p.setPen(outline);
      p.setBrush(QColor(235, 190, 70));
      p.drawRect(QRectF(3, 8, 22, 18));
      p.setBrush(QColor(250, 215, 110));
      QPainterPath flap;
      flap.moveTo(7, 13);
      flap.lineTo(30, 13);
      flap.lineTo(25, 26);
      flap.lineTo(3, 26);
      flap.closeSubpath();
      p.drawPath(flap);
      p.setBrush(QColor(235, 190, 70));
      p.drawRect(QRectF(3, 5, 9, 3));
      break;
    }
    case TToolGlyph::Close: {
      p.setPen(outline);
      p.setBrush(Qt::white);
      p.drawRect(QRectF(5, 3, 19, 25));
      p.setPen(QPen(QColor(200, 30, 30), 4, Qt::SolidLine, Qt::RoundCap));
      p.drawLine(QPointF(14, 14), QPointF(28, 28));
      p.drawLine(QPointF(28, 14), QPointF(14, 28));
      break;
    }
    case TToolGlyph::Save: {
      // A floppy disk: a white part at the top with a blue slot in it, and a grey part at the
      // bottom.
      p.setPen(outline);
      p.setBrush(QColor(50, 90, 170));
      p.drawRoundedRect(QRectF(3, 3, 26, 26), 2, 2);
      p.setBrush(Qt::white);
      p.drawRect(QRectF(8, 3, 16, 10));
      p.setBrush(QColor(200, 205, 215));
      p.drawRect(QRectF(8, 18, 16, 11));
      p.setPen(Qt::NoPen);
      p.setBrush(QColor(50, 90, 170));
      p.drawRect(QRectF(18, 5, 4, 6));
      break;
    }
    case TToolGlyph::Record:
      p.setBrush(QColor(210, 30, 30));
      p.setPen(QPen(QColor(90, 0, 0), 2));
      p.drawEllipse(QPointF(16, 16), 12, 12);
      break;
    case TToolGlyph::RealTime: {
      p.setPen(QPen(QColor(30, 140, 60), 3, Qt::SolidLine, Qt::RoundCap));
      QPainterPath wave;
      wave.moveTo(2, 16);
      // Four periods 7 wide, starting at x 2, 9, 16 and 23, end at 30; a quadratic curve reaches
      // only half way to its control point, so controls at y 4 and 28 give crests at 10 and
      // troughs at 22.
      for (int x = 2; x < 30; x += 7) {
        wave.quadTo(x + 1.75, 4, x + 3.5, 16);
        wave.quadTo(x + 5.25, 28, x + 7, 16);
      }
      p.drawPath(wave);
      break;
    }
    case TToolGlyph::GeneralOptions: {
      p.setPen(outline);
      p.setBrush(QColor(150, 155, 170));
      QPainterPath gear;
      // Eight 6 by 8 teeth reaching from radius 6 to 14 are turned 45 degrees apart and joined
      // with a body of radius 10; winding fill and simplified() merge the overlaps, so the pen
      // draws one outline around the whole gear.
      for (int i = 0; i < 8; ++i) {
        QTransform t;
        t.translate(16, 16);
        t.rotate(i * 45);
        gear.addPolygon(t.map(QPolygonF(QRectF(-3, -14, 6, 8))));
      }
      gear.addEllipse(QPointF(16, 16), 10, 10);
      gear.setFillRule(Qt::WindingFill);
      p.drawPath(gear.simplified());
      p.setBrush(Qt::white);
      p.drawEllipse(QPointF(16, 16), 4, 4);
      break;
    }
    case TToolGlyph::RecognitionSettings: {
      p.setPen(QPen(QColor(40, 40, 60), 2));
      for (int i = 0; i < 3; ++i) p.drawLine(QPointF(4, 7 + i * 9), QPointF(28, 7 + i * 9));
      p.setPen(outline);
      p.setBrush(QColor(40, 120, 200));
      // Three rails lie at y 7, 16 and 25; each knob, 8 tall from 3 + i * 9, is centred on its
      // rail at the x from this table.
      const int at[] = {10, 22, 15};
      for (int i = 0; i < 3; ++i) p.drawRoundedRect(QRectF(at[i] - 3, 3 + i * 9, 6, 8), 1.5, 1.5);
      break;
    }
    case TToolGlyph::Equalizer: {
      const int heights[] = {12, 22, 16, 27, 10, 18};
      p.setPen(Qt::NoPen);
      // Six bars 4 wide at x 2, 7, ..., 27 stand on y = 30 with the heights above.
      for (int i = 0; i < 6; ++i) p.fillRect(QRectF(2 + i * 5, 30 - heights[i], 4, heights[i]), QColor(40, 120, 200));
      break;
    }
    case TToolGlyph::Mixer: {
      p.setPen(outline);
      p.setBrush(QColor(90, 95, 110));
      QPainterPath speaker;
      speaker.moveTo(3, 12);
      speaker.lineTo(9, 12);
      speaker.lineTo(17, 5);
      speaker.lineTo(17, 27);
      speaker.lineTo(9, 20);
      speaker.lineTo(3, 20);
      speaker.closeSubpath();
      p.drawPath(speaker);
      p.setBrush(Qt::NoBrush);
      p.setPen(QPen(QColor(40, 120, 200), 2.2, Qt::SolidLine, Qt::RoundCap));
      // Arc angles are in sixteenths of a degree: each arc runs from -60 to +60 degrees, the right
      // side of its ellipse, and the three growing ellipses make the sound waves.
      p.drawArc(QRectF(13, 10, 8, 12), -60 * 16, 120 * 16);
      p.drawArc(QRectF(12, 6, 14, 20), -60 * 16, 120 * 16);
      p.drawArc(QRectF(11, 2, 20, 28), -60 * 16, 120 * 16);
      break;
    }
    case TToolGlyph::Arrange: {
      p.setPen(outline);
      for (const QRectF& r : {QRectF(2, 2, 28, 13), QRectF(2, 18, 13, 12), QRectF(17, 18, 13, 12)}) {
        p.setBrush(Qt::white);
        p.drawRect(r);
        p.fillRect(QRectF(r.x() + 0.8, r.y() + 0.8, r.width() - 1.6, 3.5), QColor(50, 90, 170));
      }
      break;
    }
    case TToolGlyph::PlayAll:
      p.setPen(QPen(QColor(40, 40, 60), 2));
      p.setBrush(Qt::NoBrush);
      p.drawLine(QPointF(3, 4), QPointF(3, 28));
      p.drawLine(QPointF(29, 4), QPointF(29, 28));
      DrawPlayTriangle(p, QRectF(8, 6, 17, 20));
      break;
    case TToolGlyph::PlaySelection:
      p.fillRect(QRectF(6, 3, 20, 26), kSelection);
      p.setPen(QPen(QColor(40, 40, 60), 1.6));
      p.drawLine(QPointF(6, 3), QPointF(6, 29));
      p.drawLine(QPointF(26, 3), QPointF(26, 29));
      DrawPlayTriangle(p, QRectF(10, 8, 13, 16));
      break;
    case TToolGlyph::Play: DrawPlayTriangle(p, QRectF(7, 4, 20, 24)); break;
    case TToolGlyph::Pause:
      p.setPen(outline);
      p.setBrush(QColor(50, 90, 170));
      p.drawRoundedRect(QRectF(7, 5, 7, 22), 1.5, 1.5);
      p.drawRoundedRect(QRectF(18, 5, 7, 22), 1.5, 1.5);
      break;
    case TToolGlyph::Stop:
      p.setPen(outline);
      p.setBrush(QColor(60, 60, 75));
      p.drawRoundedRect(QRectF(6, 6, 20, 20), 2, 2);
      break;
    case TToolGlyph::Transcribe: {
      p.setPen(QPen(QColor(30, 140, 60), 2.2, Qt::SolidLine, Qt::RoundCap));
      QPainterPath wave;
      wave.moveTo(1, 17);
      wave.quadTo(3.5, 5, 6, 17);
      wave.quadTo(8.5, 29, 11, 17);
      wave.quadTo(12.5, 11, 14, 17);
      p.drawPath(wave);
      DrawArrow(p, QPointF(14.5, 17), QPointF(19.5, 17));
      DrawNote(p, QPointF(24, 24), QColor(40, 40, 60));
      break;
    }
    case TToolGlyph::Score: {
      // The recording's wave, an arrow, and a note on a stave with a bar line.
      p.setPen(QPen(QColor(30, 140, 60), 2.0, Qt::SolidLine, Qt::RoundCap));
      QPainterPath wave;
      wave.moveTo(1, 16);
      wave.quadTo(3, 6, 5, 16);
      wave.quadTo(7, 26, 9, 16);
      p.drawPath(wave);
      DrawArrow(p, QPointF(9.5, 16), QPointF(13, 16));
      p.setPen(QPen(QColor(70, 75, 95), 1));
      for (int i = 0; i < 5; ++i) p.drawLine(QPointF(17, 8.5 + i * 4), QPointF(31, 8.5 + i * 4));
      p.drawLine(QPointF(30.5, 8.5), QPointF(30.5, 24.5));
      p.setPen(Qt::NoPen);
      p.setBrush(QColor(40, 40, 60));
      p.save();
      p.translate(QPointF(22, 20.5));
      p.rotate(-20);
      p.drawEllipse(QPointF(0, 0), 3.2, 2.4);
      p.restore();
      p.fillRect(QRectF(24.4, 6, 1.4, 14.5), QColor(40, 40, 60));
      break;
    }
    case TToolGlyph::SelectFromStart:
    case TToolGlyph::SelectToEnd: {
      const bool start = glyph == TToolGlyph::SelectFromStart;
      p.save();
      // SelectToEnd is the mirror image: translating by 32 and scaling x by -1 maps each x to 32 -
      // x, so the same drawing flips; restore undoes the mirror.
      if (!start) {
        p.translate(32, 0);
        p.scale(-1, 1);
      }
      p.fillRect(QRectF(6, 7, 23, 18), kSelection);
      p.setPen(QPen(QColor(40, 40, 60), 2.4));
      p.drawLine(QPointF(5, 3), QPointF(5, 29));
      p.setPen(Qt::NoPen);
      p.setBrush(QColor(50, 90, 170));
      p.drawPolygon(QPolygonF({QPointF(9, 16), QPointF(19, 9), QPointF(19, 23)}));
      p.fillRect(QRectF(18, 14, 10, 4), QColor(50, 90, 170));
      p.restore();
      break;
    }
    case TToolGlyph::SyncPlay: {
      p.setPen(QPen(QColor(30, 140, 60), 2, Qt::SolidLine, Qt::RoundCap));
      QPainterPath wave;
      wave.moveTo(1, 27);
      // Five periods 6 wide from x = 1 end at 31, a low wave under two notes whose stem tops the
      // slanted beam joins.
      for (int x = 1; x < 31; x += 6) {
        wave.quadTo(x + 1.5, 23, x + 3, 27);
        wave.quadTo(x + 4.5, 31, x + 6, 27);
      }
      p.drawPath(wave);
      p.setPen(Qt::NoPen);
      p.setBrush(QColor(40, 40, 60));
      p.drawEllipse(QPointF(9, 19), 4, 3);
      p.drawEllipse(QPointF(23, 17), 4, 3);
      p.fillRect(QRectF(11.5, 4, 2, 15), QColor(40, 40, 60));
      p.fillRect(QRectF(25.5, 2, 2, 15), QColor(40, 40, 60));
      p.drawPolygon(QPolygonF({QPointF(11.5, 4), QPointF(27.5, 2), QPointF(27.5, 6), QPointF(11.5, 8)}));
      break;
    }
    case TToolGlyph::NoteEditor: {
      DrawRoll(p);
      DrawPencil(p);
      break;
    }
    case TToolGlyph::Properties: {
      p.setPen(outline);
      p.setBrush(Qt::white);
      p.drawRect(QRectF(5, 2, 20, 27));
      p.setPen(QPen(QColor(40, 40, 60), 1.6));
      for (int i = 0; i < 4; ++i) p.drawLine(QPointF(12, 8 + i * 5.5), QPointF(22, 8 + i * 5.5));
      p.setPen(Qt::NoPen);
      p.setBrush(QColor(40, 120, 200));
      for (int i = 0; i < 4; ++i) p.drawEllipse(QPointF(9, 8 + i * 5.5), 1.6, 1.6);
      break;
    }
    case TToolGlyph::ZoomIn:
    case TToolGlyph::ZoomOut:
      p.setPen(QPen(QColor(90, 70, 40), 5, Qt::SolidLine, Qt::RoundCap));
      p.drawLine(QPointF(20, 20), QPointF(28, 28));
      p.setPen(QPen(QColor(40, 40, 60), 2.2));
      p.setBrush(QColor(225, 238, 250));
      p.drawEllipse(QPointF(13, 13), 10, 10);
      p.setPen(QPen(QColor(40, 40, 60), 2.6));
      p.drawLine(QPointF(8, 13), QPointF(18, 13));
      if (glyph == TToolGlyph::ZoomIn) p.drawLine(QPointF(13, 8), QPointF(13, 18));
      break;
    case TToolGlyph::Colours: {
      p.setPen(outline);
      p.setBrush(QColor(235, 215, 175));
      QPainterPath palette;
      palette.addEllipse(QRectF(2, 4, 28, 24));
      QPainterPath hole;
      hole.addEllipse(QPointF(20, 21), 3, 3);
      // The thumb hole is subtracted from the palette's path, so the background shows through it
      // instead of a filled circle.
      p.drawPath(palette.subtracted(hole));
      p.setPen(Qt::NoPen);
      const QColor paints[] = {QColor(210, 30, 30), QColor(240, 200, 30), QColor(30, 150, 60), QColor(40, 90, 210)};
      const QPointF at[] = {QPointF(9, 12), QPointF(16, 9), QPointF(23, 12), QPointF(9, 20)};
      for (int i = 0; i < 4; ++i) {
        p.setBrush(paints[i]);
        p.drawEllipse(at[i], 3, 3);
      }
      break;
    }
    case TToolGlyph::MakeMidi: {
      // A MIDI plug: five pins in a half circle and the key notch.
      p.setPen(outline);
      p.setBrush(QColor(60, 60, 75));
      p.drawEllipse(QPointF(16, 16), 14, 14);
      p.setBrush(QColor(215, 215, 225));
      p.drawEllipse(QPointF(16, 16), 10.5, 10.5);
      p.setPen(Qt::NoPen);
      p.setBrush(QColor(40, 40, 60));
      for (int i = 0; i < 5; ++i) {
        // Pins sit at 180, 225, 270, 315 and 360 degrees on radius 6.5 about (16, 17); with y
        // pointing down those sines are negative or zero, so the pins form the upper half circle,
        // e.g. 270 degrees gives (16, 10.5).
        const double angle = (180 + i * 45) * 3.14159265358979 / 180;
        p.drawEllipse(QPointF(16 + 6.5 * std::cos(angle), 17 + 6.5 * std::sin(angle)), 1.8, 1.8);
      }
      p.fillRect(QRectF(14.5, 24, 3, 4), QColor(40, 40, 60));
      break;
    }
    case TToolGlyph::Undo: {
      p.setPen(QPen(QColor(50, 90, 170), 3.2, Qt::SolidLine, Qt::RoundCap));
      p.setBrush(Qt::NoBrush);
      // A curved shaft turning back down from the upper right, with a left-pointing head whose tip
      // is at (2, 13).
      QPainterPath arc;
      arc.moveTo(9, 12);
      arc.cubicTo(20, 4, 32, 12, 26, 22);
      arc.lineTo(20, 27);
      p.drawPath(arc);
      p.setPen(Qt::NoPen);
      p.setBrush(QColor(50, 90, 170));
      p.drawPolygon(QPolygonF({QPointF(2, 13), QPointF(13, 5), QPointF(13, 19)}));
      break;
    }
    case TToolGlyph::EditMode: {
      DrawRoll(p);
      p.setPen(QPen(QColor(20, 20, 30), 1.4));
      p.setBrush(Qt::white);
      p.drawPolygon(QPolygonF({QPointF(12, 6), QPointF(12, 28), QPointF(17, 23), QPointF(21, 31), QPointF(25, 29),
                               QPointF(21, 21), QPointF(28, 21)}));
      break;
    }
    case TToolGlyph::EraseMode: {
      DrawRoll(p);
      // The two-coloured eraser is drawn level around the origin, then tilted 35 degrees
      // counter-clockwise about (17, 17).
      p.save();
      p.translate(17, 17);
      p.rotate(-35);
      p.setPen(outline);
      p.setBrush(QColor(240, 150, 170));
      p.drawRoundedRect(QRectF(-12, -6, 16, 12), 2, 2);
      p.setBrush(QColor(90, 120, 200));
      p.drawRoundedRect(QRectF(4, -6, 9, 12), 2, 2);
      p.restore();
      break;
    }
    case TToolGlyph::NoteAttributes: {
      DrawNote(p, QPointF(9, 22), QColor(40, 40, 60));
      p.setPen(QPen(QColor(40, 40, 60), 1.6));
      for (int i = 0; i < 3; ++i) p.drawLine(QPointF(17, 7 + i * 9), QPointF(30, 7 + i * 9));
      p.setPen(outline);
      p.setBrush(QColor(40, 120, 200));
      const int at[] = {21, 27, 24};
      for (int i = 0; i < 3; ++i) p.drawRoundedRect(QRectF(at[i] - 2, 3 + i * 9, 4, 8), 1, 1);
      break;
    }
    case TToolGlyph::PlayMode:
      DrawRoll(p);
      // A red play-head line at x = 22 over the roll, with a play triangle to its left.
      p.fillRect(QRectF(22, 1, 2.5, 30), QColor(220, 30, 30));
      DrawPlayTriangle(p, QRectF(4, 8, 13, 16));
      break;
    case TToolGlyph::Plus:
    case TToolGlyph::Minus:
      p.setPen(QPen(QColor(40, 40, 60), 5, Qt::SolidLine, Qt::RoundCap));
      p.drawLine(QPointF(7, 16), QPointF(25, 16));
      if (glyph == TToolGlyph::Plus) p.drawLine(QPointF(16, 7), QPointF(16, 25));
      break;
  }
}

struct TGlyphName {
  TToolGlyph glyph;
  const char* name;
};
// AllToolGlyphs lists exactly the glyphs of this table in its order, and ToolGlyphName finds a
// name only here, so a glyph left out gets an empty name and no place in the list.
const TGlyphName kGlyphNames[] = {
    {TToolGlyph::Open, "open"},
    {TToolGlyph::Close, "close"},
    {TToolGlyph::Save, "save"},
    {TToolGlyph::Record, "record"},
    {TToolGlyph::RealTime, "real-time"},
    {TToolGlyph::GeneralOptions, "general-options"},
    {TToolGlyph::RecognitionSettings, "recognition-settings"},
    {TToolGlyph::Equalizer, "equalizer"},
    {TToolGlyph::Mixer, "mixer"},
    {TToolGlyph::Arrange, "arrange"},
    {TToolGlyph::PlayAll, "play-all"},
    {TToolGlyph::PlaySelection, "play-selection"},
    {TToolGlyph::Play, "play"},
    {TToolGlyph::Pause, "pause"},
    {TToolGlyph::Stop, "stop"},
    {TToolGlyph::Transcribe, "transcribe"},
    {TToolGlyph::Score, "score"},
    {TToolGlyph::SelectFromStart, "select-from-start"},
    {TToolGlyph::SelectToEnd, "select-to-end"},
    {TToolGlyph::SyncPlay, "sync-play"},
    {TToolGlyph::NoteEditor, "note-editor"},
    {TToolGlyph::Properties, "properties"},
    {TToolGlyph::ZoomIn, "zoom-in"},
    {TToolGlyph::ZoomOut, "zoom-out"},
    {TToolGlyph::Colours, "colours"},
    {TToolGlyph::MakeMidi, "make-midi"},
    {TToolGlyph::Undo, "undo"},
    {TToolGlyph::EditMode, "edit-mode"},
    {TToolGlyph::EraseMode, "erase-mode"},
    {TToolGlyph::NoteAttributes, "note-attributes"},
    {TToolGlyph::PlayMode, "play-mode"},
    {TToolGlyph::Plus, "plus"},
    {TToolGlyph::Minus, "minus"},
};

QImage DrawnPicture(TToolGlyph glyph, int size) {
  // The image starts fully transparent, so whatever the 32-unit plan leaves unpainted stays
  // see-through; the scale size / 32 maps the plan onto it, e.g. at size 24 the factor 0.75 puts
  // the centre (16, 16) at (12, 12).
  QImage picture(size, size, QImage::Format_ARGB32_Premultiplied);
  picture.fill(Qt::transparent);
  QPainter p(&picture);
  p.scale(size / 32.0, size / 32.0);
  DrawGlyph(p, glyph);
  return picture;
}

}  // namespace

const std::vector<TToolGlyph>& AllToolGlyphs() {
  // Built once, on the first call, from the table; later calls return the same vector.
  static const std::vector<TToolGlyph> all = [] {
    std::vector<TToolGlyph> glyphs;
    for (const TGlyphName& g : kGlyphNames) glyphs.push_back(g.glyph);
    return glyphs;
  }();
  return all;
}

const char* ToolGlyphName(TToolGlyph glyph) {
  // A linear search; a glyph missing from the table gives an empty string, never null.
  for (const TGlyphName& g : kGlyphNames)
    if (g.glyph == glyph) return g.name;
  return "";
}

QImage ToolGlyphPicture(TToolGlyph glyph, int size) { return DrawnPicture(glyph, size); }

void SetActionGlyph(QAction* action, TToolGlyph glyph) {
  action->setIcon(ToolBarIcon(glyph));
  action->setProperty("glyph", QString::fromLatin1(ToolGlyphName(glyph)));
}

QImage DisabledGlyph(const QImage& picture) {
  // Converted to straight, not premultiplied, ARGB32 so each pixel's colour channels are its own
  // and the grey is not scaled by alpha.
  QImage out = picture.convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < out.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
    for (int x = 0; x < out.width(); ++x) {
      const QRgb c = line[x];
      // Maps qGray's 0 to 255 onto 128 to 255 and cuts alpha to 45 percent: opaque black (0, 0, 0,
      // 255) becomes (128, 128, 128, 114).
      const int grey = 128 + qGray(c) / 2;  // pale
      line[x] = qRgba(grey, grey, grey, qAlpha(c) * 45 / 100);
    }
  }
  return out;
}

QIcon ToolBarIcon(TToolGlyph glyph) {
  QIcon icon;
  // Each of the twelve sizes, 33 among them, is drawn afresh from the plan, with its greyed copy
  // for the Disabled mode; QIcon picks the pixmap that best fits the size a widget asks for.
  for (int size : {12, 14, 16, 18, 20, 22, 24, 32, 33, 40, 48, 64}) {
    const QImage picture = DrawnPicture(glyph, size);
    icon.addPixmap(QPixmap::fromImage(picture), QIcon::Normal);
    icon.addPixmap(QPixmap::fromImage(DisabledGlyph(picture)), QIcon::Disabled);
  }
  return icon;
}

QImage ProgramIconPicture(int size) {
  // A dark rounded square with five stave lines and a yellow note, on the same 32-unit plan; end()
  // finishes the painting before the image is returned.
  QImage picture(size, size, QImage::Format_ARGB32_Premultiplied);
  picture.fill(Qt::transparent);
  QPainter p(&picture);
  p.setRenderHint(QPainter::Antialiasing);
  p.scale(size / 32.0, size / 32.0);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(32, 11, 94));
  p.drawRoundedRect(QRectF(0.5, 0.5, 31, 31), 5, 5);
  p.setPen(QPen(QColor(150, 160, 210), 1));
  for (int i = 0; i < 5; ++i) p.drawLine(QPointF(3, 8 + i * 4), QPointF(29, 8 + i * 4));
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(255, 220, 60));
  p.drawEllipse(QPointF(13, 22), 4.5, 3.5);
  p.fillRect(QRectF(16.5, 6, 2, 16), QColor(255, 220, 60));
  p.end();
  return picture;
}

QIcon ProgramIcon() {
  QIcon icon;
  for (int size : {16, 24, 32, 48, 64}) icon.addPixmap(QPixmap::fromImage(ProgramIconPicture(size)));
  return icon;
}

void ShowGlyph(QToolButton* button, TToolGlyph glyph, int size) {
  // The same icon an action gets, shown alone at size by size pixels, with the name in the "glyph"
  // property just as SetActionGlyph sets it.
  button->setIcon(ToolBarIcon(glyph));
  button->setIconSize(QSize(size, size));
  button->setToolButtonStyle(Qt::ToolButtonIconOnly);
  button->setProperty("glyph", QString::fromLatin1(ToolGlyphName(glyph)));
}

// The glyphs of the main window's tool bars, drawn at start (no picture is kept in the sources). Each
// glyph is drawn for every size a tool bar asks, so the ten buttons show glyphs of one size, and comes
// with a disabled look of its own: grey, pale and flat, as a command that cannot run now.
#pragma once

#include <QIcon>

enum class TToolGlyph {
  Open,
  Close,
  Save,
  Record,
  RealTime,
  GeneralOptions,
  RecognitionSettings,
  Equalizer,
  Mixer,
  Arrange,
};

QIcon ToolBarIcon(TToolGlyph glyph);
// The program's own icon (a note on a stave), which its windows and document windows show.
QIcon ProgramIcon();
// The disabled look of a glyph's picture: its grey, pale and at reduced opacity.
QImage DisabledGlyph(const QImage& picture);

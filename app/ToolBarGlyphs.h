// The glyphs of the tool bars, the main window's and the document windows', drawn at start (no picture is
// kept in the sources). Each glyph is drawn for every size a tool bar asks, so the buttons of a bar show
// glyphs of one size, and comes with a disabled look of its own: grey, pale and flat, as a command that
// cannot run now.
#pragma once

#include <QIcon>

class QToolButton;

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
  // The document windows' buttons.
  PlayAll,        // the whole recording
  PlaySelection,  // the selected stretch
  Play,
  Pause,
  Stop,
  Transcribe,  // a recording becomes notes
  SelectFromStart,
  SelectToEnd,
  SyncPlay,  // notes with their recording
  NoteEditor,
  Properties,
  ZoomIn,
  ZoomOut,
  Colours,
  MakeMidi,
  Undo,
  EditMode,
  EraseMode,
  NoteAttributes,
  PlayMode,
  Plus,
  Minus,
};

QIcon ToolBarIcon(TToolGlyph glyph);
// The program's own icon (a note on a stave), which its windows and document windows show.
QIcon ProgramIcon();
// The disabled look of a glyph's picture: its grey, pale and at reduced opacity.
QImage DisabledGlyph(const QImage& picture);

// A document window's tool button shows the glyph (size pixels square) in place of its text, which stays
// its accessible name; the hint is the button's own.
void ShowGlyph(QToolButton* button, TToolGlyph glyph, int size = 16);

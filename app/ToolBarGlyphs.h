// The glyphs of the tool bars, the main window's and the document windows', drawn at start (no picture is
// kept in the sources). Each glyph is drawn for every size a tool bar asks, so the buttons of a bar show
// glyphs of one size, and comes with a disabled look of its own: grey, pale and flat, as a command that
// cannot run now.
#pragma once

#include <QIcon>
#include <QImage>
#include <vector>

class QAction;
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
  Score,       // a recording becomes notes on a stave, in bars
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

// Every glyph, in the order of the enumeration.
const std::vector<TToolGlyph>& AllToolGlyphs();
// The glyph's name, as the help's pictures of the buttons are named ("play-all": images/glyphs/play-all.png).
const char* ToolGlyphName(TToolGlyph glyph);
// The glyph drawn size pixels square.
QImage ToolGlyphPicture(TToolGlyph glyph, int size);

QIcon ToolBarIcon(TToolGlyph glyph);
// A tool bar's action shows the glyph; the action carries the glyph's name as its property "glyph".
void SetActionGlyph(QAction* action, TToolGlyph glyph);
// The program's own icon (a note on a stave), which its windows and document windows show, and the
// desktop's menu (drawn at any size for the icon theme).
QIcon ProgramIcon();
QImage ProgramIconPicture(int size);
// The disabled look of a glyph's picture: its grey, pale and at reduced opacity.
QImage DisabledGlyph(const QImage& picture);

// A document window's tool button shows the glyph (size pixels square) in place of its text, which stays
// its accessible name; the hint is the button's own. The button carries the glyph's name as its property
// "glyph".
void ShowGlyph(QToolButton* button, TToolGlyph glyph, int size = 16);

// What the document windows share beyond their base: the plain content that a window shows until its own
// view is drawn, the guard and write of a save, and the road by which a window class is made for a document.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "app/iMDIchld.h"
#include "core/TempoMap.h"

class QAction;
class TNotes;
class QLabel;

// A label filling the window with the document's title.
QLabel* AddTitleView(TMDIChild* window);

// Gives a window's command Ctrl with either Enter key: the main one and the keypad's, which are one key to
// the user (and were one on the program's first platform).
void SetCtrlEnterShortcut(QAction* action);

// The window's own save: SaveDocumentAs, then the base WriteTo; a failure is shown under caption and
// answers false.
bool WriteDocumentReported(TMDIChild* window, const std::string& path, const std::string& caption,
                           const std::function<bool(const std::string&)>& baseWriteTo);

// The save dialog's filter with sheet music (MusicXML, .musicxml and .mxl) offered before its last entry
// (all files).
std::string WithSheetMusicFilter(const std::string& filter);

// A save to a path named .musicxml or .mxl writes the notes as sheet music, titled by the document's name
// (handled true; a failure is shown under caption and answers false), its durations on the grid given (none:
// the grid the score chooses from the tempo); a transcription of a recording is one instrument, one part.
// Any other path is left (handled false).
bool ExportSheetMusicReported(const TWinData* document, const TNotes* notes, const std::string& path,
                              const std::string& caption, bool& handled, std::optional<GridDivision> grid = std::nullopt,
                              bool transcription = false);
// The same sheet music under any name (compressed for .mxl, plain XML otherwise).
bool WriteSheetMusicReported(const TWinData* document, const TNotes* notes, const std::string& path,
                             const std::string& caption, std::optional<GridDivision> grid = std::nullopt,
                             bool transcription = false);

// Makes a window for a document that has none and puts it into the main window's frame: a document that
// already has a window is refused with "Окно с этими данными уже открыто." (a plain text, not a standard
// exception); a window whose preparation fails is destroyed and the failure passes on.
template <class Window>
Window* MakeDocumentWindow(const TPtr<TWinData>& document, const std::function<void(Window*)>& prepare = nullptr);

void ShowDocumentWindow(TMDIChild* window);
void ThrowWindowAlreadyOpen();

template <class Window>
Window* MakeDocumentWindow(const TPtr<TWinData>& document, const std::function<void(Window*)>& prepare) {
  if (document && document->window) ThrowWindowAlreadyOpen();
  Window* window = new Window(document);
  try {
    if (prepare) prepare(window);
    ShowDocumentWindow(window);
  } catch (...) {
    delete window;
    throw;
  }
  return window;
}

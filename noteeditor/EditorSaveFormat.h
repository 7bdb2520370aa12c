// What a save of the note editor writes under a name: its own file (".wne"), a Standard MIDI File
// (".mid", ".midi") or MusicXML sheet music (".musicxml", ".mxl", ".xml"), as the name's extension says; a name
// whose extension says a file of another kind (audio, ".gs", a RIFF MIDI ".rmi"...) is refused rather than
// given bytes of another kind; a name of no known extension gets the kind of the type chosen in the save
// dialog. No Qt.
#pragma once

#include <string>

enum class TEditorSaveFormat { Own, Midi, SheetMusic, Refused };

// The save dialog's types, counted from 1, in the order of the editor's filter.
inline constexpr int kEditorOwnType = 1;
inline constexpr int kEditorMidiType = 2;
inline constexpr int kEditorSheetMusicType = 3;

TEditorSaveFormat EditorSaveFormat(const std::string& path, int chosenType);

// The save dialog's filter: the editor's own files, MIDI files, sheet music, all files.
std::string EditorSaveFilter();

// The refusal of a name of another kind, naming it.
std::string EditorSaveRefusalText(const std::string& path);

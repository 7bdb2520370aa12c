// The note editor's window over the FILEs (a .wne file, or the notes of a .mid file, over the analysis of a
// .gs file when one is open too) and its three dialogs.
#include <QMdiSubWindow>

#include "app/OpenDocument.h"
#include "app/iChildM.h"
#include "app/iChildW.h"
#include "app/iMain1.h"
#include "audio/NotesPlayer.h"
#include "documents/TGSData.h"
#include "documents/TMidData.h"
#include "documents/hNEData.h"
#include "noteeditor/GridDialogs.h"
#include "noteeditor/Ichildne.h"
#include "noteeditor/NEDialogs.h"
#include "noteeditor/PaintBox.h"
#include "noteeditor/SelectionDialogs.h"
#include "tools/rz-shot/ShotNoteEditor.h"
#include "tools/rz-shot/ShotRegistry.h"

namespace rzshot {

// Returns the note editor that later shots draw: an open one, or a new one built from the open
// MIDI window's notes over the open GS analysis, and registers pictures of that editor in several
// states and of its dialogs. EditorFrame and ShowEditor make sure every picture of the editor is
// the same active, 1000 by 640 frame. The editor shots then change the view, selection, grid or
// score preview and call Redraw and then Pump before they draw. The dialog shots each build their
// own inputs and open the dialog through DrawModal.
TNoteEditor* FindOrMakeEditor(TShotContext& c) {
  if (auto* editor = dynamic_cast<TNoteEditor*>(FindDocumentWindow(c, dkNoteEditor, "note editor", false)))
    return editor;
  auto* midi = dynamic_cast<TMIDIChild*>(FindDocumentWindow(c, dkMidi, ".wne or .mid"));
  // The analysis starts as the MIDI document's own source. It is replaced by the document of an
  // open GS window when there is one.
  TPtr<TGSData> gs = midi->MidDocument()->source;
  if (TMDIChild* gsWindow = FindDocumentWindow(c, dkGS, "GS", false)) gs = gsWindow->Document().DynamicCast<TGSData>();
  // The editor gets a copy of the notes, so editing them leaves the MIDI document's notes
  // unchanged.
  TPtr<hNEData> data = MakeNoteEditorData(gs, CloneNotes(*midi->MidDocument()->notes), midi->MidDocument()->baseName);
  OpenDocumentWindow(TPtr<TWinData>(data));
  Pump();
  // OpenDocumentWindow sets the data's window. The cast gives null if that window is not a note
  // editor, and ShowEditor turns that into an error.
  return dynamic_cast<TNoteEditor*>(data->window);
}

namespace {

// The widget a picture of the editor shows: its sub-window, with the frame, when it has one.
QWidget* EditorFrame(TNoteEditor* editor) {
  // A sub-window wraps the editor in its frame, so the frame is drawn when it exists; otherwise
  // the bare editor is.
  return editor->SubWindow() ? static_cast<QWidget*>(editor->SubWindow()) : editor;
}

// The editor of the FILEs, active, in a frame of 1000 x 640 as the pictures show it.
TNoteEditor* ShowEditor(TShotContext& c) {
  TNoteEditor* editor = FindOrMakeEditor(c);
  if (!editor) throw std::runtime_error("no note editor opened");
  // The editor is activated first and then resized, and Pump settles the layout, so every editor
  // shot starts from the same size and focus.
  c.main->ActivateDocumentWindow(editor);
  EditorFrame(editor)->resize(1000, 640);
  Pump();
  return editor;
}

const TShotRegistration kNoteSave(
    "note-save", "the note editor's save dialog (of a .wne FILE, or of a .mid FILE's notes) with MIDI files chosen as the type",
    [](TShotContext& c) { return DrawSaveDialog(ShowEditor(c), "(*.mid)"); });

const TShotRegistration kNoteEditor(
    "note-editor", "the note editor of a .wne FILE, or of a .mid FILE (over a .gs FILE's analysis when given)",
    [](TShotContext& c) {
      TNoteEditor* editor = ShowEditor(c);
      QWidget* frame = EditorFrame(editor);
      // The first notes in view, the first one selected, as a user sees the editor after a click.
      const auto& notes = editor->View().VisibleNotes();
      if (!notes.empty()) {
        editor->ShowNote(notes.front(), true);
        editor->Redraw();
      }
      Pump();
      return DrawWidget(frame);
    });

const TShotRegistration kNoteEditorSelection(
    "note-editor-selection",
    "the note editor of a .wne or .mid FILE (over a .gs FILE) with the notes of the left half of the view selected",
    [](TShotContext& c) {
      TNoteEditor* editor = ShowEditor(c);
      QWidget* frame = EditorFrame(editor);
      // As a rubber band over the left half of the view chooses them: the notes that start there.
      noteview::TNoteView& view = editor->View();
      // The sample range runs from the left edge of the paint box to half its width. Only notes
      // that start inside it are selected, as a rubber band over the left half would choose them.
      editor->SelectStartingIn(view.XToSample(0), view.XToSample(editor->MainPaintBox->width() / 2), false);
      editor->Redraw();
      Pump();
      return DrawWidget(frame);
    });

const TShotRegistration kNoteEditorGrid(
    "note-editor-grid",
    "the note editor of a .wne or .mid FILE (over a .gs FILE) with its bars and beats shown and snapping to eighths",
    [](TShotContext& c) {
      TNoteEditor* editor = ShowEditor(c);
      QWidget* frame = EditorFrame(editor);
      // The action is triggered only when the grid is hidden, because triggering it when shown
      // would hide it. The same guard protects the score preview below.
      if (!editor->GridShown()) editor->doShowGrid->trigger();
      // Division 8 is the eighths that the registration's description names, and snapping is then
      // turned on to them.
      editor->SetGridChoice(GridDivision{8, false});
      editor->SetSnapping(true);
      editor->Redraw();
      Pump();
      return DrawWidget(frame);
    });

const TShotRegistration kNoteEditorScorePreview(
    "note-editor-score",
    "the note editor of a .wne or .mid FILE (over a .gs FILE) with the score of its notes shown: voices, staves and grid",
    [](TShotContext& c) {
      TNoteEditor* editor = ShowEditor(c);
      if (!editor->ScorePreviewShown()) editor->doScorePreview->trigger();
      editor->Redraw();
      Pump();
      return DrawWidget(EditorFrame(editor));
    });

const TShotRegistration kScore(
    "score", "the note editor that \"Notes and score\" opens over an audio FILE (the note network with the beat tracker)",
    [](TShotContext& c) {
      auto* audio = dynamic_cast<TWaveChild*>(FindDocumentWindow(c, dkWave, "audio"));
      // The audio window's score command opens the note editor itself. After Pump, the editor is
      // looked up instead of made.
      audio->doScore->trigger();
      Pump();
      auto* editor = dynamic_cast<TNoteEditor*>(FindDocumentWindow(c, dkNoteEditor, "note editor"));
      c.main->ActivateDocumentWindow(editor);
      EditorFrame(editor)->resize(1000, 640);
      Pump();
      return DrawWidget(EditorFrame(editor));
    });

const TShotRegistration kQuantizeDialog("note-quantize", "the note editor's quantize dialog", [](TShotContext& c) {
  // The dialog opens on sixteenths with fixed strengths, so the picture does not depend on saved
  // settings.
  return DrawModal(c, [] { NEQuantizeForm().Execute(QuantizeSettings{GridDivision{16, false}, 100, 50, false}); });
});

const TShotRegistration kTempoDialog("note-tempo", "the note editor's dialog of the tempo and time signature",
                                     [](TShotContext& c) {
                                       // The tempo map is steady at 96 in three-four time.
                                       return DrawModal(c, [] { NETempoForm().Execute(TempoMap::Steady(96.0, Meter{3, 4})); });
                                     });

const TShotRegistration kSelectionDialog("note-selection-attributes", "the note editor's dialog of the selected notes",
                                         [](TShotContext& c) {
                                           TPtr<TNotes> notes = TPtr<TNotes>::New();
                                           // The note belongs to the local notes list, which stays
                                           // alive until DrawModal returns. That keeps the raw
                                           // pointer the lambda captures valid while the dialog is
                                           // open.
                                           TNote* note = notes->NewNote(33075, 44100, 45, -462, 40, 1, 1);
                                           return DrawModal(c, [note] { NESelectionAttributesForm().Execute(*note, 12); });
                                         });

const TShotRegistration kStretchDialog("note-stretch", "the note editor's dialog of a stretch of the selected notes",
                                       [](TShotContext& c) { return DrawModal(c, [] { NEStretchForm().Execute(); }); });

const TShotRegistration kDefaults("note-defaults", "the note editor's dialog of the attributes of new notes",
                                  [](TShotContext& c) { return DrawModal(c, [] { EditDefaultNoteAttributes(); }); });

const TShotRegistration kNoteDialog("note-attributes", "the note editor's dialog of one note", [](TShotContext& c) {
  TPtr<TNotes> notes = TPtr<TNotes>::New();
  // As with the selection dialog, the notes list that owns this note lives until the modal is
  // drawn.
  TNote* note = notes->NewNote(33075, 44100, 45, -462, 40, 1, 1);
  return DrawModal(c, [note] { EditNoteAttributes(note); });
});

// Passing true opens the spectrum mode and passing false the MIDI-only mode, as the two
// registrations' descriptions say.
const TShotRegistration kColors("note-colors", "the note editor's colour dialog (spectrum mode)",
                                [](TShotContext& c) { return DrawModal(c, [] { EditNEColors(true); }); });

const TShotRegistration kColorsMidi("note-colors-midi", "the note editor's colour dialog (MIDI-only mode)",
                                    [](TShotContext& c) { return DrawModal(c, [] { EditNEColors(false); }); });

}  // namespace
}  // namespace rzshot

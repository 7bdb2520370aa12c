// The note document: owns its notes and indexes them twice, in its main map (itself) and in the key map of
// each note's key, so that a question about one key touches only that key's notes. Every change of a
// note's times or key goes through this class and updates both indexes together.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/KeySignatureChange.h"
#include "core/SignatureAsRead.h"
#include "core/TNoteMap.h"
#include "core/TempoMap.h"
#include "core/TSerial.h"

class TNotes : public TNoteMap, public TSerial {
public:
  std::string copyright;
  double tempo = 120.0;          // quarter notes per minute
  uint8_t meterNumerator = 4;    // beats per bar
  uint8_t meterDenominator = 2;  // the beat as a power of two
  int8_t keySignature = 0;       // sharps (positive) or flats (negative)
  uint8_t minor = 0;             // 1 minor, 0 major
  std::vector<std::string> trackNames;  // entry i names track i
  // The first time and key signature events of the MIDI file the document was read from, as it held
  // them, so that saving writes them back unchanged (not part of the stored record).
  TSignatureAsRead timeSignatureAsRead, keySignatureAsRead;
  // The key signatures of the MIDI file the document was read from, in time order, when it changes key
  // (two or more): the first is the header's key. Empty for a file of one key. Cleared where the user sets
  // the key. Not part of the stored record.
  std::vector<TKeySignatureChange> keyChanges;
  // The beats and bars found in the recording (seconds from the notes' time 0), when the beat was found:
  // the MIDI file then carries them as its tempo map. Not part of the stored record.
  std::optional<TempoMap> tempoMap;
  // The ticks per quarter note of the MIDI file the tempo map was read from, on whose ticks its changes
  // lie, so that the file is written back on them; 0 for a map found in a recording.
  int32_t tempoMapDivision = 0;
  // Beat tracking ran over the recording and found no steady beat: the header's tempo and meter are the
  // settings', not the music's, and the window, the MIDI file and the score say so. Cleared wherever a map
  // or a tempo is set by hand. Not part of the stored record (the ".wne" addition and the MIDI file's
  // marker carry it).
  bool noSteadyBeat = false;
  // The notes were read from a MIDI file: they are written back as the file held them, also where a note
  // off of one track cuts another track's note of its key (a player merging the tracks cuts it as it cut
  // the original), which the program's own notes are kept from. Not part of the stored record.
  bool fromMidiFile = false;
  TNoteMap keyMaps[256];                // entry k indexes the notes whose key is k

  TNotes();
  // Copies of every note of the source and its whole header.
  TNotes(const TNotes& source);
  TNotes& operator=(const TNotes& source);
  ~TNotes() override;

  void Init();

  // A new note owned by the document, audible, with user word 0; an end not after the start becomes
  // start + 1.
  TNote* NewNote(int32_t start, int32_t end, uint8_t key, int32_t volume, int8_t program, uint8_t track,
                 uint8_t channel);
  // The fields of a note to be made by NewNotes.
  struct TNewNote {
    int32_t start, end;
    uint8_t key;
    int32_t volume;
    int8_t program;
    uint8_t track, channel;
  };
  // Makes a note for every entry, as NewNote would, and adds them all at once: a sort and one merge per
  // index, so that notes in any order cost what notes in start order cost. The new notes, in the order of
  // the entries. When memory runs out the document is left as it was.
  std::vector<TNote*> NewNotes(const std::vector<TNewNote>& entries);
  // Inits the note with this document as owner and puts it into its key map and the main map.
  void InsertNote(TNote* note, int32_t start, int32_t end, uint8_t key, int32_t volume, int8_t program,
                  uint8_t track, uint8_t channel);
  // Takes a note out of both maps without destroying it; it then belongs to the caller.
  void RemoveNote(TNote* note);
  // Puts notes that belong to no index (each once) into both maps at once, with the times and keys they
  // carry, as InsertNote for each would; this document becomes their owner. A sort and one merge per index
  // instead of a shift per note. When memory runs out the document and the notes are left as they were.
  void InsertNotes(const std::vector<TNote*>& list);
  // RemoveNote for each of the notes (of this document, each once), in one pass over each index instead
  // of a shift and a renumbering per note.
  void RemoveNotes(std::vector<TNote*> notes);
  // Moves the note to the key map of the new key; the main map does not change.
  void SetNoteKey(TNote* note, uint8_t key);

  void MoveNoteStartEarlier(TNote* note, int32_t t);
  void MoveNoteStartLater(TNote* note, int32_t t);
  void MoveNoteEndEarlier(TNote* note, int32_t t);
  void MoveNoteEndLater(TNote* note, int32_t t);

  // A new note with the other's fields, user word, whole flag word and bend.
  TNote* CopyNote(const TNote& other);
  // Copies every note of the source, in note order; returns how many.
  int CopyNotes(const TNotes& source);
  // Destroys every note; the header stays.
  void Clear();
  // For every key from the smaller to the larger of a and b: the notes of that key with start <= the later
  // time and end > the earlier one, grouped by key, ascending.
  void GetNotesInKeyRange(std::vector<TNote*>& out, uint8_t a, uint8_t b, int32_t t1, int32_t t2) const;

  void Load(TBaseStream& stream) override;
  void Save(TBaseStream& stream) override;

private:
  void MoveInBothMaps(TNote* note, TNoteEvent& event, int32_t t, void (TNoteMap::*move)(TNoteEvent*, int32_t));
};

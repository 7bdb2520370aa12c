// A score laid out from notes in seconds and the music's tempo map: the bars, the key, and for each part its
// staves and voices, every note on the grid in whole divisions of a quarter (NoteValues.h). The text of the
// score is MusicXmlText's.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/TempoMap.h"
#include "documents/notation/KeyFinding.h"
#include "platform/base/Translation.h"

class TNotes;

namespace notation {

// A note as the score takes it: seconds from the recording's start, the MIDI key, and where it plays.
struct NotationNote {
  double start, end;  // seconds, end after start
  int midiKey;        // 0..127
  int track;
  int program;        // 0..127, or negative for none
  int channel;        // 1..16
};

// The playable notes of the document that make a MIDI note (as its MIDI file holds them), in seconds.
std::vector<NotationNote> NotationNotesOf(const TNotes& notes);

// A key from a time on: a MIDI file's key change.
struct TimedKey {
  double seconds;
  ScoreKey key;
};

struct NotationOptions {
  std::string title;
  std::vector<std::string> trackNames;  // entry i names track i; an empty or missing name takes the instrument's
  std::optional<ScoreKey> key;          // the key the user chose; found from the notes when none
  // The key the document names (its MIDI file's), taken unless it is a transposing instrument's written key
  // (ConcertKey), or C major (a sequencer's default) where another signature fits the notes clearly better
  // (ClearlyAnotherThanCMajor); `key` goes first.
  std::optional<ScoreKey> namedKey;
  // The keys a MIDI file changes to, in time order, the first from the start (it goes before `namedKey`,
  // and `key` before both); each is written at the bar line nearest it. Without them a key the notes move
  // to for a long stretch is found.
  std::vector<TimedKey> keyChanges;
  // The grid of every note; none: sixteenths, finer where the beat is slow, triplets where the onsets sit
  // on thirds of a beat.
  std::optional<GridDivision> grid;
  // A found map gets a new mark where its tempo over several bars moves from the last mark by more.
  double tempoMarkChange = 0.08;
  // The map's own tempo changes are marked where they lie, each that differs from the last mark by more
  // than tempoMarkChange (a MIDI file's map), instead of the bars' tempi.
  bool marksAtTempoChanges = false;
  // One instrument whatever the tracks (a transcription of a recording): one part of every note.
  bool oneInstrument = false;
  // The map's meter is the one a musician writes for how the notes divide its beats (BeatDivision.h): a
  // map found in a recording, whose division the tracker may have misheard. A MIDI file's meter stays.
  bool beatDivisionFromNotes = false;
};

// Notes that sound together from one start to one end, in one voice: positions in divisions from the
// score's start.
struct ScoreChord {
  int64_t start, end;
  std::vector<int> keys;  // MIDI keys, ascending
  // Grace notes before the chord, in the order played: notes too short and too near it for the grid, an
  // ornament a musician writes small before the beat.
  std::vector<int> graces = {};
  bool arpeggio = false;    // its notes were played rolled, from the lowest up unless `rolledDown`
  bool rolledDown = false;  // from the highest down (a guitar's upstroke)
  // Keys of a note that sounds on over a chord of its voice that another line made it give way to: tied
  // from the chord before (each also in `keys`), and on into the next chord of the voice.
  std::vector<int> tiedIn = {}, tiedOut = {};
};

struct ScoreVoice {
  std::vector<ScoreChord> chords;  // in time order, none overlapping
  bool secondary = false;          // a voice over another one: its gaps are left blank, not written as rests
};

// TrebleOctaveDown: the treble clef with an 8 under it, read an octave above the sound (a guitar, a tenor).
enum class Clef { Treble, Bass, Percussion, Alto, TrebleOctaveDown };

struct ScoreStaff {
  Clef clef = Clef::Treble;
  std::vector<ScoreVoice> voices;  // at most two, the higher first; at least one
};

struct ScorePart {
  int track = 0;
  std::string name;
  int program = 0;  // 0..127
  int channel = 1;
  bool percussion = false;         // MIDI channel 10: unpitched notes on a percussion staff, keys as drums
  std::vector<ScoreStaff> staves;  // one, or treble and bass of a grand staff
};

struct ScoreMeasure {
  int64_t number;   // 0 for a pickup bar
  int64_t start;    // divisions from the score's start
  int length;       // divisions: a whole bar of the meter but for a pickup or a cut bar
  Meter meter;
  bool pickup = false;
  std::optional<double> tempo;  // quarter notes a minute, where a mark is written
  std::optional<ScoreKey> key;  // the key from this bar on, where it changes (the score's key holds before)
  // Where the bar lies on the tempo map (quarters from the map's start), and the grid of each of its quarter
  // spans from its start (the step in divisions): for a view of the grid the notes lie on.
  double startQuarter = 0, lengthQuarters = 0;
  std::vector<int> spanSteps = {};
  // Marks within the bar: (divisions from the bar's start, quarter notes a minute).
  std::vector<std::pair<int, double>> laterTempos;
};

struct Score {
  ScoreKey key;                        // the key of the first bar
  std::vector<ScoreMeasure> measures;  // at least one
  std::vector<ScorePart> parts;        // at least one
};

// The most bars a score holds (55 hours of 4/4 at 120 quarter notes a minute); notes that would reach
// further (a MIDI file's tempo of a few microseconds a quarter note) refuse the score with kScoreTooLongText.
constexpr size_t kMostScoreBars = 100000;
inline constexpr platform::TText kScoreTooLongText =
    RZ_TEXT("documents", "Ноты не помещаются в партитуру: больше 100000 тактов.");

// Lays out the notes: each start and end snapped to the grid within its bar (ScoreGrid.h; an end that
// would meet its start lasts one step), parts by instrument (ScoreParts.h), a grand staff split at a point
// that follows the hands where a part spans both (two staves in their own clefs where a part a bass staff
// would hold needs two hands at once), and each staff's chords and voices (ScoreVoices.h).
// With beatDivisionFromNotes the bars may be written in the other division of the map's beats; each bar's
// startQuarter and lengthQuarters stay on the map given. Throws std::length_error with kScoreTooLongText past
// kMostScoreBars.
Score LayOutScore(const std::vector<NotationNote>& notes, const TempoMap& map, const NotationOptions& options);

// The step of the grid in divisions.
int GridStep(GridDivision grid);

}  // namespace notation

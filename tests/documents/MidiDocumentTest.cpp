// MIDI documents from and to real Standard MIDI Files, with python3-mido as the independent reader and
// writer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <tuple>

#include "core/MidiVelocity.h"
#include "documents/TMidData.h"
#include "tests/documents/DocumentTestUtil.h"
#include "tests/support/TestSupport.h"

using namespace doctest;

namespace {

// One note line as the script prints it: start and end in milliseconds, MIDI note number, velocity
// and a zero-based channel.
struct MidoNote {
  double startMs, endMs;
  int note, velocity, channel;  // channel 0..15
};

// Notes keep the script's printed order; tempo stays -1 unless a "tempo " line was printed.
struct MidoFile {
  std::vector<MidoNote> notes;
  long tempo = -1;
};

// A line that starts with "tempo " gives the tempo as its second word. Any other line counts as a
// note only if all five numbers parse, so blank or stray lines are dropped without failing.
MidoFile ParseNotes(const std::string& output) {
  MidoFile file;
  std::istringstream lines(output);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream in(line);
    if (line.rfind("tempo ", 0) == 0) {
      std::string word;
      in >> word >> file.tempo;
      continue;
    }
    MidoNote n;
    if (in >> n.startMs >> n.endMs >> n.note >> n.velocity >> n.channel) file.notes.push_back(n);
  }
  return file;
}

// A nonzero exit status fails the test without stopping it. Whatever output came back is still
// parsed, so a failed run yields an empty or partial file rather than a crash.
MidoFile RunMido(const std::string& args) {
  const std::string script = rztest::SourcePath("tests/documents/midi_notes.py");
  const rztest::RunResult r = rztest::Run(std::string(rztest::Python()) + " " + rztest::ShellQuote(script) + " " + args);
  EXPECT_EQ(r.status, 0) << r.output;
  return ParseNotes(r.output);
}

// One millisecond plus one sample at 22050 Hz: 1 + 1000/22050 ≈ 1.045 ms.
constexpr double kReaderTolerance = 1.0 + 1000.0 / 22050.0;

// Documents count time in samples at 22050 per second: 22050 gives 1000 ms and 441 gives 20 ms.
double Ms(int32_t samples) { return samples * 1000.0 / 22050.0; }

// The playable notes of a document, in the order the oracle prints them (start, then MIDI note).
std::vector<const TNote*> PlayableNotes(const TNotes& notes) {
  std::vector<const TNote*> out;
  for (size_t i = 0; i < notes.notes.size(); ++i)
    if (notes.notes[i]->IsPlayable()) out.push_back(notes.notes[i]);
  // Stable, so notes with the same start and key keep their document order and pair with the
  // oracle's lines index by index.
  std::stable_sort(out.begin(), out.end(), [](const TNote* a, const TNote* b) {
    return std::make_tuple(a->start.time, a->key) < std::make_tuple(b->start.time, b->key);
  });
  return out;
}

}  // namespace

TEST(MidiDocument, WrittenFileHoldsThePlayableNotes) {
  std::mt19937 rng(21);
  rztest::TempDir dir;
  TPtr<TNotes> notes = TPtr<TNotes>::New();
  notes->tempo = 96.0;
  // The shuffled 84 keys give the first 60 notes distinct keys.
  std::vector<int> keys(84);
  for (int k = 0; k < 84; ++k) keys[k] = k;
  std::shuffle(keys.begin(), keys.end(), rng);
  // Channels are drawn 1..16 as the document numbers them; the file stores them 0..15, as checked
  // below.
  std::uniform_int_distribution<int> start(0, 30 * 22050), length(50, 3 * 22050), velocity(1, 127), channel(1, 16);
  for (int i = 0; i < 60; ++i) {  // distinct keys: the notes pair up the same way in any reader
    const int s = start(rng);
    TNote* n = notes->NewNote(s, s + length(rng), static_cast<uint8_t>(keys[i]),
                              VolumeOfMidiVelocity(static_cast<uint8_t>(velocity(rng))), 0, 1,
                              static_cast<uint8_t>(channel(rng)));
    // Every tenth note is muted, 6 of 60, which leaves the 54 notes asserted below.
    if (i % 10 == 9) n->flags &= ~nfAudible;  // muted notes are not written
  }
  TPtr<TMidData> midi;
  MakeMidiData(TPtr<TGSData>(), notes, "written", midi);
  const std::string path = dir / "written.mid";
  midi->WriteFile(path);

  const MidoFile file = RunMido("notes " + rztest::ShellQuote(path));
  // At 96 beats per minute, one quarter lasts 60,000,000 / 96 = 625000 microseconds.
  EXPECT_EQ(file.tempo, 625000);
  const std::vector<const TNote*> expected = PlayableNotes(*notes);
  ASSERT_EQ(file.notes.size(), expected.size());
  ASSERT_EQ(expected.size(), 54u);
  // One tick, with 120 ticks per quarter at 96 bpm: 625 / 120 ≈ 5.21 ms. Written times may round
  // by up to this much.
  const double tickMs = 60000.0 / (96.0 * 120);
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i);
    const TNote& n = *expected[i];
    const MidoNote& m = file.notes[i];
    // Document key 0 is MIDI note 24, so keys 0..83 map to notes 24..107.
    EXPECT_EQ(m.note, n.key + 24);
    EXPECT_EQ(m.velocity, MidiVelocityOfVolume(n.volume));
    EXPECT_EQ(m.channel, n.channel - 1);
    EXPECT_NEAR(m.startMs, Ms(n.start.time), tickMs);
    EXPECT_NEAR(m.endMs, Ms(n.end.time), tickMs);
  }
}

TEST(MidiDocument, DocumentWithoutNotesWritesAFileThatOpensAgain) {
  rztest::TempDir dir;
  TPtr<TMidData> empty = TPtr<TMidData>::New();
  empty->WriteFile(dir / "empty.mid");
  // An empty document still writes a file that the oracle reads as having no notes and that loads
  // back as an empty note list.
  EXPECT_TRUE(RunMido("notes " + rztest::ShellQuote(dir / "empty.mid")).notes.empty());
  TPtr<TMidData> back;
  LoadMidiFile(dir / "empty.mid", back);
  ASSERT_TRUE(back && back->notes);
  EXPECT_TRUE(back->notes->notes.empty());
}

// Files made by mido, plain and wrapped in RIFF RMID, open as saved documents named by their path, without a
// GS source, holding the file's notes.
TEST(MidiDocument, FilesMadeByMidoOpenWithTheirNotes) {
  rztest::TempDir dir;
  for (int seed : {1, 2, 3}) {
    SCOPED_TRACE(seed);
    const std::string path = dir / ("made" + std::to_string(seed) + ".mid");
    const MidoFile file = RunMido("make " + rztest::ShellQuote(path) + " " + std::to_string(seed));
    ASSERT_GE(file.notes.size(), 20u);
    // For each seed the test opens the plain file and also the same path with ".rmi" appended. It
    // relies on the make step having written both.
    for (const std::string& opened : {path, path + ".rmi"}) {
      SCOPED_TRACE(opened);
      TPtr<TMidData> midi;
      LoadMidiFile(opened, midi);
      ASSERT_TRUE(midi && midi->notes);
      EXPECT_EQ(midi->path, opened);
      EXPECT_TRUE(midi->saved);
      // A loaded file is saved and numbered 0, unlike the untitled documents in the last test,
      // which are numbered from 1.
      EXPECT_EQ(midi->untitledNumber, 0u);
      EXPECT_FALSE(midi->source);
      const std::vector<const TNote*> got = PlayableNotes(*midi->notes);
      ASSERT_EQ(got.size(), file.notes.size());
      for (size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(i);
        const MidoNote& m = file.notes[i];
        EXPECT_EQ(got[i]->key + 24, m.note);
        EXPECT_EQ(got[i]->channel, m.channel + 1);
        EXPECT_EQ(MidiVelocityOfVolume(got[i]->volume), m.velocity);
        // The reader counts whole milliseconds, then samples: up to 1 ms and one sample early.
        EXPECT_NEAR(Ms(got[i]->start.time), m.startMs, kReaderTolerance);
        EXPECT_NEAR(Ms(got[i]->end.time), m.endMs, kReaderTolerance);
      }
    }
  }
}

TEST(MidiDocument, UnreadableFilesAreRefusedAndLeaveTheReferenceAlone) {
  rztest::TempDir dir;
  rztest::WriteFileText(dir / "text.mid", "this is not a MIDI file at all\n");
  rztest::WriteFileBytes(dir / "cut.mid", rztest::Hex("4D 54 68 64 00 00 00 06 00 01 00 02"));
  TPtr<TMidData> kept = TPtr<TMidData>::New();
  TMidData* before = kept.Get();
  // The four cases are a text file, a file too short to hold a track, a missing path and the
  // directory itself. Each throws the same text and leaves the caller's pointer on its old object.
  for (const std::string& path : {dir / "text.mid", dir / "cut.mid", dir / "missing.mid", dir.path()}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(ThrownText([&] { LoadMidiFile(path, kept); }), kMidiReadErrorText);
    EXPECT_EQ(kept.Get(), before);
  }
}

TEST(MidiDocument, RealTimeDocumentIsUntitled) {
  // Untitled numbers come from the installed open list. This fresh list makes the first document
  // #1, and adding it to the list makes the next one #2.
  ScopedOpenList list;
  std::mt19937 rng(22);
  TPtr<TGSData> gs = TPtr<TGSData>::New();
  TPtr<TNotes> notes = RandomNotes(rng, 3);
  TPtr<TMidData> realTime, recognised;
  MakeMidiData(TPtr<TGSData>(), notes, "RealTime", realTime);
  EXPECT_FALSE(realTime->saved);
  EXPECT_TRUE(realTime->path.empty());
  // The document holds the caller's notes object itself, not a copy.
  EXPECT_EQ(realTime->notes.Get(), notes.Get());
  EXPECT_FALSE(realTime->source);
  EXPECT_EQ(realTime->GetTitle(), "Не сохраненный \"RealTime.mid\" #1");
  list->Add(realTime);
  MakeMidiData(gs, notes, "take", recognised);
  EXPECT_EQ(recognised->source.Get(), gs.Get());
  EXPECT_EQ(recognised->GetTitle(), "Не сохраненный \"take.mid\" #2");
}

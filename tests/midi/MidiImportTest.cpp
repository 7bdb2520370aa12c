// MIDI import: note pairing, header values, track numbering and times, on hand-made files and on files of
// independent writers with mido's reading as the oracle; and the way back out through the export.
#include "core/MidiImport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <tuple>

#include <sys/stat.h>
#include <unistd.h>

#include "core/MidiExport.h"
#include "core/MidiVelocity.h"
#include "core/TMemStream.h"
#include "core/TNotes.h"
#include "tests/midi/ExportedBytes.h"
#include "tests/midi/MidiOracle.h"
#include "tests/midi/SmfBytes.h"
#include "tests/support/TestSupport.h"

using namespace MIDIParser;
using rztest::ShellQuote;
using smftest::File;

namespace {

using smftest::Exported;

struct N {
  int32_t start, end;
  int key;  // MIDI note
  int32_t volume;
  int program, track, channel;
  auto Tie() const { return std::tie(start, end, key, volume, program, track, channel); }
  bool operator==(const N& o) const { return Tie() == o.Tie(); }
  bool operator<(const N& o) const { return Tie() < o.Tie(); }
};

std::ostream& operator<<(std::ostream& os, const N& n) {
  return os << "{" << n.start << ".." << n.end << " note " << n.key << " vol " << n.volume << " prog "
            << n.program << " track " << n.track << " ch " << n.channel << "}";
}

std::vector<N> NotesOf(const TNotes& notes) {
  std::vector<N> out;
  for (size_t i = 0; i < notes.notes.size(); ++i) {
    const TNote& n = *notes.notes[i];
    out.push_back({n.StartTime(), n.EndTime(), (n.key + 24) & 0xFF, n.volume, n.program, n.track, n.channel});
  }
  std::sort(out.begin(), out.end());
  return out;
}

void Import(TNotes& notes, const std::vector<uint8_t>& bytes) {
  TMidiParser parser;
  ASSERT_EQ(parser.LoadImage(bytes.data(), bytes.size()), mpOk);
  ASSERT_EQ(ImportMidiNotes(notes, parser), mpOk);
}

const int32_t kV64 = VolumeOfMidiVelocity(64);

TEST(MidiImport, NotesPairUpByTrackKeyAndChannel) {
  struct Case {
    const char* what;
    std::vector<uint8_t> file;
    std::vector<N> notes;
  } cases[] = {
      {"note on at tick 96 of division 96 lies at 500 ms",
       File(0, 96, {"00 FF 51 03 07 A1 20 60 90 3C 40 60 80 3C 00 00 FF 2F 00"}),
       {{11025, 22050, 60, kV64, 0, 1, 1}}},
      {"a note on with velocity 0 ends the note",
       File(0, 120, {"00 90 3C 40 78 90 3C 00 00 FF 2F 00"}), {{0, 11025, 60, kV64, 0, 1, 1}}},
      {"a second note on of the key ends the first",
       File(0, 120, {"00 90 3C 40 78 90 3C 40 78 80 3C 00 00 FF 2F 00"}),
       {{0, 11025, 60, kV64, 0, 1, 1}, {11025, 22050, 60, kV64, 0, 1, 1}}},
      {"running status ends the note at once: one sample long",
       File(0, 120, {"00 90 3C 40 00 3C 00 00 FF 2F 00"}), {{0, 1, 60, kV64, 0, 1, 1}}},
      {"a note still sounding ends with the file's last event",
       File(1, 120, {"00 91 3C 40 00 FF 2F 00", "00 FF 01 01 41 83 60 FF 2F 00"}), {{0, 44100, 60, kV64, 0, 2, 2}}},
      {"a note off of another channel or track ends nothing",
       File(1, 120, {"00 90 3C 7F 78 81 3C 00 00 FF 2F 00", "78 80 3C 00 78 80 3C 00 00 FF 2F 00"}),
       {{0, 22050, 60, 161, 0, 2, 1}}},
      {"velocities 127 and 1", File(0, 120, {"00 90 3C 7F 00 91 3C 01 78 80 3C 00 00 81 3C 00 00 FF 2F 00"}),
       {{0, 11025, 60, 161, 0, 1, 1}, {0, 11025, 60, -2750, 0, 1, 2}}},
      {"programs belong to the channel across tracks and are taken at the start",
       File(1, 120, {"00 C0 05 00 90 30 40 00 C0 06 78 80 30 00 00 FF 2F 00", "00 90 31 40 78 80 31 00 00 FF 2F 00"}),
       {{0, 11025, 48, kV64, 5, 2, 1}, {0, 11025, 49, kV64, 6, 1, 1}}},
      {"MIDI notes below 24 and above 107", File(0, 120, {"00 90 00 40 00 90 7F 40 78 80 00 00 00 80 7F 00 00 FF 2F 00"}),
       {{0, 11025, 0, kV64, 0, 1, 1}, {0, 11025, 127, kV64, 0, 1, 1}}},
      {"a data byte with its top bit set is masked",
       File(0, 120, {"00 90 BC C0 78 80 3C 00 00 FF 2F 00"}), {{0, 11025, 60, kV64, 0, 1, 1}}},
  };
  for (const Case& c : cases) {
    TNotes notes;
    Import(notes, c.file);
    std::vector<N> expected = c.notes;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(NotesOf(notes), expected) << c.what;
  }
}

TEST(MidiImport, HeaderComesFromTheFirstValuesOfTheFile) {
  TNotes notes;
  notes.trackNames = {"kept?"};
  Import(notes, File(1, 120,
                     {"00 FF 03 04 43 6F 6E 64 00 FF 02 01 41 00 FF 02 01 42 00 FF 59 03 03 00 00"
                      " 00 FF 59 02 FE 05 00 FF 59 02 02 00 00 FF 58 03 02 02 18 00 FF 58 04 07 03 18 08"
                      " 00 FF 58 04 02 01 18 08 00 FF 51 03 0F 42 40 00 FF 51 03 07 A1 20 00 FF 2F 00",
                      "00 FF 03 00 00 FF 03 03 4F 6E 65 00 FF 03 03 54 77 6F 00 FF 2F 00",
                      "00 FF 03 03 54 77 6F 00 FF 2F 00"}));
  EXPECT_EQ(notes.copyright, "A");
  EXPECT_EQ(notes.keySignature, -2);
  EXPECT_EQ(notes.minor, 1);
  EXPECT_EQ(notes.meterNumerator, 7);
  EXPECT_EQ(notes.meterDenominator, 3);
  EXPECT_EQ(notes.tempo, 120.0);  // the last tempo at tick 0
  // The conductor chunk's name goes to the last track; the first name of a track stays.
  EXPECT_EQ(notes.trackNames, (std::vector<std::string>{"kept?", "One", "Two", "Cond"}));

  // No header values: the defaults, and a tempo that comes later leaves 120.
  TNotes plain;
  plain.copyright = "old";
  plain.tempo = 77;
  plain.keySignature = 3;
  Import(plain, File(0, 120, {"78 FF 51 03 0F 42 40 00 FF 2F 00"}));
  EXPECT_EQ(plain.copyright, "");
  EXPECT_EQ(plain.tempo, 120.0);
  EXPECT_EQ(plain.keySignature, 0);
  EXPECT_EQ(plain.meterNumerator, 4);
  EXPECT_EQ(plain.meterDenominator, 2);

  Import(plain, File(0, 120, {"00 FF 51 03 0F 42 40 00 FF 51 03 00 00 00 00 FF 2F 00"}));
  EXPECT_EQ(plain.tempo, 60.0);  // a zero tempo at tick 0 does not count
}

TEST(MidiImport, ChunksNumberTheTracks) {
  // Format 0: chunk 0 is track 1. Format 1 with three chunks: chunk 0 is track 3.
  TNotes notes;
  Import(notes, File(0, 120, {"00 90 3C 40 01 80 3C 00 00 FF 2F 00"}));
  EXPECT_EQ(NotesOf(notes).at(0).track, 1);
  Import(notes, File(1, 120,
                     {"00 90 3C 40 01 80 3C 00 00 FF 2F 00", "00 90 3D 40 01 80 3D 00 00 FF 2F 00",
                      "00 90 3E 40 01 80 3E 00 00 FF 2F 00"}));
  std::vector<int> tracks;
  for (const N& n : NotesOf(notes)) tracks.push_back(n.track);
  EXPECT_EQ(tracks, (std::vector<int>{3, 1, 2}));
  // 257 chunks: track numbers wrap into 1..255.
  std::vector<std::string> chunks(257, "00 FF 2F 00");
  chunks[0] = "00 90 01 40 01 80 01 00 00 FF 2F 00";
  chunks[255] = "00 90 02 40 01 80 02 00 00 FF 2F 00";
  chunks[256] = "00 90 03 40 01 80 03 00 00 FF 2F 00";
  Import(notes, File(1, 120, chunks));
  tracks.clear();
  for (const N& n : NotesOf(notes)) tracks.push_back(n.track);
  EXPECT_EQ(tracks, (std::vector<int>{2, 255, 1}));
}

// Every key of every channel held in several tracks: a small file of notes that all sound together. Its
// index takes memory in proportion to its notes (lists of the notes sounding after every event would take
// their count squared: gigabytes), so it opens whole, as mido opens it.
TEST(MidiImport, FilesOfNotesThatAllOverlapOpenWhole) {
  auto heldTrack = [] {
    std::string hex;
    char event[32];
    for (int channel = 0; channel < 16; ++channel)
      for (int key = 0; key < 128; ++key) {
        std::snprintf(event, sizeof event, "00 %02X %02X 40 ", 0x90 + channel, key);
        hex += event;
      }
    return hex + "60 FF 2F 00";  // all of them end with the track, a quarter note later
  };
  for (int tracks : {1, 5, 16}) {  // 2048, 10240 and 32768 notes
    SCOPED_TRACE(tracks);
    const std::vector<uint8_t> bytes = File(1, 96, std::vector<std::string>(tracks, heldTrack()));
    EXPECT_LT(bytes.size(), 300000u);
    TMidiParser parser;
    ASSERT_EQ(parser.LoadImage(bytes.data(), bytes.size()), mpOk);
    TNotes notes;
    EXPECT_EQ(ImportMidiNotes(notes, parser), mpOk);
    const size_t count = 2048u * size_t(tracks);
    EXPECT_EQ(notes.notes.size(), count);
    // All of them sound at once, in every part of the file.
    std::vector<TNote*> sounding;
    notes.GetNotesInRange(sounding, 100, 200);
    EXPECT_EQ(sounding.size(), count);
    EXPECT_EQ(notes.SoundingAfter(static_cast<int>(count) - 1).size(), count);
  }
}

TEST(MidiImport, TimesPastTheSampleRangeRefuseTheFile) {
  // SMPTE, 100 ticks per second: a note at 50 hours lies past the 32-bit sample range. Its times would be
  // moved (and the first note's end with them), so the file is refused as one the reader cannot hold.
  const std::vector<uint8_t> file =
      File(0, 0xE800, {"00 90 3C 40 8A D5 D0 00 80 3C 00 00 90 3D 40 01 80 3D 00 00 FF 2F 00"});
  TMidiParser parser;
  ASSERT_EQ(parser.LoadImage(file.data(), file.size()), mpOk);
  TNotes notes;
  EXPECT_EQ(ImportMidiNotes(notes, parser), mpBadFormat);
}

TEST(MidiImport, FilesWithoutTracksOrUnreadableLeaveTheirMark) {
  rztest::TempDir dir;
  TNotes notes;
  notes.NewNote(0, 10, 40, 0, 0, 1, 1);
  notes.copyright = "mine";
  EXPECT_EQ(ImportMidiFile(notes, dir / "missing.mid"), mpCannotOpen);
  rztest::WriteFileBytes(dir / "bad.mid", File(0, 120, {"00 3C 40 00 FF 2F 00"}));
  EXPECT_EQ(ImportMidiFile(notes, dir / "bad.mid"), mpBadFormat);
  EXPECT_EQ(notes.notes.size(), 1u);  // a file that cannot be read changes nothing
  EXPECT_EQ(notes.copyright, "mine");

  rztest::WriteFileBytes(dir / "empty.mid", smftest::Header(1, 0, 120));
  EXPECT_EQ(ImportMidiFile(notes, dir / "empty.mid"), mpOk);
  EXPECT_EQ(notes.notes.size(), 0u);
  EXPECT_EQ(notes.copyright, "mine");  // only the notes go

  const std::vector<uint8_t> smf = File(0, 96, {"00 90 3C 40 60 80 3C 00 00 FF 2F 00"});
  rztest::WriteFileBytes(dir / "song.rmi", smftest::Rmid({smftest::RiffChunk("data", smf)}));
  EXPECT_EQ(ImportMidiFile(notes, dir / "song.rmi"), mpOk);
  EXPECT_EQ(NotesOf(notes), (std::vector<N>{{0, 11025, 60, kV64, 0, 1, 1}}));
}

// Our notes against mido's: the same notes, every time on the nearest sample (the importer rounds the exact
// time of a tick to samples).
void ExpectOracleNotes(const std::string& path, const std::vector<smftest::OracleNote>& expected) {
  ASSERT_FALSE(expected.empty());
  TNotes notes;
  ASSERT_EQ(ImportMidiFile(notes, path), mpOk);
  std::vector<N> read = NotesOf(notes);
  ASSERT_EQ(read.size(), expected.size());
  std::vector<bool> used(read.size(), false);
  auto near = [](int32_t samples, double ms) {
    return std::abs(samples - ms * 22.05) <= 0.5 + 1e-6;
  };
  for (const smftest::OracleNote& e : expected) {
    bool found = false;
    for (size_t i = 0; i < read.size() && !found; ++i) {
      const N& n = read[i];
      if (used[i] || n.key != e.note || n.track != e.track || n.channel != e.channel) continue;
      if (n.volume != VolumeOfMidiVelocity(static_cast<uint8_t>(e.velocity)) || n.program != e.program) continue;
      // A note that starts and ends at once is one sample long.
      const double endMs = e.endMs > e.startMs ? e.endMs : e.startMs;
      if (!near(n.start, e.startMs)) continue;
      if (!(e.endMs > e.startMs ? near(n.end, endMs) : n.end - n.start <= 23)) continue;
      used[i] = found = true;
    }
    EXPECT_TRUE(found) << "note " << e.note << " track " << e.track << " channel " << e.channel << " at "
                       << e.startMs << ".." << e.endMs << " ms";
  }
}

TEST(MidiImport, FilesOfIndependentWritersGiveMidosNotes) {
  rztest::TempDir dir;
  struct Case {
    int format, seed, division;
    const char* smpte;
  } cases[] = {
      {0, 21, 96, ""}, {1, 22, 480, ""}, {2, 23, 120, ""}, {1, 24, 96, "231 40"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("format " + std::to_string(c.format) + " seed " + std::to_string(c.seed));
    const std::string path = dir / ("random" + std::to_string(c.seed) + ".mid");
    ExpectOracleNotes(path, smftest::RandomFileNotes(path, c.seed, c.format, c.division, c.smpte));
  }
  // abc2midi: chords, two voices, tempo changes.
  const std::string abc = dir / "tune.abc";
  rztest::WriteFileText(abc,
                        "X:1\nT:Import check\nM:4/4\nL:1/8\nQ:1/4=90\nK:D\n"
                        "V:1\n%%MIDI program 40\n|: d2 fe [Q:1/4=130] dcBA | [DFA]4 [CEA]4 | (3def g2 [Q:1/4=60] a4 :|\n"
                        "V:2\n%%MIDI program 32\n|: D,4 A,,4 | D,2 F,2 A,2 C2 | D,8 :|\n");
  const std::string tune = dir / "tune.mid";
  smftest::MustRun("abc2midi " + ShellQuote(abc) + " -o " + ShellQuote(tune) + " -silent");
  ExpectOracleNotes(tune, smftest::OracleNotes(tune));
}

// Random exportable notes whose volumes are those of MIDI velocities, as every note source gives. Notes of
// one key, channel and track do not overlap: a file cannot tell overlapping ones apart.
void FillRandom(TNotes& notes, unsigned seed) {
  std::mt19937 rng(seed);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  while (notes.notes.size() < 300) {
    const int32_t start = pick(0, 20 * 22050), end = start + pick(1, 44100);
    const uint8_t key = static_cast<uint8_t>(pick(0, 127) - 24), track = static_cast<uint8_t>(pick(1, 4)),
                  channel = static_cast<uint8_t>(pick(1, 16));
    bool overlaps = false;
    for (size_t i = 0; i < notes.notes.size(); ++i) {
      const TNote& n = *notes.notes[i];
      overlaps |= n.key == key && n.track == track && n.channel == channel && n.StartTime() < end &&
                  start < n.EndTime();
    }
    if (overlaps) continue;
    notes.NewNote(start, end, key, VolumeOfMidiVelocity(static_cast<uint8_t>(pick(1, 127))),
                  static_cast<int8_t>(pick(0, 127)), track, channel);
  }
}

// Every track's events as (status, data1, data2) with their ticks, sorted, for comparing two files whose
// simultaneous events may stand in another order.
std::vector<std::vector<std::tuple<int, int, int, uint32_t>>> TrackEvents(const std::vector<uint8_t>& file) {
  TMidiParser parser;
  EXPECT_EQ(parser.LoadImage(file.data(), file.size()), mpOk);
  std::vector<std::vector<std::tuple<int, int, int, uint32_t>>> tracks(parser.TrackCount());
  TMidiEvent e;
  while (parser.NextEvent(e) == mpOk) {
    tracks[e.track].emplace_back(e.status, e.data1, e.data2, parser.CurrentTick());
  }
  for (auto& t : tracks) std::sort(t.begin(), t.end());
  return tracks;
}

TEST(MidiImport, ExportImportExportKeepsEveryEventOnItsTick) {
  // 40 and 41 per minute: a tick is 12.5 ms and more, where times truncated on the way moved notes early.
  for (double tempo : {120.0, 93.0, 40.0, 41.0}) {
    SCOPED_TRACE(tempo);
    TNotes original;
    original.tempo = tempo;
    original.copyright = "(c) round trip";
    original.keySignature = 4;
    original.minor = 1;
    original.meterNumerator = 5;
    original.meterDenominator = 3;
    original.trackNames = {"", "Lead", "", "Pad", "Bass"};
    FillRandom(original, static_cast<unsigned>(tempo));
    const std::vector<uint8_t> first = Exported(original);
    TNotes imported;
    Import(imported, first);
    EXPECT_EQ(imported.copyright, original.copyright);
    // The tempo comes back through whole microseconds per quarter note.
    EXPECT_EQ(std::trunc(60000000.0 / imported.tempo + 0.5), std::trunc(60000000.0 / tempo + 0.5));
    EXPECT_EQ(imported.keySignature, 4);
    EXPECT_EQ(imported.minor, 1);
    EXPECT_EQ(imported.meterNumerator, 5);
    EXPECT_EQ(imported.meterDenominator, 3);
    EXPECT_EQ(imported.trackNames, original.trackNames);
    EXPECT_EQ(imported.notes.size(), original.notes.size());
    const std::vector<uint8_t> second = Exported(imported);

    // The same note events on the same ticks: every time read back lies within half a sample of its tick,
    // and the export rounds to the nearest tick. Simultaneous events may stand in another order. So may the
    // program changes of one channel at one tick (a program belongs to the channel, not to the note, and
    // notes of different tracks that meet on a tick read their programs in track order): those are left
    // out, and the notes read back again are the same in everything but their programs.
    auto noteEvents = [](std::vector<std::vector<std::tuple<int, int, int, uint32_t>>> tracks) {
      for (auto& t : tracks) {
        t.erase(std::remove_if(t.begin(), t.end(), [](const auto& e) { return (std::get<0>(e) & 0xE0) != 0x80; }),
                t.end());
      }
      return tracks;
    };
    const auto a = noteEvents(TrackEvents(first));
    const auto b = noteEvents(TrackEvents(second));
    ASSERT_EQ(a.size(), b.size());
    for (size_t t = 0; t < a.size(); ++t) {
      ASSERT_EQ(a[t].size(), b[t].size()) << "track " << t;
      for (size_t i = 0; i < a[t].size(); ++i) {
        EXPECT_EQ(a[t][i], b[t][i]) << "track " << t << " event " << i;
      }
    }
    TNotes reimported;
    Import(reimported, second);
    auto withoutPrograms = [](std::vector<N> notes) {
      for (N& n : notes) n.program = 0;
      std::sort(notes.begin(), notes.end());
      return notes;
    };
    EXPECT_EQ(withoutPrograms(NotesOf(reimported)), withoutPrograms(NotesOf(imported)));
  }
}

// Drum and game music strikes one key two or three times at one tick and then releases it: the file holds
// notes that start and end at once beside the real ones. Opened and saved, the file read back, by mido and
// by our reader, holds every note of a millisecond or more that it held before, each on its ticks.
TEST(MidiImport, SavingStackedNoteOnsKeepsEveryNote) {
  rztest::TempDir dir;
  for (int seed : {5, 6, 7}) {
    SCOPED_TRACE(seed);
    const std::string original = dir / ("stacked" + std::to_string(seed) + ".mid");
    smftest::Oracle("stacked " + ShellQuote(original) + " " + std::to_string(seed));
    const std::vector<smftest::OracleNote> before = smftest::OracleNotes(original);
    TNotes opened;
    ASSERT_EQ(ImportMidiFile(opened, original), mpOk);
    const std::string saved = dir / ("saved" + std::to_string(seed) + ".mid");
    rztest::WriteFileBytes(saved, Exported(opened));

    TNotes reopened;
    ASSERT_EQ(ImportMidiFile(reopened, saved), mpOk);
    std::vector<smftest::OracleNote> ours;  // our reader's notes, in the oracle's terms
    for (const N& n : NotesOf(reopened)) {
      smftest::OracleNote o;
      o.startMs = n.start / 22.05;
      o.endMs = n.end / 22.05;
      o.note = n.key;
      o.track = n.track;
      o.channel = n.channel;
      ours.push_back(o);
    }
    std::vector<smftest::OracleNote> midos = smftest::OracleNotes(saved);
    // The file's division and tempo are those of the export, so every note keeps its ticks: our times lie
    // within half a sample of them (a tick is 4.17 ms).
    constexpr double kTolerance = 0.5 / 22.05 + 1e-6;
    size_t real = 0;
    for (const auto& [name, after] : {std::pair{"mido", &midos}, std::pair{"ours", &ours}}) {
      std::vector<bool> used(after->size(), false);
      real = 0;
      for (const smftest::OracleNote& e : before) {
        if (e.endMs - e.startMs < 1.0) continue;
        ++real;
        bool found = false;
        for (size_t i = 0; i < after->size() && !found; ++i) {
          const smftest::OracleNote& r = (*after)[i];
          if (used[i] || r.note != e.note || r.track != e.track || r.channel != e.channel) continue;
          if (std::abs(r.startMs - e.startMs) > kTolerance || std::abs(r.endMs - e.endMs) > kTolerance) continue;
          used[i] = found = true;
        }
        EXPECT_TRUE(found) << name << ": note " << e.note << " track " << e.track << " channel " << e.channel
                           << " at " << e.startMs << ".." << e.endMs << " ms";
      }
    }
    // The fixture holds both kinds of note in numbers.
    EXPECT_GT(real, 150u);
    EXPECT_GT(before.size() - real, 50u);
  }
}

TEST(MidiImport, ConductorTrackNameComesBackOnTheLastTrack) {
  TNotes original;
  original.trackNames = {"Conductor", "Lead"};
  original.NewNote(0, 100, 36, 0, 0, 1, 1);
  TNotes imported;
  Import(imported, Exported(original));
  EXPECT_EQ(imported.trackNames, (std::vector<std::string>{"", "Lead", "Conductor"}));
}

TEST(MidiImport, RzMidiToolCopiesFilesAndRefusesBadOnes) {
  rztest::TempDir dir;
  const std::string in = dir / "in.mid";
  smftest::Oracle("random " + ShellQuote(in) + " 31 1 96");
  const std::string out = dir / "out.mid";
  const rztest::RunResult run = rztest::Run(ShellQuote(rztest::ToolPath("rz-midi")) + " " + ShellQuote(in) + " " +
                                            ShellQuote(out));
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(run.output.rfind("Нот: ", 0), 0u) << run.output;
  // What it wrote holds the notes it read, as mido reads them.
  TNotes first, second;
  ASSERT_EQ(ImportMidiFile(first, in), mpOk);
  ASSERT_EQ(ImportMidiFile(second, out), mpOk);
  EXPECT_EQ(second.notes.size(), first.notes.size());
  EXPECT_EQ(smftest::OracleNotes(out).size(), first.notes.size());

  rztest::WriteFileBytes(dir / "bad.mid", File(0, 120, {"00 F4 00 00 FF 2F 00"}));
  const rztest::RunResult bad = rztest::Run(ShellQuote(rztest::ToolPath("rz-midi")) + " " +
                                            ShellQuote(dir / "bad.mid") + " " + ShellQuote(dir / "never.mid"));
  EXPECT_EQ(bad.status, 1);
  EXPECT_NE(bad.output.find("Ошибка чтения MIDI-файла"), std::string::npos) << bad.output;
  EXPECT_FALSE(rztest::FileExists(dir / "never.mid"));
  const rztest::RunResult missing = rztest::Run(ShellQuote(rztest::ToolPath("rz-midi")) + " " +
                                                ShellQuote(dir / "nothing.mid") + " " + ShellQuote(out));
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.output.find("Ошибка чтения MIDI-файла"), std::string::npos) << missing.output;
  const rztest::RunResult unwritable = rztest::Run(ShellQuote(rztest::ToolPath("rz-midi")) + " " + ShellQuote(in) +
                                                   " " + ShellQuote(dir / "no/such/dir/out.mid"));
  EXPECT_EQ(unwritable.status, 1);
  EXPECT_NE(unwritable.output.find("для записи"), std::string::npos) << unwritable.output;
}

// A note behind a delta time the reader cannot place (beyond 32 bits: five bytes of FF FF FF FF 7F, past the
// four of the standard; or on the last tick, where every read stops) is never dropped in silence: the file
// is refused with the reader's text, or read with every note mido finds.
TEST(MidiImport, ANoteTheReaderCannotPlaceIsNeverDroppedInSilence) {
  rztest::TempDir dir;
  const std::string tool = ShellQuote(rztest::ToolPath("rz-midi"));
  const char* tracks[] = {"FF FF FF FF 7F 90 3C 40 00 80 3C 00 00 FF 2F 00",
                          "8F FF FF FF 7F 90 3C 40 00 80 3C 00 00 FF 2F 00",
                          "00 90 3C 40 8F FF FF FF 7F 80 3C 00 00 FF 2F 00"};
  for (const char* track : tracks) {
    SCOPED_TRACE(track);
    const std::string in = dir / "in.mid", out = dir / "out.mid";
    rztest::WriteFileBytes(in, File(0, 96, {track}));
    ASSERT_EQ(smftest::OracleNotes(in).size(), 1u);
    TNotes notes;
    const TMidiParserResult code = ImportMidiFile(notes, in);
    if (code == mpOk) {
      EXPECT_EQ(notes.notes.size(), 1u);
      continue;
    }
    EXPECT_EQ(code, mpBadFormat);
    const rztest::RunResult run = rztest::Run(tool + " " + ShellQuote(in) + " " + ShellQuote(out));
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(run.output.find("Ошибка чтения MIDI-файла"), std::string::npos) << run.output;
    EXPECT_FALSE(rztest::FileExists(out));
  }
}

// The document keeps a meter as its numerator and the power of two of its beat. A time signature whose beat
// is no number the program can show (2^255 was shown as -2147483648 and written back with other bytes) is
// refused with the reader's text; one it can hold is written back as it was read.
// A file that changes key keeps its keys beside the header's, in time order: tracks that repeat the
// conductor's keys give each once, a key that repeats the one before is no change, and a key the document
// cannot hold (eight sharps) is none; a file of one key has no changes, and a copy keeps them. Saved again,
// the file holds them where they were (mido reads them back); once the key is set for the whole file they
// are gone.
TEST(MidiImport, KeyChangesAreKeptBesideTheHeadersKey) {
  constexpr int32_t kFourQuarters = 44100;  // 480 ticks at 120 a quarter and 120 quarters a minute
  const std::string notes = "00 90 3C 40 83 60 80 3C 00 00 90 3E 40 83 60 80 3E 00 00 FF 2F 00";
  const struct {
    const char* name;
    std::vector<std::string> tracks;
    std::vector<TKeySignatureChange> expected;
  } cases[] = {
      {"F then D, repeated by the second track",
       {"00 FF 59 02 FF 00 83 60 FF 59 02 02 00 00 FF 2F 00", "00 FF 59 02 FF 00 83 60 FF 59 02 02 00 " + notes},
       {{0, -1, 0}, {kFourQuarters, 2, 0}}},
      {"one key in every track", {"00 FF 59 02 02 01 00 FF 2F 00", "00 FF 59 02 02 01 " + notes}, {}},
      {"C, G and back", {"00 FF 59 02 00 00 83 60 FF 59 02 01 00 83 60 FF 59 02 00 00 00 FF 2F 00", notes},
       {{0, 0, 0}, {kFourQuarters, 1, 0}, {2 * kFourQuarters, 0, 0}}},
      {"a later key of eight sharps", {"00 FF 59 02 FD 01 83 60 FF 59 02 08 00 00 FF 2F 00", notes}, {}},
      {"A minor then C major", {"00 FF 59 02 00 01 83 60 FF 59 02 00 00 00 FF 2F 00", notes},
       {{0, 0, 1}, {kFourQuarters, 0, 0}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TNotes read;
    Import(read, File(1, 120, c.tracks));
    EXPECT_EQ(read.keyChanges, c.expected);
    if (c.expected.empty()) continue;
    EXPECT_EQ(read.keySignature, c.expected.front().fifths);
    EXPECT_EQ(TNotes(read).keyChanges, c.expected);
    rztest::TempDir dir;
    rztest::WriteFileBytes(dir / "saved.mid", smftest::Exported(read));
    std::string expectedKeys;
    for (const TKeySignatureChange& k : c.expected)
      expectedKeys += std::to_string(k.time / 22050 * 2) + " " + std::to_string(k.fifths) + " " + std::to_string(k.minor) + "\n";
    EXPECT_EQ(smftest::MustRun(std::string(rztest::Python()) + " -c " + ShellQuote(
                  "import mido,sys\n"
                  "m = mido.MidiFile(sys.argv[1])\n"
                  "sharps = {k: i for i, k in enumerate(['Cb','Gb','Db','Ab','Eb','Bb','F','C','G','D','A','E','B','F#','C#'], -7)}\n"
                  "for t in m.tracks:\n"
                  "  tick = 0\n"
                  "  for x in t:\n"
                  "    tick += x.time\n"
                  "    if x.type == 'key_signature':\n"
                  "      minor = x.key.endswith('m')\n"
                  "      print(round(tick / m.ticks_per_beat), sharps[x.key.rstrip('m')] - (3 if minor else 0), int(minor))\n") +
                  " " + ShellQuote(dir / "saved.mid")),
              expectedKeys);
    TNotes reread;
    Import(reread, rztest::ReadFileBytes(dir / "saved.mid"));
    EXPECT_EQ(reread.keyChanges, c.expected);
  }
}

TEST(MidiImport, ATimeSignatureIsKeptAsItIsOrRefused) {
  rztest::TempDir dir;
  const std::string tool = ShellQuote(rztest::ToolPath("rz-midi"));
  const struct {
    const char* signature;  // the first time signature's data
    const char* printed;    // the meter rz-midi prints; null: refused
  } cases[] = {
      {"FF FF FF FF", nullptr},
      {"04 1F 18 08", nullptr},  // 2^31 passes a signed 32-bit number
      {"03 1E 18 08", "размер 3/1073741824,"},
      {"FF 00 18 08", "размер 255/1,"},
      {"06 03 18 08", "размер 6/8,"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.signature);
    const std::string in = dir / "in.mid", out = dir / "out.mid";
    std::remove(out.c_str());
    rztest::WriteFileBytes(in, File(0, 96, {std::string("00 FF 58 04 ") + c.signature +
                                            " 00 FF 58 04 04 02 18 08 00 90 3C 40 60 80 3C 00 00 FF 2F 00"}));
    const rztest::RunResult run = rztest::Run(tool + " " + ShellQuote(in) + " " + ShellQuote(out));
    if (!c.printed) {
      EXPECT_EQ(run.status, 1) << run.output;
      EXPECT_NE(run.output.find("Ошибка чтения MIDI-файла"), std::string::npos) << run.output;
      EXPECT_FALSE(rztest::FileExists(out));
      continue;
    }
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find(c.printed), std::string::npos) << run.output;
    const std::string written = rztest::ToHex(rztest::ReadFileBytes(out));
    EXPECT_NE(written.find(std::string("FF 58 04 ") + c.signature), std::string::npos) << written;
    // midicsv reads the same meter back.
    EXPECT_NE(smftest::MustRun("midicsv " + ShellQuote(out)).find(
                  std::string("Time_signature, ") + std::to_string(std::stoi(std::string(c.signature, 2), nullptr, 16)) +
                  ", " + std::to_string(std::stoi(std::string(c.signature + 3, 2), nullptr, 16)) + ", 24, 8"),
              std::string::npos);
  }
}

}  // namespace

namespace {

// rz-midi saves as the program saves a document: through a new file of a unique name beside the target,
// created exclusively, so a link planted where a fixed name would go is never followed and runs to one
// target do not write into each other's file; it refuses an output that is its input and a target the
// user protected against writing.
TEST(MidiImport, RzMidiToolSavesAsADocumentIsSaved) {
  rztest::TempDir dir;
  const std::string in = dir / "in.mid", out = dir / "out.mid", victim = dir / "victim";
  smftest::Oracle("random " + ShellQuote(in) + " 32 1 96");
  const std::vector<uint8_t> input = rztest::ReadFileBytes(in);
  const std::string tool = ShellQuote(rztest::ToolPath("rz-midi"));
  ASSERT_EQ(symlink(victim.c_str(), (out + ".rz-midi.tmp").c_str()), 0);

  // Four runs at once, all to one target: each succeeds and the target is one whole file.
  const rztest::RunResult runs = rztest::Run("for i in 1 2 3 4; do " + tool + " " + ShellQuote(in) + " " +
                                             ShellQuote(out) + " 2>/dev/null || echo failed & done; wait");
  EXPECT_EQ(runs.output, "");
  EXPECT_FALSE(rztest::FileExists(victim));
  TNotes first, saved;
  ASSERT_EQ(ImportMidiFile(first, in), mpOk);
  ASSERT_EQ(ImportMidiFile(saved, out), mpOk);
  EXPECT_EQ(saved.notes.size(), first.notes.size());
  EXPECT_EQ(smftest::OracleNotes(out).size(), first.notes.size());
  EXPECT_EQ(rztest::Run("ls -A " + ShellQuote(dir.path())).output, "in.mid\nout.mid\nout.mid.rz-midi.tmp\n");

  // The output is the input, however it is named.
  ASSERT_EQ(link(in.c_str(), (dir / "hard.mid").c_str()), 0);
  for (const std::string& same : {in, dir / "./in.mid", dir / "hard.mid"}) {
    const rztest::RunResult run = rztest::Run(tool + " " + ShellQuote(in) + " " + ShellQuote(same));
    EXPECT_EQ(run.status, 1) << same << "\n" << run.output;
    EXPECT_NE(run.output.find("для записи"), std::string::npos) << run.output;
  }
  EXPECT_TRUE(rztest::ReadFileBytes(in) == input);

  // A write-protected target is refused and kept.
  const std::vector<uint8_t> before = rztest::ReadFileBytes(out);
  ASSERT_EQ(chmod(out.c_str(), 0444), 0);
  const rztest::RunResult run = rztest::Run(tool + " " + ShellQuote(dir / "hard.mid") + " " + ShellQuote(out));
  EXPECT_EQ(run.status, 1) << run.output;
  EXPECT_NE(run.output.find("Не удается открыть файл <" + out + "> для записи."), std::string::npos) << run.output;
  EXPECT_TRUE(rztest::ReadFileBytes(out) == before);
}

}  // namespace

// MIDI export of notes: what each note and header value becomes in the file, the notes that are left out,
// and whole files read back by mido and midicsv.
#include "core/MidiExport.h"
#include "core/MidiImport.h"
#include "core/MIDIParser.h"
#include "core/MidiVelocity.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

#include "core/TMemStream.h"
#include "core/TNotes.h"
#include "core/halgdat.h"
#include "core/hmid.h"
#include "tests/midi/ExportedBytes.h"
#include "tests/midi/MidiOracle.h"
#include "tests/support/TestSupport.h"

using rztest::Hex;
using rztest::ShellQuote;
using rztest::ToHex;

namespace {

using smftest::Exported;

std::string TrackHex(const TNotes& notes, unsigned track) {
  hmid out;
  ExportNotesToMid(notes, out);
  return track < out.tracks.size() ? ToHex(out.tracks[track].events) : "no track";
}

// A second at 120 quarter notes per minute and 120 ticks per quarter note is 240 ticks: 22050 samples.
constexpr int32_t kSecond = 22050;

TEST(MidiExport, TempoBytesAndTickFactor) {
  struct Case {
    double tempo;
    int32_t microseconds;
    int32_t oneMinuteTick;  // the tick of a minute and 10 samples (clear of a whole tick)
  } cases[] = {
      {120, 500000, 14400},
      {90, 666667, 10800},
      {250, 240000, 30000},
      {33.5, 1791045, 4020},
      // Only a corrupt document holds these: no positive tempo is taken as 120, and tempos the three-byte
      // event cannot hold stop at its limits, the ticks following the tempo written.
      {0, 500000, 14400},
      {-90, 500000, 14400},
      {std::numeric_limits<double>::quiet_NaN(), 500000, 14400},
      {std::numeric_limits<double>::infinity(), 500000, 14400},
      {1.0, 0xFFFFFF, 429},
      {3.5, 0xFFFFFF, 429},
      {1e9, 1, 0},  // ticks run past the largest delta; checked below
  };
  for (const Case& c : cases) {
    TNotes notes;
    notes.tempo = c.tempo;
    notes.NewNote(60 * kSecond + 10, 60 * kSecond + 11, 36, 0, -1, 1, 1);
    hmid out;
    ExportNotesToMid(notes, out);
    EXPECT_EQ(out.tempo, c.microseconds) << c.tempo;
    if (c.oneMinuteTick == 0) {
      // The delta to the note is cut to the largest a file can hold.
      EXPECT_EQ(ToHex(std::vector<uint8_t>(out.tracks[1].events.begin(), out.tracks[1].events.begin() + 4)),
                "FF FF FF 7F");
      continue;
    }
    const std::vector<uint8_t> delta = hmid::VarLen(c.oneMinuteTick);
    const std::vector<uint8_t> head(out.tracks[1].events.begin(), out.tracks[1].events.begin() + delta.size());
    EXPECT_EQ(ToHex(head), ToHex(delta)) << c.tempo;
  }
  TNotes notes;
  notes.tempo = 90;
  const std::string hex = ToHex(Exported(notes));
  EXPECT_NE(hex.find("00 FF 51 03 0A 2C 2B"), std::string::npos) << hex;
}

TEST(MidiExport, OnlyPlayableNotesOnRealChannelsAndKeysAreWritten) {
  struct Case {
    const char* what;
    uint32_t flags;
    uint8_t channel;
    uint8_t key;
    bool written;
  } cases[] = {
      {"plain", nfAudible, 1, 36, true},
      {"reserved bit", nfAudible | nfReserved, 16, 36, true},
      {"muted", 0, 1, 36, false},
      {"provisional", nfAudible | nfProvisional, 1, 36, false},
      {"excluded", nfAudible | nfExcluded, 1, 36, false},
      {"channel 0", nfAudible, 0, 36, false},
      {"channel 17", nfAudible, 17, 36, false},
      {"MIDI note 127", nfAudible, 1, 103, true},
      {"MIDI note 128", nfAudible, 1, 104, false},
      {"MIDI note 255", nfAudible, 1, 231, false},
      {"MIDI note 0", nfAudible, 1, 232, true},
  };
  for (const Case& c : cases) {
    TNotes notes;
    TNote* note = notes.NewNote(0, 100, c.key, 0, -1, 2, c.channel);
    note->flags = c.flags;
    hmid out;
    ExportNotesToMid(notes, out);
    EXPECT_EQ(out.tracks.size() > 2 && !out.tracks[2].events.empty(), c.written) << c.what;
    if (c.written) {
      EXPECT_EQ(out.tracks[2].events[2], static_cast<uint8_t>(c.key + 24)) << c.what;
    }
  }
}

TEST(MidiExport, VelocityFollowsVolumeAndStaysADataByte) {
  struct Case {
    int32_t volume;
    uint8_t velocity;
  } cases[] = {
      {0, 120},      {-2772, 1},    {-2773, 0},   {-2750, 1},   {-2749, 2},  {161, 127},  {-693, 91},
      {183, 127},    {184, 127},    {1000000, 127}, {std::numeric_limits<int32_t>::max(), 127},
      {std::numeric_limits<int32_t>::min(), 0},
  };
  for (const Case& c : cases) {
    TNotes notes;
    notes.NewNote(0, 10, 45, c.volume, -1, 1, 1);
    // 00 90 45 velocity, then the note off a tick later (the note is shorter than a tick).
    EXPECT_EQ(TrackHex(notes, 1), ToHex(Hex("00 90 45 00 01 80 45 00")).replace(9, 2, ToHex({c.velocity})))
        << c.volume;
  }
  // Every velocity 1..127 survives the way back to a volume and out again. From 120 up the volume is the
  // plain quotient (velocity 127 is volume 161); below it, the loudest volume of the same velocity.
  for (int velocity = 1; velocity <= 127; ++velocity) {
    const int32_t volume = VolumeOfMidiVelocity(static_cast<uint8_t>(velocity));
    if (velocity >= 120) {
      EXPECT_EQ(volume, (velocity * 693 - 83160) / 30) << velocity;
    }
    EXPECT_EQ(MidiVelocityOfVolume(volume + 1), velocity == 127 ? 127 : velocity + (velocity >= 120 ? 0 : 1))
        << velocity;
    TNotes notes;
    notes.NewNote(0, 10, 45, volume, -1, 1, 1);
    EXPECT_EQ(TrackHex(notes, 1).substr(9, 2), ToHex({static_cast<uint8_t>(velocity)})) << velocity;
  }
  EXPECT_EQ(VolumeOfMidiVelocity(127), 161);
  EXPECT_EQ(VolumeOfMidiVelocity(1), -2750);
}

TEST(MidiExport, ProgramChangesAreRememberedPerChannelAcrossTracks) {
  TNotes notes;
  notes.NewNote(100, 200, 45, 0, 5, 2, 1);   // earlier: its track carries the change
  notes.NewNote(150, 300, 46, 0, 5, 1, 1);   // same program on channel 1: none
  notes.NewNote(400, 500, 47, 0, 6, 1, 1);   // another program: a change
  notes.NewNote(401, 501, 48, 0, -3, 1, 2);  // no program: none
  notes.NewNote(600, 700, 49, 0, 6, 3, 2);   // channel 2 has had none yet
  // Ticks: sample t lies at the nearest tick to t * 240 / 22050 (150 at 1.63: 2; 600 at 6.53: 7).
  EXPECT_EQ(TrackHex(notes, 1), ToHex(Hex("02 90 46 78 01 80 46 00  01 C0 06 00 90 47 78 00 91 48 78"
                                          " 01 80 47 00 00 81 48 00")));
  EXPECT_EQ(TrackHex(notes, 2), ToHex(Hex("01 C0 05 00 90 45 78 01 80 45 00")));
  EXPECT_EQ(TrackHex(notes, 3), ToHex(Hex("07 C1 06 00 91 49 78 01 81 49 00")));
}

TEST(MidiExport, NotesOnTheBeatLieOnTheirTick) {
  // Whole seconds at 120 per minute are whole multiples of 240 ticks; a rounded factor would put many of
  // them one tick early.
  for (double tempo : {120.0, 90.0, 100.0, 250.0, 30.0}) {
    TNotes notes;
    notes.tempo = tempo;
    for (int32_t second = 1; second <= 200; ++second) notes.NewNote(second * kSecond, second * kSecond + 5, 40, 0, -1, 1, 1);
    hmid out;
    ExportNotesToMid(notes, out);
    // Every note on lies a whole number of seconds after the previous one.
    const uint32_t ticksPerSecond = static_cast<uint32_t>(2 * tempo);
    const std::vector<uint8_t>& bytes = out.tracks[1].events;
    uint32_t tick = 0, onTicks = 0;
    size_t i = 0;
    while (i < bytes.size()) {
      uint32_t delta = 0;
      while (bytes[i] & 0x80) delta = delta * 128 + (bytes[i++] & 0x7F);
      delta = delta * 128 + bytes[i++];
      tick += delta;
      if ((bytes[i] & 0xF0) == 0x90) {
        EXPECT_EQ(tick % ticksPerSecond, 0u) << "tempo " << tempo << " tick " << tick;
        ++onTicks;
      }
      i += 3;
    }
    EXPECT_EQ(onTicks, 200u);
  }
}

TEST(MidiExport, NoteOffComesFirstWhenNotesMeetAndTimesBeforeZeroLieAtZero) {
  TNotes notes;
  notes.NewNote(kSecond, 2 * kSecond, 40, 0, -1, 1, 3);
  notes.NewNote(0, kSecond, 40, 0, -1, 1, 3);
  notes.NewNote(-500, 10, 41, 0, -1, 1, 3);
  // The note of key 41 (to sample 10, tick 0) is written one tick long. 240 ticks = 81 70, 239 = 81 6F.
  EXPECT_EQ(TrackHex(notes, 1), ToHex(Hex("00 92 41 78 00 92 40 78 01 82 41 00 81 6F 82 40 00 00 92 40 78"
                                          " 81 70 82 40 00")));
}

TEST(MidiExport, WithinATickEachKeysNotesStayWhole) {
  // A tick is 91.875 samples; tick 10 holds samples 873 to 964. At tick 10 of key 64: C ends, A begins and
  // ends (a note shorter than a tick), B begins; key 65's note D, also shorter than a tick, lies among
  // them. In time order a reader would take A's note on as B's end and lose B. Written: C's end, then A,
  // then B's start, which ends A there (A cannot take the tick a note shorter than a tick is given without
  // B's start moving); D keeps its places and ends a tick later; the same bytes whatever order the notes
  // were made in.
  const std::string expected = ToHex(Hex("00 90 40 78  0A 80 40 00  00 90 40 78  00 90 41 78  00 80 40 00"
                                         "  00 90 40 78  01 80 41 00  2B 80 40 00"));
  struct Made {
    int32_t start, end;
    uint8_t key;
  } made[] = {{0, 900, 40}, {950, 951, 40}, {930, 5000, 40}, {940, 960, 41}};
  for (int order = 0; order < 4; ++order) {
    TNotes notes;
    for (int i = 0; i < 4; ++i) {
      const Made& m = made[(i + order) % 4];
      notes.NewNote(m.start, m.end, m.key, 0, -1, 1, 1);
    }
    EXPECT_EQ(TrackHex(notes, 1), expected) << order;
  }
  // Two notes of one key shorter than a tick, at the same tick: each is written whole (a note on ends the
  // one before), the shorter first; a third that goes on starts after both.
  TNotes stacked;
  stacked.NewNote(100, 101, 40, 0, -1, 1, 1);
  stacked.NewNote(100, 101, 40, 0, -1, 1, 1);
  stacked.NewNote(100, 1000, 40, 0, -1, 1, 1);
  EXPECT_EQ(TrackHex(stacked, 1), ToHex(Hex("01 90 40 78 00 80 40 00 00 90 40 78 00 80 40 00 00 90 40 78 0A 80 40 00")));
  // Notes of one key that overlap in the file: a sample-long note that straddles ticks 35 and 36 (35.5 lies
  // at sample 3261.56) beside a long one from tick 35, and a long note that a later one of its key starts
  // within. The shorter note of
  // a tick starts first; a note on ends the note of its key that still sounds, whose own end is then left
  // out, so that the next note keeps its whole length.
  for (int order = 0; order < 2; ++order) {
    TNotes overlapping;
    const int32_t straddling[2][2] = {{3261, 3262}, {3261, 4000}};
    for (int i = 0; i < 2; ++i) overlapping.NewNote(straddling[(i + order) % 2][0], straddling[(i + order) % 2][1], 40, 0, -1, 1, 1);
    overlapping.NewNote(5000, 9000, 40, 0, -1, 1, 1);
    overlapping.NewNote(6000, 7000, 40, 0, -1, 1, 1);
    // Ticks 35, 44; 54, 65 (cut there), 76.
    EXPECT_EQ(TrackHex(overlapping, 1), ToHex(Hex("23 90 40 78  00 80 40 00  00 90 40 78  09 80 40 00"
                                                  "  0A 90 40 78  0B 80 40 00  00 90 40 78  0B 80 40 00")))
        << order;
  }
}

TEST(MidiExport, NotesOfTrackZeroGoToTrackOne) {
  TNotes notes;
  notes.NewNote(0, 100, 45, 0, 9, 0, 1);
  notes.NewNote(200, 300, 46, 0, 9, 1, 1);
  hmid out;
  ExportNotesToMid(notes, out);
  ASSERT_EQ(out.tracks.size(), 2u);
  EXPECT_EQ(ToHex(out.tracks[1].events), ToHex(Hex("00 C0 09 00 90 45 78 01 80 45 00 01 90 46 78 01 80 46 00")));
  // The conductor track holds only the header values.
  const std::string hex = ToHex(Exported(notes));
  EXPECT_EQ(hex.find("90 45"), hex.rfind("90 45"));
}

TEST(MidiExport, HeaderValuesReachTheConductorTrack) {
  halgdat settings;
  settings.items[apMidiKey].SetValue(-3);
  settings.items[apMidiMinor].SetValue(1);
  settings.items[apMidiTempo].SetValue(90);
  settings.items[apMidiMeterU].SetValue(6);
  settings.items[apMidiMeterD].SetValue(3);
  TPtr<TNotes> notes;
  NewRecognitionNotes(settings, notes);
  ASSERT_TRUE(notes);
  EXPECT_EQ(notes->copyright, "Created with RO-ZARU Pro 4.0");
  EXPECT_EQ(static_cast<uint8_t>(notes->keySignature), 0xFD);
  EXPECT_EQ(notes->minor, 1);
  EXPECT_EQ(notes->tempo, 90.0);
  EXPECT_EQ(notes->meterNumerator, 6);
  EXPECT_EQ(notes->meterDenominator, 3);
  EXPECT_TRUE(notes->events.empty());
  notes->trackNames = {"Conductor", "", "Bass"};
  EXPECT_EQ(ToHex(Exported(*notes)),
            ToHex(Hex("4D 54 68 64 00 00 00 06 00 01 00 03 00 78"
                      " 4D 54 72 6B 00 00 00 46 00 FF 03 09 43 6F 6E 64 75 63 74 6F 72"
                      " 00 FF 02 1C 43 72 65 61 74 65 64 20 77 69 74 68 20 52 4F 2D 5A 41 52 55 20 50 72 6F 20 34 2E 30"
                      " 00 FF 58 04 06 03 18 08 00 FF 59 02 FD 01 00 FF 51 03 0A 2C 2B 00 FF 2F 00"
                      " 4D 54 72 6B 00 00 00 04 00 FF 2F 00"
                      " 4D 54 72 6B 00 00 00 0C 00 FF 03 04 42 61 73 73 00 FF 2F 00")));

  // A new document replaces the old one in the pointer; a holder of the old one keeps it.
  TPtr<TNotes> held = notes;
  NewRecognitionNotes(halgdat(), notes);
  EXPECT_NE(notes.Get(), held.Get());
  EXPECT_EQ(notes->tempo, 120.0);
  EXPECT_EQ(notes->keySignature, 0);
  EXPECT_EQ(held->tempo, 90.0);
}

// At a tempo only an imported file gives (1 us per quarter note) late notes lie past the 32-bit tick range.
// Every event is still written, in order, at most at the tick before the last one (the reader stops before
// an event on the last tick), so the file reads back with every note.
TEST(MidiExport, NotesPastTheTickRangeAreAllWrittenAndReadBack) {
  TNotes notes;
  notes.tempo = 60000000.0;
  notes.NewNote(0, 10, 36, 0, -1, 1, 1);
  for (int i = 0; i < 12; ++i) notes.NewNote(1000000 + i * 100, 1000000 + i * 100 + 50, 40, 0, -1, 1, 1);
  const std::vector<uint8_t> bytes = Exported(notes);
  MIDIParser::TMidiParser parser;
  ASSERT_EQ(parser.LoadImage(bytes.data(), bytes.size()), MIDIParser::mpOk);
  MIDIParser::TMidiEvent event;
  MIDIParser::TMidiParserResult result;
  int ons = 0, offs = 0;
  while ((result = parser.NextEvent(event)) == MIDIParser::mpOk) {
    if ((event.status & 0xF0) == 0x90) ++ons;
    if ((event.status & 0xF0) == 0x80) ++offs;
    EXPECT_LE(parser.CurrentTick(), 0xFFFFFFFEu);
  }
  EXPECT_EQ(result, MIDIParser::mpEndOfData);
  EXPECT_EQ(ons, 13);
  EXPECT_EQ(offs, 13);
  EXPECT_EQ(parser.TotalTicks(), 0xFFFFFFFEu);
}

// A key signature holds -7 to 7 sharps. A document loaded from elsewhere may hold any byte there; mido
// refuses a file whose key signature it cannot decode, so the nearest key is written.
TEST(MidiExport, KeySignatureStaysAKeyThatReadersDecode) {
  const struct {
    int8_t key;
    uint8_t minor;
    const char* bytes;  // of the key signature event
    const char* mido;   // the key as mido names it
  } cases[] = {
      {0, 0, "00 FF 59 02 00 00", "C"},     {-7, 1, "00 FF 59 02 F9 01", "Abm"},
      {7, 0, "00 FF 59 02 07 00", "C#"},    {8, 0, "00 FF 59 02 07 00", "C#"},
      {-8, 1, "00 FF 59 02 F9 01", "Abm"},  {127, 0, "00 FF 59 02 07 00", "C#"},
      {-128, 0, "00 FF 59 02 F9 00", "Cb"}, {2, 5, "00 FF 59 02 02 01", "Bm"},
  };
  rztest::TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.key));
    TNotes notes;
    notes.keySignature = c.key;
    notes.minor = c.minor;
    const std::vector<uint8_t> bytes = Exported(notes);
    const std::string hex = ToHex(bytes);
    EXPECT_NE(hex.find(c.bytes), std::string::npos) << hex;
    const std::string path = dir / "key.mid";
    rztest::WriteFileBytes(path, bytes);
    const std::vector<std::string> dumped = smftest::Oracle("dump " + rztest::ShellQuote(path));
    ASSERT_GE(dumped.size(), 3u);
    EXPECT_EQ(dumped[1], std::string("0 0 255 89 0 ") + c.mido);
  }
}

// Random exportable notes: tracks 1..6, every channel, programs (some none), volumes of every loudness.
void FillRandom(TNotes& notes, unsigned seed, int count) {
  std::mt19937 rng(seed);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  for (int i = 0; i < count; ++i) {
    const int32_t start = pick(0, 30 * kSecond);
    notes.NewNote(start, start + pick(1, 2 * kSecond), static_cast<uint8_t>(pick(0, 83)), pick(-2772, 161),
                  static_cast<int8_t>(pick(-1, 127)), static_cast<uint8_t>(pick(1, 6)),
                  static_cast<uint8_t>(pick(1, 16)));
  }
}

TEST(MidiExport, MidicsvSeesCanonicalBytesWithoutRunningStatus) {
  TNotes notes;
  notes.copyright = "Запись";  // the bytes as they stand
  notes.trackNames = {"", "Melody", "", "Bass"};
  FillRandom(notes, 7, 300);
  rztest::TempDir dir;
  const std::string path = dir / "out.mid";
  const std::vector<uint8_t> bytes = Exported(notes);
  rztest::WriteFileBytes(path, bytes);
  // midicsv reads the file without a complaint; csvmidi writes the same events back with every status byte
  // (-x): the same bytes prove that ours carry every status byte and minimal delta encodings.
  const std::string csv = dir / "out.csv";
  const rztest::RunResult toCsv = rztest::Run("midicsv " + ShellQuote(path) + " " + ShellQuote(csv));
  ASSERT_EQ(toCsv.status, 0) << toCsv.output;
  EXPECT_EQ(toCsv.output, "");
  const std::string back = dir / "back.mid";
  smftest::MustRun("csvmidi -z -x " + ShellQuote(csv) + " " + ShellQuote(back));
  EXPECT_EQ(rztest::ReadFileBytes(back), bytes);
}

TEST(MidiExport, MidoReadsEveryNoteWhereTheDocumentPutsIt) {
  for (int tempo : {120, 77}) {
    SCOPED_TRACE(tempo);
    TNotes notes;
    notes.tempo = tempo;
    FillRandom(notes, 11, 400);
    rztest::TempDir dir;
    const std::string path = dir / "notes.mid";
    rztest::WriteFileBytes(path, Exported(notes));
    const std::vector<smftest::OracleNote> read = smftest::OracleNotes(path);

    // The ticks the document prescribes (the nearest ones; a note at least one tick long), and the ms they
    // lie at under the tempo written.
    const double microseconds = std::trunc(60000000.0 / tempo + 0.5);
    auto tickOf = [tempo](int32_t t) {
      const int64_t num = int64_t(t) * 120 * tempo, den = 60 * 22050;
      return double((2 * num + den) / (2 * den));
    };
    std::vector<smftest::OracleNote> expected;
    int programs[17];
    std::fill(std::begin(programs), std::end(programs), 0);
    // A note that sounds on (or touches) the start of a later note of its key and channel in another track
    // ends a tick before that start, unless it began on that tick or the one before.
    auto endTickOf = [&](const TNote& n) {
      const double start = tickOf(n.StartTime());
      double end = std::max(tickOf(n.EndTime()), start + 1);
      for (TNoteEvent* other : notes.events) {
        const TNote& o = *other->note;
        if (other->kind != TNoteEvent::kStart || o.key != n.key || o.channel != n.channel || o.track == n.track)
          continue;
        const double later = tickOf(o.StartTime());
        if (later - 1 > start && later <= std::max(tickOf(n.EndTime()), start + 1)) end = std::min(end, later - 1);
      }
      return end;
    };
    for (TNoteEvent* event : notes.events) {
      TNote& n = *event->note;
      if (event->kind == TNoteEvent::kStart && n.program >= 0) programs[n.channel] = n.program;
      if (event->kind != TNoteEvent::kStart) continue;
      smftest::OracleNote e;
      e.startMs = tickOf(n.StartTime()) * microseconds / 120000.0;
      e.endMs = endTickOf(n) * microseconds / 120000.0;
      e.note = n.key + 24;
      e.velocity = (n.volume * 30 + 30) / 693 + 120;
      e.program = programs[n.channel];
      e.track = n.track;
      e.channel = n.channel;
      expected.push_back(e);
    }
    // Match every expected note to one read note of the same key, channel, track, velocity and program at
    // the same times. Notes of one key on one channel and track may overlap in the document; the file
    // then pairs them in its own way, so those keys are left out of the comparison.
    auto same = [](const smftest::OracleNote& a, const smftest::OracleNote& b) {
      return a.note == b.note && a.channel == b.channel && a.track == b.track;
    };
    size_t compared = 0;
    for (const smftest::OracleNote& e : expected) {
      bool overlapping = false;
      for (const smftest::OracleNote& o : expected) {
        if (&o != &e && same(o, e) && o.startMs <= e.endMs && e.startMs <= o.endMs) overlapping = true;
      }
      if (overlapping) continue;
      bool found = false;
      for (const smftest::OracleNote& r : read) {
        if (same(r, e) && std::abs(r.startMs - e.startMs) < 1e-6 && std::abs(r.endMs - e.endMs) < 1e-6) {
          EXPECT_EQ(r.velocity, e.velocity);
          EXPECT_EQ(r.program, e.program);
          found = true;
        }
      }
      EXPECT_TRUE(found) << "note " << e.note << " at " << e.startMs << " ms";
      ++compared;
    }
    EXPECT_GT(compared, expected.size() / 2);
    EXPECT_EQ(read.size(), expected.size());
  }
}

}  // namespace

namespace {

// "NOTES CUT" of cut_notes.py: the notes of a file and those a player merging its tracks cuts.
std::string CutNotes(const std::string& path) {
  return smftest::MustRun(std::string(rztest::Python()) + " " +
                          ShellQuote(rztest::SourcePath("tests/support/cut_notes.py")) + " " + ShellQuote(path));
}

}  // namespace

// A player merges the tracks and keeps one sound per key and channel: a note of one track that ends where
// (or after) the next note of its key and channel starts in another track would end that note as it starts.
// The earlier note ends a tick before the later one begins; notes in one track, on other channels or of
// other keys keep their ticks.
TEST(MidiExport, NotesOfOneKeyInOtherTracksAreNeverCutByTheirNoteOffs) {
  // 240 ticks a second; a tick is 91.875 samples.
  const struct {
    const char* what;
    int32_t firstStart, firstEnd;
    uint8_t firstTrack, secondChannel, secondTrack;
    const char* track1;  // expected bytes of track 1
    const char* track2;
  } cases[] = {
      // Touching, the later note in the lower track: the earlier one ends at tick 239.
      {"touching", 0, kSecond, 2, 1, 1, "81 70 90 28 78 81 70 80 28 00", "00 90 28 78 81 6F 80 28 00"},
      // The earlier note would go on to tick 360: its note off would end the later note there.
      {"overlapping", 0, kSecond * 3 / 2, 2, 1, 1, "81 70 90 28 78 81 70 80 28 00", "00 90 28 78 81 6F 80 28 00"},
      // One track: the note off then the note on, at one tick, as before.
      {"one track", 0, kSecond, 1, 1, 1, "00 90 28 78 81 70 80 28 00 00 90 28 78 81 70 80 28 00", "no track"},
      // Another channel is another sound.
      {"other channel", 0, kSecond, 2, 2, 1, "81 70 91 28 78 81 70 81 28 00", "00 90 28 78 81 70 80 28 00"},
  };
  for (const auto& c : cases) {
    TNotes notes;
    notes.NewNote(c.firstStart, c.firstEnd, 16, 0, -1, c.firstTrack, 1);
    notes.NewNote(kSecond, 2 * kSecond, 16, 0, -1, c.secondTrack, c.secondChannel);
    EXPECT_EQ(TrackHex(notes, 1), ToHex(Hex(c.track1))) << c.what;
    if (std::string(c.track2) != "no track") {
      EXPECT_EQ(TrackHex(notes, 2), ToHex(Hex(c.track2))) << c.what;
    }
  }
  // Many notes of three keys in four tracks on one channel, touching and overlapping everywhere: merged, no
  // note sounds for no time or loses its end to another track's note off. The notes of a key start at least
  // two ticks apart (184 samples): two that start at one tick are one sound to a player.
  TNotes dense;
  std::mt19937 rng(5);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  for (uint8_t key = 30; key <= 32; ++key) {
    std::vector<int> slots(1000);
    for (int i = 0; i < 1000; ++i) slots[static_cast<size_t>(i)] = i;
    std::shuffle(slots.begin(), slots.end(), rng);
    for (int i = 0; i < 100; ++i) {
      const int32_t start = slots[static_cast<size_t>(i)] * 184;
      dense.NewNote(start, start + pick(2, 40) * 92, key, 0, -1, static_cast<uint8_t>(pick(1, 4)), 1);
    }
  }
  rztest::TempDir dir;
  rztest::WriteFileBytes(dir / "dense.mid", Exported(dense));
  EXPECT_EQ(CutNotes(dir / "dense.mid"), "300 0\n");
}

// A file read from disk is saved as it sounds: where a note off of one track cuts another track's note of
// its key (as files of other writers do), rz-midi's copy cuts it too, a note that starts before the cut
// note in another track included; only the program's own notes are kept from such cuts.
TEST(MidiExport, ACopyByRzMidiCutsTheNotesTheOriginalCut) {
  rztest::TempDir dir;
  const std::string original = dir / "cut.mid", copy = dir / "copy.mid";
  smftest::MustRun(std::string(rztest::Python()) + " -c " +
                   ShellQuote("import mido, sys\n"
                              "f = mido.MidiFile(ticks_per_beat=120)\n"
                              "f.tracks.append(mido.MidiTrack())\n"
                              "notes = {1: [(60, 240, 480), (62, 0, 480), (64, 120, 480), (65, 0, 100)],\n"
                              "         2: [(60, 0, 240), (62, 120, 240), (64, 0, 240), (65, 200, 300)]}\n"
                              "for track in (1, 2):\n"
                              "  t = mido.MidiTrack(); f.tracks.append(t)\n"
                              "  events = sorted([(on, 'note_on', k) for k, on, off in notes[track]] +\n"
                              "                  [(off, 'note_off', k) for k, on, off in notes[track]])\n"
                              "  last = 0\n"
                              "  for tick, kind, key in events:\n"
                              "    t.append(mido.Message(kind, note=key, velocity=90 if kind == 'note_on' else 0,\n"
                              "                          time=tick - last))\n"
                              "    last = tick\n"
                              "f.save(sys.argv[1])\n") +
                   " " + ShellQuote(original));
  const std::string cuts = CutNotes(original);
  ASSERT_EQ(cuts.rfind("8 2\n", 0), 0u) << cuts;
  const rztest::RunResult run =
      rztest::Run(ShellQuote(rztest::ToolPath("rz-midi")) + " " + ShellQuote(original) + " " + ShellQuote(copy));
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(CutNotes(copy), cuts);
  // A copy of the notes read (the note editor's, say) is saved as they are.
  TNotes read;
  ASSERT_EQ(ImportMidiFile(read, original), MIDIParser::mpOk);
  TNotes copied;
  copied = read;
  rztest::WriteFileBytes(dir / "copied.mid", Exported(copied));
  EXPECT_EQ(CutNotes(dir / "copied.mid"), cuts);
}

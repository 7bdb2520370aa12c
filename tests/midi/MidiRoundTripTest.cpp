// Files opened and saved again at several tempos and divisions (SMPTE among them), whose notes must stay on
// their ticks as mido reads them, and notes shorter than a tick of the export.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <sstream>

#include "core/MIDIParser.h"
#include "core/MidiExport.h"
#include "core/MidiImport.h"
#include "core/TMemStream.h"
#include "core/TNotes.h"
#include "tests/midi/ExportedBytes.h"
#include "tests/midi/MidiOracle.h"
#include "tests/midi/SmfBytes.h"
#include "tests/support/TestSupport.h"

using namespace MIDIParser;
using rztest::ShellQuote;

namespace {

using smftest::Exported;

// A note of a written file as mido reads it: key, channel, start and end tick.
struct FileNote {
  int key, channel;
  uint32_t start, end;
};

// The notes of every track of a file as mido reads it, paired per key and channel in file order, sorted by
// key (the fixtures give each key one note at a time).
std::vector<FileNote> MidoNotes(const std::string& path, uint32_t* tempo) {
  std::vector<FileNote> notes;
  std::map<std::pair<int, int>, uint32_t> sounding;
  for (const std::string& line : smftest::Oracle("dump " + ShellQuote(path))) {
    std::istringstream in(line);
    int track = 0, status = 0, d1 = 0, d2 = 0;
    uint32_t tick = 0;
    std::string text;
    in >> track >> tick >> status >> d1 >> d2 >> text;
    if (status == 0xFF && d1 == 0x51 && tempo) *tempo = uint32_t(std::stoul(text));
    const int kind = status & 0xF0, channel = status & 0x0F;
    if (kind == 0x90 && d2 > 0) {
      EXPECT_EQ(sounding.count({d1, channel}), 0u) << "key " << d1 << " starts again while it sounds";
      sounding[{d1, channel}] = tick;
    } else if (kind == 0x80 || kind == 0x90) {
      const auto it = sounding.find({d1, channel});
      if (it == sounding.end()) continue;
      notes.push_back({d1, channel, it->second, tick});
      sounding.erase(it);
    }
  }
  EXPECT_TRUE(sounding.empty());
  std::sort(notes.begin(), notes.end(), [](const FileNote& a, const FileNote& b) { return a.key < b.key; });
  return notes;
}

// A format 0 file from events given as (tick, bytes), written in tick order with their deltas.
std::vector<uint8_t> FileOfEvents(uint16_t division, std::vector<std::pair<uint32_t, std::vector<uint8_t>>> events) {
  std::stable_sort(events.begin(), events.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<uint8_t> track;
  uint32_t last = 0;
  auto putVarLen = [&](uint32_t v) {
    uint8_t groups[5];
    int n = 0;
    do {
      groups[n++] = uint8_t(v & 0x7F);
      v >>= 7;
    } while (v);
    while (n > 1) track.push_back(uint8_t(groups[--n] | 0x80));
    track.push_back(groups[0]);
  };
  for (const auto& [tick, bytes] : events) {
    putVarLen(tick - last);
    last = tick;
    track.insert(track.end(), bytes.begin(), bytes.end());
  }
  track.insert(track.end(), {0x00, 0xFF, 0x2F, 0x00});
  std::vector<uint8_t> file = smftest::Header(0, 1, division);
  file.insert(file.end(), {'M', 'T', 'r', 'k'});
  smftest::AppendBigEndian(file, uint32_t(track.size()), 4);
  file.insert(file.end(), track.begin(), track.end());
  return file;
}

}  // namespace

TEST(MidiRoundTrip, NotesShorterThanATickAreWrittenOneTickLong) {
  // At 120 per minute a tick of the export is 22050 / 240 = 91.875 samples.
  TNotes notes;
  notes.tempo = 120.0;
  struct Case {
    int32_t start, length;
    uint32_t startTick, endTick;
  } cases[] = {
      {0, 1, 0, 1},          // one sample
      {22070, 10, 240, 241},  // within one tick (240.2 to 240.3)
      {1000, 91, 11, 12},    // start and end round to neighbouring ticks (10.9, 11.9)
      {3000, 40, 33, 34},    // start and end round to one tick (32.7, 33.1)
      {5000, 150, 54, 56},   // longer than a tick: as rounded (54.4, 56.1)
  };
  uint8_t key = 40;
  for (const Case& c : cases) notes.NewNote(c.start, c.start + c.length, key++, 0, -1, 1, 1);
  rztest::TempDir dir;
  rztest::WriteFileBytes(dir / "short.mid", Exported(notes));
  const std::vector<FileNote> written = MidoNotes(dir / "short.mid", nullptr);
  ASSERT_EQ(written.size(), std::size(cases));
  for (size_t i = 0; i < written.size(); ++i) {
    SCOPED_TRACE("note " + std::to_string(i));
    EXPECT_EQ(written[i].start, cases[i].startTick);
    EXPECT_EQ(written[i].end, cases[i].endTick);
  }
}

// A file opened and saved again keeps every note on its tick: at the file's own tempo with 120 ticks per
// quarter note the ticks are the same, at other divisions each note lies on the nearest tick of the new
// division (either one when it lies halfway), and a note of the file never becomes shorter than a tick. A
// file whose tempo changes keeps its tempo map and its division, and so every tick.
TEST(MidiRoundTrip, FilesOpenedAndSavedKeepEveryNoteOnItsTick) {
  struct Case {
    const char* what;
    uint16_t division;             // with the high bit set: SMPTE frames and ticks per frame
    std::vector<std::pair<uint32_t, uint32_t>> tempos;  // (tick, microseconds per quarter); none for SMPTE
    bool ticksShorterThanSaved;    // a tick of the file is less than half a tick of the saved file
  };
  const Case cases[] = {
      {"120 per quarter at 40 per minute", 120, {{0, 1500000}}, false},
      {"120 per quarter at 41 per minute", 120, {{0, 1463414}}, false},
      {"96 per quarter at 92 per minute", 96, {{0, 652173}}, false},
      {"480 per quarter at 137.5 per minute", 480, {{0, 436364}}, true},
      {"384 per quarter at 33 per minute", 384, {{0, 1818181}}, true},
      {"1000 per quarter at 120 per minute", 1000, {{0, 500000}}, true},
      {"120 per quarter with tempo changes", 120, {{0, 1200000}, {700, 437500}, {1500, 1463414}}, false},
      {"96 per quarter with tempo changes", 96, {{0, 600000}, {333, 437500}, {1001, 1463414}}, false},
      {"SMPTE 25 frames of 40 ticks", 0xE728, {}, true},
      {"SMPTE 30 frames of 80 ticks", 0xE250, {}, true},
      {"SMPTE 24 frames of 4 ticks", 0xE804, {}, false},
  };
  rztest::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const bool smpte = c.division & 0x8000;
    const uint32_t ticksPerSecond = smpte ? uint32_t(-int8_t(c.division >> 8)) * (c.division & 0xFF) : 0;
    std::vector<std::pair<uint32_t, std::vector<uint8_t>>> events;
    for (const auto& [tick, tempo] : c.tempos)
      events.push_back({tick, {0xFF, 0x51, 0x03, uint8_t(tempo >> 16), uint8_t(tempo >> 8), uint8_t(tempo)}});
    // Notes on every kind of tick, of lengths from one tick of the file up; each key sounds once.
    struct InNote {
      uint32_t start, end;
      int key;
    };
    std::vector<InNote> in;
    const uint32_t unit = smpte ? ticksPerSecond / 8 + 1 : c.division / 8 + 1;
    for (int i = 0; i < 80; ++i) {
      const uint32_t start = uint32_t(i) * unit * 3 + uint32_t(i * 7 % 13);
      const uint32_t lengths[] = {1, 2, 3, unit / 2 + 1, unit, 4 * unit + 5};
      const uint32_t end = start + lengths[i % 6];
      const int key = 24 + i;
      in.push_back({start, end, key});
      events.push_back({start, {0x90, uint8_t(key), 0x50}});
      events.push_back({end, {0x80, uint8_t(key), 0x00}});
    }
    const std::string source = dir / "source.mid", saved = dir / "saved.mid";
    rztest::WriteFileBytes(source, FileOfEvents(c.division, events));

    TNotes notes;
    ASSERT_EQ(ImportMidiFile(notes, source), mpOk);
    ASSERT_EQ(notes.notes.size(), in.size());
    rztest::WriteFileBytes(saved, Exported(notes));

    uint32_t outTempo = 0;
    const std::vector<FileNote> out = MidoNotes(saved, &outTempo);
    ASSERT_EQ(out.size(), in.size());
    const uint32_t firstTempo = c.tempos.empty() || c.tempos[0].first != 0 ? 500000 : c.tempos[0].second;
    const bool keepsMap = c.tempos.size() > 1;
    EXPECT_EQ(outTempo, keepsMap ? c.tempos.back().second : firstTempo) << "the last tempo event written";
    // Where a tick of the file lies in ticks of the saved file, as a fraction num / den: its time in
    // microseconds x 120 / the saved tempo.
    auto exactTick = [&](uint32_t tick) {
      if (smpte) return std::pair<uint64_t, uint64_t>{uint64_t(tick) * 1000000 * 120, uint64_t(ticksPerSecond) * 500000};
      if (keepsMap) return std::pair<uint64_t, uint64_t>{tick, 1};
      uint64_t micro = 0;  // microseconds x division
      uint32_t at = 0, tempo = 500000;
      for (const auto& [changeTick, changeTempo] : c.tempos) {
        if (changeTick > tick) break;
        micro += uint64_t(changeTick - at) * tempo;
        at = changeTick;
        tempo = changeTempo;
      }
      micro += uint64_t(tick - at) * tempo;
      return std::pair<uint64_t, uint64_t>{micro * 120, uint64_t(c.division) * firstTempo};
    };
    // The saved ticks a file tick may become: the nearest one, or both neighbours when it lies halfway.
    auto allowed = [&](uint32_t tick) {
      const auto [num, den] = exactTick(tick);
      const uint32_t below = uint32_t(num / den), rest = uint32_t(num % den);
      if (2 * uint64_t(rest) == den) return std::vector<uint32_t>{below, below + 1};
      return std::vector<uint32_t>{2 * uint64_t(rest) < den ? below : below + 1};
    };
    int onTheirTicks = 0, lengthened = 0;
    for (size_t i = 0; i < in.size(); ++i) {
      SCOPED_TRACE("note " + std::to_string(i) + " at tick " + std::to_string(in[i].start));
      ASSERT_EQ(out[i].key, in[i].key);
      const std::vector<uint32_t> starts = allowed(in[i].start);
      EXPECT_NE(std::find(starts.begin(), starts.end(), out[i].start), starts.end()) << "starts at " << out[i].start;
      std::vector<uint32_t> ends;
      for (uint32_t e : allowed(in[i].end)) ends.push_back(std::max(e, out[i].start + 1));
      EXPECT_NE(std::find(ends.begin(), ends.end(), out[i].end), ends.end()) << "ends at " << out[i].end;
      onTheirTicks += exactTick(in[i].start).first % exactTick(in[i].start).second == 0;
      lengthened += allowed(in[i].end).back() <= out[i].start;
    }
    // The fixtures reach both rules: notes on whole ticks of the saved file, and notes it lengthens.
    EXPECT_GT(onTheirTicks, 0);
    if (c.ticksShorterThanSaved) {
      EXPECT_GT(lengthened, 0);
    }
  }
}

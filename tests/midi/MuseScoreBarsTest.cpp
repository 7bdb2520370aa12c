// MuseScore 3 puts every note of a file written with our tempo map in the bar and at the place in the bar
// where the map puts it: a drifting tempo with a pickup bar, four bars of 4/4, a stretch of 3/4 and 4/4
// again. MuseScore converts the file to MusicXML headless (tests/midi/musescore_bars.py reads its
// measures); one run. Skipped, saying why, only where MuseScore cannot start.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <numeric>
#include <sstream>
#include <tuple>

#include "core/MidiExport.h"
#include "core/TMemStream.h"
#include "core/TNotes.h"
#include "tests/support/TestSupport.h"

namespace {

constexpr double kBarsRate = 22050;

// A map of beats that drift from 100 to 118 a minute, whose first beat lies at 0.4 s and whose first
// downbeat is its third beat, with 3/4 from the fifth whole bar for three bars, then 4/4.
TempoMap MapWithPickupAndThreeFour() {
  std::vector<double> beats;
  double at = 0.4;
  for (int i = 0; i < 70; ++i) {
    beats.push_back(std::round(at * kBarsRate) / kBarsRate);
    at += 60.0 / (100.0 + 18.0 * i / 70);
  }
  const TempoMap found = TempoMap::FromBeats(beats, {4, 4}, 2);
  const double pickup = found.PickupQuarters();
  std::vector<MeterChange> meters = found.Meters();
  meters.push_back({pickup + 4 * 4.0, {3, 4}});
  meters.push_back({pickup + 4 * 4.0 + 3 * 3.0, {4, 4}});
  return *TempoMap::FromParts(found.Knots(), meters, pickup);
}

struct PlacedNote {
  int key;
  long bar;                // counted from 0: the first bar of the file, a pickup too
  long long offsetNum, offsetDen;  // quarters from the bar's start, in lowest terms
  bool operator<(const PlacedNote& o) const {
    return std::tie(bar, offsetNum, offsetDen, key) < std::tie(o.bar, o.offsetNum, o.offsetDen, o.key);
  }
  bool operator==(const PlacedNote& o) const = default;
};

}  // namespace

TEST(MuseScoreBars, MuseScorePutsEachNoteInOurBarAndBeat) {
  const TempoMap map = MapWithPickupAndThreeFour();
  ASSERT_GT(map.PickupQuarters(), 0) << "the fixture has a pickup bar";
  TNotes notes;
  notes.tempoMap = map;
  // A note on every beat and on some eighths between, an eighth long, over the first 12 bars.
  const std::vector<BarSpan> bars = map.Bars(0.0, map.SecondsAt(map.PickupQuarters() + 4 * 4 + 3 * 3 + 4 * 4));
  ASSERT_GE(bars.size(), 12u);
  std::vector<PlacedNote> expected;
  std::vector<int> meterOfBar;
  int key = 50;
  for (size_t b = 0; b < bars.size(); ++b) {
    const BarSpan& bar = bars[b];
    for (int eighth = 0; eighth < std::lround(bar.lengthQuarters * 2); ++eighth) {
      if (eighth % 2 == 1 && (eighth + static_cast<int>(b)) % 3 != 0) continue;
      const double quarter = bar.startQuarter + eighth * 0.5;
      const int32_t start = static_cast<int32_t>(std::lround(map.SecondsAt(quarter) * kBarsRate));
      const int32_t end = static_cast<int32_t>(std::lround(map.SecondsAt(quarter + 0.5) * kBarsRate));
      key = 50 + (key - 50 + 7) % 24;
      notes.NewNote(start, end, static_cast<uint8_t>(key - 24), 100, 0, 1, 1);
      const long long g = std::gcd(eighth, 2);
      expected.push_back({key, static_cast<long>(b), eighth / g, 2 / g});
    }
  }
  rztest::TempDir dir;
  {
    std::vector<char> bytes;
    TMemStream stream(bytes);
    ExportMidi(notes, stream);
    std::ofstream(dir / "ours.mid", std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  const rztest::RunResult r =
      rztest::Run(std::string(rztest::Python()) + " " + rztest::ShellQuote(rztest::SourcePath("tests/midi/musescore_bars.py")) +
                  " " + rztest::ShellQuote(dir / "ours.mid") + " " + rztest::ShellQuote(dir.path()) + " 2>&1");
  if (r.status == 3) GTEST_SKIP() << "MuseScore 3 cannot start here: " << r.output;
  ASSERT_EQ(r.status, 0) << r.output;

  std::vector<PlacedNote> placed;
  struct Measure {
    int numerator, denominator;
    long long lengthNum, lengthDen;  // how long it lasts, in quarters
  };
  std::map<long, Measure> measures;
  std::istringstream in(r.output);
  std::string kind;
  while (in >> kind) {
    if (kind == "bar") {
      long index;
      Measure m{};
      in >> index >> m.numerator >> m.denominator >> m.lengthNum >> m.lengthDen;
      measures[index] = m;
    } else if (kind == "note") {
      PlacedNote n{};
      in >> n.key >> n.bar >> n.offsetNum >> n.offsetDen;
      placed.push_back(n);
    } else {
      std::string rest;
      std::getline(in, rest);
    }
  }
  // MuseScore's measures are our bars: the pickup (a short measure of 4/4), 4/4, 3/4, 4/4 again.
  for (size_t b = 0; b < bars.size(); ++b) {
    ASSERT_TRUE(measures.count(static_cast<long>(b))) << "MuseScore has no measure " << b << "\n" << r.output;
    const Measure& m = measures[static_cast<long>(b)];
    EXPECT_TRUE((Meter{m.numerator, m.denominator} == bars[b].meter)) << "measure " << b;
    EXPECT_NEAR(static_cast<double>(m.lengthNum) / m.lengthDen, bars[b].lengthQuarters, 1e-9) << "measure " << b;
  }
  std::sort(placed.begin(), placed.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(placed.size(), expected.size());
  size_t same = 0;
  for (const PlacedNote& n : expected) {
    const bool found = std::binary_search(placed.begin(), placed.end(), n);
    same += found;
    EXPECT_TRUE(found) << "MIDI key " << n.key << " in bar " << n.bar << " at " << n.offsetNum << "/" << n.offsetDen;
  }
  RecordProperty("notes", static_cast<int>(expected.size()));
  RecordProperty("placed_as_ours", static_cast<int>(same));
}

#include "recognition/beat/BeatNotes.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

// Notes starting this close together make one onset.
constexpr double kOneOnsetSeconds = 0.05;
// The lowest note of a start is the bass when it lies below this key (middle C).
constexpr int kBassBelow = 60;
// A chord's lowest key this far above the lowest key struck within kBassLineSeconds either side is no bass.
constexpr int kAboveTheBassLine = 7;
constexpr double kBassLineSeconds = 1.0;
// A note this long or longer weighs fully as a long note.
constexpr double kLongSeconds = 0.6;

void Spread(std::vector<float>& series, double frame, float value) {
  if (!(frame > -2.0 && frame < static_cast<double>(series.size()) + 2.0)) return;  // beyond the recording
  const long centre = std::lround(frame);
  for (long k = centre - 1; k <= centre + 1; ++k) {
    if (k < 0 || k >= static_cast<long>(series.size())) continue;
    series[static_cast<size_t>(k)] += k == centre ? value : 0.5f * value;
  }
}

}  // namespace

std::vector<int> StrokeBasses(const std::vector<NoteStroke>& strokes) {
  std::vector<int> lowest(strokes.size(), 1000);
  std::vector<bool> chord(strokes.size(), false);
  for (size_t s = 0; s < strokes.size(); ++s) {
    for (int key : strokes[s].keys) lowest[s] = std::min(lowest[s], key);
    chord[s] = std::any_of(strokes[s].keys.begin(), strokes[s].keys.end(), [&](int key) { return key < kBassBelow && key != lowest[s]; });
  }
  std::vector<int> bass(strokes.size(), kNoBass);
  for (size_t s = 0, from = 0, to = 0; s < strokes.size(); ++s) {
    if (lowest[s] >= kBassBelow) continue;
    while (strokes[from].start < strokes[s].start - kBassLineSeconds) ++from;
    while (to < strokes.size() && strokes[to].start <= strokes[s].start + kBassLineSeconds) ++to;
    const int line = *std::min_element(lowest.begin() + static_cast<long>(from), lowest.begin() + static_cast<long>(to));
    if (!(chord[s] && lowest[s] >= line + kAboveTheBassLine)) bass[s] = lowest[s];
  }
  return bass;
}

NoteSeries MakeNoteSeries(const std::vector<BeatNote>& notes, const OnsetEnvelope& envelope) {
  NoteSeries series;
  const size_t frames = envelope.strength.size();
  series.onsets.assign(frames, 0.0f);
  series.bass.assign(frames, 0.0f);
  series.lengths.assign(frames, 0.0f);
  std::vector<const BeatNote*> order;
  // The notes that start within the recording.
  const double last = envelope.SecondsOf(static_cast<double>(frames));
  for (const BeatNote& note : notes)
    if (std::isfinite(note.start) && std::isfinite(note.end) && note.end > note.start && note.start >= 0 && note.start <= last)
      order.push_back(&note);
  std::sort(order.begin(), order.end(), [](const BeatNote* a, const BeatNote* b) { return a->start < b->start; });
  double lastOnset = -1e9;
  for (size_t i = 0; i < order.size();) {
    // The notes of one onset together: the lowest of them is the bass when low enough.
    size_t j = i;
    int lowest = 1000;
    while (j < order.size() && order[j]->start - order[i]->start < kOneOnsetSeconds) lowest = std::min(lowest, order[j++]->key);
    // An onset counts by its loudest note (a chord of many notes is no stronger a beat than one note), its
    // bass note and its longest note.
    float loudest = 0, bass = 0, longest = 0;
    for (size_t k = i; k < j; ++k) {
      const BeatNote& note = *order[k];
      const float strength = std::clamp(note.strength, 0.0f, 1.0f);
      loudest = std::max(loudest, strength);
      longest = std::max(longest, strength * static_cast<float>(std::min(1.0, (note.end - note.start) / kLongSeconds)));
      if (note.key == lowest && note.key < kBassBelow) bass = std::max(bass, strength);
    }
    const double frame = envelope.FrameOf(order[i]->start);
    Spread(series.onsets, frame, loudest + 0.5f * bass);
    Spread(series.lengths, frame, longest);
    Spread(series.bass, frame, bass);
    if (order[i]->start - lastOnset >= kOneOnsetSeconds) ++series.distinctOnsets;
    lastOnset = order[i]->start;
    i = j;
  }
  return series;
}

std::vector<double> HarmonyChanges(const std::vector<BeatNote>& notes, const std::vector<double>& beats) {
  const size_t n = beats.size();
  std::vector<std::array<double, 12>> profile(n, std::array<double, 12>{});
  for (const BeatNote& note : notes) {
    if (!(note.end > note.start) || note.key < 0) continue;
    // The beats the note overlaps.
    size_t i = static_cast<size_t>(std::upper_bound(beats.begin(), beats.end(), note.start) - beats.begin());
    i = i > 0 ? i - 1 : 0;
    for (; i < n && beats[i] < note.end; ++i) {
      const double to = i + 1 < n ? beats[i + 1] : beats[i] + (i > 0 ? beats[i] - beats[i - 1] : 0.5);
      const double overlap = std::min(to, note.end) - std::max(beats[i], note.start);
      if (overlap > 0) profile[i][static_cast<size_t>(note.key % 12)] += overlap * std::clamp(note.strength, 0.0f, 1.0f) * (note.key < kBassBelow ? 2.0 : 1.0);
    }
  }
  std::vector<double> change(n, 0.0);
  for (size_t i = 1; i < n; ++i) {
    double dot = 0, a = 0, b = 0;
    for (size_t c = 0; c < 12; ++c) {
      dot += profile[i][c] * profile[i - 1][c];
      a += profile[i][c] * profile[i][c];
      b += profile[i - 1][c] * profile[i - 1][c];
    }
    change[i] = a > 0 && b > 0 ? 1.0 - dot / std::sqrt(a * b) : (a > 0 || b > 0 ? 1.0 : 0.0);
  }
  // Nothing sounds before the first beat to change from: it counts as the others' mean (as no change it
  // had told against a bar line at the first note, as a whole change for one).
  if (n >= 2) {
    double sum = 0;
    for (size_t i = 1; i < n; ++i) sum += change[i];
    change[0] = sum / static_cast<double>(n - 1);
  }
  return change;
}

std::string BeatNotesText(const std::vector<BeatNote>& notes) {
  std::string text;
  char line[128];
  for (const BeatNote& note : notes) {
    std::snprintf(line, sizeof line, "%.17g %.17g %d %.9g\n", note.start, note.end, note.key, static_cast<double>(note.strength));
    text += line;
  }
  return text;
}

std::optional<std::vector<BeatNote>> BeatNotesFromText(std::string_view text) {
  std::vector<BeatNote> notes;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    const std::string line(text.substr(0, end));
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
    BeatNote note;
    double strength = 0;
    int used = 0;
    if (std::sscanf(line.c_str(), "%lf %lf %d %lf %n", &note.start, &note.end, &note.key, &strength, &used) != 4 ||
        static_cast<size_t>(used) != line.size())
      return std::nullopt;
    note.strength = static_cast<float>(strength);
    notes.push_back(note);
  }
  return notes;
}

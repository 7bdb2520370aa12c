#include "recognition/NoteSearch.h"

#include <algorithm>
#include <climits>
#include <functional>
#include <cmath>
#include <stdexcept>
#include <utility>
#include <vector>

#include "core/MidiExport.h"
#include "core/GsNoteExtras.h"
#include "core/MidiVelocity.h"
#include "core/TNotes.h"
#include "core/halgdat.h"
#include "core/hnmap.h"
#include "recognition/AnalysisFrame.h"
#include "recognition/RowRuns.h"
#include "recognition/SemitoneFrequency.h"
#include "recognition/VoiceAssignment.h"

namespace {

// Levels are in 500 ln units of the normalised map, whose loudest cell is 0.
constexpr int kCandidateBelowRowMax = -1600;  // Local: a candidate exceeds the row's highest level plus this
constexpr int kPeakBelowRowMax = -1600;       // Peak: a peak exceeds the row's highest level plus this
constexpr int kPeakFloor = -4000;             // and this
constexpr int kForwardDropFromHigh = -2500;   // forward trace ends at or below the note's highest plus this,
constexpr int kForwardDropFromEnergy = -3000; // or at or below the row energy plus this,
constexpr int kForwardNewAttack = 1500;       // or at or above its lowest plus this (a new attack)
constexpr int kBackwardDropFromHigh = -500;   // backward trace ends at or below the note's highest plus this,
constexpr int kBackwardDropFromEnergy = -2000;// or at or below the row energy plus this, or at a marked cell
constexpr int kPeakSortedCount = 15;          // peaks put in order of loudness; the rest keep band order
constexpr int kLocalMinVelocity = 11;         // Local keeps a note above velocity 10
constexpr int kPeakMinVelocity = 10;          // Peak keeps one at velocity 10 or more
constexpr uint8_t kUnvoiced = 255;            // track and channel of a Peak note before its voice is known

int RowMaxLevel(const int16_t* levels) { return *std::max_element(levels, levels + kBandCount); }

// One search over one map. It keeps the notes it made in the order it made them, so that notes starting
// together are walked in order of creation whatever the document's own order of equal starts.
class TSearch {
public:
  TSearch(hfnmap& map, const halgdat& settings) : map_(map), settings_(settings) {}

  // Starts from the notes the map holds (making the recognition's empty notes when it has none).
  void AdoptMapNotes() {
    if (!map_.notes) NewRecognitionNotes(settings_, map_.notes);
    made_.assign(map_.notes->notes.begin(), map_.notes->notes.end());
  }

  void Local();
  void Peak();
  // The notes of the note network's map: each run of rows of a band that holds events is a note.
  void Network();
  void AssignVoices();
  void LimitPolyphony();
  // The document orders notes that start together, and events at the same time, by the addresses of their
  // notes, which the heap hands out in no order of its own. Where the addresses of the notes disagree with
  // the order in which the search made them, the notes' contents are placed anew so that address order is
  // the order of making: the document's order is then the search's, whatever the heap did before.
  void PlaceInOrderOfMaking();

private:
  struct TLocalRecord {
    int start;
    int band;
    int level;
  };

  TNote* Add(int start, int end, int band, int level, uint8_t track, uint8_t channel) {
    TNote* note = map_.AddNote(start, end, static_cast<uint8_t>(band), level,
                               static_cast<int8_t>(settings_.Value(apMusicPatch)), track, channel);
    made_.push_back(note);
    return note;
  }
  // The notes in start order, equal starts in order of creation.
  std::vector<TNote*> InStartOrder() const {
    std::vector<TNote*> order = made_;
    std::stable_sort(order.begin(), order.end(),
                     [](const TNote* a, const TNote* b) { return a->StartTime() < b->StartTime(); });
    return order;
  }
  // The voice of each note of `order` (AssignVoiceNumbers: 0 for a note shorter than minLength).
  static std::vector<int> VoicesOf(const std::vector<TNote*>& order, int minLength) {
    std::vector<TVoiceNote> spans;
    spans.reserve(order.size());
    for (const TNote* note : order) spans.push_back({note->StartTime(), note->EndTime(), note->volume});
    return AssignVoiceNumbers(spans, minLength);
  }
  void EmitEnded(std::vector<TLocalRecord>& ended, int time);

  hfnmap& map_;
  const halgdat& settings_;
  std::vector<TNote*> made_;
};

// Ended records become notes by loudness: the n-th (counting every ended record, kept or not) gets track
// and channel n.
void TSearch::EmitEnded(std::vector<TLocalRecord>& ended, int time) {
  std::stable_sort(ended.begin(), ended.end(),
                   [](const TLocalRecord& a, const TLocalRecord& b) { return a.level > b.level; });
  const int minLength = MinimumNoteLength(settings_);
  int n = 0;
  for (const TLocalRecord& r : ended) {
    ++n;
    if (VelocityOfLevel(r.level) >= kLocalMinVelocity && static_cast<int64_t>(time) - r.start > minLength) {
      Add(r.start, time, r.band, r.level, static_cast<uint8_t>(n), static_cast<uint8_t>(n));
    }
  }
  ended.clear();
}

void TSearch::Local() {
  const size_t voices = static_cast<size_t>(settings_.Value(apLocalVoice));
  const int rows = map_.RowCount();
  hfnmap::TRowReader reader(map_);
  std::vector<TLocalRecord> active, candidates, ended;
  for (int r = 0; r < rows; ++r) {
    const int16_t* level = reader.Levels(r);
    const int time = SampleTime(r * map_.step);
    const int threshold = RowMaxLevel(level) + kCandidateBelowRowMax;
    candidates.clear();
    for (int k = 0; k < kBandCount; ++k) {
      if (level[k] > threshold) candidates.push_back({time, k, level[k]});
    }
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const TLocalRecord& a, const TLocalRecord& b) { return a.level > b.level; });
    if (candidates.size() > voices) candidates.resize(voices);
    for (const TLocalRecord& record : active) {
      auto same = std::find_if(candidates.begin(), candidates.end(),
                               [&](const TLocalRecord& c) { return c.band == record.band; });
      if (same != candidates.end()) {
        same->start = record.start;
        same->level = std::max(same->level, record.level);
      } else {
        ended.push_back(record);
      }
    }
    active.swap(candidates);
    EmitEnded(ended, time);
  }
  EmitEnded(active, SampleTime(rows * map_.step));
}

void TSearch::Peak() {
  const int minLength = MinimumNoteLength(settings_);
  const int rows = map_.RowCount();
  const double step = map_.step;
  // Rows S..E of every note found, by band. The marks alone would not keep two notes off one cell: they
  // are drawn from the note's truncated sample times and can stop a row or two short of its last row E, so
  // a later peak there would start a second note of the same key inside the first. Kept as runs of rows: a
  // few bytes a note rather than a bit per row of every band.
  std::vector<TRowRuns> claimed(kBandCount);
  auto isTaken = [&](int row, int band) { return map_.Mark(row, band) != 0 || claimed[band].Contains(row); };
  std::vector<int> peaks;
  hfnmap::TRowReader reader(map_);
  for (int i = 0; i < rows; ++i) {
    const int16_t* level = reader.Levels(i);
    const int threshold = std::max(RowMaxLevel(level) + kPeakBelowRowMax, kPeakFloor);
    peaks.clear();
    for (int k = 0; k < kBandCount; ++k) {
      const int x = level[k];
      if (x > threshold && (k == 0 || x >= level[k - 1]) && (k == kBandCount - 1 || x >= level[k + 1]))
        peaks.push_back(k);
    }
    // The quietest of the first fifteen first: a louder peak's backward trace then stops at the cells a
    // quieter one has already claimed.
    const auto sorted = peaks.begin() + std::min<int>(static_cast<int>(peaks.size()), kPeakSortedCount);
    std::stable_sort(peaks.begin(), sorted, [&](int a, int b) { return level[a] < level[b]; });
    for (const int band : peaks) {
      if (isTaken(i, band)) continue;
      // The traces walk the band one row at a time, each way from the peak.
      TLevelColumn::TCursor trace(map_.Column(band));
      int high = level[band];
      int low = high;
      int end = i, lowRow = i;
      for (int g = i + 1; g < rows; ++g) {
        const int x = trace.At(g);
        const int energy = static_cast<int>(map_.Energy(g));
        const bool attack = x >= low + kForwardNewAttack;
        if (x <= high + kForwardDropFromHigh || x <= energy + kForwardDropFromEnergy || attack) {
          if (attack) end = lowRow;  // the note ends at its lowest point before the new attack
          break;
        }
        if (x < low) {
          low = x;
          lowRow = g;
        }
        end = g;
        high = std::max(high, x);
      }
      int start = i;
      for (int h = i - 1; h >= 0; --h) {
        const int x = trace.At(h);
        const int energy = static_cast<int>(map_.Energy(h));
        if (x <= high + kBackwardDropFromHigh || x <= energy + kBackwardDropFromEnergy || isTaken(h, band))
          break;
        low = std::min(low, x);
        start = h;
        high = std::max(high, x);
      }
      if (minLength > step * (end - start + 1) || VelocityOfLevel(high) < kPeakMinVelocity) continue;
      // The note ends at the start of its last row, not of the row after it.
      Add(SampleTime(start * step), SampleTime(end * step), band, high, kUnvoiced, kUnvoiced);
      claimed[band].Add(start, end);
    }
  }
}

// A run of a band's events of one level is one note (a note of the network's touches the next of its band
// with another level), from its first row's start to the start of the row after it, with
// the velocity of the network's amplitude (the run's level, 500 ln amplitude): round(127 x amplitude), as
// basic-pitch writes it. The notes of keys no band holds come beside them from the map's extras, and notes
// take their bends from there. Voices are numbered as the Peak search numbers them, and every note is kept.
void TSearch::Network() {
  struct TRun {
    int first, end, band, level;  // band -3 .. 84: MIDI note 24 + band
    TNoteBendPtr bend;
  };
  std::vector<TRun> runs;
  const int rows = map_.RowCount();
  for (int band = 0; band < kBandCount; ++band) {
    TLevelColumn::TCursor cursor(map_.Column(band));
    int first = -1;
    int level = 0;
    for (int row = 0; row <= rows; ++row) {
      const int16_t v = row < rows ? cursor.At(row) : kEmptyLevel;
      if (first >= 0 && v != level) {
        runs.push_back({first, row, band, level, nullptr});
        first = -1;
      }
      if (v > kEmptyLevel && first < 0) {
        first = row;
        level = v;
      }
    }
  }
  // The notes of keys no band holds, and the bends of the notes of the bands (by band and first row).
  if (map_.extras) {
    for (const TGsNoteExtras::TNote& n : map_.extras->notes) {
      if (n.first < 0 || n.end <= n.first) continue;
      runs.push_back({n.first, n.end, n.key >= 128 ? n.key - 256 : n.key, n.level, n.bend});
    }
    std::vector<TGsNoteExtras::TBandBend> bends = map_.extras->bends;
    auto before = [](const TGsNoteExtras::TBandBend& a, const TGsNoteExtras::TBandBend& b) {
      return a.band != b.band ? a.band < b.band : a.first < b.first;
    };
    std::sort(bends.begin(), bends.end(), before);
    for (TRun& r : runs) {
      if (r.band < 0 || r.band >= kBandCount) continue;
      const TGsNoteExtras::TBandBend key{r.first, static_cast<uint8_t>(r.band), nullptr};
      const auto it = std::lower_bound(bends.begin(), bends.end(), key, before);
      if (it != bends.end() && it->band == r.band && it->first == r.first) r.bend = it->bend;
    }
  }
  std::sort(runs.begin(), runs.end(),
            [](const TRun& a, const TRun& b) { return a.first != b.first ? a.first < b.first : a.band < b.band; });
  for (const TRun& r : runs) {
    const double velocity = std::round(127.0 * std::exp(r.level / 500.0));
    if (velocity < 1) continue;  // a band the equalizer silenced
    const int volume = VolumeOfMidiVelocity(static_cast<uint8_t>(std::min(velocity, 127.0)));
    const int32_t start = SampleTime(r.first * map_.step), end = SampleTime(r.end * map_.step);
    if (end <= start) continue;  // a stored step too small (or too large) for the run to have a length
    Add(start, end, r.band, volume, kUnvoiced, kUnvoiced)->bend = r.bend;
  }
  const std::vector<TNote*> order = InStartOrder();
  const std::vector<int> voices = VoicesOf(order, 0);
  // A note that begins where the one before of its band ends keeps that note's voice: in one track the
  // first one's note off comes before the next one's note on, where two tracks would leave a player to
  // end the later note with the earlier one's note off.
  std::vector<std::pair<int32_t, int>> lastOfKey(256, {-1, 0});  // its end and voice
  for (size_t i = 0; i < order.size(); ++i) {
    auto& last = lastOfKey[order[i]->key];
    const int voice = last.first == order[i]->StartTime() ? last.second : std::clamp(voices[i], 1, 255);
    last = {order[i]->EndTime(), voice};
    order[i]->track = static_cast<uint8_t>(voice);
    // Channels 1 to 9 as the Peak search's eighteen voices have them: never the drums' tenth.
    order[i]->channel = static_cast<uint8_t>(std::min((voice + 1) / 2, 9));
    order[i]->flags &= ~(nfProvisional | nfExcluded);
    map_.DrawNote(*order[i]);
  }
}

void TSearch::AssignVoices() {
  const std::vector<TNote*> order = InStartOrder();
  const std::vector<int> voices = VoicesOf(order, MinimumNoteLength(settings_));
  for (size_t i = 0; i < order.size(); ++i) {
    if (voices[i] == 0) continue;  // too short: keeps its track and falls to the polyphony limit
    // A track is one byte: a voice past 255 stays 255, beyond every limit, instead of wrapping to a low
    // track that the limit would keep.
    const int voice = std::min(voices[i], 255);
    order[i]->track = static_cast<uint8_t>(voice);
    order[i]->channel = static_cast<uint8_t>((voice + 1) / 2);
    order[i]->flags |= nfProvisional;
  }
}

void TSearch::LimitPolyphony() {
  int limit;
  switch (settings_.Value(apNoteMethod)) {
    case nmLocal: limit = settings_.Value(apLocalVoice); break;
    case nmPeak: limit = settings_.Value(apPeakVoice); break;
    default: throw std::invalid_argument(kUnknownNoteMethodText);
  }
  TNotes& notes = *map_.notes;
  std::vector<TNote*> dropped;
  for (TNote* note : InStartOrder()) {
    if ((note->flags & nfProvisional) != 0 && note->track <= limit) {
      note->flags &= ~(nfProvisional | nfExcluded);
      map_.DrawNote(*note);
    } else {
      // Its marks stay provisional (1024): the map shows where the search found more than it kept.
      dropped.push_back(note);
    }
  }
  // The kept notes stay in the order they were made.
  std::sort(dropped.begin(), dropped.end(), std::less<TNote*>());
  std::erase_if(made_, [&](TNote* note) {
    return std::binary_search(dropped.begin(), dropped.end(), note, std::less<TNote*>());
  });
  // All at once: one by one, each removal would renumber every later note.
  notes.RemoveNotes(dropped);
  for (TNote* note : dropped) delete note;
}

void TSearch::PlaceInOrderOfMaking() {
  if (std::is_sorted(made_.begin(), made_.end(), std::less<TNote*>())) return;
  struct TContents {
    int32_t start, end;
    uint8_t key;
    int32_t volume;
    int8_t program;
    uint8_t track, channel;
    uint32_t flags, user;
    TNoteBendPtr bend;
  };
  std::vector<TContents> contents;
  contents.reserve(made_.size());
  for (const TNote* n : made_) {
    contents.push_back({n->StartTime(), n->EndTime(), n->key, n->volume, n->program, n->track, n->channel,
                        n->flags.load(std::memory_order_relaxed), n->user, n->bend});
  }
  std::vector<TNote*> objects = made_;
  std::sort(objects.begin(), objects.end(), std::less<TNote*>());
  TNotes& notes = *map_.notes;
  notes.RemoveNotes(made_);
  // In start order, so that every note joins the document's end.
  std::vector<size_t> order(made_.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return contents[a].start < contents[b].start; });
  size_t placed = 0;
  try {
    for (; placed < order.size(); ++placed) {
      const size_t i = order[placed];
      const TContents& c = contents[i];
      notes.InsertNote(objects[i], c.start, c.end, c.key, c.volume, c.program, c.track, c.channel);
      objects[i]->flags.store(c.flags, std::memory_order_relaxed);
      objects[i]->user = c.user;
      objects[i]->bend = c.bend;
    }
  } catch (...) {
    for (size_t rest = placed; rest < order.size(); ++rest) delete objects[order[rest]];
    made_.clear();
    throw;
  }
  made_ = std::move(objects);
}

}  // namespace

int MinimumNoteLength(const halgdat& settings) { return settings.Value(apMinDuration) * 22050 / 1000; }

uint8_t VelocityOfLevel(int level) { return static_cast<uint8_t>(VolumeToVelocity(level)); }

int32_t SampleTime(double t) {
  if (!(t > INT32_MIN)) return INT32_MIN;  // NaN included
  if (!(t < INT32_MAX)) return INT32_MAX;
  return static_cast<int32_t>(t);
}

void SearchNotes(hfnmap& map, const halgdat& settings) {
  const int method = settings.Value(apNoteMethod);
  map.notes = nullptr;
  NewRecognitionNotes(settings, map.notes);
  if (map.method == pmNetwork) {
    // The network decided the notes: neither the note search nor its polyphony limit has a say.
    TSearch search(map, settings);
    search.AdoptMapNotes();
    search.Network();
    search.PlaceInOrderOfMaking();
    if (settings.Value(apSingleTrack) != 0) ForceSingleTrack(map);
    return;
  }
  map.Normalize();
  TSearch search(map, settings);
  search.AdoptMapNotes();
  switch (method) {
    case nmLocal: search.Local(); break;
    case nmPeak:
      search.Peak();
      search.AssignVoices();
      break;
    default: throw std::invalid_argument(kUnknownNoteMethodText);
  }
  search.LimitPolyphony();
  search.PlaceInOrderOfMaking();
  if (settings.Value(apSingleTrack) != 0) ForceSingleTrack(map);
}

void SearchNotesLocal(hfnmap& map, const halgdat& settings) {
  TSearch search(map, settings);
  search.AdoptMapNotes();
  search.Local();
}

void SearchNotesPeak(hfnmap& map, const halgdat& settings) {
  TSearch search(map, settings);
  search.AdoptMapNotes();
  search.Peak();
  search.AssignVoices();
}

void AssignVoices(hfnmap& map, const halgdat& settings) {
  TSearch search(map, settings);
  search.AdoptMapNotes();
  search.AssignVoices();
}

void LimitPolyphony(hfnmap& map, const halgdat& settings) {
  TSearch search(map, settings);
  search.AdoptMapNotes();
  search.LimitPolyphony();
}

void ForceSingleTrack(hfnmap& map) {
  if (!map.notes) return;
  for (TNote* note : map.notes->notes) {
    note->track = 1;
    note->channel = 1;
  }
}

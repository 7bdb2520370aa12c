#include "recognition/network/NetworkBends.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>

namespace {

constexpr float kNoteFloor = 0.15f;     // frames of a key quieter than this get no pitch
constexpr float kContourFloor = 0.05f;  // nor frames whose contour near the key is weaker
constexpr int kReachBins = 6;           // two semitones each way
constexpr double kWeightBins = 4.0;     // the spread of the weight that favours bins near the key
// A bend is heard when it reaches this depth over this many frames (70 ms), away from the first and last
// 70 ms.
constexpr double kAudibleCents = 20;
constexpr int kAudibleFrames = 6;
constexpr size_t kEdgeFrames = 6;
constexpr double kCentsPerBin = 100.0 / 3;
constexpr size_t kMedianReach = 2;      // the median takes the frames this far each way
// A frame this far from that median is a wild one and takes the median's value; nearer frames keep their
// own (the median of 5 frames shaved 10 to 15 cents off each crest of a sung 6 Hz vibrato).
constexpr double kWildCents = 20;
// Two notes' pitches that agree within this are one sound.
constexpr double kSameSoundCents = 35;
// Notes of one sound may lie this many frames apart (0.46 s: while a glide passes between keys neither is
// loud, and a note ends where its key's output falls).
constexpr int kGlideGapFrames = 40;
// Where two notes of one sound meet, their pitch moves at most this much from a frame to the next (a
// vibrato of a semitone at 6 Hz moves some 20 cents a frame; a step from key to key takes a frame or two),
// over a course of this many frames each way, with no more frames without a pitch in a row than this.
constexpr double kGlideCentsPerFrame = 35;
constexpr int kMeetingFrames = 6;
constexpr int kMissingFrames = 3;
// Frames a sound may stay near the first note's key after that note has ended and still glide on to the
// next (0.19 s: a glide of two semitones a second that sets off as its first note ends stays 11; a note
// that fades on its key before the next is struck, 22 and more).
constexpr int kStayingFrames = 16;
// The written bend's range (the files set 2 semitones), and the frames after the attack whose pitch gives
// a joined note its key.
constexpr double kBendRangeCents = 200;
constexpr int kAttackFrames = 2;
constexpr int kStartFrames = 13;

}  // namespace

double TNetworkBendTracker::DeviationOf(const float* contour, int key) {
  const int centre = 3 * key + 1;
  const int low = std::max(0, centre - kReachBins), high = std::min(kNetworkContourBins - 1, centre + kReachBins);
  int best = -1;
  double bestWeighed = 0;
  for (int b = low; b <= high; ++b) {
    const double d = (b - centre) / kWeightBins;
    const double weighed = contour[b] * std::exp(-0.5 * d * d);
    if (weighed > bestWeighed) {
      bestWeighed = weighed;
      best = b;
    }
  }
  if (best < 0 || contour[best] < kContourFloor) return std::numeric_limits<double>::quiet_NaN();
  // Between bins: the centroid of the five bins around the strongest (the parabola through three, on the
  // values or their logarithms, reads a third of a semitone in steps).
  // At the ends of the contour the window narrows to stay even on both sides.
  const int reach = std::min({2, best, kNetworkContourBins - 1 - best});
  double weight = 0, moment = 0;
  for (int d = -reach; d <= reach; ++d) {
    const int b = best + d;
    weight += contour[b];
    moment += contour[b] * d;
  }
  const double shift = weight > 0 ? moment / weight : 0;
  return (best + shift - centre) * kCentsPerBin;
}

void TNetworkBendTracker::Push(int first, int count, const float* note, const float* contour) {
  for (int f = 0; f < count; ++f) {
    const float* n = note + static_cast<size_t>(f) * kNetworkKeys;
    const float* c = contour + static_cast<size_t>(f) * kNetworkContourBins;
    for (int key = 0; key < kNetworkKeys; ++key) {
      if (n[key] < kNoteFloor) continue;
      const double cents = DeviationOf(c, key);
      if (!std::isnan(cents)) keys_[key].push_back({first + f, static_cast<float>(cents)});
    }
  }
}

std::vector<double> TNetworkBendTracker::Deviations(int start, int frames, int key) const {
  std::vector<double> raw(static_cast<size_t>(std::max(frames, 0)), std::numeric_limits<double>::quiet_NaN());
  if (frames <= 0 || key < 0 || key >= kNetworkKeys) return raw;
  const std::vector<TCell>& cells = keys_[key];
  auto it = std::lower_bound(cells.begin(), cells.end(), start, [](const TCell& c, int f) { return c.frame < f; });
  for (; it != cells.end() && it->frame < start + frames; ++it) raw[static_cast<size_t>(it->frame - start)] = it->cents;
  return raw;
}

void TNetworkBendTracker::Forget(int frame) {
  for (std::vector<TCell>& cells : keys_) {
    auto end = std::lower_bound(cells.begin(), cells.end(), frame, [](const TCell& c, int f) { return c.frame < f; });
    cells.erase(cells.begin(), end);
  }
}

namespace {

// The deviations of a note's frames [from, to) with those that lie nearer a note of `others` sounding then
// (any key within two semitones) left out.
std::vector<double> OwnDeviations(const TNetworkBendTracker& pitches, int key, int from, int to,
                                  const std::vector<TNetworkNote>& others) {
  std::vector<double> deviation = pitches.Deviations(from, to - from, key);
  for (const TNetworkNote& o : others) {
    const int apart = o.key - key;
    if (apart == 0 || std::abs(apart) > 2 || o.start >= to || o.start + o.frames <= from) continue;
    for (int f = std::max(from, o.start); f < std::min(to, o.start + o.frames); ++f) {
      double& d = deviation[static_cast<size_t>(f - from)];
      if (std::abs(d - 100.0 * apart) < std::abs(d)) d = std::numeric_limits<double>::quiet_NaN();
    }
  }
  return deviation;
}

// Gaps filled with the straight line between the frames beside them (the nearest frame at either end), wild
// frames replaced by the median of the 5 frames about them, then a mean of 3 against the steps between bins.
// Empty when no frame holds a pitch.
std::vector<double> Smoothed(std::vector<double> raw) {
  const size_t n = raw.size();
  if (std::all_of(raw.begin(), raw.end(), [](double c) { return std::isnan(c); })) return {};
  size_t previous = n;
  for (size_t i = 0; i < n; ++i) {
    if (std::isnan(raw[i])) continue;
    if (previous == n) {
      for (size_t j = 0; j < i; ++j) raw[j] = raw[i];
    } else {
      for (size_t j = previous + 1; j < i; ++j)
        raw[j] = raw[previous] + (raw[i] - raw[previous]) * static_cast<double>(j - previous) / static_cast<double>(i - previous);
    }
    previous = i;
  }
  for (size_t j = previous + 1; j < n; ++j) raw[j] = raw[previous];
  std::vector<double> median(n), smooth(n);
  for (size_t i = 0; i < n; ++i) {
    double window[5];
    int m = 0;
    for (size_t j = i >= kMedianReach ? i - kMedianReach : 0; j <= std::min(n - 1, i + kMedianReach); ++j) window[m++] = raw[j];
    std::nth_element(window, window + m / 2, window + m);
    median[i] = std::abs(raw[i] - window[m / 2]) > kWildCents ? window[m / 2] : raw[i];
  }
  for (size_t i = 0; i < n; ++i) {
    double sum = 0;
    int m = 0;
    for (size_t j = i >= 1 ? i - 1 : 0; j <= std::min(n - 1, i + 1); ++j, ++m) sum += median[j];
    smooth[i] = sum / m;
  }
  return smooth;
}

int16_t Cents(double c) { return static_cast<int16_t>(std::lround(std::clamp(c, -32000.0, 32000.0))); }

// A note's deviations over [from, to): its own up to ownEnd (all, when ownEnd < 0), then its sound's course.
std::vector<double> NoteDeviations(const TNetworkBendTracker& pitches, int key, int from, int to,
                                   const std::vector<TNetworkNote>& others, int ownEnd, double near) {
  if (ownEnd < 0 || to <= ownEnd) return OwnDeviations(pitches, key, from, to, others);
  std::vector<double> d;
  if (from < ownEnd) d = OwnDeviations(pitches, key, from, ownEnd, others);
  const std::vector<double> course = SoundCourse(pitches, key, ownEnd, to, near);
  d.insert(d.end(), course.begin() + std::max(0, from - ownEnd), course.end());
  return d;
}

}  // namespace

std::vector<double> SoundCourse(const TNetworkBendTracker& pitches, int key, int from, int to, double near) {
  std::vector<double> course(static_cast<size_t>(std::max(0, to - from)), std::numeric_limits<double>::quiet_NaN());
  if (to <= from) return course;
  std::vector<std::vector<double>> readings;
  for (int k = key - 2; k <= key + 2; ++k) readings.push_back(pitches.Deviations(from, to - from, k));
  double last = near;
  int lastAt = from - 1;
  for (int f = from; f < to; ++f) {
    const size_t i = static_cast<size_t>(f - from);
    double best = std::numeric_limits<double>::quiet_NaN();
    for (int k = 0; k < 5; ++k) {
      const double c = readings[static_cast<size_t>(k)][i] + 100.0 * (k - 2);
      if (!std::isnan(c) && (std::isnan(best) || std::abs(c - last) < std::abs(best - last))) best = c;
    }
    if (std::isnan(best) || std::abs(best - last) > kGlideCentsPerFrame * (f - lastAt)) continue;
    course[i] = last = best;
    lastAt = f;
  }
  return course;
}

double LastPitch(const TNetworkBendTracker& pitches, int key, int start, int end) {
  const int from = std::max(start, end - 16);
  const std::vector<double> own = pitches.Deviations(from, end - from, key);
  for (auto it = own.rbegin(); it != own.rend(); ++it)
    if (!std::isnan(*it)) return *it;
  return std::numeric_limits<double>::quiet_NaN();
}

std::vector<int16_t> BendOfGlide(const TNetworkBendTracker& pitches, const TNetworkNote& note, int ownEnd,
                                 const std::vector<TNetworkNote>& others) {
  double near = LastPitch(pitches, note.key, note.start, ownEnd);
  if (std::isnan(near)) near = 0;
  return SmoothedBend(NoteDeviations(pitches, note.key, note.start, note.start + note.frames, others, ownEnd, near));
}

std::vector<int16_t> BendOfSoleNote(const TNetworkBendTracker& pitches, const TNetworkNote& note,
                                    const std::vector<TNetworkNote>& others) {
  return SmoothedBend(OwnDeviations(pitches, note.key, note.start, note.start + note.frames, others));
}

std::vector<int16_t> TNetworkBendTracker::BendOf(int start, int frames, int key) const {
  return SmoothedBend(Deviations(start, frames, key));
}

std::vector<int16_t> SmoothedBend(std::vector<double> raw) {
  const std::vector<double> smooth = Smoothed(std::move(raw));
  const size_t n = smooth.size();
  if (n == 0) return {};
  int audible = 0;
  for (size_t i = 0; i < n; ++i) {
    // The attack and the release waver on any instrument: a steady note is told by the frames between.
    const bool edge = n > 2 * kEdgeFrames + 2 && (i < kEdgeFrames || i >= n - kEdgeFrames);
    if (!edge && std::abs(smooth[i]) >= kAudibleCents) ++audible;
  }
  // A short note (of a slide) is heard bending over a third of its frames.
  if (audible < std::min<int>(kAudibleFrames, std::max<int>(1, static_cast<int>(n) / 3))) return {};
  std::vector<int16_t> cents;
  cents.reserve(n);
  for (double c : smooth) cents.push_back(Cents(c));
  return cents;
}

TSoundingBend::TSoundingBend(int key, int start) : key_(key), start_(start), next_(start) {}

void TSoundingBend::Advance(const TNetworkBendTracker& pitches, const std::vector<TNetworkNote>& others, int known,
                            int end, std::vector<std::pair<int, int16_t>>& points) {
  // A sounding note's value at a frame waits for the frames its smoothing reads after it; an ended note's
  // last frames read only its own, as the whole note's bend does.
  const int to = end >= 0 ? end : known - kSettleFrames;
  if (to <= next_) return;
  const int from = std::max(start_, next_ - kLookBackFrames);
  const int until = end >= 0 ? end : known;
  const std::vector<double> smooth = Smoothed(NoteDeviations(pitches, key_, from, until, others, ownEnd_, near_));
  for (int f = next_; f < to; ++f) {
    const double c = smooth.empty() ? 0.0 : smooth[static_cast<size_t>(f - from)];
    if (!heard_) {
      // Heard as the whole note's bend is, away from its attack, with no wait for its release.
      if (f - start_ >= static_cast<int>(kEdgeFrames) && std::abs(c) >= kAudibleCents && ++audible_ >= kAudibleFrames) {
        heard_ = true;
        points.insert(points.end(), held_.begin(), held_.end());
        held_.clear();
        held_.shrink_to_fit();
      } else {
        held_.push_back({f, Cents(c)});
        continue;
      }
    }
    points.push_back({f, Cents(c)});
  }
  next_ = to;
}

namespace {

double Median(std::vector<double> v) {
  if (v.empty()) return std::numeric_limits<double>::quiet_NaN();
  std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
  return v[v.size() / 2];
}

int Find(std::vector<size_t>& parent, size_t i) {
  while (parent[i] != i) i = parent[i] = parent[parent[i]];
  return static_cast<int>(i);
}

// A sound's pitch over frames [start, end), in cents from MIDI note 0 (NaN: none), and the key it is written on.
struct TCourse {
  int start = 0, end = 0;
  std::vector<double> pitch;
};

// The key that holds the course within the bend range: the one the sound starts on, else the middle of its
// course; -1 when neither does.
int KeyOf(const TCourse& c) {
  std::vector<double> opening, all;
  for (size_t i = 0; i < c.pitch.size(); ++i) {
    if (std::isnan(c.pitch[i])) continue;
    all.push_back(c.pitch[i]);
    if (i >= static_cast<size_t>(kAttackFrames) && opening.size() < static_cast<size_t>(kStartFrames)) opening.push_back(c.pitch[i]);
  }
  if (all.empty()) return -1;
  if (opening.empty()) opening = all;
  const auto [low, high] = std::minmax_element(all.begin(), all.end());
  for (const double centre : {Median(opening), Median(all)}) {
    const int key = static_cast<int>(std::lround(centre / 100));
    if (*low >= 100.0 * key - kBendRangeCents - 5 && *high <= 100.0 * key + kBendRangeCents + 5) return key;
  }
  return -1;
}

// Whether notes a and b (b starting no earlier) are one sound gliding or swinging between their keys: from a
// few frames before a ends or b begins, whichever comes first, to a few after both are under way, each
// key's pitch is the same where both have one, and the pitch moves smoothly with few frames missing.
bool OneSound(const TNetworkBendTracker& pitches, const TNetworkNote& a, const TNetworkNote& b) {
  const int from = std::max(a.start, std::min(a.start + a.frames, b.start) - kMeetingFrames);
  const int to = std::min(b.start + b.frames, std::max(a.start + a.frames, b.start) + kMeetingFrames);
  if (to - from < 2) return false;
  const std::vector<double> ofA = pitches.Deviations(from, to - from, a.key);
  const std::vector<double> ofB = pitches.Deviations(from, to - from, b.key);
  double last = std::numeric_limits<double>::quiet_NaN();
  int lastAt = 0, readings = 0;
  for (int f = from; f < to; ++f) {
    const double pa = ofA[static_cast<size_t>(f - from)] + 100.0 * a.key;
    const double pb = ofB[static_cast<size_t>(f - from)] + 100.0 * b.key;
    double p = std::isnan(pa) ? pb : std::isnan(pb) ? pa : 0.5 * (pa + pb);
    if (!std::isnan(pa) && !std::isnan(pb) && std::abs(pa - pb) > kSameSoundCents) return false;
    if (std::isnan(p)) {
      if (f - lastAt > kMissingFrames && readings > 0) return false;
      continue;
    }
    if (readings > 0 && std::abs(p - last) > kGlideCentsPerFrame * (f - lastAt)) return false;
    if (readings == 0 && f - from > kMissingFrames) return false;
    last = p;
    lastAt = f;
    ++readings;
  }
  if (readings < 2 || to - 1 - lastAt > kMissingFrames) return false;
  // Between notes that do not touch, a glide moves off the first note's key soon after its note ends (the
  // key's output falls as the pitch moves away); a pitch that stays near that key long after is the note's
  // sound fading there, and what follows is another note struck (a chord's F#3 that ended 0.34 s before
  // its G3).
  int stayed = 0;
  for (int f = a.start + a.frames; f < b.start && f < to; ++f) {
    const double d = ofA[static_cast<size_t>(f - from)];
    if (std::isnan(d)) continue;
    if (std::abs(d) > kSameSoundCents) break;
    if (++stayed > kStayingFrames) return false;
  }
  return true;
}

}  // namespace

std::vector<TNetworkBentNote> BendNetworkNotes(const std::vector<TNetworkNote>& notes, const TNetworkBendTracker& pitches) {
  const size_t count = notes.size();
  // Each note's pitch in cents from MIDI note 0.
  std::vector<std::vector<double>> pitch(count);
  for (size_t i = 0; i < count; ++i) {
    pitch[i] = pitches.Deviations(notes[i].start, notes[i].frames, notes[i].key);
    for (double& c : pitch[i]) c += 100.0 * (kNetworkLowestMidiNote + notes[i].key);
  }
  const auto at = [&](size_t i, int frame) {
    const int k = frame - notes[i].start;
    return k >= 0 && k < notes[i].frames ? pitch[i][static_cast<size_t>(k)] : std::numeric_limits<double>::quiet_NaN();
  };
  std::vector<size_t> byStart(count);
  for (size_t i = 0; i < count; ++i) byStart[i] = i;
  std::sort(byStart.begin(), byStart.end(), [&](size_t a, size_t b) { return notes[a].start < notes[b].start; });

  // Notes of neighbouring keys that read the same pitch where they overlap, or where one ends and the
  // other begins, are one sound.
  std::vector<size_t> parent(count);
  for (size_t i = 0; i < count; ++i) parent[i] = i;
  std::vector<std::vector<size_t>> ofKey(kNetworkKeys);
  std::vector<int> longest(kNetworkKeys, 0);
  for (size_t i : byStart) {
    ofKey[static_cast<size_t>(notes[i].key)].push_back(i);
    longest[static_cast<size_t>(notes[i].key)] = std::max(longest[static_cast<size_t>(notes[i].key)], notes[i].frames);
  }
  for (size_t b = 0; b < count; ++b) {
    const TNetworkNote& nb = notes[b];
    for (const int key : {nb.key - 2, nb.key - 1, nb.key + 1, nb.key + 2}) {
      if (key < 0 || key >= kNetworkKeys) continue;
      const std::vector<size_t>& list = ofKey[static_cast<size_t>(key)];
      // The notes of that key starting before this one (or with it, counted once), latest first.
      auto end = std::upper_bound(list.begin(), list.end(), nb.start,
                                  [&](int start, size_t i) { return start < notes[i].start; });
      for (auto it = end; it != list.begin();) {
        const size_t a = *--it;
        const TNetworkNote& na = notes[a];
        if (na.start + longest[static_cast<size_t>(key)] + kGlideGapFrames < nb.start) break;
        if ((na.start == nb.start && a > b) || na.start + na.frames + kGlideGapFrames < nb.start) continue;
        if (!OneSound(pitches, na, nb)) continue;
        parent[static_cast<size_t>(Find(parent, a))] = static_cast<size_t>(Find(parent, b));
      }
    }
  }
  std::vector<std::vector<size_t>> members(count);
  for (size_t i : byStart) members[static_cast<size_t>(Find(parent, i))].push_back(i);

  const auto sounding = [&](int key, int from, int to, const std::vector<size_t>& except) {
    std::vector<size_t> found;
    if (key < 0 || key >= kNetworkKeys) return found;
    for (size_t i : ofKey[static_cast<size_t>(key)])
      if (notes[i].start < to && notes[i].start + notes[i].frames > from &&
          std::find(except.begin(), except.end(), i) == except.end())
        found.push_back(i);
    return found;
  };

  std::vector<TNetworkBentNote> written(count);
  std::vector<bool> made(count, false);
  // A group of notes of one sound as one note; `sound` is the whole sound (the group itself, or the sound the
  // group is a note of when the sound strays beyond the bend range and its notes are written apart).
  const auto write = [&](const std::vector<size_t>& group, const std::vector<size_t>& sound) -> bool {
    TCourse c;
    c.start = notes[group.front()].start;
    c.end = c.start;
    double weighed = 0;
    for (size_t i : group) {
      c.start = std::min(c.start, notes[i].start);
      c.end = std::max(c.end, notes[i].start + notes[i].frames);
    }
    c.pitch.assign(static_cast<size_t>(c.end - c.start), std::numeric_limits<double>::quiet_NaN());
    for (int f = c.start; f < c.end; ++f) {
      double loudest = -1;
      for (size_t i : group) {
        const double p = at(i, f);
        if (!std::isnan(p) && notes[i].amplitude > loudest) {
          loudest = notes[i].amplitude;
          c.pitch[static_cast<size_t>(f - c.start)] = p;
        }
      }
    }
    int memberFrames = 0;
    for (size_t i : group) {
      weighed += notes[i].amplitude * notes[i].frames;
      memberFrames += notes[i].frames;
    }
    const TNetworkNote& first = notes[group.front()];
    int key = KeyOf(c);
    if (key < 0) {
      if (group.size() > 1) return false;
      key = kNetworkLowestMidiNote + first.key;
    }
    // A note moves to the key it sounds on unless another note holds that key then (its pitch is that
    // note's, and the note keeps its own key without a bend).
    bool pulled = false;
    if (group.size() == 1 && key != kNetworkLowestMidiNote + first.key) {
      pulled = !sounding(key - kNetworkLowestMidiNote, c.start, c.end, sound).empty();
      if (pulled || key - kNetworkLowestMidiNote < 0 || key - kNetworkLowestMidiNote >= kNetworkKeys)
        key = kNetworkLowestMidiNote + first.key;
    }
    TNetworkBentNote out;
    out.note = {c.start, c.end - c.start, key - kNetworkLowestMidiNote, weighed / memberFrames};
    if (!pulled) {
      // Frames whose pitch lies nearer another note sounding then than this one's key read that note.
      std::vector<double> deviation(c.pitch.size());
      for (size_t k = 0; k < c.pitch.size(); ++k) deviation[k] = c.pitch[k] - 100.0 * key;
      for (int other = key - 2; other <= key + 2; ++other) {
        if (other == key) continue;
        for (size_t i : sounding(other - kNetworkLowestMidiNote, c.start, c.end, sound)) {
          for (int f = std::max(c.start, notes[i].start); f < std::min(c.end, notes[i].start + notes[i].frames); ++f) {
            double& d = deviation[static_cast<size_t>(f - c.start)];
            if (std::abs(d - 100.0 * (other - key)) < std::abs(d)) d = std::numeric_limits<double>::quiet_NaN();
          }
        }
      }
      out.cents = SmoothedBend(std::move(deviation));
    }
    written[group.front()] = std::move(out);
    made[group.front()] = true;
    return true;
  };
  for (size_t root = 0; root < count; ++root) {
    std::vector<size_t>& group = members[root];
    if (group.empty()) continue;
    std::sort(group.begin(), group.end());
    if (!write(group, group))
      for (size_t i : group) write({i}, group);
  }
  std::vector<TNetworkBentNote> out;
  out.reserve(count);
  for (size_t i = 0; i < count; ++i)
    if (made[i]) out.push_back(std::move(written[i]));
  return out;
}

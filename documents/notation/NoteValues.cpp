#include "documents/notation/NoteValues.h"

#include <algorithm>

namespace notation {

namespace {

constexpr int kSpan = kDivisionsPerQuarter;  // a quarter: the span of one group of triplets

// Plain and dotted values, longest first.
constexpr NoteValue kStraightValues[] = {
    {288, "whole", 1, false}, {192, "whole", 0, false}, {144, "half", 1, false},  {96, "half", 0, false},
    {72, "quarter", 1, false}, {48, "quarter", 0, false}, {36, "eighth", 1, false}, {24, "eighth", 0, false},
    {18, "16th", 1, false},    {12, "16th", 0, false},    {9, "32nd", 1, false},    {6, "32nd", 0, false},
    {3, "64th", 0, false},
};
// Triplet values: a triplet quarter lasts two thirds of a quarter.
constexpr NoteValue kTripletValues[] = {
    {32, "quarter", 0, true}, {16, "eighth", 0, true}, {8, "16th", 0, true}, {4, "32nd", 0, true}};

// The plain value a dotted value extends.
int Undotted(const NoteValue& v) { return v.dots ? v.duration * 2 / 3 : v.duration; }

bool MayStart(const NoteValue& v, int position, const BarRhythm& r) {
  const int end = position + v.duration;
  // A bar of an even number of beats (4/4, 12/8) shows its middle; only a value from the downbeat hides it.
  const int beats = r.barLength / r.beat;
  const int middle = beats >= 4 && beats % 2 == 0 ? r.barLength / 2 : -1;
  const bool hidesMiddle = middle > 0 && position < middle && end > middle && position != 0;
  if (v.duration % r.beat == 0) return position % r.beat == 0 && !hidesMiddle;
  if (v.duration < r.beat) return position % Undotted(v) == 0;
  // Longer than a beat but no whole number of beats: a dotted beat of a simple meter (a dotted quarter
  // in 4/4), from a beat.
  return !r.compound && v.dots == 1 && Undotted(v) == r.beat && position % r.beat == 0 && !hidesMiddle;
}

}  // namespace

void BarRhythm::FindTripletSpans(const std::vector<int>& boundaries) {
  const int spans = std::max(0, (barLength - first) / kSpan + 1);
  tripletSpans.assign(spans, false);
  for (int b : boundaries) {
    const int span = SpanAt(b);
    if (span < 0) continue;
    const int start = first + span * kSpan;
    if ((b - start) % 3 != 0 && start + kSpan <= last && start >= first) tripletSpans[span] = true;
  }
}

int BarRhythm::SpanAt(int position) const {
  if (position < first) return -1;
  const int span = (position - first) / kSpan;
  return span < static_cast<int>(tripletSpans.size()) ? span : -1;
}

bool BarRhythm::InTriplet(int position) const {
  const int span = SpanAt(position);
  return span >= 0 && tripletSpans[span];
}

namespace {

const NoteValue* StraightValueOf(int duration) {
  for (const NoteValue& v : kStraightValues)
    if (v.duration == duration) return &v;
  return nullptr;
}

// [from, to) within one span of the beat's hierarchy [start, start + length) (a beat, its halves, their
// halves...): one value where it starts or ends with the span, or where a plain value sits on its own
// half-steps (the eighth of sixteenth-eighth-sixteenth); else the span is split in two (in three where a
// dotted beat divides into its three units) and each part taken alone.
void SplitWithinBeat(int from, int to, int start, int length, std::vector<ValuePiece>& pieces) {
  const NoteValue* whole = StraightValueOf(to - from);
  if (whole) {
    const bool plainOnItsSteps = whole->dots == 0 && whole->duration * 2 <= length &&
                                 (from - start) % (whole->duration / 2 > 0 ? whole->duration / 2 : 1) == 0;
    if (from == start || to == start + length || plainOnItsSteps) {
      pieces.push_back({from, *whole});
      return;
    }
  }
  const int parts = length % 3 == 0 && StraightValueOf(length / 3) && StraightValueOf(length / 3)->dots == 0 &&
                            !(length % 2 == 0 && StraightValueOf(length / 2) && StraightValueOf(length / 2)->dots == 0)
                        ? 3
                        : 2;
  const int part = length / parts;
  if (part < 3 || part * parts != length) {
    // A length no value makes: one piece of it, typed as the shortest value.
    pieces.push_back({from, {to - from, kStraightValues[12].type, 0, false}});
    return;
  }
  for (int p = 0; p < parts; ++p) {
    const int a = std::max(from, start + p * part), b = std::min(to, start + (p + 1) * part);
    if (a < b) SplitWithinBeat(a, b, start + p * part, part, pieces);
  }
}

}  // namespace

std::vector<ValuePiece> SplitIntoValues(int from, int to, const BarRhythm& r) {
  std::vector<ValuePiece> pieces;
  int position = from;
  while (position < to) {
    int limit = to;
    const int span = r.SpanAt(position);
    if (r.InTriplet(position)) {
      limit = std::min(limit, r.first + (span + 1) * kSpan);  // a group of triplets ends with its span
      const int room = limit - position;
      const NoteValue* chosen = nullptr;
      for (const NoteValue& v : kTripletValues)
        // A triplet quarter may follow a triplet eighth; the other values start on their own steps.
        if (v.duration <= room && (position - r.first) % (v.duration == 32 ? 16 : v.duration) == 0) {
          chosen = &v;
          break;
        }
      if (!chosen)
        for (const NoteValue& v : kTripletValues)
          if (v.duration <= room) {
            chosen = &v;
            break;
          }
      if (!chosen) {
        pieces.push_back({position, {room, kTripletValues[3].type, 0, true}});
        position = limit;
        continue;
      }
      pieces.push_back({position, *chosen});
      position += chosen->duration;
      continue;
    }
    // A straight stretch stops where a triplet span begins.
    for (int s = (position - r.first) / kSpan + 1; s < static_cast<int>(r.tripletSpans.size()); ++s) {
      if (r.tripletSpans[s]) {
        limit = std::min(limit, r.first + s * kSpan);
        break;
      }
    }
    if (position % r.beat == 0) {
      // From a beat: the longest value of whole beats that may start here.
      const NoteValue* chosen = nullptr;
      for (const NoteValue& v : kStraightValues)
        if (v.duration <= limit - position && v.duration >= r.beat && MayStart(v, position, r)) {
          chosen = &v;
          break;
        }
      if (chosen) {
        pieces.push_back({position, *chosen});
        position += chosen->duration;
        continue;
      }
    }
    // Within one beat.
    const int beatStart = position / r.beat * r.beat;
    const int end = std::min(limit, beatStart + r.beat);
    SplitWithinBeat(position, end, beatStart, r.beat, pieces);
    position = end;
  }
  return pieces;
}

}  // namespace notation

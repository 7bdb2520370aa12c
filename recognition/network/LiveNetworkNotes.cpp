#include "recognition/network/LiveNetworkNotes.h"

#include <algorithm>
#include <stdexcept>

namespace {

// The note making runs again once this many frames have come (46 ms).
constexpr int kPassFrames = 4;
// A note whose last frame lies this far behind the newest can no longer go on: the note making lets a note
// run through ten frames below the frame threshold.
constexpr int kEndedFrames = 12;
// A note found again at most this many frames before or kLaterFrames after where it was decided is the same
// note: its onset peak has moved as more frames came. (Further moves are taken as a new note: joining them
// kept the early start, which was then the wrong one.)
constexpr int kSameNoteFrames = 2;
constexpr int kLaterFrames = 2;

}  // namespace

TLiveNetworkNotes::TLiveNetworkNotes(const TNetworkNoteSettings& settings, int decideFrames, int contextFrames)
    : settings_(settings), decideFrames_(decideFrames), contextFrames_(contextFrames) {
  if (decideFrames_ <= settings.minNoteFrames || contextFrames_ < 4 * decideFrames_)
    throw std::invalid_argument("live notes: too few frames to decide on");
}

void TLiveNetworkNotes::Push(int first, int count, const float* note, const float* onset, std::vector<TEvent>& events) {
  if (count <= 0) return;
  if (first != frames_) throw std::invalid_argument("live notes: frames out of order");
  note_.insert(note_.end(), note, note + size_t(count) * kNetworkNoteKeys);
  onset_.insert(onset_.end(), onset, onset + size_t(count) * kNetworkNoteKeys);
  frames_ += count;
  if (frames_ - lastPass_ >= kPassFrames) Pass(frames_ - decideFrames_, false, events);
  // Keep the context and a little more, dropping in large steps.
  const int keep = frames_ - contextFrames_;
  if (keep - historyFirst_ > contextFrames_) {
    const size_t drop = size_t(keep - historyFirst_) * kNetworkNoteKeys;
    note_.erase(note_.begin(), note_.begin() + drop);
    onset_.erase(onset_.begin(), onset_.begin() + drop);
    historyFirst_ = keep;
  }
}

void TLiveNetworkNotes::Finish(std::vector<TEvent>& events) {
  if (frames_ > 0) Pass(frames_, true, events);
  for (int key = 0; key < kNetworkNoteKeys; ++key) {
    TActive& a = active_[key];
    if (!a.on) continue;
    events.push_back({false, key, a.end, 0});
    a.on = false;
  }
}

void TLiveNetworkNotes::Pass(int limit, bool final, std::vector<TEvent>& events) {
  lastPass_ = frames_;
  const int from = std::max(historyFirst_, frames_ - contextFrames_);
  const int count = frames_ - from;
  if (count <= 0) return;
  const size_t offset = size_t(from - historyFirst_) * kNetworkNoteKeys;
  // The note making of a whole signal over the context.
  TNetworkNoteMaker maker(count, settings_);
  maker.Push(0, count, note_.data() + offset, onset_.data() + offset);
  std::vector<TNetworkNote> notes = maker.Finish();
  std::sort(notes.begin(), notes.end(), [](const TNetworkNote& a, const TNetworkNote& b) {
    return a.start != b.start ? a.start < b.start : a.key < b.key;
  });

  found_ = notes;
  for (TNetworkNote& n : found_) n.start += from;
  for (TActive& a : active_) a.seen = false;
  for (const TNetworkNote& n : notes) {
    const int start = from + n.start, end = start + n.frames;
    TActive& a = active_[n.key];
    if (start < decidedTo_) {
      // A note decided before: where it ends now.
      const bool same = a.on && (std::abs(a.start - start) <= kSameNoteFrames || (a.start < from && start <= from + 1));
      if (same && !a.seen) {
        a.end = std::max(end, a.start + 1);
        a.seen = true;
      }
      continue;
    }
    if (start >= limit) continue;
    if (a.on && start >= a.start - kSameNoteFrames && start <= a.start + kLaterFrames) {
      a.end = std::max(a.end, end);
      a.seen = true;
      continue;
    }
    if (a.on) {
      events.push_back({false, n.key, std::min(std::max(a.end, a.start + 1), start), 0});
      a.on = false;
    }
    events.push_back({true, n.key, start, n.amplitude});
    a = {true, start, end, true};
    decided_.push_back({n.key, start});
  }
  decidedTo_ = std::max(decidedTo_, limit);
  std::erase_if(decided_, [&](const std::pair<int, int>& d) { return d.second < from - kEndedFrames; });

  for (int key = 0; key < kNetworkNoteKeys; ++key) {
    TActive& a = active_[key];
    if (!a.on) continue;
    if (!a.seen || a.end <= frames_ - kEndedFrames || final) {
      if (final && a.seen) continue;  // Finish ends it
      events.push_back({false, key, a.end, 0});
      a.on = false;
    }
  }
}

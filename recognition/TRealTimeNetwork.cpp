#include "recognition/TRealTimeNetwork.h"

#include <algorithm>

#include "recognition/network/LiveNetworkNotes.h"
#include "recognition/network/NetworkFrames.h"
#include "recognition/network/NetworkStream.h"

namespace {

// The note making runs over this many frames (6 s) to scale the onsets and to find a note again.
constexpr int kContextFrames = 512;
// The layers' frames, and half the note making's interval between runs on average.
constexpr int kFixedFrames = TNetworkStream::kLayerFrames + 2;
// A note the note making found is still sounding when it ends this near the newest frame (it ends a note
// twelve frames after its last).
constexpr int kEndedFrames = 12;

int DelayFrames(int delayMs) { return static_cast<int>(static_cast<long long>(delayMs) * kNetworkRate / 1000 / kNetworkFrameHop); }

}  // namespace

TRealTimeNetwork::TRealTimeNetwork(std::shared_ptr<const TNetworkModel> model, const TNetworkNoteSettings& settings,
                                   int delayMs)
    : INoteDetector(kRate, kFrame, kA4Band, kBands),
      model_(std::move(model)),
      settings_(settings),
      delayMs_(std::clamp(delayMs, kMinDelayMs, kMaxDelayMs)) {
  EnableLags();
  EnableEndedBends(settings_.bends);
  EnableSoundingBends(settings_.bends);
  local_.reserve(kFrame);
  changed_.assign(static_cast<size_t>(kBands), 0);
  if (settings_.bends) {
    points_.resize(static_cast<size_t>(kBands));
    noteStart_.assign(static_cast<size_t>(kBands), -1);
    noteDelay_.assign(static_cast<size_t>(kBands), 0);
  }
  Rebuild();
  thread_ = std::thread([this] { Work(); });
}

TRealTimeNetwork::~TRealTimeNetwork() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

// Measured on rendered piano (bench/realtime/live_network.py's tuning half): a note decided 14 frames after
// its onset agreed with the whole signal's notes almost always, 10 or fewer much less; and the front end
// needs some 17 frames of look-ahead before its notes come near a window run's. Shorter delays give up
// the decision's frames first, down to the shortest note's.
int TRealTimeNetwork::DecideFramesFor(int delayMs) {
  return std::clamp(DelayFrames(delayMs) - kFixedFrames - 17, 6, 14);
}

long long TRealTimeNetwork::LookaheadFor(int delayMs) {
  const long long frames = DelayFrames(delayMs) - kFixedFrames - DecideFramesFor(delayMs);
  return std::max(0LL, frames) * kNetworkFrameHop;
}

void TRealTimeNetwork::SetDelay(int ms) { delayMs_.store(std::clamp(ms, kMinDelayMs, kMaxDelayMs)); }

double TRealTimeNetwork::Behind() const {
  return static_cast<double>(std::max(0LL, queued_.load() - heard_.load())) / kRate;
}

// mutex_ held, the network's thread idle.
void TRealTimeNetwork::Rebuild() {
  const int delay = delayMs_.load();
  TNetworkNoteSettings s = settings_;
  s.bends = false;
  notes_ = std::make_unique<TLiveNetworkNotes>(s, std::max(DecideFramesFor(delay), s.minNoteFrames + 1), kContextFrames);
  pitches_ = settings_.bends ? std::make_unique<TNetworkBendTracker>() : nullptr;
  recent_.clear();
  bending_.clear();
  glides_.clear();
  stream_ = std::make_unique<TNetworkStream>(*model_, LookaheadFor(delay), settings_.bends,
                                             [this](int first, int count, const float* note, const float* onset,
                                                    const float* contour) { Hear(first, count, note, onset, contour); });
}

// The notes that sounded near a note, those still sounding up to the newest frame.
std::vector<TNetworkNote> TRealTimeNetwork::Near() const {
  std::vector<TNetworkNote> all = recent_;
  for (TNetworkNote& o : all)
    if (o.frames == 0) o.frames = notes_->FramesIn() - o.start;
  return all;
}

void TRealTimeNetwork::SendPoints(const TSoundingBend& b, std::vector<std::pair<int, int16_t>>& points) {
  for (const auto& [frame, cents] : points)
    if (decisionsOut_)
      decisionsOut_->push_back({false, b.Key(), static_cast<long long>(frame) * kNetworkFrameHop, 0.0f, nullptr, true, cents,
                                static_cast<long long>(b.Start()) * kNetworkFrameHop});
  points.clear();
}

void TRealTimeNetwork::EndNote(int key, int end, int ownEnd) {
  TNoteBendPtr bend;
  auto it = std::find_if(recent_.begin(), recent_.end(), [&](const TNetworkNote& n) { return n.key == key && n.frames == 0; });
  if (pitches_ && it != recent_.end()) {
    // The note's frames are all in: its bend, beside the notes that sounded near it.
    it->frames = std::max(1, end - it->start);
    const std::vector<TNetworkNote> near = Near();
    std::vector<int16_t> cents = ownEnd >= 0 && ownEnd < end ? BendOfGlide(*pitches_, *it, ownEnd, near)
                                                             : BendOfSoleNote(*pitches_, *it, near);
    if (!cents.empty()) {
      auto made = std::make_shared<TNoteBend>();
      made->offset = 0;
      made->step = kNetworkFrameHop;
      made->cents = std::move(cents);
      bend = std::move(made);
    }
    // Its last points go out before its end.
    auto sounding = std::find_if(bending_.begin(), bending_.end(), [&](const TSoundingBend& b) { return b.Key() == key; });
    if (sounding != bending_.end()) {
      std::vector<std::pair<int, int16_t>> points;
      sounding->Advance(*pitches_, near, notes_->FramesIn(), it->start + it->frames, points);
      SendPoints(*sounding, points);
      bending_.erase(sounding);
    }
  }
  // An end is the last sample of the note's last frame, so that a note of the key that begins there is
  // apart from it.
  if (decisionsOut_) decisionsOut_->push_back({false, key, static_cast<long long>(end) * kNetworkFrameHop - 1, 0.0f, std::move(bend)});
}

namespace {

// A glide's sound is lost after this many frames without a pitch that goes on from the last, where its
// pitch moves faster than a glide or a vibrato does (a step to a note beside it takes a frame or two), or
// beyond the bend range (two semitones and a little) from its note's key.
constexpr int kGlideLostFrames = 3;
constexpr double kGlideStepCents = 25;
constexpr double kGlideRangeCents = 205;
// The sound has left its key, gliding, when its pitch lies this far from the key and from where the note
// began (the frames after its attack), so that a note that sounds a little off its key all along is not
// taken for a glide.
constexpr double kGlideAwayCents = 20;
// A note of a key the glide reaches is of its sound when the course reads within this of that key there.
constexpr double kGlideKeyCents = 50;

// The last frame of a course (from frame `from`, `near` before it) that goes on as a glide; before `from`
// when none does.
int CourseEnd(const std::vector<double>& course, int from, double near) {
  int last = from - 1;
  double pitch = near;
  for (int i = 0; i < static_cast<int>(course.size()); ++i) {
    const double c = course[static_cast<size_t>(i)];
    const int f = from + i;
    if (std::isnan(c)) {
      if (f - last > kGlideLostFrames) break;
      continue;
    }
    if (std::abs(c - pitch) > kGlideStepCents * (f - last) || std::abs(c) > kGlideRangeCents) break;
    pitch = c;
    last = f;
  }
  return last;
}

}  // namespace

bool TRealTimeNetwork::HoldsGlide(int key, int end) {
  const auto note = std::find_if(recent_.begin(), recent_.end(), [&](const TNetworkNote& n) { return n.key == key && n.frames == 0; });
  if (note == recent_.end()) return false;
  // A note of a key beside it that began as it ended is what its pitch moved to.
  for (const TNetworkNote& n : recent_)
    if (n.key != key && std::abs(n.key - key) <= 2 && n.start >= end - 2 * kGlideLostFrames) return false;
  const double near = LastPitch(*pitches_, key, note->start, end);
  if (std::isnan(near)) return false;
  const int newest = notes_->FramesIn();
  const std::vector<double> course = SoundCourse(*pitches_, key, end, newest, near);
  const int last = CourseEnd(course, end, near);
  if (last < end || newest - 1 - last > kGlideLostFrames) return false;
  const double pitch = course[static_cast<size_t>(last - end)];
  std::vector<double> opening = pitches_->Deviations(note->start + 2, 8, key);
  std::erase_if(opening, [](double c) { return std::isnan(c); });
  if (opening.empty()) return false;
  std::nth_element(opening.begin(), opening.begin() + static_cast<std::ptrdiff_t>(opening.size() / 2), opening.end());
  const double began = opening[opening.size() / 2];
  if (std::abs(pitch) < kGlideAwayCents || std::abs(pitch - began) < kGlideAwayCents) return false;
  glides_.push_back({key, note->start, end, near, end});
  for (TSoundingBend& b : bending_)
    if (b.Key() == key) b.Glide(end, near);
  return true;
}

void TRealTimeNetwork::EndGlidesAt(int key, int start) {
  for (size_t i = 0; i < glides_.size();) {
    const TGlide g = glides_[i];
    if (std::abs(key - g.key) > 2 || start < g.ownEnd - kGlideLostFrames) {
      ++i;
      continue;
    }
    glides_.erase(glides_.begin() + static_cast<std::ptrdiff_t>(i));
    EndNote(g.key, std::max(g.start + 1, std::min(g.end, start)), g.ownEnd);
  }
}

void TRealTimeNetwork::FollowGlides() {
  const int newest = notes_->FramesIn();
  for (size_t i = 0; i < glides_.size();) {
    TGlide& g = glides_[i];
    const std::vector<double> course = SoundCourse(*pitches_, g.key, g.ownEnd, newest, g.near);
    const int last = CourseEnd(course, g.ownEnd, g.near);
    // The notes of the keys the glide reaches that no attack began (the note making decided none of them),
    // where the course reads their key.
    bool sounding = false;
    for (const TNetworkNote& n : notes_->Found()) {
      if (std::abs(n.key - g.key) > 2 || n.start + n.frames <= g.ownEnd || n.start > last) continue;
      const bool decided = std::any_of(recent_.begin(), recent_.end(), [&](const TNetworkNote& r) {
        return r.key == n.key && std::abs(r.start - n.start) <= 2;
      });
      if (decided) continue;
      bool ofSound = false;
      for (int f = std::max(n.start, g.ownEnd); f < std::min(n.start + n.frames, last + 1) && !ofSound; ++f) {
        const double c = course[static_cast<size_t>(f - g.ownEnd)];
        ofSound = !std::isnan(c) && std::abs(c - 100.0 * (n.key - g.key)) <= kGlideKeyCents;
      }
      if (!ofSound) continue;
      g.end = std::max(g.end, n.start + n.frames);
      sounding = sounding || n.start + n.frames >= newest - kEndedFrames;
    }
    if (newest - 1 - last <= kGlideLostFrames || sounding) {
      ++i;
      continue;
    }
    const TGlide ended = g;
    glides_.erase(glides_.begin() + static_cast<std::ptrdiff_t>(i));
    EndNote(ended.key, ended.end, ended.ownEnd);
  }
}

void TRealTimeNetwork::Hear(int first, int count, const float* note, const float* onset, const float* contour) {
  if (pitches_ && contour) pitches_->Push(first, count, note, contour);
  std::vector<TLiveNetworkNotes::TEvent> events;
  notes_->Push(first, count, note, onset, events);
  for (const auto& e : events) {
    if (pitches_) {
      if (!e.on) {
        if (HoldsGlide(e.key, e.frame)) continue;
        EndNote(e.key, e.frame);
        continue;
      }
      // A new attack beside a glide (or on its key) is a note of its own: the glide ends before it.
      if (!glides_.empty()) EndGlidesAt(e.key, e.frame);
      recent_.push_back({e.frame, 0, e.key, e.amplitude});
      bending_.emplace_back(e.key, e.frame);
    } else if (!e.on) {
      EndNote(e.key, e.frame);
      continue;
    }
    if (decisionsOut_) decisionsOut_->push_back({true, e.key, static_cast<long long>(e.frame) * kNetworkFrameHop, static_cast<float>(e.amplitude), nullptr});
  }
  if (pitches_ && !glides_.empty()) FollowGlides();
  if (pitches_ && !bending_.empty()) {
    const std::vector<TNetworkNote> near = Near();
    std::vector<std::pair<int, int16_t>> points;
    for (TSoundingBend& b : bending_) {
      b.Advance(*pitches_, near, notes_->FramesIn(), -1, points);
      SendPoints(b, points);
    }
  }
  if (pitches_ && notes_->FramesIn() % 64 < count) {
    // A note may be decided up to the note making's context after its start; nothing older is needed.
    int keep = notes_->FramesIn() - kContextFrames;
    for (const TNetworkNote& n : recent_)
      if (n.frames == 0) keep = std::min(keep, n.start - TSoundingBend::kLookBackFrames);
    std::erase_if(recent_, [&](const TNetworkNote& n) { return n.frames > 0 && n.start + n.frames < keep; });
    pitches_->Forget(keep);
  }
}

void TRealTimeNetwork::Reset() {
  {
    std::unique_lock lock(mutex_);
    ++generation_;
    queue_.clear();
    idle_.wait(lock, [this] { return !busy_; });
    decisions_.clear();
    try {
      Rebuild();
    } catch (...) {
      // Out of memory: the detector stays silent.
      stream_.reset();
      notes_.reset();
    }
  }
  captured_ = 0;
  inFrame_ = 0;
  local_.clear();
  waiting_.clear();
  heard_ = 0;
  queued_ = 0;
  decided_ = 0;
  ClearOutputs();
  std::fill_n(MutableOnsetLags(), BandCount(), int64_t{0});
  std::fill_n(MutableReleaseLags(), BandCount(), int64_t{0});
  if (TNoteBendPtr* bends = MutableEndedBends()) std::fill_n(bends, BandCount(), TNoteBendPtr{});
  if (int16_t* bends = MutableSoundingBends()) std::fill_n(bends, BandCount(), int16_t{0});
  for (auto& queue : points_) queue.clear();
  std::fill(noteStart_.begin(), noteStart_.end(), -1);
}

void TRealTimeNetwork::Work() {
  std::vector<float> samples;
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stop_ || !queue_.empty(); });
    if (stop_) return;
    samples.swap(queue_);
    queue_.clear();
    const unsigned generation = generation_;
    busy_ = true;
    std::vector<TPending> made;
    lock.unlock();
    decisionsOut_ = &made;
    try {
      if (stream_) stream_->Push(samples.data(), static_cast<int>(samples.size()));
    } catch (...) {
      // Out of memory: these samples give no notes.
    }
    decisionsOut_ = nullptr;
    lock.lock();
    if (generation == generation_) {
      decisions_.insert(decisions_.end(), made.begin(), made.end());
      heard_ += static_cast<long long>(samples.size());
    }
    samples.clear();
    busy_ = false;
    idle_.notify_all();
  }
}

void TRealTimeNetwork::WaitIdle() {
  std::unique_lock lock(mutex_);
  idle_.wait(lock, [this] { return queue_.empty() && !busy_; });
}

void TRealTimeNetwork::Process(const short* data, unsigned bytes) {
  const unsigned count = bytes / 2;
  for (unsigned i = 0; i < count; ++i) {
    local_.push_back(static_cast<float>(data[i]) / 32768.0f);
    ++captured_;
    if (++inFrame_ == kFrame) EndFrame();
  }
}

void TRealTimeNetwork::EndFrame() {
  inFrame_ = 0;
  {
    std::lock_guard lock(mutex_);
    queue_.insert(queue_.end(), local_.begin(), local_.end());
    for (const TPending& p : decisions_) {
      if (!p.point) {
        waiting_.push_back(p);
      } else if (!points_.empty() && p.band >= 0 && p.band < BandCount()) {
        points_[static_cast<size_t>(p.band)].push_back({p.sample, p.start, p.cents});
      }
    }
    decisions_.clear();
  }
  queued_ += static_cast<long long>(local_.size());
  local_.clear();
  wake_.notify_one();

  // Each band changes at most once a frame: an off and an on of one key switch in two frames.
  const long long frameStart = captured_ - kFrame;
  bool* sounding = MutableSounding();
  float* levels = MutableLevels();
  std::vector<uint8_t>& changed = changed_;
  std::fill(changed.begin(), changed.end(), uint8_t{0});
  while (!waiting_.empty()) {
    const TPending p = waiting_.front();
    if (p.band < 0 || p.band >= BandCount()) {
      waiting_.pop_front();
      continue;
    }
    if (changed[static_cast<size_t>(p.band)]) break;
    if (p.on && sounding[p.band]) {
      // A note on a sounding key: the old one ends first.
      sounding[p.band] = false;
      MutableReleaseLags()[p.band] = std::max(0LL, frameStart - p.sample);
      if (TNoteBendPtr* bends = MutableEndedBends()) bends[p.band] = nullptr;  // its end is not known yet
      if (int16_t* bends = MutableSoundingBends()) bends[p.band] = 0;
      changed[static_cast<size_t>(p.band)] = 1;
      continue;
    }
    waiting_.pop_front();
    changed[static_cast<size_t>(p.band)] = 1;
    sounding[p.band] = p.on;
    if (p.on) {
      levels[p.band] = p.level;
      MutableOnsetLags()[p.band] = std::max(0LL, frameStart - p.sample);
      ++decided_;
      if (!noteStart_.empty()) {
        noteStart_[static_cast<size_t>(p.band)] = p.sample;
        noteDelay_[static_cast<size_t>(p.band)] = std::max(0LL, frameStart - p.sample);
      }
    } else {
      MutableReleaseLags()[p.band] = std::max(0LL, frameStart - p.sample);
      if (TNoteBendPtr* bends = MutableEndedBends()) bends[p.band] = p.bend;
    }
    if (int16_t* bends = MutableSoundingBends()) bends[p.band] = 0;
  }
  if (!points_.empty()) SwitchBends(frameStart);
  NotifyHandler();
}

void TRealTimeNetwork::SwitchBends(long long frameStart) {
  const bool* sounding = Sounding();
  int16_t* bends = MutableSoundingBends();
  for (int band = 0; band < BandCount(); ++band) {
    std::deque<TPoint>& queue = points_[static_cast<size_t>(band)];
    const long long start = sounding[band] ? noteStart_[static_cast<size_t>(band)] : -1;
    while (!queue.empty()) {
      const TPoint& point = queue.front();
      // Points of a note that has ended (or of one that never sounded here) go; a later note's wait.
      if (point.start < start || (!sounding[band] && point.start <= noteStart_[static_cast<size_t>(band)])) {
        queue.pop_front();
        continue;
      }
      if (point.start != start || point.sample + noteDelay_[static_cast<size_t>(band)] > frameStart) break;
      bends[band] = point.cents;
      queue.pop_front();
    }
  }
}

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
  stream_ = std::make_unique<TNetworkStream>(*model_, LookaheadFor(delay), settings_.bends,
                                             [this](int first, int count, const float* note, const float* onset,
                                                    const float* contour) { Hear(first, count, note, onset, contour); });
}

void TRealTimeNetwork::Hear(int first, int count, const float* note, const float* onset, const float* contour) {
  if (pitches_ && contour) pitches_->Push(first, count, note, contour);
  std::vector<TLiveNetworkNotes::TEvent> events;
  notes_->Push(first, count, note, onset, events);
  // The notes that sounded near a note, those still sounding up to the newest frame.
  const auto others = [this] {
    std::vector<TNetworkNote> all = recent_;
    for (TNetworkNote& o : all)
      if (o.frames == 0) o.frames = notes_->FramesIn() - o.start;
    return all;
  };
  std::vector<std::pair<int, int16_t>> points;
  const auto sendPoints = [&](const TSoundingBend& b) {
    for (const auto& [frame, cents] : points)
      if (decisionsOut_)
        decisionsOut_->push_back({false, b.Key(), static_cast<long long>(frame) * kNetworkFrameHop, 0.0f, nullptr, true,
                                  cents, static_cast<long long>(b.Start()) * kNetworkFrameHop});
    points.clear();
  };
  for (const auto& e : events) {
    TNoteBendPtr bend;
    if (pitches_) {
      if (e.on) {
        recent_.push_back({e.frame, 0, e.key, e.amplitude});
        bending_.emplace_back(e.key, e.frame);
      } else {
        // The note's frames are all in: its bend, beside the notes that sounded near it.
        auto it = std::find_if(recent_.begin(), recent_.end(), [&](const TNetworkNote& n) { return n.key == e.key && n.frames == 0; });
        if (it != recent_.end()) {
          it->frames = std::max(1, e.frame - it->start);
          const std::vector<TNetworkNote> near = others();
          std::vector<int16_t> cents = BendOfSoleNote(*pitches_, *it, near);
          if (!cents.empty()) {
            auto made = std::make_shared<TNoteBend>();
            made->offset = 0;
            made->step = kNetworkFrameHop;
            made->cents = std::move(cents);
            bend = std::move(made);
          }
          // Its last points go out before its end.
          auto sounding = std::find_if(bending_.begin(), bending_.end(), [&](const TSoundingBend& b) { return b.Key() == e.key; });
          if (sounding != bending_.end()) {
            sounding->Advance(*pitches_, near, notes_->FramesIn(), it->start + it->frames, points);
            sendPoints(*sounding);
            bending_.erase(sounding);
          }
        }
      }
    }
    // An end is the last sample of the note's last frame, so that a note of the key that begins there is
    // apart from it.
    if (decisionsOut_)
      decisionsOut_->push_back({e.on, e.key, static_cast<long long>(e.frame) * kNetworkFrameHop - (e.on ? 0 : 1),
                                static_cast<float>(e.amplitude), std::move(bend)});
  }
  if (pitches_ && !bending_.empty()) {
    const std::vector<TNetworkNote> near = others();
    for (TSoundingBend& b : bending_) {
      b.Advance(*pitches_, near, notes_->FramesIn(), -1, points);
      sendPoints(b);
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

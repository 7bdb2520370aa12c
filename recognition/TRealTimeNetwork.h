// The note network as a live detector: polyphonic notes of the 88 piano keys from the sound input, each
// decided a chosen delay after it began.
//
// The feeding (capture) thread only queues its samples and, at every frame of 128 samples, switches the
// bands of the notes decided since the frame before; a thread of the detector's own runs the network
// (TNetworkStream) and the note making (TLiveNetworkNotes) on what was queued. So the capture never waits
// for the network: when the machine is busy the queue grows and the notes come later (Behind() tells by how
// much), and the thread catches up once it gets a core. A note's band switches on when the note is decided
// and off when it is known to have ended; OnsetLags and ReleaseLags give the recorder the true times.
// With the settings' bends on, the network's contour is made too and a note's bend (EndedBends) comes with
// its end: a bend needs no frame after its note, so it is the one the note's own frames give. While a note
// sounds, its bend goes out too (SoundingBends): each frame's value as soon as the frames after it that its
// smoothing reads are in, switched at the note's own delay after the frame, as its note-on was after its
// start, so that the output bends in step with the notes it sends. A sound that glides from its note's key
// to the keys beside it (within the bend range) stays that one note, bent along the glide, as the notes of
// a whole recording are joined: the note making ends a note as the sound leaves its key, and finds the
// keys the glide reaches without an attack only long after they began, too late to decide them.
//
// Band i is MIDI note 21 + i (A4 is band 48).
#pragma once

#include <atomic>
#include <cstdint>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "recognition/INoteDetector.h"
#include "recognition/network/NetworkBends.h"
#include "recognition/network/NetworkNotes.h"

class TNetworkModel;
class TNetworkStream;
class TLiveNetworkNotes;

class TRealTimeNetwork final : public INoteDetector {
public:
  static constexpr int kRate = 22050;
  static constexpr int kFrame = 128;
  static constexpr int kA4Band = 48;
  static constexpr int kBands = 88;
  // The delays a user may choose, in milliseconds: the shortest leaves the layers and the note making
  // their frames and the front end a little, the longest hears every octave but the lowest whole.
  static constexpr int kMinDelayMs = 250;
  static constexpr int kMaxDelayMs = 1500;
  static constexpr int kDefaultDelayMs = 1000;

  // settings: the note making's (NetworkNoteSettingsOf). The model must outlive the detector.
  TRealTimeNetwork(std::shared_ptr<const TNetworkModel> model, const TNetworkNoteSettings& settings,
                   int delayMs = kDefaultDelayMs);
  ~TRealTimeNetwork() override;

  void Process(const short* data, unsigned bytes) override;
  // Also waits for the network's thread to set the queue aside; a new delay takes effect here.
  void Reset() override;

  // Brought into kMinDelayMs..kMaxDelayMs; takes effect at the next Reset (the input's next start).
  void SetDelay(int ms);
  int Delay() const { return delayMs_.load(); }
  // Frames after a note's first that the note making waits for, and the front end's look-ahead in samples,
  // for a delay.
  static int DecideFramesFor(int delayMs);
  static long long LookaheadFor(int delayMs);

  // Seconds of input queued for the network and not yet heard by it (any thread).
  double Behind() const;
  // Notes decided since the last Reset.
  long long NotesDecided() const { return decided_.load(); }
  // Waits until the network has heard every sample queued so far and its notes are switched at the next
  // frame (for tools that feed a file at once).
  void WaitIdle();

private:
  struct TPending {
    bool on;
    int band;
    long long sample;  // the note's true start or end, or a bend point's frame, in samples since Reset
    float level;
    TNoteBendPtr bend;  // an end's: the note's bend, or null
    bool point = false;  // a bend point of the note that starts at `start`
    int16_t cents = 0;
    long long start = 0;
  };
  struct TPoint {
    long long sample, start;
    int16_t cents;
  };
  void Work();
  void Rebuild();
  // The network's thread: the stream's frames to the note making (and the bends), and the decisions out.
  void Hear(int first, int count, const float* note, const float* onset, const float* contour);
  // With bends: a note the note making ends as its sound glides on is held (true), and the notes of the keys
  // the glide reaches without an attack go into it; a held note ends where the last of them ends once its
  // sound is lost, or before a note the note making decides beside it (EndGlidesAt).
  bool HoldsGlide(int key, int end);
  void EndGlidesAt(int key, int start);
  void FollowGlides();
  // The note's end decided: its bend (with bends on; a glide's past its own frames' end) and the decision out.
  void EndNote(int key, int end, int ownEnd = -1);
  std::vector<TNetworkNote> Near() const;
  void SendPoints(const TSoundingBend& b, std::vector<std::pair<int, int16_t>>& points);
  void EndFrame();
  // The bend points of the sounding notes whose time has come (capture thread).
  void SwitchBends(long long frameStart);

  std::shared_ptr<const TNetworkModel> model_;
  const TNetworkNoteSettings settings_;
  std::atomic<int> delayMs_;

  // The capture thread's side.
  long long captured_ = 0;  // samples taken since Reset
  int inFrame_ = 0;
  std::vector<float> local_;  // samples of the frame not yet queued
  std::deque<TPending> waiting_;  // decided, to be switched at a frame
  std::vector<uint8_t> changed_;  // bands switched in this frame
  // With bends: per band, the bend points to come, the sounding note's start and its delay (samples).
  std::vector<std::deque<TPoint>> points_;
  std::vector<long long> noteStart_, noteDelay_;

  // Shared with the network's thread under mutex_.
  std::mutex mutex_;
  std::condition_variable wake_, idle_;
  std::vector<float> queue_;
  std::vector<TPending> decisions_;
  bool busy_ = false;
  bool stop_ = false;
  unsigned generation_ = 0;  // Reset's count: work of an older one is dropped
  std::atomic<long long> heard_{0};
  std::atomic<long long> queued_{0};
  std::atomic<long long> decided_{0};

  // The network's thread's own.
  std::unique_ptr<TNetworkStream> stream_;
  std::unique_ptr<TLiveNetworkNotes> notes_;
  std::vector<TPending>* decisionsOut_ = nullptr;  // where the stream's notes go while it runs
  // With bends: the contour's pitches of the last frames, and the notes that may still be bent or be beside
  // one (key, start; frames 0 while it sounds).
  std::unique_ptr<TNetworkBendTracker> pitches_;
  std::vector<TNetworkNote> recent_;
  std::vector<TSoundingBend> bending_;  // the sounding notes' bends as they come
  struct TGlide {
    int key, start, ownEnd;  // the note and the end of its own frames
    double near;             // its pitch there (cents from its key)
    int end;                 // where the last note of the keys its glide reached ends
  };
  std::vector<TGlide> glides_;
  std::thread thread_;
};

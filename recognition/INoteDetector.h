// The contract between a note detector and the receiver of its frames.
//
// A detector turns a stream of 16-bit mono samples into per-band note states, one analysis frame at a
// time. After every frame it brings its two band arrays (sounding flags and levels) up to date and then,
// when a handler is set, calls the handler's OnFrame() on the feeding thread before it takes the next
// sample. Band i stands for MIDI note i - A4Index() + 69.
#pragma once

#include "audio/IWaveProcessor.h"
#include "core/NoteBend.h"

#include <cstdint>
#include <memory>

class INoteDetector;

class INoteHandler {
public:
  // Builds (or, for null, drops) the handler's per-band state from the detector's public fields. The
  // owner calls it and then stores the handler in the detector with INoteDetector::SetHandler.
  virtual void AttachDetector(INoteDetector* detector) = 0;
  // Called after every frame, on the thread that feeds the detector, before Process returns. Reads the
  // detector's arrays; never feeds the detector.
  virtual void OnFrame() = 0;
  virtual ~INoteHandler() = default;
};

class INoteDetector : public IWaveProcessor {
public:
  // Takes bytes / 2 samples (a trailing odd byte is ignored) and processes them in order; a frame that
  // completes inside the call is reported before the next sample is taken, and a partial frame carries
  // over to the next call.
  void Process(const short* data, unsigned bytes) override = 0;
  ~INoteDetector() override;
  // Forgets the signal: filter states, histories and running sums restart, no band sounds, every level is
  // 0 and a new frame begins. Settings are kept.
  virtual void Reset() = 0;

  int BandCount() const { return bandCount_; }
  int SampleRate() const { return sampleRate_; }
  int FrameLength() const { return frameLength_; }
  int A4Index() const { return a4Index_; }

  // Both arrays hold BandCount() entries and keep their address for the detector's whole life.
  const bool* Sounding() const { return sounding_.get(); }
  const float* Levels() const { return levels_.get(); }

  // For a detector that decides a note some time after it began (the note network): per band, the samples
  // between the start of the current frame and the true start of the note that sounds (OnsetLags) or the
  // true end of the note that stopped (ReleaseLags). The recorder records those times instead of its band
  // latencies. Null for the detectors whose delay is their band latency.
  const int64_t* OnsetLags() const { return onsetLags_.get(); }
  const int64_t* ReleaseLags() const { return releaseLags_.get(); }
  // For a detector that knows a note's pitch bend once the note has ended: per band, the bend of the note
  // that stopped (null: none), set when its band switches off, with its points from the note's true start.
  // Null for the detectors that give no bends.
  const TNoteBendPtr* EndedBends() const { return endedBends_.get(); }
  // For a detector that bends its notes while they sound: per band, the bend in cents of the sounding note
  // at this frame (0 while it is not bending). Null for the detectors that give none.
  const int16_t* SoundingBends() const { return soundingBends_.get(); }

  // The receiver of frame notices; null after construction. The detector never deletes it.
  INoteHandler* Handler() const { return handler_; }
  void SetHandler(INoteHandler* handler) { handler_ = handler; }

  INoteDetector(const INoteDetector&) = delete;
  INoteDetector& operator=(const INoteDetector&) = delete;

protected:
  INoteDetector(int sampleRate, int frameLength, int a4Index, int bandCount);

  // For the detector's own frame work.
  bool* MutableSounding() { return sounding_.get(); }
  float* MutableLevels() { return levels_.get(); }
  // No band sounds and every level is 0.
  void ClearOutputs();
  // Makes OnsetLags and ReleaseLags (zero), for the detector's own frame work.
  void EnableLags();
  int64_t* MutableOnsetLags() { return onsetLags_.get(); }
  int64_t* MutableReleaseLags() { return releaseLags_.get(); }
  // Makes EndedBends (none), or drops it.
  void EnableEndedBends(bool on);
  TNoteBendPtr* MutableEndedBends() { return endedBends_.get(); }
  // Makes SoundingBends (all 0), or drops it.
  void EnableSoundingBends(bool on);
  int16_t* MutableSoundingBends() { return soundingBends_.get(); }
  void NotifyHandler() {
    if (handler_) handler_->OnFrame();
  }

private:
  int bandCount_;
  int sampleRate_;
  int frameLength_;
  int a4Index_;
  std::unique_ptr<bool[]> sounding_;
  std::unique_ptr<float[]> levels_;
  std::unique_ptr<int64_t[]> onsetLags_, releaseLags_;
  std::unique_ptr<TNoteBendPtr[]> endedBends_;
  std::unique_ptr<int16_t[]> soundingBends_;
  INoteHandler* handler_ = nullptr;
};

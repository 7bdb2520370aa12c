// The arithmetic of the audio window, apart from its widgets so that it runs without a display: the
// waveform overview (5000 columns of the largest and smallest sample) and the long task that computes it,
// the painting grid, the selection's pixels, the rubber band of a mouse selection, the selection typed in
// the two fields, the playback buttons and the time line's ticks. All times are sample indexes at 22050
// samples per second unless a name says milliseconds or seconds.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "audio/hwav.h"
#include "core/TPtr.h"
#include "core/iLongOperation.h"
#include "platform/base/Translation.h"

namespace waveview {

inline constexpr int kSampleRate = 22050;
inline constexpr int kColumns = 5000;
inline constexpr int kMaxColumnSamples = 441;
inline constexpr int kShortestAudio = 4000;  // samples; a shorter audio gets no window
inline constexpr int kZeroLine = 32768;
// The shortest selection made with the mouse or the fields: 0.01 s.
inline constexpr int kMinSelectionSamples = static_cast<int>(0.01 * kSampleRate);

inline constexpr platform::TText kAudioTooShortText = RZ_TEXT("appmodel", "Аудио-файл слишком короткий");

// Samples examined per column: length / 5000, at least 1, at most 441.
int SamplesPerColumn(int32_t length);
// The first sample of column i: trunc(i × length × 0.0002).
int32_t ColumnFirstSample(int column, int32_t length);

// Per column the largest and the smallest sample, each + 32768 (0..65535); 32768 is the zero line.
struct TOverview {
  std::array<int, kColumns> maxima;
  std::array<int, kColumns> minima;
  std::atomic<int> progress{0};  // 0..100, read by the progress dialog while the task runs

  TOverview() { Reset(); }
  // Every column on the zero line, progress 0.
  void Reset();
  // Column i from the samples.
  void ComputeColumn(hwav& samples, int column, int32_t length);
};

// The overview as a long task: every column in order, the progress after each, and the cancel check.
class TWaveOpeningTask final : public TLongTask {
public:
  TWaveOpeningTask(TOverview& overview, const TPtr<hwav>& samples, int32_t length)
      : overview_(overview), samples_(samples), length_(length) {}
  void Run() override;
  int GetMax() override { return 100; }
  int GetPosition() override { return overview_.progress.load(std::memory_order_relaxed); }
  bool HasProgress() override { return true; }

private:
  TOverview& overview_;
  TPtr<hwav> samples_;
  int32_t length_;
};

// Called on the worker after each column is done (null: nothing); tests hold the task at a column with it.
void SetOverviewColumnHook(std::function<void(int column)> hook);

// Painting over a paint box of width w: the columns a clip rectangle [left, right] touches, a column's x
// and a level's y (all divisions integer).
std::pair<int, int> ColumnsInClip(int clipLeft, int clipRight, int width);
int ColumnX(int column, int width);
int LevelY(int level, int height);

// x = trunc(t × width / length).
int SampleToX(int64_t sample, int width, int32_t length);
// The selection's stretch on the 5000-pixel selection picture: trunc(begin × 5000 / length) up to
// trunc(end × 5000 / length + 1).
std::pair<int, int> SelectionPictureSpan(int32_t begin, int32_t end, int32_t length);
// "%0.3lf s." of (end - begin) / 22050.
std::string SelectionLengthText(int32_t begin, int32_t end);
// Samples to milliseconds (64-bit) and back.
uint32_t SamplesToMs(int64_t samples);
int64_t MsToSamples(uint32_t ms);

// The selection typed in the two fields (seconds): the begin is kept at least 0.1 s before the last
// sample, the end at least 0.01 s after the begin and at most the last sample.
std::pair<int32_t, int32_t> SelectionFromFields(double beginSeconds, double endSeconds, int32_t length);

// The rubber band of a mouse selection. It is drawn by inverting stretches of pixel columns, so that
// inverting the same stretch twice removes it; each step reports the stretches it inverts.
class TRubberBand {
public:
  using Invert = std::function<void(int x1, int x2)>;  // the columns from min(x1, x2) up to max(x1, x2)

  explicit TRubberBand(Invert invert) : invert_(std::move(invert)) {}

  bool Dragging() const { return dragging_; }
  int Anchor() const { return anchor_; }
  int Moving() const { return moving_; }
  double PixelsPerSample() const { return pixelsPerSample_; }

  // Left button down at x (clamped to [0, width]); nothing while a drag runs.
  void Down(int x, int width, int32_t length);
  // A move with the left button held.
  void Move(int x);
  // The button released: true with the new selection when the mouse moved more than the shortest
  // selection's worth of pixels; the band is removed either way. Nothing when no drag runs.
  bool Up(int x, int32_t& begin, int32_t& end);
  // Draws the band again (after the picture under it was repainted).
  void Redraw() const;

private:
  double Threshold() const { return kMinSelectionSamples * pixelsPerSample_; }

  Invert invert_;
  bool dragging_ = false;
  double pixelsPerSample_ = 0;
  int width_ = 0;
  int anchor_ = 0;
  int moving_ = 0;
};

// The window's view of its player, and the four buttons that follow from it.
struct TPlayFlags {
  bool playing = false;
  bool wholeFile = false;
  bool paused = false;
};
struct TPlayButtons {
  bool play, playAll, stop, pause;
};
enum class TPlayerView { Closed, Stopped, Paused, Playing };
// First the flags follow the player (paused when it is paused, all off when it neither pauses nor
// plays), then the buttons follow the flags.
TPlayButtons UpdatePlayButtons(TPlayFlags& flags, TPlayerView player);

// One tick of the time line.
struct TRulerTick {
  int x;
  int length;       // 8 on whole steps, 4 between them
  bool labelled;    // drawn with its label
  int labelX;
  std::string label;
};
// The ticks of a ruler from `from` to `to` seconds over width × height; textWidth measures a label.
std::vector<TRulerTick> RulerTicks(double from, double to, int width, int height,
                                   const std::function<int(const std::string&)>& textWidth);

}  // namespace waveview

/*
 * Turns a wave file into a 5000-column overview of each column's extremes, and converts between
 * samples, pixels and seconds for painting and selecting. TWaveOpeningTask::Run fills a TOverview
 * column by column and stores the progress in an atomic that GetPosition reads. TRubberBand
 * carries a drag's state from Down through Move to Up and draws only through its invert callback,
 * so each stretch it inverts must be inverted again to vanish. RulerTicks derives a tick step from
 * the span.
 */
#include "appmodel/WaveView.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "audio/hwav.h"
#include "platform/base/Translation.h"

namespace waveview {

// Integer division: 1,000,000 samples give 200 per column, and 3,000,000 would give 600, which is
// cut to 441.
int SamplesPerColumn(int32_t length) { return std::clamp(length / kColumns, 1, kMaxColumnSamples); }

int32_t ColumnFirstSample(int column, int32_t length) {
  // 0.0002 is 1/5000. The product is taken in double, so column × length cannot overflow int.
  return static_cast<int32_t>(static_cast<double>(column) * length * 0.0002);
}

void TOverview::Reset() {
  maxima.fill(kZeroLine);
  minima.fill(kZeroLine);
  progress.store(0, std::memory_order_relaxed);
}

void TOverview::ComputeColumn(hwav& samples, int column, int32_t length) {
  const int per = SamplesPerColumn(length);
  std::vector<int> block;
  samples.Read(block, ColumnFirstSample(column, length), static_cast<uint32_t>(per));
  int high = -32768;
  int low = 32767;
  for (int i = 0; i < per && i < static_cast<int>(block.size()); ++i) {
    high = std::max(high, block[i]);
    low = std::min(low, block[i]);
  }
  maxima[column] = high + kZeroLine;
  minima[column] = low + kZeroLine;
}

namespace {
std::function<void(int)>& ColumnHook() {
  static std::function<void(int)> hook;
  return hook;
}
}  // namespace

void SetOverviewColumnHook(std::function<void(int column)> hook) { ColumnHook() = std::move(hook); }

void TWaveOpeningTask::Run() {
  for (int i = 0; i < kColumns; ++i) {
    overview_.ComputeColumn(*samples_, i, length_);
    // i × 100 / 5000 reaches only 99 at the last column.
    overview_.progress.store(i * 100 / kColumns, std::memory_order_relaxed);
    // The hook runs after the column is stored and before the cancel check, so a test held there
    // sees that column filled.
    if (ColumnHook()) ColumnHook()(i);
    CheckCancel();
  }
}

std::pair<int, int> ColumnsInClip(int clipLeft, int clipRight, int width) {
  if (width <= 0) return {0, 0};
  // Width 1000 with clip 100..199 gives columns 500 up to 996; the end is exclusive and capped at
  // 5000.
  const int c0 = static_cast<int>(static_cast<int64_t>(clipLeft) * kColumns / width);
  const int c1 = static_cast<int>(std::min<int64_t>(static_cast<int64_t>(clipRight) * kColumns / width + 1, kColumns));
  return {std::clamp(c0, 0, kColumns), c1};
}

int ColumnX(int column, int width) { return static_cast<int>(static_cast<int64_t>(width) * column / kColumns); }

int LevelY(int level, int height) { return static_cast<int>(static_cast<int64_t>(level) * height / 65536); }

int SampleToX(int64_t sample, int width, int32_t length) {
  if (length <= 0) return 0;
  return static_cast<int>(sample * width / length);
}

std::pair<int, int> SelectionPictureSpan(int32_t begin, int32_t end, int32_t length) {
  if (length <= 0) return {0, 0};
  return {static_cast<int>(static_cast<double>(begin) * kColumns / length),
          static_cast<int>(static_cast<double>(end) * kColumns / length + 1)};
}

std::string SelectionLengthText(int32_t begin, int32_t end) {
  char text[64];
  std::snprintf(text, sizeof text, "%0.3lf", static_cast<double>(end - begin) / kSampleRate);
  // The unit's form is the language's: English ends no sentence after it.
  return platform::Fill(platform::Tr("appmodel", "%1 s."), {text});
}

uint32_t SamplesToMs(int64_t samples) { return static_cast<uint32_t>(samples * 1000 / kSampleRate); }
int64_t MsToSamples(uint32_t ms) { return static_cast<int64_t>(ms) * kSampleRate / 1000; }

std::pair<int32_t, int32_t> SelectionFromFields(double beginSeconds, double endSeconds, int32_t length) {
  // With length 22050 the last sample is at 0.99995 s, so a begin of 0.95 becomes 0.89995, and an
  // end of 0.5 after it becomes 0.90995.
  const double last = static_cast<double>(length - 1) / kSampleRate;
  const double begin = std::min(last - 0.1, std::max(beginSeconds, 0.0));
  const double end = std::min(last, std::max(begin + 0.01, endSeconds));
  const int32_t b = static_cast<int32_t>(begin * kSampleRate);
  const int32_t e = std::min(static_cast<int32_t>(end * kSampleRate), length - 1);
  return {b, e};
}

void TRubberBand::Down(int x, int width, int32_t length) {
  if (dragging_ || length <= 0) return;
  width_ = width;
  x = std::clamp(x, 0, width_);
  dragging_ = true;
  pixelsPerSample_ = static_cast<double>(width) / length;
  anchor_ = x;
  // The band starts one threshold wide. Width 500 over 22050 samples gives about 5 px, and a press
  // at 498 gives 502, which is past the edge and flips to 492.
  moving_ = static_cast<int>(x + Threshold());
  if (moving_ > width_) moving_ = static_cast<int>(moving_ - 2 * Threshold());
  invert_(anchor_, moving_);
}

void TRubberBand::Move(int x) {
  if (!dragging_) return;
  x = std::clamp(x, 0, width_);
  // Both bands share the anchor, so inverting between the old and the new moving edge toggles only
  // the difference.
  if (std::abs(anchor_ - x) <= Threshold()) return;
  invert_(x, moving_);
  moving_ = x;
}

bool TRubberBand::Up(int x, int32_t& begin, int32_t& end) {
  if (!dragging_) return false;
  x = std::clamp(x, 0, width_);
  dragging_ = false;
  bool selected = false;
  if (std::abs(anchor_ - x) > Threshold()) {
    invert_(moving_, x);
    moving_ = x;
    // At 500 px over 22050 samples, anchor 100 and release 300 give samples 4410 to 13230.
    begin = static_cast<int32_t>(std::min(anchor_, x) / pixelsPerSample_);
    end = static_cast<int32_t>(std::max(anchor_, x) / pixelsPerSample_);
    selected = true;
  }
  invert_(anchor_, moving_);
  return selected;
}

void TRubberBand::Redraw() const {
  if (dragging_) invert_(anchor_, moving_);
}

TPlayButtons UpdatePlayButtons(TPlayFlags& f, TPlayerView player) {
  if (player == TPlayerView::Paused) {
    f.paused = true;
  } else if (player != TPlayerView::Playing) {
    f = TPlayFlags{};
  }
  TPlayButtons b;
  // Play is off only while a selection plays unpaused, and Play All only while the whole file
  // plays unpaused.
  b.play = !f.playing || f.wholeFile || f.paused;
  b.playAll = !(f.playing && f.wholeFile && !f.paused);
  b.stop = f.playing || f.paused;
  b.pause = f.playing && !f.paused;
  return b;
}

std::vector<TRulerTick> RulerTicks(double from, double to, int width, int height,
                                   const std::function<int(const std::string&)>& textWidth) {
  std::vector<TRulerTick> ticks;
  const double span = to - from;
  if (span < 1e-8 || width < 30 || height < 10) return ticks;
  double p = 1.0;
  if (span > 1) {
    while (10 * p < span) p *= 10;
  } else {
    while (p > span) p *= 0.1;
  }
  // A span of 37 s gives p = 10 and g = 4, so long ticks fall every 5 s and short ones every h = 1
  // s.
  const int g = static_cast<int>(span / p + 0.5);
  if (g == 1) {
    p *= 0.1;
  } else if (g == 2 || g == 3) {
    p *= 0.2;
  } else if (g >= 4 && g <= 7) {
    p *= 0.5;
  }
  const double h = p * 0.2;
  const int64_t first = static_cast<int64_t>(std::ceil(from / h));
  double t = static_cast<double>(first) * h;
  int k = static_cast<int>(first % 5);
  int m = -2;
  while (t <= to) {
    TRulerTick tick{};
    tick.x = static_cast<int>((t - from) / span * width);
    tick.length = k == 0 ? 8 : 4;
    if (k == 0 && tick.x - 2 >= m) {
      char text[64];
      std::snprintf(text, sizeof text, "%0.2lf", t);
      const int w = textWidth(text);
      // Labels of 1 s or more start 2 px left of the tick. Smaller ones start at the tick and keep
      // 2 px more gap after their text.
      if (std::abs(std::trunc(t)) >= 1) {
        m = tick.x + w + 1;
        if (tick.x + w - 4 <= width) {
          tick.labelled = true;
          tick.labelX = tick.x - 2;
        }
      } else {
        m = tick.x + w + 3;
        if (tick.x + w - 2 <= width) {
          tick.labelled = true;
          tick.labelX = tick.x;
        }
      }
      if (tick.labelled) tick.label = text;
    }
    ticks.push_back(tick);
    t += h;
    k = (k + 1) % 5;
  }
  return ticks;
}

}  // namespace waveview

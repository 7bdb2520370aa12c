// The equalizer window's arithmetic, apart from its widgets (no Qt): the 84 gains and their listeners, the
// drawing of bars with the mouse (a fast drag fills the bands it skipped on a straight line), the piano
// keyboard under the bars, the marker of the current band, the bar colours and heights.
#pragma once

#include <string>
#include <vector>

namespace eq {

inline constexpr int kBands = 84;
inline constexpr int kMaxGain = 1000;
// The bar picture is 84 x 101 pixels, the main window's small copy 84 x 51.
inline constexpr int kBarHeight = 101;
inline constexpr int kSmallHeight = 51;
// The bar colour ramp: entries 0 to 500.
inline constexpr int kColorCount = 501;
inline constexpr unsigned kColorLow = 0x9080C0;
inline constexpr unsigned kColorHigh = 0x2A2A5A;

// "C", "C#", ... "H" for the band's place in its octave.
const char* NoteName(int band);
// The entry of the colour ramp for a gain: 0 and 1000 share one end, 500 is the other.
int ColorIndex(int gain);
// The row where the coloured part of a band's bar starts in the bar picture (100 at gain 0, 0 at 1000),
// and in the small picture (the coloured part runs from there to the bottom; 50 at 0, 0 at 1000).
int BarTop(int gain);
int SmallBarTop(int gain);
// The band's frequency as the labels show it ("32.7", "440.0").
std::string FrequencyText(int band);

// The band under (x, y) on a keyboard picture of w x h pixels; -1 when there is no key.
int PianoBandAt(int x, int y, int w, int h);
struct MarkerPlace {
  int left = 0;
  int top = 0;
};
// Where the marker of a band sits on a keyboard panel of w x h pixels.
MarkerPlace MarkerAt(int band, int w, int h);

class TEqualizerListener {
public:
  virtual ~TEqualizerListener() = default;
  virtual void BandChanged(int band, int gain) = 0;
};

class TEqualizerModel {
public:
  TEqualizerModel();

  int Gain(int band) const { return gains_[band]; }
  const int* Gains() const { return gains_; }
  // Takes all gains without telling the listeners.
  void Load(const int gains[kBands]);
  // Stores one gain; a change is told to every listener in the order they were added.
  void SetBand(int band, int gain);
  // Every band through SetBand.
  void SetAll(int gain);

  void AddListener(TEqualizerListener* listener);
  void RemoveListener(TEqualizerListener* listener);
  const std::vector<TEqualizerListener*>& Listeners() const { return listeners_; }

  // The 100 ms tick.
  void Tick() { ++ticks_; }
  int CurrentBand() const { return current_; }
  void SetCurrentBand(int band) { current_ = band; }

  // The bar area of w x h pixels. Both return the bands whose bars changed; the band the labels should
  // show goes to shown (unchanged when the button is not held).
  std::vector<int> MouseDown(int x, int y, int w, int h, int& shown);
  std::vector<int> MouseMove(int x, int y, bool leftHeld, int w, int h, int& shown);
  // The keyboard's double click: the current band toggles between 1000 and 0 (any other gain becomes
  // 1000). False when there is no current band.
  bool ToggleCurrent();

private:
  int gains_[kBands];
  std::vector<TEqualizerListener*> listeners_;
  int ticks_ = 0;
  int lastDragTick_ = -100;
  int lastX_ = 0;
  int lastY_ = 0;
  int current_ = -1;
};

}  // namespace eq

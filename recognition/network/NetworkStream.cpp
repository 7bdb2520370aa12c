#include "recognition/network/NetworkStream.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>
#include <vector>

#include "recognition/network/NetworkFrames.h"
#include "recognition/network/NetworkKernels.h"
#include "recognition/network/NetworkModel.h"
#include "recognition/network/NetworkWeights.h"

namespace nk = network_kernels;

namespace {

// Frames made before the signal's first (from silence), as a window run's first window begins 15 frames
// early, so that frame 0's layers see what they see there.
constexpr int kStreamLeadFrames = 15;
// A frame's decibels are scaled by the lowest and highest of this many frames up to it (4 s: two
// windows' worth, which on rendered piano gave notes a little closer to a window run's than one window).
constexpr int kNormaliserFrames = 344;
// The frames after it (heard up to their own centre, as far as the look-ahead reaches) widen the scale too:
// a window run's scale is mostly of frames after any of its own.
constexpr int kMaxEarlyFrames = kNormaliserFrames;
// The window's rows move up by this many when its last row is taken.
constexpr int kStreamShiftRows = 128;
static_assert(kStreamShiftRows + nk::kRowMargin + 2 * TNetworkStream::kLayerFrames < nk::kFrames);

// One octave's signal: values at indices first .. first + values.size() - 1 kept; index < 0 is silence.
struct TStreamOctave {
  std::vector<float> values;
  long long first = 0;
  long long count = 0;  // values made: indices < count
  float At(long long i) const { return i < 0 || i >= count || i < first ? 0.0f : values[size_t(i - first)]; }
};

// Values of octave o + 1 made from `made` values of octave o: index q needs o's 2q - 127 .. 2q + 128.
long long StreamOctaveCount(long long made) { return made >= 129 ? (made - 129) / 2 + 1 : 0; }

struct TFreeStreamWork {
  void operator()(float* p) const { std::free(p); }
};

}  // namespace

struct TNetworkStream::TState {
  const nk::TKernelWeights& w;
  const long long lookahead;
  const bool wantContour;
  TNetworkStreamSink sink;
  nk::TStreamFunction compute = nk::ChosenStreamFunction();
  std::unique_ptr<float, TFreeStreamWork> work;

  TStreamOctave octaves[nk::kOctaves];
  long long pushed = 0;

  // Frames are global (frame 0 centred on sample 0); the window's row 0 is frame `base`.
  int base = -kStreamLeadFrames;
  int spectra = -kStreamLeadFrames;  // frames whose spectrum row is made: < spectra
  int contour1 = -kStreamLeadFrames, contour = -kStreamLeadFrames, noteFeatures = -kStreamLeadFrames, notes = -kStreamLeadFrames,
      onsetFeatures = -kStreamLeadFrames, outputs = -kStreamLeadFrames;
  // Every frame's lowest and highest decibels, for the last kNormaliserFrames frames.
  std::vector<float> lowest = std::vector<float>(kNormaliserFrames), highest = std::vector<float>(kNormaliserFrames);
  // The same of the next earlyFrames frames, each heard up to its centre: frames < early are made.
  const int earlyFrames;
  int early = -kStreamLeadFrames;
  std::vector<float> earlyLowest, earlyHighest, earlyRow = std::vector<float>(nk::kBins);
  // Each octave's values past those the samples before a horizon make whole, with silence after it.
  std::vector<float> provisional[nk::kOctaves], line;
  std::vector<float> note, onset, contourOut;

  TState(const TNetworkModel& model, long long ahead, bool c, TNetworkStreamSink s)
      : w(model.Weights().view),
        lookahead(std::max(0LL, ahead)),
        wantContour(c),
        sink(std::move(s)),
        earlyFrames(static_cast<int>(std::min<long long>(lookahead / nk::kTaps, kMaxEarlyFrames))),
        earlyLowest(size_t(earlyFrames) + 1),
        earlyHighest(size_t(earlyFrames) + 1) {
    const std::size_t bytes = (nk::kWorkFloats * sizeof(float) + 63) / 64 * 64;
    auto* p = static_cast<float*>(std::aligned_alloc(64, bytes));
    if (!p) throw std::bad_alloc();
    std::memset(p, 0, bytes);
    work.reset(p);
  }

  // The sample count by which frame k's front end is made.
  long long Horizon(int k) const { return static_cast<long long>(k) * nk::kTaps + 1 + lookahead; }

  void AddSamples(const float* samples, int count) {
    TStreamOctave& top = octaves[0];
    top.values.insert(top.values.end(), samples, samples + count);
    top.count += count;
    pushed += count;
    // Each lower octave as far as the one above allows: the half-band filter, every second value.
    for (int o = 0; o + 1 < nk::kOctaves; ++o) {
      const TStreamOctave& above = octaves[o];
      TStreamOctave& below = octaves[o + 1];
      const long long target = StreamOctaveCount(above.count);
      const float* h = w.lowpass[o];
      for (long long q = below.count; q < target; ++q) {
        double sum = 0;
        const long long from = 2 * q - 127;
        if (from >= above.first) {
          const float* x = above.values.data() + (from - above.first);
          for (int u = 0; u < nk::kTaps; ++u) sum += double(h[u]) * x[u];
        } else {
          for (int u = 0; u < nk::kTaps; ++u) sum += double(h[u]) * above.At(from + u);
        }
        below.values.push_back(static_cast<float>(sum));
      }
      below.count = std::max(below.count, target);
    }
  }

  // What no later frame or lower octave reads any more (the provisional values of the next frame's or early
  // frame's horizon read the octave above from where its whole values end).
  void Trim() {
    long long whole[nk::kOctaves];
    long long horizon = Horizon(spectra);
    if (earlyFrames > 0) horizon = std::min(horizon, static_cast<long long>(early) * nk::kTaps + 1);
    WholeCounts(horizon, whole);
    for (int o = 0; o < nk::kOctaves; ++o) {
      TStreamOctave& s = octaves[o];
      const long long hop = nk::kTaps >> o;
      long long keep = static_cast<long long>(spectra) * hop - 128;
      if (o + 1 < nk::kOctaves) keep = std::min(keep, 2 * whole[o + 1] - 127);
      keep = std::max(keep, 0LL);
      if (keep - s.first > 8192) {
        s.values.erase(s.values.begin(), s.values.begin() + (keep - s.first));
        s.first = keep;
      }
    }
  }

  // The values of each octave that the samples before `horizon` make whole.
  void WholeCounts(long long horizon, long long (&whole)[nk::kOctaves]) const {
    long long made = horizon;
    for (int o = 0; o < nk::kOctaves; ++o) {
      whole[o] = std::min(made, octaves[o].count);
      made = StreamOctaveCount(whole[o]);
    }
  }

  // Octave o's value i as a signal that falls silent at `horizon` makes it: whole below whole[o],
  // provisional up to ends[o], silence after.
  float Heard(int o, long long i, const long long (&whole)[nk::kOctaves], const long long (&ends)[nk::kOctaves]) const {
    if (i < whole[o]) return octaves[o].At(i);
    if (i >= ends[o]) return 0.0f;
    return provisional[o][size_t(i - whole[o])];
  }

  // Frame k's spectrum, in decibels, into row (bins of 309), each octave heard as a window that ends at the
  // horizon hears it: the samples from the horizon on are silence, and each lower octave is made through the
  // half-band filter with that silence up to its own end, not cut where its whole values end (which took
  // the lowest octaves' sound away from the frames near the horizon).
  void Spectrum(int k, float* row, long long horizon) {
    long long whole[nk::kOctaves], ends[nk::kOctaves];
    WholeCounts(horizon, whole);
    for (int o = 0; o < nk::kOctaves; ++o) {
      ends[o] = o == 0 ? horizon : (ends[o - 1] + 1) / 2;
      std::vector<float>& p = provisional[o];
      p.assign(size_t(std::max(0LL, ends[o] - whole[o])), 0.0f);
      if (o == 0) continue;
      if (p.empty()) continue;
      // The octave above over the filter's reach, gathered once.
      const long long first = 2 * whole[o] - 127;
      line.resize(size_t(2 * (ends[o] - whole[o]) + nk::kTaps));
      for (size_t i = 0; i < line.size(); ++i) line[i] = Heard(o - 1, first + static_cast<long long>(i), whole, ends);
      const float* h = w.lowpass[o - 1];
      for (size_t q = 0; q < p.size(); ++q) {
        double sum = 0;
        const float* x = line.data() + 2 * q;
        for (int u = 0; u < nk::kTaps; ++u) sum += double(h[u]) * x[u];
        p[q] = static_cast<float>(sum);
      }
    }
    float x[nk::kTaps];
    double sums[2 * nk::kOctaveBins];
    for (int o = 0; o < nk::kOctaves; ++o) {
      const long long hop = nk::kTaps >> o;
      const long long from = static_cast<long long>(k) * hop - 128;
      for (int tap = 0; tap < nk::kTaps; ++tap) x[tap] = Heard(o, from + tap, whole, ends);
      std::fill(std::begin(sums), std::end(sums), 0.0);
      const float* kernel = w.cq[o];
      for (int tap = 0; tap < nk::kTaps; ++tap) {
        const double v = x[tap];
        if (v == 0) continue;
        const float* r = kernel + tap * nk::kCqColumns;
        for (int c = 0; c < 2 * nk::kOctaveBins; ++c) sums[c] += v * r[c];
      }
      const int firstBin = (nk::kOctaves - 1 - o) * nk::kOctaveBins - (nk::kOctaves * nk::kOctaveBins - nk::kBins);
      for (int bin = 0; bin < nk::kOctaveBins; ++bin) {
        const int b = firstBin + bin;
        if (b < 0) continue;
        const float re = static_cast<float>(sums[bin]) * w.binScale[b];
        const float im = -static_cast<float>(sums[nk::kOctaveBins + bin]) * w.binScale[b];
        const float magnitude = std::sqrt(re * re + im * im);
        row[b] = std::log(magnitude * magnitude + w.powerFloor) * w.decibels;
      }
    }
  }

  // The next early frame's lowest and highest decibels, heard up to its centre.
  void EarlyRow() {
    Spectrum(early, earlyRow.data(), static_cast<long long>(early) * nk::kTaps + 1);
    const auto [lo, hi] = std::minmax_element(earlyRow.begin(), earlyRow.end());
    const size_t slot = size_t(early + kStreamLeadFrames) % earlyLowest.size();
    earlyLowest[slot] = *lo;
    earlyHighest[slot] = *hi;
    ++early;
  }

  // Scales frame k's decibels by the lowest and highest of the frames k - 343 .. k made so far and of the
  // early frames k + 1 .. k + earlyFrames.
  void Normalise(int k, float* row) {
    float lo = row[0], hi = row[0];
    for (int b = 1; b < nk::kBins; ++b) {
      lo = std::min(lo, row[b]);
      hi = std::max(hi, row[b]);
    }
    const int slot = (k + kStreamLeadFrames) % kNormaliserFrames;
    lowest[size_t(slot)] = lo;
    highest[size_t(slot)] = hi;
    const int span = std::min(k + kStreamLeadFrames + 1, kNormaliserFrames);
    for (int i = 1; i < span; ++i) {
      const int j = (k - i + kStreamLeadFrames) % kNormaliserFrames;
      lo = std::min(lo, lowest[size_t(j)]);
      hi = std::max(hi, highest[size_t(j)]);
    }
    for (int j = k + 1; j <= k + earlyFrames; ++j) {
      const size_t e = size_t(j + kStreamLeadFrames) % earlyLowest.size();
      lo = std::min(lo, earlyLowest[e]);
      hi = std::max(hi, earlyHighest[e]);
    }
    const float top = hi - lo;
    for (int b = 0; b < nk::kBins; ++b) {
      const float scaled = top == 0.0f ? 0.0f : (row[b] - lo) / top;
      row[b] = scaled * w.normScale + w.normOffset;
    }
  }

  // Moves every buffer's rows up by kStreamShiftRows (the rows above row 0 become the margin the kernels read).
  void Shift() {
    float* p = work.get();
    const auto move = [p](std::size_t region, std::size_t rowFloats) {
      float* r = p + region;
      std::memmove(r, r + kStreamShiftRows * rowFloats, (nk::kRows - kStreamShiftRows) * rowFloats * sizeof(float));
      std::memset(r + (nk::kRows - kStreamShiftRows) * rowFloats, 0, kStreamShiftRows * rowFloats * sizeof(float));
    };
    move(nk::kHsChannels, std::size_t(nk::kHsWidth) * nk::kHarmonics);
    move(nk::kContour1, std::size_t(nk::kContour1Width) * 8);
    move(nk::kContourOut, nk::kContourWidth);
    move(nk::kNoteFeatures, std::size_t(nk::kKeyWidth) * nk::kFeatures);
    move(nk::kNoteOut, nk::kKeyWidth);
    move(nk::kOnsetFeatures, std::size_t(nk::kKeyWidth) * nk::kFeatures);
    float* s = p + nk::kSpectrum;
    std::memmove(s, s + kStreamShiftRows * nk::kBins, (nk::kFrames - kStreamShiftRows) * nk::kBins * sizeof(float));
    base += kStreamShiftRows;
  }

  // Every stage as far as its inputs allow; the outputs to the sink.
  void RunLayers() {
    nk::TStreamRows rows{};
    const auto set = [this](int (&r)[2], int& done, int upTo) {
      upTo = std::max(done, upTo);
      r[0] = done - base;
      r[1] = upTo - base;
      done = upTo;
    };
    set(rows.contour1, contour1, spectra - 1);
    set(rows.contours, contour, contour1 - 2);
    set(rows.noteFeatures, noteFeatures, contour - 3);
    set(rows.notes, notes, noteFeatures - 3);
    set(rows.onsetFeatures, onsetFeatures, spectra - 2);
    const int before = outputs;
    set(rows.onsets, outputs, std::min(notes, onsetFeatures) - 1);
    const int count = outputs - before;
    note.resize(size_t(std::max(count, 0)) * nk::kKeys);
    onset.resize(note.size());
    contourOut.resize(wantContour ? size_t(std::max(count, 0)) * nk::kContour : 0);
    rows.note = note.data();
    rows.onset = onset.data();
    rows.contour = wantContour ? contourOut.data() : nullptr;
    compute(w, rows, work.get());
    // Frames before the signal's first are not given out.
    const int skip = std::max(0, -before);
    if (count > skip && sink)
      sink(before + skip, count - skip, note.data() + size_t(skip) * nk::kKeys, onset.data() + size_t(skip) * nk::kKeys,
           wantContour ? contourOut.data() + size_t(skip) * nk::kContour : nullptr);
  }

  // Spectrum rows for every frame whose horizon has been reached, the layers after them.
  void Advance() {
    bool any = false;
    while (Horizon(spectra) <= pushed) {
      if (spectra - base == nk::kFrames) {
        RunLayers();
        Shift();
      }
      // The early frames within this frame's horizon (never past it: the frames stay the same however the
      // samples arrive).
      while (earlyFrames > 0 && early <= spectra + earlyFrames) EarlyRow();
      float* row = work.get() + nk::kSpectrum + std::size_t(spectra - base) * nk::kBins;
      Spectrum(spectra, row, Horizon(spectra));
      Normalise(spectra, row);
      // The harmonics of this row at once (the stage reads only its own spectrum row).
      nk::TStreamRows stack{};
      stack.harmonics[0] = spectra - base;
      stack.harmonics[1] = spectra - base + 1;
      compute(w, stack, work.get());
      ++spectra;
      any = true;
    }
    if (any) {
      RunLayers();
      Trim();
    }
  }
};

TNetworkStream::TNetworkStream(const TNetworkModel& model, long long lookahead, bool contour, TNetworkStreamSink sink)
    : state_(std::make_unique<TState>(model, lookahead, contour, std::move(sink))) {}

TNetworkStream::~TNetworkStream() = default;

void TNetworkStream::Push(const float* samples, int count) {
  if (count <= 0) return;
  state_->AddSamples(samples, count);
  state_->Advance();
}

void TNetworkStream::Finish(int frames) {
  std::vector<float> silence(4096, 0.0f);
  while (state_->outputs < frames) {
    state_->AddSamples(silence.data(), static_cast<int>(silence.size()));
    state_->Advance();
  }
}

long long TNetworkStream::SamplesPushed() const { return state_->pushed; }
int TNetworkStream::FramesOut() const { return std::max(0, state_->outputs); }
long long TNetworkStream::Lookahead() const { return state_->lookahead; }
long long TNetworkStream::OutputDelaySamples() const {
  return static_cast<long long>(kLayerFrames) * nk::kTaps + 1 + state_->lookahead;
}

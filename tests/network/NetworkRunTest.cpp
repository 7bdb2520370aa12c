// The run over whole signals: frames on the grid for any length, nothing lost at the edges, windows in
// order whatever the workers, progress and cancel, errors passed on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <stdexcept>

#include "recognition/network/NetworkModel.h"
#include "recognition/network/RunNetwork.h"
#include "tests/network/NetworkFixtures.h"

namespace {

// Each case follows from samples / 256 + 1 frames for a positive length and one window per 142
// frames, rounded up: 142 * 256 samples give 143 frames and so a second window; 600 s at 22050 Hz
// give 13,230,000 / 256 = 51679 whole hops plus one, 51680 frames, and 51680 / 142 rounded up
// gives 364 windows.
TEST(NetworkRun, FramesAndWindowsForAnyLength) {
  struct TCase {
    long long samples;
    int frames, windows;
  } const cases[] = {{0, 0, 0},          {-5, 0, 0},          {1, 1, 1},           {255, 1, 1},
                     {256, 2, 1},        {142 * 256 - 1, 142, 1}, {142 * 256, 143, 2}, {22050 * 600LL, 51680, 364}};
  for (const TCase& c : cases) {
    EXPECT_EQ(NetworkFrameCount(c.samples), c.frames) << c.samples;
    EXPECT_EQ(NetworkWindowCount(c.samples), c.windows) << c.samples;
  }
}

// A sine of one key for `seconds` from `start` (seconds) in a signal of `length` seconds.
std::vector<float> Tone(double length, double start, double seconds, int midi) {
  // Samples outside the tone stay zero, so the tone sounds alone, at amplitude 0.5, in silence.
  std::vector<float> s(static_cast<std::size_t>(length * kNetworkRate));
  const double hz = 440.0 * std::pow(2.0, (midi - 69) / 12.0);
  // The end is clamped to the signal's size, so a tone ending with the signal stops at its last
  // sample rather than writing past it.
  for (std::size_t i = static_cast<std::size_t>(start * kNetworkRate);
       i < std::min(s.size(), static_cast<std::size_t>((start + seconds) * kNetworkRate)); ++i)
    s[i] = static_cast<float>(0.5 * std::sin(2.0 * M_PI * hz * static_cast<double>(i) / kNetworkRate));
  return s;
}

// The largest note value of a key over frames [from, to).
float Peak(const TNetworkFrames& frames, int key, int from, int to) {
  // Both bounds are clamped to the frames that exist, so a range reaching before frame 0 or past
  // the end reads nothing outside, and an empty range gives 0.
  float peak = 0.0f;
  for (int k = std::max(from, 0); k < std::min(to, frames.frames); ++k) peak = std::max(peak, frames.NoteRow(k)[key]);
  return peak;
}

// The fixture's model_ is the model every test below runs.
class NetworkRunOnModel : public networktest::OnModel {};

TEST_F(NetworkRunOnModel, ANoteIsHeardAtTheStartAcrossAWindowsEdgeAndAtTheEnd) {
  constexpr int kMidi = 69, kKey = kMidi - kNetworkLowestMidiNote;
  const double length = 5.0, seconds = 0.4;
  // In the middle of a window, at the first sample, over the edge between windows 0 and 1 (frame 142),
  // and ending with the last sample: the onset, the note's last frames and its silence after it alike.
  float middleOnset = 0.0f, middleEnd = 0.0f;
  // 2.5 s comes first so the middle's onset and end are set before the other three are compared
  // with them. 142 * 256 / 22050 is about 1.649 s, so the third tone, from 1.449 s to 1.849 s,
  // crosses frame 142; the last ends with the signal at 5.0 s.
  for (const double start : {2.5, 0.0, 142 * 256.0 / kNetworkRate - 0.2, length - seconds}) {
    const std::vector<float> s = Tone(length, start, seconds, kMidi);
    const TNetworkFrames frames = RunNetwork(*model_, s.data(), static_cast<long long>(s.size()));
    const int first = static_cast<int>(start * kNetworkRate / kNetworkFrameHop);
    const int last = std::min(static_cast<int>((start + seconds) * kNetworkRate / kNetworkFrameHop), frames.frames);
    float onset = 0.0f;
    // The onset is sought two frames either side of the expected frame; the range is clamped at 0
    // for the tone starting at 0 s.
    for (int k = std::max(first - 2, 0); k <= first + 2; ++k) onset = std::max(onset, frames.OnsetRow(k)[kKey]);
    const float end = Peak(frames, kKey, last - 3, last);
    EXPECT_GT(onset, 0.5) << "the onset at " << start << " s";
    EXPECT_GT(Peak(frames, kKey, first, last), 0.5) << "the note from " << start << " s";
    EXPECT_GT(end, 0.3) << "the end of the note from " << start << " s";
    // For the tone ending with the signal, last + 12 is past the final frame, so Peak returns 0
    // and this check holds trivially.
    EXPECT_LT(Peak(frames, kKey, last + 12, frames.frames), 0.3) << "after the note from " << start << " s";
    if (start == 2.5) {
      middleOnset = onset;
      middleEnd = end;
    } else {
      EXPECT_NEAR(onset, middleOnset, 0.1) << "the onset at " << start << " s against the middle's";
      EXPECT_NEAR(end, middleEnd, 0.1) << "the end of the note from " << start << " s against the middle's";
    }
  }
}

TEST_F(NetworkRunOnModel, ASelectionShorterThanAWindowAndTheSameSoundLaterGiveTheSameNotes) {
  const std::vector<float> alone = Tone(0.5, 0.1, 0.3, 60);
  const TNetworkFrames a = RunNetwork(*model_, alone.data(), static_cast<long long>(alone.size()));
  // 0.5 s is 11025 samples: 11025 / 256 = 43 whole hops plus one, 44 frames, all in one window.
  ASSERT_EQ(a.frames, static_cast<int>(alone.size()) / 256 + 1);
  EXPECT_GT(Peak(a, 60 - kNetworkLowestMidiNote, 0, a.frames), 0.5);
  // Key 70 lies ten semitones from the tone, so its output must stay low.
  EXPECT_LT(Peak(a, 70 - kNetworkLowestMidiNote, 0, a.frames), 0.3);
}

TEST_F(NetworkRunOnModel, WorkersSinkAndInputFormsAgreeBitForBit) {
  std::vector<int16_t> s(static_cast<std::size_t>(kNetworkRate * 7.3));
  uint32_t x = 1;
  for (std::size_t i = 0; i < s.size(); ++i) {
    // A fixed-seed linear congruential generator keeps the noise the same on every run; its top
    // byte minus 128 adds noise in -128..127 to a sine of amplitude 8000, well inside the int16
    // range.
    x = x * 1664525u + 1013904223u;
    s[i] = static_cast<int16_t>(8000.0 * std::sin(i * 0.0314) + static_cast<int>(x >> 24) - 128);
  }
  TNetworkRunOptions one;
  const TNetworkFrames reference = RunNetwork(*model_, s.data(), static_cast<long long>(s.size()), one);
  ASSERT_EQ(reference.frames, NetworkFrameCount(static_cast<long long>(s.size())));
  // 7.3 s gives 629 frames and so 5 windows, so 64 workers is more workers than there are windows.
  for (int workers : {2, 5, 64}) {
    TNetworkRunOptions options;
    options.workers = workers;
    int expected = 0;
    std::vector<float> note;
    RunNetwork(
        *model_, static_cast<long long>(s.size()),
        [&](float* out, long long first, int count) {
          // The bit-for-bit comparison below expects this scaling to give the same frames as the
          // int16 run.
          for (int i = 0; i < count; ++i) out[i] = s[first + i] / 32768.0f;
        },
        [&](int first, int count, const float* n, const float*, const float* contour) {
          // The sink must receive frames contiguously and in order whatever the number of workers;
          // expected tracks where the next delivery has to begin.
          EXPECT_EQ(first, expected);
          EXPECT_NE(contour, nullptr);
          expected += count;
          note.insert(note.end(), n, n + count * kNetworkKeys);
        },
        options);
    EXPECT_EQ(expected, reference.frames) << workers;
    EXPECT_EQ(note, reference.note) << workers;
  }
  // A steered team whose working workers change at every call, from one up to all and down again.
  TNetworkRunOptions steered;
  steered.workers = 5;
  steered.startWorking = 1;
  int calls = 0;
  double lastDone = 0;
  steered.steer = [&](long lostCores, double windowsDone) {
    EXPECT_GE(lostCores, 0);
    EXPECT_GE(windowsDone, lastDone);
    lastDone = windowsDone;
    // calls % 9 runs 1..8, 0, giving 2, 3, 4, 5, 4, 3, 2, 1, 1 and then repeating, so the working
    // count swings between 1 and all 5 workers.
    return 1 + (++calls % 9 < 5 ? calls % 9 : 8 - calls % 9);
  };
  const TNetworkFrames fromSteered = RunNetwork(*model_, s.data(), static_cast<long long>(s.size()), steered);
  EXPECT_EQ(fromSteered.note, reference.note);
  EXPECT_EQ(fromSteered.onset, reference.onset);
  // Steer is called at least once per window, and the last windowsDone it sees equals the window
  // count.
  EXPECT_GE(calls, NetworkWindowCount(static_cast<long long>(s.size())));
  EXPECT_EQ(lastDone, NetworkWindowCount(static_cast<long long>(s.size())));
  std::vector<float> floats(s.begin(), s.end());
  for (float& f : floats) f /= 32768.0f;
  TNetworkRunOptions noContour;
  // Without the contour, note and onset must still match the reference, and the contour stays
  // empty.
  noContour.contour = false;
  const TNetworkFrames fromFloats = RunNetwork(*model_, floats.data(), static_cast<long long>(floats.size()), noContour);
  EXPECT_EQ(fromFloats.note, reference.note);
  EXPECT_EQ(fromFloats.onset, reference.onset);
  EXPECT_TRUE(fromFloats.contour.empty());
}

TEST_F(NetworkRunOnModel, ProgressCountsWindowsAndCancelStopsTheRun) {
  // 60 s is 1,323,000 samples, giving 5168 frames and 37 windows.
  const std::vector<float> s(static_cast<std::size_t>(kNetworkRate * 60), 0.1f);
  const int windows = NetworkWindowCount(static_cast<long long>(s.size()));
  std::vector<int> seen;
  TNetworkRunOptions options;
  options.workers = 2;
  options.progress = [&](int done, int total) {
    EXPECT_EQ(total, windows);
    seen.push_back(done);
  };
  RunNetwork(*model_, s.data(), static_cast<long long>(s.size()), options);
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.front(), 0);
  // Progress starts at 0, ends at the total and never goes back.
  EXPECT_EQ(seen.back(), windows);
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));

  // The cancel flag, raised while windows run: the workers leave their windows unfinished and the run
  // throws without delivering the rest.
  std::atomic<bool> cancel{false};
  TNetworkRunOptions cancelled;
  cancelled.workers = 2;
  cancelled.cancel = &cancel;
  cancelled.progress = [&](int done, int) {
    // Setting the flag once two windows are reported done must stop the run with TNetworkCancelled
    // after exactly two deliveries to the sink.
    if (done == 2) cancel = true;
  };
  int delivered = 0;
  EXPECT_THROW(RunNetwork(
                   *model_, static_cast<long long>(s.size()),
                   [&](float* out, long long first, int count) { std::copy(s.begin() + first, s.begin() + first + count, out); },
                   [&](int, int, const float*, const float*, const float*) { ++delivered; }, cancelled),
               TNetworkCancelled);
  EXPECT_EQ(delivered, 2);

  // A progress callback that throws (the long task's cancel) stops the run with its exception.
  TNetworkRunOptions throwing;
  throwing.workers = 3;
  throwing.progress = [](int done, int) {
    // An exception thrown from the progress callback must leave RunNetwork with its own type.
    if (done == 1) throw std::runtime_error("cancelled by the user");
  };
  EXPECT_THROW(RunNetwork(*model_, s.data(), static_cast<long long>(s.size()), throwing), std::runtime_error);
}

TEST_F(NetworkRunOnModel, AReadersErrorPassesOn) {
  TNetworkRunOptions options;
  options.workers = 3;
  EXPECT_THROW(RunNetwork(
                   *model_, 22050LL * 20,
                   [](float* out, long long first, int count) {
                     // 20 s is 441,000 samples, so reads past sample 100,000 throw; with three
                     // workers the reader's error must still come out of the run as a
                     // std::runtime_error.
                     if (first > 100000) throw std::runtime_error("the file went away");
                     std::fill(out, out + count, 0.0f);
                   },
                   options),
               std::runtime_error);
}

}  // namespace

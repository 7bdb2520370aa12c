// The network heard as the sound arrives (NetworkStream.h) and the notes decided from it as it goes
// (LiveNetworkNotes.h), against the same network over a whole signal.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "NetworkFixtures.h"
#include "recognition/network/LiveNetworkNotes.h"
#include "recognition/network/NetworkModel.h"
#include "recognition/network/NetworkNotes.h"
#include "recognition/network/NetworkStream.h"
#include "recognition/network/RunNetwork.h"
#include "tests/support/Sanitizers.h"
#include "tests/support/TestSupport.h"

namespace {

struct TStreamed {
  int first = -1;
  int frames = 0;
  std::vector<float> note, onset;
};

// The stream's frames of the samples, pushed in pieces of the given sizes in turn, then silence until
// `frames` frames are out.
TStreamed Stream(const TNetworkModel& model, const std::vector<float>& samples, long long lookahead,
                 const std::vector<int>& pieces, int frames) {
  TStreamed out;
  TNetworkStream stream(model, lookahead, false, [&](int first, int count, const float* note, const float* onset, const float*) {
    if (out.first < 0) out.first = first;
    EXPECT_EQ(first, out.first + out.frames) << "frames out of order";
    out.frames += count;
    out.note.insert(out.note.end(), note, note + count * kNetworkKeys);
    out.onset.insert(out.onset.end(), onset, onset + count * kNetworkKeys);
  });
  size_t at = 0;
  for (size_t i = 0; at < samples.size(); ++i) {
    const int n = static_cast<int>(std::min<size_t>(pieces[i % pieces.size()], samples.size() - at));
    stream.Push(samples.data() + at, n);
    at += static_cast<size_t>(n);
    // No frame comes out before the samples it needs.
    if (stream.FramesOut() > 0) {
      EXPECT_LE(static_cast<long long>(stream.FramesOut() - 1) * kNetworkFrameHop + stream.OutputDelaySamples(),
                stream.SamplesPushed());
    }
  }
  stream.Finish(frames);
  return out;
}

std::vector<float> Floats(const std::vector<int16_t>& samples) {
  std::vector<float> out(samples.size());
  for (size_t i = 0; i < samples.size(); ++i) out[i] = samples[i] / 32768.0f;
  return out;
}

TNetworkNoteSettings Refined() {
  TNetworkNoteSettings s;
  s.refined = true;
  return s;
}

std::vector<TNetworkNote> WholeNotes(const float* note, const float* onset, int frames, const TNetworkNoteSettings& s) {
  TNetworkNoteMaker maker(frames, s);
  maker.Push(0, frames, note, onset);
  return maker.Finish();
}

// Onset F1 of two note lists: same key, starts within `tolerance` frames, each note matched once.
double OnsetF1(const std::vector<TNetworkNote>& a, const std::vector<TNetworkNote>& b, int tolerance) {
  if (a.empty() && b.empty()) return 1.0;
  std::vector<bool> used(b.size(), false);
  int matched = 0;
  for (const TNetworkNote& n : a)
    for (size_t j = 0; j < b.size(); ++j)
      if (!used[j] && b[j].key == n.key && std::abs(b[j].start - n.start) <= tolerance) {
        used[j] = true;
        ++matched;
        break;
      }
  return 2.0 * matched / static_cast<double>(a.size() + b.size());
}

class NetworkStreamOnModel : public networktest::OnModel {};

TEST_F(NetworkStreamOnModel, FramesAreTheSameHoweverTheSamplesArriveAndComeOutWhenTheirSamplesAreIn) {
  // One thread: nothing for ThreadSanitizer to look at, and seconds of its time.
  if (rztest::kThreadSanitizer) GTEST_SKIP() << "single-threaded";
  // 2.6 s: past the first move of the stream's rows (at 172 frames).
  std::vector<float> samples = Floats(networktest::FixtureSamples("melody"));
  samples.resize(std::min<size_t>(samples.size(), 57330));
  const int frames = NetworkFrameCount(static_cast<long long>(samples.size()));
  ASSERT_GT(frames, 200);
  struct TCase {
    long long lookahead;
    std::vector<int> pieces;
  };
  // No look-ahead and the live default's 0.7 s (every octave whole is the next test's); one sample at a
  // time among odd sizes, a frame, and all at once.
  for (const long long lookahead : {0LL, 15360LL}) {
    const TStreamed whole = Stream(*model_, samples, lookahead, {1 << 30}, frames);
    ASSERT_EQ(whole.first, 0);
    ASSERT_GE(whole.frames, frames);
    for (const std::vector<int>& pieces : std::vector<std::vector<int>>{{1, 220, 37, 5000, 256}}) {
      const TStreamed streamed = Stream(*model_, samples, lookahead, pieces, frames);
      ASSERT_EQ(streamed.frames, whole.frames) << lookahead;
      EXPECT_EQ(streamed.note, whole.note) << "look-ahead " << lookahead << ", pieces of " << pieces[0];
      EXPECT_EQ(streamed.onset, whole.onset) << "look-ahead " << lookahead << ", pieces of " << pieces[0];
    }
  }
}

TEST_F(NetworkStreamOnModel, WithEveryOctaveWholeTheStreamHearsTheNotesAWindowRunHears) {
  // One thread: nothing for ThreadSanitizer to look at, and seconds of its time.
  if (rztest::kThreadSanitizer) GTEST_SKIP() << "single-threaded";
  // The stream scales its decibels over the frames before each (a window run over its 2 s), so the values
  // differ a little; the notes made from them must not. The more look-ahead, the closer.
  for (const char* fixture : {"melody", "chord"}) {
    const std::vector<int16_t> pcm = networktest::FixtureSamples(fixture);
    const std::vector<float> samples = Floats(pcm);
    const int frames = NetworkFrameCount(static_cast<long long>(samples.size()));
    const TNetworkFrames window = RunNetwork(*model_, pcm.data(), static_cast<long long>(pcm.size()));
    const std::vector<TNetworkNote> offline = WholeNotes(window.note.data(), window.onset.data(), frames, Refined());
    ASSERT_FALSE(offline.empty()) << fixture;
    double previous = 0;
    for (const long long lookahead : {2560LL, 70000LL}) {
      const TStreamed streamed = Stream(*model_, samples, lookahead, {441}, frames);
      const std::vector<TNetworkNote> live = WholeNotes(streamed.note.data(), streamed.onset.data(), frames, Refined());
      const double f1 = OnsetF1(live, offline, 2);
      if (lookahead > 60000) {
        EXPECT_GE(f1, 0.9) << fixture << ", look-ahead " << lookahead;
      }
      EXPECT_GE(f1 + 0.05, previous) << fixture;
      previous = f1;
      // Values in [0, 1] and close to the window run's where the sound is steady.
      double sum = 0;
      for (int i = 0; i < frames * kNetworkKeys; ++i) {
        ASSERT_TRUE(streamed.note[size_t(i)] >= 0 && streamed.note[size_t(i)] <= 1);
        sum += std::abs(streamed.note[size_t(i)] - window.note[size_t(i)]);
      }
      EXPECT_LT(sum / (frames * kNetworkKeys), 0.02) << fixture << ", look-ahead " << lookahead;
    }
  }
}

// A plucked bass line by sox (E1 to A2, 0.4 s a note): the octaves whose kernels reach furthest.
std::vector<int16_t> BassLine() {
  rztest::TempDir folder;
  std::string parts, command;
  int i = 0;
  for (const char* hz : {"55", "73.42", "61.74", "82.41", "49", "98", "65.41", "87.31", "41.2", "110", "58.27", "77.78"}) {
    const std::string part = rztest::ShellQuote(folder / ("bass-" + std::to_string(i++) + ".wav"));
    command += "sox -R -D -r 44100 -c 1 -n -r 22050 -c 1 -b 16 " + part + " synth 0.4 pluck " + hz + " gain -n -6 && ";
    parts += " " + part;
  }
  const rztest::RunResult run = rztest::Run(command + "sox -R -D" + parts + " " + rztest::ShellQuote(folder / "bass.wav"));
  if (run.status != 0) throw std::runtime_error("sox failed: " + run.output);
  if (auto samples = rztest::WavDataSamples(rztest::ReadFileBytes(folder / "bass.wav"))) return *samples;
  throw std::runtime_error("bass.wav: no data");
}

TEST_F(NetworkStreamOnModel, AtTheLiveLookaheadsTheLowOctavesAreHeardUpToTheHorizon) {
  if (rztest::kThreadSanitizer) GTEST_SKIP() << "single-threaded";
  // The look-aheads of the live delays of 0.5 s and 1 s. Each lower octave is made up to the horizon
  // through its half-band filter with silence beyond it, as a window ending there hears it; cut where its
  // whole values end, the bass notes' octaves lost their sound near the horizon (0.12 and 0.33; now 0.86, 0.91).
  const std::vector<int16_t> pcm = BassLine();
  const std::vector<float> samples = Floats(pcm);
  const int frames = NetworkFrameCount(static_cast<long long>(samples.size()));
  const TNetworkFrames window = RunNetwork(*model_, pcm.data(), static_cast<long long>(pcm.size()));
  const std::vector<TNetworkNote> offline = WholeNotes(window.note.data(), window.onset.data(), frames, Refined());
  ASSERT_GE(offline.size(), 10u);
  for (const long long lookahead : {4352LL, 15360LL}) {
    const TStreamed streamed = Stream(*model_, samples, lookahead, {441}, frames);
    const std::vector<TNetworkNote> live = WholeNotes(streamed.note.data(), streamed.onset.data(), frames, Refined());
    EXPECT_GE(OnsetF1(live, offline, 2), 0.8) << "look-ahead " << lookahead;
  }
}

TEST_F(NetworkStreamOnModel, LiveNotesAreTheWholeSignalsNotesDecidedOnceEachAndEnded) {
  const std::vector<int16_t> pcm = networktest::FixtureSamples("melody");
  const int frames = NetworkFrameCount(static_cast<long long>(pcm.size()));
  const TNetworkFrames window = RunNetwork(*model_, pcm.data(), static_cast<long long>(pcm.size()));
  const std::vector<TNetworkNote> whole = WholeNotes(window.note.data(), window.onset.data(), frames, Refined());
  for (const int decide : {8, 21}) {
    for (const int piece : {1, 3, 50}) {
      TLiveNetworkNotes live(Refined(), decide, 512);
      std::vector<TLiveNetworkNotes::TEvent> events;
      int pushed = 0, ons = 0, late = 0;
      while (pushed < frames) {
        const int n = std::min(piece, frames - pushed);
        const size_t before = events.size();
        live.Push(pushed, n, window.NoteRow(pushed), window.OnsetRow(pushed), events);
        pushed += n;
        for (size_t i = before; i < events.size(); ++i) {
          // A note is decided no earlier than its frames allow, and most within a pass after that (the
          // others when later frames bring them out).
          if (events[i].on) {
            EXPECT_LE(events[i].frame + decide, pushed);
            ++ons;
            if (events[i].frame + decide + 4 + piece < pushed) ++late;
          } else {
            EXPECT_LE(events[i].frame, pushed);
          }
        }
      }
      live.Finish(events);
      EXPECT_LE(late * 10, ons) << "decide " << decide << ", pieces of " << piece;
      // Every on has its off, on the same key, after it.
      std::vector<TNetworkNote> notes;
      int open[kNetworkNoteKeys];
      std::fill(std::begin(open), std::end(open), -1);
      for (const auto& e : events) {
        if (e.on) {
          ASSERT_EQ(open[e.key], -1) << "key " << e.key << " on twice";
          open[e.key] = static_cast<int>(notes.size());
          notes.push_back({e.frame, 0, e.key, e.amplitude});
        } else {
          ASSERT_NE(open[e.key], -1) << "key " << e.key << " off without on";
          TNetworkNote& n = notes[size_t(open[e.key])];
          ASSERT_GT(e.frame, n.start);
          n.frames = e.frame - n.start;
          open[e.key] = -1;
        }
      }
      EXPECT_GE(OnsetF1(notes, whole, 2), decide > 20 ? 0.95 : 0.75) << "decide " << decide << ", pieces of " << piece;
    }
  }
}

}  // namespace

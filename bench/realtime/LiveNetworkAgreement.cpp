// How far the live network's notes agree with the offline network's, without the real-time pace: each file
// is pushed through the stream and the live note making as the detector pushes it (10 ms at a time), and the
// notes decided are compared with the notes of the whole signal's window run (rz-transcribe --method 6 before
// its rows). Also the whole signal's note making on the stream's frames and the live note making on the
// window run's frames, which tell the frames' share of a disagreement from the note making's.
//
// usage: bench_live_network_agreement [--delays 0.5,1,1.5] [--decide FRAMES] FILE.wav...
//   16-bit mono files at 22050 Hz. Prints per delay the onset F1 (same key, onsets within 4 frames, 46 ms)
//   of: live notes / whole-signal notes on the stream's frames / live notes on the window run's frames, each
//   against the window run's notes; and the frames from each live note's onset to its decision.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/halgdat.h"
#include "platform/mm/WavFile.h"
#include "recognition/NetworkAnalysis.h"
#include "recognition/TRealTimeNetwork.h"
#include "recognition/network/LiveNetworkNotes.h"
#include "recognition/network/NetworkModel.h"
#include "recognition/network/NetworkNotes.h"
#include "recognition/network/NetworkStream.h"
#include "recognition/network/RunNetwork.h"

namespace {

constexpr int kTolerance = 4;

std::vector<TNetworkNote> WholeNotes(const float* note, const float* onset, int frames, const TNetworkNoteSettings& s) {
  TNetworkNoteMaker maker(frames, s);
  maker.Push(0, frames, note, onset);
  return maker.Finish();
}

// Matched notes of a and b: same key, starts within the tolerance, each matched once (nearest first).
int Matched(const std::vector<TNetworkNote>& a, const std::vector<TNetworkNote>& b) {
  std::vector<bool> used(b.size(), false);
  int matched = 0;
  for (const TNetworkNote& n : a) {
    int best = -1;
    for (size_t j = 0; j < b.size(); ++j)
      if (!used[j] && b[j].key == n.key && std::abs(b[j].start - n.start) <= kTolerance &&
          (best < 0 || std::abs(b[j].start - n.start) < std::abs(b[size_t(best)].start - n.start)))
        best = static_cast<int>(j);
    if (best >= 0) {
      used[size_t(best)] = true;
      ++matched;
    }
  }
  return matched;
}

struct TScore {
  long matched = 0, a = 0, b = 0;
  void Add(const std::vector<TNetworkNote>& x, const std::vector<TNetworkNote>& y) {
    matched += Matched(x, y);
    a += static_cast<long>(x.size());
    b += static_cast<long>(y.size());
  }
  double F1() const { return a + b == 0 ? 1.0 : 2.0 * matched / double(a + b); }
};

// The live note making over frames: its notes and the frames from each onset to its decision.
std::vector<TNetworkNote> LiveNotes(TLiveNetworkNotes& live, const std::vector<float>& note, const std::vector<float>& onset,
                                    int frames, std::vector<int>* waits) {
  std::vector<TLiveNetworkNotes::TEvent> events;
  std::vector<TNetworkNote> notes;
  int open[kNetworkNoteKeys];
  std::fill(std::begin(open), std::end(open), -1);
  const auto take = [&](int pushed) {
    for (const auto& e : events) {
      if (e.on) {
        open[e.key] = static_cast<int>(notes.size());
        notes.push_back({e.frame, 1, e.key, e.amplitude});
        if (waits && pushed >= 0) waits->push_back(pushed - e.frame);
      } else if (open[e.key] >= 0) {
        notes[size_t(open[e.key])].frames = std::max(1, e.frame - notes[size_t(open[e.key])].start);
        open[e.key] = -1;
      }
    }
    events.clear();
  };
  for (int f = 0; f < frames; ++f) {
    live.Push(f, 1, note.data() + size_t(f) * kNetworkKeys, onset.data() + size_t(f) * kNetworkKeys, events);
    take(f + 1);
  }
  live.Finish(events);
  take(-1);
  return notes;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<double> delays = {0.5, 1.0, 1.5};
  std::vector<std::string> files;
  int decideFrames = 0;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--decide") && i + 1 < argc) {
      decideFrames = std::max(std::atoi(argv[++i]), 1);
      continue;
    }
    if (!std::strcmp(argv[i], "--delays") && i + 1 < argc) {
      delays.clear();
      std::stringstream list(argv[++i]);
      for (std::string d; std::getline(list, d, ',');) delays.push_back(std::atof(d.c_str()));
    } else {
      files.push_back(argv[i]);
    }
  }
  if (files.empty()) {
    std::fprintf(stderr, "usage: bench_live_network_agreement [--delays 0.5,1,1.5] [--decide FRAMES] FILE.wav...\n");
    return 2;
  }
  const std::shared_ptr<const TNetworkModel> model = RequireNetworkModel();
  const TNetworkNoteSettings settings = NetworkNoteSettingsOf(*GetAlgData());

  struct TFile {
    std::string name;
    std::vector<float> samples;
    int frames = 0;
    TNetworkFrames window;
    std::vector<TNetworkNote> offline;
  };
  std::vector<TFile> inputs;
  for (const std::string& path : files) {
    platform::WaveFormat format;
    std::vector<char> data;
    if (!platform::mmdetail::ReadPcmWav(path, format, data) || format.channels != 1 || format.bitsPerSample != 16 ||
        format.samplesPerSec != 22050) {
      std::fprintf(stderr, "%s: not a 16-bit mono WAV file at 22050 Hz\n", path.c_str());
      return 1;
    }
    TFile f;
    f.name = path;
    const size_t n = data.size() / 2;
    std::vector<int16_t> pcm(n);
    std::memcpy(pcm.data(), data.data(), n * 2);
    f.samples.resize(n);
    for (size_t i = 0; i < n; ++i) f.samples[i] = pcm[i] / 32768.0f;
    f.frames = NetworkFrameCount(static_cast<long long>(n));
    TNetworkRunOptions options;
    options.contour = false;
    f.window = RunNetwork(*model, pcm.data(), static_cast<long long>(n), options);
    f.offline = WholeNotes(f.window.note.data(), f.window.onset.data(), f.frames, settings);
    inputs.push_back(std::move(f));
  }

  std::printf("%7s %10s %12s %12s %8s %s\n", "delay", "live", "whole/stream", "live/window", "notes", "decided after (frames: median p95 max)");
  for (const double delay : delays) {
    const int ms = static_cast<int>(std::lround(delay * 1000));
    int decide = std::max(TRealTimeNetwork::DecideFramesFor(ms), settings.minNoteFrames + 1);
    long long lookahead = TRealTimeNetwork::LookaheadFor(ms);
    if (decideFrames > 0) {
      // The same delay with the decision's frames taken from or given to the look-ahead.
      lookahead = std::max(0LL, lookahead + static_cast<long long>(decide - decideFrames) * kNetworkFrameHop);
      decide = decideFrames;
    }
    TScore live, whole, liveOnWindow;
    double streamSeconds = 0, audioSeconds = 0;
    std::vector<int> waits;
    for (const TFile& f : inputs) {
      std::vector<float> note, onset;
      TNetworkStream stream(*model, lookahead, false, [&](int, int count, const float* n, const float* o, const float*) {
        note.insert(note.end(), n, n + size_t(count) * kNetworkKeys);
        onset.insert(onset.end(), o, o + size_t(count) * kNetworkKeys);
      });
      const auto t0 = std::chrono::steady_clock::now();
      for (size_t at = 0; at < f.samples.size(); at += 441)
        stream.Push(f.samples.data() + at, static_cast<int>(std::min<size_t>(441, f.samples.size() - at)));
      streamSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
      audioSeconds += f.samples.size() / 22050.0;
      stream.Finish(f.frames);
      note.resize(size_t(f.frames) * kNetworkKeys);
      onset.resize(note.size());
      TLiveNetworkNotes liveNotes(settings, decide, 512);
      // The stream's frames come out OutputDelaySamples after their centre: the decision waits count from there.
      std::vector<int> fileWaits;
      live.Add(LiveNotes(liveNotes, note, onset, f.frames, &fileWaits), f.offline);
      const int outputDelay = static_cast<int>((stream.OutputDelaySamples() + kNetworkFrameHop - 1) / kNetworkFrameHop);
      for (int w : fileWaits) waits.push_back(w + outputDelay);
      whole.Add(WholeNotes(note.data(), onset.data(), f.frames, settings), f.offline);
      TLiveNetworkNotes onWindow(settings, decide, 512);
      liveOnWindow.Add(LiveNotes(onWindow, f.window.note, f.window.onset, f.frames, nullptr), f.offline);
    }
    std::sort(waits.begin(), waits.end());
    const auto at = [&](double q) { return waits.empty() ? 0 : waits[std::min(waits.size() - 1, size_t(q * waits.size()))]; };
    std::printf("%7.2f %10.3f %12.3f %12.3f %8ld %d %d %d  stream %.2f %% of a core\n", delay, live.F1(), whole.F1(), liveOnWindow.F1(), live.b, at(0.5),
                at(0.95), waits.empty() ? 0 : waits.back(), 100 * streamSeconds / audioSeconds);
  }
  return 0;
}

// Test audio for the resonator bank and the resonator note detector: tones made by sox, piano notes
// rendered by fluidsynth from a MIDI file written with mido, and a recorder of the detector's frames.
#pragma once

#include "core/GsRows.h"
#include "recognition/TRealTimeKV107.h"
#include "tests/recognition/RecognitionTestUtil.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace resotest {

constexpr int kRate = 22050;
using ::kBands;  // the bands of a GS row
constexpr int kA4 = 45;

inline double BandFrequency(double band) { return 440.0 * std::pow(2.0, (band - kA4) / 12.0); }

// Runs a call on a thread of its own and waits for it: a setter called from outside the feeding thread.
inline void OnOtherThread(const std::function<void()>& call) { std::thread(call).join(); }

// Little-endian signed 16-bit samples of a raw file.
inline std::vector<short> ReadRawSamples(const std::string& path) {
  const std::vector<uint8_t> bytes = rztest::ReadFileBytes(path);
  std::vector<short> samples(bytes.size() / 2);
  for (size_t i = 0; i < samples.size(); ++i)
    samples[i] = static_cast<short>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
  return samples;
}

// Mono 16-bit samples at 22050 Hz (or the rate given) of `sox -n ... <effects>`, e.g. "synth 1 sine 440 vol 0.5".
inline std::vector<short> Sox(const std::string& effects, int rate = kRate) {
  const std::vector<int> samples = rztest::SoxSamples(effects, rate);
  return std::vector<short>(samples.begin(), samples.end());
}

struct TPianoNote {
  int key;          // MIDI note
  double start;     // seconds
  double duration;  // seconds
};

// The notes played on General MIDI piano by fluidsynth with the TimGM6mb SoundFont, mixed to mono at
// 22050 Hz (or the rate given).
inline std::vector<short> Piano(const std::vector<TPianoNote>& notes, int rate = kRate) {
  rztest::TempDir dir;
  std::ostringstream script;
  script << "import mido\n"
            "mid = mido.MidiFile(ticks_per_beat=1000)\n"
            "track = mido.MidiTrack(); mid.tracks.append(track)\n"
            "track.append(mido.MetaMessage('set_tempo', tempo=1000000))\n"  // one tick per millisecond
            "events = []\n";
  for (const TPianoNote& n : notes) {
    script << "events.append((" << std::lround(n.start * 1000) << ", 1, " << n.key << "))\n";
    script << "events.append((" << std::lround((n.start + n.duration) * 1000) << ", 0, " << n.key << "))\n";
  }
  script << "now = 0\n"
            "for t, on, key in sorted(events):\n"
            "    track.append(mido.Message('note_on', note=key, velocity=100 if on else 0, time=t - now))\n"
            "    now = t\n"
            "mid.save('" << (dir / "notes.mid") << "')\n";
  rztest::WriteFileText(dir / "make.py", script.str());
  rztest::RunResult r = rztest::Run(std::string(rztest::Python()) + " " + rztest::ShellQuote(dir / "make.py"));
  EXPECT_EQ(r.status, 0) << r.output;
  const std::string rateText = std::to_string(rate);
  r = rztest::Run("fluidsynth -ni -g 0.5 -r " + rateText + " -F " + rztest::ShellQuote(dir / "piano.wav") +
                  " /usr/share/sounds/sf2/TimGM6mb.sf2 " + rztest::ShellQuote(dir / "notes.mid"));
  EXPECT_EQ(r.status, 0) << r.output;
  r = rztest::Run("sox " + rztest::ShellQuote(dir / "piano.wav") + " -r " + rateText + " -c 1 -b 16 -e signed-integer -t raw " +
                  rztest::ShellQuote(dir / "piano.raw") + " remix -");
  EXPECT_EQ(r.status, 0) << r.output;
  return r.status == 0 ? ReadRawSamples(dir / "piano.raw") : std::vector<short>();
}

// The bands that sounded after every frame.
class TFrameRecorder : public INoteHandler {
public:
  void AttachDetector(INoteDetector* detector) override { detector_ = detector; }
  void OnFrame() override {
    std::vector<int> bands;
    for (int i = 0; i < detector_->BandCount(); ++i)
      if (detector_->Sounding()[i]) bands.push_back(i);
    frames.push_back(std::move(bands));
  }
  std::vector<std::vector<int>> frames;

private:
  INoteDetector* detector_ = nullptr;
};

// Feeds the samples in 10 ms buffers, as the sound card does, and returns the sounding bands per frame.
inline std::vector<std::vector<int>> SoundingFrames(INoteDetector& detector, const std::vector<short>& samples) {
  TFrameRecorder recorder;
  recorder.AttachDetector(&detector);
  detector.SetHandler(&recorder);
  const size_t frame = static_cast<size_t>(detector.FrameLength());
  for (size_t at = 0; at < samples.size(); at += frame) {
    const size_t count = std::min(frame, samples.size() - at);
    detector.Process(samples.data() + at, static_cast<unsigned>(count * 2));
  }
  detector.SetHandler(nullptr);
  return recorder.frames;
}

inline bool Contains(const std::vector<int>& bands, int band) {
  return std::find(bands.begin(), bands.end(), band) != bands.end();
}

// The detector as analysis method 3 sets it up: polyphonic (harmonic filter, relative threshold 0.1,
// bandwidth 0.02) or one-voice (no harmonic filter, 0.3, 0.06), automatic tuning on.
inline void ConfigureLikeAnalysis(TRealTimeKV107& detector, bool mono, bool autoTune = true) {
  detector.SetBandGainsOn(false);
  detector.SetMonoOnsetCheck(true);
  detector.SetAutoTune(autoTune);
  detector.SetMono(mono);
  detector.SetHarmonicFilter(!mono);
  detector.SetRelativeThreshold(mono ? 0.3f : 0.1f);
  detector.SetBandwidth(mono ? 0.06f : 0.02f);
}

}  // namespace resotest

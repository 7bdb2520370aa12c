#include "recognition/DetectorAnalysis.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "recognition/SemitoneFrequency.h"
#include "recognition/TRealTimeCorr1.h"
#include "recognition/TSAlg.h"

void TLocalNoteHandler::OnFrame() {
  for (int band = 0; band < bandCount_; ++band)
    if (!sounding_[band]) armed_[band] = false;
}

int16_t DetectorLevel(float value) {
  constexpr float kFloor = 1e-10f;
  const double level = value > kFloor ? 500.0 * std::log(static_cast<double>(value)) : 500.0 * std::log(1e-10);
  return static_cast<int16_t>(std::clamp(std::trunc(level), -32768.0, 32767.0));
}

namespace {

// The rows of a detector method: `feed` gives the samples of every row to the detector (and to whatever
// gives the levels); a band sounding after every frame that ended in the row and at its end is an event of
// the row; the row's levels are `power(band)` as GS levels.
template <class Detector, class Feed, class Power>
void RunDetectorRows(Detector& detector, TRowSampleReader& reader, const TAnalysisGrid& grid, Feed feed,
                     Power power, const TRowLevelsSink& rowLevels, const TNoteEventSink& addEvent) {
  const int bands = std::min(detector.BandCount(), kBandCount);
  std::unique_ptr<bool[]> armed(new bool[bands]);
  std::fill_n(armed.get(), bands, true);
  TLocalNoteHandler handler(detector.Sounding(), armed.get(), bands);
  detector.SetHandler(&handler);

  const bool* sounding = detector.Sounding();
  const float* eventLevels = detector.Levels();
  for (int row = 0; row < grid.rows; ++row) {
    feed(reader.Row(row));
    for (int band = 0; band < bands; ++band) {
      if (sounding[band] && armed[band] && eventLevels[band] > 1e-10f)
        addEvent(row, band, DetectorLevel(eventLevels[band]));
      armed[band] = true;
    }
    int16_t* levels = rowLevels(row);
    for (int band = 0; band < bands; ++band) levels[band] = DetectorLevel(power(band));
    TickAnalysisProgress(grid, row);
  }
  detector.SetHandler(nullptr);
}

// The tuning pre-pass: the detector alone, without a handler, learns the tuning from up to two seconds of
// frames in which it tuned (the whole selection when it has fewer), then forgets the signal but keeps what
// it learnt.
template <class Detector>
void RunTuningPrePass(Detector& detector, TRowSampleReader& reader, const TAnalysisGrid& grid) {
  detector.TuningCountdown = detector.SampleRate() * 2 / detector.FrameLength();
  for (int row = 0; row < grid.rows && detector.TuningCountdown != 0; ++row) {
    for (int sample : reader.Row(row)) {
      detector.ProcessSample(sample);
      if (detector.TuningCountdown == 0) break;
    }
  }
  detector.ClearState();
}

}  // namespace

void RunDetectorCorr1(IAnalysisSamples& samples, const TAnalysisGrid& grid, bool autoTune,
                      const TRowLevelsSink& rowLevels, const TNoteEventSink& addEvent) {
  TRealTimeCorr1 detector(AnalysisRate, kA4Band, kBandCount);
  TSAlg bank(AnalysisRate, kA4Band, kBandCount);
  detector.SetAttackFilter(true);
  detector.SetBandGainsOn(false);
  detector.SetAutoTune(autoTune);
  TRowSampleReader reader(samples, grid);

  if (autoTune) {
    const bool bandGains = detector.GetBandGainsOn();
    detector.SetBandGainsOn(false);
    RunTuningPrePass(detector, reader, grid);
    detector.SetBandGainsOn(bandGains);
  }

  // The detector and the bank are independent: each takes the row's samples as a run.
  RunDetectorRows(
      detector, reader, grid,
      [&](const std::vector<int>& run) {
        const auto count = static_cast<unsigned>(run.size());
        detector.ProcessSamples(run.data(), count);
        bank.ProcessSamples(run.data(), count);
      },
      [&](int band) { return bank.Power()[band]; }, rowLevels, addEvent);
}

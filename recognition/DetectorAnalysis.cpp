#include "recognition/DetectorAnalysis.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "recognition/SemitoneFrequency.h"
#include "recognition/TRealTimeKV107.h"

void TLocalNoteHandler::OnFrame() {
  for (int band = 0; band < bandCount_; ++band)
    if (!sounding_[band]) armed_[band] = false;
}

int16_t DetectorLevel(float value) {
  constexpr float kFloor = 1e-10f;
  const double level = value > kFloor ? 500.0 * std::log(static_cast<double>(value)) : 500.0 * std::log(1e-10);
  return static_cast<int16_t>(std::clamp(std::trunc(level), -32768.0, 32767.0));
}

void RunDetectorKV107(IAnalysisSamples& samples, const TAnalysisGrid& grid, const TSensorAnalysisOptions& options,
                      const TRowLevelsSink& rowLevels, const TNoteEventSink& addEvent) {
  TRealTimeKV107 detector(AnalysisRate, kA4Band, kBandCount);
  detector.SetBandGainsOn(false);
  detector.SetMonoOnsetCheck(true);
  detector.SetAutoTune(options.autoTune);
  detector.SetMono(options.mono);
  if (options.mono) {
    detector.SetHarmonicFilter(false);
    detector.SetRelativeThreshold(0.3f);
    detector.SetBandwidth(0.06f);
  } else {
    detector.SetHarmonicFilter(options.harmonicFilter);
    detector.SetRelativeThreshold(0.1f);
    detector.SetBandwidth(0.02f);
  }
  const int bands = std::min(detector.BandCount(), kBandCount);
  TRowSampleReader reader(samples, grid);

  if (options.autoTune) {
    // Learn the tuning from up to two seconds of frames with peaks, on the plain detector; then forget the
    // signal but keep what was learnt.
    const bool harmonicFilter = detector.GetHarmonicFilter();
    const bool bandGains = detector.GetBandGainsOn();
    const bool mono = detector.GetMono();
    detector.SetHarmonicFilter(false);
    detector.SetBandGainsOn(false);
    detector.SetMono(false);
    detector.TuningCountdown = detector.SampleRate() * 2 / detector.FrameLength();
    for (int row = 0; row < grid.rows && detector.TuningCountdown != 0; ++row) {
      for (int sample : reader.Row(row)) {
        detector.ProcessSample(sample);
        if (detector.TuningCountdown == 0) break;
      }
    }
    detector.ClearState();
    detector.SetHarmonicFilter(harmonicFilter);
    detector.SetBandGainsOn(bandGains);
    detector.SetMono(mono);
  }

  std::unique_ptr<bool[]> armed(new bool[bands]);
  std::fill_n(armed.get(), bands, true);
  TLocalNoteHandler handler(detector.Sounding(), armed.get(), bands);
  detector.SetHandler(&handler);

  const bool* sounding = detector.Sounding();
  const float* eventLevels = detector.Levels();
  for (int row = 0; row < grid.rows; ++row) {
    for (int sample : reader.Row(row)) detector.ProcessSample(sample);
    for (int band = 0; band < bands; ++band) {
      if (sounding[band] && armed[band] && eventLevels[band] > 1e-10f)
        addEvent(row, band, DetectorLevel(eventLevels[band]));
      armed[band] = true;
    }
    int16_t* levels = rowLevels(row);
    for (int band = 0; band < bands; ++band) levels[band] = DetectorLevel(detector.Power()[band]);
    TickAnalysisProgress(grid, row);
  }
  detector.SetHandler(nullptr);
}

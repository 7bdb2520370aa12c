// Analysis methods 3 and 5: the resonator note detector, or the correlation detector beside the resonator
// bank, run offline over the row grid.
//
// Besides the 84 levels of every row they report note events: for every row, the bands that the detector
// reported sounding after every frame that ended in the row and at the row's end, with their level. The
// note map is rebuilt from these events, so the detector, not the note search, decides where notes are.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "recognition/AnalysisFrame.h"
#include "recognition/INoteDetector.h"

// Keeps, per band, whether the band has sounded after every frame since the flags were last armed.
class TLocalNoteHandler : public INoteHandler {
public:
  TLocalNoteHandler(const bool* sounding, bool* armed, int bandCount)
      : sounding_(sounding), armed_(armed), bandCount_(bandCount) {}
  // The analysis stores the handler in the detector itself; attaching does nothing.
  void AttachDetector(INoteDetector*) override {}
  void OnFrame() override;

private:
  const bool* sounding_;
  bool* armed_;
  int bandCount_;
};

// The switches of the recognition settings that method 3 reads.
struct TSensorAnalysisOptions {
  bool autoTune = true;        // apAdvSensATune
  bool harmonicFilter = true;  // apAdvSensHarm
  bool mono = false;           // apAdvSensMono
};

// Where the rows and events go: rowLevels(i) gives the 84 levels of row i to write (bands the detector does
// not have keep what is there); addEvent(row, band, level) records one event.
using TRowLevelsSink = std::function<int16_t*(int row)>;
using TNoteEventSink = std::function<void(int row, int band, int16_t level)>;

// The rows of method 3 over a grid, with a progress tick after each row. With automatic tuning on, a
// pre-pass over up to the first two seconds of the selection first learns the detune. It runs on as many
// threads as the analysis has workers (recognition/SensorStages.h); the sinks are called on the calling
// thread.
void RunDetectorKV107(IAnalysisSamples& samples, const TAnalysisGrid& grid, const TSensorAnalysisOptions& options,
                      const TRowLevelsSink& rowLevels, const TNoteEventSink& addEvent);

// The rows of method 5: the correlation detector decides the events, the resonator bank (bandwidth 0.02)
// gives the levels; the attack filter is on. With automatic tuning on, the detector alone first learns the
// detune from up to two seconds of frames with an accepted pitch.
void RunDetectorCorr1(IAnalysisSamples& samples, const TAnalysisGrid& grid, bool autoTune,
                      const TRowLevelsSink& rowLevels, const TNoteEventSink& addEvent);

// A GS level from a detector power or level: trunc(500 ln value) above 1e-10, else trunc(500 ln 1e-10).
int16_t DetectorLevel(float value);

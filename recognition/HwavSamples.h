// The sample window of an audio document as the analysis reads it.
#pragma once

#include "audio/hwav.h"
#include "recognition/AnalysisSamples.h"

class THwavSamples final : public IAnalysisSamples {
public:
  explicit THwavSamples(hwav& samples) : samples_(samples) {}
  int GetLength() const override { return samples_.Length(); }
  void ReadInto(int* out, int first, int count) override { samples_.ReadInto(out, first, count); }

private:
  hwav& samples_;
};

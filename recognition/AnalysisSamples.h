// The samples an analysis reads: mono 16-bit at AnalysisRate, by sample index.
//
// The analysis methods see audio only through this interface. The recognizer's sample window fills it for
// documents; tests and tools hand it samples held in memory.
#pragma once

#include <vector>

class IAnalysisSamples {
public:
  virtual ~IAnalysisSamples() = default;
  // The number of samples of the audio.
  virtual int GetLength() const = 0;
  // out[k] := sample first + k for k < count; samples before 0 or past the end read as 0.
  virtual void ReadInto(int* out, int first, int count) = 0;
};

// Samples held in memory.
class TMemorySamples final : public IAnalysisSamples {
public:
  explicit TMemorySamples(std::vector<int> samples) : samples_(std::move(samples)) {}
  int GetLength() const override { return static_cast<int>(samples_.size()); }
  void ReadInto(int* out, int first, int count) override;

private:
  std::vector<int> samples_;
};

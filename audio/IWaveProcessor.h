// The consumer of captured sound: the wave recorder hands every filled buffer to one of these on its
// capture thread. The file recorder and the real-time note detectors implement it.
#pragma once

class IWaveProcessor {
public:
  // One buffer of interleaved 16-bit samples (8-bit unsigned data arrives through the same pointer);
  // the data is valid only during the call.
  virtual void Process(const short* data, unsigned bytes) = 0;
  virtual ~IWaveProcessor() = default;
};

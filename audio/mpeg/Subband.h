// Readers of the subbands of a layer I or II frame. One object per subband in use reads the subband's
// allocation, scale factors and samples from the frame, requantises the samples and puts them into the
// synthesis filters. The class depends on the layer and on whether the subband carries one channel, two
// channels, or two channels sharing one set of samples (intensity stereo).
#pragma once

#include <cstdint>

#include "audio/mpeg/Layer12Tables.h"

class THeaderMPEG;
class SynthesisFilter;
class Layer2GranuleReader;

// Channel selector of PutNextSample: 0 first channel to the first filter and second channel to the
// second; 1 first channel only; 2 second channel only, each to the first filter.
enum : unsigned { kBothChannels = 0, kFirstChannelOnly = 1, kSecondChannelOnly = 2 };

class Subband {
public:
  virtual ~Subband() = default;
  // Reads the allocation field(s) and feeds them to the CRC (crc is null for frames without one). False
  // for an allocation the format forbids.
  virtual bool ReadAllocation(THeaderMPEG& header, uint16_t* crc) = 0;
  // Reads the 6-bit scale-factor indices of every channel with samples.
  virtual void ReadScaleFactor(THeaderMPEG& header) = 0;
  // Reads the codes of one granule; true after the twelfth granule of the frame.
  virtual bool ReadSampleData(THeaderMPEG& header) = 0;
  // Requantises, scales and routes the next sample of the granule; true when the granule has no more.
  virtual bool PutNextSample(unsigned selector, SynthesisFilter* first, SynthesisFilter* second) = 0;

protected:
  explicit Subband(unsigned number) : number_(number) {}
  unsigned number_;
};

// One channel of a layer I subband.
class SubbandLayer1 : public Subband {
public:
  explicit SubbandLayer1(unsigned number) : Subband(number) {}
  bool ReadAllocation(THeaderMPEG& header, uint16_t* crc) override;
  void ReadScaleFactor(THeaderMPEG& header) override;
  bool ReadSampleData(THeaderMPEG& header) override;
  bool PutNextSample(unsigned selector, SynthesisFilter* first, SynthesisFilter* second) override;

protected:
  struct Channel {
    unsigned allocation = 0;
    unsigned sampleLength = 0;
    float factor = 0, offset = 0, scaleFactor = 0, sample = 0;
    bool SetAllocation(unsigned value);
    void ReadSample(THeaderMPEG& header);
    float Value() const { return sample * factor + offset; }
  };
  bool CountGranule();
  Channel first_;
  unsigned granule_ = 0;
};

// Two channels of a layer I subband, each with its own allocation.
class SubbandLayer1Stereo : public SubbandLayer1 {
public:
  explicit SubbandLayer1Stereo(unsigned number) : SubbandLayer1(number) {}
  bool ReadAllocation(THeaderMPEG& header, uint16_t* crc) override;
  void ReadScaleFactor(THeaderMPEG& header) override;
  bool ReadSampleData(THeaderMPEG& header) override;
  bool PutNextSample(unsigned selector, SynthesisFilter* first, SynthesisFilter* second) override;

private:
  Channel second_;
};

// Two channels of a layer I subband above the intensity bound: one allocation and one set of samples,
// a scale factor for each channel.
class SubbandLayer1IntensityStereo : public SubbandLayer1 {
public:
  explicit SubbandLayer1IntensityStereo(unsigned number) : SubbandLayer1(number) {}
  void ReadScaleFactor(THeaderMPEG& header) override;
  bool PutNextSample(unsigned selector, SynthesisFilter* first, SynthesisFilter* second) override;

private:
  float secondScaleFactor_ = 0;
};

// One channel of a layer II subband.
class SubbandLayer2 : public Subband {
public:
  SubbandLayer2(unsigned number, mpeg::Layer2Table table) : Subband(number), table_(table) {}
  bool ReadAllocation(THeaderMPEG& header, uint16_t* crc) override;
  // Reads the 2-bit scale-factor selection of each channel with samples and feeds it to the CRC.
  virtual void ReadScaleFactorSelection(THeaderMPEG& header, uint16_t* crc);
  void ReadScaleFactor(THeaderMPEG& header) override;
  bool ReadSampleData(THeaderMPEG& header) override;
  bool PutNextSample(unsigned selector, SynthesisFilter* first, SynthesisFilter* second) override;
  // After ReadScaleFactor: hands the reader this subband's codes, routed as PutNextSample routes them
  // (secondFilter: whether there is a second filter).
  virtual void PlanGranuleReading(Layer2GranuleReader& reader, unsigned selector, bool secondFilter) const;

  // Width of the allocation field of this subband.
  unsigned AllocationLength() const { return mpeg::Layer2AllocationBits(table_, number_); }

protected:
  struct Channel {
    unsigned allocation = 0;
    unsigned selection = 0;
    float scaleFactors[3] = {0, 0, 0};
    const mpeg::Layer2Class* quantisation = nullptr;
    float samples[3] = {0, 0, 0};  // the requantised samples of the granule, before scaling
    void ReadAllocation(THeaderMPEG& header, uint16_t* crc, unsigned bits);
    void ReadSelection(THeaderMPEG& header, uint16_t* crc);
    void ReadScaleFactors(THeaderMPEG& header);
    void ReadTriplet(THeaderMPEG& header);
  };
  void PrepareSampleReading(Channel& channel) const;
  unsigned Third() const { return (granule_ - 1) >> 2; }  // after ReadSampleData counted the granule
  bool CountGranule();

  mpeg::Layer2Table table_;
  Channel first_;
  unsigned granule_ = 0;
  unsigned sampleNumber_ = 0;
};

// Two channels of a layer II subband, each with its own allocation.
class SubbandLayer2Stereo : public SubbandLayer2 {
public:
  SubbandLayer2Stereo(unsigned number, mpeg::Layer2Table table) : SubbandLayer2(number, table) {}
  bool ReadAllocation(THeaderMPEG& header, uint16_t* crc) override;
  void ReadScaleFactorSelection(THeaderMPEG& header, uint16_t* crc) override;
  void ReadScaleFactor(THeaderMPEG& header) override;
  bool ReadSampleData(THeaderMPEG& header) override;
  bool PutNextSample(unsigned selector, SynthesisFilter* first, SynthesisFilter* second) override;
  void PlanGranuleReading(Layer2GranuleReader& reader, unsigned selector, bool secondFilter) const override;

private:
  Channel second_;
};

// Two channels of a layer II subband above the intensity bound: one allocation and one set of samples,
// a scale-factor selection and three scale factors for each channel.
class SubbandLayer2IntensityStereo : public SubbandLayer2 {
public:
  SubbandLayer2IntensityStereo(unsigned number, mpeg::Layer2Table table) : SubbandLayer2(number, table) {}
  void ReadScaleFactorSelection(THeaderMPEG& header, uint16_t* crc) override;
  void ReadScaleFactor(THeaderMPEG& header) override;
  bool PutNextSample(unsigned selector, SynthesisFilter* first, SynthesisFilter* second) override;
  void PlanGranuleReading(Layer2GranuleReader& reader, unsigned selector, bool secondFilter) const override;

private:
  Channel second_;  // only its selection and scale factors are used
};

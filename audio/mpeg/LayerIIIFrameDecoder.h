// The layer III decoding engine: one frame's side information and main data in, 18 x 32 subband samples
// per granule and output channel out, ready for the polyphase synthesis filters. It owns every piece of
// decoding state (reservoir, scale factors, IMDCT overlap), so decoders of different streams run side by
// side; only constant tables are shared. LayerIII_Decoder joins it to the frame reader and the filters.
#pragma once

#include <cstddef>
#include <cstdint>

#include "audio/mpeg/Bit_Reserve.h"
#include "audio/mpeg/LayerIIISideInfo.h"

// What the engine needs of a frame header.
struct LayerIIIFrameFormat {
  bool mpeg1 = true;      // header bit 19: two granules, MPEG-1 side information and scale factors
  int bandRow = 0;        // layer3::BandRow of the sampling rate
  int mode = 0;           // 0 stereo, 1 joint stereo, 2 dual channel, 3 single channel
  int modeExtension = 0;  // joint stereo: bit 1 mid/side, bit 0 intensity
  int channels() const { return mode == 3 ? 1 : 2; }
};

// Receives the subband samples of one granule for one output channel: rows[t][k] is time sample t of
// subband k, frequency inversion already applied.
class ILayerIIISubbandSink {
public:
  virtual void PutGranule(int outputChannel, const float (&rows)[18][32]) = 0;

protected:
  ~ILayerIIISubbandSink() = default;
};

class LayerIIIFrameDecoder {
public:
  // selector: 0 both channels, 1 the first, 2 the second, 3 both mixed into one (spectral average).
  explicit LayerIIIFrameDecoder(int selector = 0);

  // Forgets the reservoir and the overlap, as after a seek.
  void Reset();

  // Decodes one frame. sideInfo holds LayerIIISideInfoBytes() bytes, mainData the frame's main data.
  // Returns false, having delivered nothing, when the side information is invalid or the main data begins
  // before what the reservoir holds (the first frames after a seek); the main data is kept in both cases
  // except for invalid side information.
  bool DecodeFrame(const LayerIIIFrameFormat& format, const uint8_t* sideInfo, const uint8_t* mainData,
                   size_t mainDataBytes, ILayerIIISubbandSink& sink);

  // Output channels a frame of this format delivers (1 or 2).
  int OutputChannels(const LayerIIIFrameFormat& format) const;

  const LayerIIISideInfo& SideInfo() const { return side_; }

  // Granules whose Huffman data did not end exactly at part2_3_length (diagnostics for tests and tools).
  uint64_t MisalignedGranules() const { return misaligned_; }

private:
  struct ScaleFactors {
    uint8_t l[23];     // long bands
    uint8_t s[13][3];  // short bands by window
  };

  void ReadScaleFactors(int gr, int ch);
  void ReadLsfScaleFactors(int ch);
  // Gain of each stretch of lines with one scale factor, in the order the lines are coded.
  struct GainSegment {
    unsigned end;  // first line after the stretch
    float gain;
  };
  static constexpr int kMaxSegments = 8 + 13 * 3 + 2;
  void Dequantize(int gr, int ch, GainSegment* segments) const;
  void DecodeHuffman(int gr, int ch, uint64_t part2Start);
  void ProcessStereo(int gr);
  void AverageChannels();
  void Reorder(int gr, int ch);
  void Antialias(int gr, int ch);
  void Hybrid(int gr, int ch);

  const LayerIIIGranuleInfo& Info(int gr, int ch) const { return side_.gr[gr][ch]; }

  int selector_;
  LayerIIIFrameFormat format_;
  LayerIIISideInfo side_;
  Bit_Reserve reserve_;
  uint64_t misaligned_ = 0;

  ScaleFactors scalefac_[2] = {};
  unsigned intensityScale_ = 0;  // lower rates: bit 0 of the intensity channel's scalefac_compress

  unsigned nonzero_[2] = {576, 576};  // lines up to the last non-zero value, per channel
  float xr_[2][576];           // requantised, then stereo-processed lines
  float work_[576];            // reordered and alias-reduced lines of the channel being finished
  float overlap_[2][18][32];   // second halves of the last IMDCT, [time][subband], per channel
  float lanes_[18][32];        // long-block lines of a granule, [line][subband]
  float rows_[18][32];
};

// The decoded stream of an MPEG audio file: its frames turned into 16-bit little-endian PCM one frame at
// a time, served as bytes with a size, sequential reading and sample-exact seeking. It delivers both
// channels, one of them, or one channel holding the mix of both.
#pragma once

#include <cstdint>
#include <memory>

#include "audio/IAudioStream.h"
#include "audio/mpeg/MpegLayerDecoder.h"
#include "audio/mpeg/OutputBuffer.h"
#include "audio/mpeg/SynthesisFilter.h"

class THeaderMPEG;

// Output modes of TFileMPEG::CreateStream.
enum : unsigned { kMpegBothChannels = 0, kMpegFirstChannel = 1, kMpegSecondChannel = 2, kMpegMixDown = 3 };

class TAudioStreamMPEG final : public IAudioStream {
public:
  // The header belongs to the file object and must outlive the stream; the stream moves it.
  TAudioStreamMPEG(THeaderMPEG& header, unsigned outputMode, float scale);
  ~TAudioStreamMPEG() override;

  uint32_t GetSize() const override;
  bool Seek(uint32_t position) override;
  uint32_t Read(void* destination, uint32_t count) override;
  bool Failed() const override;

  // Channels of the decoded PCM (1 or 2).
  unsigned Channels() const { return twoChannelOutput_ ? 2 : 1; }

  // Decodes the frame the header stands on into the sample buffer.
  void DecodeFrame();

private:
  unsigned BytesPerSampleFrame() const { return twoChannelOutput_ ? 4 : 2; }

  THeaderMPEG& header_;
  bool twoChannelOutput_ = false;
  bool mixDown_ = false;
  unsigned selector12_ = 0;  // layers I and II
  unsigned selector3_ = 0;   // layer III
  bool ended_ = false;

  OutputBuffer out_;
  int16_t samples_[1152 * 2] = {};
  unsigned lastLayer_ = 0;
  std::unique_ptr<IMpegLayerDecoder> layer3_;
  std::unique_ptr<SynthesisFilter> first_;
  std::unique_ptr<SynthesisFilter> second_;

  uint32_t readPosition_ = 0;  // bytes into the decoded frame
  uint32_t decodedEnd_ = 0;    // bytes of the decoded frame
  uint64_t remaining_ = 0;     // bytes of the track after the read position
};

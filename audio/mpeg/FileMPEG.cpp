/*
 * Both constructors pass a byte source to Open, which builds the frame scanner and copies its
 * sizes, and, when frames exist, the first frame's format, into fields; CreateStream lends that
 * scanner to one stream.
 */
#include "audio/mpeg/FileMPEG.h"

#include "audio/mpeg/AudioStreamMPEG.h"
#include "audio/mpeg/THeaderMPEG.h"

TFileMPEG::TFileMPEG(const std::string& fileName, uint32_t startOffset, uint32_t length) {
  Open(mpeg::OpenFileSource(fileName), startOffset, length);
}

TFileMPEG::TFileMPEG(std::unique_ptr<mpeg::MpegByteSource> source, uint32_t startOffset, uint32_t length) {
  Open(std::move(source), startOffset, length);
}

TFileMPEG::~TFileMPEG() = default;

void TFileMPEG::Open(std::unique_ptr<mpeg::MpegByteSource> source, uint32_t startOffset, uint32_t length) {
  // A null source leaves header_ null, so IsOpen is false.
  if (!source) return;
  header_ = std::make_unique<THeaderMPEG>(std::move(source), startOffset, length);
  fileSize_ = header_->FileSize();
  frameCount_ = header_->FrameCount();
  totalSamples_ = header_->TrackSamples();
  if (frameCount_ == 0) return;
  const mpeg::MpegFrameHeader& first = header_->FirstHeader();
  versionBit_ = first.versionBit;
  samplingRate_ = first.samplingRate;
  channels_ = first.channels;
  layer_ = first.layer;
}

std::unique_ptr<IAudioStream> TFileMPEG::CreateStream(unsigned outputMode, float scale) {
  // Modes above 3 are rejected.
  if (!header_ || frameCount_ == 0 || outputMode > kMpegMixDown) return nullptr;
  return std::make_unique<TAudioStreamMPEG>(*header_, outputMode, scale);
}

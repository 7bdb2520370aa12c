// A compressed "data" chunk of a WAV file decoded to PCM through a codec. It decodes only forward, one
// source buffer per step (about a second of data); positions inside the current decoded block are reached
// without decoding, later ones by decoding up to them, earlier ones by decoding again from the start.
#pragma once

#include <cstdint>
#include <vector>

#include "audio/IAudioStream.h"
#include "audio/ReadOnlyFile.h"
#include "platform/acm/Acm.h"
#include "platform/base/Translation.h"

class TAudioStreamACM final : public IAudioStream {
public:
  // The text for a codec that cannot be set up.
  static constexpr platform::TText kOpenFailedText = RZ_TEXT("audio", "Системе не удается открыть драйвер ACM. Возможно он занят.");

  // `format` holds formatBytes bytes of the file's format block. Reads through `file` (borrowed).
  TAudioStreamACM(const TReadOnlyFile& file, const uint8_t* format, uint32_t formatBytes, uint32_t dataLength,
                  uint32_t dataOffset, uint32_t frameCount, uint32_t rate, uint16_t channels, uint16_t bits);
  ~TAudioStreamACM() override;

  // The codec stream is set up; a stream that is not delivers nothing.
  bool IsReady() const { return stream_ != nullptr; }
  bool Failed() const override { return file_.Failed(); }

  // frame count × block alignment of the PCM. The stream never delivers more, even where the codec decodes
  // more (a last block padded past the frame count).
  uint32_t GetSize() const override { return decodedSize_; }
  bool Seek(uint32_t position) override;
  uint32_t Read(void* destination, uint32_t count) override;

private:
  // Resets, unprepares and closes the codec stream, when there is one.
  void CloseCodec();
  bool DecodeStep(uint32_t* produced);
  bool Convert(uint32_t flags);
  void GiveBack(uint32_t read);

  const TReadOnlyFile& file_;
  uint32_t dataLength_;
  uint32_t dataOffset_;
  uint32_t sourcePos_ = 0;  // bytes of the data chunk consumed so far
  uint32_t decodedSize_;
  WAVEFORMATEX target_;
  HACMSTREAM stream_ = nullptr;
  uint32_t sourceSize_ = 0;
  uint32_t destinationSize_ = 0;
  std::vector<uint8_t> buffers_;  // the source buffer followed by the destination buffer
  ACMSTREAMHEADER header_;
  bool ended_ = true;      // no decoded data is available
  bool flushing_ = false;  // the source is exhausted and the codec is being drained
  uint32_t cursor_ = 0;    // read cursor in the destination buffer
  uint32_t valid_ = 0;     // end of the valid bytes there
  uint64_t blockStart_ = 0;  // decoded positions of the buffered block
  uint64_t blockEnd_ = 0;
};

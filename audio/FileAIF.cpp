#include "audio/FileAIF.h"

#include <audiofile.h>

#include <algorithm>
#include <cmath>
#include <new>

#include "audio/AifVirtualFile.h"
#include "audio/AudioStreamAIF.h"

namespace {

// The library answers -1 for a file format or a compression it does not know.
constexpr int kUnknown = -1;

// The rate as a whole number of frames per second, truncated toward zero; 0 for a rate the stream
// cannot carry (negative, not a number, beyond 32 bits).
uint32_t WholeRate(double rate) {
  if (!(rate >= 1.0) || rate >= 4294967296.0) return 0;
  return uint32_t(rate);
}

// Asks the library to deliver the track as little-endian PCM of the given width; true when it agrees and
// the frames it will deliver have the size that width and the channel count give.
bool SetDeliveredFormat(AFfilehandle handle, uint16_t bits, uint16_t channels) {
  const int format = bits == 8 ? AF_SAMPFMT_UNSIGNED : AF_SAMPFMT_TWOSCOMP;
  if (afSetVirtualSampleFormat(handle, AF_DEFAULT_TRACK, format, bits) != 0) return false;
  if (afSetVirtualByteOrder(handle, AF_DEFAULT_TRACK, AF_BYTEORDER_LITTLEENDIAN) != 0) return false;
  const float frameSize = afGetVirtualFrameSize(handle, AF_DEFAULT_TRACK, 0);
  return std::isfinite(frameSize) && long(frameSize) == long(bits / 8) * channels;
}

}  // namespace

TFileAIF::TFileAIF(const std::string& fileName) {
  // The library is written in C++ and lets bad_alloc out through its C calls: a file it could not
  // examine counts as one it could not open.
  try {
    Examine(fileName);
  } catch (const std::bad_alloc&) {
    if (handle_) afCloseFile(handle_);
    handle_ = nullptr;
  }
}

void TFileAIF::Examine(const std::string& fileName) {
  // The library reads the file through our view of it, which keeps a forged container size from sending
  // it on a walk of minutes past the end; it takes the view over, also when the open fails.
  AFvirtualfile* view = OpenAifVirtualFile(fileName, &fileSize);
  if (!view) return;
  AFfilehandle handle = afOpenVirtualFile(view, "r", AF_NULL_FILESETUP);
  if (!handle) return;
  handle_ = handle;
  source_ = &AifVirtualFileSource(view);

  int version = 0;
  const int fileFormat = afGetFileFormat(handle, &version);
  int sampleFormat = 0, sampleWidth = 0;
  afGetSampleFormat(handle, AF_DEFAULT_TRACK, &sampleFormat, &sampleWidth);
  const int compression = afGetCompression(handle, AF_DEFAULT_TRACK);
  if (compression != AF_COMPRESSION_NONE) {
    bitsPerSample = 16;
    if (compression != kUnknown) {
      const auto* name = static_cast<const char*>(
          afQueryPointer(AF_QUERYTYPE_COMPRESSION, AF_QUERY_NAME, compression, 0, 0));
      if (name) compressionName = name;
    }
  } else {
    const bool integer = sampleFormat == AF_SAMPFMT_TWOSCOMP || sampleFormat == AF_SAMPFMT_UNSIGNED;
    bitsPerSample = integer && sampleWidth <= 8 ? 8 : 16;  // wider integers and floating point become 16
  }

  sampleRate = WholeRate(afGetRate(handle, AF_DEFAULT_TRACK));
  const int trackChannels = afGetChannels(handle, AF_DEFAULT_TRACK);
  channels = trackChannels > 0 && trackChannels <= UINT16_MAX ? uint16_t(trackChannels) : 0;

  const bool delivered = !IsBad() && SetDeliveredFormat(handle, bitsPerSample, channels);

  // The decoded stream counts its bytes in 32 bits: a longer track is read up to the last whole frame
  // below 4 GiB rather than wrapping to a short length.
  const AFframecount frames = afGetFrameCount(handle, AF_DEFAULT_TRACK);
  const uint32_t frameBytes = IsBad() ? 1 : uint32_t(channels) * (bitsPerSample / 8);
  const uint64_t maxFrames = UINT32_MAX / frameBytes;
  frameCount = frames <= 0 ? 0 : uint32_t(std::min<uint64_t>(uint64_t(frames), maxFrames));

  error = !delivered || fileFormat == kUnknown || compression == kUnknown;
}

TFileAIF::~TFileAIF() {
  if (handle_) afCloseFile(handle_);
}

std::unique_ptr<IAudioStream> TFileAIF::CreateStream() {
  if (!IsOpen() || IsBad() || error) return nullptr;
  try {
    return std::make_unique<TAudioStreamAIF>(handle_, frameCount, source_);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

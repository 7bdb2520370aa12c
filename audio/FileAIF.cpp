#include "audio/FileAIF.h"

#include <af_vfs.h>
#include <audiofile.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <new>

#include "audio/AifVirtualFile.h"
#include "audio/AudioStreamAIF.h"
#include "audio/ReadOnlyFile.h"
#include "platform/base/ByteReader.h"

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

constexpr uint64_t kIrcamHeaderBytes = 1024;

// The declared format of a file, read from its header before the library sees it.
struct TDeclared {
  bool found = false;  // a header of a kind checked here
  bool noFormat = false;  // an AIFF or AIFF-C file without a whole "COMM" chunk, or a header cut short
  double rate = 0;
  uint64_t channels = 0;
  uint32_t storedBytes = 1;     // of a stored sample, at least 1
  uint32_t deliveredBytes = 2;  // of a delivered one: 1 for integers of 8 bits at most, else 2
};

// An IEEE 754 80-bit extended number (AIFF's rate): sign and 15-bit exponent, then a 64-bit mantissa with
// its integer bit.
double Extended(const uint8_t* b) {
  const int exponent = (b[0] & 0x7F) << 8 | b[1];
  uint64_t mantissa = 0;
  for (int i = 2; i < 10; ++i) mantissa = mantissa << 8 | b[i];
  if (exponent == 0x7FFF) return NAN;
  const double value = std::ldexp(double(mantissa), exponent - 16383 - 63);
  return (b[0] & 0x80) ? -value : value;
}

// The stored sample width of an AU encoding in bytes; 1 for the compressed ones (a few bits a sample).
uint32_t AuSampleBytes(uint32_t encoding) {
  switch (encoding) {
    case 3: return 2;  // 16-bit linear
    case 4: return 3;  // 24-bit linear
    case 5:            // 32-bit linear
    case 6: return 4;  // float
    case 7: return 8;  // double
    default: return 1;
  }
}

// The bytes of a delivered sample: 8-bit integers stay 8 bits, everything else becomes 16.
uint32_t DeliveredBytes(bool integer, int bits) { return integer && bits <= 8 ? 1 : 2; }

// Reads the header of an AU/SND (either byte order), AIFF/AIFF-C or IRCAM file.
TDeclared ReadDeclared(const TReadOnlyFile& file) {
  TDeclared d;
  uint8_t head[24] = {};
  const uint32_t got = file.ReadAt(0, head, sizeof head);
  platform::ByteReader h(head, got);
  if (got >= 24 && (std::memcmp(head, ".snd", 4) == 0 || std::memcmp(head, "dns.", 4) == 0)) {
    const bool big = head[0] == '.';
    d.found = true;
    const uint32_t encoding = big ? h.Be32At(12) : h.Le32At(12);
    d.storedBytes = AuSampleBytes(encoding);
    d.deliveredBytes = DeliveredBytes(encoding == 2, 8);  // 2: 8-bit linear
    d.rate = big ? h.Be32At(16) : h.Le32At(16);
    d.channels = big ? h.Be32At(20) : h.Le32At(20);
    return d;
  }
  // IRCAM: the magic 0x000Na364 (N from 1 to 4) in the byte order of the rest of the header, then the
  // rate as a float and the channel count.
  const bool ircamLittle = got >= 16 && head[0] == 0x64 && head[1] == 0xA3 && head[2] >= 1 && head[2] <= 4 &&
                           head[3] == 0;
  const bool ircamBig = got >= 16 && head[0] == 0 && head[1] >= 1 && head[1] <= 4 && head[2] == 0xA3 && head[3] == 0x64;
  if (ircamLittle || ircamBig) {
    const uint32_t bits = ircamBig ? h.Be32At(4) : h.Le32At(4);
    float rate;
    std::memcpy(&rate, &bits, sizeof rate);
    d.found = true;
    d.rate = rate;
    d.channels = ircamBig ? h.Be32At(8) : h.Le32At(8);
    d.storedBytes = 4;  // the widest it stores
    // The header is a block of 1024 bytes; the library takes a file cut inside it for one without frames.
    d.noFormat = file.Size() < kIrcamHeaderBytes;
    return d;
  }
  if (got < 12 || std::memcmp(head, "FORM", 4) != 0 ||
      (std::memcmp(head + 8, "AIFF", 4) != 0 && std::memcmp(head + 8, "AIFC", 4) != 0))
    return d;
  // The chunks up to the first "COMM", each a name, a big-endian size and its bytes padded to even.
  for (uint64_t at = 12; at + 8 <= file.Size();) {
    uint8_t chunk[26] = {};
    const uint32_t n = file.ReadAt(at, chunk, sizeof chunk);
    if (n < 8) break;
    platform::ByteReader c(chunk, n);
    const uint32_t size = c.Be32At(4);
    if (std::memcmp(chunk, "COMM", 4) == 0) {
      if (n < 26 || size < 18) break;  // too short to hold the format
      d.found = true;
      d.channels = c.Be16At(8);
      const uint16_t bits = c.Be16At(14);
      d.storedBytes = std::clamp<uint32_t>((bits + 7u) / 8u, 1, 8);
      d.deliveredBytes = DeliveredBytes(std::memcmp(head + 8, "AIFF", 4) == 0, bits);
      d.rate = Extended(chunk + 16);
      return d;
    }
    at += 8 + uint64_t(size) + (size & 1);
  }
  // The library would take the format of such a file from what an earlier file left in its memory.
  d.noFormat = true;
  return d;
}

// A format the program can hold, as a WAV header could declare it: a rate of at least 1 Hz below 2^32, a
// frame (as stored and as delivered, and at 16 bits) of at most 65535 bytes, and at most 2^32 - 1 bytes a
// second at 16 bits or the delivered width. A forged header beyond these sent the library into setting up
// buffers of hundreds of megabytes. The 16 bits are the width of the program's outputs (rz-decode's
// default, the expansion): a file whose 16-bit form no header could hold is refused here, so that every
// road gives it one verdict, as the WAV reader does.
bool Holdable(double rate, uint64_t channels, uint32_t storedBytes, uint32_t deliveredBytes) {
  if (!(rate >= 1.0) || rate >= 4294967296.0 || channels == 0) return false;
  const uint64_t outputBytes = std::max<uint32_t>(deliveredBytes, 2);
  const uint64_t frame = channels * std::max<uint64_t>(storedBytes, outputBytes);
  return frame <= UINT16_MAX && std::floor(rate) * double(channels * outputBytes) <= double(UINT32_MAX);
}

// The library's own messages (in English, for a programmer) would go to the standard error stream, even
// when a read succeeds; they are kept instead as the last message of the thread that caused them.
thread_local std::string g_libraryMessage;

void KeepLibraryMessage(long, const char* message) { g_libraryMessage = message ? message : ""; }

void RouteLibraryMessages() {
  static std::once_flag once;
  std::call_once(once, [] { afSetErrorHandler(KeepLibraryMessage); });
}

}  // namespace

const std::string& AudioFileLibraryMessage() { return g_libraryMessage; }

TFileAIF::TFileAIF(const std::string& fileName) {
  RouteLibraryMessages();
  g_libraryMessage.clear();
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
  const TDeclared declared = ReadDeclared(AifVirtualFileSource(view));
  if (declared.noFormat ||
      (declared.found && !Holdable(declared.rate, declared.channels, declared.storedBytes, declared.deliveredBytes))) {
    refused = true;
    af_virtual_file_destroy(view);
    return;
  }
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

  const double rate = afGetRate(handle, AF_DEFAULT_TRACK);
  const int trackChannels = afGetChannels(handle, AF_DEFAULT_TRACK);
  // Formats whose headers are not read above are held to the same bounds before any frame is set up.
  const uint32_t storedBytes = uint32_t(std::clamp(sampleWidth, 1, 64) + 7) / 8;
  if (trackChannels <= 0 || !Holdable(rate, uint64_t(trackChannels), storedBytes, bitsPerSample / 8u)) {
    refused = true;
    return;
  }
  sampleRate = WholeRate(rate);
  channels = uint16_t(trackChannels);

  const bool delivered = !IsBad() && SetDeliveredFormat(handle, bitsPerSample, channels);

  // The decoded stream counts its bytes in 32 bits: a longer track is read up to the last whole frame
  // below 4 GiB rather than wrapping to a short length.
  AFframecount frames = afGetFrameCount(handle, AF_DEFAULT_TRACK);
  // A header may count more frames than its data chunk holds; the library would read on past the chunk
  // (its pad byte, the chunks after it) as frames. Uncompressed data is counted by the chunk too.
  const AFfileoffset trackBytes = afGetTrackBytes(handle, AF_DEFAULT_TRACK);
  const float storedFrame = afGetFrameSize(handle, AF_DEFAULT_TRACK, 0);
  if (compression == AF_COMPRESSION_NONE && trackBytes >= 0 && std::isfinite(storedFrame) && storedFrame >= 1) {
    const AFframecount held = AFframecount(trackBytes / AFfileoffset(storedFrame));
    // Frames counted over no data at all (an AIFF without its "SSND" chunk): there is no sound to give.
    if (frames > 0 && held == 0) refused = true;
    frames = std::min<AFframecount>(frames, held);
  }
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

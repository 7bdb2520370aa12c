// A file read through the Audio File Library: AIFF, AIFF-C, NeXT/Sun AU and SND, IRCAM SF. The library is
// asked to deliver the data as 8-bit unsigned or 16-bit signed little-endian frames, converting width,
// sign, byte order and any compression itself; the decoded stream reads those frames.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "audio/IAudioStream.h"

class TReadOnlyFile;

// The library's file handle, kept opaque here so that only FileAIF.cpp and AudioStreamAIF.cpp include
// the library's header.
struct _AFfilehandle;

// The last message the library gave on this thread (it never reaches the user: the program's own texts say
// what failed); empty when it gave none since the last file was opened.
const std::string& AudioFileLibraryMessage();

class TFileAIF {
public:
  // Opens the file with the library and learns its format; never throws. The outcome is read through
  // IsOpen, IsBad, the error flag and the fields.
  explicit TFileAIF(const std::string& fileName);
  ~TFileAIF();
  TFileAIF(const TFileAIF&) = delete;
  TFileAIF& operator=(const TFileAIF&) = delete;

  // The library opened the file.
  bool IsOpen() const { return handle_ != nullptr; }
  // No usable format: a rate or channel count of 0, or a width other than 8 and 16 bits.
  bool IsBad() const {
    return refused || sampleRate == 0 || channels == 0 || (bitsPerSample != 8 && bitsPerSample != 16);
  }

  // A stream of the delivered frames, or null when the file is not open, bad or carries the error flag.
  // The stream reads through this object's library handle: it must not outlive the file object, and only
  // one stream at a time may read.
  std::unique_ptr<IAudioStream> CreateStream();

  // The library cannot deliver the file as 8- or 16-bit PCM (an unknown format or compression, a refused
  // virtual format or byte order, a frame size that does not match).
  bool error = true;
  // The header declares a rate or a channel count beyond what the program holds (a damaged or forged
  // file), found before the library set up anything for it, or is cut short, or counts frames over no
  // data; the file may then not be open.
  bool refused = false;
  // The delivered frames.
  uint32_t sampleRate = 0;
  uint16_t channels = 0;
  uint16_t bitsPerSample = 0;
  // The size of the file on disk; 0 when it cannot be learnt.
  uint64_t fileSize = 0;
  uint32_t frameCount = 0;
  // The library's name of the data's compression; empty for uncompressed data.
  std::string compressionName;

private:
  void Examine(const std::string& fileName);

  _AFfilehandle* handle_ = nullptr;
  const TReadOnlyFile* source_ = nullptr;  // the file the library reads, owned by its virtual file
};

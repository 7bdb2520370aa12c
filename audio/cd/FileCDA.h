// A track of an audio CD as a file: a ".cda" track file (RIFF form "CDDA" whose "fmt " chunk holds the
// track number at offset 2) names a track; the track is found on a CD drive that the CD access layer
// lists (the drive whose disc holds the file, otherwise the first one), and its place on the disc is read
// from the disc's table of contents. The audio is always 44100 Hz, 2 channels, 16 bits.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "audio/IAudioStream.h"
#include "audio/ReadOnlyFile.h"
#include "platform/base/ContainerRefusal.h"

class TFileCDA {
public:
  // Opens the track file, joins the CD access layer and finds the drive and the track; never throws.
  explicit TFileCDA(const std::string& fileName);
  // Leaves the CD access layer (the last track file stops it).
  ~TFileCDA();
  TFileCDA(const TFileCDA&) = delete;
  TFileCDA& operator=(const TFileCDA&) = delete;

  bool IsOpen() const { return file_.IsOpen(); }
  // No "fmt " chunk of at least 24 bytes was found.
  bool IsBad() const { return format_.empty(); }
  // The drive or the track was not found.
  bool IsUnresolved() const { return unresolved_; }
  // Why the track file is bad (the chunk, the field and its offset); empty when it is not.
  const platform::ContainerRefusal& Refusal() const { return refusal_; }

  // The stream of the track's audio; null when unresolved or when the drive is no longer listed.
  std::unique_ptr<IAudioStream> CreateStream();

  uint16_t TrackNumber() const;

  uint64_t fileSize = 0;    // of the track file itself
  uint32_t frameCount = 0;  // sectors × 588
  uint32_t startLba = 0;
  uint32_t sectorCount = 0;
  int32_t driveIndex = -1;  // in the CD access layer's drive list

private:
  void ReadChunks();
  void FindTrack();

  bool unresolved_ = true;
  bool joined_ = false;
  std::vector<uint8_t> format_;  // the first 24 bytes of the "fmt " chunk
  platform::ContainerRefusal refusal_;
  TReadOnlyFile file_;
};

// Track files that have joined the CD access layer in this process (for tests).
int CdJoinedTrackFiles();

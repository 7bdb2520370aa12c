#include "audio/cd/FileCDA.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>

#include "audio/cd/AudioStreamCDA.h"
#include "audio/cd/CdAccess.h"

namespace {

constexpr uint32_t kMinFormatBytes = 24;
// When the track after this one is a data track, this many sectors between them are no audio: the
// lead-out and lead-in of the first session.
constexpr uint32_t kSessionGapSectors = 11250;
constexpr uint8_t kDataTrackBit = 0x04;

uint32_t Le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint32_t Be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]); }

// Track files joined to the CD access layer. Files may be opened and closed on different threads (the
// GUI, the long-task worker, a player), so joining and leaving, with the start and stop of the layer they
// may bring, are serialised; the layer's drive list changes only while no other file is joined.
std::mutex g_joinMutex;
int g_joined = 0;

void JoinLayer() {
  std::lock_guard<std::mutex> lock(g_joinMutex);
  if (g_joined <= 0) {
    CdInitialize();
    g_joined = 1;
  } else {
    ++g_joined;
  }
}

void LeaveLayer() {
  std::lock_guard<std::mutex> lock(g_joinMutex);
  if (g_joined < 2) {
    CdShutdown();
    g_joined = 0;
  } else {
    --g_joined;
  }
}

}  // namespace

int CdJoinedTrackFiles() {
  std::lock_guard<std::mutex> lock(g_joinMutex);
  return g_joined;
}

TFileCDA::TFileCDA(const std::string& fileName) {
  if (!file_.Open(fileName)) return;
  fileSize = file_.Size();
  try {
    ReadChunks();
  } catch (const std::bad_alloc&) {
    format_.clear();
    file_.Close();
    return;
  }
  if (format_.empty()) return;
  JoinLayer();
  joined_ = true;
  driveIndex = CdDriveIndexForFile(fileName);
  FindTrack();
}

TFileCDA::~TFileCDA() {
  file_.Close();
  if (joined_) LeaveLayer();
}

uint16_t TFileCDA::TrackNumber() const { return format_.empty() ? 0 : uint16_t(format_[2] | format_[3] << 8); }

// The RIFF walk of WAV files: the end is min(RIFF size + 8, file size), 8-byte chunk headers, a chunk
// running past the end keeps what is there, an odd-sized chunk is followed by a pad byte. Each "fmt "
// chunk replaces an earlier one.
void TFileCDA::ReadChunks() {
  uint8_t head[12];
  if (file_.ReadAt(0, head, 12) != 12 || std::memcmp(head, "RIFF", 4) != 0 || std::memcmp(head + 8, "CDDA", 4) != 0)
    return;
  const uint32_t riffSize = Le32(head + 4);
  if (riffSize < 4) return;
  const uint64_t end = std::min(uint64_t(riffSize) + 8, fileSize);
  for (uint64_t pos = 12; pos < end;) {
    uint8_t chunk[8];
    if (file_.ReadAt(pos, chunk, 8) < 8) break;
    const uint32_t size = Le32(chunk + 4);
    const uint64_t contents = pos + 8;
    const uint64_t used = contents >= end ? 0 : std::min<uint64_t>(size, end - contents);
    if (std::memcmp(chunk, "fmt ", 4) == 0) {
      format_.clear();
      if (used >= kMinFormatBytes) {
        std::vector<uint8_t> copy(kMinFormatBytes);
        if (file_.ReadAt(contents, copy.data(), kMinFormatBytes) == kMinFormatBytes) format_ = std::move(copy);
      }
    }
    pos = contents + size + (size & 1);
  }
}

void TFileCDA::FindTrack() {
  const auto& drives = CdDriveList();
  if (driveIndex < 0 || size_t(driveIndex) >= drives.size()) return;
  uint8_t toc[kCdTocBytes] = {};
  if (CdReadToc(drives[size_t(driveIndex)].slot, toc) != kCdOk) return;
  const int track = TrackNumber(), first = toc[2], last = toc[3];
  if (track < first || track > last) return;
  // Only the descriptors the drive delivered count: its data length counts the bytes after the field.
  const size_t delivered = std::min<size_t>(kCdTocBytes, 2u + (size_t(toc[0]) << 8 | toc[1]));
  const size_t i = size_t(track - first);
  const uint8_t* here = toc + 4 + 8 * i;
  const uint8_t* next = here + 8;
  if (size_t(next + 8 - toc) > delivered) return;
  const uint32_t start = Be32(here + 4), end = Be32(next + 4);
  if (end <= start) return;  // a table that runs backwards names no track
  uint32_t sectors = end - start;
  if ((next[1] & kDataTrackBit) && sectors > kSessionGapSectors) sectors -= kSessionGapSectors;
  if (sectors > UINT32_MAX / kCdSectorBytes) return;
  startLba = start;
  sectorCount = sectors;
  frameCount = sectors * kCdFramesPerSector;
  unresolved_ = false;
}

std::unique_ptr<IAudioStream> TFileCDA::CreateStream() {
  const auto& drives = CdDriveList();
  if (unresolved_ || driveIndex < 0 || size_t(driveIndex) >= drives.size()) return nullptr;
  try {
    return std::make_unique<TAudioStreamCDA>(drives[size_t(driveIndex)].slot, startLba, sectorCount);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

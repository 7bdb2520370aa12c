#include "audio/cd/FileCDA.h"

#include <algorithm>
#include <mutex>
#include <new>

#include "audio/cd/AudioStreamCDA.h"
#include "audio/cd/CdAccess.h"
#include "platform/base/ByteReader.h"
#include "platform/base/RiffWalker.h"

namespace {

constexpr uint32_t kMinFormatBytes = 24;
// When the track after this one is a data track, this many sectors between them are no audio: the
// lead-out and lead-in of the first session.
constexpr uint32_t kSessionGapSectors = 11250;
constexpr uint8_t kDataTrackBit = 0x04;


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

uint16_t TFileCDA::TrackNumber() const { return platform::ByteReader(format_).Le16At(2); }

// The walk ends at min(RIFF size + 8, file size), and a chunk running past that end keeps what is there.
// Each "fmt " chunk replaces an earlier one; one shorter than 24 bytes leaves no format.
void TFileCDA::ReadChunks() {
  platform::RiffLayout layout("CDDA");
  layout.cutAtRiffEnd = true;
  layout.rules = {platform::RiffChunkRule("fmt ")
                      .AtLeast(kMinFormatBytes)
                      .WhenShort(platform::RiffShortChunk::kClears)
                      .Keep(kMinFormatBytes)};
  const platform::RiffWalk walk = platform::WalkRiff(
      [this](uint64_t offset, uint8_t* destination, size_t count) {
        return size_t(file_.ReadAt(offset, destination, uint32_t(count)));
      },
      fileSize, layout);
  refusal_ = walk.refusal;
  if (walk.Refused()) return;
  if (walk.taken[0].present)
    format_ = walk.taken[0].bytes;
  else
    refusal_ = platform::ContainerRefusal::Of("fmt ", nullptr, 12, "no chunk of 24 bytes or more");
}

void TFileCDA::FindTrack() {
  const auto& drives = CdDriveList();
  if (driveIndex < 0 || size_t(driveIndex) >= drives.size()) return;
  uint8_t toc[kCdTocBytes] = {};
  if (CdReadToc(drives[size_t(driveIndex)].slot, toc) != kCdOk) return;
  const int track = TrackNumber(), first = toc[2], last = toc[3];
  if (track < first || track > last) return;
  // Only the descriptors the drive delivered count: its data length counts the bytes after the field.
  const size_t delivered = std::min<size_t>(kCdTocBytes, 2u + platform::ByteReader(toc, 2).Be16At(0));
  platform::ByteReader table(toc, delivered);
  const size_t here = 4 + 8 * size_t(track - first), next = here + 8;
  if (!table.HasAt(next, 8)) return;
  const uint32_t start = table.Be32At(here + 4), end = table.Be32At(next + 4);
  if (end <= start) return;  // a table that runs backwards names no track
  uint32_t sectors = end - start;
  if ((table.U8At(next + 1) & kDataTrackBit) && sectors > kSessionGapSectors) sectors -= kSessionGapSectors;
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

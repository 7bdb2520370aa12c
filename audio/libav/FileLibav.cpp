#include "audio/libav/FileLibav.h"

#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <tuple>

#include "audio/RecordedRate.h"
#include "audio/libav/AudioStreamLibav.h"
#include "audio/libav/ByteSource.h"
#include "audio/libav/LibavApi.h"
#include "audio/libav/Session.h"

namespace {

// Counted lengths, by the file's identity and its last change, for the files this process read lately.
struct TFileIdentity {
  uint64_t device, inode, size;
  int64_t seconds, nanoseconds;
  bool operator<(const TFileIdentity& o) const {
    return std::tie(device, inode, size, seconds, nanoseconds) <
           std::tie(o.device, o.inode, o.size, o.seconds, o.nanoseconds);
  }
};
constexpr size_t kRememberedLengths = 64;

std::mutex& LengthsLock() {
  static std::mutex lock;
  return lock;
}
// Each length with the number of the remembering that last used it, so that a full table gives up the
// one used longest ago.
struct TRememberedLength {
  uint64_t frames, lastUse;
};
std::map<TFileIdentity, TRememberedLength>& Lengths() {
  static std::map<TFileIdentity, TRememberedLength> lengths;
  return lengths;
}
uint64_t NextUse() {
  static uint64_t uses = 0;
  return ++uses;
}

bool IdentityOf(const std::string& fileName, TFileIdentity* identity) {
  struct stat st {};
  if (::stat(fileName.c_str(), &st) != 0) return false;
  *identity = {uint64_t(st.st_dev), uint64_t(st.st_ino), uint64_t(st.st_size), int64_t(st.st_mtim.tv_sec),
               int64_t(st.st_mtim.tv_nsec)};
  return true;
}

bool RememberedLength(const TFileIdentity& identity, uint64_t* frames) {
  std::lock_guard<std::mutex> hold(LengthsLock());
  const auto found = Lengths().find(identity);
  if (found == Lengths().end()) return false;
  found->second.lastUse = NextUse();
  *frames = found->second.frames;
  return true;
}

void RememberLength(const TFileIdentity& identity, uint64_t frames) {
  std::lock_guard<std::mutex> hold(LengthsLock());
  try {
    if (Lengths().size() >= kRememberedLengths && !Lengths().count(identity)) {
      const auto oldest = std::min_element(Lengths().begin(), Lengths().end(), [](const auto& a, const auto& b) {
        return a.second.lastUse < b.second.lastUse;
      });
      Lengths().erase(oldest);
    }
    Lengths()[identity] = {frames, NextUse()};
  } catch (const std::bad_alloc&) {
    // Not remembered: the next reader counts again.
  }
}

// Blocks decoded between two reports of the count's progress.
constexpr unsigned kBlocksPerReport = 64;

// The frame just past a block: where the samples counted so far end.
uint64_t EndOfBlock(const libav::TSession& session) {
  return uint64_t(std::max<int64_t>(0, session.Position())) + session.Bytes() / session.FrameBytes();
}

// Whether the stream's samples end exactly where its container says: a second reading seeks to just before
// the stated end and decodes to the last sample (a stream too short for a seek, or one the container cannot
// seek in, is decoded whole). A header alone may claim anything (2^36 - 1 samples before forty seconds of
// frames, or the whole length of a file cut in half), and a length taken from it would have the analysis
// walk hours of silence past the end.
bool EndsWhereStated(const libav::IByteSource& source, const std::atomic<bool>* stop, uint64_t stated) {
  auto session = std::make_unique<libav::TSession>(source, stop);
  if (!session->Open()) return false;
  if (!session->SeekNear(stated - 1)) {
    session = std::make_unique<libav::TSession>(source, stop);
    if (!session->Open()) return false;
  }
  uint64_t end = 0;
  while (session->Next()) end = EndOfBlock(*session);
  return end == stated && !session->LostPosition() && !session->SourceFailed();
}

}  // namespace

TFileLibav::TFileLibav(const std::string& fileName, TLength length, const TCountProgress& progress)
    : fileName_(fileName) {
  auto file = std::make_unique<libav::TFileBytes>(fileName);
  if (!file->IsOpen()) return;
  source_ = std::move(file);
  open_ = true;
  Identify(length, progress);
}

TFileLibav::TFileLibav(const uint8_t* data, size_t size, const TCountProgress& progress) {
  source_ = std::make_unique<libav::TMemoryBytes>(data, size);
  open_ = true;
  Identify(TLength::kCount, progress);
}

TFileLibav::~TFileLibav() = default;

void TFileLibav::Identify(TLength length, const TCountProgress& progress) {
  fileSize = source_->Size();
  auto owned = std::make_unique<libav::TSession>(*source_, &stop_);
  libav::TSession& session = *owned;
  if (!session.Open()) {
    unsupported_ = session.LibraryMissing();
    bad_ = !unsupported_;
    reason_ = session.Reason();
    return;
  }
  const libav::TStreamFormat& format = session.Format();
  // A rate no one records at is a damaged header (a container's rate clipped to 2^31 - 1, a FLAC of 1 Hz
  // whose few frames would resample to hours).
  if (!IsRecordedRate(format.rate)) {
    bad_ = true;
    reason_ = libav::ErrorString(AVERROR_INVALIDDATA);
    return;
  }
  sampleRate = format.rate;
  channels = format.channels;
  bitsPerSample = format.bits;
  // The stream's bytes are counted in 32 bits: a longer stream is read up to its last whole frame there.
  const uint64_t maxFrames = UINT32_MAX / session.FrameBytes();
  // A stated length is taken once the samples are found to end there; otherwise it is counted (or left
  // open) like any length the container does not state.
  uint64_t frames = format.statedFrames > 0 && EndsWhereStated(*source_, &stop_, format.statedFrames)
                        ? format.statedFrames
                        : 0;
  TFileIdentity identity{};
  const bool known = !fileName_.empty() && IdentityOf(fileName_, &identity);
  if (frames == 0 && known && RememberedLength(identity, &frames)) lengthStated = true;
  if (frames > 0 || length != TLength::kCount) {
    lengthStated = frames > 0;
    lengthOpen = frames == 0 && length == TLength::kOpen;
    frameCount = uint32_t(lengthOpen ? maxFrames : std::min(frames, maxFrames));
    firstSession_ = std::move(owned);
    return;
  }
  // The container does not say: every frame is decoded and counted.
  unsigned blocks = 0;
  int reported = -1;
  while (session.Next()) {
    frames = EndOfBlock(session);
    if (progress && ++blocks % kBlocksPerReport == 0) {
      const int percent = fileSize ? int(std::min<uint64_t>(session.SourceOffset(), fileSize) * 100 / fileSize) : 0;
      if (percent != reported && !progress(percent)) {
        stopped_ = true;
        return;
      }
      reported = percent;
    }
  }
  if (session.SourceFailed()) {
    // The file could not be read to its end (an input error, or it shrank): not a length to trust.
    bad_ = true;
    reason_ = libav::ErrorString(AVERROR(EIO));
    return;
  }
  frameCount = uint32_t(std::min(frames, maxFrames));
  if (known) RememberLength(identity, frames);
}

std::unique_ptr<IAudioStream> TFileLibav::CreateStream() {
  if (!open_ || bad_ || stopped_ || unsupported_) return nullptr;
  try {
    auto session = std::move(firstSession_);
    if (!session) {
      session = std::make_unique<libav::TSession>(*source_, &stop_);
      if (!session->Open()) return nullptr;
    }
    const libav::TStreamFormat& format = session->Format();
    // The file changed under the reader since it was identified.
    if (format.rate != sampleRate || format.channels != channels || format.bits != bitsPerSample) return nullptr;
    const uint32_t size = frameCount * session->FrameBytes();
    return std::make_unique<libav::TAudioStreamLibav>(std::move(session), size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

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
// A work budget, when given, bounds this reading too.
bool EndsWhereStated(const libav::IByteSource& source, const std::atomic<bool>* stop, uint64_t stated,
                     uint64_t* budget) {
  auto session = std::make_unique<libav::TSession>(source, stop);
  session->SetWorkBudget(budget);
  if (!session->Open()) return false;
  if (!session->SeekNear(stated - 1)) {
    session = std::make_unique<libav::TSession>(source, stop);
    session->SetWorkBudget(budget);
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

TFileLibav::TFileLibav(const uint8_t* data, size_t size, const TCountProgress& progress, uint64_t workBudget)
    : workBudget_(workBudget), bounded_(workBudget != 0) {
  source_ = std::make_unique<libav::TMemoryBytes>(data, size);
  open_ = true;
  Identify(TLength::kCount, progress);
}

TFileLibav::~TFileLibav() = default;

void TFileLibav::Identify(TLength length, const TCountProgress& progress) {
  fileSize = source_->Size();
  auto owned = std::make_unique<libav::TSession>(*source_, &stop_);
  if (bounded_) owned->SetWorkBudget(&workBudget_);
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
  // A length left open is the most frames a stream of the file's own format holds.
  const uint64_t maxFrames = UINT32_MAX / session.FrameBytes();
  // A stated length is taken once the samples are found to end there; otherwise it is counted (or left
  // open) like any length the container does not state.
  uint64_t frames = format.statedFrames > 0 && EndsWhereStated(*source_, &stop_, format.statedFrames, bounded_ ? &workBudget_ : nullptr)
                        ? format.statedFrames
                        : 0;
  TFileIdentity identity{};
  const bool known = !fileName_.empty() && IdentityOf(fileName_, &identity);
  if (frames == 0 && known && RememberedLength(identity, &frames)) lengthStated = true;
  if (frames > 0 || length != TLength::kCount) {
    lengthStated = frames > 0;
    lengthOpen = frames == 0 && length == TLength::kOpen;
    if (!lengthOpen && frames > UINT32_MAX) {
      tooLong_ = true;
      return;
    }
    frameCount = uint32_t(lengthOpen ? maxFrames : frames);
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
  if (known) RememberLength(identity, frames);
  if (frames > UINT32_MAX) {
    tooLong_ = true;
    return;
  }
  frameCount = uint32_t(frames);
}

std::unique_ptr<IAudioStream> TFileLibav::CreateStream() {
  bool tooLong = false;
  return CreateStream(DeliveredFor(sampleRate, channels), &tooLong);
}

TFileLibav::TDelivered TFileLibav::DeliveredFor(uint32_t outputRate, uint16_t outputChannels) const {
  TDelivered own{sampleRate, channels, bitsPerSample, 0};
  if (outputChannels != 1 || outputRate == 0 || sampleRate == 0) return own;
  // As the conversion chain folds for a mono output: the frames of a whole rate ratio together with
  // their channels, else the channels of each frame.
  const uint32_t ratio = outputRate <= sampleRate && sampleRate % outputRate == 0 ? sampleRate / outputRate : 0;
  if (ratio != 0 && uint64_t(ratio) * channels > 1) return {outputRate, 1, 16, ratio};
  if (ratio == 0 && channels > 1) return {sampleRate, 1, 16, 1};
  return own;
}

std::unique_ptr<IAudioStream> TFileLibav::CreateStream(const TDelivered& delivered, bool* tooLong) {
  *tooLong = false;
  if (!open_ || bad_ || stopped_ || unsupported_ || tooLong_) return nullptr;
  try {
    auto session = std::move(firstSession_);
    if (!session) {
      session = std::make_unique<libav::TSession>(*source_, &stop_);
      if (bounded_) session->SetWorkBudget(&workBudget_);
      if (!session->Open()) return nullptr;
    }
    const libav::TStreamFormat& format = session->Format();
    // The file changed under the reader since it was identified.
    if (format.rate != sampleRate || format.channels != channels || format.bits != bitsPerSample) return nullptr;
    // The stream's bytes are counted in 32 bits: a known length that does not fit is refused, an open one
    // holds what fits, and a file whose samples go on past that says so when it is read there.
    const uint32_t deliveredBytes = delivered.group ? 2 : session->FrameBytes();
    const uint64_t frames = delivered.group ? uint64_t(frameCount) / delivered.group : frameCount;
    const uint64_t most = UINT32_MAX / deliveredBytes;
    if (!lengthOpen && frames > most) {
      *tooLong = true;
      return nullptr;
    }
    const uint32_t size = uint32_t((lengthOpen ? most : frames) * deliveredBytes);
    return std::make_unique<libav::TAudioStreamLibav>(std::move(session), size, delivered.group, lengthOpen);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

/*
 * Simulates a CD drive for tests. FakeDisc is a list of pieces, either in-memory bytes or files
 * read on demand, laid end to end in raw sectors; FakeCdDrive answers a small set of SCSI commands
 * from it. Every public method of the drive takes its mutex. Execute holds that mutex while it
 * logs the command, reports any pending unit attention and dispatches to ReadAudio, ModeSelect or
 * ReadToc, whose answers test setters can change. FakeScsiSystem maps drive numbers to shared
 * drives and hands out FakeHandle objects that forward commands and count as open until destroyed.
 */
#include "platform/scsi/FakeCdDrive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>

#include "platform/base/RegularFile.h"

namespace platform::scsi {

namespace {

// Example: address 0 is MSF 00:02:00, that is 150 frames at 75 to the second.
constexpr uint32_t kMsfOffset = 150;  // the two seconds before address 0

// Fixed-format sense data with a key and an additional sense code.
ScsiResult CheckCondition(uint8_t key, uint8_t asc) {
  // Byte 7 is the additional length: 10 more bytes after the first 8 make the 18 of senseLength.
  // 0x70 is the fixed, current-error format.
  ScsiResult r;
  r.status = kStatusCheckCondition;
  r.sense[0] = 0x70;
  r.sense[2] = key;
  r.sense[7] = 10;
  r.sense[12] = asc;
  r.senseLength = 18;
  return r;
}

ScsiResult Good(uint32_t transferred = 0) {
  ScsiResult r;
  r.transferred = transferred;
  return r;
}

// Reads n bytes as one big-endian number, as CDB fields are stored; n is at most 4 here.
uint32_t Be(const uint8_t* p, int n) {
  uint32_t v = 0;
  for (int i = 0; i < n; ++i) v = v << 8 | p[i];
  return v;
}

void PutBe32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v >> 24);
  p[1] = uint8_t(v >> 16);
  p[2] = uint8_t(v >> 8);
  p[3] = uint8_t(v);
}

// Rounds up: 3000 bytes take 2 sectors of 2352, the second only partly filled.
uint32_t SectorsFor(uint64_t bytes) { return uint32_t((bytes + kRawSectorBytes - 1) / kRawSectorBytes); }

}  // namespace

// ---- FakeDisc ----

uint32_t FakeDisc::AppendSectors(const std::vector<uint8_t>& bytes) {
  // The bytes are kept in the piece. The sector count rounds up, so a short tail still occupies a
  // whole sector.
  Piece piece;
  piece.first = sectors_;
  piece.sectors = SectorsFor(bytes.size());
  piece.bytes = bytes;
  sectors_ += piece.sectors;
  pieces_.push_back(std::move(piece));
  return pieces_.back().first;
}

uint32_t FakeDisc::AppendFile(const std::string& path, uint64_t bytes) {
  // Only the path and size are kept. The file is opened again on each read of its sectors, so it
  // must stay in place and keep its size while the disc is in use.
  Piece piece;
  piece.first = sectors_;
  piece.sectors = SectorsFor(bytes);
  piece.file = path;
  piece.fileBytes = bytes;
  sectors_ += piece.sectors;
  pieces_.push_back(std::move(piece));
  return pieces_.back().first;
}

bool FakeDisc::ReadSectors(uint32_t lba, uint32_t count, uint8_t* out) const {
  // Written as count > sectors_ - lba so that lba + count cannot overflow. A read of zero sectors
  // at the very end succeeds.
  if (lba > sectors_ || count > sectors_ - lba) return false;
  // Zeroing first makes sectors, or parts of them, beyond a piece's bytes read as zeros, such as
  // the tail of a 3000-byte file's second sector.
  std::memset(out, 0, size_t(count) * kRawSectorBytes);
  for (const Piece& piece : pieces_) {
    // from and to are the overlap of the wanted range with this piece, in disc addresses; pieces
    // outside the range are skipped.
    const uint32_t from = std::max(lba, piece.first), to = std::min(lba + count, piece.first + piece.sectors);
    if (from >= to) continue;
    const uint64_t offset = uint64_t(from - piece.first) * kRawSectorBytes;
    const uint64_t available = piece.file.empty() ? piece.bytes.size() : piece.fileBytes;
    const uint64_t wanted = uint64_t(to - from) * kRawSectorBytes;
    // Example: reading both sectors of a 3000-byte file gives wanted 4704 and n 3000, so the last
    // 1704 bytes stay zero.
    const uint64_t n = offset >= available ? 0 : std::min(wanted, available - offset);
    uint8_t* target = out + uint64_t(from - lba) * kRawSectorBytes;
    if (n == 0) continue;
    if (piece.file.empty()) {
      std::memcpy(target, piece.bytes.data() + offset, n);
      continue;
    }
    const int fd = platform::OpenRegularFile(piece.file);
    // A file that cannot be opened, or that yields fewer bytes than it had when appended, fails
    // the whole read. out may already be partly written by then.
    if (fd < 0) return false;
    const ssize_t got = pread(fd, target, n, off_t(offset));
    close(fd);
    if (got != ssize_t(n)) return false;
  }
  return true;
}

// ---- FakeCdDrive ----

FakeCdDrive::FakeCdDrive() {
  // The three standard reads return audio and the two vendor reads are refused until SetAnswer
  // changes them.
  answers_ = {{FakeRead::ReadCdUserData, FakeAnswer::Audio},
              {FakeRead::ReadCdAll, FakeAnswer::Audio},
              {FakeRead::Read10, FakeAnswer::Audio},
              {FakeRead::VendorD8, FakeAnswer::Refuse},
              {FakeRead::VendorD4, FakeAnswer::Refuse}};
}

void FakeCdDrive::InsertDisc(FakeDisc disc, bool reportChange) {
  std::lock_guard<std::mutex> lock(mutex_);
  disc_ = std::make_unique<FakeDisc>(std::move(disc));
  // A pending unit attention makes the next command other than INQUIRY fail once, as a drive does
  // after a disc change.
  unitAttention_ = reportChange;
}

void FakeCdDrive::EjectDisc() {
  std::lock_guard<std::mutex> lock(mutex_);
  disc_.reset();
}

void FakeCdDrive::SetAddress(const ScsiAddress& address) {
  std::lock_guard<std::mutex> lock(mutex_);
  address_ = address;
}

void FakeCdDrive::SetAnswer(FakeRead read, FakeAnswer answer) {
  std::lock_guard<std::mutex> lock(mutex_);
  answers_[read] = answer;
}

void FakeCdDrive::SetModeSelectAccepted(bool accepted) {
  std::lock_guard<std::mutex> lock(mutex_);
  modeSelectAccepted_ = accepted;
}

void FakeCdDrive::FailNextReads(int n) {
  std::lock_guard<std::mutex> lock(mutex_);
  failReads_ = n;
}

void FakeCdDrive::SetReadWriteRefused(bool refused) {
  std::lock_guard<std::mutex> lock(mutex_);
  readWriteRefused_ = refused;
}

void FakeCdDrive::SetOpenRefused(bool refused) {
  std::lock_guard<std::mutex> lock(mutex_);
  openRefused_ = refused;
}

void FakeCdDrive::SetAddressUnknown(bool unknown) {
  std::lock_guard<std::mutex> lock(mutex_);
  addressUnknown_ = unknown;
}

void FakeCdDrive::SetGone(bool gone) {
  std::lock_guard<std::mutex> lock(mutex_);
  gone_ = gone;
}

void FakeCdDrive::SetMountedDevice(dev_t device) {
  std::lock_guard<std::mutex> lock(mutex_);
  mounted_ = true;
  mountedDevice_ = device;
}

void FakeCdDrive::SetTocAnswer(std::vector<uint8_t> bytes) {
  std::lock_guard<std::mutex> lock(mutex_);
  // From now on ReadToc returns these bytes exactly, even with no disc, and does not look at the
  // format field.
  tocOverride_ = true;
  tocAnswer_ = std::move(bytes);
}

std::vector<FakeCommand> FakeCdDrive::Commands() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return log_;
}

void FakeCdDrive::ClearCommands() {
  std::lock_guard<std::mutex> lock(mutex_);
  log_.clear();
}

std::vector<uint8_t> FakeCdDrive::Opcodes() const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<uint8_t> out;
  // Execute logs only CDBs of at least 6 bytes, so the 0 only guards the index.
  for (const FakeCommand& c : log_) out.push_back(c.cdb.empty() ? 0 : c.cdb[0]);
  return out;
}

uint32_t FakeCdDrive::BlockSize() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return blockSize_;
}

bool FakeCdDrive::OpenAllowed(bool readWrite) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return !gone_ && !openRefused_ && !(readWrite && readWriteRefused_);
}

bool FakeCdDrive::AddressKnown(ScsiAddress& address) const {
  std::lock_guard<std::mutex> lock(mutex_);
  address = address_;
  // address is filled even when the answer is false.
  return !addressUnknown_ && !gone_;
}

bool FakeCdDrive::Gone() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return gone_;
}

bool FakeCdDrive::HoldsFile(dev_t device) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return mounted_ && mountedDevice_ == device;
}

ScsiResult FakeCdDrive::Execute(const uint8_t* cdb, uint8_t cdbLength, DataDirection direction, void* data,
                                uint32_t length) {
  std::lock_guard<std::mutex> lock(mutex_);
  // A gone drive, or a CDB outside 6 to 16 bytes, fails with an errno rather than sense data and
  // is not logged.
  if (gone_) {
    ScsiResult r;
    r.error = ENODEV;
    return r;
  }
  if (cdbLength < 6 || cdbLength > 16) {
    ScsiResult r;
    r.error = EINVAL;
    return r;
  }
  FakeCommand logged;
  logged.cdb.assign(cdb, cdb + cdbLength);
  // Only outgoing data is copied into the log. Incoming buffers are reached through in, which is
  // null for every other direction.
  if (direction == DataDirection::Out && data)
    logged.dataOut.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + length);
  log_.push_back(std::move(logged));
  uint8_t* in = direction == DataDirection::In ? static_cast<uint8_t*>(data) : nullptr;
  const uint32_t inLength = in ? length : 0;

  if (cdb[0] == 0x12) {  // INQUIRY: answered whatever the state of the medium
    // Byte 4 is the additional length, 31, so the answer is 36 bytes; the text fills bytes 8 to
    // 35.
    uint8_t answer[36] = {0x05, 0x80, 0x05, 0x02, 31};
    std::memcpy(answer + 8, "RZFAKE  CD-ROM DRIVE    1.0 ", 28);
    // The copy is cut to the smallest of the buffer, the allocation length in cdb[4], and 36.
    const uint32_t n = std::min<uint32_t>({inLength, cdb[4], sizeof answer});
    if (n) std::memcpy(in, answer, n);
    return Good(n);
  }
  // Checked after logging, so the refused command still appears in Commands. It is not carried out
  // and must be sent again.
  if (unitAttention_) {
    unitAttention_ = false;
    return CheckCondition(kSenseUnitAttention, 0x28);  // not ready to ready change, medium may have changed
  }
  switch (cdb[0]) {
    case 0x00:  // TEST UNIT READY
      return disc_ ? Good() : CheckCondition(kSenseNotReady, 0x3A);
    case 0x43:
      return ReadToc(cdb, in, inLength);
    case 0x15:
      return ModeSelect(cdb, direction == DataDirection::Out ? static_cast<const uint8_t*>(data) : nullptr,
                        direction == DataDirection::Out ? length : 0);
    case 0x4B:  // PAUSE/RESUME
      return disc_ ? Good() : CheckCondition(kSenseNotReady, 0x3A);
    case 0x28:
      // A CDB too short for the fields read falls through to the invalid-opcode answer.
      if (cdbLength < 10) break;
      // READ(10): the address is in bytes 2 to 5 and a two-byte count in bytes 7 and 8.
      return ReadAudio(FakeRead::Read10, Be(cdb + 2, 4), Be(cdb + 7, 2), in, inLength);
    case 0xBE:  // READ CD: user data only (0x10), or everything of the sector (0xF0)
      // Byte 9 selects the parts of the sector, and only these two selections are served. Both
      // deliver all 2352 bytes of each sector from the disc.
      if (cdbLength < 12 || (cdb[9] != 0x10 && cdb[9] != 0xF0)) break;
      return ReadAudio(cdb[9] == 0x10 ? FakeRead::ReadCdUserData : FakeRead::ReadCdAll, Be(cdb + 2, 4),
                       Be(cdb + 6, 3), in, inLength);
    case 0xD8:
      if (cdbLength < 12) break;
      // Here the count is four bytes from byte 6; for READ CD it is three.
      return ReadAudio(FakeRead::VendorD8, Be(cdb + 2, 4), Be(cdb + 6, 4), in, inLength);
    case 0xD4:
      if (cdbLength < 10) break;
      return ReadAudio(FakeRead::VendorD4, Be(cdb + 2, 4), Be(cdb + 7, 2), in, inLength);
    default:
      break;
  }
  return CheckCondition(kSenseIllegalRequest, 0x20);  // invalid command operation code
}

ScsiResult FakeCdDrive::ReadAudio(FakeRead kind, uint32_t lba, uint32_t count, void* data, uint32_t length) {
  // The configured answer comes first, so Refuse and Silent apply even with no disc. Silent
  // succeeds with nothing transferred.
  switch (answers_[kind]) {
    case FakeAnswer::Refuse:
      return CheckCondition(kSenseIllegalRequest, 0x20);
    case FakeAnswer::Silent:
      return Good();
    case FakeAnswer::Audio:
      break;
  }
  if (!disc_) return CheckCondition(kSenseNotReady, 0x3A);
  // READ(10) is served only while the block size is raw sectors, which ModeSelect sets.
  if (kind == FakeRead::Read10 && blockSize_ != kRawSectorBytes)
    return CheckCondition(kSenseIllegalRequest, 0x64);  // illegal mode for this track
  if (lba > disc_->LeadOut() || count > disc_->LeadOut() - lba)
    return CheckCondition(kSenseIllegalRequest, 0x21);  // address out of range
  // The buffer must hold every sector requested; for example, 2 sectors need 4704 bytes.
  if (uint64_t(count) * kRawSectorBytes > length || (count && !data)) return CheckCondition(kSenseIllegalRequest, 0x24);
  // Only reads that pass every check above use up an injected failure.
  if (failReads_ > 0) {
    --failReads_;
    return CheckCondition(kSenseMediumError, 0x11);  // unrecovered read error
  }
  if (!disc_->ReadSectors(lba, count, static_cast<uint8_t*>(data))) return CheckCondition(kSenseMediumError, 0x11);
  // count * 2352 fits 32 bits, because the length check above already bounded it by length.
  return Good(count * kRawSectorBytes);
}

// The parameter list: a 4-byte header whose byte 3 is the length of the block descriptors, then one
// 8-byte block descriptor whose bytes 5 to 7 give the block length, then mode pages (accepted as sent).
ScsiResult FakeCdDrive::ModeSelect(const uint8_t* cdb, const uint8_t* data, uint32_t length) {
  // While refused, MODE SELECT fails as an unknown command.
  if (!modeSelectAccepted_) return CheckCondition(kSenseIllegalRequest, 0x20);
  const uint32_t listLength = cdb[4];
  if (listLength == 0) return Good();
  // Fewer than 4 bytes cannot hold the header. A buffer shorter than the list length named in the
  // CDB also fails.
  if (!data || length < listLength || listLength < 4) return CheckCondition(kSenseIllegalRequest, 0x1A);
  const uint32_t descriptors = data[3];
  // The descriptor is read only when the header reports at least one 8-byte descriptor and the
  // list reaches byte 11. Otherwise the block size stays as it was.
  if (descriptors >= 8 && listLength >= 12) {
    // Bytes 9 to 11 are bytes 5 to 7 of the descriptor that follows the 4-byte header; for
    // example, 00 09 30 is 2352.
    const uint32_t block = Be(data + 9, 3);
    if (block != 2048 && block != kRawSectorBytes) return CheckCondition(kSenseIllegalRequest, 0x26);
    blockSize_ = block;
  }
  return Good();
}

ScsiResult FakeCdDrive::ReadToc(const uint8_t* cdb, void* data, uint32_t length) const {
  if (!disc_ && !tocOverride_) return CheckCondition(kSenseNotReady, 0x3A);
  const uint32_t allocation = Be(cdb + 7, 2);
  std::vector<uint8_t> toc;
  if (tocOverride_) {
    toc = tocAnswer_;
  } else {
    // Only format 0, the track list, is built, and a disc without tracks has none to give.
    if ((cdb[2] & 0x0F) != 0 || disc_->Tracks().empty()) return CheckCondition(kSenseIllegalRequest, 0x24);
    const bool msf = cdb[1] & 0x02;
    const auto& tracks = disc_->Tracks();
    // Four header bytes plus one 8-byte descriptor per track and one for the lead-out: 3 tracks
    // make 36 bytes. The length field then holds 34, since it leaves out its own two bytes.
    toc.resize(4 + 8 * (tracks.size() + 1));
    const uint32_t dataLength = uint32_t(toc.size() - 2);
    toc[0] = uint8_t(dataLength >> 8);
    toc[1] = uint8_t(dataLength);
    toc[2] = uint8_t(tracks.front().number);
    toc[3] = uint8_t(tracks.back().number);
    auto put = [&](size_t i, int number, bool dataTrack, uint32_t lba) {
      uint8_t* d = &toc[4 + 8 * i];
      // The upper nibble, 1, is the ADR field; 0x04 in the control nibble marks a data track.
      d[1] = uint8_t(0x10 | (dataTrack ? 0x04 : 0x00));
      d[2] = uint8_t(number);
      if (msf) {
        const uint32_t a = lba + kMsfOffset;
        d[4] = 0;
        // Example: lba 4350 gives a = 4500, which is 01:00:00.
        d[5] = uint8_t(a / 4500);
        d[6] = uint8_t(a / 75 % 60);
        d[7] = uint8_t(a % 75);
      } else {
        PutBe32(d + 4, lba);
      }
    };
    for (size_t i = 0; i < tracks.size(); ++i) put(i, tracks[i].number, tracks[i].data, tracks[i].start);
    // The lead-out descriptor uses track number 0xAA and takes the data flag of the last track.
    put(tracks.size(), 0xAA, tracks.back().data, disc_->LeadOut());
  }
  // Bounded by both the CDB's allocation length and the buffer.
  const uint32_t n = std::min<uint32_t>({allocation, length, uint32_t(toc.size())});
  if (n) std::memcpy(data, toc.data(), n);
  return Good(n);
}

// ---- FakeScsiSystem ----

namespace {

class FakeHandle final : public IScsiDrive {
public:
  FakeHandle(std::shared_ptr<FakeCdDrive> drive, std::function<void()> onClose)
      : drive_(std::move(drive)), onClose_(std::move(onClose)) {}
  // Runs when the handle is destroyed, which is what brings the system's open count down.
  ~FakeHandle() override { onClose_(); }
  bool GetAddress(ScsiAddress& address) override { return drive_->AddressKnown(address); }
  // The unnamed last argument is not used.
  ScsiResult Execute(const uint8_t* cdb, uint8_t cdbLength, DataDirection direction, void* data, uint32_t length,
                     uint32_t) override {
    return drive_->Execute(cdb, cdbLength, direction, data, length);
  }

private:
  std::shared_ptr<FakeCdDrive> drive_;
  std::function<void()> onClose_;
};

}  // namespace

void FakeScsiSystem::AddDrive(int number, std::shared_ptr<FakeCdDrive> drive) {
  std::lock_guard<std::mutex> lock(shared_->mutex);
  // A number already present is replaced.
  shared_->drives[number] = std::move(drive);
}

std::vector<int> FakeScsiSystem::ListCdDrives() {
  std::lock_guard<std::mutex> lock(shared_->mutex);
  std::vector<int> out;
  for (const auto& [number, drive] : shared_->drives) out.push_back(number);
  return out;
}

std::unique_ptr<IScsiDrive> FakeScsiSystem::Open(int number, bool readWrite) {
  std::lock_guard<std::mutex> lock(shared_->mutex);
  const auto it = shared_->drives.find(number);
  if (it == shared_->drives.end()) {
    errno = ENOENT;
    return nullptr;
  }
  if (!it->second->OpenAllowed(readWrite)) {
    // ENXIO for a gone drive; EACCES for a refused open or a refused read-write open.
    errno = it->second->Gone() ? ENXIO : EACCES;
    return nullptr;
  }
  ++shared_->openHandles;
  // The close callback holds only a weak pointer. A handle that outlives the system therefore does
  // not keep its state alive, and closing it then changes nothing.
  std::weak_ptr<Shared> shared = shared_;
  return std::make_unique<FakeHandle>(it->second, [shared] {
    if (auto s = shared.lock()) {
      std::lock_guard<std::mutex> guard(s->mutex);
      --s->openHandles;
    }
  });
}

int FakeScsiSystem::DriveOfFile(const std::string& path) {
  struct stat st;
  // stat runs before the lock. The file's device number is then matched against each drive's
  // mounted device.
  if (stat(path.c_str(), &st) != 0) return -1;
  std::lock_guard<std::mutex> lock(shared_->mutex);
  for (const auto& [number, drive] : shared_->drives)
    if (drive->HoldsFile(st.st_dev)) return number;
  // -1 when the path cannot be stat'ed or no drive holds it.
  return -1;
}

int FakeScsiSystem::OpenHandles() const {
  std::lock_guard<std::mutex> lock(shared_->mutex);
  return shared_->openHandles;
}

}  // namespace platform::scsi

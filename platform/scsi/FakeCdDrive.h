// CD drives made of disc images, for tests and for machines without a drive (RZ_CD_IMAGES). A fake drive
// answers the commands that reading audio CDs uses as a real drive does: INQUIRY, TEST UNIT READY,
// READ TOC, MODE SELECT(6) (block size 2048 or 2352), PAUSE/RESUME, READ CD, READ(10) in the 2352-byte
// block size, and the vendor reads 0xD8 and 0xD4. Which read commands deliver audio, refuse, or report
// success without writing anything is set per drive, as is a changed disc, failing reads, refused opens
// and a drive that goes away; every command is logged.
#pragma once

#include <sys/types.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/scsi/ScsiDrive.h"

namespace platform::scsi {

inline constexpr uint32_t kRawSectorBytes = 2352;

struct FakeTrack {
  int number = 1;
  bool data = false;   // a data track (control bit 2 in the table of contents)
  uint32_t start = 0;  // logical block address of its first sector
};

// The sectors of a disc, laid end to end from address 0 (pieces of memory or of files), and its tracks.
class FakeDisc {
public:
  // Appends bytes as the next sectors, the last one padded with zeros; the address of the first.
  uint32_t AppendSectors(const std::vector<uint8_t>& bytes);
  // Appends the first `bytes` bytes of a file (read when a sector is asked for), padded likewise.
  uint32_t AppendFile(const std::string& path, uint64_t bytes);
  void AddTrack(const FakeTrack& track) { tracks_.push_back(track); }

  const std::vector<FakeTrack>& Tracks() const { return tracks_; }
  // The address after the last sector: the lead-out.
  uint32_t LeadOut() const { return sectors_; }
  // Copies sectors [lba, lba + count) into out; false when they do not exist or a file cannot be read.
  bool ReadSectors(uint32_t lba, uint32_t count, uint8_t* out) const;

private:
  struct Piece {
    uint32_t first = 0;
    uint32_t sectors = 0;
    std::string file;            // read from this file when not empty
    std::vector<uint8_t> bytes;  // otherwise these bytes (zeros past their end)
    uint64_t fileBytes = 0;
  };
  std::vector<Piece> pieces_;
  std::vector<FakeTrack> tracks_;
  uint32_t sectors_ = 0;
};

enum class FakeRead { ReadCdUserData, ReadCdAll, Read10, VendorD8, VendorD4 };
enum class FakeAnswer { Audio, Refuse, Silent };

struct FakeCommand {
  std::vector<uint8_t> cdb;
  std::vector<uint8_t> dataOut;  // the parameter data a command sent to the drive
};

class FakeCdDrive {
public:
  FakeCdDrive();

  // A disc goes in (the drive then reports a unit attention once, as after a disc change) or out.
  void InsertDisc(FakeDisc disc, bool reportChange = false);
  void EjectDisc();
  void SetAddress(const ScsiAddress& address);
  void SetAnswer(FakeRead read, FakeAnswer answer);
  void SetModeSelectAccepted(bool accepted);
  // The next n reads of audio fail with a medium error.
  void FailNextReads(int n);
  // Opens for writing are refused (a read-only device node); every open is refused.
  void SetReadWriteRefused(bool refused);
  void SetOpenRefused(bool refused);
  // The address is unknown to the system.
  void SetAddressUnknown(bool unknown);
  // The drive has been removed: open handles answer ENODEV and opens fail.
  void SetGone(bool gone);
  // Files on this file system lie on this drive's disc.
  void SetMountedDevice(dev_t device);
  // READ TOC answers these bytes instead of the disc's table (damaged or hostile answers).
  void SetTocAnswer(std::vector<uint8_t> bytes);

  std::vector<FakeCommand> Commands() const;
  void ClearCommands();
  // The opcodes of the commands received, in order.
  std::vector<uint8_t> Opcodes() const;
  uint32_t BlockSize() const;

  // Sends one command to the drive.
  ScsiResult Execute(const uint8_t* cdb, uint8_t cdbLength, DataDirection direction, void* data, uint32_t length);

  bool OpenAllowed(bool readWrite) const;
  bool AddressKnown(ScsiAddress& address) const;
  bool Gone() const;
  bool HoldsFile(dev_t device) const;

private:
  ScsiResult ReadAudio(FakeRead kind, uint32_t lba, uint32_t count, void* data, uint32_t length);
  ScsiResult ModeSelect(const uint8_t* cdb, const uint8_t* data, uint32_t length);
  ScsiResult ReadToc(const uint8_t* cdb, void* data, uint32_t length) const;

  mutable std::mutex mutex_;
  std::unique_ptr<FakeDisc> disc_;
  bool unitAttention_ = false;
  ScsiAddress address_;
  std::map<FakeRead, FakeAnswer> answers_;
  bool modeSelectAccepted_ = true;
  int failReads_ = 0;
  bool readWriteRefused_ = false;
  bool openRefused_ = false;
  bool addressUnknown_ = false;
  bool gone_ = false;
  bool mounted_ = false;
  dev_t mountedDevice_ = 0;
  bool tocOverride_ = false;
  std::vector<uint8_t> tocAnswer_;
  uint32_t blockSize_ = 2048;
  std::vector<FakeCommand> log_;
};

// A machine whose CD drives are fake drives.
class FakeScsiSystem final : public IScsiSystem {
public:
  void AddDrive(int number, std::shared_ptr<FakeCdDrive> drive);
  std::vector<int> ListCdDrives() override;
  std::unique_ptr<IScsiDrive> Open(int drive, bool readWrite) override;
  int DriveOfFile(const std::string& path) override;
  // Handles open at this moment (every probe and slot handle must be given back).
  int OpenHandles() const;

private:
  struct Shared {
    std::mutex mutex;
    std::map<int, std::shared_ptr<FakeCdDrive>> drives;
    int openHandles = 0;
  };
  std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
};

}  // namespace platform::scsi

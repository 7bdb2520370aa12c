// SCSI pass-through to CD drives: the machine's CD drives by number (drive N is /dev/srN), a drive opened
// for commands, and one request at a time sent through it with its data. This is all the CD access of the
// audio library needs of the system; tests and machines without a drive put fake drives in its place.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform::scsi {

enum class DataDirection { None, In, Out };

// Where a drive sits: host adapter (the SCSI host number), channel, target id and LUN.
struct ScsiAddress {
  int host = 0;
  int channel = 0;
  int target = 0;
  int lun = 0;
};

// SCSI status bytes and sense keys that the callers tell apart.
inline constexpr uint8_t kStatusGood = 0x00;
inline constexpr uint8_t kStatusCheckCondition = 0x02;
inline constexpr uint8_t kSenseNotReady = 0x2;
inline constexpr uint8_t kSenseMediumError = 0x3;
inline constexpr uint8_t kSenseIllegalRequest = 0x5;
inline constexpr uint8_t kSenseUnitAttention = 0x6;

// What one request came to.
struct ScsiResult {
  // 0 when the request reached the drive and its answer came back; otherwise the system's error number
  // (EBADF or ENODEV for a drive that has gone away, EIO for a transport failure or time-out).
  int error = 0;
  // The drive's status byte: 0 GOOD, 2 CHECK CONDITION (then the sense data says why).
  uint8_t status = kStatusGood;
  uint8_t sense[32] = {};
  uint8_t senseLength = 0;
  // Bytes of data actually moved.
  uint32_t transferred = 0;

  bool Succeeded() const { return error == 0 && status == kStatusGood; }
  // The sense key of fixed or descriptor sense data; 0 without sense data.
  uint8_t SenseKey() const;
  // The drive reports a unit attention: its medium has changed (or it was reset) since it was last asked.
  bool UnitAttention() const { return error == 0 && status == kStatusCheckCondition && SenseKey() == kSenseUnitAttention; }
  // The open drive is no longer usable (it was removed, or the handle is wrong).
  bool DriveGone() const;
};

// One drive, open for commands. Not shared between threads without a lock of the caller's.
class IScsiDrive {
public:
  virtual ~IScsiDrive() = default;
  // The drive's SCSI address; false when the system does not know it.
  virtual bool GetAddress(ScsiAddress& address) = 0;
  // Sends one command (6 to 16 bytes) with its data and waits for its answer, at most timeoutMs.
  virtual ScsiResult Execute(const uint8_t* cdb, uint8_t cdbLength, DataDirection direction, void* data,
                             uint32_t length, uint32_t timeoutMs) = 0;
};

// The machine's CD drives.
class IScsiSystem {
public:
  virtual ~IScsiSystem() = default;
  // The numbers of the CD drives present, ascending.
  virtual std::vector<int> ListCdDrives() = 0;
  // Opens a drive for commands, for reading and writing or for reading only; null (errno set) when the
  // system refuses.
  virtual std::unique_ptr<IScsiDrive> Open(int drive, bool readWrite) = 0;
  // The drive whose disc holds the file (the file lies on a file system mounted from the drive); -1 when
  // the file is on no CD drive or cannot be examined.
  virtual int DriveOfFile(const std::string& path) = 0;
};

// The process-wide system: one a test installed, or fake drives serving the disc images (CUE sheets)
// named by the environment variable RZ_CD_IMAGES (separated by ':'), or the real drives /dev/sr*.
IScsiSystem& CurrentScsiSystem();

// Installs a system as the process-wide one for its own lifetime (tests).
class ScopedScsiSystem {
public:
  explicit ScopedScsiSystem(IScsiSystem& system);
  ~ScopedScsiSystem();
  ScopedScsiSystem(const ScopedScsiSystem&) = delete;
  ScopedScsiSystem& operator=(const ScopedScsiSystem&) = delete;

private:
  IScsiSystem* previous_;
};

}  // namespace platform::scsi

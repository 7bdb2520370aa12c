/*
 * Lists, opens and drives CD drives through the sr<N> nodes of one device folder. SgDrive owns an
 * open file descriptor and passes each command to the kernel with the SG_IO ioctl, turning the
 * reply into a ScsiResult. LinuxScsiSystem finds drives by the names in the folder, opens their
 * nodes, and finds the drive of a file by comparing device numbers.
 */
#include "platform/scsi/LinuxScsi.h"

#include <dirent.h>
#include <fcntl.h>
#include <scsi/scsi.h>
#include <scsi/sg.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace platform::scsi {

namespace {

constexpr int kMaxDrive = 255;

// The host status of a request that reached the drive; the driver status without its "sense data
// present" bit. Anything else means the request itself failed.
constexpr unsigned kHostOk = 0;
constexpr unsigned kDriverSenseBit = 0x08;

class SgDrive final : public IScsiDrive {
public:
  explicit SgDrive(int fd) : fd_(fd) {}
  ~SgDrive() override { close(fd_); }

  bool GetAddress(ScsiAddress& address) override {
    struct {
      int devId;
      int hostUniqueId;
    } idlun{};
    int bus = 0;
    // The host is the bus number. The target, LUN and channel are the low, second and third bytes
    // of devId, as decoded below.
    if (ioctl(fd_, SCSI_IOCTL_GET_IDLUN, &idlun) != 0 || ioctl(fd_, SCSI_IOCTL_GET_BUS_NUMBER, &bus) != 0) return false;
    address.host = bus;
    address.channel = (idlun.devId >> 16) & 0xFF;
    address.target = idlun.devId & 0xFF;
    address.lun = (idlun.devId >> 8) & 0xFF;
    return true;
  }

  ScsiResult Execute(const uint8_t* cdb, uint8_t cdbLength, DataDirection direction, void* data, uint32_t length,
                     uint32_t timeoutMs) override {
    ScsiResult result;
    sg_io_hdr_t io{};
    io.interface_id = 'S';
    io.cmd_len = cdbLength;
    io.cmdp = const_cast<uint8_t*>(cdb);
    io.mx_sb_len = sizeof result.sense;
    io.sbp = result.sense;
    io.timeout = timeoutMs;
    io.dxfer_len = direction == DataDirection::None ? 0 : length;
    io.dxferp = direction == DataDirection::None ? nullptr : data;
    // A zero length sends no data phase even when a direction is given.
    io.dxfer_direction = length == 0 || direction == DataDirection::None ? SG_DXFER_NONE
                         : direction == DataDirection::In                ? SG_DXFER_FROM_DEV
                                                                         : SG_DXFER_TO_DEV;
    int r;
    // An interrupted ioctl is simply sent again, so a signal never shows up to callers as a failed
    // command.
    while ((r = ioctl(fd_, SG_IO, &io)) != 0 && errno == EINTR) {
    }
    if (r != 0) {
      result.error = errno;
      return result;
    }
    // The sense bit is masked out, so a CHECK CONDITION that came with sense data still counts as
    // an answer from the drive.
    if (io.host_status != kHostOk || (io.driver_status & ~kDriverSenseBit) != 0) {
      result.error = EIO;
      return result;
    }
    result.status = io.status;
    result.senseLength = io.sb_len_wr;
    // The bytes moved are the bytes asked for less the residue, clamped at zero. For example, 2352
    // asked with a residue of 352 gives 2000.
    const int moved = int(io.dxfer_len) - io.resid;
    result.transferred = moved > 0 ? uint32_t(moved) : 0;
    return result;
  }

private:
  int fd_;
};

// N of "sr<N>", or -1.
int DriveNumber(const char* name) {
  // The name needs at least one character after "sr".
  if (std::strncmp(name, "sr", 2) != 0 || name[2] == '\0') return -1;
  int n = 0;
  for (const char* p = name + 2; *p; ++p) {
    // Any non-digit refuses the name. Stopping once n passes 255 keeps longer digit strings from
    // overflowing.
    if (*p < '0' || *p > '9' || n > kMaxDrive) return -1;
    n = n * 10 + (*p - '0');
  }
  // A leading zero is refused except in "sr0" itself, so "sr07" gives -1 and "sr12" gives 12.
  return n <= kMaxDrive && !(name[2] == '0' && name[3] != '\0') ? n : -1;
}

}  // namespace

LinuxScsiSystem::LinuxScsiSystem(std::string devices) : devices_(std::move(devices)) {}

std::string LinuxScsiSystem::DevicePath(int drive) const { return devices_ + "/sr" + std::to_string(drive); }

std::vector<int> LinuxScsiSystem::ListCdDrives() {
  std::vector<int> drives;
  DIR* dir = opendir(devices_.c_str());
  if (!dir) return drives;
  while (const dirent* entry = readdir(dir)) {
    const int n = DriveNumber(entry->d_name);
    if (n >= 0) drives.push_back(n);
  }
  closedir(dir);
  // Directory order is not defined, and callers expect ascending numbers.
  std::sort(drives.begin(), drives.end());
  return drives;
}

std::unique_ptr<IScsiDrive> LinuxScsiSystem::Open(int drive, bool readWrite) {
  // Numbers that no sr<N> name can carry fail as a missing node would.
  if (drive < 0 || drive > kMaxDrive) {
    errno = ENOENT;
    return nullptr;
  }
  const int fd = open(DevicePath(drive).c_str(), (readWrite ? O_RDWR : O_RDONLY) | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return nullptr;
  return std::make_unique<SgDrive>(fd);
}

int LinuxScsiSystem::DriveOfFile(const std::string& path) {
  struct stat file;
  if (stat(path.c_str(), &file) != 0) return -1;
  for (int drive : ListCdDrives()) {
    struct stat device;
    // The file lies on this drive when the file system's device is the block device this node
    // stands for.
    if (stat(DevicePath(drive).c_str(), &device) == 0 && S_ISBLK(device.st_mode) && device.st_rdev == file.st_dev)
      return drive;
  }
  return -1;
}

}  // namespace platform::scsi

// The real CD drives: /dev/srN through the kernel's SG_IO pass-through.
#pragma once

#include <string>

#include "platform/scsi/ScsiDrive.h"

namespace platform::scsi {

class LinuxScsiSystem final : public IScsiSystem {
public:
  // devices: the folder holding the sr* nodes ("/dev"; tests give a folder of their own).
  explicit LinuxScsiSystem(std::string devices);

  // Every sr<N> entry of the folder (N from 0 to 255).
  std::vector<int> ListCdDrives() override;
  // Opens /dev/srN without waiting for a disc (O_NONBLOCK), as commands need no medium to be sent.
  std::unique_ptr<IScsiDrive> Open(int drive, bool readWrite) override;
  // The drive whose block device is the device of the file's file system.
  int DriveOfFile(const std::string& path) override;

  std::string DevicePath(int drive) const;

private:
  std::string devices_;
};

}  // namespace platform::scsi

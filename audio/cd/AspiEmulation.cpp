#include "audio/cd/AspiEmulation.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/scsi/ScsiDrive.h"

using platform::scsi::CurrentScsiSystem;
using platform::scsi::DataDirection;
using platform::scsi::IScsiDrive;
using platform::scsi::ScsiAddress;
using platform::scsi::ScsiResult;

namespace {

constexpr uint32_t kInquiryTimeoutMs = 2000;
constexpr uint32_t kCommandTimeoutMs = 5000;
constexpr uint32_t kInquiryBytes = 100;
constexpr size_t kStoredInquiryBytes = 36;
constexpr int kMaxAdapter = 254;  // adapter numbers and their count travel in one byte

struct EmuDrive {
  int number = -1;  // N of /dev/srN
  bool inUse = false;
  uint8_t adapter = 0;
  uint8_t target = 0;
  uint8_t lun = 0;
  std::shared_ptr<IScsiDrive> handle;  // null while closed
  uint8_t inquiry[kStoredInquiryBytes] = {};
};

// The table. Its lock covers the records; a command runs outside it on a copy of its drive's handle, so
// commands to different drives (under different slot locks of the layer) run side by side.
struct EmuTable {
  std::mutex mutex;
  bool initialised = false;
  bool drivesFound = false;
  uint8_t adapterCount = 0;
  std::vector<EmuDrive> drives;
};

EmuTable& Table() {
  static EmuTable* table = new EmuTable;  // lives to the end: track files may close in static destructors
  return *table;
}

// Opens a drive for reading and writing, or for reading only when that is refused.
std::shared_ptr<IScsiDrive> OpenDrive(int number) {
  auto& system = CurrentScsiSystem();
  std::unique_ptr<IScsiDrive> drive = system.Open(number, true);
  if (!drive) drive = system.Open(number, false);
  return std::shared_ptr<IScsiDrive>(std::move(drive));
}

// Probes drive `number` into record: INQUIRY, then the address. False when the drive cannot be opened or
// does not answer INQUIRY (the record is left as it was); a drive without a usable address is marked not
// in use. The probe's handle is always released.
bool Probe(int number, EmuDrive& record) {
  std::shared_ptr<IScsiDrive> drive = OpenDrive(number);
  if (!drive) return false;
  uint8_t answer[kInquiryBytes] = {};
  const uint8_t cdb[6] = {0x12, 0, 0, 0, uint8_t(kInquiryBytes), 0};
  if (!drive->Execute(cdb, 6, DataDirection::In, answer, kInquiryBytes, kInquiryTimeoutMs).Succeeded()) return false;
  std::memcpy(record.inquiry, answer, kStoredInquiryBytes);
  ScsiAddress address;
  record.number = number;
  record.handle.reset();
  if (!drive->GetAddress(address) || address.host < 0 || address.host > kMaxAdapter || address.target < 0 ||
      address.target > 255 || address.lun < 0 || address.lun > 255) {
    record.inUse = false;
    return true;
  }
  record.adapter = uint8_t(address.host);
  record.target = uint8_t(address.target);
  record.lun = uint8_t(address.lun);
  record.inUse = true;
  return true;
}

// The record in use with this address; null when none. Called under the table's lock.
EmuDrive* Find(EmuTable& t, uint8_t adapter, uint8_t target, uint8_t lun) {
  for (EmuDrive& d : t.drives)
    if (d.inUse && d.adapter == adapter && d.target == target && d.lun == lun) return &d;
  return nullptr;
}

void AnswerHostAdapterInquiry(EmuTable& t, TAspiRequest& r) {
  r.adapterCount = t.adapterCount;
  if (r.adapter >= t.adapterCount) {
    r.status = kAspiNoSuchAdapter;
    return;
  }
  r.scsiId = 7;
  std::memcpy(r.managerId, "RO-ZARU SG_IO   ", 16);
  char id[17];
  std::snprintf(id, sizeof id, "SCSI Adapter %-3u", unsigned(r.adapter));
  std::memcpy(r.adapterId, id, 16);
  std::memset(r.unique, 0, sizeof r.unique);
  r.unique[3] = 8;
  const uint32_t maxTransfer = 65536;
  for (int i = 0; i < 4; ++i) r.unique[4 + i] = uint8_t(maxTransfer >> (8 * i));
  r.status = kAspiDone;
}

DataDirection DirectionOf(uint8_t flags) {
  if (flags & kAspiDataIn) return DataDirection::In;
  if (flags & kAspiDataOut) return DataDirection::Out;
  return DataDirection::None;
}

// The record of drive `number`, when it is in use. Called under the table's lock.
EmuDrive* FindNumber(EmuTable& t, int number) {
  for (EmuDrive& d : t.drives)
    if (d.inUse && d.number == number) return &d;
  return nullptr;
}

// Sends the block's command to its drive; on the first attempt a unit attention or a vanished drive
// probes the drive again and sends the command once more.
unsigned Execute(EmuTable& t, TAspiRequest& r) {
  int number;
  {
    std::lock_guard<std::mutex> lock(t.mutex);
    const EmuDrive* d = Find(t, r.adapter, r.target, r.lun);
    if (!d) {
      r.status = kAspiFailed;
      return r.status;
    }
    if (r.cdb[0] == 0x12) {  // INQUIRY: answered from the table, the drive is not asked
      const uint32_t n = std::min<uint32_t>(r.dataLength, kStoredInquiryBytes);
      if (n && r.data) std::memcpy(r.data, d->inquiry, n);
      r.status = kAspiDone;
      return r.status;
    }
    number = d->number;
  }
  for (int attempt = 0;; ++attempt) {
    std::shared_ptr<IScsiDrive> handle;
    {
      std::lock_guard<std::mutex> lock(t.mutex);
      EmuDrive* d = FindNumber(t, number);
      if (!d) {
        r.status = kAspiFailed;
        return r.status;
      }
      if (!d->handle) d->handle = OpenDrive(number);
      handle = d->handle;
    }
    ScsiResult result;
    if (handle) {
      result = handle->Execute(r.cdb, r.cdbLength, DirectionOf(r.flags), r.data, r.dataLength, kCommandTimeoutMs);
    } else {
      result.error = ENODEV;  // the drive could not be opened
    }
    const uint8_t senseBytes = std::min<uint8_t>(std::min<uint8_t>(r.senseLength, sizeof r.sense), result.senseLength);
    std::memcpy(r.sense, result.sense, senseBytes);
    if (result.Succeeded()) {
      r.targetStatus = 0;
      r.status = kAspiDone;
      return r.status;
    }
    r.targetStatus = result.error ? kAspiFailed : result.status;
    r.status = kAspiFailed;
    if (attempt == 1 || !(result.UnitAttention() || result.DriveGone())) return r.status;
    // A changed disc or a stale handle: the drive is probed afresh, then asked once more.
    std::lock_guard<std::mutex> lock(t.mutex);
    if (EmuDrive* d = FindNumber(t, number)) {
      d->handle.reset();
      Probe(number, *d);  // a drive that does not answer keeps its record and fails the second attempt
    }
  }
}

class EmulationProvider final : public IAspiProvider {
public:
  unsigned GetSupportInfo() override { return EmuGetSupportInfo(); }
  unsigned SendCommand(TAspiRequest* request) override { return EmuSendCommand(request); }
};

}  // namespace

int EmuInitialize() {
  EmuTable& t = Table();
  std::lock_guard<std::mutex> lock(t.mutex);
  if (t.initialised) return 0;
  t.drives.clear();
  int highest = 0;
  int found = 0;
  for (int number : CurrentScsiSystem().ListCdDrives()) {
    EmuDrive record;
    if (!Probe(number, record) || !record.inUse) continue;
    highest = std::max(highest, int(record.adapter));
    t.drives.push_back(std::move(record));
    ++found;
  }
  t.adapterCount = uint8_t(highest + 1);  // adapter 0 is always counted
  t.initialised = true;
  t.drivesFound = found > 0;
  return found;
}

void EmuShutdown() {
  EmuTable& t = Table();
  std::lock_guard<std::mutex> lock(t.mutex);
  if (!t.initialised) return;
  t.drives.clear();
  t.adapterCount = 0;
  t.drivesFound = false;
  t.initialised = false;
}

bool EmuDrivesFound() {
  EmuTable& t = Table();
  std::lock_guard<std::mutex> lock(t.mutex);
  return t.drivesFound;
}

unsigned EmuGetSupportInfo() {
  EmuTable& t = Table();
  std::lock_guard<std::mutex> lock(t.mutex);
  return t.adapterCount != 0 ? 0x100u + t.adapterCount : unsigned(kAspiNoAdapters) << 8;
}

unsigned EmuSendCommand(TAspiRequest* request) {
  if (!request) return kAspiFailed;
  EmuTable& t = Table();
  TAspiRequest& r = *request;
  switch (r.command) {
    case kAspiHostAdapterInquiry: {
      std::lock_guard<std::mutex> lock(t.mutex);
      AnswerHostAdapterInquiry(t, r);
      return r.status;
    }
    case kAspiGetDeviceType: {
      std::lock_guard<std::mutex> lock(t.mutex);
      const bool known = Find(t, r.adapter, r.target, r.lun) != nullptr;
      r.deviceType = known ? kCdRomDeviceType : 31;
      r.status = known ? kAspiDone : kAspiNoSuchDevice;
      return r.status;
    }
    case kAspiExecuteCommand:
      return Execute(t, r);
    default:
      r.status = kAspiFailed;
      return r.status;
  }
}

int EmuDriveLetter(uint8_t adapter, uint8_t target, uint8_t lun) {
  EmuTable& t = Table();
  std::lock_guard<std::mutex> lock(t.mutex);
  const EmuDrive* d = Find(t, adapter, target, lun);
  return d ? d->number : -1;
}

void EmuEnsureDriveHandle(uint8_t adapter, uint8_t target, uint8_t lun) {
  EmuTable& t = Table();
  std::lock_guard<std::mutex> lock(t.mutex);
  if (EmuDrive* d = Find(t, adapter, target, lun); d && !d->handle) d->handle = OpenDrive(d->number);
}

IAspiProvider& AspiEmulationProvider() {
  static EmulationProvider provider;
  return provider;
}

#include "audio/cd/CdAccess.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "audio/cd/AspiEmulation.h"
#include "platform/base/NamedMutex.h"
#include "platform/base/SharedMemory.h"
#include "platform/scsi/ScsiDrive.h"

using platform::IsHeld;
using platform::NamedMutex;
using platform::SharedMemory;

namespace {

constexpr uint32_t kStartStopWaitMs = 15000;
constexpr uint32_t kSlotWaitMs = 10000;
constexpr uint8_t kSenseBytes = 14;
constexpr uint32_t kMaxSectorsPerRead = 255;  // the count travels in one byte of the commands
constexpr int kDetectionOrder[] = {2, 1, 8, 4, 5, 6, 7};
constexpr int kFillTestAttempts = 3;
constexpr uint8_t kFillByte = 0xAA;

// MODE SELECT(6) parameter lists.
struct ModeList {
  uint8_t cdbByte1;     // 0x10: page format
  uint8_t listLength;   // CDB byte 4
  uint8_t dataLength;   // bytes handed over
  uint8_t bytes[20];
};
constexpr ModeList kListA = {0, 12, 12, {0, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0x09, 0x30}};
constexpr ModeList kListB = {0x10, 20, 20, {0, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0x09, 0x30, 0x23, 0x06, 0, 0, 0, 0, 0, 0x80}};
constexpr ModeList kListC = {0x10, 20, 20, {0, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0x09, 0x30, 0x01, 0x06, 0x20, 0x07, 0, 0, 0, 0}};
constexpr ModeList kListD = {0x10, 8, 12, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x09, 0x30}};
constexpr ModeList kRestoreList = {0, 12, 12, {0, 0, 0, 8, 0x53, 0, 0, 0, 0, 0, 0x08, 0x00}};

// The stand-in for a missing provider: no adapters, every block refused.
class StubProvider final : public IAspiProvider {
public:
  // The value 0xE3: its status byte (bits 8 to 15) is 0, no success.
  unsigned GetSupportInfo() override { return kAspiNoProvider; }
  unsigned SendCommand(TAspiRequest* request) override {
    if (request) request->status = kAspiNoProvider;
    return kAspiNoProvider;
  }
};

struct Layer {
  TCdProviderKind kind = cpNone;
  IAspiProvider* provider = nullptr;
  SharedMemory block;
  NamedMutex slotLocks[kCdSlotCount];
  NamedMutex presence;
  std::vector<tagCDItem> drives;
};

Layer& L() {
  static Layer* layer = new Layer;  // lives to the end: track files may close in static destructors
  return *layer;
}

IAspiProvider& Provider() {
  static StubProvider stub;
  return L().provider ? *L().provider : stub;
}

uint32_t Get32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

void Put32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
  p[2] = uint8_t(v >> 16);
  p[3] = uint8_t(v >> 24);
}

// The record of slot 1..16 in the shared block; null while the layer is stopped or for another number.
uint8_t* Record(int slot) {
  if (slot < 1 || slot > kCdSlotCount || !L().block.IsOpen()) return nullptr;
  return L().block.Data() + cdblock::kSlots + size_t(slot - 1) * cdblock::kSlotBytes;
}

bool InUse(const uint8_t* record) { return record && Get32(record + cdblock::kInUse) != 0; }

// Holds a named mutex for a scope when the wait succeeds.
class Hold {
public:
  Hold(NamedMutex& m, uint32_t timeoutMs) : m_(m), held_(IsHeld(m.Wait(timeoutMs))) {}
  ~Hold() {
    if (held_) m_.Release();
  }
  Hold(const Hold&) = delete;
  Hold& operator=(const Hold&) = delete;
  bool held() const { return held_; }

private:
  NamedMutex& m_;
  bool held_;
};

std::string SlotMutexName(int index) {
  char suffix[16];  // room for any int, so the formatting can never be cut
  std::snprintf(suffix, sizeof suffix, "%02d", index);
  return std::string(kCdSlotMutexPrefix) + suffix;
}

// Sends one SCSI command to the device of a slot record and waits for it; true when it was carried out.
bool Send(const uint8_t* record, uint8_t flags, const uint8_t* cdb, uint8_t cdbLength, void* data, uint32_t length) {
  TAspiRequest r;
  r.command = kAspiExecuteCommand;
  r.adapter = record[cdblock::kAdapter];
  r.target = record[cdblock::kTarget];
  r.lun = record[cdblock::kLun];
  r.flags = flags;
  r.dataLength = length;
  r.data = static_cast<uint8_t*>(data);
  r.senseLength = kSenseBytes;
  r.cdbLength = cdbLength;
  std::memcpy(r.cdb, cdb, cdbLength);
  Provider().SendCommand(&r);
  return r.status == kAspiDone;
}

// A MODE SELECT(6) with a parameter list. The list goes out to the drive: the pass-through of this system
// needs the direction of every transfer.
bool SendModeList(const uint8_t* record, const ModeList& list, uint8_t extraFlags = 0) {
  uint8_t data[20];
  std::memcpy(data, list.bytes, sizeof data);
  const uint8_t cdb[6] = {0x15, list.cdbByte1, 0, 0, list.listLength, 0};
  return Send(record, kAspiEventNotify | kAspiDataOut | extraFlags, cdb, 6, data, list.dataLength);
}

bool SendPause(const uint8_t* record) {
  const uint8_t cdb[10] = {0x4B, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  return Send(record, kAspiEventNotify, cdb, 10, nullptr, 0);
}

// The restore action: the block size back to 2048 through the restore list.
void RunRestore(uint8_t* record) {
  if (Get32(record + cdblock::kRestore) == 0) return;
  Put32(record + cdblock::kPrepared, 0);
  SendModeList(record, kRestoreList, kAspiResidualCount);
  Put32(record + cdblock::kRestore, 0);
}

// The first-use step of a method; false when a step that must succeed failed.
bool Prepare(uint8_t* record, int method) {
  switch (method) {
    case 3:
    case 4:
      if (!SendModeList(record, kListA)) return false;
      Put32(record + cdblock::kRestore, 1);
      return true;
    case 8:
      if (!SendModeList(record, kListB)) return false;
      Put32(record + cdblock::kRestore, 1);  // the block size has changed: it is set back on closing
      return SendModeList(record, kListC);
    case 5:
    case 6:
      SendPause(record);
      return true;
    case 7:
      SendPause(record);
      SendModeList(record, kListD);
      return true;
    default:
      return true;
  }
}

// The read command of a method. All four bytes of the address are sent (the top one is 0 on any disc).
void BuildRead(int method, uint8_t lun, uint32_t lba, uint32_t count, uint32_t capacity, uint8_t* cdb,
               uint8_t& cdbLength, uint32_t& dataLength) {
  std::memset(cdb, 0, 12);
  cdb[2] = uint8_t(lba >> 24);
  cdb[3] = uint8_t(lba >> 16);
  cdb[4] = uint8_t(lba >> 8);
  cdb[5] = uint8_t(lba);
  dataLength = capacity;
  switch (method) {
    case 1:
    case 2:
      cdb[0] = 0xBE;
      cdb[8] = uint8_t(count);
      cdb[9] = method == 1 ? 0x10 : 0xF0;
      cdbLength = 12;
      break;
    case 3:
    case 4:
    case 8:
      cdb[0] = 0x28;
      cdb[1] = uint8_t(lun << 5);
      cdb[8] = uint8_t(count);
      cdbLength = 10;
      break;
    case 5:
      cdb[0] = 0xD8;
      cdb[9] = uint8_t(count);
      cdbLength = 12;
      dataLength = count * kCdSectorBytes;
      break;
    default:  // 6, 7
      cdb[0] = 0xD4;
      cdb[8] = uint8_t(count);
      cdbLength = 10;
      break;
  }
}

// The routine of read method 1 to 8 on a slot whose lock the caller holds.
int RunMethod(int slot, uint8_t* record, int method, TCdReadRequest* r) {
  if (!InUse(record) || !r || !r->data || r->sectorCount > kMaxSectorsPerRead ||
      uint64_t(r->sectorCount) * kCdSectorBytes > r->capacity)
    return kCdFailed;
  const bool relock = method == 1 || method == 2 || method == 5 || method == 6 || method == 7;
  std::unique_ptr<Hold> hold;
  if (relock) {
    hold = std::make_unique<Hold>(L().slotLocks[slot - 1], kSlotWaitMs);
    if (!hold->held()) return kCdFailed;
  }
  if (Get32(record + cdblock::kPrepared) == 0) {
    if (!Prepare(record, method)) return kCdFailed;
    Put32(record + cdblock::kPrepared, 1);
  }
  uint8_t cdb[12];
  uint8_t cdbLength;
  uint32_t dataLength;
  BuildRead(method, record[cdblock::kLun], r->firstLba, r->sectorCount, r->capacity, cdb, cdbLength, dataLength);
  if (!Send(record, kAspiDataIn | kAspiEventNotify, cdb, cdbLength, r->data.get(), dataLength)) return kCdFailed;
  r->delivered = r->sectorCount * kCdSectorBytes;
  r->dataOffset = 0;
  r->status = kCdOk;
  return kCdOk;
}

// A read that must really have written its data: the area is filled with 0xAA first, and 32 bytes of it
// found unchanged (eight aligned words) turn a success into a failure.
int FillTestedRead(int slot, uint8_t* record, int method, TCdReadRequest* r) {
  const uint64_t fill = std::min<uint64_t>(uint64_t(r->sectorCount) * kCdSectorBytes, r->capacity);
  std::memset(r->data.get(), kFillByte, fill);
  if (RunMethod(slot, record, method, r) != kCdOk) return kCdFailed;
  const uint8_t* p = r->data.get() + r->dataOffset;
  int run = 0;
  for (uint32_t i = 0; i + 4 <= r->delivered; i += 4) {
    run = p[i] == kFillByte && p[i + 1] == kFillByte && p[i + 2] == kFillByte && p[i + 3] == kFillByte ? run + 1 : 0;
    if (run == 8) return kCdFailed;
  }
  return kCdOk;
}

void SetMethod(uint8_t* record, int method) {
  record[cdblock::kMethod] = uint8_t(method);
  Put32(record + cdblock::kRoutine, uint32_t(method));
}

// Finds the read method that works on the slot's drive, reading the request with it.
int DetectMethod(int slot, uint8_t* record, TCdReadRequest* r) {
  if (!r || !r->data || r->sectorCount > kMaxSectorsPerRead || uint64_t(r->sectorCount) * kCdSectorBytes > r->capacity)
    return kCdFailed;
  for (int method : kDetectionOrder) {
    RunRestore(record);  // a method given up must not leave the drive in its block size
    SetMethod(record, method);
    Put32(record + cdblock::kPrepared, 0);
    for (int attempt = 0; attempt < kFillTestAttempts; ++attempt)
      if (FillTestedRead(slot, record, method, r) == kCdOk) return kCdOk;
  }
  RunRestore(record);
  SetMethod(record, 0);
  return kCdFailed;
}

void ChooseProvider() {
  Layer& l = L();
  EmuInitialize();
  if (EmuDrivesFound()) {
    l.kind = cpEmulation;
    l.provider = &AspiEmulationProvider();
  } else {
    l.kind = cpNone;
    l.provider = nullptr;
  }
}

bool Start() {
  Layer& l = L();
  ChooseProvider();
  if (!l.block.Create(kCdSharedBlockName, cdblock::kSize)) return false;
  uint8_t* b = l.block.Data();
  Put32(b + cdblock::kSizeWord, uint32_t(cdblock::kSize));
  Put32(b + cdblock::kVersionWord, cdblock::kVersion);
  for (int i = 0; i < kCdSlotCount; ++i)
    if (!l.slotLocks[i].Create(SlotMutexName(i))) break;
  l.presence.Create(kCdPresenceMutexName);
  return true;
}

void Stop() {
  Layer& l = L();
  for (NamedMutex& m : l.slotLocks) m.Close();
  l.presence.Close();
  l.block.Close();
  EmuShutdown();
  l.kind = cpNone;
  l.provider = nullptr;
}

}  // namespace

bool CdSetupLayer(int mode) {
  if (mode == 2 || mode == 3) return true;
  if (mode != 0 && mode != 1) return false;
  NamedMutex startStop;
  if (!startStop.Create(kCdStartStopMutexName)) return false;
  Hold hold(startStop, kStartStopWaitMs);
  if (!hold.held()) return false;
  if (mode == 1) return Start();
  Stop();
  return true;
}

void CdInitialize() {
  if (CdSetupLayer(1)) CdBuildDriveList();
}

void CdShutdown() {
  for (const tagCDItem& item : L().drives) CdCloseSlot(item.slot);
  L().drives.clear();
  CdSetupLayer(0);
}

void CdBuildDriveList() {
  Layer& l = L();
  l.drives.clear();
  const unsigned info = Provider().GetSupportInfo();
  const unsigned status = (info >> 8) & 0xFF;
  const unsigned adapters = status == kAspiDone || status == kAspiNoAdapters ? info & 0xFF : 0;
  struct Device {
    uint8_t adapter, target, lun;
  };
  std::vector<Device> found;
  for (unsigned a = 0; a < adapters && found.size() < kCdMaxDrives; ++a) {
    TAspiRequest inquiry;
    inquiry.command = kAspiHostAdapterInquiry;
    inquiry.adapter = uint8_t(a);
    Provider().SendCommand(&inquiry);
    if (inquiry.status != kAspiDone) continue;
    const unsigned targets = inquiry.unique[3] ? inquiry.unique[3] : 8;
    for (unsigned t = 0; t < targets && found.size() < kCdMaxDrives; ++t) {
      for (unsigned lun = 0; lun < 8 && found.size() < kCdMaxDrives; ++lun) {
        TAspiRequest query;
        query.command = kAspiGetDeviceType;
        query.adapter = uint8_t(a);
        query.target = uint8_t(t);
        query.lun = uint8_t(lun);
        Provider().SendCommand(&query);
        if (query.status == kAspiDone && query.deviceType == kCdRomDeviceType)
          found.push_back({uint8_t(a), uint8_t(t), uint8_t(lun)});
      }
    }
  }
  for (const Device& d : found) {
    TCdOpenRequest request;
    request.adapter = d.adapter;
    request.target = d.target;
    request.lun = d.lun;
    const int slot = CdOpenSlot(&request);
    if (slot == 0) continue;
    CdSetSlotOption(slot, kCdOptionTocAddressForm, 0);
    tagCDItem item;
    item.adapter = d.adapter;
    item.target = d.target;
    item.lun = d.lun;
    item.slot = slot;
    item.letter = l.kind == cpEmulation ? EmuDriveLetter(d.adapter, d.target, d.lun) : -1;
    l.drives.push_back(item);
  }
}

int CdDriveIndexForFile(const std::string& path) {
  const auto& drives = L().drives;
  if (drives.empty()) return -1;
  if (path.empty()) return 0;
  const int letter = platform::scsi::CurrentScsiSystem().DriveOfFile(path);
  if (letter < 0) return 0;
  for (size_t i = 0; i < drives.size(); ++i)
    if (drives[i].letter == letter) return int(i);
  return 0;
}

int CdOpenSlot(const TCdOpenRequest* request) {
  if (!request || request->version != 1 || request->size < 16 || !L().block.IsOpen()) return 0;
  NamedMutex allocation;
  if (!allocation.Create(kCdSlotAllocationMutexName)) return 0;
  Hold hold(allocation, kSlotWaitMs);
  if (!hold.held()) return 0;
  for (int slot = 1; slot <= kCdSlotCount; ++slot) {
    const uint8_t* r = Record(slot);
    if (InUse(r) && r[cdblock::kAdapter] == request->adapter && r[cdblock::kTarget] == request->target &&
        r[cdblock::kLun] == request->lun)
      return 0;  // a device is driven through one slot, by one process, at a time
  }
  TAspiRequest query;
  query.command = kAspiGetDeviceType;
  query.adapter = request->adapter;
  query.target = request->target;
  query.lun = request->lun;
  Provider().SendCommand(&query);
  if (query.status != kAspiDone || query.deviceType != kCdRomDeviceType) return 0;
  uint8_t* block = L().block.Data();
  const uint32_t start = Get32(block + cdblock::kNextSlotWord) % kCdSlotCount;
  for (uint32_t i = 0; i < kCdSlotCount; ++i) {
    const int index = int((start + i) % kCdSlotCount);
    uint8_t* r = Record(index + 1);
    if (InUse(r)) continue;
    std::memset(r, 0, cdblock::kSlotBytes);
    r[cdblock::kAdapter] = request->adapter;
    r[cdblock::kTarget] = request->target;
    r[cdblock::kLun] = request->lun;
    const int method = request->method >= 1 && request->method <= 8 ? request->method : 0;
    SetMethod(r, method);
    Put32(r + cdblock::kInUse, 1);
    Put32(block + cdblock::kNextSlotWord, uint32_t(index));
    if (L().kind == cpEmulation) EmuEnsureDriveHandle(request->adapter, request->target, request->lun);
    return index + 1;
  }
  return 0;
}

int CdSetSlotOption(int slot, int option, int value) {
  uint8_t* r = Record(slot);
  if (!r) return 0;
  Hold hold(L().slotLocks[slot - 1], kSlotWaitMs);
  if (!hold.held()) return kCdFailed;
  if (!InUse(r) || option != kCdOptionTocAddressForm) return 0;
  Put32(r + cdblock::kTocMsf, value == 1 ? 1 : 0);
  return 1;
}

bool CdCloseSlot(int slot) {
  uint8_t* r = Record(slot);
  if (!InUse(r)) return false;
  Hold hold(L().slotLocks[slot - 1], kSlotWaitMs);
  if (!hold.held() || !InUse(r)) return false;
  RunRestore(r);
  // Freed under the allocation lock as well, so that a process searching for a free slot never sees a
  // record half cleared.
  NamedMutex allocation;
  const bool haveAllocation = allocation.Create(kCdSlotAllocationMutexName);
  Hold allocationHold(allocation, haveAllocation ? kSlotWaitMs : 0);
  std::memset(r, 0, cdblock::kSlotBytes);
  return true;
}

int CdReadToc(int slot, uint8_t* buffer) {
  uint8_t* r = Record(slot);
  if (!r || !buffer) return kCdFailed;
  Hold hold(L().slotLocks[slot - 1], kSlotWaitMs);
  if (!hold.held() || !InUse(r)) return kCdFailed;
  const uint8_t cdb[10] = {0x43, uint8_t(Get32(r + cdblock::kTocMsf) == 1 ? 0x02 : 0x00), 0, 0, 0, 0, 0,
                           uint8_t(kCdTocBytes >> 8), uint8_t(kCdTocBytes & 0xFF), 0};
  return Send(r, kAspiDataIn | kAspiEventNotify, cdb, 10, buffer, uint32_t(kCdTocBytes)) ? kCdOk : kCdFailed;
}

int CdReadSectors(int slot, TCdReadRequest* request) {
  uint8_t* r = Record(slot);
  if (!r) return kCdFailed;
  Hold hold(L().slotLocks[slot - 1], kSlotWaitMs);
  if (!hold.held() || !InUse(r)) return kCdFailed;
  const uint32_t routine = Get32(r + cdblock::kRoutine);
  return routine >= 1 && routine <= 8 ? RunMethod(slot, r, int(routine), request) : DetectMethod(slot, r, request);
}

std::unique_ptr<TCdReadRequest> CdNewReadRequest(uint32_t sectors) {
  if (sectors > UINT32_MAX / kCdSectorBytes) return nullptr;
  std::unique_ptr<TCdReadRequest> request(new (std::nothrow) TCdReadRequest);
  if (!request) return nullptr;
  request->capacity = sectors * kCdSectorBytes;
  request->data.reset(new (std::nothrow) uint8_t[request->capacity ? request->capacity : 1]);
  if (!request->data) return nullptr;
  return request;
}

const std::vector<tagCDItem>& CdDriveList() { return L().drives; }

TCdProviderKind CdProviderKind() { return L().kind; }

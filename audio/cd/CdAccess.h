// The CD access layer: reads the table of contents and raw audio sectors of audio CDs by sending SCSI
// multimedia commands through a request-block provider (the emulation over SCSI pass-through, Aspi.h).
// It lists the CD-ROM devices, gives each one a drive slot in a block of memory shared by every process
// that uses the layer, so that one drive is driven by one process at a time, finds for each drive the
// read command that returns raw audio, and reads sectors for the track streams.
//
// Plain functions over process-wide state. The layer is started by the first track file that joins it and
// stopped by the last one that leaves (FileCDA.h); its locks are named mutexes, good across threads and
// processes. Every operation answers failure (4, 0, false or null) instead of throwing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Results of the operations that send commands.
inline constexpr int kCdOk = 1;
inline constexpr int kCdFailed = 4;

inline constexpr uint32_t kCdSectorBytes = 2352;
inline constexpr uint32_t kCdFramesPerSector = 588;
inline constexpr size_t kCdTocBytes = 804;
inline constexpr int kCdSlotCount = 16;
inline constexpr size_t kCdMaxDrives = 8;
// CdSetSlotOption: the address form of the table of contents (value 1 = MSF, otherwise LBA).
inline constexpr int kCdOptionTocAddressForm = 36;

// Providers: none (a stub that answers "no provider"), a request-block library (none exists on this
// system), the emulation over SCSI pass-through.
enum TCdProviderKind { cpNone = 0, cpLibrary = 1, cpEmulation = 2 };

// One listed CD-ROM device.
struct tagCDItem {
  uint8_t adapter = 0;
  uint8_t target = 0;
  uint8_t lun = 0;
  int32_t slot = 0;    // 1 to 16
  int32_t letter = -1;  // the drive number (N of /dev/srN); -1 when the provider does not know it
};

// What CdOpenSlot is asked for.
struct TCdOpenRequest {
  uint8_t size = 16;
  uint8_t version = 1;
  uint8_t adapter = 0;
  uint8_t target = 0;
  uint8_t lun = 0;
  uint8_t method = 0;  // the read method; 0 = find it at the first read
  uint8_t reserved[10] = {};
};

// A read of sectors and the place they go.
struct TCdReadRequest {
  uint32_t firstLba = 0;
  uint32_t sectorCount = 0;
  uint32_t capacity = 0;    // bytes of the data area
  uint32_t delivered = 0;   // bytes delivered by the last read
  uint32_t status = 0;
  uint32_t dataOffset = 0;  // where the delivered bytes begin in the data area
  std::unique_ptr<uint8_t[]> data;
};

// Starts the layer and, when that succeeds, builds the drive list.
void CdInitialize();
// Closes the slot of every listed drive, empties the list and stops the layer.
void CdShutdown();
// 1 starts the layer, 0 stops it; 2 and 3 do nothing and answer true; any other mode answers false.
bool CdSetupLayer(int mode);
// Lists the CD-ROM devices (at most 8) and opens a slot for each; a device whose slot cannot be opened
// is not listed.
void CdBuildDriveList();
// The drive list index for a track file: -1 when the list is empty; the entry of the drive whose disc
// holds the file; otherwise (or for an empty path) entry 0.
int CdDriveIndexForFile(const std::string& path);
// The slot number 1 to 16 taken for the device, or 0.
int CdOpenSlot(const TCdOpenRequest* request);
// Option 36 sets the table of contents' address form and answers 1; other options answer 0, as does a
// slot outside 1 to 16 or not in use; a lock time-out answers 4.
int CdSetSlotOption(int slot, int option, int value);
// Undoes the slot's preparation of its drive and frees the slot; false for a slot not in use or a lock
// time-out.
bool CdCloseSlot(int slot);
// Reads the table of contents (format 0) into 804 bytes; 1 or 4.
int CdReadToc(int slot, uint8_t* buffer);
// Reads request->sectorCount sectors from request->firstLba; 1 (bytes delivered = sectors × 2352, data
// offset 0, status 1) or 4.
int CdReadSectors(int slot, TCdReadRequest* request);
// A request with room for `sectors` sectors; null when it cannot be allocated.
std::unique_ptr<TCdReadRequest> CdNewReadRequest(uint32_t sectors);

// The drive list and the provider in use (while the layer is started).
const std::vector<tagCDItem>& CdDriveList();
TCdProviderKind CdProviderKind();

// The names of the layer's named objects, shared with every other process that uses the layer.
inline constexpr const char* kCdStartStopMutexName = "DODAV_{591C2C6B-9025-40f4-BC0A-2A6B68C5EFAF}";
inline constexpr const char* kCdSharedBlockName = "DODAV_{EA57AAB0-5C66-4913-A85A-0C12E8E61677}";
inline constexpr const char* kCdSlotAllocationMutexName = "DODAV_{9A4898D3-58A4-498a-80FD-07A74D48A1EE}";
inline constexpr const char* kCdSlotMutexPrefix = "DODAV_{292F6604-644F-43a8-8B7E-3AD5FFFF1D36}";
inline constexpr const char* kCdPresenceMutexName = "DODAV_{B8B15AF0-74F5-4b46-8F80-6F66DA249583}";

// The shared block: little-endian words.
namespace cdblock {
inline constexpr size_t kSize = 1804;
inline constexpr uint32_t kVersion = 2;
inline constexpr size_t kSizeWord = 0;
inline constexpr size_t kVersionWord = 4;
inline constexpr size_t kSlots = 8;           // 16 records of 108 bytes, slot 1 first
inline constexpr size_t kSlotBytes = 108;
inline constexpr size_t kLockHandles = 1736;  // 16 words, unused here: each process keeps its own locks
inline constexpr size_t kNextSlotWord = 1800;
// Fields of a slot record.
inline constexpr size_t kAdapter = 0;
inline constexpr size_t kTarget = 1;
inline constexpr size_t kLun = 2;
inline constexpr size_t kMethod = 3;
inline constexpr size_t kInUse = 4;
inline constexpr size_t kTocMsf = 8;
inline constexpr size_t kPrepared = 12;
inline constexpr size_t kRoutine = 88;  // the read routine of the owning process: its method, 0 = detection
inline constexpr size_t kRestore = 92;  // the owning process's restore action: 1 = the restore list, 0 = none
}  // namespace cdblock

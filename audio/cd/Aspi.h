// The request-block interface through which the CD access layer talks to CD drives: a provider answers a
// support-information value (its status in bits 8 to 15, the host adapter count in bits 0 to 7) and
// carries out request blocks of three kinds: the host adapter inquiry, the device-type query and the
// execution of a SCSI command. Providers here complete every block before they return.
#pragma once

#include <cstdint>

// Request block commands.
inline constexpr uint8_t kAspiHostAdapterInquiry = 0;
inline constexpr uint8_t kAspiGetDeviceType = 1;
inline constexpr uint8_t kAspiExecuteCommand = 2;

// Statuses of a block, and of the support-information value (bits 8 to 15).
inline constexpr uint8_t kAspiPending = 0x00;
inline constexpr uint8_t kAspiDone = 0x01;
inline constexpr uint8_t kAspiFailed = 0x04;
inline constexpr uint8_t kAspiNoSuchAdapter = 0x81;
inline constexpr uint8_t kAspiNoSuchDevice = 0x82;
inline constexpr uint8_t kAspiNoProvider = 0xE3;
inline constexpr uint8_t kAspiNoAdapters = 0xE8;

// Block flags.
inline constexpr uint8_t kAspiResidualCount = 0x04;
inline constexpr uint8_t kAspiDataIn = 0x08;
inline constexpr uint8_t kAspiDataOut = 0x10;
inline constexpr uint8_t kAspiEventNotify = 0x40;

// The peripheral device type of a CD-ROM drive.
inline constexpr uint8_t kCdRomDeviceType = 5;

struct TAspiRequest {
  uint8_t command = 0;
  uint8_t status = 0;  // written by the provider
  uint8_t adapter = 0;
  uint8_t flags = 0;

  // Host adapter inquiry answers.
  uint8_t adapterCount = 0;
  uint8_t scsiId = 0;
  char managerId[16] = {};
  char adapterId[16] = {};
  uint8_t unique[16] = {};  // byte 3: targets (0 means 8); bytes 4 to 7: the largest transfer in bytes

  // Device-type query and command execution.
  uint8_t target = 0;
  uint8_t lun = 0;
  uint8_t deviceType = 0;  // the query's answer

  // Command execution.
  uint32_t dataLength = 0;
  uint8_t* data = nullptr;
  uint8_t senseLength = 0;
  uint8_t cdbLength = 0;
  uint8_t hostStatus = 0;
  uint8_t targetStatus = 0;
  uint8_t cdb[16] = {};
  uint8_t sense[32] = {};
};

class IAspiProvider {
public:
  virtual ~IAspiProvider() = default;
  virtual unsigned GetSupportInfo() = 0;
  // Carries out the block and answers its final status.
  virtual unsigned SendCommand(TAspiRequest* request) = 0;
};

// The request-block interface of Aspi.h served over SCSI pass-through: a table of the machine's CD drives
// (drive N is /dev/srN), each probed once with INQUIRY and asked for its SCSI address, answers the host
// adapter inquiry and the device-type query from the table and sends other commands to the drive.
// Everything is synchronous: a block is complete when the call returns.
//
// Host adapters are the SCSI host numbers of the drives; their count runs up to the highest of them, so
// that an enumeration of adapters 0 .. count - 1 reaches every drive. A command the drive answers with
// CHECK CONDITION has failed; a command that meets a unit attention (a changed disc) or a drive that has
// gone away probes the drive again and is sent once more.
#pragma once

#include <cstdint>

#include "audio/cd/Aspi.h"

// Builds the table from the process-wide SCSI system and answers the number of drives found; 0 at once
// when the table is already built.
int EmuInitialize();
// Releases every drive handle and clears the table.
void EmuShutdown();
// Whether the table holds at least one drive.
bool EmuDrivesFound();
// 0x100 + the adapter count when there is one, else 0xE800.
unsigned EmuGetSupportInfo();
// Serves one request block; its final status (4 for a null block).
unsigned EmuSendCommand(TAspiRequest* request);
// The drive number (N of /dev/srN) of the drive with this address, -1 when there is none.
int EmuDriveLetter(uint8_t adapter, uint8_t target, uint8_t lun);
// Opens the handle of the drive with this address when it is closed.
void EmuEnsureDriveHandle(uint8_t adapter, uint8_t target, uint8_t lun);

// The emulation as a provider of the CD access layer.
IAspiProvider& AspiEmulationProvider();

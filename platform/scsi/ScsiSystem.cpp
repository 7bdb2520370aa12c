#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <sstream>

#include "platform/scsi/CueSheet.h"
#include "platform/scsi/FakeCdDrive.h"
#include "platform/scsi/LinuxScsi.h"
#include "platform/scsi/ScsiDrive.h"

namespace platform::scsi {

namespace {

std::atomic<IScsiSystem*> g_installed{nullptr};

// Fake drives for the disc images the environment names; a sheet that cannot be read gives a drive
// without a disc, as an empty tray would.
IScsiSystem* SystemFromEnvironment() {
  const char* images = std::getenv("RZ_CD_IMAGES");
  if (!images || !*images) return nullptr;
  auto* system = new FakeScsiSystem;
  std::stringstream list(images);
  std::string sheet;
  int number = 0;
  while (std::getline(list, sheet, ':')) {
    if (sheet.empty()) continue;
    auto drive = std::make_shared<FakeCdDrive>();
    std::string error;
    if (auto disc = LoadCueSheet(sheet, error)) drive->InsertDisc(std::move(*disc));
    drive->SetAddress({number, 0, 0, 0});
    system->AddDrive(number++, drive);
  }
  return system;
}

}  // namespace

uint8_t ScsiResult::SenseKey() const {
  if (senseLength < 3) return 0;
  const uint8_t code = sense[0] & 0x7F;
  if (code == 0x72 || code == 0x73) return sense[1] & 0x0F;
  if (code == 0x70 || code == 0x71) return sense[2] & 0x0F;
  return 0;
}

bool ScsiResult::DriveGone() const { return error == EBADF || error == ENODEV || error == ENXIO; }

IScsiSystem& CurrentScsiSystem() {
  if (IScsiSystem* installed = g_installed.load()) return *installed;
  // Made once and kept to the end: track files may be closed by static destructors.
  static IScsiSystem* const system = [] {
    IScsiSystem* fake = SystemFromEnvironment();
    return fake ? fake : new LinuxScsiSystem("/dev");
  }();
  return *system;
}

ScopedScsiSystem::ScopedScsiSystem(IScsiSystem& system) : previous_(g_installed.exchange(&system)) {}

ScopedScsiSystem::~ScopedScsiSystem() { g_installed.store(previous_); }

}  // namespace platform::scsi

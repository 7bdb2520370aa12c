#include "platform/mm/PcSpeaker.h"

#include <fcntl.h>
#include <linux/input.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>

#include "platform/mm/Devices.h"

namespace platform {

namespace {

constexpr unsigned kLowestTone = 18;  // Hz; at or below, the speaker is silenced
constexpr unsigned kHighestTone = 32767;

// Whether an open input device makes tones; false for a file that is no input device.
bool MakesTones(int fd) {
  unsigned long bits[(SND_MAX + CHAR_BIT * sizeof(unsigned long)) / (CHAR_BIT * sizeof(unsigned long))] = {};
  if (ioctl(fd, EVIOCGBIT(EV_SND, sizeof bits), bits) < 0) return false;
  const size_t perWord = CHAR_BIT * sizeof(unsigned long);
  return (bits[SND_TONE / perWord] >> (SND_TONE % perWord)) & 1UL;
}

bool IsInputDevice(int fd) {
  int version = 0;
  return ioctl(fd, EVIOCGVERSION, &version) == 0;
}

}  // namespace

PcSpeaker::~PcSpeaker() { Close(); }

bool PcSpeaker::Open() {
  const std::string file = GetDeviceSettings().pcSpeakerFile;
  if (!file.empty()) return Open(file, false);
  return Open(kPcSpeakerDevice, true);
}

bool PcSpeaker::Open(const std::string& path, bool toneDeviceOnly) {
  Close();
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return false;
  struct stat st {};
  bool usable = fstat(fd, &st) == 0 && !S_ISDIR(st.st_mode);
  if (usable) usable = IsInputDevice(fd) ? MakesTones(fd) : !toneDeviceOnly && S_ISREG(st.st_mode);
  if (!usable) {
    ::close(fd);
    return false;
  }
  fd_ = fd;
  return true;
}

void PcSpeaker::Tone(unsigned hz) { Write(hz <= kLowestTone ? 0 : static_cast<int>(std::min(hz, kHighestTone))); }

void PcSpeaker::Off() { Write(0); }

void PcSpeaker::Close() {
  if (fd_ < 0) return;
  Off();
  ::close(fd_);
  fd_ = -1;
}

void PcSpeaker::Write(int value) {
  if (fd_ < 0) return;
  input_event event{};
  event.type = EV_SND;
  event.code = SND_TONE;
  event.value = value;
  // A tone that cannot be written is lost, as a tone to the ports would be: nothing to report.
  ssize_t written;
  do {
    written = ::write(fd_, &event, sizeof event);
  } while (written < 0 && errno == EINTR);
}

}  // namespace platform

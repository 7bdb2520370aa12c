// Internal to platform/mm: the plain PCM WAV files of the virtual devices: the sink writes what a
// virtual output played, the source reads what a virtual input delivers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/base/ContainerRefusal.h"
#include "platform/mm/MmSystem.h"

namespace platform::mmdetail {

// A canonical 44-byte header, then the data; both sizes are written when the file is closed.
class WavFileSink {
public:
  WavFileSink() = default;
  ~WavFileSink() { Close(); }
  WavFileSink(const WavFileSink&) = delete;
  WavFileSink& operator=(const WavFileSink&) = delete;

  bool Create(const std::string& path, const WaveFormat& format);
  void Append(const char* data, uint32_t bytes);
  void Close();

private:
  int fd_ = -1;
  uint32_t bytes_ = 0;
};

// Reads a PCM WAV file (8 or 16 bits, plain or extensible header). Sizes that run past the end of the file
// are cut to what is there; files above maxBytes are refused (errno EFBIG). A refused container's reason
// goes to `refusal` when given; a file that cannot be read leaves errno set and no refusal; `format` and
// `data` are set only on success.
bool ReadPcmWav(const std::string& path, WaveFormat& format, std::vector<char>& data,
                uint64_t maxBytes = 256u << 20, ContainerRefusal* refusal = nullptr);

}  // namespace platform::mmdetail

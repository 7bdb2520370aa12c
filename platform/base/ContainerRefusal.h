// Why a reader refused a container: the chunk it was reading, the field, the field's offset in the file
// and what was wrong with it, as a parse log would say it. It holds no allocated text (names and problems
// are string literals), so that recording it cannot fail; Text() spells it for a test or an error detail.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

struct ContainerRefusal {
  char chunk[5] = {};             // the chunk's four-character code ("RIFF" for the file's header); "" for none
  const char* field = nullptr;    // the field, or null when the chunk as a whole is at fault
  uint64_t offset = 0;            // of the field (or of the chunk) in the file
  const char* problem = nullptr;  // what is wrong; null when nothing was refused
  bool hasValue = false;          // the field's value goes with the problem
  uint64_t value = 0;

  explicit operator bool() const { return problem != nullptr; }
  // E.g. `"fmt " chunk, field nBlockAlign at offset 32: does not match the channels and sample width (value 2)`.
  std::string Text() const;

  // A refusal of `chunk`'s `field` (null for the chunk as a whole) at `offset`.
  static ContainerRefusal Of(const char* chunk, const char* field, uint64_t offset, const char* problem);
  static ContainerRefusal Of(const char* chunk, const char* field, uint64_t offset, const char* problem,
                             uint64_t value);
};

}  // namespace platform

#include "platform/base/ContainerRefusal.h"

#include <cstring>

namespace platform {

std::string ContainerRefusal::Text() const {
  if (!problem) return {};
  std::string text;
  if (chunk[0]) text += "\"" + std::string(chunk) + "\" chunk";
  if (field) text += (text.empty() ? "field " : ", field ") + std::string(field);
  text += (text.empty() ? "offset " : " at offset ") + std::to_string(offset) + ": " + problem;
  if (hasValue) text += " (value " + std::to_string(value) + ")";
  return text;
}

ContainerRefusal ContainerRefusal::Of(const char* chunk, const char* field, uint64_t offset, const char* problem) {
  ContainerRefusal r;
  if (chunk) std::memcpy(r.chunk, chunk, strnlen(chunk, 4));
  r.field = field;
  r.offset = offset;
  r.problem = problem;
  return r;
}

ContainerRefusal ContainerRefusal::Of(const char* chunk, const char* field, uint64_t offset, const char* problem,
                                      uint64_t value) {
  ContainerRefusal r = Of(chunk, field, offset, problem);
  r.hasValue = true;
  r.value = value;
  return r;
}

}  // namespace platform

#include "core/ProductInfo.h"

#include <vector>

namespace {

// Byte offsets at which the characters of s begin. A byte that does not continue a UTF-8 sequence starts
// a character, so malformed text still splits, byte by byte.
std::vector<size_t> CharacterStarts(const std::string& s) {
  std::vector<size_t> starts;
  for (size_t i = 0; i < s.size(); ++i)
    if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80 || starts.empty()) starts.push_back(i);
  return starts;
}

}  // namespace

std::string ShortenMiddle(const std::string& s, int n) {
  const std::vector<size_t> starts = CharacterStarts(s);
  const long count = static_cast<long>(starts.size());
  if (count <= n) return s;
  long k = (static_cast<long>(n) - 3) / 2;
  if (k < 0) k = 0;
  const std::string head = s.substr(0, k < count ? starts[k] : s.size());
  const std::string tail = k == 0 ? std::string() : s.substr(starts[count - k]);
  return head + "..." + tail;
}

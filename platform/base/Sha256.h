// SHA-256 (FIPS 180-4): the checksum that pins a downloaded file to the one it was published as.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

class Sha256 {
public:
  using TDigest = std::array<uint8_t, 32>;

  Sha256();
  void Add(const void* data, std::size_t size);
  void Add(std::string_view bytes) { Add(bytes.data(), bytes.size()); }
  // The digest of everything added; the object is spent afterwards.
  TDigest Finish();

private:
  void Block(const uint8_t* block);

  uint32_t state_[8];
  uint8_t pending_[64];
  std::size_t pendingSize_ = 0;
  uint64_t totalBytes_ = 0;
};

Sha256::TDigest Sha256Of(std::string_view bytes);
// The digest in lower-case hexadecimal, as sha256sum prints it.
std::string HexDigest(const Sha256::TDigest& digest);

}  // namespace platform

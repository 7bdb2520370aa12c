// CRC-32 (the polynomial of zlib, PNG and Ethernet, reflected, 0xEDB88320): the check that tells a store
// damaged on disk from one written whole.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

uint32_t Crc32(const uint8_t* data, std::size_t size);

}  // namespace platform

// Constant tables of the MPEG audio frame format: bit rates and sampling rates.
#pragma once

#include <cstdint>

namespace mpeg {

// Bit rate in bit/s by version bit (1: MPEG-1, 0: lower sampling rates), layer (1 to 3) and bit-rate
// index (0 to 15). Index 0 (free format), index 15 (forbidden) and layer 0 (reserved) give 0.
uint32_t BitRate(unsigned versionBit, unsigned layer, unsigned bitRateIndex);

// Sampling rate in Hz by header bit 20 (extension), header bit 19 (version) and the rate index (0 to 2);
// 0 for the reserved rate index 3.
uint32_t SamplingRate(unsigned extensionBit, unsigned versionBit, unsigned rateIndex);

}  // namespace mpeg

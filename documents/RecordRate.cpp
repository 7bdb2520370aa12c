#include "documents/RecordRate.h"

#include <cmath>
#include <limits>
#include <stdexcept>

#include "core/TBaseStream.h"

int32_t RescaleToDocumentRate(int32_t value, uint32_t rate) {
  if (rate == 0) throw std::runtime_error(kBadDataFormatText);
  // The product of a 32-bit value and 22050 is exact in the 64-bit mantissa of long double.
  const long double scaled = std::trunc(static_cast<long double>(value) * kDocumentRate / rate);
  if (scaled < std::numeric_limits<int32_t>::min() || scaled > std::numeric_limits<int32_t>::max())
    throw std::runtime_error(kBadDataFormatText);
  return static_cast<int32_t>(scaled);
}

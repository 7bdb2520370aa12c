// Positions and lengths in document records are sample indices and counts at 22050 samples per second.
// A record stores the rate it was written at, and its reader rescales what it reads to that rate.
#pragma once

#include <cstdint>

inline constexpr uint32_t kDocumentRate = 22050;

// trunc(value * 22050 / rate) in extended precision. Throws runtime_error "Неправильный формат данных" for a
// rate of 0 and for a result that does not fit a signed 32-bit number (a record from a foreign or damaged
// file), so that no position wraps.
int32_t RescaleToDocumentRate(int32_t value, uint32_t rate);

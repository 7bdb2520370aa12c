// Checks that a reader's refusal names the chunk, the field (null: the chunk as a whole) and the offset
// expected, and prints the whole reason when it does not.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "platform/base/ContainerRefusal.h"

namespace rztest {

inline ::testing::AssertionResult RefusedAt(const platform::ContainerRefusal& why, const char* chunk,
                                            const char* field, uint64_t offset) {
  const auto same = [](const char* a, const char* b) { return a == b || (a && b && std::strcmp(a, b) == 0); };
  if (!why) return ::testing::AssertionFailure() << "no reason";
  if (same(why.chunk, chunk) && same(why.field, field) && why.offset == offset)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "expected chunk " << (chunk ? chunk : "(none)") << ", field "
                                       << (field ? field : "(none)") << " at offset " << offset << "; got "
                                       << why.Text();
}

}  // namespace rztest

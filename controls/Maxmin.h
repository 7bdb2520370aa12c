// Minimum, maximum and swap routines. The array routines take the first element and replace it only by a
// strictly larger (smaller) one, so of equal elements the first wins; an empty array raises EListError.
#pragma once

#include <QVariant>
#include <cstdint>
#include <span>

namespace controls {

// Whole days since 30 December 1899, the fraction the time of day.
using TDateTime = double;

inline int Max(int a, int b) { return a > b ? a : b; }
inline int Min(int a, int b) { return a < b ? a : b; }
void SwapInt(int32_t& a, int32_t& b);
void SwapLong(int32_t& a, int32_t& b);
void SwapInt64(int64_t& a, int64_t& b);

int MaxInteger(std::span<const int> values);
int MinInteger(std::span<const int> values);
int64_t MaxInt64(std::span<const int64_t> values);
int64_t MinInt64(std::span<const int64_t> values);
long double MaxFloat(std::span<const long double> values);
long double MinFloat(std::span<const long double> values);
TDateTime MaxDateTime(std::span<const TDateTime> values);
TDateTime MinDateTime(std::span<const TDateTime> values);
// By the variant comparison: numbers by value across their types, texts as texts; values that do not
// compare (a text that is no number against a number) never replace the running result.
QVariant MaxOf(std::span<const QVariant> values);
QVariant MinOf(std::span<const QVariant> values);

}  // namespace controls

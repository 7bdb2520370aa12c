/*
 * Implements the minimum and maximum routines on one helper, Pick, which keeps a running result
 * and takes a later element only when the given comparison calls it greater. The swap routines are
 * plain std::swap.
 */
#include "controls/Maxmin.h"

#include <string>
#include <utility>

#include "platform/forms/GraphicTypes.h"

namespace controls {

namespace {

template <class T, class Greater>
T Pick(std::span<const T> values, Greater greater) {
  // For example, {3, 7, 7, 2} keeps 3, takes the first 7, skips the second 7 because it is not
  // strictly greater, and returns that first 7.
  if (values.empty()) throw forms::EListError("List index out of bounds (0)");
  T result = values[0];
  for (size_t i = 1; i < values.size(); ++i)
    if (greater(values[i], result)) result = values[i];
  return result;
}

template <class T>
T Largest(std::span<const T> values) {
  return Pick(values, [](const T& a, const T& b) { return a > b; });
}
template <class T>
T Smallest(std::span<const T> values) {
  return Pick(values, [](const T& a, const T& b) { return a < b; });
}

}  // namespace

void SwapInt(int32_t& a, int32_t& b) { std::swap(a, b); }
void SwapLong(int32_t& a, int32_t& b) { std::swap(a, b); }
void SwapInt64(int64_t& a, int64_t& b) { std::swap(a, b); }

int MaxInteger(std::span<const int> values) { return Largest(values); }
int MinInteger(std::span<const int> values) { return Smallest(values); }
int64_t MaxInt64(std::span<const int64_t> values) { return Largest(values); }
int64_t MinInt64(std::span<const int64_t> values) { return Smallest(values); }
long double MaxFloat(std::span<const long double> values) { return Largest(values); }
long double MinFloat(std::span<const long double> values) { return Smallest(values); }
TDateTime MaxDateTime(std::span<const TDateTime> values) { return Largest(values); }
TDateTime MinDateTime(std::span<const TDateTime> values) { return Smallest(values); }

QVariant MaxOf(std::span<const QVariant> values) {
  return Pick(values, [](const QVariant& a, const QVariant& b) {
    // An unordered comparison (Unordered) is neither Greater nor Less, so such an element never
    // replaces the running result, and the first element may win by default.
    return QVariant::compare(a, b) == QPartialOrdering::Greater;
  });
}

QVariant MinOf(std::span<const QVariant> values) {
  return Pick(values, [](const QVariant& a, const QVariant& b) {
    return QVariant::compare(a, b) == QPartialOrdering::Less;
  });
}

}  // namespace controls

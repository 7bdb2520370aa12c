// Storage that begins on a cache line of its own, for arrays whose ranges different threads write: a range
// of whole cache lines is then touched by its own thread alone.
#pragma once

#include <cstddef>
#include <new>
#include <vector>

constexpr std::size_t kCacheLine = 64;

template <class T>
struct TCacheLineAllocator {
  using value_type = T;
  TCacheLineAllocator() = default;
  template <class U>
  TCacheLineAllocator(const TCacheLineAllocator<U>&) noexcept {}
  T* allocate(std::size_t n) { return static_cast<T*>(::operator new(n * sizeof(T), std::align_val_t{kCacheLine})); }
  void deallocate(T* p, std::size_t) noexcept { ::operator delete(p, std::align_val_t{kCacheLine}); }
  template <class U>
  bool operator==(const TCacheLineAllocator<U>&) const noexcept {
    return true;
  }
};

template <class T>
using TCacheLineVector = std::vector<T, TCacheLineAllocator<T>>;

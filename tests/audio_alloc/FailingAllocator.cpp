/*
 * Replaces the global operator new and delete for the whole test binary, so every allocation
 * passes one shared countdown. FailAllocationAfter arms the countdown, and each successful
 * allocation lowers it. The allocation that finds it at zero throws bad_alloc once and disarms it.
 * Disarm reports whether that throw happened. The size of the largest request is kept across calls
 * until TakeLargestAllocation reads it and resets it. The nothrow forms turn the throw into
 * nullptr, and every delete goes to free, which matches malloc and aligned_alloc.
 */
#include "tests/audio_alloc/FailingAllocator.h"

#include <cstdlib>
#include <new>

namespace {

// Above zero it counts the allocations still allowed: after FailAllocationAfter(2), two succeed
// (2, then 1, then 0) and the third throws; at -1 nothing fails.
long countdown = -1;  // -1: disarmed
bool failed = false;
std::size_t largest = 0;

void* Allocate(std::size_t size) {
  if (size > largest) largest = size;
  if (countdown == 0) {
    countdown = -1;
    failed = true;
    throw std::bad_alloc();
  }
  if (countdown > 0) --countdown;
  // malloc(0) may return null, so a zero-byte request asks for one byte and gets a distinct
  // pointer rather than a bad_alloc.
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}

void* AllocateAligned(std::size_t size, std::align_val_t alignment) {
  if (size > largest) largest = size;
  if (countdown == 0) {
    countdown = -1;
    failed = true;
    throw std::bad_alloc();
  }
  if (countdown > 0) --countdown;
  const std::size_t a = static_cast<std::size_t>(alignment);
  // aligned_alloc takes a size that is a multiple of the alignment, so the size is rounded up: 100
  // bytes at alignment 64 becomes 128.
  if (void* p = std::aligned_alloc(a, (size + a - 1) / a * a)) return p;
  throw std::bad_alloc();
}

}  // namespace

namespace alloctest {

void FailAllocationAfter(long successes) {
  failed = false;
  countdown = successes;
}

bool Disarm() {
  countdown = -1;
  return failed;
}

std::size_t TakeLargestAllocation() {
  const std::size_t n = largest;
  largest = 0;
  return n;
}

}  // namespace alloctest

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void* operator new(std::size_t size, std::align_val_t a) { return AllocateAligned(size, a); }
void* operator new[](std::size_t size, std::align_val_t a) { return AllocateAligned(size, a); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return Allocate(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return Allocate(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }

// The Audio File Library is not exception-safe: a bad_alloc that passes through it leaves some of its own
// allocations behind (the file's virtual-file record among them). That is the library's, under exhaustion
// only; every other leak still fails the suite under LeakSanitizer.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libaudiofile.so\nleak:OpenAifVirtualFile\n";
}

// Which sanitizer the test program is built with, for the few tests whose measure depends on it (GCC names
// it by a macro, clang by __has_feature).
#pragma once

#if defined(__has_feature)
#define RZTEST_HAS_FEATURE(x) __has_feature(x)
#else
#define RZTEST_HAS_FEATURE(x) 0
#endif

namespace rztest {

#if defined(__SANITIZE_ADDRESS__) || RZTEST_HAS_FEATURE(address_sanitizer)
inline constexpr bool kAddressSanitizer = true;
#else
inline constexpr bool kAddressSanitizer = false;
#endif

#if defined(__SANITIZE_THREAD__) || RZTEST_HAS_FEATURE(thread_sanitizer)
inline constexpr bool kThreadSanitizer = true;
#else
inline constexpr bool kThreadSanitizer = false;
#endif

}  // namespace rztest

#undef RZTEST_HAS_FEATURE

// RZ_NO_COVERAGE marks a harness's own loops (its checks, its copies of the input): in the fuzz build they
// carry no coverage instrumentation at all. Their edges and comparisons tell the fuzzer nothing about the
// bytes to try, and traced, a check of every band of every frame cost more than the detector it checks.
// (GCC builds the harnesses only as replay programs, without coverage.)
#pragma once

#if defined(__clang__)
#define RZ_NO_COVERAGE __attribute__((no_sanitize("coverage")))
#else
#define RZ_NO_COVERAGE
#endif

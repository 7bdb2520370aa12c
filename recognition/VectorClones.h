// Functions marked RZ_VECTOR_CLONES are built twice, for plain x86-64 and for AVX2, and the loader picks
// the one the processor can run (as the MPEG decoder does). Only with GCC on x86-64 and not under the
// sanitizers; elsewhere the mark is empty and the plain build is used.
//
// The clones must give identical results: AVX2 brings no fused multiply-add, so both do the same IEEE
// operations in the same order. Files with such functions are also built with -ffp-contract=off, so that
// no later change of the clones' targets can fuse a product into a sum.
#pragma once

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_ADDRESS__) && \
    !defined(__SANITIZE_THREAD__)
#define RZ_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define RZ_VECTOR_CLONES
#endif

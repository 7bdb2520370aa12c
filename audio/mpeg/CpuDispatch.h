// Functions marked RZ_AVX2_CLONES are built twice, for plain x86-64 and for AVX2, and the loader picks the
// one the processor can run. Only with GCC on x86-64 (clang's clones do not resolve across translation
// units here) and not under the sanitizers; elsewhere the mark is empty and the plain build is used.
#pragma once

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_ADDRESS__) && \
    !defined(__SANITIZE_THREAD__)
#define RZ_AVX2_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define RZ_AVX2_CLONES
#endif

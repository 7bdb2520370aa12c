/*
 * Chooses one of the three compiled kernel sets (avx512, avx2, plain) on first use and hands out
 * its window function, its name and its streaming function, so every caller gets the same set.
 * RZ_NETWORK_KERNELS narrows which sets may be tried: unset or empty tries all, fastest first. A
 * named set the processor lacks falls back to the next lower one, down to plain, and any other
 * value gives plain.
 */
#include "recognition/network/NetworkKernels.h"

#include <cstdlib>
#include <cstring>

namespace network_kernels {
namespace {

bool HasAvx512() {
  // Initialises the CPU feature data so the queries below also answer when called during static
  // initialisation.
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
         __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512cd") &&
         __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma") && __builtin_cpu_supports("bmi2");
}

bool HasAvx2() {
  __builtin_cpu_init();
  // The kernels use AVX2 and FMA; the rest of x86-64-v3 (F16C, MOVBE, LZCNT) comes with them in practice
  // and is not what their loops compile to.
  return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma") && __builtin_cpu_supports("bmi") &&
         __builtin_cpu_supports("bmi2");
}

struct TChoice {
  TWindowFunction function;
  const char* name;
  TStreamFunction stream;
};

TChoice Choose() {
  const char* wanted = std::getenv("RZ_NETWORK_KERNELS");
  const bool any = wanted == nullptr || *wanted == '\0';
  // "avx512" on a processor without it still tries avx2, while "avx2" never tries avx512.
  if ((any || std::strcmp(wanted, "avx512") == 0) && HasAvx512()) return {avx512::ComputeWindow, "avx512", avx512::ComputeStreamRows};
  if ((any || std::strcmp(wanted, "avx512") == 0 || std::strcmp(wanted, "avx2") == 0) && HasAvx2())
    return {avx2::ComputeWindow, "avx2", avx2::ComputeStreamRows};
  return {plain::ComputeWindow, "plain", plain::ComputeStreamRows};
}

const TChoice& Chosen() {
  // A function-local static: Choose runs once, on the first call, and later calls return the same
  // choice.
  static const TChoice choice = Choose();
  return choice;
}

}  // namespace

TWindowFunction ChosenWindowFunction() { return Chosen().function; }
const char* ChosenWindowFunctionName() { return Chosen().name; }
TStreamFunction ChosenStreamFunction() { return Chosen().stream; }

}  // namespace network_kernels

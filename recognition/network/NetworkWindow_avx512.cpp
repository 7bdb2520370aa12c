// The network's window for processors with AVX512 (see NetworkWindow.inc).
#include <cstddef>

#include "recognition/network/NetworkFft.h"
#include "recognition/network/NetworkKernels.h"

#define NETWORK_ISA avx512
#define NETWORK_LANES 16
#define NETWORK_FMA 1
#include "recognition/network/NetworkWindow.inc"

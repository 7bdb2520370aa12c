// The network's window for any x86-64 processor (SSE2) (see NetworkWindow.inc).
#include <cstddef>

#include "recognition/network/NetworkFft.h"
#include "recognition/network/NetworkKernels.h"

#define NETWORK_ISA plain
#define NETWORK_LANES 4
#define NETWORK_FMA 0
#include "recognition/network/NetworkWindow.inc"

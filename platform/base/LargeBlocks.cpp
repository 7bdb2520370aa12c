#include "platform/base/LargeBlocks.h"

#include <malloc.h>

namespace platform {

void KeepLargeBlocksMapped() {
  // Setting the threshold at all fixes it: the library no longer moves it as blocks are freed.
  mallopt(M_MMAP_THRESHOLD, 128 * 1024);
}

}  // namespace platform

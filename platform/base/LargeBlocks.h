// Large blocks of memory are taken from the system and given back to it when freed.
//
// The C library hands out blocks above a threshold (128 KiB) as mappings of their own, but raises the
// threshold to the size of each such block freed, so that the next ones of that size come from the heap.
// The recognition grows lists of a few hundred kilobytes by doubling and frees the old copies as it goes:
// once the threshold has risen they stay in the heap, and their holes keep the process's resident size
// growing with the length of the recording. Called once at the start of a program, before its threads.
#pragma once

namespace platform {

void KeepLargeBlocksMapped();

}  // namespace platform

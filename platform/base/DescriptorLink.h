// The names under which a process reaches its own open descriptors: /dev/stdin, /dev/stdout, /dev/stderr,
// /dev/fd/N, /proc/self/fd/N, /proc/thread-self/fd/N, /proc/<its own pid>/fd/N, and symbolic links that
// lead to one of them. Opening such a name opens its file anew (at its start, without the descriptor's
// append mode), and following it gives the file's path; a writer that means the descriptor (as
// `cat x > /dev/stdout` does) writes through the descriptor itself, at its position.
#pragma once

#include <string>

namespace platform {

// Whether path, or the chain of symbolic links from it, names one of this process's descriptors (open or
// not): its number in descriptor. Links are followed up to 40, as the system follows them.
bool NamesOwnDescriptor(const std::string& path, int& descriptor);

}  // namespace platform

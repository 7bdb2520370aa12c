#include "platform/acm/LibavLibraries.h"

#include <dlfcn.h>

TLibavLibraries::TLibavLibraries(std::initializer_list<const char*> sonames) {
  for (const char* soname : sonames) {
    void* const handle = count_ < kMostLibraries ? dlopen(soname, RTLD_NOW | RTLD_LOCAL) : nullptr;
    if (!handle) {
      open_ = false;
      return;
    }
    handles_[count_++] = handle;
  }
}

void* TLibavLibraries::Symbol(const char* name) const {
  // A library's own functions before those of the libraries it depends on.
  for (std::size_t i = count_; i-- > 0;)
    if (void* symbol = dlsym(handles_[i], name)) return symbol;
  return nullptr;
}

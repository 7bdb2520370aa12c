// A library loaded when one of its functions is first needed rather than when the program starts, its
// functions looked up into a table by their own names. The library stays loaded for the process's life.
#pragma once

#include <dlfcn.h>

#include <memory>

namespace platform {

// Loads `soname` and fills a new `Api` through `resolve(api, library)`, which returns false when a function
// is missing; null when the library does not load or lacks a function.
template <class Api, class Resolve>
const Api* LoadLibraryFunctions(const char* soname, Resolve resolve) {
  void* library = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
  if (!library) return nullptr;
  auto api = std::make_unique<Api>();
  if (!resolve(*api, library)) return nullptr;
  return api.release();
}

}  // namespace platform

// Looks up the function `name` into the table's member of that name; false when the library lacks it.
#define RZ_LOOK_UP_FUNCTION(api, library, name) \
  ((api).name = reinterpret_cast<decltype((api).name)>(dlsym((library), #name))) != nullptr

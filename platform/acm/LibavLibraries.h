// FFmpeg's shared libraries opened at run time, for the tables of functions that the codec layer
// (Libav.h) and the reader of other containers (audio/libav) keep: each library is the one the installed
// headers belong to (named by their major version), opened after the ones it depends on and kept open for
// the life of the process. Both tables open the same files, and dlopen hands them the same libraries.
// Nothing here allocates through operator new, so a caller that runs out of memory never sees an exception
// from the loading.
#pragma once

#include <cstddef>
#include <initializer_list>

#define RZ_LIBAV_TEXT(x) #x
// The file of one of the libraries: RZ_LIBAV_SONAME("avutil", LIBAVUTIL_VERSION_MAJOR) is "libavutil.so.58".
#define RZ_LIBAV_SONAME(library, major) "lib" library ".so." RZ_LIBAV_TEXT(major)

class TLibavLibraries {
public:
  // Opens the libraries in the order given, up to the first that cannot be opened.
  explicit TLibavLibraries(std::initializer_list<const char*> sonames);
  // Every library named was opened.
  bool Open() const { return open_; }

  // Points `function` at the symbol `name` of the last library named that has it; one that none has
  // leaves it null and the table incomplete.
  template <class Function>
  void Find(Function*& function, const char* name) {
    function = reinterpret_cast<Function*>(Symbol(name));
    complete_ = complete_ && function;
  }
  // Every function looked for was found.
  bool Complete() const { return complete_; }

private:
  void* Symbol(const char* name) const;

  static constexpr std::size_t kMostLibraries = 3;  // libavutil, libavcodec, libavformat
  void* handles_[kMostLibraries] = {};
  std::size_t count_ = 0;
  bool open_ = true;
  bool complete_ = true;
};

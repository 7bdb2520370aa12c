// libzip, loaded when a compressed MusicXML file is first written rather than when a program starts: with
// the compression and cryptography libraries it brings, every run of the tools paid for loading and
// relocating them while few ever write an archive.
#pragma once

#include <zip.h>

namespace notation::zipdetail {

// The functions the archive's writer uses, by their own names.
#define RZ_ZIP_FUNCTIONS(X)                                                                                    \
  X(zip_error_strerror) X(zip_error_fini) X(zip_error_init) X(zip_strerror) X(zip_discard) X(zip_source_buffer) \
  X(zip_file_add) X(zip_source_free) X(zip_set_file_compression) X(zip_source_buffer_create) X(zip_source_keep) \
  X(zip_open_from_source) X(zip_close) X(zip_stat_init) X(zip_source_stat) X(zip_source_open) X(zip_source_error) \
  X(zip_source_read) X(zip_source_close)

struct ZipApi {
#define RZ_ZIP_POINTER(name) decltype(&::name) name = nullptr;
  RZ_ZIP_FUNCTIONS(RZ_ZIP_POINTER)
#undef RZ_ZIP_POINTER
};

// The library's functions, loaded on the first call; null when it does not load. Safe from any thread.
const ZipApi* Zip();

}  // namespace notation::zipdetail

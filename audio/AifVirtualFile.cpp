#include "audio/AifVirtualFile.h"

#include <af_vfs.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "audio/ReadOnlyFile.h"
#include "platform/base/ByteReader.h"

namespace {

struct TView {
  TReadOnlyFile file;
  uint64_t position = 0;
  // The container's first eight bytes as the library sees them, when its declared size was cut down.
  bool patched = false;
  uint8_t header[8] = {};
};

TView& ViewOf(AFvirtualfile* vfile) { return *static_cast<TView*>(vfile->closure); }

ssize_t Read(AFvirtualfile* vfile, void* data, size_t count) {
  TView& view = ViewOf(vfile);
  const uint64_t size = view.file.Size();
  if (view.position >= size) return 0;
  count = size_t(std::min<uint64_t>(count, std::min<uint64_t>(size - view.position, INT32_MAX)));
  auto* out = static_cast<uint8_t*>(data);
  const uint32_t n = view.file.ReadAt(view.position, out, uint32_t(count));
  if (view.patched && view.position < sizeof view.header) {
    const size_t from = size_t(view.position);
    std::memcpy(out, view.header + from, std::min<size_t>(n, sizeof view.header - from));
  }
  view.position += n;
  return ssize_t(n);
}

AFfileoffset Length(AFvirtualfile* vfile) { return AFfileoffset(ViewOf(vfile).file.Size()); }

ssize_t Write(AFvirtualfile*, const void*, size_t) { return -1; }

void Destroy(AFvirtualfile* vfile) { delete static_cast<TView*>(vfile->closure); }

AFfileoffset Seek(AFvirtualfile* vfile, AFfileoffset offset, int relative) {
  TView& view = ViewOf(vfile);
  const int64_t target = relative ? int64_t(view.position) + offset : offset;
  if (target < 0) return -1;
  view.position = uint64_t(target);
  return target;
}

AFfileoffset Tell(AFvirtualfile* vfile) { return AFfileoffset(ViewOf(vfile).position); }

// An IFF ("FORM", "RIFX") or RIFF container whose declared size runs past the end of the file is shown
// with the size that reaches exactly to the end.
void FitContainerSize(TView& view) {
  const uint64_t size = view.file.Size();
  if (size < 8 || view.file.ReadAt(0, view.header, 8) != 8) return;
  platform::ByteReader header(view.header, sizeof view.header);
  const bool bigEndian = header.IdAt(0, "FORM") || header.IdAt(0, "RIFX");
  const bool littleEndian = header.IdAt(0, "RIFF");
  if (!bigEndian && !littleEndian) return;
  const uint32_t declared = bigEndian ? header.Be32At(4) : header.Le32At(4);
  if (uint64_t(declared) + 8 <= size) return;
  const uint32_t fitted = uint32_t(std::min<uint64_t>(size - 8, UINT32_MAX));
  for (int i = 0; i < 4; ++i) view.header[4 + i] = uint8_t(fitted >> (bigEndian ? 24 - 8 * i : 8 * i));
  view.patched = true;
}

}  // namespace

const TReadOnlyFile& AifVirtualFileSource(AFvirtualfile* vfile) { return ViewOf(vfile).file; }

_AFvirtualfile* OpenAifVirtualFile(const std::string& path, uint64_t* fileSize) {
  auto view = std::make_unique<TView>();
  if (!view->file.Open(path)) return nullptr;
  *fileSize = view->file.Size();
  FitContainerSize(*view);
  AFvirtualfile* vfile = af_virtual_file_new();
  if (!vfile) return nullptr;
  vfile->closure = view.release();
  vfile->read = Read;
  vfile->length = Length;
  vfile->write = Write;
  vfile->destroy = Destroy;
  vfile->seek = Seek;
  vfile->tell = Tell;
  return vfile;
}

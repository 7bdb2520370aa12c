#include "audio/AifVirtualFile.h"

#include <af_vfs.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "audio/ReadOnlyFile.h"
#include "platform/base/ByteReader.h"

namespace {

// Four bytes of the file shown otherwise.
struct TPatch {
  uint64_t offset;
  uint8_t bytes[4];
};

struct TView {
  TReadOnlyFile file;
  uint64_t position = 0;
  // The container's first eight bytes as the library sees them, when its declared size was cut down.
  bool patched = false;
  uint8_t header[8] = {};
  // Chunk sizes shown otherwise (at most one per file: the walk stops at the chunk it patches).
  std::vector<TPatch> sizes;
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
  for (const TPatch& patch : view.sizes) {
    for (uint64_t k = 0; k < 4; ++k) {
      const uint64_t at = patch.offset + k;
      if (at >= view.position && at < view.position + n) out[at - view.position] = patch.bytes[k];
    }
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

// The library steps from chunk to chunk by the chunk's size + 8 computed in 32 bits: a size of 0xFFFFFFF8
// steps by nothing and the walk never ends (sizes just above it step by a few bytes). Such a chunk is shown
// with the size that reaches exactly to the end of the container; no sound file has a chunk of that size.
void FitWrappingChunkSize(TView& view) {
  const uint64_t size = view.file.Size();
  if (size < 12) return;
  platform::ByteReader header(view.header, sizeof view.header);
  const bool bigEndian = header.IdAt(0, "FORM") || header.IdAt(0, "RIFX");
  if (!bigEndian && !header.IdAt(0, "RIFF")) return;
  const uint64_t end = std::min<uint64_t>(size, 8 + uint64_t(bigEndian ? header.Be32At(4) : header.Le32At(4)));
  for (uint64_t at = 12; at + 8 <= end;) {
    uint8_t chunk[8];
    if (view.file.ReadAt(at, chunk, 8) != 8) return;
    platform::ByteReader fields(chunk, sizeof chunk);
    const uint32_t chunkSize = bigEndian ? fields.Be32At(4) : fields.Le32At(4);
    if (chunkSize >= 0xFFFFFFF8u) {
      const uint32_t fitted = uint32_t(end - (at + 8));
      TPatch patch{at + 4, {}};
      for (int i = 0; i < 4; ++i) patch.bytes[i] = uint8_t(fitted >> (bigEndian ? 24 - 8 * i : 8 * i));
      view.sizes.push_back(patch);
      return;
    }
    at += 8 + uint64_t(chunkSize) + (chunkSize & 1);
  }
}

}  // namespace

const TReadOnlyFile& AifVirtualFileSource(AFvirtualfile* vfile) { return ViewOf(vfile).file; }

_AFvirtualfile* OpenAifVirtualFile(const std::string& path, uint64_t* fileSize) {
  auto view = std::make_unique<TView>();
  if (!view->file.Open(path)) return nullptr;
  *fileSize = view->file.Size();
  FitContainerSize(*view);
  FitWrappingChunkSize(*view);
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

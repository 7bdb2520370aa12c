// Feeds arbitrary bytes to the GIF reader. Whatever reads must decode every frame of sane size or refuse it
// with the library's exception, never crash; a picture that reads is written and read again, and every
// frame of the copy must carry the same raster data and decode to the same pixels.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "controls/ZxGIF.h"

namespace {

// Frames beyond this many pixels are left undecoded, so the fuzzer spends its time on the parser.
constexpr int64_t kMaxPixels = 1 << 20;

bool Decodable(controls::TGIFFrame& f) {
  const auto size = f.Item()->size;
  return int64_t(size.x) * size.y <= kMaxPixels;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> bytes(data, data + size);
  controls::TGIFImage image;
  try {
    image.LoadFromBytes(bytes, false);
  } catch (const platform::Exception&) {
    return 0;
  }
  std::vector<std::vector<uint8_t>> pixels(size_t(image.GetCount()));
  for (int i = 0; i < image.GetCount(); ++i) {
    auto* f = image.GetFrame(i);
    if (!Decodable(*f)) continue;
    try {
      pixels[size_t(i)] = f->SaveToBitmapStream();
    } catch (const platform::Exception&) {
    }
  }
  std::vector<uint8_t> written;
  try {
    written = image.SaveToBytes(false);
  } catch (const platform::Exception&) {
    return 0;
  }
  controls::TGIFImage copy;
  try {
    copy.LoadFromBytes(written, false);
  } catch (const platform::Exception&) {
    std::abort();  // what we write must read
  }
  if (copy.GetCount() != image.GetCount()) std::abort();
  for (int i = 0; i < image.GetCount(); ++i) {
    if (copy.GetFrame(i)->Item()->data != image.GetFrame(i)->Item()->data) std::abort();
    if (pixels[size_t(i)].empty()) continue;
    std::vector<uint8_t> again;
    try {
      again = copy.GetFrame(i)->SaveToBitmapStream();
    } catch (const platform::Exception&) {
      std::abort();
    }
    if (again != pixels[size_t(i)]) std::abort();
  }
  return 0;
}

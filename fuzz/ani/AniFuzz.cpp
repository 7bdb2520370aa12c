// Feeds arbitrary bytes to the animated cursor reader: it reads them or refuses them with "Stream read
// error", never crashes. What reads has at least one frame, each with an icon, and turns into a GIF.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "controls/AniFile.h"
#include "controls/ZxGIF.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> bytes(data, data + size);
  controls::TAnimatedCursorImage image;
  try {
    image.LoadFromBytes(bytes);
  } catch (const forms::EReadError&) {
    return 0;
  }
  if (bytes.empty()) return 0;
  if (image.GetIconCount() < 1) std::abort();
  int64_t pixels = 0;
  for (int i = 0; i < image.GetIconCount(); ++i) {
    const auto& icon = image.GetIcon(i);
    if (!icon || icon->GetEmpty() || icon->GetWidth() <= 0) std::abort();
    pixels += int64_t(icon->GetWidth()) * icon->GetHeight();
  }
  if (pixels <= (1 << 20)) {
    controls::TGIFImage gif;
    gif.Assign(&image);
    if (gif.GetCount() != image.GetIconCount()) std::abort();
  }
  return 0;
}

// Feeds arbitrary bytes to the icon list's stream reader. Whatever reads must be written back and read
// again to the same bytes; whatever is refused must be refused with the library's exception and leave the
// list as it was.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "controls/IcoList.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> bytes(data, data + size);
  controls::TIconList list;
  forms::TIcon one;
  one.LoadFromBytes(forms::MakeIconFile(QImage(2, 2, QImage::Format_ARGB32)));
  list.Add(&one);
  const std::vector<uint8_t> before = list.SaveToBytes();
  try {
    list.LoadFromBytes(bytes);
  } catch (const platform::Exception&) {
    if (list.SaveToBytes() != before) abort();
    return 0;
  }
  const std::vector<uint8_t> written = list.SaveToBytes();
  controls::TIconList again;
  again.LoadFromBytes(written);
  if (again.SaveToBytes() != written || again.Count() != list.Count()) abort();
  return 0;
}

// The English catalogue's finished translations, sorted by context and source text in byte order (made from
// ro-zaru_en.ts at build time by make_english_table.py).
#pragma once

#include <cstddef>

namespace translations::plain {

struct TEnglishRow {
  const char* context;
  const char* source;
  const char* english;
};

extern const TEnglishRow kEnglishRows[];
extern const size_t kEnglishRowCount;

}  // namespace translations::plain

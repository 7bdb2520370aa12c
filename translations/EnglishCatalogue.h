// The English catalogue as compiled by lrelease at build time (EnglishCatalogue.cc in the build tree).
#pragma once

#include <cstddef>

namespace translations {

extern const unsigned char kEnglishCatalogue[];
extern const size_t kEnglishCatalogueSize;

}  // namespace translations

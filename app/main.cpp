// Program entry. The main window is not built yet: the program names itself and exits.
#include <cstdio>

#include "core/ProductInfo.h"

int main() {
  std::printf("%s\n", ProductString);
  return 0;
}

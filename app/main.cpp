// Program entry. The main window is not built yet: the program names itself and exits.
#include <cstdio>

int main() {
  std::printf("RO-ZARU Pro 4.0\n");
  return 0;
}

// Runs a fuzz target's entry point once for each file named on the command line, so that crash inputs
// found by libFuzzer can be replayed in ordinary builds and under the debugger:
//   fuzz_replays <target> <file...>     (fuzz_replays --list names the targets)
// Every target's entry point is compiled into this one program (the build renames each, see
// fuzz/CMakeLists.txt), so that their harnesses compile as one unit and link once.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "fuzz/ReplayTargets.h"

int main(int argc, char** argv) {
  if (argc >= 2 && std::strcmp(argv[1], "--list") == 0) {
    for (size_t i = 0; i < kFuzzReplayTargetCount; ++i) std::printf("%s\n", kFuzzReplayTargets[i].name);
    return 0;
  }
  const TFuzzReplayTarget* target = nullptr;
  for (size_t i = 0; i < kFuzzReplayTargetCount; ++i)
    if (argc >= 2 && std::strcmp(argv[1], kFuzzReplayTargets[i].name) == 0) target = &kFuzzReplayTargets[i];
  if (!target) {
    std::fprintf(stderr, "usage: %s <target> <file...>   (%s --list names the targets)\n", argv[0], argv[0]);
    return 2;
  }
  for (int i = 2; i < argc; ++i) {
    std::ifstream in(argv[i], std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "cannot read %s\n", argv[i]);
      return 2;
    }
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    target->run(bytes.data(), bytes.size());
    std::printf("ran %s (%zu bytes)\n", argv[i], bytes.size());
  }
  return 0;
}

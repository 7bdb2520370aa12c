// The note index at scale, beside mido from the same run: 100,000 notes made one by one in start order and
// in random order, the heap bytes a note costs, and a MIDI file of them (and of a dense hour of a million
// notes) opened by our import and by mido. Prints one table; ratios are ours / mido's (lower is better).
//
//   bench_note_index [--dense]     (--dense adds the million-note hour: a minute or more, some GB with mido)
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/MIDIParser.h"
#include "core/MidiExport.h"
#include "core/MidiImport.h"
#include "core/TMemStream.h"
#include "core/TNotes.h"

namespace {

constexpr int32_t kRate = 22050;

struct Spec {
  int32_t start, end;
  uint8_t key;
};

// Notes spread evenly over a span with a little jitter, each 0.05 to 0.55 s long, on 84 keys.
std::vector<Spec> MakeSpecs(int count, int32_t span, unsigned seed) {
  std::mt19937 random(seed);
  std::vector<Spec> v(count);
  for (int i = 0; i < count; ++i) {
    const int32_t start = static_cast<int32_t>(static_cast<int64_t>(span) * i / count) + static_cast<int32_t>(random() % 200);
    const int32_t length = kRate / 20 + static_cast<int32_t>(random() % (kRate / 2));
    v[i] = {start, start + length, static_cast<uint8_t>(random() % 84)};
  }
  return v;
}

double CpuSeconds() {
  timespec t;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

size_t HeapInUse() { return mallinfo2().uordblks; }

// Seconds of CPU and heap bytes left in use by making the notes one by one; `asked`: the bytes once every
// index has been asked what sounds at its last event (which makes all its checkpoints).
void BuildOneByOne(const std::vector<Spec>& specs, double& seconds, size_t& bytes, size_t& asked) {
  const size_t before = HeapInUse();
  const double t0 = CpuSeconds();
  auto doc = std::make_unique<TNotes>();
  for (const Spec& s : specs) doc->NewNote(s.start, s.end, s.key, 0, 0, 1, 1);
  seconds = CpuSeconds() - t0;
  bytes = HeapInUse() - before;
  doc->SoundingAfter(static_cast<int>(doc->events.size()) - 1);
  for (const TNoteMap& map : doc->keyMaps) map.SoundingAfter(static_cast<int>(map.events.size()) - 1);
  asked = HeapInUse() - before;
}

std::string Folder() {
  static const std::string folder = [] {
    char name[] = "/tmp/rz-bench-note-index-XXXXXX";
    return std::string(mkdtemp(name));
  }();
  return folder;
}

std::string WriteFile(const std::vector<Spec>& specs, const std::string& name) {
  TNotes notes;
  std::vector<TNotes::TNewNote> entries;
  entries.reserve(specs.size());
  for (const Spec& s : specs) entries.push_back({s.start, s.end, s.key, 0, 0, 1, 1});
  notes.NewNotes(entries);
  std::vector<char> bytes;
  {
    TMemStream stream(bytes);
    ExportMidi(notes, stream);
  }
  const std::string path = Folder() + "/" + name;
  FILE* f = std::fopen(path.c_str(), "wb");
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
  return path;
}

// Our import of a file: CPU seconds, heap bytes the document holds, and the result.
struct Opened {
  double seconds = 0;
  size_t bytes = 0;
  size_t notes = 0;
  int result = 0;
};
Opened OpenOurs(const std::string& path) {
  Opened o;
  const size_t before = HeapInUse();
  const double t0 = CpuSeconds();
  auto notes = std::make_unique<TNotes>();
  o.result = ImportMidiFile(*notes, path);
  o.seconds = CpuSeconds() - t0;
  o.bytes = HeapInUse() - before;
  o.notes = notes->notes.size();
  return o;
}

// mido's load of the file: CPU seconds of MidiFile(path) and the bytes its objects take (tracemalloc).
Opened OpenMido(const std::string& path) {
  const std::string script =
      "import sys, time, tracemalloc, mido\n"
      "tracemalloc.start()\n"
      "t = time.process_time()\n"
      "f = mido.MidiFile(sys.argv[1])\n"
      "t = time.process_time() - t\n"
      "size = tracemalloc.get_traced_memory()[0]\n"
      "n = sum(1 for tr in f.tracks for m in tr if m.type == 'note_on' and m.velocity > 0)\n"
      "print(t, size, n)\n";
  // tracemalloc slows the load down: time it again without.
  const std::string timing =
      "import sys, time, mido\n"
      "t = time.process_time()\n"
      "f = mido.MidiFile(sys.argv[1])\n"
      "print(time.process_time() - t)\n";
  Opened o;
  auto run = [&](const std::string& code) {
    const std::string py = Folder() + "/script.py";
    FILE* f = std::fopen(py.c_str(), "w");
    std::fputs(code.c_str(), f);
    std::fclose(f);
    FILE* p = popen(("/usr/bin/python3 " + py + " " + path).c_str(), "r");
    std::string out;
    char buffer[256];
    while (p && std::fgets(buffer, sizeof buffer, p)) out += buffer;
    if (p) pclose(p);
    return out;
  };
  double traced = 0;
  unsigned long long size = 0, n = 0;
  if (std::sscanf(run(script).c_str(), "%lf %llu %llu", &traced, &size, &n) != 3) o.result = -1;
  if (std::sscanf(run(timing).c_str(), "%lf", &o.seconds) != 1) o.result = -1;
  o.bytes = size;
  o.notes = n;
  return o;
}

void Row(const char* what, double ours, double peer, const char* unit) {
  if (peer > 0)
    std::printf("%-44s %12.3f %12.3f %s   ratio %.2f\n", what, ours, peer, unit, ours / peer);
  else
    std::printf("%-44s %12.3f %12s %s\n", what, ours, "-", unit);
}

void CompareOpen(const char* what, const std::string& path, size_t count) {
  const Opened ours = OpenOurs(path);
  const Opened mido = OpenMido(path);
  std::printf("%s (%zu notes): ours %s, mido %s\n", what, count,
              ours.result == MIDIParser::mpOk ? "opens it" : "refuses it", mido.result == 0 ? "opens it" : "fails");
  if (ours.result != MIDIParser::mpOk) {
    Row("  open, CPU", ours.seconds, mido.seconds, "s ");
    return;
  }
  Row("  open, CPU", ours.seconds, mido.seconds, "s ");
  Row("  bytes per note held after opening", double(ours.bytes) / double(count), double(mido.bytes) / double(count), "B ");
}

}  // namespace

int main(int argc, char** argv) {
  const bool dense = argc > 1 && std::strcmp(argv[1], "--dense") == 0;
  std::printf("%-44s %12s %12s\n", "", "ours", "mido");

  // 100,000 notes over half an hour: about 55 a second, some 15 sounding at once.
  constexpr int kNotes = 100000;
  const std::vector<Spec> specs = MakeSpecs(kNotes, 30 * 60 * kRate, 1);
  std::vector<Spec> shuffled = specs;
  std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(2));
  double inOrder = 0, random = 0;
  size_t inOrderBytes = 0, randomBytes = 0, inOrderAsked = 0, randomAsked = 0;
  BuildOneByOne(specs, inOrder, inOrderBytes, inOrderAsked);
  BuildOneByOne(shuffled, random, randomBytes, randomAsked);
  Row("100k notes made one by one, start order", inOrder * 1000, 0, "ms");
  Row("100k notes made one by one, random order", random * 1000, 0, "ms");
  std::printf("  random order / start order: %.2f\n", random / inOrder);
  Row("  bytes per note (start order)", double(inOrderBytes) / kNotes, 0, "B ");
  Row("  bytes per note, every index asked", double(inOrderAsked) / kNotes, 0, "B ");
  CompareOpen("MIDI file of the 100k notes", WriteFile(specs, "100k.mid"), kNotes);

  if (dense) {
    // A dense hour: a million notes, some 90 sounding at once.
    constexpr int kDense = 1000000;
    CompareOpen("MIDI file of a dense hour", WriteFile(MakeSpecs(kDense, 3600 * kRate, 3), "dense.mid"), kDense);
  }
  std::system(("rm -rf " + Folder()).c_str());
  return 0;
}

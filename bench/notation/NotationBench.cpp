// bench_notation FILE.mid [RUNS]: the time to write the notes of a MIDI file (a transcription) as sheet music,
// MusicXML and compressed MusicXML, the best of RUNS (3) each; prints the notes, the bars and the seconds.
// bench/notation/notation_bench.py sets it beside the note network's time for the same music.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/MidiImport.h"
#include "core/TNotes.h"
#include "documents/notation/NotationFile.h"

namespace {

double BestSeconds(const TNotes& notes, notation::NotationFormat format, int runs, size_t& bytes) {
  const TempoMap map = notation::DocumentMapOf(notes);
  notation::NotationOptions options;
  options.trackNames = notes.trackNames;
  double best = 1e30;
  for (int i = 0; i < runs; ++i) {
    const auto began = std::chrono::steady_clock::now();
    bytes = notation::NotationFileBytes(notes, map, options, format).size();
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count());
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: bench_notation FILE.mid [RUNS]\n");
    return 2;
  }
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
  TNotes notes;
  if (ImportMidiFile(notes, argv[1]) != MIDIParser::mpOk) {
    std::fprintf(stderr, "%s: not read\n", argv[1]);
    return 1;
  }
  size_t xmlBytes = 0, mxlBytes = 0;
  const double xml = BestSeconds(notes, notation::NotationFormat::MusicXml, runs, xmlBytes);
  const double mxl = BestSeconds(notes, notation::NotationFormat::CompressedMusicXml, runs, mxlBytes);
  std::printf("notes %zu musicxml %.4f s (%zu bytes) mxl %.4f s (%zu bytes)\n", notes.notes.size(), xml, xmlBytes,
              mxl, mxlBytes);
  return 0;
}

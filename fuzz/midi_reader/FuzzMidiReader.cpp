// Arbitrary bytes as a MIDI file: the reader either refuses them with its code or hands out events whose
// data lie inside the image, and it always comes to an end. What it accepts imports into notes, and those
// notes export into a file that reads back with as many notes.
#include <cstdint>
#include <cstdlib>

#include "core/MIDIParser.h"
#include "core/MidiExport.h"
#include "core/MidiImport.h"
#include "core/TMemStream.h"
#include "core/TNotes.h"

using namespace MIDIParser;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TMidiParser parser;
  const TMidiParserResult loaded = parser.LoadImage(data, size);
  if (loaded != mpOk) {
    if (loaded != mpBadFormat && loaded != mpNoMemory) std::abort();
    return 0;
  }
  TMidiEvent event;
  TMidiParserResult result;
  uint64_t events = 0;
  while ((result = parser.NextTimedEvent(event)) == mpOk) {
    if (event.track < 0 || uint32_t(event.track) >= parser.TrackCount()) std::abort();
    if (event.length != 0 && event.data == nullptr) std::abort();
    if (event.data != nullptr) {
      // Read every byte, so that the sanitizer sees any that lie outside the image.
      volatile uint8_t sink = 0;
      for (uint32_t i = 0; i < event.length; ++i) sink = sink + event.data[i];
    }
    if (++events > size) std::abort();  // every event consumes at least one byte
  }
  // The whole file was read once by the parse, so reading it again ends the same way: at the end of the
  // data (an event on the last tick of the 32-bit range, which no read without a limit reaches, broke its
  // track at the parse).
  if (result != mpEndOfData) std::abort();
  if (parser.CurrentTick() != parser.TotalTicks() && events > 0) std::abort();

  TNotes notes;
  const TMidiParserResult imported = ImportMidiNotes(notes, parser);
  if (imported == mpBadFormat) return 0;  // a time signature the document cannot hold
  if (imported != mpOk) std::abort();
  std::vector<char> exported;
  TMemStream stream(exported);
  ExportMidi(notes, stream);
  TMidiParser again;
  if (again.LoadImage(reinterpret_cast<const uint8_t*>(exported.data()), exported.size()) != mpOk) std::abort();
  TNotes back;
  if (ImportMidiNotes(back, again) != mpOk) std::abort();
  if (back.notes.size() != notes.notes.size()) std::abort();
  return 0;
}

// The bytes of the Standard MIDI File that the program writes of a document's notes.
#pragma once

#include <cstdint>
#include <vector>

#include "core/TMemStream.h"
#include "core/TNotes.h"
#include "core/MidiExport.h"

namespace smftest {

inline std::vector<uint8_t> Exported(const TNotes& notes) {
  std::vector<char> bytes;
  TMemStream stream(bytes);
  ExportMidi(notes, stream);
  return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

}  // namespace smftest

// Reads arbitrary bytes as the note editor's clipboard gives them: the first byte picks the program's own
// record of notes or a MIDI file from another program; the rest is the data. Notes that are read must
// write and read back: the record exactly, the MIDI file as a file that reads again with no more notes.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "noteeditor/selection/NoteClipboard.h"

namespace {

bool Same(const TNoteValues& a, const TNoteValues& b) {
  return a.start == b.start && a.end == b.end && a.key == b.key && a.volume == b.volume && a.program == b.program &&
         a.track == b.track && a.channel == b.channel && a.flags == b.flags;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::vector<TNoteValues> clip, again;
  if (data[0] % 2 == 0) {
    if (!ClipFromRecord(std::string(reinterpret_cast<const char*>(data + 1), size - 1), clip)) return 0;
    if (!ClipFromRecord(ClipToRecord(clip), again) || again.size() != clip.size()) std::abort();
    for (size_t i = 0; i < clip.size(); ++i)
      if (!Same(clip[i], again[i])) std::abort();
    ClipToText(clip);
  } else {
    if (!ClipFromMidi(data + 1, size - 1, clip)) return 0;
    const std::vector<uint8_t> smf = ClipToMidi(clip, nullptr);
    if (!ClipFromMidi(smf.data(), smf.size(), again) || again.size() > clip.size()) std::abort();
  }
  return 0;
}

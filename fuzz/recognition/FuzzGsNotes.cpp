// Transcribes arbitrary bytes as a ".gs" file would be: the first two bytes choose note-search settings,
// the rest is a GS document's record. A record that loads goes through the note map and the note search as
// the GS window's transcribe action runs them; the notes must be confirmed notes of the 84 bands within the
// polyphony limit (the note network's, method 6, within the 255 tracks: it has none), each ending after it
// starts.
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <vector>

#include "core/TMemStream.h"
#include "core/TNotes.h"
#include "core/halgdat.h"
#include "documents/TGSData.h"
#include "recognition/NoteSearch.h"
#include "recognition/Stages.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  halgdat settings;
  const int noteMethod = data[0] & 1 ? nmPeak : nmLocal;
  settings.items[apNoteMethod].SetValue(noteMethod);
  settings.items[apMinDuration].SetValue(10 + (data[0] >> 1) % 100);
  settings.items[apLocalVoice].SetValue(1 + data[1] % 9);
  settings.items[apPeakVoice].SetValue(1 + data[1] % 18);
  settings.items[apSingleTrack].SetValue(data[1] >> 7);
  settings.items[apFFTBass].SetValue(data[1] % 101);
  settings.items[apSensBass].SetValue((data[1] * 7) % 101);
  settings.items[apAdvSensBass].SetValue((data[1] * 13) % 101);

  std::vector<char> image(data + 2, data + size);
  TGSData document;
  try {
    TMemStream stream(image);
    document.Load(stream);
  } catch (const std::exception&) {
    return 0;  // a refused record is fine; only a crash, a leak or a runaway allocation is not
  }
  hhand source, notes;
  source.type = stGS;
  source.gs = document.spectrum;
  source.loaded = 1;
  notes.type = stMid;
  try {
    hconv().Convert(source, notes, settings);
  } catch (const std::invalid_argument&) {
    if (document.spectrum) std::abort();  // only a record without an analysis is no source
    return 0;
  }
  if (!notes.notes) std::abort();
  const int limit = document.spectrum->method == 6 ? 255 : settings.Value(noteMethod == nmPeak ? apPeakVoice : apLocalVoice);
  for (const TNote* note : notes.notes->notes) {
    const uint32_t flags = note->flags;
    if (note->key >= 84 || note->EndTime() <= note->StartTime() || (flags & (nfProvisional | nfExcluded)) != 0 ||
        note->track > limit) {
      std::abort();
    }
  }
  return 0;
}

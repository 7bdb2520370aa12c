/*
 * Sorts a file into a kind by its extension, compared in lowercase, and, for any extension that
 * names no document kind, by asking the audio probe installed through SetAudioFileProbe. The probe
 * pointer is process-wide, stored with release and read with acquire, so a probe installed on one
 * thread is seen whole by another.
 */
#include "core/hFileInfo.h"

#include <atomic>

#include "core/hfile.h"

namespace {
std::atomic<IAudioFileProbe*> g_probe{nullptr};

// Lowercases ASCII letters only; other bytes, such as those of UTF-8 names, pass unchanged.
std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}
}  // namespace

void SetAudioFileProbe(IAudioFileProbe* probe) { g_probe.store(probe, std::memory_order_release); }

hFileInfo::hFileInfo(const hfile& file) { Identify(file.GetName(), file.IsTemporary()); }

hFileInfo::hFileInfo(const std::string& fileName, bool isTemporary) { Identify(fileName, isTemporary); }

void hFileInfo::Identify(const std::string& fileName, bool isTemporary) {
  name = fileName;
  temporary = isTemporary;
  // Every field is reset first, so a reused object keeps nothing from an earlier file.
  kind = fkUnknown;
  compressed = false;
  refusal.clear();

  std::string drive, dir, base, ext;
  SplitPath(fileName, drive, dir, base, ext);
  ext = Lower(ext);
  if (ext == ".mid" || ext == ".rmi") {
    kind = fkMidi;
  } else if (ext == ".gs") {
    kind = fkGS;
  } else if (ext == ".nt") {
    kind = fkMap;
  } else if (ext == ".wne") {
    kind = fkNoteEditor;
  } else if (ext == ".sce") {
    kind = fkSce;
  } else if (IAudioFileProbe* probe = g_probe.load(std::memory_order_acquire)) {
    TAudioProbe found;
    // On refusal kind stays fkUnknown.
    if (!probe->Identify(fileName, found)) {
      refusal = found.refusal;
      return;
    }
    switch (found.type) {
      case aptWAV:
      case aptAIF:
      case aptLibav:
        kind = fkAudio;
        compressed = found.compressed;
        break;
      case aptMPEG:
        kind = fkMpeg;
        compressed = true;
        break;
      case aptCDA:
        kind = fkCdTrack;
        break;
    }
  }
}

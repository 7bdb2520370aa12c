// The kind of a file the user opens: one of the document files by its extension, or an audio file as the
// audio file reader identifies it.
#pragma once

#include <cstdint>
#include <string>

class hfile;

// What the audio file reader found in a file. The types are the reader's own numbers.
enum TAudioProbeType : uint8_t { aptWAV = 1, aptMPEG = 2, aptCDA = 3, aptAIF = 4, aptLibav = 5 };

struct TAudioProbe {
  TAudioProbeType type = aptWAV;
  // WAV: the data is not PCM and an installed codec decodes it; Audio File Library: it names a
  // compression for the file. Not looked at for MPEG and audio-CD tracks. Files read through libavformat
  // are always compressed.
  bool compressed = false;
  // When the reader refuses a file that it knows by its name (damaged, cannot be opened): its own text of
  // the refusal, which every reader of the file gives. Empty when the file was identified, or when its
  // name is of no audio file.
  std::string refusal = {};
};

// The audio file reader's identification, as the audio library provides it. Identify must not throw:
// false when the reader cannot identify the file.
class IAudioFileProbe {
public:
  virtual bool Identify(const std::string& path, TAudioProbe& out) = 0;

protected:
  ~IAudioFileProbe() = default;
};

// Installed by the audio library at start; without one, every file that no extension names is unknown.
void SetAudioFileProbe(IAudioFileProbe* probe);

class hFileInfo {
public:
  enum TFileKind : int32_t {
    fkUnknown = 0,
    fkMidi = 1,        // ".mid", ".rmi"
    fkGS = 2,          // ".gs"
    fkMap = 3,         // ".nt"
    fkNoteEditor = 4,  // ".wne"
    fkSce = 5,         // ".sce"
    fkAudio = 6,       // WAV, or a file of the Audio File Library or of libavformat
    fkMpeg = 7,        // MPEG audio (always compressed)
    fkCdTrack = 8,     // ".cda" (not compressed)
  };

  explicit hFileInfo(const hfile& file);
  hFileInfo(const std::string& name, bool temporary);

  // Sets all four fields; never throws.
  void Identify(const std::string& name, bool temporary);

  TFileKind kind = fkUnknown;
  bool compressed = false;
  bool temporary = false;
  std::string name;
  // fkUnknown: the audio reader's text when it refused a file it knows by name (TAudioProbe::refusal).
  std::string refusal;
};

// The MIDI document: a set of notes as the MIDI window shows and plays them, with the GS document they
// were recognised from when there is one. Its file is a Standard MIDI File; its record exists only inside
// the record of the list of open documents.
#pragma once

#include <string>

#include "core/TNotes.h"
#include "core/TPtr.h"
#include "documents/TGSData.h"
#include "documents/TWinData.h"
#include "platform/base/Translation.h"

inline constexpr platform::TText kMidiReadErrorText = RZ_TEXT("documents", "Ошибка чтения MIDI-файла");

class TMidData : public TWinData {
public:
  // Empty for notes from a MIDI file or from the real-time recognizer.
  TPtr<TGSData> source;
  TPtr<TNotes> notes;
  // Read from a file whose tempo lies outside music's: its tempo map was not taken (kTempoOutsideMusicText).
  bool tempoOutsideMusic = false;

  TMidData();
  ~TMidData() override;

  // "TMidData", version 0, the base record, the GS source, the notes.
  void Load(TBaseStream& stream) override;
  void Save(TBaseStream& stream) override;
  TDocKind GetKind() const override { return dkMidi; }
  const char* GetDefaultExt() const override { return "mid"; }
  // Writes the notes as a Standard MIDI File, beside the target first and renamed over it once complete.
  // Throws "Не удается открыть файл <path> для записи." or "Запись файла <path> не удалась."; an error of
  // the export itself passes through unchanged. In every failure an existing file stays as it was.
  void WriteFile(const std::string& path) override;

  // Called whenever the notes were set or changed; keeps no state and does nothing.
  void Update() {}
};

// out := a new untitled MIDI document over the notes and their GS source (which may be empty), named name.
void MakeMidiData(const TPtr<TGSData>& source, const TPtr<TNotes>& notes, const std::string& name,
                  TPtr<TMidData>& out);
// Reads a Standard MIDI File (also inside RIFF "RMID") into a new document without GS source that takes
// the path. Throws "Ошибка чтения MIDI-файла", with why on a second line when the reader says more than
// that it is no MIDI file; out is unchanged on failure.
void LoadMidiFile(const std::string& path, TPtr<TMidData>& out);

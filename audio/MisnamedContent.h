// What a file's first bytes show it to be, for a file its extension's reader refused: an MP3 named .wav, a
// FLAC file named .mp3 or a MIDI file named .wav is told as what it is, with the extension that opens it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// A kind of file the program opens, as its first bytes show it.
struct TContentKind {
  const char* name = nullptr;       // as a user knows it: "MP3", "FLAC", "MIDI"...
  const char* extension = nullptr;  // the extension under which the program opens it
  explicit operator bool() const { return name != nullptr; }
};

// The kind the first bytes (at least 12 for every kind) begin; none for bytes of no kind known here.
TContentKind ContentKindOf(const uint8_t* bytes, size_t count);

// A line that says what the file is when its bytes are of a kind the given extension does not open (its
// reader sees them as another kind of file), in the user's language; empty when they are of the
// extension's kind, of no kind known here, or the file cannot be read.
std::string MisnamedContentNote(const std::string& fileName, const std::string& extension);

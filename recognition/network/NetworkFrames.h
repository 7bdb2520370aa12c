// What the note network hears in a signal, frame by frame: for every frame of 256 samples at 22,050 Hz,
// how likely each of the 88 piano keys is to sound (note) and to start (onset), and the pitch contour in
// bins of a third of a semitone. Every value lies in [0, 1].
#pragma once

#include <cstddef>
#include <vector>

inline constexpr int kNetworkRate = 22050;       // samples per second the network hears (the analysis rate)
inline constexpr int kNetworkFrameHop = 256;     // samples per frame
inline constexpr int kNetworkKeys = 88;          // note and onset columns: key k is MIDI note 21 + k (A0 .. C8)
inline constexpr int kNetworkLowestMidiNote = 21;
inline constexpr int kNetworkContourBins = 264;  // contour column b is 27.5 Hz * 2^(b / 36): bin 3k is key k

// The frames of one run. Frame k describes the sound around sample k * 256 of the signal (what it hears is
// centred there), so frame k's time is k * 256 / 22050 s. A run over n samples gives n / 256 + 1 frames
// (integer division; none for n = 0): the frames' centres run from the first sample to the end, so every
// sample lies within half a frame of one.
struct TNetworkFrames {
  int frames = 0;
  std::vector<float> note;     // frames * kNetworkKeys, row-major: note[k * kNetworkKeys + key]
  std::vector<float> onset;    // frames * kNetworkKeys, row-major, as note
  std::vector<float> contour;  // frames * kNetworkContourBins, row-major

  const float* NoteRow(int frame) const { return note.data() + static_cast<std::size_t>(frame) * kNetworkKeys; }
  const float* OnsetRow(int frame) const { return onset.data() + static_cast<std::size_t>(frame) * kNetworkKeys; }
  const float* ContourRow(int frame) const {
    return contour.data() + static_cast<std::size_t>(frame) * kNetworkContourBins;
  }
};

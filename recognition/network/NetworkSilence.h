// Notes the network finds where the recording is silent. The network hears each window scaled to its own
// loudest sound, so the noise floor after a recording's music (a synthesizer's, a tape's, a room's, 50 dB
// and more below the music) grows notes that nobody played. A note is kept only where the audio over its
// frames comes within kQuietestNote of the recording's loudest second, and rises above kSilenceFloor: a
// recording of nothing but its converter's dither (a 16-bit file's lowest bit, some 90 dB under full scale)
// is scaled up like any other and would grow notes of its own.
#pragma once

#include <vector>

#include "recognition/network/NetworkNotes.h"
#include "recognition/network/RunNetwork.h"

// How far below the loudest second of a recording a note's loudest frame may lie, in decibels (root mean
// square levels): quieter than any played note heard beside the music.
inline constexpr double kQuietestNote = 45.0;
// The level (root mean square, full scale 1) under which no note is heard, whatever the recording's
// loudest second: 80 dB under full scale, three 16-bit steps.
inline constexpr double kSilenceFloor = 1e-4;

// The root mean square of each frame's samples (frame k: the kNetworkFrameHop samples from k times that) of
// the `count` samples `read` gives; the last frame holds what is left.
std::vector<float> NetworkFrameLevels(long long count, const TNetworkSampleReader& read);

// The notes whose loudest frame (of their own, and the one before, which holds their attack) lies no more
// than kQuietestNote below the loudest second of the frame levels and reaches kSilenceFloor, in the order
// given.
std::vector<TNetworkNote> DropNotesInSilence(const std::vector<TNetworkNote>& notes, const std::vector<float>& levels);

// The embedded synthesizer: a MIDI output device of its own ("FluidSynth") and what the MIDI mapper plays
// through when no ALSA sequencer port sounds. It renders General MIDI from a soundfont with FluidSynth
// into a wave output: ALSA's PCM of the device settings ("default" unless RZ_SYNTH_PCM names another),
// or, with the virtual devices only, the "Virtual File Sink" (so tests hear what it played).
//
// Messages are stamped with the process clock when they arrive and rendered at the same distance from
// one another in the sound, one render period after they arrived at most. Stop, pause and a player taken
// over silence it at once: the device's reset cuts every voice (there is no reverb or chorus tail).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/mm/MmSystem.h"

namespace platform {

inline const char* const kSynthName = "FluidSynth";

// How it renders: 16-bit stereo at kSynthRate in periods of kSynthPeriodFrames, kSynthBuffers periods
// queued on the wave output (what is heard lags what is rendered by that queue).
constexpr uint32_t kSynthRate = 44100;
constexpr uint32_t kSynthPeriodFrames = 128;
constexpr uint32_t kSynthBuffers = 8;

// The soundfonts looked for when no file is named, in order: Debian's choice of General MIDI soundfont
// (a link to the one installed), fluid-soundfont-gm's, timgm6mb-soundfont's, and the common other places.
std::vector<std::string> SynthSoundFontCandidates();
// The soundfont the synthesizer loads: the file the device settings name (RZ_SOUNDFONT) when they name
// one, whether or not it exists; otherwise the first candidate that exists; empty when there is none.
std::string FindSynthSoundFont();

// The text of MIDIERR_SYNTHOUTPUT for the output named (its ALSA name in «», after "ALSA" for an ALSA PCM)
// that refused with the code.
std::string SynthOutputErrorText(const std::string& output, MMRESULT code);

// A hook for measurements: called on the render thread with every period rendered, before it is queued
// (null removes it).
using SynthRenderHook = std::function<void(const int16_t* frames, uint32_t count)>;
void SetSynthRenderHook(SynthRenderHook hook);

}  // namespace platform

// FluidSynth, loaded when the embedded synthesizer is first made rather than when the program starts: the
// library brings some fifty others (sound servers, codecs, its own drivers), and every tool and every
// start of the program that never plays a note paid for loading and relocating them all.
#pragma once

#include <fluidsynth.h>

namespace platform::mmdetail {

// The functions the synthesizer uses, by their own names.
#define RZ_FLUIDSYNTH_FUNCTIONS(X)                                                                      \
  X(fluid_set_log_function) X(new_fluid_settings) X(delete_fluid_settings) X(fluid_settings_setnum)   \
  X(fluid_settings_setint) X(new_fluid_synth) X(delete_fluid_synth) X(fluid_synth_sfload)             \
  X(fluid_synth_system_reset) X(fluid_synth_noteoff) X(fluid_synth_noteon) X(fluid_synth_key_pressure) \
  X(fluid_synth_cc) X(fluid_synth_program_change) X(fluid_synth_channel_pressure)                      \
  X(fluid_synth_pitch_bend) X(fluid_synth_all_sounds_off) X(fluid_synth_write_float)

struct FluidSynthApi {
#define RZ_FLUIDSYNTH_POINTER(name) decltype(&::name) name = nullptr;
  RZ_FLUIDSYNTH_FUNCTIONS(RZ_FLUIDSYNTH_POINTER)
#undef RZ_FLUIDSYNTH_POINTER
};

// The library's functions, loaded on the first call; null when it does not load (the synthesizer then
// fails as it does for a soundfont that does not load). Safe from any thread.
const FluidSynthApi* FluidSynth();

}  // namespace platform::mmdetail

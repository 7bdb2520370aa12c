// The multimedia services of the platform as the program uses them: wave output with an event callback,
// wave input with a thread callback, MIDI output, a one-shot timer and device lists. The result codes,
// header flags and message numbers are the platform's own, because callers store, compare and report them.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include "platform/base/Translation.h"


namespace platform {

using MMRESULT = uint32_t;

constexpr MMRESULT MMSYSERR_NOERROR = 0;
constexpr MMRESULT MMSYSERR_ERROR = 1;
constexpr MMRESULT MMSYSERR_BADDEVICEID = 2;
constexpr MMRESULT MMSYSERR_NOTENABLED = 3;
constexpr MMRESULT MMSYSERR_ALLOCATED = 4;
constexpr MMRESULT MMSYSERR_INVALHANDLE = 5;
constexpr MMRESULT MMSYSERR_NODRIVER = 6;
constexpr MMRESULT MMSYSERR_NOMEM = 7;
constexpr MMRESULT MMSYSERR_NOTSUPPORTED = 8;
constexpr MMRESULT MMSYSERR_INVALFLAG = 10;
constexpr MMRESULT MMSYSERR_INVALPARAM = 11;
constexpr MMRESULT WAVERR_BADFORMAT = 32;
constexpr MMRESULT WAVERR_STILLPLAYING = 33;
constexpr MMRESULT WAVERR_UNPREPARED = 34;
constexpr MMRESULT MIDIERR_NOTREADY = 67;
// This system's own codes, beyond the platform's: the embedded synthesizer found no soundfont, or could not
// open its wave output (the text names that device).
constexpr MMRESULT MIDIERR_NOSOUNDFONT = 0x200;
constexpr MMRESULT MIDIERR_SYNTHOUTPUT = 0x201;
// The virtual WAV source's file cannot be used: missing, unreadable, damaged or not PCM (the text names it).
constexpr MMRESULT WAVERR_SOURCEFILE = 0x202;
constexpr MMRESULT TIMERR_NOERROR = 0;
constexpr MMRESULT TIMERR_NOCANDO = 97;

// The device id that lets the system choose (the mapper) for wave and MIDI devices.
constexpr int WAVE_MAPPER = -1;
constexpr int MIDI_MAPPER = -1;

// A PCM format: 8-bit unsigned or 16-bit signed little-endian samples, channels interleaved.
struct WaveFormat {
  uint16_t formatTag = 1;  // PCM
  uint16_t channels = 0;
  uint32_t samplesPerSec = 0;
  uint32_t avgBytesPerSec = 0;
  uint16_t blockAlign = 0;
  uint16_t bitsPerSample = 0;
};
constexpr uint16_t WAVE_FORMAT_PCM = 1;

// A buffer handed to a wave device. The caller owns the memory; the device owns the header from
// Write/AddBuffer until it sets WHDR_DONE. The flags are atomic because the caller polls WHDR_DONE while the
// device's own thread sets it.
struct WaveHeader {
  char* data = nullptr;
  uint32_t bufferLength = 0;
  uint32_t bytesRecorded = 0;
  uintptr_t user = 0;
  std::atomic<uint32_t> flags{0};
  uint32_t loops = 0;

  WaveHeader() = default;
  WaveHeader(const WaveHeader&) = delete;
  WaveHeader& operator=(const WaveHeader&) = delete;

  bool Has(uint32_t flag) const { return (flags.load(std::memory_order_acquire) & flag) != 0; }
  void Clear() {
    data = nullptr;
    bufferLength = bytesRecorded = loops = 0;
    user = 0;
    flags.store(0, std::memory_order_release);
  }
};
constexpr uint32_t WHDR_DONE = 0x01;
constexpr uint32_t WHDR_PREPARED = 0x02;
constexpr uint32_t WHDR_INQUEUE = 0x10;

// Thread messages of a wave-in device opened with a thread callback: lParam of MM_WIM_DATA is the
// WaveHeader the device has filled.
constexpr uint32_t MM_WIM_OPEN = 0x3BE;
constexpr uint32_t MM_WIM_CLOSE = 0x3BF;
constexpr uint32_t MM_WIM_DATA = 0x3C0;

// Position units of waveOutGetPosition.
enum class TimeFormat : uint32_t { Ms = 1, Samples = 2, Bytes = 4 };
struct MMTime {
  TimeFormat type = TimeFormat::Bytes;
  uint32_t value = 0;
};

// The text of MIDIERR_NOSOUNDFONT: what to install for the MIDI output to sound.
inline constexpr platform::TText kNoSoundFontText = RZ_TEXT("mm",
    "Для вывода MIDI нет синтезатора: встроенному синтезатору FluidSynth не найден звуковой шрифт General MIDI. "
    "Установите пакет fluid-soundfont-gm (или timgm6mb-soundfont), укажите файл .sf2 в переменной окружения "
    "RZ_SOUNDFONT или запустите синтезатор с портом секвенсора ALSA (fluidsynth, timidity).");

// The texts that describe a result code, as the device dialogs and players show them.
std::string WaveOutGetErrorText(MMRESULT code);
std::string WaveInGetErrorText(MMRESULT code);
std::string MidiOutGetErrorText(MMRESULT code);

}  // namespace platform

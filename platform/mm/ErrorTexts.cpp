// The texts of the result codes. They are this system's own wording; the players and the recorder show
// them when a device call fails.
#include "platform/mm/DeviceBackends.h"
#include "platform/mm/MmSystem.h"
#include "platform/base/Translation.h"

using platform::Tr;

namespace platform {

namespace {

// Codes shared by the wave and MIDI tables. Any other code gives nullptr, which OrUnknown turns
// into the unknown-code text.
const char* CommonText(MMRESULT code) {
  switch (code) {
    case MMSYSERR_NOERROR: return Tr("mm", "Ошибки нет.");
    case MMSYSERR_ERROR: return Tr("mm", "Неизвестная ошибка устройства.");
    case MMSYSERR_BADDEVICEID: return Tr("mm", "Устройство с таким номером не найдено.");
    case MMSYSERR_NOTENABLED: return Tr("mm", "Драйвер устройства не включен.");
    case MMSYSERR_ALLOCATED: return Tr("mm", "Устройство уже занято другой программой.");
    case MMSYSERR_INVALHANDLE: return Tr("mm", "Неверный дескриптор устройства.");
    case MMSYSERR_NODRIVER: return Tr("mm", "В системе нет драйвера устройства.");
    case MMSYSERR_NOMEM: return Tr("mm", "Недостаточно памяти для работы устройства.");
    case MMSYSERR_NOTSUPPORTED: return Tr("mm", "Устройство не поддерживает эту функцию.");
    case MMSYSERR_INVALFLAG: return Tr("mm", "Передан неверный флаг.");
    case MMSYSERR_INVALPARAM: return Tr("mm", "Передан неверный параметр.");
    default: return nullptr;
  }
}

// The wave codes are checked first, and every other code falls through to the common table.
const char* WaveText(MMRESULT code) {
  switch (code) {
    case WAVERR_BADFORMAT: return Tr("mm", "Устройство не поддерживает этот формат звука.");
    case WAVERR_STILLPLAYING: return Tr("mm", "Устройство еще работает с буферами.");
    case WAVERR_UNPREPARED: return Tr("mm", "Буфер не подготовлен.");
    default: return CommonText(code);
  }
}

// MIDIERR_NOSOUNDFONT answers with the longer text from MmSystem.h, which says what to install or
// set for MIDI to sound.
const char* MidiText(MMRESULT code) {
  switch (code) {
    case MIDIERR_NOTREADY: return Tr("mm", "Устройство MIDI занято.");
    case MIDIERR_NOSOUNDFONT: return kNoSoundFontText;
    default: return CommonText(code);
  }
}

// A code that no table knows is still reported, with its decimal value in place of %1. For
// example, code 99 gives the unknown-code sentence ending in "(99)".
std::string OrUnknown(const char* text, MMRESULT code) {
  if (text) return text;
  return platform::Fill(Tr("mm", "Неизвестный код ошибки устройства (%1)."), {std::to_string(code)});
}

}  // namespace

std::string WaveOutGetErrorText(MMRESULT code) { return OrUnknown(WaveText(code), code); }
std::string WaveInGetErrorText(MMRESULT code) {
  // WAVERR_SOURCEFILE is handled before the tables because its text names the source file and the
  // reason it cannot be used, so it is built in mmdetail and not kept here.
  if (code == WAVERR_SOURCEFILE) return mmdetail::SourceFileErrorText();
  return OrUnknown(WaveText(code), code);
}
std::string MidiOutGetErrorText(MMRESULT code) {
  // Like WAVERR_SOURCEFILE for wave input, this code's text names the synthesizer's output device,
  // so it is built in mmdetail.
  if (code == MIDIERR_SYNTHOUTPUT) return mmdetail::SynthOutputErrorText();
  return OrUnknown(MidiText(code), code);
}

}  // namespace platform

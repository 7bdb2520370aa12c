// The texts of the result codes. They are this system's own wording; the players and the recorder show
// them when a device call fails.
#include "platform/mm/DeviceBackends.h"
#include "platform/mm/MmSystem.h"

namespace platform {

namespace {

const char* CommonText(MMRESULT code) {
  switch (code) {
    case MMSYSERR_NOERROR: return "Ошибки нет.";
    case MMSYSERR_ERROR: return "Неизвестная ошибка устройства.";
    case MMSYSERR_BADDEVICEID: return "Устройство с таким номером не найдено.";
    case MMSYSERR_NOTENABLED: return "Драйвер устройства не включен.";
    case MMSYSERR_ALLOCATED: return "Устройство уже занято другой программой.";
    case MMSYSERR_INVALHANDLE: return "Неверный дескриптор устройства.";
    case MMSYSERR_NODRIVER: return "В системе нет драйвера устройства.";
    case MMSYSERR_NOMEM: return "Недостаточно памяти для работы устройства.";
    case MMSYSERR_NOTSUPPORTED: return "Устройство не поддерживает эту функцию.";
    case MMSYSERR_INVALFLAG: return "Передан неверный флаг.";
    case MMSYSERR_INVALPARAM: return "Передан неверный параметр.";
    default: return nullptr;
  }
}

const char* WaveText(MMRESULT code) {
  switch (code) {
    case WAVERR_BADFORMAT: return "Устройство не поддерживает этот формат звука.";
    case WAVERR_STILLPLAYING: return "Устройство еще работает с буферами.";
    case WAVERR_UNPREPARED: return "Буфер не подготовлен.";
    default: return CommonText(code);
  }
}

const char* MidiText(MMRESULT code) {
  switch (code) {
    case MIDIERR_NOTREADY: return "Устройство MIDI занято.";
    case MIDIERR_NOSOUNDFONT: return kNoSoundFontText;
    default: return CommonText(code);
  }
}

std::string OrUnknown(const char* text, MMRESULT code) {
  if (text) return text;
  return "Неизвестный код ошибки устройства (" + std::to_string(code) + ").";
}

}  // namespace

std::string WaveOutGetErrorText(MMRESULT code) { return OrUnknown(WaveText(code), code); }
std::string WaveInGetErrorText(MMRESULT code) { return OrUnknown(WaveText(code), code); }
std::string MidiOutGetErrorText(MMRESULT code) {
  if (code == MIDIERR_SYNTHOUTPUT) return mmdetail::SynthOutputErrorText();
  return OrUnknown(MidiText(code), code);
}

}  // namespace platform

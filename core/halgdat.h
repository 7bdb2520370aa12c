// The recognition settings: 21 numbered parameters, each with a default, a range and a message, and the 84
// gains of the semitone equalizer.
#pragma once

#include <cstdint>

#include "core/TSerial.h"
#include "platform/base/Translation.h"

enum TAlgParam : int {
  apPitchMethod = 0,  // sound-to-tone method: 1 FFT per octave, 2 resonators, 3 improved resonators, 4 none, 5 correlators
  apTimeTick,         // GS row step in milliseconds
  apFFTBass,          // bass time shift, method 1
  apSensBass,         // bass time shift, method 2
  apAdvSensBass,      // bass time shift, method 3
  apAdvSensATune,     // automatic tuning, method 3
  apAdvSensHarm,      // harmonic filter, method 3
  apAdvSensMono,      // one voice, method 3
  apCorrBass,         // bass time shift, method 5
  apCorrATune,        // automatic tuning, method 5
  apNoteMethod,       // tone-to-MIDI note search: 1 local, 2 peak
  apMinDuration,      // minimum note length in milliseconds
  apSingleTrack,      // every note on track 1, channel 1
  apMusicPatch,       // MIDI program of recognised notes
  apLocalVoice,       // polyphony of the local search
  apPeakVoice,        // polyphony of the peak search
  apMidiTempo,        // quarter notes per minute
  apMidiMeterU,       // meter numerator
  apMidiMeterD,       // meter denominator as a power of two
  apMidiKey,          // sharps (positive) or flats (negative)
  apMidiMinor,        // 1 minor, 0 major
};

inline constexpr int kAlgParamCount = 21;
inline constexpr int kEqualizerBands = 84;

struct TAlgParamRow {
  int32_t id;
  int32_t def;
  int32_t min;
  int32_t max;
  platform::TText message;  // thrown as range_error when a value outside min..max is set
};

extern const TAlgParamRow AlgParamTable[kAlgParamCount];

inline constexpr platform::TText kEqualizerRangeText = RZ_TEXT("core", "Коэффициент эквалайзера должен быть в диапазоне 0..1000");
inline constexpr platform::TText kUnknownAlgParamText = RZ_TEXT("core", "Неизвестный параметр в данных алгоритма");

// One parameter. It has no identifier or version of its own: it is stored only inside the halgdat record.
class DataItem : public TSerial {
public:
  int32_t value = 0;
  int32_t id = 0;

  // Binds the item to a parameter and gives it that parameter's default.
  void Bind(int id);
  // Sets a value within the parameter's range; otherwise throws range_error with its message.
  void SetValue(int v);

  void Load(TBaseStream& stream) override;
  void Save(TBaseStream& stream) override;
};

class halgdat : public TSerial {
public:
  // The parameters, indexed by TAlgParam.
  DataItem items[kAlgParamCount];
  // Gain i belongs to semitone band i (MIDI note 24 + i): thousandths, 0..1000.
  int16_t gains[kEqualizerBands];

  halgdat();

  void SetDefaults();
  int Value(TAlgParam id) const { return items[id].value; }
  void GetEqualizer(int out[kEqualizerBands]) const;
  // Either all 84 gains change or none does.
  void SetEqualizer(const int in[kEqualizerBands]);

  void Load(TBaseStream& stream) override;
  void Save(TBaseStream& stream) override;
};

// The process-wide recognition settings, built with the defaults at the first call.
halgdat* GetAlgData();

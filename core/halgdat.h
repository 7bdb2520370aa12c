// The recognition settings: 21 numbered parameters, each with a default, a range and a message, and the 84
// gains of the semitone equalizer; beside them the three parameters of the note network's method (6), which
// the record "halgdat" does not hold: they are stored in a record of their own (TNetworkSettingsRecord), and
// the two switches of the beat tracker, in another (TBeatSettingsRecord).
#pragma once

#include <cstdint>

#include "core/TSerial.h"
#include "platform/base/Translation.h"

enum TAlgParam : int {
  apPitchMethod = 0,  // sound-to-tone method: 1 FFT per octave, 2 resonators, 3 improved resonators, 4 none,
                      // 5 correlators, 6 the note network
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

  // The note network's method; numbered apart, since the record's ids end at 20.
  apNetOnset = 100,  // onset threshold in hundredths
  apNetFrame,        // frame threshold in hundredths
  apNetMinNote,      // shortest note in frames of 256 samples
  apNetNotes,        // the notes: 0 refined, 1 as basic-pitch makes them
  apNetBends,        // pitch bends of the notes from the network's contour: 1 on, 0 off

  // Finding the beat, tempo and bars: 1 on, 0 off, for the network's method and for the other five.
  apNetBeats = 110,
  apBeats,
};

inline constexpr int kAlgParamCount = 21;
inline constexpr int kNetworkParamFirst = apNetOnset;
inline constexpr int kNetworkParamCount = 5;
// The parameters of the record "hnetdat": the first three. The choice of notes and the bends travel in
// records of their own.
inline constexpr int kNetworkRecordParams = 3;
inline constexpr int kBeatParamFirst = apNetBeats;
inline constexpr int kBeatParamCount = 2;
inline constexpr int kEqualizerBands = 84;

struct TAlgParamRow {
  int32_t id;
  int32_t def;
  int32_t min;
  int32_t max;
  platform::TText message;  // thrown as range_error when a value outside min..max is set
};

extern const TAlgParamRow AlgParamTable[kAlgParamCount];
// The rows of apNetOnset, apNetFrame, apNetMinNote, apNetNotes and apNetBends.
extern const TAlgParamRow NetworkParamTable[kNetworkParamCount];
// The rows of apNetBeats and apBeats.
extern const TAlgParamRow BeatParamTable[kBeatParamCount];
// The row of a parameter of either table; invalid_argument kUnknownAlgParamText for an unknown id.
const TAlgParamRow& AlgParamRow(int id);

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
  // The note network's parameters, item i bound to kNetworkParamFirst + i. Not part of the record.
  DataItem network[kNetworkParamCount];
  // The beat tracker's switches, item i bound to kBeatParamFirst + i. Not part of the record.
  DataItem beats[kBeatParamCount];
  // Gain i belongs to semitone band i (MIDI note 24 + i): thousandths, 0..1000.
  int16_t gains[kEqualizerBands];

  halgdat();

  void SetDefaults();
  int Value(TAlgParam id) const { return Item(id).value; }
  // The item of a parameter of either table.
  DataItem& Item(TAlgParam id) {
    if (id >= kBeatParamFirst) return beats[id - kBeatParamFirst];
    return id >= kNetworkParamFirst ? network[id - kNetworkParamFirst] : items[id];
  }
  const DataItem& Item(TAlgParam id) const {
    if (id >= kBeatParamFirst) return beats[id - kBeatParamFirst];
    return id >= kNetworkParamFirst ? network[id - kNetworkParamFirst] : items[id];
  }
  void GetEqualizer(int out[kEqualizerBands]) const;
  // Either all 84 gains change or none does.
  void SetEqualizer(const int in[kEqualizerBands]);

  // The record "halgdat": the 21 parameters and the gains. Load first sets every parameter to its default,
  // the network's too.
  void Load(TBaseStream& stream) override;
  void Save(TBaseStream& stream) override;
};

// The note network's parameters of a halgdat as a record of their own ("hnetdat", version 0: the three
// values as unsigned 32-bit), kept in the registry value "Network Settings" beside "Settings". Load sets
// the three to their defaults first and then reads them through their range checks.
class TNetworkSettingsRecord : public TSerial {
public:
  explicit TNetworkSettingsRecord(halgdat& settings) : settings_(settings) {}
  void Load(TBaseStream& stream) override;
  void Save(TBaseStream& stream) override;

private:
  halgdat& settings_;
};

// The network's choice of notes (apNetNotes) as a record of its own ("hnetnot", version 0: the value as
// unsigned 32-bit), kept in the registry value "Network Notes" beside "Network Settings", so that the
// record "hnetdat" stays as it was. Load sets the default first and then reads it through its range check.
class TNetworkNotesRecord : public TSerial {
public:
  explicit TNetworkNotesRecord(halgdat& settings) : settings_(settings) {}
  void Load(TBaseStream& stream) override;
  void Save(TBaseStream& stream) override;

private:
  halgdat& settings_;
};

// The beat tracker's switches of a halgdat as a record of their own ("hbeatdat", version 0: the two values as
// unsigned 32-bit), kept in the registry value "Beat Settings" beside "Network Settings". Load sets the two to
// their defaults first and then reads them through their range checks.
class TBeatSettingsRecord : public TSerial {
public:
  explicit TBeatSettingsRecord(halgdat& settings) : settings_(settings) {}
  void Load(TBaseStream& stream) override;
  void Save(TBaseStream& stream) override;

private:
  halgdat& settings_;
};

// The network's pitch bends (apNetBends) as a record of its own ("hnetbnd", version 0: the value as unsigned
// 32-bit), kept in the registry value "Network Bends", so that the records before it stay as they were.
// Load sets the default first and then reads it through its range check.
class TNetworkBendsRecord : public TSerial {
public:
  explicit TNetworkBendsRecord(halgdat& settings) : settings_(settings) {}
  void Load(TBaseStream& stream) override;
  void Save(TBaseStream& stream) override;

private:
  halgdat& settings_;
};

// The process-wide recognition settings, built with the defaults at the first call.
halgdat* GetAlgData();

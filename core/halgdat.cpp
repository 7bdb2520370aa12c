/*
 * Holds the algorithm's integer settings and stores them. Three tables give each parameter's id,
 * default, allowed range and error text; a DataItem is bound to a row by id and checks every value
 * set or loaded against it. halgdat holds the main, network and beat items and the equalizer
 * gains, but writes only the main items and gains. The record classes write other subsets under
 * their own serial ids. GetAlgData hands out the one shared instance.
 */
#include "core/halgdat.h"

#include <stdexcept>

#include "core/TBaseStream.h"
#include "platform/base/Translation.h"


// Rows are id, default, min, max and the message thrown for a value outside min..max. Lookup is by
// id, so row order does not matter, but every id that SetDefaults binds must have a row here or
// Bind throws.
const TAlgParamRow AlgParamTable[kAlgParamCount] = {
    {apPitchMethod, 3, 1, 6, RZ_TEXT("core", "Установлен неправильный метод преобразования Звук->Тон")},
    {apTimeTick, 10, 7, 200, RZ_TEXT("core", "Временной шаг должен лежать в диапазоне 7..200")},
    {apFFTBass, 60, 0, 100, RZ_TEXT("core", "Временной сдвиг басов для БПФ должен лежать в диапазоне 0..100")},
    {apSensBass, 0, 0, 100, RZ_TEXT("core", "Временной сдвиг басов для Сенсоров должен лежать в диапазоне 0..100")},
    {apAdvSensBass, 0, 0, 100, RZ_TEXT("core", "Временной сдвиг басов для Улуч. Сенсоров должен лежать в диапазоне 0..100")},
    {apAdvSensATune, 1, 0, 1, RZ_TEXT("core", "Автоподстройка для Улуч. Сенсоров должна быть 1(true) или 0(false)")},
    {apAdvSensHarm, 1, 0, 1, RZ_TEXT("core", "Фильтр гармоник для Улуч. Сенсоров должен быть либо 1(true) либо 0(false)")},
    {apAdvSensMono, 0, 0, 1, RZ_TEXT("core", "Однголосье для Улуч. Сенсоров должно быть 1(true) или 0(false)")},
    {apCorrBass, 0, 0, 100, RZ_TEXT("core", "Временной сдвиг басов для Корреляторов должен лежать в диапазоне 0..100")},
    {apCorrATune, 0, 0, 1, RZ_TEXT("core", "Автоподстройка для Корреляторов должна быть 1(true) или 0(false)")},
    {apNoteMethod, 2, 1, 2, RZ_TEXT("core", "Установлен неправильный метод преобразования Тон->MIDI")},
    {apMinDuration, 40, 7, 2000, RZ_TEXT("core", "Минимальная длина ноты должна лежать в диапазоне 7..2000")},
    {apSingleTrack, 0, 0, 1, RZ_TEXT("core", "Единственный трек должен быть 1(true) либо 0(false)")},
    {apMusicPatch, 0, 0, 127, RZ_TEXT("core", "Инструмент должен быть в диапазоне 0..127")},
    {apLocalVoice, 7, 1, 9, RZ_TEXT("core", "Полифония для Локального должна быть в диапазоне 1..9")},
    {apPeakVoice, 9, 1, 18, RZ_TEXT("core", "Полифония для Пикового должна быть в диапазоне 1..18")},
    {apMidiTempo, 120, 30, 250, RZ_TEXT("core", "Темп MIDI должен быть в диапазоне 30..250")},
    {apMidiMeterU, 4, 1, 32, RZ_TEXT("core", "Установлен неправильный размер MIDI")},
    {apMidiMeterD, 2, 0, 4, RZ_TEXT("core", "Установлен неправильный размер MIDI")},
    {apMidiKey, 0, -7, 7, RZ_TEXT("core", "Установлена неправильная тональность MIDI")},
    {apMidiMinor, 0, 0, 1, RZ_TEXT("core", "Минорная тональность MIDI должна быть 1(минор) или 0(мажор)")},
};

// The two thresholds are kept in hundredths, as their messages show: the default 50 is 0.50.
const TAlgParamRow NetworkParamTable[kNetworkParamCount] = {
    {apNetOnset, 50, 1, 99, RZ_TEXT("core", "Порог начала ноты для Нейросети должен лежать в диапазоне 0,01..0,99")},
    {apNetFrame, 30, 1, 99, RZ_TEXT("core", "Порог звучания ноты для Нейросети должен лежать в диапазоне 0,01..0,99")},
    {apNetMinNote, 5, 1, 200, RZ_TEXT("core", "Кратчайшая нота для Нейросети должна лежать в диапазоне 1..200 кадров")},
    {apNetNotes, 0, 0, 1, RZ_TEXT("core", "Ноты Нейросети должны быть 0 (улучшенные) или 1 (как basic-pitch)")},
    {apNetBends, 1, 0, 1, RZ_TEXT("core", "Изгибы высоты Нейросети должны быть 1 (вкл.) или 0 (выкл.)")},
};

const TAlgParamRow BeatParamTable[kBeatParamCount] = {
    {apNetBeats, 1, 0, 1, RZ_TEXT("core", "Поиск такта и темпа включается значением 1 и выключается значением 0")},
    {apBeats, 0, 0, 1, RZ_TEXT("core", "Поиск такта и темпа включается значением 1 и выключается значением 0")},
};

// A linear search through all three tables in turn; an unknown id throws invalid_argument, so Bind
// and SetValue with a bad id never return.
const TAlgParamRow& AlgParamRow(int id) {
  for (const TAlgParamRow& row : AlgParamTable)
    if (row.id == id) return row;
  for (const TAlgParamRow& row : NetworkParamTable)
    if (row.id == id) return row;
  for (const TAlgParamRow& row : BeatParamTable)
    if (row.id == id) return row;
  throw std::invalid_argument(kUnknownAlgParamText);
}

namespace {

// Written in front of the stored gains as the number of the first band, so Load can line up a
// stored band range with this one.
constexpr int kFirstBandNote = 24;

}  // namespace

// Puts the default in without a range check.
void DataItem::Bind(int newId) {
  const TAlgParamRow& row = AlgParamRow(newId);
  id = row.id;
  value = row.def;
}

// An out-of-range value throws range_error with the row's message and leaves the old value in
// place.
void DataItem::SetValue(int v) {
  const TAlgParamRow& row = AlgParamRow(id);
  if (v < row.min || v > row.max) throw std::range_error(row.message);
  value = v;
}

void DataItem::Load(TBaseStream& stream) {
  int32_t v;
  stream.ReadInt32(v);
  SetValue(v);
}

void DataItem::Save(TBaseStream& stream) { stream.WriteInt32(value); }

halgdat::halgdat() { SetDefaults(); }

// Binds by position: items[i] gets id i, and the network and beat items get consecutive ids from
// their first. Gains start at 1000, the top of the range SetEqualizer allows.
void halgdat::SetDefaults() {
  for (int i = 0; i < kAlgParamCount; ++i) items[i].Bind(i);
  for (int i = 0; i < kNetworkParamCount; ++i) network[i].Bind(kNetworkParamFirst + i);
  for (int i = 0; i < kBeatParamCount; ++i) beats[i].Bind(kBeatParamFirst + i);
  for (int16_t& g : gains) g = 1000;
}

void halgdat::GetEqualizer(int out[kEqualizerBands]) const {
  for (int i = 0; i < kEqualizerBands; ++i) out[i] = gains[i];
}

void halgdat::SetEqualizer(const int in[kEqualizerBands]) {
  // All bands are checked before any is written, so a failing call leaves the gains unchanged.
  for (int i = 0; i < kEqualizerBands; ++i)
    if (in[i] < 0 || in[i] > 1000) throw std::range_error(kEqualizerRangeText);
  for (int i = 0; i < kEqualizerBands; ++i) gains[i] = static_cast<int16_t>(in[i]);
}

// Layout: id, version 0, the main items in table order, first band, band count, then the gains.
void halgdat::Save(TBaseStream& stream) {
  WriteSerialId(stream, "halgdat");
  WriteSerialVersion(stream, 0);
  for (DataItem& item : items) item.Save(stream);
  stream.WriteInt16(kFirstBandNote);
  stream.WriteInt16(kEqualizerBands);
  for (int16_t g : gains) stream.WriteInt16(g);
}

void halgdat::Load(TBaseStream& stream) {
  // Defaults first, so a throw partway leaves the items already read as read and the rest, with
  // the gains, at their defaults.
  SetDefaults();
  CheckSerialId(stream, "halgdat");
  CheckSerialVersion(stream, 0);
  for (DataItem& item : items) item.Load(stream);
  int16_t first, count;
  stream.ReadInt16(first).ReadInt16(count);
  if (first < 0 || count < 1) throw std::runtime_error(kBadDataFormatText);
  // Gains are placed by the stored band range; bands it does not cover get 0, values outside are dropped.
  int loaded[kEqualizerBands] = {};
  for (int j = 0; j < count; ++j) {
    int16_t v;
    stream.ReadInt16(v);
    // With first 22, kFirstBandNote 24 and count 3, j runs to bands -2, -1 and 0, and only the
    // third value is kept. Negative or over-1000 values placed here make SetEqualizer throw.
    const int band = first - kFirstBandNote + j;
    if (band >= 0 && band < kEqualizerBands) loaded[band] = v;
  }
  SetEqualizer(loaded);
}

void TNetworkSettingsRecord::Save(TBaseStream& stream) {
  WriteSerialId(stream, "hnetdat");
  WriteSerialVersion(stream, 0);
  for (int i = 0; i < kNetworkRecordParams; ++i) settings_.network[i].Save(stream);
}

void TNetworkSettingsRecord::Load(TBaseStream& stream) {
  // Only the first kNetworkRecordParams network items are rebound, to their defaults, before the
  // header is checked, so they lose their earlier values even when the read fails.
  for (int i = 0; i < kNetworkRecordParams; ++i) settings_.network[i].Bind(kNetworkParamFirst + i);
  CheckSerialId(stream, "hnetdat");
  CheckSerialVersion(stream, 0);
  for (int i = 0; i < kNetworkRecordParams; ++i) settings_.network[i].Load(stream);
}

void TNetworkNotesRecord::Save(TBaseStream& stream) {
  WriteSerialId(stream, "hnetnot");
  WriteSerialVersion(stream, 0);
  settings_.Item(apNetNotes).Save(stream);
}

void TNetworkNotesRecord::Load(TBaseStream& stream) {
  // The notes and bends records each carry one item, reached by id through Item and reset to its
  // default before reading.
  settings_.Item(apNetNotes).Bind(apNetNotes);
  CheckSerialId(stream, "hnetnot");
  CheckSerialVersion(stream, 0);
  settings_.Item(apNetNotes).Load(stream);
}

void TBeatSettingsRecord::Save(TBaseStream& stream) {
  WriteSerialId(stream, "hbeatdat");
  WriteSerialVersion(stream, 0);
  for (DataItem& item : settings_.beats) item.Save(stream);
}

void TBeatSettingsRecord::Load(TBaseStream& stream) {
  // The beat record carries every beat item, reset to defaults before reading.
  for (int i = 0; i < kBeatParamCount; ++i) settings_.beats[i].Bind(kBeatParamFirst + i);
  CheckSerialId(stream, "hbeatdat");
  CheckSerialVersion(stream, 0);
  for (DataItem& item : settings_.beats) item.Load(stream);
}

void TNetworkBendsRecord::Save(TBaseStream& stream) {
  WriteSerialId(stream, "hnetbnd");
  WriteSerialVersion(stream, 0);
  settings_.Item(apNetBends).Save(stream);
}

void TNetworkBendsRecord::Load(TBaseStream& stream) {
  settings_.Item(apNetBends).Bind(apNetBends);
  CheckSerialId(stream, "hnetbnd");
  CheckSerialVersion(stream, 0);
  settings_.Item(apNetBends).Load(stream);
}

halgdat* GetAlgData() {
  // A function-local static: built on the first call, shared by every caller until the program
  // ends.
  static halgdat settings;
  return &settings;
}

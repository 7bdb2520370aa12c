// The recognition settings, the general options and the product helpers.
#include <gtest/gtest.h>

#include "core/ProductInfo.h"
#include "core/halgdat.h"
#include "core/wGenData.h"
#include "tests/core/ArchiveTestUtil.h"

using coretest::Append;
using coretest::BE;
using coretest::Bytes;
using coretest::Chars;
using coretest::Concat;
using coretest::ThrownText;
using coretest::Written;
using rztest::Hex;
using rztest::ToHex;

namespace {

// Expected default of each recognition parameter, indexed by id. The tests check both a fresh
// halgdat and the def column of AlgParamTable against it. The 267-byte record checked below fixes
// the count at 21 values.
const int kDefaults[kAlgParamCount] = {3, 10, 60, 0, 0, 1, 1, 0, 0, 0, 2, 40, 0, 0, 7, 9, 120, 4, 2, 0, 0};

// A halgdat record with the given values and band header, built independently of the writer.
std::vector<uint8_t> AlgRecord(const int values[kAlgParamCount], int first, int count, const std::vector<int>& gains) {
  // The record is built as the seven-byte tag, a four-byte big-endian version 0, each value as a
  // four-byte big-endian word, the first band and the band count as two-byte words, then one
  // two-byte word per gain. For 21 values and 84 gains that is 7 + 4 + 84 + 4 + 168 = 267 bytes.
  std::vector<uint8_t> r = Concat({Bytes("halgdat"), BE(0, 4)});
  // The cast to uint32_t stores a negative value in two's complement, as the key test below
  // expects.
  for (int i = 0; i < kAlgParamCount; ++i) Append(r, {BE(static_cast<uint32_t>(values[i]), 4)});
  Append(r, {BE(static_cast<uint16_t>(first), 2), BE(static_cast<uint16_t>(count), 2)});
  // Gains are written as given, not checked against count, so callers can pass fewer gains than
  // declared to build a damaged record.
  for (int g : gains) Append(r, {BE(static_cast<uint16_t>(g), 2)});
  return r;
}

// Loads the bytes into h through a memory stream and returns the text of whatever Load throws. The
// tests treat an empty result as a load that succeeded.
std::string LoadAlg(halgdat& h, const std::vector<uint8_t>& bytes) {
  std::vector<char> data = Chars(bytes);
  TMemStream s(data);
  return ThrownText([&] { h.Load(s); });
}

// A fresh halgdat has each item's id equal to its index, every value at its table default and
// every equalizer gain at 1000.
TEST(halgdat, DefaultsAndTheDefaultRecord) {
  halgdat h;
  for (int i = 0; i < kAlgParamCount; ++i) {
    EXPECT_EQ(h.items[i].id, i);
    EXPECT_EQ(h.items[i].value, kDefaults[i]) << "id " << i;
    EXPECT_EQ(AlgParamTable[i].def, kDefaults[i]);
  }
  int gains[kEqualizerBands];
  h.GetEqualizer(gains);
  for (int g : gains) EXPECT_EQ(g, 1000);

  // The saved default record must match the independently built one, with first band 24 and 84
  // gains of 1000.
  const auto bytes = Written([&](TBaseStream& s) { h.Save(s); });
  EXPECT_EQ(bytes.size(), 267u);
  EXPECT_EQ(ToHex(bytes), ToHex(AlgRecord(kDefaults, 24, 84, std::vector<int>(84, 1000))));
  // The first 15 bytes are the tag, version 0 and the first value, 3, as a big-endian word.
  EXPECT_EQ(ToHex(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 15)),
            ToHex(Concat({Bytes("halgdat"), Hex("00 00 00 00 00 00 00 03")})));
}

// Each parameter accepts exactly its range and keeps its value when refused.
TEST(halgdat, SetValueRanges) {
  // For each row, both ends of the range are accepted. One step beyond either end throws
  // std::range_error carrying the row's message, and the value set before, the maximum, is kept.
  halgdat h;
  for (int i = 0; i < kAlgParamCount; ++i) {
    SCOPED_TRACE(i);
    const TAlgParamRow& row = AlgParamTable[i];
    DataItem& item = h.items[i];
    item.SetValue(row.min);
    EXPECT_EQ(item.value, row.min);
    item.SetValue(row.max);
    EXPECT_EQ(item.value, row.max);
    EXPECT_EQ(ThrownText([&] { item.SetValue(row.min - 1); }), row.message);
    EXPECT_EQ(ThrownText([&] { item.SetValue(row.max + 1); }), row.message);
    EXPECT_THROW(item.SetValue(row.max + 1), std::range_error);
    EXPECT_EQ(item.value, row.max);
  }
  EXPECT_STREQ(AlgParamTable[apMidiMeterU].message, AlgParamTable[apMidiMeterD].message);
  EXPECT_STREQ(AlgParamTable[apTimeTick].message, "Временной шаг должен лежать в диапазоне 7..200");
  // An unbound DataItem. 21 is one past the last index of items and -1 lies below the first, so
  // Bind refuses both, with std::invalid_argument and kUnknownAlgParamText.
  DataItem loose;
  EXPECT_THROW(loose.Bind(21), std::invalid_argument);
  EXPECT_EQ(ThrownText([&] { loose.Bind(-1); }), kUnknownAlgParamText);
}

// The note network's three parameters: their own ids, ranges and record; the record "halgdat" stays as it
// was and a stored method 6 is valid.
TEST(halgdat, TheNetworksParametersStandApartWithTheirOwnRecord) {
  halgdat h;
  // The three network parameters default to 50, 30 and 5 and are reached through Item rather than
  // the items array.
  EXPECT_EQ(h.Value(apNetOnset), 50);
  EXPECT_EQ(h.Value(apNetFrame), 30);
  EXPECT_EQ(h.Value(apNetMinNote), 5);
  for (const TAlgParamRow& row : NetworkParamTable) {
    SCOPED_TRACE(row.id);
    DataItem& item = h.Item(static_cast<TAlgParam>(row.id));
    // AlgParamRow returns the row inside NetworkParamTable itself, compared here by address.
    EXPECT_EQ(&AlgParamRow(row.id), &row);
    item.SetValue(row.min);
    item.SetValue(row.max);
    EXPECT_EQ(ThrownText([&] { item.SetValue(row.min - 1); }), row.message);
    EXPECT_EQ(ThrownText([&] { item.SetValue(row.max + 1); }), row.message);
    EXPECT_EQ(item.value, row.max);
  }
  // Pitch method 6 goes into halgdat while the network values stay out of it. The record is still
  // 267 bytes, and a load resets them, so back's onset goes from 10 to its default 50.
  h.items[apPitchMethod].SetValue(6);
  const auto bytes = Written([&](TBaseStream& s) { h.Save(s); });
  EXPECT_EQ(bytes.size(), 267u);
  halgdat back;
  back.Item(apNetOnset).SetValue(10);
  EXPECT_EQ(LoadAlg(back, bytes), "");
  EXPECT_EQ(back.Value(apPitchMethod), 6);
  EXPECT_EQ(back.Value(apNetOnset), 50) << "a loaded halgdat starts from every default";

  // After the loop each network value is at its maximum. The hnetdat record holds the tag, version
  // 0 and three big-endian words: 0x63 = 99, 0x63 = 99 and 0xC8 = 200, 23 bytes in all. Loading it
  // into another halgdat restores them.
  TNetworkSettingsRecord record(h);
  const auto net = Written([&](TBaseStream& s) { record.Save(s); });
  EXPECT_EQ(ToHex(net), ToHex(Concat({Bytes("hnetdat"), Hex("00 00 00 00 00 00 00 63 00 00 00 63 00 00 00 C8")})));
  halgdat other;
  TNetworkSettingsRecord into(other);
  std::vector<char> data = Chars(net);
  TMemStream stream(data);
  into.Load(stream);
  EXPECT_EQ(other.Value(apNetOnset), 99);
  EXPECT_EQ(other.Value(apNetMinNote), 200);
}

TEST(halgdat, NegativeKeyIsStoredInTwosComplement) {
  halgdat h;
  h.items[apMidiKey].SetValue(-7);
  const auto bytes = Written([&](TBaseStream& s) { h.Save(s); });
  // Offset of the key's word: 7 tag bytes, 4 version bytes, then 4 bytes for each lower id.
  const size_t at = 7 + 4 + 4 * apMidiKey;
  EXPECT_EQ(ToHex(std::vector<uint8_t>(bytes.begin() + at, bytes.begin() + at + 4)), "FF FF FF F9");
  halgdat back;
  EXPECT_EQ(LoadAlg(back, bytes), "");
  EXPECT_EQ(back.Value(apMidiKey), -7);
}

TEST(halgdat, RoundTrip) {
  halgdat h;
  for (int i = 0; i < kAlgParamCount; ++i) h.items[i].SetValue(AlgParamTable[i].max);
  int gains[kEqualizerBands];
  // (i * 37) % 1001 keeps every gain within 0..1000 while varying it from band to band.
  for (int i = 0; i < kEqualizerBands; ++i) gains[i] = (i * 37) % 1001;
  h.SetEqualizer(gains);
  const auto bytes = Written([&](TBaseStream& s) { h.Save(s); });
  halgdat back;
  ASSERT_EQ(LoadAlg(back, bytes), "");
  for (int i = 0; i < kAlgParamCount; ++i) EXPECT_EQ(back.items[i].value, AlgParamTable[i].max);
  int got[kEqualizerBands];
  back.GetEqualizer(got);
  for (int i = 0; i < kEqualizerBands; ++i) EXPECT_EQ(got[i], gains[i]);
}

// A record stored with another band range places its gains by band; uncovered bands get 0.
TEST(halgdat, OtherBandRanges) {
  // Stored band numbers map to internal bands by subtracting 24, the first band of the program's
  // own record. For 36/72 the first stored gain lands on band 12 and the 72 gains fill 12..83. For
  // 12/84, bands 0..71 take stored[12..83]. For 200/5 no band is covered, so every gain is 0.
  struct Case {
    int first, count;
    int firstCovered, lastCovered;  // bands that get stored gains
    int storedOffset;               // stored index of the first covered band
  } cases[] = {
      {36, 72, 12, 83, 0},
      {12, 84, 0, 71, 12},
      {24, 10, 0, 9, 0},
      {24, 100, 0, 83, 0},
      {200, 5, -1, -1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.first << "/" << c.count);
    std::vector<int> stored(c.count);
    // Stored gains are 1 + j % 1000, never 0, so an uncovered band's 0 cannot be mistaken for a
    // stored gain.
    for (int j = 0; j < c.count; ++j) stored[j] = 1 + j % 1000;
    halgdat h;
    ASSERT_EQ(LoadAlg(h, AlgRecord(kDefaults, c.first, c.count, stored)), "");
    for (int band = 0; band < kEqualizerBands; ++band) {
      const bool covered = band >= c.firstCovered && band <= c.lastCovered;
      EXPECT_EQ(h.gains[band], covered ? stored[band - c.firstCovered + c.storedOffset] : 0) << "band " << band;
    }
  }
}

TEST(halgdat, DamagedRecords) {
  int outOfRange[kAlgParamCount];
  std::copy(std::begin(kDefaults), std::end(kDefaults), outOfRange);
  // 19 lies outside the range of apPeakVoice, so the load fails with that parameter's message.
  outOfRange[apPeakVoice] = 19;
  struct Case {
    std::vector<uint8_t> bytes;
    std::string text;
  } cases[] = {
      {AlgRecord(kDefaults, 24, 0, {}), kBadDataFormatText.Shown()},
      {AlgRecord(kDefaults, -1, 84, std::vector<int>(84, 5)), kBadDataFormatText.Shown()},
      {AlgRecord(kDefaults, 24, 84, std::vector<int>(83, 5)), kStreamReadErrorText.Shown()},
      {AlgRecord(outOfRange, 24, 84, std::vector<int>(84, 5)), AlgParamTable[apPeakVoice].message.Shown()},
      {Concat({Bytes("halgdat"), Hex("00 00 00 01")}), kUnknownVersionText.Shown()},
      {Bytes("halgdaT"), kUnknownIdText.Shown()},
  };
  // Each damaged record has its own text. Zero bands, or a first band of -1 (written as 0xFFFF),
  // is a bad format. 83 gains where 84 are declared run off the stream. Version 1 is unknown. A
  // tag differing only in the case of its last letter is an unknown id.
  for (const auto& c : cases) {
    halgdat h;
    EXPECT_EQ(LoadAlg(h, c.bytes), c.text);
  }
}

// A gain outside 0..1000 fails the load; the values read before it stay, the gains keep 1000.
TEST(halgdat, BadGainKeepsTheGains) {
  // Band 40 holds the bad gain. Tempo 200 is read before the gains and survives the failed load,
  // while no gain is stored, so all remain 1000.
  for (int bad : {1001, -1}) {
    std::vector<int> gains(84, 500);
    gains[40] = bad;
    int values[kAlgParamCount];
    std::copy(std::begin(kDefaults), std::end(kDefaults), values);
    values[apMidiTempo] = 200;
    halgdat h;
    EXPECT_EQ(LoadAlg(h, AlgRecord(values, 24, 84, gains)), kEqualizerRangeText);
    EXPECT_EQ(h.Value(apMidiTempo), 200);
    for (int g : h.gains) EXPECT_EQ(g, 1000);
  }
  // SetEqualizer throws on the last band's 1001 without touching band 0, so every gain is checked
  // before any is written.
  halgdat h;
  int gains[kEqualizerBands];
  std::fill(std::begin(gains), std::end(gains), 3);
  gains[83] = 1001;
  EXPECT_THROW(h.SetEqualizer(gains), std::range_error);
  EXPECT_EQ(h.gains[0], 1000);
}

// 74 bytes: the eight-byte tag, the four-byte version, ten flag bytes, three strings each with a
// four-byte length and 11 characters (45 bytes), then seven more flag bytes.
TEST(wGenData, DefaultRecordIs74Bytes) {
  wGenData g;
  const auto bytes = Written([&](TBaseStream& s) { g.Save(s); });
  const auto expected =
      Concat({Bytes("wGenData"), Hex("00 00 00 00 01 00 01 01 01 01 00 00 01 01"), Hex("00 00 00 0B"),
              Bytes("MIDI Mapper"), Hex("00 00 00 0B"), Bytes("WAVE Mapper"), Hex("00 00 00 0B"), Bytes("WAVE Mapper"),
              Hex("01 01 01 00 00 00 00")});
  EXPECT_EQ(bytes.size(), 74u);
  EXPECT_EQ(ToHex(bytes), ToHex(expected));
}

TEST(wGenData, RoundTripFlagsAndVersions) {
  wGenData g;
  g.IntSave = false;
  g.MakeGSOnly = true;
  g.BigIcons = false;
  g.MidiOutDevice = "Синтезатор";
  g.TempDir = "/tmp/rz";
  g.CDToTemp = false;
  std::vector<char> data = Chars(Written([&](TBaseStream& s) { g.Save(s); }));
  wGenData back;
  {
    TMemStream s(data);
    back.Load(s);
  }
  EXPECT_FALSE(back.IntSave);
  EXPECT_TRUE(back.MakeGSOnly);
  EXPECT_FALSE(back.BigIcons);
  EXPECT_EQ(back.MidiOutDevice, "Синтезатор");
  EXPECT_EQ(back.WaveInDevice, "WAVE Mapper");
  EXPECT_EQ(back.TempDir, "/tmp/rz");
  EXPECT_FALSE(back.CDToTemp);
  EXPECT_TRUE(back.CompressedToTemp);

  // A flag stored as 02 reads as true and is written back as 01.
  data[12 + 1] = 2;  // RecSave
  wGenData two;
  TMemStream s(data);
  two.Load(s);
  EXPECT_TRUE(two.RecSave);
  EXPECT_EQ(Written([&](TBaseStream& w) { two.Save(w); })[13], 1);

  // A record whose version word is 1 is refused with kUnknownVersionText.
  std::vector<char> v1 = Chars(Concat({Bytes("wGenData"), Hex("00 00 00 01")}));
  TMemStream s1(v1);
  EXPECT_EQ(ThrownText([&] { wGenData().Load(s1); }), kUnknownVersionText);
}

// GetGenData and GetAlgData each hand out one shared object. TempDir is put back because that
// object outlives the test.
TEST(Singletons, SameObjectEveryCall) {
  wGenData* a = GetGenData();
  EXPECT_EQ(a, GetGenData());
  const std::string previous = a->TempDir;
  a->TempDir = "/changed";
  EXPECT_EQ(GetGenData()->TempDir, "/changed");
  a->TempDir = previous;
  EXPECT_EQ(GetAlgData(), GetAlgData());
  EXPECT_EQ(GetAlgData()->Value(apMidiTempo), 120);
}

// ShortenMiddle keeps texts of at most n characters. Longer ones keep (n - 3) / 2 characters from
// each end around "...". So 60 characters to 55 keep 26 + 26, and 51 to 50 keep 23 + 23 (49 in
// all). "abcdef" to 5 keeps "a" and "f", and any n of 4 or less keeps none.
TEST(ProductInfo, ProductStringAndShortenMiddle) {
  EXPECT_STREQ(ProductString, "RO-ZARU Pro 4.0");
  struct Case {
    std::string text;
    int n;
    std::string expected;
  } cases[] = {
      {"short", 50, "short"},
      {std::string(50, 'a'), 50, std::string(50, 'a')},
      {std::string(30, 'a') + std::string(30, 'b'), 55, std::string(26, 'a') + "..." + std::string(26, 'b')},
      {std::string(51, 'x'), 50, std::string(23, 'x') + "..." + std::string(23, 'x')},
      {"abcdef", 5, "a...f"},
      {"abcdef", 4, "..."},
      {"abcdef", 2, "..."},
      {"abcdef", 0, "..."},
  };
  for (const auto& c : cases) EXPECT_EQ(ShortenMiddle(c.text, c.n), c.expected) << c.text << " " << c.n;

  // Characters, not bytes: 60 Cyrillic letters (120 bytes) to 55 keep 26 letters on each side.
  std::string cyr;
  for (int i = 0; i < 60; ++i) cyr += i < 30 ? "ж" : "ю";
  std::string expected;
  for (int i = 0; i < 26; ++i) expected += "ж";
  expected += "...";
  for (int i = 0; i < 26; ++i) expected += "ю";
  EXPECT_EQ(ShortenMiddle(cyr, 55), expected);
  std::string fifty;
  for (int i = 0; i < 50; ++i) fifty += "я";
  EXPECT_EQ(ShortenMiddle(fifty, 50), fifty);  // 100 bytes, 50 characters: unchanged
}

}  // namespace

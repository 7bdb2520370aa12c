// Audio and GS records store their positions with the rate they were written at; reading rescales them to
// 22050 samples per second.
#include <gtest/gtest.h>

#include <climits>

#include "core/TBaseStream.h"
#include "documents/TGSData.h"
#include "documents/TWavData.h"
#include "tests/documents/DocumentTestUtil.h"

using namespace doctest;

namespace {

// A TWavData record at any rate, with the given stored values.
std::vector<char> WavRecord(uint32_t rate, int32_t length, int32_t begin, int32_t end) {
  // Writes the audio record field by field in the order the reader expects, so tests can store any
  // rate and values, including ones the program's own writer never produces.
  TPtr<TWavData> base = TPtr<TWavData>::New();
  base->SetFileName("/music/a.wav");
  std::vector<char> data;
  TMemStream s(data);
  WriteSerialId(s, "TWavData");
  WriteSerialVersion(s, 0);
  base->TWinData::Save(s);
  s.WriteUInt32(rate);
  s.WriteInt32(length);
  s.WriteInt32(begin);
  s.WriteInt32(end);
  return data;
}

// The same for a GS record: a null hfguess entry comes before rate, begin and end, and the source
// entry last, so the positions are read before the source.
std::vector<char> GSRecord(uint32_t rate, int32_t begin, int32_t end, const TPtr<TWavData>& source) {
  TPtr<TGSData> base = TPtr<TGSData>::New();
  std::vector<char> data;
  TMemStream s(data);
  WriteSerialId(s, "TGSData");
  WriteSerialVersion(s, 0);
  base->TWinData::Save(s);
  s.WritePtr(TPtr<hfguess>(), "hfguess");
  s.WriteUInt32(rate);
  s.WriteInt32(begin);
  s.WriteInt32(end);
  s.WritePtr(source, "TWavData");
  return data;
}

}  // namespace

// trunc(v * 22050 / rate): the oracle is exact rational arithmetic on 64-bit integers.
TEST(RecordRate, AudioRecordIsRescaled) {
  // Edges: at rate 1, 97391 scales to 2147471550, just under INT_MAX; -44101 at 44100 gives
  // -22050.5, truncated toward zero to -22050; -1 at 96000 becomes 0.
  const struct {
    uint32_t rate;
    int32_t length, begin, end;
  } cases[] = {
      {44100, 44101, 1, 44099},  {22050, 1000, 10, 999},      {11025, 5000, 100, 4999},
      {48000, 480000, 47999, 1}, {8000, 7, 3, 5},             {1, 97391, 97391, 97390},
      {0xFFFFFFFFu, INT_MAX, 1, INT_MAX}, {96000, 0, 0, -1},  {44100, 44100, -44101, -3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rate);
    TPtr<TWavData> d = LoadRecord<TWavData>(WavRecord(c.rate, c.length, c.begin, c.end));
    // The 64-bit product keeps v * 22050 from overflowing, as INT_MAX times 22050 would in 32
    // bits.
    auto scaled = [&](int32_t v) { return static_cast<int32_t>(int64_t(v) * 22050 / int64_t(c.rate)); };
    EXPECT_EQ(d->savedLength, scaled(c.length));
    // After loading, the working length starts equal to the stored one.
    EXPECT_EQ(d->length, d->savedLength);
    EXPECT_EQ(d->selBegin, scaled(c.begin));
    EXPECT_EQ(d->selEnd, scaled(c.end));
    EXPECT_TRUE(d->saved);
  }
  // The example of the format: 44100 Hz, length 44101, selection 1 to 44099.
  TPtr<TWavData> d = LoadRecord<TWavData>(WavRecord(44100, 44101, 1, 44099));
  // 44101 * 22050 / 44100 is 22050.5 and 1 gives 0.5, both truncated, so the selection loses its
  // first sample.
  EXPECT_EQ(d->savedLength, 22050);
  EXPECT_EQ(d->selBegin, 0);
  EXPECT_EQ(d->selEnd, 22049);
}

// Each case divides by zero or leaves 32 bits: 97392 at rate 1 scales to 2147493600, past INT_MAX;
// INT_MIN at rate 3 falls far below INT_MIN; a negative length is refused even at 22050, where
// nothing is rescaled.
TEST(RecordRate, AudioRecordThatCannotBeRescaledIsRefused) {
  const struct {
    const char* name;
    uint32_t rate;
    int32_t length, begin, end;
  } cases[] = {
      {"rate 0", 0, 100, 0, 99},
      {"length past 32 bits", 1, 97392, 0, 1},
      {"selection past 32 bits", 2, 10, INT_MAX, 1},
      {"selection below 32 bits", 3, 10, 0, INT_MIN},
      {"negative length", 22050, -1, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ThrownText([&] { LoadRecord<TWavData>(WavRecord(c.rate, c.length, c.begin, c.end)); }),
              kBadDataFormatText);
  }
}

TEST(RecordRate, AudioRecordIsWrittenAt22050) {
  TPtr<TWavData> d = TPtr<TWavData>::New();
  d->savedLength = 66150;
  d->length = 70000;  // the open samples' length is not stored
  d->selBegin = 22050;
  d->selEnd = 66149;
  const std::vector<char> record = RecordOf(*d);
  const std::string tail("\0\0\x56\x22\0\1\x02\x66\0\0\x56\x22\0\1\x02\x65", 16);
  EXPECT_EQ(std::string(record.end() - 16, record.end()), tail);
  TPtr<TWavData> back = LoadRecord<TWavData>(record);
  // The loaded length comes from the stored 66150, not the 70000 held before writing.
  EXPECT_EQ(back->length, 66150);
  EXPECT_EQ(back->savedLength, 66150);
  EXPECT_EQ(back->selBegin, 22050);
  EXPECT_EQ(back->selEnd, 66149);
}

TEST(RecordRate, GSRecordIsRescaledBeforeItsSourceIsRead) {
  TPtr<TWavData> audio = TPtr<TWavData>::New();
  audio->SetFileName("/music/b.wav");
  audio->savedLength = 88200;
  TPtr<TGSData> g = LoadRecord<TGSData>(GSRecord(11025, 100, 4999, audio));
  // Rate 11025 doubles each value: 100 to 200 and 4999 to 9998. The source's own record is written
  // at 22050, so its 88200 comes back unchanged.
  EXPECT_EQ(g->begin, 200);
  EXPECT_EQ(g->end, 9998);
  ASSERT_TRUE(g->source);
  EXPECT_EQ(g->source->path, "/music/b.wav");
  EXPECT_EQ(g->source->savedLength, 88200);

  EXPECT_EQ(ThrownText([&] { LoadRecord<TGSData>(GSRecord(0, 1, 2, audio)); }), kBadDataFormatText);
  // 1 << 20 at rate 1 is 1048576 * 22050, beyond INT_MAX.
  EXPECT_EQ(ThrownText([&] { LoadRecord<TGSData>(GSRecord(1, 0, 1 << 20, audio)); }), kBadDataFormatText);

  // Rate 0 is refused before the source: a record cut right after its end value fails the same way.
  std::vector<char> cut = GSRecord(0, 1, 2, TPtr<TWavData>());
  cut.resize(cut.size() - 13);
  EXPECT_EQ(ThrownText([&] { LoadRecord<TGSData>(cut); }), kBadDataFormatText);
}

TEST(RecordRate, GSDocumentStoresItsSelectionAt22050) {
  TPtr<TGSData> g;
  MakeGSData(TPtr<hfguess>(), TPtr<TWavData>(), "sel", 22050, 66149, g);
  const std::vector<char> record = RecordOf(*g);
  // rate, begin, end, then the empty source entry.
  const std::string tail("\0\0\x56\x22\0\0\x56\x22\0\1\x02\x65TPtr<TWavData>\1", 27);
  EXPECT_EQ(std::string(record.end() - 27, record.end()), tail);
  TPtr<TGSData> back = LoadRecord<TGSData>(record);
  EXPECT_EQ(back->begin, 22050);
  EXPECT_EQ(back->end, 66149);
  // The null source given to MakeGSData comes back null.
  EXPECT_FALSE(back->source);
}

TEST(RecordRate, SelectionSetters) {
  TPtr<TWavData> d = TPtr<TWavData>::New();
  d->length = 1000;
  const struct {
    int value, begin, end;
  } cases[] = {{-5, 0, -5}, {0, 0, 0}, {500, 500, 500}, {999, 999, 999}, {1000, 1000, 999}, {INT_MAX, INT_MAX, 999},
               {INT_MIN, 0, INT_MIN}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    // SetSelBegin raises values below 0 to 0 but keeps large ones; SetSelEnd lowers values above
    // length - 1 to 999 but keeps negative ones, as the -5 and INT_MIN cases show.
    d->SetSelBegin(c.value);
    d->SetSelEnd(c.value);
    EXPECT_EQ(d->selBegin, c.begin);
    EXPECT_EQ(d->selEnd, c.end);
  }
  d->length = 0;
  // With length 0 the upper bound is -1, so even 10 becomes -1.
  d->SetSelEnd(10);
  EXPECT_EQ(d->selEnd, -1);
}

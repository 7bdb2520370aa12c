// The RIFF chunk walk: where it ends, where chunks are cut, the pad byte, and each rule for repeated and
// short chunks, on containers made byte by byte.
#include "platform/base/RiffWalker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

using namespace platform;

namespace {

// Builds a RIFF container byte by byte. The constructor writes "RIFF", a zero size and the form
// id, making a 12-byte header, so the first chunk's header starts at offset 12 and its contents at
// 20. Chunk appends chunks, and Done patches the size at bytes 4..7.
struct Riff {
  std::vector<uint8_t> bytes;

  // The default form "TEST" matches the form the test layouts expect.
  explicit Riff(const char* form = "TEST") {
    Id("RIFF");
    Le32(0);
    Id(form);
  }
  // Exactly four characters are copied, with no terminator.
  void Id(const char* id) {
    for (int i = 0; i < 4; ++i) bytes.push_back(uint8_t(id[i]));
  }
  // Low byte first: 0x01020304 is written as 04 03 02 01.
  void Le32(uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes.push_back(uint8_t(v >> (8 * i)));
  }
  // A chunk of `contents`, declaring `size` unless given, with its pad byte unless told otherwise.
  Riff& Chunk(const char* id, const std::string& contents, int64_t size = -1, bool pad = true) {
    Id(id);
    // A given size can differ from the contents written, which fakes cut or oversized chunks. For
    // example, 0xFFFFFFFF becomes that uint32 directly.
    Le32(size < 0 ? uint32_t(contents.size()) : uint32_t(size));
    bytes.insert(bytes.end(), contents.begin(), contents.end());
    // The pad follows the contents actually written, not the declared size.
    if (pad && contents.size() % 2) bytes.push_back(0);
    return *this;
  }
  // The RIFF size: what follows it, unless given.
  std::vector<uint8_t> Done(int64_t riffSize = -1) {
    // Counts everything after the 8-byte "RIFF" and size fields, so a header alone gives 4.
    const uint32_t v = riffSize < 0 ? uint32_t(bytes.size() - 8) : uint32_t(riffSize);
    for (int i = 0; i < 4; ++i) bytes[4 + i] = uint8_t(v >> (8 * i));
    return bytes;
  }
};

// Walks an in-memory buffer. WalkRiff also takes a ReadAtFunction, which is used for the
// failing-read test.
RiffWalk Walk(const std::vector<uint8_t>& file, const RiffLayout& layout) {
  return WalkRiff(file.data(), file.size(), layout);
}

// A layout taking "abcd" (keeping 8 bytes) and "wxyz" with the default rules.
RiffLayout TwoKinds() {
  RiffLayout layout("TEST");
  // The order of the rules gives the index into taken: taken[0] is "abcd" and taken[1] is "wxyz".
  layout.rules = {RiffChunkRule("abcd").Keep(8), RiffChunkRule("wxyz")};
  return layout;
}

std::string Kept(const RiffTaken& taken) { return std::string(taken.bytes.begin(), taken.bytes.end()); }

}  // namespace

// Offsets are chunk headers: 12 + 8 ("LIST" header) + 8 (its contents) = 28 for "abcd", then 28 +
// 8 + 10 = 46 for "wxyz". size is what is declared; available is what the file holds.
TEST(RiffWalker, TakesTheChunksItHasRulesForAndPassesOverTheOthers) {
  const auto file = Riff().Chunk("LIST", "ignored!").Chunk("abcd", "0123456789").Chunk("wxyz", "").Done();
  const RiffWalk walk = Walk(file, TwoKinds());
  ASSERT_FALSE(walk.Refused()) << walk.refusal.Text();
  ASSERT_TRUE(walk.taken[0].present);
  EXPECT_EQ(walk.taken[0].chunk.offset, 28u);
  EXPECT_EQ(walk.taken[0].chunk.size, 10u);
  EXPECT_EQ(walk.taken[0].chunk.available, 10u);
  EXPECT_EQ(Kept(walk.taken[0]), "01234567");  // only the bytes the rule keeps
  ASSERT_TRUE(walk.taken[1].present);
  EXPECT_EQ(walk.taken[1].chunk.offset, 46u);
  EXPECT_EQ(walk.taken[1].chunk.available, 0u);
}

TEST(RiffWalker, RefusesAHeaderThatIsNotARiffOfItsForm) {
  struct Case {
    const char* name;
    std::vector<uint8_t> file;
    const char* field;
    uint64_t offset;
  };
  // Changes the fourth byte of "RIFF", so the id no longer matches.
  auto notRiff = Riff().Chunk("abcd", "x").Done();
  notRiff[3] = 'X';
  // The refusal offset points at the field: 0 for the id, 4 for the size, 8 for the form type. A
  // size of 3 cannot even hold the 4-byte form type, and an 11-byte file has no field to name.
  const Case cases[] = {
      {"shorter than a header", {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'T', 'E', 'S'}, nullptr, 0},
      {"not RIFF", notRiff, "chunk id", 0},
      {"another form", Riff("WAVE").Chunk("abcd", "x").Done(), "form type", 8},
      {"a RIFF size too small for the form type", Riff().Chunk("abcd", "x").Done(3), "size", 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RiffWalk walk = Walk(c.file, TwoKinds());
    ASSERT_TRUE(walk.Refused());
    EXPECT_STREQ(walk.refusal.chunk, "RIFF");
    if (c.field)
      EXPECT_STREQ(walk.refusal.field, c.field);
    else
      EXPECT_EQ(walk.refusal.field, nullptr);
    EXPECT_EQ(walk.refusal.offset, c.offset);
    EXPECT_FALSE(walk.taken[0].present);
  }
}

// "abc" is odd, so a pad byte follows and "abcd" starts at 12 + 8 + 3 + 1 = 24.
TEST(RiffWalker, AnOddSizedChunkIsFollowedByItsPadByte) {
  const auto padded = Riff().Chunk("odd!", "abc").Chunk("abcd", "AB").Done();
  const RiffWalk walk = Walk(padded, TwoKinds());
  ASSERT_TRUE(walk.taken[0].present);
  EXPECT_EQ(walk.taken[0].chunk.offset, 12u + 8 + 4);
  EXPECT_EQ(Kept(walk.taken[0]), "AB");
  // A writer that leaves the pad byte out puts the next chunk one byte early, where it is not looked for.
  const auto unpadded = Riff().Chunk("odd!", "abc", -1, false).Chunk("abcd", "AB").Done();
  EXPECT_FALSE(Walk(unpadded, TwoKinds()).taken[0].present);
}

TEST(RiffWalker, ChunkHeadersAndContentsAreBoundedByTheEndOfTheFile) {
  // A chunk header cut short ends the walk; a chunk whose contents run past the end keeps what is there.
  auto file = Riff().Chunk("abcd", "0123", 100).Done();
  RiffWalk walk = Walk(file, TwoKinds());
  ASSERT_TRUE(walk.taken[0].present);
  EXPECT_EQ(walk.taken[0].chunk.size, 100u);
  EXPECT_EQ(walk.taken[0].chunk.available, 4u);
  EXPECT_EQ(Kept(walk.taken[0]), "0123");

  Riff cut;
  cut.Chunk("abcd", "01");
  // Fewer than the 8 bytes of a chunk header, so "wxyz" is not read, while the earlier "abcd"
  // still counts.
  cut.bytes.insert(cut.bytes.end(), {'w', 'x', 'y', 'z', 0, 0, 0});  // seven bytes of a header
  walk = Walk(cut.Done(), TwoKinds());
  EXPECT_TRUE(walk.taken[0].present);
  EXPECT_FALSE(walk.taken[1].present);
}

// available is everything after the first chunk's 20-byte prefix: 5 bytes of "first", its pad and
// the 12 appended bytes, 18 in all. The appended "abcd" therefore counts as contents, not as a
// chunk.
TEST(RiffWalker, SizesNearTheTopOfTheRangeNeitherWrapNorStall) {
  struct Case {
    const char* name;
    uint32_t size;
  };
  for (const Case& c : {Case{"largest size", 0xFFFFFFFFu}, Case{"largest even size", 0xFFFFFFFEu}}) {
    SCOPED_TRACE(c.name);
    // The size would take a 32-bit position back to the start of the file, where "abcd" follows again.
    auto file = Riff().Chunk("abcd", "first", c.size).Done(0xFFFFFFFFu);
    file.insert(file.end(), {'a', 'b', 'c', 'd', 4, 0, 0, 0, 'l', 'a', 's', 't'});
    const RiffWalk walk = Walk(file, TwoKinds());
    ASSERT_TRUE(walk.taken[0].present);
    EXPECT_EQ(walk.taken[0].chunk.offset, 12u);
    EXPECT_EQ(walk.taken[0].chunk.available, file.size() - 20);
  }
  // A size limit cuts what lies past it as the end of the file does.
  RiffLayout limited = TwoKinds();
  // Contents start at 20, so a limit of 24 leaves 4 of the ten bytes, and the "wxyz" header lies
  // past the limit.
  limited.sizeLimit = 24;
  const RiffWalk walk = Walk(Riff().Chunk("abcd", "0123456789").Chunk("wxyz", "").Done(), limited);
  ASSERT_TRUE(walk.taken[0].present);
  EXPECT_EQ(walk.taken[0].chunk.available, 4u);
  EXPECT_FALSE(walk.taken[1].present);
}

// AtLeast(4) makes the two-byte middle chunk short. With kFirstWins and kClears, "first" is taken,
// the short one clears it, and "third" is the first to come after.
TEST(RiffWalker, ARepeatedChunkUnderEachRule) {
  // Three "abcd" chunks: long, short (2 bytes), long.
  const auto file = Riff().Chunk("abcd", "first").Chunk("abcd", "xy").Chunk("abcd", "third").Done();
  struct Case {
    const char* name;
    RiffRepeat repeat;
    RiffShortChunk whenShort;
    bool present;
    const char* kept;
  };
  const Case cases[] = {
      {"last wins", RiffRepeat::kLastWins, RiffShortChunk::kIgnored, true, "third"},
      {"first wins", RiffRepeat::kFirstWins, RiffShortChunk::kIgnored, true, "first"},
      {"a short one clears, a later one counts", RiffRepeat::kLastWins, RiffShortChunk::kClears, true, "third"},
      {"after a clearing short one, the first to come counts", RiffRepeat::kFirstWins, RiffShortChunk::kClears, true,
       "third"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RiffLayout layout("TEST");
    layout.rules = {RiffChunkRule("abcd").AtLeast(4).Repeated(c.repeat).WhenShort(c.whenShort).Keep(16)};
    const RiffWalk walk = Walk(file, layout);
    ASSERT_FALSE(walk.Refused());
    ASSERT_EQ(walk.taken[0].present, c.present);
    EXPECT_EQ(Kept(walk.taken[0]), c.kept);
  }

  // Short last: ignored, the earlier one stays; cleared, none counts; refused, the reason names its size.
  const auto shortLast = Riff().Chunk("abcd", "first").Chunk("abcd", "xy").Done();
  // The rule starts with the defaults for repeats and short chunks. WhenShort below changes it in
  // place between walks.
  RiffLayout layout("TEST");
  layout.rules = {RiffChunkRule("abcd").AtLeast(4).Keep(16)};
  EXPECT_EQ(Kept(Walk(shortLast, layout).taken[0]), "first");
  layout.rules[0].WhenShort(RiffShortChunk::kClears);
  EXPECT_FALSE(Walk(shortLast, layout).taken[0].present);
  layout.rules[0].WhenShort(RiffShortChunk::kRefuses);
  const RiffWalk refused = Walk(shortLast, layout);
  ASSERT_TRUE(refused.Refused());
  EXPECT_STREQ(refused.refusal.chunk, "abcd");
  EXPECT_STREQ(refused.refusal.field, "size");
  // The second chunk's header is at 12 + 8 + 5 + 1 (pad) = 26, and its size field 4 bytes further
  // on, at 30.
  EXPECT_EQ(refused.refusal.offset, 12u + 8 + 6 + 4);
  EXPECT_TRUE(refused.refusal.hasValue);
  EXPECT_EQ(refused.refusal.value, 2u);
}

// A RIFF size of 28 covers the form id (4), "abcd" (8 + 4) and the "wxyz" header with 4 of its ten
// bytes. The RIFF ends at 8 + 28 = 36, and "late" starts at 42.
TEST(RiffWalker, ARiffSizeSmallerThanTheFile) {
  // The RIFF size covers "abcd" and half of "wxyz"; "late" lies wholly after it.
  Riff riff;
  riff.Chunk("abcd", "0123").Chunk("wxyz", "0123456789").Chunk("late", "!");
  const auto file = riff.Done(4 + 12 + 8 + 4);
  struct Case {
    const char* name;
    bool riffSizeEndsWalk, cutAtRiffEnd, walkPastRiffEnd, neededLate;
    uint64_t wxyzAvailable;
    bool latePresent;
  };
  const Case cases[] = {
      {"the walk ends at the RIFF size, chunks are cut by the file", true, false, false, false, 10, false},
      {"chunks are cut at the RIFF size too", true, true, false, false, 4, false},
      {"the RIFF size is not read", false, false, false, false, 10, true},
      {"a needed chunk missing at the RIFF size: on to the end of the file", true, false, true, true, 10, true},
      {"nothing needed is missing: the walk ends at the RIFF size", true, false, true, false, 10, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RiffLayout layout("TEST");
    layout.riffSizeEndsWalk = c.riffSizeEndsWalk;
    layout.cutAtRiffEnd = c.cutAtRiffEnd;
    layout.walkPastRiffEnd = c.walkPastRiffEnd;
    layout.rules = {RiffChunkRule("abcd").Needed(), RiffChunkRule("wxyz"), RiffChunkRule("late")};
    // Making "late" needed leaves a needed chunk unfound at the RIFF end, which sends the walk on
    // to the end of the file.
    if (c.neededLate) layout.rules[2].Needed();
    const RiffWalk walk = Walk(file, layout);
    ASSERT_FALSE(walk.Refused());
    EXPECT_TRUE(walk.taken[0].present);
    ASSERT_TRUE(walk.taken[1].present);
    EXPECT_EQ(walk.taken[1].chunk.available, c.wxyzAvailable);
    EXPECT_EQ(walk.taken[2].present, c.latePresent);
  }
  // A needed chunk that is there but empty also sends the walk on.
  RiffLayout layout("TEST");
  layout.walkPastRiffEnd = true;
  layout.rules = {RiffChunkRule("abcd").Needed(), RiffChunkRule("late")};
  // A RIFF size of 4 + 8 covers only the form id and the empty "abcd", so "late" is found only if
  // the walk goes past the RIFF end.
  const auto empty = [] {
    Riff r;
    r.Chunk("abcd", "").Chunk("late", "!");
    return r.Done(4 + 8);
  }();
  EXPECT_TRUE(Walk(empty, layout).taken[1].present);
}

TEST(RiffWalker, ARiffSizeLargerThanTheFileEndsAtTheFile) {
  // The file ends before both the RIFF size of 1000 and "wxyz"'s declared 50, so either way only
  // its ten bytes are available.
  const auto file = Riff().Chunk("abcd", "0123").Chunk("wxyz", "0123456789", 50).Done(1000);
  for (bool cut : {false, true}) {
    SCOPED_TRACE(cut ? "cut at the RIFF size" : "cut by the file");
    RiffLayout layout = TwoKinds();
    layout.cutAtRiffEnd = cut;
    const RiffWalk walk = Walk(file, layout);
    ASSERT_TRUE(walk.taken[1].present);
    EXPECT_EQ(walk.taken[1].chunk.available, 10u);
  }
}

// "body" before any "head" is refused at body's own offset 12, with no field named. In the second
// file the first "body" ends the walk, so the second "body" and the late "head" are never read.
TEST(RiffWalker, OrderChecksAndTheChunkThatEndsTheWalk) {
  RiffLayout layout("TEST");
  layout.rules = {RiffChunkRule("head").Keep(4), RiffChunkRule("body").After("head").EndsWalk().Keep(4)};
  const RiffWalk early = Walk(Riff().Chunk("body", "1234").Chunk("head", "h").Done(), layout);
  ASSERT_TRUE(early.Refused());
  EXPECT_STREQ(early.refusal.chunk, "body");
  EXPECT_EQ(early.refusal.field, nullptr);
  EXPECT_EQ(early.refusal.offset, 12u);

  const RiffWalk ended =
      Walk(Riff().Chunk("head", "h").Chunk("body", "1234").Chunk("body", "5678").Chunk("head", "late").Done(), layout);
  ASSERT_FALSE(ended.Refused());
  EXPECT_EQ(Kept(ended.taken[1]), "1234");
  EXPECT_EQ(Kept(ended.taken[0]), "h");  // nothing after the ending chunk is read
}

TEST(RiffWalker, AChecksRefusalEndsTheWalkWithItsReason) {
  RiffLayout layout("TEST");
  // Reads a 16-bit little-endian value at contents + 2. For "0101" the bytes there are '0' then
  // '1', giving 0x3130, which passes.
  layout.rules = {RiffChunkRule("abcd").Keep(4).Checked([](const RiffChunk& chunk, ByteReader& bytes,
                                                            ContainerRefusal& refusal) {
    if (bytes.Le16At(2, "tag") != 0x3130)
      refusal = ContainerRefusal::Of("abcd", "tag", chunk.Contents() + 2, "is wrong", bytes.Le16At(2));
  })};
  EXPECT_FALSE(Walk(Riff().Chunk("abcd", "0101").Done(), layout).Refused());
  // The second chunk holds only "01", so nothing is read at 2 and the reported value is 0. The
  // offset is 12 + 8 + 4 + 8 + 2 = 34, its contents plus 2.
  const RiffWalk walk = Walk(Riff().Chunk("abcd", "0101").Chunk("abcd", "01").Done(), layout);
  ASSERT_TRUE(walk.Refused());
  EXPECT_EQ(walk.refusal.offset, 12u + 8 + 4 + 8 + 2);
  EXPECT_EQ(walk.refusal.Text(), "\"abcd\" chunk, field tag at offset 34: is wrong (value 0)");
}

TEST(RiffWalker, AChunkWhoseBytesCannotBeReadReplacesTheEarlierOneWithNone) {
  const auto file = Riff().Chunk("abcd", "first").Chunk("abcd", "second").Done();
  // Returns 0 bytes for the second chunk's contents, which start at 12 + 8 + 6 + 8 = 34. That
  // failed read removes the kept "first" instead of leaving it in place.
  const ReadAtFunction failingSecond = [&file](uint64_t offset, uint8_t* out, size_t count) -> size_t {
    if (offset == 12 + 8 + 6 + 8) return 0;  // the second chunk's contents
    const size_t n = std::min<size_t>(count, file.size() - size_t(offset));
    std::copy_n(file.begin() + ptrdiff_t(offset), n, out);
    return n;
  };
  RiffLayout layout("TEST");
  layout.rules = {RiffChunkRule("abcd").Keep(8)};
  EXPECT_FALSE(WalkRiff(failingSecond, file.size(), layout).taken[0].present);
}

// A default refusal prints as empty and converts to false. The text names the chunk, the field and
// the offset, and shows the value only when one is given.
TEST(ContainerRefusal, SpellsWhatItHolds) {
  EXPECT_EQ(ContainerRefusal{}.Text(), "");
  EXPECT_FALSE(ContainerRefusal{});
  EXPECT_EQ(ContainerRefusal::Of("RIFF", nullptr, 0, "too short").Text(), "\"RIFF\" chunk at offset 0: too short");
  EXPECT_EQ(ContainerRefusal::Of(nullptr, "width", 18, "is 0").Text(), "field width at offset 18: is 0");
  EXPECT_EQ(ContainerRefusal::Of("fmt ", "nBlockAlign", 32, "does not match", 2).Text(),
            "\"fmt \" chunk, field nBlockAlign at offset 32: does not match (value 2)");
}

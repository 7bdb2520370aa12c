// The walk of a RIFF container's chunks ("RIFF", size, form type, then chunks of a four-character code, a
// little-endian 32-bit size, the contents and a pad byte after odd-sized contents). The readers differ in
// where the walk ends, where a chunk is cut, which of a repeated chunk counts and what a short chunk does;
// each says so in its RiffLayout, and the walk hands back the chunks its rules took, or why it refused.
#pragma once

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "platform/base/ByteReader.h"
#include "platform/base/ContainerRefusal.h"

namespace platform {

// Up to `count` bytes at `offset` into `destination`; how many were read (fewer at the end or on failure).
using ReadAtFunction = std::function<size_t(uint64_t offset, uint8_t* destination, size_t count)>;

// Which of a repeated chunk counts.
enum class RiffRepeat : uint8_t { kLastWins, kFirstWins };

// What a chunk shorter than its rule's minimum does.
enum class RiffShortChunk : uint8_t {
  kIgnored,  // as if it were not there: an earlier one still counts
  kClears,   // it replaces an earlier one, and no chunk of its kind counts
  kRefuses,  // the container is refused
};

struct RiffChunk {
  uint64_t offset = 0;     // of its header
  uint32_t size = 0;       // as declared
  uint64_t available = 0;  // of the contents, once cut (see RiffLayout::cutAtRiffEnd)
  uint64_t Contents() const { return offset + 8; }
};

// What a reader takes of one kind of chunk, spelled as RiffChunkRule("fmt ").AtLeast(16).Keep(4096).
struct RiffChunkRule {
  using Check = std::function<void(const RiffChunk&, ByteReader& bytes, ContainerRefusal& refusal)>;

  explicit RiffChunkRule(const char* chunkId) : id(chunkId) {}
  RiffChunkRule& AtLeast(uint64_t bytes) {
    minSize = bytes;
    return *this;
  }
  RiffChunkRule& Repeated(RiffRepeat rule) {
    repeat = rule;
    return *this;
  }
  RiffChunkRule& WhenShort(RiffShortChunk rule) {
    whenShort = rule;
    return *this;
  }
  RiffChunkRule& Keep(uint64_t bytes) {
    keepBytes = bytes;
    return *this;
  }
  RiffChunkRule& EndsWalk() {
    endsWalk = true;
    return *this;
  }
  RiffChunkRule& After(const char* chunkId) {
    after = chunkId;
    return *this;
  }
  RiffChunkRule& Needed() {
    needed = true;
    return *this;
  }
  RiffChunkRule& Checked(Check checkEach) {
    check = std::move(checkEach);
    return *this;
  }

  const char* id;  // four characters
  // A chunk with fewer available bytes is short.
  uint64_t minSize = 0;
  RiffRepeat repeat = RiffRepeat::kLastWins;
  RiffShortChunk whenShort = RiffShortChunk::kIgnored;
  // How many of the first bytes of the contents are read into RiffTaken::bytes. A chunk whose bytes cannot
  // be read counts as a chunk of its kind that is not there (it replaces an earlier one all the same).
  uint64_t keepBytes = 0;
  // The walk ends with this chunk.
  bool endsWalk = false;
  // Code of a chunk this one must follow; met before it, this one refuses the container.
  const char* after = nullptr;
  // Needed, with contents, before the walk may stop at the RIFF size (see RiffLayout::walkPastRiffEnd).
  bool needed = false;
  // Checks each chunk taken (its kept bytes are read); a refusal it fills in ends the walk.
  Check check;
};

struct RiffLayout {
  explicit RiffLayout(const char* form) : formType(form) {}

  const char* formType;  // "WAVE", "CDDA", ...
  // The walk ends at the RIFF size (RIFF size + 8 bytes from the start), or else at the end of the file,
  // the RIFF size being unread. A RIFF size below 4 refuses the container.
  bool riffSizeEndsWalk = true;
  // A chunk running past the walk's end is cut there; otherwise only the end of the file cuts it (writers
  // that get the RIFF size wrong still write their chunks whole).
  bool cutAtRiffEnd = false;
  // When a needed chunk is missing or empty at the RIFF size, the chunks after it are read to the end of
  // the file (files whose RIFF size is too small for their chunks).
  bool walkPastRiffEnd = false;
  // Bytes of the file past this are treated as absent (32-bit offsets end at 4 GiB).
  uint64_t sizeLimit = UINT64_MAX;
  std::vector<RiffChunkRule> rules;
};

// A chunk the rules took, with its first bytes.
struct RiffTaken {
  bool present = false;
  RiffChunk chunk;
  std::vector<uint8_t> bytes;
};

struct RiffWalk {
  ContainerRefusal refusal;      // set when the container was refused
  std::vector<RiffTaken> taken;  // one per rule, in the rules' order
  bool Refused() const { return bool(refusal); }
};

// Walks the container of `fileSize` bytes read through `readAt`. Positions are 64-bit and every step moves
// on by at least the 8 bytes of a chunk header, so no size can wrap the walk backwards or hold it in place.
// Throws only what `readAt`, `check` or the allocation of kept bytes throw.
RiffWalk WalkRiff(const ReadAtFunction& readAt, uint64_t fileSize, const RiffLayout& layout);

// The same over bytes in memory.
RiffWalk WalkRiff(const uint8_t* data, size_t size, const RiffLayout& layout);

}  // namespace platform

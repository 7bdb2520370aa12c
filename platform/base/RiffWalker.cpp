/*
 * Walks a RIFF container's chunk headers from offset 12, matching each chunk's code against the
 * layout's rules and filling one RiffTaken slot per rule. A header that fails to read, or a
 * position at or past the end, stops the walk without a refusal; a bad RIFF header, a short chunk
 * whose rule refuses, a chunk out of order or a failed check stops it with one. Take reads a
 * chunk's first bytes and runs its check. RuleOf, Present and NeededFound look up rules and slots
 * by index, because taken is sized to match rules. The in-memory overload wraps a byte array in a
 * ReadAtFunction.
 */
#include "platform/base/RiffWalker.h"

#include <algorithm>
#include <cstring>

namespace platform {

namespace {

constexpr size_t kHeaderBytes = 12;
constexpr size_t kChunkHeaderBytes = 8;

// The first rule whose code matches counts, so a code given twice only ever uses its first rule.
// SIZE_MAX means that no rule matches.
size_t RuleOf(const RiffLayout& layout, const uint8_t* id) {
  for (size_t i = 0; i < layout.rules.size(); ++i)
    if (std::memcmp(layout.rules[i].id, id, 4) == 0) return i;
  return SIZE_MAX;
}

// A chunk of the kind `id` has been taken (a kind without a rule never is).
bool Present(const RiffLayout& layout, const RiffWalk& walk, const char* id) {
  const size_t index = RuleOf(layout, reinterpret_cast<const uint8_t*>(id));
  return index != SIZE_MAX && walk.taken[index].present;
}

bool NeededFound(const RiffLayout& layout, const RiffWalk& walk) {
  for (size_t i = 0; i < layout.rules.size(); ++i)
    if (layout.rules[i].needed && (!walk.taken[i].present || walk.taken[i].chunk.available == 0)) return false;
  return true;
}

// Takes a chunk its rule accepts: reads its first bytes and checks it. False when the walk ends here.
bool Take(const ReadAtFunction& readAt, const RiffChunkRule& rule, const RiffChunk& chunk, RiffTaken& slot,
          ContainerRefusal& refusal) {
  // With 16 bytes available and keepBytes 4096, only 16 bytes are read.
  const uint64_t keep = std::min(chunk.available, rule.keepBytes);
  slot.present = false;
  slot.bytes.assign(size_t(keep), 0);
  // A short read empties the slot and leaves it absent, but the walk goes on.
  if (keep > 0 && readAt(chunk.Contents(), slot.bytes.data(), size_t(keep)) != keep) {
    slot.bytes.clear();
    return true;
  }
  // The slot is filled before the check, so a chunk that the check refuses is still left in taken.
  slot.present = true;
  slot.chunk = chunk;
  if (rule.check) {
    ByteReader bytes(slot.bytes, chunk.Contents());
    rule.check(chunk, bytes, refusal);
    if (refusal) return false;
  }
  return !rule.endsWalk;
}

}  // namespace

RiffWalk WalkRiff(const ReadAtFunction& readAt, uint64_t fileSize, const RiffLayout& layout) {
  RiffWalk walk;
  walk.taken.resize(layout.rules.size());
  uint8_t head[kHeaderBytes];
  if (readAt(0, head, kHeaderBytes) != kHeaderBytes) {
    walk.refusal = ContainerRefusal::Of("RIFF", nullptr, 0, "the file is shorter than a RIFF header");
    return walk;
  }
  ByteReader header(head, kHeaderBytes);
  if (!header.IdAt(0, "RIFF")) {
    walk.refusal = ContainerRefusal::Of("RIFF", "chunk id", 0, "is not \"RIFF\"");
    return walk;
  }
  if (!header.IdAt(8, layout.formType)) {
    walk.refusal = ContainerRefusal::Of("RIFF", "form type", 8, "is not the form type of this kind of file");
    return walk;
  }
  // Bytes past sizeLimit are treated as absent, both for the end of the walk and for cutting
  // chunks.
  const uint64_t fileEnd = std::min(fileSize, layout.sizeLimit);
  uint64_t end = fileEnd;
  if (layout.riffSizeEndsWalk) {
    const uint32_t riffSize = header.Le32At(4);
    if (riffSize < 4) {
      walk.refusal = ContainerRefusal::Of("RIFF", "size", 4, "is too small to hold the form type", riffSize);
      return walk;
    }
    // Done in 64 bits, so a size of 0xFFFFFFFF cannot wrap: riffSize 100 gives an end at 108.
    end = std::min(uint64_t(riffSize) + 8, fileEnd);
  }
  for (uint64_t pos = kHeaderBytes;;) {
    if (pos >= end) {
      // The end is pushed out to the end of the file at most once, and only while a needed chunk
      // is still missing or empty; after that end equals fileEnd.
      if (!layout.walkPastRiffEnd || end >= fileEnd || NeededFound(layout, walk)) break;
      end = fileEnd;
      if (pos >= end) break;
    }
    uint8_t head8[kChunkHeaderBytes];
    if (readAt(pos, head8, kChunkHeaderBytes) != kChunkHeaderBytes) break;
    RiffChunk chunk;
    chunk.offset = pos;
    chunk.size = ByteReader(head8, kChunkHeaderBytes).Le32At(4);
    const uint64_t bound = layout.cutAtRiffEnd ? end : fileEnd;
    // Contents at offset+8: a header at 100 with size 50 and bound 130 has contents at 108 and 22
    // bytes available. Contents at or past the bound give 0.
    chunk.available = chunk.Contents() >= bound ? 0 : std::min<uint64_t>(chunk.size, bound - chunk.Contents());
    const size_t index = RuleOf(layout, head8);
    if (index != SIZE_MAX) {
      const RiffChunkRule& rule = layout.rules[index];
      RiffTaken& slot = walk.taken[index];
      // kIgnored leaves the slot untouched, so an earlier chunk of the same kind still counts.
      if (chunk.available < rule.minSize) {
        if (rule.whenShort == RiffShortChunk::kRefuses) {
          walk.refusal = ContainerRefusal::Of(rule.id, "size", pos + 4, "is below the smallest size of the chunk",
                                              chunk.available);
          return walk;
        }
        if (rule.whenShort == RiffShortChunk::kClears) {
          slot.present = false;
          slot.bytes.clear();
        }
      } else if (!(rule.repeat == RiffRepeat::kFirstWins && slot.present)) {
        if (rule.after && !Present(layout, walk, rule.after)) {
          walk.refusal = ContainerRefusal::Of(rule.id, nullptr, pos, "comes before the chunk it must follow");
          return walk;
        }
        if (!Take(readAt, rule, chunk, slot, walk.refusal)) return walk;
      }
    }
    // A header at 12 with size 5 moves to 12+8+5+1 = 26. The sum is 64-bit, so each step moves
    // forward by at least 8.
    pos = chunk.Contents() + chunk.size + (chunk.size & 1);  // an odd-sized chunk is followed by a pad byte
  }
  return walk;
}

RiffWalk WalkRiff(const uint8_t* data, size_t size, const RiffLayout& layout) {
  // At the end of the data, a read returns fewer bytes than asked, or 0 at or past the end.
  const ReadAtFunction readAt = [data, size](uint64_t offset, uint8_t* destination, size_t count) -> size_t {
    if (offset >= size) return 0;
    const size_t n = size_t(std::min<uint64_t>(count, size - offset));
    std::memcpy(destination, data + offset, n);
    return n;
  };
  return WalkRiff(readAt, size, layout);
}

}  // namespace platform

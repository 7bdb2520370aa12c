/*
 * Builds and parses the framed, checksummed chunk area that follows the note editor's record.
 * Encoding lays out each chunk as tag, length and bytes, then wraps the area in magic, version,
 * length and a CRC-32 of the area alone. Decoding checks those layers from the outside in and
 * splits the chunks only after the checksum matches, so a damaged area yields no partial chunks.
 * ReadNoteFileAddition takes exactly the framed bytes from a stream and hands them to the same
 * decoder, and AdditionWriter and AdditionReader supply the little-endian words inside chunks.
 */
#include "documents/NoteFileAddition.h"

#include <cstring>

#include "core/TBaseStream.h"
#include "platform/base/Crc32.h"

namespace {

constexpr char kMagic[8] = {'R', 'Z', '-', 'A', 'D', 'D', 'N', '\x1A'};
constexpr uint32_t kVersion = 1;
constexpr size_t kHeader = 16;  // magic, version, length

// Least significant byte first: 0x12345678 becomes 78 56 34 12.
void PutU32(std::vector<uint8_t>& to, uint32_t v) {
  for (int i = 0; i < 4; ++i) to.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

uint32_t GetU32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// The chunks of a framed area; false when a chunk runs past its end.
bool SplitChunks(const uint8_t* data, size_t size, std::vector<NoteFileChunk>& out) {
  size_t at = 0;
  while (at < size) {
    // A remainder of 1 to 7 bytes cannot hold a tag and a length, so it counts as damage.
    if (size - at < 8) return false;
    NoteFileChunk chunk;
    std::memcpy(chunk.tag.data(), data + at, 4);
    const uint32_t length = GetU32(data + at + 4);
    at += 8;
    // Compares with the bytes left rather than adding at and length, so the test cannot wrap.
    if (length > size - at) return false;
    chunk.bytes.assign(data + at, data + at + length);
    at += length;
    out.push_back(std::move(chunk));
  }
  return true;
}

}  // namespace

// Linear scan where the first match wins; tag must point at four readable chars.
const NoteFileChunk* NoteFileAddition::Find(const char* tag) const {
  for (const NoteFileChunk& chunk : chunks)
    if (std::memcmp(chunk.tag.data(), tag, 4) == 0) return &chunk;
  return nullptr;
}

// Appends even when the tag is already present, so Find keeps returning the earlier chunk.
void NoteFileAddition::Put(const char* tag, std::vector<uint8_t> bytes) {
  NoteFileChunk chunk;
  std::memcpy(chunk.tag.data(), tag, 4);
  chunk.bytes = std::move(bytes);
  chunks.push_back(std::move(chunk));
}

std::vector<uint8_t> EncodeNoteFileAddition(const NoteFileAddition& addition) {
  // No chunks means no bytes at all, so the file ends with the record.
  if (addition.chunks.empty()) return {};
  std::vector<uint8_t> area;
  for (const NoteFileChunk& chunk : addition.chunks) {
    area.insert(area.end(), chunk.tag.begin(), chunk.tag.end());
    PutU32(area, static_cast<uint32_t>(chunk.bytes.size()));
    area.insert(area.end(), chunk.bytes.begin(), chunk.bytes.end());
  }
  std::vector<uint8_t> out(kMagic, kMagic + 8);
  PutU32(out, kVersion);
  PutU32(out, static_cast<uint32_t>(area.size()));
  out.insert(out.end(), area.begin(), area.end());
  PutU32(out, platform::Crc32(area.data(), area.size()));
  return out;
}

NoteFileAdditionState DecodeNoteFileAddition(const uint8_t* data, size_t size, NoteFileAddition& out) {
  out.chunks.clear();
  // Only bytes that begin with the magic can be damaged; anything else is kNone, and out is
  // already empty.
  if (size < 8 || std::memcmp(data, kMagic, 8) != 0) return NoteFileAdditionState::kNone;
  if (size < kHeader) return NoteFileAdditionState::kDamaged;
  // The length is the word at offset 12, after the magic and the version word; the version is not
  // checked here.
  const uint32_t length = GetU32(data + 12);
  // The area and its 4-byte checksum must fit; widened to 64 bits so a length near 0xFFFFFFFF plus
  // 4 cannot wrap.
  if (size - kHeader < uint64_t(length) + 4) return NoteFileAdditionState::kDamaged;
  const uint8_t* area = data + kHeader;
  if (GetU32(area + length) != platform::Crc32(area, length)) return NoteFileAdditionState::kDamaged;
  std::vector<NoteFileChunk> chunks;
  // Chunks collect in a local vector and reach out only on success, so every damaged result leaves
  // out empty.
  if (!SplitChunks(area, length, chunks)) return NoteFileAdditionState::kDamaged;
  out.chunks = std::move(chunks);
  return NoteFileAdditionState::kRead;
}

NoteFileAdditionState ReadNoteFileAddition(TBaseStream& stream, NoteFileAddition& out) {
  out.chunks.clear();
  std::vector<uint8_t> bytes;
  auto take = [&](uint64_t count) {
    const int64_t left = stream.Remaining();
    // A negative or short Remaining refuses the read before any byte is pushed, so a forged length
    // allocates nothing.
    if (left < 0 || uint64_t(left) < count) return false;
    char c;
    for (uint64_t i = 0; i < count; ++i) {
      if (!stream.GetByte(c)) return false;
      bytes.push_back(static_cast<uint8_t>(c));
    }
    return true;
  };
  if (stream.Remaining() <= 0) return NoteFileAdditionState::kNone;
  if (!take(8) || std::memcmp(bytes.data(), kMagic, 8) != 0) return NoteFileAdditionState::kNone;
  // Magic matched: a stream that ends inside the version and length words is damaged.
  if (!take(8)) return NoteFileAdditionState::kDamaged;
  const uint32_t length = GetU32(bytes.data() + 12);
  if (!take(uint64_t(length) + 4)) return NoteFileAdditionState::kDamaged;
  // Decoding again checks the framing and checksum over the collected bytes.
  return DecodeNoteFileAddition(bytes.data(), bytes.size(), out);
}

void WriteNoteFileAddition(TBaseStream& stream, const NoteFileAddition& addition) {
  for (uint8_t b : EncodeNoteFileAddition(addition)) stream.PutByte(static_cast<char>(b));
}

void AdditionWriter::U32(uint32_t v) { PutU32(bytes, v); }

// The double's bit pattern goes out as two words, low half first, matching F64 on the reader.
void AdditionWriter::F64(double v) {
  uint64_t bits;
  std::memcpy(&bits, &v, 8);
  PutU32(bytes, static_cast<uint32_t>(bits));
  PutU32(bytes, static_cast<uint32_t>(bits >> 32));
}

bool AdditionReader::Holds(uint64_t count, uint64_t each) const {
  // Divides instead of multiplying so count times each cannot overflow: with 10 bytes left and
  // each 4, at most 2 items fit.
  return each == 0 || count <= (bytes_.size() - at_) / each;
}

uint32_t AdditionReader::U32() {
  // Once failed it stays failed and gives 0, so a caller may read a run of values and test Failed
  // once.
  if (failed_ || bytes_.size() - at_ < 4) {
    failed_ = true;
    return 0;
  }
  const uint32_t v = GetU32(bytes_.data() + at_);
  at_ += 4;
  return v;
}

double AdditionReader::F64() {
  const uint64_t low = U32();
  const uint64_t high = U32();
  const uint64_t bits = low | high << 32;
  double v;
  std::memcpy(&v, &bits, 8);
  // Both halves are read even after a failure; the result is then 0.0.
  return failed_ ? 0.0 : v;
}

// The addition after the note editor's record in a ".wne" file: data the record has no room for (the tempo
// map, pitch bends...), in tagged chunks that a reader skips when it does not know them. The record comes
// first and stays exactly as it was, so that a reader that stops at its end (every reader before the
// addition) opens the file with its notes; a file with nothing to add has no addition at all.
//
// Layout, every number little-endian:
//   8 bytes  magic "RZ-ADDN\x1A"
//   4 bytes  version of the framing (1); later versions keep this framing and only add tags
//   4 bytes  length N of the chunks
//   N bytes  chunks, each: a 4-byte tag, a 4-byte length L, L bytes
//   4 bytes  CRC-32 (as zlib's) of the N bytes of chunks
// Bytes after the checksum are left alone.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class TBaseStream;

struct NoteFileChunk {
  std::array<char, 4> tag;
  std::vector<uint8_t> bytes;
};

struct NoteFileAddition {
  std::vector<NoteFileChunk> chunks;

  // The first chunk of the tag, or null.
  const NoteFileChunk* Find(const char* tag) const;
  void Put(const char* tag, std::vector<uint8_t> bytes);
};

// What a reader found after the record.
enum class NoteFileAdditionState {
  kNone,     // the record ends the file (or what follows is no addition's magic)
  kRead,     // an addition, whole
  kDamaged,  // an addition's magic, then framing that does not hold or a checksum that does not match
};

// The bytes of the addition; none at all when it has no chunk.
std::vector<uint8_t> EncodeNoteFileAddition(const NoteFileAddition& addition);
// Reads an addition from the bytes that follow the record. A damaged one leaves `out` empty.
NoteFileAdditionState DecodeNoteFileAddition(const uint8_t* data, size_t size, NoteFileAddition& out);
// The same from a stream at the end of the record: reads no further than the addition claims, and claims
// no more memory than the stream holds bytes.
NoteFileAdditionState ReadNoteFileAddition(TBaseStream& stream, NoteFileAddition& out);
void WriteNoteFileAddition(TBaseStream& stream, const NoteFileAddition& addition);

// Little-endian pieces for the chunks' own contents.
class AdditionWriter {
public:
  void U32(uint32_t v);
  void F64(double v);
  std::vector<uint8_t> bytes;
};

// Reads through a chunk's bytes; every read past the end sets failed() and gives 0.
class AdditionReader {
public:
  explicit AdditionReader(const std::vector<uint8_t>& bytes) : bytes_(bytes) {}
  uint32_t U32();
  double F64();
  // Whether count items of `each` bytes can still be read (a stored count is checked before it sizes
  // anything).
  bool Holds(uint64_t count, uint64_t each) const;
  bool Failed() const { return failed_; }
  bool AtEnd() const { return at_ == bytes_.size(); }

private:
  const std::vector<uint8_t>& bytes_;
  size_t at_ = 0;
  bool failed_ = false;
};

/*
 * Turns hex text and chunk lists into the bytes of Standard MIDI Files and RIFF-wrapped MIDI
 * files. File builds a header, then one Track per hex string. Rmid wraps chunks made by RiffChunk,
 * and Concat only joins byte lists.
 */
#include "tests/midi/SmfBytes.h"

#include "tests/support/TestSupport.h"

namespace smftest {

// Writes the low `bytes` bytes of value, most significant first: 0x1234 with 2 gives 12 34, and
// higher bytes are dropped.
void AppendBigEndian(std::vector<uint8_t>& out, uint32_t value, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// Least significant byte first: 6 gives 06 00 00 00.
void AppendLittleEndian32(std::vector<uint8_t>& out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// The length field is always 6, the size of the three 16-bit fields after it.
std::vector<uint8_t> Header(uint16_t format, uint16_t tracks, uint16_t division) {
  std::vector<uint8_t> out = {'M', 'T', 'h', 'd', 0, 0, 0, 6};
  AppendBigEndian(out, format, 2);
  AppendBigEndian(out, tracks, 2);
  AppendBigEndian(out, division, 2);
  return out;
}

// The length counts only the event bytes, not the 8-byte chunk head.
std::vector<uint8_t> Track(const std::string& eventsHex) {
  const std::vector<uint8_t> events = rztest::Hex(eventsHex);
  std::vector<uint8_t> out = {'M', 'T', 'r', 'k'};
  AppendBigEndian(out, static_cast<uint32_t>(events.size()), 4);
  out.insert(out.end(), events.begin(), events.end());
  return out;
}

std::vector<uint8_t> File(uint16_t format, uint16_t division, const std::vector<std::string>& tracksHex) {
  std::vector<uint8_t> out = Header(format, static_cast<uint16_t>(tracksHex.size()), division);
  for (const std::string& hex : tracksHex) {
    const std::vector<uint8_t> track = Track(hex);
    out.insert(out.end(), track.begin(), track.end());
  }
  return out;
}

std::vector<uint8_t> RiffChunk(const std::string& id, const std::vector<uint8_t>& data, bool pad) {
  std::vector<uint8_t> out(id.begin(), id.end());
  AppendLittleEndian32(out, static_cast<uint32_t>(data.size()));
  out.insert(out.end(), data.begin(), data.end());
  // The pad byte follows odd data but is not counted in the size field, so 3 data bytes give size
  // 3 and 4 written bytes.
  if (pad && data.size() % 2 == 1) out.push_back(0);
  return out;
}

std::vector<uint8_t> Rmid(const std::vector<std::vector<uint8_t>>& chunks, int64_t riffSize) {
  std::vector<uint8_t> body = {'R', 'M', 'I', 'D'};
  for (const auto& chunk : chunks) body.insert(body.end(), chunk.begin(), chunk.end());
  std::vector<uint8_t> out = {'R', 'I', 'F', 'F'};
  // A negative riffSize writes the body's real size, which counts "RMID" and the chunks but not
  // "RIFF" or the size field; any other value is written unchecked.
  AppendLittleEndian32(out, riffSize >= 0 ? static_cast<uint32_t>(riffSize) : static_cast<uint32_t>(body.size()));
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

std::vector<uint8_t> Concat(const std::vector<std::vector<uint8_t>>& parts) {
  std::vector<uint8_t> out;
  for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

}  // namespace smftest

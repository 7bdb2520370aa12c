#include "core/hmid.h"

#include "core/TBaseStream.h"

namespace {

constexpr size_t kTrackRoom = 256;        // the most tracks a builder can hold (track numbers are 8-bit)
constexpr size_t kTrackEventRoom = 512;   // bytes reserved for the events of a new track

}  // namespace

// Reserving room for every possible track number means EnsureTrack never reallocates, so a
// reference to one track stays valid while later tracks are added.
hmid::hmid() { tracks.reserve(kTrackRoom); }

void hmid::EnsureTrack(uint8_t track) {
  while (tracks.size() <= track) {
    tracks.emplace_back();
    tracks.back().events.reserve(kTrackEventRoom);
  }
}

uint8_t hmid::Status(uint8_t kind, uint8_t track, uint8_t channel) {
  // kTrackChannel uses the track number as the channel. For example, a NoteOn on track 3 gives
  // 0x90 | 2 = 0x92. Channel 0 wraps to 0x0F and channel 17 to 0x00.
  const unsigned number = channel == kTrackChannel ? track : channel;
  // Channels are 1..16; anything else wraps into them so that the byte stays a status of this kind.
  return static_cast<uint8_t>(kind | ((number - 1) & 0x0F));
}

void hmid::PutDelta(uint8_t track, uint32_t ticks) {
  EnsureTrack(track);
  AppendVarLen(tracks[track].events, ticks);
}

void hmid::EmptyText(uint8_t track) {
  EnsureTrack(track);
  // A text meta event with an empty text; like any event, it needs a delta put before it.
  const uint8_t bytes[3] = {0xFF, 0x01, 0x00};
  AppendBytes(tracks[track].events, bytes, 3);
}

void hmid::NoteOn(uint8_t track, uint8_t note, uint8_t velocity, uint8_t channel) {
  EnsureTrack(track);
  const uint8_t bytes[3] = {Status(0x90, track, channel), note, velocity};
  AppendBytes(tracks[track].events, bytes, 3);
}

void hmid::NoteOff(uint8_t track, uint8_t note, uint8_t channel) {
  EnsureTrack(track);
  const uint8_t bytes[3] = {Status(0x80, track, channel), note, 0};
  AppendBytes(tracks[track].events, bytes, 3);
}

void hmid::ProgramChange(uint8_t track, uint8_t program, uint8_t channel) {
  EnsureTrack(track);
  const uint8_t bytes[2] = {Status(0xC0, track, channel), program};
  AppendBytes(tracks[track].events, bytes, 2);
}

void hmid::ControlChange(uint8_t track, uint8_t controller, uint8_t value, uint8_t channel) {
  EnsureTrack(track);
  const uint8_t bytes[3] = {Status(0xB0, track, channel), static_cast<uint8_t>(controller & 0x7F),
                            static_cast<uint8_t>(value & 0x7F)};
  AppendBytes(tracks[track].events, bytes, 3);
}

void hmid::PitchBend(uint8_t track, uint16_t value, uint8_t channel) {
  EnsureTrack(track);
  // The value has 14 bits, sent low seven first and then high seven: 8192 gives the bytes 0x00
  // 0x40.
  const uint8_t bytes[3] = {Status(0xE0, track, channel), static_cast<uint8_t>(value & 0x7F),
                            static_cast<uint8_t>((value >> 7) & 0x7F)};
  AppendBytes(tracks[track].events, bytes, 3);
}

void hmid::SetTrackName(uint8_t track, const std::string& name) {
  // An empty name for a track that does not exist yet makes no track.
  if (track >= tracks.size() && name.empty()) return;
  EnsureTrack(track);
  tracks[track].name = name;
}

void hmid::MakeConductorTrack() {
  EnsureTrack(0);
  std::vector<uint8_t>& events = tracks[0].events;
  // Clearing leaves track 0 to the conductor alone: any events put on it before Write are dropped.
  events.clear();
  if (!copyright.empty()) AppendMetaEvent(events, 0x02, copyright.data(), copyright.size());
  // A meter and a key read from a file go back as they were read (TSignatureAsRead).
  const uint8_t meter[] = {static_cast<uint8_t>(meterNumerator), static_cast<uint8_t>(meterDenominator), 0x18, 0x08};
  if (timeSignatureData)
    AppendMetaEvent(events, 0x58, timeSignatureData->data(), timeSignatureData->size());
  else
    AppendMetaEvent(events, 0x58, meter, sizeof meter);
  const uint8_t keySignature[] = {static_cast<uint8_t>(key), static_cast<uint8_t>(minor)};
  if (keySignatureData)
    AppendMetaEvent(events, 0x59, keySignatureData->data(), keySignatureData->size());
  else
    AppendMetaEvent(events, 0x59, keySignature, sizeof keySignature);
  // The tempo meta event at delta 0 carries the low 24 bits of tempo, big-endian.
  AppendBytes(events, "\x00\xFF\x51\x03", 4);
  AppendUInt24(events, static_cast<uint32_t>(tempo));
  uint32_t last = 0;
  for (const TimedMeta& change : conductorChanges) {
    // Deltas are unsigned differences, so conductorChanges must be in ascending tick order; a
    // smaller tick would wrap into a huge delta.
    AppendVarLen(events, change.tick - last);
    last = change.tick;
    const uint8_t head[2] = {0xFF, change.type};
    AppendBytes(events, head, 2);
    AppendVarLen(events, static_cast<uint32_t>(change.data.size()));
    AppendBytes(events, change.data.data(), change.data.size());
  }
}

void hmid::WriteHeader(TBaseStream& stream) {
  PutBytes(stream, "MThd\x00\x00\x00\x06\x00\x01", 10);
  // Big-endian, like every multi-byte number these helpers write.
  PutUInt16(stream, static_cast<uint32_t>(tracks.size()));
  PutUInt16(stream, static_cast<uint32_t>(division));
}

void hmid::WriteTrack(TBaseStream& stream, unsigned track) {
  if (track >= tracks.size()) return;
  const tagTrack& t = tracks[track];
  const std::vector<uint8_t> nameLength = VarLen(static_cast<uint32_t>(t.name.size()));
  // The 4 counts the closing end-of-track event. A name adds its delta and FF 03, its length as a
  // varlen, and its bytes. For example, 10 event bytes and the name "Bass" give 10 + 4 + 3 + 1 + 4
  // = 22.
  uint32_t length = static_cast<uint32_t>(t.events.size()) + 4;
  if (!t.name.empty()) length += 3 + static_cast<uint32_t>(nameLength.size() + t.name.size());
  PutBytes(stream, "MTrk", 4);
  PutUInt32(stream, length);
  if (!t.name.empty()) {
    PutBytes(stream, "\x00\xFF\x03", 3);
    PutBytes(stream, nameLength.data(), nameLength.size());
    PutBytes(stream, t.name.data(), t.name.size());
  }
  PutBytes(stream, t.events.data(), t.events.size());
  PutBytes(stream, "\x00\xFF\x2F\x00", 4);
}

void hmid::Write(TBaseStream& stream) {
  // The conductor track is made first so that track 0 exists and is counted in the header's track
  // count.
  MakeConductorTrack();
  WriteHeader(stream);
  for (unsigned track = 0; track < tracks.size(); ++track) WriteTrack(stream, track);
}

std::vector<uint8_t> hmid::VarLen(uint32_t value) {
  std::vector<uint8_t> bytes;
  AppendVarLen(bytes, value);
  return bytes;
}

void hmid::PutBytes(TBaseStream& stream, const void* bytes, size_t n) {
  const char* p = static_cast<const char*>(bytes);
  for (size_t i = 0; i < n; ++i) stream.PutByte(p[i]);
}

void hmid::PutUInt16(TBaseStream& stream, uint32_t value) {
  stream.PutByte(static_cast<char>(value >> 8));
  stream.PutByte(static_cast<char>(value));
}

void hmid::PutUInt32(TBaseStream& stream, uint32_t value) {
  PutUInt16(stream, value >> 16);
  PutUInt16(stream, value);
}

void hmid::AppendBytes(std::vector<uint8_t>& to, const void* bytes, size_t n) {
  const uint8_t* p = static_cast<const uint8_t*>(bytes);
  to.insert(to.end(), p, p + n);
}

void hmid::AppendUInt16(std::vector<uint8_t>& to, uint32_t value) {
  to.push_back(static_cast<uint8_t>(value >> 8));
  to.push_back(static_cast<uint8_t>(value));
}

void hmid::AppendUInt24(std::vector<uint8_t>& to, uint32_t value) {
  to.push_back(static_cast<uint8_t>(value >> 16));
  AppendUInt16(to, value);
}

void hmid::AppendVarLen(std::vector<uint8_t>& to, uint32_t value) {
  // Five groups of seven bits cover all 32 bits.
  uint8_t groups[5];
  int n = 0;
  do {
    groups[n++] = static_cast<uint8_t>(value & 0x7F);
    value >>= 7;
  } while (value != 0);
  while (n > 1) to.push_back(static_cast<uint8_t>(groups[--n] | 0x80));
  to.push_back(groups[0]);
}

void hmid::AppendMetaEvent(std::vector<uint8_t>& to, uint8_t type, const void* data, size_t n) {
  const uint8_t head[3] = {0x00, 0xFF, type};
  AppendBytes(to, head, 3);
  AppendVarLen(to, static_cast<uint32_t>(n));
  AppendBytes(to, data, n);
}

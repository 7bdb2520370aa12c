// Standard MIDI File writer: format 1, a conductor track first, no running status. Events are encoded when
// they are added, so writing the file is a plain copy of finished bytes to an archive stream.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class TBaseStream;

class hmid {
public:
  struct tagTrack {
    std::string name;             // written as FF 03 when not empty
    std::vector<uint8_t> events;  // encoded events, each with its delta time before it
  };

  // Header values, set by the caller before Write.
  std::string copyright;        // FF 02 in the conductor track when not empty
  std::vector<tagTrack> tracks; // track 0 is the conductor track
  int32_t meterNumerator = 4;
  int32_t meterDenominator = 2;  // as a power of two: 2 is a quarter note
  int32_t tempo = 500000;        // microseconds per quarter note
  int32_t division = 120;        // ticks per quarter note
  int32_t key = 0;               // sharps (positive) or flats (negative)
  int32_t minor = 0;             // 0 major, 1 minor
  // When set, the data of the conductor track's time (key) signature event as given, in place of the one
  // made from the meter (key and minor flag): an event read from a file, written back as it was.
  std::optional<std::vector<uint8_t>> timeSignatureData, keySignatureData;
  // Tempo (FF 51), time signature (FF 58) and key signature (FF 59) events of the conductor track after
  // those of tick 0, in tick order: the changes of a tempo map and a file's later keys. None for a file of
  // one tempo, one meter and one key.
  struct TimedMeta {
    uint32_t tick;
    uint8_t type;
    std::vector<uint8_t> data;
  };
  std::vector<TimedMeta> conductorChanges;

  // A channel argument of 255 stands for the track number used as the channel.
  static constexpr uint8_t kTrackChannel = 255;

  hmid();

  // Grows the track list to track + 1 entries when the track does not exist yet.
  void EnsureTrack(uint8_t track);
  // Appends a delta time: the ticks since the previous event of the same track.
  void PutDelta(uint8_t track, uint32_t ticks);
  void NoteOn(uint8_t track, uint8_t key, uint8_t velocity, uint8_t channel);
  // A note off with velocity 0.
  void NoteOff(uint8_t track, uint8_t key, uint8_t channel);
  void ProgramChange(uint8_t track, uint8_t program, uint8_t channel);
  void ControlChange(uint8_t track, uint8_t controller, uint8_t value, uint8_t channel);
  // A pitch bend of 0..16383, 8192 the centre.
  void PitchBend(uint8_t track, uint16_t value, uint8_t channel);
  // An empty text event (FF 01 00), which readers pass over: it carries a gap longer than one delta time on.
  void EmptyText(uint8_t track);
  // Nothing when the track does not exist and the name is empty.
  void SetTrackName(uint8_t track, const std::string& name);

  // Rebuilds the events of track 0 from the header values (copyright, meter, key, tempo).
  void MakeConductorTrack();
  void WriteHeader(TBaseStream& stream);
  // One track chunk; nothing for a track that does not exist.
  void WriteTrack(TBaseStream& stream, unsigned track);
  // The whole file: conductor track, header chunk, every track chunk in order.
  void Write(TBaseStream& stream);

  // The bytes of a variable-length quantity: 7-bit groups, most significant first, bit 7 set on all but
  // the last.
  static std::vector<uint8_t> VarLen(uint32_t value);

private:
  static void PutBytes(TBaseStream& stream, const void* bytes, size_t n);
  static void PutUInt16(TBaseStream& stream, uint32_t value);
  static void PutUInt32(TBaseStream& stream, uint32_t value);
  static void AppendBytes(std::vector<uint8_t>& to, const void* bytes, size_t n);
  static void AppendUInt16(std::vector<uint8_t>& to, uint32_t value);
  static void AppendUInt24(std::vector<uint8_t>& to, uint32_t value);
  static void AppendVarLen(std::vector<uint8_t>& to, uint32_t value);
  // A meta event of the given type at delta time 0: its length, then its data.
  static void AppendMetaEvent(std::vector<uint8_t>& to, uint8_t type, const void* data, size_t n);
  // The status byte of a channel message.
  static uint8_t Status(uint8_t kind, uint8_t track, uint8_t channel);
};

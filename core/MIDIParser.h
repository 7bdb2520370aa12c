// Standard MIDI File reader: formats 0, 1 and 2, metrical and SMPTE division, running status, tempo map,
// and files wrapped in a RIFF "RMID" container; chunks of other kinds among the tracks are skipped, and
// every track chunk is read, also one past the header's count (a count above the chunks is a file cut
// short, and refused). The parser holds the file image, checks its structure once,
// and then hands out the events of all tracks merged in time order, each with its time in milliseconds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace MIDIParser {

// Result codes; every parser operation returns one.
enum TMidiParserResult : uint8_t {
  mpOk = 0,
  mpNoMemory = 1,    // an allocation failed
  mpBadFormat = 2,   // not a valid Standard MIDI File, or the file was read short
  mpEndOfData = 3,   // every track has ended
  mpTimeLimit = 4,   // the next event lies at or after the caller's time limit
  mpCannotOpen = 5,  // the file cannot be opened
};

// "No time limit" for NextEvent.
inline constexpr uint32_t kNoTimeLimit = 0xFFFFFFFFu;

struct TTempoPoint {
  uint32_t tick = 0;
  uint32_t ms = 0;
  uint32_t tempo = 0;  // microseconds per quarter note
  // The point's time exactly, in units of 1 / ms divisor milliseconds (the sum of ticks x tempo before it),
  // so that times truncate once instead of once per tempo change.
  uint64_t exact = 0;
};

struct TMidiTrackCursor {
  uint32_t tick = 0;       // tick of the track's last event read
  uint32_t bytesLeft = 0;  // bytes left in the chunk
  uint8_t runningStatus = 0;
  uint32_t flags = 0;      // bit 0: the end-of-track meta event was read
  uint32_t dataOffset = 0; // offset of the chunk's data in the file image
  uint32_t readPos = 0;    // read pointer, as an offset in the file image
  uint32_t length = 0;     // chunk length

  // The merge keeps times without wrapping, so that its order is the order of the wrapped ticks measured
  // from the current tick.
  uint64_t time = 0;           // tick of the last event read
  uint32_t nextDelta = 0;      // the delta time at the read pointer
  uint32_t nextDeltaBytes = 0;  // its length; 0 when it does not end within the chunk or passes the last tick
};

struct TMidiEvent {
  int32_t track = 0;        // the chunk's position among the track chunks
  uint8_t status = 0;       // 0x80..0xEF channel messages, 0xF0, 0xF7 or 0xFF
  uint8_t data1 = 0;        // first data byte; the type of a meta event
  uint8_t data2 = 0;        // second data byte, when the message has one
  uint32_t length = 0;      // data length of system-exclusive and meta events
  const uint8_t* data = nullptr;  // their data, inside the parser's file image

  bool IsMeta(uint8_t type) const { return status == 0xFF && data1 == type; }
};

class TMidiParser {
public:
  TMidiParser();
  virtual ~TMidiParser();
  TMidiParser(const TMidiParser&) = delete;
  TMidiParser& operator=(const TMidiParser&) = delete;

  // Frees the image and the tables; every field back to its empty value.
  void Clear();
  // other is cleared and takes over everything this parser holds; this parser is left cleared.
  void MoveTo(TMidiParser& other);

  // Reads and parses a file (a Standard MIDI File or a RIFF "RMID" file). On failure the parser keeps what
  // it held before the call.
  TMidiParserResult LoadFile(const std::string& path);
  // The same for a file already in memory (the bytes are copied).
  TMidiParserResult LoadImage(const uint8_t* bytes, size_t size);
  // Checks the image, builds the track table and the tempo map (a tempo event of 0 is none: the tempo before
  // it holds on), and rewinds.
  TMidiParserResult Parse();

  // A variable-length quantity at bytes, at most available bytes long. Returns the number of bytes used,
  // or 0 when it does not end within them or its value does not fit in 32 bits.
  static uint32_t ReadVarLen(const uint8_t* bytes, uint32_t available, uint32_t& value);

  // The next event of the merged tracks; ties go to the lowest track.
  TMidiParserResult NextEvent(TMidiEvent& event, uint32_t limit = kNoTimeLimit);
  // NextEvent, then the event's time in milliseconds (CurrentMs).
  TMidiParserResult NextTimedEvent(TMidiEvent& event, uint32_t limit = kNoTimeLimit);
  // Time of a tick by the tempo map.
  uint32_t TicksToMs(uint32_t tick) const;
  // Time of a tick by the tempo map in units of which unitsPerSecond make a second, rounded to the nearest
  // unit (milliseconds truncate: a tick at 1499.999 ms would lie a whole millisecond early).
  uint64_t TicksToTime(uint32_t tick, uint32_t unitsPerSecond) const;
  // The time of the event NextTimedEvent read last, in the same units, rounded.
  uint64_t CurrentTime(uint32_t unitsPerSecond) const;
  void Rewind();

  uint32_t CurrentTick() const { return currentTick_; }
  uint32_t CurrentMs() const { return currentMs_; }
  uint32_t TotalTicks() const { return totalTicks_; }
  uint32_t TotalMs() const { return totalMs_; }
  uint32_t Format() const { return format_; }
  // The track chunks read (not the header's count).
  uint32_t TrackCount() const { return trackCount_; }
  uint32_t Division() const { return division_; }
  bool IsSmpte() const { return smpte_ != 0; }
  uint32_t TicksPerSecond() const { return ticksPerSecond_; }
  uint32_t MsDivisor() const { return msDivisor_; }
  const std::vector<TTempoPoint>& TempoMap() const { return tempoMap_; }
  // Why the last LoadFile or LoadImage refused its file with mpBadFormat, in the user's language, when there
  // is more to say than that it is no Standard MIDI File (a tempo event of another length than 3); empty
  // otherwise. A refused load leaves the parser as it was but for this.
  const std::string& Refusal() const { return refusal_; }
  size_t ImageSize() const { return image_.size(); }

private:
  // Parses a newly read image in place of what the parser holds, which comes back when the image fails.
  TMidiParserResult Adopt(std::vector<uint8_t>& image);
  TMidiParserResult ParseHeader();
  TMidiParserResult BuildTempoMap();
  // The position and tempo back to the start of playback.
  void ResetPlayState();
  // Reads (without consuming) the delta time at the cursor's read pointer and queues the track.
  void PeekDelta(uint32_t track);
  void QueueTrack(uint32_t track);
  uint32_t PopEarliestTrack();
  TMidiParserResult ReadEvent(uint32_t track, TMidiEvent& event);

  uint32_t currentTick_ = 0;
  uint32_t currentMs_ = 0;
  uint32_t totalTicks_ = 0;
  uint32_t totalMs_ = 0;
  uint32_t format_ = 0;
  uint32_t trackCount_ = 0;
  uint32_t division_ = 0;
  uint32_t flags_ = 0;  // bit 0: every track has ended
  std::vector<TTempoPoint> tempoMap_;
  std::vector<uint8_t> image_;
  std::vector<TMidiTrackCursor> tracks_;
  uint8_t smpte_ = 1;
  uint32_t ticksPerSecond_ = 100;
  // Running tempo state of NextTimedEvent: the last tempo change, its exact time (as in TTempoPoint).
  uint64_t tempoChangeExact_ = 0;
  uint32_t tempoChangeTick_ = 0;
  uint32_t currentTempo_ = 500000;
  uint64_t currentExact_ = 0;  // the time of the last timed event, as in TTempoPoint
  uint32_t msDivisor_ = 120000;

  // The merge: tracks still running, as a min-heap of (next time, track), and the number of them whose next
  // delta time is broken (any such track makes the next read fail).
  std::vector<std::pair<uint64_t, uint32_t>> queue_;
  uint32_t brokenTracks_ = 0;
  uint64_t currentTime_ = 0;  // the current tick without wrapping
  std::string refusal_;
};

}  // namespace MIDIParser

#include "core/MIDIParser.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <new>
#include <stdexcept>

#include "platform/base/ByteReader.h"
#include "platform/base/RegularFile.h"
#include "platform/base/RiffWalker.h"
#include "platform/base/Translation.h"

namespace MIDIParser {
namespace {

// Data bytes of a channel message by the high nibble of its status: 0xC and 0xD carry one, the rest two.
uint32_t ChannelDataBytes(uint8_t status) {
  const uint8_t kind = status >> 4;
  return (kind == 0xC || kind == 0xD) ? 1 : 2;
}

// Reads up to n bytes at an offset of the file; returns how many arrived.
using ReadAt = platform::ReadAtFunction;

struct ImageSpan {
  uint64_t offset = 0;
  uint64_t size = 0;
};

// Where the Standard MIDI File lies: the whole file, or the last "data" chunk of a RIFF "RMID" file (none:
// an empty image). Chunks of odd size are followed by a pad byte. Offsets are 64-bit and every step moves
// forward by at least the 8 bytes of a chunk head, so no chunk size can wrap the walk or stall it.
// A file that is not such a RIFF file (its RIFF size too small for the form type included) is the image.
// The walk ends at the RIFF size, which also cuts the chunks.
ImageSpan LocateImage(uint64_t fileSize, const ReadAt& readAt) {
  platform::RiffLayout layout("RMID");
  layout.cutAtRiffEnd = true;
  layout.rules = {platform::RiffChunkRule("data")};
  const platform::RiffWalk walk = platform::WalkRiff(readAt, fileSize, layout);
  if (walk.Refused()) return ImageSpan{0, fileSize};
  const platform::RiffTaken& data = walk.taken[0];
  return data.present ? ImageSpan{data.chunk.Contents(), data.chunk.available} : ImageSpan{};
}

// Reads the image that LocateImage found. An image that cannot begin with a MIDI header is refused before
// anything is allocated for it.
TMidiParserResult ReadImage(const ImageSpan& span, const ReadAt& readAt, std::vector<uint8_t>& image) {
  uint8_t magic[4];
  if (span.size < 8 || readAt(span.offset, magic, 4) != 4 || std::memcmp(magic, "MThd", 4) != 0) {
    return mpBadFormat;
  }
  if (span.size > 0xFFFFFFFFu) return mpNoMemory;  // offsets within an image are 32-bit
  try {
    image.resize(static_cast<size_t>(span.size));
  } catch (const std::bad_alloc&) {
    return mpNoMemory;
  } catch (const std::length_error&) {
    return mpNoMemory;
  }
  if (readAt(span.offset, image.data(), image.size()) != image.size()) {
    image = {};
    return mpBadFormat;
  }
  return mpOk;
}

// Order of the merge heap: the earliest time first, the lowest track on equal times.
bool LaterInMerge(const std::pair<uint64_t, uint32_t>& a, const std::pair<uint64_t, uint32_t>& b) {
  return a > b;
}

}  // namespace

TMidiParser::TMidiParser() { Clear(); }

TMidiParser::~TMidiParser() = default;

void TMidiParser::Clear() {
  std::vector<uint8_t>().swap(image_);
  std::vector<TMidiTrackCursor>().swap(tracks_);
  std::vector<TTempoPoint>().swap(tempoMap_);
  std::vector<std::pair<uint64_t, uint32_t>>().swap(queue_);
  ResetPlayState();
  totalTicks_ = totalMs_ = 0;
  format_ = trackCount_ = division_ = 0;
  flags_ = 0;
  smpte_ = 1;
  ticksPerSecond_ = 100;
  msDivisor_ = 120000;
}

void TMidiParser::MoveTo(TMidiParser& other) {
  if (&other == this) return;
  other.Clear();
  other.image_.swap(image_);
  other.tracks_.swap(tracks_);
  other.tempoMap_.swap(tempoMap_);
  other.queue_.swap(queue_);
  other.currentTick_ = currentTick_;
  other.currentMs_ = currentMs_;
  other.totalTicks_ = totalTicks_;
  other.totalMs_ = totalMs_;
  other.format_ = format_;
  other.trackCount_ = trackCount_;
  other.division_ = division_;
  other.flags_ = flags_;
  other.smpte_ = smpte_;
  other.ticksPerSecond_ = ticksPerSecond_;
  other.tempoChangeExact_ = tempoChangeExact_;
  other.tempoChangeTick_ = tempoChangeTick_;
  other.currentTempo_ = currentTempo_;
  other.currentExact_ = currentExact_;
  other.msDivisor_ = msDivisor_;
  other.brokenTracks_ = brokenTracks_;
  other.currentTime_ = currentTime_;
  Clear();
}

TMidiParserResult TMidiParser::LoadFile(const std::string& path) {
  refusal_.clear();
  std::FILE* file = platform::OpenRegularStream(path);
  if (!file) return mpCannotOpen;
  struct stat info;
  if (fstat(fileno(file), &info) != 0) {
    std::fclose(file);
    return mpCannotOpen;
  }
  const ReadAt readAt = [file](uint64_t offset, uint8_t* to, size_t n) -> size_t {
    if (offset > uint64_t(INT64_MAX) || fseeko(file, static_cast<off_t>(offset), SEEK_SET) != 0) return 0;
    return std::fread(to, 1, n, file);
  };
  std::vector<uint8_t> image;
  const TMidiParserResult read = ReadImage(LocateImage(uint64_t(info.st_size), readAt), readAt, image);
  std::fclose(file);
  if (read != mpOk) return read;
  return Adopt(image);
}

TMidiParserResult TMidiParser::LoadImage(const uint8_t* bytes, size_t size) {
  refusal_.clear();
  const ReadAt readAt = [bytes, size](uint64_t offset, uint8_t* to, size_t n) -> size_t {
    if (offset >= size) return 0;
    const size_t count = std::min<uint64_t>(n, size - offset);
    std::memcpy(to, bytes + offset, count);
    return count;
  };
  std::vector<uint8_t> image;
  const TMidiParserResult read = ReadImage(LocateImage(size, readAt), readAt, image);
  if (read != mpOk) return read;
  return Adopt(image);
}

TMidiParserResult TMidiParser::Adopt(std::vector<uint8_t>& image) {
  TMidiParser previous;
  MoveTo(previous);
  image_.swap(image);
  const TMidiParserResult parsed = Parse();
  if (parsed != mpOk) previous.MoveTo(*this);
  return parsed;
}

uint32_t TMidiParser::ReadVarLen(const uint8_t* bytes, uint32_t available, uint32_t& value) {
  value = 0;
  for (uint32_t i = 0; i < available; ++i) {
    // Files hold four bytes at most; five hold 32 bits (this program writes deltas up to 2^32 - 1 so), and
    // a value beyond them would be read as another one.
    if (value > (UINT32_MAX >> 7)) return 0;
    value = value * 128 + (bytes[i] & 0x7F);
    if (bytes[i] < 0x80) return i + 1;
  }
  return 0;
}

TMidiParserResult TMidiParser::Parse() {
  const TMidiParserResult header = ParseHeader();
  if (header != mpOk) {
    tracks_.clear();
    queue_.clear();
    return header;
  }
  const TMidiParserResult map = BuildTempoMap();
  if (map != mpOk) {
    tracks_.clear();
    queue_.clear();
    tempoMap_.clear();
    return map;
  }
  return mpOk;
}

TMidiParserResult TMidiParser::ParseHeader() {
  const uint64_t size = image_.size();
  const uint8_t* bytes = image_.data();
  if (size < 8 || std::memcmp(bytes, "MThd", 4) != 0) return mpBadFormat;
  platform::ByteReader fields(image_);
  const uint32_t headerLength = fields.Be32At(4);
  if (headerLength < 6 || headerLength > size - 8) return mpBadFormat;
  format_ = fields.Be16At(8);
  trackCount_ = fields.Be16At(10);
  division_ = fields.Be16At(12);

  if (division_ & 0x8000) {
    smpte_ = 1;
    uint32_t framesPerSecond = uint32_t(-int32_t(int8_t(division_ >> 8)));
    if (framesPerSecond == 29) framesPerSecond = 30;
    ticksPerSecond_ = framesPerSecond * (division_ & 0xFF);
    if (ticksPerSecond_ == 0) ticksPerSecond_ = 100;
    msDivisor_ = 120000;
  } else {
    smpte_ = 0;
    ticksPerSecond_ = 100;
    msDivisor_ = division_ != 0 ? division_ * 1000 : 120000;
  }

  uint64_t offset = 8 + uint64_t(headerLength);
  // Every track the header counts needs at least its 8-byte head: a count the image cannot hold is refused
  // before anything is allocated.
  if (uint64_t(trackCount_) * 8 > size - offset) return mpBadFormat;
  // The tracks are every "MTrk" chunk of the file, whatever the header counts: a track chunk past the count
  // holds notes as the others do, and none is lost in silence. A counted track that is missing (or cut
  // short) means a file cut short, which is refused as every cut file is. Chunks of other kinds may stand
  // among the tracks: readers skip them, and they count as no track; after the counted tracks, bytes that
  // make no whole chunk are not read. More than 65535 tracks (more than a header can count) are refused.
  std::vector<TMidiTrackCursor> found;
  try {
    while (size - offset >= 8) {
      const uint32_t length = fields.Be32At(size_t(offset) + 4);
      const bool isTrack = std::memcmp(bytes + offset, "MTrk", 4) == 0;
      if (length > size - offset - 8) {
        if (isTrack || found.size() < trackCount_) return mpBadFormat;
        break;
      }
      if (isTrack) {
        // No more tracks than a header can count: the table stays the size it always had at most.
        if (found.size() == 0xFFFF) return mpBadFormat;
        TMidiTrackCursor& track = found.emplace_back();
        track.dataOffset = static_cast<uint32_t>(offset + 8);
        track.length = length;
      }
      offset += 8 + uint64_t(length);
    }
  } catch (const std::bad_alloc&) {
    return mpNoMemory;
  }
  if (found.size() < trackCount_) return mpBadFormat;
  trackCount_ = static_cast<uint32_t>(found.size());
  tracks_ = std::move(found);
  return mpOk;
}

TMidiParserResult TMidiParser::BuildTempoMap() {
  tempoMap_.clear();
  Rewind();
  TMidiEvent event;
  TMidiParserResult result;
  try {
    while ((result = NextEvent(event, kNoTimeLimit)) == mpOk) {
      if (!event.IsMeta(0x51)) continue;
      if (event.length != 3) {
        refusal_ = platform::Fill(platform::Tr("core", "Длина события темпа — %1, а должна быть 3 байта."),
                                  {std::to_string(event.length)});
        return mpBadFormat;
      }
      // A tempo of 0 would put every later event at one instant: the tempo before it holds on, as for the
      // document's tempo.
      const uint32_t tempo = platform::ByteReader(event.data, event.length).Be24At(0);
      if (tempo == 0) continue;
      if (tempoMap_.empty() && currentTick_ != 0) tempoMap_.push_back(TTempoPoint{0, 0, 500000});
      TTempoPoint point{currentTick_, 0, tempo, 0};
      if (!tempoMap_.empty()) {
        const TTempoPoint& previous = tempoMap_.back();
        point.exact = previous.exact + uint64_t(currentTick_ - previous.tick) * previous.tempo;
        point.ms = static_cast<uint32_t>(point.exact / msDivisor_);
      }
      tempoMap_.push_back(point);
    }
    if (result != mpEndOfData && result != mpTimeLimit) return result;
    if (tempoMap_.empty()) tempoMap_.push_back(TTempoPoint{0, 0, 500000});
  } catch (const std::bad_alloc&) {
    return mpNoMemory;
  }
  totalTicks_ = currentTick_;
  totalMs_ = TicksToMs(totalTicks_);
  Rewind();
  return mpOk;
}

uint32_t TMidiParser::TicksToMs(uint32_t tick) const {
  if (smpte_) return static_cast<uint32_t>(uint64_t(tick) * 1000 / ticksPerSecond_);
  // The last point at or before the tick; of points with equal ticks the later one.
  for (auto point = tempoMap_.rbegin(); point != tempoMap_.rend(); ++point) {
    if (point->tick <= tick) {
      return static_cast<uint32_t>((point->exact + uint64_t(tick - point->tick) * point->tempo) / msDivisor_);
    }
  }
  return static_cast<uint32_t>(uint64_t(tick) * 500000 / msDivisor_);
}

namespace {

// numerator x units / denominator, rounded to the nearest unit; the product needs more than 64 bits.
uint64_t ScaleRounded(uint64_t numerator, uint32_t units, uint64_t denominator) {
  const unsigned __int128 product = static_cast<unsigned __int128>(numerator) * units;
  const unsigned __int128 result = (product + denominator / 2) / denominator;
  return result > UINT64_MAX ? UINT64_MAX : static_cast<uint64_t>(result);
}

}  // namespace

// An exact time counts units of 1 / ms divisor milliseconds, so a second holds ms divisor x 1000 of them.
uint64_t TMidiParser::TicksToTime(uint32_t tick, uint32_t unitsPerSecond) const {
  if (smpte_) return ScaleRounded(tick, unitsPerSecond, ticksPerSecond_);
  uint64_t exact = uint64_t(tick) * 500000;
  for (auto point = tempoMap_.rbegin(); point != tempoMap_.rend(); ++point) {
    if (point->tick <= tick) {
      exact = point->exact + uint64_t(tick - point->tick) * point->tempo;
      break;
    }
  }
  return ScaleRounded(exact, unitsPerSecond, uint64_t(msDivisor_) * 1000);
}

uint64_t TMidiParser::CurrentTime(uint32_t unitsPerSecond) const {
  if (smpte_) return ScaleRounded(currentTick_, unitsPerSecond, ticksPerSecond_);
  return ScaleRounded(currentExact_, unitsPerSecond, uint64_t(msDivisor_) * 1000);
}

void TMidiParser::ResetPlayState() {
  currentTick_ = 0;
  currentMs_ = 0;
  currentExact_ = 0;
  currentTime_ = 0;
  tempoChangeExact_ = 0;
  tempoChangeTick_ = 0;
  currentTempo_ = 500000;
  brokenTracks_ = 0;
}

void TMidiParser::Rewind() {
  ResetPlayState();
  flags_ &= ~1u;
  queue_.clear();
  for (uint32_t i = 0; i < tracks_.size(); ++i) {
    TMidiTrackCursor& track = tracks_[i];
    track.tick = 0;
    track.time = 0;
    track.bytesLeft = track.length;
    track.runningStatus = 0;
    track.flags = 0;
    track.readPos = track.dataOffset;
    PeekDelta(i);
  }
}

void TMidiParser::PeekDelta(uint32_t index) {
  TMidiTrackCursor& track = tracks_[index];
  track.nextDeltaBytes = ReadVarLen(image_.data() + track.readPos, track.bytesLeft, track.nextDelta);
  // Ticks are 32-bit and the last one is the "no limit" limit, before which every read stops: an event
  // later than the tick before it could not be read, and its track is broken rather than cut short.
  if (track.nextDeltaBytes != 0 && track.time + track.nextDelta >= kNoTimeLimit) track.nextDeltaBytes = 0;
  if (track.nextDeltaBytes == 0) {
    ++brokenTracks_;
    return;
  }
  queue_.emplace_back(track.time + track.nextDelta, index);
  std::push_heap(queue_.begin(), queue_.end(), LaterInMerge);
}

TMidiParserResult TMidiParser::NextEvent(TMidiEvent& event, uint32_t limit) {
  if (flags_ & 1) return mpEndOfData;
  if (brokenTracks_ != 0) return mpBadFormat;
  if (queue_.empty()) {
    flags_ |= 1;
    return mpEndOfData;
  }
  const uint32_t index = queue_.front().second;
  const TMidiTrackCursor& next = tracks_[index];
  if (uint32_t(next.tick + next.nextDelta) >= limit) return mpTimeLimit;
  std::pop_heap(queue_.begin(), queue_.end(), LaterInMerge);
  queue_.pop_back();

  const TMidiParserResult result = ReadEvent(index, event);
  if (result != mpOk) {
    // A broken track ends the read: every later call fails the same way.
    ++brokenTracks_;
    return result;
  }
  if (!(tracks_[index].flags & 1)) PeekDelta(index);
  return mpOk;
}

TMidiParserResult TMidiParser::ReadEvent(uint32_t index, TMidiEvent& event) {
  TMidiTrackCursor& track = tracks_[index];
  track.readPos += track.nextDeltaBytes;
  track.bytesLeft -= track.nextDeltaBytes;
  if (track.bytesLeft < 3) return mpBadFormat;
  track.time += track.nextDelta;
  track.tick += track.nextDelta;
  currentTime_ = track.time;
  currentTick_ = track.tick;

  // At least three bytes are left, enough for any channel message.
  const uint8_t* p = image_.data() + track.readPos;
  uint32_t used = 0;
  event = TMidiEvent{};
  event.track = static_cast<int32_t>(index);
  if (p[0] < 0x80) {
    if (track.runningStatus == 0) return mpBadFormat;
    event.status = track.runningStatus;
    event.data1 = p[0];
    used = 1;
    if (ChannelDataBytes(event.status) == 2) event.data2 = p[used++];
  } else if (p[0] < 0xF0) {
    track.runningStatus = p[0];
    event.status = p[0];
    event.data1 = p[1];
    used = 2;
    if (ChannelDataBytes(event.status) == 2) event.data2 = p[used++];
  } else if (p[0] == 0xF0 || p[0] == 0xF7 || p[0] == 0xFF) {
    // The running status stays: files go on with data bytes after a meta or system-exclusive event, and
    // other readers take them under the last channel status.
    event.status = p[0];
    // A meta event has its type byte between the status and the length; system exclusive has none.
    const uint32_t head = p[0] == 0xFF ? 2 : 1;
    if (head == 2) event.data1 = p[1];
    uint32_t length = 0;
    const uint32_t lengthBytes = ReadVarLen(p + head, track.bytesLeft - head, length);
    if (lengthBytes == 0) return mpBadFormat;
    if (uint64_t(head) + lengthBytes + length > track.bytesLeft) return mpBadFormat;
    event.length = length;
    event.data = p + head + lengthBytes;
    used = head + lengthBytes + length;
    if (event.status == 0xFF && event.data1 == 0x2F) track.flags |= 1;
  } else {
    return mpBadFormat;
  }
  track.readPos += used;
  track.bytesLeft -= used;
  return mpOk;
}

TMidiParserResult TMidiParser::NextTimedEvent(TMidiEvent& event, uint32_t limit) {
  const TMidiParserResult result = NextEvent(event, limit);
  if (result != mpOk) return result;
  if (smpte_) {
    currentMs_ = static_cast<uint32_t>(uint64_t(currentTick_) * 1000 / ticksPerSecond_);
    return mpOk;
  }
  const uint64_t exact = tempoChangeExact_ + uint64_t(currentTick_ - tempoChangeTick_) * currentTempo_;
  currentExact_ = exact;
  currentMs_ = static_cast<uint32_t>(exact / msDivisor_);
  // A tempo change takes effect after its own event; a tempo of 0 is none (as the map reads it).
  const uint32_t tempo = event.IsMeta(0x51) && event.length == 3 ? platform::ByteReader(event.data, 3).Be24At(0) : 0;
  if (tempo != 0) {
    tempoChangeExact_ = exact;
    tempoChangeTick_ = currentTick_;
    currentTempo_ = tempo;
  }
  return mpOk;
}

}  // namespace MIDIParser

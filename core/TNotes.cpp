#include "core/TNotes.h"

#include <algorithm>
#include <functional>
#include <limits>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

#include "core/TBaseStream.h"

namespace {

constexpr int32_t kTimeMax = std::numeric_limits<int32_t>::max();
constexpr uint32_t kRate = 22050;
constexpr int kFirstNote = 24;
// start, end, key, volume, program, track, channel, user, flags
constexpr uint64_t kStoredNoteBytes = 4 + 4 + 1 + 4 + 1 + 1 + 1 + 4 + 4;

// The stored flag bits: 1, 2, 4 and 8 for bits 28, 27, 31 and 30.
constexpr struct {
  uint32_t stored, flag;
} kStoredFlags[] = {{1, nfExcluded}, {2, nfProvisional}, {4, nfAudible}, {8, nfReserved}};

int32_t Clamp32(int64_t v) {
  if (v > kTimeMax) return kTimeMax;
  if (v < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(v);
}

}  // namespace

// ---- TNote -----------------------------------------------------------------------------------------------

void TNote::Init(TNotes* newOwner, int32_t startTime, int32_t endTime, uint8_t newKey, int32_t newVolume,
                 int8_t newProgram, uint8_t newTrack, uint8_t newChannel) {
  owner = newOwner;
  key = newKey;
  volume = newVolume;
  program = newProgram;
  track = newTrack;
  channel = newChannel;
  start.note = end.note = this;
  start.time = startTime;
  end.time = endTime;
}

bool TNote::Equals(const TNote& o) const {
  return start.time == o.start.time && end.time == o.end.time && key == o.key && volume == o.volume &&
         program == o.program && track == o.track && channel == o.channel && flags.load() == o.flags.load();
}

void TNote::Move(int32_t newStart) {
  if (newStart == start.time) return;
  // The end must stay representable: a move that would push it past the last time stops there.
  const int64_t length = static_cast<int64_t>(end.time) - start.time;
  if (static_cast<int64_t>(newStart) + length > kTimeMax) newStart = static_cast<int32_t>(kTimeMax - length);
  if (newStart == start.time) return;
  const int32_t newEnd = static_cast<int32_t>(newStart + length);
  if (newStart > start.time) {
    owner->MoveNoteEndLater(this, newEnd);
    owner->MoveNoteStartLater(this, newStart);
  } else {
    owner->MoveNoteStartEarlier(this, newStart);
    owner->MoveNoteEndEarlier(this, newEnd);
  }
}

void TNote::SetStart(int32_t t) {
  if (t >= end.time) t = end.time - 1;
  if (t == start.time) return;
  if (t > start.time)
    owner->MoveNoteStartLater(this, t);
  else
    owner->MoveNoteStartEarlier(this, t);
}

void TNote::SetEnd(int32_t t) {
  if (t <= start.time) t = start.time + 1;  // start < end, so start + 1 is representable
  if (t == end.time) return;
  if (t > end.time)
    owner->MoveNoteEndLater(this, t);
  else
    owner->MoveNoteEndEarlier(this, t);
}

void TNote::SetLength(int32_t length) { SetEnd(Clamp32(static_cast<int64_t>(start.time) + length)); }

void TNote::MoveTo(TNotes& target) {
  const uint8_t k = key;
  const int32_t s = start.time, e = end.time, v = volume;
  const int8_t p = program;
  const uint8_t t = track, c = channel;
  owner->RemoveNote(this);
  target.InsertNote(this, s, e, k, v, p, t, c);
}

void TNote::Assign(const TNote& source) {
  // Read everything first: the source may be this note, or a note whose document this one shares.
  const int32_t s = source.start.time, e = source.end.time, v = source.volume;
  const uint8_t k = source.key, t = source.track, c = source.channel;
  const int8_t p = source.program;
  const uint32_t f = source.flags.load();
  TNoteBendPtr b = source.bend;
  // The start moves first when it stays below the present end, the end first otherwise: a move that keeps
  // the length would stop at the last time and leave the start short of the source's.
  if (s < end.time) {
    SetStart(s);
    SetEnd(e);
  } else {
    SetEnd(e);
    SetStart(s);
  }
  owner->SetNoteKey(this, k);
  volume = v;
  program = p;
  track = t;
  channel = c;
  flags.store(f);
  bend = std::move(b);
}

// ---- TNotes ----------------------------------------------------------------------------------------------

TNotes::TNotes() { Init(); }

TNotes::TNotes(const TNotes& source) : TNoteMap(), TSerial() {
  Init();
  *this = source;
}

TNotes& TNotes::operator=(const TNotes& source) {
  if (&source == this) return *this;
  Clear();
  CopyNotes(source);
  copyright = source.copyright;
  tempo = source.tempo;
  meterNumerator = source.meterNumerator;
  meterDenominator = source.meterDenominator;
  keySignature = source.keySignature;
  minor = source.minor;
  trackNames = source.trackNames;
  timeSignatureAsRead = source.timeSignatureAsRead;
  keySignatureAsRead = source.keySignatureAsRead;
  keyChanges = source.keyChanges;
  tempoMap = source.tempoMap;
  tempoMapDivision = source.tempoMapDivision;
  noSteadyBeat = source.noSteadyBeat;
  fromMidiFile = source.fromMidiFile;
  return *this;
}

TNotes::~TNotes() { Clear(); }

void TNotes::Init() {
  slot = 0;
  for (TNoteMap& map : keyMaps) map.slot = 1;
}

namespace {

// A note has at least one sample; at the very last time it begins one sample earlier.
void MakeSpan(int32_t& start, int32_t& end) {
  if (end > start) return;
  if (start == kTimeMax) start = kTimeMax - 1;
  end = start + 1;
}

}  // namespace

TNote* TNotes::NewNote(int32_t start, int32_t end, uint8_t key, int32_t volume, int8_t program, uint8_t track,
                       uint8_t channel) {
  MakeSpan(start, end);
  auto note = std::make_unique<TNote>();
  InsertNote(note.get(), start, end, key, volume, program, track, channel);
  return note.release();
}

std::vector<TNote*> TNotes::NewNotes(const std::vector<TNewNote>& entries) {
  std::vector<std::unique_ptr<TNote>> made;
  made.reserve(entries.size());
  for (size_t i = 0; i < entries.size(); ++i) made.push_back(std::make_unique<TNote>());
  // The document orders notes that start together, and events of one time, by the notes' addresses, which
  // the heap hands out in no order of its own: the entries take the objects in rising address order, so
  // that the order of the entries decides (a file's notes as read, a record's in its note order).
  std::sort(made.begin(), made.end(), [](const std::unique_ptr<TNote>& a, const std::unique_ptr<TNote>& b) {
    return std::less<TNote*>()(a.get(), b.get());
  });
  std::vector<TNote*> all;
  all.reserve(entries.size());
  std::vector<TNote*> byKey[256];
  for (size_t i = 0; i < entries.size(); ++i) {
    TNewNote e = entries[i];
    MakeSpan(e.start, e.end);
    TNote* note = made[i].get();
    note->Init(this, e.start, e.end, e.key, e.volume, e.program, e.track, e.channel);
    all.push_back(note);
    byKey[e.key].push_back(note);
  }
  if (all.empty()) return all;
  // Every index is prepared before any changes, so a failure leaves the document untouched.
  std::vector<std::pair<TNoteMap*, TPreparedInsert>> prepared;
  prepared.emplace_back(this, PrepareInsert(all));
  for (int k = 0; k < 256; ++k)
    if (!byKey[k].empty()) prepared.emplace_back(&keyMaps[k], keyMaps[k].PrepareInsert(std::move(byKey[k])));
  for (auto& [map, insertion] : prepared) map->CommitInsert(insertion);
  for (auto& note : made) note.release();
  return all;
}

void TNotes::InsertNote(TNote* note, int32_t start, int32_t end, uint8_t key, int32_t volume, int8_t program,
                        uint8_t track, uint8_t channel) {
  note->Init(this, start, end, key, volume, program, track, channel);
  keyMaps[key].Insert(note);
  try {
    TNoteMap::Insert(note);
  } catch (...) {
    keyMaps[key].Remove(note);
    throw;
  }
}

void TNotes::InsertNotes(const std::vector<TNote*>& list) {
  if (list.empty()) return;
  std::vector<TNote*> byKey[256];
  for (TNote* note : list) byKey[note->key].push_back(note);
  std::vector<std::pair<TNoteMap*, TPreparedInsert>> prepared;
  prepared.emplace_back(this, PrepareInsert(list));
  for (int k = 0; k < 256; ++k)
    if (!byKey[k].empty()) prepared.emplace_back(&keyMaps[k], keyMaps[k].PrepareInsert(std::move(byKey[k])));
  for (auto& [map, insertion] : prepared) map->CommitInsert(insertion);
  for (TNote* note : list) note->owner = this;
}

void TNotes::RemoveNote(TNote* note) {
  keyMaps[note->key].Remove(note);
  TNoteMap::Remove(note);
}

void TNotes::RemoveNotes(std::vector<TNote*> list) {
  std::sort(list.begin(), list.end(), std::less<TNote*>());
  bool keys[256] = {};
  for (const TNote* note : list) keys[note->key] = true;
  for (int k = 0; k < 256; ++k)
    if (keys[k]) keyMaps[k].RemoveMany(list);
  RemoveMany(list);
}

void TNotes::SetNoteKey(TNote* note, uint8_t key) {
  if (note->key == key) return;
  keyMaps[note->key].Remove(note);
  note->key = key;
  keyMaps[key].Insert(note);
}

// Each two-index move runs on the key map, puts the event's old time back, and runs on the main map: each
// map finds the event by its old time.
void TNotes::MoveInBothMaps(TNote* note, TNoteEvent& event, int32_t t,
                            void (TNoteMap::*move)(TNoteEvent*, int32_t)) {
  const int32_t old = event.time;
  (keyMaps[note->key].*move)(&event, t);
  event.time = old;
  (this->*move)(&event, t);
}

void TNotes::MoveNoteStartEarlier(TNote* note, int32_t t) {
  MoveInBothMaps(note, note->start, t, &TNoteMap::MoveStartEarlier);
}
void TNotes::MoveNoteStartLater(TNote* note, int32_t t) {
  MoveInBothMaps(note, note->start, t, &TNoteMap::MoveStartLater);
}
void TNotes::MoveNoteEndEarlier(TNote* note, int32_t t) {
  MoveInBothMaps(note, note->end, t, &TNoteMap::MoveEndEarlier);
}
void TNotes::MoveNoteEndLater(TNote* note, int32_t t) { MoveInBothMaps(note, note->end, t, &TNoteMap::MoveEndLater); }

TNote* TNotes::CopyNote(const TNote& o) {
  TNote* note = NewNote(o.start.time, o.end.time, o.key, o.volume, o.program, o.track, o.channel);
  note->user = o.user;
  note->flags.store(o.flags.load());
  note->bend = o.bend;
  return note;
}

int TNotes::CopyNotes(const TNotes& source) {
  // A snapshot of the source's list: copying from a document into itself must not see its own copies.
  const std::vector<TNote*> list(source.notes.begin(), source.notes.end());
  std::vector<TNewNote> entries;
  entries.reserve(list.size());
  for (const TNote* o : list)
    entries.push_back({o->start.time, o->end.time, o->key, o->volume, o->program, o->track, o->channel});
  const std::vector<TNote*> made = NewNotes(entries);
  for (size_t i = 0; i < made.size(); ++i) {
    made[i]->user = list[i]->user;
    made[i]->flags.store(list[i]->flags.load());
    made[i]->bend = list[i]->bend;
  }
  return static_cast<int>(list.size());
}

void TNotes::Clear() {
  for (TNote* note : notes) delete note;
  for (TNoteMap& map : keyMaps) map.Clear();
  TNoteMap::Clear();
}

void TNotes::GetNotesInKeyRange(std::vector<TNote*>& out, uint8_t a, uint8_t b, int32_t t1, int32_t t2) const {
  const int from = std::min(a, b), to = std::max(a, b);
  for (int k = from; k <= to; ++k) keyMaps[k].GetNotesInRange(out, t1, t2);
}

void TNotes::Save(TBaseStream& s) {
  WriteSerialId(s, "TNotes");
  WriteSerialVersion(s, 0);
  s.WriteUInt32(kRate);
  s.WriteUInt32(static_cast<uint32_t>(notes.size()));
  for (const TNote* note : notes) {
    uint32_t stored = 0;
    const uint32_t f = note->flags.load();
    for (const auto& bit : kStoredFlags)
      if (f & bit.flag) stored |= bit.stored;
    s.WriteUInt32(static_cast<uint32_t>(note->start.time)).WriteUInt32(static_cast<uint32_t>(note->end.time));
    s.WriteChar(static_cast<char>(note->key + kFirstNote));
    s.WriteInt32(note->volume).WriteChar(note->program);
    s.WriteChar(static_cast<char>(note->track)).WriteChar(static_cast<char>(note->channel));
    s.WriteUInt32(note->user).WriteUInt32(stored);
  }
  s.WriteUInt32(static_cast<uint32_t>(trackNames.size()));
  for (const std::string& name : trackNames) s.WriteString(name);
  s.WriteString(copyright).WriteDouble(tempo);
  s.WriteChar(static_cast<char>(meterNumerator)).WriteChar(static_cast<char>(meterDenominator));
  s.WriteChar(keySignature).WriteChar(static_cast<char>(minor));
}

void TNotes::Load(TBaseStream& s) {
  CheckSerialId(s, "TNotes");
  CheckSerialVersion(s, 0);
  uint32_t rate, count;
  s.ReadUInt32(rate).ReadUInt32(count);
  if (rate == 0 || static_cast<int32_t>(count) < 0) throw std::runtime_error(kBadDataFormatText);
  // A count that the data cannot hold fails before the old notes go.
  s.CheckAvailable(count, kStoredNoteBytes);
  Clear();
  // The notes join the document together, so that a file in any order loads as fast as one in start order.
  std::vector<TNewNote> entries;
  std::vector<uint32_t> storedFlags;  // the user word is read and dropped: a loaded note has 0
  entries.reserve(count);
  storedFlags.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t start, end, user, stored;
    char key, program, track, channel;
    int32_t volume;
    s.ReadUInt32(start).ReadUInt32(end).ReadChar(key).ReadInt32(volume).ReadChar(program);
    s.ReadChar(track).ReadChar(channel).ReadUInt32(user).ReadUInt32(stored);
    const auto rescale = [rate](uint32_t t) {
      return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(t) * kRate / rate));
    };
    entries.push_back({rescale(start), rescale(end), static_cast<uint8_t>(key - kFirstNote), volume,
                       static_cast<int8_t>(program), static_cast<uint8_t>(track), static_cast<uint8_t>(channel)});
    storedFlags.push_back(stored);
  }
  const std::vector<TNote*> made = NewNotes(entries);
  for (size_t i = 0; i < made.size(); ++i) {
    uint32_t f = made[i]->flags.load();
    for (const auto& bit : kStoredFlags) f = (storedFlags[i] & bit.stored) ? (f | bit.flag) : (f & ~bit.flag);
    made[i]->flags.store(f);
  }
  uint32_t names;
  s.ReadUInt32(names);
  s.CheckAvailable(names, 4);
  trackNames.resize(names);
  for (std::string& name : trackNames) s.ReadString(name);
  char numerator, denominator, keySig, isMinor;
  s.ReadString(copyright).ReadDouble(tempo);
  s.ReadChar(numerator).ReadChar(denominator).ReadChar(keySig).ReadChar(isMinor);
  meterNumerator = static_cast<uint8_t>(numerator);
  meterDenominator = static_cast<uint8_t>(denominator);
  keySignature = static_cast<int8_t>(keySig);
  minor = isMinor != 0 ? 1 : 0;
  // The stored record keeps no MIDI file's events.
  timeSignatureAsRead = {};
  keySignatureAsRead = {};
  keyChanges.clear();
  tempoMap.reset();
  tempoMapDivision = 0;
  noSteadyBeat = false;
  fromMidiFile = false;
}

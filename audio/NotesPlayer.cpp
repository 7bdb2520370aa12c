/*
 * Plays a note document through a slot of the MIDI-out table, timed by one-shot multimedia timer
 * events. The holder's operations run under the recursive lock; they change the state, take the
 * timer period, hold or release the slot and arm the timer. Each timer event goes from TimerProc
 * to OnTimer to Dispatch, which sends the due events and bend points and returns the delay to the
 * next one; a delay of 0 means the end, and OnEnd then releases everything and posts the notice.
 * Positions are kept both in units and in ms, converted through clock_, the units per second after
 * the tempo.
 */
#include "audio/NotesPlayer.h"

#include <algorithm>
#include <limits>

#include "audio/MidiOutTable.h"
#include "core/MidiVelocity.h"
#include "platform/base/Window.h"
#include "platform/mm/Timer.h"

namespace {

using namespace platform;

// Marks that no slot is held; GetSlot reports this value.
constexpr uint32_t kNoSlot = 0xFFFFFFFFu;
// A value outside the 7-bit MIDI program range, so a note with a program on a channel not yet
// given one sends its program change.
constexpr uint8_t kNoProgram = 255;
constexpr uint32_t kU32Max = std::numeric_limits<uint32_t>::max();

// Clamps instead of wrapping: 5,000,000 units at clock 1 give 5,000,000,000 ms, which comes out as
// 4294967295.
uint32_t Saturate(uint64_t v) { return v > kU32Max ? kU32Max : static_cast<uint32_t>(v); }

// The time of an event in units; events before time 0 are due at once.
uint32_t EventUnits(const TNoteEvent* e) { return e->time < 0 ? 0u : static_cast<uint32_t>(e->time); }

// Packs a short message: channel index 2, key 60 and velocity 100 give 0x92 | 0x3C00 | 0x640000 =
// 0x643C92.
uint32_t ShortMessage(uint32_t status, uint32_t data1, uint32_t data2) {
  return status | (data1 << 8) | (data2 << 16);
}

}  // namespace

// tempo_ is not reset by Clear, so the percent set before a Load stays in force after it.
TNotesPlayer::TNotesPlayer() {
  std::fill(std::begin(programCache_), std::end(programCache_), kNoProgram);
  ClearBends();
  Clear();
}

TNotesPlayer::~TNotesPlayer() {
  {
    TAutoMutex m(*this);
    Unload();
  }
  // A timer event that fired just before it was killed may still be waiting for the lock; it finds no
  // armed timer and leaves. Wait for it outside the lock, so that it never runs on a destroyed player.
  WaitForTimerCallbacks();
}

// ---- the holder's operations ------------------------------------------------------------------------------

bool TNotesPlayer::Load(const TPtr<TNotes>& notes, uint32_t baseRate) {
  TAutoMutex m(*this);
  if (state_ != npEmpty) {
    SetError(kBadStateText);
    return false;
  }
  notes_ = notes;
  baseRate_ = std::max<uint32_t>(baseRate, 1);
  // Units per second after the tempo, at least 1: base 480 at 150% gives 720; base 1 at 50% gives
  // 0, which is raised to 1.
  clock_ = std::max<uint32_t>(Saturate(uint64_t{baseRate_} * tempo_ / 100), 1);
  rangeStartUnits_ = 0;
  rangeStartMs_ = 0;
  rangeEndUnits_ = GetLength();
  rangeEndMs_ = UnitsToMs(rangeEndUnits_);
  positionUnits_ = 0;
  positionMs_ = 0;
  state_ = npStopped;
  ClearError();
  return true;
}

// Stop comes first so that the timer and the slot are released before the notes go away.
void TNotesPlayer::Unload() {
  TAutoMutex m(*this);
  Stop();
  if (state_ != npEmpty) {
    notes_.Reset();
    Clear();
  }
}

// BeginTimerPeriod takes no second period while one is held (a paused player resuming), so each
// run from cue or play to stop holds one period, which EndTimerPeriod gives back.
bool TNotesPlayer::StartFrom(TState first, TState second) {
  if (state_ != first && state_ != second) {
    SetError(kBadStateText);
    return false;
  }
  ClearError();
  if (!BeginTimerPeriod()) {
    SetError(kNoTimerText);
    return false;
  }
  return true;
}

// A paused player already holds its slot. When the open fails, the timer and period that StartFrom
// took are given back, and errorCode_ keeps the system's result.
bool TNotesPlayer::HoldDevice() {
  if (slotHeld_ || OpenDevice()) return true;
  KillTimer();
  EndTimerPeriod();
  return false;
}

bool TNotesPlayer::Play() {
  TAutoMutex m(*this);
  if (!StartFrom(npStopped, npPaused) || !HoldDevice()) return false;

  // Outside the range, or where nothing is left to play, playback starts at the range start.
  const uint32_t end = std::min(rangeEndUnits_, GetLength());
  const uint32_t startMs = UnitsToMs(rangeStartUnits_);
  // Both scales are checked. Example: range 100..500 units with the position at 500 gives end 500;
  // the position is not below the end, so playback restarts at 100.
  if (positionUnits_ < rangeStartUnits_ || positionMs_ < startMs || positionUnits_ >= end ||
      positionMs_ >= UnitsToMs(end)) {
    positionUnits_ = rangeStartUnits_;
    positionMs_ = startMs;
  }

  // StartAt sends whatever is due at once; a delay of 0 means nothing in the range remains, so
  // playback ends (with the notice) and Play still succeeds.
  const uint32_t delay = StartAt(positionUnits_, positionMs_);
  if (delay == 0) {
    OnEnd();
    return true;
  }
  state_ = npPlaying;
  // OnEnd leaves the error set here in place, since it never clears it.
  if (!SetTimer(delay)) {
    SetError(kNoTimerEventText);
    OnEnd();
    return false;
  }
  return true;
}

bool TNotesPlayer::Pause() {
  TAutoMutex m(*this);
  // From stopped this cues: the slot is held but no timer is armed. The timer period stays held
  // while paused until Stop gives it back.
  if (!StartFrom(npStopped, npPlaying)) return false;
  if (state_ == npPlaying) {
    // Resume continues from where the pause came, not from the last batch of events.
    UpdatePosition();
    KillTimer();
    ResetDevice();
  } else if (!HoldDevice()) {
    return false;
  }
  state_ = npPaused;
  return true;
}

void TNotesPlayer::Stop() {
  TAutoMutex m(*this);
  ClearError();
  // Empty or already stopped: only the error is cleared.
  if (state_ != npPaused && state_ != npPlaying) return;
  // The position is brought up to date before the timer is killed, so it reflects the moment of
  // the stop.
  if (state_ == npPlaying) UpdatePosition();
  KillTimer();
  if (slotHeld_) {
    ResetDevice();
    CloseDevice();
  }
  EndTimerPeriod();
  state_ = npStopped;
}

// While not playing the position is stored unchecked; Play moves it back into the range. While
// playing, the reset silences the sounding notes and clears their marks before the walk restarts.
void TNotesPlayer::Seek(uint32_t units, uint32_t ms) {
  TAutoMutex m(*this);
  if (state_ != npPlaying) {
    positionUnits_ = units;
    positionMs_ = ms;
    return;
  }
  ResetDevice();
  KillTimer();
  const uint32_t delay = StartAt(units, ms);
  // A failed timer ends playback just as running out of events does, notice included.
  if (delay == 0 || !SetTimer(delay)) OnEnd();
}

void TNotesPlayer::SetLoopStart(uint32_t units, uint32_t ms) {
  TAutoMutex m(*this);
  rangeStartUnits_ = units;
  rangeStartMs_ = ms;
  if (state_ != npPlaying) return;
  UpdatePosition();
  // The ms of the new start are recomputed from its units at the current clock rather than taken
  // from the argument.
  if (positionMs_ < rangeStartMs_) Seek(rangeStartUnits_, UnitsToMs(rangeStartUnits_));
}

void TNotesPlayer::SetLoopEnd(uint32_t units, uint32_t ms) {
  TAutoMutex m(*this);
  rangeEndUnits_ = units;
  rangeEndMs_ = ms;
  // A running playback stops at its next timer event after the new end.
  if (state_ == npPlaying) UpdatePosition();
}

// The position in units is kept. Example: 960 units at base 480 is 2000 ms at 100%; at 200% the
// clock is 960, so it becomes 1000 ms.
void TNotesPlayer::SetTempo(uint32_t percent) {
  TAutoMutex m(*this);
  UpdatePosition();
  const uint32_t units = positionUnits_;
  tempo_ = std::max<uint32_t>(percent, 1);
  clock_ = std::max<uint32_t>(Saturate(uint64_t{baseRate_} * tempo_ / 100), 1);
  rangeStartMs_ = UnitsToMs(rangeStartUnits_);
  rangeEndMs_ = UnitsToMs(rangeEndUnits_);
  Seek(units, UnitsToMs(units));
}

bool TNotesPlayer::SetDevice(uint32_t index) {
  TAutoMutex m(*this);
  ClearError();
  if (index >= GetMidiOutDeviceCount()) return false;
  // The count is read afresh, so an index is checked against the devices present now.
  if (index == device_) return true;
  const TState was = state_;
  if (was == npPlaying || was == npPaused) Stop();
  device_ = index;
  // Play or Pause opens the new device; their failures stay as the error while the result is true.
  if (was == npPlaying) {
    Play();
  } else if (was == npPaused) {
    Pause();
  }
  return true;
}

bool TNotesPlayer::SetDeviceByName(const std::string& name) { return SetDevice(FindMidiOutDevice(name)); }

void TNotesPlayer::UpdatePosition() {
  TAutoMutex m(*this);
  if (state_ != npPlaying) return;
  // The sum wraps back: timeOffset_ was set to the start ms minus the timer's time, modulo 2^32,
  // so this gives the start ms plus the elapsed ms even across the timer's wrap.
  positionMs_ = NowMs() + timeOffset_;
  positionUnits_ = MsToUnits(positionMs_);
}

uint32_t TNotesPlayer::GetLength() const {
  if (!notes_) return 0;
  const int32_t last = notes_->GetLastTime();
  // A negative last time counts as length 0.
  return last < 0 ? 0u : static_cast<uint32_t>(last);
}

uint32_t TNotesPlayer::GetErrorCode() const {
  TAutoMutex m(*this);
  return MidiOutReportedError(errorCode_);
}

std::string TNotesPlayer::GetErrorText() const {
  TAutoMutex m(*this);
  if (errorText_) return errorText_;
  if (errorCode_ != 0) return MidiOutErrorText(errorCode_);
  return std::string();
}

void TNotesPlayer::SetOwner(WindowHandle window, uint32_t message) {
  TAutoMutex m(*this);
  owner_ = window;
  noticeMessage_ = message;
}

// A copy taken under the lock; the lock is recursive, so code that already holds it may call the
// getters.
template <typename T>
T TNotesPlayer::ReadLocked(const T& field) const {
  TAutoMutex m(*this);
  return field;
}

TNotesPlayer::TState TNotesPlayer::GetState() const { return ReadLocked(state_); }
uint32_t TNotesPlayer::GetPositionUnits() const { return ReadLocked(positionUnits_); }
uint32_t TNotesPlayer::GetPositionMs() const { return ReadLocked(positionMs_); }
uint32_t TNotesPlayer::GetBaseRate() const { return ReadLocked(baseRate_); }
uint32_t TNotesPlayer::GetClock() const { return ReadLocked(clock_); }
uint32_t TNotesPlayer::GetRangeStartUnits() const { return ReadLocked(rangeStartUnits_); }
uint32_t TNotesPlayer::GetRangeEndUnits() const { return ReadLocked(rangeEndUnits_); }
uint32_t TNotesPlayer::GetTempo() const { return ReadLocked(tempo_); }
uint32_t TNotesPlayer::GetDevice() const { return ReadLocked(device_); }
uint32_t TNotesPlayer::GetSlot() const {
  TAutoMutex m(*this);
  return slotHeld_ ? slot_ : kNoSlot;
}

// ---- timer -------------------------------------------------------------------------------------------------

bool TNotesPlayer::BeginTimerPeriod() {
  // Resolution: periodMin raised to at least 1 and capped at periodMax. longestDelay_ is set to
  // periodMax, which SetTimer uses to cap each delay.
  if (timerPeriod_ != 0 || armedTimer_ != 0) return true;
  TimeCaps caps;
  if (TimeGetDevCaps(caps) != TIMERR_NOERROR) return false;
  const uint32_t period = std::min(std::max<uint32_t>(caps.periodMin, 1), caps.periodMax);
  if (TimeBeginPeriod(period) != TIMERR_NOERROR) return false;
  timerPeriod_ = period;
  longestDelay_ = std::max<uint32_t>(caps.periodMax, 1);
  return true;
}

void TNotesPlayer::EndTimerPeriod() {
  // A no-op without a period, so Stop and OnEnd never end one twice.
  if (timerPeriod_ == 0) return;
  TimeEndPeriod(timerPeriod_);
  timerPeriod_ = 0;
}

bool TNotesPlayer::SetTimer(uint32_t delayMs) {
  // The timer refuses delays beyond its longest period; a longer silence is waited for in steps, each
  // timer event finding nothing due yet and arming the next.
  const uint32_t delay = std::min(delayMs, longestDelay_);
  // The player's address rides as the user value and TimerProc turns it back into the player; an
  // id of 0 means the event could not be set.
  armedTimer_ = TimeSetEvent(delay, timerPeriod_, &TNotesPlayer::TimerProc, reinterpret_cast<uintptr_t>(this),
                             TIME_ONESHOT);
  return armedTimer_ != 0;
}

void TNotesPlayer::KillTimer() {
  if (armedTimer_ == 0) return;
  TimeKillEvent(armedTimer_);
  // Zeroing the id makes a late firing of this event fail OnTimer's id check.
  armedTimer_ = 0;
}

void TNotesPlayer::TimerProc(uint32_t timerId, uintptr_t user) {
  if (user != 0) reinterpret_cast<TNotesPlayer*>(user)->OnTimer(timerId);
}

void TNotesPlayer::OnTimer(uint32_t timerId) {
  TAutoMutex m(*this);
  // An event killed or replaced after it fired finds another id armed (or none) and does nothing.
  if (timerId == 0 || timerId != armedTimer_) return;
  // The one-shot event has fired; SetTimer records its successor.
  armedTimer_ = 0;
  if (state_ != npPlaying) return;
  const uint32_t delay = Dispatch();
  if (delay == 0 || !SetTimer(delay)) OnEnd();
}

// ---- the event walk ---------------------------------------------------------------------------------------

uint32_t TNotesPlayer::StartAt(uint32_t units, uint32_t ms) {
  const uint32_t length = GetLength();
  // Clamps the start to the document's length in both units and ms.
  units = std::min(units, length);
  ms = std::min(ms, UnitsToMs(length));

  // The first event at or after the position.
  cursor_ = 0;
  if (notes_) {
    const TIndexedArray<TNoteEvent>& events = notes_->events;
    // Events are ordered by time, so this finds the first event at or after the position.
    const auto first = std::lower_bound(events.begin(), events.end(), static_cast<int32_t>(units),
                                        [](const TNoteEvent* e, int32_t t) { return e->time < t; });
    cursor_ = static_cast<int32_t>(first - events.begin());
  }
  // After a jump no channel is assumed to have its program yet, so each one is sent again.
  std::fill(std::begin(programCache_), std::end(programCache_), kNoProgram);
  ClearBends();
  bends_ = HoldsBends();
  positionUnits_ = units;
  positionMs_ = ms;
  timeOffset_ = ms - NowMs();
  // NextEvent takes the first event and moves cursor_ one past it.
  NextEvent();
  return Dispatch();
}

// Returns the ms until the next timer event, or 0 when playback has ended.
uint32_t TNotesPlayer::Dispatch() {
  auto endOfPlay = [this] {
    // Where playback ended; the next Play starts again at the range start.
    positionUnits_ = std::min(rangeEndUnits_, GetLength());
    positionMs_ = UnitsToMs(positionUnits_);
    return 0u;
  };
  if (!nextEvent_ || EventUnits(nextEvent_) > rangeEndUnits_) return endOfPlay();
  for (;;) {
    const uint32_t now = NowMs() + timeOffset_;
    // Bend points due go first; the next one may come before the next event.
    const int64_t bendUnits = NextBendUnits();
    if (bendUnits >= 0 && UnitsToMs(static_cast<uint64_t>(bendUnits)) <= now) {
      SendBendsUpTo(std::max<int64_t>(MsToUnits(now), bendUnits));
      continue;
    }
    const uint32_t eventUnits = EventUnits(nextEvent_);
    const uint32_t eventMs = UnitsToMs(eventUnits);
    // An event beyond the range end is never sent, however late the timer came.
    const bool inRange = eventUnits <= rangeEndUnits_;
    if (inRange && now >= eventMs) {
      SendEventsUpTo(nextEvent_->time);
      if (!nextEvent_) return endOfPlay();
      continue;
    }
    positionMs_ = now;
    positionUnits_ = MsToUnits(now);
    // The next event lies beyond the end, so wait until the range end and end there. Example: end
    // 3000 ms, now 2500, event at 3200 ms gives 500; the next call at 3000 ends.
    if (!inRange || eventMs > rangeEndMs_) {
      if (now < rangeEndMs_) return rangeEndMs_ - now;
      return endOfPlay();
    }
    // The unit end and the ms end can disagree; an event still in range in units ends playback
    // once the ms end is passed.
    if (now > rangeEndMs_) return endOfPlay();
    // Sleeps until whichever comes first, the next event or the next bend point.
    if (bendUnits >= 0) return std::min(eventMs, UnitsToMs(static_cast<uint64_t>(bendUnits))) - now;
    return eventMs - now;
  }
}

void TNotesPlayer::SendEventsUpTo(int32_t time) {
  // Sends every event at or before the given time, that is, each one sharing the pending event's
  // time.
  while (nextEvent_ && nextEvent_->time <= time) {
    TNote* note = nextEvent_->note;
    if (note->IsPlayable()) {
      // Document keys sit 24 below MIDI keys (key 36 is MIDI 60). A note outside channels 1..16 or
      // above MIDI key 127 still gets its nfPlaying mark but sends nothing.
      const bool sendable = note->channel >= 1 && note->channel <= 16 && note->key + 24 <= 127;
      const uint32_t midiKey = note->key + 24u;
      if (nextEvent_->kind == TNoteEvent::kStart) {
        note->flags.fetch_or(nfPlaying, std::memory_order_relaxed);
        if (sendable) {
          const uint32_t channel = bends_ ? StartOnChannel(*note) - 1u : note->channel - 1u;
          if (note->program >= 0 && programCache_[channel] != note->program) {
            programCache_[channel] = static_cast<uint8_t>(note->program);
            SendMidiOutMessage(slot_, ShortMessage(0xC0 + channel, static_cast<uint32_t>(note->program), 0));
          }
          // Loud volumes stop at velocity 127 rather than wrapping to a soft note or a note off.
          SendMidiOutMessage(slot_, ShortMessage(0x90 + channel, midiKey, MidiVelocityOfVolume(note->volume)));
        }
      } else {
        note->flags.fetch_and(~static_cast<uint32_t>(nfPlaying), std::memory_order_relaxed);
        if (sendable) {
          const uint32_t channel = bends_ ? EndOnChannel(*note) - 1u : note->channel - 1u;
          SendMidiOutMessage(slot_, ShortMessage(0x80 + channel, midiKey, 0));
        }
      }
    }
    NextEvent();
  }
}

void TNotesPlayer::NextEvent() {
  // cursor_ always points one past nextEvent_, which is why ClearSoundingFlags uses cursor_ - 2
  // for the last event sent.
  if (notes_ && cursor_ >= 0 && static_cast<size_t>(cursor_) < notes_->events.size()) {
    nextEvent_ = notes_->events[cursor_];
    ++cursor_;
  } else {
    nextEvent_ = nullptr;
  }
}

void TNotesPlayer::ResetDevice() {
  // The marks and bends are cleared even without a slot.
  if (slotHeld_) ResetMidiOutSlot(slot_);
  ClearSoundingFlags();
  ClearBends();
}

void TNotesPlayer::ClearSoundingFlags() {
  // The notes marked as sounding are those sounding just after the last event sent, the one before the
  // pending event. (Once every event is sent nothing sounds any more.)
  if (!notes_ || !nextEvent_ || cursor_ < 2) return;
  for (TNote* note : notes_->SoundingAfter(cursor_ - 2)) {
    note->flags.fetch_and(~static_cast<uint32_t>(nfPlaying), std::memory_order_relaxed);
  }
}

void TNotesPlayer::OnEnd() {
  KillTimer();
  if (slotHeld_) {
    ResetDevice();
    CloseDevice();
  }
  EndTimerPeriod();
  state_ = npStopped;
  // The player's address goes with the notice, so the owner can tell which player ended.
  if (owner_) PostMessage(owner_, noticeMessage_, reinterpret_cast<uintptr_t>(this), 0);
}

bool TNotesPlayer::OpenDevice() {
  uint32_t slot = kNoSlot;
  const MMRESULT result = OpenMidiOutSlot(&slot, device_);
  if (result != MMSYSERR_NOERROR) {
    // On failure slotHeld_ stays false and the system's result becomes the error code.
    errorCode_ = result;
    slot_ = kNoSlot;
    return false;
  }
  slot_ = slot;
  slotHeld_ = true;
  return true;
}

void TNotesPlayer::CloseDevice() {
  CloseMidiOutSlot(slot_);
  slotHeld_ = false;
  slot_ = kNoSlot;
}

// tempo_, device_ and the owner are kept across an Unload.
void TNotesPlayer::Clear() {
  state_ = npEmpty;
  positionUnits_ = positionMs_ = 0;
  rangeStartUnits_ = rangeEndUnits_ = rangeStartMs_ = rangeEndMs_ = 0;
  baseRate_ = 1000;
  clock_ = std::max<uint32_t>(Saturate(uint64_t{baseRate_} * tempo_ / 100), 1);
  nextEvent_ = nullptr;
  cursor_ = 0;
}

void TNotesPlayer::SetError(const char* text) {
  // Code 1 means that errorText_ holds the player's own text.
  errorCode_ = 1;
  errorText_ = text;
}

void TNotesPlayer::ClearError() {
  errorCode_ = 0;
  errorText_ = nullptr;
}

// Truncating: at clock 480, 960 units give 2000 ms, while 1 unit gives 2 ms (from 2.08).
uint32_t TNotesPlayer::UnitsToMs(uint64_t units) const { return Saturate(units * 1000 / clock_); }

// At clock 480, 2000 ms give 960 units.
uint32_t TNotesPlayer::MsToUnits(uint64_t ms) const { return Saturate(ms * clock_ / 1000); }

uint32_t TNotesPlayer::NowMs() const { return TimeGetTime(); }

// ---- copies ------------------------------------------------------------------------------------------------

TPtr<TNotes> CloneNotes(const TNotes& source) {
  TPtr<TNotes> copy = TPtr<TNotes>::New();
  *copy = source;
  // The marks of the source's sounding notes are removed from the copy, since the copy is not
  // being played.
  for (TNote* note : copy->notes) note->flags.fetch_and(~static_cast<uint32_t>(nfPlaying));
  return copy;
}

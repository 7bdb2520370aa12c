// Note playback: TNotesPlayer walks the time-ordered events of a note document and sends each as a MIDI
// short message at its time, driven by one-shot events of the multimedia timer: after each batch of due
// events it works out the delay to the next one and arms the timer again. It keeps a play range, a tempo
// in percent and a position, marks the notes it has started with nfPlaying until their end, and posts an
// end notice to its owner window when playback ends by itself.
//
// Threads: the GUI thread calls every public operation; the timer thread runs OnTimer, which sends the
// messages, may reset and release the device and posts the notice. Both run under the player's recursive
// lock. The player is a device class: it does not throw; failures return false and keep an error code
// and text.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/TNotes.h"
#include "core/TPtr.h"
#include "platform/base/CriticalSection.h"
#include "platform/base/Message.h"
#include "platform/base/Translation.h"

class TNotesPlayer {
public:
  enum TState : uint8_t { npEmpty = 0, npStopped = 1, npPaused = 2, npPlaying = 3 };

  // The player's own failure texts (error code 1).
  static constexpr platform::TText kBadStateText = RZ_TEXT("audio", "Некорректное состояние секвенцера.");
  static constexpr platform::TText kNoTimerText = RZ_TEXT("audio", "Не удается запустить таймер.");
  static constexpr platform::TText kNoTimerEventText = RZ_TEXT("audio", "Не удается установить событие таймера.");

  // Holds the player's lock for its lifetime.
  class TAutoMutex {
  public:
    explicit TAutoMutex(const TNotesPlayer& player) : lock_(player.lock_) {}

  private:
    platform::CriticalSectionLock lock_;
  };

  TNotesPlayer();
  // Stops playback, gives the device back and waits until no timer callback can reach the player.
  virtual ~TNotesPlayer();
  TNotesPlayer(const TNotesPlayer&) = delete;
  TNotesPlayer& operator=(const TNotesPlayer&) = delete;

  // Only when empty: shares the notes (never copies them), at baseRate units per second (0 counts as 1);
  // the range becomes the whole document and the position 0.
  bool Load(const TPtr<TNotes>& notes, uint32_t baseRate);
  // Stops, releases the notes and empties the player.
  void Unload();
  // Starts or resumes playback; a position outside the range starts at the range start.
  bool Play();
  // Holds the device without sounding: cues a stopped player or pauses a playing one.
  bool Pause();
  // Back to stopped with the device released; the position stays.
  void Stop();
  // Moves the position; while playing, playback continues from there.
  void Seek(uint32_t units, uint32_t ms);
  void SetLoopStart(uint32_t units, uint32_t ms);
  void SetLoopEnd(uint32_t units, uint32_t ms);
  // A new clock of base rate x percent / 100 (a percent below 1 counts as 1); the position in document
  // units stays.
  void SetTempo(uint32_t percent);
  // False (without an error text) when the index is not a device choice; otherwise moves a running or
  // paused playback to the new device (its failure is kept as the error, the result stays true).
  bool SetDevice(uint32_t index);
  // SetDevice of the choice with that exact name, the mapper when none has it.
  bool SetDeviceByName(const std::string& name);

  // While playing, brings the position up to date with the timer's clock.
  void UpdatePosition();

  // The time of the last event of the notes (0 without notes).
  uint32_t GetLength() const;
  // The last error: 0, 1 for the player's own texts, or the device's result (MMSYSERR_BADDEVICEID reads as
  // MMSYSERR_NODRIVER when the mapper is the only choice).
  uint32_t GetErrorCode() const;
  // The player's own text, else the system's text for the code, else empty.
  std::string GetErrorText() const;

  // The receiver of the end notice (no window: no notice) and its message number.
  void SetOwner(platform::WindowHandle window, uint32_t message);

  // What the holder reads, each under the lock.
  TState GetState() const;
  uint32_t GetPositionUnits() const;
  uint32_t GetPositionMs() const;
  uint32_t GetBaseRate() const;
  uint32_t GetClock() const;
  uint32_t GetRangeStartUnits() const;
  uint32_t GetRangeEndUnits() const;
  uint32_t GetTempo() const;
  uint32_t GetDevice() const;
  // The slot of the MIDI-out table while one is held, else 0xFFFFFFFF.
  uint32_t GetSlot() const;

private:
  // A copy of one field, read under the lock.
  template <typename T>
  T ReadLocked(const T& field) const;

  static void TimerProc(uint32_t timerId, uintptr_t user);
  void OnTimer(uint32_t timerId);

  // The start of Play and Pause: false with the bad-state text unless the state is one of the two, else the
  // error is cleared and the timer's period taken (false with the no-timer text when it cannot be).
  bool StartFrom(TState first, TState second);
  // The device held, opened when it is not yet; on failure the timer is released.
  bool HoldDevice();
  bool BeginTimerPeriod();
  void EndTimerPeriod();
  bool SetTimer(uint32_t delayMs);
  void KillTimer();
  bool OpenDevice();
  void CloseDevice();
  uint32_t StartAt(uint32_t units, uint32_t ms);
  uint32_t Dispatch();
  void SendEventsUpTo(int32_t time);
  // Pitch bends (NotesPlayerBends.cpp). When the notes hold a bend, each note is sent on a channel where it
  // bends alone, as a written MIDI file places it, with the bend range set on each channel first used;
  // a bending note's points are sent on its channel as their times come.
  bool HoldsBends() const;
  uint8_t StartOnChannel(TNote& note);  // sends its range and first bend; its channel (1..16)
  uint8_t EndOnChannel(const TNote& note);  // the channel it was started on (its own when none)
  int64_t NextBendUnits() const;        // the time of the next bend point due, or -1
  void SendBendsUpTo(int64_t units);
  void ClearBends();
  void NextEvent();
  void ResetDevice();
  void ClearSoundingFlags();
  void OnEnd();
  void Clear();
  void SetError(const char* text);
  void ClearError();

  uint32_t UnitsToMs(uint64_t units) const;
  uint32_t MsToUnits(uint64_t ms) const;
  uint32_t NowMs() const;

  uint32_t positionUnits_ = 0;
  uint32_t positionMs_ = 0;
  TState state_ = npEmpty;
  uint32_t slot_ = 0xFFFFFFFFu;
  bool slotHeld_ = false;
  uint32_t baseRate_ = 1000;
  uint32_t clock_ = 1000;
  uint32_t rangeStartUnits_ = 0;
  uint32_t rangeEndUnits_ = 0;
  uint32_t rangeStartMs_ = 0;
  uint32_t rangeEndMs_ = 0;
  uint32_t device_ = 0;
  platform::WindowHandle owner_;
  uint32_t noticeMessage_ = 0;
  const char* errorText_ = nullptr;
  uint32_t errorCode_ = 0;
  TPtr<TNotes> notes_;
  uint32_t armedTimer_ = 0;
  uint32_t timerPeriod_ = 0;
  uint32_t longestDelay_ = 1;  // the timer's longest period: no single event is armed further ahead
  uint32_t timeOffset_ = 0;
  TNoteEvent* nextEvent_ = nullptr;
  int32_t cursor_ = 0;
  uint8_t programCache_[16];
  struct TBending {
    TNote* note;
    uint8_t channel;
    size_t next;  // the next point to send
  };
  bool bends_ = false;
  std::vector<std::pair<const TNote*, uint8_t>> sentOn_;  // sounding notes and their channels (with bends)
  std::vector<TBending> bending_;
  uint16_t channelBend_[16];
  bool ranged_[16];
  uint32_t tempo_ = 100;
  mutable platform::CriticalSection lock_;
};

// An independent copy of a note document: every note with all its fields, and the whole header. The copy
// is not being played, so no note of it carries the nfPlaying mark.
TPtr<TNotes> CloneNotes(const TNotes& source);

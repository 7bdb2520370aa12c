// The MIDI window: a note document from recognition, from a MIDI file, from the real-time recognizer or
// from the note editor. It plays the notes through the program's one MIDI player with a position bar,
// opens the note editor on a copy of the notes and saves them as a Standard MIDI File.
//
// States: stopped, cued (the notes are loaded into the player and held, also after a pause) and playing.
// Another window taking the player, or the end of playback, returns the window to stopped; only the end
// rewinds the position. GUI thread only: the player's notices arrive as window messages.
#pragma once

#include <cstdint>

#include "app/iMDIchld.h"
#include "platform/base/Message.h"
#include "platform/forms/FormWindow.h"
#include "platform/base/Translation.h"

class QAction;
class QKeyEvent;
class QLabel;
class QMenu;
class QSlider;
class QToolButton;
class TMidData;
class TNotes;

inline constexpr platform::TText kMidiWriteErrorCaption = RZ_TEXT("app", "Ошибка записи MIDI-файла");
inline constexpr platform::TText kMidiPlayErrorCaption = RZ_TEXT("app", "Ошибка проигрывания MIDI");
inline constexpr platform::TText kMidiSyncPlayErrorCaption = RZ_TEXT("app", "Ошибка синхронного проигрывания");
inline constexpr platform::TText kMidiSourceMissingText = RZ_TEXT("app", "Не удается найти соответствующий исходный файл");
inline constexpr platform::TText kNoteEditorOpenErrorCaption = RZ_TEXT("app", "Редактор Radedeza - Ошибка");
inline constexpr platform::TText kMidiTooShortText = RZ_TEXT("app", "MIDI-файл слишком короткий");
// The shortest notes a window is opened for, in milliseconds.
inline constexpr int kMinMidiLengthMs = 100;
// The head start of the notes over the audio in synchronous play, in milliseconds.
inline constexpr uint32_t kSyncPlayLeadMs = 700;
// One step of the position bar, in milliseconds.
inline constexpr int kMidiBarStepMs = 50;

class TMIDIChild : public TMDIChild {
public:
  explicit TMIDIChild(const TPtr<TWinData>& document);
  ~TMIDIChild() override;

  bool WriteTo(const std::string& path) override;
  bool ExportTo(const std::string& path, bool& handled) override;
  bool AskToSave() override;

  // Stopped at 0; the length from the notes' last event. Throws "MIDI-файл слишком короткий" below 100 ms.
  void Prepare();
  // The position (ms), the bar and the label; the player seeks only when it plays for this window.
  void SetPosition(int ms);
  // Playing: cueOnly pauses, otherwise nothing. Not playing: loads and cues the notes at the position (a
  // cued window asked only to cue does nothing more), then plays unless cueOnly. Failures are shown.
  void Play(bool cueOnly);
  // Not playing: cues. Playing: pauses (a failure of the player passes on).
  void Pause();
  void Stop();
  void RewindAndCue();
  // The notes together with their source audio: the audio window of the GS source (opened when needed;
  // without one, the open audio window) cues the analysed stretch (without one, its own selection), the
  // notes are cued from 0, and after 700 ms on the program's clock both play. Failures are shown.
  void SyncPlay();
  void UpdateButtons();
  // WM_PLAY_TICK, WM_PLAY_END and WM_PLAYER_TAKEN; other messages are not the window's.
  void Dispatch(const platform::Message& message);
  void OnPlayerMessage(const platform::Message& message);

  // The tool bar's and the menu's handlers.
  void PlayButtonClick() { Play(false); }
  void PauseButtonClick() { Pause(); }
  void StopButtonClick() { Stop(); }
  void TrackBar1Change();
  void FormKeyPress(char key);
  void PropertyButtonClick();
  void SyncPlayBtnClick() { SyncPlay(); }
  void doEditMidiExecute();

  bool IsPlaying() const { return playing_; }
  bool IsCued() const { return cued_; }
  int Length() const { return length_; }
  int Position() const { return position_; }
  platform::WindowHandle Handle() const { return formWindow_.Handle(); }
  TMidData* MidDocument();

  QToolButton* PlayButton;
  QToolButton* PauseButton;
  QToolButton* StopButton;
  QToolButton* SyncPlayBtn;
  QToolButton* EditButton;
  QToolButton* PropertyButton;
  QLabel* PosLabel;
  QSlider* TrackBar1;
  // The bar's guard against the window's own writes: its change handler acts only while this is non-zero.
  int TrackBar1Tag = 0;
  QMenu* Edit1;
  QAction* doEditMidi;

protected:
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

private:
  // The bar and the label show ms, without seeking.
  void ShowPosition(int ms);
  void StopPlayer();

  forms::TFormWindow formWindow_;
  bool playing_ = false;
  bool cued_ = false;
  // Set once this window has used the global player (before that it cannot own it).
  bool usedPlayer_ = false;
  int length_ = 0;
  int position_ = 0;
};

TMIDIChild* OpenMidiWindow(const TPtr<TWinData>& document);

// The note editor on a copy of the window's notes and the same GS source; failures are shown under
// "Редактор Radedeza - Ошибка".
void OpenNoteEditorForMidi(TMIDIChild* window);


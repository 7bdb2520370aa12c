// The live note handler of the real-time engine. After every detector frame it compares the detector's
// sounding flags with its own per-band output state and switches each band's outputs: a MIDI note on a
// slot of the MIDI-out table, a note-event window message, a PC-speaker tone and, while recording, timed
// records that become a TMidiMessageArray when the recording stops. Recorded times are compensated for
// each band's detection delay; notes separated by short gaps are merged, notes that are too short dropped,
// and on stop the velocities may be rescaled from the bands' levels.
//
// Threads. While the sound input runs, OnFrame and every change of outputs or recording run on the
// feeding (wave-in) thread. The dialog's thread changes them through a one-slot mailbox: it stores the
// command and its parameters, and waits until the feeding thread has carried the command out at its next
// frame; while no input runs the command is carried out at once on the calling thread. Commands are issued
// one at a time (concurrent callers queue on a lock). The direct operations (SetProgram, SetLatency,
// SilenceAll, AttachDetector, RescaleTimes) take the frame lock that OnFrame holds, which makes them safe
// from any thread at any time; the feeding thread waits for them at most for their own short work. The
// public settings below are atomics, written by the dialog's thread at any time.
//
// With a detector that bends its notes while they sound (SoundingBends), a bend acts on a whole MIDI
// channel, so each note goes out on a channel of its own, as playback sends bending notes: the recorder's
// channel when it is free, else the lowest free one of the 15 melodic channels (never the drums' tenth);
// each channel first gets the bend range (RPN 0, two semitones) and the program; the note's bend follows
// as the detector moves it, and the channel's bend goes back to the centre after the note. When all 15
// sound, a note shares the recorder's channel, which bends no more while it holds more than one. With the
// recorder's channel the drums', or a detector without bends, the output is one channel as ever.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "platform/base/Event.h"
#include "platform/base/Message.h"
#include "recognition/INoteDetector.h"
#include "recognition/PcSpeaker.h"

// Tells the real-time dialog that automatic recording has started; wParam and lParam are 0.
constexpr uint32_t WM_AUTORECORD_STARTED = platform::WM_APP + 401;

enum TRecorderCommand : int32_t {
  rcNone = 0,
  rcSetTranspose = 1,
  rcSetChannel = 2,
  rcSetVelocity = 3,
  rcSetAll = 4,
  rcMidiOn = 5,
  rcMidiOff = 6,
  rcMessagesOn = 7,
  rcMessagesOff = 8,
  rcSpeakerOn = 9,
  rcSpeakerOff = 10,
  rcStartRecording = 11,
  rcStopRecording = 12,
};

// A finished recording's message: sample time at the detector's rate and a packed MIDI short message.
struct TMidiMessageItem {
  int64_t time = 0;
  uint32_t message = 0;
  friend bool operator==(const TMidiMessageItem&, const TMidiMessageItem&) = default;
};
using TMidiMessageArray = std::vector<TMidiMessageItem>;

// A recorded note's message with the note's peak level, kept until the recording stops.
struct TNoteRecorderRecItem {
  int64_t time = 0;
  uint32_t message = 0;
  float level = 0;
};

// A recorded note's pitch bend (from a detector that gives bends): the note's start and its note-on's
// channel and key (message & 0x7F0F), so that the note made of the messages finds it.
struct TRecordedBend {
  int64_t time = 0;
  uint32_t note = 0;
  TNoteBendPtr bend;
};

// What a band sends: its speaker tone (0 none) and its two MIDI messages (both 0: the band never sounds).
struct TBandMessages {
  uint16_t speakerHz = 0;
  uint32_t noteOn = 0;
  uint32_t noteOff = 0;
};

// A band's recording: 0 idle, 1 sounding (since start), 2 released (at release, may still continue).
struct TBandRecording {
  uint8_t state = 0;
  int64_t start = 0;
  int64_t release = 0;
  int64_t latency = 0;
  float peak = 0;
};

class TNoteRecorder final : public INoteHandler {
public:
  // The mailbox looks this often (ms of the process clock) whether frames can still come; see SetFeedCheck.
  static constexpr uint32_t kCommandCheckMs = 1000;

  // speaker: the tone output, or null when there is none (the speaker output is then unavailable).
  explicit TNoteRecorder(IPcSpeaker* speaker = nullptr);
  ~TNoteRecorder() override;
  TNoteRecorder(const TNoteRecorder&) = delete;
  TNoteRecorder& operator=(const TNoteRecorder&) = delete;

  // Switches every band off at the outputs, stops a recording that runs (it goes into MessageArray) and
  // builds the per-band tables for the detector (none for null, or for a detector without bands).
  void AttachDetector(INoteDetector* detector) override;
  void OnFrame() override;

  // ---- commands (through the mailbox while the input runs) ----
  void SetTranspose(int semitones);
  void SetChannel(int channel);    // brought into 0..15
  void SetVelocity(int velocity);  // brought into 0..127
  void SetTransposeChannelVelocity(int semitones, int channel, int velocity);
  void EnableMidi(uint32_t slot);
  void DisableMidi();
  void EnableNoteMessages(platform::WindowHandle window, uint32_t message);
  void DisableNoteMessages();
  void EnableSpeaker();
  void DisableSpeaker();
  // autoStart: arm, and start at the first frame in which a band sounds (unless one sounds already).
  void StartRecording(bool autoStart);
  // Starts recording again after the owner stopped it to replace the detector: as StartRecording(false), but
  // no note of the new part starts before the clock at that moment. (A note still sounding at the stop ended
  // at the stop clock; its compensated start in the new part would otherwise fall before that end, and the
  // two parts' messages would pair into one short note and lose the rest.)
  void ContinueRecording();
  void StopRecording();

  // ---- direct operations ----
  void SetProgram(int program);  // brought into 0..127
  // Detection delays in samples: the highest band is delayed by base, each lower band by one slope more.
  void SetLatency(float base, float slope);
  // The input has stopped: every band whose output is on is switched off, a recording's notes end now.
  void SilenceAll();
  // The capture rate changes from `from` to `to` samples per second: the clock and the times of
  // MessageArray are converted, so that a recording that goes on at the new rate continues in time.
  void RescaleTimes(int64_t from, int64_t to);

  // ---- set by the engine ----
  void SetInputRunning(bool running);
  bool InputRunning() const { return inputRunning_.load(std::memory_order_acquire); }
  void SetStartTick(uint32_t tick) { startTick_.store(tick, std::memory_order_relaxed); }
  // How a command waiting in the mailbox learns that no frame will come any more (the capture thread has
  // ended by itself): the check runs every kCommandCheckMs of waiting; when it answers false and the feeding
  // thread has not taken the command, the command is taken back and carried out on the calling thread.
  // Without a check the wait has no limit. Set it before the input starts.
  void SetFeedCheck(std::function<bool()> feedAlive) { feedAlive_ = std::move(feedAlive); }

  // ---- state ----
  int Transpose() const { return transpose_.load(std::memory_order_relaxed); }
  int Channel() const { return channel_.load(std::memory_order_relaxed); }
  int Velocity() const { return velocity_.load(std::memory_order_relaxed); }
  int Program() const { return program_.load(std::memory_order_relaxed); }
  bool MidiOn() const { return midiOn_.load(std::memory_order_acquire); }
  int MidiSlot() const { return midiSlot_.load(std::memory_order_relaxed); }
  bool NoteMessagesOn() const { return messagesOn_.load(std::memory_order_acquire); }
  platform::WindowHandle NoteWindow() const { return platform::WindowHandle{noteWindow_.load()}; }
  uint32_t NoteMessage() const { return noteMessage_.load(); }
  bool SpeakerOn() const { return speakerOn_.load(std::memory_order_acquire); }
  bool SpeakerAvailable() const { return speakerAvailable_; }
  bool Recording() const { return recording_.load(std::memory_order_acquire); }
  bool Armed() const { return armed_.load(std::memory_order_acquire); }
  int BandCount() const { return bands_; }
  float LatencyBase() const { return latencyBase_.load(); }
  float LatencySlope() const { return latencySlope_.load(); }
  // For tests: the per-band tables (read only while no frame runs).
  const std::vector<TBandMessages>& BandMessages() const { return messages_; }
  const std::vector<uint8_t>& OutputStates() const { return output_; }
  const std::vector<TBandRecording>& BandRecordings() const { return recordingState_; }

  // The program change of the current channel and program.
  uint32_t ProgramChangeMessage() const;
  // The command waiting in the mailbox (rcNone: none), for tests and diagnostics.
  int32_t PendingCommand() const { return command_.load(std::memory_order_acquire); }

  // ---- public settings ----
  // The sample clock at the detector's rate: advanced by a frame length per frame while the input runs.
  // The dialog sets it (to 0) only while no recording runs.
  std::atomic<int64_t> SampleClock{0};
  // Samples: a recorded note must be longer than MinLength; a gap not longer than MinGap joins two notes.
  std::atomic<int64_t> MinLength{0};
  std::atomic<int64_t> MinGap{0};
  // Rescale the recorded velocities from the notes' levels when a recording stops.
  std::atomic<bool> NormalizeVelocities{true};
  // Where WM_AUTORECORD_STARTED goes (window 0: nowhere) and under which message number.
  void SetAutoRecordTarget(platform::WindowHandle window, uint32_t message) {
    autoRecordTarget_.store(uint64_t(window.value) | (uint64_t(message) << 32));
  }

  // The finished recordings, in order: each recording's program changes, then its notes in the order they
  // were stored. Read and emptied by the owner on the thread that issues the commands, between commands
  // (the feeding thread adds to it only while carrying out a command).
  TMidiMessageArray MessageArray;
  // The bends of the notes in MessageArray that have one, from a detector that gives bends (EndedBends;
  // always empty otherwise). A recording that starts on an empty MessageArray starts it afresh.
  std::vector<TRecordedBend> MessageBends;

private:
  struct Params {
    int32_t p0 = 0, p1 = 0, p2 = 0;
  };
  enum Output : unsigned { kMidi = 1, kMessages = 2, kSpeaker = 4, kAllOutputs = 7 };

  // Carries the command out: through the mailbox while the input runs, otherwise at once. issueMutex_ held.
  void Issue(TRecorderCommand code, Params params);
  void Execute(TRecorderCommand code, const Params& params);  // frameMutex_ held

  // The commands' work; frameMutex_ held.
  void DoSetTranspose(int semitones);
  void DoSetChannel(int channel);
  void DoSetVelocity(int velocity);
  void DoSetAll(int semitones, int channel, int velocity);
  void DoEnableMidi(uint32_t slot);
  void DoDisableMidi();
  void DoEnableNoteMessages(platform::WindowHandle window, uint32_t message);
  void DoDisableNoteMessages();
  void DoEnableSpeaker();
  void DoDisableSpeaker();
  void DoStartRecording(bool autoStart, bool continuing);
  void DoStopRecording();
  void DoSilenceAll();

  // Steps the commands share; frameMutex_ held.
  bool HasMessages(int band) const { return messages_[band].noteOn != 0; }
  bool DetectorSounds(int band) const { return sounding_[band]; }
  unsigned ActiveOutputs() const;
  void SwitchOn(int band, unsigned outputs);
  void SwitchOff(int band, unsigned outputs);
  void Synchronise(unsigned excluded);
  void AllNotesOff();
  void ResoundAll();
  void MidiOffForChange();
  void MidiOnAfterChange();
  void BuildMessages();
  void ComputeSpeakerFrequencies();
  void UpdateBandLatencies();
  bool AllocateRecording();
  void RecordNoteOn(int band);
  void RecordNoteOff(int band);
  void FlushRecordedNote(int band);
  void FlushAll();
  void StoreNote(int64_t start, int64_t end, int band, float peak, const TNoteBendPtr& bend = nullptr);
  // The bend of the band's recorded note once it has ended (null: none); clears it.
  TNoteBendPtr TakeBend(int band);
  void RecordMessage(uint32_t message);
  void SendNoteOn(int band);
  void SendNoteOff(int band);
  // With the detector's sounding bends: the channel a note goes out on, made ready; each sounding note's
  // bend where it moved; the channels forgotten (a new output).
  bool BendsLive() const { return soundingBends_ && Channel() != kDrumChannel; }
  int TakeChannel();
  void SendBends();
  void ForgetChannels();
  void SendOnChannel(int channel, uint32_t status, uint32_t data1, uint32_t data2);
  void PostNote(int band, bool on);
  void SpeakerOnFor(int band);
  void SpeakerOff();
  void MoveWorkingListToMessages();

  IPcSpeaker* const speaker_;
  bool speakerAvailable_ = false;

  // The detector's view, set by AttachDetector.
  const bool* sounding_ = nullptr;
  const float* levels_ = nullptr;
  const int64_t* onsetLags_ = nullptr;    // the detector's, or null: the band latencies apply
  const int64_t* releaseLags_ = nullptr;
  const TNoteBendPtr* endedBends_ = nullptr;  // the detector's, or null: no bends are recorded
  const int16_t* soundingBends_ = nullptr;    // the detector's, or null: notes go out on one channel
  int bands_ = 0;
  int a4Index_ = 0;
  int frameLength_ = 0;
  int rate_ = 0;

  std::vector<TBandMessages> messages_;
  std::vector<uint8_t> output_;
  std::vector<TBandRecording> recordingState_;  // exists while recording or armed
  std::vector<TNoteRecorderRecItem> working_;
  // With a detector's bends: per band, the recorded note's bend once it ended, and how far its bend's first
  // point lies after the recorded start (samples; kNoBend when two notes joined into one the bend does
  // not cover).
  static constexpr int64_t kNoBend = INT64_MIN;
  std::vector<TNoteBendPtr> bandBends_;
  std::vector<int64_t> bendFrom_;
  std::vector<TRecordedBend> workingBends_;
  // The MIDI output's channels with sounding bends: per band the channel its note went out on (-1: the
  // recorder's, as without bends), and per channel its notes sounding, whether it has its range and
  // program, and its bend.
  static constexpr int kDrumChannel = 9;
  std::vector<int8_t> bandChannel_;
  int channelNotes_[16] = {};
  bool channelReady_[16] = {};
  uint16_t channelBend_[16] = {};
  int64_t recordingFloor_ = 0;  // no recorded note starts before it (see ContinueRecording)

  std::atomic<int> transpose_{0};
  std::atomic<int> channel_{0};
  std::atomic<int> velocity_{100};
  std::atomic<int> program_{0};
  std::atomic<int> midiSlot_{-1};
  std::atomic<uint32_t> noteWindow_{0};
  std::atomic<uint32_t> noteMessage_{0};
  std::atomic<uint64_t> autoRecordTarget_{0};
  std::atomic<float> latencyBase_{0};
  std::atomic<float> latencySlope_{0};
  std::atomic<uint32_t> startTick_{0};
  std::atomic<bool> inputRunning_{false};
  std::atomic<bool> midiOn_{false};
  std::atomic<bool> messagesOn_{false};
  std::atomic<bool> speakerOn_{false};
  std::atomic<bool> recording_{false};
  std::atomic<bool> armed_{false};

  // The mailbox: the pending command (rcNone: none), its parameters, and the event the feeding thread sets
  // once it has carried the command out.
  std::atomic<int32_t> command_{rcNone};
  Params params_;
  platform::Event done_{platform::Event::ManualReset};
  std::function<bool()> feedAlive_;

  std::mutex issueMutex_;  // one command at a time
  std::mutex frameMutex_;  // held by OnFrame and by every operation that runs on the calling thread
};

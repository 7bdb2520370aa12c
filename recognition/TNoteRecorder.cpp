/*
 * Turns a note detector's per-band sounding flags into live outputs (MIDI out, window messages,
 * the PC speaker) and into a recording of timed MIDI messages. The feeding thread calls OnFrame
 * once per detector frame under frameMutex_. Commands from other threads are serialised by
 * issueMutex_. While input runs, they are handed to that frame through a one-slot mailbox
 * (command_, params_, done_); otherwise they run directly under the frame lock. output_ tracks
 * which bands the outputs sound now, and every change brings it back in line with sounding_.
 * Recorded notes pass through per-band states into working_, which moves to MessageArray,
 * optionally with normalised velocities, when recording stops.
 */
#include "recognition/TNoteRecorder.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "audio/MidiOutTable.h"
#include "core/MidiBends.h"
#include "platform/base/Clock.h"
#include "platform/base/Window.h"

using platform::WindowHandle;

// bandChannel_ is still empty here, so this only resets the per-channel note counts, bends and
// ready flags.
TNoteRecorder::TNoteRecorder(IPcSpeaker* speaker) : speaker_(speaker) {
  ForgetChannels();
  working_.reserve(1024);
  MessageArray.reserve(1024);
  // The speaker is available only when its device opens.
  speakerAvailable_ = speaker_ && speaker_->Open();
}

TNoteRecorder::~TNoteRecorder() {
  // Nothing feeds the recorder any more once it is destroyed: everything runs here, directly.
  SetInputRunning(false);
  DisableMidi();
  DisableSpeaker();
  StopRecording();
  if (speakerAvailable_) speaker_->Close();
}

// ---- the mailbox ----

void TNoteRecorder::SetInputRunning(bool running) {
  // Under the frame lock, so that a frame running now ends before a direct operation may follow.
  std::lock_guard frame(frameMutex_);
  inputRunning_.store(running, std::memory_order_release);
}

void TNoteRecorder::Issue(TRecorderCommand code, Params params) {
  // The mailbox is used only while frames arrive and no command waits in it. done_ is reset before
  // posting, and params_ is written before the release store that the frame's exchange acquires.
  if (InputRunning() && command_.load(std::memory_order_acquire) == rcNone) {
    done_.Reset();
    params_ = params;
    command_.store(code, std::memory_order_release);
    // Without a liveness check, the caller waits for the frame however long that takes.
    if (!feedAlive_) {
      done_.Wait();
      return;
    }
    for (;;) {
      if (done_.Wait(kCommandCheckMs) == platform::WaitResult::Signalled) return;
      // Every kCommandCheckMs, the feed is asked whether it still runs; while it does, the wait
      // goes on.
      if (feedAlive_()) continue;
      // No frame will come: take the command back, unless the feeding thread has just taken it.
      int32_t expected = code;
      // If the exchange succeeds, no frame took the command, so it runs directly below. If it
      // fails, the frame has taken it and will set done_.
      if (command_.compare_exchange_strong(expected, rcNone, std::memory_order_acq_rel)) break;
      done_.Wait();
      return;
    }
  }
  // Also reached while input is stopped or the mailbox is busy. The frame lock keeps the command
  // from overlapping a frame.
  std::lock_guard frame(frameMutex_);
  Execute(code, params);
}

void TNoteRecorder::Execute(TRecorderCommand code, const Params& p) {
  switch (code) {
    case rcSetTranspose: DoSetTranspose(p.p0); break;
    case rcSetChannel: DoSetChannel(p.p0); break;
    case rcSetVelocity: DoSetVelocity(p.p0); break;
    case rcSetAll: DoSetAll(p.p0, p.p1, p.p2); break;
    case rcMidiOn: DoEnableMidi(static_cast<uint32_t>(p.p0)); break;
    case rcMidiOff: DoDisableMidi(); break;
    // The window handle and message travel as int32 parameters and are cast back to their unsigned
    // values.
    case rcMessagesOn: DoEnableNoteMessages(WindowHandle{static_cast<uint32_t>(p.p0)}, static_cast<uint32_t>(p.p1)); break;
    case rcMessagesOff: DoDisableNoteMessages(); break;
    case rcSpeakerOn: DoEnableSpeaker(); break;
    case rcSpeakerOff: DoDisableSpeaker(); break;
    case rcStartRecording: DoStartRecording(p.p0 != 0, p.p1 != 0); break;
    case rcStopRecording: DoStopRecording(); break;
    case rcNone: break;
  }
}

// ---- the frame ----

void TNoteRecorder::OnFrame() {
  // Tested without the lock to return cheaply, then again under it, because SetInputRunning may
  // have stopped input in between.
  if (!InputRunning()) return;
  std::lock_guard frame(frameMutex_);
  if (!InputRunning()) return;

  // An armed recording starts with the first frame in which a band sounds.
  if (armed_.load(std::memory_order_relaxed)) {
    bool any = false;
    for (int i = 0; i < bands_ && !any; ++i) any = sounding_[i];
    // Note-ons are recorded for every band sounding now. The auto-record target packs the window
    // in its low 32 bits and the message code in its high 32 bits.
    if (any) {
      recording_.store(true, std::memory_order_release);
      armed_.store(false, std::memory_order_release);
      for (int i = 0; i < bands_; ++i)
        if (sounding_[i]) RecordNoteOn(i);
      const uint64_t target = autoRecordTarget_.load();
      const WindowHandle window{static_cast<uint32_t>(target)};
      if (window) platform::PostMessage(window, static_cast<uint32_t>(target >> 32), 0, 0);
    }
  }

  // Taking the command and emptying the mailbox is a single exchange, so Issue's compare-exchange
  // and this frame can never both run it.
  const int32_t code = command_.exchange(rcNone, std::memory_order_acq_rel);
  if (code != rcNone) {
    // The command brings the outputs in line itself.
    Execute(static_cast<TRecorderCommand>(code), params_);
    done_.Set();
  } else {
    const unsigned outputs = ActiveOutputs();
    for (int i = 0; i < bands_; ++i) {
      if (!HasMessages(i)) continue;
      // Only changes are acted on. output_ remembers what the outputs sound, so a band held over
      // many frames sends a single note-on.
      if (sounding_[i] && !output_[i]) {
        output_[i] = 1;
        SwitchOn(i, outputs);
        if (recording_.load(std::memory_order_relaxed)) RecordNoteOn(i);
      } else if (!sounding_[i] && output_[i]) {
        output_[i] = 0;
        SwitchOff(i, outputs);
        if (recording_.load(std::memory_order_relaxed)) RecordNoteOff(i);
      }
    }
  }

  // Bends move only while MIDI is on and the detector supplies them.
  if (soundingBends_ && MidiOn()) SendBends();

  if (recording_.load(std::memory_order_relaxed)) {
    for (int i = 0; i < bands_; ++i) {
      TBandRecording& r = recordingState_[i];
      // Only sounding notes (state 1) fold this frame's level into their peak, which becomes the
      // stored note's level.
      if (r.state == 1) r.peak = std::max(r.peak, levels_[i]);
    }
  }
  // The clock moves last, so every time recorded during this frame counts only the samples of the
  // frames before it.
  SampleClock.fetch_add(frameLength_);
}

// ---- commands ----

void TNoteRecorder::SetTranspose(int semitones) {
  // The comparison and the issue both happen under issueMutex_, so no other command can change the
  // value between the test and the issue.
  std::lock_guard issue(issueMutex_);
  if (semitones == Transpose()) return;
  // The transpose is not clamped. Keys pushed outside 0..127 get no messages in BuildMessages.
  Issue(rcSetTranspose, {semitones});
}

void TNoteRecorder::SetChannel(int channel) {
  channel = std::clamp(channel, 0, 15);
  std::lock_guard issue(issueMutex_);
  if (channel == Channel()) return;
  Issue(rcSetChannel, {channel});
}

void TNoteRecorder::SetVelocity(int velocity) {
  velocity = std::clamp(velocity, 0, 127);
  std::lock_guard issue(issueMutex_);
  if (velocity == Velocity()) return;
  Issue(rcSetVelocity, {velocity});
}

void TNoteRecorder::SetTransposeChannelVelocity(int semitones, int channel, int velocity) {
  channel = std::clamp(channel, 0, 15);
  velocity = std::clamp(velocity, 0, 127);
  std::lock_guard issue(issueMutex_);
  if (semitones == Transpose() && channel == Channel() && velocity == Velocity()) return;
  Issue(rcSetAll, {semitones, channel, velocity});
}

void TNoteRecorder::EnableMidi(uint32_t slot) {
  std::lock_guard issue(issueMutex_);
  if (MidiOn()) return;
  Issue(rcMidiOn, {static_cast<int32_t>(slot)});
}

void TNoteRecorder::DisableMidi() {
  std::lock_guard issue(issueMutex_);
  if (!MidiOn()) return;
  Issue(rcMidiOff, {});
}

void TNoteRecorder::EnableNoteMessages(WindowHandle window, uint32_t message) {
  std::lock_guard issue(issueMutex_);
  if (NoteMessagesOn()) return;
  Issue(rcMessagesOn, {static_cast<int32_t>(window.value), static_cast<int32_t>(message)});
}

void TNoteRecorder::DisableNoteMessages() {
  std::lock_guard issue(issueMutex_);
  if (!NoteMessagesOn()) return;
  Issue(rcMessagesOff, {});
}

void TNoteRecorder::EnableSpeaker() {
  std::lock_guard issue(issueMutex_);
  if (SpeakerOn()) return;
  Issue(rcSpeakerOn, {});
}

void TNoteRecorder::DisableSpeaker() {
  std::lock_guard issue(issueMutex_);
  if (!SpeakerOn()) return;
  Issue(rcSpeakerOff, {});
}

void TNoteRecorder::StartRecording(bool autoStart) {
  std::lock_guard issue(issueMutex_);
  // A plain start while armed passes this test and starts recording at once. An auto start while
  // armed, or any start with no bands, does nothing.
  if (Recording() || (Armed() && autoStart) || bands_ == 0) return;
  Issue(rcStartRecording, {autoStart ? 1 : 0});
}

void TNoteRecorder::ContinueRecording() {
  std::lock_guard issue(issueMutex_);
  if (Recording() || bands_ == 0) return;
  // continuing sets the recording's floor to the current clock, so no note of the resumed part
  // starts before it.
  Issue(rcStartRecording, {0, 1});
}

void TNoteRecorder::StopRecording() {
  std::lock_guard issue(issueMutex_);
  if (!Recording() && !Armed()) return;
  Issue(rcStopRecording, {});
}

void TNoteRecorder::DoSetTranspose(int semitones) {
  // Notes go off with their old keys before the messages are rebuilt. ResoundAll then sounds the
  // held bands at their new keys, and the recording gets a fresh note-on for each.
  AllNotesOff();
  transpose_.store(semitones, std::memory_order_relaxed);
  ComputeSpeakerFrequencies();
  BuildMessages();
  ResoundAll();
}

void TNoteRecorder::DoSetChannel(int channel) {
  // Only MIDI depends on the channel, so window messages and the speaker keep sounding through the
  // change.
  MidiOffForChange();
  channel_.store(channel, std::memory_order_relaxed);
  BuildMessages();
  // The new channel gets the program.
  if (MidiOn()) SendMidiOutMessage(static_cast<uint32_t>(MidiSlot()), ProgramChangeMessage());
  if (Recording()) RecordMessage(ProgramChangeMessage());
  MidiOnAfterChange();
}

void TNoteRecorder::DoSetVelocity(int velocity) {
  MidiOffForChange();
  velocity_.store(velocity, std::memory_order_relaxed);
  BuildMessages();
  MidiOnAfterChange();
}

void TNoteRecorder::DoSetAll(int semitones, int channel, int velocity) {
  AllNotesOff();
  transpose_.store(semitones, std::memory_order_relaxed);
  channel_.store(channel, std::memory_order_relaxed);
  velocity_.store(velocity, std::memory_order_relaxed);
  ComputeSpeakerFrequencies();
  BuildMessages();
  ResoundAll();
}

void TNoteRecorder::DoEnableMidi(uint32_t slot) {
  // The slot is stored before anything is sent, since the note-ons read MidiSlot().
  midiSlot_.store(static_cast<int>(slot), std::memory_order_relaxed);
  // MIDI starts with every channel free and unprepared, so each channel gets its setup messages
  // again when it is next used.
  ForgetChannels();
  SendMidiOutMessage(slot, ProgramChangeMessage());
  for (int i = 0; i < bands_; ++i)
    if (DetectorSounds(i)) SendNoteOn(i);
  // MIDI is excluded because its note-ons have just gone out. The other outputs and output_ are
  // brought in line, and only then does MIDI count as on.
  Synchronise(kMidi);
  midiOn_.store(true, std::memory_order_release);
}

void TNoteRecorder::DoDisableMidi() {
  for (int i = 0; i < bands_; ++i)
    if (output_[i]) SendNoteOff(i);
  // This is synchronised before the flag is cleared, with MIDI excluded, so the remaining outputs
  // follow the detector. The slot becomes -1 last.
  Synchronise(kMidi);
  midiOn_.store(false, std::memory_order_release);
  midiSlot_.store(-1, std::memory_order_relaxed);
}

void TNoteRecorder::DoEnableNoteMessages(WindowHandle window, uint32_t message) {
  // The window and message are stored before PostNote reads them.
  noteWindow_.store(window.value);
  noteMessage_.store(message);
  for (int i = 0; i < bands_; ++i)
    if (DetectorSounds(i)) PostNote(i, true);
  Synchronise(kMessages);
  messagesOn_.store(true, std::memory_order_release);
}

void TNoteRecorder::DoDisableNoteMessages() {
  for (int i = 0; i < bands_; ++i)
    if (output_[i]) PostNote(i, false);
  Synchronise(kMessages);
  messagesOn_.store(false, std::memory_order_release);
  noteWindow_.store(0);
  noteMessage_.store(0);
}

void TNoteRecorder::DoEnableSpeaker() {
  // A speaker whose device did not open at construction is never turned on.
  if (!speakerAvailable_) return;
  speakerOn_.store(true, std::memory_order_release);
  for (int i = 0; i < bands_; ++i)
    if (DetectorSounds(i)) SpeakerOnFor(i);
  Synchronise(kSpeaker);
}

void TNoteRecorder::DoDisableSpeaker() {
  // The speaker plays a single tone, so stopping it for any sounding band silences it.
  for (int i = 0; i < bands_; ++i)
    if (output_[i] && HasMessages(i)) SpeakerOff();
  Synchronise(kSpeaker);
  speakerOn_.store(false, std::memory_order_release);
}

void TNoteRecorder::DoStartRecording(bool autoStart, bool continuing) {
  if (autoStart) {
    for (int i = 0; i < bands_ && autoStart; ++i)
      if (sounding_[i]) autoStart = false;  // something sounds already: the recording starts now
  }
  // The bends belong to the messages: when the owner has emptied those, the old bends go too.
  if (MessageArray.empty()) MessageBends.clear();
  // Arming allocates the band states and records the program change now, so the later start in
  // OnFrame only has to flip the flags.
  if (autoStart) {
    if (!AllocateRecording()) return;
    UpdateBandLatencies();
    RecordMessage(ProgramChangeMessage());
    armed_.store(true, std::memory_order_release);
  } else {
    // When armed, the band states already exist and are kept.
    if (!Armed()) {
      if (!AllocateRecording()) return;
      UpdateBandLatencies();
      RecordMessage(ProgramChangeMessage());
    }
    recordingFloor_ = continuing ? SampleClock.load() : 0;
    armed_.store(false, std::memory_order_release);
    recording_.store(true, std::memory_order_release);
    for (int i = 0; i < bands_; ++i)
      if (sounding_[i]) RecordNoteOn(i);
  }
  // All outputs are brought in line with the detector. Bands that output_ did not show yet are
  // switched on and recorded.
  Synchronise(0);
}

void TNoteRecorder::DoStopRecording() {
  // Open notes are closed at the current clock before the band states are freed.
  if (Recording()) FlushAll();
  armed_.store(false, std::memory_order_release);
  recording_.store(false, std::memory_order_release);
  recordingFloor_ = 0;
  recordingState_.clear();
  recordingState_.shrink_to_fit();
  bandBends_.clear();
  bendFrom_.clear();
  // With recording off, bringing the outputs in line records nothing (and moves no clock).
  Synchronise(0);
  // Notes reach MessageArray only here, after every open note has been stored.
  MoveWorkingListToMessages();
}

void TNoteRecorder::MoveWorkingListToMessages() {
  if (working_.empty()) return;
  const bool normalise = NormalizeVelocities.load();
  // The tiny starting value keeps the division finite when no note-on has a positive level.
  double loudest = 1e-30;
  for (const TNoteRecorderRecItem& item : working_)
    if ((item.message & 0xF0) == 0x90 && std::isfinite(item.level)) loudest = std::max(loudest, double(item.level));
  const int velocity = Velocity() & 0x7F;
  // A normalised note keeps at least velocity 1: a note-on of velocity 0 is a note-off.
  const int lowest = std::min(1, velocity);
  try {
    // A failed reserve is ignored, and the push_back calls below grow the array themselves.
    MessageArray.reserve(MessageArray.size() + working_.size());
  } catch (const std::bad_alloc&) {
  }
  for (TRecordedBend& b : workingBends_) {
    try {
      MessageBends.push_back(std::move(b));
    } catch (const std::bad_alloc&) {
    }
  }
  workingBends_.clear();
  for (const TNoteRecorderRecItem& item : working_) {
    uint32_t message = item.message;
    if (normalise && (message & 0xF0) == 0x90) {
      // level^(1/4) / loudest^(1/4) as one root of the ratio: the loudest note gets exactly the velocity.
      const double ratio = std::pow(std::max(0.0, double(item.level)) / loudest, 0.25);
      int v = lowest;
      // With velocity 100, a note at a sixteenth of the loudest level gets ratio 0.5 and velocity
      // 50. A level of zero gives 0, which is raised to lowest.
      if (std::isfinite(ratio)) v = static_cast<int>(std::clamp(std::trunc(ratio * velocity), double(lowest), 127.0));
      // The velocity is the third byte of the packed message (status and channel, key, velocity),
      // and only that byte is replaced.
      message = (message & 0xFF00FFFFu) | (uint32_t(v) << 16);
    }
    MessageArray.push_back({item.time, message});
  }
  working_.clear();
}

// ---- direct operations ----

void TNoteRecorder::SetProgram(int program) {
  program = std::clamp(program, 0, 127);
  // A program change runs directly under both locks and never goes through the mailbox.
  std::lock_guard issue(issueMutex_);
  std::lock_guard frame(frameMutex_);
  if (program == Program()) return;
  program_.store(program, std::memory_order_relaxed);
  if (MidiOn()) SendMidiOutMessage(static_cast<uint32_t>(MidiSlot()), ProgramChangeMessage());
  // With bends live, notes can sit on channels other than the own one, so every channel already
  // prepared gets the program too.
  if (MidiOn() && soundingBends_) {
    for (int c = 0; c < 16; ++c)
      if (channelReady_[c] && c != Channel()) SendOnChannel(c, 0xC0, static_cast<uint32_t>(program), 0);
  }
  if (Recording()) RecordMessage(ProgramChangeMessage());
}

void TNoteRecorder::SetLatency(float base, float slope) {
  std::lock_guard issue(issueMutex_);
  std::lock_guard frame(frameMutex_);
  latencyBase_.store(base);
  latencySlope_.store(slope);
  // Band latencies exist only while a recording's band states are allocated.
  if (!recordingState_.empty()) UpdateBandLatencies();
}

void TNoteRecorder::SilenceAll() {
  std::lock_guard issue(issueMutex_);
  std::lock_guard frame(frameMutex_);
  DoSilenceAll();
}

void TNoteRecorder::DoSilenceAll() {
  const unsigned outputs = ActiveOutputs();
  for (int i = 0; i < bands_; ++i) {
    if (!output_[i]) continue;
    SwitchOff(i, outputs);
    // Unlike AllNotesOff, this also clears output_, so the next frame switches back on any band
    // that still sounds.
    output_[i] = 0;
  }
  if (Recording()) FlushAll();
}

void TNoteRecorder::RescaleTimes(int64_t from, int64_t to) {
  // Non-positive or equal factors leave every time unchanged.
  if (from <= 0 || to <= 0 || from == to) return;
  std::lock_guard issue(issueMutex_);
  std::lock_guard frame(frameMutex_);
  auto rescale = [&](int64_t t) {
    // The product is taken in 128 bits and then clamped, so large times cannot overflow. Rescaling
    // from 44100 to 22050 turns a time of 88200 into 44100.
    const __int128 scaled = static_cast<__int128>(t) * to / from;
    return static_cast<int64_t>(std::clamp<__int128>(scaled, INT64_MIN, INT64_MAX));
  };
  SampleClock.store(rescale(SampleClock.load()));
  for (TMidiMessageItem& item : MessageArray) item.time = rescale(item.time);
  for (TNoteRecorderRecItem& item : working_) item.time = rescale(item.time);
  for (TRecordedBend& b : MessageBends) b.time = rescale(b.time);
  for (TRecordedBend& b : workingBends_) b.time = rescale(b.time);
  for (TBandRecording& r : recordingState_) {
    r.start = rescale(r.start);
    r.release = rescale(r.release);
  }
}

void TNoteRecorder::AttachDetector(INoteDetector* detector) {
  std::lock_guard issue(issueMutex_);
  std::lock_guard frame(frameMutex_);
  // Notes go off through the old bands' messages before those messages are cleared.
  AllNotesOff();
  // The recording's band states belong to the old bands: what was recorded is kept, the recording ends.
  if (Recording() || Armed()) DoStopRecording();
  // bands_ is zeroed first and set again only at the end, so any early return below leaves no
  // bands, and every band loop does nothing.
  bands_ = 0;
  sounding_ = nullptr;
  levels_ = nullptr;
  onsetLags_ = releaseLags_ = nullptr;
  endedBends_ = nullptr;
  soundingBends_ = nullptr;
  messages_.clear();
  output_.clear();
  bandChannel_.clear();
  std::fill(std::begin(channelNotes_), std::end(channelNotes_), 0);
  // Without sounding flags, levels or at least one band, the recorder stays detached.
  if (!detector || !detector->Sounding() || !detector->Levels() || detector->BandCount() < 1) return;
  try {
    messages_.assign(static_cast<size_t>(detector->BandCount()), TBandMessages{});
    output_.assign(static_cast<size_t>(detector->BandCount()), 0);
  } catch (const std::bad_alloc&) {
    messages_.clear();
    output_.clear();
    return;
  }
  sounding_ = detector->Sounding();
  levels_ = detector->Levels();
  onsetLags_ = detector->OnsetLags();
  releaseLags_ = detector->ReleaseLags();
  endedBends_ = detector->EndedBends();
  soundingBends_ = detector->SoundingBends();
  // The channel map exists only when the detector supplies sounding bends.
  if (soundingBends_) {
    try {
      bandChannel_.assign(static_cast<size_t>(detector->BandCount()), -1);
    } catch (const std::bad_alloc&) {
      soundingBends_ = nullptr;  // the notes go out without their bends
    }
  }
  a4Index_ = detector->A4Index();
  frameLength_ = detector->FrameLength();
  rate_ = detector->SampleRate();
  bands_ = detector->BandCount();
  ComputeSpeakerFrequencies();
  BuildMessages();
}

// ---- shared steps ----

unsigned TNoteRecorder::ActiveOutputs() const {
  return (MidiOn() ? kMidi : 0u) | (NoteMessagesOn() ? kMessages : 0u) | (SpeakerOn() ? kSpeaker : 0u);
}

void TNoteRecorder::SwitchOn(int band, unsigned outputs) {
  if (outputs & kMidi) SendNoteOn(band);
  if (outputs & kMessages) PostNote(band, true);
  if (outputs & kSpeaker) SpeakerOnFor(band);
}

void TNoteRecorder::SwitchOff(int band, unsigned outputs) {
  if (outputs & kMidi) SendNoteOff(band);
  if (outputs & kMessages) PostNote(band, false);
  if ((outputs & kSpeaker) && HasMessages(band)) SpeakerOff();
}

void TNoteRecorder::Synchronise(unsigned excluded) {
  // Excluded outputs are not switched, but output_ still follows sounding_ for every band, so the
  // caller handles the excluded output itself.
  const unsigned outputs = ActiveOutputs() & ~excluded;
  const bool recording = Recording();
  for (int i = 0; i < bands_; ++i) {
    if (!HasMessages(i)) {
      output_[i] = 0;
      continue;
    }
    if (sounding_[i] && !output_[i]) {
      output_[i] = 1;
      SwitchOn(i, outputs);
      if (recording) RecordNoteOn(i);
    } else if (!sounding_[i] && output_[i]) {
      output_[i] = 0;
      SwitchOff(i, outputs);
      if (recording) RecordNoteOff(i);
    }
  }
}

// output_ is left as it was. After the messages change, the callers reset it: ResoundAll rebuilds
// it, and AttachDetector clears it.
void TNoteRecorder::AllNotesOff() {
  const unsigned outputs = ActiveOutputs();
  if (outputs) {
    for (int i = 0; i < bands_; ++i)
      if (output_[i]) SwitchOff(i, outputs);
  }
  if (Recording()) FlushAll();
}

void TNoteRecorder::ResoundAll() {
  const unsigned outputs = ActiveOutputs();
  const bool recording = Recording();
  for (int i = 0; i < bands_; ++i) {
    // Called after AllNotesOff, so output_ is rebuilt from scratch rather than compared.
    output_[i] = HasMessages(i) && sounding_[i];
    if (!output_[i]) continue;
    SwitchOn(i, outputs);
    if (recording) RecordNoteOn(i);
  }
}

void TNoteRecorder::MidiOffForChange() {
  if (MidiOn()) {
    for (int i = 0; i < bands_; ++i)
      if (output_[i]) SendNoteOff(i);
  }
  // Flushing ends every recorded note, so MidiOnAfterChange records fresh note-ons with the new
  // messages.
  if (Recording()) FlushAll();
}

void TNoteRecorder::MidiOnAfterChange() {
  const unsigned others = ActiveOutputs() & (kMessages | kSpeaker);
  const bool recording = Recording();
  for (int i = 0; i < bands_; ++i) {
    if (!HasMessages(i)) {
      output_[i] = 0;
      continue;
    }
    if (sounding_[i]) {
      if (!output_[i]) {
        output_[i] = 1;
        SwitchOn(i, others);
      }
      // MIDI gets a note-on for every sounding band, even where output_ is already set, because
      // MidiOffForChange sent their note-offs.
      if (MidiOn()) SendNoteOn(i);
      if (recording) RecordNoteOn(i);
    } else if (output_[i]) {
      output_[i] = 0;
      SwitchOff(i, others);
    }
  }
}

void TNoteRecorder::BuildMessages() {
  const uint32_t channel = static_cast<uint32_t>(Channel());
  const uint32_t velocity = static_cast<uint32_t>(Velocity());
  for (int i = 0; i < bands_; ++i) {
    // The band at a4Index_ becomes key 69; with a4Index_ 48, band 50 and transpose 0, the key is
    // 71. Keys outside 0..127 get zero messages, and SendNoteOn and SendNoteOff skip those.
    const int key = Transpose() + i - a4Index_ + 69;
    TBandMessages& m = messages_[i];
    if (key >= 0 && key < 128) {
      // Packed as status and channel in the low byte, the key in the second byte, and the
      // velocity, masked to 7 bits, in the third.
      m.noteOn = 0x90u | channel | (uint32_t(key) << 8) | ((velocity << 16) & 0x7F0000u);
      m.noteOff = 0x80u | channel | (uint32_t(key) << 8);
    } else {
      m.noteOn = m.noteOff = 0;
    }
  }
}

uint32_t TNoteRecorder::ProgramChangeMessage() const {
  return 0xC0u | static_cast<uint32_t>(Channel()) | ((static_cast<uint32_t>(Program()) << 8) & 0x7F00u);
}

void TNoteRecorder::ComputeSpeakerFrequencies() {
  for (int i = 0; i < bands_; ++i) {
    // For a band 12 semitones above the A4 band, the exponent is about 0.6931 and f is about 880.
    // Values outside the bounds give 0, which SpeakerOnFor never plays.
    const double f = 440.0 * std::exp((Transpose() + i - a4Index_) * 0.057762265046662);
    messages_[i].speakerHz = (f >= 36.5 && f <= 32766.49) ? static_cast<uint16_t>(f) : 0;
  }
}

// ---- recording ----

bool TNoteRecorder::AllocateRecording() {
  try {
    recordingState_.assign(static_cast<size_t>(bands_), TBandRecording{});
    // The bend vectors stay empty when the detector has no ended bends, and later code reads an
    // empty vector as bends off.
    bandBends_.assign(endedBends_ ? static_cast<size_t>(bands_) : 0, nullptr);
    bendFrom_.assign(endedBends_ ? static_cast<size_t>(bands_) : 0, kNoBend);
  } catch (const std::bad_alloc&) {
    recordingState_.clear();
    bandBends_.clear();
    bendFrom_.clear();
    // Nothing is left half-allocated, and the caller abandons the start.
    return false;
  }
  return true;
}

void TNoteRecorder::UpdateBandLatencies() {
  float x = latencyBase_.load();
  const float slope = latencySlope_.load();
  // Latencies run from the top band down. With base 100, slope 10 and four bands, bands 3 to 0 get
  // 100, 110, 120 and 130 samples, matching the delay PostNote computes.
  for (int i = static_cast<int>(recordingState_.size()) - 1; i >= 0; --i) {
    recordingState_[i].latency = static_cast<int64_t>(x);
    x += slope;
  }
}

void TNoteRecorder::RecordNoteOn(int band) {
  if (!HasMessages(band) || recordingState_.empty()) return;
  TBandRecording& r = recordingState_[band];
  // The detector's own onset lag, when it is supplied, takes the place of the band's fixed
  // latency.
  int64_t s = SampleClock.load() - (onsetLags_ ? onsetLags_[band] : r.latency);
  const bool bends = !bendFrom_.empty();
  if (r.state == 0) {
    int64_t floorShift = 0;
    if (recordingFloor_ > 0 && s < recordingFloor_) {
      // floorShift, which is negative, records how far the start was moved up to the floor, so the
      // bend's points can be moved back by the same amount.
      floorShift = s - recordingFloor_;
      s = recordingFloor_;
    }
    if (s < 0) {
      // With clock 100 and lag 300, s is -200: the clock jumps to 300 and the note starts at 0.
      SampleClock.fetch_add(-s);  // every later time moves with it
      s = 0;
    }
    r.start = s;
    if (bends) bendFrom_[band] = floorShift;
  } else if (r.state == 2) {
    const int64_t heard = s;
    s = std::max<int64_t>({s, 0, recordingFloor_});
    if (s - r.release > MinGap.load()) {
      if (r.release - r.start > MinLength.load()) StoreNote(r.start, r.release, band, r.peak, bends ? TakeBend(band) : nullptr);
      r.start = s;
      // A start clamped later than it was heard gives a negative shift; otherwise the shift is 0.
      if (bends) bendFrom_[band] = std::min<int64_t>(heard - s, 0);
    } else if (bends) {
      bendFrom_[band] = kNoBend;
    }
    if (bends) bandBends_[band].reset();
  }
  // The peak restarts from this frame's level, also when a released note is resumed.
  r.peak = levels_[band];
  r.state = 1;
}

void TNoteRecorder::RecordNoteOff(int band) {
  if (!HasMessages(band) || recordingState_.empty()) return;
  TBandRecording& r = recordingState_[band];
  // Only a sounding note can be released. It then waits in state 2, so that a quick onset can
  // resume it.
  if (r.state != 1) return;
  int64_t release = SampleClock.load() - (releaseLags_ ? releaseLags_[band] : r.latency);
  if (release < 0) {
    SampleClock.fetch_add(-release);
    release = 0;
  }
  r.release = release;
  r.state = 2;
  if (!bendFrom_.empty() && bendFrom_[band] != kNoBend && endedBends_[band]) {
    const TNoteBendPtr& ended = endedBends_[band];
    // The detector's bend is shared unchanged only when no shift is needed and the rate is already
    // 22050.
    if (bendFrom_[band] == 0 && rate_ == 22050) {
      bandBends_[band] = ended;
    } else {
      // Points lie at 22050 a second from the note's start: a start moved up (the recording's floor)
      // moves them back.
      auto moved = std::make_shared<TNoteBend>(*ended);
      // At 44100, a start moved up by 441 samples gives -441, and the offset moves by -220 because
      // the division truncates toward zero.
      moved->offset += static_cast<int32_t>(bendFrom_[band] * 22050 / std::max(rate_, 1));
      bandBends_[band] = std::move(moved);
    }
  }
}

TNoteBendPtr TNoteRecorder::TakeBend(int band) {
  if (bandBends_.empty()) return nullptr;
  TNoteBendPtr bend = std::move(bandBends_[band]);
  bandBends_[band].reset();
  return bend;
}

void TNoteRecorder::FlushRecordedNote(int band) {
  if (!HasMessages(band) || recordingState_.empty()) return;
  TBandRecording& r = recordingState_[band];
  const int64_t clock = SampleClock.load();
  if (r.state == 1) {
    // A note that is still sounding is closed at the current clock, without a bend.
    if (clock - r.start > MinLength.load()) StoreNote(r.start, clock, band, r.peak);
  } else if (r.state == 2) {
    if (r.release - r.start > MinLength.load()) StoreNote(r.start, r.release, band, r.peak, TakeBend(band));
  }
  if (!bandBends_.empty()) bandBends_[band].reset();
  // State 0 makes the next onset start a fresh note.
  r.state = 0;
}

void TNoteRecorder::FlushAll() {
  for (int i = 0; i < bands_; ++i) FlushRecordedNote(i);
}

void TNoteRecorder::StoreNote(int64_t start, int64_t end, int band, float peak, const TNoteBendPtr& bend) {
  // Both messages carry the peak, but MoveWorkingListToMessages reads the level only from
  // note-ons.
  try {
    working_.push_back({start, messages_[band].noteOn, peak});
    working_.push_back({end, messages_[band].noteOff, peak});
  } catch (const std::bad_alloc&) {
    // A note that cannot be kept is lost whole: never an on without its off.
    if (!working_.empty() && working_.back().time == start && working_.back().message == messages_[band].noteOn)
      working_.pop_back();
    return;
  }
  if (!bend) return;
  try {
    // The bend is keyed by its start and by the note-on's channel and key, with the status and
    // velocity masked off.
    workingBends_.push_back({start, messages_[band].noteOn & 0x7F0Fu, bend});
  } catch (const std::bad_alloc&) {
    // The note is kept without its bend.
  }
}

void TNoteRecorder::RecordMessage(uint32_t message) {
  try {
    // Stamped with the current clock, and lost if memory runs out.
    MessageArray.push_back({SampleClock.load(), message});
  } catch (const std::bad_alloc&) {
  }
}

// ---- outputs ----

void TNoteRecorder::SendNoteOn(int band) {
  const uint32_t noteOn = messages_[band].noteOn;
  if (!noteOn) return;
  // Without live bends, every note goes out on the own channel.
  if (!BendsLive()) {
    SendMidiOutMessage(static_cast<uint32_t>(MidiSlot()), noteOn);
    return;
  }
  // A band that still holds a channel gives it up first, so the channel note counts stay correct.
  if (bandChannel_[band] >= 0) SendNoteOff(band);
  const int channel = TakeChannel();
  // A channel is prepared once, with the controller sequence and the program. channelReady_
  // prevents a repeat until ForgetChannels.
  if (!channelReady_[channel]) {
    channelReady_[channel] = true;
    for (const auto& [controller, value] : {std::pair<uint32_t, uint32_t>{101, 0}, {100, 0}, {6, 2}, {38, 0}, {101, 127}, {100, 127}})
      SendOnChannel(channel, 0xB0, controller, value);
    SendOnChannel(channel, 0xC0, static_cast<uint32_t>(Program()), 0);
  }
  // A note alone on its channel starts on its bend; one that shares it, on the centre.
  const uint16_t bend = channelNotes_[channel] == 0 ? BendValueOfCents(soundingBends_[band]) : kBendCentre;
  // A bend message goes out only when the channel's bend actually changes.
  if (bend != channelBend_[channel]) {
    channelBend_[channel] = bend;
    SendOnChannel(channel, 0xE0, bend & 0x7Fu, bend >> 7);
  }
  ++channelNotes_[channel];
  bandChannel_[band] = static_cast<int8_t>(channel);
  // The note-on's channel nibble is replaced by the chosen channel.
  SendMidiOutMessage(static_cast<uint32_t>(MidiSlot()), (noteOn & ~0xFu) | static_cast<uint32_t>(channel));
}

void TNoteRecorder::SendNoteOff(int band) {
  const uint32_t noteOff = messages_[band].noteOff;
  if (!noteOff) return;
  const int channel = bandChannel_.empty() ? -1 : bandChannel_[band];
  // Bands never given a channel, and every band when the map is absent, go off on the own channel.
  if (channel < 0) {
    SendMidiOutMessage(static_cast<uint32_t>(MidiSlot()), noteOff);
    return;
  }
  bandChannel_[band] = -1;
  SendMidiOutMessage(static_cast<uint32_t>(MidiSlot()), (noteOff & ~0xFu) | static_cast<uint32_t>(channel));
  // The last note leaving a channel returns its bend to the centre, so the next note there starts
  // unbent.
  if (--channelNotes_[channel] == 0 && channelBend_[channel] != kBendCentre) {
    channelBend_[channel] = kBendCentre;
    SendOnChannel(channel, 0xE0, kBendCentre & 0x7Fu, kBendCentre >> 7);
  }
}

int TNoteRecorder::TakeChannel() {
  const int own = Channel();
  // The own channel is used first, then the lowest free channel other than the drum channel. With
  // all channels busy, the note shares the own channel and starts at the centre.
  if (channelNotes_[own] == 0) return own;
  for (int c = 0; c < 16; ++c)
    if (c != kDrumChannel && channelNotes_[c] == 0) return c;
  return own;
}

void TNoteRecorder::SendBends() {
  // A move under a cent is not sent, as playback leaves it.
  constexpr int kLeastStep = 41;
  for (int i = 0; i < bands_; ++i) {
    const int channel = bandChannel_[i];
    // A shared channel stays at the centre; only channels holding a single note follow their
    // band's bend.
    if (channel < 0 || channelNotes_[channel] != 1) continue;
    const uint16_t bend = BendValueOfCents(soundingBends_[i]);
    if (std::abs(static_cast<int>(bend) - static_cast<int>(channelBend_[channel])) < kLeastStep) continue;
    channelBend_[channel] = bend;
    SendOnChannel(channel, 0xE0, bend & 0x7Fu, bend >> 7);
  }
}

void TNoteRecorder::ForgetChannels() {
  // Channels are marked unprepared, so each gets its setup messages again when it is next used.
  std::fill(bandChannel_.begin(), bandChannel_.end(), int8_t{-1});
  std::fill(std::begin(channelNotes_), std::end(channelNotes_), 0);
  std::fill(std::begin(channelReady_), std::end(channelReady_), false);
  std::fill(std::begin(channelBend_), std::end(channelBend_), kBendCentre);
}

void TNoteRecorder::SendOnChannel(int channel, uint32_t status, uint32_t data1, uint32_t data2) {
  // Both data bytes are masked to 7 bits before packing.
  SendMidiOutMessage(static_cast<uint32_t>(MidiSlot()), status | static_cast<uint32_t>(channel) | ((data1 & 0x7F) << 8) | ((data2 & 0x7F) << 16));
}

void TNoteRecorder::PostNote(int band, bool on) {
  if (!HasMessages(band)) return;
  const WindowHandle window{noteWindow_.load()};
  const uint32_t note = (messages_[band].noteOn >> 8) & 0x7F;
  // wParam carries the key in bits 24 to 30 and sets bit 31 for a note-on.
  const uintptr_t wParam = (uintptr_t(note) << 24) | (on ? 0x80000000u : 0u);
  // Milliseconds since the input started, less the band's detection delay.
  const float latency = (float(bands_ - 1 - band) * latencySlope_.load() + latencyBase_.load()) * 1000.0f /
                        float(std::max(rate_, 1));
  const int64_t elapsed = static_cast<uint32_t>(platform::GetTickCount() - startTick_.load());
  // With base 441, slope 0 and rate 44100, the band's delay is 10 ms. The result never goes below
  // 0.
  const int64_t lParam = std::max<int64_t>(0, elapsed - static_cast<int64_t>(latency));
  platform::PostMessage(window, noteMessage_.load(), wParam, static_cast<intptr_t>(lParam));
}

void TNoteRecorder::SpeakerOnFor(int band) {
  // A tone sounds only with an opened device and a band frequency inside the range.
  if (speakerAvailable_ && messages_[band].speakerHz) speaker_->Tone(messages_[band].speakerHz);
}

void TNoteRecorder::SpeakerOff() {
  if (speakerAvailable_) speaker_->Off();
}

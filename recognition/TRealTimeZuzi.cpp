/*
 * Drives the live conversion. It makes the chosen note detector, links it between the wave
 * recorder and the note recorder, and sets the capture format to the detector's rate. Settings
 * kept in milliseconds are turned into samples at the capture rate whenever they or that rate
 * change. A change of algorithm stops whatever runs, rebuilds the detector, rescales the
 * recorder's times and restarts what ran. The extension orders the recorded MIDI messages by time
 * and kind, then pairs note-ons with note-offs per channel and key to make document notes with
 * their recorded bends.
 */
#include "recognition/TRealTimeZuzi.h"

#include <algorithm>
#include <array>
#include <limits>
#include <new>
#include <numeric>

#include "audio/MidiOutTable.h"
#include "core/MidiVelocity.h"
#include "core/TNotes.h"
#include "platform/base/Clock.h"
#include "recognition/TRealTimeCorr1.h"
#include "recognition/TRealTimeKV107.h"
#include "recognition/TRealTimeRthm1.h"
#include "recognition/NetworkAnalysis.h"
#include "recognition/TRealTimeNetwork.h"
#include "recognition/network/NetworkModel.h"
#include "platform/base/Translation.h"

namespace {

constexpr platform::TText kNoMemory = RZ_TEXT("recognition", "Нет памяти.");

// The correlators need at least this rate.
constexpr int kCorrelatorRate = 44100;

}  // namespace

// machineSpeaker_ is declared before recorder_, so the owned speaker already exists when the
// recorder is given its pointer; it is made only when no speaker is passed.
TRealTimeZuzi::TRealTimeZuzi(int rate, int a4Index, int bands, IPcSpeaker* speaker)
    : machineSpeaker_(speaker ? nullptr : std::make_unique<TDevicePcSpeaker>()),
      wave_(10),
      recorder_(speaker ? speaker : machineSpeaker_.get()),
      a4Index_(a4Index),
      bands_(bands),
      rate_(rate) {
  // No detector is passed yet; until SetAlgorithm makes one, the capture runs at the base rate.
  wave_.SetFormat(static_cast<uint32_t>(rate), 1, 16, nullptr);
  // A command waiting in the recorder's mailbox is taken back when the capture has ended by itself (a device
  // that went away) and the no-input mode is off: no frame would ever carry it out.
  recorder_.SetFeedCheck([this] { return noInput_ || wave_.IsCapturing(); });
}

// Input and the no-input mode stop first, so no frame reaches the detector while the outputs,
// recording and detector links are taken down.
TRealTimeZuzi::~TRealTimeZuzi() {
  StopSoundInput();
  StopWithoutInput();
  CloseMidiOut();  // gives the slot back too: the device closes with its last user
  recorder_.DisableNoteMessages();
  recorder_.DisableSpeaker();
  recorder_.StopRecording();
  recorder_.SetInputRunning(false);
  wave_.SetFormat(static_cast<uint32_t>(rate_), 1, 16, nullptr);
  recorder_.AttachDetector(nullptr);
  if (detector_) detector_->SetHandler(nullptr);
  detector_.reset();
}

// ---- devices ----

bool TRealTimeZuzi::SetWaveInDevice(unsigned index) {
  // Read before SetDevice, which may restart a running capture on the new device.
  const bool ran = InputRunning();
  const bool ok = wave_.SetDevice(index);
  errorText_ = wave_.GetErrorText();
  // Capture ran before but not after: the same teardown as StopSoundInput, so no note stays on and
  // the detector starts clean next time.
  if (ran && !InputRunning()) {
    // The input could not start again on the new device.
    recorder_.SetInputRunning(false);
    wave_.Stop();
    recorder_.SilenceAll();
    if (detector_) detector_->Reset();
  }
  return ok;
}

bool TRealTimeZuzi::SetWaveInDeviceByName(const std::string& name) { return SetWaveInDevice(FindWaveInDevice(name)); }

bool TRealTimeZuzi::SetMidiOutDevice(unsigned index) {
  errorText_.clear();
  // An index out of range gives false with an empty error text; the current device gives true
  // without closing anything.
  if (index >= GetMidiOutDeviceCount()) return false;
  if (index == midiDevice_) return true;
  const bool wasOpen = recorder_.MidiOn();
  CloseMidiOut();
  midiDevice_ = index;
  if (wasOpen) OpenMidiOut();  // a failure shows in the error text only
  return true;
}

bool TRealTimeZuzi::SetMidiOutDeviceByName(const std::string& name) {
  return SetMidiOutDevice(FindMidiOutDevice(name));
}

// ---- settings ----

void TRealTimeZuzi::SetMinNoteLength(int ms) {
  minLengthMs_ = ms;
  UpdateMinNoteLength();
}

void TRealTimeZuzi::SetMinGap(int ms) {
  minGapMs_ = ms;
  UpdateMinGap();
}

void TRealTimeZuzi::UpdateMinNoteLength() {
  // The int64_t product keeps ms × rate from overflowing; e.g. 50 ms at 44100 gives 2205 samples.
  recorder_.MinLength.store(int64_t(minLengthMs_) * CaptureRate() / 1000);
}

void TRealTimeZuzi::UpdateMinGap() { recorder_.MinGap.store(int64_t(minGapMs_) * CaptureRate() / 1000); }

void TRealTimeZuzi::SetLatency(float baseMs, float slopeMs) {
  latencyBaseMs_ = baseMs;
  latencySlopeMs_ = slopeMs;
  UpdateLatency();
}

void TRealTimeZuzi::UpdateLatency() {
  // Samples per millisecond, e.g. 44.1 at 44100.
  const float x = static_cast<float>(CaptureRate()) * 0.001f;
  recorder_.SetLatency(x * latencyBaseMs_, x * latencySlopeMs_);
}

// ---- MIDI output and note messages ----

bool TRealTimeZuzi::OpenMidiOut() {
  errorText_.clear();
  // An open output answers true without taking a second slot.
  if (recorder_.MidiOn()) return true;
  uint32_t slot = 0;
  const MMRESULT result = OpenMidiOutSlot(&slot, midiDevice_);
  if (result != platform::MMSYSERR_NOERROR) {
    errorText_ = MidiOutErrorText(result);
    return false;
  }
  recorder_.EnableMidi(slot);
  return true;
}

void TRealTimeZuzi::CloseMidiOut() {
  if (!recorder_.MidiOn()) return;
  // The slot is read while the output is on, and given back only after the recorder has stopped
  // using it.
  const int slot = recorder_.MidiSlot();
  recorder_.DisableMidi();
  CloseMidiOutSlot(static_cast<uint32_t>(slot));
}

bool TRealTimeZuzi::EnableNoteMessages(platform::WindowHandle window, uint32_t message) {
  errorText_.clear();
  // The same window and message leave everything as it is; any other pair replaces the old one.
  if (recorder_.NoteMessagesOn() && recorder_.NoteWindow() == window && recorder_.NoteMessage() == message) return true;
  DisableNoteMessages();
  recorder_.EnableNoteMessages(window, message);
  return true;
}

void TRealTimeZuzi::DisableNoteMessages() { recorder_.DisableNoteMessages(); }

// ---- sound input ----

bool TRealTimeZuzi::StartSoundInput() {
  if (InputRunning()) return true;
  // The detector is cleared before the capture starts, so the first buffer meets a clean state.
  if (detector_) detector_->Reset();
  if (!wave_.Start()) {
    errorText_ = wave_.GetErrorText();
    return false;
  }
  // The start tick and running flag are set only after the capture has started.
  recorder_.SetStartTick(platform::GetTickCount());
  recorder_.SetInputRunning(true);
  errorText_.clear();
  return true;
}

void TRealTimeZuzi::StopSoundInput() {
  // Also when the capture has ended by itself: the recorder must stop taking commands through its mailbox.
  if (!InputRunning() && !(recorder_.InputRunning() && !noInput_)) return;
  // Cleared first: a command issued from now on runs at once instead of waiting for a frame.
  recorder_.SetInputRunning(false);
  wave_.Stop();
  // Sounding notes are switched off before the detector is reset.
  recorder_.SilenceAll();
  if (detector_) detector_->Reset();
}

void TRealTimeZuzi::StartWithoutInput() {
  // A repeated start does nothing.
  if (noInput_) return;
  if (detector_) detector_->Reset();
  recorder_.SetStartTick(platform::GetTickCount());
  // noInput_ is set before the running flag, so the feed check holds as soon as the recorder takes
  // frames.
  noInput_ = true;
  recorder_.SetInputRunning(true);
}

void TRealTimeZuzi::StopWithoutInput() {
  if (!noInput_) return;
  recorder_.SetInputRunning(false);
  wave_.Stop();
  noInput_ = false;
  recorder_.SilenceAll();
  if (detector_) detector_->Reset();
}

// ---- algorithm ----

void TRealTimeZuzi::SetNetworkDelay(int ms) {
  // The delay is kept even without a network detector; SetAlgorithm passes it to the next one it
  // builds.
  networkDelayMs_ = std::clamp(ms, TRealTimeNetwork::kMinDelayMs, TRealTimeNetwork::kMaxDelayMs);
  if (auto* network = dynamic_cast<TRealTimeNetwork*>(detector_.get())) {
    network->SetDelay(networkDelayMs_);
    // A running input starts again for it (the stream is made anew at the start).
    if (InputRunning()) {
      StopSoundInput();
      StartSoundInput();
    }
  }
}

bool TRealTimeZuzi::SetAlgorithm(TRealTimeAlgorithm type) {
  errorText_.clear();
  // The same algorithm is kept, except that a network built with other note settings is made anew.
  if (type == algorithm_ && (type != raNetwork || builtNetworkNotes_ == networkNotes_)) return true;

  // What runs is remembered and stopped.
  const bool speaker = recorder_.SpeakerOn();
  recorder_.DisableSpeaker();
  const bool midi = recorder_.MidiOn();
  CloseMidiOut();
  const bool messages = recorder_.NoteMessagesOn();
  const platform::WindowHandle messageWindow = recorder_.NoteWindow();
  const uint32_t messageId = recorder_.NoteMessage();
  DisableNoteMessages();
  const bool recording = recorder_.Recording();
  const bool armed = recorder_.Armed();
  // A recording and an armed recording are both stopped here, and each is remembered so it can be
  // resumed in its own way.
  if (recording || armed) recorder_.StopRecording();
  const bool input = InputRunning();
  StopSoundInput();
  const bool withoutInput = noInput_;
  StopWithoutInput();

  // Read before the format is reset, because CaptureRate follows the wave recorder's rate;
  // RescaleTimes needs the old value.
  const int oldRate = CaptureRate();
  wave_.SetFormat(static_cast<uint32_t>(rate_), 1, 16, nullptr);
  // Both links are cut before the old detector is destroyed, so neither the recorder nor the
  // detector keeps a dangling pointer.
  recorder_.AttachDetector(nullptr);
  if (detector_) detector_->SetHandler(nullptr);
  detector_.reset();

  std::unique_ptr<INoteDetector> detector;
  try {
    switch (type) {
      case raSensors: detector = std::make_unique<TRealTimeKV107>(rate_, a4Index_, bands_); break;
      case raCorrelators:
        // A base rate of 22050 gives a detector at 44100; the capture then follows the detector's
        // SampleRate.
        detector = std::make_unique<TRealTimeCorr1>(std::max(rate_, kCorrelatorRate), a4Index_, bands_);
        break;
      case raRhythm: detector = std::make_unique<TRealTimeRthm1>(rate_, a4Index_); break;
      case raNetwork: {
        std::shared_ptr<const TNetworkModel> model;
        try {
          model = RequireNetworkModel();
        } catch (const TNetworkModelError& e) {
          errorText_ = e.what();
          algorithm_ = raNone;
          return false;
        }
        detector = std::make_unique<TRealTimeNetwork>(model, networkNotes_, networkDelayMs_);
        builtNetworkNotes_ = networkNotes_;
        break;
      }
      // raNone, or an unknown type, leaves no detector; true is returned and nothing that ran is
      // restarted.
      default:
        algorithm_ = raNone;
        return true;
    }
  } catch (const std::exception&) {
    // Out of memory, or a rate or band count the detector cannot work with.
    detector.reset();
  }
  // Any failure to build, including a rejected rate, reports the no-memory text.
  if (!detector) {
    errorText_ = kNoMemory;
    algorithm_ = raNone;
    return false;
  }

  recorder_.AttachDetector(detector.get());
  detector->SetHandler(&recorder_);
  // From here CaptureRate is the detector's rate, and the wave recorder feeds this detector.
  wave_.SetFormat(static_cast<uint32_t>(detector->SampleRate()), 1, 16, detector.get());
  detector_ = std::move(detector);
  algorithm_ = type;
  // The recorder counts samples at the capture rate: what it holds and what it was given in milliseconds
  // follow the new rate, so a recording continues in time across the change.
  recorder_.RescaleTimes(oldRate, CaptureRate());
  // The millisecond settings are converted again, since the capture rate may have changed.
  UpdateMinNoteLength();
  UpdateMinGap();
  UpdateLatency();

  // What ran is started again; the first failure stays in the error text.
  std::string firstError;
  // Keeps only the first failing restart's text, because later calls clear errorText_.
  auto note = [&](bool ok) {
    if (!ok && firstError.empty()) firstError = errorText_;
  };
  if (input) {
    note(StartSoundInput());
  } else if (withoutInput) {
    StartWithoutInput();
  }
  // A stopped recording resumes; an armed one is armed again.
  if (recording) {
    recorder_.ContinueRecording();
  } else if (armed) {
    recorder_.StartRecording(true);
  }
  if (midi) note(OpenMidiOut());
  if (messages) EnableNoteMessages(messageWindow, messageId);
  if (speaker) recorder_.EnableSpeaker();
  // The result is true even when a restart failed; only the error text shows it.
  errorText_ = firstError;
  return true;
}

// ---- TRealTimeZuziExt ----

TRealTimeZuziExt::TRealTimeZuziExt(int rate, int a4Index, IPcSpeaker* speaker)
    : TRealTimeZuzi(rate, a4Index, 84, speaker) {}

bool TRealTimeZuziExt::HasNoteOn() const {
  const TMidiMessageArray& array = recorder_.MessageArray;
  // Any channel counts, whatever its velocity.
  return std::any_of(array.begin(), array.end(), [](const TMidiMessageItem& m) { return (m.message & 0xF0) == 0x90; });
}

int TRealTimeZuziExt::MaxNoteOnVelocity() const {
  int loudest = 0;
  for (const TMidiMessageItem& m : recorder_.MessageArray)
    if ((m.message & 0xF0) == 0x90) loudest = std::max(loudest, static_cast<int>((m.message >> 16) & 0x7F));
  return loudest;
}

void TRealTimeZuziExt::MakeNotes(TNotes* notes, int track) const { Convert(notes, track, 0, 0); }

void TRealTimeZuziExt::MakeNotesByVelocity(TNotes* notes, int tracks) const {
  // Outside 1..9 is clamped, e.g. 12 becomes 9.
  tracks = std::clamp(tracks, 1, 9);
  if (!HasNoteOn()) return;
  const int loudest = MaxNoteOnVelocity();
  // Every note-on has velocity 0, so the velocity split cannot work and all notes go to track 1.
  if (loudest == 0) {
    Convert(notes, 1, 0, 0);
  } else {
    // For example, with 3 tracks and loudest 100, velocity 100 goes to track 3 − 300/101 = 1 and
    // velocity 10 to track 3 − 30/101 = 3.
    Convert(notes, 0, tracks, loudest);
  }
}

namespace {

// Program changes first, then note-ons, then note-offs among messages of one time; anything else before.
int MessageKindRank(uint32_t message) {
  switch (message & 0xF0) {
    case 0xC0: return 1;
    case 0x90: return 2;
    case 0x80: return 3;
    default: return 0;
  }
}

}  // namespace

void TRealTimeZuziExt::Convert(TNotes* notes, int track, int tracks, int loudest) const {
  if (!notes || !HasNoteOn()) return;
  const TMidiMessageArray& array = recorder_.MessageArray;
  std::vector<size_t> order(array.size());
  std::iota(order.begin(), order.end(), size_t{0});
  // A stable sort, so messages of the same time and kind keep their recorded order.
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    if (array[a].time != array[b].time) return array[a].time < array[b].time;
    return MessageKindRank(array[a].message) < MessageKindRank(array[b].message);
  });

  struct Open {
    bool active = false;
    int32_t start = 0;
    int velocity = 0;
    int program = 0;
    TNoteBendPtr bend;
  };
  std::array<int, 16> programs{};
  // One open-note slot for each of 16 channels × 128 keys.
  std::vector<Open> open(16 * 128);
  std::vector<TNotes::TNewNote> made;
  std::vector<TNoteBendPtr> bends;  // with the notes made, when the recording has any
  // The recorded bends by the time and the channel and key of their note-ons.
  std::vector<TRecordedBend> recorded = recorder_.MessageBends;
  const auto earlier = [](const TRecordedBend& a, const TRecordedBend& b) {
    return a.time != b.time ? a.time < b.time : a.note < b.note;
  };
  std::sort(recorded.begin(), recorded.end(), earlier);
  const auto bendAt = [&](int64_t time, uint32_t note) -> TNoteBendPtr {
    const auto it = std::lower_bound(recorded.begin(), recorded.end(), TRecordedBend{time, note, nullptr}, earlier);
    // A match needs the same time and the same channel and key bits (mask 0x7F0F).
    return it != recorded.end() && it->time == time && it->note == note ? it->bend : nullptr;
  };
  // At least 1, so the division below never divides by zero.
  const uint64_t rate = static_cast<uint64_t>(std::max(CaptureRate(), 1));

  auto add = [&](int channel, int key, const Open& o, int32_t end) {
    const int noteTrack = tracks ? tracks - (tracks * o.velocity) / (loudest + 1) : track;
    // The key is lowered by 24 and the channel is stored from 1.
    made.push_back({o.start, end, static_cast<uint8_t>(key - 24), VolumeOfMidiVelocity(static_cast<uint8_t>(o.velocity)),
                    static_cast<int8_t>(o.program), static_cast<uint8_t>(noteTrack), static_cast<uint8_t>(channel + 1)});
    // A bend is pushed for each note made, so both lists stay in step.
    if (!recorded.empty()) bends.push_back(o.bend);
  };

  for (size_t index : order) {
    const TMidiMessageItem& item = array[index];
    // 22050 units per second; times past the 32-bit range stay at its end.
    const uint64_t samples = static_cast<uint64_t>(std::max<int64_t>(item.time, 0));
    // The 128-bit product cannot overflow. For example, sample 44100 at rate 44100 gives 22050
    // units; negative times count as 0.
    const unsigned __int128 units = static_cast<unsigned __int128>(samples) * 22050u / rate;
    const int32_t t = static_cast<int32_t>(std::min<unsigned __int128>(units, std::numeric_limits<int32_t>::max()));
    const int key = static_cast<int>((item.message >> 8) & 0x7F);
    const int channel = static_cast<int>(item.message & 0x0F);
    Open& o = open[static_cast<size_t>(channel) * 128 + key];
    switch (item.message & 0xF0) {
      // A note-off with no open note is ignored.
      case 0x80:
        if (o.active) {
          add(channel, key, o, t);
          o.active = false;
        }
        break;
      case 0x90:
        // A second note-on for an open key ends the earlier note at this time, then opens a new
        // one.
        if (o.active) add(channel, key, o, t);
        o.start = t;
        o.velocity = static_cast<int>((item.message >> 16) & 0x7F);
        o.program = programs[channel];
        o.active = true;
        if (!recorded.empty()) o.bend = bendAt(item.time, item.message & 0x7F0Fu);
        break;
      // A program change's number is in the same byte as a note's key.
      case 0xC0: programs[channel] = key; break;
      default: break;
    }
  }
  // Notes still open after the last message are not added.
  if (made.empty()) return;
  const std::vector<TNote*> added = notes->NewNotes(made);
  // Bends are attached only when the document returns one note per bend; with no recorded bends,
  // this matches only when no notes were added.
  if (added.size() == bends.size())
    for (size_t i = 0; i < added.size(); ++i) added[i]->bend = bends[i];
}

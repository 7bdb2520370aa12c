// The real-time converter: a wave recorder captures the sound input in 10 ms buffers on its own thread and
// hands each one to the chosen note detector, whose handler, the note recorder, switches MIDI notes (and
// the other outputs) and records. The engine chooses the detector, opens and closes the MIDI output and the
// sound input, and converts its settings from milliseconds to samples; TRealTimeZuziExt adds the conversion
// of a finished recording into a note document.
//
// Every operation runs on the dialog's thread and answers false with the reason in ErrorText(); nothing
// throws. The whole live chain runs on the wave recorder's thread; the dialog reaches the recorder's
// outputs and recording only through the recorder's mailbox, and sets detector settings directly.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "audio/WaveRecorder.h"
#include "platform/base/Message.h"
#include "recognition/INoteDetector.h"
#include "recognition/TNoteRecorder.h"
#include "recognition/network/NetworkNotes.h"

class TNotes;

// raNetwork, the note network (TRealTimeNetwork.h), is this program's addition to the four.
enum TRealTimeAlgorithm : uint8_t { raNone = 0, raSensors = 1, raCorrelators = 2, raRhythm = 3, raNetwork = 4 };

class TRealTimeZuzi {
public:
  // rate: the base capture rate; a4Index: passed to every detector; bands: for the sensor and correlation
  // detectors. speaker: the recorder's tone output (null: the machine's PC speaker, where it opens).
  TRealTimeZuzi(int rate, int a4Index, int bands, IPcSpeaker* speaker = nullptr);
  virtual ~TRealTimeZuzi();
  TRealTimeZuzi(const TRealTimeZuzi&) = delete;
  TRealTimeZuzi& operator=(const TRealTimeZuzi&) = delete;

  // The wave-in choice (0 the mapper); a running input is restarted on it and may fail to restart.
  bool SetWaveInDevice(unsigned index);
  bool SetWaveInDeviceByName(const std::string& name);
  // The MIDI-out choice (0 the mapper); an open output is opened again on the new device.
  bool SetMidiOutDevice(unsigned index);
  bool SetMidiOutDeviceByName(const std::string& name);

  void SetMinNoteLength(int ms);
  void SetMinGap(int ms);
  // Detection delay of the highest band and the delay added per lower band, in ms.
  void SetLatency(float baseMs, float slopeMs);

  bool OpenMidiOut();
  void CloseMidiOut();
  bool EnableNoteMessages(platform::WindowHandle window, uint32_t message);
  void DisableNoteMessages();

  bool StartSoundInput();
  void StopSoundInput();
  // The no-input mode: the recorder takes frames while nothing is captured. The caller feeds the detector
  // itself, from a thread other than the one that issues the recorder's commands (which wait for its
  // frames), and stops feeding before the operations that reset or replace the detector (StopWithoutInput,
  // StartSoundInput, SetWaveInDevice, SetAlgorithm).
  void StartWithoutInput();
  void StopWithoutInput();

  // The note network's delay (ms, TRealTimeNetwork's range) and note making: taken when the network is
  // chosen (chosen again with other note making, its detector is made anew), and the delay also by a
  // running network detector at the input's next start.
  void SetNetworkDelay(int ms);
  int NetworkDelay() const { return networkDelayMs_; }
  void SetNetworkNoteSettings(const TNetworkNoteSettings& settings) { networkNotes_ = settings; }

  // Replaces the detector; what ran (input, recording, MIDI, note messages, speaker) is stopped for the
  // change and started again. False ("Нет памяти.") when the detector cannot be made: then nothing runs.
  bool SetAlgorithm(TRealTimeAlgorithm type);

  const std::string& ErrorText() const { return errorText_; }
  TRealTimeAlgorithm Algorithm() const { return algorithm_; }
  INoteDetector* Detector() const { return detector_.get(); }
  TNoteRecorder& Recorder() { return recorder_; }
  const TNoteRecorder& Recorder() const { return recorder_; }
  TWaveRecorder& WaveRecorder() { return wave_; }
  // The sound input runs while the wave recorder holds an open wave-in device.
  bool InputRunning() const { return wave_.IsCapturing(); }
  bool WithoutInput() const { return noInput_; }
  bool MidiOutOpen() const { return recorder_.MidiOn(); }
  // The rate the input is captured at, and the recorder's clock counts in: the detector's.
  int CaptureRate() const { return static_cast<int>(wave_.SampleRate()); }
  int BaseRate() const { return rate_; }
  int A4Index() const { return a4Index_; }
  int Bands() const { return bands_; }
  unsigned MidiOutDevice() const { return midiDevice_; }
  int MinNoteLength() const { return minLengthMs_; }
  int MinGap() const { return minGapMs_; }
  float LatencyBaseMs() const { return latencyBaseMs_; }
  float LatencySlopeMs() const { return latencySlopeMs_; }

private:
  // The machine's speaker when the engine was given no tone output; made before the recorder opens it.
  std::unique_ptr<IPcSpeaker> machineSpeaker_;

protected:
  TWaveRecorder wave_;
  TNoteRecorder recorder_;

private:
  void UpdateMinNoteLength();
  void UpdateMinGap();
  void UpdateLatency();

  std::string errorText_;
  TRealTimeAlgorithm algorithm_ = raNone;
  std::unique_ptr<INoteDetector> detector_;
  const int a4Index_;
  bool noInput_ = false;
  int minLengthMs_ = 0;
  int minGapMs_ = 0;
  float latencyBaseMs_ = 0;
  float latencySlopeMs_ = 0;
  unsigned midiDevice_ = 0;
  int networkDelayMs_ = 1000;
  TNetworkNoteSettings builtNetworkNotes_;  // those of the network detector there is
  TNetworkNoteSettings networkNotes_ = [] {
    TNetworkNoteSettings s;
    s.refined = true;
    return s;
  }();
  const int bands_;
  const int rate_;
};

class TRealTimeZuziExt : public TRealTimeZuzi {
public:
  TRealTimeZuziExt(int rate, int a4Index, IPcSpeaker* speaker = nullptr);

  // The recorder's message array holds a note-on.
  bool HasNoteOn() const;
  // The largest velocity of a note-on of the array (0 when none).
  int MaxNoteOnVelocity() const;
  // Adds the notes of the message array to the document, at 22050 units per second, on one track.
  void MakeNotes(TNotes* notes, int track) const;
  // The same with tracks by velocity: the loudest notes on track 1, the quietest on track `tracks` (1..9).
  void MakeNotesByVelocity(TNotes* notes, int tracks) const;

private:
  void Convert(TNotes* notes, int track, int tracks, int loudest) const;
};

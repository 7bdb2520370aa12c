// The embedded synthesizer behind the MIDI mapper (platform/mm/Synth.h). One render thread owns the
// FluidSynth instance: callers only queue stamped messages, and the thread applies them between the
// slices of the period it renders, each at the offset its stamp gives within the time since the last
// period, so the notes keep their spacing whatever the period's length.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <thread>

#include "platform/base/Clock.h"
#include "platform/base/Event.h"
#include "platform/mm/DeviceBackends.h"
#include "platform/mm/Devices.h"
#include "platform/mm/FluidSynthLibrary.h"
#include "platform/mm/Synth.h"
#include "platform/base/Translation.h"

using platform::Tr;

namespace platform {

namespace {

std::mutex g_hookMutex;
SynthRenderHook& Hook() {
  static auto* hook = new SynthRenderHook;
  return *hook;
}

// Why the synthesizer's last open failed on its wave output: the device's name and the device's code.
std::mutex g_failureMutex;
std::string g_failedOutput;
MMRESULT g_failedCode = MMSYSERR_NOERROR;

bool Exists(const std::string& path) { return !path.empty() && ::access(path.c_str(), R_OK) == 0; }

}  // namespace

std::vector<std::string> SynthSoundFontCandidates() {
  return {"/usr/share/sounds/sf2/default-GM.sf2", "/usr/share/sounds/sf2/FluidR3_GM.sf2",
          "/usr/share/sounds/sf2/TimGM6mb.sf2",   "/usr/share/soundfonts/default.sf2",
          "/usr/share/soundfonts/FluidR3_GM.sf2", "/usr/share/sounds/sf3/default-GM.sf3"};
}

std::string FindSynthSoundFont() {
  const std::string named = GetDeviceSettings().soundFont;
  if (!named.empty()) return named;
  for (const std::string& path : SynthSoundFontCandidates())
    if (Exists(path)) return path;
  return std::string();
}

std::string SynthOutputErrorText(const std::string& output, MMRESULT code) {
  return platform::Fill(Tr("mm", "Синтезатор %1 не может открыть устройство вывода звука %2: %3"),
                        {kSynthName, output, WaveOutGetErrorText(code)});
}

void SetSynthRenderHook(SynthRenderHook hook) {
  std::lock_guard<std::mutex> lock(g_hookMutex);
  Hook() = std::move(hook);
}

namespace mmdetail {

namespace {

// The loaded synthesizer is kept for the process, keyed by its soundfont: loading a large soundfont takes
// a while, and the device is opened for every playback. Only one device uses it at a time (a MIDI device
// has one user), so it is handed over under a lock and reset for each new user.
struct LoadedSynth {
  fluid_settings_t* settings = nullptr;
  fluid_synth_t* synth = nullptr;
  std::string soundFont;
};

std::mutex g_loadedMutex;
LoadedSynth* g_loaded = nullptr;  // never freed: reachable for the process's life

void QuietFluid(const FluidSynthApi* fl) {
  static std::once_flag once;
  std::call_once(once, [fl] {
    for (int level : {FLUID_PANIC, FLUID_ERR, FLUID_WARN, FLUID_INFO, FLUID_DBG})
      fl->fluid_set_log_function(level, nullptr, nullptr);
  });
}

// The synthesizer with the soundfont loaded, reset; null when the soundfont does not load.
fluid_synth_t* LoadSynth(const std::string& soundFont) {
  const FluidSynthApi* fl = FluidSynth();
  if (!fl) return nullptr;
  std::lock_guard<std::mutex> lock(g_loadedMutex);
  QuietFluid(fl);
  if (g_loaded && g_loaded->soundFont == soundFont) {
    fl->fluid_synth_system_reset(g_loaded->synth);
    return g_loaded->synth;
  }
  fluid_settings_t* settings = fl->new_fluid_settings();
  if (!settings) return nullptr;
  fl->fluid_settings_setnum(settings, "synth.sample-rate", kSynthRate);
  fl->fluid_settings_setnum(settings, "synth.gain", 0.4);
  // Stop and pause must fall silent at once: no reverb or chorus tail rings on after the voices.
  fl->fluid_settings_setint(settings, "synth.reverb.active", 0);
  fl->fluid_settings_setint(settings, "synth.chorus.active", 0);
  // Only the render thread calls it.
  fl->fluid_settings_setint(settings, "synth.threadsafe-api", 0);
  fluid_synth_t* synth = fl->new_fluid_synth(settings);
  if (!synth || fl->fluid_synth_sfload(synth, soundFont.c_str(), 1) == FLUID_FAILED) {
    if (synth) fl->delete_fluid_synth(synth);
    fl->delete_fluid_settings(settings);
    return nullptr;
  }
  if (g_loaded) {
    fl->delete_fluid_synth(g_loaded->synth);
    fl->delete_fluid_settings(g_loaded->settings);
  } else {
    g_loaded = new LoadedSynth;
  }
  *g_loaded = LoadedSynth{settings, synth, soundFont};
  return synth;
}

class SynthMidiOut final : public MidiOutDevice {
public:
  explicit SynthMidiOut(fluid_synth_t* synth)
      : fl_(*FluidSynth()),
        synth_(synth),
        memory_(size_t(kSynthBuffers) * kSynthPeriodFrames * 2),
        headers_(kSynthBuffers),
        left_(kSynthPeriodFrames),
        right_(kSynthPeriodFrames) {
    for (uint32_t i = 0; i < kSynthBuffers; ++i) {
      headers_[i].data = reinterpret_cast<char*>(memory_.data() + size_t(i) * kSynthPeriodFrames * 2);
      headers_[i].bufferLength = kSynthPeriodFrames * 4;
      headers_[i].flags.store(WHDR_PREPARED | WHDR_DONE);
    }
  }

  // Opens the wave output and starts rendering into it; false (and the output's code) when it does not open.
  bool Start(const DeviceEntry& output, MMRESULT& result) {
    WaveFormat format;
    format.channels = 2;
    format.samplesPerSec = kSynthRate;
    format.bitsPerSample = 16;
    format.blockAlign = 4;
    format.avgBytesPerSec = kSynthRate * 4;
    result = MMSYSERR_NOERROR;
    if (output.isVirtual) {
      output_ = OpenVirtualWaveOut(output.virtualIndex, format, &bufferDone_, result);
    } else {
      // Periods of the synthesizer's own length, so that a freed buffer is seen (and refilled) at once.
      PcmLatency latency;
      latency.periodUs = kSynthPeriodFrames * 1000000u / kSynthRate;
      latency.bufferUs = 2 * kSynthBuffers * latency.periodUs;
      output_ = OpenAlsaWaveOut(output.alsaName, format, &bufferDone_, result, latency);
    }
    if (!output_) {
      if (result == MMSYSERR_NOERROR) result = MMSYSERR_ERROR;
      return false;
    }
    closed_ = false;
    lastRenderMs_ = CurrentClock().NowMs();
    thread_ = std::thread([this] { Run(); });
    return true;
  }

  ~SynthMidiOut() override { Close(); }

  MMRESULT ShortMsg(uint32_t message) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (closed_) return MMSYSERR_INVALHANDLE;
    uint8_t status = message & 0xFF;
    uint8_t data1 = (message >> 8) & 0x7F, data2 = (message >> 16) & 0x7F;
    if (status < 0x80) {  // running status: both bytes are data of the last status
      if (!lastStatus_) return MMSYSERR_INVALPARAM;
      data2 = data1;
      data1 = status;
      status = lastStatus_;
    } else if (status < 0xF0) {
      lastStatus_ = status;
    } else {
      return MMSYSERR_NOERROR;  // system messages carry nothing the synthesizer plays
    }
    pending_.push_back(Stamped{CurrentClock().NowMs(), status, data1, data2});
    return MMSYSERR_NOERROR;
  }

  MMRESULT Reset() override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (closed_) return MMSYSERR_INVALHANDLE;
    pending_.push_back(Stamped{CurrentClock().NowMs(), kReset, 0, 0});
    return MMSYSERR_NOERROR;
  }

  void Close() override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (closed_) return;
      closed_ = true;
    }
    bufferDone_.Set();
    if (thread_.joinable()) thread_.join();
    output_->Reset();
    output_->Close();
  }

private:
  static constexpr uint8_t kReset = 0;  // a pending entry that silences everything
  struct Stamped {
    uint64_t ms;
    uint8_t status, data1, data2;
  };

  void Apply(const Stamped& e) {
    const int channel = e.status & 0x0F;
    switch (e.status & 0xF0) {
      case 0x80: fl_.fluid_synth_noteoff(synth_, channel, e.data1); break;
      case 0x90: fl_.fluid_synth_noteon(synth_, channel, e.data1, e.data2); break;  // velocity 0 is a note off
      case 0xA0: fl_.fluid_synth_key_pressure(synth_, channel, e.data1, e.data2); break;
      case 0xB0: fl_.fluid_synth_cc(synth_, channel, e.data1, e.data2); break;
      case 0xC0: fl_.fluid_synth_program_change(synth_, channel, e.data1); break;
      case 0xD0: fl_.fluid_synth_channel_pressure(synth_, channel, e.data1); break;
      case 0xE0: fl_.fluid_synth_pitch_bend(synth_, channel, e.data1 | (e.data2 << 7)); break;
      default:  // the device's reset: sustain released and every voice cut
        for (int c = 0; c < 16; ++c) fl_.fluid_synth_cc(synth_, c, 64, 0);
        fl_.fluid_synth_all_sounds_off(synth_, -1);
        break;
    }
  }

  // Renders frames [from, to) of the period into out.
  void RenderSlice(int16_t* out, uint32_t from, uint32_t to) {
    if (to <= from) return;
    const int count = static_cast<int>(to - from);
    fl_.fluid_synth_write_float(synth_, count, left_.data(), 0, 1, right_.data(), 0, 1);
    for (int i = 0; i < count; ++i) {
      out[2 * (from + i)] = ToSample(left_[i]);
      out[2 * (from + i) + 1] = ToSample(right_[i]);
    }
  }
  static int16_t ToSample(float v) {
    const float scaled = std::nearbyint(v * 32767.0f);
    return static_cast<int16_t>(std::clamp(scaled, -32768.0f, 32767.0f));
  }

  // Renders one period into the header: the messages that arrived since the last period at the offsets
  // their stamps give.
  void RenderPeriod(WaveHeader& header) {
    std::vector<Stamped> due;
    uint64_t now;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      due.swap(pending_);
      now = CurrentClock().NowMs();
    }
    const uint64_t since = lastRenderMs_;
    lastRenderMs_ = now;
    auto* out = reinterpret_cast<int16_t*>(header.data);
    uint32_t done = 0;
    for (const Stamped& e : due) {
      const uint64_t ms = e.ms > since ? e.ms - since : 0;
      const uint32_t at = static_cast<uint32_t>(std::min<uint64_t>(ms * kSynthRate / 1000, kSynthPeriodFrames - 1));
      if (at > done) {
        RenderSlice(out, done, at);
        done = at;
      }
      Apply(e);
    }
    RenderSlice(out, done, kSynthPeriodFrames);
    std::lock_guard<std::mutex> lock(g_hookMutex);
    if (Hook()) Hook()(out, kSynthPeriodFrames);
  }

  void Run() {
    for (;;) {
      {
        std::lock_guard<std::mutex> lock(mutex_);
        if (closed_) return;
      }
      bool queued = false;
      for (WaveHeader& h : headers_) {
        if (h.Has(WHDR_INQUEUE)) continue;
        RenderPeriod(h);
        if (output_->Write(&h) != MMSYSERR_NOERROR) h.flags.store(WHDR_PREPARED | WHDR_DONE);
        queued = true;
      }
      if (!queued) bufferDone_.Wait();
    }
  }

  const FluidSynthApi& fl_;  // loaded: the synthesizer was made with it
  fluid_synth_t* const synth_;
  Event bufferDone_{Event::AutoReset};  // the output's event: set whenever it is done with a buffer
  std::unique_ptr<WaveOutDevice> output_;
  std::vector<int16_t> memory_;
  std::vector<WaveHeader> headers_;
  std::vector<float> left_, right_;  // render thread only
  uint64_t lastRenderMs_ = 0;        // render thread only
  std::thread thread_;
  std::mutex mutex_;
  bool closed_ = true;  // until started
  uint8_t lastStatus_ = 0;
  std::vector<Stamped> pending_;
};

}  // namespace

std::vector<DeviceEntry> SynthDevices() { return {DeviceEntry{kSynthName, false, "", 0, true}}; }

std::unique_ptr<MidiOutDevice> OpenSynthMidiOut(MMRESULT& result) {
  const std::string soundFont = FindSynthSoundFont();
  fluid_synth_t* synth = soundFont.empty() ? nullptr : LoadSynth(soundFont);
  if (!synth) {
    result = MIDIERR_NOSOUNDFONT;
    return nullptr;
  }
  // The output: ALSA's PCM of the settings, or with the virtual devices only the file sink.
  const DeviceSettings settings = GetDeviceSettings();
  DeviceEntry output;
  if (settings.alsa) {
    output = DeviceEntry{settings.synthPcm, false, settings.synthPcm, 0};
  } else {
    for (const DeviceEntry& e : VirtualWaveOutDevices())
      if (e.name == kVirtualFileSink) output = e;
  }
  auto device = std::make_unique<SynthMidiOut>(synth);
  MMRESULT opened = MMSYSERR_NOERROR;
  if (!device->Start(output, opened)) {
    std::lock_guard<std::mutex> lock(g_failureMutex);
    g_failedOutput = output.isVirtual ? "«" + output.name + "»" : "ALSA «" + output.alsaName + "»";
    g_failedCode = opened;
    result = MIDIERR_SYNTHOUTPUT;
    return nullptr;
  }
  result = MMSYSERR_NOERROR;
  return device;
}

std::string SynthOutputErrorText() {
  std::lock_guard<std::mutex> lock(g_failureMutex);
  return platform::SynthOutputErrorText(g_failedOutput, g_failedCode);
}

}  // namespace mmdetail
}  // namespace platform

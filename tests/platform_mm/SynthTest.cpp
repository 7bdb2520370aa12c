// The embedded synthesizer as a device: where the mapper turns to it, and the words of its failures and of
// wave devices that do not open. What it plays is heard by tests/audio_midi/SynthListeningTest.cpp.
#include "platform/mm/Synth.h"

#include <gtest/gtest.h>

#include "platform/mm/DeviceBackends.h"
#include "platform/mm/MidiOut.h"
#include "platform/mm/WaveIn.h"
#include "platform/mm/WaveOut.h"
#include "tests/platform_mm/MmTestSupport.h"

using namespace platform;
using mmdetail::DeviceEntry;

namespace {

// Port entries differ only by name: the other three fields are the same fixed values in every
// case, so only the name decides how the mapper treats them.
DeviceEntry Port(const char* name) { return DeviceEntry{name, false, "14:0", 0}; }
// The virtual log device's entry, with true in the second field where Port has false and an empty
// third field.
DeviceEntry Log() { return DeviceEntry{kVirtualMidiLog1, true, "", 0}; }
// The first entry that SynthDevices gives, so each case lists the same synthesizer entry as the
// last one.
DeviceEntry Synth() { return mmdetail::SynthDevices().front(); }

// Each case lists devices in order and names the one ChooseMidiMapper must pick. A through port
// loses to the synthesizer but is chosen when it stands alone. A port named as a synthesizer, or a
// virtual device, wins over the embedded synthesizer.
TEST(SynthMapperTest, TheMapperPlaysThroughTheSynthesizerOnlyWhereNothingElseSounds) {
  const struct {
    const char* what;
    std::vector<DeviceEntry> list;
    std::string chosen;  // empty: none
  } cases[] = {
      {"only a through port", {Port("Midi Through Port-0"), Synth()}, kSynthName},
      {"nothing but the synthesizer", {Synth()}, kSynthName},
      {"a synthesizer's port",
       {Port("Midi Through Port-0"), Port("Synth input port (4242:0)"), Synth()},
       "Synth input port (4242:0)"},
      {"a virtual device", {Log(), Synth()}, kVirtualMidiLog1},
      {"only a through port, no synthesizer", {Port("Midi Through Port-0")}, "Midi Through Port-0"},
      {"nothing", {}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    DeviceEntry chosen;
    // The return value says whether anything was chosen: for the empty list it is false and chosen
    // is not read.
    EXPECT_EQ(mmdetail::ChooseMidiMapper(c.list, chosen), !c.chosen.empty());
    if (!c.chosen.empty()) {
      EXPECT_EQ(chosen.name, c.chosen);
    }
  }
}

// A soundfont path that does not exist makes opening the synthesizer fail with
// MIDIERR_NOSOUNDFONT, and its error text must tell what to install.
TEST(SynthMapperTest, WithoutASoundfontItSaysWhatToInstall) {
  DeviceSettings settings;
  settings.soundFont = "/nonexistent/none.sf2";
  mmtest::VirtualDevicesOnly devices(settings);
  // The synthesizer is taken to be the last output device; the name check below confirms that
  // before it is opened.
  const int synth = static_cast<int>(MidiOutGetNumDevs()) - 1;
  std::string name;
  ASSERT_EQ(MidiOutGetDevName(synth, name), MMSYSERR_NOERROR);
  ASSERT_EQ(name, kSynthName);
  // The second attempt must fail the same way; any other error would show that the first failed
  // open kept the device.
  for (int attempt = 0; attempt < 2; ++attempt) {  // a failed open leaves the device free
    HMIDIOUT out;
    EXPECT_EQ(MidiOutOpen(&out, synth), MIDIERR_NOSOUNDFONT);
    EXPECT_FALSE(out);
  }
  const std::string text = MidiOutGetErrorText(MIDIERR_NOSOUNDFONT);
  EXPECT_EQ(text, kNoSoundFontText);
  // The text must name the two soundfont packages and the RZ_SOUNDFONT variable, each looked for
  // on its own.
  for (const char* needed : {"fluid-soundfont-gm", "timgm6mb-soundfont", "RZ_SOUNDFONT"})
    EXPECT_NE(text.find(needed), std::string::npos) << needed;
}

TEST(SynthMapperTest, AnOutputThatDoesNotOpenIsNamedByItsAlsaName) {
  // Without a soundfont the open would stop at MIDIERR_NOSOUNDFONT and never reach the ALSA output
  // this test is about.
  if (FindSynthSoundFont().empty()) GTEST_SKIP() << "no General MIDI soundfont is installed";
  const DeviceSettings previous = GetDeviceSettings();
  DeviceSettings settings;
  settings.alsa = true;
  settings.virtualDevices = false;
  settings.synthPcm = "hw:77,0";  // no such card
  SetDeviceSettings(settings);
  HMIDIOUT out;
  const MMRESULT result = MidiOutOpen(&out, static_cast<int>(MidiOutGetNumDevs()) - 1);
  const std::string text = MidiOutGetErrorText(result);
  // Settings are restored before any ASSERT, so a failing assertion cannot leave the ALSA settings
  // in place for later tests.
  SetDeviceSettings(previous);
  ASSERT_EQ(result, MIDIERR_SYNTHOUTPUT);
  const std::string named = "Синтезатор FluidSynth не может открыть устройство вывода звука ALSA «hw:77,0»: ";
  // Only the prefix naming the ALSA device is fixed. The device's own reason follows it, so the
  // text must run at least 10 characters further.
  ASSERT_EQ(text.substr(0, named.size()), named);
  EXPECT_GT(text.size(), named.size() + 10) << "the device's own reason follows";
}

// Under ALSA settings the open error text puts a prefix naming the ALSA device before the plain
// text; WAVE_MAPPER is named as «default». Under virtual devices the plain text comes back
// unchanged.
TEST(WaveOpenErrorTextTest, AnAlsaDeviceIsNamedAVirtualOneIsNot) {
  const DeviceSettings previous = GetDeviceSettings();
  DeviceSettings alsa;
  alsa.alsa = true;
  SetDeviceSettings(alsa);
  const std::string busy = WaveOutGetErrorText(MMSYSERR_ALLOCATED);
  EXPECT_EQ(WaveOutOpenErrorText(WAVE_MAPPER, MMSYSERR_ALLOCATED),
            "Устройство вывода звука ALSA «default» не открывается: " + busy);
  EXPECT_EQ(WaveInOpenErrorText(WAVE_MAPPER, MMSYSERR_BADDEVICEID),
            "Устройство записи звука ALSA «default» не открывается: " + WaveInGetErrorText(MMSYSERR_BADDEVICEID));
  // An id that names no device has nothing to name.
  EXPECT_EQ(WaveOutOpenErrorText(100000, MMSYSERR_BADDEVICEID), WaveOutGetErrorText(MMSYSERR_BADDEVICEID));
  SetDeviceSettings(previous);

  // Virtual devices give the plain error text for any device id and any error, whether or not it
  // concerns the format or memory.
  mmtest::VirtualDevicesOnly devices;
  EXPECT_EQ(WaveOutOpenErrorText(WAVE_MAPPER, MMSYSERR_ALLOCATED), busy);
  EXPECT_EQ(WaveOutOpenErrorText(1, WAVERR_BADFORMAT), WaveOutGetErrorText(WAVERR_BADFORMAT));
  EXPECT_EQ(WaveInOpenErrorText(0, MMSYSERR_NOMEM), WaveInGetErrorText(MMSYSERR_NOMEM));
}

}  // namespace

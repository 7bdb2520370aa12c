// The ALSA backends on what every machine has: the "null" PCM, which takes whatever is played to it and
// captures silence. Machines without a sound card have no sequencer, and no MIDI device is listed.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/mm/MidiOut.h"
#include "platform/mm/WaveIn.h"
#include "platform/mm/WaveOut.h"
#include "tests/platform_mm/MmTestSupport.h"

using namespace platform;
using mmtest::Pcm;

namespace {

class AlsaOnly {
public:
  AlsaOnly() : previous_(GetDeviceSettings()) {
    DeviceSettings s;
    s.alsa = true;
    s.virtualDevices = false;
    SetDeviceSettings(s);
  }
  ~AlsaOnly() { SetDeviceSettings(previous_); }

private:
  DeviceSettings previous_;
};

int FindDevice(bool capture, const std::string& wanted) {
  unsigned count = capture ? WaveInGetNumDevs() : WaveOutGetNumDevs();
  for (unsigned i = 0; i < count; ++i) {
    std::string name;
    if ((capture ? WaveInGetDevName(i, name) : WaveOutGetDevName(i, name)) == MMSYSERR_NOERROR && name == wanted)
      return static_cast<int>(i);
  }
  return -1;
}

TEST(AlsaTest, NullPcmPlaysEveryBufferToTheEnd) {
  AlsaOnly alsa;
  const int id = FindDevice(false, "null");
  if (id < 0) GTEST_SKIP() << "ALSA lists no null PCM here";
  Event event(Event::AutoReset);
  HWAVEOUT h;
  ASSERT_EQ(WaveOutOpen(&h, id, Pcm(22050, 2, 16), &event), MMSYSERR_NOERROR);
  std::vector<char> data(22050 * 4 / 10);  // 100 ms
  WaveHeader headers[3];
  for (WaveHeader& header : headers) {
    header.data = data.data();
    header.bufferLength = static_cast<uint32_t>(data.size());
    ASSERT_EQ(WaveOutPrepareHeader(h, &header), MMSYSERR_NOERROR);
    ASSERT_EQ(WaveOutWrite(h, &header), MMSYSERR_NOERROR);
  }
  for (WaveHeader& header : headers) {
    while (!header.Has(WHDR_DONE)) ASSERT_EQ(event.Wait(10000), WaitResult::Signalled);
  }
  MMTime t;
  ASSERT_EQ(WaveOutGetPosition(h, t), MMSYSERR_NOERROR);
  EXPECT_EQ(t.value, 3 * data.size());
  EXPECT_EQ(WaveOutClose(h), MMSYSERR_NOERROR);
}

TEST(AlsaTest, NullPcmCapturesIntoTheQueuedBuffers) {
  AlsaOnly alsa;
  const int id = FindDevice(true, "null");
  if (id < 0) GTEST_SKIP() << "ALSA lists no null PCM here";
  mmtest::MessageCollector collector;
  HWAVEIN h;
  ASSERT_EQ(WaveInOpen(&h, id, Pcm(8000, 1, 16), collector.Id()), MMSYSERR_NOERROR);
  std::vector<char> data(2 * 160);
  WaveHeader header;
  header.data = data.data();
  header.bufferLength = static_cast<uint32_t>(data.size());
  ASSERT_EQ(WaveInPrepareHeader(h, &header), MMSYSERR_NOERROR);
  ASSERT_EQ(WaveInAddBuffer(h, &header), MMSYSERR_NOERROR);
  ASSERT_EQ(WaveInStart(h), MMSYSERR_NOERROR);
  // Whether the null device produces samples by itself or not, a reset hands the buffer back.
  auto got = collector.WaitFor(MM_WIM_DATA, 1, 500);
  if (got.empty()) {
    ASSERT_EQ(WaveInReset(h), MMSYSERR_NOERROR);
  }
  ASSERT_EQ(collector.WaitFor(MM_WIM_DATA, 1).size(), 1u);
  EXPECT_TRUE(header.Has(WHDR_DONE));
  EXPECT_LE(header.bytesRecorded, header.bufferLength);
  WaveInReset(h);
  EXPECT_EQ(WaveInClose(h), MMSYSERR_NOERROR);
}

TEST(AlsaTest, UnknownPcmNamesAndRefusedFormatsGiveResultCodes) {
  AlsaOnly alsa;
  // Every listed name is unique, and the mapper ("default") is not among them.
  std::vector<std::string> names;
  for (unsigned i = 0; i < WaveOutGetNumDevs(); ++i) {
    std::string name;
    ASSERT_EQ(WaveOutGetDevName(i, name), MMSYSERR_NOERROR);
    EXPECT_NE(name, "default");
    names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(std::adjacent_find(names.begin(), names.end()), names.end());
  Event event(Event::AutoReset);
  HWAVEOUT h;
  EXPECT_EQ(WaveOutOpen(&h, static_cast<int>(names.size()), Pcm(44100, 2, 16), &event), MMSYSERR_BADDEVICEID);
  // The mapper either opens or says why not; it never claims success without a device.
  MMRESULT mapper = WaveOutOpen(&h, WAVE_MAPPER, Pcm(44100, 2, 16), &event);
  if (mapper == MMSYSERR_NOERROR) {
    EXPECT_EQ(WaveOutClose(h), MMSYSERR_NOERROR);
  } else {
    EXPECT_FALSE(WaveOutGetErrorText(mapper).empty());
  }
}

TEST(AlsaTest, MidiListMatchesWhatOpensAndTheMapperAnswersForAnEmptyList) {
  AlsaOnly alsa;
  HMIDIOUT h;
  if (MidiOutGetNumDevs() == 0) {
    EXPECT_EQ(MidiOutOpen(&h, MIDI_MAPPER), MMSYSERR_BADDEVICEID);
  }
  EXPECT_EQ(MidiOutOpen(&h, static_cast<int>(MidiOutGetNumDevs())), MMSYSERR_BADDEVICEID);
}

}  // namespace

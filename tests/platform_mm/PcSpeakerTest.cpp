// The PC speaker: tones as the kernel's speaker device takes them, written to a file the device settings
// name, and the files it refuses.
#include "platform/mm/PcSpeaker.h"

#include <gtest/gtest.h>
#include <linux/input.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/mm/Devices.h"
#include "tests/support/TestSupport.h"

namespace {

struct ToneEvent {
  int type, code, value;
  bool operator==(const ToneEvent&) const = default;
};

// The input events of a file, as the kernel's device would have read them.
std::vector<ToneEvent> EventsOf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<ToneEvent> events;
  input_event e{};
  while (in.read(reinterpret_cast<char*>(&e), sizeof e)) events.push_back({e.type, e.code, e.value});
  EXPECT_TRUE(in.eof() && in.gcount() == 0) << "a partial event";
  return events;
}

ToneEvent Tone(int hz) { return {EV_SND, SND_TONE, hz}; }

class PcSpeakerTest : public ::testing::Test {
protected:
  PcSpeakerTest() : saved_(platform::GetDeviceSettings()) {}
  ~PcSpeakerTest() override { platform::SetDeviceSettings(saved_); }

  void Name(const std::string& file) {
    platform::DeviceSettings settings = saved_;
    settings.pcSpeakerFile = file;
    platform::SetDeviceSettings(settings);
  }

  rztest::TempDir dir;

private:
  platform::DeviceSettings saved_;
};

TEST_F(PcSpeakerTest, TonesGoToTheNamedFileAsTheDeviceTakesThem) {
  const std::string file = dir / "speaker";
  rztest::WriteFileText(file, "");
  Name(file);
  platform::PcSpeaker speaker;
  ASSERT_TRUE(speaker.Open());
  EXPECT_TRUE(speaker.IsOpen());
  speaker.Tone(440);
  speaker.Tone(19);
  speaker.Tone(18);     // the lowest tone silences
  speaker.Tone(40000);  // beyond the device's range: its highest
  speaker.Off();
  speaker.Close();  // silences before it closes
  EXPECT_FALSE(speaker.IsOpen());
  speaker.Tone(440);  // closed: nothing
  EXPECT_EQ(EventsOf(file), (std::vector<ToneEvent>{Tone(440), Tone(19), Tone(0), Tone(32767), Tone(0), Tone(0)}));
}

TEST_F(PcSpeakerTest, OnlyAToneDeviceOrAWritableFileOpens) {
  const std::string file = dir / "speaker";
  rztest::WriteFileText(file, "");
  platform::PcSpeaker speaker;
  EXPECT_FALSE(speaker.Open(dir / "missing", false));  // never created
  EXPECT_FALSE(speaker.Open(dir.path(), false));       // a folder
  EXPECT_FALSE(speaker.Open("/dev/null", false));      // a device that is no input device
  EXPECT_FALSE(speaker.Open(file, true));              // a file where only a tone device will do
  EXPECT_FALSE(speaker.IsOpen());
  speaker.Tone(440);  // not open: nothing, no failure
  EXPECT_TRUE(speaker.Open(file, false));
  // Opening again closes the first file, which is silenced.
  EXPECT_FALSE(speaker.Open(dir / "missing", false));
  EXPECT_FALSE(speaker.IsOpen());
  EXPECT_EQ(EventsOf(file), (std::vector<ToneEvent>{Tone(0)}));
  // Without a file in the settings the kernel's device is the only choice: a plain file never stands in.
  Name("");
  if (!rztest::FileExists(platform::kPcSpeakerDevice)) {
    EXPECT_FALSE(speaker.Open());
  }
}

}  // namespace

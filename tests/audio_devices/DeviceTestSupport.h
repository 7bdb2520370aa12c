// Shared by the player and recorder tests: virtual devices only, on a virtual clock that the test moves.
#pragma once

#include <functional>
#include <string>

#include "platform/base/Clock.h"
#include "platform/mm/Devices.h"
#include "tests/support/TestSupport.h"

namespace devtest {

class VirtualDevices {
public:
  explicit VirtualDevices(platform::DeviceSettings settings = {}) : previous_(platform::GetDeviceSettings()) {
    settings.alsa = false;
    settings.virtualDevices = true;
    platform::SetDeviceSettings(settings);
  }
  ~VirtualDevices() { platform::SetDeviceSettings(previous_); }

private:
  platform::DeviceSettings previous_;
};

// Makes a file with sox from "OUT FORMAT-OPTIONS synth ...": the format options go before the output.
inline void Sox(const std::string& arguments) {
  const size_t fileEnd = arguments.find(' ');
  const size_t effects = arguments.find(" synth ");
  ASSERT_NE(effects, std::string::npos);
  const std::string command = "sox -D -n " + arguments.substr(fileEnd + 1, effects - fileEnd - 1) + " " +
                              arguments.substr(0, fileEnd) + arguments.substr(effects);
  rztest::RunResult r = rztest::Run(command + " 2>&1");
  ASSERT_EQ(r.status, 0) << command << "\n" << r.output;
}

// The sample bytes of a WAV file as sox reads them.
inline std::vector<uint8_t> RawSamples(const rztest::TempDir& dir, const std::string& wav) {
  const std::string raw = dir / "samples.raw";
  rztest::RunResult r = rztest::Run("sox " + rztest::ShellQuote(wav) + " -t raw " + rztest::ShellQuote(raw) + " 2>&1");
  EXPECT_EQ(r.status, 0) << r.output;
  return rztest::ReadFileBytes(raw);
}

inline std::string Soxi(const std::string& option, const std::string& wav) {
  rztest::RunResult r = rztest::Run("soxi " + option + " " + rztest::ShellQuote(wav));
  EXPECT_EQ(r.status, 0) << r.output;
  return r.output;
}

// Moves the clock in steps until done() holds. A step is taken only once `waiters` threads (the device's
// and the player's) are waiting on the clock, that is once each has dealt with everything that was due:
// time never runs ahead of the code under test.
inline bool DriveUntil(platform::VirtualClock& clock, const std::function<bool()>& done, uint64_t stepMs = 50,
                       size_t waiters = 2, int maxSteps = 4000) {
  for (int i = 0; i < maxSteps; ++i) {
    if (done()) return true;
    if (!clock.WaitForWaiters(waiters, 20)) continue;  // busy, or finished: look again
    if (done()) return true;
    clock.Advance(stepMs);
  }
  return done();
}

}  // namespace devtest

// A shell test that plays: the logging virtual MIDI device, the global player's ticker, and the virtual
// clock, which the test moves by hand while the player's timer thread waits on it.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "app/OpenDocument.h"
#include "app/iChildW.h"
#include "app/iplay.h"
#include "audio/NotesPlayer.h"
#include "audio/ZuziMidiOut.h"
#include "platform/base/Clock.h"
#include "platform/base/Window.h"
#include "platform/mm/Devices.h"
#include "tests/app/ShellTestSupport.h"

namespace shelltest {

// The sample at a time in milliseconds of the notes the playing tests make (22,050 samples a second).
constexpr int32_t U(int64_t ms) { return static_cast<int32_t>(ms * 22050 / 1000); }

class PlaybackTest : public ShellTest {
protected:
  // The devices become the virtual ones; the derived test sets its options and starts the main window.
  void SetUp() override {
    ShellTest::SetUp();
    savedDevices_ = platform::GetDeviceSettings();
    platform::DeviceSettings settings;
    settings.alsa = false;
    settings.virtualDevices = true;
    platform::SetDeviceSettings(settings);
    platform::ClearVirtualMidiLog();
    SetZuziPlay(&ticker);
  }
  void TearDown() override {
    ShellTest::TearDown();
    UseVirtualClock();
    // The global player outlives the test; it is let go before the clock and the devices change back.
    GetZuziMidiOut().ReleaseOwner(platform::WindowHandle());
    SetZuziPlay(nullptr);
    platform::SetDeviceSettings(savedDevices_);
  }

  TNotesPlayer& Player() { return GetZuziMidiOut().Player(); }
  // The timer thread has done what is due now: it waits on the clock, or nothing is armed. Other threads
  // wait on the clock too (an audio window's output), so one waiter does not tell that the timer thread is
  // back at its wait: after a step of time, as many threads must wait as did before it, unless one of them
  // has left the clock for good, which is given a moment (real time) before fewer are taken.
  void Settle(size_t waiters = 1) {
    const auto fewerFrom = std::chrono::steady_clock::now() + std::chrono::milliseconds(250);
    while (Player().GetState() == TNotesPlayer::npPlaying) {
      if (clock_.WaitForWaiters(waiters, 1)) return;
      if (waiters > 1 && std::chrono::steady_clock::now() > fewerFrom) waiters = 1;
    }
  }
  void Advance(uint64_t ms) {
    Settle();
    for (uint64_t i = 0; i < ms; ++i) {
      const size_t waiters = clock_.Waiters();
      clock_.Advance(1);
      Settle(std::max<size_t>(waiters, 1));
    }
  }
  // A tick of the ticker, delivered.
  void Tick() {
    ticker.Timer1Timer();
    Pump();
  }

  // The real clock for a while (an audio window's overview waits on it under its progress dialog).
  void UseRealClock() { scoped_.reset(); }
  void UseVirtualClock() {
    if (!scoped_) scoped_ = std::make_unique<platform::ScopedClock>(clock_);
  }
  // A tone of three seconds in an audio window.
  TWaveChild* OpenAudio(const std::string& path) {
    MakeTone(path, 3.0);
    UseRealClock();
    OpenFile(path);
    Pump();
    UseVirtualClock();
    for (TMDIChild* w : main->DocumentWindows())
      if (auto* wave = dynamic_cast<TWaveChild*>(w)) return wave;
    return nullptr;
  }
  // Runs a synchronous play while another thread moves the clock whenever a thread pauses on it with a
  // plain sleep (the head start of the notes); the clock's time when it began. The player's timer thread
  // waits on the clock too, but time must not pass for it while the GUI thread is busy cueing the audio,
  // or the notes would start later by however long that took. With ready, each step also waits until
  // ready() holds (an output that must keep up with the clock).
  template <class Start>
  uint64_t SyncPlayWith(Start start) {
    return SyncPlayWith(start, [] { return true; });
  }
  template <class Start, class Ready>
  uint64_t SyncPlayWith(Start start, Ready ready) {
    const uint64_t began = clock_.NowMs();
    platform::ClearVirtualMidiLog();
    std::atomic<bool> done{false};
    std::thread advancer([&] {
      while (!done) {
        if (clock_.WaitForSleepers(1, 1) && ready())
          clock_.Advance(1);
        else
          std::this_thread::yield();
      }
    });
    start();
    done = true;
    advancer.join();
    Pump();
    return began;
  }

  TZuziPlay ticker;
  platform::VirtualClock clock_{5000};

private:
  std::unique_ptr<platform::ScopedClock> scoped_ = std::make_unique<platform::ScopedClock>(clock_);
  platform::DeviceSettings savedDevices_;
};

}  // namespace shelltest

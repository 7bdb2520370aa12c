// Costs of the platform services that sit on hot paths: the hand-over between two threads through events
// (the recorder's mailbox), posting to a thread's queue and to a window (the capture loop, play notices),
// and the registry file's encoding and a whole atomic save (the exit save).
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <string>

#include "core/Iregistry.h"
#include "platform/base/Event.h"
#include "platform/base/Thread.h"
#include "platform/base/ThreadQueue.h"
#include "platform/base/Window.h"
#include "platform/registry/RegistryFile.h"

namespace {

void BM_EventRoundTrip(benchmark::State& state) {
  platform::Event ping(platform::Event::AutoReset), pong(platform::Event::AutoReset);
  std::atomic<bool> stop{false};
  platform::Thread other;
  other.Create([&] {
    for (;;) {
      ping.Wait();
      if (stop) return;
      pong.Set();
    }
  });
  other.Resume();
  for (auto _ : state) {
    ping.Set();
    pong.Wait();
  }
  stop = true;
  ping.Set();
  other.Join();
}
BENCHMARK(BM_EventRoundTrip)->UseRealTime();

void BM_ThreadQueueThroughput(benchmark::State& state) {
  constexpr int kBatch = 1000;
  platform::Event drained(platform::Event::AutoReset);
  platform::Thread loop;
  loop.Create([&] {
    platform::Message m;
    int n = 0;
    while (platform::GetMessage(m))
      if (++n % kBatch == 0) drained.Set();
  });
  loop.Resume();
  for (auto _ : state) {
    for (int i = 0; i < kBatch; ++i) platform::PostThreadMessage(loop.Id(), platform::WM_USER, i, 0);
    drained.Wait();
  }
  platform::PostThreadMessage(loop.Id(), platform::WM_QUIT, 0, 0);
  loop.Join();
  state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_ThreadQueueThroughput)->UseRealTime();

class CountingTarget final : public platform::IWindowTarget {
public:
  void Enqueue(const platform::Message&) override { ++count; }
  std::atomic<long> count{0};
};

void BM_PostMessageToWindow(benchmark::State& state) {
  auto target = std::make_shared<CountingTarget>();
  platform::WindowHandle window = platform::CreateWindowHandle(target);
  for (auto _ : state) benchmark::DoNotOptimize(platform::PostMessage(window, platform::WM_APP + 1004, 0, 0));
  platform::DestroyWindowHandle(window);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PostMessageToWindow);

// A store as the program leaves it: the options, the settings, four plugin states and two placement keys.
platform::RegistryKey TypicalStore() {
  platform::RegistryKey root;
  platform::RegistryKey& product =
      platform::MakeKey(root, platform::SplitKeyPath("\\Software\\Rerarezaz\\RO-ZARU Pro 4.0"));
  auto blob = [&](const std::string& name, size_t n) {
    product.SetValue(name + " Size", {platform::RegistryValueType::Integer, {static_cast<uint8_t>(n), 0, 0, 0}});
    product.SetValue(name, {platform::RegistryValueType::Binary, std::vector<uint8_t>(n, 0x5A)});
  };
  blob("Options", 74);
  blob("Settings", 270);
  for (const char* name : {"Wave Recorder", "Real Time Converter", "Equalizer", "Radedeza Editor"}) blob(name, 120);
  for (const char* section : {"MainWindow", "NoteEditor"}) {
    platform::RegistryKey& key = platform::MakeKey(product, {section});
    for (const char* ident : {"Left", "Top", "Width", "Height", "State"})
      key.SetValue(ident, {platform::RegistryValueType::String, {'1', '2', '3'}});
  }
  return root;
}

void BM_RegistryEncodeDecode(benchmark::State& state) {
  const platform::RegistryKey store = TypicalStore();
  platform::RegistryKey back;
  size_t bytes = 0;
  for (auto _ : state) {
    std::vector<uint8_t> image = platform::EncodeRegistry(store);
    bytes = image.size();
    benchmark::DoNotOptimize(platform::DecodeRegistry(image.data(), image.size(), back));
  }
  state.SetBytesProcessed(state.iterations() * bytes);
}
BENCHMARK(BM_RegistryEncodeDecode);

// One record written as the exit save does it: merged into the file under the lock, synced and renamed.
void BM_RegistryWriteBlob(benchmark::State& state) {
  char pattern[] = "/tmp/rz-bench-XXXXXX";
  const std::string dir = mkdtemp(pattern);
  TZuziReg reg(dir + "/Rerarezaz/registry");
  reg.SetProductKey();
  const std::vector<char> options(74, 'o');
  for (auto _ : state) benchmark::DoNotOptimize(reg.WriteBlob("Options", options));
  std::system(("rm -rf '" + dir + "'").c_str());
}
BENCHMARK(BM_RegistryWriteBlob)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

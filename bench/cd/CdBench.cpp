// Reading a 10-minute audio-CD track from a fake drive (the disc in memory, so what is measured is the
// CD access layer, its locks and the stream, not a drive): in the track's own format, and through the
// sample window at 22050 Hz mono as an analysis reads it. Also opening a track file, which starts the
// layer, lists the drives and reads the table of contents. Reported as times real time.
#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "audio/WaveReader.h"
#include "audio/cd/CdAccess.h"
#include "audio/hwav.h"
#include "core/hfile.h"
#include "platform/base/NamedObjectStore.h"
#include "platform/scsi/FakeCdDrive.h"

using namespace platform::scsi;

namespace {

constexpr double kSeconds = 600;

struct Machine {
  Machine() {
    char objects[] = "/dev/shm/rz-bench-cd-XXXXXX";
    char* made = mkdtemp(objects);
    folder = made ? made : "/tmp";
    platform::SetNamedObjectDirectory(folder + "/objects");
    std::vector<uint8_t> audio(size_t(kSeconds * 44100) * 4);
    for (size_t i = 0; i < audio.size(); i += 2) {
      const int16_t s = int16_t((i * 37) % 20000 - 10000);
      audio[i] = uint8_t(s);
      audio[i + 1] = uint8_t(s >> 8);
    }
    FakeDisc disc;
    disc.AddTrack({1, false, disc.AppendSectors(audio)});
    auto drive = std::make_shared<FakeCdDrive>();
    drive->InsertDisc(std::move(disc));
    system.AddDrive(0, drive);
    track = folder + "/Track01.cda";
    // RIFF "CDDA" with a 24-byte "fmt " chunk naming track 1.
    const uint8_t file[44] = {'R', 'I', 'F', 'F', 36, 0, 0, 0, 'C', 'D', 'D', 'A', 'f', 'm', 't', ' ', 24, 0, 0, 0, 1, 0, 1, 0};
    if (FILE* f = std::fopen(track.c_str(), "wb")) {
      std::fwrite(file, 1, sizeof file, f);
      std::fclose(f);
    }
  }
  ~Machine() {
    unlink(track.c_str());
    rmdir((folder + "/objects").c_str());
    rmdir(folder.c_str());
  }
  FakeScsiSystem system;
  std::string folder, track;
};

Machine& M() {
  static Machine machine;
  static ScopedScsiSystem installed(machine.system);
  return machine;
}

void ReportRealTime(benchmark::State& state) {
  state.counters["x_real_time"] = benchmark::Counter(kSeconds * double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_TrackInItsOwnFormat(benchmark::State& state) {
  TWaveReader reader;
  if (!reader.OpenNative(M().track)) state.SkipWithError(reader.LastError().c_str());
  std::vector<uint8_t> buffer(8192 * 4);
  for (auto _ : state) {
    reader.Seek(1);
    reader.Seek(0);
    uint64_t frames = 0;
    while (const uint32_t n = reader.Read(buffer.data(), 8192)) frames += n;
    benchmark::DoNotOptimize(frames);
  }
  ReportRealTime(state);
}

void BM_TrackThroughTheWindow(benchmark::State& state) {
  TPtr<hfile> file = MakeFilePtr(M().track);
  for (auto _ : state) {
    hwav window;
    if (window.Open(file) != hwav::hwOk) state.SkipWithError("the window did not open");
    std::vector<int> block;
    for (int32_t at = 0; at < window.Length(); at += 4410) window.Read(block, at, 4410);
    benchmark::DoNotOptimize(block.data());
  }
  ReportRealTime(state);
}

void BM_OpenTrackFile(benchmark::State& state) {
  for (auto _ : state) {
    TWaveReader reader;
    benchmark::DoNotOptimize(reader.Identify(M().track));
  }
}

}  // namespace

BENCHMARK(BM_TrackInItsOwnFormat)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TrackThroughTheWindow)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenTrackFile)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();

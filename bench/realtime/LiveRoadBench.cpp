// How soon the live road answers: struck piano notes and chords (FluidSynth, known onset times) played by
// the "Virtual WAV Source" at real-time pace into the real-time engine, each detector as the real-time
// dialog sets it up, with the note-ons logged with their times by the "Virtual MIDI Log". For each
// detector it reports the delay from each onset to its note-on, split into the detector's own lag (the
// same detector fed the same samples one by one, offline, without devices) and what the road adds on top
// (capture periods, the device's buffer hand-over, the capture thread's wake-up, the MIDI output), and the
// CPU share of one core the live road takes. A stress run repeats the live runs with busy-loop processes on
// the benchmark's own cores and counts lost input. Peer in the same run: aubionotes on the same file.
//
// usage: bench_live_road [--seconds S] [--stress N] [--normal 1] [--folder DIR]
//   run it under taskset on the cores it may use; --stress N starts N busy loops on those cores. The capture
//   thread asks for real-time scheduling as in the program (granted to root, to RLIMIT_RTPRIO or through
//   RealtimeKit); --normal 1 puts the threads the input's start makes back under the normal scheduler, to
//   show what that request saves under load.
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <dirent.h>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/CpuSeconds.h"
#include "platform/base/Clock.h"
#include "platform/mm/Devices.h"
#include "platform/mm/RealtimeScheduling.h"
#include "platform/mm/WavFile.h"
#include "recognition/INoteDetector.h"
#include "recognition/PcSpeaker.h"
#include "recognition/TRealTimeCorr1.h"
#include "recognition/TRealTimeKV107.h"
#include "recognition/TRealTimeRthm1.h"
#include "recognition/TRealTimeZuzi.h"

#ifndef RZ_LIVE_ROAD_SCRIPT
#error "RZ_LIVE_ROAD_SCRIPT names the input maker"
#endif

namespace {

constexpr int kBaseRate = 22050;  // the real-time dialog's
constexpr int kA4Index = 45;
// A note-on counts for an onset when it comes this soon after it (and not before it).
constexpr double kMatchWindow = 0.35;

struct Onset {
  double seconds;
  int key;
};

struct NoteOn {
  double seconds;
  int key;
};

// The dialog's four choices with its default gates.
enum class Mode { SensorsPoly, Correlators, SensorsMono, Rhythm };

struct ModeInfo {
  Mode mode;
  const char* name;
  TRealTimeAlgorithm algorithm;
};

const ModeInfo kModes[] = {
    {Mode::SensorsPoly, "sensors (poly)", raSensors},
    {Mode::Correlators, "correlators", raCorrelators},
    {Mode::SensorsMono, "sensors (mono)", raSensors},
    {Mode::Rhythm, "rhythm", raRhythm},
};

// Sets the detector up as the real-time dialog does with its default gates; returns the latency settings.
void Configure(INoteDetector* detector, Mode mode, float& latencyBase, float& latencySlope) {
  constexpr float kAbsGate = -240.0f / 6.0f;
  latencyBase = latencySlope = 0;
  if (auto* kv = dynamic_cast<TRealTimeKV107*>(detector)) {
    const bool mono = mode == Mode::SensorsMono;
    kv->SetMono(mono);
    kv->SetBandGainsOn(true);
    kv->SetAutoTune(false);
    kv->SetBandwidth(mono ? 0.06f : 0.02f);
    if (mono) kv->SetMonoOnsetCheck(false);
    kv->SetGate(kAbsGate);
    kv->SetRelativeThreshold(mono ? (240 - 192) / 240.0f : 60 / 240.0f);
    latencyBase = kv->GetLatencyBase();
    latencySlope = kv->GetLatencySlope();
  } else if (auto* corr = dynamic_cast<TRealTimeCorr1*>(detector)) {
    corr->SetBandGainsOn(true);
    corr->SetAutoTune(false);
    corr->SetAttackFilter(true);
    corr->SetGate(kAbsGate);
    latencyBase = corr->GetLatencyBase();
    latencySlope = corr->GetLatencySlope();
  } else if (auto* rhythm = dynamic_cast<TRealTimeRthm1*>(detector)) {
    rhythm->SetLevelThreshold(1.25f * kAbsGate);
    rhythm->SetMinSlope(200.0f - 170.0f);
    latencyBase = rhythm->GetLatencyBase();
  }
}

std::unique_ptr<INoteDetector> MakeDetector(Mode mode) {
  switch (mode) {
    case Mode::SensorsPoly:
    case Mode::SensorsMono: return std::make_unique<TRealTimeKV107>(kBaseRate, kA4Index, 84);
    case Mode::Correlators: return std::make_unique<TRealTimeCorr1>(44100, kA4Index, 84);
    case Mode::Rhythm: return std::make_unique<TRealTimeRthm1>(kBaseRate, kA4Index);
  }
  return nullptr;
}

// Offline: the bands that begin to sound, at the sample that completed their frame.
class RisingEdges final : public INoteHandler {
public:
  void AttachDetector(INoteDetector* detector) override {
    detector_ = detector;
    previous_.assign(detector ? static_cast<size_t>(detector->BandCount()) : 0, false);
  }
  void OnFrame() override {
    const bool* sounding = detector_->Sounding();
    for (size_t i = 0; i < previous_.size(); ++i) {
      if (sounding[i] && !previous_[i])
        ons.push_back(
            {static_cast<double>(fed) / detector_->SampleRate(), static_cast<int>(i) - detector_->A4Index() + 69});
      previous_[i] = sounding[i];
    }
  }
  std::vector<NoteOn> ons;
  uint64_t fed = 0;  // samples taken, the one being processed included

private:
  INoteDetector* detector_ = nullptr;
  std::vector<bool> previous_;
};

// Read by the virtual WAV source's own reader, so that both ends see the same samples.
std::vector<short> ReadMono16(const std::string& path) {
  platform::WaveFormat format;
  std::vector<char> data;
  if (!platform::mmdetail::ReadPcmWav(path, format, data) || format.channels != 1 || format.bitsPerSample != 16) {
    std::fprintf(stderr, "cannot read %s as 16-bit mono\n", path.c_str());
    std::exit(1);
  }
  std::vector<short> samples(data.size() / 2);
  std::memcpy(samples.data(), data.data(), samples.size() * 2);
  return samples;
}

double WallSeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// CPU ticks of every thread of the process, by thread id.
std::map<int, long> ThreadTicks() {
  std::map<int, long> ticks;
  DIR* dir = opendir("/proc/self/task");
  if (!dir) return ticks;
  while (dirent* entry = readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    std::ifstream stat(std::string("/proc/self/task/") + entry->d_name + "/stat");
    std::string line;
    std::getline(stat, line);
    const size_t close = line.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(line.substr(close + 2));
    std::string field;
    long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && rest >> field; ++i) {
      if (i == 14) utime = std::atol(field.c_str());
      if (i == 15) stime = std::atol(field.c_str());
    }
    ticks[std::atoi(entry->d_name)] = utime + stime;
  }
  closedir(dir);
  return ticks;
}

// Pairs each onset with the first note-on of its key (any key for the rhythm detector) that follows it
// within the window; a note-on serves one onset at most. Answers the delay in seconds, or NaN.
std::vector<double> Delays(const std::vector<Onset>& onsets, std::vector<NoteOn> ons, bool anyKey) {
  std::vector<double> delays(onsets.size(), NAN);
  std::vector<bool> used(ons.size(), false);
  std::sort(ons.begin(), ons.end(), [](const NoteOn& a, const NoteOn& b) { return a.seconds < b.seconds; });
  for (size_t i = 0; i < onsets.size(); ++i) {
    for (size_t j = 0; j < ons.size(); ++j) {
      if (used[j] || (!anyKey && ons[j].key != onsets[i].key)) continue;
      const double d = ons[j].seconds - onsets[i].seconds;
      if (d < -0.002) continue;
      if (d > kMatchWindow) break;
      delays[i] = d;
      used[j] = true;
      break;
    }
  }
  return delays;
}

struct Stats {
  size_t count = 0;
  double mean = NAN, median = NAN, p95 = NAN, min = NAN, max = NAN;
};

Stats Summarise(std::vector<double> v) {
  v.erase(std::remove_if(v.begin(), v.end(), [](double x) { return std::isnan(x); }), v.end());
  Stats s;
  s.count = v.size();
  if (v.empty()) return s;
  std::sort(v.begin(), v.end());
  double sum = 0;
  for (double x : v) sum += x;
  s.mean = sum / v.size();
  s.median = v[v.size() / 2];
  s.p95 = v[std::min(v.size() - 1, static_cast<size_t>(std::ceil(0.95 * v.size())) - 1)];
  s.min = v.front();
  s.max = v.back();
  return s;
}

struct OfflineResult {
  std::vector<NoteOn> ons;
  double cpuShare = 0;  // of one core, at the detector's rate in real time
};

OfflineResult RunOffline(Mode mode, const std::vector<short>& samples) {
  OfflineResult result;
  {
    // The lag: one sample at a time, so each note-on has the exact sample that completed its frame.
    std::unique_ptr<INoteDetector> detector = MakeDetector(mode);
    float base = 0, slope = 0;
    Configure(detector.get(), mode, base, slope);
    RisingEdges edges;
    edges.AttachDetector(detector.get());
    detector->SetHandler(&edges);
    for (size_t i = 0; i < samples.size(); ++i) {
      edges.fed = i + 1;
      detector->Process(&samples[i], 2);
    }
    detector->SetHandler(nullptr);
    result.ons = std::move(edges.ons);
  }
  {
    // The detector's own CPU: the capture's 10 ms blocks, as the live road hands them over, no handler.
    std::unique_ptr<INoteDetector> detector = MakeDetector(mode);
    float base = 0, slope = 0;
    Configure(detector.get(), mode, base, slope);
    const size_t block = static_cast<size_t>(detector->SampleRate() / 100);
    const double cpu0 = CpuSeconds();
    for (size_t at = 0; at + block <= samples.size(); at += block)
      detector->Process(&samples[at], static_cast<unsigned>(block * 2));
    result.cpuShare = (CpuSeconds() - cpu0) / (static_cast<double>(samples.size()) / detector->SampleRate());
  }
  return result;
}

struct LiveResult {
  std::vector<NoteOn> ons;
  double cpuShare = 0;       // the whole process over the run, of one core
  double busiestThread = 0;  // the busiest thread's share
  uint64_t capturedBytes = 0;
  uint64_t spanLowBytes = 0;  // what the input produced between the start's return and the stop's call
};

LiveResult RunLive(Mode mode, TRealTimeAlgorithm algorithm, const std::string& wav, double seconds, bool normal) {
  platform::DeviceSettings settings;
  settings.alsa = false;
  settings.virtualDevices = true;
  settings.sourceFile = wav;
  platform::SetDeviceSettings(settings);
  platform::ClearVirtualMidiLog();

  TSilentPcSpeaker speaker;
  LiveResult result;
  auto engine = std::make_unique<TRealTimeZuziExt>(kBaseRate, kA4Index, &speaker);
  if (!engine->SetWaveInDeviceByName(platform::kVirtualWavSource) ||
      !engine->SetMidiOutDeviceByName(platform::kVirtualMidiLog1) || !engine->SetAlgorithm(algorithm)) {
    std::fprintf(stderr, "cannot set the engine up: %s\n", engine->ErrorText().c_str());
    std::exit(1);
  }
  float base = 0, slope = 0;
  Configure(engine->Detector(), mode, base, slope);
  engine->SetLatency(base, slope);
  if (!engine->OpenMidiOut()) {
    std::fprintf(stderr, "cannot open the MIDI log: %s\n", engine->ErrorText().c_str());
    std::exit(1);
  }
  const int rate = engine->CaptureRate();
  const std::map<int, long> threadsBefore = ThreadTicks();
  const uint64_t captured0 = platform::GetVirtualStatus().waveInCapturedBytes;
  const double cpu0 = CpuSeconds();
  const double wall0 = WallSeconds();
  if (!engine->StartSoundInput()) {
    std::fprintf(stderr, "cannot start the input: %s\n", engine->ErrorText().c_str());
    std::exit(1);
  }
  // The device starts its time line at the clock's millisecond as the last step of the start, microseconds
  // before this: its millisecond and the MIDI log's share the clock, so a delay is exact to the log's 1 ms.
  const uint64_t after = platform::CurrentClock().NowMs();
  // Threads' CPU from just after the start to just before the stop.
  const std::map<int, long> ticks0 = ThreadTicks();
  if (normal) {
    const sched_param param{};
    for (const auto& [tid, t] : ticks0)
      if (!threadsBefore.count(tid) && sched_setscheduler(tid, SCHED_OTHER, &param) != 0)
        std::fprintf(stderr, "thread %d keeps its scheduling: %s\n", tid, std::strerror(errno));
  }
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds + 0.3));
  const std::map<int, long> ticks1 = ThreadTicks();
  const uint64_t stopAt = platform::CurrentClock().NowMs();
  engine->StopSoundInput();
  const double wall = WallSeconds() - wall0;
  result.cpuShare = (CpuSeconds() - cpu0) / wall;
  long busiest = 0;
  for (const auto& [tid, t] : ticks1) {
    auto it = ticks0.find(tid);
    busiest = std::max(busiest, t - (it == ticks0.end() ? 0 : it->second));
  }
  result.busiestThread = static_cast<double>(busiest) / sysconf(_SC_CLK_TCK) / wall;
  result.capturedBytes = platform::GetVirtualStatus().waveInCapturedBytes - captured0;
  result.spanLowBytes = (stopAt - after) * static_cast<uint64_t>(rate) * 2 / 1000;

  for (const platform::MidiLogEntry& e : platform::VirtualMidiLog()) {
    if (e.kind != platform::MidiLogEntry::Message) continue;
    if ((e.message & 0xF0) != 0x90 || ((e.message >> 16) & 0x7F) == 0) continue;
    result.ons.push_back({(static_cast<double>(e.timeMs) - static_cast<double>(after)) / 1000.0,
                          static_cast<int>((e.message >> 8) & 0x7F)});
  }
  engine.reset();
  return result;
}

std::vector<Onset> ReadOnsets(const std::string& path) {
  std::vector<Onset> onsets;
  std::ifstream in(path);
  Onset o{};
  while (in >> o.seconds >> o.key) onsets.push_back(o);
  return onsets;
}

// One onset per strike: a chord's keys share their time.
std::vector<Onset> Strikes(const std::vector<Onset>& onsets) {
  std::vector<Onset> strikes;
  for (const Onset& o : onsets)
    if (strikes.empty() || std::fabs(strikes.back().seconds - o.seconds) > 1e-6) strikes.push_back(o);
  return strikes;
}

std::string Ms(double seconds) {
  char text[32];
  if (std::isnan(seconds)) return "   -  ";
  std::snprintf(text, sizeof text, "%6.1f", seconds * 1000.0);
  return text;
}

void RunPeer(const std::string& wav, const std::vector<Onset>& onsets, double length) {
  const std::string command = "aubionotes -v -i '" + wav + "' 2>&1";
  const double cpu0 = CpuSeconds(RUSAGE_CHILDREN);
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) {
    std::printf("aubionotes: cannot run\n");
    return;
  }
  std::vector<NoteOn> notes;
  std::string sizes;
  char line[512];
  while (std::fgets(line, sizeof line, pipe)) {
    double key = 0, on = 0, off = 0;
    if (std::strstr(line, "buffer_size")) {
      std::string l(line);
      sizes += l.substr(0, l.find_last_not_of("\n") + 1) + "; ";
    } else if (std::sscanf(line, "%lf %lf %lf", &key, &on, &off) == 3) {
      notes.push_back({on, static_cast<int>(std::lround(key))});
    }
  }
  pclose(pipe);
  const double cpu = CpuSeconds(RUSAGE_CHILDREN) - cpu0;
  const std::vector<Onset> strikes = Strikes(onsets);
  const Stats any = Summarise(Delays(strikes, notes, true));
  const Stats keyed = Summarise(Delays(onsets, notes, false));
  std::printf("\naubionotes (%s)\n", sizes.c_str());
  std::printf("  %zu notes; strikes found %zu of %zu: delay median %s mean %s p95 %s max %s ms\n", notes.size(),
              any.count, strikes.size(), Ms(any.median).c_str(), Ms(any.mean).c_str(), Ms(any.p95).c_str(),
              Ms(any.max).c_str());
  std::printf("  keys found %zu of %zu (one pitch per note): delay median %s ms\n", keyed.count, onsets.size(),
              Ms(keyed.median).c_str());
  std::printf("  CPU: %.3f s for %.1f s of audio (offline, the whole file at once): %.2f %% of one core\n", cpu,
              length, 100.0 * cpu / length);
}

std::vector<pid_t> StartBusyLoops(int count) {
  std::vector<pid_t> children;
  for (int i = 0; i < count; ++i) {
    const pid_t pid = fork();
    if (pid == 0) {
      volatile unsigned long spin = 0;
      for (;;) spin = spin + 1;
    }
    if (pid > 0) children.push_back(pid);
  }
  return children;
}

void StopBusyLoops(const std::vector<pid_t>& children) {
  for (pid_t pid : children) kill(pid, SIGKILL);
  for (pid_t pid : children) waitpid(pid, nullptr, 0);
}

}  // namespace

int main(int argc, char** argv) {
  double seconds = 30;
  int stress = 0;
  bool normal = false;
  std::string folder;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    if (option == "--seconds")
      seconds = std::atof(argv[i + 1]);
    else if (option == "--normal")
      normal = std::atoi(argv[i + 1]) != 0;
    else if (option == "--stress")
      stress = std::atoi(argv[i + 1]);
    else if (option == "--folder")
      folder = argv[i + 1];
  }
  // A folder of our own making (about 10 MB for 30 s) goes at the end; a given one stays for a look.
  const bool ownFolder = folder.empty();
  if (ownFolder) {
    char pattern[] = "/tmp/rz-live-road-XXXXXX";
    if (!mkdtemp(pattern)) return 1;
    folder = pattern;
  }
  const std::string make = std::string("/usr/bin/python3 '") + RZ_LIVE_ROAD_SCRIPT + "' '" + folder + "' " +
                           std::to_string(seconds);
  if (std::system(make.c_str()) != 0) {
    std::fprintf(stderr, "the input could not be made (%s)\n", make.c_str());
    return 1;
  }
  const std::vector<Onset> onsets = ReadOnsets(folder + "/onsets.txt");
  const std::vector<Onset> strikes = Strikes(onsets);
  std::map<int, std::string> wav{{44100, folder + "/input44100.wav"}, {22050, folder + "/input22050.wav"}};
  std::map<int, std::vector<short>> samples{{44100, ReadMono16(wav[44100])}, {22050, ReadMono16(wav[22050])}};
  const double length = static_cast<double>(samples[44100].size()) / 44100.0;
  cpu_set_t cpus;
  CPU_ZERO(&cpus);
  sched_getaffinity(0, sizeof cpus, &cpus);
  std::string load;
  std::getline(std::ifstream("/proc/loadavg"), load);
  std::printf("load average at start: %s\n", load.c_str());
  if (normal) {
    std::printf("the input's threads run under the normal scheduler\n");
  } else {
    platform::RealtimeGrant grant = platform::RealtimeGrant::Refused;
    std::thread([&] { grant = platform::MakeCurrentThreadRealtime(platform::kCaptureThreadPriority); }).join();
    std::printf("the input's threads ask for real-time scheduling: %s\n",
                grant == platform::RealtimeGrant::Kernel        ? "the kernel grants it"
                : grant == platform::RealtimeGrant::RealtimeKit ? "RealtimeKit grants it"
                                                                : "refused, they run under the normal scheduler");
  }
  std::printf("input: %zu keys in %zu strikes (%zu chords), %.1f s; %d cores allowed; capture buffers of 10 ms\n",
              onsets.size(), strikes.size(), onsets.size() - strikes.size(), length, CPU_COUNT(&cpus));
  std::printf(
      "delays in ms from the onset in the input to the note-on (median / p95 / max over the onsets found "
      "both offline and live)\n");

  for (int pass = 0; pass < (stress > 0 ? 2 : 1); ++pass) {
    std::vector<pid_t> loops;
    if (pass == 1) loops = StartBusyLoops(stress);
    std::printf("\n%s\n",
                pass == 0 ? "== quiet machine"
                          : ("== under load: " + std::to_string(stress) + " busy loops on the same cores").c_str());
    std::printf("%-16s %7s %-20s %-20s %-20s %7s %7s %8s\n", "detector", "found", "own lag", "live", "road adds",
                "cpu live", "cpu det", "lost in");
    for (const ModeInfo& m : kModes) {
      const int rate = m.mode == Mode::Correlators ? 44100 : kBaseRate;
      const bool anyKey = m.mode == Mode::Rhythm;
      const std::vector<Onset>& reference = anyKey ? strikes : onsets;
      const OfflineResult offline = RunOffline(m.mode, samples[rate]);
      const LiveResult live = RunLive(m.mode, m.algorithm, wav[rate], length, normal);
      const std::vector<double> own = Delays(reference, offline.ons, anyKey);
      const std::vector<double> road = Delays(reference, live.ons, anyKey);
      // Where the road's time goes. The frame that sounded the note ends at a sample; the capture buffer
      // that holds it is handed over once the device's millisecond clock has passed the buffer's end; the
      // rest is the capture thread's wake-up, the frame's work and the MIDI output.
      const double buffer = static_cast<double>(rate / 100);
      std::vector<double> ownBoth, liveBoth, added, period, rounding, thread;
      for (size_t i = 0; i < reference.size(); ++i) {
        if (std::isnan(own[i]) || std::isnan(road[i])) continue;
        ownBoth.push_back(own[i]);
        liveBoth.push_back(road[i]);
        added.push_back(road[i] - own[i]);
        const double frameEnd = reference[i].seconds + own[i];
        const double bufferEnd = std::ceil(frameEnd * rate / buffer - 1e-6) * buffer / rate;
        const double due = std::ceil(bufferEnd * 1000.0 - 1e-6) / 1000.0;
        period.push_back(bufferEnd - frameEnd);
        rounding.push_back(due - bufferEnd);
        thread.push_back(reference[i].seconds + road[i] - due);
      }
      const Stats so = Summarise(ownBoth), sl = Summarise(liveBoth), sa = Summarise(added);
      auto three = [](const Stats& s) { return Ms(s.median) + " " + Ms(s.p95) + " " + Ms(s.max); };
      const int64_t lost = static_cast<int64_t>(live.spanLowBytes) - static_cast<int64_t>(live.capturedBytes);
      char found[32];
      std::snprintf(found, sizeof found, "%zu/%zu/%zu", Summarise(own).count, Summarise(road).count, reference.size());
      std::printf("%-16s %9s %s %s %s %6.2f%% %6.2f%% %6.1f ms\n", m.name, found, three(so).c_str(), three(sl).c_str(),
                  three(sa).c_str(), 100.0 * live.cpuShare, 100.0 * offline.cpuShare,
                  lost > 0 ? lost * 1000.0 / (2.0 * rate) : 0.0);
      const Stats sp = Summarise(period), sr = Summarise(rounding), st = Summarise(thread);
      std::printf(
          "%-16s road adds: mean %s min %s = capture period %s + device's ms clock %s + wake-up, frame "
          "and MIDI %s (max %s); busiest thread %.2f%% of a core; note-ons live %zu, offline %zu\n",
          "", Ms(sa.mean).c_str(), Ms(sa.min).c_str(), Ms(sp.mean).c_str(), Ms(sr.mean).c_str(), Ms(st.mean).c_str(),
          Ms(st.max).c_str(), 100.0 * live.busiestThread, live.ons.size(), offline.ons.size());
    }
    StopBusyLoops(loops);
  }
  RunPeer(wav[44100], onsets, length);
  if (ownFolder) std::filesystem::remove_all(folder);
  std::printf(
      "\nfound: onsets found offline / live / in all. lost in: input the device produced while no "
      "capture buffer was queued.\n");
  return 0;
}

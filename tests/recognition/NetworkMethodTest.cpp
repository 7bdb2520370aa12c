// Method 6 with the network itself: the saved MIDI holds the network's notes (read back with mido), the
// results do not depend on the workers, a saved GS gives the same notes, short selections work, a cancel
// passes on; and without the model's files every road says which file is missing and how to get it.
#include <gtest/gtest.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/halgdat.h"
#include "core/hguess.h"
#include "recognition/AnalysisSamples.h"
#include "recognition/AnalyzeAudio.h"
#include "recognition/NetworkAnalysis.h"
#include "recognition/network/NetworkModel.h"
#include "recognition/network/RunNetwork.h"
#include "tests/recognition/StageTestAudio.h"
#include "tests/support/TestSupport.h"

namespace {

using rztest::RunResult;
using rztest::ShellQuote;
using rztest::TempDir;

std::vector<int> Widened(const std::vector<int16_t>& samples) { return {samples.begin(), samples.end()}; }

std::string Tool() { return ShellQuote(rztest::ToolPath("rz-transcribe")); }

// The first two CPUs of this process's mask as taskset names them; empty when it has fewer.
std::string TwoOfOurCpus() {
  cpu_set_t mask;
  if (sched_getaffinity(0, sizeof mask, &mask) != 0) return "";
  std::string list;
  int found = 0;
  for (int cpu = 0; cpu < CPU_SETSIZE && found < 2; ++cpu)
    if (CPU_ISSET(cpu, &mask)) list += (found++ ? "," : "") + std::to_string(cpu);
  return found == 2 ? list : "";
}

// Threads that keep `count` more tasks runnable for their lifetime: a machine busy with other work.
class BusyThreads {
public:
  explicit BusyThreads(int count) {
    for (int i = 0; i < count; ++i)
      threads_.emplace_back([this] {
        while (!stop_.load(std::memory_order_relaxed)) {
        }
      });
  }
  ~BusyThreads() {
    stop_ = true;
    for (std::thread& t : threads_) t.join();
  }

private:
  std::atomic<bool> stop_{false};
  std::vector<std::thread> threads_;
};

// A plucked melody with repeated notes over a held chord, made by sox.
std::string MakeMusic(const TempDir& dir) {
  const std::string path = dir / "music.wav";
  const std::string parts = dir / "part";
  std::string melody;
  const char* notes[] = {"C5", "C5", "E5", "E5", "G5", "G5", "E5", "C5"};
  for (int i = 0; i < 8; ++i) {
    const std::string part = parts + std::to_string(i) + ".wav";
    const RunResult r = rztest::Run("sox -R -D -r 44100 -c 1 -n -r 22050 -b 16 " + ShellQuote(part) + " synth 0.3 pluck " +
                            notes[i] + " gain -n -8 2>&1");
    if (r.status != 0) throw std::runtime_error(r.output);
    melody += " " + ShellQuote(part);
  }
  RunResult r = rztest::Run("sox -R -D" + melody + " " + ShellQuote(dir / "melody.wav") + " 2>&1");
  if (r.status != 0) throw std::runtime_error(r.output);
  r = rztest::Run("sox -R -D -r 44100 -c 3 -n -r 22050 -c 1 -b 16 " + ShellQuote(dir / "chord.wav") +
          " synth 2.4 pluck A2 pluck E3 pluck A3 remix 1-3 gain -n -10 2>&1");
  if (r.status != 0) throw std::runtime_error(r.output);
  r = rztest::Run("sox -R -D -m " + ShellQuote(dir / "melody.wav") + " " + ShellQuote(dir / "chord.wav") + " " +
          ShellQuote(path) + " 2>&1");
  if (r.status != 0) throw std::runtime_error(r.output);
  return path;
}

std::vector<int16_t> ReadSamples(const std::string& wav) {
  const RunResult r = rztest::Run("sox " + ShellQuote(wav) + " -t s16 -L - 2>/dev/null | od -An -v -td2");
  std::vector<int16_t> out;
  std::istringstream in(r.output);
  int v;
  while (in >> v) out.push_back(static_cast<int16_t>(v));
  return out;
}

struct TMidiNote {
  double start, end;
  int pitch, velocity;
};

// The notes of a MIDI file as mido reads them.
std::vector<TMidiNote> ReadMidi(const std::string& path) {
  const std::string script = ShellQuote(
      "import mido, sys\n"
      "now, sounding = 0.0, {}\n"
      "for m in mido.MidiFile(sys.argv[1]):\n"
      "    now += m.time\n"
      "    if m.type == 'note_on' and m.velocity > 0:\n"
      "        sounding.setdefault((m.channel, m.note), []).append((now, m.velocity))\n"
      "    elif m.type in ('note_on', 'note_off') and sounding.get((m.channel, m.note)):\n"
      "        start, velocity = sounding[(m.channel, m.note)].pop(0)\n"
      "        print(start, now, m.note, velocity)\n");
  const RunResult r = rztest::Run(std::string(rztest::Python()) + " -c " + script + " " + ShellQuote(path));
  EXPECT_EQ(r.status, 0) << r.output;
  std::vector<TMidiNote> notes;
  std::istringstream in(r.output);
  TMidiNote n;
  while (in >> n.start >> n.end >> n.pitch >> n.velocity) notes.push_back(n);
  return notes;
}

std::shared_ptr<const TNetworkModel> ModelOrSkip(std::string& why) {
  try {
    return RequireNetworkModel();
  } catch (const TNetworkModelError& e) {
    if (!e.Missing()) throw;
    why = e.what();
    return nullptr;
  }
}

TEST(NetworkMethod, WithoutTheModelEveryRoadNamesTheMissingFileAndHowToGetIt) {
  TempDir empty, dir;
  stagetest::WriteWav(dir / "a.wav", stagetest::Melody({57, 64}, 0.3));
  const std::string missing = empty / "model.json";
  const RunResult r = rztest::Run("RZ_NETWORK_MODEL=" + ShellQuote(empty.path()) + " " + Tool() + " " +
                          ShellQuote(dir / "a.wav") + " " + ShellQuote(dir / "a.mid") + " --method 6 2>&1");
  EXPECT_EQ(r.status, 1) << r.output;
  EXPECT_NE(r.output.find(missing), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("scripts/deps.sh"), std::string::npos) << r.output;
  EXPECT_FALSE(rztest::FileExists(dir / "a.mid"));
  // Every other method works as before without it.
  const RunResult other = rztest::Run("RZ_NETWORK_MODEL=" + ShellQuote(empty.path()) + " " + Tool() + " " +
                              ShellQuote(dir / "a.wav") + " " + ShellQuote(dir / "a.mid") + " 2>&1");
  EXPECT_EQ(other.status, 0) << other.output;

  // A stored choice of method 6 reaches the analysis, which says the same before it writes any row.
  const char* before = std::getenv("RZ_NETWORK_MODEL");
  const std::string saved = before ? before : "";
  setenv("RZ_NETWORK_MODEL", empty.path().c_str(), 1);
  TMemorySamples samples(Widened(stagetest::Melody({57}, 0.5)));
  halgdat settings;
  settings.items[apPitchMethod].SetValue(6);
  hfguess gs;
  try {
    AnalyzeAudio(gs, samples, settings, 0, -1);
    ADD_FAILURE() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find(missing), std::string::npos) << e.what();
  }
  EXPECT_EQ(gs.rows.size(), 50u);
  EXPECT_EQ(gs.rows[0].level[33], kEmptyLevel);
  if (before)
    setenv("RZ_NETWORK_MODEL", saved.c_str(), 1);
  else
    unsetenv("RZ_NETWORK_MODEL");
}

TEST(NetworkMethod, TheSettingsReachTheToolAndAreChecked) {
  TempDir dir;
  stagetest::WriteWav(dir / "a.wav", stagetest::Melody({57}, 0.3));
  const RunResult r = rztest::Run(Tool() + " " + ShellQuote(dir / "a.wav") + " " + ShellQuote(dir / "a.mid") +
                          " --method 6 --set apNetOnset=100 2>&1");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.output.find("Порог начала ноты для Нейросети должен лежать в диапазоне 0,01..0,99"), std::string::npos)
      << r.output;
  // The choice of notes is reached the same way: 0 refined, 1 as basic-pitch, nothing else.
  const RunResult notes = rztest::Run(Tool() + " " + ShellQuote(dir / "a.wav") + " " + ShellQuote(dir / "a.mid") +
                                      " --method 6 --set apNetNotes=2 2>&1");
  EXPECT_EQ(notes.status, 1);
  EXPECT_NE(notes.output.find("Ноты Нейросети должны быть 0 (улучшенные) или 1 (как basic-pitch)"), std::string::npos)
      << notes.output;
}

TEST(NetworkMethod, TheSavedMidiHoldsTheNetworksNotesWhateverTheWorkers) {
  std::string why;
  const auto model = ModelOrSkip(why);
  if (!model) GTEST_SKIP() << why;
  TempDir dir;
  const std::string wav = MakeMusic(dir);
  const std::vector<int16_t> samples = ReadSamples(wav);
  ASSERT_GT(samples.size(), 50000u);
  const TNetworkFrames frames = RunNetwork(*model, samples.data(), static_cast<long long>(samples.size()));
  std::vector<TNetworkNote> expected = MakeNetworkNotes(frames.note.data(), frames.onset.data(), frames.frames, {});
  std::erase_if(expected, [](const TNetworkNote& n) { return n.key < 3 || n.key > 86; });
  ASSERT_GE(expected.size(), 8u);

  std::vector<std::vector<uint8_t>> images;
  // One worker, four, the default team, which steers itself, and the default team on two CPUs that two
  // other tasks want: it starts with one worker and calls the others back as it goes.
  const std::string twoCpus = TwoOfOurCpus();
  for (const char* workers : {"1", "4", "default", "busy"}) {
    const std::string mid = dir / (std::string("w") + workers + ".mid"), gs = dir / (std::string("w") + workers + ".gs");
    const std::string kind = workers;
    if (kind == "busy" && twoCpus.empty()) {
      images.push_back(images.back());  // one CPU: no team to steer
      continue;
    }
    const std::string env = kind == "busy"      ? "env -u RZ_ANALYSIS_WORKERS taskset -c " + twoCpus
                            : kind == "default" ? "env -u RZ_ANALYSIS_WORKERS"
                                                : "RZ_ANALYSIS_WORKERS=" + kind;
    std::optional<BusyThreads> busy;
    if (kind == "busy") busy.emplace(2);
    const RunResult r = rztest::Run(env + " " + Tool() + " " + ShellQuote(wav) + " " + ShellQuote(mid) +
                                    " --method 6 --set apNetNotes=1 --gs " + ShellQuote(gs) + " 2>&1");
    busy.reset();
    ASSERT_EQ(r.status, 0) << r.output;
    std::vector<uint8_t> image = rztest::ReadFileBytes(mid);
    const std::vector<uint8_t> gsBytes = rztest::ReadFileBytes(gs);
    image.insert(image.end(), gsBytes.begin(), gsBytes.end());
    images.push_back(image);
  }
  EXPECT_EQ(images[0], images[1]) << "the MIDI and GS files differ between one worker and four";
  EXPECT_EQ(images[0], images[2]) << "the MIDI and GS files differ between one worker and the default team";
  EXPECT_EQ(images[0], images[3]) << "the MIDI and GS files differ between one worker and a team on a busy machine";

  const std::vector<TMidiNote> written = ReadMidi(dir / "w1.mid");
  ASSERT_EQ(written.size(), expected.size());
  const double row = 0.010;
  for (const TNetworkNote& n : expected) {
    const double start = n.start * 256 / 22050.0, end = (n.start + n.frames) * 256 / 22050.0;
    const TMidiNote* match = nullptr;
    for (const TMidiNote& m : written)
      if (m.pitch == n.key + 21 && std::abs(m.start - start) < row + 1e-3) match = &m;
    ASSERT_NE(match, nullptr) << "MIDI " << n.key + 21 << " at " << start;
    EXPECT_LT(std::abs(match->end - end), row + 1e-3) << "MIDI " << n.key + 21 << " at " << start;
    EXPECT_NEAR(match->velocity, std::round(127 * n.amplitude), 1) << "MIDI " << n.key + 21 << " at " << start;
  }

  // The saved GS transcribed again gives the same file as the audio without its beats (a GS file holds no
  // audio to find them in), and the same notes in seconds, within a tick, as the file with them.
  const RunResult again = rztest::Run(Tool() + " " + ShellQuote(dir / "w1.gs") + " " + ShellQuote(dir / "again.mid") +
                              " --method 6 --set apNetNotes=1 2>&1");
  ASSERT_EQ(again.status, 0) << again.output;
  const RunResult plain = rztest::Run(Tool() + " " + ShellQuote(wav) + " " + ShellQuote(dir / "plain.mid") +
                                      " --method 6 --set apNetNotes=1 --set apNetBeats=0 2>&1");
  ASSERT_EQ(plain.status, 0) << plain.output;
  EXPECT_EQ(rztest::ReadFileBytes(dir / "again.mid"), rztest::ReadFileBytes(dir / "plain.mid"));
  std::vector<TMidiNote> fromGS = ReadMidi(dir / "again.mid"), fromAudio = written;
  ASSERT_EQ(fromGS.size(), fromAudio.size());
  for (std::vector<TMidiNote>* notes : {&fromGS, &fromAudio})
    std::sort(notes->begin(), notes->end(), [](const TMidiNote& a, const TMidiNote& b) {
      return a.start + 1e-3 < b.start || (std::abs(a.start - b.start) <= 1e-3 && a.pitch < b.pitch);
    });
  const double tick = 60.0 / 120 / 120;  // of the file without a tempo map, the coarser one
  for (size_t i = 0; i < fromAudio.size(); ++i) {
    EXPECT_EQ(fromGS[i].pitch, fromAudio[i].pitch) << i;
    EXPECT_NEAR(fromGS[i].start, fromAudio[i].start, tick) << i;
    EXPECT_NEAR(fromGS[i].end, fromAudio[i].end, tick) << i;
  }
}

TEST(NetworkMethod, ASelectionShorterThanOneWindowFindsItsNote) {
  std::string why;
  if (!ModelOrSkip(why)) GTEST_SKIP() << why;
  TempDir dir;
  const RunResult made = rztest::Run("sox -R -D -r 44100 -c 1 -n -r 22050 -b 16 " + ShellQuote(dir / "short.wav") +
                             " synth 0.4 pluck A4 gain -n -6 2>&1");
  ASSERT_EQ(made.status, 0) << made.output;
  const RunResult r = rztest::Run(Tool() + " " + ShellQuote(dir / "short.wav") + " " + ShellQuote(dir / "short.mid") +
                          " --method 6 2>&1");
  ASSERT_EQ(r.status, 0) << r.output;
  const std::vector<TMidiNote> notes = ReadMidi(dir / "short.mid");
  ASSERT_FALSE(notes.empty());
  EXPECT_EQ(notes[0].pitch, 69);
  EXPECT_LT(notes[0].start, 0.03);
}

// A tone some 50 dB below the plucked note before it, where a recording's music has ended (a noise floor the
// network scales up to its own loudness), is no note; the plucked one is. A recording of dither alone has none.
TEST(NetworkMethod, NoNoteWhereTheRecordingIsSilent) {
  std::string why;
  if (!ModelOrSkip(why)) GTEST_SKIP() << why;
  TempDir dir;
  RunResult r = rztest::Run("sox -R -D -r 44100 -c 1 -n -r 22050 -b 16 " + ShellQuote(dir / "note.wav") +
                            " synth 2 pluck C4 gain -n -1 2>&1");
  ASSERT_EQ(r.status, 0) << r.output;
  r = rztest::Run("sox -R -D -r 44100 -c 1 -n -r 22050 -b 16 " + ShellQuote(dir / "floor.wav") +
                  " synth 4 sine 1480 gain -n -62 2>&1");
  ASSERT_EQ(r.status, 0) << r.output;
  r = rztest::Run("sox -R -D " + ShellQuote(dir / "note.wav") + " " + ShellQuote(dir / "floor.wav") + " " +
                  ShellQuote(dir / "both.wav") + " 2>&1");
  ASSERT_EQ(r.status, 0) << r.output;
  r = rztest::Run(Tool() + " " + ShellQuote(dir / "both.wav") + " " + ShellQuote(dir / "both.mid") + " --method 6 2>&1");
  ASSERT_EQ(r.status, 0) << r.output;
  const std::vector<TMidiNote> notes = ReadMidi(dir / "both.mid");
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0].pitch, 60);
  // The same tone alone is the recording's music: its note is found.
  r = rztest::Run(Tool() + " " + ShellQuote(dir / "floor.wav") + " " + ShellQuote(dir / "floor.mid") + " --method 6 2>&1");
  ASSERT_EQ(r.status, 0) << r.output;
  const std::vector<TMidiNote> alone = ReadMidi(dir / "floor.mid");
  ASSERT_FALSE(alone.empty());
  for (const TMidiNote& n : alone) EXPECT_EQ(n.pitch, 90);
  // Three seconds of nothing but sox's dither (the lowest bit, some 96 dB under full scale) hold no note.
  r = rztest::Run("sox -R -n -r 22050 -c 1 -b 16 " + ShellQuote(dir / "dither.wav") + " trim 0 3 2>&1");
  ASSERT_EQ(r.status, 0) << r.output;
  r = rztest::Run("sox " + ShellQuote(dir / "dither.wav") + " -n stat 2>&1");
  const size_t rmsAt = r.output.find("RMS     amplitude:");
  ASSERT_NE(rmsAt, std::string::npos) << r.output;
  const double rms = std::stod(r.output.substr(rmsAt + 18));
  ASSERT_GT(rms, 0.0) << "dithered, not digital silence";
  ASSERT_LT(rms, 1e-4);
  r = rztest::Run(Tool() + " " + ShellQuote(dir / "dither.wav") + " " + ShellQuote(dir / "dither.mid") + " --method 6 2>&1");
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_TRUE(ReadMidi(dir / "dither.mid").empty());
}

// Samples that remember the span read.
class TWatchedSamples final : public IAnalysisSamples {
public:
  explicit TWatchedSamples(std::vector<int> samples) : samples_(std::move(samples)) {}
  int GetLength() const override { return samples_.GetLength(); }
  void ReadInto(int* out, int first, int count) override {
    if (count > 0) {
      lowest = std::min(lowest, first);
      highest = std::max(highest, first + count - 1);
    }
    samples_.ReadInto(out, first, count);
  }
  int lowest = 1 << 30, highest = -1;

private:
  TMemorySamples samples_;
};

// The network hears the whole selection, its last samples too, and nothing past it, whatever the rows'
// rounding: a selection of 1,200 samples has 5 rows of 220.5 (1,102 samples), one of 1,050 also 5.
TEST(NetworkMethod, TheNetworkHearsEverySampleOfTheSelectionAndNoOther) {
  std::string why;
  if (!ModelOrSkip(why)) GTEST_SKIP() << why;
  const std::vector<int> audio = Widened(stagetest::Melody({57, 64}, 0.3));
  for (const int length : {1200, 1050, 12000}) {
    SCOPED_TRACE(length);
    TWatchedSamples samples(audio);
    halgdat settings;
    settings.items[apPitchMethod].SetValue(6);
    hfguess gs;
    ASSERT_EQ(AnalyzeAudio(gs, samples, settings, 100, 100 + length), 0);
    EXPECT_EQ(samples.lowest, 100);
    EXPECT_EQ(samples.highest, 100 + length - 1);
  }
}

std::atomic<int> g_networkTicks{0};
void CancelNetworkAtSecondTick() {
  if (++g_networkTicks == 2) throw std::runtime_error("Действие было отменено пользователем.");
}

TEST(NetworkMethod, ACancelPassesOnAndKeepsTheRowsWritten) {
  std::string why;
  if (!ModelOrSkip(why)) GTEST_SKIP() << why;
  const TAnalysisCancelHook old = AnalysisCancelHook.exchange(CancelNetworkAtSecondTick);
  g_networkTicks = 0;
  TMemorySamples samples(Widened(stagetest::Melody({57, 60, 64, 67, 69, 72}, 1.0)));
  halgdat settings;
  settings.items[apPitchMethod].SetValue(6);
  hfguess gs;
  try {
    AnalyzeAudio(gs, samples, settings, 0, -1);
    ADD_FAILURE() << "not cancelled";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Действие было отменено пользователем.");
  }
  AnalysisCancelHook = old;
  ASSERT_EQ(gs.rows.size(), 600u);
  EXPECT_TRUE(gs.selSpec.items.empty()) << "no events before the notes are made";
  EXPECT_EQ(gs.rows[599].level[45], kEmptyLevel);
}

}  // namespace

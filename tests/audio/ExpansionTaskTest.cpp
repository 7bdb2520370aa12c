// The expansion and saving task: the files it writes (read back by sox), its length, its progress, its
// cancellation and its failures, and saving over the file being read.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <thread>

#include "audio/WaveExpansionTask.h"
#include "core/hfile.h"
#include "tests/audio/ReaderCorpus.h"

using namespace readertest;

namespace {

const std::string kCancelled = "Действие было отменено пользователем.";

std::vector<std::string> Listing(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d))
      if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.push_back(e->d_name);
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The reader's own samples of a file in a format, all of them.
std::vector<uint8_t> ReaderOutput(const std::string& path, uint32_t rate, uint16_t channels, uint16_t bits) {
  TWaveReader reader;
  EXPECT_TRUE(reader.Open(path, rate, channels, bits)) << reader.LastError();
  std::vector<uint8_t> all(size_t(reader.OutputLength()) * reader.OutputFormat().blockAlign);
  all.resize(size_t(reader.Read(all.data(), reader.OutputLength())) * reader.OutputFormat().blockAlign);
  return all;
}

// The samples of a WAV file as sox reads them, in the file's own width.
std::vector<uint8_t> SoxSamples(const rztest::TempDir& dir, const std::string& wav) {
  return SoxDecode(dir, wav, rztest::Run("soxi -b " + ShellQuote(wav)).output == "8\n");
}

// A headless progress dialog for the duration of a test, acting as the user through a script.
class ScopedHost {
public:
  explicit ScopedHost(THeadlessLongOperationHost::Script script = nullptr) : host_(std::move(script), 1) {
    SetLongOperationHost(&host_);
  }
  ~ScopedHost() { SetLongOperationHost(nullptr); }

private:
  THeadlessLongOperationHost host_;
};

// Pauses the worker, waits until it is held at its first check between chunks, and cancels it there. The
// worker starts before the dialog's first tick, so on a loaded machine it may finish first: `held` tells
// whether the cancel met a held worker.
THeadlessLongOperationHost::Script CancelAtFirstCheck(bool& held) {
  held = false;
  return [&held](TLongOperationDialog& d, int tick) {
    if (tick != 0) return;
    d.OnPauseClick();
    while (!d.IsWorkerHeld() && !d.Task()->IsDone()) std::this_thread::yield();
    held = d.IsWorkerHeld();
    d.OnCancelClick();
  };
}

class ExpansionTask : public testing::Test {
protected:
  void SetUp() override { SetTempDirectory(temp_.path()); }
  void TearDown() override { SetTempDirectory(""); }
  rztest::TempDir dir_, temp_;
};

}  // namespace

// A 44100 Hz stereo source expanded to the analysis format: a temporary 22050 Hz mono 16-bit WAV named
// after the source, holding the reader's samples, with the length in samples; gone when let go.
TEST_F(ExpansionTask, ExpandsToATemporaryAnalysisWav) {
  ScopedHost host;
  const std::string signal = dir_ / "signal.wav";
  MakeSignalWav(signal, 44100, 2, 13.0);  // 286650 frames at 22050: one whole chunk and a rest
  struct Case {
    std::string name, encode;
  };
  for (const Case& c : std::vector<Case>{{"Song One.wav", "sox -D {in} -e ima-adpcm {out}"},
                                         {"layer3.mp3", "lame --quiet -b 128 {in} {out}"},
                                         {"pcm.aiff", "sox -D {in} -b 16 {out}"}}) {
    SCOPED_TRACE(c.name);
    const std::string path = dir_ / c.name;
    std::string command = c.encode;
    command.replace(command.find("{in}"), 4, ShellQuote(signal));
    command.replace(command.find("{out}"), 5, ShellQuote(path));
    MustRun(command);
    const std::vector<uint8_t> expected = ReaderOutput(path, 22050, 1, 16);

    TPtr<hfile> out;
    const int32_t length = ExpandAudioFile(out, path, true);
    ASSERT_TRUE(out);
    EXPECT_TRUE(out->IsTemporary());
    std::string drive, directory, name, ext;
    SplitPath(path, drive, directory, name, ext);
    const std::string made = out->GetName();
    EXPECT_EQ(made.rfind(temp_ / ("w_" + name), 0), 0u) << made;
    EXPECT_EQ(made.substr(made.size() - 4), ".wav");
    EXPECT_EQ(length, int32_t(expected.size() / 2));
    const std::string q = ShellQuote(made);
    EXPECT_EQ(rztest::Run("soxi -r " + q + " && soxi -c " + q + " && soxi -b " + q).output, "22050\n1\n16\n");
    EXPECT_EQ(SoxSamples(dir_, made), expected);
    out.Reset();
    EXPECT_FALSE(rztest::FileExists(made));
  }
  EXPECT_EQ(Listing(temp_.path()), std::vector<std::string>{});
}

// Saving without the analysis format keeps the source's rate, channels and width; the length is still in
// samples at 22050 per second.
TEST_F(ExpansionTask, SavesInTheSourcesOwnFormat) {
  ScopedHost host;
  struct Case {
    std::string name, options;
    uint32_t rate;
    int channels;
  };
  for (const Case& c : std::vector<Case>{{"eight.wav", "-e unsigned -b 8", 11025, 1},
                                         {"stereo.au", "-e u-law", 8000, 2},
                                         {"wide.aiff", "-b 24", 48000, 2}}) {
    SCOPED_TRACE(c.name);
    const std::string signal = dir_ / "signal.wav", path = dir_ / c.name, target = dir_ / "saved.wav";
    MakeSignalWav(signal, c.rate, c.channels, 2.0);
    MustRun("sox -D " + ShellQuote(signal) + " " + c.options + " " + ShellQuote(path));
    TWaveReader reader;
    ASSERT_TRUE(reader.Identify(path));
    const TWaveReader::TFileFormat format = reader.FileFormat();
    const std::vector<uint8_t> expected = ReaderOutput(path, format.rate, format.channels, format.bits);

    TPtr<hfile> out;
    const int32_t length = SaveAudioFile(out, path, target, false);
    ASSERT_TRUE(out);
    EXPECT_EQ(out->GetName(), target);
    EXPECT_FALSE(out->IsTemporary());
    EXPECT_EQ(length, int32_t(uint64_t(format.frames) * 22050 / format.rate));
    const std::string q = ShellQuote(target);
    EXPECT_EQ(rztest::Run("soxi -r " + q + " && soxi -c " + q + " && soxi -b " + q).output,
              std::to_string(c.rate) + "\n" + std::to_string(c.channels) + "\n" + std::to_string(format.bits) + "\n");
    EXPECT_EQ(SoxSamples(dir_, target), expected);
    out.Reset();
    EXPECT_TRUE(rztest::FileExists(target));  // a saved file is not temporary
  }
}

// Progress moves once per whole chunk; the last step, whatever its size, has no progress step.
TEST_F(ExpansionTask, ProgressPerChunk) {
  struct Case {
    int32_t frames;
    int percent;
  };
  for (const Case& c : std::vector<Case>{{0x40000, 0}, {0x40001, 100}, {286650, 92}, {3 * 0x40000 + 7, 100}, {2 * 0x40000 + 100000, 84}}) {
    SCOPED_TRACE(c.frames);
    WavBuilder w = WavBuilder::Riff();
    w.PcmFmt(1, 22050, 16);
    w.Chunk("data", std::vector<uint8_t>(size_t(c.frames) * 2, 0x21));
    const std::string path = dir_ / "frames.wav";
    rztest::WriteFileBytes(path, w.Done());
    // Run on this thread, outside a dialog: its cancel checks do nothing.
    TWaveExpansionTask task(path, dir_ / "copy.wav", true);
    task.Run();
    EXPECT_EQ(task.GetPosition(), c.percent);
    EXPECT_EQ(task.Length(), c.frames);
    EXPECT_EQ(rztest::Run("soxi -s " + ShellQuote(dir_ / "copy.wav")).output, std::to_string(c.frames) + "\n");
  }
}

// A source that delivers fewer frames than it promised (a compressed WAV whose "fact" chunk claims a
// million frames) gives a file of exactly what was delivered, whose header matches its data, and the
// length of that. The shortfall may come inside the first chunk or in the last step.
TEST_F(ExpansionTask, WritesWhatWasReadAndReportsThatLength) {
  ScopedHost host;
  for (const uint32_t dataBytes : {200000u, 300000u}) {
    SCOPED_TRACE(dataBytes);
    std::vector<uint8_t> ulaw(dataBytes);
    for (size_t i = 0; i < ulaw.size(); ++i) ulaw[i] = uint8_t((i * 37 + (i >> 5)) & 0xFF);
    WavBuilder w = WavBuilder::Riff();
    w.Fmt(7, 1, 8000, 8000, 1, 8);
    w.Chunk("fact", {0x40, 0x42, 0x0F, 0x00});  // 1000000 frames
    w.Chunk("data", ulaw);
    const std::string path = dir_ / "promise.wav", target = dir_ / "delivered.wav";
    rztest::WriteFileBytes(path, w.Done());
    TPtr<hfile> out;
    const int32_t length = SaveAudioFile(out, path, target, false);
    EXPECT_EQ(rztest::Run("soxi -s " + ShellQuote(target)).output, std::to_string(dataBytes) + "\n");
    EXPECT_EQ(length, int32_t(uint64_t(dataBytes) * 22050 / 8000));
    // The samples are the codec's: sox decodes the same mu-law data to the same values.
    EXPECT_EQ(SoxDecode(dir_, target), SoxDecode(dir_, path));
  }
}

// A cancelled expansion throws the cancellation and leaves nothing behind; a cancelled save leaves the
// target as it was.
TEST_F(ExpansionTask, CancellationIsReportedAndLeavesNoFile) {
  // Longer sources until the cancel meets a worker held at its first check (the first almost always does).
  bool cancelled = false;
  for (double seconds = 40.0; !cancelled && seconds <= 640.0; seconds *= 4) {
    const std::string signal = dir_ / "long.wav";
    MakeSignalWav(signal, 22050, 1, seconds);  // four chunks or more
    bool held = false;
    {
      ScopedHost host(CancelAtFirstCheck(held));
      TPtr<hfile> out;
      bool threw = false;
      try {
        ExpandAudioFile(out, signal, true);
      } catch (const std::runtime_error& e) {
        threw = true;
        EXPECT_EQ(e.what(), kCancelled);
      }
      if (!held) continue;  // the worker was done before the first tick: nothing was cancelled
      EXPECT_TRUE(threw) << "the cancelled expansion returned";
      EXPECT_FALSE(out);
      EXPECT_EQ(Listing(temp_.path()), std::vector<std::string>{});
    }
    {
      const std::string target = dir_ / "target.wav";
      rztest::WriteFileText(target, "what the user had");
      const std::vector<std::string> before = Listing(dir_.path());
      ScopedHost host(CancelAtFirstCheck(held));
      TPtr<hfile> out;
      bool threw = false;
      try {
        SaveAudioFile(out, signal, target, false);
      } catch (const std::runtime_error& e) {
        threw = true;
        EXPECT_EQ(e.what(), kCancelled);
      }
      if (!held) continue;
      EXPECT_TRUE(threw) << "the cancelled save returned";
      EXPECT_FALSE(out);
      EXPECT_EQ(rztest::ReadFileText(target), "what the user had");
      EXPECT_EQ(Listing(dir_.path()), before);
    }
    cancelled = true;
  }
  EXPECT_TRUE(cancelled) << "the worker always finished before the dialog's first tick";
}

// A source that becomes shorter while it is copied fails the save as a damaged file: what was read so far
// is not the whole file, and the target keeps what it held.
TEST_F(ExpansionTask, ASourceThatShrinksWhileItIsReadFailsTheSave) {
  bool shrunk = false;
  for (double seconds = 40.0; !shrunk && seconds <= 640.0; seconds *= 4) {
    const std::string source = dir_ / "shrinking.wav", target = dir_ / "target.wav";
    MakeSignalWav(source, 22050, 1, seconds);  // four chunks or more
    rztest::WriteFileText(target, "what the user had");
    bool held = false;
    // Held at its first check between chunks, the worker finds the source cut to a tenth when it goes on.
    ScopedHost host([&](TLongOperationDialog& d, int tick) {
      if (tick != 0) return;
      d.OnPauseClick();
      while (!d.IsWorkerHeld() && !d.Task()->IsDone()) std::this_thread::yield();
      held = d.IsWorkerHeld();
      if (held) {
        ASSERT_EQ(truncate(source.c_str(), off_t(seconds * 22050 * 2 / 10)), 0);
      }
      d.OnPauseClick();
    });
    TPtr<hfile> out;
    std::string failure;
    try {
      SaveAudioFile(out, source, target, false);
    } catch (const std::runtime_error& e) {
      failure = e.what();
    }
    if (!held) continue;  // the worker was done before the first tick
    EXPECT_EQ(failure, "Испорченный аудио-файл.");
    EXPECT_FALSE(out);
    EXPECT_EQ(rztest::ReadFileText(target), "what the user had");
    EXPECT_EQ(Listing(dir_.path()), (std::vector<std::string>{"shrinking.wav", "target.wav"}));
    shrunk = true;
  }
  EXPECT_TRUE(shrunk) << "the worker always finished before the dialog's first tick";
}

TEST(WaveFileWriter, AWriteProtectedTargetIsNotReplaced) {
  rztest::TempDir dir;
  const std::string target = dir / "protected.wav";
  rztest::WriteFileText(target, "old");
  ASSERT_EQ(chmod(target.c_str(), 0444), 0);
  TWaveFileWriter writer;
  EXPECT_FALSE(writer.Open(target, 8000, 1, 16));
  EXPECT_EQ(writer.ErrorText(), "Не удается открыть файл для записи.");
  EXPECT_FALSE(writer.IsOpen());
  EXPECT_EQ(rztest::ReadFileText(target), "old");
  EXPECT_EQ(Listing(dir.path()), std::vector<std::string>{"protected.wav"});
  ASSERT_EQ(chmod(target.c_str(), 0644), 0);
  ASSERT_TRUE(writer.Open(target, 8000, 1, 16)) << writer.ErrorText();
  writer.Close();
  EXPECT_EQ(rztest::ReadFileBytes(target).size(), TWaveFileWriter::kHeaderBytes);
}

// Saving onto the file being read, named another way (a path with "./", a hard link), gives the converted
// copy of the original: the new file is written beside it and put in place only when complete.
TEST_F(ExpansionTask, SavingOverTheSourceKeepsItIntactUntilTheCopyIsDone) {
  ScopedHost host;
  for (const bool hardLink : {false, true}) {
    SCOPED_TRACE(hardLink ? "hard link" : "dot path");
    const std::string source = dir_ / "self.aiff";
    MustRun("sox -D -n -r 44100 -c 2 -b 16 " + ShellQuote(source) + " synth 14 sine 200-3000 sine 500 vol 0.8");
    const std::vector<uint8_t> expected = ReaderOutput(source, 22050, 1, 16);
    std::string target = dir_.path() + "/./self.aiff";
    if (hardLink) {
      target = dir_ / "link.wav";
      ASSERT_EQ(::link(source.c_str(), target.c_str()), 0);
    }
    TPtr<hfile> out;
    const int32_t length = SaveAudioFile(out, source, target, true);
    EXPECT_EQ(length, int32_t(expected.size() / 2));
    // The new file is a WAV file whatever its name says.
    const std::string raw = dir_ / "saved.raw";
    MustRun("sox -t wav " + ShellQuote(target) + " -t raw " + ShellQuote(raw));
    EXPECT_EQ(rztest::ReadFileBytes(raw), expected);
    ::unlink(raw.c_str());
    if (hardLink) {
      // The other name still holds the original.
      EXPECT_EQ(ReaderOutput(source, 22050, 1, 16), expected);
      ::unlink(target.c_str());
    }
    ::unlink(source.c_str());
    EXPECT_EQ(Listing(dir_.path()), std::vector<std::string>{});
  }
}

TEST_F(ExpansionTask, FailuresCarryTheirTexts) {
  ScopedHost host;
  const std::string good = dir_ / "good.wav";
  MustRun("sox -n -r 8000 -c 1 -b 16 " + ShellQuote(good) + " synth 0.5 sine 440");
  rztest::WriteFileText(dir_ / "damaged.wav", "RIFF....WAVEjunk");
  struct Case {
    std::string what;
    std::function<void(TPtr<hfile>&)> call;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"unreadable source", [&](TPtr<hfile>& o) { ExpandAudioFile(o, dir_ / "damaged.wav", true); },
       "Испорченный аудио-файл."},
      {"missing source", [&](TPtr<hfile>& o) { SaveAudioFile(o, dir_ / "missing.mp3", dir_ / "x.wav", true); },
       "Попытка открыть файл не удалась."},
      {"unknown kind", [&](TPtr<hfile>& o) { ExpandAudioFile(o, dir_ / "song.mod", true); },
       "Неизвестное расширение аудио-файла."},
      {"target folder missing", [&](TPtr<hfile>& o) { SaveAudioFile(o, good, dir_ / "no/such/dir.wav", false); },
       "Не удается открыть файл <" + (dir_ / "no/such/dir.wav") + "> для записи.\n" + std::strerror(ENOENT)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TPtr<hfile> out;
    try {
      c.call(out);
      ADD_FAILURE() << "no failure";
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(e.what(), c.text);
    }
    EXPECT_FALSE(out);
    EXPECT_EQ(Listing(temp_.path()), std::vector<std::string>{});
  }
  // A temporary-files directory that cannot be written.
  SetTempDirectory(dir_ / "no/such/temp");
  TPtr<hfile> out;
  try {
    ExpandAudioFile(out, good, true);
    ADD_FAILURE() << "no failure";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), kCannotCreateTempFileText);
  }
  EXPECT_FALSE(out);
}

TEST(WaveFileWriterAbandon, LeavesTheTargetAsItWas) {
  rztest::TempDir dir;
  const std::string target = dir / "keep.wav";
  rztest::WriteFileText(target, "old");
  TWaveFileWriter writer;
  ASSERT_TRUE(writer.Open(target, 8000, 1, 16));
  writer.Write("abcd", 4);
  writer.Abandon();
  EXPECT_FALSE(writer.IsOpen());
  writer.Close();  // nothing left to put in place
  EXPECT_EQ(rztest::ReadFileText(target), "old");
  EXPECT_EQ(Listing(dir.path()), std::vector<std::string>{"keep.wav"});
  writer.Abandon();  // nothing open: nothing happens
}

// A FLAC file expands to the very file its WAV source expands to; an Ogg Vorbis file, whose container
// states no exact length, to every sample the reader gives it, read once (its length is not counted first).
TEST_F(ExpansionTask, LibavFilesExpandAsTheirSamplesAre) {
  const std::string source = dir_ / "source.wav", flac = dir_ / "x.flac", ogg = dir_ / "x.ogg";
  MakeSignalWav(source, 44100, 2, 1.5);
  MustRun("ffmpeg -v error -y -i " + ShellQuote(source) + " -c:a flac " + ShellQuote(flac));
  MustRun("ffmpeg -v error -y -i " + ShellQuote(source) + " -c:a libvorbis " + ShellQuote(ogg));
  ScopedHost host;
  TPtr<hfile> out;
  const std::string a = dir_ / "a.wav", b = dir_ / "b.wav", c = dir_ / "c.wav";
  EXPECT_EQ(SaveAudioFile(out, source, a, true), SaveAudioFile(out, flac, b, true));
  EXPECT_EQ(rztest::ReadFileBytes(a), rztest::ReadFileBytes(b));
  const int32_t length = SaveAudioFile(out, ogg, c, false);
  const std::vector<uint8_t> samples = ReaderOutput(ogg, 44100, 2, 16);
  EXPECT_EQ(length, int32_t(samples.size() / 4 / 2));
  EXPECT_EQ(SoxDecode(dir_, c), samples);
}

// Cancelling the expansion of an Ogg file, whose length is left open, leaves nothing behind.
TEST_F(ExpansionTask, CancellingTheExpansionOfAFileOfOpenLengthLeavesNoFile) {
  const std::string source = dir_ / "source.wav", ogg = dir_ / "long.ogg";
  MakeSignalWav(source, 22050, 1, 120.0);
  MustRun("ffmpeg -v error -y -i " + ShellQuote(source) + " -c:a libvorbis " + ShellQuote(ogg));
  bool held = false;
  ScopedHost host(CancelAtFirstCheck(held));
  TPtr<hfile> out;
  std::string error;
  try {
    ExpandAudioFile(out, ogg, true);
  } catch (const std::runtime_error& e) {
    error = e.what();
  }
  if (!held) GTEST_SKIP() << "the worker was done before the dialog's first tick";
  EXPECT_EQ(error, kCancelled);
  EXPECT_FALSE(out);
  EXPECT_EQ(Listing(temp_.path()), std::vector<std::string>{});
}

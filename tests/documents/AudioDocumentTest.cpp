// The audio document over real audio files made by sox and lame: opening with and without expansion,
// recordings, the relink rule, the source prompt loop, saving as WAV (read back by sox), and special files
// (pipes, devices) named as documents or as their audio.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "audio/AudioFileProbe.h"
#include "audio/WaveReader.h"
#include "core/wGenData.h"
#include "documents/TGSData.h"
#include "documents/TMidData.h"
#include "documents/TWavData.h"
#include "documents/hNEData.h"
#include "tests/documents/DocumentTestUtil.h"
#include "tests/documents/ScriptedShell.h"
#include "tests/support/NonRegularFiles.h"

using namespace doctest;
using rztest::ShellQuote;
namespace fs = std::filesystem;

namespace {

void RunOrFail(const std::string& command) {
  const rztest::RunResult r = rztest::Run(command);
  ASSERT_EQ(r.status, 0) << command << "\n" << r.output;
}

std::string Soxi(const std::string& option, const std::string& path) {
  std::string out = rztest::Run("soxi " + option + " " + ShellQuote(path)).output;
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}

// A sine of exactly `samples` samples at the rate and channel count.
std::string Tone(const rztest::TempDir& dir, const std::string& name, int rate, int channels, int samples) {
  const std::string path = dir / name;
  RunOrFail("sox -r " + std::to_string(rate) + " -c " + std::to_string(channels) + " -n -b 16 " + ShellQuote(path) +
            " synth " + std::to_string(samples) + "s sine 440 vol 0.5");
  return path;
}

// Expansions go to the test's directory; the options are restored afterwards.
class AudioDocument : public ::testing::Test {
protected:
  void SetUp() override {
    InstallAudioFileProbe();
    SetTempDirectory(dir.path());
    savedOptions = *GetGenData();
  }
  void TearDown() override {
    *GetGenData() = savedOptions;
    SetTempDirectory("");
  }

  rztest::TempDir dir;
  wGenData savedOptions;
};

}  // namespace

TEST_F(AudioDocument, PlainWavOpensInPlaceWithTheWholeAudioSelected) {
  const std::string path = Tone(dir, "tone.wav", 22050, 1, 30000);
  TPtr<hfile> source = MakeFilePtr(path);
  TPtr<TWavData> d;
  LoadWavData(source, d);
  ASSERT_TRUE(d && d->samples);
  EXPECT_EQ(d->samples->File().Get(), source.Get());
  EXPECT_EQ(d->path, path);
  EXPECT_EQ(d->baseName, "tone");
  EXPECT_TRUE(d->saved);
  EXPECT_EQ(d->length, 30000);
  EXPECT_EQ(d->savedLength, 30000);
  EXPECT_EQ(d->selBegin, 0);
  EXPECT_EQ(d->selEnd, 29999);
}

// Which files are expanded into a temporary 22050 Hz mono WAV, by file kind and option.
TEST_F(AudioDocument, ExpansionFollowsTheOptions) {
  const std::string wav = Tone(dir, "pcm.wav", 44100, 2, 44100);
  const std::string mp3 = dir / "song.mp3";
  RunOrFail("lame --quiet " + ShellQuote(wav) + " " + ShellQuote(mp3));
  const std::string adpcm = dir / "adpcm.wav";
  RunOrFail("sox " + ShellQuote(wav) + " -e ima-adpcm " + ShellQuote(adpcm));
  const struct {
    std::string path;
    bool option;
    bool expanded;
  } cases[] = {
      {wav, true, false}, {mp3, true, true}, {mp3, false, false}, {adpcm, true, true}, {adpcm, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path + (c.option ? " on" : " off"));
    GetGenData()->CompressedToTemp = c.option;
    TPtr<hfile> source = MakeFilePtr(c.path);
    TPtr<TWavData> d;
    LoadWavData(source, d);
    ASSERT_TRUE(d && d->samples && d->samples->File());
    EXPECT_EQ(d->path, c.path);
    EXPECT_TRUE(d->saved);
    EXPECT_EQ(d->length, d->samples->Length());
    EXPECT_EQ(d->savedLength, d->length);
    EXPECT_NEAR(d->length, 22050, 2000);  // one second; the MP3 coder adds padding
    EXPECT_EQ(d->selEnd, d->length - 1);
    const std::string read = d->samples->File()->GetName();
    if (!c.expanded) {
      EXPECT_EQ(d->samples->File().Get(), source.Get());
      continue;
    }
    EXPECT_TRUE(d->samples->File()->IsTemporary());
    EXPECT_EQ(read.rfind(dir.path() + "/w_", 0), 0u) << read;
    EXPECT_EQ(Soxi("-r", read), "22050");
    EXPECT_EQ(Soxi("-c", read), "1");
    EXPECT_EQ(Soxi("-b", read), "16");
    EXPECT_EQ(Soxi("-s", read), std::to_string(d->length));
    d.Reset();  // the expansion lives as long as the samples
    EXPECT_FALSE(rztest::FileExists(read));
  }
}

TEST_F(AudioDocument, RecordingBecomesAnUntitledDocument) {
  TPtr<hfile> recording;
  CreateTempFile("w_Rec", "wav", recording);
  RunOrFail("sox -r 22050 -c 1 -n -b 16 -t wav " + ShellQuote(recording->GetName()) + " synth 5000s sine 300");
  TPtr<TWavData> d;
  LoadWavData(recording, d);
  ASSERT_TRUE(d);
  EXPECT_TRUE(d->path.empty());
  EXPECT_FALSE(d->saved);
  EXPECT_EQ(d->baseName, fs::path(recording->GetName()).stem().string());
  EXPECT_EQ(d->baseName.rfind("w_Rec", 0), 0u);
  EXPECT_EQ(d->length, 5000);
  const std::string name = recording->GetName();
  recording.Reset();
  EXPECT_TRUE(rztest::FileExists(name));  // the document's samples hold it
  d.Reset();
  EXPECT_FALSE(rztest::FileExists(name));
}

// The audio reader's own text, the one every reader of the file gives (rz-decode, rz-transcribe, the shell).
std::string AudioReaderText(TWaveReader::TError error) { return TWaveReader::ErrorText(error); }

TEST_F(AudioDocument, FilesThatDoNotOpenAreRefusedWithTheReadersText) {
  rztest::WriteFileText(dir / "notes.xyz", "no audio here\n");
  rztest::WriteFileBytes(dir / "damaged.wav", rztest::Hex("52 49 46 46 24 00 00 00 57 41 56 45 66 6D 74 20 10 00"));
  const struct {
    std::string path, text;
  } cases[] = {
      {dir / "notes.xyz", AudioReaderText(TWaveReader::reUnknownExtension)},
      {dir / "damaged.wav", AudioReaderText(TWaveReader::reDamaged)},
      {dir / "missing.wav", AudioReaderText(TWaveReader::reOpenFailed)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    TPtr<TWavData> kept = TPtr<TWavData>::New();
    TWavData* before = kept.Get();
    EXPECT_EQ(ThrownText([&] { LoadWavData(MakeFilePtr(c.path), kept); }), c.text);
    EXPECT_EQ(kept.Get(), before);
  }
}

TEST_F(AudioDocument, RelinkAcceptsTenSamplesOfDifference) {
  TPtr<TWavData> d = TPtr<TWavData>::New();
  d->SetFileName(dir / "original.wav");
  d->savedLength = d->length = 1000;
  for (int length : {989, 990, 1000, 1010, 1011}) {
    SCOPED_TRACE(length);
    const std::string path = Tone(dir, "len" + std::to_string(length) + ".wav", 22050, 1, length);
    TPtr<hwav> found = TPtr<hwav>::New();
    const std::string text = ThrownText([&] { d->Relink(path, found); });
    EXPECT_EQ(text, std::abs(length - 1000) > 10 ? kLengthDiffersText : "");
    EXPECT_EQ(found->Length(), length);
    EXPECT_FALSE(d->samples);
    EXPECT_EQ(d->length, 1000);
    EXPECT_EQ(d->path, dir / "original.wav");
  }
}

// A document read from a record looks for its audio when it is needed: its own path first, then what the
// user names after each failure.
TEST_F(AudioDocument, SourcePromptLoop) {
  const std::string good = Tone(dir, "moved.wav", 22050, 1, 2205);
  const std::string shorter = Tone(dir, "shorter.wav", 22050, 1, 2000);
  rztest::WriteFileText(dir / "text.xyz", "not audio");
  const std::string missing = dir / "take.wav";

  TPtr<TWavData> stored = TPtr<TWavData>::New();
  stored->SetFileName(missing);
  stored->savedLength = stored->length = 2200;
  stored->selBegin = 100;
  stored->selEnd = 2000;

  {
    SCOPED_TRACE("found after two wrong answers");
    TPtr<TWavData> d = LoadRecord<TWavData>(RecordOf(*stored));
    ScriptedShell shell({shorter, dir / "text.xyz", good, "never asked"});
    d->OpenSource();
    ASSERT_TRUE(d->samples);
    EXPECT_EQ(d->samples->File()->GetName(), good);
    EXPECT_EQ(d->length, 2205);
    EXPECT_EQ(d->savedLength, 2200);
    EXPECT_EQ(d->path, missing);
    EXPECT_EQ(d->baseName, "take");
    EXPECT_TRUE(d->saved);
    EXPECT_EQ(d->selBegin, 100);
    EXPECT_EQ(d->selEnd, 2000);
    ASSERT_EQ(shell.messages.size(), 3u);
    for (const auto& m : shell.messages) EXPECT_EQ(m.caption, kSourceErrorCaption);
    EXPECT_EQ(shell.messages[0].text, AudioReaderText(TWaveReader::reOpenFailed) + " " + missing + " ");
    EXPECT_EQ(shell.messages[1].text, std::string(kLengthDiffersText) + " " + shorter + " ");
    EXPECT_EQ(shell.messages[2].text, AudioReaderText(TWaveReader::reUnknownExtension) + " " + dir / "text.xyz" + " ");
    ASSERT_EQ(shell.prompts.size(), 3u);
    EXPECT_EQ(shell.prompts[0].preset, missing);
    EXPECT_EQ(shell.prompts[1].preset, shorter);
    EXPECT_EQ(shell.prompts[2].preset, dir / "text.xyz");

    d->OpenSource();  // samples present: nothing more happens
    EXPECT_EQ(shell.messages.size(), 3u);
  }
  {
    SCOPED_TRACE("the user cancels");
    TPtr<TWavData> d = LoadRecord<TWavData>(RecordOf(*stored));
    ScriptedShell shell;
    d->OpenSource();
    EXPECT_FALSE(d->samples);
    EXPECT_EQ(d->length, 2200);
    EXPECT_EQ(shell.messages.size(), 1u);
    ASSERT_EQ(shell.prompts.size(), 1u);
    EXPECT_EQ(shell.prompts[0].preset, missing);
  }
  {
    SCOPED_TRACE("no path");
    TPtr<TWavData> d = TPtr<TWavData>::New();
    ScriptedShell shell({good});
    d->OpenSource();
    EXPECT_FALSE(d->samples);
    ASSERT_EQ(shell.messages.size(), 1u);
    EXPECT_EQ(shell.messages[0].caption, kSourceErrorCaption);
    EXPECT_EQ(shell.messages[0].text, kNoAudioFileText);
    EXPECT_TRUE(shell.prompts.empty());
  }
}

TEST_F(AudioDocument, GSFileFindsItsMovedAudioWhenAsked) {
  std::mt19937 rng(31);
  const std::string audio = Tone(dir, "piece.wav", 22050, 1, 4410);
  TPtr<TWavData> source;
  LoadWavData(MakeFilePtr(audio), source);
  source->SetSelBegin(441);
  source->SetSelEnd(3000);
  TPtr<TGSData> gs;
  MakeGSData(RandomSpectrum(rng, 10), source, source->baseName, source->selBegin, source->selEnd, gs);
  gs->WriteFile(dir / "piece.gs");
  source.Reset();
  gs.Reset();
  fs::create_directories(dir / "elsewhere");
  fs::rename(audio, dir / "elsewhere/piece.wav");

  ScriptedShell shell({dir / "elsewhere/piece.wav"});
  TPtr<TGSData> back;
  LoadGSFile(dir / "piece.gs", back);
  ASSERT_TRUE(back->source);
  EXPECT_FALSE(back->source->samples);
  EXPECT_TRUE(shell.messages.empty());
  back->source->OpenSource();
  ASSERT_TRUE(back->source->samples);
  EXPECT_EQ(back->source->length, 4410);
  EXPECT_EQ(back->source->selBegin, 441);
  EXPECT_EQ(back->source->selEnd, 3000);
  EXPECT_EQ(shell.messages.size(), 1u);
}

TEST_F(AudioDocument, WriteFileSavesTheAnalysisFormat) {
  const std::string path = Tone(dir, "stereo.wav", 44100, 2, 44100);
  TPtr<TWavData> d;
  LoadWavData(MakeFilePtr(path), d);
  const std::string saved = dir / "saved.wav";
  d->WriteFile(saved);
  EXPECT_EQ(Soxi("-r", saved), "22050");
  EXPECT_EQ(Soxi("-c", saved), "1");
  EXPECT_EQ(Soxi("-b", saved), "16");
  EXPECT_EQ(Soxi("-s", saved), std::to_string(d->length));
  hwav reread;
  TPtr<hfile> savedFile = MakeFilePtr(saved);
  ASSERT_EQ(reread.Open(savedFile), hwav::hwOk);
  EXPECT_EQ(AllSamples(reread), AllSamples(*d->samples));
  // The document stays as it was: the window decides whether it reopens the new file.
  EXPECT_EQ(d->path, path);
  EXPECT_EQ(d->samples->File()->GetName(), path);
}

// Saving onto the file under the samples writes nothing, however the name is spelled.
TEST_F(AudioDocument, WriteFileOntoItsOwnSourceWritesNothing) {
  const std::string path = Tone(dir, "own.wav", 44100, 2, 22050);
  fs::create_symlink(path, dir / "link.wav");
  fs::create_hard_link(path, dir / "hard.wav");
  const std::vector<uint8_t> before = rztest::ReadFileBytes(path);
  struct stat st0;
  ASSERT_EQ(stat(path.c_str(), &st0), 0);
  TPtr<TWavData> d;
  LoadWavData(MakeFilePtr(path), d);
  for (const std::string& spelling : {path, dir.path() + "/./own.wav", dir / "link.wav", dir / "hard.wav"}) {
    SCOPED_TRACE(spelling);
    d->WriteFile(spelling);
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_ino, st0.st_ino);
    EXPECT_EQ(rztest::ReadFileBytes(path), before);
    EXPECT_TRUE(fs::is_symlink(dir / "link.wav"));
    EXPECT_EQ(Soxi("-r", spelling), "44100");
  }
}

TEST_F(AudioDocument, DocumentWithoutSamplesHasNothingToWrite) {
  TPtr<TWavData> d = TPtr<TWavData>::New();
  d->SetFileName(dir / "gone.wav");
  EXPECT_EQ(ThrownText([&] { d->WriteFile(dir / "out.wav"); }), kNoAudioFileText);
  EXPECT_FALSE(rztest::FileExists(dir / "out.wav"));
}

// Special files where a document or a stored source path names a file: a named pipe (whose open would wait
// for a writer), a directory, a device, the process's memory. Each is refused at once: as a document of
// every kind, and as the audio a document looks for (the user is told and asked for another).
TEST_F(AudioDocument, SpecialFilesAreRefusedAtOnce) {
  for (const char* name : {"a.gs", "b.wne", "c.mid"}) {
    auto open = [&](const std::string& path) {
      if (name[0] == 'a') {
        TPtr<TGSData> gs;
        return ThrownText([&] { LoadGSFile(path, gs); });
      }
      if (name[0] == 'b') return ThrownText([&] { LoadNoteEditorFile(path); });
      TPtr<TMidData> midi;
      return ThrownText([&] { LoadMidiFile(path, midi); });
    };
    // Refused as a file that is not there is refused (with the special file's name where the text has one,
    // and its own reason below where the text gives one), or, for the process's memory, as a file that
    // cannot be read.
    const std::string missing = dir / ("missing-" + std::string(name));
    for (const rztest::SpecialFile& special : rztest::MakeSpecialFiles(dir.path(), name)) {
      SCOPED_TRACE(special.path);
      rztest::PipeWatch watch(special.path);
      const std::string text = open(special.path);
      EXPECT_FALSE(watch.Stop()) << "an open waited on the pipe";
      EXPECT_NE(text, "");
      if (special.kind == std::string("process memory")) continue;
      std::string expected = open(missing);
      if (expected.find(missing) != std::string::npos)
        expected.replace(expected.find(missing), missing.size(), special.path);
      const size_t reason = expected.find('\n');
      if (reason != std::string::npos)
        expected.replace(reason + 1, std::string::npos,
                         std::strerror(special.kind == std::string("directory") ? EISDIR : ENXIO));
      EXPECT_EQ(text, expected);
    }
  }
  TPtr<TWavData> stored = TPtr<TWavData>::New();
  stored->savedLength = stored->length = 2200;
  for (const rztest::SpecialFile& special : rztest::MakeSpecialFiles(dir.path(), "take.wav")) {
    SCOPED_TRACE(special.path);
    stored->SetFileName(special.path);
    TPtr<TWavData> d = LoadRecord<TWavData>(RecordOf(*stored));
    rztest::PipeWatch watch(special.path);
    ScriptedShell shell;  // the user gives up when asked for another file
    d->OpenSource();
    EXPECT_FALSE(watch.Stop()) << "the source lookup waited on the pipe";
    EXPECT_FALSE(d->samples);
    ASSERT_EQ(shell.messages.size(), 1u);
    // The process's memory is a regular file whose reads fail: a damaged one.
    const TWaveReader::TError error = special.kind == std::string("process memory") ? TWaveReader::reDamaged
                                                                                    : TWaveReader::reOpenFailed;
    EXPECT_EQ(shell.messages[0].text, AudioReaderText(error) + " " + special.path + " ");
    ASSERT_EQ(shell.prompts.size(), 1u);
  }
}

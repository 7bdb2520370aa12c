// hFileInfo asks the audio file reader about every file no document extension names.
#include <gtest/gtest.h>

#include "audio/AudioFileProbe.h"
#include "core/hFileInfo.h"
#include "tests/audio/ReaderCorpus.h"

using namespace readertest;

TEST(FileKindProbe, TheReaderDecidesTheKindOfAudioFiles) {
  InstallAudioFileProbe();
  rztest::TempDir dir;
  const std::string signal = dir / "signal.wav";
  MakeSignalWav(signal, 22050, 2, 0.3);
  auto sox = [&](const std::string& name, const std::string& options) {
    MustRun("sox -D " + ShellQuote(signal) + " " + options + " " + ShellQuote(dir / name));
  };
  sox("pcm.wav", "-b 16");
  sox("adpcm.wav", "-e ms-adpcm");
  sox("plain.aiff", "-b 16");
  sox("ulaw.au", "-e u-law");
  sox("float.aifc", "-e floating-point -b 32");
  MustRun("lame --quiet " + ShellQuote(signal) + " " + ShellQuote(dir / "song.MP3"));
  MustRun("twolame --quiet " + ShellQuote(signal) + " " + ShellQuote(dir / "l2.mp2"));
  WrapMpegInWav(dir / "l2.mp2", dir / "mpeg.wav", 2, 22050);
  rztest::WriteFileText(dir / "track01.cda", "a track of a disc");
  rztest::WriteFileText(dir / "readme.txt", "words");
  rztest::WriteFileText(dir / "broken.wav", "RIFF....WAVEjunk");
  struct Case {
    std::string name;
    hFileInfo::TFileKind kind;
    bool compressed;
    std::string refusal = "";  // the reader's text for a file it knows by name and refuses
  };
  for (const Case& c : std::vector<Case>{
           {"pcm.wav", hFileInfo::fkAudio, false},
           {"adpcm.wav", hFileInfo::fkAudio, true},
           {"plain.aiff", hFileInfo::fkAudio, false},
           {"ulaw.au", hFileInfo::fkAudio, true},      // the library names the compression
           {"float.aifc", hFileInfo::fkAudio, false},  // converted, but not compressed
           {"song.MP3", hFileInfo::fkMpeg, true},
           {"mpeg.wav", hFileInfo::fkMpeg, true},
           // not a track file (tracks: tests/documents)
           {"track01.cda", hFileInfo::fkUnknown, false, "Испорченный аудио-файл."},
           {"readme.txt", hFileInfo::fkUnknown, false},  // no name of an audio file: no refusal
           {"broken.wav", hFileInfo::fkUnknown, false, "Испорченный аудио-файл."},
           {"missing.wav", hFileInfo::fkUnknown, false, "Попытка открыть файл не удалась."},
       }) {
    hFileInfo info(dir / c.name, false);
    EXPECT_EQ(info.kind, c.kind) << c.name;
    EXPECT_EQ(info.compressed, c.compressed) << c.name;
    EXPECT_EQ(info.refusal, c.refusal) << c.name;
  }
  SetAudioFileProbe(nullptr);
}

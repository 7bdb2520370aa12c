// A file whose extension's reader refuses it, while its bytes are of another kind the program opens (an MP3
// named .wav): the reader's own refusal stays, and the user is told what the file is and how to name it.
#include <gtest/gtest.h>

#include "audio/MisnamedContent.h"
#include "audio/WaveReader.h"
#include "tests/audio/ReaderCorpus.h"
#include "tests/support/TestSupport.h"

using readertest::MakeSignalWav;
using readertest::MustRun;
using rztest::ShellQuote;

TEST(MisnamedFile, TheRefusalSaysWhatTheBytesAreAndTheReaderKeepsItsText) {
  rztest::TempDir dir;
  const std::string wav = dir / "s.wav";
  MakeSignalWav(wav, 44100, 2, 0.5);
  // Files made by sox, lame and ffmpeg, each then named as another kind.
  MustRun("lame --quiet " + ShellQuote(wav) + " " + ShellQuote(dir / "tagged.mp3"));
  MustRun("ffmpeg -v error -y -i " + ShellQuote(wav) + " -id3v2_version 0 -write_xing 0 " + ShellQuote(dir / "bare.mp3"));
  MustRun("ffmpeg -v error -y -i " + ShellQuote(wav) + " -c:a mp2 " + ShellQuote(dir / "s.mp2"));
  MustRun("ffmpeg -v error -y -i " + ShellQuote(wav) + " " + ShellQuote(dir / "s.flac"));
  MustRun("ffmpeg -v error -y -i " + ShellQuote(wav) + " -c:a libvorbis " + ShellQuote(dir / "s.ogg"));
  MustRun("ffmpeg -v error -y -i " + ShellQuote(wav) + " -c:a aac " + ShellQuote(dir / "s.m4a"));
  MustRun("sox -D " + ShellQuote(wav) + " " + ShellQuote(dir / "s.aiff"));
  MustRun(std::string(rztest::Python()) + " -c \"import mido, sys; m = mido.MidiFile(); t = mido.MidiTrack(); "
          "m.tracks.append(t); t.append(mido.Message('note_on', note=60, time=0)); "
          "t.append(mido.Message('note_off', note=60, time=480)); m.save(sys.argv[1])\" " + ShellQuote(dir / "s.mid"));
  const struct {
    const char* made;
    const char* named;
    const char* kind;  // null: no word beside the refusal
    const char* extension;
  } cases[] = {
      {"tagged.mp3", "tagged.wav", "MP3", "mp3"},
      {"bare.mp3", "bare.wav", "MP3", "mp3"},
      {"s.mp2", "s.WAV", "MP2", "mp2"},
      {"s.flac", "flac.wav", "FLAC", "flac"},
      {"s.flac", "flac.mp3", "FLAC", "flac"},
      {"s.ogg", "ogg.wav", "Ogg", "ogg"},
      {"s.m4a", "m4a.wav", "MP4", "m4a"},
      {"s.aiff", "aiff.wav", "AIFF", "aiff"},
      {"s.wav", "wav.mp3", "WAV", "wav"},
      {"s.mid", "midi.wav", "MIDI", "mid"},
      {"tagged.mp3", "tagged.aiff", "MP3", "mp3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.named);
    const std::string path = dir / c.named;
    MustRun("cp " + ShellQuote(dir / c.made) + " " + ShellQuote(path));
    TWaveReader reader;
    ASSERT_FALSE(reader.Identify(path));
    const std::string extension = std::string(c.named).substr(std::string(c.named).rfind('.') + 1);
    EXPECT_EQ(reader.ShownError(), reader.LastError() + "\nПо содержимому это файл формата " + c.kind + ", а не ." +
                                       extension + ": переименуйте его в *." + c.extension + ".");
    // Named as the note says, the file opens.
    if (std::string(c.kind) != "MIDI") {
      const std::string renamed = dir / (std::string("renamed.") + c.extension);
      MustRun("cp " + ShellQuote(path) + " " + ShellQuote(renamed));
      TWaveReader again;
      EXPECT_TRUE(again.Identify(renamed)) << again.ShownError();
    }
  }
  // The extension's reader keeps its own words where the bytes are of no kind it could be told as, or of
  // its own kind.
  rztest::WriteFileText(dir / "junk.wav", "junk, no sound at all\n");
  std::vector<uint8_t> riff = rztest::ReadFileBytes(wav);
  riff.resize(30);
  rztest::WriteFileBytes(dir / "cut.wav", riff);
  for (const char* name : {"junk.wav", "cut.wav"}) {
    SCOPED_TRACE(name);
    TWaveReader reader;
    ASSERT_FALSE(reader.Identify(dir / name));
    EXPECT_EQ(reader.LastError(), TWaveReader::ErrorText(TWaveReader::reDamaged));
    EXPECT_EQ(reader.ShownError(), reader.LastError());
  }
  // A later error forgets the note.
  TWaveReader reader;
  ASSERT_FALSE(reader.Identify(dir / "tagged.wav"));
  ASSERT_NE(reader.ShownError(), reader.LastError());
  EXPECT_FALSE(reader.Identify(dir / "missing.wav"));
  EXPECT_EQ(reader.ShownError(), TWaveReader::ErrorText(TWaveReader::reOpenFailed));
}

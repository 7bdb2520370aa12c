// Files that are not files, given to every reader of audio: a named pipe (whose open would wait for a
// writer for ever), a directory, a device, the process's memory. Each is refused at once in the program's
// own words: by the reader of every kind, the sample window, the file-kind probe and rz-decode.
#include <gtest/gtest.h>

#include "audio/AudioFileProbe.h"
#include "audio/WaveReader.h"
#include "audio/hwav.h"
#include "core/hFileInfo.h"
#include "core/hfile.h"
#include "tests/support/NonRegularFiles.h"
#include "tests/support/TestSupport.h"

using rztest::ShellQuote;

TEST(SpecialFiles, EveryReaderRefusesThemWithoutWaiting) {
  InstallAudioFileProbe();
  rztest::TempDir dir;
  for (const char* name : {"a.wav", "b.mp3", "c.aiff", "d.au", "e.sf", "track01.cda"}) {
    for (const rztest::SpecialFile& special : rztest::MakeSpecialFiles(dir.path(), name)) {
      SCOPED_TRACE(special.path);
      rztest::PipeWatch watch(special.path);
      TWaveReader reader;
      EXPECT_FALSE(reader.Identify(special.path));
      // Only the process's memory is a regular file, an empty one.
      if (special.kind != std::string("process memory")) {
        EXPECT_EQ(reader.LastError(), TWaveReader::ErrorText(TWaveReader::reOpenFailed));
      } else {
        EXPECT_FALSE(reader.LastError().empty());
      }
      TPtr<hfile> file = MakeFilePtr(special.path);
      hwav window;
      EXPECT_NE(window.Open(file), hwav::hwOk);
      EXPECT_EQ(hFileInfo(special.path, false).kind, hFileInfo::fkUnknown);
      EXPECT_FALSE(watch.Stop()) << "a reader waited on the pipe";
    }
  }
}

TEST(SpecialFiles, RzDecodeRefusesThemInItsOwnWords) {
  rztest::TempDir dir;
  for (const rztest::SpecialFile& special : rztest::MakeSpecialFiles(dir.path(), "in.wav")) {
    SCOPED_TRACE(special.path);
    rztest::PipeWatch watch(special.path);
    auto run = rztest::Run(ShellQuote(rztest::ToolPath("rz-decode")) + " " + ShellQuote(special.path) + " " +
                           ShellQuote(dir / "out.wav") + " 2>&1");
    EXPECT_EQ(run.status, 1);
    const std::string expected = special.kind == std::string("process memory") ? "Испорченный аудио-файл.\n"
                                                                                : "Попытка открыть файл не удалась.\n";
    EXPECT_EQ(run.output, special.path + ": " + expected);
    EXPECT_FALSE(rztest::FileExists(dir / "out.wav"));
    EXPECT_FALSE(watch.Stop()) << "rz-decode waited on the pipe";
  }
}

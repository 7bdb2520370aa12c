// The rz-decode tool end to end: sox makes the input, the output must be what the chain model computes.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "tests/audio/ChainReference.h"
#include "tests/support/TestSupport.h"

using rztest::ShellQuote;

TEST(RzDecode, ConvertsThroughTheChain) {
  struct Case {
    const char* args;
    chainref::Format dst;
  };
  rztest::TempDir dir;
  const std::string in = dir / "in.wav", raw = dir / "in.raw", out = dir / "out.wav", outRaw = dir / "out.raw";
  auto made = rztest::Run("sox -D -n -r 44100 -c 2 -e signed -b 16 " + ShellQuote(in) +
                          " synth 0.3 sine 300 sine 500 && sox " + ShellQuote(in) + " -t raw " + ShellQuote(raw) + " 2>&1");
  ASSERT_EQ(made.status, 0) << made.output;
  const auto data = rztest::ReadFileBytes(raw);
  for (const Case& c : std::vector<Case>{{"--rate 22050 --channels 1", {22050, 1, 16}},
                                         {"", {44100, 2, 16}},
                                         {"--rate 48000 --bits 8", {48000, 2, 8}},
                                         {"--rate 8000 --channels 3", {8000, 3, 16}}}) {
    SCOPED_TRACE(c.args);
    auto run = rztest::Run(ShellQuote(rztest::ToolPath("rz-decode")) + " " + ShellQuote(in) + " " + ShellQuote(out) +
                           " " + c.args + " 2>&1");
    ASSERT_EQ(run.status, 0) << run.output;
    auto back = rztest::Run("sox -D " + ShellQuote(out) + " -t raw " + ShellQuote(outRaw) + " 2>&1");
    ASSERT_EQ(back.status, 0) << back.output;
    const auto expected = chainref::Convert(data, {44100, 2, 16}, c.dst);
    EXPECT_TRUE(rztest::ReadFileBytes(outRaw) == expected.bytes);
    EXPECT_EQ(rztest::Run("soxi -r " + ShellQuote(out)).output, std::to_string(c.dst.rate) + "\n");
  }
}

TEST(RzDecode, UnreadableFilesPrintTheErrorAndExitOne) {
  rztest::TempDir dir;
  rztest::WriteFileText(dir / "bad.wav", "RIFF....WAVEjunk");
  rztest::WriteFileText(dir / "song.xyz", "x");
  auto made = rztest::Run("sox -D -n -r 8000 -c 1 -e signed -b 16 " + ShellQuote(dir / "ok.wav") + " synth 0.1 sine 300");
  ASSERT_EQ(made.status, 0);
  struct Case {
    std::string input;
    const char* options;
    const char* text;
  };
  // The reader's words after the input's name; a file that is not there is named with the system's reason.
  const std::string missing = "Не удается открыть файл <" + (dir / "missing.wav") + "> для чтения.\n" +
                              std::strerror(ENOENT);
  for (const Case& c : std::vector<Case>{
           {dir / "bad.wav", "", "Испорченный аудио-файл."},
           {dir / "missing.wav", "", nullptr},
           {dir / "song.xyz", "", "Неизвестное расширение аудио-файла."},
           // The widths the writer writes are named on a second line.
           {dir / "ok.wav", " --bits 32", "Некорректное число бит на отсчет.\nДопустимые значения: 8 и 16."},
           {dir / "ok.wav", " --bits 24", "Некорректное число бит на отсчет.\nДопустимые значения: 8 и 16."},
           {dir / "missing.wav", " --bits 12", "Некорректное число бит на отсчет.\nДопустимые значения: 8 и 16."}}) {
    // A width the output cannot hold is refused before any file is read, naming no input.
    const bool ofTheInput = std::string(c.options).empty();
    auto run = rztest::Run(ShellQuote(rztest::ToolPath("rz-decode")) + " " + ShellQuote(c.input) + " " +
                           ShellQuote(dir / "out.wav") + c.options + " 2>&1");
    EXPECT_EQ(run.status, 1) << c.input;
    EXPECT_EQ(run.output, (c.text ? (ofTheInput ? c.input + ": " : "") + c.text : missing) + "\n") << c.input;
    EXPECT_FALSE(rztest::FileExists(dir / "out.wav"));
  }
}

// A write that the system refuses half-way (a file size limit smaller than the output, as a full disk would)
// fails the tool, names the file whose write failed, and leaves the file it would have replaced as it was,
// with nothing beside it.
TEST(RzDecode, AFailedWriteLeavesTheOldFile) {
  rztest::TempDir dir;
  const std::string in = dir / "in.wav", out = dir / "out.wav";
  auto made = rztest::Run("sox -D -n -r 44100 -c 2 -e signed -b 16 " + ShellQuote(in) + " synth 2 sine 300");
  ASSERT_EQ(made.status, 0) << made.output;
  rztest::WriteFileText(out, "what the user had");
  // At most 64 KB, far less than the 350 KB of the copy.
  auto run = rztest::Run("ulimit -f 64 && " + ShellQuote(rztest::ToolPath("rz-decode")) + " " + ShellQuote(in) + " " +
                         ShellQuote(out));
  EXPECT_EQ(run.status, 1) << run.output;
  // A failed write, not a failed open, and the system's reason for it.
  EXPECT_EQ(run.output, "Запись файла <" + out + "> не удалась.\n" + std::strerror(EFBIG) + "\n");
  EXPECT_EQ(rztest::ReadFileText(out), "what the user had");
  EXPECT_EQ(rztest::Run("ls -A " + ShellQuote(dir.path())).output, "in.wav\nout.wav\n");
}

// An output that is the input, however it is spelled, is refused and the input stays as it was.
TEST(RzDecode, TheOutputMayNotBeTheInput) {
  rztest::TempDir dir;
  const std::string in = dir / "in.wav";
  auto made = rztest::Run("sox -D -n -r 8000 -c 1 -e signed -b 16 " + ShellQuote(in) + " synth 0.2 sine 300");
  ASSERT_EQ(made.status, 0) << made.output;
  const std::vector<uint8_t> before = rztest::ReadFileBytes(in);
  ASSERT_EQ(link(in.c_str(), (dir / "hard.wav").c_str()), 0);
  ASSERT_EQ(symlink(in.c_str(), (dir / "soft.wav").c_str()), 0);
  for (const std::string& out : {in, dir / "./in.wav", dir / "hard.wav", dir / "soft.wav"}) {
    SCOPED_TRACE(out);
    auto run = rztest::Run(ShellQuote(rztest::ToolPath("rz-decode")) + " " + ShellQuote(in) + " " + ShellQuote(out) +
                           " --rate 4000");
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(run.output.find("Не удается открыть файл <" + out + "> для записи."), std::string::npos) << run.output;
    EXPECT_TRUE(rztest::ReadFileBytes(in) == before);
  }
}

// Files of the Audio File Library's kinds that it cannot read, or whose header declares what no file holds:
// the tool says so in the program's words only, and the library's own English messages stay unseen.
TEST(RzDecode, AudioFileLibraryFailuresSpeakTheProgramsWords) {
  rztest::TempDir dir;
  // A 650-byte AU file of 1,634,297,349 Hz and 19,821,422 channels.
  std::vector<uint8_t> forged = rztest::Hex("2E 73 6E 64 00 00 00 18 00 00 02 72 00 00 00 03 61 69 66 05 01 2E 73 6E");
  forged.resize(650, 0x5A);
  rztest::WriteFileBytes(dir / "forged.au", forged);
  rztest::WriteFileText(dir / "text.aiff", "not a sound file at all, only some words");
  rztest::WriteFileBytes(dir / "empty.snd", {});
  const struct {
    const char* name;
    const char* text;
  } cases[] = {
      {"forged.au", "Испорченный аудио-файл."},
      {"text.aiff", "Попытка открыть файл не удалась."},
      {"empty.snd", "Попытка открыть файл не удалась."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto run = rztest::Run(ShellQuote(rztest::ToolPath("rz-decode")) + " " + ShellQuote(dir / c.name) + " " +
                           ShellQuote(dir / "out.wav") + " 2>&1");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.output, (dir / c.name) + ": " + c.text + "\n");
  }
}

// The codec library (and the ninety libraries it brings) is loaded only for a file that needs a codec:
// a PCM WAV or an MPEG file is decoded without it, an IMA ADPCM WAV through it.
TEST(RzDecode, TheCodecLibraryIsLoadedOnlyForCompressedWavFiles) {
  rztest::TempDir dir;
  const std::string pcm = dir / "pcm.wav", adpcm = dir / "adpcm.wav", mp2 = dir / "in.mp2";
  auto made = rztest::Run("sox -D -n -r 22050 -c 1 -b 16 " + ShellQuote(pcm) + " synth 0.3 sine 300 && sox -D " +
                          ShellQuote(pcm) + " -e ima-adpcm " + ShellQuote(adpcm) + " && twolame --quiet " +
                          ShellQuote(pcm) + " " + ShellQuote(mp2) + " 2>&1");
  ASSERT_EQ(made.status, 0) << made.output;
  for (const auto& [input, loaded] :
       std::vector<std::pair<std::string, bool>>{{pcm, false}, {mp2, false}, {adpcm, true}}) {
    SCOPED_TRACE(input);
    // The dynamic loader names every library it opens; rz-decode itself prints nothing on success.
    auto run = rztest::Run("LD_DEBUG=files " + ShellQuote(rztest::ToolPath("rz-decode")) + " " + ShellQuote(input) +
                           " " + ShellQuote(dir / "out.wav") + " 2>&1");
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output.find("file=libavcodec.so") != std::string::npos, loaded);
  }
}

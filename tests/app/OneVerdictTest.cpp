// One input, one verdict: a sound file of every container, good or damaged, is taken or refused alike, and
// refused with the same text, by rz-decode, by rz-transcribe and by the shell's open (under "Ошибка
// открытия файла"). The verdict is the audio reader's.
#include <unistd.h>

#include "app/OpenDocument.h"
#include "app/iMDIchld.h"
#include "audio/WaveReader.h"
#include "tests/app/ShellTestSupport.h"

namespace {

using namespace shelltest;
using rztest::ShellQuote;

constexpr const char* kDamagedText = "Испорченный аудио-файл.";

struct Verdict {
  bool taken = false;
  std::string text;  // of the refusal
};

std::ostream& operator<<(std::ostream& out, const Verdict& v) {
  return out << (v.taken ? "taken" : "refused: " + v.text);
}

bool operator==(const Verdict& a, const Verdict& b) { return a.taken == b.taken && a.text == b.text; }

std::string LastLineOf(std::string text) {
  while (!text.empty() && text.back() == '\n') text.pop_back();
  const size_t start = text.rfind('\n');
  return start == std::string::npos ? text : text.substr(start + 1);
}

// rz-decode prints the input's name before the text, as rz-transcribe does.
Verdict DecodeVerdict(const std::string& path, const std::string& out) {
  const rztest::RunResult r = rztest::Run(ShellQuote(rztest::ToolPath("rz-decode")) + " " + ShellQuote(path) + " " +
                                          ShellQuote(out) + " 2>&1");
  if (r.status == 0) return {true, {}};
  std::string line = LastLineOf(r.output);
  const std::string prefix = path + ": ";
  if (line.rfind(prefix, 0) == 0) line.erase(0, prefix.size());
  return {false, line};
}

// rz-transcribe prints the input's name before the text.
Verdict TranscribeVerdict(const std::string& path, const std::string& out) {
  const rztest::RunResult r = rztest::Run(ShellQuote(rztest::ToolPath("rz-transcribe")) + " " + ShellQuote(path) +
                                          " " + ShellQuote(out) + " 2>&1");
  if (r.status == 0) return {true, {}};
  std::string line = LastLineOf(r.output);
  const std::string prefix = path + ": ";
  if (line.rfind(prefix, 0) == 0) line.erase(0, prefix.size());
  return {false, line};
}

struct VerdictCase {
  const char* file;  // made by make_damaged_audio.py
  const char* text;  // null: the file is taken
};

const VerdictCase kVerdictCases[] = {
    // Sound of every container, and files cut or stretched that still hold sound.
    {"good.wav", nullptr},
    {"good.mp3", nullptr},
    {"good.aiff", nullptr},
    {"good.aifc", nullptr},
    {"good.au", nullptr},
    {"good.snd", nullptr},
    {"good.sf", nullptr},
    {"short.aifc", nullptr},
    {"fact-huge.wav", nullptr},
    // Files that claim sound and hold none, or hold no usable format.
    {"tag55.wav", kDamagedText},
    {"noise.mp3", kDamagedText},
    {"ima-no-samples.wav", kDamagedText},
    {"ima-align-65535.wav", kDamagedText},
    {"ms-coefficients.wav", kDamagedText},
    {"text.wav", kDamagedText},
    {"no-ssnd.aiff", kDamagedText},
    {"ssnd-offset.aiff", kDamagedText},
    {"offset-past-end.au", kDamagedText},
    {"channels-65535.au", kDamagedText},
    {"header-alone.sf", kDamagedText},
    {"rate-nan.sf", kDamagedText},
    // Formats whose 8-bit samples fit a WAV header and whose 16-bit ones do not.
    {"rate-4294967295.wav", kDamagedText},
    {"channels-65535.wav", kDamagedText},
    {"rate-4294967295.au", kDamagedText},
    {"channels-40000.au", kDamagedText},
    // Rates outside those sound is recorded at.
    {"rate-1.wav", kDamagedText},
    {"rate-999.au", kDamagedText},
    {"rate-800000.wav", kDamagedText},
};

class OneVerdictTest : public ShellTest {};

}  // namespace

TEST_F(OneVerdictTest, EveryToolAndTheShellGiveTheReadersVerdict) {
  const rztest::RunResult made = rztest::Run(std::string(rztest::Python()) + " " +
                                             ShellQuote(rztest::SourcePath("tests/app/make_damaged_audio.py")) + " " +
                                             ShellQuote(dir.path()) + " 2>&1");
  ASSERT_EQ(made.status, 0) << made.output;
  StartMain();
  for (const VerdictCase& c : kVerdictCases) {
    SCOPED_TRACE(c.file);
    const std::string path = dir / c.file;
    const Verdict expected = c.text ? Verdict{false, c.text} : Verdict{true, {}};
    EXPECT_EQ(DecodeVerdict(path, dir / "out.wav"), expected);
    EXPECT_EQ(TranscribeVerdict(path, dir / "out.mid"), expected);

    boxes.clear();
    OpenFile(path);
    Pump();
    Verdict shell{boxes.empty() && main->DocumentWindows().size() == 1, {}};
    if (!boxes.empty()) {
      EXPECT_EQ(boxes.size(), 1u);
      EXPECT_EQ(boxes[0].caption, "Ошибка открытия файла");
      shell.text = boxes[0].text;
      EXPECT_TRUE(main->DocumentWindows().empty());
    }
    // The box names the file on a second line.
    const Verdict named = c.text ? Verdict{false, std::string(c.text) + "\n" + path} : expected;
    EXPECT_EQ(shell, named);
    for (TMDIChild* w : main->DocumentWindows()) w->Close();
    Pump();
    ASSERT_TRUE(main->DocumentWindows().empty());
  }
}

// An MP3 file named .wav is refused by the WAV reader alike everywhere, and everywhere the refusal says
// what the file is and how to name it.
TEST_F(OneVerdictTest, AFileOfAnotherKindIsToldAsWhatItIsEverywhere) {
  const std::string wav = dir / "tone.wav", path = dir / "song.wav";
  ASSERT_EQ(rztest::Run("sox -D -n -r 22050 -c 1 -b 16 " + ShellQuote(wav) + " synth 1 sine 440").status, 0);
  ASSERT_EQ(rztest::Run("lame --quiet " + ShellQuote(wav) + " " + ShellQuote(path)).status, 0);
  const std::string text = std::string(kDamagedText) + "\nПо содержимому это файл формата MP3, а не .wav: переименуйте его в *.mp3.";
  const rztest::RunResult decoded = rztest::Run(ShellQuote(rztest::ToolPath("rz-decode")) + " " + ShellQuote(path) + " " +
                                                ShellQuote(dir / "out.wav") + " 2>&1");
  EXPECT_EQ(decoded.status, 1);
  EXPECT_EQ(decoded.output, path + ": " + text + "\n");
  const rztest::RunResult transcribed = rztest::Run(ShellQuote(rztest::ToolPath("rz-transcribe")) + " " +
                                                    ShellQuote(path) + " " + ShellQuote(dir / "out.mid") + " 2>&1");
  EXPECT_EQ(transcribed.status, 1);
  EXPECT_EQ(transcribed.output, path + ": " + text + "\n");
  StartMain();
  OpenFile(path);
  Pump();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, "Ошибка открытия файла");
  EXPECT_EQ(boxes[0].text, text + "\n" + path);
  EXPECT_TRUE(main->DocumentWindows().empty());
}

// Files of libavformat's containers get one verdict too: taken everywhere, or refused everywhere with the
// damaged file's text naming the file and the libraries' reason on its second line.
TEST_F(OneVerdictTest, LibavFilesGetOneVerdictWithTheLibrariesReason) {
  auto run = [](const std::string& command) {
    const rztest::RunResult r = rztest::Run(command + " 2>&1");
    EXPECT_EQ(r.status, 0) << command << "\n" << r.output;
  };
  run("sox -D -n -r 22050 -c 1 -b 16 " + ShellQuote(dir / "tone.wav") + " synth 1 sine 440");
  for (const char* name : {"good.flac", "good.ogg", "good.m4a", "good.opus"})
    run("ffmpeg -v error -y -i " + ShellQuote(dir / "tone.wav") + " " + ShellQuote(dir / name));
  run("ffmpeg -v error -y -f lavfi -i testsrc=s=32x32:d=0.2 -c:v libvpx " + ShellQuote(dir / "video.webm"));
  rztest::WriteFileText(dir / "text.flac", "Not a FLAC file, only words.\n");
  rztest::WriteFileText(dir / "empty.opus", "");
  // 81 bytes of FLAC at 1 Hz, and a Core Audio file named as FLAC whose rate of 4e9 Hz the library clips to
  // 2^31 - 1: damaged headers everywhere, as their rates are no one's.
  run(std::string(rztest::Python()) + " " + ShellQuote(rztest::SourcePath("tests/audio/forge_flac.py")) + " " +
      ShellQuote(dir / "rate-1.flac") + " 1 3 65535");
  run("ffmpeg -v error -y -f lavfi -i sine=d=0.2 -c:a pcm_s16be -f caf " + ShellQuote(dir / "caf-4e9.flac"));
  run(std::string(rztest::Python()) + " -c \"import struct,sys; f=open(sys.argv[1],'r+b'); f.seek(20); "
      "f.write(struct.pack('>d', 4e9))\" " + ShellQuote(dir / "caf-4e9.flac"));
  const VerdictCase cases[] = {
      {"good.flac", nullptr},
      {"good.ogg", nullptr},
      {"good.m4a", nullptr},
      {"good.opus", nullptr},
      {"text.flac", "Данные файла не читаются: файл повреждён или не того формата"},
      {"video.webm", "В файле нет звуковой дорожки"},
      {"empty.opus", "Файл кончается раньше, чем его данные"},
      {"rate-1.flac", "Данные файла не читаются: файл повреждён или не того формата"},
      {"caf-4e9.flac", "Данные файла не читаются: файл повреждён или не того формата"},
  };
  StartMain();
  for (const VerdictCase& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string path = dir / c.file;
    const std::string text = c.text ? TWaveReader::LibavRefusalText(path, c.text) : "";
    const rztest::RunResult decoded = rztest::Run(ShellQuote(rztest::ToolPath("rz-decode")) + " " + ShellQuote(path) +
                                                  " " + ShellQuote(dir / "out.wav") + " 2>&1");
    EXPECT_EQ(decoded.status == 0, !c.text) << decoded.output;
    if (c.text) {
      EXPECT_EQ(decoded.output, text + "\n");
    }
    const rztest::RunResult transcribed = rztest::Run(ShellQuote(rztest::ToolPath("rz-transcribe")) + " " +
                                                      ShellQuote(path) + " " + ShellQuote(dir / "out.mid") + " 2>&1");
    EXPECT_EQ(transcribed.status == 0, !c.text) << transcribed.output;
    if (c.text) {
      EXPECT_EQ(transcribed.output, path + ": " + text + "\n");
    }

    boxes.clear();
    OpenFile(path);
    Pump();
    if (c.text) {
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_EQ(boxes[0].caption, "Ошибка открытия файла");
      EXPECT_EQ(boxes[0].text, text);
      EXPECT_TRUE(main->DocumentWindows().empty());
    } else {
      EXPECT_TRUE(boxes.empty()) << boxes[0].text;
      EXPECT_EQ(main->DocumentWindows().size(), 1u);
    }
    for (TMDIChild* w : main->DocumentWindows()) w->Close();
    Pump();
    ASSERT_TRUE(main->DocumentWindows().empty());
  }
}

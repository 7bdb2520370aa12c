// One reading of a MIDI file for every reader, and one verdict each: a refusal says what is wrong with the
// file in the user's language, a tempo of 0 is no tempo (the notes stay apart), and a file whose tempo no
// music has keeps its sound and its notes but not its bars, and is told so.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "core/DocumentTempoMap.h"
#include "core/MidiImport.h"
#include "core/TNotes.h"
#include "tests/midi/MidiOracle.h"
#include "tests/midi/SmfBytes.h"
#include "tests/support/TestSupport.h"

using namespace MIDIParser;
using rztest::ShellQuote;
using smftest::File;

namespace {

// A variable-length quantity in hex.
std::string Vlq(uint32_t value) {
  std::vector<uint8_t> bytes{static_cast<uint8_t>(value & 0x7F)};
  while (value >>= 7) bytes.insert(bytes.begin(), static_cast<uint8_t>(0x80 | (value & 0x7F)));
  std::string hex;
  char part[4];
  for (uint8_t b : bytes) {
    std::snprintf(part, sizeof part, "%02X ", b);
    hex += part;
  }
  return hex;
}

rztest::RunResult VerdictOfRzMidi(const std::string& in, const std::string& out, bool english = false) {
  return rztest::Run(std::string(english ? "env -u LC_MESSAGES LANGUAGE=en LC_ALL=en_US.UTF-8 " : "") +
                     ShellQuote(rztest::ToolPath("rz-midi")) + " " + ShellQuote(in) + " " + ShellQuote(out));
}

// Eight quarter notes of a scale at 96 ticks a quarter, after `head` at tick 0.
std::string Melody(const std::string& head) {
  std::string track = head;
  for (int i = 0; i < 8; ++i) {
    char note[32];
    std::snprintf(note, sizeof note, "00 90 %02X 40 60 80 %02X 00 ", 0x3C + i, 0x3C + i);
    track += note;
  }
  return track + "00 FF 2F 00";
}

TEST(MidiVerdict, EachRefusalSaysWhatIsWrongInTheUsersLanguage) {
  rztest::TempDir dir;
  const std::string note = "00 90 3C 40 60 80 3C 00 00 FF 2F 00";
  const struct {
    const char* what;
    std::vector<uint8_t> bytes;
    const char* russian;  // the line under "Ошибка чтения MIDI-файла"
    const char* english;
  } cases[] = {
      {"meter 255/255", File(0, 96, {"00 FF 58 04 FF FF 18 08 " + note}),
       "Размер 255/2^255: знаменатель размера не бывает больше 2^30.",
       "Time signature 255/2^255: no time signature has a denominator above 2^30."},
      {"a tempo of one byte", File(0, 96, {"00 FF 51 01 07 " + note}),
       "Длина события темпа — 1, а должна быть 3 байта.", "A tempo event is 1 bytes long; it must be 3."},
      // 16.777215 s a quarter: tick 560000 lies at 97,867.087 s, past 97,391.549 s.
      {"a note past the longest document", File(0, 96, {"00 FF 51 03 FF FF FF " + Vlq(560000) + note.substr(3)}),
       "Нота в 97867.087 с лежит дальше, чем вмещает документ (97391.549 с).",
       "A note at 97867.087 s lies beyond what a document holds (97391.549 s)."},
      {"no MIDI file", {'M', 'T', 'r', 'k', 0, 0, 0, 0, 1, 2, 3, 4}, "Это не стандартный MIDI-файл.",
       "This is not a Standard MIDI File."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string in = dir / "in.mid", out = dir / "out.mid";
    rztest::WriteFileBytes(in, c.bytes);
    const rztest::RunResult russian = VerdictOfRzMidi(in, out);
    EXPECT_EQ(russian.status, 1);
    EXPECT_EQ(russian.output, in + ": Ошибка чтения MIDI-файла\n" + c.russian + "\n");
    const rztest::RunResult english = VerdictOfRzMidi(in, out, true);
    EXPECT_EQ(english.status, 1);
    EXPECT_EQ(english.output, in + ": Error reading the MIDI file\n" + c.english + "\n");
    EXPECT_FALSE(rztest::FileExists(out));
    TNotes notes;
    MidiImportReport report;
    EXPECT_EQ(ImportMidiFile(notes, in, &report), mpBadFormat);
    EXPECT_EQ(report.refusal, std::string(c.russian) == "Это не стандартный MIDI-файл." ? "" : c.russian);
  }
}

// A folder given as the MIDI file opens for reading but holds no file: the refusal says it is a folder, as
// it says a missing file is missing.
TEST(MidiVerdict, AFolderIsNamedAsOne) {
  rztest::TempDir dir;
  const std::string out = dir / "out.musicxml";
  for (const char* name : {"folder.mid", "missing.mid"}) {
    SCOPED_TRACE(name);
    const std::string in = dir / name;
    const bool folder = std::string(name) == "folder.mid";
    if (folder) {
      ASSERT_EQ(rztest::Run("mkdir " + ShellQuote(in)).status, 0);
    }
    const rztest::RunResult run = VerdictOfRzMidi(in, out);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.output, in + ": Ошибка чтения MIDI-файла\nНе удается открыть файл <" + in + "> для чтения.\n" +
                              std::strerror(folder ? EISDIR : ENOENT) + "\n");
    EXPECT_FALSE(rztest::FileExists(out));
  }
}

// A tempo event of 0 (at tick 0, or later) changes no tempo: the melody's notes lie where they lie in the
// same file without that event, a quarter note apart, for the program and rz-midi alike.
TEST(MidiVerdict, ATempoOfZeroIsNoTempoAndKeepsTheNotesApart) {
  rztest::TempDir dir;
  const struct {
    const char* what;
    std::string withZero, without;
  } cases[] = {
      {"at tick 0", Melody("00 FF 51 03 00 00 00 "), Melody("")},
      {"after a tempo", Melody("00 FF 51 03 0F 42 40 00 FF 51 03 00 00 00 "), Melody("00 FF 51 03 0F 42 40 ")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    rztest::WriteFileBytes(dir / "zero.mid", File(0, 96, {c.withZero}));
    rztest::WriteFileBytes(dir / "plain.mid", File(0, 96, {c.without}));
    TNotes zero, plain;
    ASSERT_EQ(ImportMidiFile(zero, dir / "zero.mid"), mpOk);
    ASSERT_EQ(ImportMidiFile(plain, dir / "plain.mid"), mpOk);
    ASSERT_EQ(zero.notes.size(), 8u);
    std::set<int32_t> starts;
    for (size_t i = 0; i < zero.notes.size(); ++i) {
      EXPECT_EQ(zero.notes[i]->StartTime(), plain.notes[i]->StartTime());
      EXPECT_EQ(zero.notes[i]->EndTime(), plain.notes[i]->EndTime());
      starts.insert(zero.notes[i]->StartTime());
    }
    EXPECT_EQ(starts.size(), 8u);
    EXPECT_EQ(zero.tempo, plain.tempo);
    const rztest::RunResult run = VerdictOfRzMidi(dir / "zero.mid", dir / "zero-out.mid");
    ASSERT_EQ(run.status, 0) << run.output;
    ASSERT_EQ(VerdictOfRzMidi(dir / "plain.mid", dir / "plain-out.mid").status, 0);
    EXPECT_EQ(smftest::OracleNotes(dir / "zero-out.mid"), smftest::OracleNotes(dir / "plain-out.mid"));
    EXPECT_EQ(smftest::OracleNotes(dir / "zero-out.mid").size(), 8u);
  }
}

// A tempo of a microsecond a quarter note puts a million quarters into each second: the notes keep their
// seconds and the file its sound, the reader says the tempo lies outside music's and takes no map, and
// the document's bars are counted at 1000 a minute, so that its score is a few bars long. A tempo that
// leaves music's range for less than a bar is music, and its map is taken.
TEST(MidiVerdict, AFileWhoseTempoLiesOutsideMusicKeepsItsSoundAndIsToldSo) {
  rztest::TempDir dir;
  const struct {
    const char* what;
    std::string track;
    bool outside;
  } cases[] = {
      // One note of 3 s: 288,000,000 ticks at 96 a quarter of a microsecond.
      {"a microsecond a quarter", "00 FF 51 03 00 00 01 00 90 3C 40 " + Vlq(288000000) + "80 3C 00 00 FF 2F 00", true},
      // 120 a minute, then one whole bar at 3000, then 120 again.
      {"a bar at 3000 a minute",
       "00 FF 51 03 07 A1 20 00 90 3C 40 83 00 FF 51 03 00 4E 20 83 00 FF 51 03 07 A1 20 83 00 80 3C 00 00 FF 2F 00",
       true},
      // 120 a minute with one sixteenth note at 3000.
      {"a sixteenth at 3000 a minute",
       "00 FF 51 03 07 A1 20 00 90 3C 40 83 00 FF 51 03 00 4E 20 18 FF 51 03 07 A1 20 83 00 80 3C 00 00 FF 2F 00",
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string in = dir / "in.mid";
    rztest::WriteFileBytes(in, File(0, 96, {c.track}));
    const std::vector<smftest::OracleNote> original = smftest::OracleNotes(in);
    ASSERT_EQ(original.size(), 1u);
    TNotes notes;
    MidiImportReport report;
    ASSERT_EQ(ImportMidiFile(notes, in, &report), mpOk);
    EXPECT_EQ(report.tempoOutsideMusic, c.outside);
    EXPECT_EQ(notes.tempoMap.has_value(), !c.outside);
    ASSERT_EQ(notes.notes.size(), 1u);
    EXPECT_NEAR(notes.notes[0]->EndTime() / 22.05, original[0].endMs, 1.0);
    EXPECT_TRUE(DocumentTempoMap(notes).WithinMusic());

    const rztest::RunResult copy = VerdictOfRzMidi(in, dir / "out.mid");
    ASSERT_EQ(copy.status, 0) << copy.output;
    const std::string told = "Темп файла <" + in + "> выходит за пределы от 1 до 1000 четвертей в минуту";
    EXPECT_EQ(copy.output.find(told) != std::string::npos, c.outside) << copy.output;
    const std::vector<smftest::OracleNote> written = smftest::OracleNotes(dir / "out.mid");
    ASSERT_EQ(written.size(), 1u);
    EXPECT_NEAR(written[0].startMs, original[0].startMs, 1.0);
    EXPECT_NEAR(written[0].endMs, original[0].endMs, 1.0);
    const rztest::RunResult english = VerdictOfRzMidi(in, dir / "out.mid", true);
    EXPECT_EQ(english.output.find("The tempo of the file <" + in + "> lies outside 1 to 1000") != std::string::npos,
              c.outside)
        << english.output;

    const rztest::RunResult score = VerdictOfRzMidi(in, dir / "out.musicxml");
    ASSERT_EQ(score.status, 0) << score.output;
    EXPECT_LT(rztest::ReadFileBytes(dir / "out.musicxml").size(), 100000u);
  }
}

}  // namespace

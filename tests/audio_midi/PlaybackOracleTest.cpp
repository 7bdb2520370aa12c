// A whole file through the program: a random Standard MIDI File written by mido is imported into a note
// document and played into the logging device; what the device received must be what mido, reading the
// same file, says a player must send.
#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "audio/NotesPlayer.h"
#include "core/MidiImport.h"
#include "tests/audio_midi/MidiTestSupport.h"
#include "tests/support/TestSupport.h"

using namespace miditest;
using Lines = std::vector<LogLine>;

namespace {

class PlaybackOracleTest : public MidiFixture {};

// The expected messages for a new random file at path.
Lines MakeFileAndExpectation(const std::string& path, int seed) {
  const std::string script = rztest::SourcePath("tests/audio_midi/playback_oracle.py");
  const rztest::RunResult run = rztest::Run(std::string(rztest::Python()) + " " + rztest::ShellQuote(script) +
                                            " make " + rztest::ShellQuote(path) + " " + std::to_string(seed));
  EXPECT_EQ(run.status, 0) << run.output;
  Lines lines;
  std::istringstream in(run.output);
  for (int64_t ms; in >> ms;) {
    uint32_t status, data1, data2;
    in >> status >> data1 >> data2;
    lines.push_back(Msg(ms, status, data1, data2));
  }
  return lines;
}

// Simultaneous messages of different notes come in the order of the notes' addresses; what must hold is
// that at one time every note off comes before any note on, and a program change comes right before the
// note on of its channel.
void ExpectOrderWithinEachMs(const Lines& sent) {
  for (size_t i = 0; i < sent.size(); ++i) {
    const uint32_t kind = sent[i].message & 0xF0;
    if (kind == 0x80 && i > 0 && sent[i - 1].ms == sent[i].ms) {
      EXPECT_EQ(sent[i - 1].message & 0xF0, 0x80u) << "a note off after a note on at one time: " << sent[i];
    }
    if (kind == 0xC0) {
      ASSERT_LT(i + 1, sent.size());
      EXPECT_EQ(sent[i + 1].message & 0xFF, 0x90u + (sent[i].message & 0x0F)) << sent[i];
      EXPECT_EQ(sent[i + 1].ms, sent[i].ms);
    }
  }
}

TEST_F(PlaybackOracleTest, PlaysWhatMidoReadsInAFile) {
  rztest::TempDir dir;
  for (int seed : {11, 12}) {
    SCOPED_TRACE(seed);
    const std::string path = dir / ("random" + std::to_string(seed) + ".mid");
    const Lines expected = MakeFileAndExpectation(path, seed);
    ASSERT_GT(expected.size(), 150u);

    TPtr<TNotes> notes = TPtr<TNotes>::New();
    ASSERT_EQ(ImportMidiFile(*notes, path), MIDIParser::mpOk);
    platform::ClearVirtualMidiLog();
    origin_ = Now();
    TNotesPlayer player;
    ASSERT_TRUE(player.Load(notes, 22050));
    ASSERT_TRUE(player.Play());
    ASSERT_TRUE(PlayOut(player));

    // Everything before the closing reset.
    Lines sent = Messages(Log());
    ASSERT_GE(sent.size(), 32u);
    sent.resize(sent.size() - 32);
    ExpectOrderWithinEachMs(sent);
    const Lines got = SortedWithinMs(sent), want = SortedWithinMs(expected);
    size_t same = 0;
    while (same < got.size() && same < want.size() && got[same] == want[same]) ++same;
    EXPECT_TRUE(same == got.size() && same == want.size())
        << "first difference at " << same << " of " << got.size() << " sent, " << want.size() << " expected: "
        << (same < got.size() ? ::testing::PrintToString(got[same]) : "(end)") << " instead of "
        << (same < want.size() ? ::testing::PrintToString(want[same]) : "(end)");
    for (const TNote* note : notes->notes) EXPECT_FALSE(note->flags.load() & nfPlaying);
  }
}

}  // namespace

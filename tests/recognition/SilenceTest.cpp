// Digital silence from audio to notes, by analysis method and note search: silence alone gives no notes,
// silence before and after a tone leaves only the tone's notes, and a tone at -80 dBFS is still found.
// The audio is made by sox without dither (with dither, "silence" is a noise of one step).
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "core/TNotes.h"
#include "core/halgdat.h"
#include "recognition/AnalysisFrame.h"
#include "recognition/NoteSearch.h"
#include "recognition/Stages.h"
#include "tests/recognition/StageTestAudio.h"
#include "tests/support/TestSupport.h"

namespace {

using rztest::RunResult;
using rztest::ShellQuote;
using rztest::TempDir;

constexpr int kNoteTimeRate = 22050;  // the samples a second of a note's times
constexpr int kMethods[] = {pmFFT, pmSensors, pmImprovedSensors, pmNone, pmCorrelators};
constexpr int kSearches[] = {nmLocal, nmPeak};

struct TFoundNote {
  int key;  // MIDI note
  double start, end;  // seconds
};

// Audio to notes with default settings but for the analysis method and the note search, on a sox-made
// input (`sox -D -n ... <effects>`, made once per test).
class Silence : public ::testing::Test {
protected:
  TPtr<TNotes> Transcribe(const std::string& effects, int method, int search) {
    std::string& path = made_[effects];
    if (path.empty()) {
      path = dir_ / ("in" + std::to_string(made_.size()) + ".wav");
      const RunResult r = rztest::Run("sox -D -n -r 22050 -c 1 -b 16 " + ShellQuote(path) + " " + effects);
      EXPECT_EQ(r.status, 0) << r.output;
    }
    hhand source, notes;
    source.type = stAudio;
    source.loaded = 1;
    source.samples = stagetest::OpenSamples(path);
    notes.type = stMid;
    halgdat settings;
    settings.items[apPitchMethod].SetValue(method);
    settings.items[apNoteMethod].SetValue(search);
    hconv().Convert(source, notes, settings);
    return notes.notes;
  }

  std::vector<TFoundNote> Notes(const std::string& effects, int method, int search) {
    std::vector<TFoundNote> found;
    const TPtr<TNotes> notes = Transcribe(effects, method, search);
    if (!notes) {
      ADD_FAILURE() << "no notes object";
      return found;
    }
    for (const TNote* n : notes->notes)
      found.push_back({n->key + 24, n->StartTime() / double(kNoteTimeRate), n->EndTime() / double(kNoteTimeRate)});
    return found;
  }

  TempDir dir_;
  std::map<std::string, std::string> made_;  // effects -> the file made of them
};

TEST_F(Silence, AloneGivesNoNotes) {
  // Three seconds, and a stretch shorter than the FFT method's delay of its lowest bands.
  for (const char* effects : {"trim 0 3", "trim 0 0.3"}) {
    for (int method : kMethods) {
      for (int search : kSearches) {
        const TPtr<TNotes> notes = Transcribe(effects, method, search);
        ASSERT_TRUE(notes) << "nothing found still gives a notes object";
        EXPECT_EQ(notes->notes.size(), 0u) << effects << ", method " << method << ", search " << search;
        EXPECT_EQ(notes->copyright, "Created with RO-ZARU Pro 4.0");
      }
    }
  }
}

// A second of A4 between two seconds of silence, loud and at -80 dBFS (a peak of about three steps): A4 is
// found over the middle of the tone, and no note reaches into the silence beyond what each method's
// analysis blocks and band delays smear (the FFT reads 4096 samples ahead for A4's group).
TEST_F(Silence, AroundAToneLeavesOnlyTheTonesNotes) {
  for (const char* effects : {"synth 1 sine 440 gain -20 pad 1 1", "synth 1 sine 440 gain -80 pad 1 1"}) {
    for (int method : kMethods) {
      for (int search : kSearches) {
        const std::vector<TFoundNote> notes = Notes(effects, method, search);
        const std::string what =
            std::string(effects) + ", method " + std::to_string(method) + ", search " + std::to_string(search);
        if (method == pmNone) {
          EXPECT_EQ(notes.size(), 0u) << what << ": the method computes nothing";
          continue;
        }
        bool a4 = false;
        for (const TFoundNote& n : notes) {
          a4 |= n.key == 69 && n.start <= 1.2 && n.end >= 1.8;
          EXPECT_GE(n.start, 0.8) << what << ", key " << n.key;
          EXPECT_LE(n.end, 2.25) << what << ", key " << n.key;
        }
        EXPECT_TRUE(a4) << what;
      }
    }
  }
}

}  // namespace

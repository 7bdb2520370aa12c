// Stage slots and the router: creation and clearing of slot data, the routing table, reading sources from
// files, and what the data objects share after a run.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "core/MidiExport.h"
#include "core/TNotes.h"
#include "core/halgdat.h"
#include "core/hguess.h"
#include "core/hnmap.h"
#include "documents/TGSData.h"
#include "documents/hNTData.h"
#include "recognition/AnalysisFrame.h"
#include "recognition/Stages.h"
#include "tests/recognition/StageTestAudio.h"
#include "tests/support/TestSupport.h"

namespace {

using rztest::TempDir;
using stagetest::Melody;
using stagetest::OpenSamples;
using stagetest::WriteWav;

// Every setting keeps its default except the two analysis choices; a test that names only the
// pitch method gets noteMethod 2.
halgdat Settings(int pitchMethod, int noteMethod = 2) {
  halgdat s;
  s.items[apPitchMethod].SetValue(pitchMethod);
  s.items[apNoteMethod].SetValue(noteMethod);
  return s;
}

// This is the state of a fresh slot and of a loaded slot after Clear: not loaded, no file flag,
// type stNone, the selection 0 to -1 and no data object of any kind.
void ExpectCleared(const hhand& h) {
  EXPECT_EQ(h.fileSource, 0u);
  EXPECT_EQ(h.loaded, 0u);
  EXPECT_EQ(h.type, static_cast<uint32_t>(stNone));
  EXPECT_EQ(h.selStart, 0);
  EXPECT_EQ(h.selEnd, -1);
  EXPECT_FALSE(h.notes || h.samples || h.gs || h.map);
}

// Tests compare errors as text: this returns what() of a thrown std::exception, or "" when f
// returns, so "" stands for success; other exceptions pass through.
template <class F>
std::string ErrorOf(F&& f) {
  try {
    f();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}

TEST(hhand, CreatesTheEmptyDataOfItsType) {
  hhand cleared;
  ExpectCleared(cleared);
  // The raw values 0 to 5 include 0 and 4, which have no named type here; CreateData still marks
  // each slot loaded, and the checks below show it then holds only the object of a named type.
  for (uint32_t type : {0u, 1u, 2u, 3u, 4u, 5u}) {
    hhand h;
    h.type = type;
    h.CreateData();
    EXPECT_EQ(h.loaded, 1u) << type;
    EXPECT_EQ(static_cast<bool>(h.notes), type == stMid);
    EXPECT_EQ(static_cast<bool>(h.samples), type == stAudio);
    EXPECT_EQ(static_cast<bool>(h.gs), type == stGS);
    EXPECT_EQ(static_cast<bool>(h.map), type == stMap);
    if (type == stMid) {
      EXPECT_EQ(h.notes->copyright, "Created with RO-ZARU Pro 4.0");
      EXPECT_EQ(h.notes->notes.size(), 0u);
    }
    if (type == stGS) {
      EXPECT_EQ(h.gs->rows.size(), 0u);
      EXPECT_EQ(h.gs->step, 1.0);
      EXPECT_EQ(h.gs->selSpec.step, 1.0);
    }
    if (type == stMap) {
      EXPECT_EQ(h.map->step, 1.0);
    }
    if (type == stAudio) {
      EXPECT_EQ(h.samples->Rate(), 22050u);
    }
  }
}

TEST(hhand, ClearLetsTheDataGoButKeepsTheSourceFile) {
  hhand h;
  h.type = stMap;
  h.selStart = 5;
  h.selEnd = 9;
  h.fileSource = 1;
  h.Clear();  // not loaded: nothing changes
  EXPECT_EQ(h.type, static_cast<uint32_t>(stMap));
  EXPECT_EQ(h.selStart, 5);
  h.CreateData();
  // The second reference lets UseCount show, after Clear, that the slot let its own reference go.
  TPtr<hfnmap> shared = h.map;
  h.sourceFile = MakeFilePtr("/nonexistent/a.nt");
  // Clear resets fileSource to 0 (ExpectCleared checks it) yet keeps sourceFile.
  h.Clear();
  EXPECT_TRUE(h.sourceFile);
  h.sourceFile = nullptr;
  ExpectCleared(h);
  EXPECT_EQ(shared.UseCount(), 1);  // the slot held one reference, and only that one went
}

// Every pair of source and destination types: the steps run or the pair is refused.
TEST(hconv, RoutesEachPairOfStagesOrRefusesIt) {
  TempDir dir;
  // Four slots of 0.3 s at 22050 Hz give 26460 samples, 1.2 s of audio.
  WriteWav(dir / "a.wav", Melody({0, 57, 64, 0}, 0.3));
  const TPtr<hwav> samples = OpenSamples(dir / "a.wav");
  const halgdat settings = Settings(pmFFT);
  const std::string kDestination = "Неизвестный тип результирующих данных";
  const std::string kSource = "Неизвестный тип исходных данных";
  // The raw values 0 and 4 stand beside the named types, so the table below must refuse them as
  // source and as destination.
  const uint32_t types[] = {0, stMid, stAudio, stGS, 4, stMap};
  for (uint32_t from : types) {
    for (uint32_t to : types) {
      hhand source, destination;
      source.type = from;
      source.loaded = 1;
      // The source carries samples, a GS and a MAP all at once, so only its type decides what the
      // router reads.
      source.samples = samples;
      source.gs = TPtr<hfguess>::New();
      source.gs->step = 220.5;
      source.gs->method = pmFFT;
      source.gs->Resize(40);
      source.map = TPtr<hfnmap>::New();
      source.map->notes = TPtr<TNotes>::New();
      destination.type = to;
      const std::string error = ErrorOf([&] { hconv().Convert(source, destination, settings); });
      // Only these six pairs run, and the same type on both ends is refused too; a refused pair
      // names the destination when the source is audio, GS or MAP, and the source otherwise.
      const bool routed = (from == stAudio && (to == stGS || to == stMap || to == stMid)) ||
                          (from == stGS && (to == stMap || to == stMid)) || (from == stMap && to == stMid);
      const std::string expected =
          routed ? "" : (from == stAudio || from == stGS || from == stMap) ? kDestination : kSource;
      EXPECT_EQ(error, expected) << from << " -> " << to;
      if (!routed) continue;
      EXPECT_EQ(destination.loaded, 1u);
      if (to == stGS) {
        // 26460 samples at a GS step of 220.5 give lround(120) = 120 rows.
        EXPECT_EQ(destination.gs->rows.size(), static_cast<size_t>(std::lround(1.2 * 22050 / 220.5)));
      } else if (to == stMap) {
        EXPECT_TRUE(destination.map->notes);
      } else if (from == stMap) {
        // From a MAP the destination gets the MAP's own notes object, not a copy.
        EXPECT_TRUE(destination.notes == source.map->notes);
      } else {
        // Nothing but the destination holds the notes: the MAP and the temporary slots are gone.
        ASSERT_TRUE(destination.notes);
        EXPECT_EQ(destination.notes.UseCount(), 1);
      }
    }
  }
}

TEST(hconv, AudioToNotesFindsTheMelody) {
  TempDir dir;
  WriteWav(dir / "melody.wav", Melody({0, 57, 64, 69, 0}, 0.4));
  // pmNone is left out: it finds no notes at all.
  for (int method : {pmFFT, pmSensors, pmImprovedSensors, pmCorrelators}) {
    hhand source, notes;
    source.type = stAudio;
    source.loaded = 1;
    source.samples = OpenSamples(dir / "melody.wav");
    notes.type = stMid;
    hconv().Convert(source, notes, Settings(method));
    ASSERT_TRUE(notes.notes);
    // Each tone is the key of a note sounding through the middle of the tone.
    for (int tone = 1; tone <= 3; ++tone) {
      const int key = std::vector<int>{0, 57, 64, 69}[tone];
      // Slot 0 is silence, so tone t sits in slot t; for t = 1 the middle is 1.5 * 0.4 * 22050 =
      // 13230 samples.
      const int middle = static_cast<int>((tone + 0.5) * 0.4 * 22050);
      bool found = false;
      for (const TNote* n : notes.notes->notes)
        found |= n->key + 24 == key && n->StartTime() <= middle && n->EndTime() > middle;
      EXPECT_TRUE(found) << "method " << method << " key " << key;
    }
  }
}

TEST(hconv, TheSelectionIsAnalysedAndATooSmallOneIsRefused) {
  TempDir dir;
  WriteWav(dir / "a.wav", Melody({57, 64}, 0.5));
  hhand source, gs;
  source.type = stAudio;
  source.loaded = 1;
  source.samples = OpenSamples(dir / "a.wav");
  // The selection is the second half of the first 0.5 s tone and the start of the next: 11025
  // samples.
  source.selStart = 11025;
  source.selEnd = 22050;
  gs.type = stGS;
  hconv().Convert(source, gs, Settings(pmFFT));
  // The row counts here fit a row every 220.5 samples: 11025 / 220.5 = 50, and below 19000 / 220.5
  // = 86.2 gives 86.
  EXPECT_EQ(gs.gs->rows.size(), 50u);
  // A destination loaded with a GS gets it filled anew: the same object.
  const hfguess* object = gs.gs.Get();
  // A selection of 110 samples is refused with an error instead of giving a GS.
  source.selEnd = 11025 + 110;
  EXPECT_EQ(ErrorOf([&] { hconv().Convert(source, gs, Settings(pmFFT)); }),
            "Фрагмент аудио, выделенный для распознавания, слишком мал");
  source.selStart = 2000;
  source.selEnd = 21000;
  hconv().Convert(source, gs, Settings(pmFFT));
  EXPECT_EQ(gs.gs.Get(), object);
  EXPECT_EQ(gs.gs->rows.size(), 86u);
  // An audio slot without samples (a document whose file is missing) is refused, not read.
  source.samples = nullptr;
  EXPECT_EQ(ErrorOf([&] { hconv().Convert(source, gs, Settings(pmFFT)); }), "Не удается прочесть файл аудио");
}

TEST(hconv, AMapWithoutNotesGivesALoadedSlotWithoutNotes) {
  hhand map, notes;
  map.type = stMap;
  map.loaded = 1;
  map.map = TPtr<hfnmap>::New();
  notes.type = stMid;
  // A MAP with no notes object is no error: the MID slot is marked loaded and gets nothing.
  hconv().Convert(map, notes, Settings(pmFFT));
  EXPECT_EQ(notes.loaded, 1u);
  EXPECT_FALSE(notes.notes);
}

TEST(hconv, AGSSourceWithoutAnAnalysisIsRefused) {
  hhand gs, notes;
  gs.type = stGS;
  gs.loaded = 1;
  notes.type = stMid;
  // A GS slot marked loaded but without its object is refused like an unknown source.
  EXPECT_EQ(ErrorOf([&] { hconv().Convert(gs, notes, Settings(pmFFT)); }), "Неизвестный тип исходных данных");
}

TEST(hhand, ReadSourceLoadsFromTheSourceFile) {
  TempDir dir;
  WriteWav(dir / "a.wav", Melody({57}, 0.5));
  rztest::WriteFileText(dir / "bad.wav", "not audio");

  // The third row shows that a file set on the slot is not read unless fileSource is set as well.
  const struct {
    uint32_t type;
    bool flag;
    std::string file;
    std::string error;
  } refusals[] = {
      {stMid, false, "", "Файл для чтения отсутствует"},
      {stMid, true, dir / "a.mid", "MIDI-файл для чтения отсутствует"},
      {stAudio, false, dir / "a.wav", "Файл для чтения отсутствует"},
      {stAudio, true, dir / "bad.wav", "Не удается прочесть файл аудио"},
  };
  for (const auto& c : refusals) {
    hhand source, destination;
    source.type = c.type;
    source.fileSource = c.flag ? 1 : 0;
    if (!c.file.empty()) source.sourceFile = MakeFilePtr(c.file);
    destination.type = stMid;
    EXPECT_EQ(ErrorOf([&] { hconv().Convert(source, destination, Settings(pmFFT)); }), c.error) << c.file;
  }

  // Audio, and the GS and MAP written from it, read back as sources.
  hhand audio, gs, map;
  audio.type = stAudio;
  // The slot is not loaded, so Convert first reads the file: loaded turns to 1 and the 0.5 s tone
  // gives 11025 samples.
  audio.fileSource = 1;
  audio.sourceFile = MakeFilePtr(dir / "a.wav");
  gs.type = stGS;
  hconv().Convert(audio, gs, Settings(pmFFT));
  EXPECT_EQ(audio.loaded, 1u);
  EXPECT_EQ(audio.samples->Length(), 11025);
  TPtr<TGSData> gsDocument;
  // 0 and 11024 are the first and last of the 11025 samples read.
  MakeGSData(gs.gs, nullptr, "a", 0, 11024, gsDocument);
  gsDocument->WriteFile(dir / "a.gs");
  map.type = stMap;
  // The GS made in memory is turned into a MAP, which is written to a.nt for the MAP read below.
  hconv().Convert(gs, map, Settings(pmFFT));
  TPtr<hNTData> mapDocument = TPtr<hNTData>::New();
  mapDocument->map = map.map;
  mapDocument->WriteFile(dir / "a.nt");

  hhand fromGS, notes;
  fromGS.type = stGS;
  fromGS.fileSource = 1;
  fromGS.sourceFile = MakeFilePtr(dir / "a.gs");
  notes.type = stMid;
  hconv().Convert(fromGS, notes, Settings(pmFFT));
  EXPECT_EQ(fromGS.loaded, 1u);
  ASSERT_TRUE(fromGS.gs);
  EXPECT_EQ(fromGS.gs->rows.size(), gs.gs->rows.size());
  EXPECT_EQ(fromGS.gs.UseCount(), 1);  // the document read was let go
  ASSERT_EQ(notes.notes->notes.size(), 1u);
  // The single tone of MIDI 57 gives exactly one note.
  EXPECT_EQ(notes.notes->notes[0]->key + 24, 57);

  hhand fromMap, mapNotes;
  fromMap.type = stMap;
  fromMap.fileSource = 1;
  fromMap.sourceFile = MakeFilePtr(dir / "a.nt");
  mapNotes.type = stMid;
  hconv().Convert(fromMap, mapNotes, Settings(pmFFT));
  ASSERT_TRUE(mapNotes.notes);
  // Read back from a file, the MAP still hands over its own notes object, so both slots hold the
  // same pointer.
  EXPECT_TRUE(mapNotes.notes == fromMap.map->notes);
  EXPECT_EQ(mapNotes.notes->notes.size(), 1u);
}

}  // namespace

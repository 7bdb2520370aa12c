// The refined notes: harmonics of a louder note that starts with them, quiet notes that no onset started
// and notes far quieter than the loudest around them are dropped; a note ends where its note output has
// fallen well below its peak and stayed there.
#include "recognition/network/NetworkRefinedNotes.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

// Explicit rules, so that the cases keep their meaning whatever the tuned defaults are.
TNetworkRefineSettings Rules() {
  TNetworkRefineSettings r;
  r.harmonicShare = 1.0;
  r.harmonicOnset = 1.0;
  r.harmonicFrames = 3;
  r.grownAmplitude = 0.5;
  r.quietShare = 0.2;
  r.endShare = 0.5;
  r.endFrames = 3;
  r.endReach = 16;
  r.harmonicOutlast = 8;
  r.harmonicSpread = 0.35;
  return r;
}

struct TMade {
  int start, frames, key;
  double onset;  // 0: grown from its loudest frame
  float level;   // its note output, the same in every frame
};

std::vector<TNetworkNote> Refined(const std::vector<TMade>& made) {
  std::vector<TNetworkNote> notes;
  std::vector<TNetworkNoteEvidence> evidence;
  for (const TMade& m : made) {
    notes.push_back({m.start, m.frames, m.key, m.level});
    TNetworkNoteEvidence e;
    e.onset = m.onset;
    e.values.assign(static_cast<size_t>(m.frames), m.level);
    evidence.push_back(e);
  }
  return RefineNetworkNotes(notes, evidence, TNetworkNoteSettings{}, Rules());
}

std::vector<int> KeysOf(const std::vector<TNetworkNote>& notes) {
  std::vector<int> keys;
  for (const TNetworkNote& n : notes) keys.push_back(n.key);
  return keys;
}

TEST(NetworkRefinedNotes, AHarmonicThatStartsWithALouderNoteIsDroppedUnlessItStandsOut) {
  const TMade low{10, 40, 20, 0.9, 0.8f};
  const struct {
    const char* what;
    TMade upper;
    bool kept;
  } cases[] = {
      {"octave, quieter, weaker onset", {11, 30, 32, 0.6, 0.5f}, false},
      {"twelfth", {9, 30, 39, 0.6, 0.5f}, false},
      {"two octaves", {12, 30, 44, 0.6, 0.5f}, false},
      {"two octaves and a fifth", {10, 30, 51, 0.6, 0.5f}, false},
      {"a fifth is no harmonic", {10, 30, 27, 0.6, 0.5f}, true},
      {"octave with a stronger onset of its own", {10, 30, 32, 0.95, 0.5f}, true},
      {"octave louder than the note below", {10, 30, 32, 0.6, 0.85f}, true},
      {"octave starting later than the window", {14, 30, 32, 0.6, 0.5f}, true},
      {"octave starting earlier than the window", {6, 30, 32, 0.6, 0.5f}, true},
      {"octave going on well after the note below ends", {10, 50, 32, 0.6, 0.5f}, true},
      {"octave ending a few frames after it", {10, 45, 32, 0.6, 0.5f}, false},
  };
  for (const auto& c : cases) {
    const std::vector<int> keys = KeysOf(Refined({low, c.upper}));
    EXPECT_EQ(keys, c.kept ? std::vector<int>({20, c.upper.key}) : std::vector<int>({20})) << c.what;
  }
  // A harmonic of a harmonic keeps nothing: the lowest note decides first.
  EXPECT_EQ(KeysOf(Refined({{10, 30, 44, 0.6, 0.4f}, {10, 30, 32, 0.7, 0.6f}, low})), std::vector<int>({20}));
}

// Past the gates (quieter, an onset no stronger, not outlasting, a steady share), the upper note's own
// evidence is weighed: an onset nearly as strong as the lower note's keeps two octaves up (an octave, most
// often an overtone, needs more); a weak one does not. Without the weighing every such note goes.
TEST(NetworkRefinedNotes, AHarmonicWhoseOwnEvidenceOutweighsIsKept) {
  const TMade low{10, 40, 20, 0.9, 0.8f};
  const struct {
    const char* what;
    TMade upper;
    bool kept;
  } cases[] = {
      {"two octaves, an onset of 0.85", {10, 30, 44, 0.85, 0.6f}, true},
      {"two octaves, an onset of 0.5", {10, 30, 44, 0.5, 0.6f}, false},
      {"an octave, an onset of 0.85", {10, 30, 32, 0.85, 0.6f}, false},
      {"twelfth, an onset of 0.88 and nearly as loud", {10, 30, 39, 0.88, 0.75f}, true},
  };
  for (const bool weighed : {true, false}) {
    for (const auto& c : cases) {
      TNetworkRefineSettings rules = Rules();
      rules.harmonicWeighed = weighed;
      std::vector<TNetworkNote> notes;
      std::vector<TNetworkNoteEvidence> evidence;
      for (const TMade& m : {low, c.upper}) {
        notes.push_back({m.start, m.frames, m.key, m.level});
        evidence.push_back({m.onset, std::vector<float>(static_cast<size_t>(m.frames), m.level)});
      }
      const std::vector<int> keys = KeysOf(RefineNetworkNotes(notes, evidence, TNetworkNoteSettings{}, rules));
      const bool kept = weighed && c.kept;
      EXPECT_EQ(keys, kept ? std::vector<int>({20, c.upper.key}) : std::vector<int>({20}))
          << c.what << (weighed ? "" : ", not weighed");
    }
  }
}

TEST(NetworkRefinedNotes, AnOctaveWithALoudnessOfItsOwnIsNoHarmonic) {
  // Over their common frames the lower note holds 0.8; the upper one either follows it at half its level
  // or swells and fades on its own (a real note played with it).
  const std::vector<TNetworkNote> notes = {{10, 40, 20, 0.8}, {10, 30, 32, 0.4}};
  TNetworkNoteEvidence low, follows, own;
  low.onset = 0.9;
  low.values.assign(40, 0.8f);
  follows.onset = own.onset = 0.6;
  follows.values.assign(30, 0.4f);
  for (int i = 0; i < 30; ++i) own.values.push_back(i % 10 < 5 ? 0.2f : 0.6f);
  EXPECT_EQ(KeysOf(RefineNetworkNotes(notes, {low, follows}, TNetworkNoteSettings{}, Rules())), std::vector<int>({20}));
  EXPECT_EQ(KeysOf(RefineNetworkNotes(notes, {low, own}, TNetworkNoteSettings{}, Rules())), std::vector<int>({20, 32}));
}

TEST(NetworkRefinedNotes, NotesOfAKeyKeptApartOnlyByTheirNeighboursJoinWhereTheOutputHolds) {
  // Two notes of key 40 with 5 frames between them, the second started by a weak onset.
  const std::vector<TNetworkNote> notes = {{10, 20, 40, 0.8}, {35, 20, 40, 0.8}};
  TNetworkNoteEvidence first, second;
  first.onset = 0.9;
  second.onset = 0.55;
  first.values.assign(20, 0.8f);
  second.values.assign(20, 0.8f);
  TNetworkRefineSettings rules = Rules();
  rules.mergeOnset = 0.65;
  rules.mergeLevel = 0.6;
  rules.mergeGap = 12;
  const struct {
    const char* what;
    float between;  // the key's output in the gap (negative: not known)
    size_t notes;
  } cases[] = {{"the output holds through the gap", 0.75f, 1}, {"it dips", 0.3f, 2}, {"not known", -1.0f, 2}};
  for (const auto& c : cases) {
    const auto output = [&](int, int) { return c.between; };
    std::vector<std::vector<TNetworkJoint>> joints;
    const std::vector<TNetworkNote> refined =
        RefineNetworkNotes(notes, {first, second}, TNetworkNoteSettings{}, rules, output, nullptr, &joints);
    ASSERT_EQ(refined.size(), c.notes) << c.what;
    ASSERT_EQ(joints.size(), c.notes) << c.what;
    if (c.notes == 1) {
      EXPECT_EQ(refined[0].frames, 45) << c.what;
      // The note joined in is reported where it began, with its own amplitude.
      EXPECT_EQ(joints[0], std::vector<TNetworkJoint>({{35, 0.8}})) << c.what;
    } else {
      EXPECT_TRUE(joints[0].empty() && joints[1].empty()) << c.what;
    }
  }
  // A strong onset is a note struck again, whatever the output does.
  second.onset = 0.9;
  EXPECT_EQ(RefineNetworkNotes(notes, {first, second}, TNetworkNoteSettings{}, rules, [](int, int) { return 0.8f; }).size(), 2u);
}

TEST(NetworkRefinedNotes, ASteadyNoteWhoseOutputWaversKeepsItsEnd) {
  // A tone's output: 0.69 at its attack, then 0.62 for 250 frames with two frames of 0.54 in every 20 (below
  // 0.8 of the attack's peak, not of the level it holds), then its end.
  TNetworkNoteEvidence e;
  e.onset = 0.64;
  e.values.push_back(0.69f);
  for (int i = 0; i < 250; ++i) e.values.push_back(i % 20 >= 18 ? 0.54f : 0.62f);
  e.values.insert(e.values.end(), {0.32f, 0.15f});
  TNetworkRefineSettings rules = Rules();
  rules.endShare = 0.8;
  rules.endFrames = 2;
  rules.endReach = 16;
  const std::vector<TNetworkNote> refined =
      RefineNetworkNotes({{40, static_cast<int>(e.values.size()), 48, 0.6}}, {e}, TNetworkNoteSettings{}, rules);
  ASSERT_EQ(refined.size(), 1u);
  EXPECT_EQ(refined[0].frames, 251);
}

TEST(NetworkRefinedNotes, GrownNotesStayOnlyWhenLoudAndQuietNotesBesideLoudOnesGo) {
  EXPECT_EQ(KeysOf(Refined({{10, 20, 30, 0, 0.45f}})), std::vector<int>{}) << "grown and quiet";
  EXPECT_EQ(KeysOf(Refined({{10, 20, 30, 0, 0.55f}})), std::vector<int>({30})) << "grown and loud";
  EXPECT_EQ(KeysOf(Refined({{10, 20, 30, 0.7, 0.45f}})), std::vector<int>({30})) << "an onset's note, not loud";
  // Beside a note five times as loud, within its time; alone (after it) the same note stays.
  EXPECT_EQ(KeysOf(Refined({{0, 50, 40, 0.9, 0.95f}, {20, 10, 50, 0.9, 0.15f}})), std::vector<int>({40}));
  EXPECT_EQ(KeysOf(Refined({{0, 50, 40, 0.9, 0.95f}, {60, 10, 50, 0.9, 0.15f}})), std::vector<int>({40, 50}));
}

TEST(NetworkRefinedNotes, ANoteEndsWhereItsOutputStaysWellBelowItsPeak) {
  // Peak 0.9 at frame 1: below 0.45 from frame 4 for two frames (a dip, not an end), then from frame 9 on.
  const std::vector<float> values = {0.8f, 0.9f, 0.8f, 0.7f, 0.4f, 0.4f, 0.8f, 0.7f, 0.6f,
                                     0.3f, 0.3f, 0.3f, 0.3f, 0.3f, 0.3f, 0.3f};
  TNetworkNoteEvidence e;
  e.onset = 0.9;
  e.values = values;
  const std::vector<TNetworkNote> notes = {{100, static_cast<int>(values.size()), 40, 0.5}};
  const std::vector<TNetworkNote> refined = RefineNetworkNotes(notes, {e}, TNetworkNoteSettings{}, Rules());
  ASSERT_EQ(refined.size(), 1u);
  EXPECT_EQ(refined[0].start, 100);
  EXPECT_EQ(refined[0].frames, 9);
  double sum = 0;
  for (int i = 0; i < 9; ++i) sum += values[static_cast<size_t>(i)];
  EXPECT_DOUBLE_EQ(refined[0].amplitude, sum / 9) << "the mean of the frames kept";
  // Never shorter than the shortest note the settings keep (more than 5 frames).
  e.values = {0.9f, 0.9f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f};
  const std::vector<TNetworkNote> shortened =
      RefineNetworkNotes({{0, 10, 40, 0.3}}, {e}, TNetworkNoteSettings{}, Rules());
  ASSERT_EQ(shortened.size(), 1u);
  EXPECT_EQ(shortened[0].frames, 6);
}

// In the lowest keys the network's note output rises some 70 ms before a struck note's onset: a short note
// no onset started, touching the next note of its key that an onset started, gives way to it. Elsewhere,
// longer, apart or with an onset of its own, it joins that note (or stays) as before.
TEST(NetworkRefinedNotes, AShortGrownLeadInOfALowestKeyGivesWayToTheOnsetNoteAfterIt) {
  const auto holds = [](int, int) { return 0.6f; };
  const struct {
    const char* what;
    int key, leadFrames, gap;
    double leadOnset, onset;
    std::vector<std::pair<int, int>> expected;  // start and frames of the notes of the key
  } cases[] = {
      {"F1, 7 frames, touching", 8, 7, 0, 0.0, 0.55, {{107, 30}}},
      {"F1, a frame between", 8, 7, 1, 0.0, 0.55, {{108, 30}}},
      {"F1, the onset after it strong", 8, 7, 0, 0.0, 0.9, {{107, 30}}},
      {"F1, 8 frames", 8, 8, 0, 0.0, 0.55, {{108, 30}}},
      {"F1, 9 frames: a note of its own, joined", 8, 9, 0, 0.0, 0.55, {{100, 39}}},
      {"F1, two frames between: joined", 8, 7, 2, 0.0, 0.55, {{100, 39}}},
      {"F1, an onset of its own: joined", 8, 7, 0, 0.5, 0.55, {{100, 37}}},
      {"F1, the note after it grown too: joined", 8, 7, 0, 0.0, 0.0, {{100, 37}}},
      {"key 40: joined", 40, 7, 0, 0.0, 0.55, {{100, 37}}},
      {"key 40, the onset after it strong: both stay", 40, 7, 0, 0.0, 0.9, {{100, 7}, {107, 30}}},
  };
  for (const auto& c : cases) {
    const int next = 100 + c.leadFrames + c.gap;
    const std::vector<TNetworkNote> notes = {{100, c.leadFrames, c.key, 0.6}, {next, 30, c.key, 0.6}};
    TNetworkNoteEvidence lead, after;
    lead.onset = c.leadOnset;
    lead.values.assign(static_cast<size_t>(c.leadFrames), 0.6f);
    after.onset = c.onset;
    after.values.assign(30, 0.6f);
    const std::vector<TNetworkNote> refined =
        RefineNetworkNotes(notes, {lead, after}, TNetworkNoteSettings{}, Rules(), holds);
    std::vector<std::pair<int, int>> got;
    for (const TNetworkNote& n : refined) got.emplace_back(n.start, n.frames);
    EXPECT_EQ(got, c.expected) << c.what;
  }
}

}  // namespace

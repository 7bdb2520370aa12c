// Notes where the recording is silent: a note is kept where the audio over its frames (or the frame of its
// attack just before) comes within 45 dB of the recording's loudest second and reaches 80 dB under full
// scale, and left out below that.
#include "recognition/network/NetworkSilence.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "recognition/network/NetworkFrames.h"

namespace {

// Frame levels: a second (86 frames) and more of music at `music`, then `after` frames at `floor`.
std::vector<float> Levels(float music, int musicFrames, float floor, int after) {
  std::vector<float> levels(static_cast<size_t>(musicFrames), music);
  levels.insert(levels.end(), static_cast<size_t>(after), floor);
  return levels;
}

float Db(double db) { return static_cast<float>(std::pow(10.0, db / 20.0)); }

}  // namespace

TEST(NetworkSilence, NotesWhereTheRecordingIsSilentAreLeftOut) {
  const struct {
    const char* name;
    std::vector<float> levels;
    TNetworkNote note;
    bool kept;
  } cases[] = {
      {"in the music", Levels(0.1f, 200, 0.1f * Db(-53), 200), {40, 20, 60, 0.5}, true},
      {"in the noise floor 53 dB below", Levels(0.1f, 200, 0.1f * Db(-53), 200), {260, 20, 78, 0.5}, false},
      {"a quiet note 40 dB below", Levels(0.1f, 200, 0.1f * Db(-40), 200), {260, 20, 78, 0.5}, true},
      {"46 dB below", Levels(0.1f, 200, 0.1f * Db(-46), 200), {260, 20, 78, 0.5}, false},
      {"44 dB below", Levels(0.1f, 200, 0.1f * Db(-44), 200), {260, 20, 78, 0.5}, true},
      {"reaching into the music's last frame", Levels(0.1f, 200, 0.1f * Db(-60), 200), {199, 20, 78, 0.5}, true},
      {"its attack in the frame before", Levels(0.1f, 200, 0.1f * Db(-60), 200), {200, 20, 78, 0.5}, true},
      {"a frame after the music", Levels(0.1f, 200, 0.1f * Db(-60), 200), {201, 20, 78, 0.5}, false},
      {"past the last frame", Levels(0.1f, 200, 0.1f * Db(-60), 200), {450, 4, 78, 0.5}, false},
      {"a recording shorter than a second", Levels(0.1f, 40, 0.1f * Db(-60), 10), {45, 3, 78, 0.5}, false},
      {"a quiet recording", Levels(0.001f, 200, 0.001f, 200), {260, 20, 78, 0.5}, true},
      {"a quiet recording 78 dB under full scale", Levels(Db(-78), 200, Db(-78), 200), {260, 20, 78, 0.5}, true},
      {"a 16-bit file's dither alone", Levels(1.5e-5f, 200, 1.5e-5f, 200), {260, 20, 78, 0.5}, false},
      {"82 dB under full scale", Levels(Db(-82), 200, Db(-82), 200), {260, 20, 78, 0.5}, false},
      {"digital silence", Levels(0.0f, 200, 0.0f, 200), {260, 20, 78, 0.5}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<TNetworkNote> kept = DropNotesInSilence({c.note}, c.levels);
    EXPECT_EQ(kept.size(), c.kept ? 1u : 0u);
  }
  // No levels: every note.
  EXPECT_EQ(DropNotesInSilence({{0, 5, 60, 0.5}, {900, 5, 61, 0.5}}, {}).size(), 2u);
}

// Each frame's level is the root mean square of its 256 samples, the last frame of what is left, read in
// chunks as the reader gives them.
TEST(NetworkSilence, FrameLevelsAreTheRootMeanSquareOfEachFrame) {
  const long long count = 3000 * kNetworkFrameHop + 100;
  std::vector<float> samples(static_cast<size_t>(count));
  for (long long i = 0; i < count; ++i) {
    const long long frame = i / kNetworkFrameHop;
    samples[static_cast<size_t>(i)] = static_cast<float>((i % 2 ? 1 : -1) * 0.001 * static_cast<double>(frame % 7));
  }
  long long read = 0;
  const std::vector<float> levels = NetworkFrameLevels(count, [&](float* out, long long first, int n) {
    EXPECT_EQ(first, read);
    for (int i = 0; i < n; ++i) out[i] = samples[static_cast<size_t>(first + i)];
    read += n;
  });
  EXPECT_EQ(read, count);
  ASSERT_EQ(levels.size(), 3001u);
  for (size_t k = 0; k < levels.size(); ++k) EXPECT_NEAR(levels[k], 0.001 * static_cast<double>(k % 7), 1e-6) << k;
  EXPECT_TRUE(NetworkFrameLevels(0, [](float*, long long, int) { FAIL(); }).empty());
}

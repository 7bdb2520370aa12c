#include "recognition/network/NetworkRestrikes.h"

#include <algorithm>
#include <cstddef>
#include <set>
#include <utility>

namespace {

// Whether the level at the key's pitch rises at frame `at` as a strike's does.
bool StruckAt(int key, int at, long long samples, const TNetworkSampleReader& read,
              const TNetworkRestrikeSettings& restrike, const TNetworkSoundEndSettings& sound) {
  const int before = std::max(restrike.before, 0), after = std::max(restrike.after, 0);
  const std::vector<float> levels = NetworkKeyLevels(key, at - before, before + after + 1, samples, read, sound);
  const float low = *std::min_element(levels.begin(), levels.begin() + before + 1);
  const float high = *std::max_element(levels.begin() + before, levels.end());
  return high - low >= restrike.rise;
}

// Intervals in semitones from a note up to its 2nd to 6th harmonics.
constexpr int kRestrikeHarmonicIntervals[] = {12, 19, 24, 28, 31};

}  // namespace

std::vector<TNetworkNote> SplitNotesStruckAgain(const std::vector<TNetworkNote>& notes, std::vector<int>& held,
                                                const std::vector<std::vector<TNetworkJoint>>& joints,
                                                long long samples, const TNetworkSampleReader& read, int shortest,
                                                const TNetworkRestrikeSettings& restrike,
                                                const TNetworkSoundEndSettings& sound) {
  // Where the sound first falls, however deep: a release followed soon by the next strike in a room falls
  // only a few decibels, which the end rule passes over where a deeper fall follows.
  TNetworkSoundEndSettings firstFall = sound;
  firstFall.deep = firstFall.fall;
  // A strike is told after the fall itself, not after the release the fall is read to have begun at.
  firstFall.endsBefore = 1;
  // Where the key's own level first fell, whatever the partials do: the strike after it is told by that level.
  firstFall.partials = false;
  // A note struck a harmonic below a joint lifts the level at the joint's key by its own partial there: no
  // strike of the key is heard then.
  std::set<std::pair<int, int>> starts;  // (key, first frame) of every note
  for (const TNetworkNote& n : notes) starts.insert({n.key, n.start});
  const auto partialStruck = [&](int key, int frame) {
    for (int interval : kRestrikeHarmonicIntervals) {
      const auto at = starts.lower_bound({key - interval, frame - restrike.partialFrames});
      if (at != starts.end() && at->first == key - interval && at->second <= frame + restrike.partialFrames) return true;
    }
    return false;
  };
  std::vector<TNetworkNote> out;
  std::vector<int> outHeld;
  out.reserve(notes.size());
  outHeld.reserve(notes.size());
  for (size_t i = 0; i < notes.size(); ++i) {
    TNetworkNote note = notes[i];
    int frames = i < held.size() ? std::max(held[i], note.frames) : note.frames;
    const std::vector<TNetworkJoint> none;
    const std::vector<TNetworkJoint>& taken = i < joints.size() ? joints[i] : none;
    size_t next = 0;
    int sounds = -1;  // the frames the note's sound lasts, once read
    for (; next < taken.size(); ++next) {
      const TNetworkJoint& joint = taken[next];
      const int end = note.start + frames;
      if (joint.start + shortest > end) break;
      if (sounds < 0) sounds = EndNotesWhereTheSoundFalls({note}, {frames}, samples, read, shortest, firstFall)[0].frames;
      if (joint.start < note.start + sounds || partialStruck(note.key, joint.start) ||
          !StruckAt(note.key, joint.start, samples, read, restrike, sound))
        continue;
      note.frames = std::min(note.frames, joint.start - note.start);
      out.push_back(note);
      outHeld.push_back(joint.start - note.start);
      note = {joint.start, end - joint.start, note.key, joint.amplitude};
      frames = note.frames;
      sounds = -1;
    }
    out.push_back(note);
    outHeld.push_back(frames);
  }
  held = std::move(outHeld);
  return out;
}

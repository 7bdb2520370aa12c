/*
 * Measures each frame's root mean square level from samples read in blocks, then keeps only notes
 * whose loudest frame, counting the frame before their start, reaches a threshold set from the
 * recording's loudest one-second stretch. DropNotesInSilence works from the levels
 * NetworkFrameLevels returns and never reads samples itself.
 */
#include "recognition/network/NetworkSilence.h"

#include <algorithm>
#include <cmath>

#include "recognition/network/NetworkFrames.h"

namespace {

constexpr int kSecondFrames = 86;  // frames of 256 samples in a second at 22,050 a second
constexpr int kReadFrames = 1024;  // frames read at once

}  // namespace

std::vector<float> NetworkFrameLevels(long long count, const TNetworkSampleReader& read) {
  std::vector<float> levels;
  if (count <= 0) return levels;
  levels.reserve(static_cast<size_t>((count + kNetworkFrameHop - 1) / kNetworkFrameHop));
  std::vector<float> buffer;
  for (long long first = 0; first < count;) {
    // Reads at most kReadFrames hops of samples at once, so the buffer stays bounded however long
    // the recording is.
    const int n = static_cast<int>(std::min<long long>(count - first, static_cast<long long>(kReadFrames) * kNetworkFrameHop));
    buffer.resize(static_cast<size_t>(n));
    read(buffer.data(), first, n);
    for (int at = 0; at < n; at += kNetworkFrameHop) {
      // The final frame may hold fewer than a hop of samples; dividing by end - at averages only
      // those it holds.
      const int end = std::min(n, at + kNetworkFrameHop);
      double sum = 0;
      for (int i = at; i < end; ++i) sum += static_cast<double>(buffer[static_cast<size_t>(i)]) * buffer[static_cast<size_t>(i)];
      levels.push_back(static_cast<float>(std::sqrt(sum / (end - at))));
    }
    first += n;
  }
  return levels;
}

std::vector<TNetworkNote> DropNotesInSilence(const std::vector<TNetworkNote>& notes, const std::vector<float>& levels) {
  if (levels.empty()) return notes;
  // The loudest second: the largest mean square over a second of frames (the whole when shorter).
  const size_t span = std::min(levels.size(), static_cast<size_t>(kSecondFrames));
  double sum = 0, loudest = 0;
  for (size_t i = 0; i < levels.size(); ++i) {
    sum += static_cast<double>(levels[i]) * levels[i];
    // Drops the square that leaves the window, so each step costs the same; with span 86, step 86
    // removes levels[0].
    if (i >= span) sum -= static_cast<double>(levels[i - span]) * levels[i - span];
    if (i + 1 >= span) loudest = std::max(loudest, sum / static_cast<double>(span));
  }
  // Worked case: a loudest mean square of 0.01 is an RMS of 0.1; 0.1 × 10^(−45/20) ≈ 5.6e-4, above
  // the 1e-4 floor.
  const double least = std::max(kSilenceFloor, std::sqrt(loudest) * std::pow(10.0, -kQuietestNote / 20.0));
  std::vector<TNetworkNote> kept;
  kept.reserve(notes.size());
  for (const TNetworkNote& n : notes) {
    // A note starting at frame 0 clamps first to 0, and a note of zero frames still covers one
    // frame past first.
    const long long first = std::clamp<long long>(n.start - 1LL, 0, static_cast<long long>(levels.size()) - 1);
    const long long end = std::clamp<long long>(static_cast<long long>(n.start) + std::max(n.frames, 1), first + 1,
                                                static_cast<long long>(levels.size()));
    const float level = *std::max_element(levels.begin() + first, levels.begin() + end);
    if (level >= least) kept.push_back(n);
  }
  return kept;
}

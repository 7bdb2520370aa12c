// The detector's harmonic filter against a dense, brute-force statement of the same fit.
#include "recognition/HarmonicFilter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace {

// The fit written out plainly: every pair of template partials that land on one band couples two
// fundamentals; the overlap matrix is dense and built by enumeration.
std::vector<double> BruteForceFit(const std::vector<double>& power, int w0, int w12, int w19, int w24) {
  const int n = static_cast<int>(power.size());
  const int offset[4] = {0, 12, 19, 24};
  const double base = std::max(w0, 1);
  const double ratio[4] = {1.0, std::max(w12, 0) / base, std::max(w19, 0) / base, std::max(w24, 0) / base};
  double q[4];
  for (int k = 0; k < 4; ++k) q[k] = ratio[k] * ratio[k];

  std::vector<double> amp(n), bound(n), den(n, 0.0), target(n, 0.0);
  for (int l = 0; l < n; ++l) amp[l] = std::sqrt(power[l]);
  for (int l = 0; l < n; ++l) {
    if (l + 12 >= n) {
      bound[l] = power[l];
      continue;
    }
    double cap = amp[l];
    for (int k = 1; k < 4 && l + offset[k] < n; ++k) {
      const double allowed = (1.0 - ratio[k]) * amp[l] + amp[l + offset[k]];
      if (allowed < 0) {
        cap = 0;
        break;
      }
      cap = std::min(cap, allowed);
    }
    bound[l] = cap * cap;
  }
  std::vector<std::vector<double>> overlap(n, std::vector<double>(n, 0.0));
  for (int l = 0; l < n; ++l) {
    for (int a = 0; a < 4; ++a) {
      if (l + offset[a] >= n) continue;
      den[l] += q[a] * q[a];
      target[l] += q[a] * bound[l + offset[a]];
      for (int f = 0; f < n; ++f)
        for (int b = 0; b < 4; ++b)
          if (f != l && f + offset[b] == l + offset[a]) overlap[l][f] += q[a] * q[b];
    }
  }
  std::vector<double> level(bound);
  for (int sweep = 0; sweep < THarmonicFilter::kSweeps; ++sweep) {
    for (int l = 0; l < n; ++l) {
      double sum = 0.0;
      for (int f = 0; f < n; ++f) sum += overlap[l][f] * level[f];
      level[l] = std::clamp((target[l] - sum) / den[l], 0.0, bound[l]);
    }
  }
  return level;
}

TEST(HarmonicFilter, AgreesWithDenseFit) {
  struct TWeights {
    int w0, w12, w19, w24;
  };
  const std::vector<TWeights> weights = {{1000, 750, 500, 250}, {1000, 1200, 300, 0}, {0, 500, 500, 500},
                                         {800, -5, 900, 100}};
  std::mt19937 rng(3);
  for (int bands : {49, 84}) {
    for (const TWeights& w : weights) {
      THarmonicFilter filter(bands);
      filter.SetWeights(w.w0, w.w12, w.w19, w.w24);
      for (int trial = 0; trial < 20; ++trial) {
        // Sparse loud partials over a weak floor, as a chord gives.
        std::vector<double> power(bands);
        std::exponential_distribution<double> floor(50.0);
        for (double& p : power) p = floor(rng);
        for (int k = 0; k < 6; ++k) power[rng() % bands] += std::uniform_real_distribution<double>(0.2, 2.0)(rng);
        std::vector<float> p(power.begin(), power.end()), a(bands), levels(bands);
        for (int i = 0; i < bands; ++i) a[i] = std::sqrt(p[i]);
        filter.Run(p.data(), a.data(), levels.data());
        const std::vector<double> expected = BruteForceFit(std::vector<double>(p.begin(), p.end()), w.w0, w.w12,
                                                           w.w19, w.w24);
        const double scale = *std::max_element(expected.begin(), expected.end()) + 1e-9;
        for (int i = 0; i < bands; ++i)
          ASSERT_NEAR(levels[i], expected[i], 2e-5 * scale)
              << "bands " << bands << " weights " << w.w0 << "/" << w.w12 << "/" << w.w19 << "/" << w.w24
              << " trial " << trial << " band " << i;
      }
    }
  }
}

// Frames filtered several at a time give, bit for bit, what each gives alone, whatever frames ran before in
// the same filter: batches of every size, band counts that leave part of the last group of four empty.
TEST(HarmonicFilter, FramesTakenTogetherGiveWhatEachGivesAlone) {
  std::mt19937 rng(11);
  for (int bands : {49, 84, 88}) {
    THarmonicFilter alone(bands), together(bands);
    for (int round = 0; round < 12; ++round) {
      const int frames = 1 + round % THarmonicFilter::kBatch;
      std::vector<std::vector<float>> p(frames, std::vector<float>(bands)), a = p, expected = p, got = p;
      const float* power[THarmonicFilter::kBatch];
      const float* amplitude[THarmonicFilter::kBatch];
      float* levels[THarmonicFilter::kBatch];
      for (int f = 0; f < frames; ++f) {
        std::exponential_distribution<float> floor(f == 1 ? 1e4f : 50.0f);
        for (float& x : p[f]) x = floor(rng);
        for (int k = 0; k < 6; ++k) p[f][rng() % bands] += std::uniform_real_distribution<float>(0.2f, 2e6f)(rng);
        if (f == 2) std::fill(p[f].begin(), p[f].end(), 0.0f);  // silence among sound
        for (int i = 0; i < bands; ++i) a[f][i] = std::sqrt(p[f][i]);
        alone.Run(p[f].data(), a[f].data(), expected[f].data());
        power[f] = p[f].data();
        amplitude[f] = a[f].data();
        levels[f] = got[f].data();
      }
      together.Run(frames, power, amplitude, levels);
      for (int f = 0; f < frames; ++f)
        ASSERT_EQ(0, std::memcmp(expected[f].data(), got[f].data(), sizeof(float) * bands))
            << "bands " << bands << " round " << round << " frame " << f << " of " << frames;
      ASSERT_EQ(0, std::memcmp(alone.Bound(), together.Bound(), sizeof(float) * bands));
    }
  }
}

// A fundamental whose octave is missing keeps at most a quarter of its amplitude (default weight 0.75 on
// the octave), shared by the least-squares fit over its template; with its harmonics at the template's
// weights it keeps most of its power and the harmonics almost none.
TEST(HarmonicFilter, TemplateSpectrumKeepsTheFundamental) {
  const int n = 84, l = 30;
  THarmonicFilter filter(n);
  std::vector<float> p(n, 0.0f), a(n, 0.0f), levels(n);
  p[l] = 1.0f;
  a[l] = 1.0f;
  filter.Run(p.data(), a.data(), levels.data());
  EXPECT_FLOAT_EQ(filter.Bound()[l], 0.0625f);
  EXPECT_NEAR(levels[l], 0.0625f / (1.0f + 0.5625f * 0.5625f + 0.25f * 0.25f + 0.0625f * 0.0625f), 1e-6f);

  const float amp[4] = {1.0f, 0.75f, 0.5f, 0.25f};
  const int offset[4] = {0, 12, 19, 24};
  std::fill(p.begin(), p.end(), 0.0f);
  for (int k = 0; k < 4; ++k) p[l + offset[k]] = amp[k] * amp[k];
  for (int i = 0; i < n; ++i) a[i] = std::sqrt(p[i]);
  filter.Run(p.data(), a.data(), levels.data());
  EXPECT_GT(levels[l], 0.7f);
  for (int k = 1; k < 4; ++k) EXPECT_LT(levels[l + offset[k]], 0.05f * levels[l]) << offset[k];
}

}  // namespace

#include "recognition/FftBandTransform.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "recognition/FftOctaves.h"
#include "recognition/FftTables.h"
#include "recognition/VectorClones.h"

namespace {

constexpr int kLanes = 8;

typedef float v8f __attribute__((vector_size(32)));
typedef uint32_t v8u __attribute__((vector_size(32)));
typedef int32_t v8i __attribute__((vector_size(32)));

// Unaligned loads and stores through memcpy; helpers are inlined into the clone that calls them, so no
// vector crosses a call.
template <class V, class T>
[[gnu::always_inline]] inline void Load(V& v, const T* p) {
  std::memcpy(&v, p, sizeof v);
}

template <class V, class T>
[[gnu::always_inline]] inline void Store(T* p, const V& v) {
  std::memcpy(p, &v, sizeof v);
}


[[gnu::always_inline]] inline void Splat(v8f& v, float x) { v = v8f{x, x, x, x, x, x, x, x}; }

unsigned Reverse(unsigned value, int bits) {
  unsigned result = 0;
  for (int b = 0; b < bits; ++b) result = (result << 1) | ((value >> b) & 1u);
  return result;
}

// One butterfly of a pass on four places of the transform: the two sums of the first pair of a block
// (kind 0: e0 o0 and e[n4] o[n4]), or a twiddled pair (e[k], e[n2-k], o[k], o[n2-k]).
struct TButterfly {
  int kind;
  int ek, em, ok, om;
  float cs, sn;
};

// A pass over whole rows: the butterflies k of every block of n1 rows.
struct TRowPass {
  int n1 = 0;
  std::vector<int> ks;
  std::vector<float> cs, sn;  // twiddles of each k
};

struct TGroupPlan {
  int points = 0;
  int bits = 0;
  int loadType = 0;
  int rows = 0;
  std::vector<int> chunkOfRow;   // the eight points n = 8q .. 8q + 7 of row r: q = chunkOfRow[r]
  const float* window = nullptr;
  float firstPassCs = 0.0f, firstPassSn = 0.0f;  // the twiddle of pass 3 (k = 1)
  std::vector<TRowPass> rowPasses;               // passes 4 .. bits - 3
  std::vector<TButterfly> lanePasses;            // the last three passes, in order
  std::vector<int> binPlace, mirrorPlace;        // places of bins k and N - k, k = lo .. hi
};

struct TPlans {
  TFftReadBins bins{};
  std::array<TGroupPlan, 7> group;
};

TGroupPlan MakePlan(int g, TFftReadBins bins) {
  const TFftGroup& info = FftGroup(g);
  const TFftTables& tables = FftTables();
  TGroupPlan plan;
  const int N = info.points;
  const int bits = info.bits;
  const int rowBits = bits - 3;
  const int R = N / kLanes;
  plan.points = N;
  plan.bits = bits;
  plan.loadType = info.loadType;
  plan.rows = R;
  plan.window = FftWindow(N);
  plan.chunkOfRow.resize(static_cast<size_t>(R));
  for (int r = 0; r < R; ++r) plan.chunkOfRow[static_cast<size_t>(r)] = static_cast<int>(Reverse(r, rowBits));
  // The place of position r of the transform (in its bit-reversed order): row r mod R, lane reversed r / R.
  auto place = [&](int r) { return (r & (R - 1)) * kLanes + static_cast<int>(Reverse(static_cast<unsigned>(r >> rowBits), 3)); };
  plan.firstPassCs = tables.cosine[kFftTableSize / 8];
  plan.firstPassSn = tables.sine[kFftTableSize / 8];

  // From the read bins back through the passes: a butterfly is done when one of its four places is needed
  // after it; then all four are needed before it (a butterfly reads and writes the same places).
  std::vector<char> need(static_cast<size_t>(N), 0);
  for (int k = bins.lo; k <= bins.hi; ++k) need[static_cast<size_t>(k)] = need[static_cast<size_t>(N - k)] = 1;
  std::vector<std::vector<TButterfly>> lane(static_cast<size_t>(bits + 1));
  for (int s = bits; s >= 4; --s) {
    const int n1 = 1 << s, n2 = n1 >> 1, n4 = n2 >> 1;
    const int step = kFftTableSize / n1;
    auto places = [&](int base, int k) -> std::array<int, 4> {
      if (k == 0) return {base, base + n4, base + n2, base + n2 + n4};
      return {base + k, base + n2 - k, base + n2 + k, base + n1 - k};
    };
    auto needed = [&](const std::array<int, 4>& p) {
      return need[static_cast<size_t>(p[0])] || need[static_cast<size_t>(p[1])] || need[static_cast<size_t>(p[2])] ||
             need[static_cast<size_t>(p[3])];
    };
    auto mark = [&](const std::array<int, 4>& p) {
      for (int i : p) need[static_cast<size_t>(i)] = 1;
    };
    if (s > rowBits) {
      for (int base = 0; base < N; base += n1)
        for (int k = 0; k < n4; ++k) {
          const std::array<int, 4> p = places(base, k);
          if (!needed(p)) continue;
          mark(p);
          if (k == 0)
            lane[static_cast<size_t>(s)].push_back({0, place(p[0]), place(p[1]), place(p[2]), place(p[3]), 0.0f, 0.0f});
          else
            lane[static_cast<size_t>(s)].push_back({1, place(p[0]), place(p[1]), place(p[2]), place(p[3]),
                                                    tables.cosine[k * step], tables.sine[k * step]});
        }
    } else {
      // A pass over rows does butterfly k in every block of every lane at once.
      TRowPass pass;
      pass.n1 = n1;
      for (int k = 0; k < n4; ++k) {
        bool any = false;
        for (int base = 0; base < N && !any; base += n1) any = needed(places(base, k));
        if (!any) continue;
        for (int base = 0; base < N; base += n1) mark(places(base, k));
        pass.ks.push_back(k);
        pass.cs.push_back(tables.cosine[k * step]);
        pass.sn.push_back(tables.sine[k * step]);
      }
      plan.rowPasses.push_back(std::move(pass));
    }
  }
  std::reverse(plan.rowPasses.begin(), plan.rowPasses.end());
  for (int s = rowBits + 1; s <= bits; ++s)
    plan.lanePasses.insert(plan.lanePasses.end(), lane[static_cast<size_t>(s)].begin(), lane[static_cast<size_t>(s)].end());
  for (int k = bins.lo; k <= bins.hi; ++k) {
    plan.binPlace.push_back(place(k));
    plan.mirrorPlace.push_back(place(N - k));
  }
  return plan;
}

const TPlans& Plans() {
  static const TPlans plans = [] {
    TPlans p;
    p.bins = {FftBandBins(12).lo, FftBandBins(12).hi};
    for (int band = 12; band < kBandCount; ++band) {
      p.bins.lo = std::min(p.bins.lo, FftBandBins(band).lo);
      p.bins.hi = std::max(p.bins.hi, FftBandBins(band).hi);
    }
    if (p.bins.lo < 1 || p.bins.hi >= kFftPowerBins) std::abort();
    for (int g = 1; g <= 6; ++g) p.group[static_cast<size_t>(g)] = MakePlan(g, p.bins);
    return p;
  }();
  return plans;
}

// The sums of neighbouring lanes of a then b: a0 + a1, a2 + a3, ..., b6 + b7. (Vectors pass by reference:
// by value their calling convention would depend on the target.)
[[gnu::always_inline]] inline void PairSums(v8u& sums, const v8u& a, const v8u& b) {
  sums = __builtin_shufflevector(a, b, 0, 2, 4, 6, 8, 10, 12, 14) +
         __builtin_shufflevector(a, b, 1, 3, 5, 7, 9, 11, 13, 15);
}

// The eight windowed points 8q .. 8q + 7 as FftLoad makes them: sums of 4 or 2 samples (in integers, where
// the order of the additions changes nothing) or single samples, times the window.
[[gnu::always_inline]] inline void LoadPoints(v8f& points, const int* block, int q, int type, const float* window) {
  v8u sums;
  if (type == 14) {
    const int* s = block + 32 * q;
    v8u a0, a1, a2, a3;
    Load(a0, s);
    Load(a1, s + 8);
    Load(a2, s + 16);
    Load(a3, s + 24);
    v8u p0, p1;
    PairSums(p0, a0, a1);
    PairSums(p1, a2, a3);
    PairSums(sums, p0, p1);
  } else if (type == 13) {
    const int* s = block + 16 * q;
    v8u a0, a1;
    Load(a0, s);
    Load(a1, s + 8);
    PairSums(sums, a0, a1);
  } else {
    Load(sums, block + 8 * q);
  }
  v8f w;
  Load(w, window + 8 * q);
  points = __builtin_convertvector(reinterpret_cast<v8i&>(sums), v8f) * w;
}

// The points of eight rows, then passes 1, 2 and 3 on them.
[[gnu::always_inline]] inline void FirstPasses(const TGroupPlan& plan, const int* block, float* x) {
  v8f c, s;
  Splat(c, plan.firstPassCs);
  Splat(s, plan.firstPassSn);
  for (int base = 0; base < plan.rows; base += 8) {
    v8f r[8];
    for (int m = 0; m < 8; ++m)
      LoadPoints(r[m], block, plan.chunkOfRow[static_cast<size_t>(base + m)], plan.loadType, plan.window);
    // Pass 1.
    for (int m = 0; m < 8; m += 2) {
      const v8f a = r[m], b = r[m + 1];
      r[m] = a + b;
      r[m + 1] = a - b;
    }
    // Pass 2.
    for (int m = 0; m < 8; m += 4) {
      const v8f a0 = r[m], a1 = r[m + 1], b0 = r[m + 2], b1 = r[m + 3];
      r[m] = a0 + b0;
      r[m + 2] = a0 - b0;
      r[m + 1] = a1 + b1;
      r[m + 3] = a1 - b1;
    }
    // Pass 3: e = rows 0..3, o = rows 4..7.
    {
      const v8f e0 = r[0], o0 = r[4], e2 = r[2], o2 = r[6];
      r[0] = e0 + o0;
      r[4] = e0 - o0;
      r[2] = e2 + o2;
      r[6] = e2 - o2;
      const v8f ek = r[1], em = r[3], ok = r[5], om = r[7];
      const v8f t1 = c * ok + s * om;
      const v8f t2 = s * ok - c * om;
      r[1] = ek + t1;
      r[5] = ek - t1;
      r[3] = em + t2;
      r[7] = em - t2;
    }
    for (int m = 0; m < 8; ++m) Store(x + (base + m) * kLanes, r[m]);
  }
}

[[gnu::always_inline]] inline void RowPass(const TRowPass& pass, int rows, float* x) {
  const int n1 = pass.n1, n2 = n1 >> 1, n4 = n2 >> 1;
  for (size_t i = 0; i < pass.ks.size(); ++i) {
    const int k = pass.ks[i];
    if (k == 0) {
      for (int base = 0; base < rows; base += n1) {
        float* e = x + base * kLanes;
        float* o = e + n2 * kLanes;
        v8f e0, o0, e4, o4;
        Load(e0, e);
        Load(o0, o);
        Load(e4, e + n4 * kLanes);
        Load(o4, o + n4 * kLanes);
        Store(e, e0 + o0);
        Store(o, e0 - o0);
        Store(e + n4 * kLanes, e4 + o4);
        Store(o + n4 * kLanes, e4 - o4);
      }
      continue;
    }
    v8f c, s;
    Splat(c, pass.cs[i]);
    Splat(s, pass.sn[i]);
    for (int base = 0; base < rows; base += n1) {
      float* e = x + base * kLanes;
      float* o = e + n2 * kLanes;
      float* pek = e + k * kLanes;
      float* pem = e + (n2 - k) * kLanes;
      float* pok = o + k * kLanes;
      float* pom = o + (n2 - k) * kLanes;
      v8f ok, om, ek, em;
      Load(ok, pok);
      Load(om, pom);
      const v8f t1 = c * ok + s * om;
      const v8f t2 = s * ok - c * om;
      Load(ek, pek);
      Load(em, pem);
      Store(pek, ek + t1);
      Store(pok, ek - t1);
      Store(pem, em + t2);
      Store(pom, em - t2);
    }
  }
}

// The transform up to the read bins and their powers; the float operations are those of FftPowerSpectrum
// value by value.
RZ_VECTOR_CLONES
void Transform(const TGroupPlan& plan, const int* block, float* x, int lo, float* power) {
  FirstPasses(plan, block, x);
  for (const TRowPass& pass : plan.rowPasses) RowPass(pass, plan.rows, x);
  for (const TButterfly& b : plan.lanePasses) {
    const float ek = x[b.ek], em = x[b.em], ok = x[b.ok], om = x[b.om];
    if (b.kind == 0) {
      x[b.ek] = ek + ok;
      x[b.ok] = ek - ok;
      x[b.em] = em + om;
      x[b.om] = em - om;
    } else {
      const float t1 = b.cs * ok + b.sn * om;
      const float t2 = b.sn * ok - b.cs * om;
      x[b.ek] = ek + t1;
      x[b.ok] = ek - t1;
      x[b.em] = em + t2;
      x[b.om] = em - t2;
    }
  }
  const size_t count = plan.binPlace.size();
  for (size_t i = 0; i < count; ++i) {
    const float a = x[plan.binPlace[i]], b = x[plan.mirrorPlace[i]];
    power[static_cast<size_t>(lo) + i] = a * a + b * b;
  }
}

}  // namespace

TFftReadBins FftReadBins() { return Plans().bins; }

void FftGroupPowers(const int* block, int group, float* work, float* power) {
  const TPlans& plans = Plans();
  Transform(plans.group[static_cast<size_t>(group)], block, work, plans.bins.lo, power);
}

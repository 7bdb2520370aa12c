// A brute-force model of the conversion chain, written straight from its definitions: every output sample
// is computed on its own from the whole input (overlap weights, line positions, group sums), with no phase
// state, buffers or incremental arithmetic. The tests compare the real chain with it.
#pragma once

#include <cstdint>
#include <vector>

namespace chainref {

struct Format {
  uint32_t rate;
  uint32_t channels;
  uint32_t bits;
};

struct Output {
  std::vector<uint8_t> bytes;  // the frames the chain delivers, in the output width
  uint32_t length = 0;         // what GetLength reports (may exceed the delivered frames by one)
  uint32_t frames = 0;         // frames delivered
};

inline int64_t FloorDiv(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

// Division of a group sum as the averaging stages do it: shifts for 2, 4, 8; truncation otherwise.
inline int64_t AverageOf(int64_t sum, uint64_t n) {
  return (n == 2 || n == 4 || n == 8) ? FloorDiv(sum, int64_t(n)) : sum / int64_t(n);
}

inline uint64_t Gcd(uint64_t a, uint64_t b) {
  while (b) {
    uint64_t t = a % b;
    a = b;
    b = t;
  }
  return a;
}

// Frames as a vector of channel vectors' interleaving: frames[f * c + ch].
using Frames = std::vector<int64_t>;

inline Frames Widen(const std::vector<uint8_t>& data, uint32_t bits) {
  Frames out;
  if (bits == 8) {
    for (uint8_t b : data) out.push_back((int64_t(b) - 128) * 256);
  } else {
    for (size_t i = 0; i + 1 < data.size(); i += 2) out.push_back(int16_t(uint16_t(data[i] | data[i + 1] << 8)));
  }
  return out;
}

// Mono samples, each the average of n consecutive values; an incomplete last group is dropped.
inline Frames Average(const Frames& in, uint64_t n) {
  Frames out;
  for (size_t m = 0; (m + 1) * n <= in.size(); ++m) {
    int64_t sum = 0;
    for (size_t j = 0; j < n; ++j) sum += in[m * n + j];
    out.push_back(AverageOf(sum, n));
  }
  return out;
}

inline Frames WholeFrames(const Frames& in, uint32_t c) {
  return Frames(in.begin(), in.begin() + (in.size() / c) * c);
}

// Output k of C → K folding: the mean of source channels k, k + K, ...; one-or-two-channel outputs shift.
inline Frames Compress(const Frames& in, uint32_t c, uint32_t k) {
  Frames out;
  for (size_t f = 0; f < in.size() / c; ++f) {
    for (uint32_t o = 0; o < k; ++o) {
      int64_t sum = 0, count = 0;
      for (uint32_t ch = o; ch < c; ch += k, ++count) sum += in[f * c + ch];
      out.push_back(c / k == 1 ? (count == 2 ? FloorDiv(sum, 2) : sum) : sum / count);
    }
  }
  return out;
}

inline Frames AverageFrames(const Frames& in, uint32_t c, uint64_t g) {
  Frames out;
  const size_t n = in.size() / c;
  for (size_t m = 0; (m + 1) * g <= n; ++m)
    for (uint32_t ch = 0; ch < c; ++ch) {
      int64_t sum = 0;
      for (size_t j = 0; j < g; ++j) sum += in[(m * g + j) * c + ch];
      out.push_back(AverageOf(sum, g));
    }
  return out;
}

// Box filter: output m covers units mP .. (m+1)P, source frame k covers kQ .. (k+1)Q. An output exists
// only when every source frame it touches exists.
inline Frames Decimate(const Frames& in, uint32_t c, uint64_t p, uint64_t q) {
  Frames out;
  const uint64_t n = in.size() / c;
  for (uint64_t m = 0; (m + 1) * p <= n * q; ++m) {
    const uint64_t lo = m * p, hi = (m + 1) * p;
    for (uint32_t ch = 0; ch < c; ++ch) {
      int64_t num = 0;
      for (uint64_t k = lo / q; k * q < hi; ++k) {
        const uint64_t a = std::max(lo, k * q), b = std::min(hi, (k + 1) * q);
        num += in[k * c + ch] * int64_t(b - a);
      }
      out.push_back(num / int64_t(p));
    }
  }
  return out;
}

// Straight line between the neighbours of position mP/Q; the doubling filter rounds its midpoints down.
inline Frames Interpolate(const Frames& in, uint32_t c, uint64_t p, uint64_t q) {
  Frames out;
  const uint64_t n = in.size() / c;
  for (uint64_t m = 0;; ++m) {
    const uint64_t k = m * p / q, t = m * p % q;
    if (t == 0 ? k >= n : k + 1 >= n) break;
    for (uint32_t ch = 0; ch < c; ++ch) {
      const int64_t a = in[k * c + ch];
      if (t == 0) {
        out.push_back(a);
        continue;
      }
      const int64_t b = in[(k + 1) * c + ch];
      out.push_back(p == 1 && q == 2 ? FloorDiv(a + b, 2) : (a * int64_t(q) + (b - a) * int64_t(t)) / int64_t(q));
    }
  }
  return out;
}

inline uint32_t Saturate(uint64_t v) { return v > UINT32_MAX ? UINT32_MAX : uint32_t(v); }

inline Output Convert(const std::vector<uint8_t>& data, Format src, Format dst) {
  const Frames longs = Widen(data, src.bits);
  const uint64_t g = dst.rate > src.rate ? 0 : src.rate % dst.rate == 0 ? src.rate / dst.rate : 0;
  Frames frames;
  uint32_t c;
  uint64_t length;
  if (g != 0 && (src.channels == 1 || dst.channels == 1)) {
    const uint64_t n = uint64_t(src.channels) * g;
    frames = n > 1 ? Average(longs, n) : longs;
    c = 1;
    length = longs.size() / n;
  } else {
    if (src.channels <= dst.channels) {
      frames = WholeFrames(longs, src.channels);
      c = src.channels;
    } else if (dst.channels == 1) {
      frames = Average(longs, src.channels);
      c = 1;
    } else {
      frames = Compress(longs, src.channels, dst.channels);
      c = dst.channels;
    }
    const uint64_t n = longs.size() / src.channels;
    const uint64_t d = Gcd(src.rate, dst.rate), p = src.rate / d, q = dst.rate / d;
    if (dst.rate == src.rate) {
      length = n;
    } else if (g != 0) {
      frames = AverageFrames(frames, c, g);
      length = n / g;
    } else {
      frames = dst.rate < src.rate ? Decimate(frames, c, p, q) : Interpolate(frames, c, p, q);
      length = n == 0 ? 0 : (n - 1) * q / p + 1;
    }
  }
  Output out;
  out.length = Saturate(length);
  out.frames = uint32_t(frames.size() / c);
  for (size_t f = 0; f < out.frames; ++f) {
    for (uint32_t e = 0; e < dst.channels; ++e) {
      const int64_t x = frames[f * c + e % c];
      if (dst.bits == 8) {
        out.bytes.push_back(uint8_t((x >> 8) + 128));
      } else if (dst.bits == 16) {
        out.bytes.push_back(uint8_t(x & 0xFF));
        out.bytes.push_back(uint8_t((x >> 8) & 0xFF));
      } else {
        for (int i = 0; i < 4; ++i) out.bytes.push_back(uint8_t((uint32_t(int32_t(x)) >> (8 * i)) & 0xFF));
      }
    }
  }
  return out;
}

}  // namespace chainref

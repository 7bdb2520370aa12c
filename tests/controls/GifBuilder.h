// Hand-made GIF data for the reader's edge cases. The raster is written without compression: every pixel
// is a root code and a clear code comes before the table would make the codes wider, which any decoder
// reads back exactly; it owes nothing to the library's encoder.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace giftest {

struct TBuilder {
  std::vector<uint8_t> b;

  TBuilder& Raw(std::initializer_list<int> bytes) {
    for (int v : bytes) b.push_back(uint8_t(v));
    return *this;
  }
  TBuilder& Raw(const std::vector<uint8_t>& bytes) {
    b.insert(b.end(), bytes.begin(), bytes.end());
    return *this;
  }
  TBuilder& Word(int v) { return Raw({v & 0xFF, (v >> 8) & 0xFF}); }
  TBuilder& Header(const std::string& sig = "GIF89a") {
    b.insert(b.end(), sig.begin(), sig.end());
    return *this;
  }
  // Logical screen with a global table of 2^bits grey-ish colours (entry i = (i, 255 - i, i * 3)), or none.
  TBuilder& Screen(int w, int h, int globalBits, int background = 0, int aspect = 0) {
    Word(w).Word(h);
    Raw({globalBits > 0 ? 0x80 | ((globalBits - 1) << 4) | (globalBits - 1) : 0, background, aspect});
    if (globalBits > 0) Table(globalBits, 0);
    return *this;
  }
  TBuilder& Table(int bits, int salt) {
    for (int i = 0; i < (1 << bits); ++i) Raw({(i + salt) & 0xFF, (255 - i) & 0xFF, (i * 3 + salt) & 0xFF});
    return *this;
  }
  TBuilder& Gce(int flags, int delay, int transparent) {
    Raw({'!', 0xF9, 4, flags}).Word(delay);
    return Raw({transparent, 0});
  }
  TBuilder& Loop(int count, const std::string& id = "NETSCAPE2.0") {
    Raw({'!', 0xFF, 11});
    b.insert(b.end(), id.begin(), id.end());
    Raw({3, 1}).Word(count);
    return Raw({0});
  }
  TBuilder& Comment(const std::vector<std::string>& lines) {
    Raw({'!', 0xFE});
    for (const auto& s : lines) {
      b.push_back(uint8_t(s.size()));
      b.insert(b.end(), s.begin(), s.end());
    }
    return Raw({0});
  }
  TBuilder& PlainText() {
    Raw({'!', 0x01, 12, 0, 0, 0, 0, 8, 0, 8, 0, 8, 8, 1, 0});
    return Raw({3, 'a', 'b', 'c', 0});
  }
  // An image descriptor and its raster. localBits > 0 adds a local table (salted so it differs from the
  // global one). pixels are in row order; interlaced frames are written pass by pass.
  TBuilder& Image(int left, int top, int w, int h, const std::vector<uint8_t>& pixels, int localBits = 0,
                  bool interlaced = false, int minCodeSize = 0, int descW = -1, int descH = -1) {
    Raw({','}).Word(left).Word(top).Word(descW < 0 ? w : descW).Word(descH < 0 ? h : descH);
    Raw({(localBits > 0 ? 0x80 | (localBits - 1) : 0) | (interlaced ? 0x40 : 0)});
    if (localBits > 0) Table(localBits, 7);
    std::vector<uint8_t> ordered;
    auto addRow = [&](int y) { ordered.insert(ordered.end(), pixels.begin() + y * w, pixels.begin() + (y + 1) * w); };
    if (interlaced) {
      for (int y = 0; y < h; y += 8) addRow(y);
      for (int y = 4; y < h; y += 8) addRow(y);
      for (int y = 2; y < h; y += 4) addRow(y);
      for (int y = 1; y < h; y += 2) addRow(y);
    } else {
      for (int y = 0; y < h; ++y) addRow(y);
    }
    return Raw(Uncompressed(ordered, minCodeSize > 0 ? minCodeSize : 8));
  }
  TBuilder& Trailer() { return Raw({';'}); }

  static std::vector<uint8_t> Uncompressed(const std::vector<uint8_t>& pixels, int codeSize) {
    std::vector<uint8_t> codes;
    const int clear = 1 << codeSize, width = codeSize + 1, run = clear - 2;
    uint32_t acc = 0;
    int bits = 0;
    std::vector<uint8_t> bytes;
    auto put = [&](int code) {
      acc |= uint32_t(code) << bits;
      bits += width;
      while (bits >= 8) {
        bytes.push_back(uint8_t(acc));
        acc >>= 8;
        bits -= 8;
      }
    };
    put(clear);
    int n = 0;
    for (uint8_t p : pixels) {
      if (n == run) {
        put(clear);
        n = 0;
      }
      put(p & (clear - 1));
      ++n;
    }
    put(clear + 1);
    if (bits > 0) bytes.push_back(uint8_t(acc));
    std::vector<uint8_t> out{uint8_t(codeSize)};
    for (size_t i = 0; i < bytes.size(); i += 255) {
      const size_t len = std::min<size_t>(255, bytes.size() - i);
      out.push_back(uint8_t(len));
      out.insert(out.end(), bytes.begin() + i, bytes.begin() + i + len);
    }
    out.push_back(0);
    return out;
  }
};

// Pixels (x * 7 + y * 13) mod colours.
inline std::vector<uint8_t> Pattern(int w, int h, int colours) {
  std::vector<uint8_t> p(size_t(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) p[size_t(y * w + x)] = uint8_t((x * 7 + y * 13) % colours);
  return p;
}

}  // namespace giftest

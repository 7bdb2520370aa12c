/*
 * Turns a 24-bit TDib into an 8-bit indexed one by one of six mapping methods. ReduceTo8Bit checks
 * the depth, creates the 8-bit output and passes both to one method. That method fills the colour
 * table and writes one index byte per pixel through StoredRow. Pixels are read as blue, green, red
 * triples by PixelAt. The level tables used by the two truncation methods are built once, on first
 * use, and map every value from 0 to 255 to its nearest level.
 */
#include "controls/ZxGraphReduce.h"

#include <algorithm>
#include <vector>

#include "platform/forms/GraphicTypes.h"

namespace controls {

namespace {

// Ties go to the lower level: with levels 0, 85, 170 and 255, the value 42 maps to 0 and 43 to 85.
TLevelTable MakeLevels(std::initializer_list<int> values) {
  TLevelTable t;
  for (int v : values) t.levels[size_t(t.count++)] = uint8_t(v);
  for (int c = 0; c < 256; ++c) {
    int best = 0;
    for (int i = 1; i < t.count; ++i)
      if (std::abs(c - t.levels[size_t(i)]) < std::abs(c - t.levels[size_t(best)])) best = i;
    t.nearest[size_t(c)] = uint8_t(best);
  }
  return t;
}

struct TRgb {
  uint8_t r, g, b;
};

TRgb PixelAt(const uint8_t* row, int x) { return TRgb{row[3 * x + 2], row[3 * x + 1], row[3 * x]}; }

constexpr TDibColor kGrey{128, 128, 128, 0};
constexpr TDibColor kBlack{0, 0, 0, 0};

// Histogram: the most frequent colours, with channel masks coarsened until at most 2049 colours remain.
void Histogram(const TDib& in, TDib& out, int wanted) {
  // The 5191 slots exceed the 2049 colours allowed, so probing always reaches a match or a free
  // slot.
  constexpr int kMaxColors = 2049;
  constexpr int kSlots = 5191;
  struct TCount {
    TRgb c;
    uint32_t n;
    int entry;
  };
  uint8_t mr = 255, mg = 255, mb = 255;
  std::vector<TCount> counted;
  std::vector<int> slots(kSlots);
  auto slotOf = [&](TRgb c) {
    int h = ((c.r + c.g) * (c.b + c.g) * (c.r + c.b)) % kSlots;
    while (slots[size_t(h)] >= 0) {
      const TRgb& k = counted[size_t(slots[size_t(h)])].c;
      if (k.r == c.r && k.g == c.g && k.b == c.b) break;
      if (++h == kSlots) h = 0;
    }
    return h;
  };
  // Each pass recounts every pixel under the current masks; overflowing 2049 colours coarsens one
  // mask and starts over.
  for (;;) {
    counted.clear();
    std::fill(slots.begin(), slots.end(), -1);
    bool overflow = false;
    for (int r = 0; r < in.Height() && !overflow; ++r) {
      const uint8_t* row = in.StoredRow(r);
      for (int x = 0; x < in.Width(); ++x) {
        TRgb c = PixelAt(row, x);
        c = TRgb{uint8_t(c.r & mr), uint8_t(c.g & mg), uint8_t(c.b & mb)};
        const int s = slotOf(c);
        if (slots[size_t(s)] >= 0) {
          ++counted[size_t(slots[size_t(s)])].n;
        } else if (int(counted.size()) == kMaxColors) {
          overflow = true;
          break;
        } else {
          slots[size_t(s)] = int(counted.size());
          counted.push_back(TCount{c, 1, -1});
        }
      }
    }
    if (!overflow) break;
    // One low bit is dropped at a time; starting from equal masks, the order runs blue, red,
    // green, then repeats.
    if (mr < mg)
      mg = uint8_t(mg << 1);
    else if (mb < mr)
      mr = uint8_t(mr << 1);
    else
      mb = uint8_t(mb << 1);
  }
  auto& table = out.Colors();
  std::fill(table.begin(), table.end(), kGrey);
  int chosen = 0;
  // Each round picks the most frequent unchosen colour, with the first counted winning ties, for
  // at most wanted entries; the rest of the table stays grey.
  for (; chosen < wanted && chosen < int(counted.size()); ++chosen) {
    int best = -1;
    for (size_t i = 0; i < counted.size(); ++i)
      if (counted[i].entry < 0 && (best < 0 || counted[i].n > counted[size_t(best)].n)) best = int(i);
    counted[size_t(best)].entry = chosen;
    const TRgb& c = counted[size_t(best)].c;
    table[size_t(chosen)] = TDibColor{c.b, c.g, c.r, 0};
  }
  // Colours left out take the nearest chosen entry by squared distance.
  for (TCount& k : counted) {
    if (k.entry >= 0) continue;
    int best = 0;
    long bestDistance = -1;
    for (int e = 0; e < wanted && e < int(table.size()); ++e) {
      const TDibColor& t = table[size_t(e)];
      const long d = long(k.c.r - t.red) * (k.c.r - t.red) + long(k.c.g - t.green) * (k.c.g - t.green) +
                     long(k.c.b - t.blue) * (k.c.b - t.blue);
      if (bestDistance < 0 || d < bestDistance) {
        bestDistance = d;
        best = e;
      }
    }
    k.entry = best;
  }
  for (int r = 0; r < in.Height(); ++r) {
    const uint8_t* row = in.StoredRow(r);
    uint8_t* o = out.StoredRow(r);
    for (int x = 0; x < in.Width(); ++x) {
      TRgb c = PixelAt(row, x);
      c = TRgb{uint8_t(c.r & mr), uint8_t(c.g & mg), uint8_t(c.b & mb)};
      // The last pass counted every masked colour without overflow, so each lookup finds its
      // entry.
      o[x] = uint8_t(counted[size_t(slots[size_t(slotOf(c))])].entry);
    }
  }
}

// Median cut over cells of 4 bits per channel.
void Quantize(const TDib& in, TDib& out) {
  // Each pixel falls in one of 4096 cells of 4 bits per channel, red highest: (255, 128, 0) is
  // cell 15*256+8*16+0 = 3968.
  std::vector<uint32_t> cellCount(4096, 0);
  auto cellOf = [](TRgb c) { return ((c.r >> 4) << 8) + ((c.g >> 4) << 4) + (c.b >> 4); };
  for (int r = 0; r < in.Height(); ++r) {
    const uint8_t* row = in.StoredRow(r);
    for (int x = 0; x < in.Width(); ++x) ++cellCount[size_t(cellOf(PixelAt(row, x)))];
  }
  auto channel = [](int cell, int ch) { return ch == 0 ? (cell >> 8) & 15 : ch == 1 ? (cell >> 4) & 15 : cell & 15; };
  struct TBox {
    std::vector<int> cells;
    int lower[3] = {0, 0, 0};
    int upper[3] = {255, 255, 255};
    uint64_t pixels = 0;
  };
  std::vector<TBox> boxes(1);
  for (int c = 0; c < 4096; ++c)
    if (cellCount[size_t(c)] > 0) boxes[0].cells.push_back(c);
  boxes[0].pixels = uint64_t(in.Width()) * uint64_t(in.Height());
  while (boxes.size() < 256) {
    // Splits the box with the widest channel bounds among those holding two or more cells, until
    // there are 256 boxes or none can split.
    int bestBox = -1, bestChannel = 0, bestRange = -1;
    for (size_t b = 0; b < boxes.size(); ++b) {
      if (boxes[b].cells.size() <= 1) continue;
      for (int ch = 0; ch < 3; ++ch) {
        const int range = boxes[b].upper[ch] - boxes[b].lower[ch];
        if (range > bestRange) {
          bestRange = range;
          bestBox = int(b);
          bestChannel = ch;
        }
      }
    }
    if (bestBox < 0) break;
    TBox& box = boxes[size_t(bestBox)];
    // stable_sort keeps the previous order among cells with equal values on this channel.
    std::stable_sort(box.cells.begin(), box.cells.end(),
                     [&](int a, int b) { return channel(a, bestChannel) < channel(b, bestChannel); });
    const uint64_t half = box.pixels / 2;
    size_t keep = 0;
    uint64_t sum = 0;
    // The first part takes cells while their pixels stay within half the box's count, and the loop
    // always leaves a cell for the second part.
    while (keep + 1 < box.cells.size() && sum + cellCount[size_t(box.cells[keep])] <= half)
      sum += cellCount[size_t(box.cells[keep++])];
    if (keep == 0) sum = cellCount[size_t(box.cells[keep++])];  // each part keeps at least one cell
    TBox next;
    next.cells.assign(box.cells.begin() + std::ptrdiff_t(keep), box.cells.end());
    box.cells.resize(keep);
    std::copy(std::begin(box.lower), std::end(box.lower), next.lower);
    std::copy(std::begin(box.upper), std::end(box.upper), next.upper);
    // The new bounds come from the boundary cells' values times 16, which narrows later choices of
    // the widest channel.
    next.lower[bestChannel] = 16 * channel(next.cells.front(), bestChannel);
    box.upper[bestChannel] = 16 * channel(box.cells.back(), bestChannel);
    next.pixels = box.pixels - sum;
    box.pixels = sum;
    boxes.push_back(std::move(next));
  }
  auto& table = out.Colors();
  std::fill(table.begin(), table.end(), kBlack);
  std::vector<uint8_t> boxOfCell(4096, 0);
  for (size_t b = 0; b < boxes.size(); ++b) {
    const TBox& box = boxes[b];
    int rgb[3] = {0, 0, 0};
    if (!box.cells.empty()) {
      for (int ch = 0; ch < 3; ++ch) {
        long total = 0;
        for (int c : box.cells) total += channel(c, ch);
        // The colour is the unweighted mean of the cells' 4-bit values, scaled to 0..255: a single
        // cell with value 15 gives 255, and one with 0 gives 15.
        rgb[ch] = int((16 * total + 15) / long(box.cells.size()));
      }
    }
    // Means no higher than 16 on all channels become pure black.
    if (rgb[0] <= 16 && rgb[1] <= 16 && rgb[2] <= 16) rgb[0] = rgb[1] = rgb[2] = 0;
    table[b] = TDibColor{uint8_t(rgb[2]), uint8_t(rgb[1]), uint8_t(rgb[0]), 0};
    for (int c : box.cells) boxOfCell[size_t(c)] = uint8_t(b);
  }
  // Entries past the box count stay black and are not counted as used.
  out.SetColorsUsed(uint32_t(boxes.size()));
  for (int r = 0; r < in.Height(); ++r) {
    const uint8_t* row = in.StoredRow(r);
    uint8_t* o = out.StoredRow(r);
    for (int x = 0; x < in.Width(); ++x) o[x] = boxOfCell[size_t(cellOf(PixelAt(row, x)))];
  }
}

// Index = red level * rStride + green level * gStride + blue level. For 7, 8 and 4 levels, rStride
// is 32, gStride is 4 and 224 entries are used; pixel (200, 100, 30) takes levels 5, 3 and 0,
// giving index 172.
void Truncate(const TDib& in, TDib& out, const TLevelTable& red, const TLevelTable& green, const TLevelTable& blue) {
  const int gStride = blue.count;
  const int rStride = green.count * blue.count;
  const int used = red.count * rStride;
  auto& table = out.Colors();
  std::fill(table.begin(), table.end(), kGrey);
  for (int ri = 0; ri < red.count; ++ri)
    for (int gi = 0; gi < green.count; ++gi)
      for (int bi = 0; bi < blue.count; ++bi)
        table[size_t(ri * rStride + gi * gStride + bi)] =
            TDibColor{blue.levels[size_t(bi)], green.levels[size_t(gi)], red.levels[size_t(ri)], 0};
  out.SetColorsUsed(uint32_t(used));
  for (int r = 0; r < in.Height(); ++r) {
    const uint8_t* row = in.StoredRow(r);
    uint8_t* o = out.StoredRow(r);
    for (int x = 0; x < in.Width(); ++x) {
      const TRgb c = PixelAt(row, x);
      o[x] = uint8_t(red.nearest[c.r] * rStride + green.nearest[c.g] * gStride + blue.nearest[c.b]);
    }
  }
}

// Entries 0 to 63 ramp red, 64 to 127 green and 128 to 191 blue in steps of 4, and the rest are
// black. Each pixel keeps only one channel, chosen by (row + x) % 3, so red 200 at (0, 0) becomes
// index 50.
void Tripel(const TDib& in, TDib& out) {
  auto& table = out.Colors();
  std::fill(table.begin(), table.end(), kBlack);
  for (int i = 0; i < 64; ++i) {
    const uint8_t v = uint8_t(4 * i);
    table[size_t(i)] = TDibColor{0, 0, v, 0};
    table[size_t(64 + i)] = TDibColor{0, v, 0, 0};
    table[size_t(128 + i)] = TDibColor{v, 0, 0, 0};
  }
  for (int r = 0; r < in.Height(); ++r) {
    const uint8_t* row = in.StoredRow(r);
    uint8_t* o = out.StoredRow(r);
    for (int x = 0; x < in.Width(); ++x) {
      const TRgb c = PixelAt(row, x);
      switch ((r + x) % 3) {
        case 0: o[x] = uint8_t(c.r >> 2); break;
        case 1: o[x] = uint8_t(64 + (c.g >> 2)); break;
        default: o[x] = uint8_t(128 + (c.b >> 2)); break;
      }
    }
  }
}

void Gray(const TDib& in, TDib& out) {
  auto& table = out.Colors();
  for (int i = 0; i < 256; ++i) table[size_t(i)] = TDibColor{uint8_t(i), uint8_t(i), uint8_t(i), 0};
  for (int r = 0; r < in.Height(); ++r) {
    const uint8_t* row = in.StoredRow(r);
    uint8_t* o = out.StoredRow(r);
    for (int x = 0; x < in.Width(); ++x) {
      const TRgb c = PixelAt(row, x);
      // The weights 77, 150 and 29 sum to 256, so white maps to 255 and the shift cannot exceed
      // it.
      o[x] = uint8_t((c.r * 77 + c.g * 150 + c.b * 29) >> 8);
    }
  }
}

}  // namespace

// Each table is built on first call and shared afterwards.
const TLevelTable& Levels4() {
  static const TLevelTable t = MakeLevels({0, 85, 170, 255});
  return t;
}
const TLevelTable& Levels6() {
  static const TLevelTable t = MakeLevels({0, 51, 102, 153, 204, 255});
  return t;
}
const TLevelTable& Levels7() {
  static const TLevelTable t = MakeLevels({0, 43, 85, 128, 170, 213, 255});
  return t;
}
const TLevelTable& Levels8() {
  static const TLevelTable t = MakeLevels({0, 36, 73, 109, 146, 182, 219, 255});
  return t;
}

TDib ReduceTo8Bit(const TDib& rgb, TMappingMethod method, int wanted) {
  // Only 24-bit input is handled; other depths raise ENotImplemented.
  if (rgb.BitCount() != 24) throw forms::ENotImplemented("Not implemented");
  TDib out(rgb.Width(), rgb.Height(), 8);
  switch (method) {
    // wanted is clamped to 1..256 and used by the histogram alone; the other methods fix their own
    // colour count.
    case mmHistogram: Histogram(rgb, out, std::clamp(wanted, 1, 256)); break;
    case mmQuantize: Quantize(rgb, out); break;
    case mmTrunc784: Truncate(rgb, out, Levels7(), Levels8(), Levels4()); break;
    case mmTrunc666: Truncate(rgb, out, Levels6(), Levels6(), Levels6()); break;
    case mmTripel: Tripel(rgb, out); break;
    case mmGrayscale: Gray(rgb, out); break;
  }
  return out;
}

}  // namespace controls

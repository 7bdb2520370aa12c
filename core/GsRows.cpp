#include "core/GsRows.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace {

// A code's unary part stops at this many ones: the value follows in kRawBits bits. The residuals of 16-bit
// levels (a change less the change below) stay within 18 bits.
constexpr int kEscape = 20;
constexpr int kRawBits = 18;
constexpr int kWidthBits = 4;  // a Rice width of 0..15
constexpr int kMaxWidth = (1 << kWidthBits) - 1;

uint32_t Zigzag(int32_t v) { return (static_cast<uint32_t>(v) << 1) ^ static_cast<uint32_t>(v >> 31); }
int32_t Unzigzag(uint32_t u) { return static_cast<int32_t>(u >> 1) ^ -static_cast<int32_t>(u & 1); }

// The Rice width for values of this sum and count: one below the bit width of their mean, which codes
// analysed levels within a fraction of a percent of the best width.
int RiceWidth(uint64_t sum, size_t count) {
  const int width = static_cast<int>(std::bit_width(sum / count)) - 1;
  return std::clamp(width, 0, kMaxWidth);
}

// The most bytes a block's codes take: every code an escape.
constexpr size_t kMostBlockBytes =
    (16 + kWidthBits + (kBands - 1) * (kEscape + kRawBits) + kBands * kWidthBits +
     (TGsRows::kBlockRows - 1) * kBands * (kEscape + kRawBits) + 7) / 8;

// Bits in order from each byte's lowest.
class TBitWriter {
public:
  void Put(uint32_t value, int bits) {  // bits <= 32
    pending_ |= static_cast<uint64_t>(value) << filled_;
    filled_ += bits;
    if (filled_ >= 32) {
      const uint32_t word = static_cast<uint32_t>(pending_);
      std::memcpy(bytes_.data() + size_, &word, 4);
      size_ += 4;
      pending_ >>= 32;
      filled_ -= 32;
    }
  }
  void PutRice(uint32_t u, int width) {
    const uint32_t q = u >> width;
    if (q < kEscape) {
      // q ones, a zero, the low bits.
      const uint64_t code = ((uint64_t{1} << q) - 1) | (static_cast<uint64_t>(u & ((1u << width) - 1)) << (q + 1));
      const int bits = static_cast<int>(q) + 1 + width;
      if (bits <= 32) {
        Put(static_cast<uint32_t>(code), bits);
      } else {
        Put(static_cast<uint32_t>(code), 16);
        Put(static_cast<uint32_t>(code >> 16), bits - 16);
      }
    } else {
      Put((1u << kEscape) - 1, kEscape);
      Put(u, kRawBits);
    }
  }
  std::vector<uint8_t> Finish() {
    for (; filled_ > 0; filled_ -= 8, pending_ >>= 8) bytes_[size_++] = static_cast<uint8_t>(pending_);
    return std::vector<uint8_t>(bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(size_));
  }

private:
  std::array<uint8_t, kMostBlockBytes> bytes_;
  size_t size_ = 0;
  uint64_t pending_ = 0;
  int filled_ = 0;
};

class TBitReader {
public:
  explicit TBitReader(const std::vector<uint8_t>& bytes) : at_(bytes.data()), end_(bytes.data() + bytes.size()) {}
  uint32_t Get(int bits) {  // bits <= 32
    Refill();
    const uint32_t value = static_cast<uint32_t>(held_ & ((uint64_t{1} << bits) - 1));
    held_ >>= bits;
    count_ -= bits;
    return value;
  }
  // A code takes at most kEscape + kRawBits bits (38), well within one refill.
  uint32_t GetRice(int width) {
    Refill();
    const int q = std::countr_one(held_);
    if (q >= kEscape) {
      const uint32_t value = static_cast<uint32_t>(held_ >> kEscape) & ((1u << kRawBits) - 1);
      held_ >>= kEscape + kRawBits;
      count_ -= kEscape + kRawBits;
      return value;
    }
    held_ >>= q + 1;
    const uint32_t low = static_cast<uint32_t>(held_) & ((1u << width) - 1);
    held_ >>= width;
    count_ -= q + 1 + width;
    return (static_cast<uint32_t>(q) << width) | low;
  }

private:
  // At least 57 bits held (zeros past the end).
  void Refill() {
    if (count_ > 56) return;
    if (end_ - at_ >= 8) {
      uint64_t word;
      std::memcpy(&word, at_, 8);
      static_assert(std::endian::native == std::endian::little);
      held_ |= word << count_;
      at_ += (63 - count_) >> 3;
      count_ |= 56;
      return;
    }
    for (; count_ <= 56; count_ += 8)
      if (at_ < end_) held_ |= static_cast<uint64_t>(*at_++) << count_;
  }

  const uint8_t* at_;
  const uint8_t* end_;
  uint64_t held_ = 0;
  int count_ = 0;
};

// A block's rows as codes; nothing for rows that are all empty.
std::vector<uint8_t> Encode(const hguess* rows, size_t count) {
  const bool empty = std::all_of(rows, rows + count, [](const hguess& row) {
    return std::all_of(std::begin(row.level), std::end(row.level), [](int16_t v) { return v == kEmptyLevel; });
  });
  if (empty) return {};
  TBitWriter out;
  // The first row: its first level, then the steps from band to band.
  const int16_t* first = rows[0].level;
  uint32_t steps[kBands - 1];
  uint64_t stepSum = 0;
  for (int b = 1; b < kBands; ++b) stepSum += steps[b - 1] = Zigzag(first[b] - first[b - 1]);
  const int stepWidth = RiceWidth(stepSum, kBands - 1);
  out.Put(static_cast<uint16_t>(first[0]), 16);
  out.Put(static_cast<uint32_t>(stepWidth), kWidthBits);
  for (uint32_t u : steps) out.PutRice(u, stepWidth);
  if (count == 1) return out.Finish();
  // Each later row: per band its change less the change of the band below, a width per band.
  uint32_t residuals[TGsRows::kBlockRows - 1][kBands];
  uint64_t sums[kBands] = {};
  for (size_t r = 1; r < count; ++r) {
    int32_t below = 0;
    for (int b = 0; b < kBands; ++b) {
      const int32_t change = rows[r].level[b] - rows[r - 1].level[b];
      sums[b] += residuals[r - 1][b] = Zigzag(change - below);
      below = change;
    }
  }
  int widths[kBands];
  for (int b = 0; b < kBands; ++b) {
    widths[b] = RiceWidth(sums[b], count - 1);
    out.Put(static_cast<uint32_t>(widths[b]), kWidthBits);
  }
  for (size_t r = 1; r < count; ++r)
    for (int b = 0; b < kBands; ++b) out.PutRice(residuals[r - 1][b], widths[b]);
  return out.Finish();
}

}  // namespace

void hguess::Reset() { std::fill(std::begin(level), std::end(level), kEmptyLevel); }

size_t TGsRows::RowsIn(size_t block) const {
  return std::min<size_t>(kBlockRows, size_ - block * kBlockRows);
}

void TGsRows::Resize(size_t count) {
  size_ = count;
  std::vector<std::vector<uint8_t>>((count + kBlockRows - 1) / kBlockRows).swap(blocks_);
  open_ = SIZE_MAX;
  openRows_.clear();
}

void TGsRows::Close() {
  if (open_ == SIZE_MAX) return;
  blocks_[open_] = Encode(openRows_.data(), openRows_.size());
  open_ = SIZE_MAX;
  openRows_.clear();
}

hguess& TGsRows::Edit(size_t row) {
  const size_t block = row / kBlockRows;
  if (block != open_) {
    Close();
    openRows_.resize(RowsIn(block));
    Decode(block, openRows_.size(), openRows_.data());
    blocks_[block].clear();
    blocks_[block].shrink_to_fit();
    open_ = block;
  }
  return openRows_[row % kBlockRows];
}

hguess TGsRows::operator[](size_t row) const {
  const size_t block = row / kBlockRows, at = row % kBlockRows;
  if (block == open_) return openRows_[at];
  std::array<hguess, kBlockRows> rows;
  Decode(block, at + 1, rows.data());
  return rows[at];
}

void TGsRows::Decode(size_t block, size_t count, hguess* rows) const {
  const std::vector<uint8_t>& bytes = blocks_[block];
  if (bytes.empty()) {
    for (size_t r = 0; r < count; ++r) rows[r].Reset();
    return;
  }
  TBitReader in(bytes);
  int16_t* first = rows[0].level;
  first[0] = static_cast<int16_t>(in.Get(16));
  const int stepWidth = static_cast<int>(in.Get(kWidthBits));
  for (int b = 1; b < kBands; ++b) first[b] = static_cast<int16_t>(first[b - 1] + Unzigzag(in.GetRice(stepWidth)));
  if (count == 1) return;
  int widths[kBands];
  for (int& width : widths) width = static_cast<int>(in.Get(kWidthBits));
  for (size_t r = 1; r < count; ++r) {
    const int16_t* before = rows[r - 1].level;
    int16_t* level = rows[r].level;
    int32_t below = 0;
    for (int b = 0; b < kBands; ++b) {
      below += Unzigzag(in.GetRice(widths[b]));
      level[b] = static_cast<int16_t>(before[b] + below);
    }
  }
}

size_t TGsRows::HeldBytes() const {
  size_t bytes = blocks_.capacity() * sizeof(blocks_[0]) + openRows_.capacity() * sizeof(hguess);
  for (const std::vector<uint8_t>& block : blocks_) bytes += block.capacity();
  return bytes;
}

const hguess& TGsRows::TReader::Row(size_t row) {
  const size_t block = row / kBlockRows;
  if (block != block_) {
    if (block == rows_->open_)
      std::copy(rows_->openRows_.begin(), rows_->openRows_.end(), decoded_.begin());
    else
      rows_->Decode(block, rows_->RowsIn(block), decoded_.data());
    block_ = block;
  }
  return decoded_[row % kBlockRows];
}

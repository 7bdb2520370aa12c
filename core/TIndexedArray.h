// TIndexedArray<T>: pointers kept sorted and free of duplicates. It owns the array, not the objects. The
// order is T::Compare (a total order: 0 only for the same object), which orders by T::SortTime first: an
// element of an earlier sort time orders before one of a later time.
//
// The pointers lie in blocks of at most kBlockMax, in order, and a Fenwick tree over the blocks' sizes turns
// an index into a block and back in O(log blocks). An insert or a removal anywhere shifts only the rest of
// one block and updates O(log blocks) counts: a note put into the middle of a long document costs what one
// at its end costs, where one flat array moved its whole tail. A full block hands its last element to the
// next block when that has room, and splits otherwise; a block that empties goes, and a small one joins its
// neighbour when both fit in one.
//
// Each pointer is stored with its element's sort time, and each block's last time is kept beside the tree:
// a search reads times in memory that lies together and looks at the objects only among equal times, so a
// search at a random place costs a few cache misses, not one per step. An element whose time changes in
// place keeps its stored time until Resort, which every change of a time is followed by.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <stdexcept>
#include <utility>
#include <vector>

// BlockMax: the most pointers one block holds (1.5 KB by default: a shift within a block stays well under a
// microsecond). Tests use small blocks to reach many of them with few elements.
template <class T, size_t BlockMax = 128>
class TIndexedArray {
public:
  static constexpr size_t kBlockMax = BlockMax;
  static_assert(kBlockMax >= 4, "a block splits");

  class const_iterator;

  TIndexedArray() = default;
  // An array of pointers already in order and without duplicates.
  explicit TIndexedArray(const std::vector<T*>& sorted) { Assign(sorted.begin(), sorted.end()); }

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

  // Range-checked element access; only a broken invariant reaches the error.
  T* operator[](size_t index) const {
    if (index >= size_) throw std::out_of_range("vector");
    size_t offset = index;
    const size_t b = Locate(offset);
    return blocks_[b][offset].p;
  }
  T* front() const { return (*this)[0]; }
  T* back() const { return (*this)[size_ - 1]; }

  const_iterator begin() const { return const_iterator(this, 0, 0, 0); }
  const_iterator end() const { return const_iterator(this, blocks_.size(), 0, size_); }

  void clear() {
    std::vector<Block>().swap(blocks_);
    std::vector<size_t>().swap(tree_);
    std::vector<int32_t>().swap(lastTimes_);
    size_ = 0;
  }
  void swap(TIndexedArray& other) noexcept {
    blocks_.swap(other.blocks_);
    tree_.swap(other.tree_);
    lastTimes_.swap(other.lastTimes_);
    std::swap(size_, other.size_);
  }

  // Replaces the contents with pointers already in order and without duplicates, in full blocks.
  template <class It>
  void Assign(It first, It last) {
    const size_t count = static_cast<size_t>(std::distance(first, last));
    const size_t blockCount = (count + kBlockMax - 1) / kBlockMax;
    std::vector<Block> blocks(blockCount);
    for (size_t b = 0; b < blockCount; ++b) {
      blocks[b].reserve(std::min(kBlockMax, count - b * kBlockMax));
      for (size_t i = 0; i < kBlockMax && first != last; ++i, ++first) blocks[b].push_back(MakeEntry(*first));
    }
    std::vector<size_t> tree(blockCount);
    std::vector<int32_t> lastTimes(blockCount);
    blocks_.swap(blocks);
    tree_.swap(tree);
    lastTimes_.swap(lastTimes);
    size_ = count;
    Rebuild();
  }

  // Puts p at its place in the order unless it is there already; returns its index.
  int Insert(T* p);
  // The index of p, or -1.
  int Find(const T* p) const {
    if (size_ == 0) return -1;
    const size_t b = BlockOf(p);
    const Block& block = blocks_[b];
    const auto it = std::lower_bound(block.begin(), block.end(), p, EntryBefore);
    return it != block.end() && it->p == p ? static_cast<int>(Before(b) + static_cast<size_t>(it - block.begin())) : -1;
  }
  // After the sort key of the element at index k changed, moves it to the one place where the order holds
  // again; returns its new index.
  int Resort(int k);
  // Removes the element at the index; the rest shift down by one.
  void RemoveAt(int index);
  // Removes every element for which `remove` holds, in one pass; allocates nothing. Returns the index the
  // first removed element had (size() when none was removed).
  template <class Pred>
  size_t RemoveIf(Pred remove) noexcept;

  // The number of leading elements for which `pred` holds; `pred` must hold for a prefix of the array.
  template <class Pred>
  size_t PartitionPoint(Pred pred) const;
  // The index of the first element not ordered before p (size() when none).
  size_t LowerBound(const T* p) const {
    if (size_ == 0) return 0;
    const size_t b = BlockOf(p);
    const Block& block = blocks_[b];
    const auto it = std::lower_bound(block.begin(), block.end(), p, EntryBefore);
    return Before(b) + static_cast<size_t>(it - block.begin());
  }
  // The index of the last element whose time is at or before t, or -1 (arrays of events).
  int FindLastAtOrBefore(int32_t t) const {
    return static_cast<int>(PartitionPoint([t](const T* e) { return e->time <= t; })) - 1;
  }

private:
  // A pointer and the sort time of its element, 12 bytes.
  struct __attribute__((packed, aligned(4))) Entry {
    int32_t time;
    T* p;
  };
  using Block = std::vector<Entry>;
  static Entry MakeEntry(T* p) { return Entry{T::SortTime(*p), p}; }
  // Entry order against an element: by the stored time, the objects only when the times are equal.
  static bool EntryBefore(const Entry& e, const T* p) {
    const int32_t t = T::SortTime(*p);
    return e.time < t || (e.time == t && T::Compare(*e.p, *p) < 0);
  }

public:
  // A random-access iterator over the pointers (read only: the order is the array's own).
  class const_iterator {
  public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = T*;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = T*;

    const_iterator() = default;
    reference operator*() const { return array_->blocks_[block_][offset_].p; }
    reference operator[](difference_type n) const { return *(*this + n); }

    const_iterator& operator++() {
      ++index_;
      if (++offset_ == array_->blocks_[block_].size()) {
        ++block_;
        offset_ = 0;
      }
      return *this;
    }
    const_iterator operator++(int) {
      const_iterator old = *this;
      ++*this;
      return old;
    }
    const_iterator& operator--() {
      --index_;
      if (offset_ == 0) {
        --block_;
        offset_ = array_->blocks_[block_].size();
      }
      --offset_;
      return *this;
    }
    const_iterator operator--(int) {
      const_iterator old = *this;
      --*this;
      return old;
    }
    const_iterator& operator+=(difference_type n) {
      const size_t index = index_ + static_cast<size_t>(n);
      // Within the same block: no search.
      const bool here = n >= 0 ? block_ < array_->blocks_.size() &&
                                     offset_ + static_cast<size_t>(n) < array_->blocks_[block_].size()
                               : static_cast<size_t>(-n) <= offset_;
      if (here) {
        offset_ += static_cast<size_t>(n);
        index_ = index;
      } else {
        *this = array_->IteratorAt(index);
      }
      return *this;
    }
    const_iterator& operator-=(difference_type n) { return *this += -n; }
    friend const_iterator operator+(const_iterator it, difference_type n) { return it += n; }
    friend const_iterator operator+(difference_type n, const_iterator it) { return it += n; }
    friend const_iterator operator-(const_iterator it, difference_type n) { return it -= n; }
    friend difference_type operator-(const const_iterator& a, const const_iterator& b) {
      return static_cast<difference_type>(a.index_) - static_cast<difference_type>(b.index_);
    }
    friend bool operator==(const const_iterator& a, const const_iterator& b) { return a.index_ == b.index_; }
    friend bool operator!=(const const_iterator& a, const const_iterator& b) { return a.index_ != b.index_; }
    friend bool operator<(const const_iterator& a, const const_iterator& b) { return a.index_ < b.index_; }
    friend bool operator>(const const_iterator& a, const const_iterator& b) { return a.index_ > b.index_; }
    friend bool operator<=(const const_iterator& a, const const_iterator& b) { return a.index_ <= b.index_; }
    friend bool operator>=(const const_iterator& a, const const_iterator& b) { return a.index_ >= b.index_; }

  private:
    friend class TIndexedArray;
    const_iterator(const TIndexedArray* array, size_t block, size_t offset, size_t index)
        : array_(array), block_(block), offset_(offset), index_(index) {}
    const TIndexedArray* array_ = nullptr;
    size_t block_ = 0, offset_ = 0, index_ = 0;
  };

private:
  // The block that holds the element at `offset` (an index below size()); `offset` becomes its place there.
  size_t Locate(size_t& offset) const {
    size_t b = 0;
    size_t step = 1;
    while (step * 2 <= tree_.size()) step *= 2;
    for (; step > 0; step /= 2) {
      if (b + step <= tree_.size() && tree_[b + step - 1] <= offset) {
        b += step;
        offset -= tree_[b - 1];
      }
    }
    return b;
  }
  // The number of elements in the blocks before block b.
  size_t Before(size_t b) const {
    size_t sum = 0;
    for (; b > 0; b &= b - 1) sum += tree_[b - 1];
    return sum;
  }
  void Add(size_t b) {
    for (size_t i = b + 1; i <= tree_.size(); i += i & (~i + 1)) ++tree_[i - 1];
  }
  void Subtract(size_t b) {
    for (size_t i = b + 1; i <= tree_.size(); i += i & (~i + 1)) --tree_[i - 1];
  }
  // The tree and the last times from the blocks, in O(blocks); both lists have one entry per block.
  void Rebuild() noexcept {
    for (size_t i = 0; i < blocks_.size(); ++i) lastTimes_[i] = blocks_[i].back().time;
    RebuildTree();
  }
  // The tree alone, from the blocks' sizes (which lie together: no block's contents are read).
  void RebuildTree() noexcept {
    for (size_t i = 0; i < blocks_.size(); ++i) tree_[i] = blocks_[i].size();
    for (size_t i = 1; i <= tree_.size(); ++i) {
      const size_t parent = i + (i & (~i + 1));
      if (parent <= tree_.size()) tree_[parent - 1] += tree_[i - 1];
    }
  }
  const_iterator IteratorAt(size_t index) const {
    if (index >= size_) return end();
    size_t offset = index;
    const size_t b = Locate(offset);
    return const_iterator(this, b, offset, index);
  }
  // Capacity for one more block in every list (growing geometrically), so that adding it cannot fail.
  void RoomForABlock() {
    if (blocks_.size() == blocks_.capacity()) blocks_.reserve(2 * blocks_.size() + 1);
    if (tree_.size() == tree_.capacity()) tree_.reserve(2 * tree_.size() + 1);
    if (lastTimes_.size() == lastTimes_.capacity()) lastTimes_.reserve(2 * lastTimes_.size() + 1);
  }
  // Both lists of block entries take the number of blocks (cannot fail after RoomForABlock).
  void ResizeLists() noexcept {
    tree_.resize(blocks_.size());
    lastTimes_.resize(blocks_.size());
  }
  // The block where the order puts p: the first whose last element does not order before p (the last
  // block when every one does).
  size_t BlockOf(const T* p) const {
    const int32_t t = T::SortTime(*p);
    size_t b = static_cast<size_t>(std::lower_bound(lastTimes_.begin(), lastTimes_.end(), t) - lastTimes_.begin());
    // Blocks that end at the same time may still end before p.
    while (b < blocks_.size() && lastTimes_[b] == t && EntryBefore(blocks_[b].back(), p)) ++b;
    return std::min(b, blocks_.size() - 1);
  }
  // Block b lost elements: it goes when empty, or joins a neighbour when the two fit in one block that
  // already has room. Allocates nothing.
  void Tidy(size_t b) noexcept;

  std::vector<Block> blocks_;
  std::vector<size_t> tree_;        // Fenwick tree of the blocks' sizes
  std::vector<int32_t> lastTimes_;  // the sort time of each block's last element
  size_t size_ = 0;
};

template <class T, size_t B>
template <class Pred>
size_t TIndexedArray<T, B>::PartitionPoint(Pred pred) const {
  // The first block whose last element fails, then the place within it.
  size_t lo = 0, hi = blocks_.size();
  while (lo < hi) {
    const size_t mid = lo + (hi - lo) / 2;
    if (pred(blocks_[mid].back().p))
      lo = mid + 1;
    else
      hi = mid;
  }
  if (lo == blocks_.size()) return size_;
  const Block& block = blocks_[lo];
  const auto it = std::partition_point(block.begin(), block.end(), [&pred](const Entry& e) { return pred(e.p); });
  return Before(lo) + static_cast<size_t>(it - block.begin());
}

template <class T, size_t B>
int TIndexedArray<T, B>::Insert(T* p) {
  const Entry entry = MakeEntry(p);
  // Appending is the common case (notes made in time order): check the end first. A full last block is
  // followed by a new one rather than split, so that notes made in order fill their blocks.
  if (size_ == 0 || EntryBefore(blocks_.back().back(), p)) {
    if (blocks_.empty() || blocks_.back().size() >= kBlockMax) {
      Block fresh;
      if (!blocks_.empty()) fresh.reserve(kBlockMax);
      fresh.push_back(entry);
      RoomForABlock();
      blocks_.push_back(std::move(fresh));
      ResizeLists();
      lastTimes_.back() = entry.time;
      ++size_;
      RebuildTree();
      return static_cast<int>(size_ - 1);
    }
    const size_t b = blocks_.size() - 1;
    blocks_[b].push_back(entry);
    lastTimes_[b] = entry.time;
    Add(b);
    return static_cast<int>(size_++);
  }
  // p orders before the last element: its block holds an element after it, so its offset is below the
  // block's size.
  size_t b = BlockOf(p);
  size_t offset;
  {
    Block& block = blocks_[b];
    // The block is read by the search and shifted after it: fetch it whole at once rather than a cache
    // line per step of the search.
    const char* bytes = reinterpret_cast<const char*>(block.data());
    for (size_t at = 0; at < block.size() * sizeof(Entry); at += 64) __builtin_prefetch(bytes + at);
    offset = static_cast<size_t>(std::lower_bound(block.begin(), block.end(), p, EntryBefore) - block.begin());
    if (block[offset].p == p) return static_cast<int>(Before(b) + offset);
    if (block.size() >= kBlockMax) {
      // Everything that can fail comes first, so that a failure leaves the array as it was.
      if (b + 1 < blocks_.size() && blocks_[b + 1].size() < kBlockMax) {
        // The next block takes this one's last element.
        Block& next = blocks_[b + 1];
        if (next.size() == next.capacity()) next.reserve(std::min(2 * next.size(), kBlockMax));
        next.insert(next.begin(), block.back());
        block.pop_back();
        lastTimes_[b] = block.back().time;
        Subtract(b);
        Add(b + 1);
        // p orders before the element handed on: at the end of the block it becomes the new last.
      } else {
        // Split. The last block gives up only what follows the new element when that lies in its upper
        // half (notes made nearly in order insert just before the end); any other splits in halves.
        const size_t at = b + 1 == blocks_.size() && offset >= block.size() / 2 ? offset : block.size() / 2;
        Block upper;
        upper.reserve(kBlockMax);
        upper.assign(block.begin() + static_cast<std::ptrdiff_t>(at), block.end());
        RoomForABlock();
        blocks_.insert(blocks_.begin() + static_cast<std::ptrdiff_t>(b) + 1, std::move(upper));
        lastTimes_.insert(lastTimes_.begin() + static_cast<std::ptrdiff_t>(b) + 1, lastTimes_[b]);
        tree_.push_back(0);
        blocks_[b].resize(at);
        lastTimes_[b] = blocks_[b].back().time;
        // The element goes before the upper part's first, or at the end of the lower part.
        if (offset > at) {
          ++b;
          offset -= at;
        }
        RebuildTree();
      }
    }
  }
  Block& block = blocks_[b];
  block.insert(block.begin() + static_cast<std::ptrdiff_t>(offset), entry);
  if (offset + 1 == block.size()) lastTimes_[b] = entry.time;
  Add(b);
  ++size_;
  return static_cast<int>(Before(b) + offset);
}

template <class T, size_t B>
void TIndexedArray<T, B>::RemoveAt(int index) {
  if (index < 0 || static_cast<size_t>(index) >= size_) throw std::out_of_range("vector");
  size_t offset = static_cast<size_t>(index);
  const size_t b = Locate(offset);
  Block& block = blocks_[b];
  block.erase(block.begin() + static_cast<std::ptrdiff_t>(offset));
  Subtract(b);
  --size_;
  if (!block.empty() && offset == block.size()) lastTimes_[b] = block.back().time;
  Tidy(b);
}

template <class T, size_t B>
void TIndexedArray<T, B>::Tidy(size_t b) noexcept {
  Block& block = blocks_[b];
  const auto fits = [](const Block& into, size_t more) {
    return into.size() + more <= std::min(into.capacity(), kBlockMax);
  };
  if (block.empty()) {
    blocks_.erase(blocks_.begin() + static_cast<std::ptrdiff_t>(b));
  } else if (block.size() < kBlockMax / 4 && b + 1 < blocks_.size() && fits(block, blocks_[b + 1].size())) {
    // The next block joins this one, or this one the one before, when it fits without a new allocation.
    block.insert(block.end(), blocks_[b + 1].begin(), blocks_[b + 1].end());
    blocks_.erase(blocks_.begin() + static_cast<std::ptrdiff_t>(b) + 1);
  } else if (block.size() < kBlockMax / 4 && b > 0 && fits(blocks_[b - 1], block.size())) {
    blocks_[b - 1].insert(blocks_[b - 1].end(), block.begin(), block.end());
    blocks_.erase(blocks_.begin() + static_cast<std::ptrdiff_t>(b));
  } else {
    return;
  }
  ResizeLists();
  Rebuild();
}

template <class T, size_t B>
template <class Pred>
size_t TIndexedArray<T, B>::RemoveIf(Pred remove) noexcept {
  const auto removed = [&remove](const Entry& e) { return remove(e.p); };
  size_t first = size_, seen = 0;
  for (Block& block : blocks_) {
    const auto from = std::find_if(block.begin(), block.end(), removed);
    if (from != block.end() && first == size_) first = seen + static_cast<size_t>(from - block.begin());
    seen += block.size();
    block.erase(std::remove_if(from, block.end(), removed), block.end());
  }
  if (first == size_) return first;
  // Drop the emptied blocks and join neighbours that fit in one without allocating.
  size_t kept = 0;
  for (size_t i = 0; i < blocks_.size(); ++i) {
    Block& block = blocks_[i];
    if (block.empty()) continue;
    if (kept > 0) {
      Block& last = blocks_[kept - 1];
      if (last.size() + block.size() <= std::min(last.capacity(), kBlockMax)) {
        last.insert(last.end(), block.begin(), block.end());
        continue;
      }
    }
    if (kept != i) blocks_[kept].swap(block);
    ++kept;
  }
  blocks_.resize(kept);
  ResizeLists();
  size_ = 0;
  for (const Block& block : blocks_) size_ += block.size();
  Rebuild();
  return first;
}

template <class T, size_t B>
int TIndexedArray<T, B>::Resort(int k) {
  const auto less = [](const T* a, const T* c) { return T::Compare(*a, *c) < 0; };
  const size_t i = static_cast<size_t>(k);
  T* x = (*this)[i];
  if ((i == 0 || less((*this)[i - 1], x)) && (i + 1 == size_ || less(x, (*this)[i + 1]))) {
    // In place: the stored time (and its block's last time) take the new one.
    size_t offset = i;
    const size_t b = Locate(offset);
    blocks_[b][offset].time = T::SortTime(*x);
    if (offset + 1 == blocks_[b].size()) lastTimes_[b] = blocks_[b][offset].time;
    return k;
  }
  // The order is total: its one place is where an insert puts it.
  RemoveAt(k);
  return Insert(x);
}

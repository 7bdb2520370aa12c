// TIndexedArray<T>: an array of pointers kept sorted and free of duplicates. It owns the array, not the
// objects. The order is T::Compare (a total order: 0 only for the same object); the pointer-order
// operations sort by address alone, for the lists of sounding notes.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <vector>

template <class T>
class TIndexedArray : public std::vector<T*> {
  using Base = std::vector<T*>;

public:
  using Base::Base;

  // Range-checked element access; only a broken invariant reaches the error.
  T* const& operator[](size_t index) const {
    if (index >= this->size()) throw std::out_of_range("vector");
    return Base::operator[](index);
  }
  T*& operator[](size_t index) {
    if (index >= this->size()) throw std::out_of_range("vector");
    return Base::operator[](index);
  }

  // Puts p at its place in the order unless it is there already; returns its index.
  int Insert(T* p) { return InsertBy(p, ByOrder{}); }
  // The index of p, or -1.
  int Find(const T* p) const { return FindBy(p, ByOrder{}); }
  // After the sort key of the element at index k changed, moves it to the one place where the order holds
  // again; returns its new index.
  int Resort(int k);

  int InsertPointer(T* p) { return InsertBy(p, ByAddress{}); }
  int FindPointer(const T* p) const { return FindBy(p, ByAddress{}); }

  // The index of the last element whose time is at or before t, or -1 (arrays of events).
  int FindLastAtOrBefore(int32_t t) const {
    const auto it = std::upper_bound(this->begin(), this->end(), t,
                                     [](int32_t time, const T* e) { return time < e->time; });
    return static_cast<int>(it - this->begin()) - 1;
  }

  // Removes the element at the index; the rest shift down by one.
  void RemoveAt(int index) {
    if (index < 0 || static_cast<size_t>(index) >= this->size()) throw std::out_of_range("vector");
    this->erase(this->begin() + index);
  }

private:
  struct ByOrder {
    bool operator()(const T* a, const T* b) const { return T::Compare(*a, *b) < 0; }
  };
  struct ByAddress {
    bool operator()(const T* a, const T* b) const { return std::less<const T*>()(a, b); }
  };

  template <class Less>
  int InsertBy(T* p, Less less) {
    // Appending is the common case (notes made in time order): check the end first.
    if (this->empty() || less(this->back(), p)) {
      this->push_back(p);
      return static_cast<int>(this->size()) - 1;
    }
    const auto it = std::lower_bound(this->begin(), this->end(), p, less);
    const int index = static_cast<int>(it - this->begin());
    if (*it != p) this->insert(it, p);
    return index;
  }

  template <class Less>
  int FindBy(const T* p, Less less) const {
    const auto it = std::lower_bound(this->begin(), this->end(), p, less);
    return it != this->end() && *it == p ? static_cast<int>(it - this->begin()) : -1;
  }
};

template <class T>
int TIndexedArray<T>::Resort(int k) {
  ByOrder less;
  const auto first = this->begin();
  const auto at = first + k;
  T* x = *at;
  if (k > 0 && less(x, *(at - 1))) {
    // Moved toward the front: its place is before the first element that orders after it.
    const auto to = std::upper_bound(first, at, x, less);
    std::rotate(to, at, at + 1);
    return static_cast<int>(to - first);
  }
  if (at + 1 == this->end() || !less(*(at + 1), x)) return k;
  // Moved toward the back: its place is after the last element that orders before it.
  const auto to = std::lower_bound(at + 1, this->end(), x, less);
  std::rotate(at, at + 1, to);
  return static_cast<int>(to - first) - 1;
}

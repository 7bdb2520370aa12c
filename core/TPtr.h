// TPtr<T>: the counted owning pointer through which documents share their data.
//
// All TPtr that hold one object share one separately allocated count cell; the last release deletes the
// object through its virtual destructor. The count carries no lock: the copies of one pointer are made,
// assigned and released by one thread at a time.
#pragma once

#include <cstddef>
#include <utility>

template <class T>
class TPtr {
public:
  TPtr() noexcept = default;
  TPtr(std::nullptr_t) noexcept {}

  TPtr(const TPtr& other) noexcept : object_(other.object_), count_(other.count_) { Acquire(); }
  template <class U>
  TPtr(const TPtr<U>& other) noexcept : object_(other.object_), count_(other.count_) { Acquire(); }

  TPtr(TPtr&& other) noexcept
      : object_(std::exchange(other.object_, nullptr)), count_(std::exchange(other.count_, nullptr)) {}
  template <class U>
  TPtr(TPtr<U>&& other) noexcept
      : object_(std::exchange(other.object_, nullptr)), count_(std::exchange(other.count_, nullptr)) {}

  ~TPtr() { Release(); }

  // The other's count is raised before the held object is released, so that assigning a pointer to
  // itself, or to one sharing its object, keeps the object alive.
  TPtr& operator=(const TPtr& other) noexcept {
    TPtr keep(other);
    Swap(keep);
    return *this;
  }
  template <class U>
  TPtr& operator=(const TPtr<U>& other) noexcept {
    TPtr keep(other);
    Swap(keep);
    return *this;
  }
  TPtr& operator=(TPtr&& other) noexcept {
    TPtr keep(std::move(other));
    Swap(keep);
    return *this;
  }
  TPtr& operator=(std::nullptr_t) noexcept {
    Reset();
    return *this;
  }

  // Releases the object; the pointer is empty afterwards.
  void Reset() noexcept {
    Release();
    object_ = nullptr;
    count_ = nullptr;
  }

  // A pointer holding a new default-constructed T with a count of 1.
  static TPtr New() { return Adopt(new T()); }
  // A pointer holding a new copy of the given object with a count of 1.
  static TPtr NewCopy(const T& from) { return Adopt(new T(from)); }
  // Takes ownership of a freshly made object (count 1). On allocation failure the object is deleted.
  static TPtr Adopt(T* object) {
    TPtr p;
    if (object) {
      try {
        p.count_ = new int(1);
      } catch (...) {
        delete object;
        throw;
      }
      p.object_ = object;
    }
    return p;
  }

  // The same object seen as another type; empty when the object is not a U.
  template <class U>
  TPtr<U> DynamicCast() const noexcept {
    TPtr<U> p;
    if (U* u = dynamic_cast<U*>(object_)) {
      p.object_ = u;
      p.count_ = count_;
      ++*count_;
    }
    return p;
  }

  T* Get() const noexcept { return object_; }
  T* operator->() const noexcept { return object_; }
  T& operator*() const noexcept { return *object_; }
  explicit operator bool() const noexcept { return object_ != nullptr; }
  bool IsEmpty() const noexcept { return object_ == nullptr; }
  // How many pointers (stream tables included) hold the object; 0 for an empty pointer.
  int UseCount() const noexcept { return count_ ? *count_ : 0; }

  void Swap(TPtr& other) noexcept {
    std::swap(object_, other.object_);
    std::swap(count_, other.count_);
  }

  template <class U>
  bool operator==(const TPtr<U>& other) const noexcept { return object_ == other.object_; }
  bool operator==(std::nullptr_t) const noexcept { return object_ == nullptr; }

private:
  template <class U>
  friend class TPtr;

  void Acquire() noexcept {
    if (object_) ++*count_;
  }
  void Release() noexcept {
    // Deleting a class that is only declared here would skip its destructor: the holder must see it whole.
    static_assert(sizeof(T) > 0, "TPtr releases an object of an incomplete type");
    if (object_ && --*count_ == 0) {
      // Clear the members before deleting, so that a destructor reaching back through a cycle sees an
      // empty pointer rather than a dying object.
      T* object = std::exchange(object_, nullptr);
      int* count = std::exchange(count_, nullptr);
      delete count;
      delete object;
    }
  }

  T* object_ = nullptr;
  int* count_ = nullptr;
};

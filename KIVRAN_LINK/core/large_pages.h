#pragma once
// Memory for the big field arrays of a domain, which the system may back with large pages.
// A solve along a line that crosses a grid's fastest index steps onto a new small page at
// each position; the address translations, not the data, then set its pace.

#include <cstddef>
#include <cstring>
#include <new>
#include <span>
#include <type_traits>
#include <utility>

namespace kivran::core {

// Arrays of at least this many bytes are given whole large pages.
inline constexpr std::size_t kLargePageBytes = std::size_t(2) << 20;
// Arrays of at least this many bytes are mapped afresh, their pages backed as they are written.
inline constexpr std::size_t kMappedBytes = std::size_t(256) << 10;

// `bytes` of zeroed memory aligned to a cache line, nullptr when there is none; small arrays
// come from the heap as usual. An array of kMappedBytes or more is mapped afresh: its pages
// take memory only when they are first written, so a part of it that a run never writes
// costs nothing. Large arrays allocated in turn start at different places in the caches'
// sets. Memory from here goes back only through release_large_pages, with the size it was
// asked for (null is ignored).
void* allocate_large_pages(std::size_t bytes) noexcept;
void release_large_pages(void* p, std::size_t bytes) noexcept;
// Hands back the memory of the whole small pages that lie inside [p, p + bytes) of an array
// from allocate_large_pages (or any private anonymous memory); the partial pages at either
// end are left alone, since they hold the neighbouring data. The released part reads as
// zeros afterwards and takes memory again only where it is written. Its large pages are
// not formed again behind the program's back.
void discard_pages(void* p, std::size_t bytes) noexcept;

// Empties `v` and hands its memory back. Not `v = {}`: the braces pick the assignment from an
// empty list, which clears the container and keeps its capacity.
template <class V>
void release_storage(V& v) noexcept {
  V().swap(v);
}

// The allocator of std::vector over the same memory.
template <class T>
struct LargePageAllocator {
  using value_type = T;
  LargePageAllocator() noexcept = default;
  template <class U>
  LargePageAllocator(const LargePageAllocator<U>&) noexcept {}
  T* allocate(std::size_t n) {
    if (n > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_array_new_length();
    void* p = allocate_large_pages(n * sizeof(T));
    if (p == nullptr) throw std::bad_alloc();
    return static_cast<T*>(p);
  }
  void deallocate(T* p, std::size_t n) noexcept { release_large_pages(p, n * sizeof(T)); }
  template <class U>
  bool operator==(const LargePageAllocator<U>&) const noexcept {
    return true;
  }
};

// A fixed-size array of zeros over the same memory: the zeros are the fresh pages' own, so a
// big array takes memory only where it is written. For work grids that a run may never
// touch (a field of a feature that is off, a start-state grid another scheme does not use).
template <class T>
class ZeroedArray {
  static_assert(std::is_trivially_copyable_v<T>, "zero bits must be a value of T");

 public:
  ZeroedArray() noexcept = default;
  explicit ZeroedArray(std::size_t n) : n_(n) {
    if (n == 0) return;
    p_ = LargePageAllocator<T>{}.allocate(n);
  }
  ZeroedArray(std::size_t n, const T& value) : ZeroedArray(n) {
    if (!is_zero(value))
      for (std::size_t k = 0; k < n; ++k) p_[k] = value;
  }
  ZeroedArray(const ZeroedArray&) = delete;
  ZeroedArray& operator=(const ZeroedArray&) = delete;
  ZeroedArray(ZeroedArray&& o) noexcept : p_(std::exchange(o.p_, nullptr)), n_(std::exchange(o.n_, 0)) {}
  ZeroedArray& operator=(ZeroedArray&& o) noexcept {
    if (this != &o) {
      release_large_pages(p_, n_ * sizeof(T));
      p_ = std::exchange(o.p_, nullptr);
      n_ = std::exchange(o.n_, 0);
    }
    return *this;
  }
  ~ZeroedArray() { release_large_pages(p_, n_ * sizeof(T)); }
  // As std::vector's: an array of the same length keeps its memory (views of it stay valid)
  // and takes the value in every element; another length is a fresh array.
  void assign(std::size_t n, const T& value) {
    if (n != n_) {
      *this = ZeroedArray(n, value);
      return;
    }
    for (std::size_t k = 0; k < n; ++k) p_[k] = value;
  }

  std::size_t size() const noexcept { return n_; }
  bool empty() const noexcept { return n_ == 0; }
  T* data() noexcept { return p_; }
  const T* data() const noexcept { return p_; }
  T* begin() noexcept { return p_; }
  T* end() noexcept { return p_ + n_; }
  const T* begin() const noexcept { return p_; }
  const T* end() const noexcept { return p_ + n_; }
  T& operator[](std::size_t k) noexcept { return p_[k]; }
  const T& operator[](std::size_t k) const noexcept { return p_[k]; }
  operator std::span<T>() noexcept { return {p_, n_}; }
  operator std::span<const T>() const noexcept { return {p_, n_}; }

 private:
  static bool is_zero(const T& v) {
    unsigned char bytes[sizeof(T)];
    std::memcpy(bytes, &v, sizeof(T));
    for (unsigned char b : bytes)
      if (b != 0) return false;
    return true;
  }
  T* p_ = nullptr;
  std::size_t n_ = 0;
};

// n zeros on small pages, written nowhere: for an array written only where water is, where
// on large pages one written element would back a whole large page of zeros around it.
template <class T>
ZeroedArray<T> small_page_zeros(std::size_t n) {
  ZeroedArray<T> a(n);
  discard_pages(a.data(), n * sizeof(T));
  return a;
}

}  // namespace kivran::core

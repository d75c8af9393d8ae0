#pragma once
// Memory for the big field arrays of a domain, which the system may back with large pages.
// A solve along a line that crosses a grid's fastest index steps onto a new small page at
// each position; the address translations, not the data, then set its pace.

#include <cstddef>
#include <new>

namespace kivran::core {

// Arrays of at least this many bytes are given whole large pages.
inline constexpr std::size_t kLargePageBytes = std::size_t(2) << 20;

// `bytes` of memory aligned to a cache line, nullptr when there is none; small arrays come from
// the heap as usual. Big arrays allocated in turn start at different places in the caches'
// sets. Memory from here goes back only through release_large_pages (null is ignored).
void* allocate_large_pages(std::size_t bytes) noexcept;
void release_large_pages(void* p) noexcept;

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
  void deallocate(T* p, std::size_t) noexcept { release_large_pages(p); }
  template <class U>
  bool operator==(const LargePageAllocator<U>&) const noexcept {
    return true;
  }
};

}  // namespace kivran::core

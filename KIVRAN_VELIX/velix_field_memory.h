#pragma once
// Memory of the grid fields. A model holds a few dozen fields of one value per cell,
// each walked end to end several times a step. In pages of 4 KiB a model of some
// tens of megabytes needs more page entries than a core keeps at hand, so every
// sweep pays for page walks, and a double-precision model twice as many as a
// single-precision one. Fields of kPooledBytes and more are therefore placed in
// shared regions of whole 2 MiB pages that the system may back with large pages;
// smaller ones come from the ordinary heap. Placement changes no value.

#include <cstddef>
#include <new>

namespace kivran::velix {

namespace field_memory {

inline constexpr std::size_t kPooledBytes = std::size_t{64} << 10;

// Under AddressSanitizer every field takes the heap, whose guards around each block
// catch a pass that reads past its field.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kPooling = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kPooling = false;
#else
inline constexpr bool kPooling = true;
#endif
#else
inline constexpr bool kPooling = true;
#endif

// bytes of memory aligned to 64 bytes; null when there is none.
void* allocate(std::size_t bytes) noexcept;
void release(void* p, std::size_t bytes) noexcept;

// What the pool holds now: its regions and the bytes of live fields in them.
struct Usage {
  std::size_t regions = 0, regionBytes = 0, liveBytes = 0;
};
Usage usage() noexcept;

}  // namespace field_memory

// The allocator of the grid fields (stateless: any two compare equal, so fields swap).
template <class T>
struct FieldAllocator {
  using value_type = T;
  FieldAllocator() noexcept = default;
  template <class U>
  FieldAllocator(const FieldAllocator<U>&) noexcept {}
  T* allocate(std::size_t n) {
    if (n > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_array_new_length();
    void* p = field_memory::allocate(n * sizeof(T));
    if (!p) throw std::bad_alloc();
    return static_cast<T*>(p);
  }
  void deallocate(T* p, std::size_t n) noexcept { field_memory::release(p, n * sizeof(T)); }
  template <class U>
  bool operator==(const FieldAllocator<U>&) const noexcept {
    return true;
  }
};

}  // namespace kivran::velix

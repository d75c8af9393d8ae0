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
#include <type_traits>
#include <utility>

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

// bytes of memory aligned to 64 bytes, every byte zero; null when there is none.
void* allocate(std::size_t bytes) noexcept;
void release(void* p, std::size_t bytes) noexcept;

// The block this thread was last given, from the first byte no field has constructed in it
// yet: all of it is still zero. A field filled with zeros (most of the optional ones, and
// many a run never writes) then writes nothing, and the pages of a pooled block are backed
// only where a pass writes them. A field constructs its elements in order from the block's
// start; an element constructed anywhere else, another block given or this one released
// ends the block's run, and every later element is written.
struct FreshBlock {
  char* next = nullptr;
  char* end = nullptr;
};
extern thread_local FreshBlock freshBlock;

// Whether the object of `size` bytes at p may be left as the zeros it holds; advances the
// thread's fresh block past it when so.
inline bool take_fresh(void* p, std::size_t size) noexcept {
  FreshBlock& f = freshBlock;
  char* c = static_cast<char*>(p);
  if (c != f.next || c + size > f.end) {
    f = FreshBlock{};
    return false;
  }
  f.next = c + size;
  if (f.next == f.end) f = FreshBlock{};
  return true;
}

template <class U>
bool zero_bits(const U& v) noexcept {
  const unsigned char* b = reinterpret_cast<const unsigned char*>(&v);
  for (std::size_t i = 0; i < sizeof(U); ++i)
    if (b[i] != 0) return false;
  return true;
}

// What the pool holds now: its regions and the bytes of live fields in them.
struct Usage {
  std::size_t regions = 0, regionBytes = 0, liveBytes = 0;
};
Usage usage() noexcept;

}  // namespace field_memory

// Stores v at *p unless *p holds its bits already, for the copies of set-up: the fresh
// pages of a field that a copy leaves as they were (most often zeros) are then not backed.
template <class T>
inline void store_changed(T* p, const T& v) noexcept {
  if (__builtin_memcmp(p, &v, sizeof(T)) != 0) *p = v;
}

// The same for a whole field: to takes from's values, leaving the elements that hold
// them already unwritten.
template <class V>
void copy_changed(V& to, const V& from) {
  if (to.size() != from.size()) {
    to = from;
    return;
  }
  for (std::size_t e = 0; e < from.size(); ++e) store_changed(&to[e], from[e]);
}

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
  // An element of a block's untouched part whose value is zero is left as the block's zeros.
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    const bool fresh = field_memory::take_fresh(p, sizeof(U));
    if constexpr (std::is_trivially_copyable_v<U> && std::is_trivially_default_constructible_v<U>) {
      if constexpr (sizeof...(Args) == 0) {
        if (fresh) return;
      } else if constexpr (sizeof...(Args) == 1 && (std::is_same_v<std::remove_cvref_t<Args>, U> && ...)) {
        if (fresh && (field_memory::zero_bits(args) && ...)) return;
      }
    }
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
  template <class U>
  bool operator==(const FieldAllocator<U>&) const noexcept {
    return true;
  }
};

}  // namespace kivran::velix

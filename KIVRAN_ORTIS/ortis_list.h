#pragma once
// The library's growable array and the exception a failed allocation raises. Every list of
// the mesh is one; each holds its elements in one block, so whole arrays can be handed out.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <type_traits>

namespace kivran::ortis {

// What a failed allocation throws: the operation that failed.
struct TcpuMemoryException {
  const char* where;
};

// The allocator every list and lookup table goes through; a test stands in a failing one.
using Allocator = void* (*)(std::size_t bytes);
inline Allocator& list_allocator() {
  static Allocator alloc = &std::malloc;
  return alloc;
}

// Storage for n elements of T, or the exception naming `where`.
template <class T>
T* allocate(std::size_t n, const char* where) {
  if (n > SIZE_MAX / sizeof(T)) throw TcpuMemoryException{where};
  void* p = list_allocator()(n == 0 ? 1 : n * sizeof(T));
  if (p == nullptr) throw TcpuMemoryException{where};
  return static_cast<T*>(p);
}

// Elements are plain values (numbers, pointers), copied bytewise when the list grows.
template <class T>
class TList {
  static_assert(std::is_trivially_copyable_v<T>);

 public:
  std::uint32_t count = 0;
  std::int32_t capacity = 8;
  T* data = nullptr;

  TList() : data(allocate<T>(8, "TList::TList()")) {}
  ~TList() { std::free(data); }
  TList(const TList&) = delete;
  TList& operator=(const TList&) = delete;

  T& operator[](std::size_t i) { return data[i]; }
  const T& operator[](std::size_t i) const { return data[i]; }

  void pushBack(const T& value) {
    grow_for_one("TList::pushBack()");
    data[count++] = value;
  }

  void insert(std::uint32_t index, const T& value) {
    if (index >= count) {
      pushBack(value);
      return;
    }
    grow_for_one("TList::insert()");
    for (std::uint32_t k = count; k > index; --k) data[k] = data[k - 1];
    data[index] = value;
    ++count;
  }

  // Exactly n elements, all `value`: the list is full (count = capacity).
  void clearAndInit(std::uint32_t n, const T& value) {
    std::free(data);
    data = nullptr;
    capacity = 0;
    count = 0;
    data = allocate<T>(n, "TList::clearAndInit()");
    for (std::uint32_t k = 0; k < n; ++k) data[k] = value;
    count = n;
    capacity = static_cast<std::int32_t>(n);
  }

  // Emptied lists keep their storage for reuse.
  void clear() { count = 0; }

  // Gives back the room beyond `count` (a list grown by halves holds up to half as much
  // again). The block is cut where it lies, so no second block is held beside it; the list
  // is left as it was when the block cannot be cut.
  void shrink() {
    if (static_cast<std::int64_t>(count) >= capacity) return;
    void* cut = std::realloc(data, count == 0 ? 1 : count * sizeof(T));
    if (cut == nullptr) return;
    data = static_cast<T*>(cut);
    capacity = static_cast<std::int32_t>(count);
  }

 private:
  // Growth by half keeps the number of copies logarithmic in the final count.
  void grow_for_one(const char* where) {
    const std::int64_t cap = capacity;
    if (static_cast<std::int64_t>(count) + 1 < cap) return;
    std::int64_t next = cap * 3 / 2;
    if (next < static_cast<std::int64_t>(count) + 2) next = static_cast<std::int64_t>(count) + 2;
    if (next > INT32_MAX) throw TcpuMemoryException{where};
    T* fresh = allocate<T>(static_cast<std::size_t>(next), where);
    if (count > 0) std::memcpy(fresh, data, count * sizeof(T));
    std::free(data);
    data = fresh;
    capacity = static_cast<std::int32_t>(next);
  }
};

}  // namespace kivran::ortis

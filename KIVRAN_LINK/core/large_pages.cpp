#include "core/large_pages.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <sys/mman.h>

#include "kivran/module_reset.h"

namespace kivran::core {

namespace {

// Small arrays start on a cache line.
constexpr std::size_t kLine = 64;
// The small page before a mapped array's block, which holds its mapping.
constexpr std::size_t kHeadPage = 4096;

// Big arrays allocated in turn start 4160 bytes further into their first large page, up to 30
// steps: the same cell of arrays that would all start on a large page boundary would fall in
// the same set of every cache and compete for its few ways (a sweep reads some thirty fields
// at each cell); 4096 + 64 bytes moves each to the next set of the first level and over the
// sets of the second (128 KB a way).
constexpr std::size_t kStagger = 4096 + 64;
constexpr std::size_t kStaggers = 31;
std::atomic<std::size_t> next_stagger{0};
// Each test places its arrays as a fresh process does.
[[maybe_unused]] const bool kResetAdded = add_module_reset([] { next_stagger.store(0, std::memory_order_relaxed); });

// The mapping of a mapped array, kept in the last small page before its block, outside the
// array: a page of the array that is never written is never backed.
struct Mapping {
  void* start = nullptr;
  std::size_t length = 0;
};

}  // namespace

void* allocate_large_pages(std::size_t bytes) noexcept {
  if (bytes < kMappedBytes) {
    const std::size_t size = std::max<std::size_t>((bytes + kLine - 1) / kLine * kLine, kLine);
    void* block = std::aligned_alloc(kLine, size);
    if (block != nullptr) std::memset(block, 0, size);
    return block;
  }
  const bool large = bytes >= kLargePageBytes;
  const std::size_t offset =
      large ? kStagger * (next_stagger.fetch_add(1, std::memory_order_relaxed) % kStaggers) : 0;
  // No allocation can exceed the largest object size; refusing here also keeps the rounding
  // below from wrapping.
  if (bytes > static_cast<std::size_t>(PTRDIFF_MAX) - 2 * kLargePageBytes - kHeadPage - offset) return nullptr;
  // A fresh mapping, past one small page for the mapping's record: the system hands its pages
  // over zeroed and backs each when it is first written. A large array gets whole large pages
  // from an aligned start; the advice comes before the first touch, which is when the system
  // chooses the page size.
  const std::size_t align = large ? kLargePageBytes : kHeadPage;
  const std::size_t size = (bytes + offset + align - 1) / align * align;
  const std::size_t length = size + align + kHeadPage;
  void* map = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (map == MAP_FAILED) return nullptr;
  const std::uintptr_t first = reinterpret_cast<std::uintptr_t>(map) + kHeadPage;
  char* block = reinterpret_cast<char*>((first + align - 1) / align * align);
#ifdef MADV_HUGEPAGE
  if (large) madvise(block, size, MADV_HUGEPAGE);  // advice only: without it, small pages
#endif
  const Mapping m{map, length};
  std::memcpy(block - sizeof(Mapping), &m, sizeof(Mapping));
  return block + offset;
}

void release_large_pages(void* p, std::size_t bytes) noexcept {
  if (p == nullptr) return;
  if (bytes < kMappedBytes) {
    std::free(p);
    return;
  }
  // A large array starts less than a large page into its aligned block, any other at its start.
  char* block = bytes >= kLargePageBytes ? reinterpret_cast<char*>(reinterpret_cast<std::uintptr_t>(p) /
                                                                   kLargePageBytes * kLargePageBytes)
                                         : static_cast<char*>(p);
  Mapping m;
  std::memcpy(&m, block - sizeof(Mapping), sizeof(Mapping));
  munmap(m.start, m.length);
}

void discard_pages(void* p, std::size_t bytes) noexcept {
  if (p == nullptr || bytes == 0) return;
  const std::uintptr_t page = kHeadPage;
  const std::uintptr_t first = (reinterpret_cast<std::uintptr_t>(p) + page - 1) / page * page;
  const std::uintptr_t last = (reinterpret_cast<std::uintptr_t>(p) + bytes) / page * page;
  if (last <= first) return;
  void* start = reinterpret_cast<void*>(first);
#ifdef MADV_NOHUGEPAGE
  // Without this the system may gather the emptied pages back into a large page of zeros.
  madvise(start, last - first, MADV_NOHUGEPAGE);
#endif
  madvise(start, last - first, MADV_DONTNEED);
}

}  // namespace kivran::core

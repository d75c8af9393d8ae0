#include "core/large_pages.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <sys/mman.h>

#include "kivran/module_reset.h"

namespace kivran::core {

namespace {

// Room before an array for the start of its block, which release_large_pages frees.
constexpr std::size_t kHead = 64;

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

void* mark(void* block, std::size_t offset) {
  char* p = static_cast<char*>(block) + offset;
  std::memcpy(p - sizeof(void*), &block, sizeof(void*));
  return p;
}

}  // namespace

void* allocate_large_pages(std::size_t bytes) noexcept {
  if (bytes < kLargePageBytes) {
    void* block = std::aligned_alloc(kHead, (bytes + 2 * kHead - 1) / kHead * kHead);
    return block == nullptr ? nullptr : mark(block, kHead);
  }
  const std::size_t offset = kHead + kStagger * (next_stagger.fetch_add(1, std::memory_order_relaxed) % kStaggers);
  // No allocation can exceed the largest object size; refusing here also keeps the rounding
  // below from wrapping.
  if (bytes > static_cast<std::size_t>(PTRDIFF_MAX) - kLargePageBytes - offset) return nullptr;
  // Whole large pages from an aligned start; the advice comes before the first touch, which
  // is when the system chooses the page size.
  const std::size_t size = (bytes + offset + kLargePageBytes - 1) / kLargePageBytes * kLargePageBytes;
  void* block = std::aligned_alloc(kLargePageBytes, size);
  if (block == nullptr) return nullptr;
#ifdef MADV_HUGEPAGE
  madvise(block, size, MADV_HUGEPAGE);  // advice only: without it, small pages
#endif
  return mark(block, offset);
}

void release_large_pages(void* p) noexcept {
  if (p == nullptr) return;
  void* block = nullptr;
  std::memcpy(&block, static_cast<char*>(p) - sizeof(void*), sizeof(void*));
  std::free(block);
}

}  // namespace kivran::core

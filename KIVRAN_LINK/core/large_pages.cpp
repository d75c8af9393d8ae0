#include "core/large_pages.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include <sys/mman.h>

namespace kivran {

void* allocate_large_pages(std::size_t bytes) noexcept {
  if (bytes < kLargePageBytes) return std::malloc(bytes == 0 ? 1 : bytes);
  // No allocation can exceed the largest object size; refusing here also keeps the rounding
  // below from wrapping.
  if (bytes > static_cast<std::size_t>(PTRDIFF_MAX) - kLargePageBytes) return nullptr;
  // Whole large pages from an aligned start; the advice comes before the first touch, which
  // is when the system chooses the page size.
  const std::size_t size = (bytes + kLargePageBytes - 1) / kLargePageBytes * kLargePageBytes;
  void* p = std::aligned_alloc(kLargePageBytes, size);
#ifdef MADV_HUGEPAGE
  if (p != nullptr) madvise(p, size, MADV_HUGEPAGE);  // advice only: without it, small pages
#endif
  return p;
}

void release_large_pages(void* p) noexcept { std::free(p); }

}  // namespace kivran

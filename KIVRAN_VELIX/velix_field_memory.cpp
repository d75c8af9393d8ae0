#include "velix_field_memory.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstring>
#include <cstdint>
#include <mutex>
#include <vector>

namespace kivran::velix::field_memory {

thread_local FreshBlock freshBlock;

namespace {

constexpr std::size_t kLargePage = std::size_t{2} << 20;
// Fields share regions of at least this size, so that fields smaller than a large
// page still lie in large pages; a region goes back to the system with its last field.
constexpr std::size_t kRegionBytes = std::size_t{32} << 20;
constexpr std::size_t kAlign = 64;

std::size_t round_up(std::size_t x, std::size_t to) { return (x + to - 1) / to * to; }

struct Region {
  char* base;
  std::size_t size, used, live;
};

struct Pool {
  std::mutex lock;
  std::vector<Region> regions;
};

// Never destroyed: a field may be released after the library's statics are gone.
// Module data: none (the pool only lends memory; each field returns what it took).
Pool& pool() {
  static Pool* p = new Pool;
  return *p;
}

// A region of whole large pages, aligned to one, that the system may back with them.
char* map_region(std::size_t size) {
  const std::size_t span = size + kLargePage;
  void* raw = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) return nullptr;
  char* start = static_cast<char*>(raw);
  char* base = reinterpret_cast<char*>(round_up(reinterpret_cast<std::uintptr_t>(start), kLargePage));
  if (base > start) munmap(start, static_cast<std::size_t>(base - start));
  char* end = base + size;
  if (start + span > end) munmap(end, static_cast<std::size_t>(start + span - end));
#ifdef MADV_HUGEPAGE
  madvise(base, size, MADV_HUGEPAGE);
#endif
  return base;
}

bool pooled(std::size_t bytes) { return kPooling && bytes >= kPooledBytes; }

// A block from the heap, cleared, so that every field starts as zeros wherever it lies.
void* heap_block(std::size_t bytes) noexcept {
  void* p = ::operator new(std::max<std::size_t>(bytes, 1), std::align_val_t(kAlign), std::nothrow);
  if (p) std::memset(p, 0, bytes);
  return p;
}

// Pooled memory is never handed out twice: a region's fields are laid end to end and the
// region goes back to the system whole, so a pooled block is as zero as a fresh mapping.
void* pooled_block(std::size_t bytes) noexcept {
  const std::size_t size = round_up(bytes, kAlign);
  Pool& p = pool();
  std::lock_guard<std::mutex> guard(p.lock);
  if (p.regions.empty() || p.regions.back().size - p.regions.back().used < size) {
    const std::size_t regionSize = std::max(kRegionBytes, round_up(size, kLargePage));
    char* base = map_region(regionSize);
    // Without a region the field takes the heap; release finds it in no region.
    if (!base) return heap_block(size);
    try {
      p.regions.push_back({base, regionSize, 0, 0});
    } catch (...) {
      munmap(base, regionSize);
      return nullptr;
    }
  }
  Region& r = p.regions.back();
  void* out = r.base + r.used;
  r.used += size;
  r.live += size;
  return out;
}

}  // namespace

void* allocate(std::size_t bytes) noexcept {
  void* out = pooled(bytes) ? pooled_block(bytes) : heap_block(bytes);
  if (out) freshBlock = {static_cast<char*>(out), static_cast<char*>(out) + bytes};
  return out;
}

void release(void* ptr, std::size_t bytes) noexcept {
  if (!ptr) return;
  char* c = static_cast<char*>(ptr);
  if (freshBlock.next >= c && freshBlock.next <= c + bytes) freshBlock = FreshBlock{};
  if (!pooled(bytes)) {
    ::operator delete(ptr, std::align_val_t(kAlign));
    return;
  }
  Pool& p = pool();
  std::lock_guard<std::mutex> guard(p.lock);
  for (std::size_t i = 0; i < p.regions.size(); ++i) {
    Region& r = p.regions[i];
    if (c < r.base || c >= r.base + r.size) continue;
    r.live -= round_up(bytes, kAlign);
    if (r.live == 0) {
      munmap(r.base, r.size);
      p.regions.erase(p.regions.begin() + static_cast<std::ptrdiff_t>(i));
    }
    return;
  }
  ::operator delete(ptr, std::align_val_t(kAlign));
}

Usage usage() noexcept {
  Pool& p = pool();
  std::lock_guard<std::mutex> guard(p.lock);
  Usage u;
  for (const Region& r : p.regions) {
    ++u.regions;
    u.regionBytes += r.size;
    u.liveBytes += r.live;
  }
  return u;
}

}  // namespace kivran::velix::field_memory

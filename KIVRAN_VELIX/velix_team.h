#pragma once
// Waiting within the team of slab threads. A waiter spins briefly, then sleeps in
// the kernel: on a machine shared with other work, a thread that spins for long
// takes the processor from the very thread it waits for, and every step then
// costs scheduler time slices.

#include <omp.h>

#include <atomic>
#include <cstdint>

namespace kivran::velix {

inline constexpr int kSpinsBeforeSleep = 2000;

inline void spin_pause() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

// Waits until count reaches at least target (counts may wrap).
inline void wait_reached(const std::atomic<std::uint32_t>& count, std::uint32_t target) {
  for (int spins = 0;; ++spins) {
    const std::uint32_t seen = count.load(std::memory_order_acquire);
    if (static_cast<std::int32_t>(seen - target) >= 0) return;
    if (spins < kSpinsBeforeSleep) {
      spin_pause();
      continue;
    }
    count.wait(seen, std::memory_order_acquire);
  }
}

// A barrier of the whole team of the enclosing parallel region; every thread of
// the team calls it in the same order. The last to arrive clears the count before
// it opens the next generation, so nobody can arrive early at the next barrier.
struct TeamBarrierState {
  alignas(64) std::atomic<std::uint32_t> arrived{0};
  alignas(64) std::atomic<std::uint32_t> generation{0};
};
inline TeamBarrierState teamBarrierState;

inline void team_barrier() {
  const int n = omp_get_num_threads();
  if (n <= 1) return;
  TeamBarrierState& b = teamBarrierState;
  const std::uint32_t gen = b.generation.load(std::memory_order_acquire);
  if (b.arrived.fetch_add(1, std::memory_order_acq_rel) + 1 == static_cast<std::uint32_t>(n)) {
    b.arrived.store(0, std::memory_order_relaxed);
    b.generation.store(gen + 1, std::memory_order_release);
    b.generation.notify_all();
    return;
  }
  wait_reached(b.generation, gen + 1);
}

}  // namespace kivran::velix

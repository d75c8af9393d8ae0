#pragma once
// Waiting within the team of slab threads. A waiter spins briefly, then yields its
// processor turn by turn, and sleeps in the kernel only once a wait has lasted some
// milliseconds: on a machine shared with other work, a thread that spins for long
// takes the processor from the very thread it waits for, while a thread that sleeps
// at every short wait pays a wake-up each time, which on a virtual machine whose
// host preempts its processors can cost far more than the wait itself. Waiters take
// work of busy slabs meanwhile.

#include <omp.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

#include "velix_fibers.h"
#include "velix_state.h"

namespace kivran::velix {

inline constexpr int kPausesBeforeYield = 64;
// Long enough to outlast a host's preemption of a virtual processor (a few
// milliseconds): the waits within a step are far shorter, so a team sleeps only
// where one thread has long serial work.
inline constexpr std::chrono::microseconds kYieldsBeforeSleep{20000};

inline void spin_pause() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

// Shared rows. The heavy passes of a slab go in blocks of rows that any thread of
// the team may take: the slab's own thread takes them one by one, and a thread that
// waits (at a halo exchange, a team barrier or the end of its own pass) takes
// blocks of the others meanwhile. A block's results do not depend on who computes
// it, so the split of the work never shows in the results. Off, every slab computes
// its own rows; others-only (for the tests) makes every block of a team of two or
// more run on another slab's thread, and no waiter sleeps.
enum class RowSharing : int { kOff = 0, kOn = 1, kOthersOnly = 2 };
inline std::atomic<RowSharing> rowSharing{RowSharing::kOn};

using BlockFn = void (*)(void* task, int block);

// One slab's open pass. claim packs the next block to hand out from the front (low
// half) and one past the last block left (high half): the slab's own thread takes
// blocks from the front, helpers from the back, so that the owner's blocks and the
// helpers' lie in two runs that meet, rather than alternating (fewer blocks whose
// neighbours, and the combines that wait on them, fall to another thread). The
// owner stores a new pass there only once every block of the last one is done, so
// a claim always takes a block of the pass that fn and task describe.
struct alignas(64) RowQueue {
  std::atomic<std::uint32_t> claim{0};
  std::atomic<std::uint32_t> done{0};  // blocks finished, counted over all passes
  BlockFn fn = nullptr;
  void* task = nullptr;
};
inline std::array<RowQueue, kMaxSlabs> rowQueues;

// The slab of the calling thread within a running team, and the team's size.
inline thread_local int teamSlab = -1;
inline thread_local int teamSize = 0;

// Takes and runs one block of q, from the back or the front of what is left; false
// when it has none left to hand out.
inline bool run_one_block(RowQueue& q, bool fromBack) {
  std::uint32_t c = q.claim.load(std::memory_order_acquire);
  for (;;) {
    const std::uint32_t front = c & 0xFFFFu, back = c >> 16;
    if (front >= back) return false;
    const std::uint32_t taken = fromBack ? c - (1u << 16) : c + 1;
    if (q.claim.compare_exchange_weak(c, taken, std::memory_order_acq_rel, std::memory_order_acquire)) {
      q.fn(q.task, static_cast<int>(fromBack ? back - 1 : front));
      q.done.fetch_add(1, std::memory_order_release);
      q.done.notify_all();
      return true;
    }
  }
}

// One block of another slab's open pass: of the one with the most blocks left to
// hand out (the nearest of those with as many), which is the slab that most holds
// up the team; false when none is open.
inline bool help_one_block(int self, int n) {
  for (;;) {
    int best = -1;
    std::uint32_t most = 0;
    for (int d = 1; d < n; ++d)
      for (const int s : {self + d, self - d}) {
        if (s < 0 || s >= n) continue;
        const std::uint32_t c = rowQueues[static_cast<std::size_t>(s)].claim.load(std::memory_order_relaxed);
        const std::uint32_t front = c & 0xFFFFu, back = c >> 16;
        if (back > front && back - front > most) {
          most = back - front;
          best = s;
        }
      }
    if (best < 0) return false;
    if (run_one_block(rowQueues[static_cast<std::size_t>(best)], true)) return true;
  }
}

// Waits until count reaches at least target (counts may wrap), taking blocks of
// other slabs meanwhile. A waiter that finds nothing to do pauses a few turns, then
// yields its processor turn by turn for a bounded time, then sleeps. On a quiet
// machine a yield returns at once; on a busy one it hands the processor to a thread
// of the team that was preempted, which is most often the one being waited for.
inline void wait_reached(const std::atomic<std::uint32_t>& count, std::uint32_t target) {
  using Clock = std::chrono::steady_clock;
  const RowSharing sharing = rowSharing.load(std::memory_order_relaxed);
  const int self = teamSlab, n = teamSize;  // thread-locals cost a call each in a shared library
  const bool helping = self >= 0 && n > 1 && sharing != RowSharing::kOff;
  const bool sleeps = sharing != RowSharing::kOthersOnly;
  if (fiberHost) {
    // The thread carries other slabs: they go on while this one waits. Nothing here
    // sleeps, since the slab to wake this one may be one of them; a long wait hands
    // the processor on now and then, as below.
    for (int turns = 0;; ++turns) {
      if (static_cast<std::int32_t>(count.load(std::memory_order_acquire) - target) >= 0) return;
      if (helping && help_one_block(self, n)) continue;
      if (turns >= kPausesBeforeYield) {
        turns = 0;
        std::this_thread::yield();
      }
      fiber_yield();
    }
  }
  Clock::time_point idleSince{};
  for (int turns = 0;; ++turns) {
    const std::uint32_t seen = count.load(std::memory_order_acquire);
    if (static_cast<std::int32_t>(seen - target) >= 0) return;
    if (helping && help_one_block(self, n)) {
      turns = 0;
      idleSince = {};
      continue;
    }
    if (turns < kPausesBeforeYield) {
      spin_pause();
      continue;
    }
    const Clock::time_point now = Clock::now();
    if (idleSince == Clock::time_point{}) idleSince = now;
    if (sleeps && now - idleSince > kYieldsBeforeSleep) {
      count.wait(seen, std::memory_order_acquire);
      continue;
    }
    std::this_thread::yield();
  }
}

// Whether each slab's last step left a wet cell in its rows, set and read by the
// slab's own thread only. A slab with none hands out no rows: its passes are cheap
// (dry blocks only let their velocities decay), and a block taken by another thread
// brings nothing but the traffic of its rows between the two processors' caches. It
// still takes blocks of the others while it waits.
struct alignas(64) SlabWetness {
  bool wet = true;
};
inline std::array<SlabWetness, kMaxSlabs> slabWetness;

inline void note_wet_cells(int s, std::uint32_t wetCells) {
  if (s >= 0 && s < kMaxSlabs) slabWetness[static_cast<std::size_t>(s)].wet = wetCells > 0;
}

// Whether slab s's passes go out in blocks: only in a team of two or more, on the
// slab's own thread, and (unless every block must go to others) while the slab has
// a wet cell; otherwise a pass runs whole.
inline bool shares_rows(int s) {
  const RowSharing sharing = rowSharing.load(std::memory_order_relaxed);
  return sharing != RowSharing::kOff && teamSlab == s && teamSize > 1 &&
         (sharing == RowSharing::kOthersOnly || slabWetness[static_cast<std::size_t>(s)].wet);
}

// Runs blocks 0 .. blocks-1 of slab s's pass: fn(task, b) for each, on this thread
// or on others that wait meanwhile; returns when all are done. task must describe
// the pass until then.
inline void share_blocks(int s, int blocks, BlockFn fn, void* task) {
  const RowSharing sharing = rowSharing.load(std::memory_order_relaxed);
  if (!shares_rows(s) || blocks > 0xFFFF) {
    for (int b = 0; b < blocks; ++b) fn(task, b);
    return;
  }
  RowQueue& q = rowQueues[static_cast<std::size_t>(s)];
  const std::uint32_t target = q.done.load(std::memory_order_relaxed) + static_cast<std::uint32_t>(blocks);
  q.fn = fn;
  q.task = task;
  q.claim.store(static_cast<std::uint32_t>(blocks) << 16, std::memory_order_release);
  if (sharing == RowSharing::kOn)
    while (run_one_block(q, false)) {
    }
  wait_reached(q.done, target);
}

// A barrier of the whole team of the enclosing parallel region (of every slab, in a
// team of slabs); every thread (slab) of the team calls it in the same order. The
// last to arrive runs serial() while every other waits, then clears the count
// before it opens the next generation, so nobody can arrive early at the next
// barrier. serial() sees every write that any thread made before the barrier, and
// every thread sees its writes after it: a reduction and the decision that follows
// it take one barrier, not two.
struct TeamBarrierState {
  alignas(64) std::atomic<std::uint32_t> arrived{0};
  alignas(64) std::atomic<std::uint32_t> generation{0};
};
inline TeamBarrierState teamBarrierState;

template <class Serial>
inline void team_barrier_then(Serial&& serial) {
  // A team of slabs counts its slabs, however many threads carry them.
  const int n = teamSize > 0 ? teamSize : omp_get_num_threads();
  if (n <= 1) {
    serial();
    return;
  }
  TeamBarrierState& b = teamBarrierState;
  const std::uint32_t gen = b.generation.load(std::memory_order_acquire);
  if (b.arrived.fetch_add(1, std::memory_order_acq_rel) + 1 == static_cast<std::uint32_t>(n)) {
    serial();
    b.arrived.store(0, std::memory_order_relaxed);
    b.generation.store(gen + 1, std::memory_order_release);
    b.generation.notify_all();
    return;
  }
  wait_reached(b.generation, gen + 1);
}

inline void team_barrier() {
  team_barrier_then([] {});
}

}  // namespace kivran::velix

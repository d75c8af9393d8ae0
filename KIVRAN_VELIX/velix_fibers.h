#pragma once
// Slab fibers. A thread of the team may carry several slabs of a model whose slabs
// are too small to pay for a thread each: each slab then runs on a stack of its own
// (a fiber), and where a slab waits (for a neighbour's halo rows, a team barrier or
// help with its rows) its thread switches to the next of its slabs instead of
// spinning. Neighbouring slabs on one thread exchange their halos without waiting
// for another processor, and a team of fewer threads loses less when the host
// preempts one of them. Switches happen only at those waits, between passes, so no
// pass's scratch is ever shared by two slabs of one thread. Which thread computes a
// slab never shows in the results.

#include <cstddef>

namespace kivran::velix {

#if defined(__x86_64__) && defined(__linux__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
inline constexpr bool kSlabFibers = true;
#else
// Elsewhere (and under the sanitizers, which track one stack per thread) every slab
// has a thread of its own.
inline constexpr bool kSlabFibers = false;
#endif

struct Fiber {
  void* sp = nullptr;       // the saved stack pointer while switched out
  void* mapping = nullptr;  // the stack, a guard page at its low end
  std::size_t mapped = 0;
  void (*run)(void* ctx, int slab) = nullptr;
  void* ctx = nullptr;
  int slab = -1;
  bool done = false;
};

// The fibers that one thread carries.
struct FiberHost {
  Fiber* fibers = nullptr;
  int count = 0;
  void* sp = nullptr;  // the thread's own context while a fiber runs
  Fiber* current = nullptr;
};

// Set while the calling thread carries more than one slab.
inline thread_local FiberHost* fiberHost = nullptr;

// A stack for a fiber that will run run(ctx, slab); false when no memory could be
// mapped (nothing is then held).
bool make_fiber(Fiber& f, void (*run)(void*, int), void* ctx, int slab);
void free_fiber(Fiber& f);

// Runs the host's fibers in turn until every one has returned, each from where it
// last yielded; sets teamSlab to the slab of the fiber that runs.
void run_fibers(FiberHost& h);

// From a fiber: back to its host, which goes on with the next of its fibers.
void fiber_yield();

}  // namespace kivran::velix

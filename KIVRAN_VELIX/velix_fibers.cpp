#include "velix_fibers.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "velix_team.h"

namespace kivran::velix {

#if defined(__x86_64__) && defined(__linux__)

// velix_fiber_switch(save, load): saves the callee-saved registers, the SSE control
// and status word and the x87 control word on the current stack, stores the stack
// pointer in *save, and resumes the context whose stack pointer is load.
// velix_fiber_start is where a new fiber's first switch returns to: its Fiber comes
// in r12.
extern "C" void velix_fiber_switch(void** save, void* load);
extern "C" void velix_fiber_start();
extern "C" __attribute__((visibility("hidden"), used)) void velix_fiber_main(Fiber* f);

asm(R"(
  .text
  .p2align 4
  .globl velix_fiber_switch
  .hidden velix_fiber_switch
  .type velix_fiber_switch, @function
velix_fiber_switch:
  .cfi_startproc
  pushq %rbp
  pushq %rbx
  pushq %r12
  pushq %r13
  pushq %r14
  pushq %r15
  subq $8, %rsp
  stmxcsr (%rsp)
  fnstcw 4(%rsp)
  movq %rsp, (%rdi)
  movq %rsi, %rsp
  ldmxcsr (%rsp)
  fldcw 4(%rsp)
  addq $8, %rsp
  popq %r15
  popq %r14
  popq %r13
  popq %r12
  popq %rbx
  popq %rbp
  ret
  .cfi_endproc
  .size velix_fiber_switch, .-velix_fiber_switch

  .p2align 4
  .globl velix_fiber_start
  .hidden velix_fiber_start
  .type velix_fiber_start, @function
velix_fiber_start:
  movq %r12, %rdi
  call velix_fiber_main
  ud2
  .size velix_fiber_start, .-velix_fiber_start
)");

extern "C" void velix_fiber_main(Fiber* f) {
  f->run(f->ctx, f->slab);
  f->done = true;
  FiberHost* h = fiberHost;
  velix_fiber_switch(&f->sp, h->sp);
  std::abort();  // a finished fiber is never resumed
}

namespace {
// Deep enough for any pass (the largest frames are a few hundred KiB of row
// buffers); only the pages a slab touches are ever backed by memory.
constexpr std::size_t kFiberStack = std::size_t{8} << 20;
}  // namespace

bool make_fiber(Fiber& f, void (*run)(void*, int), void* ctx, int slab) {
  const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  const std::size_t mapped = kFiberStack + page;
  void* p = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_STACK,
                 -1, 0);
  if (p == MAP_FAILED) return false;
  if (mprotect(p, page, PROT_NONE) != 0) {
    munmap(p, mapped);
    return false;
  }
  f = Fiber{};
  f.mapping = p;
  f.mapped = mapped;
  f.run = run;
  f.ctx = ctx;
  f.slab = slab;
  // The first switch pops the control words, six registers and a return address
  // into velix_fiber_start, which then calls with the stack aligned as the ABI asks.
  auto top = reinterpret_cast<std::uintptr_t>(p) + mapped - 256;
  top &= ~std::uintptr_t{15};
  auto* frame = reinterpret_cast<std::uint64_t*>(top - 64);
  std::memset(frame, 0, 64);
  std::uint32_t mxcsr = 0;
  std::uint16_t fcw = 0;
  asm volatile("stmxcsr %0" : "=m"(mxcsr));
  asm volatile("fnstcw %0" : "=m"(fcw));
  std::memcpy(frame, &mxcsr, sizeof mxcsr);
  std::memcpy(reinterpret_cast<char*>(frame) + 4, &fcw, sizeof fcw);
  frame[4] = reinterpret_cast<std::uint64_t>(&f);  // r12
  frame[7] = reinterpret_cast<std::uint64_t>(&velix_fiber_start);
  f.sp = frame;
  return true;
}

void free_fiber(Fiber& f) {
  if (f.mapping) munmap(f.mapping, f.mapped);
  f = Fiber{};
}

void run_fibers(FiberHost& h) {
  fiberHost = &h;
  for (int left = h.count; left > 0;) {
    for (int i = 0; i < h.count; ++i) {
      Fiber& f = h.fibers[i];
      if (f.done) continue;
      h.current = &f;
      teamSlab = f.slab;
      velix_fiber_switch(&h.sp, f.sp);
      if (f.done) --left;
    }
    spin_pause();
  }
  h.current = nullptr;
  fiberHost = nullptr;
}

void fiber_yield() {
  FiberHost* h = fiberHost;
  velix_fiber_switch(&h->current->sp, h->sp);
}

#else

bool make_fiber(Fiber&, void (*)(void*, int), void*, int) { return false; }
void free_fiber(Fiber& f) { f = Fiber{}; }
void run_fibers(FiberHost&) {}
void fiber_yield() {}

#endif

}  // namespace kivran::velix

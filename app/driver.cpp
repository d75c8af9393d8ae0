#include "driver.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <iomanip>
#include <memory>
#include <ostream>

#include "core/large_pages.h"
#include "core/not_available.h"

namespace kivran::app {
namespace {

// The five workspace arrays; owned by the program for the whole run. They hold every field
// of the model, and the solvers step along lines that cross a field's fastest index, onto a
// new small page at each step: the big arrays are given large pages.
struct ReleasePages {
  std::size_t bytes = 0;
  void operator()(void* p) const noexcept { core::release_large_pages(p, bytes); }
};
template <class T>
using WorkArray = std::unique_ptr<T[], ReleasePages>;
struct Workspace {
  WorkArray<real> a;
  WorkArray<std::int32_t> ia;
  WorkArray<logical4> l;
  WorkArray<double> d;
  WorkArray<char> c;  // 4-character cells
};

template <class T>
bool allocate(WorkArray<T>& p, std::int64_t n, std::int64_t width, const ProgramIo& io) {
  const std::int64_t count = std::max<std::int64_t>(n, 0);
  if (io.may_allocate != nullptr && !io.may_allocate(count * width)) return false;
  if (static_cast<std::uint64_t>(count) > static_cast<std::uint64_t>(PTRDIFF_MAX) / sizeof(T)) return false;
  const std::size_t bytes = static_cast<std::size_t>(count) * sizeof(T);
  p = WorkArray<T>(static_cast<T*>(core::allocate_large_pages(bytes)), ReleasePages{bytes});
  return p != nullptr;
}

void line(const ProgramIo& io, const std::string& text = {}) { *io.out << text << '\n' << std::flush; }

std::string right(std::int64_t v) {
  std::string s = std::to_string(v);
  return s.size() < 23 ? std::string(23 - s.size(), ' ') + s : s;
}

bool truth(logical4 v) { return kivran::is_true(v); }

}  // namespace

ProgramSwitches read_program_switches(const std::vector<std::string>& args) {
  ProgramSwitches s;
  for (const std::string& arg : args) {
    // Only characters 2 to 4 of the first 12 matter; the prefix character is not tested.
    const std::string w = arg.substr(0, 12);
    if (w.size() >= 4 && w.compare(1, 3, "gux") == 0) s.run_mode = "GUX";
    if (w.size() >= 3 && w.compare(1, 2, "nc") == 0) {
      s.run_mode = "NO_CONSOLE";
      s.no_console = true;
    }
  }
  return s;
}

std::int64_t memory_estimate_mb(const Sizes& s) {
  const std::int64_t bytes = (s.mmc * kRealBytes) + (s.mmci + s.mmcl + s.mmcc) * 4 + s.mmc8 * 8;
  return bytes / 1000000;
}

int run_program(const std::vector<std::string>& args, const StageCalls& calls, const ProgramIo& io) {
  std::array<char, 12> run_mode{};
  std::array<char, 1000> control{};
  std::array<char, 100> options{};
  control.fill(' ');
  options.fill(' ');
  real coupling[3] = {0, 0, 0};

  const ProgramSwitches sw = read_program_switches(args);
  if (sw.no_console && io.release_console != nullptr) io.release_console();
  run_mode.fill(' ');
  std::memcpy(run_mode.data(), sw.run_mode.data(), sw.run_mode.size());

  Sizes s;
  calls.s1(run_mode.data(), control.data(), options.data(), &coupling[0], &coupling[1], &coupling[2], &s.mmc,
           &s.mmci, &s.mmcl, &s.mmc8, &s.mmcc, run_mode.size(), control.size(), options.size());

  line(io, "mmc  = " + right(s.mmc));
  line(io, "mmci = " + right(s.mmci));
  line(io, "mmcl = " + right(s.mmcl));
  line(io, "mmc8 = " + right(s.mmc8));
  line(io, "mmcc = " + right(s.mmcc));
  line(io);
  line(io, "Allocating " + right(memory_estimate_mb(s)) + " Mb of dynamic memory (RAM)");

  Workspace w;
  const bool ok = allocate(w.a, s.mmc, kRealBytes, io) && allocate(w.ia, s.mmci, 4, io) &&
                  allocate(w.l, s.mmcl, 4, io) && allocate(w.d, s.mmc8, 8, io) &&
                  allocate(w.c, s.mmcc * 4, 1, io);
  if (!ok) {
    line(io);
    line(io, "KIVRAN.exe could not allocate enough memory (RAM).");
    if (!sw.no_console && io.error_box != nullptr)
      io.error_box("KIVRAN.exe could not allocate enough memory (RAM)", "KIVRAN");
    return 1;
  }
  line(io);
  line(io, "Allocation successful.");
  // The numeric arrays come zeroed (zero, 0 and false are all bits clear), their pages backed
  // only where a stage writes: the slices a run never uses take no memory. The text cells are
  // blanks.
  static_assert(kFalse4 == 0);
  std::fill_n(w.c.get(), std::max<std::int64_t>(s.mmcc, 0) * 4, ' ');
  real* const A = w.a.get();
  std::int32_t* const IA = w.ia.get();
  logical4* const L = w.l.get();
  double* const D = w.d.get();
  char* const C = w.c.get();
  auto L_at = [&](std::int64_t i) { return i <= s.mmcl ? truth(L[i - 1]) : false; };

  // Stages this build of the engine does not have end the run plainly, not by a crash.
  auto need = [&](bool present, const char* what) {
    if (present) return true;
    line(io);
    line(io, core::not_available_line(what));
    return false;
  };

  // The empty description of an outside 1D scheme. The stages write into these, so each run
  // starts them afresh: a second run in one process sees what a new process would.
  // Module data: none (every run sets them before the stages read them).
  static char labels[2][12];
  std::memset(labels, ' ', sizeof labels);
  labels[0][0] = '1';
  labels[1][0] = '2';
  static std::int64_t table[64];
  static std::int64_t table10[64];
  static std::int64_t table12[64];
  static std::int32_t pair[16];
  static std::int32_t two;
  static std::int32_t one23, one24;
  static std::int32_t set_by_stage;
  static std::int64_t x[3][2];
  static std::int64_t y[8][2];
  for (auto* t : {table, table10, table12}) std::fill_n(t, 64, std::int64_t{0});
  std::fill_n(pair, 16, std::int32_t{0});
  pair[0] = 19;
  two = 2;
  one23 = one24 = 1;
  set_by_stage = 0;
  std::memset(x, 0, sizeof x);
  std::memset(y, 0, sizeof y);
  std::int32_t one = 1;

  if (!need(calls.s3 != nullptr, "Set-up stage 3 is")) return 1;
  logical4 check_only = kFalse4;
  calls.s3(A, IA, L, D, C, &check_only, &labels[0][0], table, table, table10, pair, table12, table, &two,
           &labels[0][0], &labels[0][0], table, table, table, table, table, &set_by_stage, &one23, &one24, 4, 12, 12,
           12);
  const bool external = L_at(20);
  if (truth(check_only)) {
    if (external) {
      if (!need(calls.solver_initialise != nullptr, "The solver hand-over is")) return 1;
      calls.solver_initialise(A, IA, L, D, C, 4);
    }
    return 0;
  }

  logical4 stop = kFalse4;
  logical4 done = kFalse4;
  real t = 0;
  real t_end = 0;
  std::int32_t n_sub = 0;
  if (!need(calls.s4a != nullptr, "Run start (stage 4A) is")) return 1;
  calls.s4a(&t, &t_end, &n_sub, A, IA, L, D, C, 4);
  auto running = [&] { return !truth(stop) && !truth(done) && t_end > t; };

  if (external) {
    if (!need(calls.solver_initialise && calls.solver_s4b && calls.solver_s4c, "The solver time loop is")) return 1;
    calls.solver_initialise(A, IA, L, D, C, 4);
    if (t_end > t) {
      done = kFalse4;
      do {
        calls.solver_s4b(&t, x[0], &one, x[2], x[1], &one, A, IA, L, D, C, &stop, &done, 4);
        calls.solver_s4c(&t, A, IA, L, D, C, &stop, &done, 4);
      } while (running());
    }
    done = kTrue4;
    calls.solver_s4b(&t, x[0], &one, x[2], x[1], &one, A, IA, L, D, C, &stop, &done, 4);
  } else if (L_at(18)) {
    if (!need(calls.medrak_initialise && calls.medrak_s4, "The fast engine is")) return 1;
    calls.medrak_initialise(A, IA, L, D, C, 4);
    if (t_end > t) {
      done = kFalse4;
      do {
        calls.medrak_s4(&t, A, IA, L, D, C, &stop, &done, 4);
      } while (running());
    }
    done = kTrue4;
    calls.medrak_s4(&t, A, IA, L, D, C, &stop, &done, 4);
  } else {
    if (!need(calls.s4b && calls.s4c, "The classic time loop is")) return 1;
    // A pass must make at least one pair of half steps, or time would never advance.
    const std::int32_t passes = std::max<std::int32_t>(n_sub, 1);
    while (t_end > t) {
      calls.s4b(x[0], &one, x[2], x[1], &one, A, IA, L, D, C, &stop, 4);
      for (std::int32_t m = 1; m <= passes; ++m) {
        std::int32_t half = 2 * m - 1;
        calls.s4c(&t, &half, A, IA, L, D, C, &stop, 4);
        if (truth(stop)) break;
        half = 2 * m;
        calls.s4c(&t, &half, A, IA, L, D, C, &stop, 4);
        if (truth(stop)) break;
      }
      if (truth(stop)) {
        calls.s4b(x[0], &one, x[2], x[1], &one, A, IA, L, D, C, &stop, 4);
        break;
      }
    }
  }
  if (!need(calls.s4d && calls.s5, "End of run (stage 5) is")) return 1;
  calls.s4d(A, IA, L, D, C, 4);
  calls.s5(y[0], y[1], y[2], y[3], &one, y[4], y[5], y[6], y[7], &one, A, IA, L, D, C, &stop, 4);
  // A run the user interrupted (the engine's interrupt cell, L(2)) ends with status 1 as an
  // unstable one does: it did not reach its end.
  return truth(stop) || L_at(2) ? 1 : 0;
}

}  // namespace kivran::app

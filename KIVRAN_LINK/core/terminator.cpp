#include "core/terminator.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "kivran/module_reset.h"

namespace kivran::core {
namespace {
[[noreturn]] void exit_terminator(int status) {
  std::fflush(nullptr);
  std::exit(status);
}
std::atomic<TerminateFn> g_terminator{&exit_terminator};
}  // namespace

[[maybe_unused]] const bool kResetAdded = add_module_reset([] { g_terminator = &exit_terminator; });

TerminateFn set_terminator(TerminateFn fn) {
  return g_terminator.exchange(fn ? fn : &exit_terminator);
}

void terminate_process(int status) {
  g_terminator.load()(status);
  exit_terminator(status);
}

void throwing_terminator(int status) { throw ProcessExit(status); }

}  // namespace kivran::core

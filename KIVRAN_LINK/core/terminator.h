#pragma once
// The process terminator: every path that ends the run ends here.
// The program's terminator calls std::exit; tests install one that throws ProcessExit,
// so a fatal path can be tested like any other.

#include <stdexcept>
#include <string>

namespace kivran::core {

using TerminateFn = void (*)(int status);

// Thrown by the test terminator in place of ending the process.
struct ProcessExit : std::runtime_error {
  explicit ProcessExit(int s) : std::runtime_error("process exit " + std::to_string(s)), status(s) {}
  int status;
};

// Ends the process with the status through the installed terminator. If a terminator
// returns, the process is ended with std::exit so that this never returns.
[[noreturn]] void terminate_process(int status);

// Installs a terminator (nullptr restores std::exit); returns the previous one.
TerminateFn set_terminator(TerminateFn fn);

// The terminator tests install: throws ProcessExit{status}.
[[noreturn]] void throwing_terminator(int status);

// Installs a terminator for the lifetime of a scope.
class ScopedTerminator {
 public:
  explicit ScopedTerminator(TerminateFn fn) : previous_(set_terminator(fn)) {}
  ~ScopedTerminator() { set_terminator(previous_); }
  ScopedTerminator(const ScopedTerminator&) = delete;
  ScopedTerminator& operator=(const ScopedTerminator&) = delete;

 private:
  TerminateFn previous_;
};

}  // namespace kivran::core

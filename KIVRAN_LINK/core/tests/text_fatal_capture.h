#pragma once
// Runs a routine that must end the run, with the console captured: returns the exit
// status and the console lines written on the way.

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "core/console.h"
#include "core/exit_state.h"
#include "core/terminator.h"

namespace kivran::testing {

struct FatalResult {
  bool ended = false;
  int status = 0;
  std::vector<std::string> lines;
};

inline FatalResult run_fatal(const std::function<void()>& body) {
  using namespace kivran::core;
  ScopedTerminator guard(&throwing_terminator);
  const ExitState saved_exit = exit_state();
  exit_state().reset();
  exit_state().prompt_at_exit = false;  // nothing waits
  std::ostringstream out;
  ConsoleStreams saved = console_streams();
  console_streams().out = &out;
  console_streams().interactive = false;
  FatalResult r;
  try {
    body();
  } catch (const ProcessExit& e) {
    r.ended = true;
    r.status = e.status;
  }
  console_streams() = saved;
  exit_state() = saved_exit;
  std::istringstream in(out.str());
  for (std::string line; std::getline(in, line);) r.lines.push_back(line);
  return r;
}

// True when `line` is among the captured lines.
inline bool has_line(const FatalResult& r, const std::string& line) {
  for (const auto& l : r.lines)
    if (l == line) return true;
  return false;
}

}  // namespace kivran::testing

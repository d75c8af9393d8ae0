#pragma once
// Runs a path that must end the run: the throwing terminator stands in for the process
// exit, and the console text written from the start of the path is handed back so that a
// test can look for its numbered messages. A path that returns fails the test.

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>

#include "core/terminator.h"

namespace kivran::testing {

inline std::string fatal_console_text(const std::ostringstream& console, const std::function<void()>& fn) {
  core::ScopedTerminator guard(&core::throwing_terminator);
  const std::size_t before = console.str().size();
  try {
    fn();
  } catch (const core::ProcessExit&) {
    return console.str().substr(before);
  }
  ADD_FAILURE() << "the run did not end:\n" << console.str().substr(before);
  return {};
}

}  // namespace kivran::testing

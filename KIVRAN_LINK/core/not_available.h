#pragma once
// A service the model needs that this build lacks: every folder ends the run with the same
// numbered message, naming what is missing.

#include <string>
#include <string_view>

namespace kivran::core {

// The line of ERROR 0090 for a service this build lacks, `what` naming it ("The quadtree mesh
// set-up is"). Inline, so that the console program, which sees only the engine library's
// exports, words a stage the library lacks the same way.
inline std::string not_available_line(std::string_view what) {
  return "ERROR 0090 - " + std::string(what) + " not available in this build.";
}

// The message of not_available_line, with `where` as a second line when the model's line or
// layer that asked for the service is known; then the end of the run.
[[noreturn]] void not_available(std::string_view what, std::string_view where = {});

// The installed service `f`, or the end of the run naming it.
template <class F>
const F& need(const F& f, std::string_view what) {
  if (!f) not_available(what);
  return f;
}

}  // namespace kivran::core

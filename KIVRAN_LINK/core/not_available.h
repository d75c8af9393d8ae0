#pragma once
// A service the model needs that this build lacks: every folder ends the run with the same
// numbered message, naming what is missing.

#include <string_view>

namespace kivran::core {

// "ERROR 0090 - <what> not available in this build.", then the end of the run.
[[noreturn]] void not_available(std::string_view what);

}  // namespace kivran::core

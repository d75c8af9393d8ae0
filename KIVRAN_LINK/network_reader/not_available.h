#pragma once
// A step of the 1D set-up whose body this build lacks.

#include <string_view>

namespace kivran::network_reader {

// "ERROR 0090 - <what> not available in this build.", then the end of the run.
[[noreturn]] void not_available(std::string_view what);

}  // namespace kivran::network_reader

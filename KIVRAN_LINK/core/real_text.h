#pragma once
// The shortest text that reads back to a value of the build's real: a single-precision build
// writes 3.001 for the float nearest 3.001, not the digits of its double.

#include <string>

#include "kivran/real.h"

namespace kivran::core {

std::string real_to_shortest_text(real value);

}  // namespace kivran::core

#pragma once
// The fatal exit of the 1D routines: the text becomes an unlocated message of the run and
// the run ends through the GIS exit. Never returns.

#include <string_view>

namespace kivran::structure_hydraulics {

[[noreturn]] void jolda_abort(std::string_view text);

}  // namespace kivran::structure_hydraulics

#pragma once
// A free list of short map output type keywords (h d V q ZH HAZARD ...) as one flag per map
// output type code.

#include <array>
#include <string_view>

namespace kivran::output_formats {

inline constexpr int kMapOutputTypeCodes = 100;

// Flags indexed by type code 1..100 through core::at1(). Keywords are found by
// case-insensitive containment; each one found is taken out of the list before the next is
// tried, so the longer keywords never also select the letters they hold. Separators and
// unknown words are left in the list and ignored.
std::array<bool, kMapOutputTypeCodes> parse_map_output_types(std::string_view list);

}  // namespace kivran::output_formats

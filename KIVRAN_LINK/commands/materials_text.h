#pragma once
// Helpers shared by the soils and materials readers and their report: the numbered
// messages of the two tables, comma-separated fields and free-format lists of numbers.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kivran/real.h"

namespace kivran::commands {

// Field n (from 1) of a comma-separated line, commas inside quotes not counting; and the
// line from field n on.
std::string csv_field(std::string_view line, int n);
std::string csv_fields_from(std::string_view line, int n);

// Reads the first targets.size() items as reals; a null item leaves its target unchanged.
// False when the list is shorter or an item is no finite number of the build's range.
bool read_list_reals(std::string_view text, std::span<real* const> targets);
// The first item as a whole number of 32 bits.
bool read_list_int(std::string_view text, std::int32_t& value);
// The nearest whole number (halves away from zero); false when it does not fit 32 bits.
bool nearest_int(real value, std::int32_t& result);

}  // namespace kivran::commands

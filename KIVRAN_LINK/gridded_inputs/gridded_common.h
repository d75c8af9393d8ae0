#pragma once
// Small services shared by the grid readers, samplers and writers of this folder.

#include <cstdint>
#include <string>
#include <string_view>

#include "kivran/real.h"

namespace kivran::gridded_inputs {

using kivran::real;

// The engine's verbose setting (information lines of the grid readers).
bool verbose();
// One line to the console and to the log unit (<= 0: console only).
void write_both(int log_unit, std::string_view text);
// A numbered fatal message (line 1 and up to two detail lines), then the run ends.
[[noreturn]] void grid_fatal(std::string_view line1, std::string_view detail1 = {},
                             std::string_view detail2 = {});
// "Should not be here <tag>" on the console (and the log when given), then the run ends.
[[noreturn]] void should_not_be_here(std::string_view tag, int log_unit = 0);
// A countdown entry on the console: the number eight characters wide, the line left open.
void console_countdown(std::int64_t n);
// Trimmed number texts.
std::string int_text(std::int64_t n);
std::string real_text(double v);          // decimals by magnitude
std::string precise_text(double v);       // more decimals by magnitude
// Null test of every grid reader: within 0.001 of the grid's null value.
inline bool is_null(real v, real nodata) {
  const real d = v - nodata;
  return (d < 0 ? -d : d) <= real(0.001);
}

}  // namespace kivran::gridded_inputs

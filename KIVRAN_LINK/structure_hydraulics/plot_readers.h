#pragma once
// Curves read back from the plot files of earlier runs to drive boundaries: formatted files
// found by curve name (layouts N and Y) or by kind code and curve number (layout K), and
// unformatted files of length-framed records. Each reader fills x and y up to the capacity and
// returns the number of points; 0 means no curve. Messages go to the console only.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "kivran/real.h"

namespace kivran::structure_hydraulics {

// name_columns: how many leading columns of a line the caller's line format compares (10).
void read_plot_file(std::string_view file_name, std::string_view plot_text, int name_columns, std::span<real> x,
                    std::span<real> y, std::int32_t capacity, std::int32_t& count, bool& exists);
// name_columns: the columns of a header line that hold the kind code (2).
void find_plot_in_file(std::string_view file_name, std::string_view kind_code, int name_columns,
                       std::int32_t curve_number, std::span<real> x, std::span<real> y, std::int32_t capacity,
                       std::int32_t& count, bool& exists);
void rdunfd(std::string_view file_name, std::string_view plot_text, std::span<real> x, std::span<real> y,
            std::int32_t capacity, std::int32_t& count, bool& exists);
// One axis block of the unformatted file open on unit: 0 the values, 1 start and step, 2 the
// series 0, 1, ...; on failure the unit is closed and count set to 0.
void read_plot_axis(int& unit, std::int32_t block_type, std::span<real> values, std::int32_t& count);

// 1-based positions of the first and last non-blank characters; length + 1 and 0 when blank.
std::int32_t first_nonblank(std::string_view text);
std::int32_t last_nonblank(std::string_view text, std::int32_t length);

}  // namespace kivran::structure_hydraulics

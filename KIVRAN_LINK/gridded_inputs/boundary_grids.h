#pragma once
// Time-varying boundary grids: one grid of a rainfall or stress series read and sampled
// at the centre of every cell of the working domain's window and one cell beyond it,
// straight into the caller's cell array.

#include <cstdint>
#include <span>
#include <string_view>

#include "kivran/real.h"

namespace kivran::gridded_inputs {

using kivran::real;

enum GridBoundaryKind : std::int32_t { kGridBcRain = 1, kGridBcTauX = 2, kGridBcTauY = 3 };

// cells: the domain's padded extent (nx x ny, i fastest); cell (i, j) goes to element
// (i + offset_i, j + offset_j). Elements not sampled keep their values. format 0 is
// replaced by the code of the file's extension (".nc" is netCDF).
void read_bc_grid(std::string_view file, int log_unit, bool interpolate, std::span<real> cells,
                  std::int32_t& format, std::int32_t kind);

// The MetDesk block read last, sampled once more onto the working domain: the other domains
// of a model get the grid the first one read.
void sample_last_metdesk_grid(int log_unit, bool interpolate, std::span<real> cells);

}  // namespace kivran::gridded_inputs

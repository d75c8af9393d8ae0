#pragma once
// The mean water level, or mean depth, over the wet cells that a straight line of cells
// crosses: the source-area triggers, plot output and trigger snapshots read it.

#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "classic_solver/cell_face_flags.h"
#include "classic_solver/solver_grid.h"
#include "kivran/real.h"

namespace kivran::classic_solver {

inline constexpr int kPlotTypeDepth = 16;

// The cells (i, j) a straight line of cells from (i1, j1) to (i2, j2) takes, each the
// nearest one at every step along it, in order (some may lie off the grid); a non-positive
// index takes the other end's value and is overwritten with it.
std::vector<std::pair<int, int>> line_of_cells(int& i1, int& j1, int& i2, int& j2);

// Cells (i1, j1) to (i2, j2) of the padded grid; a non-positive index takes the other end's
// value and is overwritten with it. wet: flags (a byte or 4-byte logicals); bed: depth below datum. type 16
// asks for the mean depth, any other type for the mean level. null_value: the value of a
// line without wet cells (levels only), when the run sets one. Cells off the grid are
// passed over.
real line_mean_level(int& i1, int& j1, int& i2, int& j2, std::span<const std::int32_t> wet, std::span<const real> level,
                     std::span<const real> bed, const SolverGrid& g, int type, std::optional<real> null_value);
real line_mean_level(int& i1, int& j1, int& i2, int& j2, std::span<const Flag> wet, std::span<const real> level,
                     std::span<const real> bed, const SolverGrid& g, int type, std::optional<real> null_value);

// The same with the null value of the run's time-series settings.
real line_mean_level(int& i1, int& j1, int& i2, int& j2, std::span<const std::int32_t> wet, std::span<const real> level,
                     std::span<const real> bed, const SolverGrid& g, int type);
real line_mean_level(int& i1, int& j1, int& i2, int& j2, std::span<const Flag> wet, std::span<const real> level,
                     std::span<const real> bed, const SolverGrid& g, int type);

}  // namespace kivran::classic_solver

#pragma once
// The first step of the fast engine's hand-over: the cell-status layer that tells the GPU
// library which cells it computes and which boundary level graph holds each boundary cell,
// and the check that refuses what the library cannot run.

#include <cstdint>
#include <string>
#include <vector>

#include "grid_solver_coupling/velix_inputs.h"

namespace kivran::fast_engine_coupling {

// Console and run log, one record each; `after_blank` writes an empty record first.
void both_lines(const std::string& text, bool after_blank = false);

// Whether sources are mapped to cells, and whether a weighted rainfall region feeds any.
struct SourceFlags {
  bool hydrograph_index = false, hydrograph_weights = false;
};

// Cell status (ni * nj, first index fastest): 0 computed, 1..254 the level graph of a
// boundary cell, 255 inactive or outside the active window.
constexpr std::int32_t kOutside = 255;

// Fills `status` and checks the boundary entries: an entry the library cannot run ends the
// run; a source region without a computed cell is a warning.
SourceFlags check_boundaries(const grid_solver_coupling::VelixModel& m, std::vector<std::int32_t>& status);

}  // namespace kivran::fast_engine_coupling

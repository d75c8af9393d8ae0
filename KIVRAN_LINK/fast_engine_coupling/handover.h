#pragma once
// The fast engine's hand-over of one domain to the GPU library: the run's options, the grid
// and its cell layers, then the boundaries with their level graphs, hydrographs and source
// maps. Every call goes through gpu_exchange(); a refusal or a library error ends the run.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "fast_engine_coupling/boundary_check.h"
#include "grid_solver_coupling/velix_inputs.h"
#include "kivran/real.h"

namespace kivran::fast_engine_coupling {

// A library call's error flag: 0 goes on; any other ends the run with `message` and the
// line "Return Code = " and the flag.
void check_return(int err, const std::string& message);

// The library's two option arrays as the engine fills them (30 integer places, the 23
// options first; 14 reals).
struct GpuOptions {
  std::array<std::int32_t, 30> ints{};
  std::array<real, 14> reals{};
};
GpuOptions gpu_options(const grid_solver_coupling::VelixModel& m, const SourceFlags& flags);

// Log name, build, options, hardware, the initial state, plot-output points and the cell layers.
void send_grid_and_layers(grid_solver_coupling::VelixModel& m, const SourceFlags& flags);
// The boundaries and the source maps; `curves` counts the depth-discharge curves sent.
void send_boundaries(const grid_solver_coupling::VelixModel& m, const SourceFlags& flags,
                     std::vector<std::int32_t>& status, int& curves);
// The whole hand-over of the gathered model (one domain).
void fast_engine_initialise_model(grid_solver_coupling::VelixModel& m);

}  // namespace kivran::fast_engine_coupling

#pragma once
// The 1D reporting locations during a run: a point reports its node's level, a line the total
// flow of the channels it crosses (signed by direction), a region the water stored in its
// nodes. They start at run start, follow the results pass (largest values and largest changes
// in one pass, with their times, and each point's and line's value at the other's maximum)
// and are copied into every output record.

#include <array>
#include <cstdint>
#include <vector>

#include "network_hydraulics/head_solve.h"
#include "network_hydraulics/jolda_step.h"
#include "network_reader/network_tables.h"
#include "network_reader/results_1d.h"

namespace kivran::network_hydraulics {

// What the pass keeps of each location beside its record: the current value, whether the
// first change is still to be skipped, and whether a point's maximum rose in this pass.
struct RlRunState {
  std::array<std::vector<double>, 3> current;
  std::array<std::vector<bool>, 3> first_pass;
  std::vector<bool> raised_now, raised_ever;
  // Coupled to the grid or quadtree solver, whose flows the lines do not add.
  bool outside_solver = false;
  void reset() { *this = RlRunState{}; }
};
RlRunState& rl_run_state();

// At run start (t seconds), from the current levels, velocities and areas.
void start_reporting_locations(network_reader::ReportingLocations& rl, const JoldaState& s, HeadSolveData& h,
                               RlRunState& st, double t);

// After a results pass (not the reset pass): tau the sample time (seconds), the level and
// flow samples per node and channel (the sample first). A line or region that 2D plot output
// reports to adds the flow or volume it keeps (rl.offsets); a line does not on the grid or
// quadtree solver.
void update_reporting_locations(network_reader::ReportingLocations& rl, const JoldaState& s, HeadSolveData& h,
                                RlRunState& st, double tau, const std::vector<std::array<double, 3>>& level_sample,
                                const std::vector<std::array<double, 3>>& flow_sample);

// The current values into output record k (from 1).
void store_reporting_locations(const RlRunState& st, network_reader::Results1d& out, std::int32_t k);

}  // namespace kivran::network_hydraulics

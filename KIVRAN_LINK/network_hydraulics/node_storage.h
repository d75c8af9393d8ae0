#pragma once
// The water a 1D node holds at its level, from its storage table (trapezoids of the area
// between the table's rows, continued at the last two rows' mean area above the top), and
// the network's storage with which the 1D volume account starts.

#include <cstdint>
#include <span>

#include "network_hydraulics/head_solve.h"

namespace kivran::network_hydraulics {

// The volume a storage table holds at `level`: the trapezoid from the bracketing row.
double node_table_volume(NodeStorage& st, double level);

// The volume of node `node` (from 1) at `level`; nodes of another engine, and level
// boundaries, hold none here. A node outside 1 .. count ends the run.
double jo_node_vol(HeadSolveData& h, std::span<const double> level, std::int32_t node, std::int32_t engine);

// Sums the nodes' volumes into the 1D account as its storage now and at every report set's
// last report, and clears the sets' volumes and results (the cumulative totals stay).
double node_channel_storage(HeadSolveData& h, std::span<const double> level, std::int32_t engine);

}  // namespace kivran::network_hydraulics

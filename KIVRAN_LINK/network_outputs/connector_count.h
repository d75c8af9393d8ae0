#pragma once
// The network layer's lines as stage 1 needs them before any node or channel exists: each
// connector's first and last vertex, with the pit search the two ends of every other line,
// and the northing extent of the lines' reference points.

#include "network_outputs/process_1d_network.h"

namespace kivran::network_outputs {

// One 1d_nwk layer (MIF or SHP), named by the line's value against its folder.
void count_1d_connectors(const network_reader::JcfLine& line, StageOneTables& t,
                         network_reader::JoldaCounts& sizes);

// The middle of a two-vertex line, else the point at half its length.
void line_reference_point(std::span<const double> x, std::span<const double> y, int n, double& rx, double& ry);

}  // namespace kivran::network_outputs

#pragma once
// The network layer's lines as stage 1 needs them before any node or channel exists: each
// connector's first and last vertex, with the pit search the two ends of every other line,
// and the northing extent of the lines' reference points.

#include "network_outputs/process_1d_network.h"
#include "network_setup/connectors_1d.h"

namespace kivran::network_outputs {

// One 1d_nwk layer (MIF or SHP), named by the line's value against its folder: the
// connector reader counting into the stage-1 tables.
void count_1d_connectors(const network_reader::JcfLine& line, StageOneTables& t,
                         network_reader::JoldaCounts& sizes);

// The network layers' channels, nodes and pits, counted into the stage-1 tables by the
// network layer reader (t.pit_search_pass: the sweep for pit points).
void count_1d_element_data(const network_reader::JcfLine& line, StageOneTables& t,
                           network_reader::JoldaCounts& sizes);

// The node, manhole and network layers' points counted into the stage-1 node table by the
// node reader (t.manhole_layer / t.node_layer say which layer).
void count_1d_nodes(const network_reader::JcfLine& line, StageOneTables& t, network_reader::JoldaCounts& sizes);

using network_setup::line_reference_point;

}  // namespace kivran::network_outputs

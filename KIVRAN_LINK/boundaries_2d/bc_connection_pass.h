#pragma once
// The connection pass of a Read GIS command's 2d_bc layers, the grid's and the mesh's: before
// any other object is read, every CN (or EC) line and, where the reader takes them, every SC
// line is snapped to a 1D node or an outside unit and kept in the command's connection table,
// for the HX, SX and SH/SD objects that follow to find.

#include <functional>
#include <string>
#include <vector>

#include "boundary_database/bc_command_loop.h"
#include "boundary_database/bc_connections.h"
#include "boundary_database/bc_reader_rules.h"
#include "boundary_database/bc_sizing_pass.h"

namespace kivran::boundaries_2d {

struct ConnectionPassCall {
  int log_unit = 0;
  const boundary_database::BcReaderRules* rules = &boundary_database::kGridReaderRules;
  boundary_database::SnapPoints nodes, units;  // nodes numbered from 1, units after them
  double snap_tolerance = 0;
  int capacity = boundary_database::kMaxConnectionsClassic;  // entries one command may hold
  std::string blank_type;  // the type of an object that gives none (rules.blank_type_taken)
  // The grid whose axes place an SC line that ends on a cell (rules.sc_connections).
  const boundary_database::SizingGrid* grid = nullptr;
  // A matched node's (or unit's) bed; nodes the reader holds no bed for give 0.
  std::function<double(int node)> bed;
};

// Fills `links.connections` afresh and, per entry, `values`: a CN line's node bed; an SC
// line's node bed or, for an SC line ending on a cell, the second local coordinate of its far
// end (the first is the entry's f). Every layer is left at its first object. False when a CN
// line snapped to no node (ERROR 2024 posted; the pass goes on).
bool connection_pass(const std::vector<boundary_database::BcLayer>& layers, const ConnectionPassCall& call,
                     boundary_database::BcReaderContext& links, std::vector<double>& values);

}  // namespace kivran::boundaries_2d

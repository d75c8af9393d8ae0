#pragma once
// What the 1D step takes at run start from the tables the set-up left beside the network:
// the boundaries of every node (level and flow entries, QT region references and their
// curves) for the head solve, and each channel's structure data (weir row, culvert
// coefficients and barrels, in-line neighbours, manhole angles, erosion record, pump and
// depth-discharge curves) for whichever channel pass runs. Each input is read here once, so
// the 2013 passes and the original routine's passes read it alike.

#include <array>
#include <cstdint>
#include <vector>

#include "boundary_database/bc_1d_tables.h"
#include "kivran/real.h"
#include "network_hydraulics/head_solve.h"
#include "network_reader/network_tables.h"
#include "structure_hydraulics/structure_rules.h"

namespace kivran::network_hydraulics {

// The head solve's boundaries from the 1D boundary tables: each node's kind and entries
// (level family: harmonic, level series, level of flow; flow family: constant, flow series,
// flow of level), the curves with their fits and ramps, and the QT region references, their
// filters and names. Nodes beyond the tables keep none.
void load_head_boundaries(const boundary_database::Bc1dTables& t, HeadSolveData& h);

// One channel's structure data as the set-up stored it.
struct ChannelStructureInputs {
  bool has_weir = false;
  structure_hydraulics::WeirRow weir;  // words 1 to 12
  bool has_culvert = false;
  std::array<real, 4> culvert_coef{};  // height and width contraction, entry loss, exit coefficient
  std::int32_t barrels = 1;
  std::int32_t inline_us = 0, inline_ds = 0;  // the in-line channel at node 1 and node 2, 0 none
  // Angles in degrees to the channel at each position of a node's list: [0] node 1, [1] node 2.
  std::array<std::vector<double>, 2> angles;
  bool has_vargeo = false;
  std::array<real, 8> vargeo{};
  std::int32_t curve = 0;  // pump or depth-discharge curve, 0 none
  // The number of like units side by side (weirs, gates, spillway bays, pumps, depth-discharge
  // channels and pits), which multiplies the flow area of one unit; 1 for every other kind.
  real units = 1;
  // A depth-discharge channel's or pit's width, which multiplies its curve's flow; 1 else.
  real width_units = 1;
  // A depth-discharge channel's or pit's own width (its outlet width as given), over which its
  // flow area is measured; 0 for every other kind (the section's width is used).
  real width = 0;
  // A depth-discharge pit's outlet: the culvert that leaves the node it drains to, its width
  // and its depth (a circular culvert's diameter for both). Without one the pit's flow comes
  // from its curve alone.
  bool outlet_pipe = false;
  real outlet_width = 0, outlet_depth = 0;
};
ChannelStructureInputs channel_structure_inputs(const network_reader::Network1d& net, std::int32_t channel);

// The pump and depth-discharge curves of the run (curve k at k - 1) and the bridges' loss
// curves after them, each with its own cached segment, as the structure rules read them.
// Rebuilt from the stored curves by load_structure_curves; the views stay valid until the
// next load.
struct StructureCurves {
  std::vector<std::vector<real>> x, y, b, c, d;
  std::vector<int> segment;
  std::vector<bool> spline;
  std::vector<structure_hydraulics::CurveRef> refs;
  std::int32_t pit_curves = 0;  // refs[0 .. pit_curves - 1] are the database's curves
  // Per bridge channel (by channel number, 0 none): its loss curve in refs and its four
  // coefficients (pier factor, entrance and exit losses, deck loss).
  std::vector<std::int32_t> bridge_curve;
  std::vector<std::array<real, 4>> bridge_coef;
  const structure_hydraulics::CurveRef* bridge_loss(std::int32_t channel) const;
  // A pit database curve's flow area and the factor of its orifice flow past its last depth.
  std::vector<real> flow_area, orifice_factor;
  // A pit database curve's entry width: a pit whose head passes the curve's last depth flows
  // as an orifice of this width (below 0.001, none: it keeps the curve's last flow).
  std::vector<real> orifice_width;
  void reset() { *this = StructureCurves{}; }
};
StructureCurves& structure_curves();
void load_structure_curves(const network_reader::Network1d& net, StructureCurves& out);

// An M or QO channel's flows and areas laid out for the two-way look-up, with its cached rows.
struct FlowMatrixCopy {
  std::vector<real> axis1, axis2, flow, area;
  std::int32_t row1 = 1, row2 = 1;
  structure_hydraulics::MatrixTable table();
};
// The channel's matrix from the structure tables (false, the copy empty, when it has none).
bool copy_flow_matrix(const network_reader::Channel1d& ch, FlowMatrixCopy& out);

}  // namespace kivran::network_hydraulics

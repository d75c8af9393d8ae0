#pragma once
// The classic solver's share of the volume account: per domain and half step, the flows
// across the listed boundary cells, the cell sources and the SX exchange turned into volumes
// and booked with the change of storage into the 2D ledger; the net outflow of the boundary
// cells; the volume handed to the 1D nodes through HX links; a per-cell volume error; and the
// corrector that nudges levels towards zero cell error. Everything works on the working 2D
// domain (geometry_control::domain_2d): its cell sides, half step, wet/dry depth, window and
// flow-constriction switch.

#include <array>
#include <cstdint>
#include <span>

#include "geometry_control/kgc_state.h"
#include "kivran/real.h"

namespace kivran::time_step {

using kivran::real;
using LogicalGrid = geometry_control::GridView<std::int32_t>;  // 4-byte logicals, lowest bit
using FlagGrid = geometry_control::GridView<std::int8_t>;     // flags a byte each, lowest bit
using RealGrid = geometry_control::GridView<real>;

// The faces of the working domain as the flow across them is formed. Grids are padded,
// 1-based, i fastest; the u-face (i, j) lies between cells (i, j) and (i, j+1), the v-face
// (i, j) between (i, j) and (i+1, j).
struct CellFaces {
  FlagGrid u_open, v_open;       // the face can carry flow
  FlagGrid neighbour;            // tested on the cell across each face
  RealGrid du, dv;               // the face's bed depth below datum
  RealGrid u_width, v_width;     // flow-constriction width factors
  RealGrid u_cap, v_cap;         // flow-constriction depth caps
};

// How the face depth is formed (the free-overfall depth when it is on).
struct FaceDepthRule {
  bool free_overfall = false;
  real free_overfall_factor = real(0);
};

// The corrector's settings: passes, the largest level change it makes (a rate of water
// level, m/s) and the fraction of each cell's error it removes.
struct CorrectorSettings {
  std::int32_t iterations = 1;
  real limit = real(0.01);
  real factor = real(1);
};

// Inflow and outflow (m3/s, both >= 0) of cell (i, j) across its four faces, at levels h and
// velocities u, v.
void cell_face_flows(int i, int j, const RealGrid& h, const RealGrid& u, const RealGrid& v, const CellFaces& faces,
                     const FaceDepthRule& rule, double& inflow, double& outflow);

// What the accounting of a domain reads and writes.
struct ClassicBalanceArrays {
  FlagGrid excluded;  // flag X: no storage or source accounting
  FlagGrid counted;   // flag A: counted, with a cell error and correction
  FlagGrid counted_no_sink;  // flag B: counted; its negative source is not
  FlagGrid evaluate_boundary;  // the listed boundary cell is evaluated
  CellFaces faces;
  // The listed boundary cells: kind, link number and cell, one entry each.
  std::span<const std::int32_t> bc_kind, bc_link, bc_i, bc_j;
  std::span<const std::int32_t> link_kind;  // per link: 1 books it as a head boundary
  std::span<const std::int32_t> link_node;  // per link: its 1D node
  std::span<real> node_exchange;            // per 1D node: volume exchanged with the 2D domain
  std::int32_t network_nodes = 0;           // nodes of the engine's own 1D network
  RealGrid h, u, v, h_start;                // h_start: levels at the start of the half step
  RealGrid source;                          // m/s of level, positive adds water
  std::array<RealGrid, 2> sx;               // SX rates (m/s) of the two channels
  RealGrid d;                               // bed depth below datum
  RealGrid net_outflow;                     // of each listed boundary cell, m3/s (written)
  LogicalGrid scratch;                      // not yet booked
  std::array<RealGrid, 3> cell_error;       // layers 1 and 2 accumulate; 3 the corrector's
  std::span<const std::int32_t> row_count;  // per row j (1-based): its active cells
  geometry_control::IntGrid row_cells;      // (k, j): the i of row j's k-th active cell
  RealGrid storage_factor;                  // fraction of the cell area that stores water
  // The flows (m3/s, towards the higher index) the solve took through the U and V faces:
  // when kept, a cell whose level is imposed books what its neighbours' solve took from it.
  RealGrid qfu, qfv;
  bool kept_flows = false;
  // Seconds of the half step just swept; 0 takes the working domain's fixed half step. An
  // adaptive clock changes the step from one step to the next while the domain keeps its
  // fixed one: the rates are booked over the step the sweep took.
  double half_step = 0;
};

// The call's mode: the first sweep of a step clears the step rates and books nothing; the
// boundary refresh only evaluates the boundary cells' net outflow; the corrector only
// corrects.
struct ClassicBalanceMode {
  bool first_sweep = false;
  bool boundary_only = false;
  bool corrector_only = false;
};

// One accounting (or correction) of the working domain, booked to its entry of the 2D ledger.
void classic_row_update(ClassicBalanceArrays& a, const ClassicBalanceMode& mode, const FaceDepthRule& rule,
                        const CorrectorSettings& corrector);

// The face rule and corrector settings of the control files.
FaceDepthRule face_depth_rule_from_control();
CorrectorSettings corrector_settings_from_control();

}  // namespace kivran::time_step

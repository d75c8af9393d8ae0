#pragma once
// Sampled elements merged into the working 2D domain: element by element the command's
// options decide whether the element is replaced by its sampled description or shifted by
// its ADD amount; a clip layer of regions restricts the merge to the elements whose
// reference points lie inside a region; a check layer receives one symbol per element.

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "geometry_control/kgc_state.h"
#include "geometry_control/xf_cache.h"
#include "subgrid_sampling/sgs_data.h"

namespace kivran::subgrid_sampling {

// The decision for one entry: whether the element is updated and the change reported.
struct SgsDecision {
  bool update = false;
  double change = 0;
};
struct SgsDecisionInput {
  bool add = false, lower_only = false, raise_only = false;
  int maxmin = 1;                 // 0 ignore, 1 minimum, 2 median, 3 centre
  bool has_elevation = true;      // the element's stored value is above -99998
  double e_old = 0, e_new = 0;    // lowest elevations
  double m_old = 0, m_new = 0;    // medians
  double c_old = 0, c_new = 0;    // centres
  double zadd = -99999;           // the ADD amount; present above -99998
};
SgsDecision sgs_update_decision(const SgsDecisionInput& in);

struct SgsUpdateCall {
  int log_unit = 0;
  int domain = 1;
  const geometry_control::KgcGrids* grids = nullptr;
  bool add = false, lower_only = false, raise_only = false;
  bool store = false;
  const std::vector<geometry_control::XfPoint>* list = nullptr;
  int count = 0;
  int out_count = 0;  // out
  bool clip_on = false;
  std::string clip_layer;
  int check_layer = 0;
  std::string label;
};
void sgs_update_values(SgsUpdateCall& call);

// A boundary connection lowered element (i, j) of `kind` (2 cell, 3 u-face, 4 v-face; any
// other kind is left alone) to the stored (negated) value, by `amount`: by the SX Z flag
// approach the element becomes flat at its new elevation (Method A) or its whole sub-grid
// description moves down with it (Method B). `sgs_arg` is not used.
void sgs_z_by_flag_approach(int domain, int sgs_arg, int kind, int i, int j, real stored, real amount);

// The quadtree form: the element's slots as the quadtree boundary reader holds them (four
// curve parameters, two further face parameters, five statistics; null slots are skipped).
void sgs_z_by_flag_approach_ortis(int log_unit, int code, int element, real elevation, real delta,
                                  const std::array<real*, 6>& q, const std::array<real*, 5>& e);

// A stored sample of the lattice sampling as a point of the sub-grid check layer `layer`
// (nothing below 1): (x, y) in the domain's frame, its change and new elevation.
void sgs_write_zpt_check_objects(int layer, std::string_view label, double x, double y, double dz, double value);

// Where lattice point (a, b) lies (a along i, b along j, 1-based; the lattice's cell
// offsets off_i, off_j): its cell and position in the cell's n by n patch, and the up to
// four corner patches (nH by nH) that hold it. A point on a cell's lower edge is the last
// sample of the cell below. Cells of the grid's first row or column are not valid.
struct SgsCuvh {
  int ci = 0, cj = 0, pi = 0, pj = 0;
  bool valid = false, edge_i = false, edge_j = false;
  std::array<int, 4> hi{}, hj{}, hpi{}, hpj{};
  std::array<bool, 4> hvalid{};
};
SgsCuvh sgs_get_CUVH(int log_unit, int a, int b, int off_i, int off_j);

// The check-layer symbol of a change.
const char* sgs_change_symbol(double change);

}  // namespace kivran::subgrid_sampling

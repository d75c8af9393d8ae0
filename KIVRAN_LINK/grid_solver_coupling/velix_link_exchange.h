#pragma once
// The 1D/2D links at an exchange with the grid solver library: the SX cells' depths pulled
// into their levels, distribution depths and face flows, the SX flows (and tracer
// concentrations by group) pushed, the HX cells' levels pushed from their two 1D levels and
// their sources pulled, and the values of the variable-Z shapes the 1D network triggers.

#include <array>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "kivran/real.h"

namespace kivran::grid_solver_coupling {

// The SX cells of the model. Records are numbered from 1; the library holds the cells that
// `list` names, in that order: its k-th cell is record list[k - 1].
struct SxLinks {
  std::vector<int> i, j;                    // per record, the cell
  std::vector<int> list;                    // the library's cells, as record numbers
  std::vector<int> group;                   // per record, its tracer group (1-based)
  std::vector<int> upstream;                // per group, the group feeding it; -1 none known
  std::vector<std::array<real, 9>> records;  // per record: [0], [1] the 1D flow into the cell
  std::vector<real> level;                  // per record, -99999 dry
  std::vector<real> distribution;           // flow depths (records), then head depths
  std::vector<real> concentration;          // per library cell
  int size() const { return static_cast<int>(i.size()); }
};

// The domain's grid (`ni` by `nj`, the first index fastest) and how a cell is named and
// placed in messages.
struct LinkGrid {
  int ni = 0, nj = 0;
  std::span<const real> zc;  // bed, positive down
  std::function<std::string(int, int)> cell_text;
  std::function<double(int, int)> centre_x, centre_y;
};

struct SxSettings {
  real wet_dry_depth = real(0.002), negative_depth = real(-0.01);
  real flow_cutoff = 0, head_cutoff = 0;
  bool head_cutoff_on = false;
  bool negative_messages = true;
  bool face_flows = false;  // a host, structure losses at SX or the SX head adjustment
  bool tracer = false;
  double t = 0;  // h, for the messages
};

// Pulls the depths of the cells the library holds into their records' levels and
// distribution depths (and face flows when asked); a depth below the negative depth is
// counted, with WARNING 3991 when the messages are on. Returns the count.
int velix_pull_sx_depths(const LinkGrid& g, const SxSettings& s, SxLinks& x);
// SX levels and distribution depths from the engine's own water levels `h` (by cell).
void levels_for_cell_list(const LinkGrid& g, std::span<const real> h, const SxSettings& s, SxLinks& x);
// Pushes the flows of the library's cells, with the tracer concentration of each cell's
// upstream group where the 1D network flows in (ERROR 4007 where none is known).
void velix_push_sx_sources(const LinkGrid& g, const SxSettings& s, SxLinks& x);

// HX cells: the levels of the two 1D nodes around each and the weight of the second.
struct HxLinks {
  std::vector<int> i, j;
  std::vector<real> z1, z2, w;
  std::vector<real> source;  // pulled: the net inflow of each cell
};
// Levels between the two nodes' levels, never below the cell's bed and wet/dry depth.
void velix_push_hx_levels(const LinkGrid& g, real wet_dry_depth, const HxLinks& x);
void velix_pull_hx_sources(HxLinks& x);
// Each cell's mean net inflow over the exchange just run into x.source: the water the cells
// gave over it, which the network steps over whole.
void velix_pull_hx_exchange_inflows(HxLinks& x);

// Variable-Z shapes triggered by the 1D network: kind -11 a node's level, -12 another item's
// current value (both reached through `value_of(kind, item)`); other kinds send nothing new.
struct VarZTriggers {
  std::vector<int> kind, item;
  std::vector<real> value;
};
void velix_push_varz_levels(VarZTriggers& v, const std::function<real(int, int)>& value_of);

}  // namespace kivran::grid_solver_coupling

#pragma once
// Exchange of one 1D node with the working 2D domain through its links: the node's HX
// cells (on a boundary line between two nodes) and SX cells (a group that gives the node
// its head and takes its flow). One call does one of four exchanges: collect the 2D flows
// of the node, take its head from its SX cells, give its head to its HX cells, or give its
// flow to its SX cells. The per-cell quantities are prepared by the link code before.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "kivran/real.h"

namespace kivran::classic_run {

// Maps a link's stored node number onto the numbering of the 1D scheme in use.
struct LinkNodeNumbering {
  bool renumber = false;
  int first = 0;
  std::vector<int> table;  // table(n - first) at [n - first - 1]
  int map(int n) const;
};

// One linked cell of the link index.
struct LinkEntry {
  int i = 0, j = 0;
  int node = 0;  // negative: left out of SX depth weighting when the exclusion switch is on
  real w = 0;    // share of the second line end
  real head = real(-99999);
  real depth_flow = 0;  // depth above the SX flow cut-off
  real depth_head = 0;  // depth above the SX head cut-off
  real bed = 0;
  real flow = 0;  // flow of the cell towards the 1D side
  bool active = true;
  // (1) share of the node flow, (2) share under outside numbering, (3)/(4) signed values
  // along x and y, (5)-(8) flows through the faces towards (i, j-1), (i, j+1), (i-1, j),
  // (i+1, j), (9) share of the second flow value.
  std::array<real, 9> r{};
  // HX boundary levels and their marked-off flags, first and second line end.
  real level1 = 0, level2 = 0;
  bool marker1 = false, marker2 = false;
  real velocity = 0;
};

struct FurtherConnection {
  int node = 0;
  int marker = 0;
  real flow = 0;
};

struct LinkNode {
  int number = 0;
  std::string name;
  real second_flow = 0;
  real angle = 0;  // radians
  real velocity = 0;
  std::vector<int> hx_first, hx_second, hx_whole, sx;  // entry numbers, from 1
  bool outside_scheme = false;
  std::array<real, 3> flow_sums{};
};

struct LinkSettings {
  bool head_cutoff = false;
  bool sx_head_adjustment = false;
  int sx_storage_approach = 0;
  int velocity_mode = 0;         // 0 none, 1 speed, 2 along the node direction
  int velocity_aggregation = 1;  // 1 depth-weighted, 2 maximum
  bool exclude_negative = false;
  bool keep_flow_sums = false;
  real wet_dry_depth = real(0.002);
  bool distribute_hx = false;
  bool distribute_2d2d = false;
  int node_limit = 0;
  bool write_check_files = false;
  real g = real(9.80665);
  int solver_select = 1;
  real dx = 1;  // cell dimension along j
};

// The working domain's per-cell markers (nx along i by ny along j, i fastest).
struct LinkCellMarkers {
  int nx = 0, ny = 0;
  std::vector<char> marked;
  char& at(int i, int j) {
    return marked[static_cast<std::size_t>(i - 1) + static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(nx)];
  }
  bool is_marked(int i, int j) const;
};

enum class LinkExchange { kQTo1D, kHFrom2D, kHTo2D, kQFrom1D };

// The rows of one link check file: a header of node names, then one row per time.
struct LinkCheckFile {
  int unit = 0;  // 0: not written
  int remembered = -1;
  bool first_pass = false;
};

struct LinkContext {
  std::span<LinkEntry> entries;
  std::span<const FurtherConnection> further;
  LinkNodeNumbering numbering;
  LinkSettings settings;
  LinkCellMarkers* markers = nullptr;
  std::array<LinkCheckFile, 4> check;  // indexed by LinkExchange
  double time = 0;                     // hours
  int log_unit = 0;
};

// The link check files' names after the run's output name, in LinkExchange order.
std::array<std::string, 4> link_check_file_names(const std::string& output_name);

// Which exchange three leading flags select; false when the first is clear (the node's
// links were never indexed).
bool select_link_exchange(bool indexed, bool second, bool third, LinkExchange& e);

// One exchange of `node`; returns whether any entry of the node was found (the giving of
// the head leaves `found` as it was).
void sx_hx_link_update(bool indexed, bool second, bool third, LinkNode& node, real& a, real& b, bool& found,
                       LinkContext& ctx);

}  // namespace kivran::classic_run

#pragma once
// The boundary control reader of one 2D domain: reads the domain's .kbc into boundary slots
// and their tables, HX links to 1D nodes and SH/SD source links, checks what it stored
// against what the sizing pass reserved, and writes the boundary check layer and the
// boundary tables check file. It walks layers and selects cells with the sizing pass's own
// code (boundary_database/bc_layer_walk.h), so the two can never disagree on a cell.

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "boundaries_2d/bc_rainfall.h"
#include "boundary_database/bc_connections.h"
#include "boundary_database/bc_layer_walk.h"
#include "boundary_database/bc_settings_lines.h"
#include "boundary_database/bc_sizing_pass.h"
#include "core/numbers.h"
#include "gis_objects/lookup_routines.h"
#include "kivran/real.h"

namespace kivran::boundaries_2d {

namespace bd = kivran::boundary_database;

// Slot kinds, in the order of the counter rows. Converted QT objects keep one slot per
// object of their own (kQtHx); their cells are HX links.
enum BcKind : int { kHT, kHS, kHQ, kQT, kQC, kVT, kVC, kWT, kST, kSH, kSX, kHX, kVG, kQtHx, kKindCount };

struct BcTable {
  // > 0: rows of its own; -k: uses the table of slot k of the same kind; 0: none.
  int rows = 0;
  std::vector<real> t, v1, v2, v3;
};

struct BcSlot {
  int id = 0;         // i * 10000 + j (HQ: the description number)
  int i = 0, j = 0;   // padded
  std::string flags;  // 3 characters as read
  BcTable table;
  bool sd = false;  // an SD source, told apart from SH by this flag alone
  real a = 0, d = 0, slope = 0;
  int object = 0;  // the object counter of the object that made it
  // Links: HX cells (node1 the larger share, weight the share of node2), SH/SD (p, q),
  // converted QT (the virtual node in node1).
  int node1 = 0, flow_node = 0, node2 = 0;
  real weight = 0;
  int link_kind = 0;  // HX: 0 HX, 1 converted QT, 2 2D link
  int method = 1;
  real factor = 1;
  int domain = 1;
};

struct BcSlots {
  std::array<std::vector<BcSlot>, kKindCount> kind;
  std::vector<BcSlot>& operator[](BcKind k) { return kind[static_cast<std::size_t>(k)]; }
  const std::vector<BcSlot>& operator[](BcKind k) const { return kind[static_cast<std::size_t>(k)]; }
};

// The cells of a converted QT line (HX cells of its virtual node) take the line's flow as an
// inflow on every scheme: no level of the node is imposed on them and no flow goes back.
inline bool qt_line_cell(const BcSlot& s) { return s.link_kind == 1; }
// The cells of the domain's converted QT line `line` (a slot of kQtHx), in slot order.
inline std::vector<std::pair<int, int>> qt_line_cells(const BcSlots& slots, const BcSlot& line) {
  std::vector<std::pair<int, int>> cells;
  for (const BcSlot& h : slots[kHX])
    if (qt_line_cell(h) && h.node1 == line.node1) cells.emplace_back(h.i, h.j);
  return cells;
}

// A 1D node that connection objects can snap to.
struct BcNode {
  std::string id;
  double x = 0, y = 0;
  real bed = real(-99999);   // the first value of its level record
  std::vector<real> levels;  // the rest of the level record (the bed is kept in `bed`)
  // Automatic pit/node connections: the 4-character code ("----" none), the node kind,
  // width and spreading count, and the domain it was linked to.
  std::string connection = "----";
  int kind = 0;
  real width = 0;
  int spread = 0;
  int domain_link = 0;
  // Tables attached to the node (1-based rows of BcReaderCall::node_tables); a pit's rows
  // move with its levels.
  std::vector<int> tables;
};

// A unit of the outside river package, standing in for a 1D node (numbered after the
// network's nodes).
struct BcUnit {
  std::string id;
  double x = 0, y = 0;
  real bed = 0;
  int type = 0;      // 19 river; 2 and 65 head boundaries
  int upstream = 0;  // the unit just upstream of it in the package's chain (0 none)
  int used = 0;      // 1 taken by an HX cell, 2 by an SX cell
};

// The current domain's fields the links change (padded, first index fastest); any may be
// null, and then the checks that need it are not made.
struct BcDomainFields {
  int nx = 0, ny = 0;
  real* zc = nullptr;       // negated elevations
  real* zc_copy = nullptr;  // the kept copy of ZC, changed with it
  real* zu = nullptr;
  real* zv = nullptr;
  real* zh = nullptr;
  std::int32_t* code = nullptr;  // 1 active
  real wet_dry = 0, side_wet_dry = 0;
  // HX cells add their form loss to the cell's value and (classic scheme) to their four
  // sides', and write their weir factor to the four sides.
  real* flc = nullptr;
  real* flc_u = nullptr;
  real* flc_v = nullptr;
  real* wrf_u = nullptr;
  real* wrf_v = nullptr;
  // Cleared at every SX cell of the domain once the file is read (current defaults).
  real* sx_cleared = nullptr;
  // Where oblique boundary lines cross their cells, and the staircase faces.
  gis_objects::BcLineGrids oblique;
  std::size_t at(int i, int j) const {
    return core::index0(i) + core::index0(j) * static_cast<std::size_t>(nx);
  }
};

// Settings the .kbc makes that outlive one file.
struct BcReaderSettings : bd::BcFileSettings {
  void reset() { *this = BcReaderSettings{}; }
};
BcReaderSettings& bc_reader_settings();

struct BcReaderCall {
  std::string kbc_path;  // its folder resolves the names in the file
  // The run's rainfall settings; the global rainfall's factor and losses, the cell size and
  // the row capacity come from the file and the domain.
  RainfallSettings rainfall;
  int unit = 0;          // the .kbc already open on this unit; 0: opened here from kbc_path
  int log_unit = 0;
  int domain = 1, n_domains = 1;
  std::string domain_name;
  bd::SizingGrid grid;
  bd::CellMethod method = bd::CellMethod::kA;
  bool alignment_cc = false;
  bool oblique_method_1 = false;
  bool oblique_method_2 = false;
  bool line_cell_variant = true;   // METHOD C's second traversal
  bool line_cell_method_d = true;  // HX shares by projection
  int defaults_year = 2030;
  bool grid_solver = false;  // else the classic scheme
  bool streamlines = false;  // the sizing pass met a stream layer in the domain's file
  bool velix_hq_total = false;
  int link_2d2d_approach = 4;  // LINK 2D2D APPROACH, METHOD A to D as 1 to 4
  bool event_source_used = false;
  bool verbose = false;
  std::vector<std::string> scenarios, events;  // the run's nine slots each
  // Check outputs: wanted for "<BCC>", the check-file prefix and the control file's path.
  bool check_files = false;
  std::string check_prefix, control_file, gis_ext = ".mif";
  double start_time = 0, end_time = 1;   // hours
  std::vector<BcNode>* nodes = nullptr;  // 1D network nodes (numbered from 1); codes are marked
  std::vector<std::vector<real>>* node_tables = nullptr;  // rows the nodes' `tables` name
  // Units of the outside river package (empty when it is not linked); numbered after the
  // network's nodes. METHOD B of its link approach puts the chosen unit in both node slots.
  std::vector<BcUnit>* units = nullptr;
  bool ulma_method_b = false;
  bool sx_unit_type_error = true;  // SX RVX UNIT TYPE ERROR
  double snap_tolerance = 0.001;
  BcDomainFields fields;
  // SX and HX level rules: the SX lowering limit (no limit when SX ZC CHECK is ON), whether
  // 2050 is an ERROR, the CHECK threshold of ZC changes and the model's length unit.
  double sx_zc_limit = 1e30;
  bool sx_zc_error = true;
  bool hx_zc_check = true;
  real hx_additional_flc = 0;
  bool weirs_on = false;  // 2D weirs switched on
  real report_threshold = real(0.3);
  std::string unit_label = "m";
  double pit_offset = 0;
  bool sx_node_method_b = true;  // SX NODE CELL SELECTION METHOD B
  // Sub-grid sampling on: an SX cell or face lowered to its node's bed takes its sub-grid
  // description with it (domain, unused, kind 2 cell / 3 u-face / 4 v-face, padded i and j,
  // the new stored value, the amount lowered).
  bool sgs = false;
  void (*sgs_z_by_flag)(int domain, int sgs_arg, int kind, int i, int j, real stored, real amount) = nullptr;
  bool set_iwl_auto = false;     // SET IWL == AUTO
  // What the sizing pass reserved for this domain.
  bd::SizingCounts request;
  int sx_slots_per_boundary = 10;  // 1 under defaults before 2008
  BcSlots* slots = nullptr;        // filled
  // Returned: ignored automatic pit/node connections and spare SX cell slots.
  std::int32_t ignored_pits = 0, spare_sx = 0;
};

// The reader's state: per-domain counters and grids, and the run-wide counters (virtual
// nodes, converted QT objects, the description counter, the check outputs).
struct BcReaderContext {
  // Run-wide (cleared by reset() and for domain 1).
  int virtual_nodes = 0;
  std::vector<std::pair<double, double>> virtual_xy;
  int virtual_node_base = 0;  // virtual node k (from 1) is node virtual_node_base + k
  int converted_qt = 0;
  std::int32_t description_counter = 0;
  int check_layer = 0;
  int tables_unit = 0;
  // Per call.
  std::array<int, kKindCount> n{};
  int nbc = 0, bc_id = 0;
  bool deferred_error = false;
  int count_stop = 0;  // 2041 or 2056 when the reader stopped on its counts
  int read_gis_bc_count = 0, object_count = 0, hx_objects = 0;
  bd::GlobalRainfallParameters rain;
  std::vector<int> kind_grid, pass_grid, owner_grid;  // METHOD C
  bd::BcReaderContext links;                          // connection list and the current object's vertex links
  void reset() { *this = BcReaderContext{}; }
  void start_domain(int domain);
};
BcReaderContext& bc_reader_context();

// Reads the domain's file. Faults stop the run through the GIS exit; deferred ones at the end
// of their layer command or of the file.
void kdrdbcf(BcReaderCall& call);

// The counter rows of the console and the log (the header is the sizing pass's own).
using bd::bc_counter_header;
std::string bc_read_row(const BcReaderContext& c, const char* label = "     Read:");
std::string bc_requested_row(const BcReaderCall& call, const char* label = "Requested:");

}  // namespace kivran::boundaries_2d

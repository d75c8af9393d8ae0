#pragma once
// The boundary control file (.kbc) of a quadtree model, read twice over the same open file:
// the sizing form (set-up stage s2) only counts boundaries, SX and HX cells, connection
// objects and flow tables; the reading form (set-up stage 3) selects each object's mesh
// cells and fills the boundary records, the SX and HX tables and the flow tables. Both walk
// the file in the same order and decide alike, so the counts bound what is stored.

#include <string>
#include <vector>

#include "boundaries_2d/bc_store.h"
#include "kivran/real.h"

namespace kivran::quadtree_results {

using kivran::real;

// One 1D node as the boundary reader needs it.
struct QtBcNode {
  double x = 0, y = 0;
  std::string code = "    ";  // 2D connection: kind (2 characters), then flags
  int kind = 0;
  std::vector<real> levels;     // the node's level column, levels[0] its bed (-99999 unset)
  std::vector<int> attached;    // columns of the network's attached level table
  int cells_wanted = 0;         // negative: spread over that many cells
  double pit_width = 0;
  double skew = 0;              // degrees on entry, radians once read
  std::vector<real> store_level, store_area;  // storage table (plan area against level)
  bool excluded = false;        // takes no SX connection
};

// External 1D units linked with the run (node number = network nodes + unit).
struct QtBcUnit {
  double x = 0, y = 0;
  real bed = 0, area = 0;
  int type = 0, mark = 0;
};

struct QtBcNetwork {
  std::vector<QtBcNode> nodes;
  std::vector<std::vector<real>> attached_levels;  // columns of attached elements
  std::vector<QtBcUnit> units;
  std::vector<double> pair_x, pair_y;  // substitute points: (from, to) per pair
};

// The run's settings the reader follows.
struct QtBcSettings {
  std::string kbc_folder;
  std::vector<std::string> scenarios, events;  // the run's nine slots each
  int check_inside_grid = 2;                   // 0 off, 1 warning, 2 error
  bool unused_connection_is_error = true;
  bool hq_total = true;                        // quadtree HQ approach TOTAL (else CELL)
  bool boundary_method_b = true;
  bool dynamic_head = true;
  real wet_dry = real(0.0002);
  real pit_offset = 0;
  int pit_cell_limit = 10;
  bool sx_zc_check = true;
  real sx_zc_max_lowering = real(99999.0);
  real lowering_warning = real(0.3);
  int sx_storage_approach = 4;  // 0 cell only, 2 GIS object, 3 node max, 4 node average
  real sx_storage_factor = 1;
  bool current_node_codes = true, pits_by_p_flag = true;
  bool skew_losses = false;
  real zero_skew = 0;
  bool unit_type_error = true;
  bool sgs = false;
  bool us_units = false;
  std::string length_unit = "m";
  real rainfall_factor = 1;
  bool rainfall_stepped = true;
  bool material_loss = false;
  bool zero_rainfall_warning = false;
  bool region_centre_fallback = true;  // defaults of 2017 and later
  bool sa_proportion_to_depth = false;
  bool event_source_used = false;
  bool high_log_detail = false;  // lists HT and rainfall series points
  bool debug_output = false;     // lists SA series points
  double snap_tolerance = 0.001;
  std::string check_prefix;  // full form: where _2d_bc_tables_check.csv goes (blank: none)
  std::string gis_extension = ".mif";
  bool bcc_layer = false;    // full form: write the boundary cell check layer (check_prefix + "_bcc_check")
};

// What the sizing form found; the six boundary counters are also the reading form's
// record counters.
// The line counts are the object stage's (boundaries_2d/bc_store.h).
struct QtBcSizing : boundaries_2d::BcObjectCounts {
  int n_sa = 0, n_rf = 0;
  int total_sa = 0, total_rf = 0, total_hq = 0, total_ht = 0, total_sx = 0, total_hx = 0;
  bool stream = false, sx_present = false, hx_present = false;
  int nodes_in_cells = 0;
  void reset() { *this = QtBcSizing{}; }
};
QtBcSizing& qt_bc_sizing();

// The reader. The caller opens the .kbc on `kbc_unit`; the reader rewinds it first. The
// network's node levels and the mesh's cell elevations change in place in the reading form.
void ortis_rdbcf(int kbc_unit, int log_unit, bool sizing, QtBcNetwork& net, const QtBcSettings& s);

// Draws one cell of a boundary object on the boundary cell check layer `layer` (nothing when
// below 1): the cell's outline, coloured by the object's fraction in [0, 1) on MapInfo
// layers, and the record type, flags, "ORTIS", name.
void ortis_write_bc_check_object(int layer, double fraction, int element, const std::string& type,
                                 const std::string& flags, const std::string& name);

}  // namespace kivran::quadtree_results

#pragma once
// Plot-output and reporting locations of a quadtree model: the PO and RL layers named in the
// control-file tree read onto the mesh as location records (qt_model().po_objects) and their
// mesh entries (qt_model().po_elements), and the store their series are collected in.
//
// The reader runs twice in set-up stage s2: a counting pass that sizes everything, then,
// after allocate_qt_po, a reading pass that fills what was counted. Both passes make the
// same decisions, so the reading pass never needs more room than the counting pass found.

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "boundary_database/bc_cell_picker.h"
#include "cell_selection/qt_mesh.h"
#include "control_passes/block_grammar.h"
#include "gis/gis_object.h"
#include "gis_objects/gis_items.h"

namespace kivran::quadtree_results {

// The walk of the control-file tree for the quadtree location readers: the later passes'
// grammar, a PAUSE that pauses, and a branch skipped to the end of its file leaving its level
// open (ERROR 0043 at the end of the walk).
control_passes::BlockGrammarPolicy qt_location_walk_policy();
// The one walk of the control-file tree (main unit `control_unit`, already open) for the
// quadtree's location layers, the plot-output and the level readers: every command line in
// turn to `visit`; a Start or End 2D Domain line stops the run with ERROR 2820.
void walk_location_commands(int control_unit, int log_unit,
                            const std::function<void(const control_passes::CommandLine&)>& visit);

// WARNING 2073 for an object of a kind the readers do not take (ERROR 2073 and the end of
// the run under "GIS SUPPORTED OBJECT IGNORED == ERROR"); nothing when its record was unread.
void report_ignored_object(const gis_objects::GisItem& o);
// The cells a region object selects through the picker, its rings by the even-odd rule, in
// the order the picker visits them.
std::vector<int> region_cells(boundary_database::BcCellPicker& picker, const gis_objects::GisItem& o);
// The object to write for a location: its vertices and geometry (a region's rings in the
// layout the writers take).
void set_location_object(const cell_selection::QtPoObject& o, gis::GisObject& obj);

// One row of a kind table: code, PO type code, how many locations use it, whether it has a
// csv file of its own, and the matching row of the other two kinds (1-based, -1 none).
struct PoKindRow {
  std::string code;
  int type = 0;
  int count = 0;
  bool own_file = false;
  int link1 = -1, link2 = -1;  // points: line, region; lines: point, region; regions: point, line
};

struct PoKindTables {
  std::array<PoKindRow, 9> point, line;
  std::array<PoKindRow, 5> region;
  void reset();  // the rows as the reader matches them, counters 0
};
PoKindTables& po_kind_tables();

// Raises the usage of a row (1-based) of kind 1 point, 2 line or 3 region, and of its links.
void po_count_type_by_kind(int kind, int row);

// The counts of the counting pass and the series store.
struct QtPoStore {
  int location_count = 0;  // locations counted
  int entry_count = 0;     // entries counted
  int column_count = 0;    // columns counted (a VL type twice)
  int max_elements = 0;    // most faces of a line or cells of a region
  int qs_count = 0;        // structure-flow line types read
  int filled_locations = 0, filled_entries = 0;
  int time_capacity = 0;   // output-time slots
  int n_out = 0;           // output times the run reached (set by the stepping stage)
  // results[(c - 1) * time_capacity + (k - 1)]: column c at output k.
  std::vector<double> results;
  std::vector<double> maximum, time_of_maximum, minimum, time_of_minimum;  // per column
  double& result(int k, int c) {
    return results[static_cast<std::size_t>(c - 1) * static_cast<std::size_t>(time_capacity) +
                   static_cast<std::size_t>(k - 1)];
  }
  void reset() { *this = QtPoStore{}; }
};
QtPoStore& qt_po_store();

// The walk of the control-file tree (main unit already open) with the PO and RL layer
// commands read onto the mesh, points and regions taking their cells from `picker` (the
// mesh's, MeshCellPicker); counting (count_only) or reading.
void read_plot_output_locations(int control_unit, int log_unit, bool count_only,
                                boundary_database::BcCellPicker& picker);

// The location records, entry arrays, results and extremes from the counted sizes.
void allocate_qt_po(int log_unit);

// The faces a world polyline crosses on the mesh, each with its type: +1/-1 a u-face,
// +2/-2 a v-face (a u-face walked towards larger y is -1, a v-face walked towards larger x
// +2). Faces are 1-based.
void qt_line_faces(const std::vector<double>& x, const std::vector<double>& y, std::vector<int>& faces,
                   std::vector<int>& types);

// The projection factor of face k (0-based) of a line's faces onto the line: the last face
// repeats `previous`.
double qt_face_direction_factor(std::size_t k, const std::vector<int>& faces, const std::vector<int>& types,
                                double previous);

// The cell beside face k (0-based) of a line that stands for the line's water level there.
int qt_line_face_cell(std::size_t k, const std::vector<int>& faces, const std::vector<int>& types, int previous_cell,
                      const std::vector<double>& x, const std::vector<double>& y);

}  // namespace kivran::quadtree_results

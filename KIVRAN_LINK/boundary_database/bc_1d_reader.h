#pragma once
// Reads the boundary conditions of the 1D network: walks the run's control files from the
// top (nested files, scenario and event blocks, event definitions), takes the boundary
// database settings, and reads every 1d_bc layer of a "Read GIS BC" command. Points snap to
// nodes, QT regions take the nodes inside them, each boundary's series comes from the
// boundary database and is stored in the 1D boundary tables.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "boundary_database/bc_1d_tables.h"
#include "core/snapping.h"

namespace kivran::boundary_database {

inline constexpr int kScenarioEventSlots1d = 18;  // scenarios 1-9, events 10-18
inline constexpr int kEventDefinitionSlots = 9;
inline constexpr int kMaxIfLevels = 10;

// The nodes of the 1D network, 1-based in meaning.
struct Bc1dNodes {
  std::vector<std::string> id;  // 36 characters
  std::vector<double> x, y;
  int count() const { return static_cast<int>(id.size()); }
};

// What the run hands the reader, and the database settings it hands back.
struct Bc1dReaderSettings {
  std::string main_control_file;     // the 1D input: the run's main control file
  bool main_is_1d_control = false;   // the main control file is itself the 1D control file
  std::string control_folder;        // names resolve against it
  std::array<std::string, kScenarioEventSlots1d> slot_names;
  std::array<bool, kScenarioEventSlots1d> slot_active{};
  std::array<std::string, kEventDefinitionSlots> definition_names;
  std::array<bool, kEventDefinitionSlots> definition_active{};
  double snap_tolerance = 0.001;
  bool ignored_objects_are_errors = false;
  bool auto_iwl = false;
  double start_hours = 0;
  bool auto_connection_sizing = false;
  // The 1d_bc check layer, when the run's check files ask for it.
  bool check_layer_wanted = false;
  std::string check_prefix;
  std::string gis_extension = ".mif";
  // Boundary database settings shared with the other boundary readers.
  std::string database_file;
  std::vector<std::string> event_texts, event_values;
  std::string event_name;
  bool event_source_given = false;
  std::int32_t bc_counter = 0;
  int check_unit = 0;
  bool zero_before = false, zero_after = false, use_cache = false;
  int work_capacity = 1000;  // points of the lookup's work columns
  int log_unit = 0;
  int check_layer_id = 0;  // out: the 1d_bc check layer, left open; 0 for none
};

// Reads the whole input into `tables` (allocated by the caller). Failures end the run.
void read_1d_bcs(Bc1dReaderSettings& settings, Bc1dTables& tables, const Bc1dNodes& nodes);

// The first node (1-based) whose X and Y both lie within the tolerance of the point; -1.
int find_node_at_xy(double x, double y, const Bc1dNodes& nodes, double tolerance);
// The same over the first `count` nodes of the columns, with the node's ID.
using core::find_node_at_xy;
// The nodes (1-based, node order) inside the polygon given by its rings.
std::vector<int> nodes_in_region(const std::vector<std::vector<double>>& ring_x,
                                 const std::vector<std::vector<double>>& ring_y, const Bc1dNodes& nodes);

}  // namespace kivran::boundary_database

/*
 * Walks the control file's commands and writes initial water levels straight into the mesh's start
 * levels. A set command refills the whole list, and a layer changes the cells its regions pick, so
 * the order of commands decides the outcome. The mesh cells must exist beforehand, as the list is
 * sized from them. A level that cannot be read ends the run.
 */
#include "quadtree_results/qt_iwl.h"

#include <string>
#include <vector>

#include "cell_selection/qt_mesh.h"
#include "control_passes/first_pass.h"
#include "core/commands.h"
#include "core/exit_state.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "core/paths.h"
#include "core/quadtree_messages.h"
#include "core/text.h"
#include "gis/gis_close.h"
#include "gis/gis_header_read.h"
#include "gis/gis_open.h"
#include "gis_objects/read_next_object.h"
#include "quadtree_results/qt_po_locations.h"

namespace kivran::quadtree_results {

namespace {

[[noreturn]] void stop(std::string_view line1, std::string_view line2 = {}, double x = core::kNoLocation,
                       double y = core::kNoLocation) {
  core::post_message(x == core::kNoLocation ? 1 : 0, line1, line2, {}, x, y);
  core::gis_exits();
}

void set_iwl(const control_passes::CommandLine& c) {
  // Tested before the number is parsed, so that this keyword gets its own message and not the one
  // for an unreadable value.
  if (core::str_contains_nocase(c.value, "AUTO"))
    stop(core::quadtree_unsupported("\"Set IWL == AUTO\" not currently supported on Quadtree."));
  double level = 0;
  if (!core::text_to_real8(core::trim(c.value), level))
    stop("ERROR 2816 - Unable to read IWL value after \"Set IWL == \"", "Found: " + std::string(core::trim(c.value)));
  cell_selection::QtModel& q = cell_selection::qt_model();
  // Replaces the level of every cell, including those set by an earlier layer.
  q.start_levels.assign(q.cells.size(), level);
}

void iwl_layer(const std::string& value, boundary_database::BcCellPicker& picker) {
  const std::string path = core::path_join(control_passes::control_file_run().control_folder, core::trim(value));
  int id = gis::OpenGIS(path, "", "I ", false);
  gis::gisReadHeader(id);
  gis::gisGotoBeginningOfData(id);
  gis_objects::GisItem o;
  cell_selection::QtModel& q = cell_selection::qt_model();
  while (gis_objects::next_object_as_read(id, o)) {
    if (o.region && o.record_read && o.x.size() >= 3) {
      const std::vector<int> cells = region_cells(picker, o);
      // A region that catches no cell is passed over before its attributes are looked at.
      if (cells.empty()) continue;
      const std::vector<std::string>& items = o.attributes;
      double level = 0;
      // The first attribute is the level, and it is parsed before any cell of the region changes.
      if (items.empty() || !core::text_to_real8(core::trim(items[0]), level))
        stop("ERROR 2816 - Unable to read IWL value.", "GIS Line: " + std::string(core::trim(o.record)));
      // Where regions overlap, the one read last wins.
      for (int c : cells) q.start_level_to_write(c) = level;
      continue;
    }
    report_ignored_object(o);
  }
  gis::gisCloseLayer(id);
}

}  // namespace

void read_qt_iwl(int control_unit, int log_unit, boundary_database::BcCellPicker& picker) {
  walk_location_commands(control_unit, log_unit, [&](const control_passes::CommandLine& c) {
    // A set of 1.5 followed by a layer region of 2.0 leaves 2.0 inside and 1.5 elsewhere; in the
    // reverse order all cells end at 1.5.
    if (core::str_contains_nocase(c.command, "SET") && core::str_contains_nocase(c.command, "IWL"))
      set_iwl(c);
    else if (core::is_read_gis_command(c.command, "IWL"))
      iwl_layer(c.value, picker);
  });
}

}  // namespace kivran::quadtree_results

/*
 * Copies elevations and materials from a point layer onto WLL vertices. The layer is read one
 * point at a time; the record gives Z and Mat, and the position is compared with the vertices of
 * each WLL in the set. A match writes the material ID, the elevation and the Manning's n looked up
 * for that material under the same WLL and vertex. The first record or material error closes the
 * layer and returns, leaving the values from earlier points in place.
 */
#include "network_outputs/wll_point_layer.h"
// Module data: none.

#include <cmath>
#include <cstdint>

#include "core/line_reader.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "core/paths.h"
#include "core/snapping.h"
#include "core/text.h"
#include "gis/gis_close.h"
#include "gis/gis_header_read.h"
#include "gis/gis_layer_table.h"
#include "gis/gis_object.h"
#include "gis/gis_open.h"
#include "gis_objects/read_record_items.h"
#include "network_reader/phase_services.h"
#include "network_reader/wll_layer.h"
#include "structure_hydraulics/section_processing.h"

namespace kivran::network_outputs {

namespace nr = kivran::network_reader;

namespace {

constexpr double kPointTolerance = 0.01;

// The first vertex of WLL i at (x, y), 0 when none.
int vertex_at(const gis_objects::WllSet& w, int i, double x, double y) {
  // Vertices count from 1, which leaves 0 free to mean no match; with two vertices inside the
  // tolerance the lower number wins.
  const int n = core::at1(w.n_points, i);
  for (int v = 1; v <= n; ++v)
    if (core::snaps(x, y, w.x(i, v), w.y(i, v), kPointTolerance)) return v;
  return 0;
}

}  // namespace

void read_wll_points(int log_unit, std::string& file, const std::string& folder, gis_objects::WllSet& w,
                     bool method_a, bool& error) {
  core::write_console_and_log(log_unit, "");
  core::write_console_and_log(log_unit, "Looking for 1D WLL elevation points...");
  // Returning before the path is joined leaves file as the caller gave it, and error is not
  // raised.
  if (method_a) {
    core::post_message(1,
                       "WARNING 1220 - Cannot use Read MI or Read GIS WLL Points command for WLL Approach == Method A.  "
                       "Command ignored.");
    return;
  }
  if (!folder.empty()) file = core::path_join(folder, file);
  int id = gis::OpenGIS(file, "", "I ", false);
  gis::gisReadHeader(id);
  gis::GisObject obj;
  std::string record;
  double x = 0.0, y = 0.0;
  int snapped = 0;
  while (gis::gis_next_point(id, obj, record, gis::kMaxRecordText, x, y)) {
    gis_objects::RecordItems items(record);
    double z = 0.0, mat = 0.0;
    items.real_item(z);
    items.real_item(mat);
    if (!items.ok()) {
      if (items.status() == gis_objects::RecordItems::Status::kMissing)
        core::post_message(1, "ERROR 1229 - End of File encountered reading WLLp point layer.");
      else
        core::post_message(1, "ERROR 1228 - Reading WLLp point layer.",
                           "(Note that from 2004-06-AB two attributes (Z and Mat) are required.)");
      error = true;
      // Closed here as well, so that the layer slot is free for the next command.
      gis::gisCloseLayer(id);
      return;
    }
    // Mat is read as a real and rounded to the nearest integer, so 2.6 looks up material 3.
    const auto material = static_cast<std::int32_t>(std::lround(mat));
    // The search goes on after a match, so a point on a vertex shared by two WLLs sets both and
    // adds 2 to the count reported.
    for (int i = 1; i <= w.n_wll; ++i) {
      const int v = vertex_at(w, i, x, y);
      if (v == 0) continue;
      w.point_material_id(i, v) = material;
      w.point_value(i, v) = z;
      real n = 0;
      if (!structure_hydraulics::material_value_lookup(material, n)) {
        core::post_message(0,
                           "ERROR 1221 - No Manning's n value found for Material " +
                               std::string(core::trim(core::int_to_text(material))) + " at WLLp point.",
                           {}, {}, x, y);
        error = true;
        gis::gisCloseLayer(id);
        return;
      }
      w.point_factor(i, v) = static_cast<double>(n);
      ++snapped;
    }
  }
  core::write_console_and_log(log_unit, "");
  core::write_console_and_log(log_unit,
                              "Found " + std::string(core::trim(core::int_to_text(snapped))) + " points snapped to WLLs.");
  gis::gisCloseLayer(id);
}

void own_wll_points(int log_unit, const std::string& file, bool method_a, bool& error) {
  // The reader may write a joined path back into its file argument, so it gets a copy; the empty
  // folder keeps the name as given.
  std::string name = file;
  read_wll_points(log_unit, name, {}, nr::wll_tables().lines, method_a, error);
}

}  // namespace kivran::network_outputs

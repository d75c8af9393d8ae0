#include "cell_selection/end_of_run_layers.h"

#include <algorithm>
#include <cmath>

#include "cell_selection/fixed_format.h"
#include "core/line_reader.h"
#include "core/messages.h"
#include "gis/gis_close.h"
#include "gis/gis_exits.h"
#include "gis/gis_header_write.h"
#include "gis/gis_layer_table.h"
#include "gis/gis_object.h"
#include "gis/gis_open.h"

namespace kivran::cell_selection {

namespace {

// Writes the record in gis_record_text(), or through the large record when it is longer
// than the normal record holds, so that no value is cut off.
void write_record(int id, const gis::GisObject& obj, const std::string& text) {
  if (text.size() <= static_cast<std::size_t>(gis::kMaxRecordText)) {
    gis::gis_record_text() = text;
    gis::gisWriteRecord(id, obj);
  } else {
    gis::gis_record_text_large() = text;
    gis::gisWriteRecordLarge(id, obj);
  }
}

void place_point(double x, double y) {
  gis::GisCoords& c = gis::gis_coords();
  c.vertex_count = 1;
  c.x[1] = x;
  c.y[1] = y;
}

}  // namespace

int rcp_symbol_size(int k, int max_points) {
  const double r = max_points > 0 ? 36.0 * k / max_points : 36.0;
  return std::max(2, static_cast<int>(std::lround(r)));
}

void write_rcp_layer(const std::string& path, int log_unit, const std::vector<Route>& routes, int max_points) {
  core::write_console_and_log(log_unit, "Writing Route Cut-Off Points (_RCP) layer...");
  int id = gis::OpenGIS(core::trim(path), "P", "O ", false);
  gis::GisFieldSchema& schema = gis::gis_field_schema();
  schema.reset();
  schema.add("Route_Name", "Char", 40);
  schema.add("Cut_Off_Value", "Float");
  schema.add("First_Cut_Off_Time", "Float");
  schema.add("Last_Cut_Off_Time", "Float");
  schema.add("Duration_Cut_Off", "Float");
  gis::GisObject obj;
  gis::gisInitialiseObject(obj);
  gis::gisWriteHeader(id);
  gis::GisLayer& layer = gis::gis_layer_table()[id];
  if (!routes.empty()) {
    obj.is_point = true;
    for (const Route& r : routes) {
      int k = 0;
      for (const RouteCutOffPoint& p : r.points) {
        ++k;
        if (!p.written) continue;
        layer.mif.style1 = "    Symbol (41,16776960," + std::to_string(rcp_symbol_size(k, max_points)) +
                           ",\"MapInfo Symbols\",16,0)";
        place_point(p.x, p.y);
        gis::gisWriteObject(id, obj);
        write_record(id, obj,
                     quoted(std::string(core::trim(r.name))) + "," + f_field(p.value, 8, 3) + "," +
                         f_field(p.first_time, 12, 2) + "," + f_field(p.last_time, 12, 2) + "," +
                         f_field(p.duration / 3600.0, 12, 2));
      }
    }
  }
  obj.is_point = false;
  layer.mif.style1.clear();
  gis::gisCloseLayer(id);
}

void write_trigger_level_layer(const std::string& path, int /*log_unit*/, const std::vector<GaugeOutput>& gauges,
                               const std::vector<double>& values, const std::vector<std::string>& quantity_names) {
  const std::size_t n = quantity_names.size();
  if (n + 3 > static_cast<std::size_t>(std::min(gis::kMaxMifColumns, gis::kMaxDbfFields)) ||
      values.size() < n * gauges.size()) {
    // More columns than a layer can hold, or fewer values than the gauges need.
    core::post_message(1, "ERROR 2487 - Gauge output layer cannot hold " + std::to_string(n) +
                              " quantities for " + std::to_string(gauges.size()) + " gauges.",
                       "Layer = " + std::string(core::trim(path)));
    gis::gisExits();
  }
  int id = gis::OpenGIS(core::trim(path), "P", "O ", false);
  gis::GisFieldSchema& schema = gis::gis_field_schema();
  schema.reset();
  schema.add("Trigger_Level", "Float");
  schema.add("Time", "Float");
  schema.add("Use_ZC", "Char", 1);
  for (const std::string& q : quantity_names)
    schema.add(std::string(core::trim(core::str_to_identifier(q))), "Float");
  gis::GisObject obj;
  gis::gisInitialiseObject(obj);
  gis::gisWriteHeader(id);
  if (!gauges.empty()) {
    obj.is_point = true;
    for (std::size_t g = 0; g < gauges.size(); ++g) {
      const GaugeOutput& r = gauges[g];
      if (!r.write) continue;
      place_point(r.x, r.y);
      gis::gisWriteObject(id, obj);
      std::string text = f_field(r.trigger_level, 10, 3) + "," + f_field(r.time, 10, 2) + "," +
                         quoted(r.use_zc ? "Y" : "N");
      for (std::size_t q = 0; q < n; ++q) text.append(",").append(f_field(values[g * n + q], 10, 3));
      write_record(id, obj, text);
    }
  }
  obj.is_point = false;
  gis::gisCloseLayer(id);
}

}  // namespace kivran::cell_selection

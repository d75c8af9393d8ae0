#include "network_outputs/iwl_points.h"
// Module data: none.

#include "core/line_reader.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "core/text.h"
#include "gis/gis_close.h"
#include "gis/gis_header_read.h"
#include "gis/gis_layer_table.h"
#include "gis/gis_object.h"
#include "gis/gis_open.h"
#include "network_reader/network_lookups.h"
#include "network_reader/network_tables.h"
#include "network_reader/phase_services.h"

namespace kivran::network_outputs {

namespace nr = kivran::network_reader;

void read_iwl_points(int log_unit, const std::string& file, bool& error) {
  core::write_console_and_log(log_unit, "");
  core::write_console_and_log(log_unit, "Looking for JOLDA IWL points...");
  nr::Network1d& net = nr::network_1d();
  const double tolerance = nr::one_d_settings().snap_tolerance;
  int id = gis::OpenGIS(file, "", "I ", false);
  gis::gisReadHeader(id);
  gis::GisObject obj;
  std::string record;
  double x = 0.0, y = 0.0;
  while (gis::gis_next_point(id, obj, record, gis::kMaxRecordText, x, y)) {
    double level = 0.0;
    if (!core::text_to_real8(record, level)) {
      core::post_message(1, core::str_is_blank(record)
                                ? "ERROR 1194 - End of File encountered reading GIS initial water level data."
                                : "ERROR 1193 - Reading GIS initial water level data.");
      error = true;
      // The layer is closed on the way out too, so that a later layer can be opened.
      gis::gisCloseLayer(id);
      return;
    }
    std::int32_t node = 0;
    for (std::int32_t n = 1; n <= net.total_node_count && node == 0; ++n)
      if (nr::snaps(x, y, net.node(n).x, net.node(n).y, tolerance)) node = n;
    if (node == 0) {
      core::post_message(0, "WARNING 1191 - Initial Water Level point is not snapped to a node.", {}, {}, x, y);
      continue;
    }
    net.node(node).head = level;
  }
  gis::gisCloseLayer(id);
}

}  // namespace kivran::network_outputs

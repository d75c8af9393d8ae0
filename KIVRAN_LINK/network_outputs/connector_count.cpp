#include "network_outputs/connector_count.h"

#include <cmath>
#include <vector>

#include "core/console.h"
#include "core/exit_state.h"
#include "core/line_reader.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "core/paths.h"
#include "core/text.h"
#include "gis/gis_close.h"
#include "gis/gis_header_read.h"
#include "gis/gis_layer_table.h"
#include "gis/gis_object.h"
#include "gis/gis_open.h"
#include "network_reader/jolda_options.h"
#include "network_reader/network_tables.h"

namespace kivran::network_outputs {

namespace {

namespace nr = kivran::network_reader;

constexpr std::size_t kTypeItem = 1, kIgnoreItem = 2;  // 0-based items of the attribute record

std::string count_text(std::int32_t n) { return core::edit_i(n, 6); }

void append(std::vector<StageOneLine>& table, std::int32_t& count, std::string_view full, double x1, double y1,
            double x2, double y2) {
  if (count >= static_cast<std::int32_t>(table.size())) {
    core::post_message(1, "ERROR 1183 - Exceeded number of allowable " + std::string(full));
    core::gis_exits();
  }
  StageOneLine& l = table[static_cast<std::size_t>(count++)];
  l = StageOneLine{};
  l.x = {x1, x2};
  l.y = {y1, y2};
}

}  // namespace

void line_reference_point(std::span<const double> x, std::span<const double> y, int n, double& rx, double& ry) {
  rx = n > 0 ? x[0] : 0.0;
  ry = n > 0 ? y[0] : 0.0;
  if (n < 2) return;
  double total = 0.0;
  for (int k = 1; k < n; ++k) total += std::hypot(x[k] - x[k - 1], y[k] - y[k - 1]);
  double half = total / 2.0;
  for (int k = 1; k < n; ++k) {
    const double seg = std::hypot(x[k] - x[k - 1], y[k] - y[k - 1]);
    if (seg >= half || k == n - 1) {
      const double f = seg > 0.0 ? std::min(half / seg, 1.0) : 0.0;
      rx = x[k - 1] + f * (x[k] - x[k - 1]);
      ry = y[k - 1] + f * (y[k] - y[k - 1]);
      return;
    }
    half -= seg;
  }
}

void count_1d_connectors(const nr::JcfLine& line, StageOneTables& t, nr::JoldaCounts&) {
  const int log_unit = nr::one_d_settings().log_unit;
  const bool pit_search = nr::jolda_options().pit_search_on;
  const std::string file = core::path_join(line.folder, core::trim(line.value));
  core::write_console_and_log(log_unit, "");
  core::write_console_and_log(log_unit, "Looking for 1D connectors...");
  int layer = gis::OpenGIS(file, "", "I ", false);
  gis::gisReadHeader(layer);
  std::vector<double> x(gis::kMaxGisVertices), y(gis::kMaxGisVertices);
  const std::int32_t before = t.connector_count;
  std::int32_t lines_read = 0;
  while (!gis::gis_layer_table()[layer].end_of_data) {
    gis::GisObject obj;
    if (!gis::gisObjectType(layer, obj)) break;
    const bool is_line = obj.is_line || obj.is_pline;
    int n = 0;
    for (int part = 1; part <= obj.n_sections; ++part) {
      int got = 0;
      double xc = 0, yc = 0, angle = 0, length = 0;
      // Only the first part of a line carries its ends; later parts are passed over.
      gis::gisReadObject(layer, obj, x, y, gis::kMaxGisVertices, got, xc, yc, angle, length,
                         is_line && part == 1);
      if (part == 1) n = got;
    }
    std::string record;
    if (!gis::gisReadRecord(layer, obj, record, 1000)) {
      core::post_message(1, "ERROR 1188 - Reading attributes of 1D network layer " + file, "Erroneous line: " + record);
      core::gis_exits();
    }
    if (!is_line || n < 2) continue;
    ++lines_read;
    double rx = 0, ry = 0;
    line_reference_point(x, y, n, rx, ry);
    t.low_y = std::min(t.low_y, ry);
    t.high_y = std::max(t.high_y, ry);
    const std::vector<std::string> items = core::quoted_list_items(record);
    const std::string ignore = items.size() > kIgnoreItem ? core::str_adjustl_trim(items[kIgnoreItem]) : "";
    if (!ignore.empty() && (ignore[0] == 'T' || ignore[0] == 't' || ignore[0] == 'Y' || ignore[0] == 'y')) continue;
    const std::string type = items.size() > kTypeItem ? items[kTypeItem] : "";
    const auto last = static_cast<std::size_t>(n - 1);
    if (core::str_contains_nocase(type, "X")) {
      append(t.connectors, t.connector_count, "connections", x[0], y[0], x[last], y[last]);
    } else if (pit_search) {
      append(t.channel_ends, t.channel_end_count, "channel ends", x[0], y[0], x[last], y[last]);
    }
  }
  gis::gisCloseLayer(layer);
  core::write_console_and_log(log_unit, "Found" + count_text(t.connector_count - before) +
                                            " new 1D connectors.  Total found:" + count_text(t.connector_count));
  core::write_console_and_log(log_unit, "Read" + count_text(lines_read) + " lines.");
}

}  // namespace kivran::network_outputs

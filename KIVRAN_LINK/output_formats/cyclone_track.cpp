#include "output_formats/cyclone_track.h"

#include <algorithm>
#include <cmath>
#include <span>

#include "core/console.h"
#include "core/exit_state.h"
#include "core/line_reader.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "core/text.h"
#include "core/units.h"
#include "gis/gis_close.h"
#include "gis/gis_header_read.h"
#include "gis/gis_layer_table.h"
#include "gis/gis_object.h"
#include "gis/gis_open.h"
#include "kivran/module_reset.h"

namespace kivran::output_formats {
namespace {

constexpr int kTrackAttributes = 11;

// One object of the layer: its kind, its attribute record (when it carries one) and vertices.
struct TrackObject {
  gis::GisObject obj;
  bool has_record = false;
  std::string record;
  std::vector<double> x = std::vector<double>(static_cast<std::size_t>(gis::kMaxGisVertices) + 2, 0.0);
  std::vector<double> y = x;
  int n = 0;
};

// Calls f(object) for each object of the open layer from its current place to its end.
template <class F>
void walk(int id, TrackObject& o, F&& f) {
  const gis::GisLayer& layer = gis::gis_layer_table()[id];
  while (!layer.end_of_data) {
    if (!gis::gisObjectType(id, o.obj)) {
      if (!layer.end_of_data) break;
      continue;
    }
    o.record.assign(static_cast<std::size_t>(gis::kMaxRecordText), ' ');
    o.has_record = gis::gisReadRecord(id, o.obj, o.record, gis::kMaxRecordText);
    o.record = std::string(core::trim(o.record));
    o.n = 0;
    double cx = 0, cy = 0, angle = 0, length = 0;
    for (int s = 0; s < o.obj.n_sections; ++s)
      gis::gisReadObject(id, o.obj, std::span<double>(o.x), std::span<double>(o.y), gis::kMaxGisVertices, o.n, cx,
                         cy, angle, length, true);
    if (!f(o)) return;
  }
}

// Eleven numbers of a free-form list; 2153 for an item that is no number, 2154 for a list
// that ends first.
int read_attributes(const std::string& record, std::array<double, kTrackAttributes>& v) {
  const std::vector<std::string> items = core::free_form_items(record);
  for (int k = 0; k < kTrackAttributes; ++k) {
    if (static_cast<std::size_t>(k) >= items.size()) return 2154;
    if (!core::text_to_real8(items[static_cast<std::size_t>(k)], v[static_cast<std::size_t>(k)]) ||
        !std::isfinite(v[static_cast<std::size_t>(k)]))
      return 2153;
  }
  return 0;
}

void store(CycloneTrackRow& row, const std::array<double, kTrackAttributes>& a) {
  row[0] = a[0];
  row[1] = a[1] * 100.0;
  row[2] = a[2] * 100.0;
  row[3] = a[3];
  row[4] = std::max(a[4], 0.0001);
  for (int k = 5; k < kTrackAttributes; ++k) row[static_cast<std::size_t>(k)] = a[static_cast<std::size_t>(k)];
}

bool has_point(const CycloneTrackRow& row) { return row[kCycloneAttribute5] >= 0.0; }

// Rows without a point take the first pointed row's values before it, the last one's after
// it, and between two the values interpolated by the distance along the track.
void fill_between(std::vector<CycloneTrackRow>& t) {
  std::vector<double> along(t.size(), 0.0);
  for (std::size_t r = 1; r < t.size(); ++r)
    along[r] = along[r - 1] + std::hypot(t[r][kCycloneX] - t[r - 1][kCycloneX], t[r][kCycloneY] - t[r - 1][kCycloneY]);
  std::vector<std::size_t> pointed;
  for (std::size_t r = 0; r < t.size(); ++r)
    if (has_point(t[r])) pointed.push_back(r);
  auto copy_values = [&](std::size_t to, std::size_t from) {
    std::copy_n(t[from].begin(), kTrackAttributes, t[to].begin());
  };
  for (std::size_t r = 0; r < pointed.front(); ++r) copy_values(r, pointed.front());
  for (std::size_t r = pointed.back() + 1; r < t.size(); ++r) copy_values(r, pointed.back());
  for (std::size_t k = 1; k < pointed.size(); ++k) {
    const std::size_t a = pointed[k - 1], b = pointed[k];
    const double span = along[b] - along[a];
    for (std::size_t r = a + 1; r < b; ++r) {
      const double f = span > 0.0 ? (along[r] - along[a]) / span : 0.0;
      for (std::size_t v = 0; v < static_cast<std::size_t>(kTrackAttributes); ++v)
        t[r][v] = t[a][v] + f * (t[b][v] - t[a][v]);
    }
  }
}

std::string row_text(const CycloneTrackRow& row) {
  std::string line;
  for (const double v : row) line += core::format_general(v);
  return line;
}

}  // namespace

std::vector<CycloneTrackRow>& cyclone_track_table() {
  static std::vector<CycloneTrackRow> table;
  return table;
}

namespace {
[[maybe_unused]] const bool kResetAdded = add_module_reset([] { cyclone_track_table().clear(); });
}  // namespace

void read_cyclone_track(int log_unit, const std::string& path, double snap_tolerance, bool counting,
                        std::vector<CycloneTrackRow>& table, std::int32_t& counted, bool& error) {
  core::console_line("Looking for cyclone track line or polyline...");
  int id = gis::OpenGIS(path, "", "I ", false);
  gis::gisReadHeader(id);
  TrackObject o;

  // The first line or polyline with an attribute record is the track.
  int n_vertices = 0;
  walk(id, o, [&](const TrackObject& t) {
    if (!(t.obj.is_line || t.obj.is_pline) || !t.has_record) return true;
    n_vertices = t.n;
    return false;
  });
  if (counting) {
    core::write_console_and_log(log_unit, " Found a cyclone tracking line with " +
                                              std::string(core::trim(core::int_to_text(n_vertices))) + " vertices.");
    counted = n_vertices;
    gis::gisCloseLayer(id);
    return;
  }
  table.assign(static_cast<std::size_t>(n_vertices), CycloneTrackRow{});
  for (std::size_t r = 0; r < table.size(); ++r) {
    table[r][kCycloneX] = o.x[r];
    table[r][kCycloneY] = o.y[r];
    table[r][kCycloneAttribute5] = -1.0;
  }

  // Each point fills the first row, in vertex order, still without a point on its spot.
  gis::gisGotoBeginningOfData(id);
  int failure = 0;
  walk(id, o, [&](const TrackObject& t) {
    if (!t.has_record || !t.obj.is_point || t.n < 1) return true;
    std::array<double, kTrackAttributes> a{};
    failure = read_attributes(t.record, a);
    if (failure != 0) return false;
    for (CycloneTrackRow& row : table) {
      // Compared in 8-byte reals: map coordinates keep the tolerance's digits.
      if (has_point(row) || std::fabs(row[kCycloneX] - t.x[0]) >= snap_tolerance ||
          std::fabs(row[kCycloneY] - t.y[0]) >= snap_tolerance)
        continue;
      store(row, a);
      break;
    }
    return true;
  });
  if (failure != 0) {
    core::post_message(1, failure == 2153 ? "ERROR 2153 - Reading cyclone track data."
                                          : "ERROR 2154 - End of File encountered reading cyclone track data.");
    error = true;
    gis::gisCloseLayer(id);
    return;
  }
  if (std::none_of(table.begin(), table.end(), has_point)) {
    core::post_message(1, "ERROR 2151 - No cyclone track points with attributes snapped to tracking line.");
    core::gis_exits();
  }
  fill_between(table);
  for (std::size_t r = 1; r < table.size(); ++r) {
    if (table[r][kCycloneTime] > table[r - 1][kCycloneTime]) continue;
    core::post_message(1, "ERROR 2152 - Cyclone track time is not ascending.", {}, {}, table[r][kCycloneX],
                       table[r][kCycloneY]);
    error = true;
  }
  core::write_console_and_log(log_unit, " Read and interpolated " +
                                            std::string(core::trim(core::int_to_text(static_cast<std::int32_t>(table.size())))) +
                                            " cyclone tracking points.");
  core::write_unit_line(log_unit, "Cyclone parameters:");
  for (const CycloneTrackRow& row : table) core::write_unit_line(log_unit, row_text(row));
  gis::gisCloseLayer(id);
}

}  // namespace kivran::output_formats

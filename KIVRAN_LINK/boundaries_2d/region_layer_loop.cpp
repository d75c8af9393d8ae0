/*
 * Walks the objects of one GIS layer and passes each accepted one to the store, with its region
 * settings and the grid cells it covers. Settings come from the layer's command, once or per
 * object as the rules say, and are completed from the object's attributes. A bad record ends the
 * run, while a refused line is reported and the walk goes on.
 */
#include "boundaries_2d/region_layer_loop.h"

#include <array>
#include <string>

#include "boundaries_2d/bc_object_stage.h"
#include "core/exit_state.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "gis_objects/read_next_object.h"
#include "kivran/real.h"

namespace kivran::boundaries_2d {

namespace {

[[noreturn]] void record_fault(const RegionLayerRules& rules) {
  core::post_message(1, rules.record_fault);
  core::gis_exits();
}

bd::RegionObject layer_record(const RegionLayerCall& call, const RegionLayerRules& rules) {
  return bd::region_layer(*call.command, {.streamlines = call.streamlines, .report_stream_words = !call.sizing},
                          *rules.reader);
}

// The object's record: its name, then the values its layer reads (a gauge's factors, source-area
// rainfall's area and losses).
bd::RegionObject object_record(const gis_objects::GisItem& o, const RegionLayerCall& call,
                               const RegionLayerRules& rules, const bd::RegionObject* layer) {
  if (!o.record_read || o.attributes.empty()) record_fault(rules);
  const bd::RegionObject chosen = layer != nullptr ? *layer : layer_record(call, rules);
  std::array<real, 4> values{};
  // The gauge test comes first, so a layer with both settings reads two values. Attribute 0 is the
  // name, so a gauge reads attributes 1 and 2, and unread values stay zero.
  const std::size_t n = chosen.gauge ? 2 : chosen.compare_values ? 4 : 0;
  for (std::size_t k = 0; k < n; ++k)
    if (!gis_objects::attribute_real(o, k + 1, values[k])) record_fault(rules);
  return bd::region_object(chosen, gis_objects::attribute_text(o, 0, 32), values);
}

void pick_cells(const gis_objects::GisItem& o, bd::BcCellPicker& picker, std::vector<bd::BcCell>& cells) {
  // The caller reuses this vector for each object. A point outside the grid, or a line, leaves it
  // empty.
  cells.clear();
  if (o.point) {
    bd::BcCell c;
    if (!o.x.empty() && picker.point_cell(o.x[0], o.y[0], c)) cells.push_back(c);
  } else if (o.region) {
    picker.pick(bd::BcShape{false, true, o.x, o.y, o.first_ring, nullptr}, [&](const bd::BcCell& c, int) {
      cells.push_back(c);
      return true;
    });
  }
}

}  // namespace

bool read_region_layer(const RegionLayerCall& call, const RegionLayerRules& rules, bd::BcCellPicker& picker,
                       RegionStore& store) {
  bd::RegionObject layer;
  if (!rules.choices_per_object) layer = layer_record(call, rules);
  gis_objects::GisItem item;
  RegionLayerObject o;
  // The item and the region object are overwritten on the next pass, so a store must copy whatever
  // it keeps.
  o.item = &item;
  bool ok = true;
  while (gis_objects::next_object_as_read(call.layer_id, item)) {
    // Told before any test, so the store also hears of objects that are then passed over or
    // refused.
    store.object_read();
    o.region = object_record(item, call, rules, rules.choices_per_object ? nullptr : &layer);
    if (item.point && o.region.gauge && rules.gauge_points_passed_over) continue;
    if (item.line && rules.lines_refused) {
      report_unexpected_geometry("line", std::string(o.region.gauge ? "RF" : "SA") + " boundary with name: " +
                                             o.region.name,
                                 item.x.empty() ? core::kNoLocation : item.x[0],
                                 item.y.empty() ? core::kNoLocation : item.y[0]);
      // Carrying on lets one run report every refused line; the caller learns of them from the
      // false result.
      ok = false;
      continue;
    }
    pick_cells(item, picker, o.cells);
    store.region_object(o);
  }
  return ok;
}

}  // namespace kivran::boundaries_2d

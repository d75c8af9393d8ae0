#include "boundary_database/region_layer_loop.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <span>
#include <string>

#include "core/console.h"
#include "core/exit_state.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "core/text.h"
#include "gis_objects/cell_selection.h"
#include "gis_objects/domain_2d.h"
#include "gis_objects/read_next_object.h"
#include "gis_objects/read_objects_attributes.h"
#include "gis_objects/read_record_items.h"
#include "gis_objects/read_settings.h"
#include "gis_objects/zero_rainfall.h"
#include "kivran/real.h"

namespace kivran::boundary_database {

namespace {

[[noreturn]] void record_fault(const RegionLayerRules& rules) {
  core::post_message(1, rules.record_fault);
  core::gis_exits();
}

RegionObject layer_record(const RegionLayerCall& call, const RegionLayerRules& rules) {
  return region_layer(*call.command, {.streamlines = call.streamlines, .report_stream_words = !call.sizing},
                      *rules.reader);
}

// The grid's record, item by item: its name (100 characters), the values its layer reads and a
// trigger's or plot output's texts.
RegionObject free_form_record(const gis_objects::GisItem& o, const RegionObject& chosen, std::string& name) {
  if (!o.record_read) gis_objects::attribute_read_error(o.record);
  gis_objects::RecordItems items(o.record);
  items.text_item(name, 100);
  std::array<real, 4> values{};
  const std::size_t n = chosen.gauge ? 2 : chosen.compare_values ? 4 : 0;
  for (std::size_t k = 0; k < n; ++k) {
    double v = 0;
    items.real_item(v);
    values[k] = static_cast<real>(v);
  }
  std::string type, location;
  double trigger_value = 0;
  if (!chosen.gauge && (chosen.trigger || chosen.po)) {
    items.text_item(type, 40);
    items.text_item(location, 40);
    if (chosen.trigger) items.real_item(trigger_value);
  }
  if (!items.ok()) gis_objects::attribute_read_error(o.record);
  return region_object(chosen, name.substr(0, std::min<std::size_t>(name.size(), 32)), values, type, location,
                       static_cast<real>(trigger_value));
}

// The object's record: its name, then the values its layer reads (a gauge's factors, source-area
// rainfall's area and losses). `name` is the name as read.
RegionObject object_record(const gis_objects::GisItem& o, const RegionLayerCall& call,
                           const RegionLayerRules& rules, const RegionObject* layer, std::string& name) {
  if (rules.record_items_free_form)
    return free_form_record(o, layer != nullptr ? *layer : layer_record(call, rules), name);
  if (!o.record_read || o.attributes.empty()) record_fault(rules);
  const RegionObject chosen = layer != nullptr ? *layer : layer_record(call, rules);
  std::array<real, 4> values{};
  const std::size_t n = chosen.gauge ? 2 : chosen.compare_values ? 4 : 0;
  for (std::size_t k = 0; k < n; ++k)
    if (!gis_objects::attribute_real(o, k + 1, values[k])) record_fault(rules);
  name = gis_objects::attribute_text(o, 0, 32);
  return region_object(chosen, name, values);
}

void pick_cells(const gis_objects::GisItem& o, BcCellPicker& picker, std::vector<BcCell>& cells) {
  cells.clear();
  if (o.point) {
    BcCell c;
    if (!o.x.empty() && picker.point_cell(o.x[0], o.y[0], c)) cells.push_back(c);
  } else if (o.region) {
    picker.pick(BcShape{.point = false, .region = true, .x = o.x, .y = o.y, .first_ring = o.first_ring},
                [&](const BcCell& c, int) {
                  cells.push_back(c);
                  return true;
                });
  }
}

// One section of an object in the grid frame, its cells picked and echoed.
class SectionPick {
 public:
  SectionPick(const gis_objects::GisItem& o, std::size_t s) : o_(o) {
    const auto first = static_cast<std::size_t>(o.parts[s] - 1);
    const auto last = static_cast<std::size_t>(o.ends[s]);
    x_ = std::span<const double>(o.x).subspan(first, last - first);
    y_ = std::span<const double>(o.y).subspan(first, last - first);
    const gis_objects::Domain2D& dom = gis_objects::domain_2d();
    u_.resize(x_.size());
    v_.resize(x_.size());
    for (std::size_t k = 0; k < x_.size(); ++k) {
      double u = 0, v = 0;
      dom.to_local(x_[k], y_[k], u, v);
      u_[k] = static_cast<real>(u);
      v_[k] = static_cast<real>(v);
    }
    for (int end : o.ring_ends)
      if (end > static_cast<int>(first) && end <= static_cast<int>(last))
        rings_.push_back(end - static_cast<int>(first));
    shape_.kind = o.region ? gis_objects::SectionShape::kRegion
                  : o.line ? gis_objects::SectionShape::kLine
                           : gis_objects::SectionShape::kPoint;
    shape_.u = u_.data();
    shape_.v = v_.data();
    shape_.n = static_cast<int>(x_.size());
    shape_.x = x_.data();
    shape_.y = y_.data();
    shape_.nr = o.region ? static_cast<int>(rings_.size()) : 1;
    if (rings_.empty()) rings_.push_back(shape_.n);
    shape_.ir = rings_.data();
    cx_ = s < o.part_cx.size() ? o.part_cx[s] : o.cx;
    cy_ = s < o.part_cy.size() ? o.part_cy[s] : o.cy;
    dom.to_local(cx_, cy_, shape_.ref_u, shape_.ref_v);
  }

  void echo_shape(const std::string& name) const {
    gis_objects::echo_section_shape(shape_.kind, shape_.n, shape_.nr, name);
  }

  void pick(BcCellPicker& picker, std::vector<BcCell>& cells) const {
    cells.clear();
    picker.pick(BcShape{.point = shape_.kind == gis_objects::SectionShape::kPoint,
                        .region = shape_.kind == gis_objects::SectionShape::kRegion,
                        .x = x_,
                        .y = y_,
                        .section = &shape_},
                [&](const BcCell& c, int) {
                  cells.push_back(c);
                  return true;
                });
  }

  double cx() const { return cx_; }
  double cy() const { return cy_; }
  double first_x() const { return x_.empty() ? core::kNoLocation : x_[0]; }
  double first_y() const { return y_.empty() ? core::kNoLocation : y_[0]; }

 private:
  const gis_objects::GisItem& o_;
  std::span<const double> x_, y_;
  std::vector<real> u_, v_;
  std::vector<int> rings_;
  double cx_ = 0, cy_ = 0;
  gis_objects::SectionShape shape_;
};

// A rainfall object whose area or factor is zero.
void zero_rainfall(const RegionObject& r, double x, double y) {
  if (!(r.gauge || r.compare_values)) return;
  if (std::fabs(r.values[0]) >= real(1e-6) && std::fabs(r.values[1]) >= real(1e-6)) return;
  gis_objects::report_zero_rainfall(
      r.gauge ? gis_objects::ZeroRainfallKind::kRfObject : gis_objects::ZeroRainfallKind::kSaRfObject,
      gis_objects::object_read_settings().zero_rainfall_warning, 0, x, y);
}

// The grid's way: every section picks its cells and goes to the store on its own.
void sections_to_store(const RegionLayerCall& call, const RegionLayerRules& rules, BcCellPicker& picker,
                       RegionLayerObject& o, RegionStore& store) {
  const gis_objects::GisItem& item = *o.item;
  const bool verbose = gis_objects::object_read_settings().verbose_echo;
  for (std::size_t s = 0; s < item.parts.size() && s < item.ends.size(); ++s) {
    const SectionPick section(item, s);
    const bool echo = rules.cells_echoed && !call.sizing;
    if (call.sizing && rules.zero_rainfall_counted) zero_rainfall(o.region, section.cx(), section.cy());
    if (echo && verbose) section.echo_shape(o.region.name);
    section.pick(picker, o.cells);
    o.section = static_cast<int>(s) + 1;
    store.region_object(o);
    const int n = static_cast<int>(o.cells.size());
    if (call.sizing) {
      if (n == 0 && rules.unpicked_warned)
        core::post_message(
            0, "WARNING 2074 - SA or RF object does not select any 2D cells (active or inactive).",
            "SA Name = " + core::trimmed(o.region.name), {}, section.first_x(), section.first_y());
    } else if (echo) {
      gis_objects::echo_section_count(n, verbose, " cells");
    }
  }
}

}  // namespace

bool read_region_layer(const RegionLayerCall& call, const RegionLayerRules& rules, BcCellPicker& picker,
                       RegionStore& store) {
  RegionObject layer;
  if (!rules.choices_per_object) layer = call.layer != nullptr ? *call.layer : layer_record(call, rules);
  gis_objects::GisItem item;
  RegionLayerObject o;
  o.item = &item;
  std::string name;
  bool ok = true;
  while (gis_objects::next_object_as_read(call.layer_id, item)) {
    if (!item.record_read && rules.unread_records_passed_over) continue;
    store.object_read();
    o.region = object_record(item, call, rules, rules.choices_per_object ? nullptr : &layer, name);
    if (rules.others_reported && item.other && !item.multi_point) {
      gis_objects::object_ignored(false, 0, 0, item.type_name);
      continue;
    }
    if (rules.blank_name_refused && core::str_is_blank(name)) {
      core::post_message(1, "ERROR 2145 - SA or RF object has a blank Name attribute.", {}, {}, item.cx,
                         item.cy);
      ok = false;
      continue;
    }
    if (item.point && o.region.gauge && rules.gauge_points_passed_over) continue;
    if (item.line && rules.lines_refused) {
      report_unexpected_geometry(
          "line", std::string(o.region.gauge ? "RF" : "SA") + " boundary with name: " + o.region.name,
          item.x.empty() ? core::kNoLocation : item.x[0], item.y.empty() ? core::kNoLocation : item.y[0]);
      ok = false;
      continue;
    }
    if (rules.cells_by_section) {
      sections_to_store(call, rules, picker, o, store);
      continue;
    }
    pick_cells(item, picker, o.cells);
    store.region_object(o);
  }
  return ok;
}

}  // namespace kivran::boundary_database

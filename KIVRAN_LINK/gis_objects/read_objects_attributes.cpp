#include "gis_objects/read_objects_attributes.h"

#include <algorithm>
#include <cmath>
#include <span>

#include "core/console.h"
#include "core/exit_state.h"
#include "core/large_pages.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "core/text.h"
#include "gis/gis_header_read.h"
#include "gis/gis_layer_table.h"
#include "gis/gis_open.h"
#include "gis/gis_object.h"
#include "gis_objects/domain_2d.h"
#include "gis_objects/read_record_items.h"
#include "gis_objects/read_settings.h"
#include "kivran/module_reset.h"

namespace kivran::gis_objects {

namespace {

// Work areas of the reader, kept between calls. The coordinate areas are made at a layer's
// first object and handed back once its last has been read, so that a layer's read does not
// hold them through the rest of the run.
struct ReaderWork {
  gis::GisObject object;
  std::string record;
  std::string condition;
  std::vector<double> work_x, work_y;
  std::vector<real> local_x, local_y;
  std::string echo_text;

  void size_coordinates() {
    const std::size_t n = static_cast<std::size_t>(kObjectWorkCapacity);
    if (work_x.size() == n) return;
    work_x.assign(n, 0.0);
    work_y.assign(n, 0.0);
    local_x.assign(n, real(0));
    local_y.assign(n, real(0));
  }
  void release_coordinates() noexcept {
    core::release_storage(work_x);
    core::release_storage(work_y);
    core::release_storage(local_x);
    core::release_storage(local_y);
  }
};
ReaderWork& work() {
  static ReaderWork w;
  return w;
}

// The object keeps its coordinates-read flag between calls; the coordinate areas are
// written before they are read.
[[maybe_unused]] const bool kResetAdded = add_module_reset([] {
  ReaderWork& w = work();
  w.object = gis::GisObject{};
  w.record.clear();
  w.condition.clear();
  w.echo_text.clear();
  w.release_coordinates();
});

using core::trimmed;
std::string int_text(int v) { return trimmed(core::int_to_text(v)); }

// The values that the record gives, by the mode of the call.
struct ParsedRecord {
  bool accepted = true;
  double value = 0, second = 0;
  bool value_from_grid = false;
  bool conditional = false;
  std::string condition;
};

ParsedRecord parse_record(ObjectsWithAttributesCall& call, const std::string& record, bool modify) {
  const SelectionMode& m = call.mode;
  ParsedRecord p;
  RecordItems items(record);
  if (m.code_bc) {
    std::string type, flags, name;
    items.text_item(type, 2);
    items.text_item(flags, 3);
    items.text_item(name, 100);
    std::array<double, 5> r{};
    for (double& v : r) items.real_item(v);
    if (!core::str_contains_nocase(type, "CD")) p.accepted = false;
    p.value = r[0];
  } else if (m.gauge) {
    const bool no_zpt = m.gauge_without_zpt;
    if (call.attribute_count == 1) {
      items.real_item(p.value);
      p.second = p.value;
    } else if (call.attribute_count < 1) {
      if (!no_zpt) items.real_item(p.value);
      p.value_from_grid = true;
    } else if (no_zpt) {
      items.real_item(p.second);
    } else {
      items.real_item(p.value);
      items.real_item(p.second);
    }
  } else if (modify) {
    // the factor comes with the command
  } else if (m.conditional) {
    items.real_item(p.value);
    std::string text;
    if (call.attribute_count >= 2) items.text_item(text, 1000);
    p.condition = core::str_is_blank(text) ? trimmed(call.default_condition) : text;
    p.conditional = true;
  } else if (call.value_column < 2) {
    items.real_item(p.value);
  } else {
    std::string skipped;
    for (int k = 1; k < call.value_column; ++k) items.text_item(skipped, 256);
    items.real_item(p.value);
  }
  if (!items.ok()) attribute_read_error(record);
  return p;
}

}  // namespace

void attribute_read_error(const std::string& record) {
  core::post_message(1, "ERROR 2148 - Reading attribute data from data line below.",
                     "Data Line = " + trimmed(record));
  core::gis_exits();
}

void echo_section_shape(SectionShape::Kind kind, int n, int nr, const std::string& text) {
  if (kind == SectionShape::kRegion)
    core::console_text("Region (" + core::pad_left(int_text(n), 6) + " vertices /" + core::pad_left(int_text(nr), 3) +
                       " polygons) assigned " + trimmed(text) + " to");
  else if (kind == SectionShape::kLine)
    core::console_text("Line (" + core::pad_left(int_text(n), 6) + " vertices) assigned a value of " + trimmed(text) +
                       " to");
  else
    core::console_text("Point assigned a value of " + trimmed(text) + " to");
}

void echo_section_count(int count, bool verbose, std::string_view unit) {
  if (verbose)
    core::console_line(core::pad_left(int_text(count), 7) + std::string(unit));
  else
    core::console_text(core::pad_left(int_text(count), 8));
}

void object_ignored(bool coords_read, double x, double y, const std::string& type_name) {
  const bool error = object_read_settings().ignored_object_is_error;
  const std::string line1 = std::string(error ? "ERROR" : "WARNING") +
                            " 2073 - Object ignored.  Only Points, Lines, Polylines & Regions used.";
  core::post_message(0, line1, "GIS Object = " + trimmed(type_name), {}, coords_read ? x : core::kNoLocation,
                     coords_read ? y : core::kNoLocation);
  if (error) core::gis_exits();
}

ObjectsWithAttributesCall open_objects_with_attributes(const std::string& path, int log_unit, int domain) {
  ObjectsWithAttributesCall call;
  call.gis_id = gis::OpenGIS(path, "", "I ", false);
  gis::gisReadHeader(call.gis_id);
  call.log_unit = log_unit;
  call.domain = domain;
  call.attribute_count = gis::gisNumberAttributes(call.gis_id);
  return call;
}

void parse_condition(const std::string& condition, float& lower, float& upper) {
  const int n = core::count_numbers_in_text(condition);
  double values[2] = {0, 0};
  const bool ok = (n == 1 || n == 2) && gis::freeform_reals(condition, n, values);
  if (!ok) {
    core::post_message(1, "ERROR 2344 - Could not process Condition \"" + trimmed(condition) + "\"");
    core::gis_exits();
  }
  if (n == 1) {
    lower = -9e9f;
    upper = static_cast<float>(values[0]);
  } else {
    lower = static_cast<float>(values[0]);
    upper = static_cast<float>(values[1]);
  }
}

namespace {

void read_next_object(ObjectsWithAttributesCall& call, ReaderWork& w, gis::GisLayer& layer) {
  gis::GisObject& obj = w.object;
  const ObjectReadSettings& settings = object_read_settings();
  const GeometryCommandState& command = geometry_command_state();
  const bool modify = command.modify && command.conveyance;

  // The next object that can be typed.
  for (;;) {
    if (layer.end_of_data) return;
    if (gis::gisObjectType(call.gis_id, obj)) break;
    if (!layer.end_of_data) return;  // nothing more can be typed
  }
  w.size_coordinates();
  w.record.assign(static_cast<std::size_t>(gis::kMaxRecordText), ' ');
  const bool have_record = gis::gisReadRecord(call.gis_id, obj, w.record, gis::kMaxRecordText);

  SelectionMode mode = call.mode;
  mode.modify_conveyance = mode.zpt && modify;
  mode.conveyance_factor = command.conveyance_factor;
  ParsedRecord parsed;
  parsed.accepted = have_record;
  if (have_record) parsed = parse_record(call, w.record, modify && mode.zpt);

  const bool usable_kind =
      obj.is_point || obj.is_line || obj.is_pline || obj.is_pline_multiple || obj.is_region || obj.is_multipoint;
  if (!parsed.accepted || !usable_kind) {
    int n = 0;
    double cx = 0, cy = 0, angle = 0, length = 0;
    for (int s = 0; s < obj.n_sections; ++s)
      gis::gisReadObject(call.gis_id, obj, std::span<double>(w.work_x), std::span<double>(w.work_y),
                         kObjectWorkCapacity, n, cx, cy, angle, length, false);
    if (mode.code_bc || !have_record) return;
    object_ignored(obj.coords_read, w.work_x[0], w.work_y[0], obj.type_name);
    return;
  }

  // The value, and the gauge record it belongs to.
  ObjectValues values;
  values.value = static_cast<real>(parsed.value);
  values.second = static_cast<real>(parsed.second);
  values.value_from_grid = mode.gauge ? parsed.value_from_grid : call.value_from_grid;
  if (parsed.conditional) parse_condition(parsed.condition, values.lower, values.upper);
  GaugeRecord* gauge = nullptr;
  if (mode.gauge) {
    ++call.gauge_count;
    const int available = settings.gauge_data_records;
    if (call.gauge_count > available || !call.gauge_records ||
        call.gauge_count > static_cast<int>(call.gauge_records->size())) {
      core::post_message(1, "ERROR 2343 - Number of Write Gauge Data objects exceeds number of attribute data records.",
                         "Total Number of Data Records = " + int_text(available));
      core::gis_exits();
    }
    gauge = &(*call.gauge_records)[core::index0(call.gauge_count)];
  }
  if (call.invert) values.value = values.value > real(0.5) ? real(0) : real(1);
  const Domain2D& dom = domain_2d();
  if (mode.value_scaling == 2) values.value = static_cast<real>(values.value * dom.cell_a);

  w.echo_text = mode.integer_values ? trimmed(core::int_to_text(nearest_value(values.value)))
                                    : trimmed(core::real_to_text(values.value));

  const SectionShape::Kind kind = obj.is_region ? SectionShape::kRegion
                                  : (obj.is_point || obj.is_multipoint) ? SectionShape::kPoint
                                                                        : SectionShape::kLine;
  const bool counts_points = mode.zpt || mode.faces_only || mode.cells_and_faces;
  SelectionContext ctx;
  ctx.log_unit = call.log_unit;
  ctx.domain = call.domain;
  ctx.cell_a = dom.cell_a;
  ctx.cell_b = dom.cell_b;
  ctx.gauge = gauge;

  for (int section = 1; section <= obj.n_sections; ++section) {
    call.selected_count = 0;
    int n = 0;
    double cx = 0, cy = 0, angle = 0, length = 0;
    gis::gisReadObject(call.gis_id, obj, std::span<double>(w.work_x), std::span<double>(w.work_y),
                       kObjectWorkCapacity, n, cx, cy, angle, length, true);
    if (gauge) {
      gauge->x = static_cast<real>(cx);
      gauge->y = static_cast<real>(cy);
      gauge->value_from_grid = values.value_from_grid;
    }
    for (int k = 0; k < n; ++k) {
      double u, v;
      dom.to_local(w.work_x[k], w.work_y[k], u, v);
      w.local_x[k] = static_cast<real>(u);
      w.local_y[k] = static_cast<real>(v);
    }
    if (settings.verbose_echo) echo_section_shape(kind, n, obj.nr, w.echo_text);
    SectionShape shape;
    shape.kind = kind;
    shape.u = w.local_x.data();
    shape.v = w.local_y.data();
    shape.n = n;
    shape.x = w.work_x.data();
    shape.y = w.work_y.data();
    shape.nr = obj.nr;
    shape.ir = &obj.ir[1];
    dom.to_local(cx, cy, shape.ref_u, shape.ref_v);
    call.selected_count = select_and_apply(mode, values, shape, call.grids, ctx);

    echo_section_count(call.selected_count, settings.verbose_echo, counts_points ? " points" : " cells");
  }
}

}  // namespace

void read_gis_objects_with_attributes(ObjectsWithAttributesCall& call) {
  call.selected_count = 0;
  ReaderWork& w = work();
  gis::GisLayer& layer = gis::gis_layer_table()[call.gis_id];
  read_next_object(call, w, layer);
  if (layer.end_of_data) w.release_coordinates();
}

}  // namespace kivran::gis_objects

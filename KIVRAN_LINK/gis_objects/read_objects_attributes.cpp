#include "gis_objects/read_objects_attributes.h"

#include <algorithm>
#include <cmath>
#include <span>

#include "core/console.h"
#include "core/exit_state.h"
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
#include "gis_objects/zero_rainfall.h"
#include "kivran/module_reset.h"

namespace kivran::gis_objects {

namespace {

// Work areas of the reader, kept between calls.
struct ReaderWork {
  gis::GisObject object;
  std::string record;
  std::string condition;
  std::vector<double> work_x = std::vector<double>(kObjectWorkCapacity, 0.0);
  std::vector<double> work_y = std::vector<double>(kObjectWorkCapacity, 0.0);
  std::vector<real> local_x = std::vector<real>(kObjectWorkCapacity, real(0));
  std::vector<real> local_y = std::vector<real>(kObjectWorkCapacity, real(0));
  std::string echo_text;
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
  auto real4 = [&](std::size_t from, int n) {
    for (int k = 0; k < n; ++k) {
      double v = 0;
      items.real_item(v);
      call.sa_values[from + static_cast<std::size_t>(k)] = static_cast<real>(v);
    }
  };
  auto sa_texts = [&](bool with_value) {
    call.sa_extra = SaExtraRecord{};
    items.text_item(call.sa_extra.type, 40);
    items.text_item(call.sa_extra.text2, 40);
    if (with_value) {
      double v = 0;
      items.real_item(v);
      call.sa_extra.value = static_cast<real>(v);
    }
  };
  if (m.sa) {
    call.sa.name.clear();
    call.sa_values.fill(real(0));
    items.text_item(call.sa.name, 100);
    if (call.sa.rf) {
      real4(0, 2);
    } else if (call.sa.sa_rf) {
      real4(0, 4);
      if (call.sa.trigger) sa_texts(true);
      else if (call.sa.po) sa_texts(false);
    } else if (call.sa.trigger) {
      sa_texts(true);
    } else if (call.sa.po) {
      sa_texts(false);
    }
  } else if (m.code_bc) {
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

bool zero_rainfall_check(const ObjectsWithAttributesCall& call, double x, double y) {
  if (!(call.sa.rf || call.sa.sa_rf)) return true;
  if (std::fabs(call.sa_values[0]) >= 1e-6 && std::fabs(call.sa_values[1]) >= 1e-6) return true;
  report_zero_rainfall(call.sa.rf ? ZeroRainfallKind::kRfObject : ZeroRainfallKind::kSaRfObject,
                       object_read_settings().zero_rainfall_warning, 0, x, y);
  return true;
}

}  // namespace

void attribute_read_error(const std::string& record) {
  core::post_message(1, "ERROR 2148 - Reading attribute data from data line below.",
                     "Data Line = " + trimmed(record));
  core::gis_exits();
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

void read_gis_objects_with_attributes(ObjectsWithAttributesCall& call) {
  call.selected_count = 0;
  if (call.mode.find_array_sizes && !call.mode.sa) gis::gis_internal_error("[find_array_sizes and not sa]");
  ReaderWork& w = work();
  gis::GisLayer& layer = gis::gis_layer_table()[call.gis_id];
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

  if (!mode.find_array_sizes) {
    if (mode.sa)
      w.echo_text = call.sa.name.substr(0, 32);
    else
      w.echo_text = mode.integer_values ? trimmed(core::int_to_text(nearest_value(values.value)))
                                        : trimmed(core::real_to_text(values.value));
  }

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
    if (mode.sa) {
      if (core::str_is_blank(call.sa.name)) {
        core::post_message(1, "ERROR 2145 - SA or RF object has a blank Name attribute.", {}, {}, cx, cy);
        call.error_flag = -1;
        return;
      }
      if (mode.find_array_sizes) zero_rainfall_check(call, cx, cy);
    }
    if (settings.verbose_echo && !mode.find_array_sizes) {
      if (kind == SectionShape::kRegion)
        core::console_text("Region (" + core::pad_left(int_text(n), 6) + " vertices /" +
                           core::pad_left(int_text(obj.nr), 3) + " polygons) assigned " + trimmed(w.echo_text) +
                           " to");
      else if (kind == SectionShape::kLine)
        core::console_text("Line (" + core::pad_left(int_text(n), 6) + " vertices) assigned a value of " +
                           trimmed(w.echo_text) + " to");
      else
        core::console_text("Point assigned a value of " + trimmed(w.echo_text) + " to");
    }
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
    if (mode.sa && call.picker != nullptr) {
      const BcShape picked{.point = kind == SectionShape::kPoint,
                           .region = kind == SectionShape::kRegion,
                           .x = std::span<const double>(w.work_x).first(static_cast<std::size_t>(std::max(n, 0))),
                           .y = std::span<const double>(w.work_y).first(static_cast<std::size_t>(std::max(n, 0))),
                           .section = &shape};
      call.selected_count = call.picker->pick(picked, [&](const BcCell& c, int) {
        if (call.sa_cell && !mode.find_array_sizes) call.sa_cell(c);
        return true;
      });
    } else {
      call.selected_count = select_and_apply(mode, values, shape, call.grids, ctx);
    }

    if (mode.find_array_sizes) {
      if (call.selected_count == 0)
        core::post_message(0, "WARNING 2074 - SA or RF object does not select any 2D cells (active or inactive).",
                           "SA Name = " + trimmed(call.sa.name), {}, w.work_x[0], w.work_y[0]);
    } else if (settings.verbose_echo) {
      core::console_line(core::pad_left(int_text(call.selected_count), 7) +
                         (counts_points ? " points" : " cells"));
    } else {
      core::console_text(core::pad_left(int_text(call.selected_count), 8));
    }
  }
}

}  // namespace kivran::gis_objects

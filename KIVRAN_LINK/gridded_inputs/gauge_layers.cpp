/*
 * Turns GIS layers and control files into the gauge tables, per-cell curve numbers and triangle
 * corner lists used to spread rainfall and wind stress over a grid. The layer readers go through
 * for_each_object, which hands one object at a time to a callback, and control files go through
 * for_each_command in the same way. Gauges have to be read first and tied to their curves, because
 * the polygon and triangle readers look them up. Curve and gauge numbers are stored 1-based, so 0
 * can mean none. Bad input ends the run, while wrongly typed objects may only be warned about.
 */
#include "gridded_inputs/gauge_layers.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <span>

#include "commands/control_settings.h"
#include "commands/interface_settings.h"
#include "control_passes/build_identity.h"
#include "core/console.h"
#include "core/exit_state.h"
#include "core/line_reader.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "core/paths.h"
#include "core/text.h"
#include "core/units.h"
#include "gis/gis_close.h"
#include "gis/gis_exits.h"
#include "gis/gis_header_read.h"
#include "gis/gis_object.h"
#include "gis/gis_open.h"
#include "geometry_control/domain_2d.h"
#include "gis_objects/read_settings.h"
#include "gridded_inputs/gridded_common.h"
#include "gridded_inputs/raster_writer.h"
#include "kivran/module_reset.h"

namespace kivran::gridded_inputs {

namespace {

using core::trimmed;

[[noreturn]] void fatal_at(std::string_view line1, double x, double y, std::string_view line2 = {}) {
  core::post_message(1, line1, line2, {}, x, y);
  core::gis_exits();
}

// One object of a layer as the readers need it: its kind, whether its attribute record was
// read, the record, its vertices and rings, and its reference location.
struct LayerObject {
  gis::GisObject obj;
  bool have_record = false;
  std::string record;
  std::vector<double> x, y;
  int n = 0;
  double cx = core::kNoLocation, cy = core::kNoLocation;
  // Tests against a threshold instead of equality with kNoLocation, and needs both coordinates, so
  // a half-set location counts as none.
  bool located() const { return cx > -8.9e29 && cy > -8.9e29; }
  // Vertices of ring 1, without a closing repeat of the first.
  void first_ring(std::vector<double>& rx, std::vector<double>& ry) const {
    // ir[1] is taken as the vertex count at the end of ring 1; without a usable value the whole
    // vertex list is the ring. The cap at n keeps the copy within the vertices actually read.
    int last = n;
    if (obj.nr >= 1 && obj.ir[1] > 0) last = std::min(obj.ir[1], n);
    rx.assign(x.begin(), x.begin() + last);
    ry.assign(y.begin(), y.begin() + last);
    // The size test comes first so that front() and back() are not called on an empty ring, and a
    // single vertex is not mistaken for its own closing repeat. Callers can then test for 3
    // vertices and mean 3 distinct corners: A, B, C, A becomes A, B, C.
    if (rx.size() > 1 && rx.front() == rx.back() && ry.front() == ry.back()) {
      rx.pop_back();
      ry.pop_back();
    }
  }
};

// Opens the layer, calls fn once per object in file order and closes the layer. The same
// LayerObject and its buffers are reused for each object, so a callback must copy whatever it
// wants to keep. Vertices beyond o.n are leftovers from earlier objects.
void for_each_object(const std::string& layer, int max_vertices, const std::function<void(LayerObject&)>& fn) {
  int id = gis::OpenGIS(layer, "", "I ", false);
  gis::gisReadHeader(id);
  gis::GisLayer& table = gis::gis_layer_table()[id];
  LayerObject o;
  o.x.assign(static_cast<std::size_t>(max_vertices) + 2, 0.0);
  o.y.assign(o.x.size(), 0.0);
  while (!table.end_of_data) {
    if (!gis::gisObjectType(id, o.obj)) {
      // A failed type read before the end of the data stops the loop, since trying again might
      // never advance. At the end of the data the while condition finishes the loop instead.
      if (!table.end_of_data) break;
      continue;
    }
    // The record is refilled with blanks before each read, so no text of the previous object
    // remains behind a shorter record; the trim afterwards removes the padding.
    o.record.assign(static_cast<std::size_t>(gis::kMaxRecordText), ' ');
    o.have_record = gis::gisReadRecord(id, o.obj, o.record, gis::kMaxRecordText);
    o.record = trimmed(o.record);
    o.n = 0;
    o.cx = o.cy = core::kNoLocation;
    double angle = 0, length = 0;
    // The sections of one object are read in sequence into the same buffers, with o.n carried from
    // call to call. It must therefore be zeroed per object, not per section.
    for (int s = 0; s < o.obj.n_sections; ++s)
      gis::gisReadObject(id, o.obj, std::span<double>(o.x), std::span<double>(o.y), max_vertices, o.n, o.cx, o.cy,
                         angle, length, true);
    // An object without vertices has no usable reference location, whatever the reader left in cx
    // and cy.
    if (o.n < 1) o.cx = o.cy = core::kNoLocation;
    fn(o);
  }
  gis::gisCloseLayer(id);
}

// The first attribute field, quotes removed: blank for a region without a name.
bool unnamed(const std::string& record) {
  return core::str_is_blank(core::str_remove_quotes(core::get_field(record, ',', 1)));
}

bool ignored_is_error() { return gis_objects::object_read_settings().ignored_object_is_error; }

// Sets the caller's flag only when ignored objects count as errors, and never clears it. Reading
// goes on either way, so one run lists all the ignored objects before stop_on_layer_errors ends
// it.
void report_ignored(const LayerObject& o, std::string_view only, bool& error) {
  const bool is_error = ignored_is_error();
  const std::string text = std::string(is_error ? "ERROR" : "WARNING") + " 2073 - Object ignored.  Only " +
                           std::string(only) + " used, object Type: " + o.obj.type_name.substr(0, 24);
  core::post_message(1, text, {}, {}, o.located() ? o.cx : core::kNoLocation, o.located() ? o.cy : core::kNoLocation);
  if (is_error) error = true;
}

void stop_on_layer_errors(bool error) {
  if (error) grid_fatal("ERRORS were found.  Search for \"ERROR\" above or in .klf file.");
}

// Name and factors of an attribute record: name, then `factors` reals. An empty field keeps
// the initial value; too few fields or a factor that is no number is an error.
bool read_attributes(const std::string& record, std::string& name, std::span<double> factors) {
  const std::vector<std::string> items = core::free_form_items(record);
  // One item for the name plus one per factor is the minimum; further items are ignored. With two
  // factors preset to 1, the items "G1", blank and "0.8" give the name G1 and the factors 1 and
  // 0.8.
  if (items.size() < 1 + factors.size()) return false;
  name = core::str_remove_quotes(trimmed(items[0]));
  name = trimmed(name);
  for (std::size_t k = 0; k < factors.size(); ++k) {
    const std::string& t = items[k + 1];
    if (core::str_is_blank(t)) continue;
    double v = 0;
    // Factors before the bad one have already been overwritten at this point, so the array is not
    // to be used after a false return.
    if (!core::parse_real(trimmed(t), v)) return false;
    factors[k] = v;
  }
  return true;
}

[[noreturn]] void attribute_error(const std::string& record) {
  grid_fatal("ERROR 2616 - Extracting attribute data for GIS object.  Data: ", record);
}

// Reads the control file once and stores the first item of each matching command's value in its
// target. A target whose command is absent keeps the caller's value, and a repeated command
// overwrites the earlier one.
void scan_sizes(const std::string& path, std::string_view opening, std::string_view failure,
                const std::vector<std::pair<std::string_view, std::int32_t*>>& keys, int log_unit) {
  write_both(log_unit, opening);
  for_each_command(path, [&](const std::string& command, const std::string& value, const std::string& line) {
    for (const auto& [key, target] : keys) {
      if (!core::str_contains_nocase(command, key)) continue;
      const std::vector<std::string> items = core::free_form_items(value);
      std::int64_t v = 0;
      // The value is parsed as 64 bits and range-checked before the narrowing cast, so 3000000000
      // ends the run instead of wrapping to a negative size.
      if (items.empty() || !core::parse_int(trimmed(items[0]), v) || v > std::numeric_limits<std::int32_t>::max() ||
          v < std::numeric_limits<std::int32_t>::min())
        grid_fatal(failure, line);
      *target = static_cast<std::int32_t>(v);
      // A command line sets at most one target; where its text contains several keys, the first in
      // the list wins.
      break;
    }
  });
  write_both(log_unit, "   Done.");
}

// Scratch ring shared by the polygon and triangle readers, overwritten for each object. A mark
// callback runs while mark_region_cells still holds references to these vectors, so it must not
// refill them.
std::vector<double> ring_x, ring_y;

// A rainfall polygon's ring into ring_x, ring_y: false for an object without its record,
// and for one that is not a region (reported); a region of several rings ends the run.
bool rain_region_ring(const LayerObject& o, bool& error) {
  if (!o.have_record) return false;
  if (!o.obj.is_region) {
    report_ignored(o, "Polygons", error);
    return false;
  }
  if (o.obj.nr >= 2)
    grid_fatal("ERROR 2611 - Multiple region objects not yet supported for rainfall polygons.  Please "
               "disaggregate / remove holes.");
  o.first_ring(ring_x, ring_y);
  return true;
}

// Marks the cells whose centres lie inside the ring: number and, when given, factor.
template <class Mark>
void mark_region_cells(const OutputGrid& g, const std::vector<double>& x, const std::vector<double>& y, Mark mark) {
  // The extremes are dereferenced directly, so the ring must not be empty; callers turn away rings
  // of fewer than 3 vertices first.
  const auto [xmin_it, xmax_it] = std::minmax_element(x.begin(), x.end());
  const auto [ymin_it, ymax_it] = std::minmax_element(y.begin(), y.end());
  // Limits the point-in-ring test to the ring's bounding box, widened for rounding and clipped to
  // the grid. With cells of 10, a ring from x0 + 35 to x0 + 75 gives columns 3 - 1 = 2 to 7 + 1 =
  // 8. A ring wholly outside the grid leaves an empty range and marks nothing.
  const int i1 = std::max(1, core::trunc_index((*xmin_it - g.x0) / g.cell) - 1);
  const int i2 = std::min(g.m, core::trunc_index((*xmax_it - g.x0) / g.cell) + 1);
  const int j1 = std::max(1, core::trunc_index((*ymin_it - g.y0) / g.cell) - 1);
  const int j2 = std::min(g.n, core::trunc_index((*ymax_it - g.y0) / g.cell) + 1);
  for (int j = j1; j <= j2; ++j)
    for (int i = i1; i <= i2; ++i)
      if (inside_ring(g.centre_x(i), g.centre_y(j), x, y)) mark(g.at(j, i), g.centre_x(i), g.centre_y(j));
}

}  // namespace

// Even-odd test: counts the ring edges crossed on the way from the point towards smaller x, and an
// odd count means inside. For a square from 0 to 10, point (5, 5) has only the edge at x = 0 to
// its left and is inside; point (12, 5) has two and is outside. An empty ring gives false.
bool inside_ring(double px, double py, const std::vector<double>& x, const std::vector<double>& y) {
  bool inside = false;
  const std::size_t n = x.size();
  for (std::size_t a = 0, b = n - 1; a < n; b = a++) {
    // Strict on both ends, so a vertex exactly at py belongs to one side only and is not counted
    // twice. Horizontal edges never pass, which also keeps the division below from being by zero.
    if ((y[a] > py) != (y[b] > py)) {
      const double xc = x[b] + (py - y[b]) * (x[a] - x[b]) / (y[a] - y[b]);
      if (xc < px) inside = !inside;
    }
  }
  return inside;
}

// Calls fn(command, value, whole line) for each "==" line, in file order. The file stays open
// during the callbacks, which may themselves open GIS layers.
void for_each_command(const std::string& path,
                      const std::function<void(const std::string&, const std::string&, const std::string&)>& fn) {
  int unit = 0;
  core::open_unit(unit, "I ", path, 0);
  core::UnitFile* file = core::unit_file(unit);
  std::string raw;
  while (file != nullptr && file->read_line(raw)) {
    // Files with Windows line ends would otherwise carry the carriage return into the value.
    if (!raw.empty() && raw.back() == '\r') raw.pop_back();
    if (!core::clean_control_record(raw)) continue;
    if (raw.find("==") == std::string::npos) continue;
    std::string value, command;
    // split_command delivers the value before the command, the reverse of the order in which fn
    // takes them.
    core::split_command(raw, value, command);
    fn(trimmed(command), trimmed(value), trimmed(raw));
  }
  core::close_unit(unit);
}

void tau_scan_max_sizes(const std::string& path, std::int32_t& max_gis, int log_unit) {
  scan_sizes(path, "Scanning .kesf control file to determine if maximum array sizes are defined...",
             "ERROR 2615 - Extracting maximum arrays size as parameter on following line in external stress file:",
             {{"Maximum GIS Location", &max_gis}}, log_unit);
  write_both(log_unit, "Maximum number of GIS locations:         " + int_text(max_gis));
}

void rf_scan_max_sizes(const std::string& path, std::int32_t& max_rf, std::int32_t& max_points, int log_unit) {
  scan_sizes(path, " Scanning rainfaill control file to determine if maximum array sizes are defined...",
             "ERROR 2615 - Extracting maximum arrays size as parameter on following line in rainfall control file:",
             {{"Maximum RF Location", &max_rf}, {"Maximum Hyetograph Point", &max_points}}, log_unit);
  write_both(log_unit, "Maximum number of rainfall locations: " + int_text(max_rf));
  write_both(log_unit, "Maximum number of points in hyetograph: " + int_text(max_points));
}

// Appends wind gauges to the shared stress state, whose gauge_capacity must be set beforehand.
// Points and named regions both become gauges, a region at its reference location. The gauge's
// curve number is not set here, yet tau_read_gis_poly depends on it.
void tau_read_gis_points(const std::string& layer) {
  core::console_line("Read wind points data from GIS file: " + trimmed(layer));
  StressState& s = stress_state();
  bool error = false;
  for_each_object(layer, kMaxGaugeVertices, [&](LayerObject& o) {
    const bool point = o.have_record && o.obj.is_point;
    const bool region = o.have_record && o.obj.is_region;
    // This return comes before the type check, so nameless regions are passed over without an
    // ignored-object message. tau_read_gis_poly later gives them the curve of a gauge inside them.
    if (region && unnamed(o.record)) return;  // no name: a polygon only
    if (!point && !region) {
      if (o.have_record) report_ignored(o, "Points", error);
      return;
    }
    if (static_cast<std::int32_t>(s.gauges.size()) >= s.gauge_capacity)
      grid_fatal("ERROR 2647 - More wind locations than \"Maximum GIS Location\" allows: " +
                 int_text(s.gauge_capacity) + ".  Raise \"Maximum GIS Location ==\" in the .kesf file.");
    StressGauge g;
    std::array<double, 1> f{1.0};
    if (!read_attributes(o.record, g.name, f)) attribute_error(o.record);
    g.f1 = static_cast<real>(f[0]);
    // The test also catches negative factors; they become 1 like a zero does. A blank field has
    // kept the preset 1 and passes without a warning.
    if (f[0] < 0.001) {
      core::post_message(1, "WARNING 2640 - Wind F1 factor of 0 set to 1. Wind Name: " + g.name, {}, {}, o.cx, o.cy);
      g.f1 = 1;
    }
    g.x = static_cast<real>(o.cx);
    g.y = static_cast<real>(o.cy);
    s.gauges.push_back(g);
  });
  stop_on_layer_errors(error);
  core::console_line(" Finished reading wind points.");
}

// Appends to the table without clearing it, so several layers can be gathered by repeated calls,
// with the capacity applying to their total. The hyetograph link is made later by
// rf_find_hyetographs.
void rf_read_gis_points(const std::string& layer, RainGaugeTable& table) {
  core::console_line("Read rainfall points data from GIS file: " + trimmed(layer));
  bool error = false;
  for_each_object(layer, kMaxGaugeVertices, [&](LayerObject& o) {
    if (!(o.have_record && o.obj.is_point)) {
      if (o.have_record) report_ignored(o, "Points", error);
      return;
    }
    // Checked before the record is parsed and the gauge added, so a table of capacity 5 takes five
    // gauges and ends the run at the sixth.
    if (table.count() >= table.capacity)
      grid_fatal("ERROR 2621 - More rainfall locations than \"Maximum RF Location\" allows: " +
                 int_text(table.capacity) + ".  Raise \"Maximum RF Location ==\" in the .krfcf file.");
    RainGauge g;
    std::array<double, 2> f{1.0, 1.0};
    if (!read_attributes(o.record, g.name, f)) attribute_error(o.record);
    g.f1 = f[0];
    g.f2 = f[1];
    if (g.f1 < 0.001) {
      core::post_message(1, "WARNING 2618 - F1 rainfall factor of 0 set to 1. RF Name: " + g.name, {}, {}, o.cx, o.cy);
      g.f1 = 1.0;
    }
    if (g.f2 < 0.001) {
      core::post_message(1, "WARNING 2618 - F2 rainfall factor of 0 set to 1. RF Name: " + g.name, {}, {}, o.cx, o.cy);
      g.f2 = 1.0;
    }
    g.x = o.cx;
    g.y = o.cy;
    table.items.push_back(g);
  });
  stop_on_layer_errors(error);
  core::console_line(" Finished reading rainfall points.");
}

// Links each gauge to the first curve with its name, ignoring case. Numbers from an earlier call
// are reset first, so it can be run again after the curves change.
void rf_find_hyetographs(const HyetographTable& curves, RainGaugeTable& gauges) {
  core::console_line("Finding hyetographs for points.");
  for (RainGauge& g : gauges.items) {
    g.hyetograph = 0;
    for (std::size_t k = 0; k < curves.items.size(); ++k)
      if (core::str_equal_nocase(curves.items[k].name, g.name)) {
        // Stored as position + 1: the first curve is 1, and 0 remains free as the not-found mark
        // tested below.
        g.hyetograph = static_cast<std::int32_t>(k + 1);
        break;
      }
    if (g.hyetograph == 0) grid_fatal("ERROR 2617 - Could not find rainfall hyetograph with name: " + trimmed(g.name));
  }
  core::console_line("   Done");
}

// Computes stress components from speed and direction at each time as density * cd * u * u. The
// speed and direction arrays must be at least as long as the time array. With metric units,
// density 1.25 and speed 10, cd is (0.8 + 0.65) / 1000 = 0.00145 and the stress is 0.18125.
void wind_to_stress(int log_unit, StressCurve& c) {
  if (c.n() < 1) {
    write_both(log_unit, "ERROR 2639 - Wind Stress Boundary with name " + trimmed(c.name) + " has 0 values.");
    core::gis_exits();
  }
  std::fill(c.tau_x.begin(), c.tau_x.end(), real(0));
  std::fill(c.tau_y.begin(), c.tau_y.end(), real(0));
  c.tau_x.resize(c.time.size(), real(0));
  c.tau_y.resize(c.time.size(), real(0));
  const bool us = control_passes::unit_constants().us_customary;
  double rho = commands::control_settings().interface.density_of_air;
  // Turns pounds per cubic foot into kilograms per cubic metre and folds in the newton to
  // pound-force factor. The stress below is then pound-force per square metre until it is divided
  // by the square feet in a square metre.
  if (us) rho = rho * 0.45359237 / 0.028317016 * 0.22480894;
  for (std::size_t k = 0; k < c.time.size(); ++k) {
    double u = c.speed[k];
    // The drag formula below is not linear in u, so the speed has to be in metres per second
    // before cd is computed; scaling the result afterwards would not be equivalent.
    if (us) u *= 0.30480061;
    const double theta = c.direction[k] * 3.14159 / 180.0;
    const double cd = (0.8 + 0.065 * u) / 1000.0;
    // The angle runs from the x axis towards the y axis: direction 0 puts all the stress in x,
    // direction 90 practically all in y.
    double tx = rho * cd * u * u * std::cos(theta), ty = rho * cd * u * u * std::sin(theta);
    if (us) {
      tx /= 10.76386736;
      ty /= 10.76386736;
    }
    c.tau_x[k] = static_cast<real>(tx);
    c.tau_y[k] = static_cast<real>(ty);
  }
}

// Writes a curve number into each cell whose centre lies in a polygon and leaves other cells as
// they were. The cells array must already have the grid's size, with 0 for unassigned. Where
// polygons overlap, the later object wins.
void tau_read_gis_poly(const std::string& layer, int log_unit, const OutputGrid& grid,
                       std::vector<std::int32_t>& cells) {
  write_both(log_unit, "Processing Stress Boundary Polygons from: " + trimmed(layer));
  const StressState& s = stress_state();
  for_each_object(layer, kMaxRegionVertices, [&](LayerObject& o) {
    // Skipped without a message, unlike in the point reader: a layer may mix points and regions,
    // and only regions matter here.
    if (!(o.have_record && o.obj.is_region)) return;
    if (o.obj.nr >= 2)
      grid_fatal("ERROR 2611 - Multiple region objects not yet supported for wind polygons.  Please disaggregate / "
                 "remove holes.");
    o.first_ring(ring_x, ring_y);
    if (ring_x.size() < 3) return;
    std::int32_t curve = 0;
    if (!unnamed(o.record)) {
      std::string name;
      std::array<double, 1> f{1.0};
      if (!read_attributes(o.record, name, f)) attribute_error(o.record);
      // Mirrors the replacement made in tau_read_gis_points; without it a named region with factor
      // 0 would not match its own gauge, which was stored with 1.
      if (f[0] < 0.001) f[0] = 1.0;
      // Name and factor together identify the gauge, since one name may occur with several
      // factors. The tolerance lets the double read here match the factor held as real.
      for (const StressGauge& g : s.gauges)
        if (core::str_equal_nocase(g.name, name) && std::abs(g.f1 - f[0]) < 0.001) {
          curve = g.curve;
          break;
        }
      // Named regions are themselves loaded as gauges by tau_read_gis_points, so a missing match,
      // or a gauge still without a curve, is treated as an internal inconsistency and not as a
      // user error.
      if (curve == 0) should_not_be_here("[tau_read_gis_poly A]");
    } else {
      const double xref = std::min(*std::min_element(ring_x.begin(), ring_x.end()), grid.x0);
      (void)xref;
      int inside = 0;
      // All gauges are tried so that duplicates can be reported. With several inside, the last one
      // in table order supplies the curve.
      for (const StressGauge& g : s.gauges)
        if (inside_ring(g.x, g.y, ring_x, ring_y)) {
          if (++inside >= 2) core::post_message(1, "WARNING 2620 - More than one boundary point inside region.", {}, {}, g.x, g.y);
          curve = g.curve;
        }
      if (inside == 0) fatal_at("ERROR 2641 - No wind points inside region.", o.cx, o.cy);
    }
    mark_region_cells(grid, ring_x, ring_y, [&](std::size_t k, double x, double y) {
      if (cells[k] > 0) core::post_message(1, "WARNING 2623 - Overlapping wind areas - overwriting.", {}, {}, x, y);
      cells[k] = curve;
    });
  });
}

// Fills index with curve numbers and factor with the product of the two rainfall factors, from all
// the polygon layers named in the control file. Both arrays must already have the grid's size, and
// cells outside the polygons keep their values.
void rf_read_gis_poly(const std::string& control, const RainGaugeTable& gauges, const HyetographTable& curves,
                      const OutputGrid& grid, std::vector<std::int32_t>& index, std::vector<double>& factor,
                      const std::string& check_folder) {
  core::console_line(" Searching rainfall control file for polygons: " + trimmed(control));
  // Layer names in the control file are resolved against that file's own folder, not the working
  // folder.
  const std::string folder = core::path_folder(control);
  bool error = false;
  for_each_command(control, [&](const std::string& command, const std::string& value, const std::string&) {
    if (!core::str_contains_nocase(command, "Read GIS RF Polygon")) return;
    for_each_object(core::path_join(folder, value), kMaxRegionVertices, [&](LayerObject& o) {
      if (!rain_region_ring(o, error)) return;
      if (ring_x.size() < 3) return;
      std::string name;
      std::array<double, 2> f{1.0, 1.0};
      // Read before the name is tested, so a polygon with a blank name still needs all three
      // fields, although its own factors are then replaced by those of the gauge inside it.
      if (!read_attributes(o.record, name, f)) attribute_error(o.record);
      if (!name.empty()) {
        if (f[0] < 0.001) {
          core::post_message(1, "WARNING 2618 - F1 rainfall factor of 0 set to 1. RF Name: " + name, {}, {}, o.cx, o.cy);
          f[0] = 1.0;
        }
        if (f[1] < 0.001) {
          core::post_message(1, "WARNING 2618 - F2 rainfall factor of 0 set to 1. RF Name: " + name, {}, {}, o.cx, o.cy);
          f[1] = 1.0;
        }
      } else {
        int inside = 0;
        for (const RainGauge& g : gauges.items)
          if (inside_ring(g.x, g.y, ring_x, ring_y)) {
            if (++inside >= 2)
              core::post_message(1, "WARNING 2620 - More than one rainfall point inside region.", {}, {}, g.x, g.y);
            // Name and factors are taken together from the same gauge; the last one inside the
            // ring wins. The gauge's factors need no further check, as rf_read_gis_points has
            // already replaced values below 0.001.
            name = g.name;
            f = {g.f1, g.f2};
          }
        if (inside == 0) fatal_at("ERROR 2619 - No rainfall points inside rainfall region with blank name.", o.cx, o.cy);
        core::console_line("Rainfall points found inside rainfall polygon with blank name.");
      }
      std::int32_t curve = 0;
      for (std::size_t k = 0; k < curves.items.size(); ++k)
        if (core::str_equal_nocase(curves.items[k].name, name)) {
          curve = static_cast<std::int32_t>(k + 1);
          break;
        }
      if (curve == 0) grid_fatal("ERROR 2617 - Could not find rainfall hyetograph with name: " + trimmed(name));
      mark_region_cells(grid, ring_x, ring_y, [&](std::size_t k, double x, double y) {
        if (index[k] > 0) core::post_message(1, "WARNING 2623 - Overlapping rainfall areas - overwriting.", {}, {}, x, y);
        index[k] = curve;
        // Combined once here, so later fills need one multiplication per cell: factors 0.9 and 1.2
        // are stored as 1.08.
        factor[k] = f[0] * f[1];
      });
    });
  });
  // Placed after all layers, so that ignored objects from each of them are reported, and before
  // the check grids, so that none are written for rejected input.
  stop_on_layer_errors(error);
  std::vector<real> as_real(index.size()), fac(factor.size());
  for (std::size_t k = 0; k < index.size(); ++k) {
    as_real[k] = static_cast<real>(index[k]);
    fac[k] = static_cast<real>(factor[k]);
  }
  // Check grids beside the generated grids, not in the process's working folder.
  write_rf_asc_flt_grid(1, core::path_join(check_folder, "rf_index"), grid.m, grid.n, static_cast<real>(grid.x0),
                        static_cast<real>(grid.y0), static_cast<real>(grid.cell), real(kGridNull), as_real, "");
  write_rf_asc_flt_grid(1, core::path_join(check_folder, "rf_fac"), grid.m, grid.n, static_cast<real>(grid.x0),
                        static_cast<real>(grid.y0), static_cast<real>(grid.cell), real(kGridNull), fac, "");
  core::console_line(" Finished reading rainfall polygons.");
}

// Replaces the triangle list with the gauge numbers at each triangle's corners, in the ring's
// vertex order. Gauges must be loaded first and not be reordered afterwards, because the numbers
// are 1-based positions in their table.
void rf_read_gis_triangles(const std::string& control, const RainGaugeTable& gauges,
                           std::vector<std::array<std::int32_t, 3>>& triangles) {
  core::console_line("Allocating array for storing distances.");
  core::console_line("   Done.");
  core::console_line("Searching rainfall control file for triangles: " + trimmed(control));
  triangles.clear();
  const std::string folder = core::path_folder(control);
  bool error = false;
  int layers = 0;
  for_each_command(control, [&](const std::string& command, const std::string& value, const std::string&) {
    if (!core::str_contains_nocase(command, "Read GIS RF Triangle")) return;
    ++layers;
    for_each_object(core::path_join(folder, value), kMaxRegionVertices, [&](LayerObject& o) {
      if (!rain_region_ring(o, error)) return;
      if (ring_x.size() != 3) fatal_at("ERROR 2614 - Polygon object is not a triangle.", o.cx, o.cy);
      if (static_cast<int>(triangles.size()) >= kMaxRainTriangles)
        grid_fatal("ERROR 2625 - More than " + int_text(kMaxRainTriangles) +
                   " triangles in the \"Read GIS RF Triangle\" layers.");
      std::array<std::int32_t, 3> corner{};
      for (int v = 0; v < 3; ++v) {
        double best = 9e29;
        std::int32_t found = 0;
        for (std::size_t g = 0; g < gauges.items.size(); ++g) {
          double dx = gauges.items[g].x - ring_x[static_cast<std::size_t>(v)];
          double dy = gauges.items[g].y - ring_y[static_cast<std::size_t>(v)];
          // Offsets below 1e-6 in both directions count as an exact hit.
          const double d = (std::abs(dx) < 1e-6 && std::abs(dy) < 1e-6) ? 0.0 : std::hypot(dx, dy);
          // The strict comparison keeps the first gauge in the table when two lie equally near.
          if (d < best) {
            best = d;
            found = static_cast<std::int32_t>(g + 1);
          }
        }
        // The nearest gauge is accepted only within 0.001 units: one 0.0004 away is taken as the
        // corner, one 0.002 away ends the run.
        if (found == 0 || best >= 0.001)
          fatal_at("ERROR 2613 - No point found snapped to triangle vertex.", ring_x[static_cast<std::size_t>(v)],
                   ring_y[static_cast<std::size_t>(v)]);
        corner[static_cast<std::size_t>(v)] = found;
      }
      triangles.push_back(corner);
    });
  });
  stop_on_layer_errors(error);
  // Separates a control file without a triangle command from one whose layers held no usable
  // triangle, so the user knows which of the two to correct.
  if (layers == 0)
    grid_fatal("ERROR 2622 - No \"Read GIS Triangle == \" specified for TIN rainfall interpolation.");
  if (triangles.empty())
    grid_fatal("ERROR 2622 - No triangles found in \"Read GIS Triangle == \" specified for TIN rainfall interpolation.");
  core::console_line(" Finished reading rainfall polygons.");
}

// The box of the model: the outer corners of every 2D domain's active window.
QuadtreeOutline& quadtree_outline() {
  // A function-local static is built on first use, so it can be reached safely during static
  // initialisation of other code. Callers share this one object by reference.
  static QuadtreeOutline q;
  return q;
}

// The constant exists for its initialiser, which registers the reset at program start. After a
// reset model_box must not find corners from an earlier model.
[[maybe_unused]] const bool kResetAdded = add_module_reset([] { quadtree_outline() = QuadtreeOutline{}; });

// Fills in a missing cell size and origin, logging the values finally in use. It has to run before
// placed_grid, which copies the settings unchecked.
void place_grid_defaults(GaugeGridSettings& s, double default_cell, double x0, double y0,
                         const GridPlacementWords& words, int log_unit) {
  if (s.cell < 0.001) {
    write_both(log_unit, words.no_cell);
    s.cell = default_cell;
  }
  write_both(log_unit, std::string(words.cell) + fixed_text(s.cell, 3, 12));
  // Only x0 is tested, and both coordinates are replaced together, so a y0 given without an x0 is
  // discarded.
  if (s.x0 < -9e28) {
    write_both(log_unit, words.no_origin);
    s.x0 = x0;
    s.y0 = y0;
  }
  write_both(log_unit, std::string(words.origin) + fixed_text(s.x0, 4, 16) + "," + fixed_text(s.y0, 4, 16));
}

// The grid is initialised by position, rows n before columns m; a change in the member order of
// OutputGrid would have to be followed here.
OutputGrid placed_grid(const GaugeGridSettings& s) { return OutputGrid{s.n, s.m, s.x0, s.y0, s.cell}; }

// Finds the axis-aligned box around all 2D domains and the smallest cell size among them. Both can
// serve as defaults for place_grid_defaults.
void model_box(double& xmin, double& ymin, double& xmax, double& ymax, double& min_cell, bool use_quadtree) {
  xmin = ymin = 9e29;
  xmax = ymax = -9e29;
  min_cell = 99999;
  geometry_control::Domains2D& all = geometry_control::domains_2d();
  // At least one pass is made, so domain 1 is selected and measured even when the list is empty.
  const int n = std::max<int>(1, static_cast<int>(all.list.size()));
  for (int d = 1; d <= n; ++d) {
    geometry_control::kdinit_2d_domain(d);
    const geometry_control::Domain2D& g = geometry_control::domain_2d();
    // Converts cell numbers to cell edges: rows 3 to 12 give edges 0 and 10, ten rows in all. All
    // four corners are needed because world_x and world_y depend on both row and column, so for a
    // rotated domain an extreme can lie at any of them.
    for (const double p : {double(g.first_row - 3), double(g.last_row - 2)})
      for (const double q : {double(g.first_col - 3), double(g.last_col - 2)}) {
        const double x = g.world_x(p, q), y = g.world_y(p, q);
        xmin = std::min(xmin, x);
        xmax = std::max(xmax, x);
        ymin = std::min(ymin, y);
        ymax = std::max(ymax, y);
      }
    min_cell = std::min(min_cell, g.cell_a);
  }
  std::array<double, 4> qx{}, qy{};
  const QuadtreeOutline& qt = quadtree_outline();
  // The null test must precede the call. When corners are delivered they replace the box from the
  // domains and are not merged with it, while min_cell keeps the value found above.
  if (use_quadtree && commands::control_settings().solver_select == 3 && qt.corners != nullptr && qt.corners(qx, qy)) {
    xmin = *std::min_element(qx.begin(), qx.end());
    xmax = *std::max_element(qx.begin(), qx.end());
    ymin = *std::min_element(qy.begin(), qy.end());
    ymax = *std::max_element(qy.begin(), qy.end());
  }
}


}  // namespace kivran::gridded_inputs

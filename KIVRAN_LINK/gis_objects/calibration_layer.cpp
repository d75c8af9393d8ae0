/*
 * Copies the points of a MapInfo layer to a new one and adds to each record a value interpolated
 * from a grid. write_grid_check_files takes one domain per call: number 1 opens both layers and
 * copies the header, each call appends the points that fall in its window, and the last number
 * closes both. The layer ids are kept in calibration_layers() between the calls, so the domains
 * have to come in order. A point inside the windows of two domains is written twice.
 */
#include "gis_objects/calibration_layer.h"

#include <cmath>

#include "core/exit_state.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "core/paths.h"
#include "core/text.h"
#include "core/units.h"
#include "gis/geom_mod.h"
#include "gis/gis_close.h"
#include "gis/gis_header_read.h"
#include "gis/gis_layer_table.h"
#include "gis/gis_object.h"
#include "gis/gis_open.h"
#include "gis/mif_object_writer.h"
#include "gis/mif_reader.h"
#include "gis_objects/mif_styles.h"
#include "gis_objects/object_records.h"
#include "kivran/module_reset.h"

namespace kivran::gis_objects {

namespace {

constexpr std::string_view kCalibrationSymbol = "    Symbol (35,16776960,14,\"MapInfo Symbols\",16,0)";
constexpr std::size_t kRecordLength = 1000;

// The index i runs fastest, with a stride of nx, and element 0 is cell (-1, -1). With nx = 10,
// cell i = 1, j = 2 is element 3 * 10 + 2 = 32.
std::size_t padded_index(const DomainFrame& d, int i, int j) {
  return static_cast<std::size_t>(j + 1) * static_cast<std::size_t>(d.nx) + static_cast<std::size_t>(i + 1);
}

// Copies the head of the input .mif up to its Data line, with one more column announced and
// declared. False when a Columns line carries no readable count.
bool copy_header(int in_unit, int out_unit, std::string_view column_name) {
  core::UnitFile* in = core::unit_file(in_unit);
  core::UnitFile* out = core::unit_file(out_unit);
  if (!in || !out) return false;
  // The copy starts from the top wherever earlier reading left the file.
  in->rewind();
  std::string line;
  while (gis::mif_read_line(in_unit, line)) {
    const std::string_view text = core::trim_right(line);
    if (core::str_contains_nocase(text.substr(0, std::min<std::size_t>(7, text.size())), "Columns")) {
      std::int32_t count = 0;
      if (!core::text_to_int(text.substr(std::min<std::size_t>(7, text.size())), count)) return false;
      // A line "Columns 4" goes out with the count 5, right-aligned in three places.
      out->write_line(gis::cat({"Columns ", core::pad_left(core::trim(core::int_to_text(count + 1)), 3)}));
      continue;
    }
    if (core::str_contains_nocase(text.substr(0, std::min<std::size_t>(4, text.size())), "Data")) {
      // Declared last, just before Data, because copy_points appends the value at the end of each
      // record.
      out->write_line(gis::cat({"  ", core::trim(column_name), " Float"}));
      out->write_line(text);
      return true;
    }
    out->write_line(text);
  }
  return true;
}

void open_layers(int layer_number, const CalibrationInput& input) {
  CalibrationLayers& layers = calibration_layers();
  // Layer numbers count from 1; one outside the list gives an empty file name.
  const std::string file = (layer_number >= 1 && layer_number <= static_cast<int>(input.layer_files.size()))
                               ? std::string(core::trim(core::at1(input.layer_files, layer_number)))
                               : std::string();
  layers.input_id = gis::OpenGIS(file, "", "I ", false);
  // The id is tested first, so a failed open is never used to look up the table.
  if (layers.input_id <= 0 || gis::gis_layer_table()[layers.input_id].kind != gis::kKindMapInfo) {
    core::post_message(1, "ERROR 2451 - Calibration Points MI File(s) must be in MIF/MID format for this build.");
    core::gis_exits();
  }
  // The folder and the stem are joined as they are, so output_folder has to bring its own
  // separator.
  const std::string out_name =
      gis::cat({core::trim_right(input.output_folder), core::file_stem(file), "_Max.mif"});
  layers.output_id = gis::OpenGIS(out_name, "P", "O ", false);
}

void copy_points(std::span<const real> grid, const std::vector<bool>& allowed,
                 const DomainFrame& d) {
  const CalibrationLayers& layers = calibration_layers();
  const int in_id = layers.input_id;
  // The previous domain's call read this layer to its end.
  gis::gisGotoBeginningOfData(in_id);
  gis::GisObject& obj = main_gis_object();
  std::string record;
  double x0 = 0.0, y0 = 0.0;
  while (gis::gis_next_point(in_id, obj, record, kRecordLength, x0, y0)) {
    // The point is passed twice as a pair of vertices; only the first result is used.
    const real px[2] = {static_cast<real>(x0), static_cast<real>(x0)};
    const real py[2] = {static_cast<real>(y0), static_cast<real>(y0)};
    real u[2] = {0, 0};
    real v[2] = {0, 0};
    gis::rotate_points(px, py, 2, static_cast<real>(d.x0), static_cast<real>(d.y0),
                       static_cast<real>(d.angle), u, v);
    // The cells whose centres bracket the point: a half-cell box around it.
    const double umin = u[0] - d.cell_a / 2.0, umax = u[0] + d.cell_a / 2.0;
    const double vmin = v[0] - d.cell_b / 2.0, vmax = v[0] + d.cell_b / 2.0;
    // With cells of 10 and u = 17 the box runs from 12 to 22, which gives columns 2 and 3, whose
    // centres 15 and 25 lie either side of the point.
    const int j1 = std::max(core::trunc_index(umin / d.cell_a) + 1, 0);
    const int j2 = std::min(core::trunc_index(umax / d.cell_a) + 1, d.ny);
    const int i1 = std::max(core::trunc_index(vmin / d.cell_b) + 1, 0);
    const int i2 = std::min(core::trunc_index(vmax / d.cell_b) + 1, d.nx);
    // Both corner cells have to lie in the window; otherwise this domain writes nothing for the
    // point.
    if (!d.cell_in_window(i1, j1) || !d.cell_in_window(i2, j2)) continue;
    const double value = interpolate_cells(u[0], v[0], i1, j1, i2, j2, grid, allowed, d);
    const int out_id = layers.output_id;
    set_layer_style(out_id, kCalibrationSymbol);
    gis::GisObject point;
    gis::gisInitialiseObject(point);
    point.is_point = true;
    gis::GisCoords& c = gis::gis_coords();
    // The coordinates as read are written, not the ones narrowed to real for the rotation. The
    // buffer is filled from index 1.
    c.x[1] = x0;
    c.y[1] = y0;
    c.vertex_count = 1;
    gis::gisWriteObject(out_id, point);
    gis::gis_record_text() = gis::cat({core::trim(record), ",", core::edit_f_whole(value, 10, 3)});
    gis::gisWriteRecord(out_id, point);
  }
}

}  // namespace

CalibrationLayers& calibration_layers() {
  static CalibrationLayers layers;
  return layers;
}

[[maybe_unused]] const bool kResetAdded = add_module_reset([] { calibration_layers().reset(); });

double interpolate_cells(double u, double v, int i1, int j1, int i2, int j2,
                         std::span<const real> grid, const std::vector<bool>& allowed,
                         const DomainFrame& d) {
  const double a = d.cell_a;
  const double b = d.cell_b;
  // When both columns or both rows are the same cell, the halves add up to its full weight.
  // Otherwise the weights are linear between centres: u = 17 between 15 and 25 gives 0.2 to j2 and
  // 0.8 to j1.
  double wj1 = 0.5, wj2 = 0.5, wi1 = 0.5, wi2 = 0.5;
  if (j1 != j2) {
    const double span = (j2 - j1) * a;
    wj2 = (u - (j1 - 0.5) * a) / span;
    wj1 = ((j2 - 0.5) * a - u) / span;
  }
  if (i1 != i2) {
    const double span = (i2 - i1) * b;
    wi1 = ((i2 - 0.5) * b - v) / span;
    wi2 = (v - (i1 - 0.5) * b) / span;
  }
  const int ci[4] = {i1, i1, i2, i2};
  const int cj[4] = {j1, j2, j1, j2};
  const double w[4] = {wi1 * wj1, wi1 * wj2, wi2 * wj1, wi2 * wj2};
  double weight[4] = {0, 0, 0, 0};
  double sum = 0.0;
  for (int k = 0; k < 4; ++k) {
    const std::size_t p = padded_index(d, ci[k], cj[k]);
    // A cell that is not allowed, or lies past the array, keeps weight 0 and so drops out of the
    // sum.
    if (p < allowed.size() && allowed[p]) weight[k] = w[k];
    sum += weight[k];
  }
  if (sum <= 0.0) return kNoCalibrationValue;
  double value = 0.0;
  for (int k = 0; k < 4; ++k) {
    const std::size_t p = padded_index(d, ci[k], cj[k]);
    // Dividing by the sum shares a missing cell's weight among the others. If the weights are
    // 0.64, 0.16, 0.16 and 0.04 and the first cell is out, the sum is 0.36 and the second counts
    // for 0.44.
    if (weight[k] != 0.0 && p < grid.size()) value += weight[k] / sum * grid[p];
  }
  return value;
}

void write_grid_check_files(std::string_view kind, int log_unit, int layer_number,
                            std::span<const real> grid, const std::vector<bool>& allowed,
                            const DomainFrame& domain, const CalibrationInput& input) {
  if (core::trim(kind) != "CalibPoints") return;
  CalibrationLayers& layers = calibration_layers();
  if (domain.number == 1) {
    layers.reset();
    open_layers(layer_number, input);
    const gis::GisLayer& in = gis::gis_layer_table()[layers.input_id];
    const gis::GisLayer& out = gis::gis_layer_table()[layers.output_id];
    if (!copy_header(in.mif.mif_unit, out.mif.mif_unit, input.column_name)) {
      // A head that cannot be copied gets no points: neither layer is left open.
      gis::gisCloseLayer(layers.input_id);
      gis::gisCloseLayer(layers.output_id);
      return;
    }
  }
  if (layers.input_id <= 0 || layers.output_id <= 0) return;
  copy_points(grid, allowed, domain);
  if (domain.number == domain.n_domains) {
    gis::gisCloseLayer(layers.input_id);
    gis::gisCloseLayer(layers.output_id);
  }
}

}  // namespace kivran::gis_objects

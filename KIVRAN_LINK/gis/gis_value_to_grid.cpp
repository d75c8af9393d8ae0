/*
 * Takes one object, from a layer or from the caller, moves its vertices into the grid's own frame
 * and assigns a value to the cells or faces it covers. Both public functions run a short-lived
 * ValueToGrid: it reads type and record, then handles each section as a region, as points or as
 * lines. A call deals with one object, so a whole layer needs repeated calls until the layer's
 * end_of_data flag is set. The working arrays stay allocated between calls in two static sets, one
 * for each public function.
 */
#include "gis/gis_value_to_grid.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <span>
#include <string>
#include <vector>

#include "core/console.h"
#include "core/exit_state.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "core/text.h"
#include "gis/geom_mod.h"
#include "gis/gis_layer_table.h"
#include "gis/mif_freeform.h"

namespace kivran::gis {

namespace {

// Capacity of the cell list of one line segment; the row and column arrays have this size and
// gridline_5 is given it as its limit.
constexpr int kLineCells = 10000;

// Work storage of one routine, kept between calls. Module data: none (every call writes
// what it reads).
struct ValueGridWork {
  std::vector<double> x = std::vector<double>(kMaxGisVertices, 0.0);
  std::vector<double> y = std::vector<double>(kMaxGisVertices, 0.0);
  std::vector<real> xl = std::vector<real>(kMaxGisVertices, real(0));
  std::vector<real> yl = std::vector<real>(kMaxGisVertices, real(0));
  std::vector<int> rows = std::vector<int>(kLineCells, 0);
  std::vector<int> cols = std::vector<int>(kLineCells, 0);
  std::string record;
  GisObject object;  // gisValueToGrid's own record
};
// The plain and the extended routine have separate storage, so a call of one leaves the other's
// arrays and object untouched.
ValueGridWork& work(bool ex) {
  static ValueGridWork plain, extended;
  return ex ? extended : plain;
}

using core::trimmed;
std::string int_text(int v) { return trimmed(core::int_to_text(v)); }

// Halves go away from zero: 2.5 gives 3 and -2.5 gives -3. Adding 0.5 to a negative value and
// truncating would turn -2.5 into -2.
std::int32_t rounded(double v) {
  return static_cast<std::int32_t>(v >= 0 ? std::trunc(v + 0.5) : std::trunc(v - 0.5));
}

[[noreturn]] void memory_error(bool release) {
  core::console_line(release ? "ERROR - Could not deallocate memory (RAM) for Inside Region == Method B."
                             : "ERROR - Could not allocate memory (RAM) for Inside Region == Method B.");
  core::gis_exits();
}

struct Lattice {
  double su, sv;  // shift in cells, margins added by the caller
};

class ValueToGrid {
 public:
  ValueToGrid(ValueToGridArgs& a, ValueGridWork& w, GisObject& obj, ValueToGridExArgs* ex)
      : a_(a), w_(w), obj_(obj), ex_(ex) {}

  void run() {
    // Without extended arguments the object always comes from the layer. Hence ex_ is not null
    // wherever layer_mode is false, and those branches use it without a test.
    const bool layer_mode = !ex_ || ex_->read_from_layer;
    bool have_record = false;
    if (layer_mode) {
      GisLayer& layer = gis_layer_table()[a_.gis_id];
      for (;;) {
        if (layer.end_of_data) return;
        // Clears the type flags of the object before, which would otherwise still count in the
        // test for usable types.
        gisInitialiseObject(obj_);
        if (gisObjectType(a_.gis_id, obj_)) break;
        // An object that cannot be typed ends the call in either case: here, or at the top of the
        // loop once the end flag is set.
        if (!layer.end_of_data) return;  // nothing more can be typed
      }
      w_.record.assign(static_cast<std::size_t>(kMaxRecordText), ' ');
      have_record = gisReadRecord(a_.gis_id, obj_, w_.record, kMaxRecordText);
    }
    // Stays 0 when an extended call does not take its value from the record.
    value_ = 0;
    if (!ex_ || (layer_mode && ex_->value_from_record)) read_value();

    const bool usable = obj_.is_point || obj_.is_multipoint || obj_.is_line || obj_.is_pline ||
                        obj_.is_pline_multiple || obj_.is_region;
    if (!usable || (layer_mode && !have_record)) {
      int n = 0;
      double cx, cy, ang, len;
      // For a layer object the groups are read past without coordinates, so that the next call
      // starts at the following object.
      for (int s = 0; s < obj_.n_sections; ++s)
        gisReadObject(a_.gis_id, obj_, std::span<double>(w_.x), std::span<double>(w_.y), kMaxGisVertices, n, cx, cy,
                      ang, len, false);
      // The warning is about the object's type, so a layer object skipped because its record could
      // not be read passes without it.
      if (have_record || !layer_mode) {
        core::MessageRecord& rec = core::message_record();
        rec.line(1) = "WARNING 2073 - Object ignored.  Only Points, Lines, Polylines & Regions used.";
        rec.line(2) = "GIS Object = " + trimmed(obj_.type_name);
        core::write_message(0);
      }
      return;
    }
    const std::string value_text =
        a_.as_integer ? int_text(rounded(value_)) : trimmed(core::real_to_text(static_cast<real>(value_)));
    for (int section = 1; section <= obj_.n_sections; ++section) {
      // Restarted for each section, so after the call it holds the last section's count: sections
      // of 12 and 5 cells leave 5.
      a_.n_assigned = 0;
      int n = 0;
      if (layer_mode) {
        double cx = 0, cy = 0, ang = 0, len = 0;
        gisReadObject(a_.gis_id, obj_, std::span<double>(w_.x), std::span<double>(w_.y), kMaxGisVertices, n, cx, cy,
                      ang, len, true);
        if (ex_) {
          ex_->centre_x = cx;
          ex_->centre_y = cy;
          ex_->object_angle = ang;
          ex_->object_length = len;
        }
      } else {
        // The given count is held to the capacity of the working arrays; vertices beyond it are
        // not used, and a negative count becomes zero.
        n = std::clamp(ex_->given_count, 0, kMaxGisVertices);
        std::copy_n(ex_->given_x, n, w_.x.begin());
        std::copy_n(ex_->given_y, n, w_.y.begin());
      }
      to_grid_frame(w_.x.data(), w_.y.data(), n, a_.x_origin, a_.y_origin, a_.angle, w_.xl.data(), w_.yl.data());
      echo_object_value("...GIS", obj_, n, value_text);
      if (obj_.is_region)
        region(n, layer_mode);
      else if (obj_.is_point || obj_.is_multipoint)
        points(n);
      else
        lines(n);
      const bool points_word = a_.all_lattices || a_.faces_only || a_.cells_and_faces;
      core::console_line(core::pad_left(int_text(a_.n_assigned), 6) + (points_word ? " points" : " cells"));
    }
  }

 private:
  void read_value() {
    double v = 0;
    // Only the first number of the record is used. A blank record or one that does not start with
    // a readable number ends the run, after the line has been shown.
    if (core::str_is_blank(w_.record) || !freeform_reals(w_.record, 1, &v)) {
      core::MessageRecord& rec = core::message_record();
      rec.line(1) = "ERROR 2148 - Reading attribute data from data line below.";
      rec.line(2) = "Data Line = " + trimmed(w_.record);
      core::write_message(1);
      core::gis_exits();
    }
    value_ = v;
  }

  // Cells are stored column by column with the row running fastest, in padded dimensions: with 12
  // padded rows, row 3 of column 2 is at 2 + 1 * 12 = 14.
  std::size_t at(int r, int c) const {
    return core::index0(r) + core::index0(c) * static_cast<std::size_t>(a_.n_rows_padded);
  }
  bool element(int r, int c) const { return r >= 1 && r <= a_.n_rows_padded && c >= 1 && c <= a_.n_cols_padded; }

  // The point and line rule for grid cell (r, c).
  void assign_cell(int r, int c) {
    // Callers pass indices of the grid proper; the margins turn them into positions in the padded
    // arrays.
    const int er = r + a_.row_margin, ec = c + a_.col_margin;
    if (!element(er, ec)) return;  // without margins the row or column before the grid has no element
    const real v = static_cast<real>(value_);
    if (a_.as_integer) {
      if (a_.cell_int) a_.cell_int[at(er, ec)] = rounded(value_);
      ++a_.n_assigned;
    } else if (a_.faces_only) {
      // Neighbouring cells share a face. When values accumulate, halving lets two assigned
      // neighbours add up to the full value on it: for 10, each adds 5. Without accumulation the
      // full value is written, whatever halve_shared says.
      const real add = a_.halve_shared ? v / 2 : v;
      auto face = [&](real* g, int fr, int fc) {
        if (!g || !element(fr, fc)) return;
        g[at(fr, fc)] = a_.accumulate ? g[at(fr, fc)] + add : v;
      };
      face(a_.u_real, er, ec);
      // A cell's two u faces are at its own column and the one before, its two v faces at its own
      // row and the one before. At the first column or row of unpadded arrays the earlier face has
      // no element, and the lambda skips it.
      face(a_.u_real, er, ec - 1);
      face(a_.v_real, er, ec);
      face(a_.v_real, er - 1, ec);
      a_.n_assigned += 4;
    } else {
      if (a_.cell_real) a_.cell_real[at(er, ec)] = v;
      ++a_.n_assigned;
    }
  }

  void points(int n) {
    // Every cell of the returned extent is assigned; a low index above its high one leaves the
    // loops empty.
    const CellExtent e = polyline_cell_extent(w_.xl.data(), w_.yl.data(), n, a_.dx, a_.n_rows, a_.n_cols);
    for (int r = e.row_low; r <= e.row_high; ++r)
      for (int c = e.col_low; c <= e.col_high; ++c) assign_cell(r, c);
    set_box(e.row_low, e.col_low, e.row_high, e.col_high);
  }

  void lines(int n) {
    // With n vertices there are n - 1 segments, so a single vertex assigns nothing. Sections come
    // here one at a time, so no segment joins two of them.
    for (int k = 1; k < n; ++k) {
      const CellList list = gridline_5(w_.xl[k - 1], w_.yl[k - 1], w_.xl[k], w_.yl[k], false, a_.dx, a_.dy,
                                       w_.rows.data(), w_.cols.data(), kLineCells, 0, 0);
      for (int i = 0; i < list.count; ++i) {
        const int r = w_.rows[i], c = w_.cols[i];
        // The segment may run outside the grid, and only cells of the grid proper are kept.
        // Testing against the padded size would let lines write into the margins.
        if (r >= 1 && r <= a_.n_rows && c >= 1 && c <= a_.n_cols) assign_cell(r, c);
      }
      // Replaced for each segment, so it ends with the first and last cell of the last segment, in
      // the order the line runs.
      if (ex_) set_box(list.first_row, list.first_col, list.last_row, list.last_col);
    }
  }

  void set_box(int r1, int c1, int r2, int c2) {
    if (!ex_) return;
    ex_->box_row1 = r1;
    ex_->box_col1 = c1;
    ex_->box_row2 = r2;
    ex_->box_col2 = c2;
  }

  void region(int n, bool layer_mode) {
    const std::size_t cells = static_cast<std::size_t>(a_.n_rows_padded) * static_cast<std::size_t>(a_.n_cols_padded);
    std::vector<std::uint8_t> flags, crossings;
    std::vector<std::int32_t> scratch_int;
    std::vector<real> scratch_real, corner_values, su, sv;
    try {
      flags.assign(cells, 0);
      crossings.assign(cells, 0);
      scratch_int.assign(cells, 0);
      scratch_real.assign(cells, real(0));
      // Holds at least one element, even for a section without vertices.
      corner_values.assign(static_cast<std::size_t>(std::max(n, 1)), real(0));
      su.resize(static_cast<std::size_t>(n));
      sv.resize(static_cast<std::size_t>(n));
    } catch (const std::bad_alloc&) {
      memory_error(false);
    }
    const double rm = a_.row_margin, cm = a_.col_margin;
    // The shift brings each kind of node onto whole cell numbers of the padded grid. With margins
    // of 1, the centre of the first cell, 0.5 cells from the origin, moves by 1.5 to 2.0, which is
    // its padded column. Faces sit on a cell edge in one direction and therefore leave out the
    // half there; corners leave it out in both.
    const Lattice cell{cm + 0.5, rm + 0.5}, u{cm, rm + 0.5}, v{cm + 0.5, rm}, corner{cm, rm};
    auto test = [&](Lattice l, std::int32_t* ig, real* rg, bool integer_mode) {
      for (int k = 0; k < n; ++k) {
        // Shifts a copy and leaves xl and yl alone, because several lattices may be tested with
        // the same polygon and each shift starts from the unshifted vertices.
        su[k] = w_.xl[k] + static_cast<real>(l.su * a_.dx);
        sv[k] = w_.yl[k] + static_cast<real>(l.sv * a_.dy);
      }
      FillValue fv;
      fv.apply = true;
      fv.integer_mode = integer_mode;
      fv.real_mode = true;
      fv.value = static_cast<real>(value_);
      fv.add = a_.accumulate;
      const GridWindow w =
          grid_inside_polygon(flags.data(), crossings.data(), ig, rg, a_.n_rows_padded, a_.n_cols_padded, a_.dx, a_.dy,
                              a_.row_margin, a_.col_margin, true, fv, su.data(), sv.data(), corner_values.data(), n,
                              &obj_.ir[1], obj_.nr);
      // The counts of all lattices tested add up: 20 cells, 22 u faces and 21 v faces give 63. The
      // box, in contrast, is that of the last lattice tested.
      a_.n_assigned += w.count;
      set_box(w.i_low, w.j_low, w.i_high, w.j_high);
    };
    if (a_.faces_only) {
      test(u, a_.u_int, a_.u_real, a_.as_integer);
      test(v, a_.v_int, a_.v_real, a_.as_integer);
    } else if (a_.cells_and_faces) {
      test(cell, a_.cell_int, a_.cell_real, a_.as_integer);
      test(u, a_.u_int, a_.u_real, a_.as_integer);
      test(v, a_.v_int, a_.v_real, a_.as_integer);
    } else if (a_.all_lattices) {
      // Values go to scratch arrays that are dropped on return, so this case leaves the caller's
      // grids unchanged and yields the count, the box and the mask.
      for (const Lattice& l : {cell, u, v, corner}) test(l, scratch_int.data(), scratch_real.data(), false);
    } else if (!layer_mode) {
      // A given object's cells are counted and flagged; values only with the record's value.
      for (int k = 0; k < n; ++k) {
        su[k] = w_.xl[k] + static_cast<real>(cell.su * a_.dx);
        sv[k] = w_.yl[k] + static_cast<real>(cell.sv * a_.dy);
      }
      const bool with_value = ex_->value_from_record;
      const GridWindow w = fill_grid_inside_polygon_op(
          flags.data(), crossings.data(), a_.n_rows_padded, a_.n_cols_padded, a_.dx, a_.dy, a_.row_margin,
          a_.col_margin, true, FillValue{}, su.data(), sv.data(), n, &obj_.ir[1], obj_.nr,
          with_value ? a_.cell_int : nullptr, with_value ? a_.cell_real : nullptr);
      a_.n_assigned += w.count;
      set_box(w.i_low, w.j_low, w.i_high, w.j_high);
    } else {
      test(cell, a_.cell_int, a_.cell_real, a_.as_integer);
    }
    // Copies one byte per padded cell, so the caller's mask needs room for padded rows times
    // padded columns, not just for the grid proper.
    if (ex_ && ex_->inside_mask) std::copy(flags.begin(), flags.end(), ex_->inside_mask);
  }

  ValueToGridArgs& a_;
  ValueGridWork& w_;
  GisObject& obj_;
  ValueToGridExArgs* ex_;
  double value_ = 0;
};

}  // namespace

// Shifts to the grid origin and turns the axes by the angle, in radians. With origin (100, 200)
// and a quarter turn, the point (100, 210) has offsets 0 and 10 and becomes (10, 0). The origin is
// subtracted in double before narrowing to real, so large map coordinates lose less precision.
void to_grid_frame(const double* x, const double* y, int n, double x0, double y0, double angle, real* xl, real* yl) {
  const double c = std::cos(angle), s = std::sin(angle);
  for (int k = 0; k < n; ++k) {
    const double dx = x[k] - x0, dy = y[k] - y0;
    xl[k] = static_cast<real>(c * dx + s * dy);
    yl[k] = static_cast<real>(c * dy - s * dx);
  }
}

// Leaves the console line open; run completes it with the number of cells or points once the
// section has been assigned.
void echo_object_value(const char* source, const GisObject& obj, int n, const std::string& value_text) {
  const std::string head = std::string(source) + " " + trimmed(obj.type_name) + " (" + core::pad_left(int_text(n), 6);
  if (obj.is_region)
    core::console_text(head + " vertices /" + core::pad_left(int_text(obj.nr), 3) + " polygons) assigned " + value_text +
                       " to");
  else
    core::console_text(head + " vertices) assigned a value of " + value_text + " to");
}

void gisValueToGrid(ValueToGridArgs& args) {
  ValueGridWork& w = work(false);
  ValueToGrid(args, w, w.object, nullptr).run();
}

void gisValueToGridEx(ValueToGridExArgs& args) {
  ValueGridWork& w = work(true);
  // A given object is used in place, so when reading from a layer its flags and counts are
  // overwritten with those of the object read.
  GisObject& obj = args.object ? *args.object : w.object;
  ValueToGrid(args, w, obj, &args).run();
}

}  // namespace kivran::gis

/*
 * Takes the next object from an open layer, reads its value from the attribute record and writes
 * that value into the cells the object covers. Vertices are first turned into the grid's own
 * frame, then points, lines and regions each find their cells in their own way. All of them end in
 * one helper, which combines the value with what the cell holds and counts the writes. Large work
 * buffers are kept between calls, and the caller repeats the call until it is told that no more
 * objects follow.
 */
#include "mor_gis_cells.h"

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
#include "gis/gis_object.h"
#include "gis/gis_value_to_grid.h"
#include "gis/mif_freeform.h"

namespace kivran::morphology {

namespace {

// Both the size of the row and column buffers and the limit handed to the line tracer, so the two
// must stay equal. It bounds the cells of one segment, not of a whole line.
constexpr int kLineCells = 10000;

// Halves go away from zero: 2.5 gives trunc(3.0) = 3 and -2.5 gives trunc(-3.0) = -3.
std::int32_t nearest(double v) {
  return static_cast<std::int32_t>(v >= 0 ? std::trunc(v + 0.5) : std::trunc(v - 0.5));
}

std::string int_text(int v) { return core::trimmed(core::int_to_text(v)); }

class Assigner {
 public:
  Assigner(const CellTarget& t, double value) : t_(t), value_(value) {}

  // Local cell (il, jl) of the domain.
  void set(int il, int jl) {
    // Elements count from 1 and the first index runs fastest. With offsets of 2 and nxp = 10,
    // local cell (1, 2) is element (3, 4), stored at 2 + 3 * 10 = 32. Cells outside the array are
    // dropped and not counted.
    const int i = il + t_.offset_i, j = jl + t_.offset_j;
    if (i < 1 || i > t_.nxp || j < 1 || j > t_.nyp) return;
    apply(static_cast<std::size_t>(i - 1) + static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(t_.nxp));
  }

  // Takes a zero-based storage index and does no range check, so the caller must have made sure
  // that it lies inside the array.
  void apply(std::size_t c) {
    if (t_.int_target) {
      std::int32_t& e = t_.int_target[c];
      e = combined(e, nearest(value_));
    } else {
      real& e = t_.real_target[c];
      e = combined(e, static_cast<real>(value_));
    }
    ++count;
  }

  int count = 0;

 private:
  template <class T>
  T combined(T old, T v) const {
    switch (t_.combine) {
      case Combine::kAdd: return old + v;
      case Combine::kMin: return std::min(old, v);
      case Combine::kMax: return std::max(old, v);
      case Combine::kSet: break;
    }
    return v;
  }
  const CellTarget& t_;
  double value_;
};

// Module data: none (work areas of one call, written before they are read).
struct Work {
  std::vector<double> x = std::vector<double>(gis::kMaxGisVertices, 0.0);
  std::vector<double> y = std::vector<double>(gis::kMaxGisVertices, 0.0);
  std::vector<real> u = std::vector<real>(gis::kMaxGisVertices, real(0));
  std::vector<real> v = std::vector<real>(gis::kMaxGisVertices, real(0));
  std::vector<int> rows = std::vector<int>(kLineCells, 0), cols = std::vector<int>(kLineCells, 0);
  gis::GisObject object;
  std::string record;
};
// Built at the first call and then reused, which avoids allocating the vertex buffers for every
// object. One call at a time may use it, because its contents are overwritten.
Work& work() {
  static Work w;
  return w;
}

[[noreturn]] void region_memory(bool release) {
  core::console_line(release ? "ERROR - Could not deallocate memory (RAM) for Inside Region == Method B."
                             : "ERROR - Could not allocate memory (RAM) for Inside Region == Method B.");
  core::gis_exits();
}

}  // namespace

int mor_assign_gis_object(int id, const CellTarget& t, bool& more) {
  Work& w = work();
  gis::GisLayer& layer = gis::gis_layer_table()[id];
  gis::GisObject& obj = w.object;
  more = false;
  // A failed type read at the end of data goes round once more and leaves by the first test. Any
  // other failure leaves at once. In both cases more is still false, so the caller's loop stops.
  for (;;) {
    if (layer.end_of_data) return 0;
    gis::gisInitialiseObject(obj);
    if (gis::gisObjectType(id, obj)) break;
    if (!layer.end_of_data) return 0;
  }
  // Set before the object is judged, so an object of an ignored type does not end the caller's
  // loop.
  more = true;
  w.record.assign(static_cast<std::size_t>(gis::kMaxRecordText), ' ');
  double value = 0;
  if (!gis::gisReadRecord(id, obj, w.record, gis::kMaxRecordText) || !gis::freeform_reals(w.record, 1, &value)) {
    core::MessageRecord& rec = core::message_record();
    rec.line(1) = "ERROR - Reading MID file.";
    core::gis_write_message(1, core::kNoLocation, core::kNoLocation);
    core::gis_exits();
  }
  const bool usable =
      obj.is_point || obj.is_multipoint || obj.is_line || obj.is_pline || obj.is_pline_multiple || obj.is_region;
  if (!usable) {
    // The sections of an ignored object are still read, so that the next call starts at the object
    // after it.
    int n = 0;
    double cx, cy, ang, len;
    for (int s = 0; s < obj.n_sections; ++s)
      gis::gisReadObject(id, obj, std::span<double>(w.x), std::span<double>(w.y), gis::kMaxGisVertices, n, cx, cy,
                         ang, len, false);
    core::MessageRecord& rec = core::message_record();
    rec.line(1) = "WARNING - Object below ignored.  Only Points, Lines, Polylines & Regions used.";
    rec.line(2) = core::trimmed(obj.type_name);
    core::gis_write_message(0, core::kNoLocation, core::kNoLocation);
    return 0;
  }
  // Shows the value as it will be stored, rounded for an integer target and at the build's real
  // width otherwise.
  const std::string value_text =
      t.int_target ? int_text(nearest(value)) : core::trimmed(core::real_to_text(static_cast<real>(value)));
  int last = 0;
  for (int section = 1; section <= obj.n_sections; ++section) {
    int n = 0;
    double cx = 0, cy = 0, ang = 0, len = 0;
    gis::gisReadObject(id, obj, std::span<double>(w.x), std::span<double>(w.y), gis::kMaxGisVertices, n, cx, cy, ang,
                       len, true);
    if (n < 1) continue;
    gis::to_grid_frame(w.x.data(), w.y.data(), n, t.origin_x, t.origin_y, t.angle, w.u.data(), w.v.data());
    // A region's rings come each with one slot after it; the console counts the vertices its
    // rings list.
    gis::echo_object_value("...MIF", obj, obj.is_region ? n - obj.nr : n, value_text);
    // A new one for each section, so the count printed below is that section's own.
    Assigner a(t, value);
    if (obj.is_point || obj.is_multipoint) {
      // Rows along the first index (v), columns along the second (u), one cell size for both.
      const gis::CellExtent e = gis::polyline_cell_extent(w.u.data(), w.v.data(), n, t.size_j, t.nx, t.ny);
      for (int il = e.row_low; il <= e.row_high; ++il)
        for (int jl = e.col_low; jl <= e.col_high; ++jl) a.set(il, jl);
    } else if (obj.is_region) {
      // The flags cover the whole array, borders included, because the polygon fill works with
      // element indices and not with local cells.
      const std::size_t cells = static_cast<std::size_t>(t.nxp) * static_cast<std::size_t>(t.nyp);
      std::vector<std::uint8_t> flags, crossings;
      std::vector<real> su, sv;
      try {
        flags.assign(cells, 0);
        crossings.assign(cells, 0);
        su.resize(static_cast<std::size_t>(n));
        sv.resize(static_cast<std::size_t>(n));
      } catch (const std::bad_alloc&) {
        region_memory(false);
      }
      // Shifts the vertices so that an element's centre lies at its index times the cell size.
      // With offset 2 and size 10 the shift is 25, so a u of 5 becomes 30, which is element 3, the
      // one holding local cell 1.
      for (int k = 0; k < n; ++k) {
        su[k] = w.u[k] + static_cast<real>((t.offset_j + 0.5) * static_cast<double>(t.size_j));
        sv[k] = w.v[k] + static_cast<real>((t.offset_i + 0.5) * static_cast<double>(t.size_i));
      }
      const gis::GridWindow g =
          gis::fill_grid_inside_polygon_op(flags.data(), crossings.data(), t.nxp, t.nyp, t.size_j, t.size_i,
                                           t.offset_i, t.offset_j, true, gis::FillValue{}, su.data(), sv.data(), n,
                                           &obj.ir[1], obj.nr);
      // The window limits are used just when something was filled. Its indices are already
      // elements, so the value is applied directly, without adding the offsets again.
      if (g.count > 0)
        for (int j = g.j_low; j <= g.j_high; ++j)
          for (int i = g.i_low; i <= g.i_high; ++i) {
            const std::size_t e =
                static_cast<std::size_t>(i - 1) + static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(t.nxp);
            if (flags[e] == 1) a.apply(e);
          }
    } else {
      // Each pair of neighbouring vertices is traced on its own; a line with a single vertex sets
      // nothing.
      for (int k = 1; k < n; ++k) {
        const gis::CellList list = gis::gridline_5(w.u[k - 1], w.v[k - 1], w.u[k], w.v[k], false, t.size_j, t.size_i,
                                                   w.rows.data(), w.cols.data(), kLineCells, 0, 0);
        for (int m = 0; m < list.count; ++m) {
          const int il = w.rows[m], jl = w.cols[m];
          // Checked against the domain and not just the array: local cell 0 would land on border
          // element 2, which set() accepts.
          if (il >= 1 && il <= t.nx && jl >= 1 && jl <= t.ny) a.set(il, jl);
        }
      }
    }
    core::console_line(core::pad_left(int_text(a.count), 6) + " cells");
    last = a.count;
  }
  return last;
}

}  // namespace kivran::morphology

/*
 * Selects the elements of the current 2D domain that one section of a GIS object covers and
 * writes, combines, counts or records values there. Both selection entry points build a
 * SectionApplier and run it once. A region under Method B goes through RegionFill, which marks the
 * whole grid for one element kind at a time; other sections walk candidate cells and hand them to
 * apply_cell. The walk numbers cells from 1 without padding, while grids and marks are padded, so
 * kPad is added or removed where the two meet. The sub-grid services and sample sets are shared by
 * the whole program, have to be filled before a mode that needs them runs, and are emptied by a
 * module reset.
 */
#include "gis_objects/cell_selection.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "core/exit_state.h"
#include "core/messages.h"
#include "core/not_available.h"
#include "core/numbers.h"
#include "gis/geom_mod.h"
#include "gis/gis_layer_table.h"
#include "gis_objects/domain_2d.h"
#include "gis_objects/read_settings.h"
#include "kivran/module_reset.h"

namespace kivran::gis_objects {

namespace {

// The size of the row and column buffers for one segment; the routines that fill them are given
// the same number as their limit, so the two must stay equal.
constexpr int kLineListCapacity = 50000;
constexpr int kPad = kDomainPadding;

// Lattice shifts, in cells, that put element (p, q) of a kind at (q*A, p*B).
struct Shift {
  double su, sv;
};
// The centre of unpadded cell j lies at (j - 0.5)*A and its padded index is j + 2, so adding 2.5*A
// puts it at (j + 2)*A. A u-face lies at j*A and needs only 2.0 along that axis; the other kinds
// follow in the same way.
constexpr Shift kCellShift{2.5, 2.5};
constexpr Shift kUShift{2.0, 2.5};
constexpr Shift kVShift{2.5, 2.0};
constexpr Shift kCornerShift{2.0, 2.0};

[[noreturn]] void method_b_memory_error(bool release) {
  core::post_message(1, release ? "ERROR 2147 - Could not deallocate memory (RAM) for \"Inside Region == Method B\"."
                                : "ERROR 2146 - Could not allocate memory (RAM) for \"Inside Region == Method B\".");
  core::gis_exits();
}

// The METHOD B fill of one section: the mark grids and the shifted polygon.
class RegionFill {
 public:
  RegionFill(const SectionShape& shape, ValueGrids& grids, double a, double b)
      : shape_(shape), grids_(grids), a_(a), b_(b) {
    // The buffers are sized once and reused by each later fill. A failed allocation ends the run
    // with a message instead of throwing to the caller.
    try {
      const std::size_t cells = static_cast<std::size_t>(grids.nx) * static_cast<std::size_t>(grids.ny);
      flags_.assign(cells, 0);
      work_.assign(cells, 0);
      su_.resize(static_cast<std::size_t>(shape.n));
      sv_.resize(static_cast<std::size_t>(shape.n));
    } catch (const std::bad_alloc&) {
      method_b_memory_error(false);
    }
  }

  // Fills the lattice of `shift`; with `fv.apply` the value goes into ig or rg.
  gis::GridWindow fill(Shift shift, const gis::FillValue& fv = {}, std::int32_t* ig = nullptr,
                       real* rg = nullptr) {
    // The polygon is moved rather than the lattice, and always from the original vertices, so the
    // shifts of successive fills do not add up.
    for (int k = 0; k < shape_.n; ++k) {
      su_[k] = shape_.u[k] + static_cast<real>(shift.su * a_);
      sv_[k] = shape_.v[k] + static_cast<real>(shift.sv * b_);
    }
    // Old marks are cleared first, so for_marked and window() describe the latest fill only. Work
    // that depends on one kind's marks has to finish before the next fill.
    std::fill(flags_.begin(), flags_.end(), std::uint8_t{0});
    window_ = gis::fill_grid_inside_polygon_op(flags_.data(), work_.data(), grids_.nx, grids_.ny,
                                               static_cast<real>(a_), static_cast<real>(b_), 0, 0, true, fv,
                                               su_.data(), sv_.data(), shape_.n, shape_.ir, shape_.nr, ig, rg);
    return window_;
  }

  // Visits the marked elements of the last fill row by row (i outer, j inner).
  template <class Fn>
  void for_marked(Fn&& fn) const {
    for (int i = window_.i_low; i <= window_.i_high; ++i)
      for (int j = window_.j_low; j <= window_.j_high; ++j)
        if (flags_[at(i, j)] == 1) fn(i, j);
  }

  // Padded indices count from 1 and i runs fastest: with nx = 10, element (3, 2) is at 2 + 1*10 =
  // 12.
  std::size_t at(int i, int j) const {
    return core::index0(i) + core::index0(j) * static_cast<std::size_t>(grids_.nx);
  }
  void mark(int i, int j) { flags_[at(i, j)] = 1; }
  const gis::GridWindow& window() const { return window_; }

 private:
  const SectionShape& shape_;
  ValueGrids& grids_;
  double a_, b_;
  // flags_ holds 1 for a marked element; work_ is scratch space of the same size for the fill
  // routine.
  std::vector<std::uint8_t> flags_, work_;
  std::vector<real> su_, sv_;
  gis::GridWindow window_;
};

class SectionApplier {
 public:
  SectionApplier(const SelectionMode& mode, const ObjectValues& values, const SectionShape& shape,
                 ValueGrids& grids, const SelectionContext& ctx)
      : m_(mode), val_(values), s_(shape), g_(grids), ctx_(ctx), a_(ctx.cell_a), b_(ctx.cell_b),
        settings_(object_read_settings()) {}

  int run() {
    if (s_.kind == SectionShape::kRegion && settings_.inside_region == InsideRegion::kMethodB) return method_b();
    return walk();
  }

 private:
  std::size_t at(int i, int j) const {
    return core::index0(i) + core::index0(j) * static_cast<std::size_t>(g_.nx);
  }
  bool in_grid(int i, int j) const { return i >= 1 && i <= g_.nx && j >= 1 && j <= g_.ny; }

  // The visitor's answer is dropped here, so selection goes on after it returns false; a caller
  // that wants to stop must remember that itself, as section_cells does.
  void assign_sa(int i, int j) {
    if (ctx_.sa_cell == nullptr) return;
    (*ctx_.sa_cell)(BcCell{i, j});
  }

  // The cell holding the reference point, when the domain accepts it (unpadded).
  bool reference_cell(int& i, int& j) const {
    // Coordinate over cell size, cut to a whole number, plus one: u = 12 with A = 5 gives 2.4,
    // then 2, so j = 3.
    j = core::trunc_index(s_.ref_u / a_) + 1;
    i = core::trunc_index(s_.ref_v / b_) + 1;
    bool unused = false;
    return check_cell_in_domain(ctx_.log_unit, i, j, kNoCoordinate, kNoCoordinate, "XXXX", false,
                                    unused);
  }

  void set_gauge(int pi, int pj, real value) {
    // One record serves the object, so a later section that finds a cell replaces an earlier
    // choice. The fields not set here keep what they had.
    GaugeRecord* r = ctx_.gauge;
    if (!r) return;
    r->domain = ctx_.domain;
    r->i = pi;
    r->j = pj;
    r->status = -1;
    r->value = value;
  }

  void populate(int kind, int i, int j) {
    // Method C has no per-element sets to flag; it is told of changes through region_samples and
    // zpt_cell_changed instead.
    if (settings_.sgs_on && !method_c())
      populate_sgs_gis_zpts(kind, i, j, g_.nx, g_.ny, m_.add, val_.value, ctx_.log_unit);
  }

  bool method_c() const { return settings_.sgs_on && settings_.sgs_approach == SgsApproach::kMethodC; }

  // Method C: the region's value onto the sample lattice inside it.
  void region_samples() {
    SubgridServices& sg = subgrid_services();
    core::need(sg.zpt_region_samples, "Sub-grid Zpt sampling by Method C is")(
        s_, g_, val_.value, m_.add, m_.minimum, m_.maximum, ctx_.log_unit);
  }

  // ---- METHOD B ------------------------------------------------------------------------
  int method_b() {
    // The modes are tested in a fixed order and the first match handles the section, so a flag
    // further down has no effect once an earlier one is set. The plain cell fill at the end is the
    // default.
    RegionFill fill(s_, g_, a_, b_);
    int count = 0;
    gis::FillValue set;
    set.apply = true;
    set.integer_mode = m_.integer_values;
    set.real_mode = true;
    set.value = val_.value;
    set.add = m_.add;

    if (m_.sa) {
      int n = fill.fill(kCellShift).count;
      // A region smaller than a cell can miss every cell centre. With the fallback on, the cell of
      // the reference point is taken instead, provided the domain accepts it, and counts as one.
      if (n == 0 && settings_.sa_centre_cell_fallback) {
        int i, j;
        if (reference_cell(i, j)) {
          assign_sa(i, j);
          return 1;
        }
      }
      // Marks are padded, but the receiver of SA cells expects unpadded numbers.
      fill.for_marked([&](int i, int j) { assign_sa(i - kPad, j - kPad); });
      return n;
    }
    if (m_.faces_only) {
      count += fill.fill(kUShift, set, g_.u_int, g_.zu).count;
      count += fill.fill(kVShift, set, g_.v_int, g_.zv).count;
      return count;
    }
    // This test must come before the plain cells-and-faces case, which has the same flag: here the
    // sub-grid service takes the region in place of the three fills. With ORIGINAL the service
    // still runs, but the section counts as 0.
    if (m_.cells_and_faces && settings_.sgs_on && settings_.sgs_material != SgsMaterial::kOff) {
      const bool original = settings_.sgs_material == SgsMaterial::kOriginal;
      const int n = material_region(original);
      return original ? 0 : n;
    }
    if (m_.cells_and_faces) {
      count += fill.fill(kCellShift, set, g_.cell_int, g_.zc).count;
      count += fill.fill(kUShift, set, g_.u_int, g_.zu).count;
      count += fill.fill(kVShift, set, g_.v_int, g_.zv).count;
      return count;
    }
    if (m_.zpt && m_.modify_conveyance) {
      const real* pair = g_.modify_pair;
      const std::size_t plane = static_cast<std::size_t>(g_.nx) * static_cast<std::size_t>(g_.ny);
      // The order of the passes must match the planes of modify_pair, since pass k reads its
      // partners at k*plane: centres, u-faces, v-faces, then corners.
      const std::array<std::pair<Shift, real*>, 4> passes{
          {{kCellShift, g_.zc}, {kUShift, g_.zu}, {kVShift, g_.zv}, {kCornerShift, g_.zh}}};
      for (std::size_t k = 0; k < passes.size(); ++k) {
        fill.fill(passes[k].first);
        real* z = passes[k].second;
        if (!z || !pair) continue;
        fill.for_marked([&](int i, int j) {
          if (modify_conveyance(z[at(i, j)], pair[k * plane + at(i, j)])) ++count;
        });
      }
      return count;
    }
    if (m_.zpt) return zpt_method_b(fill);
    if (m_.conditional) {
      const std::size_t plane = static_cast<std::size_t>(g_.nx) * static_cast<std::size_t>(g_.ny);
      const int n = fill.fill(kCellShift).count;
      if (!g_.condition) return n;
      fill.for_marked([&](int i, int j) {
        // The tested value is in the second plane and the replacement value in the first. The
        // interval is open below and closed above: with lower = 2 and upper = 5, a tested value of
        // 5 is changed and 2 is not. NaN fails both comparisons and is left alone.
        const float tested = g_.condition[plane + at(i, j)];
        const double value = val_.value_from_grid ? static_cast<double>(g_.condition[at(i, j)])
                                                  : static_cast<double>(val_.value);
        if (!(val_.lower < tested && tested <= val_.upper)) return;
        if (m_.integer_values) {
          if (g_.cell_int) g_.cell_int[at(i, j)] = nearest_value(value);
        } else if (g_.zc) {
          g_.zc[at(i, j)] = static_cast<real>(value);
        }
      });
      // The count is of marked cells, including those the interval test turned down.
      return n;
    }
    return fill.fill(kCellShift, set, g_.cell_int, g_.zc).count;
  }

  int material_region(bool original) {
    SubgridServices& sg = subgrid_services();
    return core::need(sg.material_region, "Sub-grid material sampling is")(s_, val_.value, original,
                                                                           geometry_command_state().sgs_off);
  }

  bool modify_conveyance(real& z, real partner) const {
    // Only a positive sum of z and its partner is scaled; otherwise z stays as it is and is not
    // counted.
    if (!(z + partner > 0)) return false;
    // The sum z + partner is multiplied by the factor to the power 0.6, and z takes the whole
    // change. With factor 1/32, f = 0.125: z = -1 and partner = 5 sum to 4, z becomes -1 - 4*0.875
    // = -4.5, and the new sum is 0.5.
    const double f = std::pow(m_.conveyance_factor, 0.6);
    z = static_cast<real>(z - (z + partner) * (1.0 - f));
    return true;
  }

  int zpt_method_b(RegionFill& fill) {
    SubgridServices& sg = subgrid_services();
    // The region is handed to the sub-grid service before any elevation changes. The matching
    // recalculation comes after all four passes, when the grids and the change flags are complete.
    if (settings_.sgs_on && !method_c()) {
      core::need(sg.zpt_regions_to_cells, "Sub-grid Zpt sampling is")(
          ctx_.log_unit, s_.n, s_.x, s_.y, g_.nx, g_.ny, static_cast<real>(a_), static_cast<real>(b_));
    }
    const bool write = !m_.gauge_without_zpt;
    int count = 0;
    // This fill runs even when no elevations are written, because the gauge choice needs its marks
    // and count.
    const int marked = fill.fill(kCellShift).count;
    if (write && g_.zc) {
      fill.for_marked([&](int i, int j) {
        ++count;
        combine_z_value(val_.value, g_.zc[at(i, j)], m_.add, m_.minimum, m_.maximum);
        populate(kKindCell, i, j);
      });
    }
    // The gauge goes here because it reads the cell marks, which the u-face fill below wipes out.
    // Centres are already combined, so it sees the new elevations.
    if (m_.gauge) gauge_method_b(fill, marked);
    if (write) {
      combine_pass(fill, kUShift, g_.zu, [&](int i, int j) {
        populate(kKindUFace, i, j);
        // Without ADD, the cells on both sides of the face are flagged too, and flagging one twice
        // does no harm. With ADD, each call also raises the change code by 10, so only the element
        // itself is flagged.
        if (!m_.add) {
          populate(kKindCell, i, j);
          populate(kKindCell, i, j + 1);
        }
      }, count);
      combine_pass(fill, kVShift, g_.zv, [&](int i, int j) {
        populate(kKindVFace, i, j);
        if (!m_.add) {
          populate(kKindCell, i, j);
          populate(kKindCell, i + 1, j);
        }
      }, count);
      combine_pass(fill, kCornerShift, g_.zh, [&](int i, int j) {
        populate(kKindCorner, i, j);
        // The neighbours of a corner are the two u-faces and two v-faces that meet at it. Those
        // that fall in the padding are ignored by populate_sgs_gis_zpts.
        if (!m_.add) {
          populate(kKindUFace, i, j);
          populate(kKindUFace, i + 1, j);
          populate(kKindVFace, i, j);
          populate(kKindVFace, i, j + 1);
        }
      }, count);
    }
    if (method_c() && write) region_samples();
    if (settings_.sgs_on && !method_c()) {
      core::need(sg.modify_zpts_recalc, "Sub-grid Zpt sampling is")(
          ctx_.domain, static_cast<real>(a_), ctx_.log_unit, "GIS Zpts Regions", g_.zh, g_.zc, g_.zu, g_.zv);
    }
    return count;
  }

  // Fills one lattice, then combines the value into each marked element before `pop` flags its
  // samples. A null grid adds nothing to the count.
  template <class Populate>
  void combine_pass(RegionFill& fill, Shift shift, real* z, Populate&& pop, int& count) {
    fill.fill(shift);
    if (!z) return;
    fill.for_marked([&](int i, int j) {
      ++count;
      combine_z_value(val_.value, z[at(i, j)], m_.add, m_.minimum, m_.maximum);
      pop(i, j);
    });
  }

  void gauge_method_b(RegionFill& fill, int marked) {
    if (!ctx_.gauge || !g_.zc) return;
    // No centre lies inside the region, so the cell of the reference point serves; if the domain
    // rejects that cell, the record is left unchanged.
    if (marked == 0) {
      int i, j;
      if (!reference_cell(i, j)) return;
      // The grid holds elevations with the sign reversed, so a stored 4 means elevation -4.
      const real elevation = -g_.zc[at(i + kPad, j + kPad)];
      set_gauge(i + kPad, j + kPad,
                val_.value_from_grid ? elevation : std::max(val_.second, elevation));
      return;
    }
    const gis::GridWindow& w = fill.window();
    // The middle of the window is a starting choice that stays only if no marked cell is below
    // 99999.
    int bi = (w.i_low + w.i_high) / 2, bj = (w.j_low + w.j_high) / 2;
    real lowest = real(99999);
    fill.for_marked([&](int i, int j) {
      const real elevation = -g_.zc[at(i, j)];
      // The lowest elevation wins and a tie keeps the first cell in row order: stored values 1.5,
      // 4 and 4 give -1.5, -4 and -4, and the second cell is taken.
      if (elevation < lowest) {
        lowest = elevation;
        bi = i;
        bj = j;
      }
    });
    // Given gauge data cannot lie below the ground of the chosen cell: with lowest = -4, data of
    // -3 stays -3 and data of -6 becomes -4.
    set_gauge(bi, bj, val_.value_from_grid ? lowest : std::max(lowest, val_.second));
  }

  // ---- walk path -----------------------------------------------------------------------
  int walk() {
    if (m_.conditional) {
      core::post_message(1,
                         "ERROR 2345 - Conditional option only available for regions or polygons with Inside "
                         "Region == Method B set.");
      core::gis_exits();
    }
    int count = 0;
    if (s_.kind == SectionShape::kLine) {
      walk_lines([&](int i, int j) { count += apply_cell(i, j); });
      return count;
    }
    const Domain2D& dom = domain_2d();
    const gis::CellExtent e = gis::polyline_cell_extent(s_.u, s_.v, s_.n, static_cast<real>(a_),
                                                        dom.n_rows, dom.n_cols);
    for (int i = std::max(e.row_low, 1); i <= e.row_high; ++i)
      for (int j = std::max(e.col_low, 1); j <= e.col_high; ++j) {
        // Faces-only and Zpt regions skip the centre test, since a cell whose centre is outside
        // may still have a face or corner inside; apply_cell tests those points one by one.
        if (s_.kind == SectionShape::kRegion && !m_.faces_only && !m_.zpt &&
            !inside(static_cast<real>((j - 0.5) * a_), static_cast<real>((i - 0.5) * b_)))
          continue;
        count += apply_cell(i, j);
      }
    // Done once for the whole region after the walk, because apply_cell reports single changed
    // cells to Method C only for points and lines.
    if (s_.kind == SectionShape::kRegion && m_.zpt && !m_.modify_conveyance && !m_.gauge_without_zpt && method_c())
      region_samples();
    return count;
  }

  bool inside(real pu, real pv) const {
    // The smallest u over the vertices of all rings is passed to the polygon test. It reads the
    // first vertex unconditionally, so the section needs at least one.
    real xmin = s_.u[0];
    for (int k = 1; k < s_.n; ++k) xmin = std::min(xmin, s_.u[k]);
    return gis::inside_polygon(pu, pv, s_.u, s_.v, s_.n, xmin, s_.ir, s_.nr);
  }

  // Passes `use` the accepted cells of each segment in turn. Segments are handled independently,
  // so a cell reached by two of them is used twice. A line with fewer than two vertices selects
  // nothing.
  template <class Fn>
  void walk_lines(Fn&& use) {
    std::vector<int> rows(kLineListCapacity), cols(kLineListCapacity);
    bool unused = false;
    auto accept = [&](int i, int j) {
      if (check_cell_in_domain(ctx_.log_unit, i, j, kNoCoordinate, kNoCoordinate, "XXXX", false,
                                   unused))
        use(i, j);
    };
    const real ra = static_cast<real>(a_), rb = static_cast<real>(b_);
    for (int k = 1; k < s_.n; ++k) {
      const real ua = s_.u[k - 1], va = s_.v[k - 1], ub = s_.u[k], vb = s_.v[k];
      if (settings_.line_cells == LineCells::kMethodA) {
        const int ia = core::trunc_index(va / rb) + 1, ja = core::trunc_index(ua / ra) + 1;
        const int ib = core::trunc_index(vb / rb) + 1, jb = core::trunc_index(ub / ra) + 1;
        int n = 0;
        real di = 0, dj = 0;
        gis::cell_line_steps_scaled(ia, ja, ib, jb, n, di, dj, (ub - ua) / ra, (vb - va) / rb);
        // p and q are offsets in cells from an edge of the start cell, set back one step because
        // the loop steps before it reads. The edge depends on direction so that cutting toward
        // zero stays right: from va/rb = 2.3 (row 3), di = 0.5 gives 0.3, 0.8, 1.3 and rows 3, 3,
        // 4, while di = -0.5 gives -0.7, -1.2 and rows 3, 2.
        double p = di < 0 ? va / rb - ia - di : va / rb - (ia - 1) - di;
        double q = dj < 0 ? ua / ra - ja - dj : ua / ra - (ja - 1) - dj;
        for (int step = 1; step <= n; ++step) {
          p += di;
          q += dj;
          accept(ia + core::trunc_index(p), ja + core::trunc_index(q));
        }
      } else {
        const gis::CellList list =
            settings_.line_cells == LineCells::kMethodC
                ? gis::gridline(ua, va, ub, vb, false, ra, rb, rows.data(), cols.data(), kLineListCapacity, 0, 0)
                : gis::gridline_5(ua, va, ub, vb, false, ra, rb, rows.data(), cols.data(), kLineListCapacity, 0,
                                  0);
        // The buffers are overwritten for each segment, so its cells are used before the next one
        // is traced; only the first `count` entries belong to it.
        for (int c = 0; c < list.count; ++c) accept(rows[c], cols[c]);
      }
    }
  }

  // One selected unpadded cell of the walk path; returns what it adds to the count.
  int apply_cell(int i, int j) {
    const int pi = i + kPad, pj = j + kPad;
    // Cells beyond the padded grid are dropped before any index is formed, and they count as 0.
    if (!in_grid(pi, pj)) return 0;
    const std::size_t c = at(pi, pj);
    const real v = val_.value;
    const std::int32_t nv = nearest_value(v);
    if (m_.sa) {
      assign_sa(i, j);
      return 1;
    }
    if (m_.faces_only && s_.kind == SectionShape::kRegion) {
      int n = 0;
      // Each cell tests only its own two faces, at u = j*A and v = i*B; the faces on its other two
      // sides belong to the neighbouring cells.
      if (inside(static_cast<real>(j * a_), static_cast<real>((i - 0.5) * b_))) {
        set_face(g_.u_int, g_.zu, c, nv, v);
        ++n;
      }
      if (inside(static_cast<real>((j - 0.5) * a_), static_cast<real>(i * b_))) {
        set_face(g_.v_int, g_.zv, c, nv, v);
        ++n;
      }
      return n;
    }
    if (m_.faces_only) {
      // Consecutive cells of a line share a face, which is then visited twice. With scaling on,
      // two halves make up the whole: a value of 3 is added as 1.5 + 1.5.
      const real added = m_.value_scaling > 0 ? v / 2 : v;
      // A line or point takes all four faces around the cell: its own and those stored under the
      // previous column and the previous row.
      for (const std::size_t f : {at(pi, pj - 1), c}) set_face(g_.u_int, g_.zu, f, nv, added);
      for (const std::size_t f : {at(pi - 1, pj), c}) set_face(g_.v_int, g_.zv, f, nv, added);
      return 4;
    }
    if (m_.integer_values) {
      if (g_.cell_int) g_.cell_int[c] = nv;
      return 1;
    }
    if (m_.zpt && m_.modify_conveyance) return conveyance_cell(i, j);
    if (m_.zpt && s_.kind == SectionShape::kRegion) {
      int n = 0;
      // The four points share index c in their grids, but each is tested by its own position, so a
      // cell on the region's edge may change only some of them. A point inside counts even when
      // its grid is null.
      for (const ElementPoint& e : element_points(i, j)) {
        if (!inside(e.u, e.v)) continue;
        if (e.z) combine_z_value(v, e.z[c], m_.add, m_.minimum, m_.maximum);
        ++n;
      }
      return n;
    }
    if (m_.zpt) {
      int n = 0;
      if (!m_.gauge_without_zpt && g_.zc) {
        combine_z_value(v, g_.zc[c], m_.add, m_.minimum, m_.maximum);
        n = 1;
        // Method C is given the padded cell so that its samples can be rebuilt later.
        if (method_c()) {
          SubgridServices& sg = subgrid_services();
          core::need(sg.zpt_cell_changed, "Sub-grid Zpt sampling by Method C is")(pi, pj);
        }
      }
      // Read after the combine step above, so a gauge without a value of its own gets the new
      // elevation. Lines never set a gauge.
      if (m_.gauge && s_.kind == SectionShape::kPoint && g_.zc)
        set_gauge(pi, pj, val_.value_from_grid ? -g_.zc[c] : val_.second);
      return n;
    }
    if (g_.zc) g_.zc[c] = v;
    return 1;
  }

  // The cell centre, u-face, v-face and corner of unpadded cell (i, j) with their grids.
  struct ElementPoint {
    real* z;
    real u, v;
  };
  std::array<ElementPoint, 4> element_points(int i, int j) const {
    auto pt = [&](real* z, double cu, double cv) {
      return ElementPoint{z, static_cast<real>(cu * a_), static_cast<real>(cv * b_)};
    };
    // conveyance_cell uses the position in this array as the plane number of modify_pair, so the
    // order must not change.
    return {pt(g_.zc, j - 0.5, i - 0.5), pt(g_.zu, j, i - 0.5), pt(g_.zv, j - 0.5, i), pt(g_.zh, j, i)};
  }

  // MODIFY CONVEYANCE outside a METHOD B region: the points of the cell that the object
  // covers (all four for lines and points) change as the METHOD B passes change them.
  int conveyance_cell(int i, int j) {
    const std::size_t c = at(i + kPad, j + kPad);
    const std::size_t plane = static_cast<std::size_t>(g_.nx) * static_cast<std::size_t>(g_.ny);
    const std::array<ElementPoint, 4> points = element_points(i, j);
    int n = 0;
    for (std::size_t k = 0; k < points.size(); ++k) {
      real* z = points[k].z;
      if (!z || !g_.modify_pair) continue;
      if (s_.kind == SectionShape::kRegion && !inside(points[k].u, points[k].v)) continue;
      if (s_.kind != SectionShape::kRegion && k > 0) continue;
      if (modify_conveyance(z[c], g_.modify_pair[k * plane + c])) ++n;
    }
    return n;
  }

  // A face takes n(v) or v; with ADD, n(v) or `added` is added instead.
  void set_face(std::int32_t* ig, real* rg, std::size_t c, std::int32_t nv, real added) const {
    if (m_.integer_values) {
      if (ig) ig[c] = m_.add ? ig[c] + nv : nv;
    } else if (rg) {
      // Without ADD the full value is written, even when the caller passed a halved one in
      // `added`.
      rg[c] = m_.add ? rg[c] + added : val_.value;
    }
  }

  // Apart from the cell sizes, these members refer to objects of the caller, which have to outlive
  // the run.
  const SelectionMode& m_;
  const ObjectValues& val_;
  const SectionShape& s_;
  ValueGrids& g_;
  const SelectionContext& ctx_;
  double a_, b_;
  const ObjectReadSettings& settings_;
};

}  // namespace

SubgridServices& subgrid_services() {
  static SubgridServices s;
  return s;
}

SubgridSamples& subgrid_samples() {
  static SubgridSamples s;
  return s;
}

// Registering happens while this constant is initialised. After a reset the service pointers are
// null again and have to be installed anew before a sub-grid mode runs.
[[maybe_unused]] const bool kResetAdded = add_module_reset([] {
  subgrid_services() = SubgridServices{};
  subgrid_samples().reset();
});

std::int32_t nearest_value(double v) {
  // Half is added away from zero and the fraction cut: 2.5 becomes 3, -2.5 becomes -3 and 2.4
  // becomes 2. The clamp keeps large values within range, as converting an out-of-range double to
  // an integer is undefined.
  const double r = v >= 0 ? std::trunc(v + 0.5) : std::trunc(v - 0.5);
  return static_cast<std::int32_t>(std::clamp(r, -2147483648.0, 2147483647.0));
}

void populate_sgs_gis_zpts(int kind, int i, int j, int nx, int ny, bool add, real value, int log_unit) {
  // Real elements are padded 3..n-2 along each index: the last row and column change too.
  if (i < 3 || i > nx - 2 || j < 3 || j > ny - 2) return;
  SubgridSamples& sg = subgrid_samples();
  const std::int32_t* index = kind >= kKindCell && kind <= kKindCorner ? sg.index[static_cast<std::size_t>(kind)]
                                                                      : nullptr;
  // Set numbers start at 1. A missing index grid, an unknown kind or an entry below 1 all lead to
  // the error below, which ends the run.
  const std::int32_t set =
      index ? index[core::index0(i) + core::index0(j) * static_cast<std::size_t>(nx)] : 0;
  if (set < 1 || !sg.change_flag) {
    gis::gis_console_and_log("Should not be here. SGS index not initialised [populate_SGS_gisZpts]" +
                             gis::support_request());
    core::gis_exits();
  }
  sg.change_flag[set - 1] = -1;
  // Repeated additions raise the code by 10 each time, while the added value keeps only the latest
  // one.
  if (add) {
    if (sg.added_value) sg.added_value[set - 1] = value;
    if (sg.change_code) sg.change_code[set - 1] += 10;
  }
}

int select_and_apply(const SelectionMode& mode, const ObjectValues& values, const SectionShape& shape,
                     ValueGrids& grids, const SelectionContext& ctx) {
  return SectionApplier(mode, values, shape, grids, ctx).run();
}

int section_cells(const SectionShape& shape, const std::function<bool(const BcCell&)>& visit) {
  const Domain2D& dom = domain_2d();
  SelectionMode mode;
  mode.sa = true;
  const ObjectValues values;
  // Only the sizes are filled in: SA mode writes to no grid, but the fill and the range check need
  // nx and ny.
  ValueGrids grids;
  grids.nx = dom.nx;
  grids.ny = dom.ny;
  int visited = 0;
  bool more = true;
  // Once `visit` has returned false, the cells that still arrive are ignored and not counted; the
  // cell that stopped the visit is counted.
  const std::function<bool(const BcCell&)> take = [&](const BcCell& c) {
    if (!more) return false;
    ++visited;
    more = visit(c);
    return more;
  };
  SelectionContext ctx;
  ctx.cell_a = dom.cell_a;
  ctx.cell_b = dom.cell_b;
  ctx.sa_cell = &take;
  SectionApplier(mode, values, shape, grids, ctx).run();
  return visited;
}

}  // namespace kivran::gis_objects

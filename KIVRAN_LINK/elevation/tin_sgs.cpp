// A TIN triangle onto the sub-grid samples. Each element the triangle touches has its samples
// copied once into a work row, changed there and copied back.

#include "elevation/tin_sgs.h"

#include <new>
#include <string>

#include "core/console.h"
#include "core/interrupt.h"
#include "core/not_available.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "elevation/tin_text.h"
#include "gis/geom_mod.h"
#include "gis/gis_exits.h"
#include "kivran/module_reset.h"

namespace kivran::elevation {

namespace {

// Writes the values of a TIN triangle to the samples of the elements it covers. Readers call
// hand_off once per triangle; with sub-grid sampling off it goes straight to interpolate_tin_zpts,
// otherwise the shared state is prepared at the first triangle and interpolate_tin_zpts_sgs takes
// over. That checks the settings and builds a Step, which turns the triangle into grid axes and
// then either records lattice points (METHOD C) or updates cells, faces and corners. Element and
// slot numbers start at 1, and 0 stands for an element without an entry, so a number out of range
// ends here.
[[noreturn]] void index_stop(int log_unit) {
  tin_internal_stop(log_unit, "Should not be here. SGS index not initialised or out of range [interpolate_tin_zpts_SGS], please contact " +
                                  std::string(core::kSupportContact));
}

// Where sample a of n lies along a side of length d from its start: centred in n equal
// parts, or on n points from end to end. A single point is always centred: there is no
// spacing between ends to divide by.
double position(double start, double d, int n, int a, bool ends) {
  // For d = 10 and n = 5 from 0, centred samples lie at 1, 3, 5, 7 and 9, and those from end to
  // end at 0, 2.5, 5, 7.5 and 10.
  if (!ends || n < 2) return start + d / n * (a - 0.5);
  return start + d / (n - 1) * (a - 1);
}

class Step {
 public:
  Step(TinApplyContext& ctx, const TinSurface& tin, const SgsSettings& s, SgsSampleStore& st)
      : ctx_(ctx), s_(s), st_(st), log_(ctx.args->log_unit) {
    // The remainder repeats the first two corners after the third, so the five points run 0, 1, 2,
    // 0, 1 and the outline closes on itself.
    for (int k = 0; k < 5; ++k) {
      x_[static_cast<std::size_t>(k)] = tin.tx[static_cast<std::size_t>(k % 3)];
      y_[static_cast<std::size_t>(k)] = tin.ty[static_cast<std::size_t>(k % 3)];
    }
    for (int k = 0; k < 3; ++k) z_[static_cast<std::size_t>(k)] = tin.tz[static_cast<std::size_t>(k)];
    gis::rotate_points(x_.data(), y_.data(), 5, static_cast<real>(ctx.x0), static_cast<real>(ctx.y0),
                       static_cast<real>(ctx.theta), xr_.data(), yr_.data());
    for (int k = 0; k < 5; ++k) {
      // Moves the turned triangle by two cells each way. All positions passed to at() are in this
      // moved frame, so both must change together.
      xr_[static_cast<std::size_t>(k)] += static_cast<real>(2 * ctx.dx);
      yr_[static_cast<std::size_t>(k)] += static_cast<real>(2 * ctx.dy);
    }
  }
  // The triangle's value at (px, py) of the shifted frame, when it covers the point.
  bool at(double px, double py, double& z) const {
    // The inside test uses just the three distinct corners; z is left unchanged when the point is
    // not covered.
    if (!gis::inside_convex_polygon(static_cast<real>(px), static_cast<real>(py), 3, xr_.data(), yr_.data())) return false;
    real v = 0;
    gis::interpolate_in_triangle(static_cast<real>(px), static_cast<real>(py), xr_.data(), yr_.data(), z_.data(), v);
    z = v;
    return true;
  }
  int checked(int k) const {
    // The number is used as an index less 1, so 0 would reach in front of the arrays. Cells and
    // corners are tested for 0 beforehand, but faces are not: a cell with an entry must have both
    // its faces numbered.
    if (k < 1 || k > st_.n_elements) index_stop(log_);
    return k;
  }
  // One sample: flag, count and value (base plus the TIN value under ADD).
  void take(int k, std::vector<double>& work, int slot, double z) {
    const auto e = core::index0(k);
    st_.tin_flag[e] = 1;
    // Counts writes, not distinct samples: a sample written by two triangles adds 2.
    ++st_.tin_count[e];
    if (s_.add) {
      // Adds to the stored base and not to the present sample, so a second triangle over the same
      // sample replaces the first: base 2 and z 0.5 give 2.5 both times. With rows of 25, slot 4
      // of element 3 is at 2 * 25 + 3 = 53.
      core::at1(work, slot) = st_.base[e * static_cast<std::size_t>(st_.row) + core::index0(slot)] + z;
      st_.tin_value[e] = z;
    } else {
      core::at1(work, slot) = z;
    }
  }
  void centre(int k, double px, double py) {
    double z = 0;
    if (!at(px, py, z)) return;
    const auto e = core::index0(k);
    // The centre has its own value and base, and is set even if no sample of the element is
    // covered.
    st_.centre[e] = s_.add ? st_.base_centre[e] + z : z;
  }
  void load(int k, std::vector<double>& work, int n) {
    // Must run before the samples are changed, because store writes the whole row back; without
    // it, uncovered samples would take what the previous element left in the buffer.
    for (int s = 1; s <= n; ++s) core::at1(work, s) = st_.sample(k, s);
  }
  void store(int k, const std::vector<double>& work, int n) {
    for (int s = 1; s <= n; ++s) st_.sample(k, s) = core::at1(work, s);
  }

  void cells_and_corners() {
    const int n = s_.n;
    // Samples reach the element's edges just for METHOD B with sampling on; otherwise they sit in
    // the middle of equal parts.
    const bool ends = s_.approach == kSgsMethodB && !s_.sgs_off;
    const double dx = ctx_.dx, dy = ctx_.dy;
    std::vector<double> row, face;
    try {
      // The buffer serves cells and corners alike and has room for the larger of n2 and st_.row,
      // the latter being what load and store move.
      row.assign(static_cast<std::size_t>(std::max(s_.n2, st_.row)), 0.0);
      face.assign(static_cast<std::size_t>(n), 0.0);
    } catch (const std::bad_alloc&) {
      tin_fatal("ERROR 2146 - Could not allocate temporary memory (RAM) for processing SGS TIN");
    }
    const int ends_list[1] = {4};
    const int nx = ctx_.args->nx, ny = ctx_.args->ny;
    std::vector<std::uint8_t>& cells = ctx_.flags;
    std::vector<std::uint8_t>& corners = ctx_.work;
    const gis::GridWindow w = gis::mark_cells_inside_polygon(cells.data(), corners.data(), nx, ny, static_cast<real>(dx),
                                                            static_cast<real>(dy), 2, 2, true, xr_.data(), yr_.data(), 5,
                                                            ends_list, 1);
    for (int i = w.i_low; i <= w.i_high; ++i)
      for (int j = w.j_low; j <= w.j_high; ++j) {
        // i runs along y and varies fastest, j runs along x. With nx = 100, i = 3 and j = 2 give 2
        // + 100 = 102.
        const std::size_t c = core::index0(i) + core::index0(j) * static_cast<std::size_t>(nx);
        // Elements beyond the window sub-grid sampling prepared for this TIN have no entry.
        if (cells[c] != 0 && st_.element(kSgsCell, i, j) != 0) {
          const double xc = (j - 1) * dx, yc = (i - 1) * dy;
          int k = checked(st_.element(kSgsCell, i, j));
          load(k, row, st_.row);
          for (int a = 1; a <= n; ++a)
            for (int b = 1; b <= n; ++b) {
              double z = 0;
              // a steps along x and b along y, with b varying fastest: for n = 5, a = 2 and b = 3
              // fill slot 8.
              if (at(position(xc, dx, n, a, ends), position(yc, dy, n, b, ends), z)) take(k, row, (a - 1) * n + b, z);
            }
          store(k, row, st_.row);
          centre(k, xc + dx / 2, yc + dy / 2);
          // A cell updates the face on its high x side here and the one on its high y side below.
          // The two low faces are left to the neighbouring cells, so no face is handled twice for
          // one triangle.
          const double xu = j * dx;
          k = checked(st_.element(kSgsUFace, i, j));
          load(k, face, n);
          for (int b = 1; b <= n; ++b) {
            double z = 0;
            if (at(xu, position(yc, dy, n, b, ends), z)) take(k, face, b, z);
          }
          store(k, face, n);
          centre(k, xu, yc + dy / 2);
          const double yv = i * dy;
          k = checked(st_.element(kSgsVFace, i, j));
          load(k, face, n);
          for (int a = 1; a <= n; ++a) {
            double z = 0;
            if (at(position(xc, dx, n, a, ends), yv, z)) take(k, face, a, z);
          }
          store(k, face, n);
          centre(k, xc + dx / 2, yv);
        }
        if (corners[c] != 0 && st_.element(kSgsCorner, i, j) != 0) {
          const int nh = s_.nh;
          const double xh = j * dx, yh = i * dy, r = s_.ratio;
          // The corner is the cell's high x, high y one, and its box is centred on it. With dx =
          // 10, j = 3 and a ratio of 0.5, the box runs from 27.5 to 32.5 along x.
          const double x1 = xh - r * dx / 2, y1 = yh - r * dy / 2;
          const int k = checked(st_.element(kSgsCorner, i, j));
          // The whole row is loaded although nh * nh samples may fill less of it, so the slots
          // beyond them go back unchanged.
          load(k, row, st_.row);
          for (int a = 1; a <= nh; ++a)
            for (int b = 1; b <= nh; ++b) {
              double z = 0;
              if (at(position(x1, r * dx, nh, a, ends), position(y1, r * dy, nh, b, ends), z)) take(k, row, (a - 1) * nh + b, z);
            }
          store(k, row, st_.row);
          centre(k, xh, yh);
        }
      }
  }

  void lattice(SgsLatticeList& list, const TinSurface& tin) {
    const int n = s_.n;
    const double dx = ctx_.dx, dy = ctx_.dy;
    const int ends_list[1] = {4};
    const gis::GridWindow w =
        gis::fill_grid_inside_polygon_op(ctx_.flags.data(), ctx_.work.data(), ctx_.args->nx, ctx_.args->ny, static_cast<real>(dx),
                                         static_cast<real>(dy), 2, 2, true, gis::FillValue{}, xr_.data(), yr_.data(), 5, ends_list, 1);
    // n samples per side make n - 1 steps, and cells share the samples on their common edge. The
    // caller has refused n below 2, which would make the step a division by 0.
    const int i0 = list.i0, j0 = list.j0, m = n - 1;
    // p = 1 lies on the low side of row i0, and p may be negative. With m = 4, i0 = 10 and a
    // window of rows 8 to 11, p runs from -7 to 9, from the low side of row 8 to the high side of
    // row 11.
    for (int p = 1 - m * (i0 - w.i_low); p <= m * (w.i_high - i0 + 1) + 1; ++p)
      for (int q = 1 - m * (j0 - w.j_low); q <= m * (w.j_high - j0 + 1) + 1; ++q) {
        double z = 0;
        if (!at((j0 - 1) * dx + dx / m * (q - 1), (i0 - 1) * dy + dy / m * (p - 1), z)) continue;
        ++list.count;
        // The list is not enlarged here and its count carries on from earlier triangles, so
        // records must have been sized beforehand for all of them.
        if (list.count > static_cast<int>(list.records.size())) index_stop(log_);
        SgsLatticeRecord& r = core::at1(list.records, list.count);
        r.p = p;
        r.q = q;
        r.z = z;
      }
    // METHOD C sets the ordinary Zpts as well; the path over cells and corners does not.
    interpolate_tin_zpts(ctx_, tin);
  }

 private:
  TinApplyContext& ctx_;
  const SgsSettings& s_;
  SgsSampleStore& st_;
  int log_;
  std::array<real, 5> x_{}, y_{}, xr_{}, yr_{};
  std::array<real, 3> z_{};
};

}  // namespace

TinSgsState& tin_sgs_state() {
  static TinSgsState s;
  return s;
}

TinSgsServices& tin_sgs_services() {
  static TinSgsServices s;
  return s;
}

// Defined for the effect of its initialiser, which registers the reset at program start. A reset
// also drops the services, so sample_tin has to be set again before sampling is next prepared.
[[maybe_unused]] const bool kResetAdded = add_module_reset([] {
  tin_sgs_state().reset();
  tin_sgs_services() = TinSgsServices{};
});

void hand_off(TinApplyContext& ctx, const TinSurface& tin) {
  // Every triangle of a TIN, made here or read, passes here: a large one takes a while.
  core::end_setup_if_interrupted();
  if (!ctx.args->sgs_on) {
    interpolate_tin_zpts(ctx, tin);
    return;
  }
  TinSgsState& st = tin_sgs_state();
  // Preparation waits for the first triangle, when its corners are already placed, and is skipped
  // for as long as the flag stays set.
  if (!st.prepared) {
    st.prepared = true;
    TinSgsServices& sv = tin_sgs_services();
    core::need(sv.sample_tin, "Sub-grid sampling of TIN surfaces is")(tin, *ctx.args, st);
  }
  interpolate_tin_zpts_sgs(ctx, tin, st.settings, st.store, st.lattice);
}

void SgsSampleStore::number_all(int nx_, int ny_, int row_) {
  nx = nx_;
  ny = ny_;
  row = row_;
  const std::size_t cells = static_cast<std::size_t>(nx) * static_cast<std::size_t>(ny);
  n_elements = static_cast<int>(4 * cells);
  for (std::size_t k = 0; k < 4; ++k) {
    maps[k].resize(cells);
    // Gives the four kinds of element consecutive blocks of numbers: with 50 cells the first map
    // holds 1 to 50 and the second 51 to 100. Starting at 1 leaves 0 free for "no entry".
    for (std::size_t c = 0; c < cells; ++c) maps[k][c] = static_cast<std::int32_t>(k * cells + c + 1);
  }
  const std::size_t e = static_cast<std::size_t>(n_elements);
  // Sets all values, flags and counts to zero, so numbering again discards what earlier triangles
  // wrote.
  samples.assign(e * static_cast<std::size_t>(row), 0.0);
  base.assign(samples.size(), 0.0);
  centre.assign(e, 0.0);
  base_centre.assign(e, 0.0);
  tin_flag.assign(e, 0);
  tin_count.assign(e, 0);
  tin_value.assign(e, 0.0);
}

void interpolate_tin_zpts_sgs(TinApplyContext& ctx, const TinSurface& tin, const SgsSettings& s, SgsSampleStore& store,
                              SgsLatticeList& lattice) {
  if (!store.tin_inside) return;
  const int log = ctx.args->log_unit;
  if (s.n < 1 || s.n2 < 1 || s.nh < 1)
    tin_internal_stop(log, "Should not be here Nsample not initilised [interpolate_tin_zpts_SGS], please contact " +
                               std::string(core::kSupportContact));
  // A corner box of more samples than a cell's row holds would write past the row; a lattice
  // of one sample per side has no step.
  if (s.nh > s.n)
    tin_fatal("ERROR 2246 - SGS corner sample frequency exceeds the cell sample frequency.",
              "Corner samples = " + std::to_string(s.nh) + "  Cell samples = " + std::to_string(s.n));
  if (s.approach == kSgsMethodC && s.n < 2)
    tin_fatal("ERROR 2246 - SGS sample frequency must be at least 2 for SGS Approach == METHOD C.",
              "Cell samples = " + std::to_string(s.n));
  Step step(ctx, tin, s, store);
  if (s.approach == kSgsMethodC)
    step.lattice(lattice, tin);
  else
    step.cells_and_corners();
}

}  // namespace kivran::elevation

// The state half of a domain's start: default grids and 2D/2D link cells, cell flags, Zpt
// completion, lids, storage, wet/dry start, bed resistance and the final checks.

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "boundaries_2d/cell_codes.h"
#include "boundaries_2d/init_2d.h"
#include "boundaries_2d/init_2d_detail.h"
#include "classic_solver/bed_friction.h"
#include "classic_solver/face_values.h"
#include "classic_solver/grid_helpers.h"
#include "core/console.h"
#include "core/exit_state.h"
#include "core/fill_changed.h"
#include "core/line_reader.h"
#include "core/messages.h"
#include "core/not_available.h"
#include "core/numbers.h"
#include "core/text.h"

namespace kivran::boundaries_2d {

namespace {

using classic_solver::SolverGrid;

// Levels and obverts beyond this count as not given; the limit sits just below the 99999 that an
// FC entry's obvert starts with.
constexpr real kUnset = real(99998);

using namespace init_detail;

using core::need;

// Guarded access to a padded grid: reads outside give `fallback`, writes outside are dropped.
template <class T>
struct Grid {
  // An empty span fails the size test at each index, so a grid the model did not supply can be
  // wrapped and used without a separate check.
  std::span<T> a;
  const SolverGrid& g;
  // The range test comes first, so the index is worked out just for cells inside the padded grid.
  bool ok(int i, int j) const { return g.inside(i, j) && g.at(i, j) < a.size(); }
  T get(int i, int j, T fallback = T(0)) const { return ok(i, j) ? a[g.at(i, j)] : fallback; }
  void set(int i, int j, T v) {
    if (ok(i, j)) a[g.at(i, j)] = v;
  }
};

// Zpts along 2D/2D links: the other domain's cells seen through this domain's finer cells.
void link_zpts(Init2dDomain& d) {
  // Works in four passes whose order matters: faces across each linked side from the other
  // domain's centres, faces along the side from this domain's centres, then centres from faces,
  // then corners from centres. The other domain's zu and zv are changed too.
  LinkData& L = d.link;
  const SolverGrid& g = d.g;
  const SolverGrid& og = L.other;
  Grid<real> zc{d.grids.zc, g}, zu{d.grids.zu, g}, zv{d.grids.zv, g}, zh{d.grids.zh, g};
  Grid<real> P{L.other_zc, og}, ozu{L.other_zu, og}, ozv{L.other_zv, og};
  Grid<const classic_solver::Flag> oul{L.other_u_link, og}, ovl{L.other_v_link, og};
  const real r = L.cell_size_ratio;
  // With a ratio of 4, n is 4 fine cells per coarse cell, h is 2 (half a coarse cell, rounded
  // down) and dt is 0.25, the part of the coarse spacing that one fine cell covers.
  const int n = static_cast<int>(std::lround(r));
  const int h = static_cast<int>(r / 2);
  const real dt = real(1) / r;
  auto on = [](std::int32_t f) { return (f & 1) != 0; };
  struct Sides {
    bool qm, qp, cm, cp;
  };
  auto sides = [&](const LinkCell& k) {
    // A face carries the index of the cell on its low side, so the low side of cell (c, q) is
    // looked up at q - 1 or c - 1 and the high side at the cell's own index.
    return Sides{on(oul.get(k.c, k.q - 1)), on(oul.get(k.c, k.q)), on(ovl.get(k.c - 1, k.q)),
                 on(ovl.get(k.c, k.q))};
  };

  for (const LinkCell& k : L.cells) {  // face transfer
    const int i = k.i, j = k.j, c = k.c, q = k.q;
    const real p0 = P.get(c, q);
    // The four faces of the coarse cell become the plain mean of the two centres they part,
    // whether or not that side is linked.
    ozu.set(c, q - 1, (p0 + P.get(c, q - 1)) / 2);
    ozu.set(c, q, (P.get(c, q + 1) + p0) / 2);
    ozv.set(c - 1, q, (p0 + P.get(c - 1, q)) / 2);
    ozv.set(c, q, (p0 + P.get(c + 1, q)) / 2);
    const Sides s = sides(k);
    // Linear from the neighbour's centre at t = 0 to this cell's centre at t = 1; beyond 1 the
    // same slope is carried on past the centre.
    auto along = [&](real pn, real t) { return pn + t * (p0 - pn); };
    if (s.qm) {
      // Fine faces lie half a fine cell off the centres, hence the start at dt / 2. With a ratio
      // of 4, a neighbour at 2 and this cell at 4, the faces from j - 4 on take 2.25, 2.75, 3.25,
      // 3.75, then 4.25 and so on up to j + 2.
      real t = dt / 2;
      for (int jj = j - n; jj <= j + h; ++jj, t += dt)
        for (int ii = i - h; ii <= i + h; ++ii) zu.set(ii, jj, along(P.get(c, q - 1), t));
    }
    if (s.qp) {
      real t = dt / 2;
      // Mirror of the low side: the walk runs downwards, and the face on the low side of cell jj
      // is stored at jj - 1. Where both sides are linked, this pass runs second and its values
      // stay in the overlap.
      for (int jj = j + n; jj >= j - h; --jj, t += dt)
        for (int ii = i - h; ii <= i + h; ++ii) zu.set(ii, jj - 1, along(P.get(c, q + 1), t));
    }
    if (s.cm) {
      real t = dt / 2;
      for (int ii = i - n; ii <= i + h; ++ii, t += dt)
        for (int jj = j - h; jj <= j + h; ++jj) zv.set(ii, jj, along(P.get(c - 1, q), t));
    }
    if (s.cp) {
      real t = dt / 2;
      for (int ii = i + n; ii >= i - h; --ii, t += dt)
        for (int jj = j - h; jj <= j + h; ++jj) zv.set(ii - 1, jj, along(P.get(c + 1, q), t));
    }
  }

  // Needs the centres as the geometry left them, so it must run before the centre sweep below
  // overwrites zc.
  for (const LinkCell& k : L.cells) {  // cross faces from this domain's own cells
    const int i = k.i, j = k.j, c = k.c, q = k.q;
    const Sides s = sides(k);
    const int m = int(s.qm) + int(s.qp) + int(s.cm) + int(s.cp);
    // With one linked side the rows run on over the cell itself, to h beyond its centre. With two
    // or more they stop short of it: for a ratio of 4, e is -3 and the low side covers just j - 4
    // and j - 3, so the sides do not overwrite each other around the centre.
    const int e = m < 2 ? h : -1 - h;
    // Picks the stretch of faces along the side, leaving out the half next to a link face of the
    // neighbouring coarse cell. With centre 10 and h = 2: a low flag gives 10 to 12, a high flag
    // alone 7 to 9, neither 7 to 12. If both are set, the low flag decides.
    auto range = [&](bool low_flag, bool high_flag, int centre, int& a, int& b) {
      if (low_flag) {
        a = centre;
        b = centre + h;
      } else {
        a = centre - h - 1;
        b = high_flag ? centre - 1 : centre + h;
      }
    };
    auto v_row = [&](int jj, int a, int b) {
      for (int ii = a; ii <= b; ++ii) zv.set(ii, jj, (zc.get(ii, jj) + zc.get(ii + 1, jj)) / 2);
    };
    auto u_col = [&](int ii, int a, int b) {
      for (int jj = a; jj <= b; ++jj) zu.set(ii, jj, (zc.get(ii, jj) + zc.get(ii, jj + 1)) / 2);
    };
    int a = 0, b = 0;
    if (s.qm) {
      range(on(ovl.get(c - 1, q - 1)), on(ovl.get(c, q - 1)), i, a, b);
      for (int jj = j - n; jj <= j + e; ++jj) v_row(jj, a, b);
    }
    if (s.qp) {
      range(on(ovl.get(c - 1, q + 1)), on(ovl.get(c, q + 1)), i, a, b);
      for (int jj = j + n; jj >= j - e; --jj) v_row(jj, a, b);
    }
    if (s.cm) {
      range(on(oul.get(c - 1, q - 1)), on(oul.get(c - 1, q)), j, a, b);
      for (int ii = i - n; ii <= i + e; ++ii) u_col(ii, a, b);
    }
    if (s.cp) {
      range(on(oul.get(c + 1, q - 1)), on(oul.get(c + 1, q)), j, a, b);
      for (int ii = i + n; ii >= i - e; --ii) u_col(ii, a, b);
    }
  }

  // The mean of the cell's four faces, two of them stored under the index one lower. It reads no
  // centres, so the sweep's result does not depend on the order of the cells.
  auto centre = [&](int ii, int jj) {
    zc.set(ii, jj, (zu.get(ii, jj) + zu.get(ii, jj - 1) + zv.get(ii, jj) + zv.get(ii - 1, jj)) / 4);
  };
  auto corner = [&](int ii, int jj) {
    zh.set(ii, jj, (zc.get(ii, jj) + zc.get(ii + 1, jj) + zc.get(ii, jj + 1) + zc.get(ii + 1, jj + 1)) / 4);
  };
  // The cells (shift 0) or corners (shift 1) next to each linked side of a cell, each side
  // walked outwards from the cell; a corner row starts one further back along the side and
  // one nearer the cell on a high side.
  auto sweep = [&](const LinkCell& k, int shift, auto&& at) {
    const int i = k.i, j = k.j;
    const Sides s = sides(k);
    if (s.qm)
      for (int jj = j - n; jj <= j + h; ++jj)
        for (int ii = i - h - shift; ii <= i + h; ++ii) at(ii, jj);
    if (s.qp)
      for (int jj = j + n - shift; jj >= j - h; --jj)
        for (int ii = i - h - shift; ii <= i + h; ++ii) at(ii, jj);
    if (s.cm)
      for (int ii = i - n; ii <= i + h; ++ii)
        for (int jj = j - h - shift; jj <= j + h; ++jj) at(ii, jj);
    if (s.cp)
      for (int ii = i + n - shift; ii >= i - h; --ii)
        for (int jj = j - h - shift; jj <= j + h; ++jj) at(ii, jj);
  };
  // All centres are finished before the first corner is taken: a corner averages four centres, and
  // some of them may belong to the sweep of another link cell.
  for (const LinkCell& k : L.cells) sweep(k, 0, centre);
  for (const LinkCell& k : L.cells) sweep(k, 1, corner);
}

// Cells with link code 2 next to cells of code 0 become link boundaries.
void link_codes(Init2dDomain& d) {
  const SolverGrid& g = d.g;
  const LinkData& L = d.link;
  Init2dGrids& f = d.grids;
  Grid<std::int32_t> lc{f.link_code, g}, code{f.code, g}, lcf{f.link_cell_flag, g};
  Grid<classic_solver::Flag> ul{f.u_link_face, g}, vl{f.v_link_face, g};
  // The scan decides from link_code alone and writes to other grids, so a cell changed on the way
  // cannot alter the tests for the cells after it.
  for (int i = g.i1; i <= g.i2; ++i)
    for (int j = g.j1; j <= g.j2; ++j) {
      if (lc.get(i, j) != 2) continue;
      if (L.link_inner_boundary) {
        // A link cell with link neighbours in both directions is where the line turns; it is
        // passed over when the boundary lies on the link cells themselves.
        const bool along_i = lc.get(i + 1, j) == 2 || lc.get(i - 1, j) == 2;
        const bool along_j = lc.get(i, j + 1) == 2 || lc.get(i, j - 1) == 2;
        if (along_i && along_j) continue;  // a corner of the link line
      }
      // dir +1: the outside cell is (i+1, j) and the face between is (i, j); dir -1: the
      // outside cell is (i-1, j) and the face between is (i-1, j).
      auto side = [&](bool along_i, int dir) {
        auto cell = [&](int o) { return along_i ? std::pair{i + o, j} : std::pair{i, j + o}; };
        // V faces part cells that differ in i and U faces part cells that differ in j, so the
        // direction of the step chooses the grid.
        Grid<classic_solver::Flag>& face = along_i ? vl : ul;
        const auto [fo_i, fo_j] = cell(dir > 0 ? 0 : -1);  // face between the cell and outside
        const auto [fi_i, fi_j] = cell(dir > 0 ? -1 : 0);  // face on the inner side
        const auto [out_i, out_j] = cell(dir);
        // The inner boundary takes precedence over the outside code if both are on. Here the link
        // cell itself becomes the boundary and the flagged face is the one away from the code 0
        // cell.
        if (L.link_inner_boundary) {
          face.set(fi_i, fi_j, kTrue);
          lcf.set(i, j, kTrue);
          code.set(i, j, 2);
        } else if (L.link_outside_code) {
          // The cell across the link face is the outside cell on either side.
          face.set(fo_i, fo_j, kTrue);
          code.set(out_i, out_j, -1);
        } else {
          // Default case: the code 0 cell across the face becomes the boundary cell, and the face
          // between it and the link cell is flagged.
          face.set(fo_i, fo_j, kTrue);
          lcf.set(out_i, out_j, kTrue);
          code.set(out_i, out_j, 2);
        }
      };
      // Link cells on the window's first or last i are not tested in this direction, since a
      // neighbour beyond the window could read as code 0 and be taken for an outside cell. The j
      // test works likewise.
      if (i > g.i1 && i < g.i2) {
        if (lc.get(i + 1, j) == 0) side(true, 1);
        if (lc.get(i - 1, j) == 0) side(true, -1);
      }
      if (j > g.j1 && j < g.j2) {
        if (lc.get(i, j + 1) == 0) side(false, 1);
        if (lc.get(i, j - 1) == 0) side(false, -1);
      }
    }
}

}  // namespace

// Resets the state grids first and marks the 2D/2D link cells afterwards; in the other order the
// resets would wipe the link flags. Link Zpts come last and need a positive cell size ratio,
// because the interpolation step is its reciprocal.
void default_arrays_and_links(int log_unit, Init2dDomain& d, const Init2dSettings& s) {
  log(log_unit, "Setting default computational array values...");
  Init2dGrids& f = d.grids;
  // Starts as true everywhere; assign_cell_codes later clears it for cells with codes 0 to 4, so
  // it stays set for the others in the window.
  fill(f.code_flag, kTrue);
  fill(f.wet_flag, 0);
  for (Flags fl : {f.further_cell_flag, f.bc_cell_flag, f.link_cell_flag, f.spare_cell_flag}) fill(fl, 0);
  for (ByteFlags fl : {f.u_face_flag, f.v_face_flag}) fill(fl, 0);
  // Levels set before this step are kept when the preset is on; velocities are zeroed either way.
  if (!s.iwl_preset) {
    fill(f.h, 0);
    fill(f.h_prev, 0);
  }
  for (std::span<real> a : {f.u, f.u_prev, f.v, f.v_prev}) fill(a, 0);
  if (s.solver_select == 1) {
    fill(f.classic_cell_state, 0);
    fill(f.classic_cell_pair, 0);
    fill(f.u_link_face, 0);
    fill(f.v_link_face, 0);
  }
  const SolverGrid& g = d.g;
  LinkData& L = d.link;
  const int n = static_cast<int>(std::lround(L.cell_size_ratio));
  if (L.n_link_lines >= 1 && n >= 0) {
    Grid<std::int32_t> lcf{f.link_cell_flag, g}, bcf{f.bc_cell_flag, g};
    for (const LinkSegment& sg : L.segments)
      for (int k = 0; k <= n; ++k) {
        // Both ends of a segment are marked, n + 1 cells in all: a ratio of 4 from (10, 20) with
        // step (0, 1) marks (10, 20) to (10, 24). Cells shared by two segments are simply marked
        // twice.
        lcf.set(sg.i0 + k * sg.di, sg.j0 + k * sg.dj, kTrue);
        bcf.set(sg.i0 + k * sg.di, sg.j0 + k * sg.dj, kTrue);
      }
  }
  if (L.link_code_on) link_codes(d);
  if (L.n_link_lines >= 1 && !L.cells.empty() && L.cell_size_ratio > 0) link_zpts(d);
}

// Turns codes into boundary flags, counts the computed cells and inverts the bed resistance. It
// must run once per start: a second run would turn the resistances back.
void assign_cell_codes(int log_unit, Init2dDomain& d, const Init2dSettings& s) {
  log(log_unit, "Assigning 2D cell codes...");
  const SolverGrid& g = d.g;
  Init2dGrids& f = d.grids;
  int count = 0;
  // The null-code flags are kept only where a grid is given for them (nothing of a run reads
  // them); they are cleared where set, so a grid of them all clear stays unwritten.
  const bool null_flags = has(f.code_flag, g);
  if (has(f.code, g) && has(f.bc_cell_flag, g))
    for (int j = g.j1; j <= g.j2; ++j)
      for (int i = g.i1; i <= g.i2; ++i) {
        const std::size_t k = g.at(i, j);
        if (null_flags && f.code[k] >= 0 && f.code[k] <= 4 && f.code_flag[k] != 0) f.code_flag[k] = 0;
        // The active and wet flags of the cells the solve takes are set with the start
        // levels (a cell that starts dry never has them): set here, a dry start would
        // write and clear every page of them.
        if (f.code[k] == 2) f.bc_cell_flag[k] = kTrue;
        // Code 2 cells get the boundary flag above but are left out of n_computed.
        if (f.code[k] == 1 || f.code[k] == 3 || f.code[k] == 4) ++count;
      }
  d.n_computed = count;
  // Replaces Manning's n by its reciprocal, so 0.04 becomes 25, unless the values are already
  // given as M or the setting keeps them as they are. Just the window is converted; the ring
  // around it is copied from the converted cells in bed_resistance_and_decks.
  if (!s.chezy_no_recalc && !s.manning_m_given && has(f.bed_resistance, g))
    for (int j = g.j1; j <= g.j2; ++j)
      for (int i = g.i1; i <= g.i2; ++i)
        f.bed_resistance[g.at(i, j)] = real(1) / f.bed_resistance[g.at(i, j)];
}

// Completes the Zpts, then lids, storage factors and the wet/dry start. The order matters: lids
// and SX inverts work from the finished geometry, and lid and storage grids change meaning here
// (obvert to opening height, reduction to remaining storage), so a second call would convert
// converted values.
void zpts_lids_storage(int log_unit, Init2dDomain& d, const Init2dSettings& s) {
  const SolverGrid& g = d.g;
  Init2dGrids& f = d.grids;
  if (s.legacy_geometry) {
    log(log_unit, "Calculating uninterpolated Zpts...");
    classic_solver::zpts_from_corners(s.detailed_geometry, f.zh, f.zc, f.zu, f.zv, true, g);
  } else if (s.interpolate_after_fc) {
    log(log_unit, "Calculating uninterpolated Zpts after FCs...");
    classic_solver::zpts_from_corners(false, f.zh, f.zc, f.zu, f.zv, s.overwrite_zpts, g);
  }

  log(log_unit, "Setting invert levels for distributing SX flows...");
  Grid<real> bed{f.bed_copy, g};
  for (SxConnection& c : d.sx) {
    // The copy holds depths below datum, so the sign is turned to get an elevation. Legacy
    // geometry without detail averages the four entries at the cell's corners: depths of -10, -11,
    // -12 and -13 give an invert of 11.5.
    if (!s.legacy_geometry || s.detailed_geometry)
      c.invert = -bed.get(c.i, c.j);
    else
      c.invert =
          -(bed.get(c.i, c.j) + bed.get(c.i - 1, c.j) + bed.get(c.i, c.j - 1) + bed.get(c.i - 1, c.j - 1)) /
          4;
  }

  // Written into a depth grid, so the level is negated: the default side level of 99999 is stored
  // as -99999.
  const real blocked = -s.blocked_side_level;
  const char* u_block = "CHECK 2097 - FC obvert (soffit) is below ZU Zpt.  ZU cell side blocked.";
  const char* v_block = "CHECK 2097 - FC obvert (soffit) is below ZV Zpt.  ZV cell side blocked.";
  const bool lids = has(f.obvert_u, g) && has(f.obvert_v, g);
  // Without an indicator grid each read gives 0, which is not negative, so the lid pass below then
  // blocks no face for a low obvert.
  Grid<real> ind{f.fc_indicator, g};
  if (s.fc_lids && !s.lid_pass_off && lids) {
    log(log_unit, "Setting flow constriction lids...");
    for (int i = g.i1; i <= g.i2; ++i)
      for (int j = g.j1; j <= g.j2; ++j)
        for (int face = 0; face < 2; ++face) {
          const bool u = face == 0;
          const std::size_t k = g.at(i, j);
          real& ob = u ? f.obvert_u[k] : f.obvert_v[k];
          real& depth = u ? f.zu[k] : f.zv[k];
          if (ob < kUnset) {
            // Obvert elevation plus bed depth below datum is the height under the lid: an obvert
            // of 12.5 over a bed at 10 (depth -10) gives 2.5.
            const real opening = ob + depth;
            // The cells on both sides of the face must be constricted before a closed lid blocks
            // it; otherwise the opening is held at 0.001 further down.
            const bool fc_both = ind.get(i, j) < 0 && (u ? ind.get(i, j + 1) : ind.get(i + 1, j)) < 0;
            if (opening < real(0.001) && fc_both) {
              post_at(d, u ? Where::u_face : Where::v_face, i, j, 1, u ? u_block : v_block,
                      "Depth Below = " + real_text(-opening));
              depth = blocked;
              // Above 100000 marks a closed face. It also lies above kUnset, so the test that
              // follows does not turn it back into an opening height.
              ob = real(100001);
            }
            // From here the grid holds the height of the opening, not the obvert's elevation, and
            // that height is at least 0.001.
            if (ob < kUnset) ob = std::max(real(0.001), opening);
          } else if (ob > real(100000) && s.post_2007) {
            // A face already marked closed on entry is blocked here. The values between, such as
            // 99999, mean no lid and are left alone.
            depth = blocked;
          }
        }
  }

  log(log_unit, "Initialising any kgc FC obverts...");
  for (const FcEntry& e : d.fc) {
    const bool u = e.type == 3 || e.type == 13 || e.type == 23;
    const bool v = e.type == 4 || e.type == 14 || e.type == 24;
    // Entries of other types, or off the grid, have no face here. This pass does not depend on
    // fc_lids or lid_pass_off, just on both obvert grids being present.
    if ((!u && !v) || !g.inside(e.i, e.j) || !lids) continue;
    const std::size_t k = g.at(e.i, e.j);
    real& depth = u ? f.zu[k] : f.zv[k];
    real& lid = u ? f.obvert_u[k] : f.obvert_v[k];
    // Starts again from the entry's own obvert and replaces what the grid pass stored. A face
    // blocked at the default 99999 stays blocked for obverts up to 99999, as the sum is then not
    // above 0; otherwise the last entry for a face decides.
    const real opening = depth + e.obvert;
    if (opening < real(0.0001)) {
      post_at(d, u ? Where::u_face : Where::v_face, e.i, e.j, 1, u ? u_block : v_block,
              "Depth Below = " + real_text(-opening));
      depth = blocked;
      lid = real(100001);
    } else {
      lid = opening;
    }
  }

  if (has(f.srf, g)) {
    log(log_unit, "Checking storage reduction factors...");
    for (int i = 1; i <= g.nx; ++i)
      for (int j = 1; j <= g.ny; ++j) {
        real& r = f.srf[g.at(i, j)];
        // Cells outside the window are converted as well but raise no message.
        const bool window = i >= g.i1 && i <= g.i2 && j >= g.j1 && j <= g.j2;
        if (window && (r < real(-0.001) || r > real(0.9)))
          post_at(
              d, Where::centre, i, j, 1,
              "CHECK 2119 - SRF value is negative (adds storage) or is greater than 0.9 (little storage).",
              "SRF = " + real_text(r));
        // Turns the part taken away into the part that remains, with a floor so that storage never
        // reaches zero: 0.3 becomes 0.7, 0.995 becomes 0.01, and -0.2 becomes 1.2 after its
        // message.
        r = std::max(real(0.01), real(1) - r);
      }
    if (s.defaults_year >= 2017) {
      Grid<real> sf{f.srf, g};
      // Resets the SX cells in a loop of its own. Two connections with 0.5 extra each on one cell
      // then add up to 2; a reset inside the next loop would lose the first.
      for (const SxConnection& c : d.sx) sf.set(c.i, c.j, 1);
      for (SxConnection& c : d.sx) {
        sf.set(c.i, c.j, std::min(s.storage_ceiling, sf.get(c.i, c.j) + c.extra_storage));
        // The extra storage now sits in the grid, so it is cleared from the connection.
        c.extra_storage = 0;
      }
    }
  }

  // After a restart the flags, levels and velocities stay as they are; the steps below would
  // replace them with a fresh start.
  if (d.restart_read) return;
  log(log_unit, "Setting initial wet/dry flags...");
  // A cell the solve takes is active (and wet, but for a level boundary's cell) where its
  // start level stands the wet/dry depth above its bed; else it starts dry.
  const real dd = d.wet_dry_depth;
  Grid<real> U{f.u, g}, V{f.v, g};
  // A dried cell's faces come to rest; a face at rest already is left unwritten.
  const auto still = [](Grid<real>& q, int i, int j) {
    const real x = q.get(i, j);
    // The sign test also catches negative zero, which compares equal to zero, so that the face
    // ends up as plain zero.
    if (x != real(0) || std::signbit(x)) q.set(i, j, real(0));
  };
  if (has(f.wet_flag, g) && has(f.dry_flag, g) && has(f.h, g))
    for (int j = g.j1; j <= g.j2; ++j)
      for (int i = g.i1; i <= g.i2; ++i) {
        const std::size_t k = g.at(i, j);
        // ZC holds the bed as a depth below datum: the bed elevation is its negation.
        const real bed_level = -f.zc[k];
        const std::int32_t code = has(f.code, g) ? f.code[k] : 0;
        // With a bed at 10 and a wet/dry depth of 0.002, a level of 10.05 starts wet and 10.001
        // starts dry. Inactive cells come in here too, but just have their dry flag cleared.
        if (!active_cell_code(code) || f.h[k] - bed_level >= dd) {
          core::set_changed(f.dry_flag[k], classic_solver::Flag(0));
          if (!active_cell_code(code)) continue;
          f.wet_flag[k] = kTrue;
          if (code != 2 && has(f.further_cell_flag, g)) f.further_cell_flag[k] = kTrue;
          continue;
        }
        f.dry_flag[k] = kTrue;
        core::set_changed(f.wet_flag[k], classic_solver::Flag(0));
        if (has(f.further_cell_flag, g)) core::set_changed(f.further_cell_flag[k], std::int32_t(0));
        // The level is put 0.0001 below the threshold, so the same test would find the cell dry
        // again: a bed at 10 and a depth of 0.002 give 10.0019.
        f.h[k] = bed_level + dd - real(0.0001);
        // The cell's four faces, two of them stored one index lower. A face shared with a wet
        // neighbour comes to rest as well.
        still(U, i, j);
        still(U, i, j - 1);
        still(V, i, j);
        still(V, i - 1, j);
      }
  // The other time level starts as this one. Only values that differ are written: the
  // velocities of a dry start are the fresh grids' zeros, and their pages stay unbacked.
  for (auto [from, to] : {std::pair{f.h, f.h_prev}, std::pair{f.u, f.u_prev}, std::pair{f.v, f.v_prev}})
    if (has(from, g) && has(to, g))
      for (int j = g.j1; j <= g.j2; ++j)
        for (int i = g.i1; i <= g.i2; ++i) {
          const std::size_t k = g.at(i, j);
          // Runs after the drying loop, so the previous time level gets the lowered levels and
          // stilled faces too.
          core::set_changed(to[k], from[k]);
        }
}

// Gives cells, the ring around the window, faces and bridge decks their resistance, each from the
// one before. It follows zpts_lids_storage, because resistance that varies with depth is evaluated
// from the wet flags, levels and velocities at the previous time level, which are filled there on
// a fresh start.
void bed_resistance_and_decks(int log_unit, Init2dDomain& d, const Init2dSettings& s) {
  const SolverGrid& g = d.g;
  Init2dGrids& f = d.grids;
  // Materials whose n follows the depth: every cell and face takes its value at the start
  // depths. Faces evaluated for their own materials keep those values.
  bool faces_from_materials = false;
  if (!s.grid_solver_scheme && s.depth_varying_n) {
    log(log_unit, "Initialising Manning n values which vary with depth...");
    const classic_solver::RunFriction rf = classic_solver::run_friction(d.cell_size, d.cell_size);
    // Masks of ones leave no cell or V face out. The field record refers to these vectors, so they
    // have to outlive the call.
    std::vector<std::uint8_t> cells(g.cells(), 1), v_faces(g.cells(), 1);
    classic_solver::FrictionFields<real> ff{f.bed_resistance, f.frt_u,  f.frt_v,  f.code,   f.material,
                                            f.wet_flag,       f.h_prev, f.zc,     f.zu,     f.zv,
                                            f.u_prev,         f.v_prev, cells,    v_faces};
    classic_solver::calc_bed_friction<real>(ff, g, rf.materials, rf.settings, true);
    // When true, the averaging from cells below is skipped, as it would overwrite the values just
    // evaluated for the faces.
    faces_from_materials = rf.settings.varying_n && rf.settings.interrogate;
  }
  log(log_unit, "Pre-processing bed resistance values...");
  Grid<real> br{f.bed_resistance, g};
  // Copies the edge cells one step outwards, so that a read just past the window finds a real
  // resistance: with i1 = 5, cell 4 takes the value of cell 5. Writes that would leave the padded
  // grid are dropped.
  if (has(f.bed_resistance, g) && g.i1 <= g.i2 && g.j1 <= g.j2) {
    for (int j = g.j1; j <= g.j2; ++j) {
      br.set(g.i1 - 1, j, br.get(g.i1, j));
      br.set(g.i2 + 1, j, br.get(g.i2, j));
    }
    for (int i = g.i1; i <= g.i2; ++i) {
      br.set(i, g.j1 - 1, br.get(i, g.j1));
      br.set(i, g.j2 + 1, br.get(i, g.j2));
    }
    br.set(g.i1 - 1, g.j1 - 1, br.get(g.i1, g.j1));
    br.set(g.i2 + 1, g.j2 + 1, br.get(g.i2, g.j2));
  }
  if (!s.grid_solver_scheme && !faces_from_materials) {
    // A hook, when given, replaces the built-in averaging altogether.
    if (d.hooks.face_values) {
      d.hooks.face_values();
    } else if (has(f.frt_u, g) && has(f.frt_v, g) && has(f.code, g)) {
      classic_solver::face_values_from_cells<real>(f.bed_resistance, f.frt_u, f.frt_v, f.code, f.material, g,
                                                   classic_solver::FaceRule{}, {});
    }
  }
  // The loops start one index before the window because the low-side faces of its first cells are
  // stored there; the lower limit of 1 keeps them on the grid.
  if (s.solver_select == 1 && !d.restart_read)
    for (auto [from, to] : {std::pair{f.frt_u, f.frt_u_prev}, std::pair{f.frt_v, f.frt_v_prev}})
      if (has(from, g) && has(to, g))
        for (int j = std::max(g.j1 - 1, 1); j <= g.j2; ++j)
          for (int i = std::max(g.i1 - 1, 1); i <= g.i2; ++i) to[g.at(i, j)] = from[g.at(i, j)];
  if (s.solver_select != 1 || s.lid_pass_off) return;
  log(log_unit, "Pre-processing any bridge deck resistance values...");
  for (auto [deck, n] : {std::pair{f.deck_u, f.frt_u}, std::pair{f.deck_v, f.frt_v}}) {
    if (!has(deck, g) || !has(n, g)) continue;
    for (int j = g.j1; j <= g.j2; ++j)
      for (int i = g.i1; i <= g.i2; ++i) {
        real& v = deck[g.at(i, j)];
        if (v < real(-0.001)) {
          // The stored value is negative, so it lowers the factor from 1, and 0.1 is the floor. A
          // deck value of -0.4 with a face resistance of 0.04 gives 1 - 0.5 x 0.4 x 0.2 = 0.96,
          // stored as -0.96 for models after 2007. As results can be negative like the input, the
          // pass must run once.
          const real loss = std::max(real(0.1), real(1) + real(0.5) * v * std::sqrt(n[g.at(i, j)]));
          v = s.post_2007 ? -loss : loss;
        } else if (v < real(0.001)) {
          // Near zero counts as no deck value and takes a factor of 1 in the negative form; values
          // from 0.001 up stay as they are.
          v = real(-1);
        }
      }
  }
}

// Looks for missing or clashing input once the state is built and finishes a few values that
// depend on it: the grid solver's faces and corners, soil storage and HX levels. Unset Zpts are
// reported before any are derived from centres, so a missing centre is caught before it can
// spread. Errors are gathered over the whole grid where possible, so that a run reports many at
// once.
void final_checks(int log_unit, Init2dDomain& d, const Init2dSettings& s) {
  const SolverGrid& g = d.g;
  Init2dGrids& f = d.grids;
  Grid<std::int32_t> code{f.code, g};
  // Any code other than 0 counts, negative ones included; cells off the grid read as 0 and are
  // inactive.
  auto active = [&](int i, int j) { return code.get(i, j) != 0; };
  // Zpts are depths below datum, so an elevation of 99999 is stored as -99999 and tested with its
  // sign turned.
  auto unset = [](real depth) { return -depth > kUnset; };

  log(log_unit, "Checking for any uninitialised Zpt values...");
  {
    const std::string w = s.post_2007 ? "ERROR" : "WARNING";
    int count = 0;
    auto report = [&](Where where, int i, int j, const char* zpt) {
      // At most 1000 points are posted. The count still goes on to 1001, which is what ends the
      // two loops.
      if (++count > 1000) return;
      post_at(d, where, i, j, 1, w + " 2206 - " + zpt + " value not initialised (exceeds 99998m)");
    };
    const bool all = s.report_all_zpts;
    for (int i = std::max(g.i1 - 1, 1); i <= g.i2 && count <= 1000; ++i)
      for (int j = std::max(g.j1 - 1, 1); j <= g.j2 && count <= 1000; ++j) {
        const std::size_t k = g.at(i, j);
        // A corner matters if any of the four cells around it is active, a face if either of its
        // two cells is.
        if (has(f.zh, g) && unset(f.zh[k]) &&
            (all || active(i, j) || active(i, j + 1) || active(i + 1, j) || active(i + 1, j + 1)))
          report(Where::corner, i, j, "ZH");
        // The grid solver scheme is not checked for faces: without sub-grid sampling, its unset
        // ones are filled from the centres further down.
        if (!s.grid_solver_scheme) {
          if (has(f.zu, g) && unset(f.zu[k]) && (all || active(i, j) || active(i, j + 1)))
            report(Where::u_face, i, j, "ZU");
          if (has(f.zv, g) && unset(f.zv[k]) && (all || active(i, j) || active(i + 1, j)))
            report(Where::v_face, i, j, "ZV");
        }
        if (has(f.zc, g) && unset(f.zc[k]) && (all || active(i, j))) report(Where::centre, i, j, "ZC");
      }
    if (count >= 1) {
      core::post_message(1, w + " 2206 - One or more Zpt values not initialised (ie. exceed 99998m).",
                         "See _messages layer.",
                         "Use the Set Zpts == command in the .kgc file to set a default initial elevation.");
      // Older models get the same messages as warnings and carry on.
      if (s.post_2007) core::gis_exits();
    }
  }

  // Under sub-grid sampling every face and corner keeps its own lowest sample: its curve is
  // measured from it.
  if (s.grid_solver_scheme && !s.sgs_on && has(f.zc, g) && has(f.zu, g) && has(f.zv, g) && has(f.zh, g)) {
    // Corners and faces from the centres that lie in the window: on the window's edge that
    // is the two nearest along the edge, or the one nearest at a corner. The grid solver
    // tests each face against its own elevation, so a face or corner the geometry set (a
    // levee's crest, a bank) keeps it and only those left unset come from the centres; the
    // fast engine's library takes the centres alone, and all of its faces and corners follow
    // them.
    const bool keep_set = !s.gpu_solver_switch;
    auto derived = [&](real& depth, real mean_depth) {
      if (!keep_set || unset(depth)) depth = mean_depth;
    };
    auto in = [&](int i, int j) { return i >= g.i1 && i <= g.i2 && j >= g.j1 && j <= g.j2; };
    // Averages just the cells inside the window: two centres at -4 and -6 give -5, and beyond a
    // window corner a single centre counts. With none inside, the fallback is the point's own
    // value, so it stays unchanged.
    auto mean = [&](std::initializer_list<std::pair<int, int>> cells, real fallback) {
      real sum = 0;
      int n = 0;
      for (auto [i, j] : cells)
        if (in(i, j)) {
          sum += f.zc[g.at(i, j)];
          ++n;
        }
      return n ? sum / real(n) : fallback;
    };
    for (int i = std::max(g.i1 - 1, 1); i <= g.i2; ++i)
      for (int j = std::max(g.j1 - 1, 1); j <= g.j2; ++j) {
        const std::size_t k = g.at(i, j);
        derived(f.zh[k], mean({{i, j}, {i + 1, j}, {i, j + 1}, {i + 1, j + 1}}, f.zh[k]));
        // Both cells of a U face share its i, so in the row before the window neither would count;
        // the V faces are limited in j for the same reason.
        if (i >= g.i1) derived(f.zu[k], mean({{i, j}, {i, j + 1}}, f.zu[k]));
        if (j >= g.j1) derived(f.zv[k], mean({{i, j}, {i + 1, j}}, f.zv[k]));
      }
  }

  if (s.soils_on && has(f.soil, g)) {
    log(log_unit, "Checking Soil IDs...");
    bool error = false;
    Grid<real> elev{f.soil_elevation, g}, lim{f.soil_depth_limit, g}, store{f.soil_storage, g},
        work{f.soil_work, g};
    for (int i = 1; i <= g.nx; ++i)
      for (int j = 1; j <= g.ny; ++j) {
        std::int32_t& sid = f.soil[g.at(i, j)];
        if (sid >= 1 && sid <= 32767) {
          // If an ID occurs twice in the list, the first entry is the one used.
          auto it =
              std::find_if(d.soils.begin(), d.soils.end(), [&](const SoilType& t) { return t.id == sid; });
          if (it == d.soils.end()) {
            post_at(d, Where::centre, i, j, 1,
                    "ERROR 2315 - Soil ID not found in the soils parameter file(s).",
                    "Soil ID = " + int_text(sid));
            error = true;
            continue;
          }
          // The ID gives way to a 1-based position: with IDs 5, 9 and 12 listed, a cell with 9 now
          // holds 2. The list must keep its order from here on.
          sid = static_cast<std::int32_t>(it - d.soils.begin()) + 1;
          // Missing grids read as the values that mean not set.
          const real e = elev.get(i, j, real(-99999)), l = lim.get(i, j, real(99999));
          const bool e_set = e >= real(-99998), l_set = l <= kUnset;
          real v;
          if (!e_set) {
            v = l_set ? std::max(real(0), l) : real(99999);
          } else {
            // The depth from the ground down to the given elevation, capped by the depth limit if
            // there is one. Ground at 10, elevation 7 and limit 2 give 2; a storage of 0.3 then
            // stores 0.6.
            v = std::max(real(0), -f.zc[g.at(i, j)] - e);
            if (l_set) v = std::max(real(0), std::min(v, l));
          }
          // 99999 stands for no limit at all and is not scaled.
          if (v < kUnset) v *= it->storage;
          store.set(i, j, v);
          elev.set(i, j, 0);
          lim.set(i, j, 0);
          if (s.extra_soil_layer) work.set(i, j, 0);
        } else if (active(i, j)) {
          post_at(d, Where::centre, i, j, 1,
                  "ERROR 2314 - Soil ID must be greater than 0 or less than 32767.",
                  "Soil ID = " + int_text(sid));
          error = true;
        } else {
          // The grid holds soil-table positions from here on: an inactive cell takes the
          // first soil type's position, not its ID.
          sid = 1;
        }
      }
    // Leaving waits until the whole grid has been searched, so all bad IDs are posted in one run.
    if (error) {
      core::post_message(1, kErrorsFound);
      core::gis_exits();
    }
  }

  if (!d.hx.empty() && has(f.zc, g)) {
    Grid<real> zc{f.zc, g};
    auto level = [&](const HxPoint& p) { return -zc.get(p.i, p.j) + d.wet_dry_depth; };
    // The order of the two nodes does not matter: 3-4 and 4-3 are the same pair.
    auto same_pair = [](const HxPoint& a, const HxPoint& b) {
      return (a.node1 == b.node1 && a.node2 == b.node2) || (a.node1 == b.node2 && a.node2 == b.node1);
    };
    std::vector<std::pair<real, bool>> out(d.hx.size());
    const long n = static_cast<long>(d.hx.size());
    for (long k = 0; k < n; ++k) {
      const HxPoint& p = d.hx[static_cast<std::size_t>(k)];
      real top = level(p);
      bool flag = false;
      auto visit = [&](const HxPoint& o) {
        const real l = level(o);
        // Strictly higher, so on a tie the point keeps its own level and the flag stays false.
        if (l > top) {
          top = l;
          // Worked out anew at each rise, so it describes the highest point found: true if that
          // point has the same nodes in the same order and a smaller weight. For weights 0.2 and
          // 0.7 with beds at 11 and 10, the second point takes the first one's level and is
          // flagged.
          flag = o.node1 == p.node1 && o.node2 == p.node2 && o.weight < p.weight;
        }
      };
      // The search stops at the first point of another pair, both backwards and forwards, so
      // points of one pair must follow each other in the list to share a level.
      for (long m = k - 1; m >= 0 && same_pair(d.hx[static_cast<std::size_t>(m)], p); --m)
        visit(d.hx[static_cast<std::size_t>(m)]);
      for (long m = k + 1; m < n && same_pair(d.hx[static_cast<std::size_t>(m)], p); ++m)
        visit(d.hx[static_cast<std::size_t>(m)]);
      out[static_cast<std::size_t>(k)] = {top, flag};
    }
    for (std::size_t k = 0; k < out.size(); ++k) {
      d.hx[k].level = out[k].first;
      d.hx[k].flag = out[k].second;
    }
  }

  if (!(d.lfc.empty() && d.fc.empty() && s.lid_pass_off)) {
    log(log_unit, "Checking for overlapping flow constrictions...");
    core::console_line("Allocating additional " + int_text(static_cast<int>(g.cells() / 500)) +
                       " Kb of temporary processing.");
    std::vector<std::uint8_t> cu(g.cells(), 0), cv(g.cells(), 0);
    auto count = [&](int t, int i, int j, bool layered) {
      if (!g.inside(i, j)) return;
      const bool u = t == 3 || t == 13 || t == 23 || t == 33 || (layered && t == 103);
      const bool v = t == 4 || t == 14 || t == 24 || t == 34 || (layered && t == 104);
      std::uint8_t& c = u ? cu[g.at(i, j)] : cv[g.at(i, j)];
      // The counter stops at 255, as a byte would otherwise wrap round to 0 and hide the overlap.
      // Types for neither face are not counted.
      if ((u || v) && c < 255) ++c;
    };
    // Both lists feed the same counters, so two entries of one list on a face are reported just
    // like one from each.
    for (const LayeredFc& e : d.lfc) count(e.type, e.i, e.j, true);
    for (const FcEntry& e : d.fc) count(e.type, e.i, e.j, false);
    for (int i = 1; i <= g.nx; ++i)
      for (int j = 1; j <= g.ny; ++j) {
        if (cu[g.at(i, j)] >= 2)
          post_at(d, Where::u_face, i, j, 1,
                  "CHECK 2467 - Layered Flow Constriction Shape overlaps with Flow Constriction Shape at ZU "
                  "point.");
        if (cv[g.at(i, j)] >= 2)
          post_at(d, Where::v_face, i, j, 1,
                  "CHECK 2467 - Layered Flow Constriction Shape overlaps with Flow Constriction Shape at ZV "
                  "point.");
      }
  }

  if (s.sgs_on && s.sgs_method >= 2) {
    log(log_unit, "Calculating SGS cutoff depths at cells...");
    // There is no built-in substitute for this hook, so it is demanded, unlike the optional
    // face_values.
    need(d.hooks.sgs_cutoff_depths, "Sub-grid cut-off depths are")();
  }

  log(log_unit, "Checking all cells have active faces...");
  // Neighbours off the grid read as 0, so a lone cell at the edge is found as well. This is a
  // warning and does not end the run.
  if (has(f.code, g))
    for (int i = 1; i <= g.nx; ++i)
      for (int j = 1; j <= g.ny; ++j)
        if (code.get(i, j) >= 1 && code.get(i - 1, j) < 1 && code.get(i + 1, j) < 1 &&
            code.get(i, j - 1) < 1 && code.get(i, j + 1) < 1)
          post_at(d, Where::centre, i, j, 1, "WARNING 2468 - Active cell has no active faces.");
}

// Runs one half of the start for one domain, with the steps in the order their data needs. Stage 2
// relies on the defaults and link codes from stage 1, and within it each step reads what the ones
// before it left in the domain record.
void init_2d_data(int stage, int log_unit, Init2dDomain& d, const Init2dSettings& s) {
  if (stage == 1) {
    check_wind_options(s);
    // Reset for domain 1 alone, so the later domains do not clear it.
    if (d.number == 1) d.sa_check_handle = 0;
    convert_units(log_unit, d, s);
    prepare_interp_tables(log_unit, d, s);
    weir_material_friction(log_unit, d, s);
    form_losses_and_stresses(log_unit, d, s);
    default_arrays_and_links(log_unit, d, s);
  } else if (stage == 2) {
    // Comes before the start levels because it sets the boundary flags and inverts the resistances
    // that later steps use.
    assign_cell_codes(log_unit, d, s);
    // The stage reports itself in every domain and closes the check layer after the last
    // one, so it runs whether or not this domain has regions of its own.
    if (d.hooks.sa_regions || d.n_sa_regions > 0) need(d.hooks.sa_regions, "Source-area regions are")();
    // Without the hook the start counts as fresh. The result decides whether the next two steps
    // set up the wet/dry state and the previous time level or leave them alone.
    d.restart_read = d.hooks.restart_or_initial_levels ? d.hooks.restart_or_initial_levels() : false;
    zpts_lids_storage(log_unit, d, s);
    bed_resistance_and_decks(log_unit, d, s);
    final_checks(log_unit, d, s);
  }
}

}  // namespace kivran::boundaries_2d

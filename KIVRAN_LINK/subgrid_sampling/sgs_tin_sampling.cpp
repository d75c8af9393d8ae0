/*
 * Prepares the elevations a TIN is laid over and turns the elements it touched into curve
 * parameters. sgs_sample_tin rotates the TIN's points into the grid's frame, finds the window of
 * cells they span and, except under method C, fills a row of samples for each window element from
 * the saved centre and low elevations. tin_to_sgs_param runs later, once entries of the shared
 * store carry a TIN flag, and reduces each flagged row to one entry of the temporary list. The two
 * share the store, the sample counts in the sub-grid state and g_window, so the second must follow
 * the first for the same TIN.
 */
#include "subgrid_sampling/sgs_tin_sampling.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <string>

#include "core/console.h"
#include "core/exit_state.h"
#include "core/line_reader.h"
#include "core/messages.h"
#include "core/not_available.h"
#include "core/numbers.h"
#include "core/text.h"
#include "geometry_control/domain_2d.h"
#include "geometry_control/kgc_layer_state.h"
#include "geometry_control/kgc_state.h"
#include "gis/geom_mod.h"
#include "kivran/module_reset.h"
#include "sgs/sgs_curves.h"
#include "subgrid_sampling/sgs_data.h"
#include "subgrid_sampling/sgs_grid_sampling.h"
#include "subgrid_sampling/sgs_zpt_modify.h"

namespace kivran::subgrid_sampling {

namespace gc = kivran::geometry_control;
namespace el = kivran::elevation;

namespace {

// The window of the TIN being sampled: entry 4c + 1 .. 4c + 4 of window cell c (rows i
// outer, columns j inner) are its cell, u-face, v-face and corner.
struct TinWindow {
  // n_cols divides in tin_to_sgs_param; it is nonzero there because the store only gets elements
  // in the same pass that sets the window.
  int i_first = 0, j_first = 0, n_cols = 0;
  void reset() { *this = TinWindow{}; }
};
TinWindow g_window;
// Registered for its side effect alone: the window is process-wide state and has to be cleared
// with the rest of the module.
[[maybe_unused]] const bool kResetAdded = add_module_reset([] { g_window.reset(); });

// Same order as the four entries of a window cell, so k picks both the record and the store's map.
constexpr int kStoreKind[4] = {el::kSgsCell, el::kSgsUFace, el::kSgsVFace, el::kSgsCorner};

void both(int log_unit, const std::string& text) { core::write_console_and_log(log_unit, text); }
std::string f10(double v) { return core::pad_left(core::format_fixed(v, 3), 10); }

// Nine nodes of the cell-local frame, row by row: x along the second index, y along the first.
struct Nodes {
  // Node k, counted from 1, sits at index k - 1: node 5 is the centre (0.5, 0.5) and node 6 the
  // middle of the high-x side (1, 0.5). The positions are not constant, since a face's node may
  // slide along its edge.
  std::array<real, 9> x = {0, 0.5, 1, 0, 0.5, 1, 0, 0.5, 1};
  std::array<real, 9> y = {0, 0, 0, 0.5, 0.5, 0.5, 1, 1, 1};
  std::array<real, 9> z{};
};

// The value at (px, py) of the plane through three points, when their triangle holds it.
bool in_triangle(real px, real py, const std::array<real, 3>& x, const std::array<real, 3>& y,
                 const std::array<real, 3>& z, real& value) {
  // The first vertex is repeated to close the ring for the polygon test.
  const real xs[4] = {x[0], x[1], x[2], x[0]}, ys[4] = {y[0], y[1], y[2], y[0]};
  // On a miss `value` keeps what the caller put there; the corner sampling relies on this to keep
  // an earlier result.
  if (!gis::inside_convex_polygon(px, py, 3, xs, ys)) return false;
  gis::interpolate_in_triangle(px, py, xs, ys, z.data(), value);
  return true;
}

// Node numbers count from 1. Four diagonals join the side middles 2-4, 2-6, 4-8 and 6-8, so the
// centre node 5 is surrounded by four triangles and each corner node belongs to just one.
constexpr int kTriangles[8][3] = {{1, 4, 2}, {2, 4, 5}, {2, 5, 6}, {2, 6, 3}, {4, 7, 8}, {4, 8, 5}, {5, 8, 6}, {6, 8, 9}};

// Tries the listed triangles in order and takes the first that holds the point, so a point on a
// shared edge gets the earlier one's plane. `tried` holds triangle numbers from 1; `value` is
// untouched when none fits, which is why callers preset it to kNoValue.
bool from_nodes(const Nodes& nd, real px, real py, std::span<const int> tried, real& value) {
  for (int t : tried) {
    std::array<real, 3> x{}, y{}, z{};
    for (int c = 0; c < 3; ++c) {
      const auto p = static_cast<std::size_t>(kTriangles[t - 1][c] - 1);
      x[static_cast<std::size_t>(c)] = nd.x[p];
      y[static_cast<std::size_t>(c)] = nd.y[p];
      z[static_cast<std::size_t>(c)] = nd.z[p];
    }
    if (in_triangle(px, py, x, y, z, value)) return true;
  }
  return false;
}
constexpr int kAll[8] = {1, 2, 3, 4, 5, 6, 7, 8};

// Position of sample k of n along a unit side. With n = 4 the sub-segment centres are 0.125,
// 0.375, 0.625 and 0.875; with `ends` the samples are 0, 1/3, 2/3 and 1. A lone sample falls to
// the middle, 0.5, which also avoids dividing by n - 1 = 0.
double along(bool ends, int k, int n) {
  if (!ends || n < 2) return (k - 0.5) / n;
  return static_cast<double>(k - 1) / (n - 1);
}

SgsRecord& record_of(SgsDomainRecords& d, int kind) {
  SgsRecord& r = d.of(kind);
  if (!r.allocated()) sgs_should_not_be_here("sgs_sample_tin - records not allocated");
  return r;
}

}  // namespace

// Rows i follow y with size cell_b and columns j follow x with size cell_a; args.nx therefore
// bounds i and args.ny bounds j. The store and window are reset first, so an early return leaves
// nothing of the previous TIN in them.
void sgs_sample_tin(const el::TinSurface& tin, const el::TinReadArgs& args, el::TinSgsState& state) {
  const gc::Domain2D& dom = gc::domain_2d();
  const int domain = std::max(1, gc::domains_2d().current);
  const SgsSettings s = sgs_settings(domain);
  gc::KgcLayerState& ls = gc::kgc_layer_state();
  SgsState& ss = sgs_state();
  el::SgsSampleStore& store = state.store;
  store = el::SgsSampleStore{};
  g_window.reset();
  const std::vector<real>& px = tin.x;
  const std::vector<real>& py = tin.y;
  const int npt = static_cast<int>(std::min(px.size(), py.size()));
  // Two border cells on each side, as the grid keeps them: no window reaches index 0 or 1,
  // so every stencil of a window cell stays on the grid.
  constexpr int kBorder = 2;
  const double ci = dom.cell_b, cj = dom.cell_a;
  // Starts as an empty window (first above last), so a TIN without points takes the same way out
  // as one beside the grid.
  int fi = 1, li = 0, fj = 1, lj = 0;
  if (npt > 0) {
    std::vector<real> xr(static_cast<std::size_t>(npt)), yr(xr.size());
    try {
      // The extremes must be taken along the grid's own axes; on a turned grid the box of the
      // unrotated points would give wrong rows and columns.
      gis::rotate_points(px.data(), py.data(), npt, static_cast<real>(dom.x0), static_cast<real>(dom.y0),
                         static_cast<real>(dom.angle), xr.data(), yr.data());
    } catch (const std::bad_alloc&) {
      sgs_fatal("ERROR 3500 - Allocating temporary memory for SGS processing of TIN points. Npt = " +
                core::trimmed(core::int_to_text(npt)));
    }
    const auto [x_lo, x_hi] = std::minmax_element(xr.begin(), xr.end());
    const auto [y_lo, y_hi] = std::minmax_element(yr.begin(), yr.end());
    // Far beyond the grid is as good as at its edge, and keeps the conversions in range.
    const auto cells = [](double v, double size) { return core::trunc_index(std::clamp(v / size, -1e8, 1e8)); };
    // Method C reads no neighbouring centres here, so its window may extend over the border cells,
    // and it starts at the cell holding the lowest point.
    if (s.approach == kMethodC) {
      fi = std::max(cells(*y_lo + kBorder * ci, ci), 0) + 1;
      li = std::min(cells(*y_hi + kBorder * ci, ci) + 1, args.nx);
      fj = std::max(cells(*x_lo + kBorder * cj, cj), 0) + 1;
      lj = std::min(cells(*x_hi + kBorder * cj, cj) + 1, args.ny);
    } else {
      // Starts one cell lower than the cell holding the lowest point, because a cell owns the
      // faces and corner on its high sides: those on the TIN's low edge belong to the cell before.
      // With ci = 10 and y from 25 to 47, the points lie in rows 5 to 7 and the window is 4 to 7.
      fi = std::max(cells(*y_lo + kBorder * ci, ci), kBorder);
      li = std::min(cells(*y_hi + kBorder * ci, ci) + 1, args.nx - kBorder);
      fj = std::max(cells(*x_lo + kBorder * cj, cj), kBorder);
      lj = std::min(cells(*x_hi + kBorder * cj, cj) + 1, args.ny - kBorder);
    }
  }
  // Both marks are needed: tin_inside = false makes tin_to_sgs_param return at once, and tmp_count
  // = 0 stops sgs_step from applying elements left by an earlier pass.
  if (fi > li || fj > lj) {
    ss.tmp_count = 0;
    store.tin_inside = false;
    if (npt > 0)
      core::post_message(0, "CHECK 3505 - SGS TIN outside model domain. Skipping...", {}, {}, px[0], py[0]);
    else
      core::post_message(0, "CHECK 3505 - SGS TIN outside model domain. Skipping...");
    return;
  }
  if (s.approach == kMethodC) {
    // The triangles leave the TIN's values at the store's lattice points, the lattice's first
    // point at the low corner of padded cell (1, 1), for the store to take after the TIN.
    const int f = ss.c_store.frequency, m = std::max(f - 1, 1);
    if (ls.sgs_tin_pending) {
      both(args.log_unit, "Interpolating SGS elevations from TIN...");
      both(args.log_unit, "Number of sampling points for face: " + std::to_string(f) +
                              ", for cell: " + std::to_string(f * f));
      ls.sgs_tin_pending = false;
    }
    el::SgsSettings& es = state.settings;
    es.approach = s.approach;
    es.n = f;
    es.n2 = f * f;
    es.nh = std::max(ss.c_store.zh_frequency, 1);
    es.ratio = s.zh_sample_ratio;
    es.sgs_off = ls.sgs_off_option;
    es.add = args.opt_add;
    // Each lattice point of the TIN's window, twice over for the points on shared edges.
    const std::size_t points = (static_cast<std::size_t>(li - fi + 1) * static_cast<std::size_t>(m) + 1) *
                               (static_cast<std::size_t>(lj - fj + 1) * static_cast<std::size_t>(m) + 1);
    try {
      // For f = 5 and a window of 3 by 2 cells that is (3 * 4 + 1) * (2 * 4 + 1) = 117 points,
      // hence 234 records.
      state.lattice.records.assign(2 * points, el::SgsLatticeRecord{});
    } catch (const std::bad_alloc&) {
      sgs_fatal("ERROR 3500 - Could not allocate temporary memory (RAM) for processing SGS TIN");
    }
    // The records are already at full size, so the count, not the vector's length, tells how many
    // are in use.
    state.lattice.count = 0;
    state.lattice.i0 = state.lattice.j0 = 1;
    store.nx = args.nx;
    store.ny = args.ny;
    store.tin_inside = true;
    return;
  }

  const int ni = li - fi + 1, nj = lj - fj + 1;
  const bool single = ls.sgs_off_option;
  const bool announce = ls.sgs_tin_pending;
  SgsFrequency q;
  if (single) {
    q = SgsFrequency{1, 1};
    // sgs_grid_sample_frequency stores these counts on the other branch; here they are set by
    // hand, as tin_to_sgs_param ends the run on a count below 1.
    ss.sample_count_face = ss.sample_count_cell = ss.sample_count_corner = 1;
    if (announce) both(args.log_unit, "Interpolating SGS elevations from TIN USING SINGLE VALUE...");
  } else {
    if (announce) both(args.log_unit, "Interpolating SGS elevations from TIN...");
    // Without a distance there is no frequency to sample at, announced or not.
    if (s.tin_sample_distance < 0) sgs_fatal("ERROR 3504 - SGS TIN Sample Distance not defined.");
    // A copy, because the frequency rule may reduce the distance in place; the setting itself
    // stays as given for the next TIN.
    double sd = s.tin_sample_distance;
    if (announce)
      both(args.log_unit, "Grid Size " + f10(cj) + ",  SGS TIN Sample Distance" + f10(sd) + "  unit: " +
                              (gc::kgc_run_settings().us_units ? "ft" : "m"));
    q = sgs_grid_sample_frequency(s, cj, sd, s.tin_max_sample_freq);
    if (announce) {
      both(args.log_unit, "Number of sampling points for face: " + std::to_string(q.n) +
                              ", for cell: " + std::to_string(q.n * q.n));
      ls.sgs_tin_pending = false;
    }
  }
  const int n = q.n, nh = q.nh, n2 = n * n;
  el::SgsSettings& es = state.settings;
  es.approach = s.approach;
  es.n = n;
  es.n2 = n2;
  es.nh = nh;
  es.ratio = s.zh_sample_ratio;
  es.sgs_off = single;
  es.add = args.opt_add;
  // The 64-bit cast comes first so that the whole product is formed in 64 bits; the figure is only
  // for the message.
  const std::int64_t kb = static_cast<std::int64_t>(sizeof(real)) * nj * ni * (n2 + 2 * n) / 1000;
  both(args.log_unit, "Allocating " + std::to_string(kb) + "Kb memory for processing SGS TIN...");
  const std::size_t count = 4 * static_cast<std::size_t>(ni) * static_cast<std::size_t>(nj);
  try {
    store.nx = args.nx;
    store.ny = args.ny;
    // Each element gets a full row of n * n samples, although a face uses only n and a corner nh *
    // nh. nh must therefore not exceed n, or a corner would write into the next element's row.
    store.row = n2;
    store.n_elements = static_cast<int>(count);
    // The maps span the whole grid and hold entry numbers from 1, so 0 means that an element has
    // no entry.
    for (auto& m : store.maps) m.assign(static_cast<std::size_t>(args.nx) * static_cast<std::size_t>(args.ny), 0);
    store.samples.assign(count * static_cast<std::size_t>(n2), static_cast<double>(kNoValue));
    store.centre.assign(count, static_cast<double>(kNoValue));
    store.tin_flag.assign(count, 0);
    store.tin_count.assign(count, 0);
    store.tin_value.assign(count, 0.0);
  } catch (const std::bad_alloc&) {
    sgs_fatal("ERROR 3500 - Could not allocate temporary memory (RAM) for processing SGS TIN");
  }
  // The old list is dropped before the new one is sized. One place per store entry is enough,
  // since tin_to_sgs_param adds at most one for each.
  ss.tmp_count = 0;
  ss.tmp = SgsTemporary{};
  sgs_allocate_tmp(static_cast<std::int64_t>(count));
  store.tin_inside = true;
  g_window = TinWindow{fi, fj, nj};

  SgsDomainRecords& d = sgs_domain(domain);
  SgsRecord &zc = record_of(d, kCell), &zu = record_of(d, kUFace), &zv = record_of(d, kVFace),
            &zh = record_of(d, kCorner);
  const auto centre = [](const SgsRecord& r, int i, int j) { return r.zcentre[r.at(i, j)]; };
  // The argument grids carry the opposite sign to the records' elevations, so they are negated
  // before the two are compared.
  const auto low = [](const gc::RealGrid& g, int i, int j) { return g.contains(i, j) ? -g(i, j) : kNoValue; };
  int c = 0;
  // This order, rows outside and columns inside, is what tin_to_sgs_param undoes with / and % on
  // n_cols; change both together.
  for (int i = fi; i <= li; ++i)
    for (int j = fj; j <= lj; ++j, ++c) {
      const int slot = 4 * c;
      SgsRecord* rec[4] = {&zc, &zu, &zv, &zh};
      for (int k = 0; k < 4; ++k) {
        SgsRecord& r = *rec[k];
        // In a window starting at (10, 5) with 3 columns, cell (11, 6) is c = 4 and slot = 16, so
        // its u-face gets entry 18.
        r.ztag[r.at(i, j)] = slot + k + 1;
        store.maps[static_cast<std::size_t>(kStoreKind[k])][r.at(i, j)] = slot + k + 1;
      }
      // The nine nodes run row by row from the low corner. The low sides come from the neighbours:
      // the face on the low-x side is the u-face of column j - 1, the one on the low-y side the
      // v-face of row i - 1.
      const std::array<real, 9> z9 = {centre(zh, i - 1, j - 1), centre(zv, i - 1, j), centre(zh, i - 1, j),
                                      centre(zu, i, j - 1),     centre(zc, i, j),     centre(zu, i, j),
                                      centre(zh, i, j - 1),     centre(zv, i, j),     centre(zh, i, j)};
      const std::array<real, 9> m9 = {low(args.zh, i - 1, j - 1), low(args.zv, i - 1, j), low(args.zh, i - 1, j),
                                      low(args.zu, i, j - 1),     low(args.zc, i, j),     low(args.zu, i, j),
                                      low(args.zh, i, j - 1),     low(args.zv, i, j),     low(args.zh, i, j)};
      sgs_interp_samples_from_nodes(domain, i, j, slot, n, z9, m9, "ZCZUZV", state);
      // The corner's stencil is centred on the corner itself, with the four surrounding cell
      // centres at its outer nodes. It reads row i + 1 and column j + 1, which is why the window
      // stops short of the grid's high border.
      const std::array<real, 9> h9 = {centre(zc, i, j),     centre(zu, i, j),     centre(zc, i, j + 1),
                                      centre(zv, i, j),     centre(zh, i, j),     centre(zv, i, j + 1),
                                      centre(zc, i + 1, j), centre(zu, i + 1, j), centre(zc, i + 1, j + 1)};
      std::array<real, 9> hm{};
      hm.fill(kNoValue);
      hm[4] = low(args.zh, i, j);
      sgs_interp_samples_from_nodes(domain, i, j, slot, nh, h9, hm, "ZHONLY", state);
      for (int k = 0; k < 4; ++k) store.centre[static_cast<std::size_t>(slot + k)] = centre(*rec[k], i, j);
    }
  // Copied only after the loop, when the rows are filled; this keeps the surface as it stood
  // before the TIN's values go into `samples`.
  store.base = store.samples;
  store.base_centre = store.centre;
}

// Fills one window cell's rows: entries 1 to 3 (cell, u-face, v-face) in mode "ZCZUZV", entry 4 in
// "ZHONLY". `slot` is the number of entries before this cell's. Another mode or n below 1 changes
// nothing. state.settings and the store's row length must be set beforehand.
void sgs_interp_samples_from_nodes(int domain, int i, int j, int slot, int n, const std::array<real, 9>& zcentre9,
                                   const std::array<real, 9>& zmin9, std::string_view mode, el::TinSgsState& state) {
  const bool cells = mode == "ZCZUZV", corner = mode == "ZHONLY";
  if ((!cells && !corner) || n < 1) return;
  el::SgsSampleStore& st = state.store;
  const el::SgsSettings& es = state.settings;
  // Only method B puts samples on the ends of a side; a single value is taken at the middle under
  // either method.
  const bool ends = es.approach == kMethodB && !es.sgs_off;
  SgsDomainRecords& d = sgs_domain(domain);
  Nodes nd;
  nd.z = zcentre9;
  const auto put = [&](int entry, int k, real v) {
    st.samples[static_cast<std::size_t>(slot + entry - 1) * static_cast<std::size_t>(st.row) + core::index0(k)] = v;
  };
  if (cells) {
    // A face whose lowest sample lies below its edge's nodes keeps it: its node moves there.
    const auto keep_low = [&](std::size_t node, std::size_t a, std::size_t b, const SgsRecord& face, int fi, int fj,
                              bool along_y) {
      // With edge nodes at 5.0, 4.8 and 5.2 and a face low of 4.1 at position 0.3, the middle node
      // moves from 0.5 to 0.3 and takes 4.1. A low of 4.9 changes nothing, as the nodes already go
      // deeper.
      const real lowest = std::min({nd.z[a], nd.z[node], nd.z[b]});
      if (!(zmin9[node] < lowest) || !face.contains(fi, fj)) return;
      nd.z[node] = zmin9[node];
      (along_y ? nd.y : nd.x)[node] = face.zlowpos[face.at(fi, fj)];
    };
    keep_low(3, 0, 6, d.zu, i, j - 1, true);
    keep_low(5, 2, 8, d.zu, i, j, true);
    keep_low(1, 0, 2, d.zv, i - 1, j, false);
    keep_low(7, 6, 8, d.zv, i, j, false);
    // Only triangles 4 and 8 have a side on x = 1, where the u-face lies, and only 5 and 8 on y =
    // 1, where the v-face lies.
    static constexpr int kU[2] = {4, 8};
    static constexpr int kV[2] = {5, 8};
    // k1 runs along x and is the outer index of the row; k2 runs along y.
    for (int k1 = 1; k1 <= n; ++k1)
      for (int k2 = 1; k2 <= n; ++k2) {
        real v = kNoValue;
        from_nodes(nd, static_cast<real>(along(ends, k1, n)), static_cast<real>(along(ends, k2, n)), kAll, v);
        put(1, (k1 - 1) * n + k2, v);
      }
    for (int k = 1; k <= n; ++k) {
      real u = kNoValue, v = kNoValue;
      from_nodes(nd, 1, static_cast<real>(along(ends, k, n)), kU, u);
      from_nodes(nd, static_cast<real>(along(ends, k, n)), 1, kV, v);
      put(2, k, u);
      put(3, k, v);
    }
    return;
  }
  // The corner: its low point L inside the central fraction r of the stencil.
  const SgsRecord& h = d.zh;
  const double a = h.contains(i, j) ? h.zlowpos[h.at(i, j)] : 0.5;
  // The low point's second coordinate lies in a second block of nx * ny values behind the first.
  // Without a record the point sits in the middle.
  const double b = h.contains(i, j) ? h.zlowpos[h.at(i, j) + static_cast<std::size_t>(h.nx) * static_cast<std::size_t>(h.ny)] : 0.5;
  const double r = es.ratio;
  // For r = 0.5 a low point at a = 0.8, b = 0.3 of the corner's square becomes (0.65, 0.4) in the
  // stencil's frame.
  const real lx = static_cast<real>((a - 0.5) * r + 0.5), ly = static_cast<real>((b - 0.5) * r + 0.5);
  const real lz = zmin9[4];
  // The four nodes of the stencil's quarter that holds L: by default the low-x, low-y one, nodes
  // 1, 2, 4 and 5. The point above, with a = 0.8 and b = 0.3, takes nodes 2, 3, 5 and 6.
  int q1 = 1, q2 = 2, q3 = 4, q4 = 5;
  if (a >= 0.5 && b < 0.5) {
    q1 = 2, q2 = 3, q3 = 5, q4 = 6;
  } else if (a >= 0.5 && b >= 0.5) {
    q1 = 5, q2 = 6, q3 = 8, q4 = 9;
  } else if (a < 0.5 && b >= 0.5) {
    q1 = 4, q2 = 5, q3 = 7, q4 = 8;
  }
  // The four sides of that quarter. Each forms a triangle with L, so the surface there slopes from
  // the sides down or up to the low point.
  const int pairs[4][2] = {{q1, q2}, {q2, q4}, {q1, q3}, {q3, q4}};
  // Samples are squeezed into the central fraction as well: n = 2 and r = 0.5 without ends gives
  // 0.375 and 0.625.
  const auto at = [&](int k) {
    const double p = ends && n > 1 ? static_cast<double>(k - 1) / (n - 1) - 0.5 : (k - 0.5) / n - 0.5;
    return static_cast<real>(p * r + 0.5);
  };
  for (int k1 = 1; k1 <= n; ++k1)
    for (int k2 = 1; k2 <= n; ++k2) {
      const real px = at(k1), py = at(k2);
      real v = kNoValue;
      // The plain stencil value comes first and stands for samples outside the quarter; inside it
      // a triangle with L replaces it.
      from_nodes(nd, px, py, kAll, v);
      for (const auto& pr : pairs) {
        const auto e = static_cast<std::size_t>(pr[0] - 1), f = static_cast<std::size_t>(pr[1] - 1);
        const std::array<real, 3> x = {nd.x[e], nd.x[f], lx}, y = {nd.y[e], nd.y[f], ly}, z = {nd.z[e], nd.z[f], lz};
        const real xs[3] = {x[0], x[1], x[2]}, ys[3] = {y[0], y[1], y[2]};
        // When L lies on a side of the quarter, that side's triangle has no area and no plane to
        // interpolate on; the other sides still cover the quarter.
        if (std::fabs(static_cast<double>(gis::polygon_area(xs, ys, 3))) < 1e-6) continue;
        if (in_triangle(px, py, x, y, z, v)) break;
      }
      put(4, (k1 - 1) * n + k2, v);
    }
}

// Returns the number of list entries written to `records`, and 0 when it is null even though the
// temporary list is filled; callers must read ss.tmp_count for that.
int tin_to_sgs_param(int /*domain*/, int log_unit, std::vector<gc::XfPoint>* records) {
  el::TinSgsState& state = el::tin_sgs_state();
  const el::SgsSampleStore& st = state.store;
  if (!st.tin_inside || st.n_elements < 1) return 0;
  SgsState& ss = sgs_state();
  const int n = ss.sample_count_face, n2 = ss.sample_count_cell, nh = ss.sample_count_corner;
  if (n < 1 || n2 < 1 || nh < 1) {
    core::write_console_and_log(log_unit, "Should not be here Nsample not initilised [tin_to_sgs_param], please contact " +
                                              std::string(core::kSupportContact));
    core::gis_exits();
  }
  const gc::Domain2D& dom = gc::domain_2d();
  const SgsSettings s = sgs_settings(std::max(1, gc::domains_2d().current));
  const bool single = gc::kgc_layer_state().sgs_off_option;
  const bool add = state.settings.add;
  std::vector<real> c;
  try {
    c.resize(static_cast<std::size_t>(n2));
  } catch (const std::bad_alloc&) {
    sgs_fatal("ERROR 3500 - Could not allocate temporary memory (RAM) for SGS");
  }
  int written = 0;
  SgsTemporary& tmp = ss.tmp;
  for (int t = 0; t < st.n_elements; ++t) {
    const auto e = static_cast<std::size_t>(t);
    // An element the TIN did not touch gets no entry, so the update that follows the temporary
    // list does not see it.
    if (st.tin_flag[e] == 0) continue;
    const std::int64_t k = ss.tmp_count + 1;
    // The list was sized for this TIN's entries; one more would write past it.
    if (k > static_cast<std::int64_t>(tmp.size()) || k > static_cast<std::int64_t>(ss.tmp_rec.size()))
      sgs_fatal("ERROR 3500 - Temporary SGS list full: more TIN elements than the " + std::to_string(tmp.size()) +
                " it was allocated for.");
    ss.tmp_count = k;
    const auto at = static_cast<std::size_t>(k - 1);
    for (int q = 0; q < n2; ++q) c[static_cast<std::size_t>(q)] = static_cast<real>(st.samples[e * static_cast<std::size_t>(st.row) + static_cast<std::size_t>(q)]);
    // Relies on the four kinds being consecutive numbers in the order the entries were laid out.
    const int kind = kCell + t % 4;  // cell, u-face, v-face, corner
    const int cell = t / 4;
    // Entry index t = 17 in a window starting at (10, 5) with 3 columns: 17 % 4 = 1 is the u-face,
    // 17 / 4 = 4 the cell, giving row 10 + 1 and column 5 + 1.
    const int i = g_window.i_first + cell / g_window.n_cols, j = g_window.j_first + cell % g_window.n_cols;
    double zmin = 0, p[7] = {0, 0, 0, 0, 0, 0, 0}, err = 0;
    std::span<const real> used;
    std::array<double, 2> pos{};
    int needed = 0;
    if (kind == kCell) {
      used = std::span<const real>(c.data(), static_cast<std::size_t>(n2));
      const std::int32_t m = n2;
      velixSGSCalcParamsCell(&m, c.data(), &zmin, &p[0], &p[1], &p[2], &p[3], &err);
      pos = sgs_lowest_point_position(2, n, used, s.approach, single);
      needed = n2;
    } else if (kind == kCorner) {
      // Only the first nh * nh values belong to the corner; the rest of the row can still be
      // kNoValue and would spoil the minimum. A corner has no curve, so its seven parameters stay
      // 0.
      used = std::span<const real>(c.data(), static_cast<std::size_t>(nh * nh));
      zmin = *std::min_element(used.begin(), used.end());
      pos = sgs_lowest_point_position(1, nh, used, s.approach, single);
      needed = nh * nh;
    } else {
      used = std::span<const real>(c.data(), static_cast<std::size_t>(n));
      const std::int32_t radius = s.radius_method, m = n;
      const double width = dom.cell_a;
      // Method A's face samples stand at the centres of the face's sub-segments.
      const auto fit = s.approach == kMethodA ? velixSGSCalcParamsFaceCentres : velixSGSCalcParamsFace;
      fit(&radius, &m, c.data(), &width, &zmin, &p[0], &p[1], &p[2], &p[3], &p[4], &p[5], &p[6], &err);
      pos = sgs_lowest_point_position(kind == kUFace ? 3 : 4, n, used, s.approach, single);
      needed = n;
    }
    // Under ADD only an element the TIN covers wholly carries its amount.
    if (add && st.tin_count[e] == needed) ss.tmp_zadd[at] = static_cast<real>(st.tin_value[e]);
    // Subtracting 2 takes off the border cells, and the offsets then shift the index: padded row
    // 11 with offset 0 is recorded as 9.
    const gc::XfPoint rec{i - 2 + dom.offset_i, j - 2 + dom.offset_j, kind, static_cast<real>(zmin)};
    ss.tmp_rec[at] = rec;
    if (records != nullptr) {
      // The list grows but never shrinks here, and entries overwrite it from the front, so only
      // the returned count tells how many are current.
      if (records->size() < static_cast<std::size_t>(k)) records->resize(static_cast<std::size_t>(k));
      (*records)[at] = rec;
      written = static_cast<int>(k);
    }
    for (std::size_t q = 0; q < 7; ++q) tmp.p[q][at] = static_cast<real>(p[q]);
    tmp.zmax[at] = *std::max_element(used.begin(), used.end());
    tmp.zmean[at] = sgs_sample_mean(used);
    tmp.zmedian[at] = sgs_sample_median(used);
    tmp.ztag[at] = 0;
    tmp.zcentre[at] = static_cast<real>(st.centre[e]);
    tmp.zlowpos[0][at] = static_cast<real>(pos[0]);
    tmp.zlowpos[1][at] = static_cast<real>(pos[1]);
  }
  return written;
}

}  // namespace kivran::subgrid_sampling

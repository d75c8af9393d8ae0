/*
 * Samples an external elevation raster at points on each cell, face and corner of the working
 * domain and turns the samples into sub-grid curve parameters and statistics. A raster is loaded
 * first, then the sample frequency is set from cell size and sample distance, and then each wanted
 * element is sampled, checked for null samples, filled if needed and fitted. Results go to the
 * shared temporary list and, under the same index, to the caller's point list. Filling reads the
 * centre elevations and low points already in the domain's records, so those must be in place
 * before a raster that covers elements partly.
 */
#include "subgrid_sampling/sgs_grid_sampling.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "core/console.h"
#include "core/interrupt.h"
#include "core/line_reader.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "core/text.h"
#include "core/timers.h"
#include "geometry_control/domain_2d.h"
#include "gis/geom_mod.h"
#include "gridded_inputs/gridded_common.h"
#include "gridded_inputs/grid_sampling.h"
#include "gridded_inputs/raster_grids.h"
#include "sgs/sgs_curves.h"

namespace kivran::subgrid_sampling {

namespace gc = kivran::geometry_control;
namespace gi = kivran::gridded_inputs;

namespace {

void both(int log_unit, const std::string& text) { core::write_console_and_log(log_unit, text); }
std::string itext(std::int64_t v) { return std::to_string(v); }
std::string f10(double v) { return core::pad_left(core::format_fixed(v, 3), 10); }
// Matches the -99999 that marks a slot without a sample.
bool empty_slot(real v) { return v < kEmptyBelow; }

// Reference point (q, r) of each kind, in cell units from the cell's high-i, high-j corner.
constexpr std::array<std::array<double, 2>, 4> kReference = {{{-0.5, -0.5}, {0.0, -0.5}, {-0.5, 0.0}, {0.0, 0.0}}};
// Indexed by kind - 1, like the other per-kind tables here.
const char* const kKindLetters[4] = {"ZC", "ZU", "ZV", "ZH"};

// Where a message about element (i, j) of a kind is placed.
void element_point(const gc::Domain2D& d, int kind, int i, int j, double& x, double& y) {
  switch (kind) {
    case kCell: d.cell_centre(i, j, x, y); break;
    case kUFace: d.u_face_point(i, j, x, y); break;
    case kVFace: d.v_face_point(i, j, x, y); break;
    default: d.corner_point(i, j, x, y); break;
  }
}

// Null-sample thresholds of one element kind with N samples.
struct Thresholds {
  int max_null = 0, p1 = 0, p2 = 1, stop = 1;
};
// Fractions are cut to whole samples. With 25 samples and fractions 0.5, 0.1 and 0.9, max_null is
// 12, p1 is 2, p2 is 22 and stop is 22. The clamps keep p2 above p1 and, for max_null, at least
// one sample non-null.
Thresholds thresholds(const SgsSettings& s, int n) {
  Thresholds t;
  t.max_null = std::min(static_cast<int>(s.grid_max_null_frac * n), n - 1);
  t.p1 = std::max(0, static_cast<int>(s.partial_null_frac1 * n));
  t.p2 = std::max(t.p1 + 1, static_cast<int>(s.partial_null_frac2 * n));
  t.stop = std::max(t.p2, t.max_null);
  return t;
}

// ---- the local lattice of the null filling ---------------------------------------------

struct Lattice {
  std::array<real, 9> x{}, y{}, z{};
  // Sets the node positions but not z, which the caller has to fill. Node n, counted from 1,
  // stands at x = 0.5 * ((n - 1) % 3) and y = 0.5 * ((n - 1) / 3), so node 6 is at (1, 0.5).
  void reset() {
    for (int k = 0; k < 9; ++k) {
      x[static_cast<std::size_t>(k)] = real(0.5) * static_cast<real>(k % 3);
      y[static_cast<std::size_t>(k)] = real(0.5) * static_cast<real>(k / 3);
    }
  }
};
// Lattice triangles by their 1-based nodes, in the order they are tried.
constexpr int kTriangles[8][3] = {{1, 4, 2}, {2, 4, 5}, {2, 5, 6}, {2, 6, 3}, {4, 7, 8}, {4, 8, 5}, {5, 8, 6}, {6, 8, 9}};

bool value_in(const real* tx, const real* ty, const real* tz, real px, real py, real& v) {
  // The polygon test takes a closed ring, so the first vertex is repeated at the end.
  const real rx[4] = {tx[0], tx[1], tx[2], tx[0]};
  const real ry[4] = {ty[0], ty[1], ty[2], ty[0]};
  if (!gis::inside_convex_polygon(px, py, 3, rx, ry)) return false;
  gis::interpolate_in_triangle(px, py, tx, ty, tz, v);
  return true;
}

// Tries the triangles by their 1-based numbers in the given order and takes the first that holds
// the point, which settles points on a shared edge. When none does, v is left unset, so it may be
// read only after a true result.
bool lattice_value(const Lattice& l, std::span<const int> order, real px, real py, real& v) {
  for (int t : order) {
    real tx[3], ty[3], tz[3];
    for (int k = 0; k < 3; ++k) {
      const std::size_t n = static_cast<std::size_t>(kTriangles[t - 1][k] - 1);
      tx[k] = l.x[n];
      ty[k] = l.y[n];
      tz[k] = l.z[n];
    }
    if (value_in(tx, ty, tz, px, py, v)) return true;
  }
  return false;
}

// A face's low point below the three nodes of its lattice edge takes their place: at an end
// node, or the edge's middle node moved along the edge.
void face_low_point(Lattice& l, real e, real lambda, int first, int middle, int last, bool along_y) {
  const auto z = [&](int n) { return l.z[static_cast<std::size_t>(n - 1)]; };
  // A low point that is not strictly below all three nodes changes nothing, since the edge already
  // reaches that depth.
  if (!(e < std::min({z(first), z(middle), z(last)}))) return;
  // At either end of the edge the low point lowers the corner node itself; moving the middle node
  // there would collapse the triangles beside it.
  if (gis::compare_real(lambda, real(0)) == 0) {
    l.z[static_cast<std::size_t>(first - 1)] = e;
  } else if (gis::compare_real(lambda, real(1)) == 0) {
    l.z[static_cast<std::size_t>(last - 1)] = e;
  } else {
    // For example, lambda 0.25 on the edge 3-6-9 moves node 6 from (1, 0.5) to (1, 0.25) and gives
    // it the low elevation. Its neighbouring triangles follow, as they look nodes up by number.
    l.z[static_cast<std::size_t>(middle - 1)] = e;
    (along_y ? l.y : l.x)[static_cast<std::size_t>(middle - 1)] = lambda;
  }
}

}  // namespace

// Position of sample k of m, counted from 1, as a fraction of the element's length. Method A uses
// the centres of equal segments, so m = 4 gives 0.125, 0.375, 0.625 and 0.875. Otherwise the
// samples run from end to end, so m = 5 gives 0, 0.25, 0.5, 0.75 and 1. A lone sample sits at 0.5,
// which also avoids dividing by m - 1 = 0.
double sgs_sample_position(int approach, bool single_value, int k, int m) {
  if (approach == kMethodA || single_value || m == 1) return (k - 0.5) / m;
  return static_cast<double>(k - 1) / (m - 1);
}

real sgs_sample_mean(std::span<const real> values) {
  if (values.empty()) return kNoValue;
  // Summed in double so that many large elevations do not lose precision.
  double sum = 0;
  for (real v : values) sum += static_cast<double>(v);
  return static_cast<real>(sum / static_cast<double>(values.size()));
}

real sgs_sample_median(std::span<const real> values) {
  if (values.empty()) return kNoValue;
  // Works on a copy, because nth_element reorders its input and the caller's samples must keep
  // their order.
  std::vector<real> sorted(values.begin(), values.end());
  const std::size_t mid = sorted.size() / 2;
  std::nth_element(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(mid), sorted.end());
  // With an even count this is the upper of the two middle values: 1, 2, 3, 4 gives 3.
  return sorted[mid];
}

// Turns the sample distance into counts per face (n) and per corner side (nh), and stores the
// resulting sample counts in the shared state. When the limit is exceeded, sd is raised for the
// caller too. A cell of 10 with sd 0.25 needs 40 samples; under a limit of 31 and outside method
// A, sd becomes 10 / 30 and n becomes 31.
SgsFrequency sgs_grid_sample_frequency(const SgsSettings& s, double cell_size, double& sd, double limit) {
  const int f = static_cast<int>(std::ceil(cell_size / sd));
  if (f > limit) {
    if (s.approach == kMethodA)
      sd = cell_size / limit;
    else
      sd = static_cast<int>(limit) % 2 == 1 ? cell_size / (limit - 1) : cell_size / (limit - 2);
    core::post_message(0, "CHECK 3506 - Limiting SGS Grid sample frequency to upper limit of " +
                              core::trimmed(core::real_to_text(static_cast<real>(limit))) + ", sample distance of " +
                              core::trimmed(core::real_to_text(static_cast<real>(sd))));
  }
  const double rho = s.zh_sample_ratio;
  SgsFrequency q;
  if (s.approach == kMethodA) {
    q.n = std::max(1, static_cast<int>(std::ceil(cell_size / sd)));
    q.nh = std::max(1, static_cast<int>(std::ceil(rho * cell_size / sd)));
  } else {
    // An odd count of at least 3 puts samples on both ends and on the midpoint. With a cell of 10
    // and sd 2.5 this gives 2 * 2 + 1 = 5.
    q.n = 2 * std::max(1L, std::lround(cell_size / (2 * sd))) + 1;
    // Has no lower bound of 3: a small corner ratio may round to a single sample at the corner.
    q.nh = 2 * static_cast<int>(std::lround(rho * cell_size / (2 * sd))) + 1;
  }
  SgsState& st = sgs_state();
  st.sample_count_face = q.n;
  st.sample_count_cell = q.n * q.n;
  st.sample_count_corner = q.nh;
  return q;
}

// Replaces the empty slots of one element by values interpolated from elevations already in the
// domain's records; slots with a sample are kept. `nb` supplies the neighbours' low elevations in
// the same node order. Records are indexed without a bounds check, so the neighbours at i - 1 and
// j - 1, or at i + 1 and j + 1 for a corner, must lie inside the padded grid.
void sgs_fill_null_samples(int domain, int i, int j, int m, std::span<real> samples,
                           const std::array<real, 9>& nb, int kind, const SgsSettings& s) {
  SgsDomainRecords& d = sgs_domain(domain);
  const bool single = m == 1;
  const auto pos = [&](int k) { return static_cast<real>(sgs_sample_position(s.approach, single, k, m)); };
  Lattice l;
  l.reset();
  // Cells and faces share the lattice of cell (i, j): x runs along j and y along i, corners at
  // nodes 1, 3, 7 and 9, faces between them and the cell centre at node 5.
  if (kind != kCorner) {
    const std::array<std::pair<SgsRecord*, std::array<int, 2>>, 9> nodes = {{{&d.zh, {i - 1, j - 1}},
                                                                             {&d.zv, {i - 1, j}},
                                                                             {&d.zh, {i - 1, j}},
                                                                             {&d.zu, {i, j - 1}},
                                                                             {&d.zc, {i, j}},
                                                                             {&d.zu, {i, j}},
                                                                             {&d.zh, {i, j - 1}},
                                                                             {&d.zv, {i, j}},
                                                                             {&d.zh, {i, j}}}};
    for (std::size_t k = 0; k < 9; ++k) l.z[k] = nodes[k].first->zcentre[nodes[k].first->at(nodes[k].second[0], nodes[k].second[1])];
    // Must follow the loading of the centre elevations, which these calls compare against and may
    // overwrite.
    face_low_point(l, nb[3], d.zu.lowpos(i, j - 1, 1), 1, 4, 7, true);
    face_low_point(l, nb[5], d.zu.lowpos(i, j, 1), 3, 6, 9, true);
    face_low_point(l, nb[1], d.zv.lowpos(i - 1, j, 1), 1, 2, 3, false);
    face_low_point(l, nb[7], d.zv.lowpos(i, j, 1), 7, 8, 9, false);
    static constexpr int kAll[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // The u face is the edge x = 1, which lies in triangles 4 and 8.
    static constexpr int kU[2] = {4, 8};
    // The v face is the edge y = 1, which lies in triangles 5 and 8.
    static constexpr int kV[2] = {5, 8};
    if (kind == kCell) {
      for (int a = 1; a <= m; ++a)
        for (int b = 1; b <= m; ++b) {
          // Slot order matches the sampling loop: a steps along x and b along y, with b fastest.
          real& slot = samples[static_cast<std::size_t>((a - 1) * m + b - 1)];
          real v;
          if (empty_slot(slot) && lattice_value(l, kAll, pos(a), pos(b), v)) slot = v;
        }
    } else {
      for (int k = 1; k <= m; ++k) {
        real& slot = samples[static_cast<std::size_t>(k - 1)];
        real v;
        const bool u = kind == kUFace;
        if (empty_slot(slot) && lattice_value(l, u ? std::span<const int>(kU) : std::span<const int>(kV),
                                              u ? real(1) : pos(k), u ? pos(k) : real(1), v))
          slot = v;
      }
    }
    return;
  }
  // A corner: the lattice of its four cells, with the corner itself as node 5, and a fan
  // of triangles around the corner's low point in the quadrant that holds it.
  const std::array<std::pair<SgsRecord*, std::array<int, 2>>, 9> nodes = {{{&d.zc, {i, j}},
                                                                           {&d.zu, {i, j}},
                                                                           {&d.zc, {i, j + 1}},
                                                                           {&d.zv, {i, j}},
                                                                           {&d.zh, {i, j}},
                                                                           {&d.zv, {i, j + 1}},
                                                                           {&d.zc, {i + 1, j}},
                                                                           {&d.zu, {i + 1, j}},
                                                                           {&d.zc, {i + 1, j + 1}}}};
  for (std::size_t k = 0; k < 9; ++k) l.z[k] = nodes[k].first->zcentre[nodes[k].first->at(nodes[k].second[0], nodes[k].second[1])];
  const real rho = static_cast<real>(s.zh_sample_ratio);
  // Low positions are stored as fractions of the corner's own sample patch, which is rho wide
  // around the corner. With rho 0.5, a stored 0 becomes 0.25 on the lattice, and a stored 0.5
  // stays at the corner.
  const real lx = (d.zh.lowpos(i, j, 1) - real(0.5)) * rho + real(0.5);
  const real ly = (d.zh.lowpos(i, j, 2) - real(0.5)) * rho + real(0.5);
  const real lz = nb[4];
  // Lower corner of the half-by-half quadrant that holds the low point; a low point at exactly 0.5
  // goes to the upper one.
  const real x0 = lx < real(0.5) ? real(0) : real(0.5), y0 = ly < real(0.5) ? real(0) : real(0.5);
  const auto node_z = [&](real x, real y) {
    // Maps a node position back to its index: (0.5, 1) gives 2 * 3 + 1 = 7, which is node 8.
    return l.z[static_cast<std::size_t>(std::lround(y / real(0.5)) * 3 + std::lround(x / real(0.5)))];
  };
  const real mx[4] = {x0, x0 + real(0.5), x0, x0 + real(0.5)};
  const real my[4] = {y0, y0, y0 + real(0.5), y0 + real(0.5)};
  // Each pair is one side of the quadrant, and with the low point it makes a triangle, so four of
  // them cover the quadrant.
  constexpr int kFans[4][2] = {{0, 1}, {1, 3}, {0, 2}, {2, 3}};
  static constexpr int kAll[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  for (int a = 1; a <= m; ++a)
    for (int b = 1; b <= m; ++b) {
      real& slot = samples[static_cast<std::size_t>((a - 1) * m + b - 1)];
      if (!empty_slot(slot)) continue;
      const real px = rho * (pos(a) - real(0.5)) + real(0.5), py = rho * (pos(b) - real(0.5)) + real(0.5);
      real v;
      // The plain lattice value comes first and serves points outside the quadrant; a fan triangle
      // that holds the point overrides it below.
      if (lattice_value(l, kAll, px, py, v)) slot = v;
      for (const auto& f : kFans) {
        const real tx[3] = {mx[f[0]], mx[f[1]], lx};
        const real ty[3] = {my[f[0]], my[f[1]], ly};
        const real tz[3] = {node_z(tx[0], ty[0]), node_z(tx[1], ty[1]), lz};
        const real rx[4] = {tx[0], tx[1], tx[2], tx[0]}, ry[4] = {ty[0], ty[1], ty[2], ty[0]};
        // A low point on a side of the quadrant flattens that side's triangle, which has no area
        // to interpolate in.
        if (gis::polygon_area(rx, ry, 4) < real(1e-6)) continue;
        if (value_in(tx, ty, tz, px, py, v)) {
          slot = v;
          break;
        }
      }
    }
}

// Reads the header first, so that a raster outside the domain is dropped before memory is taken
// for its values. Returns false for a skipped raster, and also when the size or spacing in the
// header is not positive, which is tested after the read. Callers must not use `values` on false.
bool sgs_load_raster(const std::string& file, int log_unit, const SgsSettings& s, gi::GridHeader& h,
                     std::vector<real>& values) {
  std::int32_t format = 0;
  gi::read_grid_header(file, log_unit, format, h);
  if (!s.process_all_grid && !gi::grid_cell_in_domain(h.ncols, h.nrows, h.xll, h.yll, h.dx, h.dy)) {
    both(log_unit, "Grid extents outside of model domain... skipping");
    gi::abandon_grid(h.unit, format);
    return false;
  }
  if (s.verbose)
    both(log_unit, "Allocating " + itext(h.cells() * static_cast<std::int64_t>(sizeof(real)) / 1000) +
                       "Kb memory for external grid...");
  values = gi::allocate_grid_values(h.cells(), "ERROR 2146 - Could not allocate external grid temporary memory (RAM)");
  core::startup_timer_stage("  Start Read Grid Data");
  gi::read_grid_values(file, log_unit, h.unit, format, values, h.ncols, h.nrows);
  core::startup_timer_stage("  End Read Grid Data");
  return h.ncols > 0 && h.nrows > 0 && h.dx > 0 && h.dy > 0;
}

// Samples the raster for each wanted element and appends those it updates to the caller's list,
// starting at call.count. The list must already have its full size, as entries are written by
// index. A raster that fails to load leaves both the temporary list and the count as they were.
void sgs_read_grid_elevations(SgsGridCall& call) {
  const gc::Domain2D& d = gc::domain_2d();
  const SgsSettings s = sgs_settings(call.domain);
  const gc::KgcGrids& g = *call.grids;
  gi::GridHeader h;
  std::vector<real> values;
  if (!sgs_load_raster(call.file, call.log_unit, s, h, values)) return;
  const gi::GridView raster{values, h.ncols, h.nrows, h.dx, h.dy, h.nodata, true};
  // Sample points are given in cell units; this frame turns them into positions on the raster.
  const gi::GridOffsetFrame frame = gi::grid_offset_frame(h.xll, h.yll, h.dx, h.dy);

  std::vector<gc::XfPoint>& list = *call.list;
  const std::int64_t capacity = static_cast<std::int64_t>(list.size());
  both(call.log_unit, "Allocating " + itext(capacity * (7 * static_cast<std::int64_t>(sizeof(real)) + 4) / 1000) +
                          "Kb temporary SGS memory for external grid...");
  // Has room for all four kinds on the padded grid, and resets each entry to its no-value state.
  // Fields that are not written below, such as zmax on faces, rely on that.
  sgs_allocate_tmp(4LL * d.nx * static_cast<std::int64_t>(d.ny));

  SgsFrequency q;
  if (call.single_value) {
    both(call.log_unit, "Interpolating SGS elevations from external grid USING SINGLE VALUE...");
    SgsState& st = sgs_state();
    // Set here because the single-value path does not go through sgs_grid_sample_frequency, which
    // stores these counts otherwise.
    st.sample_count_face = st.sample_count_cell = st.sample_count_corner = 1;
  } else {
    both(call.log_unit, "Interpolating SGS elevations from external grid...");
    double sd = s.grid_sample_distance;
    if (sd < 0) {
      core::post_message(0, "CHECK 3504 - SGS GRID Sample Distance not defined. Use DEM grid size.");
      // sd is passed on by reference, so a limit on the frequency may still raise it after the
      // message above has been written.
      sd = static_cast<double>(h.dx);
    }
    both(call.log_unit, "DEM grid size" + f10(static_cast<double>(h.dx)) + ",  Grid Size " + f10(d.cell_a) +
                            ",  SGS Grid Sample Distance" + f10(sd) + "  unit: " +
                            (gc::kgc_run_settings().us_units ? "ft" : "m"));
    q = sgs_grid_sample_frequency(s, d.cell_a, sd, s.max_sample_freq);
    both(call.log_unit, "Number of sampling points for face: " + itext(q.n) + ", for cell: " + itext(q.n * q.n));
  }
  const int n = q.n, nh = q.nh;
  const double rho = s.zh_sample_ratio;
  const int counts[4] = {n * n, n, n, nh * nh};
  Thresholds th[4];
  for (int k = 0; k < 4; ++k) th[k] = thresholds(s, counts[k]);
  const auto pos = [&](int k, int m) { return sgs_sample_position(s.approach, call.single_value, k, m); };

  // `slots` keeps each sample at its position, with gaps for nulls, while `packed` holds the found
  // samples without gaps for the fit and the statistics. The size covers faces as well, which need
  // n samples.
  std::vector<real> slots(static_cast<std::size_t>(std::max(n * n, nh * nh)));
  std::vector<real> packed(slots.size());
  const bool wanted[4] = {call.do_zc, call.do_zu, call.do_zv, call.do_zh};
  SgsTemporary& tmp = sgs_state().tmp;
  const int oi = d.offset_i, oj = d.offset_j;

  // Starts one row and one column early, so that the faces and corners on the low sides of the
  // active window are covered too.
  for (int i = d.first_row - 1; i <= d.last_row; ++i) {
    core::end_setup_if_interrupted();
    // A large domain takes a while: every hundred rows, the rows still to do.
    if ((d.last_row - i) % 100 == 0) gridded_inputs::console_countdown(d.last_row - i);
    for (int j = d.first_col - 1; j <= d.last_col; ++j) {
      // The cell's neighbourhood, in the order the null filling reads it.
      std::array<real, 9> nb{};
      bool complete = true;
      const auto take = [&](std::array<real, 9>& into, int k, const gc::RealGrid& f, int a, int b, bool& ok) {
        const real v = f(a, b);
        // One empty neighbour makes the whole neighbourhood incomplete, which rules out filling.
        if (v < kEmptyBelow) ok = false;
        // The sign is turned because the fill compares these values directly with sampled
        // elevations.
        into[static_cast<std::size_t>(k)] = -v;
      };
      take(nb, 0, g.zh, i - 1, j - 1, complete);
      take(nb, 1, g.zv, i - 1, j, complete);
      take(nb, 2, g.zh, i - 1, j, complete);
      take(nb, 3, g.zu, i, j - 1, complete);
      take(nb, 4, g.zc, i, j, complete);
      take(nb, 5, g.zu, i, j, complete);
      take(nb, 6, g.zh, i, j - 1, complete);
      take(nb, 7, g.zv, i, j, complete);
      take(nb, 8, g.zh, i, j, complete);
      // Cells and both faces share the neighbourhood read above. The corner replaces `nb` and
      // `complete` with its own, so it has to stay last.
      for (int kind = kCell; kind <= kCorner; ++kind) {
        if (!wanted[kind - 1]) continue;
        if (kind == kCorner) {
          complete = true;
          take(nb, 0, g.zc, i, j, complete);
          take(nb, 1, g.zu, i, j, complete);
          take(nb, 2, g.zc, i, j + 1, complete);
          take(nb, 3, g.zv, i, j, complete);
          take(nb, 4, g.zh, i, j, complete);
          take(nb, 5, g.zv, i, j + 1, complete);
          take(nb, 6, g.zc, i + 1, j, complete);
          take(nb, 7, g.zu, i + 1, j, complete);
          take(nb, 8, g.zc, i + 1, j + 1, complete);
        }
        const int N = counts[kind - 1];
        const Thresholds& t = th[kind - 1];
        const int m = kind == kCorner ? nh : n;
        // Clears what the previous element left, since the fill recognises gaps by this value.
        std::fill(slots.begin(), slots.begin() + N, kNoValue);
        int nulls = 0, found = 0;
        real lowest = real(99999);
        double low_a = 0.5, low_b = 0.5;
        // qq runs along j and rr along i, both measured from the element's high corner. Cell i = 3
        // with rr = -0.5 gives 0.5, the middle of the first cell inside the two padding rows.
        const auto sample_at = [&](double qq, double rr, real& v) {
          return gi::sample_point_b(raster, frame.xe(i - 2 + rr, j - 2 + qq), frame.ye(i - 2 + rr, j - 2 + qq),
                                    call.interpolate, v);
        };
        for (int k = 0; k < N; ++k) {
          double qq = 0, rr = 0, la = 0, lb = 0;
          if (kind == kCell) {
            // With n = 5, k = 7 gives a = 2 and b = 3, the same slot (2 - 1) * 5 + 3 - 1 = 7 that
            // the fill uses.
            la = pos(k / n + 1, n), lb = pos(k % n + 1, n);
            qq = la - 1, rr = lb - 1;
          } else if (kind == kUFace) {
            rr = pos(k + 1, n) - 1;
            la = 1, lb = rr + 1;
          } else if (kind == kVFace) {
            qq = pos(k + 1, n) - 1;
            la = qq + 1, lb = 1;
          } else {
            // Corner samples cover a patch rho cells wide around the corner: with rho 0.5 the
            // offsets run from -0.25 to 0.25 when the samples reach the ends.
            qq = rho * (pos(k / nh + 1, nh) - 0.5), rr = rho * (pos(k % nh + 1, nh) - 0.5);
            // Takes rho out again, so the low position is a fraction of the patch. A zero ratio
            // has no extent and gives the middle.
            la = rho > 0 ? qq / rho + 0.5 : 0.5, lb = rho > 0 ? rr / rho + 0.5 : 0.5;
          }
          real v;
          if (!sample_at(qq, rr, v)) {
            // Above `stop` the element is rejected with or without a complete neighbourhood, so
            // the remaining samples need not be read.
            if (++nulls > t.stop) break;
            continue;
          }
          slots[static_cast<std::size_t>(k)] = v;
          packed[static_cast<std::size_t>(found++)] = v;
          // The strict comparison keeps the first of equal low samples. Values filled in later do
          // not move this position.
          if (v < lowest) {
            lowest = v;
            low_a = la, low_b = lb;
          }
        }
        bool update = false;
        double x = 0, y = 0;
        const auto percent = [&] {
          return core::trimmed(core::real_to_text(static_cast<real>((1.0 - double(nulls) / N) * 100.0)));
        };
        // With 25 samples, p1 = 2, p2 = 22 and a complete neighbourhood, 22 or more nulls leave
        // the element alone, 3 to 21 are filled from the lattice, and 1 or 2 are simply left out
        // of the fit.
        if (complete) {
          if (nulls >= t.p2) {
          } else if (nulls > t.p1) {
            sgs_fill_null_samples(call.domain, i, j, m, std::span<real>(slots.data(), static_cast<std::size_t>(N)), nb,
                                  kind, s);
            // Slots that no lattice triangle covers stay out of the element's samples.
            found = 0;
            // Rebuilds `packed` from the slots, so that sampled and filled values enter the fit
            // together in slot order.
            for (int k = 0; k < N; ++k)
              if (!empty_slot(slots[static_cast<std::size_t>(k)])) packed[static_cast<std::size_t>(found++)] = slots[static_cast<std::size_t>(k)];
            update = found > 0;
            if (s.partial_warning) {
              element_point(d, kind, i, j, x, y);
              const std::string k = kKindLetters[kind - 1];
              core::post_message(0, "CHECK 2847 - " + percent() + " % of " + k +
                                        " SGS sample point updated by DEM. Interporate null value from ZCUVH",
                                 {}, {}, x, y);
            }
          } else if (nulls >= 1) {
            update = true;
            if (s.partial_warning) {
              element_point(d, kind, i, j, x, y);
              core::post_message(0, "CHECK 2847 - " + percent() + " % of " + kKindLetters[kind - 1] +
                                        " SGS sample point updated by DEM.",
                                 {}, {}, x, y);
            }
          } else {
            update = true;
          }
        } else {
          // Without a full neighbourhood nothing can be filled, so the samples found must be
          // enough by themselves: at most 12 nulls out of 25 with a null fraction of 0.5.
          update = nulls <= t.max_null && found > 0;
        }
        if (!update) continue;

        // Checked before the write, because neither the list nor the temporary fields grow.
        if (call.count >= capacity) sgs_should_not_be_here("sgs_read_grid_elevations - list full");
        const std::size_t at = static_cast<std::size_t>(call.count);
        real centre;
        // The centre is sampled separately, as the sample points need not include it; an even
        // count in method A has none there.
        if (!sample_at(kReference[static_cast<std::size_t>(kind - 1)][0], kReference[static_cast<std::size_t>(kind - 1)][1],
                       centre)) {
          // An update needs at least one sample, so this mean has a value to work from.
          centre = sgs_sample_mean(std::span<const real>(packed.data(), static_cast<std::size_t>(found)));
          if (s.verbose) {
            static const char* const kNoCentre[4] = {
                "CHECK 2847 - Partial SGS Grid Update does not cover cell centre.  Using zavg as centre elevation.",
                "CHECK 2847 - Partial SGS Grid Update does not cover cell u face mid-point.  Using zavg as centre "
                "elevation.",
                "CHECK 2847 - Partial SGS Grid Update does not cover cell V face mid-point.  Using zavg as centre "
                "elevation.",
                "CHECK 2847 - Partial SGS Grid Update does not cover ZH corner point.  Using zavg as zh elevation."};
            element_point(d, kind, i, j, x, y);
            core::post_message(0, kNoCentre[kind - 1], {}, {}, x, y);
          }
        }
        tmp.zcentre[at] = centre;
        // In add mode the sampled value is also kept as the amount to add; otherwise the entry
        // stays at -99999.
        if (call.add_mode) sgs_state().tmp_zadd[at] = centre;
        const std::int32_t nf = found;
        double zmin = 0, p[7] = {0, 0, 0, 0, 0, 0, 0}, err = 0;
        if (kind == kCell || kind == kCorner) {
          // Sets four parameters; the other three keep their zeros and are stored that way for
          // cells and corners.
          velixSGSCalcParamsCell(&nf, packed.data(), &zmin, &p[0], &p[1], &p[2], &p[3], &err);
        } else {
          const std::int32_t radius = s.radius_method;
          const double width = d.cell_a;
          // Method A's face samples stand at the centres of the face's sub-segments.
          const auto fit = s.approach == kMethodA ? velixSGSCalcParamsFaceCentres : velixSGSCalcParamsFace;
          fit(&radius, &nf, packed.data(), &width, &zmin, &p[0], &p[1], &p[2], &p[3], &p[4], &p[5], &p[6], &err);
        }
        for (std::size_t k = 0; k < 7; ++k) tmp.p[k][at] = static_cast<real>(p[k]);
        const std::span<const real> found_samples(packed.data(), static_cast<std::size_t>(found));
        // Uses the same samples as the fit, so filled values count towards the maximum, mean and
        // median as well.
        if (kind == kCell || kind == kCorner) tmp.zmax[at] = *std::max_element(found_samples.begin(), found_samples.end());
        tmp.zmean[at] = sgs_sample_mean(found_samples);
        tmp.zmedian[at] = sgs_sample_median(found_samples);
        tmp.zlowpos[0][at] = static_cast<real>(low_a);
        tmp.zlowpos[1][at] = static_cast<real>(low_b);
        // The list numbers elements without the two padding rows and columns, then adds the
        // window's offset: i = 3 with offset 0 becomes 1. Its elevation is the fit's minimum,
        // while the centre elevation goes to the temporary list.
        list[at] = gc::XfPoint{i - 2 + oi, j - 2 + oj, kind, static_cast<real>(zmin)};
        // Advances after all fields of the entry are written, so the count covers complete
        // entries.
        ++call.count;
      }
    }
  }
  core::console_line();
}

}  // namespace kivran::subgrid_sampling

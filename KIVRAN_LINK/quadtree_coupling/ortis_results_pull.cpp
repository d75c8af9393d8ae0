/*
 * Results come out of the run library in two stages that must run in order. The pull copies whole
 * arrays into the mesh, the result fields and the element data, with switches choosing the
 * optional ones. The mapping then sets wet flags, clears the depth of dry cells, and derives water
 * levels and depths at the mesh corners from the up to four cells around each. With sub-grid
 * sampling, face beds can lift a dry cell's share of a corner level, and corners on breaklines can
 * be recomputed from their faces.
 */
#include "quadtree_coupling/ortis_results_pull.h"

#include <utility>
#include <algorithm>
#include <cmath>
#include <string>

#include "cell_selection/qt_mesh.h"
#include "cell_selection/qt_values.h"
#include "core/console.h"
#include "core/line_reader.h"
#include "core/numbers.h"
#include "core/text.h"
#include "core/units.h"
#include "quadtree_coupling/ortis_run_library.h"
#include "quadtree_results/qt_corner_values.h"
#include "quadtree_results/quadtree_hr_corners.h"
#include "quadtree_results/qt_results.h"
#include "quadtree_setup/qt_mesh_data.h"

namespace kivran::quadtree_coupling {

using cell_selection::QtModel;
using cell_selection::qt_model;

namespace {
// Bed of an absent cell: too high ever to win a minimum.
constexpr double kNoBed = 9.0e9;
// Level of a dry or absent cell, and bed of an unknown face: too low ever to win a maximum or to
// hold water back.
constexpr double kNoLevel = -9.0e9;

// A pull's progress lines: the screen's copy and the log's, which can differ by a blank.
struct Progress {
  int log;
  bool on;
  void line(const std::string& screen, const std::string& log_text) const {
    // Switched off, neither copy is written; switched on, the log still needs a unit above 0.
    if (!on) return;
    core::console_line(screen);
    if (log > 0) core::write_unit_line(log, log_text);
  }
  void line(const std::string& text) const { line(text, text); }
};

template <class T>
void fit(std::vector<T>& v, std::size_t n) {
  // Existing contents survive when the length already fits, so refitting a field that has just
  // been pulled does not wipe it.
  if (v.size() != n) v.assign(n, T{});
}

std::string range_text(const std::vector<real>& v) {
  if (v.empty()) return " to ";
  const auto [lo, hi] = std::minmax_element(v.begin(), v.end());
  return core::trimmed(core::real_to_text(*lo)) + " to " + core::trimmed(core::real_to_text(*hi));
}

// A whole cell array pulled under its progress lines; the log's copy of the last line can
// differ from the screen's.
void pull_cells(const Progress& p, const std::string& what, std::vector<real>& v, std::size_t n,
                void (*pull)(real*), const std::string& finished_log = {}) {
  p.line("Pulling " + what + " data from Quadtree...");
  // The library writes through a bare pointer, so the array must have its full length before the
  // call.
  fit(v, n);
  pull(v.data());
  const std::string finished = "...Finished pulling " + what + " data from Quadtree...";
  p.line(finished, finished_log.empty() ? finished : finished_log);
}

}  // namespace

// Overwrites the mesh's own beds and depths as well as the result fields. Call it before
// ortis_map_output_values, which reads what is stored here, and with the same switches.
void ortis_pull_results(int log_unit, bool verbose, const OrtisPullSwitches& s) {
  QtModel& q = qt_model();
  OrtisRunLibrary& x = ortis_run_library();
  quadtree_results::QtResultFields& f = quadtree_results::qt_results().fields;
  quadtree_setup::QtElementData& d = quadtree_setup::qt_mesh_data().data;
  const Progress p{log_unit, verbose};
  const std::size_t nc = q.cells.size(), nu = q.face_count(true), nv = q.face_count(false);
  // The library writes whole arrays of its own real; the mesh tables keep 8-byte reals.
  std::vector<real> z(nc), h(nc);
  fit(f.u, nc);
  fit(f.v, nc);
  p.line("Pulling ZUVH data from Quadtree...");
  x.pull_cell_zhuv(z.data(), h.data(), f.u.data(), f.v.data());
  // These depths are still the library's own, including any thin film on dry cells; the mapping
  // clears that later.
  for (std::size_t k = 0; k < nc; ++k) {
    q.cells[k].zc = static_cast<double>(z[k]);
    q.cells[k].depth = static_cast<double>(h[k]);
  }
  p.line("...Finished pulling ZUVH data from Quadtree...");
  if (s.hr_interpolation || s.linked_values) {
    // The faces' velocities come with their beds; no output reads them.
    std::vector<real> zu(nu), zv(nv), u(nu), v(nv);
    x.pull_uface_zu(zu.data(), u.data());
    x.pull_vface_zv(zv.data(), v.data());
    q.zu.assign(zu.begin(), zu.end());
    q.zv.assign(zv.begin(), zv.end());
  }
  // Placed after the cell and face values have been refreshed, not before.
  if (s.linked_values) cell_selection::set_qt_linked_values();
  if (s.eddy_viscosity) {
    pull_cells(p, "nut", f.viscosity, nc, x.pull_cell_nut);
  }
  if (s.infiltration) {
    p.line("Pulling soil infiltration data from Quadtree...");
    // The three arrays are not passed in name order: the cumulative amount goes to soil_b, the
    // residual capacity to soil_a and the rate to soil_c.
    fit(d.soil_a, nc);
    fit(d.soil_b, nc);
    fit(d.soil_c, nc);
    // Cumulative infiltration, residual capacity, infiltration rate.
    x.pull_ciscir(d.soil_b.data(), d.soil_a.data(), d.soil_c.data());
    p.line("...Finished pulling soil infiltration data from Quadtree...");
    // The value ranges go to the screen only, never to the log.
    if (verbose) {
      core::console_line("CI values range from " + range_text(d.soil_b));
      core::console_line("IR values range from " + range_text(d.soil_c));
    }
  }
  if (s.rainfall) {
    p.line("Pulling rainfall data from Quadtree...");
    fit(d.rain_rate, nc);
    fit(d.rain_total, nc);
    x.pull_rf(d.rain_rate.data());
    x.pull_cr(d.rain_total.data());
    p.line("...Finished pulling rainfall data from Quadtree...");
  }
  if (s.material_loss) {
    pull_cells(p, "material rainfall loss", d.material_loss, nc, x.pull_cml);
  }
  if (s.dt_minimum) {
    pull_cells(p, "minimum timestep", d.dt_minimum, nc, x.pull_dt_min);
  }
  if (s.mannings_n) {
    p.line("Pulling Mannings n data from Quadtree...");
    std::vector<real> n(nc), un(nu), vn(nv);
    x.pull_mannings_n(n.data(), un.data(), vn.data());
    for (std::size_t k = 0; k < nc; ++k) q.manning_n_to_write(static_cast<int>(k) + 1) = static_cast<double>(n[k]);
    // The faces' roughness where a run still holds it (a model of n by cell).
    for (std::size_t k = 0; k < q.u_face_manning_n.size() && k < nu; ++k) q.u_face_manning_n[k] = static_cast<double>(un[k]);
    for (std::size_t k = 0; k < q.v_face_manning_n.size() && k < nv; ++k) q.v_face_manning_n[k] = static_cast<double>(vn[k]);
    p.line("...Finished pulling Mannings n data from Quadtree...", "...Finished pulling Mannings n  data from Quadtree...");
  }
  // The mapping samples these cell averages at the corners, so they must be in place before it
  // runs with both sub-grid switches on.
  if (s.qt_sgs && s.engine_sgs) {
    pull_cells(p, "cell averaged depth", d.sgs_cell_avg_depth, nc, x.pull_cell_h_ave,
               "...Finished pulling cell averaged depth  data from Quadtree...");
  }
}

// Gives each cell around a corner a level, then takes their weighted mean. Ring neighbours are i
// and i + 1 (mod 4), and face_bed[i] is the face between them. With no wet cell it returns false
// and leaves `level` untouched.
bool corner_water_level(const CornerRing& ring, bool raise_beds, double& level) {
  bool any_wet = false;
  for (int i = 0; i < 4; ++i) any_wet = any_wet || (ring.exists[i] && ring.wet[i]);
  if (!any_wet) return false;
  std::array<double, 4> z = ring.bed, E{};
  for (int i = 0; i < 4; ++i) {
    if (!ring.exists[i]) z[i] = kNoBed;
    // A wet cell's level is never taken below its own bed.
    E[i] = ring.exists[i] && ring.wet[i] ? std::max(ring.level[i], ring.bed[i]) : kNoLevel;
  }
  const auto wet = [&](int i) { return ring.exists[i] && ring.wet[i]; };
  // A face whose bed stands above the water on both sides holds the dry cell up to it.
  if (raise_beds)
    for (int i = 0; i < 4; ++i) {
      if (!ring.exists[i] || wet(i)) continue;
      const int before = (i + 3) % 4, after = (i + 1) % 4;
      // face_bed[before] lies between `before` and i. Dry bed 10, neighbour's level 10.5, face bed
      // 10.8: z rises to 10.8, so the cell later counts with 10.5 instead of 10.
      if (wet(before) && ring.face_bed[before] >= std::max(E[i], E[before])) z[i] = std::max(z[i], ring.face_bed[before]);
      if (wet(after) && ring.face_bed[i] >= std::max(E[i], E[after])) z[i] = std::max(z[i], ring.face_bed[i]);
    }
  std::array<double, 4> L{};
  for (int i = 0; i < 4; ++i) {
    if (!ring.exists[i]) continue;
    if (wet(i)) {
      L[i] = E[i];
      continue;
    }
    // A dry cell beside a wet one takes the lower of its bed and the higher neighbouring level.
    // Otherwise the diagonal cell g must be the wet one, and the side beds also cap the level: bed
    // 10, sides 9.8 and 10.2, diagonal level 9.9 give 9.8.
    const int s1 = (i + 3) % 4, s2 = (i + 1) % 4, g = (i + 2) % 4;
    L[i] = wet(s1) || wet(s2) ? std::min(z[i], std::max(E[s1], E[s2])) : std::min({z[i], z[s1], z[s2], E[g]});
  }
  // Only existing cells count, so the weights always add up to one; at least one exists here, as a
  // wet one was found. Weights 1, 1 and 0.5 with levels 10, 10 and 10.6 give 10.12.
  double W = 0;
  for (int i = 0; i < 4; ++i)
    if (ring.exists[i]) W += ring.weight[i];
  level = 0;
  // The order of summation fixes the rounding, so changing it can alter the last digits of a
  // level.
  for (int i : {2, 3, 0, 1})
    if (ring.exists[i]) level += ring.weight[i] / W * L[i];
  return true;
}

// Water level on a face between two wet cells, from their depths over the face bed.
double breakline_face_level(double level_a, double level_b, double face_bed) {
  const double H = std::max(level_a, level_b), Lo = std::min(level_a, level_b);
  const double Y = std::max(H - face_bed, 0.0), Z = std::max(Lo - face_bed, 0.0);
  // Neither side reaches over the face, so the higher level stands unchanged.
  if (Y == 0.0) return H;
  // The low side is ignored until it reaches two thirds of the high side's depth. Over a bed of
  // 10, levels 10.9 and 10.3 give 10.6, while 10.9 and 10.7 give their mean, 10.8.
  if (Z < 2.0 * Y / 3.0) return face_bed + 2.0 * Y / 3.0;
  return face_bed + (Y + Z) / 2.0;
}

// Works in passes that build on each other: cells, then corners, then the corners on breaklines.
// Wet flags and cleared depths from the first pass feed the other two.
void ortis_map_output_values(int, double d_wet, const OrtisPullSwitches& s) {
  QtModel& q = qt_model();
  quadtree_results::QtResultFields& f = quadtree_results::qt_results().fields;
  quadtree_setup::QtElementData& d = quadtree_setup::qt_mesh_data().data;
  const std::size_t nc = q.cells.size(), nk = q.corners.size();
  const bool sgs = q.options.sgs_on && s.qt_sgs;
  const bool both_sgs = sgs && s.engine_sgs;
  // The corners' depth bed.
  const std::vector<double>& corner_bed = sgs && q.second_corner_elevations && q.zh2.size() == nk ? q.zh2 : q.zh;
  fit(f.u, nc);
  fit(f.v, nc);
  fit(f.corner_level, nk);
  fit(f.corner_depth, nk);
  if (sgs) fit(d.sgs_out_depth, nc);
  // A cell's water level, from its bed and its depth as this pass leaves it.
  const auto wl = [&](std::size_t k) { return q.cells[k].zc + q.cells[k].depth; };
  // After this loop a dry cell's level equals its bed, because wl reads the depth just cleared.
  // Corners must not be worked out earlier.
  for (std::size_t k = 0; k < nc; ++k) {
    cell_selection::QtCell& c = q.cells[k];
    // In the library's own width: a depth handed back exactly at the wet/dry depth is dry.
    c.wet = static_cast<real>(c.depth) > static_cast<real>(d_wet);
    // The library keeps a film under the wet/dry depth on a dry cell; a map or a series shows
    // the cell dry, with no depth, as the other schemes do.
    if (!c.wet) c.depth = 0;
    if (sgs) {
      // Stays 0 for a dry cell. For a wet one it is the water level less sgs_exact, which can be
      // negative unless zero_negative_depths is set.
      double sd = 0;
      if (c.wet) {
        sd = wl(k) - std::as_const(q).cell_sgs(static_cast<int>(k) + 1).sgs_exact;
        if (s.zero_negative_depths) sd = std::max(sd, 0.0);
      }
      d.sgs_out_depth[k] = static_cast<real>(sd);
    }
  }
  // Takes positions from 0, as in a face's cell_a and cell_b, whereas the two bed lookups below
  // take face numbers from 1. Out of range counts as dry here and as kNoLevel there.
  const auto cell_wet = [&](int ref) { return ref >= 0 && static_cast<std::size_t>(ref) < nc && q.cells[static_cast<std::size_t>(ref)].wet; };
  const auto u_bed = [&](int face) { return face >= 1 && static_cast<std::size_t>(face) <= q.zu.size() ? q.zu[static_cast<std::size_t>(face - 1)] : kNoLevel; };
  const auto v_bed = [&](int face) { return face >= 1 && static_cast<std::size_t>(face) <= q.zv.size() ? q.zv[static_cast<std::size_t>(face - 1)] : kNoLevel; };
  if (both_sgs) fit(d.sgs_cell_avg_corner, nk);
  for (std::size_t k = 0; k < nk; ++k) {
    const cell_selection::QtCorner& h = q.corners[k];
    const double size = quadtree_results::ortis_corner_size(k);
    CornerRing ring;
    for (int i = 0; i < 4; ++i) {
      // Corner cell numbers start at 1; anything outside the mesh leaves its ring slot marked as
      // absent.
      const int c = h.cells[static_cast<std::size_t>(i)];
      if (c < 1 || static_cast<std::size_t>(c) > nc) continue;
      const cell_selection::QtCell& cell = q.cells[static_cast<std::size_t>(c - 1)];
      ring.exists[i] = true;
      // Smaller cells weigh more: with a corner size of 5, a cell of 5 counts 1 and a cell of 10
      // counts 0.5.
      ring.weight[i] = size / cell.size;
      ring.bed[i] = cell.zc;
      ring.wet[i] = cell.wet;
      ring.level[i] = wl(static_cast<std::size_t>(c - 1));
    }
    // The faces between ring neighbours: above (1-2), left (2-3), below (3-4), right (4-1).
    ring.face_bed = {u_bed(h.u_faces[1]), v_bed(h.v_faces[0]), u_bed(h.u_faces[0]), v_bed(h.v_faces[1])};
    double level = 0;
    const double zk = k < corner_bed.size() ? corner_bed[k] : 0.0;
    // Dry beds are raised by their faces only with sub-grid sampling on. The depth is cut at 0
    // where the corner's bed stands above the level.
    if (corner_water_level(ring, sgs, level)) {
      f.corner_level[k] = static_cast<real>(level);
      f.corner_depth[k] = static_cast<real>(std::max(level - zk, 0.0));
    } else {
      // No wet cell: the corner stands dry at its own elevation.
      f.corner_level[k] = static_cast<real>(k < q.zh.size() ? q.zh[k] : zk);
      f.corner_depth[k] = 0;
    }
    if (both_sgs) {
      // A corner without a wet cell gets an average depth of 0 and is not sampled at all.
      const bool any = ring.wet[0] || ring.wet[1] || ring.wet[2] || ring.wet[3];
      d.sgs_cell_avg_corner[k] =
          any ? static_cast<real>(quadtree_results::ortis_corner_value(static_cast<int>(k + 1), 4, d.sgs_cell_avg_depth))
              : real(0);
    }
  }
  // Comes before the return below, so it runs even when no breakline adjustment is asked for.
  if (s.hr_interpolation) quadtree_results::sgs_hr_cnr_intp_ortis(d_wet);
  if (!(s.breakline_adjust && s.qt_sgs && s.engine_sgs)) return;
  for (const cell_selection::QtBreakRecord& b : q.breaks) {
    if (b.breakline <= 0 || b.corner < 1 || static_cast<std::size_t>(b.corner) > nk) continue;
    const cell_selection::QtCorner& h = q.corners[static_cast<std::size_t>(b.corner - 1)];
    bool any = false;
    // A corner with only dry cells around it keeps the values of the pass above.
    for (int c : h.cells) any = any || (c >= 1 && static_cast<std::size_t>(c) <= nc && q.cells[static_cast<std::size_t>(c - 1)].wet);
    if (!any) continue;
    const double size = quadtree_results::ortis_corner_size(static_cast<std::size_t>(b.corner - 1));
    double W = 0, sum = 0;
    for (int j = 0; j < std::min(b.n_faces, 4); ++j) {
      // Kind 3 numbers a u face and kind 4 a v face; other kinds, and numbers below 1, contribute
      // nothing.
      const int kind = b.kinds[static_cast<std::size_t>(j)], face = b.faces[static_cast<std::size_t>(j)];
      if ((kind != 3 && kind != 4) || face < 1) continue;
      const std::vector<cell_selection::QtFace>& faces = kind == 3 ? q.u_faces : q.v_faces;
      if (static_cast<std::size_t>(face) > faces.size()) continue;
      const cell_selection::QtFace& fc = faces[static_cast<std::size_t>(face - 1)];
      const double t = size / q.level(fc.level).cell_size;
      const bool wa = cell_wet(fc.cell_a), wb = cell_wet(fc.cell_b);
      if (!wa && !wb) continue;
      // Added only once a wet side is known, so dry faces do not dilute the mean.
      W += t;
      // With one side wet, that side's level stands for the face; with both wet, the face bed
      // decides through breakline_face_level.
      if (wa != wb) {
        sum += t * wl(static_cast<std::size_t>(wa ? fc.cell_a : fc.cell_b));
      } else {
        const double zf = kind == 3 ? u_bed(face) : v_bed(face);
        sum += t * breakline_face_level(wl(static_cast<std::size_t>(fc.cell_a)), wl(static_cast<std::size_t>(fc.cell_b)), zf);
      }
    }
    // Guards the division and keeps the earlier level when no face counted. Weights 1 and 0.5 with
    // levels 10.6 and 10.9 give 16.05 / 1.5 = 10.7.
    if (W > 0.1) {
      const double level = sum / W;
      const std::size_t k = static_cast<std::size_t>(b.corner - 1);
      f.corner_level[k] = static_cast<real>(level);
      const double ref = k < corner_bed.size() ? corner_bed[k] : 0.0;
      d.sgs_cell_avg_corner[k] = static_cast<real>(std::max(level - ref, 0.0));
    }
  }
}

}  // namespace kivran::quadtree_coupling

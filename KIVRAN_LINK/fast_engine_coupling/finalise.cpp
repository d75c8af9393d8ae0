/*
 * Turns the results of a finished GPU run into the maxima and plot-output series that the end of
 * the run writes. fast_engine_final_call drives it: it pulls the maxima and releases the library,
 * smooths the levels if asked, converts and stores the plot series, then derives wet flags and
 * face velocities and stores the maxima. Smoothing changes the levels in place, so it has to come
 * before the wet flags are set. Throughout, zc is the negative of the ground level, so level plus
 * zc is a depth and minus zc is the ground.
 */
#include "fast_engine_coupling/finalise.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>
#include <string>

#include "commands/control_settings.h"
#include "control_passes/run_logs.h"
#include "commands/pass2.h"
#include "core/console.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "core/text.h"
#include "fast_engine_coupling/boundary_check.h"
#include "fast_engine_coupling/gpu_exchange.h"
#include "fast_engine_coupling/pits.h"
#include "gis/gis_exits.h"
#include "gis/gis_layer_table.h"
#include "gridded_inputs/cell_geometry.h"
#include "grid_solver_coupling/velix_initialise.h"
#include "map_output/map_output_labels.h"
#include "map_output/map_state.h"
#include "time_step/po_series.h"

namespace kivran::fast_engine_coupling {

namespace gsc = grid_solver_coupling;

namespace {

std::string itxt(std::int64_t v) { return std::string(core::trim(core::int8_to_text(v))); }
std::string rtxt(double v) { return std::string(core::trim(core::real_to_text(static_cast<real>(v)))); }

// With both components below 1e-6 a velocity counts as zero, so that rounding noise does not yield
// a direction.
bool still(double u, double v) { return std::fabs(u) < 1e-6 && std::fabs(v) < 1e-6; }

// A vector that already has the right size keeps its old values, so callers have to overwrite or
// clear what they use.
void size_to(std::vector<real>& v, std::size_t n) {
  if (v.size() != n) v.assign(n, real(0));
}

[[noreturn]] void fatal(const std::string& line) {
  core::post_message(1, line);
  gis::gisExits();
}

}  // namespace

// Sets wet flags and velocities from levels and u, v. Speed and direction are computed for
// defaults from 2016 on; up and vp are filled under either default, by different rules. nwet is
// added to and not reset, so the caller starts it at 0.
void pre_write(const FastGrid& g, std::span<const real> zc, std::span<const real> h, std::span<const real> u,
               std::span<const real> v, double wet_dry_depth, bool defaults_2016, OutputArrays& out,
               std::int64_t& nwet) {
  const std::size_t n = g.cells();
  out.level.assign(h.begin(), h.end());
  out.wet.assign(n, 0);
  size_to(out.up, n), size_to(out.vp, n), size_to(out.speed, n), size_to(out.direction, n);
  // Level plus zc is the depth: 10.3 over ground at 10 gives 0.3, wet if that exceeds
  // wet_dry_depth. A depth equal to the limit is dry.
  const auto wet_at = [&](int i, int j) {
    return static_cast<double>(h[g.at(i, j)]) + static_cast<double>(zc[g.at(i, j)]) > wet_dry_depth;
  };
  for (int j = g.j1; j <= g.j2; ++j)
    for (int i = g.i1; i <= g.i2; ++i) {
      const std::size_t e = g.at(i, j);
      if (defaults_2016) out.speed[e] = out.direction[e] = real(0);
      if (!wet_at(i, j)) continue;
      out.wet[e] = 1;
      ++nwet;
      if (defaults_2016 && !still(u[e], v[e])) {
        // u = 3 and v = 4 give a speed of 5 and a direction of about 0.927 radians, measured from
        // the u axis.
        out.speed[e] = static_cast<real>(std::sqrt(static_cast<double>(u[e]) * u[e] + static_cast<double>(v[e]) * v[e]));
        out.direction[e] = static_cast<real>(std::atan2(static_cast<double>(v[e]), static_cast<double>(u[e])));
      }
    }
  if (!defaults_2016) {
    // The window's last cells along each index take their own face's value.
    for (int j = g.j1; j <= g.j2; ++j)
      for (int i = g.i1; i <= g.i2; ++i) {
        const std::size_t e = g.at(i, j);
        if (j < g.j2) {
          if (i < g.i2) out.up[e] = (u[e] + u[g.at(i, j + 1)]) / 2;
        } else {
          out.up[e] = u[e];
        }
        if (i < g.i2) {
          if (j < g.j2) out.vp[e] = (v[e] + v[g.at(i + 1, j)]) / 2;
        } else {
          out.vp[e] = v[e];
        }
      }
    return;
  }
  // The loop below does not reach the last row and column of the grid, and size_to may have kept
  // old values, so both vectors are cleared first.
  std::fill(out.up.begin(), out.up.end(), real(0));
  std::fill(out.vp.begin(), out.vp.end(), real(0));
  // The fast engine's face flags are set over the whole grid, so every neighbour counts as
  // flagged: a wet cell takes the mean of its faces, a dry one its far face's value.
  for (int j = std::max(g.j1 - 1, 1); j <= g.j2 && j < g.nj; ++j)
    for (int i = std::max(g.i1 - 1, 1); i <= g.i2 && i < g.ni; ++i) {
      // The loop starts one cell before the window, where the grid allows, and stops short of nj
      // and ni, so ej and ei stay on the grid.
      const std::size_t e = g.at(i, j), ej = g.at(i, j + 1), ei = g.at(i + 1, j);
      if (out.wet[e]) {
        out.up[e] = (u[e] + u[ej]) / 2;
        out.vp[e] = (v[e] + v[ei]) / 2;
      } else {
        out.up[e] = u[ej];
        out.vp[e] = v[ei];
      }
    }
}

// Flattens local peaks and troughs in the levels, `passes` times over, and logs the changes of
// each pass. New levels go into h, while `out` holds the levels and wet flags from the start of
// the latest pass.
void smooth_levels(const FastGrid& g, int passes, std::span<const real> zc, std::span<real> h, double wet_dry_depth,
                   OutputArrays& out) {
  const std::size_t n = g.cells();
  for (int pass = 1; pass <= passes; ++pass) {
    // The pass reads from this copy and writes to h, so the result does not depend on the order in
    // which cells are visited.
    out.level.assign(h.begin(), h.end());
    out.wet.assign(n, 0);
    for (int j = g.j1; j <= g.j2; ++j)
      for (int i = g.i1; i <= g.i2; ++i)
        out.wet[g.at(i, j)] = wet_dry_depth < static_cast<double>(out.level[g.at(i, j)]) + zc[g.at(i, j)] ? 1 : 0;
    // Neighbours outside the window count as dry, which also keeps the index on the grid.
    const auto wet = [&](int i, int j) { return g.inside(i, j) && out.wet[g.at(i, j)] != 0; };
    std::int64_t count = 0;
    double sum = 0, most = 0, least = 0;
    for (int j = g.j1; j <= g.j2; ++j)
      for (int i = g.i1; i <= g.i2; ++i) {
        const std::size_t e = g.at(i, j);
        if (!out.wet[e]) continue;
        const double p = out.level[e];
        double w = 0, s = 0;
        // Takes two opposite neighbours into the average if both are wet and the cell lies
        // strictly above both or strictly below both. A cell between its neighbours on a plain
        // slope is thus left alone.
        const auto pair = [&](int ia, int ja, int ib, int jb) {
          if (!wet(ia, ja) || !wet(ib, jb)) return;
          const std::size_t a = g.at(ia, ja), b = g.at(ib, jb);
          const double la = out.level[a], lb = out.level[b];
          // The cell's level has to stand above the ground of both neighbours; otherwise the
          // ground separates the water and the pair is passed over.
          if (!(p > -static_cast<double>(zc[a]) && p > -static_cast<double>(zc[b]))) return;
          if (!((p < la && p < lb) || (p > la && p > lb))) return;
          // The cell itself weighs as much as its two neighbours together. With p = 10 and
          // neighbours at 10.4 and 10.2, s = 20.6 + 20 = 40.6, and 40.6 / 4 gives 10.15.
          w += 4;
          s += la + lb + 2 * p;
        };
        pair(i, j - 1, i, j + 1);
        pair(i - 1, j, i + 1, j);
        // w is 0, 4 or 8, so this passes over cells for which neither pair counted, and avoids a
        // division by zero.
        if (w <= 0.5) continue;
        const double level = s / w;
        // A new level that would leave the cell dry is dropped, and the cell keeps its level.
        if (!(level > wet_dry_depth - static_cast<double>(zc[e]))) continue;
        h[e] = static_cast<real>(level);
        ++count;
        const double change = level - p;
        sum += change;
        most = std::max(most, change);
        least = std::min(least, change);
      }
    // With no change the sum is 0 and with one change it is the average already, so the division
    // is needed from two on.
    const double average = count < 2 ? sum : sum / static_cast<double>(count);
    both_lines("WL Check: Cells = " + itxt(count) + "  Average = " + rtxt(average) + "  Max = " + rtxt(most) +
               "  Min = " + rtxt(least));
  }
}

int plot_output_times_recorded(double end_h, double start_h, double interval_s, int capacity) {
  if (interval_s <= 0) return 0;
  // The 0.01 s keeps rounding from losing the last time: 2 h at 600 s gives 7200.01 / 600, cut to
  // 12, plus 1 for the start makes 13. The capacity caps the result.
  const double k = std::trunc(((end_h - start_h) * 3600.0 + 0.01) / interval_s);
  return static_cast<int>(std::min(k + 1.0, static_cast<double>(capacity)));
}

// Rewrites the recorded series in place: cell depths become levels, and the rows of a flow line
// become its flows or mean levels. `series` holds one row of row_length values per object, in the
// order of `objects`, with m times recorded. A second call on the same data would add the ground
// level again.
void convert_plot_output(std::span<real> series, int row_length, int m, std::span<const commands::PoEntry> objects,
                         std::span<const commands::FlowlineRecord> lines, const FastGrid& g, std::span<const real> zc,
                         double wet_dry_depth) {
  if (m <= 0 || row_length <= 0) return;
  const int n = std::min(m, row_length);
  const int npo = static_cast<int>(objects.size());
  // Object p and time k count from 1: with rows of 100, object 2 at time 3 is at index 102. A
  // place outside the series gives a null pointer, and the callers then skip it or read 0.
  const auto value = [&](int p, int k) -> real* {
    const std::size_t at = static_cast<std::size_t>(p - 1) * static_cast<std::size_t>(row_length) +
                           static_cast<std::size_t>(k - 1);
    return p >= 1 && p <= npo && at < series.size() ? &series[at] : nullptr;
  };
  // Returns zc, the negative of the ground level, so subtracting it raises a depth to a level: 0.5
  // over ground at 10 becomes 0.5 + 10 = 10.5. Off the grid it is 0 and the value stays as it was.
  const auto bed_depth = [&](int i, int j) {
    return i >= 1 && j >= 1 && i <= g.ni && j <= g.nj ? static_cast<double>(zc[g.at(i, j)]) : 0.0;
  };
  int p = 1;
  while (p <= npo) {
    const commands::PoEntry& e = objects[static_cast<std::size_t>(p - 1)];
    const int t = e.type;
    if (t == 10 || t == 11 || t == 18) {
      // The library records depths; the bed turns them into levels.
      if (e.i1 >= 1 && e.j1 >= 1)
        for (int k = 1; k <= n; ++k)
          if (real* x = value(p, k)) *x = static_cast<real>(*x - bed_depth(e.i1, e.j1));
      ++p;
      continue;
    }
    // A level or depth line ("HL", "DL") reads its cells as a structure's level does.
    const bool line_type = t == 12 || t == 13 || t == 15 || t == 17 || (t >= 30 && t <= 39);
    // A negative i1 is a flow line's number with its sign changed. Objects without a valid line
    // are passed over unchanged.
    const int line = std::abs(e.i1);
    if (!line_type || e.i1 >= 0 || line < 1 || static_cast<std::size_t>(line) > lines.size()) {
      ++p;
      continue;
    }
    const commands::FlowlineRecord& rec = lines[static_cast<std::size_t>(line - 1)];
    const int ne = std::min<int>(rec.n_elements, static_cast<int>(rec.elements.size()));
    // Neighbouring objects with the same i1 belong to one flow line and are handled together.
    // `last` counts from 1, so objects[last] is the object after it.
    int last = p;
    while (last + 1 <= npo && objects[static_cast<std::size_t>(last)].i1 == e.i1) ++last;
    for (int k = 1; k <= n; ++k) {
      // The sums for time k are completed before a row of the group is written at k, because an
      // element may read a row that the group overwrites.
      double sum1 = 0, sum2 = 0, area = 0, level_sum = 0, depth_sum = 0, level_count = 0;
      for (int s = 0; s < ne; ++s) {
        const commands::FlowlineElement& el = rec.elements[static_cast<std::size_t>(s)];
        // Elements that only name a cell's depth or repeat a cell hold no series of their own.
        if (el.entry < 1 || el.kind == commands::kElementUCompanion || el.kind == commands::kElementVCompanion ||
            el.kind == commands::kElementRepeatedCell)
          continue;
        const real* x = value(el.entry, k);
        const double v = x != nullptr ? static_cast<double>(*x) : 0.0;
        switch (el.kind) {
          case commands::kElementUFace:
            // u faces and v faces are summed apart, so that types 31 and 32 can report each part
            // and the others the total. Meeting a face also sets the area to the no-value mark
            // -99999.
            sum1 += static_cast<double>(el.u_flow) * v;
            area = -99999.0;
            break;
          case commands::kElementVFace:
            sum2 += static_cast<double>(el.v_flow) * v;
            area = -99999.0;
            break;
          case commands::kElementCell:
            // Cells no deeper than the wet/dry limit stay out of the means, so a line with one wet
            // cell at level 10.5 reports 10.5.
            if (v > wet_dry_depth) {
              // The bed at the cell the segment's series samples.
              const commands::PoEntry& c = objects[static_cast<std::size_t>(el.entry - 1)];
              level_sum += v - bed_depth(c.i1, c.j1);
              depth_sum += v;
              level_count += 1;
            }
            break;
          default:
            core::console_line("");
            core::console_line("Should not be here [flowline_calc_gpu2] - " + gis::support_request());
            gis::gisExits();
        }
      }
      // Each object of the group picks its own figure from the same sums. Levels and depths become
      // -99999 when no cell of the line was wet at that time.
      for (int q = p; q <= last; ++q) {
        real* x = value(q, k);
        if (x == nullptr) continue;
        switch (objects[static_cast<std::size_t>(q - 1)].type) {
          case 12:
          case 13:
          case 15: *x = static_cast<real>(level_count > 0.5 ? level_sum / level_count : -99999.0); break;
          case 17: *x = static_cast<real>(level_count > 0.5 ? depth_sum / level_count : -99999.0); break;
          case 30:
          case 35:
          case 37:
          case 38: *x = static_cast<real>(sum1 + sum2); break;
          case 31: *x = static_cast<real>(sum1); break;
          case 32: *x = static_cast<real>(sum2); break;
          case 36: *x = static_cast<real>(area); break;
          default: break;
        }
      }
    }
    // Continues behind the whole group; handling one of its rows again would read values that are
    // already converted.
    p = last + 1;
  }
}

namespace {

// The instability corrections of the run, cell by cell: WARNING 2550 where there were any.
void report_nan_counts(const FastGrid& g) {
  both_lines("Allocating " + itxt(static_cast<std::int64_t>(g.cells() / 250)) +
                 "Kb memory for temporary GPU array containing any NaN locations...",
             true);
  std::vector<std::uint32_t> counts;
  try {
    // At least one element is allocated, so that data() is a usable pointer even for a grid
    // without cells.
    counts.assign(std::max<std::size_t>(g.cells(), 1), 0);
  } catch (const std::bad_alloc&) {
    fatal("ERROR 2146 - Could not allocate temporary memory (RAM) for GPU array containing any NaN locations.");
  }
  gpu_exchange().get_nan_count(counts.data());
  std::int64_t total = 0;
  for (int j = g.j1; j <= g.j2; ++j)
    for (int i = g.i1; i <= g.i2; ++i) {
      // The counts cover the whole grid, but cells outside the active window are neither reported
      // nor added to the total.
      const std::uint32_t c = counts[g.at(i, j)];
      if (c == 0) continue;
      core::post_message(0, "WARNING 2550 - " + itxt(c) + " instability timestep corrections recorded at cell " +
                                std::string(core::trim(gridded_inputs::cell_ij_text(i, j))) + ".",
                         {}, {}, gridded_inputs::cell_centre_x(i, j), gridded_inputs::cell_centre_y(i, j));
      total += c;
    }
  both_lines("Total number of NaNs (instabilities) causing a timestep correction was " + itxt(total) + ".", true);
  if (total > 0) both_lines("To see locations search for WARNING 2550 in .klf file or view _messages layer.");
}

struct Maxima {
  std::vector<real> u, v, level, time;                // cells; times in hours once received
  std::vector<std::vector<real>> hazard;              // per requested hazard output (empty: none)
};

// The end-of-run pulls and the library released.
Maxima finalise_gpu(const FastGrid& g, bool maxima, const std::vector<std::int32_t>& hazard_codes) {
  report_nan_counts(g);
  Maxima mx;
  GpuExchange& x = gpu_exchange();
  const std::size_t n = g.cells();
  if (maxima) {
    both_lines("Receiving Maximum Water Levels, Velocities and Times of Peak Levels from GPU solver...", true);
    mx.u.assign(n, 0), mx.v.assign(n, 0), mx.level.assign(n, 0), mx.time.assign(n, 0);
    x.get_maximums(mx.u.data(), mx.v.data(), mx.level.data(), mx.time.data());
    both_lines("Finished.");
  }
  // One entry per requested code keeps index k the same here and in hazard_codes. Codes other than
  // 0 and 10 are not fetched, and their entry stays empty, which store_maxima tests.
  mx.hazard.resize(hazard_codes.size());
  for (std::size_t k = 0; k < hazard_codes.size(); ++k) {
    const std::int32_t code = hazard_codes[k];
    if (code != 0 && code != 10) continue;
    both_lines(code == 0 ? "Receiving Maximum Z0 (VxD) values from GPU solver..."
                         : "Receiving Maximum ZUK0 values from GPU solver...",
               true);
    mx.hazard[k].assign(n, 0);
    // The velocity and depth at the hazard maximum are not asked for.
    std::vector<real> unused(n, 0);
    // One scratch vector serves both unwanted outputs, as neither is read.
    x.get_hazard_maximums(mx.hazard[k].data(), unused.data(), unused.data());
    both_lines("Finished.");
  }
  x.finalise();
  // Peak times arrive in seconds: 5400 becomes 1.5 h.
  for (real& t : mx.time) t /= real(3600);
  return mx;
}

// The plot-output series into the run's table, which the end of the run writes.
void store_plot_output(const std::vector<real>& series, int row_length, int m, double start_h, double interval_s) {
  time_step::PoRunState& po = time_step::po_run();
  if (po.po.empty() || m <= 0) return;
  time_step::PoValueTable& t = po.po[0];
  const int n = std::min(m, t.nslots);
  // The first slot is the start time itself: from 0 h at 600 s, slot 4 is 3 * 600 / 3600 = 0.5 h.
  for (int k = 1; k <= n; ++k) t.at(k, 0) = static_cast<real>(start_h + (k - 1) * interval_s / 3600.0);
  for (int p = 1; p <= t.npo; ++p) {
    const std::size_t row = static_cast<std::size_t>(p - 1) * static_cast<std::size_t>(row_length);
    // A row that the series does not fully hold ends the copy, and later objects keep what the
    // table had.
    if (row + static_cast<std::size_t>(n) > series.size()) break;
    for (int k = 1; k <= n; ++k) t.at(k, p) = series[row + static_cast<std::size_t>(k - 1)];
    // The extremes are taken after the row is filled, because they are derived from its n values.
    time_step::set_series_extremes(t, p, n);
  }
  // The count can grow here but not shrink.
  po.count = std::max(po.count, n);
}

// The maxima as the end of the run writes them: the maximum level where a cell was wet
// (the ground elsewhere), the speed and direction of the fastest velocity at cells and
// corners, the hazard maxima at cells and corners, the times of peak level.
void store_maxima(const FastGrid& g, std::span<const real> zc, const Maxima& mx, const OutputArrays& out,
                  const std::vector<std::int32_t>& hazard_codes) {
  map_output::MapDomainStore& st = map_output::domain_store(1);
  const std::size_t n = g.cells();
  // The store has to match the grid cell for cell, since both are indexed with e below; otherwise
  // nothing is stored.
  if (st.cells() != n || st.max_h[1].size() != n) return;
  for (int j = 1; j <= g.nj; ++j)
    for (int i = 1; i <= g.ni; ++i) {
      const std::size_t e = g.at(i, j);
      // The wet flags come from pre_write on the maximum levels, so a cell that was wet at its
      // peak counts as ever wet.
      const bool wet = out.wet[e] != 0;
      st.ever_wet[e] = wet ? kTrue4 : kFalse4;
      st.max_h[1][e] = wet ? mx.level[e] : static_cast<real>(-zc[e]);
      // Levels and wet flags are set over the whole grid, velocities only in the active window.
      if (!g.inside(i, j)) continue;
      const bool s = still(mx.u[e], mx.v[e]);
      st.max_v[1][e] = s ? real(0)
                         : static_cast<real>(std::sqrt(static_cast<double>(mx.u[e]) * mx.u[e] +
                                                       static_cast<double>(mx.v[e]) * mx.v[e]));
      st.max_dir[1][e] = s ? real(0) : static_cast<real>(std::atan2(static_cast<double>(mx.v[e]), static_cast<double>(mx.u[e])));
    }
  // Cells take the library's hazard maxima; the corners start from 0.
  for (std::size_t k = 0; k < hazard_codes.size(); ++k) {
    if (k >= st.hazard_max[1].size() || st.hazard_max[1][k].size() != n) continue;
    // In the store, index 0 holds corners and index 1 cells. Corners are cleared because the
    // averaging below covers only part of them.
    if (k < st.hazard_max[0].size()) std::fill(st.hazard_max[0][k].begin(), st.hazard_max[0][k].end(), real(0));
    if (!mx.hazard[k].empty()) std::copy(mx.hazard[k].begin(), mx.hazard[k].end(), st.hazard_max[1][k].begin());
  }
  // Corner (i, j) is shared by cells (i, j) to (i + 1, j + 1).
  for (int j = std::max(g.j1 - 1, 1); j <= g.j2 && j < g.nj; ++j)
    for (int i = std::max(g.i1 - 1, 1); i <= g.i2 && i < g.ni; ++i) {
      // The loop bounds are those of pre_write, so the neighbours at i + 1 and j + 1 exist and up
      // and vp are filled there.
      const std::size_t e = g.at(i, j), ei = g.at(i + 1, j), ej = g.at(i, j + 1), eij = g.at(i + 1, j + 1);
      for (std::size_t k = 0; k < hazard_codes.size(); ++k) {
        if ((hazard_codes[k] != 0 && hazard_codes[k] != 10) || mx.hazard[k].empty() ||
            k >= st.hazard_max[0].size() || st.hazard_max[0][k].size() != n)
          continue;
        const map_output::StoreGrid& c = st.hazard_max[1][k];
        // A corner's hazard is the plain mean of the four cells around it: 1, 2, 3 and 6 give 3.
        st.hazard_max[0][k][e] = (c[e] + c[ei] + c[ej] + c[eij]) / 4;
      }
      // up averages along j and this step along i, so with wet cells under the 2016 defaults mu is
      // the mean u of the four cells; mv does the same for v in the other order.
      const double mu = (static_cast<double>(out.up[e]) + out.up[ei]) / 2;
      const double mv = (static_cast<double>(out.vp[e]) + out.vp[ej]) / 2;
      const bool s = still(mu, mv);
      st.max_v[0][e] = s ? real(0) : static_cast<real>(std::sqrt(mu * mu + mv * mv));
      st.max_dir[0][e] = s ? real(0) : static_cast<real>(std::atan2(mv, mu));
    }
  // The times of peak level of the cells that were wet; the final pass takes the corners'.
  if (st.time_output.empty()) return;
  for (int j = 1; j <= st.ny; ++j)
    for (int i = 1; i <= st.nx; ++i) {
      const std::size_t k = st.at(i, j);
      if (st.ever_wet[k] == kFalse4) continue;
      st.peak[k] = kTrue4;
      // The time goes in the slot after those of the cut-offs. Cells that stayed dry are passed
      // over above, so they get neither a time nor a peak flag.
      st.time_value(i, j, st.n_cutoffs + 1, 1, 2) = mx.time[k];
    }
}

}  // namespace

void fast_engine_final_call(gsc::VelixModel& m, std::vector<real>& po_values) {
  const gsc::VelixSettings& s = m.settings;
  gsc::VelixDomain& d = m.domain;
  const int unit = control_passes::run_logs().log_unit;
  core::write_separator_line(unit);
  if (gsc::coupling_services().write_run_times) gsc::coupling_services().write_run_times(unit);
  both_lines("Finished GPU Solution.", true);
  // Pipe results are taken while the library is still held; finalise_gpu below releases it.
  if (pits_present(m)) pipe_results(m);
  FastGrid g{d.ni, d.nj, d.i1, d.i2, d.j1, d.j2};
  const bool defaults_2016 = s.defaults_version >= 2016;
  std::vector<std::int32_t> hazards;
  // The slots count from 1 and the list from 0, so slot k is entry k - 1. Fetching and storing the
  // hazards both rely on this order.
  for (int k = 1; k <= map_output::hazard_slot_count(); ++k) hazards.push_back(map_output::hazard_slot_id(k));
  both_lines("Receiving tracked maximums from GPU.", true);
  Maxima mx = finalise_gpu(g, s.store_maximums, hazards);
  OutputArrays out;
  const int passes = commands::control_settings().solver.gpu_smooth_output_iterations;
  // Smoothing works on mx.level itself, so the levels stored later and the wet flags drawn from
  // them are the smoothed ones.
  if (passes >= 1 && s.store_maximums) smooth_levels(g, passes, d.zc, mx.level, s.wet_dry_depth, out);
  const int rows = static_cast<int>(d.po_i.size());
  if (rows > 0 && s.plot_output_times > 0) {
    const double start = std::max(s.start_time, s.plot_output_start);
    // The row length of the series is also the cap, so the number of times cannot run past a row.
    const int times = plot_output_times_recorded(s.end_time, s.plot_output_start, s.plot_output_interval,
                                                 s.plot_output_times);
    both_lines("Processing GPU PO.  Number of GPU PO times = " + itxt(times) + " (" + itxt(s.plot_output_times) + ")",
               true);
    const std::vector<commands::PlotOutputTables>& tables = commands::domain_plot_outputs().tables;
    if (!tables.empty() && times > 0) {
      // The conversion has to come before the storing, which copies the rows as they are and takes
      // their extremes.
      convert_plot_output(po_values, s.plot_output_times, times, tables[0].entries, tables[0].flow_lines, g, d.zc,
                          s.wet_dry_depth);
      store_plot_output(po_values, s.plot_output_times, times, start, s.plot_output_interval);
    }
  }
  if (s.store_maximums) {
    both_lines("Processing maximums from GPU...", true);
    std::int64_t nwet = 0;
    // Fills the wet flags and the averaged velocities in `out` that store_maxima reads, so the two
    // calls have to stay in this order.
    pre_write(g, d.zc, mx.level, mx.u, mx.v, s.wet_dry_depth, defaults_2016, out, nwet);
    store_maxima(g, d.zc, mx, out, hazards);
  }
  both_lines("Finished processing of GPU results.", true);
}

}  // namespace kivran::fast_engine_coupling

// Grids handed to the grid solver library as the engine holds them: the sub-grid curve
// tables, the output depth adjustment, the faces' weir factors and the tracer's start field;
// and the library's version line for the start-up banner.

#include <string>
#include <vector>

#include "core/console.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "core/text.h"
#include "gis/gis_exits.h"
#include "grid_solver_coupling/solver_exchange.h"
#include "grid_solver_coupling/velix_handover.h"

namespace kivran::grid_solver_coupling {

using namespace detail;

namespace {

// A grid of the domain's size, or the end of the run: the library reads ni * nj values.
real* grid(const VelixDomain& d, const std::span<real>& g, const char* what) {
  // The library takes a bare pointer with no length, so a short table has to be caught here. An
  // empty span fails for any non-empty grid, while a longer one passes.
  if (g.size() < cells(d)) should_not_be_here(what);
  return g.data();
}

}  // namespace

void velix_send_sgs_data(VelixModel& m) {
  VelixDomain& d = m.domain;
  both("Sending SGS data...");
  // Table numbers count from 1, so c(1) is the sgs_cell[0] that velix_send_zadj reads. The names
  // only label the message when a table is too short.
  auto c = [&](int k) { return grid(d, core::at1(d.sgs_cell, k), "sgs cell table"); };
  auto u = [&](int k) { return grid(d, core::at1(d.sgs_u, k), "sgs u table"); };
  auto v = [&](int k) { return grid(d, core::at1(d.sgs_v, k), "sgs v table"); };
  int err = 0;
  solver_exchange().set_sgs_data(c(1), c(2), c(3), c(4), u(1), u(2), u(3), u(4), u(5), u(6), u(7), v(1), v(2), v(3),
                                 v(4), v(5), v(6), v(7), &err);
  check_code(err, "ERROR 3529 - Sending SGS data to VELIX Solver.");
}

// Sends tables 8 to 11 of the same face sets whose tables 1 to 7 go with velix_send_sgs_data, so
// both sets need at least eleven tables. The arguments are positional: their order is what tells
// the library one table from another.
void velix_send_sgs_mannings_n(VelixModel& m) {
  VelixDomain& d = m.domain;
  both("Sending SGS Mannings n data...");
  auto u = [&](int k) { return grid(d, core::at1(d.sgs_u, k), "sgs u table"); };
  auto v = [&](int k) { return grid(d, core::at1(d.sgs_v, k), "sgs v table"); };
  int err = 0;
  solver_exchange().set_sgs_mannings_n(u(8), u(9), u(10), u(11), v(8), v(9), v(10), v(11), &err);
  check_code(err, "ERROR 3529 - Sending SGS Mannings n data to VELIX Solver.");
}

// Builds one height per cell, the chosen ground less the cell's bed. A method outside 2 to 5
// leaves the ground at the bed, so the library then gets zeros.
void velix_send_zadj(VelixModel& m) {
  VelixDomain& d = m.domain;
  const int method = m.settings.sgs_depth_output;
  both("Allocating temporary memory for Spatial z_adj data...");
  std::vector<real> z_adj(cells(d), real(0));
  both("Sending Spatial z_adj data...");
  // Indexed by the method itself. Entries 0 and 1 are null, and the range test below keeps them
  // from being dereferenced.
  const std::span<real>* needed[6] = {nullptr, nullptr, &d.sgs_exact, &d.sgs_mean, &d.sgs_median, &d.sgs_cell[0]};
  if (method >= 2 && method <= 5) grid(d, *needed[method], "sgs elevations");
  // Method 5 reads the first four cell tables together, so checking the first alone would not do.
  if (method == 5)
    for (const auto& t : d.sgs_cell) grid(d, t, "sgs cell table");
  // Every cell of the padded grid, active or not: the chosen ground above the lowest.
  auto cell = [&](const std::span<real>& t, std::size_t e) { return e < t.size() ? static_cast<double>(t[e]) : 0.0; };
  for (int i = 1; i <= d.ni; ++i)
    for (int j = 1; j <= d.nj; ++j) {
      const std::size_t e = at(d, i, j);
      // zc holds the bed with its sign turned: a zc of -12.5 is a bed at 12.5, and a ground of
      // 13.0 then gives an adjustment of 0.5.
      const double bed = -static_cast<double>(d.zc[e]);
      double ground = bed;
      switch (method) {
        case 2: ground = cell(d.sgs_exact, e); break;
        case 3: ground = cell(d.sgs_mean, e); break;
        case 4: ground = cell(d.sgs_median, e); break;
        case 5: {
          const double vmax = cell(d.sgs_cell[0], e), c0 = cell(d.sgs_cell[1], e), c1 = cell(d.sgs_cell[2], e),
                       c2 = cell(d.sgs_cell[3], e), f = m.settings.sgs_percentile;
          // The answer comes back through ground, which holds the bed until then.
          solver_exchange().sgs_z_area_frac(&bed, &vmax, &c0, &c1, &c2, &f, &ground);
          break;
        }
        default: break;
      }
      z_adj[e] = static_cast<real>(ground - bed);
    }
  int err = 0;
  solver_exchange().add_zadj(z_adj.data(), &err);
  check_code(err, "ERROR 2323 - Sending output depth adjustment data to VELIX Solver.");
}

void velix_send_spatial_wrf(VelixModel& m) {
  VelixDomain& d = m.domain;
  both("Sending Spatial WrF data...");
  int err = 0;
  solver_exchange().set_spatial_wrf(grid(d, d.wrf_u, "wrf u"), grid(d, d.wrf_v, "wrf v"), &err);
  check_code(err, "ERROR 2323 - Sending Spatial WrF data to VELIX Solver.");
}

void velix_send_tracer_start(VelixModel& m) {
  int err = 0;
  solver_exchange().set_b(grid(m.domain, m.domain.ad_start, "ad start"), &err);
  check_code(err, "ERROR 4022 - Passing AD initial conditions");
}

// Three numbers such as 1, 2 and 3 become "VELIX Version: 1.2.3" before the padding.
std::string velix_version_string() {
  int major = 0, minor = 0, patch = 0;
  solver_exchange().dll_version(&major, &minor, &patch);
  return core::pad("VELIX Version: " + itxt(major) + "." + itxt(minor) + "." + itxt(patch), 40);
}

}  // namespace kivran::grid_solver_coupling

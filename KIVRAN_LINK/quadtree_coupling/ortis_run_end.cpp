/*
 * Drives the quadtree library at both ends of a run, through the table from ortis_run_library. The
 * restart load works on g_restart, which supplies the time step and the bed switch and takes back
 * the step the library returns. The instability report and the maxima read the library's model, so
 * they must come before ortis_release_solver. A restart that does not load and a count array that
 * cannot be allocated both end the run through stop.
 */
#include "quadtree_coupling/ortis_run_end.h"

#include <algorithm>
#include <new>
#include <string>
#include <vector>

#include "cell_selection/qt_elements.h"
#include "cell_selection/qt_mesh.h"
#include "core/exit_state.h"
#include "core/line_reader.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "core/text.h"
#include "grid_solver_coupling/coupling_step.h"
#include "grid_solver_coupling/solver_run_stats.h"
#include "kivran/module_reset.h"
#include "quadtree_coupling/ortis_run_library.h"
#include "quadtree_results/qt_results.h"

namespace kivran::quadtree_coupling {

namespace {
OrtisRestartState g_restart;
[[maybe_unused]] const bool kResetAdded = add_module_reset([] { g_restart.reset(); });

std::string itxt(std::int64_t v) { return core::trimmed_int(v); }

void both(int log, const std::string& text) { core::write_console_and_log(log, text); }

// The record is cleared before it is filled, because clearing it afterwards would wipe the text.
// The message goes out without a map position, and control does not return to the caller.
[[noreturn]] void stop(const std::string& line1, const std::string& detail = {}) {
  core::MessageRecord& m = core::message_record();
  core::clear_message();
  m.line(1) = line1;
  m.detail(1) = detail;
  core::gis_write_message(1, core::kNoLocation, core::kNoLocation);
  core::gis_exits();
}
}  // namespace

OrtisRestartState& ortis_restart_state() { return g_restart; }

void ortis_load_restart(const std::string& name, double time_h, int log) {
  const std::string n = core::trimmed(name);
  both(log, "");
  both(log, "Sending restart file: " + n);
  const cell_selection::QtModel& q = cell_selection::qt_model();
  // The library writes the file's counts back: it gets copies, so that the mesh keeps its own.
  const std::int32_t nc = static_cast<std::int32_t>(q.cells.size()), nu = static_cast<std::int32_t>(q.face_count(true)),
                     nv = static_cast<std::int32_t>(q.face_count(false));
  std::int32_t fc = nc, fu = nu, fv = nv, err = 0;
  std::int32_t load_z = g_restart.load_bed ? 1 : 0;
  // The library takes seconds, so 1.5 h goes in as 5400. The step is passed by address and read
  // back after the load.
  real t = static_cast<real>(time_h * 3600.0), dt = static_cast<real>(g_restart.time_step);
  ortis_run_library().load_restart(n.c_str(), &fc, &fu, &fv, &t, &dt, &load_z, &err, static_cast<std::int32_t>(n.size()));
  // Compared only when the read succeeded; with an error code the code itself is reported below. A
  // file of 480 cells on a mesh of 500 stops here, since its values would not line up with the
  // cells.
  if (err == 0 && (fc != nc || fu != nu || fv != nv)) {
    stop("ERROR 2671 - Failed to initialise Quadtree restart file: " + n,
         "The file holds " + itxt(fc) + " cells, " + itxt(fu) + " u-faces and " + itxt(fv) + " v-faces; the mesh has " +
             itxt(nc) + ", " + itxt(nu) + " and " + itxt(nv) + ".");
  }
  if (err != 0) stop("ERROR 2671 - Failed to initialise Quadtree restart file: " + n, "Quadtree ERROR Code (see velix.klf) = " + itxt(err));
  g_restart.time_step = static_cast<double>(dt);
  both(log, "Quadtree Restart file read: " + n);
}

std::int64_t ortis_instability_report(int log) {
  const std::size_t n = cell_selection::qt_model().cells.size();
  both(log, "");
  // Four bytes a cell, counted in thousands: 1,000,000 cells print as 4000 Kb, fewer than 250 as
  // 0.
  both(log, "Allocating " + itxt(static_cast<std::int64_t>(n / 250)) +
                "Kb memory for temporary VELIX array containing any NaN locations...");
  std::vector<std::int32_t> counts;
  try {
    // At least one element, so that a mesh without cells still hands the library a real address.
    counts.assign(std::max<std::size_t>(n, 1), 0);
  } catch (const std::bad_alloc&) {
    stop("ERROR 2146 - Could not allocate temporary memory (RAM) for VELIX Quadtree array containing any NaN locations.");
  }
  ortis_run_library().pull_nan_count(counts.data());
  std::int64_t total = 0;
  for (std::size_t k = 0; k < n; ++k) {
    if (counts[k] <= 0) continue;
    total += counts[k];
    // Cell numbers start at 1 and the array at 0, so counts[0] belongs to cell 1.
    const int cell = static_cast<int>(k + 1);
    real x = 0, y = 0;
    cell_selection::cell_face_coords(cell, "C", &x, &y);
    core::MessageRecord& m = core::message_record();
    core::clear_message();
    m.line(1) = "WARNING 2550 - " + itxt(counts[k]) + " instability timestep corrections recorded at cell " + itxt(cell) + ".";
    core::gis_write_message(0, static_cast<double>(x), static_cast<double>(y));
  }
  both(log, "");
  both(log, "Total number of High Control Numbers or NaNs (instabilities) causing a timestep correction was " + itxt(total) + ".");
  if (total > 0) both(log, "To see locations search for WARNING 2550 in .klf file or view _messages layer.");
  return total;
}

void ortis_receive_tracked_maximums(int log, int sgs_depth_method) {
  quadtree_results::QtMaximaSource src;
  src.pull_maximums = [](real* level, real* u, real* v, real* th, real* tv) {
    ortis_run_library().pull_maximums(level, u, v, th, tv);
  };
  // The library takes the index by address, so the record number goes into a local 32-bit copy.
  src.pull_scalar = [](int record, real* values, real* times) {
    std::int32_t k = record;
    ortis_run_library().pull_scalar_maximum(&k, values, times);
  };
  src.pull_cutoff = [](int record, real* first, real* duration) {
    std::int32_t k = record;
    ortis_run_library().pull_hazard_exceedance(&k, first, duration);
  };
  quadtree_results::ortis_pull_maximums(log, src, sgs_depth_method);
}

void ortis_release_solver() {
  // The run's statistics are fetched first: the reports read them after the release.
  namespace gsc = grid_solver_coupling;
  gsc::SolverRunStats& s = gsc::solver_run_stats();
  // A second call ends here, so the statistics are not fetched from a model already released.
  if (s.library_released) return;
  gsc::write_solver_run_stats(0, gsc::coupling_run().t);
  s.library_released = true;
  OrtisRunLibrary& x = ortis_run_library();
  if (x.finalise != nullptr) x.finalise();
}

// The model goes before the mesh. The library_released flag is not consulted, so finalise is
// called here even after ortis_release_solver.
void ortis_finalise() {
  OrtisRunLibrary& x = ortis_run_library();
  x.finalise();
  x.free_mesh();
}

}  // namespace kivran::quadtree_coupling

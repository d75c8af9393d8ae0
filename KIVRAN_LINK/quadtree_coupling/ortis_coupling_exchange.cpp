#include "quadtree_coupling/ortis_coupling_exchange.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "grid_solver_coupling/coupling_step.h"
#include "kivran/module_reset.h"
#include "quadtree_coupling/ortis_link_step.h"
#include "quadtree_coupling/ortis_run_library.h"

namespace kivran::quadtree_coupling {

namespace {

// The library's clock, s: the run's time at the first call, then on by what each call
// advanced; NaN before the first.
double g_library_s = std::nan("");

void run_model(double* t_end, double* po, double* t_max, double* advanced, int* err) {
  if (std::isnan(g_library_s)) g_library_s = grid_solver_coupling::coupling_run().t * 3600.0;
  ortis_run_library().run_model(t_end, po, t_max, advanced, err);
  // The QT lines' flow over the interval the mesh just took it, booked with the interval.
  if (advanced != nullptr && *advanced > 0) {
    ortis_book_qt_lines(g_library_s / 3600.0, (g_library_s + *advanced) / 3600.0);
    g_library_s += *advanced;
  }
}

void run_stats(int* counts, double* stats, double*) { ortis_run_library().run_stats(counts, stats); }

void save_restart(char* name, int* err, std::size_t length) {
  ortis_run_library().save_restart(name, err, static_cast<std::int32_t>(length));
}

// The groups' values in the library's 8-byte reals, handed on in the build's real; the
// buffer grows once, to the run's group count.
std::vector<double> g_group_buffer;

void pull_eval_groups(real* values, int* index) {
  const std::size_t n = static_cast<std::size_t>(std::max(grid_solver_coupling::coupling_run().eval_groups, 0));
  if (g_group_buffer.size() < n) g_group_buffer.resize(n);
  ortis_run_library().pull_evaluation_groups(g_group_buffer.data(), index);
  for (std::size_t k = 0; k < n; ++k) values[k] = static_cast<real>(g_group_buffer[k]);
}

}  // namespace

namespace {
int g_group_count = 0;
[[maybe_unused]] const bool kResetAdded = add_module_reset([] {
  g_group_count = 0;
  g_group_buffer.clear();
  g_library_s = std::nan("");
});
}  // namespace

int& ortis_evaluation_group_count() { return g_group_count; }

grid_solver_coupling::SolverExchange& ortis_coupling_exchange() {
  static grid_solver_coupling::SolverExchange x = [] {
    grid_solver_coupling::SolverExchange r;
    r.run_model = &run_model;
    r.run_stats = &run_stats;
    r.save_restart = &save_restart;
    r.pull_eval_groups = &pull_eval_groups;
    return r;
  }();
  return x;
}

}  // namespace kivran::quadtree_coupling

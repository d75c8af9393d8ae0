/*
 * Connects the coupled run to the quadtree library: the start copies the run's settings into the
 * shared step state, link and gridded values then pass in both directions, and the recorded plot
 * output is evaluated into the 1D results at the end. Functions that serve both schemes test for
 * the quadtree and otherwise hand over to the grid solver's counterpart. The evaluation relies on
 * the start time, interval and depth limit that start_ortis_run put in the step state, so that
 * must have run first.
 */
#include "grid_solver_run/ortis_engine_run.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "cell_selection/qt_mesh.h"
#include "commands/control_settings.h"
#include "control_passes/run_logs.h"
#include "core/text.h"
#include "gis_objects/domain_2d.h"
#include "grid_solver_coupling/coupling_step.h"
#include "grid_solver_coupling/solver_exchange.h"
#include "grid_solver_coupling/velix_gridded_inputs.h"
#include "map_output/map_state.h"
#include "network_hydraulics/jolda_step.h"
#include "network_hydraulics/results_pass.h"
#include "network_reader/jolda_options.h"
#include "network_reader/network_tables.h"
#include "network_reader/results_1d.h"
#include "quadtree_coupling/ortis_coupling_exchange.h"
#include "quadtree_coupling/ortis_link_step.h"
#include "quadtree_coupling/ortis_rain_grid.h"
#include "quadtree_coupling/ortis_run_end.h"
#include "quadtree_coupling/ortis_stepping.h"
#include "quadtree_coupling/ortis_virtual_pipes.h"
#include "quadtree_results/qt_po_locations.h"
#include "quadtree_results/qt_po_results.h"
#include "quadtree_results/qt_results.h"
#include "quadtree_setup/qt_mesh_data.h"
#include "run_outputs/structure_links.h"
#include "grid_solver_run/velix_links.h"
#include "grid_solver_run/velix_engine_run.h"
#include "time_step/link_flows.h"
#include "time_step/po_writer.h"
#include "run_state/time_loop_state.h"
#include "run_state/end_of_run_settings.h"

namespace kivran::grid_solver_run {

namespace gsc = kivran::grid_solver_coupling;
namespace qc = kivran::quadtree_coupling;
namespace rs = kivran::run_state;

namespace {
// Any scheme other than 3 takes the grid solver's branch wherever this is asked.
bool quadtree_run() { return commands::control_settings().solver_select == 3; }

// One pit on a virtual pipe is enough; start_ortis_run passes the answer to the step state.
bool any_virtual_pipe() {
  const network_reader::Network1d& net = network_reader::network_1d();
  for (const network_reader::Channel1d& ch : net.channels)
    if (network_reader::virtual_pipe_pit(ch)) return true;
  return false;
}
}  // namespace

// The reporting-location and structure-line columns at the 1D output records. The
// evaluation fills one row per plot-output time (levels NaN where it copies none); each
// record takes the row nearest its time, a level in place of the network's null, a flow or
// volume added to what the network's channels and nodes gave it. The maxima and largest
// changes of the locations the mesh reports are then those of their series.
namespace {
// Each table is stored row by row: item i of row r stands at r times the items per row plus i,
// with r below n.
struct OneDRows {
  int n = 0;
  std::vector<double> levels, flows, volumes, groups;
};

// Works in two passes: the first merges the rows into the record series, the second rebuilds the
// extremes from the merged series. Flows, volumes and structure flows are added, so a second call
// with the same rows would count them twice.
void record_qt_po_in_1d_results(const OneDRows& rows, double start_h, double interval_s) {
  namespace nr = network_reader;
  nr::Results1d& out = nr::results_1d();
  nr::ReportingLocations& rl = nr::reporting_locations();
  // Both values are divisors further down, so an empty table or a zero interval has to leave here.
  if (rows.n < 1 || interval_s <= 0) return;
  // The three arrays share one index: 0 for points with levels, 1 for lines with flows, 2 for
  // regions with volumes.
  const std::array<std::int32_t, 3> counts{out.n_rl_points, out.n_rl_lines, out.n_rl_regions};
  const std::array<const std::vector<double>*, 3> from{&rows.levels, &rows.flows, &rows.volumes};
  const std::array<std::vector<real>*, 3> to{&out.rl_h_series, &out.rl_q_series, &out.rl_vol_series};
  // The structure columns are recovered from the table's size: 12 values over 4 rows are 3
  // columns.
  const std::int32_t qs = static_cast<std::int32_t>(rows.groups.size() / static_cast<std::size_t>(rows.n));
  // Marks the items that received something from the rows, so the second pass leaves the extremes
  // of the others as they are.
  std::array<std::vector<bool>, 3> touched;
  for (std::size_t kind = 0; kind < 3; ++kind) touched[kind].assign(static_cast<std::size_t>(counts[kind]), false);
  // Records count from 1, so record 1 stands exactly at the first record time.
  const auto hours = [&](std::int32_t k) {
    return static_cast<double>(out.first_record_time) + (k - 1) * static_cast<double>(out.record_interval);
  };
  for (std::int32_t k = 1; k <= out.n_records; ++k) {
    // With a start at 0 h and an interval of 300 s, a record at 0.26 h gives 936 / 300 = 3.12 and
    // takes row 3. A record that rounds to a row outside the table keeps what it has.
    const double x = (hours(k) - start_h) * 3600.0 / interval_s;
    const long row = std::lround(x);
    if (row < 0 || row >= rows.n) continue;
    const std::size_t r = static_cast<std::size_t>(row);
    for (std::size_t kind = 0; kind < 3; ++kind) {
      const auto items = static_cast<std::size_t>(counts[kind]);
      for (std::size_t i = 0; i < items; ++i) {
        const double v = (*from[kind])[r * items + i];
        const std::size_t at = core::index0(k) * items + i;
        if (at >= to[kind]->size()) continue;
        if (kind == 0) {
          // NaN marks a point whose level was not filled in; the network's own level then stays.
          if (std::isnan(v)) continue;
          (*to[kind])[at] = static_cast<real>(v);
          touched[kind][i] = true;
        } else if (v != 0.0) {
          (*to[kind])[at] += static_cast<real>(v);
          touched[kind][i] = true;
        }
      }
    }
    const auto structures = static_cast<std::size_t>(std::max(out.n_structures, 0));
    // The two tables have different widths: the source steps by qs columns, the results by all
    // structures, so the two offsets can't be shared.
    for (std::int32_t g = 1; g <= qs && g <= out.n_structures; ++g) {
      const std::size_t at = core::index0(k) * structures + core::index0(g);
      if (at < out.sq_series.size())
        out.sq_series[at] += static_cast<real>(rows.groups[r * static_cast<std::size_t>(qs) + core::index0(g)]);
    }
  }
  // Records still holding this null are left out of the extremes. The number is exact in single
  // precision too, so a plain comparison finds it.
  constexpr double kNull = -99999.0;
  for (std::size_t kind = 0; kind < 3; ++kind) {
    const auto items = static_cast<std::size_t>(counts[kind]);
    for (std::size_t i = 0; i < items && i < rl.tables[kind].size(); ++i) {
      if (!touched[kind][i]) continue;
      nr::RlRecord& rec = rl.tables[kind][i];
      bool first = true;
      double previous = 0;
      for (std::int32_t k = 1; k <= out.n_records; ++k) {
        const std::size_t at = core::index0(k) * items + i;
        if (at >= to[kind]->size()) break;
        const double v = static_cast<double>((*to[kind])[at]);
        if (v == kNull) continue;
        const double t = hours(k) * 3600.0;
        // A line's largest flow is by magnitude and keeps its sign.
        const bool larger = kind == 1 ? std::fabs(v) > std::fabs(static_cast<double>(rec.rl_max)) : v > rec.rl_max;
        // The first valid record replaces whatever maximum was stored before, even a larger one,
        // so the result depends on this series alone.
        if (first || larger) rec.rl_max = static_cast<real>(v), rec.rl_max_time = static_cast<real>(t);
        if (first) {
          rec.rl_rate_max = real(0), rec.rl_rate_max_time = static_cast<real>(t);
        } else if (std::fabs(v - previous) > std::fabs(static_cast<double>(rec.rl_rate_max))) {
          // The change keeps its sign but is compared by size: levels 1.0, 1.4, 0.8 first store
          // 0.4, then -0.6. As previous holds the last valid value, a change can span skipped
          // records.
          rec.rl_rate_max = static_cast<real>(v - previous), rec.rl_rate_max_time = static_cast<real>(t);
        }
        first = false;
        previous = v;
      }
    }
  }
}
}  // namespace

// The plot-output columns from the series the library recorded, once at the end of the run:
// the library keeps entry e (from 0) at e times the time count plus the output, the columns
// read entry e (from 1) at e times the time count, so the series move up one block.
void evaluate_quadtree_po() {
  namespace qr = quadtree_results;
  const qc::OrtisStepState& st = qc::ortis_step_state();
  qr::QtPoStore& z = qr::qt_po_store();
  const std::vector<double>& recorded = gsc::coupling_run().po_values;
  // The time capacity, not the number of outputs written, is the distance between two entries in
  // both layouts.
  const std::size_t block = static_cast<std::size_t>(std::max(z.time_capacity, 0));
  const std::size_t entries = cell_selection::qt_model().po_elements.size();
  // The extra leading block stays zero. With a capacity of 100, sample 5 of entry 0 moves from
  // position 5 to position 105.
  std::vector<double> series((entries + 1) * block, 0.0);
  for (std::size_t e = 0; e < entries; ++e)
    for (std::size_t k = 0; k < block && e * block + k < recorded.size(); ++k)
      series[(e + 1) * block + k] = recorded[e * block + k];
  z.n_out = st.po_times;
  qr::QtPoEvalSettings s;
  s.wet_dry_depth = st.wet_dry_depth;
  s.extremes = time_step::po_writer_settings_from_run().extremes;
  s.start_hours = st.po_start_h;
  s.interval_s = st.po_interval_s;
  s.one_d = gsc::coupling_run().has_1d;
  // The 1D part's reporting locations and structure records, one row per plot-output time.
  const network_reader::Results1d& out = network_reader::results_1d();
  const network_reader::ReportingLocations& rl = network_reader::reporting_locations();
  OneDRows rows;
  // Never more rows than the store has room for, and never a negative count, as the table sizes
  // below are multiplied from it.
  rows.n = std::max(std::min(st.po_times, z.time_capacity), 0);
  const auto n = static_cast<std::size_t>(rows.n);
  const int qs = std::min(run_outputs::structure_flow_table().qs_count, std::max(out.n_structures, 0));
  // Levels start as NaN because they replace the network's value and a gap must be recognisable.
  // The other three tables are added to the results, so zero is their neutral start.
  rows.levels.assign(n * static_cast<std::size_t>(std::max(out.n_rl_points, 0)), std::nan(""));
  rows.flows.assign(n * static_cast<std::size_t>(std::max(out.n_rl_lines, 0)), 0.0);
  rows.volumes.assign(n * static_cast<std::size_t>(std::max(out.n_rl_regions, 0)), 0.0);
  rows.groups.assign(n * static_cast<std::size_t>(std::max(qs, 0)), 0.0);
  std::vector<int> nodes;
  for (const network_reader::RlRecord& r : rl.tables[0]) nodes.push_back(r.rl_node);
  qr::QtPoOneDSeries d;
  d.rl_points = std::max(out.n_rl_points, 0);
  d.rl_lines = std::max(out.n_rl_lines, 0);
  d.rl_regions = std::max(out.n_rl_regions, 0);
  d.groups = std::max(qs, 0);
  d.rl_point_node = nodes;
  // The evaluation writes into the tables of rows through these members, and the merge afterwards
  // reads them from rows. The tables must therefore not be resized between here and that call.
  d.rl_point_levels = rows.levels;
  d.rl_line_flows = rows.flows;
  d.rl_region_volumes = rows.volumes;
  d.group_flows = rows.groups;
  qr::evaluate_qt_po(series, st.po_times, s, &d);
  record_qt_po_in_1d_results(rows, st.po_start_h, st.po_interval_s);
}

void select_run_library() {
  // A quadtree run steps its library through a record of its own; the grid solver's table
  // stays as it is for the next run.
  gsc::select_stepping_exchange(quadtree_run() ? &qc::ortis_coupling_exchange() : nullptr);
}

// Expects the run's clock, the rainfall switch and the mesh to be in place already, since it
// copies from them. Later changes to the control settings don't reach the copied values.
void start_ortis_run() {
  const commands::ControlSettings& c = commands::control_settings();
  const rs::TimeLoop& loop = rs::time_loop();
  gsc::CouplingRun& r = gsc::coupling_run();
  r.eval_groups = qc::ortis_evaluation_group_count();
  if (r.rain_on) {
    qc::start_ortis_rainfall(loop.start_time);
    r.next_rain = loop.start_time;
  }
  qc::OrtisStepState& st = qc::ortis_step_state();
  // Must come before the assignments below, which it would otherwise wipe out.
  st.reset();
  st.previous_write_time = loop.previous_map_time;
  st.console_window_pending = loop.window_pending;
  // The prefix is trimmed so that trailing blanks don't end up inside the file name.
  st.stats_file = std::string(core::trim(c.end_stage.output_prefix)) + "_velix_run_stats.txt";
  st.restart_requested = c.interface.read_restart;
  st.restart_file = std::string(core::trim(c.interface.restart_file_2d));
  qc::ortis_restart_state().load_bed = c.solver.velix_restart_geometry == 1;
  st.rain_on = r.rain_on;
  st.virtual_pipes = any_virtual_pipe();
  st.tracked_maximums = c.end_stage.any_zone_maxima;
  st.gpu = c.solver.hardware_gpu;
  const cell_selection::QtModel& q = cell_selection::qt_model();
  st.po_locations = static_cast<int>(q.po_objects.size());
  st.po_capacity = quadtree_results::qt_po_store().time_capacity;
  // The end of the run writes the plot output of the mesh's locations.
  rs::EndOfRunSettings& e = rs::end_of_run_settings();
  e.po_on = st.po_locations > 0;
  e.po_locations = st.po_locations;
  // Plot output can't start before the run does: an output start of 0 h in a run from 2 h becomes
  // 2 h. The evaluation later counts its rows from this time.
  st.po_start_h = std::max(static_cast<double>(c.times.time_series_output_start), loop.start_time);
  st.po_interval_s = static_cast<double>(c.output_timing.time_series_output_interval);
  st.wet_dry_depth = static_cast<double>(core::at1(c.hydraulics.wetting.cell_wet_dry_depth, std::size_t{1}));
  st.verbose = c.files.verbose_on;
  // A reference into the step state, so the switches set here take effect there directly. They
  // have to follow the reset as well.
  qc::OrtisPullSwitches& p = st.pulls;
  p.hr_interpolation = c.map_output.hr_interpolation_approach > 0;
  p.linked_values = !q.corner_links.empty();
  p.rainfall = q.options.want_rainfall_output;
  p.dt_minimum = q.options.want_dt_minimum;
  p.eddy_viscosity = q.options.want_viscosity;
  p.material_loss = q.options.want_material_loss;
  p.mannings_n = q.options.manning_pulled;
  p.infiltration = q.options.has_soil;
  p.qt_sgs = q.options.sgs_on;
  p.engine_sgs = c.extras.sgs;
  p.zero_negative_depths = c.map_output.zero_negative_depths;
  p.breakline_adjust = c.map_output.hr_thin_z_line_output_adjust;
}

// Only the workspace arrays and the two flags are used; the remaining arguments are there for the
// stage's signature and are cast to void. The workspace is handed on before the stage runs.
void ortis_s4b_stage(real* t, void* x1, std::int32_t* n1, void* x3, void* x2, std::int32_t* n2, real* a,
                     std::int32_t* ia, logical4* l, double* d, char* c, logical4* stop, logical4* done, std::size_t n) {
  // The run's start and the map output's workspace are the coupled run's, as on the grid solver.
  velix_s4b_workspace(a, ia, l, d, c);
  qc::ortis_s4b(*stop, *done);
  // Returns the flag that start_ortis_run copied into the step state, so the time loop sees what
  // the stage did with it.
  rs::time_loop().window_pending = qc::ortis_step_state().console_window_pending;
  (void)t, (void)x1, (void)n1, (void)x3, (void)x2, (void)n2, (void)n;
}

// The pending restart is written first, before the results phase is closed.
void close_quadtree_1d_results() {
  write_pending_1d_restart();
  network_hydraulics::close_results_phase(network_hydraulics::jolda_state());
}

// Either way the links go to the library; the quadtree's push also needs the wet and dry depth,
// read from the link settings of domain 1.
void push_solver_links() {
  if (!quadtree_run()) return push_velix_links();
  qc::ortis_push_links(qc::ortis_non_vp_sx(),
                       static_cast<double>(time_step::link_settings_from_run(1).wet_dry_depth));
}

void pull_solver_links() {
  if (!quadtree_run()) return pull_velix_links();
  const time_step::LinkSettings l = time_step::link_settings_from_run(1);
  const commands::ControlSettings& c = commands::control_settings();
  qc::OrtisLinkSettings s;
  s.wet_dry_depth = static_cast<double>(l.wet_dry_depth);
  s.negative_depth = static_cast<double>(c.hydraulics.stability.negative_depth_value);
  // The flow cut-off's switch is folded into its depth, zero standing for off, while the head
  // cut-off keeps a separate switch beside its depth.
  s.flow_cutoff = l.flow_cutoff ? static_cast<double>(l.flow_cutoff_depth) : 0.0;
  s.head_cutoff_on = l.head_cutoff;
  s.head_cutoff = static_cast<double>(l.head_cutoff_depth);
  // Face flows are asked for when either the head adjustment or a loss option needs them.
  s.face_flows = c.hydraulics.wetting.sx_head_adjustment || network_reader::jolda_options().sx_losses_code > 0;
  s.t = gsc::coupling_run().t;
  // The pull's return value is added to a running total for the whole run, not stored in its
  // place.
  gsc::coupling_run().neg_sx += qc::ortis_pull_links(s);
}

int send_gridded_inputs(double time_s, bool both_frames) {
  return quadtree_run() ? qc::ortis_send_gridded_inputs(time_s, both_frames)
                        : gsc::velix_send_gridded_inputs(time_s, both_frames);
}

void end_of_call_pulls() {
  // The quadtree's fields come back at its output times only.
  if (!quadtree_run()) velix_pull_fields();
}

// The mesh's level and the current 2D domain change together, so code that reads either one works
// on the same level.
void select_quadtree_output_level(std::int32_t level) {
  cell_selection::qt_model().current_level = level;
  gis_objects::kdinit_2d_domain(level);
}

void quadtree_point_values(int type, int zone, bool maximum, bool vector, const map_output::TimePass& pass,
                           std::vector<float>& values, std::vector<float>& vectors) {
  // The zone indexes the point counts directly, from 0. A zone outside the list, or a negative
  // count, gives no points and leaves both outputs empty.
  const std::vector<std::int32_t>& points = quadtree_setup::qt_mesh_data().results.zone_points;
  const std::size_t n = zone >= 0 && static_cast<std::size_t>(zone) < points.size()
                            ? static_cast<std::size_t>(std::max(points[static_cast<std::size_t>(zone)], 0))
                            : 0;
  // A vector type's pairs alone: the map output reads no scalar of it.
  values.assign(vector ? 0 : n, 0.0f);
  // Two numbers per point, so 50 points need 100. The array that isn't asked for is emptied, so
  // nothing from an earlier call stays in it.
  vectors.assign(vector ? 2 * n : 0, 0.0f);
  quadtree_results::QtFillRequest r;
  r.is_scalar = !vector;
  r.type = type;
  r.n_points = static_cast<std::int32_t>(n);
  r.is_maximum = maximum;
  r.zone = zone;
  // A time output: k the cut-off (one past the last for the times of peak), v its first
  // time or duration (level or speed for the peaks).
  r.is_time_output = pass.time_output_mode || type == 22;
  r.time_index = pass.k;
  r.time_selector = pass.v;
  r.hazard_tmax = pass.tmax_hazard;
  r.other_tmax = pass.tmax_user;
  quadtree_results::ortis_fill_results(r, values, vectors, quadtree_results::qt_fill_settings());
}

// Zone 0 or below means the whole mesh. Here zone 1 is the first entry of the output zones, unlike
// the direct index in quadtree_point_values, and an unknown zone counts zero cells.
std::int32_t quadtree_zone_cell_count(std::int32_t zone) {
  const cell_selection::QtModel& q = cell_selection::qt_model();
  if (zone <= 0) return static_cast<std::int32_t>(q.cells.size());
  const std::size_t z = static_cast<std::size_t>(zone - 1);
  if (z >= q.output_zones.size()) return 0;
  // The zone holds one flag per cell, and only flags equal to 1 are counted.
  return static_cast<std::int32_t>(std::count(q.output_zones[z].begin(), q.output_zones[z].end(), std::uint8_t{1}));
}

void ortis_pull_tracked_maximums() {
  qc::ortis_receive_tracked_maximums(control_passes::run_logs().log_unit, map_output::map_run_settings().sgs_depth_output);
}

}  // namespace kivran::grid_solver_run

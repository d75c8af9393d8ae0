/*
 * Advances the run one segment per call: writes the outputs due at the time already reached, runs
 * the library to the next output or rainfall time, then converts the fields it returns.
 * medrak_initialise gathers g_model and sizes the arrays in g_state, and medrak_s4 passes that
 * same model to fast_engine_step. Since outputs are written at the start of a call, the last state
 * needs a further call with done set, which runs no segment.
 */
#include "fast_engine_coupling/time_loop.h"

#include <algorithm>
#include <string>

#include "commands/control_settings.h"
#include "control_passes/run_logs.h"
#include "control_passes/zone_outputs.h"
#include "core/console.h"
#include "core/interrupt.h"
#include "core/run_state.h"
#include "grid_solver_coupling/coupling_step.h"
#include "grid_solver_coupling/velix_gridded_inputs.h"
#include "time_step/rainfall_grid.h"
#include "core/messages.h"
#include "core/not_available.h"
#include "core/numbers.h"
#include "core/status_log.h"
#include "core/text.h"
#include "fast_engine_coupling/boundary_check.h"
#include "fast_engine_coupling/finalise.h"
#include "fast_engine_coupling/gpu_exchange.h"
#include "fast_engine_coupling/handover.h"
#include "grid_solver_coupling/velix_initialise.h"
#include "kivran/export.h"
#include "kivran/module_reset.h"

namespace kivran::fast_engine_coupling {

namespace gsc = grid_solver_coupling;

namespace {
FastLoopServices g_services;
FastLoopState g_state;
[[maybe_unused]] const bool kResetAdded = add_module_reset([] { g_state.reset(); });

constexpr int kConsoleWidth = 70;

std::string hhmmss(double hours) { return std::string(core::trim(core::hours_to_hhmmss(static_cast<real>(hours)))); }

// The rainfall grid in force over the segment of `segment_s` seconds that ends at `time_s`,
// to the library; the sequence's next grid time moves on, and the rainfall maps' layers take
// the grid's rate and add its depth over the segment.
void set_gridded_rainfall(const gsc::VelixSettings& s, double time_s, double segment_s) {
  gsc::GriddedInputState& g = gsc::gridded_input_state();
  if (!s.gridded_rainfall || g.rain.empty()) return;
  // The lookup is one second before the segment's end: a segment ending at 1800 s asks for 1799 s
  // and not for the instant at which the next grid may begin.
  time_step::rainfall_grid(control_passes::run_logs().log_unit, (time_s - 1.0) / 3600.0, g.rain,
                           gsc::coupling_run().next_rain, true);
  std::vector<real>& layers = g_state.rain_layers;
  // The first half holds the rate, the second the running depth. The zero-length segment at the
  // pre-run sets the rate and adds no depth.
  if (layers.size() == 2 * g.rain.size()) {
    const std::size_t n = g.rain.size();
    const real segment = static_cast<real>(segment_s);
    for (std::size_t k = 0; k < n; ++k) {
      layers[k] = g.rain[k];
      layers[n + k] += segment * g.rain[k];
    }
  }
  int err = 0;
  gpu_exchange().set_gridded_rainfall(g.rain.data(), &err);
  // A grid the library refused would only show later as an unstable run.
  check_return(err, "ERROR 2440 - Problem with sending gridded rainfall to GPU.");
}
}  // namespace

FastLoopServices& fast_loop_services() { return g_services; }
FastLoopState& fast_loop_state() { return g_state; }

// t comes in as the time reached and goes out as the end of the new segment, in hours, while the
// library and st.run_to work in seconds.
void fast_engine_step(gsc::VelixModel& m, double& t, bool& stop, bool done) {
  FastLoopState& st = g_state;
  gsc::VelixDomain& d = m.domain;
  GpuExchange& x = gpu_exchange();
  // Taken before t moves, so the unstable message names the start of the failed segment: a run
  // from 0 that fails at 900 s reports 0:00:00.
  const std::string time_text = hhmmss(t);
  const FastGrid grid{d.ni, d.nj, d.i1, d.i2, d.j1, d.j2};
  const double gap = st.next_target - st.previous_target;
  // The console window, once; on GPU hardware the title then names the devices in use.
  if (st.title_pending && st.own_console) {
    core::set_console_window(0, 0, 40, kConsoleWidth);
    st.title_pending = false;
    if (m.settings.hardware_gpu) {
      std::string devices = "   GPU Devices: ";
      for (std::size_t k = 0; k < m.settings.gpu_devices.size(); ++k)
        devices += (k ? " " : "") + std::string(core::trim(core::int_to_text(m.settings.gpu_devices[k])));
      if (core::set_console_title(std::string(core::trim_right(core::console_title())) + devices))
        core::console_line("WARNING 0620 - Issue setting console title. Please contact " +
                           std::string(core::kSupportContact) + ".");
    }
  }
  double gl = 0.0;
  if (!st.pre_run_done) {
    // The engine's bed depths are positive down, the library's elevations positive up. The grid is
    // flipped in place and flipped back before the return code is checked, so a refusal finds the
    // engine's beds restored.
    for (real& z : d.zc) z = -z;
    int err = 0;
    x.pre_run(d.zc.data(), &err);
    for (real& z : d.zc) z = -z;
    // A pre-run the library refused would only show later as an unstable run.
    check_return(err, "ERROR 2440 - Problem with the GPU pre-run.");
    set_gridded_rainfall(m.settings, m.settings.start_time * 3600.0, 0.0);
    st.previous_run_to = m.settings.start_time * 3600.0;
    st.run_to = st.previous_run_to;
    st.pre_run_done = true;
    gl = -99999.0;
  }
  // The outputs due now.
  core::need(g_services.read_entries, "The fast engine's output slots are")(st.entries);
  const gsc::OutputDecision out = gsc::decide_outputs(st.entries, t, gap, stop);
  // Targets move only when an output was due. A segment cut short at 0.2 h by a rainfall grid
  // leaves a 0.5 h target standing for the next call.
  if (out.write) {
    st.previous_target = st.next_target;
    st.next_target = gsc::next_output_time(st.entries, st.end_time);
  }
  g_services.store_entries(st.entries);
  gsc::CouplingRun& run = gsc::coupling_run();
  if (run.summary_interval == 0) {
    core::need(gsc::coupling_step_services().write_summary_file, "The run's summary file is")("STARTED");
    run.summary_interval = -1;
  }
  core::write_status_log(3);
  if (out.write) {
    const double output_time = stop ? t : out.output_time;
    double clock_h = 0, cpu_h = 0;
    core::need(g_services.run_clocks, "The run's clocks are")(clock_h, cpu_h);
    both_lines("Writing GPU Output at: " + hhmmss(output_time) + "  Clock Time: " + hhmmss(clock_h) +
               "  CPU Time: " + hhmmss(cpu_h));
    std::int64_t wet = 0;
    pre_write(grid, d.zc, d.h, d.u, d.v, m.settings.wet_dry_depth, m.settings.defaults_version >= 2016,
              st.output, wet);
    core::need(g_services.prepare_output, "The fast engine's output preparation is")(st.output.level);
    both_lines("Wet:" + core::edit_i(wet, 12) + "  Vol:" + core::edit_f(st.run_volume, 20, 1));
    core::need(g_services.map_output, "The map output is")(output_time, true);
  }
  // This needs the length of the segment just finished, so it comes before run_to moves on.
  gsc::write_running_summary_if_due(run, st.run_to - st.previous_run_to);
  if (done) {
    fast_engine_final_call(m, st.po_values);
    return;
  }
  st.previous_run_to = st.run_to;
  // With t at 0, the target at 0.5 h and the next rainfall grid at 0.2 h, the segment ends at 720
  // s, not 1800. That is settled before set_gridded_rainfall moves next_rain on.
  st.run_to = 3600.0 * st.next_target;
  // A rainfall grid that starts before the next output ends the segment there.
  if (m.settings.gridded_rainfall && run.next_rain > t) st.run_to = 3600.0 * std::min(run.next_rain, st.next_target);
  both_lines("GPU Solver at time" + core::edit_f(t, 12, 3) + "  GL" + core::edit_f(gl, 9, 3));
  set_gridded_rainfall(m.settings, st.run_to, st.run_to - st.previous_run_to);
  real run_to = static_cast<real>(st.run_to), t_max = 0, dt = 0;
  int err = 0;
  // The library is handed a pointer to at least one element, as an empty vector's data may be
  // null.
  if (st.po_values.empty()) st.po_values.assign(1, real(0));
  x.run_model(&run_to, st.po_values.data(), &t_max, &dt, &err);
  st.last_maxima_change = static_cast<double>(t_max) / 3600.0;
  // There is no early return: the fields are still pulled and converted, so the final call can
  // write the state where the run stopped. Reaching 900 s sets next_target and t to 0.25 h.
  if (err == 1) {
    stop = true;
    st.run_to = static_cast<double>(run_to);
    st.next_target = st.run_to / 3600.0;
  }
  // The library's bed elevations and depths back into the engine's bed depths and levels.
  x.pull_zhuv(d.zc.data(), d.h.data(), d.u.data(), d.v.data());
  for (real& z : d.zc) z = -z;
  // The volume is summed from depths, so each cell is added before its h becomes a level. Two
  // cells of 50 m2 at depth 0.5 with a wet/dry depth of 0.002 give 2 * 50 * 0.4981 = 49.81.
  double sum = 0.0;
  const double wd = m.settings.wet_dry_depth;
  for (int j = d.j1; j <= d.j2; ++j)
    for (int i = d.i1; i <= d.i2; ++i) {
      const std::size_t e = static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(d.ni) + static_cast<std::size_t>(i - 1);
      if (d.code[e] >= 1) sum += static_cast<double>(d.h[e]) - wd + 0.0001;
      // The bed is already negated here: depth 0.5 over zc = -10 gives level 10.5. Cells outside
      // the window keep the pulled depth.
      d.h[e] = d.h[e] - d.zc[e];
    }
  // The soils' state: infiltrated depth, soil moisture and infiltration rate.
  if (d.soils && !st.infiltration.empty())
    x.pull_ciscir(st.infiltration.data() + grid.cells(), st.infiltration.data(), st.infiltration.data() + 2 * grid.cells());
  // Levels that stand out from both neighbours along an index, smoothed for the output.
  if (const int passes = commands::control_settings().solver.gpu_smooth_output_iterations; passes >= 1)
    smooth_levels(grid, passes, d.zc, d.h, wd, st.output);
  corner_update(d);
  // sum was taken before the smoothing, so the volume is that of the library's own depths.
  st.run_volume = sum * m.settings.cell_size[0] * m.settings.cell_size[1];
  t = st.run_to / 3600.0;
  run.t = t;
  core::run_state().current_time = t;
  if (st.end_after_maxima > 0 && t - st.last_maxima_change > st.end_after_maxima) {
    // cutoff_time, run.t and the run state keep the time really reached; t alone is replaced by
    // the end time plus its margin, so that a loop running up to the end time finishes.
    st.cutoff_time = t;
    st.maxima_cutoff = true;
    t = st.end_time + st.end_margin;
  }
  if (stop) {
    core::console_line("");
    core::post_message(1, "ERROR 2998 - GPU simulation unstable after time " + time_text + ".");
  }
}

// Recomputes the four corners around each shape's cell; corner (i, j) lies between cells (i, j)
// and (i + 1, j + 1). It reads bed depths, so after a pull the sign change has to come first.
void corner_update(const gsc::VelixDomain& d) {
  // An empty window has to leave here, since std::clamp needs its low bound not above its high
  // one.
  if (d.zh.empty() || d.i2 < d.i1 || d.j2 < d.j1) return;
  auto at = [&](int i, int j) {
    return static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(d.ni) + static_cast<std::size_t>(i - 1);
  };
  // Clamping repeats window cells in place of those outside. For a window of 3..5 by 3..4, corner
  // (2, 3) takes (3, 3) twice and (3, 4) twice: beds of -33 and -43 give -38.
  auto bed = [&](int i, int j) { return d.zc[at(std::clamp(i, d.i1, d.i2), std::clamp(j, d.j1, d.j2))]; };
  for (const gsc::VelixVariableZ& z : d.variable_z) {
    const int a = z.ints5[0], b = z.ints3[0];
    if (a == 0 || b == 0) continue;
    for (int j = b - 1; j <= b; ++j)
      for (int i = a - 1; i <= a; ++i) {
        // Cell (1, 1) would ask for corners at index 0, which have no element.
        if (i < 1 || j < 1 || i > d.ni || j > d.nj) continue;
        d.zh[at(i, j)] = real(0.25) * (bed(i, j) + bed(i + 1, j) + bed(i, j + 1) + bed(i + 1, j + 1));
      }
  }
}

namespace {
gsc::VelixModel g_model;
[[maybe_unused]] const bool kModelReset = add_module_reset([] { g_model = gsc::VelixModel{}; });
}  // namespace

void medrak_initialise(real* a, std::int32_t* ia, logical4* l, double* dd, char* c) {
  g_model = gsc::VelixModel{};
  core::need(gsc::coupling_services().gather_model, "The fast engine's model gathering is")(1, a, ia, l, dd, c, g_model);
  // The 1D network's pits and the cells of their nodes.
  if (g_model.settings.linked_1d || g_model.settings.virtual_pipes)
    core::need(gsc::coupling_services().gather_1d_links, "The 1D network's links are")(g_model);
  fast_engine_initialise_model(g_model);
  // Three grids end to end; fast_engine_step passes pull_ciscir the second, the first and the
  // third, in that order.
  if (g_model.domain.soils)
    g_state.infiltration.assign(3 * static_cast<std::size_t>(g_model.domain.ni) * static_cast<std::size_t>(g_model.domain.nj),
                                real(0));
  if (control_passes::zone_outputs().switches.rainfall)
    g_state.rain_layers.assign(2 * static_cast<std::size_t>(g_model.domain.ni) * static_cast<std::size_t>(g_model.domain.nj),
                               real(0));
  // Counts below one are raised to one, so the array is not empty. With 3 locations and 7 times it
  // has 21 values, and the second location starts at element 7.
  const int rows = static_cast<int>(g_model.domain.po_i.size());
  // The library keeps location p's series from (p - 1) * the plot-output times on.
  g_state.po_values.assign(static_cast<std::size_t>(std::max(rows, 1)) *
                               static_cast<std::size_t>(std::max(g_model.settings.plot_output_times, 1)),
                           real(0));
}

void medrak_s4(real* t, real* a, std::int32_t* ia, logical4* l, double* dd, char* c, logical4* stop, logical4* done) {
  core::need(g_services.begin_call, "The fast engine's run start is")(a, ia, l, dd, c);
  double tt = static_cast<double>(*t);
  bool s = is_true(*stop);
  const bool final_call = is_true(*done);
  fast_engine_step(g_model, tt, s, final_call);
  *stop = s ? kTrue4 : kFalse4;
  *t = static_cast<real>(tt);
  // The user's answer to the interrupt question ends the run after this segment.
  if (!final_call && !s && core::poll_user_interrupt()) {
    *done = kTrue4;
    // done goes back raised while stop stays false, which tells a user's end from an unstable run.
    core::post_message(1, "GPU simulation interrupted by User.");
  }
}

}  // namespace kivran::fast_engine_coupling

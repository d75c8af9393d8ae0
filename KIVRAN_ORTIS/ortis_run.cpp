// Module data: none (the formatted time is a work area written before it is read).
#include "ortis_run.h"

#include <algorithm>
#include <chrono>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "ortis_flux_rules.h"
#include "ortis_fluxes.h"
#include "ortis_groups.h"
#include "ortis_inputs.h"
#include "ortis_kernels_k.h"
#include "ortis_maxima.h"
#include "ortis_momentum.h"
#include "ortis_solver_log.h"
#include "ortis_stats_k.h"
#include "ortis_sources.h"
#include "solver_log.h"

namespace kivran::ortis {

namespace {

using namespace rules;

std::size_t n_cells() { return static_cast<std::size_t>(solver().m.o.nCells); }

// Clears the first count slots of a buffer on the host and on the hardware.
template <class V>
void clear_slots(std::vector<V>& host, StateArray& dev, std::size_t count) {
  std::fill(host.begin(), host.begin() + static_cast<std::ptrdiff_t>(count), V(0));
  copy_array(dev.p, host.data(), count, sizeof(V), kToDevice);
}

// Sums (or maximises) group g of a host buffer into its first slot, slots 1 to 63 in order.
template <class V>
V group_sum(const std::vector<V>& b, std::size_t g) {
  V s = b[64 * g];
  for (std::size_t k = 1; k < 64; ++k) s += b[64 * g + k];
  return s;
}
std::uint32_t group_max(const std::vector<std::uint32_t>& b, std::size_t g) {
  std::uint32_t s = b[64 * g];
  for (std::size_t k = 1; k < 64; ++k) s = b[64 * g + k] > s ? b[64 * g + k] : s;
  return s;
}

StatsScalars stats_scalars(const Model& m) {
  const Options& o = m.o;
  return {o.wetDepthThreshold, o.dryDepthThreshold, o.g, o.nUnitsFactor, o.AD_kl, o.AD_kt, o.AD_Dw, o.NuLimit,
          o.NcLimit, o.NdLimit, o.maxVelCutoffDepth, o.SGS_rMin, o.nutM, o.nutC, o.turbulenceModel, m.switches};
}

// The cells' terms of a reduction are taken a chunk of cells at a time, on the threads, into
// scratch of one chunk, and each chunk is folded into the slots before the next: every slot
// takes its cells in the same rising order as from whole-model arrays, with scratch that does
// not grow with the model. fn(first, count) takes one chunk.
constexpr std::size_t kFoldChunk = 64 * 1024;

template <class Fn>
void by_chunks(std::size_t n, Fn&& fn) {
  for (std::size_t first = 0; first < n; first += kFoldChunk) fn(first, std::min(kFoldChunk, n - first));
}

// Each cell's three control numbers for a step of dt, as 1/1024 steps, and its NaN mark. Maxima
// do not depend on the order the cells are taken in: each thread takes its share in the
// state's order and raises the first slot of each group by its own.
void control_numbers_cpu(double dtD, double targetND, std::uint32_t* slots) {
  Model& m = solver().m;
  const std::size_t n = n_cells();
  const ControlPass p = control_pass(m.a, stats_scalars(m), static_cast<T>(dtD), static_cast<T>(targetND));
  for_shares(n, [&](std::size_t begin, std::size_t end) {
    ControlTerms top;
    auto one = [&](std::size_t i) {
      const ControlTerms r = control_numbers(p, i);
      top.nan |= r.nan;
      top.nu = r.nu > top.nu ? r.nu : top.nu;
      top.nc = r.nc > top.nc ? r.nc : top.nc;
      top.nd = r.nd > top.nd ? r.nd : top.nd;
    };
    for_element_range(begin, end, one);
#pragma omp critical(ortis_control_numbers)
    {
      if (top.nan) slots[0] = 1;
      if (top.nu > slots[64]) slots[64] = top.nu;
      if (top.nc > slots[128]) slots[128] = top.nc;
      if (top.nd > slots[192]) slots[192] = top.nd;
    }
  });
}

// Wet cells, tracked-maximum rises, volumes and the minimum stable step of every cell.
void integrate_cpu(double tD, double targetND, std::uint32_t* ints, float* floats) {
  Model& m = solver().m;
  const std::size_t n = n_cells();
  const IntegratePass p = integrate_pass(m.a, stats_scalars(m), static_cast<T>(tD), static_cast<T>(targetND));
  // The counts and the maxima in the state's order, each thread its share: whole numbers, so
  // their sums do not depend on the order the cells are taken in.
  std::uint32_t wet = 0, rises = 0;
  for_shares(n, [&](std::size_t begin, std::size_t end) {
    std::uint32_t w = 0, r = 0;
    auto one = [&](std::size_t i) {
      const CountTerms c = integrate_counts(p, i);
      w += c.wet, r += c.rises;
    };
    for_element_range(begin, end, one);
#pragma omp atomic
    wet += w;
#pragma omp atomic
    rises += r;
  });
  ints[0] += wet, ints[64] += rises;
  // The volumes are summed by slot in the mesh's numbering, whatever order the state keeps;
  // a term a model does not have is zero at every cell and leaves its slots as cleared.
  const bool soils = p.infiltration && p.ci, tracers = p.advection && p.b;
  auto& vol = m.scratch.f1;
  auto& soil = m.scratch.f2;
  auto& tracer = m.scratch.f3;
  const std::size_t chunk = std::min(n, kFoldChunk);
  vol.resize(chunk), soil.resize(soils ? chunk : 0), tracer.resize(tracers ? chunk : 0);
  const ElementOrder& order = element_order();
  by_chunks(n, [&](std::size_t first, std::size_t count) {
    for_elements(count, [&](std::size_t j) {
      const std::size_t i =
          static_cast<std::size_t>(order.place(Elements::kCells, static_cast<i32>(first + j)));
      const VolumeTerms r = integrate_volumes(p, i);
      vol[j] = r.volume;
      if (soils) soil[j] = r.soil;
      if (tracers) tracer[j] = r.tracer;
    });
    for (std::size_t j = 0; j < count; ++j) floats[(first + j) % 64] += vol[j];
    if (soils)
      for (std::size_t j = 0; j < count; ++j) floats[64 + (first + j) % 64] += soil[j];
    if (tracers)
      for (std::size_t j = 0; j < count; ++j) floats[128 + (first + j) % 64] += tracer[j];
  });
}

// The stage-argument weight of the later stress frame at the step's start.
double stress_weight() {
  const Model& m = solver().m;
  return derivative_weight(m.time, m.shearStressTime0, m.shearStressTime1);
}

// The integrated fields: value, start copy, derivative and weighted derivative sum.
struct Field {
  StateArray *y, *y0, *k, *sum;
  std::size_t n;
  Grid grid;
};

// The integrated fields of the model, held without allocating: the cell, u-face and v-face
// fields and, with the advected field, a fourth.
struct Fields {
  std::array<Field, 4> f;
  std::size_t count = 3;
  const Field* begin() const { return f.data(); }
  const Field* end() const { return f.data() + count; }
};

Fields fields(Model& m) {
  Arrays& a = m.a;
  Fields f{{{{&a.cc_h, &a.cc_h0, &a.cc_hDot, &a.cc_hDotSum, n_cells(), m.cells},
             {&a.uf_u, &a.uf_u0, &a.uf_uDot, &a.uf_uDotSum, static_cast<std::size_t>(m.o.nUFaces), m.uFaces},
             {&a.vf_v, &a.vf_v0, &a.vf_vDot, &a.vf_vDotSum, static_cast<std::size_t>(m.o.nVFaces), m.vFaces},
             {&a.cc_b, &a.cc_b0, &a.cc_bDot, &a.cc_bDotSum, n_cells(), m.cells}}},
           3};
  if (m.switches & sw::kAdvection) f.count = 4;
  return f;
}

// The mass-balance group totals of one derivative evaluation.
std::array<float, 8> derivs_with_balance(Model& m, double dt) {
  std::array<float, 8> g{};
  Tables& t = m.t;
  const bool balance = (m.switches & sw::kMassBalance) != 0;
  if (balance) clear_slots(t.blockFloats, t.blockFloatsDev, 512);
  stage_calc_derivs(dt);
  if (balance) {
    copy_array(t.blockFloats.data(), t.blockFloatsDev.p, 512, sizeof(float), kToHost);
    for (std::size_t k = 0; k < 8; ++k) g[k] = group_sum(t.blockFloats, k);
  }
  return g;
}

// The classical four-stage step of dt.
void advance_step(Model& m, double dtD) {
  const real dt = static_cast<real>(dtD), half = dt / real(2);
  const Fields fs = fields(m);
  auto rates = [&](float weight, bool first) {
    const std::array<float, 8> g = derivs_with_balance(m, dtD);
    book_hx_stage(static_cast<double>(weight), first);
    if (m.switches & sw::kMassBalance)
      for (std::size_t k = 0; k < 8; ++k) {
        const float v = g[k] * weight;
        m.run.massBalanceRates[k] = first ? v : m.run.massBalanceRates[k] + v;
      }
  };
  rates(1.0f / 6.0f, true);
  for (const Field& f : fs) {
    if (!f.n) continue;
    copy_array(f.y0->p, f.y->p, f.n, sizeof(real), kOnDevice);
    stage_vector_add_coeff(f.grid, f.n, f.y0->p, f.k->p, half, f.y->p);
    copy_array(f.sum->p, f.k->p, f.n, sizeof(real), kOnDevice);
  }
  stage_evaluate_fluxes(dtD);
  rates(1.0f / 3.0f, false);
  for (const Field& f : fs) {
    if (!f.n) continue;
    stage_vector_add_coeff(f.grid, f.n, f.y0->p, f.k->p, half, f.y->p);
    stage_vector_add_coeff(f.grid, f.n, f.sum->p, f.k->p, real(2), f.sum->p);
  }
  stage_evaluate_fluxes(dtD);
  rates(1.0f / 3.0f, false);
  for (const Field& f : fs) {
    if (!f.n) continue;
    stage_vector_add_coeff(f.grid, f.n, f.y0->p, f.k->p, dt, f.y->p);
    stage_vector_add_coeff(f.grid, f.n, f.sum->p, f.k->p, real(2), f.sum->p);
  }
  stage_evaluate_fluxes(dtD);
  rates(1.0f / 6.0f, false);
  for (const Field& f : fs) {
    if (!f.n) continue;
    stage_vector_add(f.grid, f.n, f.sum->p, f.k->p, f.sum->p);
    stage_vector_add_coeff(f.grid, f.n, f.y0->p, f.sum->p, dt / real(6), f.y->p);
  }
  stage_evaluate_fluxes(dtD);
}

// Back to the start of a rejected step, evaluated for the shorter step.
void restore_step_start(Model& m, double dtStar) {
  for (const Field& f : fields(m))
    if (f.n) copy_array(f.y->p, f.y0->p, f.n, sizeof(real), kOnDevice);
  stage_evaluate_fluxes(dtStar);
}

void write_history(const Model& m, double dtStarUsed, double dt) {
  std::FILE* h = solver().history;
  if (!h) return;
  const RunState& r = m.run;
  std::fprintf(h, "%u,%15.3f,%g,%g,%g,%g,%g,%g\n", r.iStep, m.time, dtStarUsed, dt, r.maxNu, r.maxNc, r.maxNd,
               r.efficiency * 100.0);
  std::fflush(h);
}

void write_screen_line(Model& m, double dt) {
  RunState& r = m.run;
  if (m.o.displayInterval <= 0 || r.iStep % static_cast<std::uint32_t>(m.o.displayInterval) != 0) return;
  const bool tracer = (m.switches & sw::kAdvection) != 0;
  const solvers::PipeNetworks1& nets = m.t.pipeNetworks1;
  if (r.nDisplayLines % 10 == 0)
    log_line("%s%s",
             tracer ? "     iStep        time  maxNu  maxNc  maxNd         nWet      vol      tracer          dt    Eff"
                    : "     iStep        time  maxNu  maxNc  maxNd         nWet      vol          dt    Eff",
             solvers::pipe_network_columns(nets, true));
  char vol[32], trc[32], when[48];
  solvers::format_volume(r.volume, vol, sizeof vol);
  solvers::format_volume(r.tracerMass, trc, sizeof trc);
  std::snprintf(when, sizeof when, "%s", format_time(m.time));
  const double scale = dt / m.dtStar;
  const char* pipes = solvers::pipe_network_columns(nets, false);
  if (tracer)
    log_line("  %8i  %s  %5.3f  %5.3f  %5.3f  %11i  %s  %s  %7.3f %5.1f%%%s", static_cast<int>(r.iStep), when,
             r.maxNu * scale, r.maxNc * scale, r.maxNd * scale, static_cast<int>(r.nWet), vol, trc, dt,
             r.efficiency * 100.0, pipes);
  else
    log_line("  %8i  %s  %5.3f  %5.3f  %5.3f  %11i  %s  %7.3f %5.1f%%%s", static_cast<int>(r.iStep), when,
             r.maxNu * scale, r.maxNc * scale, r.maxNd * scale, static_cast<int>(r.nWet), vol, dt,
             r.efficiency * 100.0, pipes);
  ++r.nDisplayLines;
}

// The sources of a step of dt from the step's start: hydrographs and rainfall, material
// losses, infiltration, the drainage pits and the 1D connections.
void step_sources(Model& m, double dt) {
  Arrays& a = m.a;
  Tables& t = m.t;
  const std::size_t n = n_cells();
  if (m.o.nCells == 0) return;
  hydrograph_rates(m.time, dt);
  if (a.cc_sa.p) stage_vector_set_real(m.cells, n, 0, a.cc_sa.p);
  if (a.cc_rf.p) {
    if ((m.switches & sw::kGriddedRain) && a.cc_grf.p)
      copy_array(a.cc_rf.p, a.cc_grf.p, n, sizeof(real), kOnDevice);
    else
      stage_vector_set_real(m.cells, n, 0, a.cc_rf.p);
  }
  if ((m.switches & sw::kAdvection) && a.cc_sb.p) stage_vector_set_real(m.cells, n, 0, a.cc_sb.p);
  stage_apply_hydrograph();
  if (m.switches & sw::kMaterialLoss) stage_apply_material_loss(dt);
  if (m.switches & sw::kInfiltration) stage_calc_infiltration(m.time, dt);
  if (a.cc_sx.p) stage_vector_set_real(m.cells, n, 0, a.cc_sx.p);
  if (m.switches & sw::kPipes0) {
    stage_pipe_networks0();
    stage_update_sx_sources(2 * static_cast<std::size_t>(t.pipe0Count), t.pipe0CellsDev.p, t.pipe0FlowsDev.p,
                            nullptr);
  }
  if ((m.switches & sw::kPipes1) && t.pipe1Count > 0) {
    stage_pipe_networks1(m.time);
    stage_update_sx_sources(static_cast<std::size_t>(t.pipe1Count), t.pipe1CellsDev.p, t.pipe1FlowsDev.p, nullptr);
  }
  if ((m.switches & sw::kSx) && t.nSx > 0) {
    const std::size_t nSx = static_cast<std::size_t>(t.nSx);
    copy_array(t.sxFlowsDev.p, t.sxFlows.data(), nSx, sizeof(double), kToDevice);
    const bool tracer = (m.switches & sw::kAdvection) && t.sxTracerFlows.size() >= nSx;
    if (tracer) copy_array(t.sxTracerFlowsDev.p, t.sxTracerFlows.data(), nSx, sizeof(double), kToDevice);
    stage_update_sx_sources(nSx, t.sxCellsDev.p, t.sxFlowsDev.p, tracer ? t.sxTracerFlowsDev.p : nullptr);
  }
}

// The end of an accepted step: derived fields, maxima and statistics.
void after_step(Model& m, double dt) {
  Arrays& a = m.a;
  const std::size_t n = n_cells();
  update_boundaries(m.time);
  if (m.o.turbulenceModel == 1 || m.o.turbulenceModel == 2) stage_update_lm();
  stage_evaluate_fluxes(dt);
  if ((m.switches & sw::kMaterialLoss) && a.cc_cml.p && a.cc_dml.p)
    stage_vector_add(m.cells, n, a.cc_cml.p, a.cc_dml.p, a.cc_cml.p);
  if ((m.switches & sw::kCumulativeRain) && a.cc_cr.p && a.cc_rf.p)
    stage_vector_add_coeff(m.cells, n, a.cc_cr.p, a.cc_rf.p, static_cast<real>(dt), a.cc_cr.p);
  // Water a full soil hands back changes the depths the step's fluxes were taken from: they
  // are taken again, so that the next step (and a run continued from a restart file, which
  // rebuilds them) starts from the water as it now is.
  if (m.switches & sw::kInfiltration) {
    if (m.switches & sw::kGroundwaterAdvection) stage_calc_interflow();
    if (stage_update_infiltration(dt)) stage_evaluate_fluxes(dt);
  }
  if (m.switches & sw::kVarFormLoss) stage_calc_var_fc();
  // An element that moved leaves the faces' depths and flows of the old elevation: they are
  // taken again, so that the next step (and a run continued from a restart file, which
  // rebuilds them) starts from the elevation as it now is.
  if ((m.switches & sw::kVarZ) && update_var_z(m.time, m.run.iStep)) stage_evaluate_fluxes(dt);
  stage_process_maximums(m.time);
  stage_post_process_hazard_exceedance(m.time, dt);
  integrate_model();
  book_hx_step(dt);
  if (m.switches & sw::kMassBalance) {
    for (std::size_t k = 0; k < 8; ++k) m.run.volumeTotals[k] += static_cast<double>(m.run.massBalanceRates[k]) * dt;
    // An HX line's flow came in (or went out) through its cells as a source: it moves to the
    // HX links' inflow (outflow), the step's rate over its cells' area, as its cells took it.
    const Tables& t = m.t;
    for (std::size_t j = 0; j < t.hydroGraphTypes.size() && j < t.hydroGraphLineAreas.size(); ++j) {
      if (t.hydroGraphTypes[j] != kHxLineInflow || j >= t.hydroData1.size()) continue;
      const double v = t.hydroData1[j] * t.hydroGraphLineAreas[j] * dt;
      const std::size_t source = v >= 0 ? 0 : 1, link = v >= 0 ? 4 : 5;
      m.run.volumeTotals[source] -= std::fabs(v);
      m.run.volumeTotals[link] += std::fabs(v);
    }
    const auto& r = m.t.sxRates;
    m.run.exchangeTotals[0] += dt * (static_cast<double>(r[0]) + static_cast<double>(m.run.pipeInflowRate));
    m.run.exchangeTotals[1] += dt * (static_cast<double>(r[1]) + static_cast<double>(m.run.pipeOutflowRate));
    m.run.exchangeTotals[2] += dt * static_cast<double>(r[2]);
    m.run.exchangeTotals[3] += dt * static_cast<double>(r[3]);
  }
}

// The plot-output values at a plot-output time.
void record_plot_output(Model& m, double* plotOutput) {
  RunState& r = m.run;
  const std::size_t np = static_cast<std::size_t>(m.nPlotOutputPoints);
  if (r.iPlotOutputTime < static_cast<std::uint32_t>(m.o.nPlotOutputTimes)) {
    if (np > 0) {
      stage_extract_plot_output();
      copy_array(m.t.plotOutputData.data(), m.t.plotOutputDataDev.p, np, sizeof(double), kToHost);
      if (plotOutput)
        for (std::size_t k = 0; k < np; ++k)
          plotOutput[r.iPlotOutputTime + k * static_cast<std::size_t>(m.o.nPlotOutputTimes)] = m.t.plotOutputData[k];
    }
    solvers::record_pipe_network_samples(m.t.pipeNetworks1);
    ++r.iPlotOutputTime;
  }
  r.tNextPlotOutput += m.o.timeSeriesOutputInterval;
}

}  // namespace

const char* format_time(double t) {
  static char text[40];
  double a = std::fabs(t) + 0.4999;
  long h = static_cast<long>(std::floor(a / 3600));
  a -= 3600.0 * static_cast<double>(h);
  const long mi = static_cast<long>(std::floor(a / 60));
  a -= 60.0 * static_cast<double>(mi);
  const long s = static_cast<long>(std::floor(a));
  if (t < 0) h = -h;
  std::snprintf(text, sizeof text, "%4li:%02li:%02li", h, mi, s);
  return text;
}

void stage_calc_derivs(double dt) {
  Model& m = solver().m;
  stage_rates(dt, m.t.blockFloatsDev.p, stress_weight(), m.run.uniformStress[0], m.run.uniformStress[1]);
}

void evaluate_control_numbers(double dt) {
  Model& m = solver().m;
  Tables& t = m.t;
  clear_slots(t.smallInts, t.smallIntsDev, 256);
  if (on_gpu()) {
    real step = static_cast<real>(dt), tn = static_cast<real>(m.targetN);
    void* buffer = t.smallIntsDev.p;
    void* args[] = {&step, &tn, &buffer};
    launch(k_evaluateStep1, m.cells, args);
  } else if (on_cpu()) {
    control_numbers_cpu(dt, m.targetN, t.smallIntsDev.as<std::uint32_t>());
  }
  copy_array(t.smallInts.data(), t.smallIntsDev.p, 256, sizeof(std::uint32_t), kToHost);
  RunState& r = m.run;
  r.unstable = group_max(t.smallInts, 0);
  r.maxNu = group_max(t.smallInts, 1) * 0.0009765625;
  r.maxNc = group_max(t.smallInts, 2) * 0.0009765625;
  r.maxNd = group_max(t.smallInts, 3) * 0.0009765625;
}

void integrate_model() {
  Model& m = solver().m;
  Tables& t = m.t;
  clear_slots(t.smallInts, t.smallIntsDev, 256);
  clear_slots(t.blockFloats, t.blockFloatsDev, 192);
  if (on_gpu()) {
    real time = static_cast<real>(m.time), tn = static_cast<real>(m.targetN);
    void *ints = t.smallIntsDev.p, *floats = t.blockFloatsDev.p;
    void* args[] = {&time, &tn, &ints, &floats};
    launch(k_integrateModel, m.cells, args);
  } else if (on_cpu()) {
    integrate_cpu(m.time, m.targetN, t.smallIntsDev.as<std::uint32_t>(), t.blockFloatsDev.as<float>());
  }
  copy_array(t.smallInts.data(), t.smallIntsDev.p, 256, sizeof(std::uint32_t), kToHost);
  copy_array(t.blockFloats.data(), t.blockFloatsDev.p, 192, sizeof(float), kToHost);
  RunState& r = m.run;
  r.nWet = group_sum(t.smallInts, 0);
  r.volume = static_cast<double>(group_sum(t.blockFloats, 0));
  r.tracerMass = static_cast<double>(group_sum(t.blockFloats, 2));
  if (group_sum(t.smallInts, 1) > 0) r.tLastMaximum = m.time;
}

void stage_extract_plot_output() {
  Model& m = solver().m;
  Tables& t = m.t;
  if (on_gpu()) {
    launch(k_extractPlotOutputData, t.poGrid, nullptr);
    return;
  }
  if (!on_cpu()) return;
  const PlotPass p = plot_pass(m.a, m.switches);
  double* out = t.plotOutputDataDev.as<double>();
  for (std::size_t i = 0; i < t.plotOutputInd.size(); ++i) {
    const i32 type = t.plotOutputType[i];
    if (type == -1) continue;
    out[i] = plot_value(p, type, t.plotOutputInd[i]);
  }
}

void run_model(double* tEnd, double* plotOutput, double* tLastMaximumOut, double* advanced, std::int32_t* error) {
  SolverFrame frame(error);
  SolverState& s = solver();
  Model& m = s.m;
  if (!s.initialised || !s.preRun) {
    frame.fail(kSolverOther, "ERROR %i: Model not initialised or preRun - cannot start run", kSolverOther);
    return;
  }
  RunState& r = m.run;
  const Options& o = m.o;
  const double t0 = m.time;
  const auto clockStart = std::chrono::steady_clock::now();
  const bool singleStep = *advanced < 0;
  const bool adaptive = (m.switches & sw::kAdaptive) != 0;
  double tTarget = std::min(r.tNextPlotOutput, *tEnd);
  bool go = true;
  std::uint32_t accepted = 0;
  if (std::fabs(*tEnd - t0) > 1e-6) {
    do {
      while (std::fabs(tTarget - m.time) > 1e-6 && go) {
        // Equal steps no longer than the target step, the last ending on the target.
        const double rem = tTarget - m.time;
        std::uint32_t nSteps = 1;
        if (rem > m.dtStar) nSteps = static_cast<std::uint32_t>(std::ceil(rem / m.dtStar - 0.001));
        const double dt = rem / nSteps;
        if (m.t.hasShearStress) {
          double v[2] = {0, 0};
          solvers::evaluate_vector_graph(m.t.uniformShearStress, m.time + dt / 2, v);
          r.uniformStress = {v[0], v[1]};
        }
        stage_extract_evaluation_group_data();
        step_sources(m, dt);
        advance_step(m, dt);
        stage_cell_uv();
        stage_cell_gradients_and_nut();

        const double dtStarUsed = m.dtStar;
        evaluate_control_numbers(m.dtStar);
        if (adaptive) {
          bool repeat = false;
          const char* why = nullptr;
          if (r.unstable) {
            ++r.nStepAttempts, ++r.nInstabilityRepeats;
            m.dtStar *= std::pow(0.5, r.nStepAttempts);
            if (r.nStepAttempts == 1) m.targetN *= 0.9;
            repeat = true, why = "instability";
          } else {
            const double ru = r.maxNu / (static_cast<double>(o.NuLimit) * m.targetN),
                         rc = r.maxNc / (static_cast<double>(o.NcLimit) * m.targetN),
                         rd = r.maxNd / (static_cast<double>(o.NdLimit) * m.targetN);
            if (ru < 1.1 && rc < 1.1 && rd < 1.2) {
              const double rr = std::max({ru, rc, rd});
              r.sumWeightedDt += dt * dt * rr / m.dtStar;
              r.sumDt += dt;
              r.efficiency = r.sumWeightedDt / r.sumDt;
              m.dtStar = std::min(m.dtStar / std::max(rr, 0.98), o.timestepMaximum);
            } else {
              ++r.nStepAttempts, ++r.nControlNumberRepeats;
              m.dtStar *= std::pow(0.8, r.nStepAttempts);
              if (r.nStepAttempts == 1) m.targetN *= 0.9;
              repeat = true, why = "control";
            }
          }
          if (repeat) {
            if (m.dtStar > o.timestepMinimum && r.nStepAttempts < static_cast<std::uint32_t>(o.timestepRepeats)) {
              if (why[0] == 'i')
                log_line("t = %10.4f, reducing timestep to %10.6f due to model instability nStepAttempts = %u",
                         m.time, m.dtStar, r.nStepAttempts);
              else
                log_line("Repeating step %i due to high control numbers (%g %g %g). Reducing target timestep to %g",
                         static_cast<int>(r.iStep), r.maxNu, r.maxNc, r.maxNd, m.dtStar);
              restore_step_start(m, m.dtStar);
              continue;
            }
            if (o.timestepMinimum > m.dtStar)
              frame.fail(kTimestepLimits, "ERROR %u: Timestep must be >= %g", static_cast<unsigned>(kTimestepLimits),
                         o.timestepMinimum);
            else
              frame.fail(kUnstable, "ERROR %u: Maximum number of step attempts reached. Model unstable.",
                         static_cast<unsigned>(kUnstable));
            return;
          }
        }
        m.time += dt;
        ++r.iStep, ++accepted;
        r.nStepAttempts = 0;
        write_history(m, dtStarUsed, dt);
        m.targetN = std::min(m.targetN * 1.00001, o.controlNumberFactor);
        after_step(m, dt);
        if (std::fabs(tTarget - m.time) < 1e-6) m.time = tTarget;
        write_screen_line(m, dt);
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                              clockStart)
                            .count();
        if (ms > 5000) go = false;
        if (singleStep) {
          go = false;
          break;
        }
      }
      if (std::fabs(m.time - r.tNextPlotOutput) < 1e-6) {
        record_plot_output(m, plotOutput);
        tTarget = std::min(r.tNextPlotOutput, *tEnd);
      }
      if (singleStep && accepted > 0) break;
    } while (std::fabs(*tEnd - m.time) > 1e-6 && go);
  }
  if (std::fabs(*tEnd - m.time) < 1e-6)
    m.time = *tEnd;
  else
    *tEnd = m.time;
  *tLastMaximumOut = r.tLastMaximum;
  *advanced = m.time - t0;
}

void run_stats(std::int32_t* stats, double* out) {
  Model& m = solver().m;
  const RunState& r = m.run;
  const std::int32_t cell = stats[0];
  stats[0] = static_cast<std::int32_t>(r.iStep);
  stats[1] = static_cast<std::int32_t>(r.nInstabilityRepeats);
  stats[2] = static_cast<std::int32_t>(r.nControlNumberRepeats);
  stats[3] = static_cast<std::int32_t>(r.nWet);
  out[0] = r.volume;
  for (std::size_t k = 0; k < 8; ++k) out[1 + k] = r.volumeTotals[k];
  out[9] = m.dtStar;
  out[10] = r.tLastMaximum;
  out[11] = -99999.0;
  if (cell >= 1 && cell <= m.o.nCells && m.a.cc_z.p && m.a.cc_hy.p) {
    real z = 0, hy = 0;
    const i32 at = m.order.place(Elements::kCells, cell - 1);
    copy_array(&z, m.a.cc_z.as<real>() + at, 1, sizeof(real), kToHost);
    copy_array(&hy, m.a.cc_hy.as<real>() + at, 1, sizeof(real), kToHost);
    out[11] = static_cast<double>(z) + static_cast<double>(hy);
  }
  for (std::size_t k = 0; k < 4; ++k) out[12 + k] = r.exchangeTotals[k];
}

}  // namespace kivran::ortis

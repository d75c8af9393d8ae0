// The run loop on device slabs: one thread a slab, each launching its slab's step on its
// own device in the order of the step's stages, the halo rows exchanged between the
// devices (directly with peer access, else through the host), and every sum over cells
// that depends on its order formed on the device a row at a time and added on the host
// row by row in the grid's order, as the CPU passes add them: so a run on devices keeps
// the CPU run's state and figures bit for bit.

#include "velix_device_step.h"

#include <omp.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <vector>

#include "velix_api.h"
#include "velix_device_forcing.h"
#include "velix_forcing.h"
#include "velix_links.h"
#include "velix_log.h"
#include "velix_outputs.h"
#include "velix_pass_loop.h"
#include "velix_pipes.h"
#include "velix_stages.h"
#include "velix_step.h"
#include "velix_team.h"
#include "velix_transport.h"

namespace kivran::velix {

using namespace stepping;

namespace {

using cuda::DevicePtr;
using Fields3 = std::array<DevicePtr, 3>;

DevicePtr dev(const Slab& sl, const RealField& f) { return f.empty() ? 0 : device_address(sl, f.data()); }
Fields3 state_of(const Slab& sl) { return {dev(sl, sl.h), dev(sl, sl.u), dev(sl, sl.v)}; }
Fields3 start_of(const Slab& sl) { return {dev(sl, sl.h0), dev(sl, sl.u0), dev(sl, sl.v0)}; }
Fields3 accumulator_of(const Slab& sl) { return {dev(sl, sl.h_), dev(sl, sl.u_), dev(sl, sl.v_)}; }
Fields3 rates_of(const Slab& sl) { return {dev(sl, sl.hDot), dev(sl, sl.uDot), dev(sl, sl.vDot)}; }

void copy_fields(Slab& sl, const Fields3& to, const Fields3& from) {
  cuda::Driver& drv = cuda::Driver::instance();
  drv.context_set_current(sl.device.context);
  for (int f = 0; f < 3; ++f)
    if (to[f] && from[f]) drv.copy_on_device(to[f], from[f], sl.cells * sizeof(real));
  drv.context_synchronize();
}

// out = x + c y and out = a x + b y over h, u, v (cells not sealed).
void combine(Slab& sl, real c, const Fields3& x, const Fields3& y, const Fields3& out) {
  device_combine1_3(sl, c, x.data(), y.data(), out.data());
}

// The transported densities of the slab (k with formulation 2, the tracer): each as its
// state, step-start copy, accumulator and rate, on the device.
struct Transported {
  DevicePtr x[3];  // by Role
  DevicePtr dot;
};

int transported(const Slab& sl, Transported (&q)[2]) {
  int n = 0;
  if (sl.k.turbulenceModel == 2 && !sl.kt.empty())
    q[n++] = {{dev(sl, sl.kt), dev(sl, sl.kt0), dev(sl, sl.kt_)}, dev(sl, sl.kDot)};
  if ((sl.k.switches & sw::kTracer) && !sl.b.empty())
    q[n++] = {{dev(sl, sl.b), dev(sl, sl.b0), dev(sl, sl.b_)}, dev(sl, sl.bDot)};
  return n;
}

DevicePtr role(const Transported& q, Role r) { return q.x[static_cast<int>(r)]; }

// out = in + c dot, for each transported density.
void transport_combine_on_device(Slab& sl, Role out, Role in, real c) {
  Transported q[2];
  for (int i = 0, n = transported(sl, q); i < n; ++i) device_combine1(sl, c, role(q[i], in), q[i].dot, role(q[i], out));
}

// state = (a start + b state) + c dot.
void transport_combine2_on_device(Slab& sl, real a, real b, real c) {
  Transported q[2];
  for (int i = 0, n = transported(sl, q); i < n; ++i) {
    const DevicePtr x = role(q[i], Role::State);
    device_combine2(sl, a, b, role(q[i], Role::Start), x, x);
    device_combine1(sl, c, x, q[i].dot, x);
  }
}

// acc += c1 dot, then state = start + c2 dot.
void transport_combine_rk_on_device(Slab& sl, real c1, real c2) {
  Transported q[2];
  for (int i = 0, n = transported(sl, q); i < n; ++i) {
    const DevicePtr acc = role(q[i], Role::Acc);
    device_combine1(sl, c1, acc, q[i].dot, acc);
    device_combine1(sl, c2, role(q[i], Role::Start), q[i].dot, role(q[i], Role::State));
  }
}

// out = in, whole arrays.
void transport_copy_on_device(Slab& sl, Role out, Role in) {
  Transported q[2];
  cuda::Driver& drv = cuda::Driver::instance();
  drv.context_set_current(sl.device.context);
  for (int i = 0, n = transported(sl, q); i < n; ++i)
    if (role(q[i], out) && role(q[i], in)) drv.copy_on_device(role(q[i], out), role(q[i], in), sl.cells * sizeof(real));
  drv.context_synchronize();
}

// The host's copies of the slab's step partials, zeroed on both sides.
void clear_partials(Slab& sl, std::vector<std::uint32_t>& p) {
  std::fill(p.begin(), p.end(), 0u);
  push_to_device(sl, p.data());
}

// The step's device buffers of a slab: partials, row accounts and the source tables.
bool attach_step_buffers(Model& m, Slab& sl) {
  SlabDevice& d = sl.device;
  // An array that moves takes its device buffer with it.
  const std::size_t counts = 32 * std::max<std::size_t>(2 * m.hydrographs.size(), 1);
  if (d.partialCounts.size() != counts) drop_device_buffer(sl, d.partialCounts.data());
  for (std::vector<double>* rows : {&sl.rowAmounts, &sl.rowFlows}) drop_device_buffer(sl, rows->data());
  d.partialU.assign(32 * 4, 0u);
  d.partialCounts.assign(counts, 0u);
  size_row_accounts(sl);
  const ForcingTables& F = m.forcing;
  bool ok = ensure_device_buffer(sl, d.partialU.data(), d.partialU.size() * sizeof(std::uint32_t)) &&
            ensure_device_buffer(sl, d.partialCounts.data(), d.partialCounts.size() * sizeof(std::uint64_t)) &&
            ensure_device_buffer(sl, sl.rowAmounts.data(), sl.rowAmounts.size() * sizeof(double)) &&
            ensure_device_buffer(sl, sl.rowFlows.data(), sl.rowFlows.size() * sizeof(double));
  cuda::Driver& drv = cuda::Driver::instance();
  drv.context_set_current(d.context);
  const std::size_t bytes[4] = {F.hydrographTypes.size() * sizeof(std::int32_t), F.source1.size() * sizeof(double),
                                F.source2.size() * sizeof(double), F.tracer.size() * sizeof(double)};
  for (int q = 0; q < 4 && !m.hydrographs.empty(); ++q)
    if (!d.sourceTables[q] && drv.memory_allocate(&d.sourceTables[q], std::max<std::size_t>(bytes[q], 8)) != cuda::kSuccess) {
      d.sourceTables[q] = 0;
      ok = false;
    }
  return ok;
}

// ---------------------------------------------------------------------------
// The stages of a step on the slab's device.

// The flood counts of the source areas from the state the coming step starts from.
void device_count_sources(Model& m, Slab& sl) {
  const int H = static_cast<int>(m.hydrographs.size());
  if (H == 0) return;
  SlabDevice& d = sl.device;
  std::fill(d.partialCounts.begin(), d.partialCounts.end(), 0u);
  push_to_device(sl, d.partialCounts.data());
  real saMin = static_cast<real>(m.saMinimumDepth);
  DevicePtr h = dev(sl, sl.h), so = device_address(sl, sl.streamOrder.data()),
            counts = device_address(sl, d.partialCounts.data());
  int n = H;
  void* a[] = {&saMin, &h, &so, &n, &counts};
  launch_cells(sl, "gpu_countFloodCells", a);
  pull_from_device(sl, d.partialCounts.data());
  std::vector<std::uint64_t>& out = sl.forcing.floodCounts;
  for (std::size_t q = 0; q < out.size() && 32 * q < d.partialCounts.size(); ++q) {
    std::uint64_t total = 0;
    for (std::size_t t = 0; t < 32; ++t) total += d.partialCounts[32 * q + t];
    out[q] = total;
  }
}

// The source areas' rates of the step from the hydrographs' rates of the step.
void device_source_areas(Model& m, Slab& sl) {
  const int H = static_cast<int>(m.hydrographs.size());
  if (H == 0) return;
  ForcingTables& F = m.forcing;
  const std::size_t n = static_cast<std::size_t>(H) + 1;
  SlabDevice& d = sl.device;
  cuda::Driver& drv = cuda::Driver::instance();
  drv.context_set_current(d.context);
  drv.copy_to_device(d.sourceTables[0], F.hydrographTypes.data(), std::min(n, F.hydrographTypes.size()) * sizeof(std::int32_t));
  const std::vector<double>* rates[3] = {&F.source1, &F.source2, &F.tracer};
  for (int q = 0; q < 3; ++q)
    drv.copy_to_device(d.sourceTables[q + 1], rates[q]->data(), std::min(n, rates[q]->size()) * sizeof(double));
  DevicePtr types = d.sourceTables[0], s1 = d.sourceTables[1], s2 = d.sourceTables[2], tr = d.sourceTables[3],
            so = device_address(sl, sl.streamOrder.data());
  int graphs = H;
  void* a[] = {&types, &s1, &s2, &tr, &so, &graphs};
  launch_cells(sl, "gpu_calcSA", a);
}

// The step's sources on the slab's device, in the host stage's order: the tracer sources
// cleared, the rain, the source areas' rates from the hydrographs' rates of the step, and
// the soils' losses. The host's lists of source cells are not kept on device slabs.
void device_step_sources(Model& m, int s) {
  Slab& sl = m.slabs[static_cast<std::size_t>(s)];
  const bool graphs = distributes_sources(m);
  if (const DevicePtr sb = device_address(sl, sl.Sb.data()); sb != 0) device_vector_set(sl, real(0), sb);
  const real rdt = static_cast<real>(m.run.dt);
  if (graphs || (m.switches & sw::kGriddedRain)) device_stage_rainfall(m, sl, rdt);
  if (graphs) device_source_areas(m, sl);
  if (m.switches & sw::kInfiltration) device_stage_infiltration(m, sl, rdt);
  sl.forcing.listedSources = false;
}

// The time derivatives of the slab's state at `time`; with the mass balance, the step's
// volumes over dtMassBalance added to the rows' accounts.
void device_derivatives(Model& m, Slab& sl, double time, double dtMassBalance) {
  const auto t0 = Clock::now();
  add_device_hx_stage_inflows(sl, dtMassBalance);
  const bool massBalance = (m.switches & sw::kMassBalance) != 0;
  real t = static_cast<real>(time), dt = static_cast<real>(m.run.dt);
  real wShear = static_cast<real>(shear_weight(m, time));
  double dtm = dtMassBalance;
  DevicePtr h = dev(sl, sl.h), u = dev(sl, sl.u), v = dev(sl, sl.v), kt = dev(sl, sl.kt), b = dev(sl, sl.b);
  DevicePtr hDot = dev(sl, sl.hDot), uDot = dev(sl, sl.uDot), vDot = dev(sl, sl.vDot);
  DevicePtr kDot = m.k.turbulenceModel == 2 ? dev(sl, sl.kDot) : 0,
            bDot = (m.switches & sw::kTracer) ? dev(sl, sl.bDot) : 0;
  DevicePtr flows = massBalance ? device_address(sl, sl.rowFlows.data()) : 0;
  void* hkb[] = {&t, &dt, &dtm, &h, &u, &v, &kt, &b, &hDot, &kDot, &bDot, &flows};
  launch_cells(sl, "gpu_calcDerivsSpatialHKB", hkb);
  void* fu[] = {&t, &dt, &wShear, &h, &u, &v, &uDot};
  launch_cells(sl, "gpu_calcDerivsSpatialU", fu);
  void* fv[] = {&t, &dt, &wShear, &h, &u, &v, &vDot};
  launch_cells(sl, "gpu_calcDerivsSpatialV", fv);
  sl.computeSeconds += elapsed_ms(t0) / 1000.0;
}

// The control numbers of the slab's trial state into its ui (the NaN marker in 0 after a
// NaN), the largest of the device's partials.
void device_evaluate(Model& m, Slab& sl) {
  SlabDevice& d = sl.device;
  clear_partials(sl, d.partialU);
  real dtStar = static_cast<real>(m.run.dtStar), targetN = static_cast<real>(m.run.targetN);
  DevicePtr h = dev(sl, sl.h), u = dev(sl, sl.u), v = dev(sl, sl.v), kt = dev(sl, sl.kt), b = dev(sl, sl.b);
  DevicePtr ui = device_address(sl, d.partialU.data());
  void* a[] = {&dtStar, &targetN, &h, &u, &v, &kt, &b, &ui};
  launch_cells(sl, "gpu_evaluateModel", a);
  pull_from_device(sl, d.partialU.data());
  sl.ui = {};
  for (std::size_t q = 0; q < 3; ++q)
    for (std::size_t t = 0; t < 32; ++t) sl.ui[q] = std::max(sl.ui[q], d.partialU[32 * q + t]);
}

// After a change of the state: hy, the halo rows, the derived fields and their halo rows;
// with evaluate, the trial's control numbers.
void device_post_update(Model& m, int s, bool allHy, bool evaluate) {
  Slab& sl = m.slabs[static_cast<std::size_t>(s)];
  const bool team = m.slabs.size() > 1;
  DevicePtr h = dev(sl, sl.h), u = dev(sl, sl.u), v = dev(sl, sl.v);
  if (allHy) device_h_to_hy(sl, h);
  if (team) {
    sync_fields_on_devices(m, s, {&Slab::h, &Slab::u, &Slab::v, &Slab::kt, &Slab::b});
    device_h_to_hy(sl, h);
  }
  // The concentrations of the transported densities, halo rows included.
  if (m.k.turbulenceModel == 2 && !sl.kt.empty() && !sl.Ck.empty())
    device_concentration(sl, h, dev(sl, sl.kt), dev(sl, sl.Ck));
  if ((m.switches & sw::kTracer) && !sl.b.empty() && !sl.Cb.empty())
    device_concentration(sl, h, dev(sl, sl.b), dev(sl, sl.Cb));
  device_nut(sl, h, u, v);
  if (m.k.turbulenceModel == 3) device_tau_bed(sl, h, u, v);
  device_fluxes(sl, h, u, v, static_cast<real>(m.run.dt > 0.0 ? m.run.dt : m.run.dtStar));
  if (evaluate) device_evaluate(m, sl);
  if (team) {
    sync_fields_on_devices(m, s, {&Slab::nut, &Slab::phi2, &Slab::phi4});
    if (transport_on(sl))
      sync_fields_on_devices(m, s, {&Slab::phi2k, &Slab::phi4k, &Slab::phi2b, &Slab::phi4b});
    if (m.k.turbulenceModel == 3) sync_fields_on_devices(m, s, {&Slab::taup});
  }
}

// The accepted state's post-process at model time t: boundary levels, maxima, smallest
// time step, and the slab's counts (ui) and row amounts from its device.
void device_post_process(Model& m, Slab& sl, double t_d, double targetN_d) {
  SlabDevice& d = sl.device;
  clear_partials(sl, d.partialU);
  real t = static_cast<real>(t_d), targetN = static_cast<real>(targetN_d);
  DevicePtr h = dev(sl, sl.h), u = dev(sl, sl.u), v = dev(sl, sl.v), b = dev(sl, sl.b), ci = dev(sl, sl.ci),
            eMax = dev(sl, sl.eMax), tMax = dev(sl, sl.tMax), dtMin = dev(sl, sl.dtMin);
  DevicePtr ui = device_address(sl, d.partialU.data()), amounts = device_address(sl, sl.rowAmounts.data());
  void* a[] = {&t, &targetN, &h, &u, &v, &b, &ci, &eMax, &tMax, &dtMin, &ui, &amounts};
  launch_cells(sl, "gpu_postProcessStep", a);
  pull_from_device(sl, d.partialU.data());
  pull_from_device(sl, sl.rowAmounts.data());
  sl.ui = {};
  for (std::size_t q = 0; q < 2; ++q)
    for (std::size_t p = 0; p < 32; ++p) sl.ui[q] += d.partialU[32 * q + p];
  sl.volumeLeft = false;
}

// Whether the maxima of fields, their times and the exceedance thresholds are kept.
bool keeps_field_maxima(const Model& m) {
  return m.nScalarMaximum > 0 || m.nVectorMaximum > 0 || m.nDepthThresholds > 0;
}

// The stages after a verdict on a device slab: each launched on the slab's buffers.
struct DeviceStepLaunch {
  void update_mannings(Slab& sl) const { device_update_mannings(sl); }
  void update_mixing_length(Slab& sl) const { device_update_mixing_length(sl); }
  void resync(Model& model, int s) const {
    if (model.slabs.size() > 1) sync_fields_on_devices(model, s, {&Slab::mnu, &Slab::mnv, &Slab::Lm});
  }
  void sync(Model& model, int s, std::initializer_list<Member> fields) const {
    sync_fields_on_devices(model, s, fields);
  }
  void post_process(Model& model, Slab& sl) const { device_post_process(model, sl, model.run.t, model.run.targetN); }
  void maxima(const Model& model, Slab& sl) const {
    if (keeps_field_maxima(model)) process_maxima(model, sl, model.run.t, model.run.dt);
  }
  void add_material_losses(Slab& sl) const {
    const DevicePtr cml = dev(sl, sl.cml);
    device_combine1(sl, real(1), cml, dev(sl, sl.dml), cml);
  }
  void add_rain(Slab& sl, double step) const {
    const DevicePtr cr = dev(sl, sl.cr);
    device_combine1(sl, static_cast<real>(step), cr, dev(sl, sl.rf), cr);
  }
};

// The accepted step's verdict and the stages after it (the CPU's step evaluation).
int device_evaluate_step(Model& m, int s) {
  DeviceStepLaunch launch;
  return evaluate_step_with(m, s, launch);
}

// One attempt at the step of slab s under the model's temporal scheme: 0 accepted, 1
// repeat (the same on every slab), the step-start state restored after a repeat.
int device_attempt(Model& m, int s) {
  Slab& sl = m.slabs[static_cast<std::size_t>(s)];
  RunState& r = m.run;
  const double t = r.t, dt = r.dt;
  const real rdt = static_cast<real>(dt);
  const bool massBalance = (m.switches & sw::kMassBalance) != 0;
  if (massBalance) {
    std::fill(sl.rowFlows.begin(), sl.rowFlows.end(), 0.0);
    push_to_device(sl, sl.rowFlows.data());
  }
  begin_hx_attempt(sl);
  const real sixth = rdt / real(6), third = rdt / real(3), half = real(0.5) * rdt;
  auto new_state = [&] { device_h_to_hy(sl, dev(sl, sl.h)); };
  if (m.temporalScheme == 1) {
    // The new state goes to the spare fields, whose roles then swap with the state's.
    device_derivatives(m, sl, t + 0.5 * dt, dt);
    combine(sl, rdt, state_of(sl), rates_of(sl), start_of(sl));
    transport_combine_on_device(sl, Role::Start, Role::State, rdt);
    swap_roles(sl);
    new_state();
  } else if (m.temporalScheme == 2) {
    copy_fields(sl, start_of(sl), state_of(sl));
    transport_copy_on_device(sl, Role::Start, Role::State);
    device_derivatives(m, sl, t, 0.5 * dt);
    combine(sl, rdt, start_of(sl), rates_of(sl), state_of(sl));
    transport_combine_on_device(sl, Role::State, Role::Start, rdt);
    new_state();
    device_post_update(m, s, false, false);
    device_derivatives(m, sl, t + dt, 0.5 * dt);
    const Fields3 x = state_of(sl), x0 = start_of(sl);
    device_combine2_3(sl, real(0.5), real(0.5), x0.data(), x.data(), x.data());
    combine(sl, half, x, rates_of(sl), x);
    transport_combine2_on_device(sl, real(0.5), real(0.5), half);
    new_state();
  } else {
    copy_fields(sl, start_of(sl), state_of(sl));
    copy_fields(sl, accumulator_of(sl), state_of(sl));
    transport_copy_on_device(sl, Role::Start, Role::State);
    transport_copy_on_device(sl, Role::Acc, Role::State);
    const double times[4] = {t, t + 0.5 * dt, t + 0.5 * dt, t + dt};
    const double weights[4] = {dt / 6.0, dt / 3.0, dt / 3.0, dt / 6.0};
    const real accumulate[3] = {sixth, third, third};
    const real advance[3] = {half, half, rdt};
    for (int q = 0; q < 4; ++q) {
      device_derivatives(m, sl, times[q], weights[q]);
      if (q < 3) {
        combine(sl, accumulate[q], accumulator_of(sl), rates_of(sl), accumulator_of(sl));
        combine(sl, advance[q], start_of(sl), rates_of(sl), state_of(sl));
        transport_combine_rk_on_device(sl, accumulate[q], advance[q]);
        new_state();
        device_post_update(m, s, false, false);
      } else {
        combine(sl, sixth, accumulator_of(sl), rates_of(sl), state_of(sl));
        transport_combine_on_device(sl, Role::State, Role::Acc, sixth);
        new_state();
      }
    }
  }
  if (massBalance) pull_from_device(sl, sl.rowFlows.data());
  end_attempt_mass_balance(m);
  device_post_update(m, s, false, true);
  const int result = device_evaluate_step(m, s);
  if (result == 0) accept_hx_attempt(sl, dt);
  if (result != 0) {
    swap_roles(sl);
    device_post_update(m, s, true, false);
  }
  return result;
}

// The stages of a pass on a device slab; the plot-output stage dispatches to its device
// kernels where those are built.
struct DevicePassLaunch {
  static void count_sources(Model& m, int s) { device_count_sources(m, m.slabs[static_cast<std::size_t>(s)]); }
  static void step_sources(Model& m, int s) {
    Slab& sl = m.slabs[static_cast<std::size_t>(s)];
    if (m.uniformShearStressGraph) push_to_device(sl, sl.uniformShearStress.data());
    device_step_sources(m, s);
    if (m.switches & sw::kAnySource) stage_link_sources(m, s, m.run.t);
  }
  static void extract_plot_output(const Model& m, Slab& sl) { velix::extract_plot_output(m, sl); }
  int (*attempt)(Model&, int) = device_attempt;
};

}  // namespace

void run_model_on_devices(Model& m, double* tEnd, double* poValues, double* tMaxUpdated, double* dtRun, int* err) {
  RunState& r = m.run;
  for (Slab& sl : m.slabs) {
    if (!attach_step_buffers(m, sl)) {
      log_line("ERROR %i: Memory allocation failure - %s", kAllocation, "GPU step buffers");
      *err = kAllocation;
      return;
    }
    // The devices count and pour over every cell: the host's lists of source cells,
    // which follow the host's counts, are not kept.
    sl.forcing.listed = sl.forcing.poured = sl.forcing.listedSources = false;
  }
  r.stopTime = std::min(r.nextPlotOutputTime, *tEnd);
  *err = 0;
  const double t0 = r.t;
  std::atomic<bool> cont{true};
  const bool adaptive = (m.switches & sw::kAdaptive) != 0;
  const bool graphs = distributes_sources(m);
  bool another = false;
  // The next step's length and sources, by one thread at the barrier before the step.
  auto prepare_step = [&] {
    another = prepare_next_step(m, cont.load(), graphs);
  };
  Clock::time_point started{};
  auto finish_step = [&] {
    close_accepted_step(m, adaptive);
    if (elapsed_ms(started) > 5000.0 || *dtRun < 0) cont = false;
  };
  auto slab_run = [&](int s) {
    team_barrier_then([&] { started = Clock::now(); });
    DevicePassLaunch launch;
    run_slab_passes(m, s, launch, tEnd, poValues, dtRun, err, cont, another, prepare_step, finish_step);
  };
  const int N = static_cast<int>(m.slabs.size());
  reset_halo_counts();
  std::atomic<int> ran{0};
  omp_set_dynamic(0);
#pragma omp parallel num_threads(N)
  {
    if (omp_get_num_threads() == N) {
      const int s = omp_get_thread_num();
      teamSlab = s;
      teamSize = N;
      slab_run(s);
      teamSlab = -1;
      teamSize = 0;
      ran.fetch_add(1);
    }
  }
  m.teamThreads = N;
  if (ran.load() != N) {
    log_line("ERROR %i: Internal error", kOther);
    *err = kOther;
  }
  if (std::fabs(r.t - *tEnd) < 1e-6)
    r.t = *tEnd;
  else
    *tEnd = r.t;
  *tMaxUpdated = r.tMaxUpdated;
  *dtRun = r.t - t0;
  if (r.t != t0 && (m.k.turbulenceModel == 1 || m.k.turbulenceModel == 2)) r.viscosityOfLm0 = true;
}

}  // namespace kivran::velix

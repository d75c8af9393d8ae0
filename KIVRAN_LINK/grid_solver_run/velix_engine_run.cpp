#include "grid_solver_run/velix_engine_run.h"
#include "grid_solver_run/velix_structures.h"
#include "grid_solver_coupling/velix_virtual_pipes.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "cell_selection/po_regions.h"
#include "classic_solver/half_step.h"
#include "commands/control_settings.h"
#include "commands/pass2.h"
#include "commands/pass2_records.h"
#include "control_passes/zone_outputs.h"
#include "core/not_available.h"
#include "core/interrupt.h"
#include "core/units.h"
#include "core/paths.h"
#include "core/prompts.h"
#include "core/run_state.h"
#include "core/text.h"
#include "core/timers.h"
#include "geometry_control/domain_2d.h"
#include "geometry_control/kgc_state.h"
#include "geometry_control/support_misc.h"
#include "grid_solver_coupling/coupling_step.h"
#include "grid_solver_coupling/solver_exchange.h"
#include "grid_solver_coupling/solver_run_stats.h"
#include "grid_solver_coupling/velix_gridded_inputs.h"
#include "grid_solver_coupling/velix_initialise.h"
#include "grid_solver_coupling/velix_link_exchange.h"
#include "grid_solver_coupling/velix_results.h"
#include "fast_engine_coupling/time_loop.h"
#include "grid_solver_coupling/velix_run_driver.h"
#include "gridded_inputs/cell_geometry.h"
#include "gridded_inputs/gauge_records.h"
#include "gridded_inputs/stress_input.h"
#include "kivran/module_reset.h"
#include "map_output/map_state.h"
#include "network_hydraulics/jolda_step.h"
#include "network_hydraulics/results_pass.h"
#include "network_reader/jolda_options.h"
#include "network_reader/network_tables.h"
#include "module_runs/ad_module_run.h"
#include "domain_binding/domain_fields.h"
#include "grid_solver_run/ortis_engine_run.h"
#include "classic_run/plot_output_run.h"
#include "classic_run/plot_values.h"
#include "run_outputs/workspace_outputs.h"
#include "run_state/summaries.h"
#include "grid_solver_run/velix_gather.h"
#include "grid_solver_run/velix_links.h"
#include "grid_solver_run/velix_sgs.h"
#include "run_state/workspace_fields.h"
#include "time_step/link_flows.h"
#include "time_step/po_series.h"
#include "time_step/route_cutoffs.h"
#include "run_state/end_of_run_services.h"
#include "run_state/stage_one_record.h"
#include "run_state/time_loop_state.h"
#include "run_state/workspace_grids.h"
#include "run_state/end_of_run_settings.h"
#include "run_state/run_flags.h"

namespace kivran::grid_solver_run {

namespace gsc = kivran::grid_solver_coupling;
namespace nr = kivran::network_reader;
namespace gc = kivran::geometry_control;
namespace db = kivran::domain_binding;
namespace rs = kivran::run_state;

namespace {

// The workspace of the call in progress, for the entry points the driver calls back.
rs::WorkspaceRefs g_w;
bool g_run_started = false;
std::vector<real> g_peak_times;  // hours, of the maximum levels the end of the run received
std::vector<real> g_peak_v_times;  // hours, of the velocities of largest speed, when their times are kept
[[maybe_unused]] const bool kResetAdded = add_module_reset([] { forget_solver_run(); });

template <class T>
std::span<T> span_of(const gc::GridView<T>& v) {
  if (v.data == nullptr) return {};
  return {v.data, static_cast<std::size_t>(v.nx) * static_cast<std::size_t>(v.ny)};
}

// The domain's bed and the fields the library's state is pulled into. The pulls go straight
// into the second time level's levels and velocities, which the map output and the profiles
// read at an output time (the flags set then beside them): one copy of the state. The first
// time level is not written during the run. The end of the run takes the library's maxima
// into the map output's own maxima planes, which they turn into (see maxima_grids), so that
// the second level keeps the state the outputs last read.
struct DomainView {
  std::span<real> zc, zu, zv, zh, h, u, v;
  struct {
    std::span<real> h, u, v;
  } maxima;
  int ni = 0, nj = 0;
};
DomainView domain_view() {
  const int domain = 1;
  gc::kdinit_2d_domain(domain);
  const gc::Domain2D& dom = gc::domain_2d();
  const classic_solver::SolverGrid g = classic_solver::SolverGrid::of(dom);
  const rs::Workspace5 w{g_w.a, g_w.ia, g_w.l, g_w.d, g_w.c};
  const gc::KgcGrids& k = rs::domain_geometry(domain);
  DomainView v;
  v.ni = dom.nx, v.nj = dom.ny;
  v.zc = span_of(k.zc), v.zu = span_of(k.zu), v.zv = span_of(k.zv), v.zh = span_of(k.zh);
  v.h = db::real_field(domain, rs::WsField::kH2, w, g);
  v.u = db::real_field(domain, rs::WsField::kU2, w, g);
  v.v = db::real_field(domain, rs::WsField::kV2, w, g);
  v.maxima.h = db::real_field(domain, rs::WsField::kH1, w, g);
  v.maxima.u = db::real_field(domain, rs::WsField::kU1, w, g);
  v.maxima.v = db::real_field(domain, rs::WsField::kV1, w, g);
  return v;
}

// Where the end of the run takes the library's maximum levels and velocity components: the
// map output's planes of the maximum level and of the cells' maximum speed and direction,
// which velix_maximum_fields turns them into in place; the first time level's grids when the
// store is not of the domain's size.
struct MaximaGrids {
  std::span<real> h, u, v;
};
MaximaGrids maxima_grids(const DomainView& v) {
  map_output::MapDomainStore& st = map_output::domain_store(1);
  if (st.cells() != v.h.size() || st.max_h[1].size() != v.h.size() || st.max_v[1].size() != v.h.size() ||
      st.max_dir[1].size() != v.h.size())
    return {v.maxima.h, v.maxima.u, v.maxima.v};
  return {st.max_h[1], st.max_v[1], st.max_dir[1]};
}

}  // namespace

// The library's bed (sign reversed into depths below datum), then its depths as levels.
// The library fills only the cells and corners it holds (not the corners along the domain's
// outer edge): the fields go over in its own form first, so that what it leaves alone comes
// back as it was instead of changing sign (or drifting) at every pull.
void velix_pull_fields() {
  gsc::SolverExchange& x = gsc::solver_exchange();
  DomainView v = domain_view();
  if (v.zc.empty() || v.h.empty()) return;
  for (std::size_t k = 0; k < v.h.size() && k < v.zc.size(); ++k) v.h[k] = v.h[k] + v.zc[k];
  for (auto* f : {&v.zc, &v.zu, &v.zv, &v.zh})
    for (real& z : *f) z = -z;
  // Stand-ins only for the fields the domain does not keep.
  const auto stand_in = [](std::span<real> kept, std::size_t n) { return kept.empty() ? n : std::size_t{0}; };
  std::vector<real> zu(stand_in(v.zu, v.zc.size())), zv(stand_in(v.zv, v.zc.size())), zh(stand_in(v.zh, v.zc.size()));
  x.pull_z(v.zc.data(), v.zu.empty() ? zu.data() : v.zu.data(), v.zv.empty() ? zv.data() : v.zv.data(),
           v.zh.empty() ? zh.data() : v.zh.data());
  for (auto* f : {&v.zc, &v.zu, &v.zv, &v.zh})
    for (real& z : *f) z = -z;
  std::vector<real> uu(stand_in(v.u, v.h.size())), vv(stand_in(v.v, v.h.size()));
  x.pull_huv(v.h.data(), v.u.empty() ? uu.data() : v.u.data(), v.v.empty() ? vv.data() : v.v.data());
  for (std::size_t k = 0; k < v.h.size() && k < v.zc.size(); ++k) v.h[k] = v.h[k] - v.zc[k];
}

int velix_pre_run() {
  DomainView v = domain_view();
  int err = 0;
  for (real& z : v.zc) z = -z;
  gsc::solver_exchange().pre_run(v.zc.data(), &err);
  for (real& z : v.zc) z = -z;
  return err;
}

namespace {

// The fields of the map output types the library keeps itself, pulled at the output times
// the types are written: the rainfall rate and total, the smallest step, the material loss.
void pull_output_type_fields(std::size_t cells) {
  namespace cp = control_passes;
  const cp::ZoneOutputs& zo = cp::zone_outputs();
  auto wanted = [&zo](int type) { return zo.type_statistic[static_cast<std::size_t>(type)] > 0; };
  gsc::SolverExchange& x = gsc::solver_exchange();
  rs::VelixOutputFields& f = rs::velix_output_fields();
  const bool rate = wanted(cp::kTypeRfr), total = wanted(cp::kTypeRfc);
  if (rate || total) {
    f.rain.assign(2 * cells, real(0));
    if (x.pull_rf != nullptr) x.pull_rf(f.rain.data());
    // The library keeps the total only where the cumulative output was asked for.
    if (total && x.pull_cr != nullptr) x.pull_cr(f.rain.data() + cells);
  }
  const auto pull = [&](int type, std::vector<real>& to, void (*from)(real*)) {
    if (!wanted(type)) return;
    to.assign(cells, real(0));
    if (from != nullptr) from(to.data());
  };
  pull(cp::kTypeDt, f.min_dt, x.pull_dt_min);
  pull(cp::kTypeCml, f.cml, x.pull_cml);
  pull(cp::kTypeT, f.nut, x.pull_nut);
  pull(cp::kTypeSs, f.ss, x.pull_ss);
  // The soils' state: the library leaves its fields alone (and the last pull's planes as they
  // were) where the model has no infiltration.
  if ((wanted(cp::kTypeCi) || wanted(cp::kTypeIr) || wanted(cp::kTypeDgw)) && x.pull_ciscir != nullptr) {
    f.infiltration.assign(3 * cells, real(0));
    x.pull_ciscir(f.infiltration.data() + cells, f.infiltration.data(), f.infiltration.data() + 2 * cells);
  }
  if ((wanted(cp::kTypeBss) || wanted(cp::kTypeSp)) && x.pull_bed_shear_stress != nullptr) {
    f.bss.assign(cells, real(0));
    real cutoff = static_cast<real>(commands::control_settings().map_output.bss_cutoff_depth);
    x.pull_bed_shear_stress(&cutoff, f.bss.data());
  }
}

// The tracer the library carries with the advection-dispersion module on: its concentration
// for the map output, and its mass over the wet cells (their wet flags just set) when the
// mass file or the cells' masses are asked for.
void pull_tracer(const DomainView& v) {
  const commands::ControlSettings& cs = commands::control_settings();
  if (!cs.modules.ad_active || cs.modules.ad_domain.empty() || !cs.modules.ad_domain[0]) return;
  rs::VelixOutputFields& f = rs::velix_output_fields();
  const std::size_t cells = v.h.size();
  f.tracer.assign(cells, real(0));
  gsc::SolverExchange& x = gsc::solver_exchange();
  if (x.pull_b != nullptr) x.pull_b(f.tracer.data());
  module_runs::AdLink& ad = module_runs::ad_link();
  bool total = false, per_cell = false;
  velix_tracer_mass_outputs(total, per_cell);
  if (!total && !per_cell) return;
  gc::kdinit_2d_domain(1);
  const gc::Domain2D& dom = gc::domain_2d();
  const classic_solver::SolverGrid g = classic_solver::SolverGrid::of(dom);
  const rs::Workspace5 w{g_w.a, g_w.ia, g_w.l, g_w.d, g_w.c};
  gsc::TracerMassGrid m;
  m.concentration = f.tracer, m.h = v.h, m.zc = v.zc, m.area_factor = velix_area_factors(1);
  m.wet = db::int_field(1, rs::WsField::kCwet, w, g);
  m.dx = dom.cell_a, m.dy = dom.cell_b, m.divisor = static_cast<double>(ad.mass_divisor);
  if (per_cell) f.tracer_mass.assign(cells, real(0));
  const double mass = gsc::velix_tracer_mass(m, f.tracer_mass);
  if (!total) return;
  // The module opened (and emptied) its mass file at its start; the rows go after it.
  if (ad.mass_rows_unit <= 0 && !ad.mass_file.empty()) core::open_unit(ad.mass_rows_unit, "A ", ad.mass_file, 1);
  gsc::velix_report_tracer_mass(gsc::coupling_run().t, mass, ad.mass_unit_word, ad.mass_rows_unit);
}

}  // namespace

void velix_output_time_fields() {
  DomainView v = domain_view();
  pull_output_type_fields(v.h.size());
  pull_sgs_cell_average_depths();
  run_outputs::set_output_wet_flags(1, g_w);
  pull_tracer(v);
}

// The fast engine's fields of an output time: the levels and velocities it pulled into the
// first time level, copied into the second that the map output reads, and the wet flags.
void fast_engine_output_fields(std::span<const real> levels) {
  DomainView v = domain_view();
  const std::span<real> h1 = v.maxima.h, u1 = v.maxima.u, v1 = v.maxima.v;
  if (levels.size() == h1.size() && levels.data() != h1.data()) std::copy(levels.begin(), levels.end(), h1.begin());
  std::copy(h1.begin(), h1.end(), v.h.begin());
  if (v.u.size() == u1.size()) std::copy(u1.begin(), u1.end(), v.u.begin());
  if (v.v.size() == v1.size()) std::copy(v1.begin(), v1.end(), v.v.begin());
  run_outputs::set_output_wet_flags(1, g_w);
}

void velix_read_entries(std::vector<gsc::OutputEntry>& entries) {
  entries.clear();
  for (const rs::ZoneSlots& z : rs::time_loop().zones)
    for (int k = 1; k < rs::kOutputSlots; ++k) {
      const rs::OutputSlot& s = z[static_cast<std::size_t>(k)];
      entries.push_back({s.enabled, s.interval_given, s.start, s.end, s.interval_h, s.next, s.count, false});
    }
}

void velix_store_entries(const std::vector<gsc::OutputEntry>& entries) {
  std::size_t n = 0;
  for (rs::ZoneSlots& z : rs::time_loop().zones)
    for (int k = 1; k < rs::kOutputSlots; ++k) {
      if (n >= entries.size()) return;
      rs::OutputSlot& s = z[static_cast<std::size_t>(k)];
      const gsc::OutputEntry& e = entries[n++];
      s.count = e.count, s.next = e.next, s.due = e.write;
    }
}

void velix_map_output(double time, bool write) {
  const auto writer = core::need(rs::end_of_run_services().write_map_output, "The map output is");
  double scratch[4] = {};
  std::int32_t one = 1;
  writer(time, write, false, false, 0.0, &scratch[0], &scratch[1], &one, &scratch[2], &scratch[3], &one,
                     g_w);
}

namespace {

// The library's plot-output series into the run's table, so that the writers at the end of
// the run (and during it) see them as they see a classic run's samples. False when the model
// has no plot output.
bool copy_library_plot_output() {
  const commands::ControlSettings& c = commands::control_settings();
  const gsc::CouplingRun& r = gsc::coupling_run();
  time_step::PoRunState& po = time_step::po_run();
  const std::vector<commands::PlotOutputTables>& tables = commands::domain_plot_outputs().tables;
  if (po.po.empty() || tables.empty() || tables[0].entries.empty()) return false;
  const std::span<const commands::PoEntry> objects(tables[0].entries);
  gsc::PoCopySettings s;
  const std::size_t rows = r.po_rows > 0 ? static_cast<std::size_t>(r.po_rows) : objects.size();
  s.row_length = static_cast<int>(r.po_values.size() / rows);
  s.start_h = std::max(static_cast<double>(c.times.time_series_output_start), static_cast<double>(c.times.start_time));
  s.interval_s = static_cast<double>(c.output_timing.time_series_output_interval);
  s.n_times = std::min(gsc::po_times_until(r.t, s.start_h, s.interval_s), po.capacity);
  s.wet_dry_depth = gc::domain_2d().wet_dry_depth;
  s.null_value = c.series_display.time_series_null_value;
  s.null_mode = c.series_display.time_series_null_mode;
  // The bed of entry p's cell at stored time k: its level less the depth of its depth row, so
  // that a bed a variable Z shape moves is the bed of that time. Without a depth row, the bed
  // the domain holds now (as a depth below datum).
  const gc::GridView<real>& zc = rs::domain_geometry(1).zc;
  const auto bed = [&](int p, int k) {
    const int d = p >= 1 && static_cast<std::size_t>(p) <= r.po_depth_rows.size() ? core::at1(r.po_depth_rows, p) : -1;
    const std::size_t n = static_cast<std::size_t>(s.row_length), at = core::index0(k);
    if (d >= 0 && static_cast<std::size_t>(d) * n + at < r.po_values.size())
      return static_cast<real>(r.po_values[core::index0(p) * n + at] - r.po_values[static_cast<std::size_t>(d) * n + at]);
    const commands::PoEntry& e = core::at1(objects, p);
    return zc.contains(e.i1, e.j1) ? -zc(e.i1, e.j1) : real(0);
  };
  gsc::velix_copy_plot_output(r.po_values, s, objects, bed, po.po[0]);
  gsc::velix_line_levels(r.po_values, s, objects, r.po_line_rows, po.po[0]);
  gsc::velix_line_flows(r.po_values, s, objects, r.po_face_rows, po.po[0]);
  // The wind points and lines: the wind behind the external stress file's stress at the
  // cell, the one wind a grid solver run has.
  const bool stress_wind = c.extras.external_stress_file;
  gsc::velix_wind_series(s, objects, [&](int i, int j, double t) {
    if (!stress_wind) return gridded_inputs::WindAtTime{};
    return gridded_inputs::stress_wind_at(gridded_inputs::cell_centre_x(i, j), gridded_inputs::cell_centre_y(i, j), t);
  }, po.po[0]);
  classic_run::PoComponentSeries in;
  in.library = r.po_values;
  in.row_length = s.row_length, in.n_times = s.n_times;
  in.wet_dry_depth = s.wet_dry_depth, in.null_value = s.null_value;
  const gc::Domain2D& dom = gc::domain_2d();
  in.cell_area = static_cast<real>(dom.cell_a * dom.cell_b);
  const std::vector<cell_selection::PoRegionTables>& regions = cell_selection::po_region_store().per_domain;
  classic_run::velix_group_values(in, objects, tables[0].flow_lines,
                     regions.empty() ? std::span<const cell_selection::PoRegionLocation>{}
                                     : std::span<const cell_selection::PoRegionLocation>(regions[0].locations),
                     bed, po.po[0]);
  po.count = std::max(po.count, std::min(s.n_times, po.po[0].nslots));
  return true;
}

}  // namespace

// At an output time with "Write PO Online" the files show the run so far: the virtual pipes'
// pits (which the library computes) into the network's results first, then the plot output
// and the 1D maxima layers written as they stand. At the end of the run the series are only
// copied; the end of the run writes them.
void velix_plot_output(double, bool final_call) {
  const bool online = !final_call && commands::control_settings().series_display.write_po_online;
  const bool pipes = gsc::coupling_run().has_1d && nr::network_1d().virtual_pits_present;
  if (online && pipes) grid_solver_coupling::velix_pit_time_series();
  const bool copied = copy_library_plot_output();
  if (!online) return;
  if (copied && time_step::po_run().count > 0) classic_run::write_po_online(rs::end_of_run_settings().po_csv_unit);
  if (rs::end_of_run_settings().one_d_outputs) gc::call_write_1d_mm_layers({}, {}, {});
}

void write_pending_1d_restart() {
  gsc::CouplingRun& r = gsc::coupling_run();
  if (!r.has_1d || !r.restart_1d_request) return;
  // The network stepped to the end of that exchange before the 2D file was written: its
  // present state is the one of the 2D file's time.
  network_hydraulics::write_network_restart(network_hydraulics::jolda_state(), r.restart_1d,
                                            r.restart_time - r.restart_interval);
  r.restart_1d_request = false;
}

// What the library gathered over the run: its instability corrections cell by cell.
void velix_end_of_run_results() {
  write_pending_1d_restart();
  // The 1D network's record of the run's last time, which its smoothed samples still owe.
  if (gsc::coupling_run().has_1d) network_hydraulics::close_results_phase(network_hydraulics::jolda_state());
  if (gsc::coupling_run().has_1d) grid_solver_coupling::velix_pit_time_series();
  flush_velix_structures();
  gc::kdinit_2d_domain(1);
  const gc::Domain2D& dom = gc::domain_2d();
  gsc::NanCountGrid g;
  g.ni = dom.nx, g.nj = dom.ny;
  g.i1 = dom.first_row, g.i2 = dom.last_row, g.j1 = dom.first_col, g.j2 = dom.last_col;
  g.cell_text = &gridded_inputs::cell_ij_text;
  g.centre_x = &gridded_inputs::cell_centre_x;
  g.centre_y = &gridded_inputs::cell_centre_y;
  const std::int64_t total = gsc::velix_receive_nan_counts(g);
  gsc::solver_run_stats().instability_total = total;
  rs::run_report_data().nan_warnings = static_cast<std::int32_t>(std::min<std::int64_t>(total, INT32_MAX));
  // The maximum levels into H, their times of peak beside them.
  if (!gsc::driver_state().maxima) return;
  DomainView v = domain_view();
  if (v.h.empty()) return;
  const MaximaGrids into = maxima_grids(v);
  g_peak_times.assign(v.h.size(), real(0));
  gsc::velix_receive_maxima(into.h, g_peak_times);
  g_peak_v_times.assign(map_output::map_run_settings().track_time ? v.h.size() : 0, real(0));
  map_output::MapDomainStore& st = map_output::domain_store(1);
  // The derived quantities' and hazards' maxima into the map output's planes, the velocity of
  // largest speed into U and V.
  const control_passes::MaximumLists& lists = control_passes::zone_outputs().maxima;
  std::vector<int> codes;
  for (const control_passes::TrackedMaximum& m : lists.tracked) codes.push_back(m.code);
  const map_output::MapRunSettings& ms = map_output::map_run_settings();
  gsc::velix_receive_tracked_maxima(
      codes, static_cast<int>(lists.vectors.size()), v.h.size(),
      [&](int index, int, std::span<const real> value, std::span<const real> time) {
        const int type = lists.tracked[static_cast<std::size_t>(index - 1)].type;
        auto put = [&](std::vector<map_output::StoreGrid>& planes, std::vector<map_output::StoreGrid>& times, int plane) {
          if (plane < 1 || static_cast<std::size_t>(plane) > planes.size() || planes[plane - 1].size() != value.size()) return;
          std::copy(value.begin(), value.end(), planes[static_cast<std::size_t>(plane - 1)].begin());
          // Their times are written only where the run tracks the times of maximum.
          if (ms.tmax_mode == 2) std::copy(time.begin(), time.end(), times[static_cast<std::size_t>(plane - 1)].begin());
        };
        // The level's maximum reaches the writers through the maxima of H (below); its tracked
        // copy has no reader.
        if (type > 40 && type <= 50)
          put(st.hazard_max[1], st.hazard_time[1], type - 40);
        else if (type > 1 && type <= map_output::kMapTypes)
          put(st.derived_max[1], st.derived_time[1], ms.derived_plane[static_cast<std::size_t>(type)]);
      },
      into.u, into.v, ms.track_time, g_peak_v_times);
  // The first time above each time-output cut-off and the time spent above it, of the cells.
  if (st.cells() != v.h.size() || st.time_output.empty()) return;
  gsc::velix_receive_time_cutoffs(st.n_cutoffs, st.cells(),
                                  [&st](int k, std::span<const real> first, std::span<const real> duration) {
                                    for (int j = 1; j <= st.ny; ++j)
                                      for (int i = 1; i <= st.nx; ++i) {
                                        const std::size_t c = st.at(i, j);
                                        st.time_value(i, j, k, 1, 2) = first[c];
                                        st.time_value(i, j, k, 2, 2) = duration[c];
                                      }
                                  });
}

// The maxima as the end of the run shows them: the maximum level where a cell was ever wet
// (the ground elsewhere), the speed and direction of the maximum velocity at cells and
// corners (the corners' components into U2 and V2), into the map output's maxima.
void velix_maximum_fields() {
  DomainView v = domain_view();
  const gc::Domain2D& dom = gc::domain_2d();
  if (v.h.empty() || v.zc.size() != v.h.size()) return;
  gsc::MaximaGrid g;
  g.ni = v.ni, g.nj = v.nj;
  g.i1 = dom.first_row, g.i2 = dom.last_row, g.j1 = dom.first_col, g.j2 = dom.last_col;
  const std::size_t n = static_cast<std::size_t>(std::max(g.ni, 0)) * static_cast<std::size_t>(std::max(g.nj, 0));
  map_output::MapDomainStore& st = map_output::domain_store(1);
  // The maxima go straight into the map output's grids; a store of another size takes none,
  // and the fields then land in grids of their own only for the corners' components.
  if (st.cells() != n) {
    std::vector<logical4> wet(n);
    std::vector<real> work(5 * n);
    const auto part = [&](std::size_t p) { return std::span<real>(work).subspan(p * n, n); };
    gsc::velix_maximum_fields(g, v.zc, v.maxima.h, v.maxima.u, v.maxima.v,
                              {wet, part(0), part(1), part(2), part(3), part(4), v.u, v.v});
    return;
  }
  // The maxima came into the store's planes they turn into.
  const MaximaGrids from = maxima_grids(v);
  gsc::velix_maximum_fields(g, v.zc, from.h, from.u, from.v,
                            {st.ever_wet, st.max_h[1], st.max_v[1], st.max_dir[1], st.max_v[0], st.max_dir[0], v.u, v.v});
  for (std::size_t k = 0; k < n; ++k) {
    // A corner is never shown slower at its maximum than at an output time it was written.
    if (k < st.sampled_corner_v.size() && st.sampled_corner_v[k] > st.max_v[0][k]) {
      st.max_v[0][k] = st.sampled_corner_v[k];
      st.max_dir[0][k] = st.sampled_corner_dir[k];
    }
  }
  // The times of peak level of the cells that were ever wet; the final pass takes the
  // corners' from them.
  if (st.time_output.empty()) return;
  for (int j = 1; j <= st.ny; ++j)
    for (int i = 1; i <= st.nx; ++i) {
      const std::size_t k = st.at(i, j);
      if (st.ever_wet[k] == kFalse4 || k >= g_peak_times.size()) continue;
      st.peak[k] = kTrue4;
      st.time_value(i, j, st.n_cutoffs + 1, 1, 2) = g_peak_times[k];
      // Still water keeps the velocity the library started it with: its time stays the start's.
      if (k < g_peak_v_times.size() && g_peak_v_times[k] > real(-1.0e30))
        st.time_value(i, j, st.n_cutoffs + 1, 2, 2) = g_peak_v_times[k];
    }
}

namespace {

// The long profiles at each plot-output time the run has reached, from the fields pulled
// then (as the map output sees them at its times).
void sample_profiles() {
  gsc::CouplingRun& r = gsc::coupling_run();
  if (!r.sample_times_on || r.t < r.next_sample - 1e-6) return;
  velix_output_time_fields();
  const commands::ControlSettings& c = commands::control_settings();
  const double start = std::max(static_cast<double>(c.times.time_series_output_start), r.start_time);
  const int record =
      std::min(gsc::po_times_until(r.t, start, static_cast<double>(c.output_timing.time_series_output_interval)),
               time_step::po_run().capacity);
  // The extremes are those of the times sampled: the library's steps between are not seen.
  if (const classic_solver::ClassicDomain<real>* d = run_outputs::map_output_domain(1); d != nullptr && record >= 1) {
    classic_run::sample_long_profiles(*d, false, record, r.t, true);
    classic_run::sample_long_profiles(*d, true, record, r.t, true);
    // The times the profiles hold, in a model without plot-output points too (whose series
    // would count them otherwise).
    time_step::po_run().count = std::max(time_step::po_run().count, record);
  }
  while (r.next_sample <= r.t + 1e-6) r.next_sample += r.sample_interval;
}

// The routes' cut-offs after each exchange, from the largest value the library found over
// each route's group and the element where it stands; the time since the last update counts
// as cut.
double g_last_group_update = 0;  // h
// The water levels the operating controls read, over the domain's grid: the start levels,
// then at each control's cell its group's level after every exchange.
std::vector<real> g_control_levels;
[[maybe_unused]] const bool kControlLevelsReset = add_module_reset([] { g_control_levels.clear(); });

}  // namespace

void update_velix_groups(const std::vector<real>& values, const std::vector<int>& ints, double solver_time_s) {
  gc::RouteTable& routes = gc::kgc_layer_state().route_table;
  const std::span<const int> groups = velix_route_groups();
  const double h = solver_time_s / 3600.0;
  gc::kdinit_2d_domain(1);
  const gc::Domain2D& dom = gc::domain_2d();
  time_step::RouteSettings s;
  s.x0 = dom.x0, s.y0 = dom.y0, s.a = dom.a, s.b = dom.b;
  for (std::size_t r = 0; r < groups.size() && r < routes.cut_offs.size() && r < routes.elements.size(); ++r) {
    const int k = groups[r];
    if (k < 1 || static_cast<std::size_t>(k) > values.size() || static_cast<std::size_t>(k) > ints.size()) continue;
    const real v = core::at1(values, k);
    // The group holds the route's cells and faces in order (the index counts from 1).
    const gc::RouteElement* where = nullptr;
    int seen = 0;
    for (const gc::RouteElement& e : routes.elements[r])
      if (e.kind >= time_step::kRouteCell && e.kind <= time_step::kRouteVFace && ++seen == core::at1(ints, k)) {
        where = &e;
        break;
      }
    if (where == nullptr) continue;
    std::vector<gc::RouteCutOffRecord>& cuts = routes.cut_offs[r];
    const int m = std::min<int>(routes.records[r][1], static_cast<int>(cuts.size()));
    for (int c = 0; c < m; ++c)
      if (v > static_cast<real>(cuts[static_cast<std::size_t>(c)].value))
        time_step::record_route_cut(cuts[static_cast<std::size_t>(c)], *where, s, h, 3600.0 * (h - g_last_group_update));
  }
  g_last_group_update = h;
  for (const gsc::VelixLevelCell& c : velix_level_cells()) {
    const std::size_t at =
        static_cast<std::size_t>(c.i - 1) + static_cast<std::size_t>(c.j - 1) * static_cast<std::size_t>(dom.nx);
    if (c.group >= 1 && static_cast<std::size_t>(c.group) <= values.size() && at < g_control_levels.size())
      g_control_levels[at] = core::at1(values, c.group);
  }
  update_velix_structures(values, solver_time_s);
  // The reporting lines' 2D flows and the regions' 2D volumes, where the network's results
  // read them as they read the classic scheme's plot output.
  nr::ReportingLocations& rl = nr::reporting_locations();
  for (const VelixRlLink& k : velix_rl_links()) {
    if (k.group < 1 || static_cast<std::size_t>(k.group) > values.size()) continue;
    std::vector<real>& to = rl.offsets[static_cast<std::size_t>(k.kind)];
    if (k.location >= 1 && static_cast<std::size_t>(k.location) <= to.size())
      core::at1(to, k.location) = core::at1(values, k.group);
  }
}


namespace {

// The coupling's clock, events and statistics from the run's settings and run start's timers.
void start_run() {
  const commands::ControlSettings& c = commands::control_settings();
  const rs::TimeLoop& loop = rs::time_loop();
  gsc::CouplingRun& r = gsc::coupling_run();
  std::vector<double> po = std::move(r.po_values);  // sized by the hand-over
  std::vector<int> depth_rows = std::move(r.po_depth_rows);
  std::vector<std::vector<std::pair<int, int>>> line_rows = std::move(r.po_line_rows);
  std::vector<std::vector<std::pair<int, real>>> face_rows = std::move(r.po_face_rows);
  const int po_rows = r.po_rows;
  r.reset();
  r.po_values = std::move(po);
  r.po_depth_rows = std::move(depth_rows);
  r.po_line_rows = std::move(line_rows);
  r.po_face_rows = std::move(face_rows);
  r.po_rows = po_rows;
  r.start_time = loop.start_time;
  r.t = loop.start_time;
  r.solver_time = r.t * 3600.0;
  // The end with the scheme's guard, past the main loop's end, so that the last target
  // lets the loop finish.
  r.end_time = loop.end_time;
  r.guard_step = std::max(loop.end_time - static_cast<double>(c.times.end_time), 0.0);
  r.next_write_time = std::min(loop.next_map_time, r.end_time);
  r.time_step_2d = loop.largest_step_s;
  r.has_1d = c.domains.linkage_1d2d || rs::one_d_active();
  r.eval_groups = c.solver_select == 3 ? 0 : velix_evaluation_groups();
  g_last_group_update = loop.start_time;
  r.time_step_1d = network_reader::jolda_options().timestep;
  r.mb_on = c.series_display.mass_balance_output;
  r.mb_next = loop.mb_next;
  r.mb_interval = loop.mb_interval_h;
  r.summary_interval = c.series_display.ksf_update_interval;
  r.eam_period = static_cast<double>(c.times.end_after_maximum);
  r.eam_start = static_cast<double>(c.times.end_after_maximum_start_time);
  r.sync_1d = c.solver.velix_1d_sync;
  r.max_steps_per_exchange = std::max(c.solver.velix_1d_sync_steps, 1);
  // The library writes its own restart files under the run's name (krf/ with the time).
  r.restart_on = c.end_stage.write_restart;
  r.restart_time = static_cast<double>(c.interface.write_restart_start_time);
  r.restart_interval = static_cast<double>(c.interface.write_restart_interval);
  r.restart_include_time = c.interface.write_restart_include_time;
  r.restart_base = std::string(core::trim(c.end_stage.output_prefix)) + ".krf";
  // The 1D half's name until a restart names both by its time: with OVERWRITE the 2D file
  // takes the base name and the 1D file this one, as on the classic scheme.
  r.restart_1d = std::string(core::trim(c.end_stage.output_prefix)) + ".jrf";
  r.pause_on = c.pauses.simulation_pause;
  r.next_pause = static_cast<double>(c.pauses.simulation_pause_start);
  r.pause_interval = static_cast<double>(c.pauses.simulation_pause_interval);
  // Long profiles are sampled by the engine at every plot-output time.
  const std::vector<commands::PlotOutputTables>& po_tables = commands::domain_plot_outputs().tables;
  const double po_interval = static_cast<double>(c.output_timing.time_series_output_interval);
  r.sample_times_on = !po_tables.empty() && !po_tables[0].profiles.empty() && po_interval > 0.0001;
  r.next_sample = std::max(static_cast<double>(c.times.time_series_output_start), loop.start_time);
  r.sample_interval = po_interval / 3600.0;
  // Rainfall grids and stress grids go to the library as the run reaches them.
  r.rain_on = c.interface.gridded_rainfall;
  r.stress_on = c.extras.external_stress_file;
  gc::kdinit_2d_domain(1);
  // Each run steps its own library, whatever an earlier run of the process chose.
  select_run_library();
  if (c.solver_select == 3)
    start_ortis_run();
  else
    gsc::start_velix_gridded_inputs(gc::domain_2d().nx, gc::domain_2d().ny, loop.start_time);
  gsc::SolverRunStats& s = gsc::solver_run_stats();
  s.reset();
  s.mb_unit = control_passes::zone_outputs().mb_2d_unit;
  s.mb_combined_unit = control_passes::zone_outputs().mb_combined_unit;
  // The 1D network's own account beside the whole model's, as on the classic scheme.
  if (r.has_1d) s.mb_1d_unit = rs::one_d_setup_record().mb_1d;
  s.capacity = std::max(loop.mb.limit, 1);
  gsc::DriverState& d = gsc::driver_state();
  d.reset();
  d.previous_write_time = loop.previous_map_time;
  d.restart_requested = c.interface.read_restart;
  d.restart_file = std::string(core::trim(c.interface.restart_file_2d));
  d.load_elevations = c.solver.velix_restart_geometry;
  d.maxima = c.end_stage.any_zone_maxima;
  d.gpu = c.solver.hardware_gpu;
  for (int k = 0; k < std::min(c.solver.velix_device_split_count, commands::kMaxDeviceSplits); ++k)
    d.device_weights.push_back(static_cast<double>(c.solver.velix_device_split[static_cast<std::size_t>(k)]));
  d.stats_file = core::path_native_separators(std::string(core::trim(c.end_stage.output_prefix)) + "_velix_run_stats.txt");
  g_run_started = true;
}

}  // namespace

void forget_solver_run() {
  g_run_started = false;
  g_peak_times.clear();
  g_peak_v_times.clear();
}

void start_velix_control_levels(std::span<const real> h) { g_control_levels.assign(h.begin(), h.end()); }
std::span<const real> velix_control_levels() { return g_control_levels; }

void read_velix_run_stats(bool, rs::RunReportData& r) {
  const std::int32_t solver = commands::control_settings().solver_select;
  if (solver != 2 && solver != 3) return;  // the solver libraries' only
  gsc::write_solver_run_stats(0, gsc::coupling_run().t);
  const gsc::SolverRunStats& s = gsc::solver_run_stats();
  r.completed_steps = s.counts[0];
  r.nan_repeats = s.counts[1];
  r.hcn_repeats = s.counts[2];
  r.solver_time_step = s.raw[9];
  r.mb_records = s.count;
  r.mb_record_capacity = s.capacity;
  r.solver_mb_interval = gsc::coupling_run().mb_interval * 3600.0;
  rs::fill_account_volumes(r.totals);
  r.totals.final_cme_solver = s.tracking_value;
}

std::string velix_time_text() { return rs::run_time_text(gsc::coupling_run().t); }

void solver_s4c(real* t, real* a, std::int32_t* ia, logical4* l, double* d, char* c, logical4* stop, logical4* done) {
  g_w = {a, ia, l, d, c, 4};
  if (!g_run_started) start_run();
  // A run already ended (auto terminate at the last output) takes no further step.
  if (is_true(*done)) return;
  // The user's answer to the interrupt question stops the run after the exchange; the
  // coupling asks again between the library's run calls.
  gsc::coupling_run().interrupt = core::poll_user_interrupt();
  double tt = static_cast<double>(*t);
  gsc::solver_s4c(tt, a, ia, l, d, *stop, *done);
  sample_profiles();
  *t = static_cast<real>(tt);
  // The summaries read the run's time; the solver's last state stands for it.
  core::run_state().current_time = gsc::coupling_run().t;
}

void fast_engine_begin_call(real* a, std::int32_t* ia, logical4* l, double* d, char* c) {
  const bool first = !g_run_started;
  velix_s4b_workspace(a, ia, l, d, c);
  if (!first) return;
  // The run start's output targets and end time.
  fast_engine_coupling::FastLoopState& st = fast_engine_coupling::fast_loop_state();
  st.next_target = gsc::coupling_run().next_write_time;
  st.previous_target = gsc::driver_state().previous_write_time;
  st.end_time = gsc::coupling_run().end_time;
  // A run inside a host application or without a console has no window of its own.
  st.own_console = !rs::caller_flags().no_console && !rs::caller_flags().hosted;
}

void fast_engine_run_clocks(double& clock_h, double& cpu_h) {
  clock_h = static_cast<double>(rs::now_second() - rs::stage_one_record().run_start_second) / 3600.0;
  cpu_h = rs::process_cpu_seconds() / 3600.0;
}

void velix_s4b_workspace(real* a, std::int32_t* ia, logical4* l, double* d, char* c) {
  g_w = {a, ia, l, d, c, 4};
  if (!g_run_started) start_run();
}

void velix_s4b_stage(real*, void*, std::int32_t*, void*, void*, std::int32_t*, real* a, std::int32_t* ia,
                     logical4* l, double* d, char* c, logical4* stop, logical4* done, std::size_t) {
  g_w = {a, ia, l, d, c, 4};
  if (!g_run_started) start_run();
  gsc::velix_s4b(*stop, *done);
  sample_profiles();
  // The map output's auto-terminate test met its conditions: the run ends here, and the
  // end of the run reports when.
  if (core::run_state().auto_terminated && !is_true(*done)) {
    *done = kTrue4;
    classic_solver::half_step_run().clock.cutoff_time = gsc::coupling_run().t;
  }
}

}  // namespace kivran::grid_solver_run

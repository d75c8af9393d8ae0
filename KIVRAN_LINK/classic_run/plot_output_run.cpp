/*
 * Turns a classic-run domain's fields into plot-output samples and, at the end of the run, turns
 * the stored samples into files. begin_plot_output_run must come first: it sizes the sample store
 * and builds one state per domain, and sampling returns without effect for a domain that has no
 * state. At each step sample_classic_plot_output chooses one of two samplers for the point, line
 * and region locations, then samples the long profiles into the same store, which
 * write_long_profiles later reads. Per-domain tables are found at domain - 1. Route cut-offs take
 * a separate path, through a route table that is updated while the run goes on and read at its
 * end.
 */
#include "classic_run/plot_output_run.h"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>

#include "cell_selection/end_of_run_layers.h"
#include "cell_selection/po_regions.h"
#include "commands/control_settings.h"
#include "commands/interpretation_pass.h"
#include "commands/pass2.h"
#include "control_passes/run_logs.h"
#include "core/text.h"
#include "core/not_available.h"
#include "geometry_control/domain_2d.h"
#include "geometry_control/kgc_layer_state.h"
#include "kivran/module_reset.h"
#include "network_reader/network_tables.h"
#include "network_reader/structure_flow_entries.h"
#include "output_formats/long_profiles.h"
#include "classic_run/classic_run.h"
#include "classic_run/classic_wind.h"
#include "time_step/po_sampling.h"
#include "time_step/po_series.h"
#include "time_step/po_writer.h"
#include "time_step/route_cutoffs.h"

namespace kivran::classic_run {

namespace {

namespace cs = kivran::classic_solver;
namespace nr = kivran::network_reader;
namespace ts = kivran::time_step;
using commands::PlotOutputTables;
using commands::PoEntry;

std::vector<PlotOutputTables>& tables() { return commands::domain_plot_outputs().tables; }

// Domain 0 makes k wrap to a huge value, which is harmless because domain >= 1 is tested before k
// is used. A null result means the domain has no plot-output table.
PlotOutputTables* tables_of(int domain) {
  const auto k = static_cast<std::size_t>(domain - 1);
  return domain >= 1 && k < tables().size() ? &tables()[k] : nullptr;
}

// The largest record number the domain's locations of `type` name in i2 (signed by the
// reader: reporting locations are numbered negatively).
std::size_t records_named(const std::vector<PoEntry>& entries, int type) {
  // The result is a highest number, not a count, so that record n can sit at index n - 1. Entries
  // with i2 of 2, -5 and 2 give 5: the two that name 2 share a record, and 1, 3 and 4 exist
  // without being named. With no entry of the type the result is 0.
  int n = 0;
  for (const PoEntry& e : entries)
    if (e.type == type) n = std::max(n, std::abs(e.i2));
  return static_cast<std::size_t>(n);
}

// Sizes the records once for the whole run. Flow sums follow the flow lines one for one, while
// structure and reporting-point records follow the highest number named. A structure record
// without a link keeps group 0, and links past the last record are ignored.
DomainPlotState start_domain(const PlotOutputTables& t, const std::vector<PoStructureLink>& links) {
  DomainPlotState s;
  s.sums.assign(t.flow_lines.size(), PoFlowSums{});
  s.structures.assign(qs_record_count(t), PoStructure{});
  s.structure_groups.assign(s.structures.size(), 0);
  // Each QS line reads its levels from the HU and HD items the set-up tied to it.
  for (std::size_t k = 0; k < s.structures.size() && k < links.size(); ++k) {
    s.structure_groups[k] = links[k].group;
    s.structures[k].us_object = links[k].us_object;
    s.structures[k].ds_object = links[k].ds_object;
  }
  // A reporting point the reader placed in this domain (i2 nonzero) is evaluated here.
  s.rl_points.assign(records_named(t.entries, 18), RlPoint{});
  // The index is in range because rl_points was sized from the same entries: i2 of -3 marks index
  // 2. The i2 != 0 test also keeps 0 - 1 from wrapping into a huge index.
  for (const PoEntry& e : t.entries)
    if (e.type == 18 && e.i2 != 0) s.rl_points[static_cast<std::size_t>(std::abs(e.i2) - 1)].active = -1;
  return s;
}

// With a 1D network a QS line's structure values start from the flows of the groups it
// crosses, as the 1D step last totalled them; the 2D flow across the line is added to them.
void start_structure_values(DomainPlotState& state) {
  // Runs ahead of each sampling by calc_po_values in a coupled run, so the 2D flow is added to
  // fresh 1D values and not to the totals of the previous call.
  const std::vector<nr::StructureFlowEntry>& entries = nr::structure_flow_entries().entries;
  std::vector<PoStructure>& structures = state.structures;
  for (std::size_t k = 0; k < structures.size(); ++k) {
    PoStructure& st = structures[k];
    // Cleared before the group is looked up, so a record with no usable group starts from zero
    // instead of keeping its last values.
    st.flow_through = st.flow_outside = st.area_through = st.area_outside = 0;
    const std::int32_t g = k < state.structure_groups.size() ? state.structure_groups[k] : 0;
    // Groups count from 1: group 4 reads entries[3]. Group 0 means no tie, and a number beyond the
    // table is skipped.
    if (g < 1 || static_cast<std::size_t>(g) > entries.size()) continue;
    const nr::StructureFlowEntry& e = entries[static_cast<std::size_t>(g - 1)];
    st.flow_through = static_cast<real>(e.flow_1);
    st.flow_outside = static_cast<real>(e.flow_2);
    st.area_through = static_cast<real>(e.area_1);
    st.area_outside = static_cast<real>(e.area_2);
  }
}

std::span<const real> cview(std::span<real> s) { return {s.data(), s.size()}; }

// Views only, nothing is copied, so the result is valid just as long as the domain's arrays stay
// in place. Levels and velocities are those of the second time level (h2, u2, v2). The wind is not
// set here; the caller adds it when locations need it.
ts::PoFields po_fields_of(const cs::ClassicDomain<real>& d) {
  const cs::SweepFields<real>& f = d.f;
  ts::PoFields p;
  p.line.h = cview(f.h2);
  p.line.u = cview(f.u2);
  p.line.v = cview(f.v2);
  p.line.du = f.du;
  p.line.dv = f.dv;
  p.line.wfu = cview(f.wfu);
  p.line.dmu = cview(f.dmu);
  p.line.wfv = cview(f.wfv);
  p.line.dmv = cview(f.dmv);
  p.line.cwet = f.cwet;
  p.line.uwet = f.uwet;
  p.line.vwet = f.vwet;
  p.dc = f.dc;
  p.ctlu = cview(f.ctlu);
  p.ctlv = cview(f.ctlv);
  return p;
}

// i1 to i2 and j1 to j2 are passed on beside the full nx by ny size. The constrictions flag is the
// inverse of plain_face.
ts::LineDomain line_domain_of(const cs::ClassicDomain<real>& d) {
  ts::LineDomain l;
  l.nx = d.g.nx;
  l.ny = d.g.ny;
  l.i1 = d.g.i1;
  l.i2 = d.g.i2;
  l.j1 = d.g.j1;
  l.j2 = d.g.j2;
  l.cell = d.s.dx;
  l.free_overfall = commands::control_settings().end_stage.free_overfall_on;
  l.kappa = d.s.kappa;
  l.constrictions = !d.s.plain_face;
  return l;
}

double rotation_of() { return geometry_control::domain_2d().angle; }

}  // namespace

void sample_domain_plot_output(int domain, bool tracking, std::int32_t record, double t) {
  ClassicRun& run = current_run();
  // A bad domain number is reported here, where track_domain_route_cutoffs just returns. The
  // indexing below relies on not_available not coming back.
  if (domain < 1 || static_cast<std::size_t>(domain) > run.domains.size())
    core::not_available("Plot output of a domain outside the classic run is");
  sample_classic_plot_output(run.domains[static_cast<std::size_t>(domain - 1)], tracking, record, t);
}

// WRITE PO ONLINE: the files rewritten from every sample so far; the plot-control file the
// first write completed is closed.
void write_po_online(int po_csv_unit) {
  ts::fplot1(po_csv_unit, control_passes::run_logs().log_unit, true);
  // Tested after fplot1, because that write is what completes the plot-control file; closing it
  // earlier would cut it short.
  if (commands::control_settings().map_output.output_approach_2016 && ts::po_run().kpc.pending)
    ts::close_plot_control_file();
}

// Gathers views of the domain's second time level with the grid's origin and axes, and lets
// track_route_cutoffs update the shared route table. What it records there is what
// write_route_cutoff_points puts out.
void track_domain_route_cutoffs(int domain, double t, double step) {
  ClassicRun& run = current_run();
  if (domain < 1 || static_cast<std::size_t>(domain) > run.domains.size()) return;
  const cs::ClassicDomain<real>& d = run.domains[static_cast<std::size_t>(domain - 1)];
  const cs::SweepFields<real>& f = d.f;
  ts::RouteFields r;
  r.nx = d.g.nx;
  r.ny = d.g.ny;
  r.h2 = cview(f.h2);
  r.u2 = cview(f.u2);
  r.v2 = cview(f.v2);
  r.dc = f.dc;
  r.du = f.du;
  r.dv = f.dv;
  r.wfu = cview(f.wfu);
  r.wfv = cview(f.wfv);
  r.dmu = cview(f.dmu);
  r.dmv = cview(f.dmv);
  r.ctlu = cview(f.ctlu);
  r.ctlv = cview(f.ctlv);
  r.cact = f.cact;
  r.uwet = f.uwet;
  r.vwet = f.vwet;
  const geometry_control::Domain2D& dom = geometry_control::domain_2d();
  ts::RouteSettings s;
  s.free_overfall = commands::control_settings().end_stage.free_overfall_on;
  s.kappa = d.s.kappa;
  s.plain_face = d.s.plain_face;
  s.g = d.s.g;
  s.domain = domain;
  s.time = t;
  s.step = step;
  s.x0 = dom.x0;
  s.y0 = dom.y0;
  s.a = dom.a;
  s.b = dom.b;
  ts::track_route_cutoffs(r, s, geometry_control::kgc_layer_state().route_table);
}

// The end of the run: the points where each route was first cut, for each cut-off value.
void write_route_cutoff_points(const std::string& layer_name, int log_unit) {
  const geometry_control::RouteTable& t = geometry_control::kgc_layer_state().route_table;
  std::vector<cell_selection::Route> routes;
  int most = 0;
  for (int r = 0; r < t.count(); ++r) {
    const auto k = static_cast<std::size_t>(r);
    cell_selection::Route route;
    route.name = t.names[k];
    // A route with no cut-off row is still written, with an empty point list, so the layer names
    // each route in the table.
    if (k < t.cut_offs.size()) route.points = t.cut_offs[k];
    // The longest point list over the routes: lists of 2, 0 and 3 points give 3.
    most = std::max(most, static_cast<int>(route.points.size()));
    routes.push_back(std::move(route));
  }
  cell_selection::write_rcp_layer(layer_name, log_unit, routes, most);
}

// The end of the run: the domain's long profiles from their samples.
void write_long_profiles(std::int32_t domain, const cs::ClassicDomain<real>* dp) {
  const PlotOutputTables* t = tables_of(domain);
  const ts::PoRunState& po = ts::po_run();
  const auto k = static_cast<std::size_t>(domain - 1);
  // The null test has to stand first, since it also rejects domain numbers below 1, for which k
  // has wrapped. A domain without profiles leaves here, so a null dp matters only when there is
  // something to write.
  if (t == nullptr || t->profiles.empty() || k >= po.lp.size()) return;
  core::need(dp, "Long profiles of a run without the classic solver or the grid solver are");
  const cs::ClassicDomain<real>& d = *dp;
  std::vector<output_formats::LongProfileRun> runs;
  for (const commands::LongProfileEntry& e : t->profiles) runs.push_back({e.name, e.kind, e.i1, e.j1, e.i2, e.j2});
  const ts::LpValueTable& lp = po.lp[k];
  output_formats::LongProfileSamples samples;
  // The sample count may not exceed the slots this table holds: a count of 120 with 100 slots
  // reads 100.
  samples.n_recorded = std::min(po.count, lp.nslots);
  const ts::LpValueTable& table = lp;
  // A point beyond the table's positions reads as 0 instead of running past the row. The table is
  // captured by reference, which holds because it belongs to the run's store and outlives the
  // call.
  samples.value = [&table](int r, int point, int slot) {
    return point <= table.positions ? static_cast<double>(table.at(slot, r, point)) : 0.0;
  };
  samples.extreme = [&table](int r, int point, output_formats::LpExtreme x) {
    if (point > table.positions) return 0.0;
    // Extremes are kept in the same table as the samples, in slots after the time slots. The final
    // branch takes whatever is not one of the three kinds named before it, so a new kind added to
    // LpExtreme would read slot nslots + 5.
    const int slot = x == output_formats::LpExtreme::kMinimum       ? table.minimum_slot()
                     : x == output_formats::LpExtreme::kMaximum     ? table.maximum_slot()
                     : x == output_formats::LpExtreme::kMinimumTime ? table.nslots + 4
                                                                    : table.nslots + 5;
    return static_cast<double>(table.at(slot, r, point));
  };
  const commands::ControlSettings& c = commands::control_settings();
  const geometry_control::Domain2D& dom = geometry_control::domain_2d();
  output_formats::LongProfileSettings s;
  s.output_base = commands::run_file_names().output_base;
  s.start_hours = po.start_hours;
  s.interval_s = po.interval_s;
  s.time_unit = c.series_display.csv_time_unit;
  s.day_offset = static_cast<double>(c.series_display.excel_start_date);
  s.extremes = c.map_output.maximums_and_minimums_time_series;
  // The crossing is deliberate in effect: the size along i is cell_b and the size along j is
  // cell_a, just as po_grid_of takes width_i from dy and width_j from dx.
  s.cell_size_i = dom.cell_b;
  s.cell_size_j = dom.cell_a;
  output_formats::kdwrlpof(runs, samples,
                           [&d](int i, int j) { return d.g.inside(i, j) ? static_cast<double>(d.f.dc[d.g.at(i, j)]) : 0.0; },
                           s);
}

// A function-local static is built on first use, so it is ready whenever another unit asks for it,
// even during start-up.
PlotOutputRun& plot_output_run() {
  static PlotOutputRun r;
  return r;
}

// The initialiser registers the reset when the program starts; the constant itself is never read.
[[maybe_unused]] const bool kResetAdded = add_module_reset([] { plot_output_run().reset(); });

std::size_t qs_record_count(const PlotOutputTables& t) { return records_named(t.entries, 37); }

std::int32_t begin_plot_output_run(const PlotOutputSetup& in) {
  const commands::ControlSettings& c = commands::control_settings();
  ts::setup_po_run(c.end_stage.time_series_output_count, static_cast<double>(c.times.time_series_output_start),
                   static_cast<double>(c.output_timing.time_series_output_interval));
  PlotOutputRun& r = plot_output_run();
  // Reset comes before couples_1d and the domains are filled in; placed later it would wipe them.
  r.reset();
  r.couples_1d = in.couples_1d;
  // A named empty list lets the choice below bind to an existing vector for a domain without
  // links, with no copy of either one.
  static const std::vector<PoStructureLink> kNoLinks;
  for (const PlotOutputTables& t : tables()) {
    // Read before push_back, so it is the index of the state about to be added, and states stay in
    // the order of the tables.
    const std::size_t k = r.domains.size();
    r.domains.push_back(start_domain(t, k < in.structures.size() ? in.structures[k] : kNoLinks));
    r.locations += static_cast<std::int32_t>(t.entries.size());
  }
  return ts::po_run().capacity;
}

// Like po_fields_of this gives views of the live arrays, not copies, and leaves the wind to the
// caller.
PoGrid po_grid_of(const cs::ClassicDomain<real>& d) {
  const cs::SweepFields<real>& f = d.f;
  PoGrid g;
  g.nx = d.g.nx;
  g.ny = d.g.ny;
  g.width_i = d.s.dy;
  g.width_j = d.s.dx;
  g.h = cview(f.h2);
  g.dc = f.dc;
  g.wet = f.cwet;
  g.u = cview(f.u2);
  g.v = cview(f.v2);
  g.du = f.du;
  g.dv = f.dv;
  g.u_wet = f.uwet;
  g.v_wet = f.vwet;
  g.su = cview(f.ctlu);
  g.sv = cview(f.ctlv);
  // With plain faces the cap and width views stay empty, and the sampler is told so through
  // face_limits_off.
  if (!d.s.plain_face) {
    g.u_cap = cview(f.dmu);
    g.v_cap = cview(f.dmv);
    g.u_width = cview(f.wfu);
    g.v_width = cview(f.wfv);
  }
  g.storage = f.stor;
  g.source = cview(f.qsrc);
  g.source_pair = f.qlnk;
  return g;
}

void sample_classic_plot_output(const cs::ClassicDomain<real>& d, bool tracking, std::int32_t record, double t) {
  const int domain = d.number;
  PlotOutputTables* tab = tables_of(domain);
  ts::PoRunState& po = ts::po_run();
  PlotOutputRun& run = plot_output_run();
  const auto k = static_cast<std::size_t>(domain - 1);
  if (tab == nullptr || k >= po.po.size() || k >= run.domains.size()) return;
  const commands::ControlSettings& c = commands::control_settings();
  const commands::SeriesDisplaySettings& sd = c.series_display;
  const double start = static_cast<double>(c.times.start_time);
  // The count never falls and never passes the capacity: with a capacity of 100, record 103 gives
  // 100, and a later record 40 leaves it there. Tracking stores no record, so it leaves the count
  // alone.
  if (!tracking) po.count = std::max(po.count, std::min(record, po.capacity));

  if (!tab->entries.empty()) {
    // Approach 1 goes to the METHOD A sampler, which gets fields and settings only; any other
    // value goes to METHOD B, which also works on the records kept in DomainPlotState.
    if (sd.po_approach != 1) {
      DomainPlotState& state = run.domains[k];
      PoRunSettings s;
      s.time = t;
      s.start_time = start;
      s.rotation = static_cast<real>(rotation_of());
      s.free_overfall = c.end_stage.free_overfall_on;
      s.free_overfall_factor = d.s.kappa;
      s.face_limits_off = d.s.plain_face;
      s.null_value = sd.time_series_null_value;
      s.null_mode = sd.time_series_null_mode;
      s.couples_1d = run.couples_1d;
      s.domain = domain;
      if (s.couples_1d) start_structure_values(state);
      nr::ReportingLocations& rl = nr::reporting_locations();
      PoDomainState ds;
      ds.objects = tab->entries;
      ds.records = tab->flow_lines;
      const std::vector<cell_selection::PoRegionTables>& regions = cell_selection::po_region_store().per_domain;
      if (k < regions.size()) ds.regions = regions[k].locations;
      ds.sums = state.sums;
      ds.structures = state.structures;
      ds.rl_points = state.rl_points;
      // The sampler takes separate runs of values, while the domain keeps one item per layered
      // constriction, so the values are copied out. The four lists grow together, so the size of
      // one stands for all. They are refilled only when the number of items changes, otherwise the
      // earlier copy is used.
      if (state.lfc_open1.size() != d.f.layered_fc.size()) {
        state.lfc_open1.clear(), state.lfc_open2.clear(), state.lfc_depth1.clear(), state.lfc_thick2.clear();
        for (const classic_solver::LayeredFcItem<real>& e : d.f.layered_fc) {
          state.lfc_open1.push_back(e.b[0]);
          state.lfc_open2.push_back(e.b[1]);
          state.lfc_depth1.push_back(e.z[0]);
          state.lfc_thick2.push_back(e.t[0]);
        }
      }
      ds.constrictions = {state.lfc_open1, state.lfc_open2, state.lfc_depth1, state.lfc_thick2};
      ds.rl_point_levels = rl.offsets[0];
      ds.rl_line_totals = rl.offsets[1];
      ds.rl_region_totals = rl.offsets[2];
      ds.table = &po.po[k];
      // The flag is copied in as a bool and written back after the call, so that a change made by
      // the sampler carries over to the next step.
      ds.first_call = po.po_first_call[k] != 0;
      PoGrid g = po_grid_of(d);
      const ClassicWindView w = classic_wind_output(d, t, tab->entries);
      g.wind = w.speed, g.wind_x = w.x_factor, g.wind_y = w.y_factor;
      calc_po_values(g, s, ds, tracking, record);
      po.po_first_call[k] = ds.first_call ? 1 : 0;
    } else {
      ts::PoSampleSettings s;
      s.time = t;
      s.start_time = start;
      s.rotation = static_cast<real>(rotation_of());
      // METHOD A receives the null value only in mode 1 and otherwise keeps its default, whereas
      // METHOD B is handed both value and mode.
      if (sd.time_series_null_mode == 1) s.null_value = sd.time_series_null_value;
      s.record = record;
      ts::PoFields f = po_fields_of(d);
      const ClassicWindView w = classic_wind_output(d, t, tab->entries);
      f.wind = w.speed, f.wind_x = w.x_factor, f.wind_y = w.y_factor;
      ts::calc_po_values_method_a(domain, f, line_domain_of(d), s, tracking);
    }
  }
  // Outside the entries test, so a domain with long profiles but no other locations is still
  // sampled.
  sample_long_profiles(d, tracking, record, t);
}

void sample_long_profiles(const cs::ClassicDomain<real>& d, bool tracking, std::int32_t record, double t,
                          bool dry_cells_at_ground) {
  const PlotOutputTables* tab = tables_of(d.number);
  const auto k = static_cast<std::size_t>(d.number - 1);
  if (tab == nullptr || tab->profiles.empty() || k >= ts::po_run().lp.size()) return;
  const commands::ControlSettings& c = commands::control_settings();
  ts::PoSampleSettings s;
  s.time = t;
  s.start_time = static_cast<double>(c.times.start_time);
  s.record = record;
  s.dry_cells_at_ground = dry_cells_at_ground;
  s.speed_wet_depth = d.s.wet_dry_depth;
  // The null value replaces the ground level only if the caller asked for dry cells at ground and
  // the null mode is 1; the call from sample_classic_plot_output leaves the switch off.
  if (dry_cells_at_ground && c.series_display.time_series_null_mode == 1)
    s.null_value = c.series_display.time_series_null_value;
  ts::sample_lp_lines(d.number, po_fields_of(d), line_domain_of(d), s, tracking);
}

}  // namespace kivran::classic_run

#include "packaging/wll_map_mesh.h"
#include "run_outputs/map_output_run.h"

#include "quadtree_setup/qt_mesh_data.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <netcdf.h>
#include <tuple>
#include <type_traits>

#include "commands/control_settings.h"
#include "commands/interpretation_pass.h"
#include "commands/pass2_records.h"
#include "control_passes/build_identity.h"
#include "control_passes/run_logs.h"
#include "control_passes/zone_outputs.h"
#include "core/console.h"
#include "core/exit_state.h"
#include "core/fill_changed.h"
#include "core/large_pages.h"
#include "core/run_state.h"
#include "core/not_available.h"
#include "core/numbers.h"
#include "core/text.h"
#include "fast_engine_coupling/time_loop.h"
#include "geometry_control/kgc_layer_state.h"
#include "grid_solver_coupling/velix_gridded_inputs.h"
#include "gridded_inputs/hr_grids.h"
#include "gridded_inputs/map_grids.h"
#include "gridded_inputs/raster_writer.h"
#include "gridded_inputs/stress_input.h"
#include "kivran/module_reset.h"
#include "map_output/map_output_driver.h"
#include "map_output/map_state.h"
#include "map_output/map_writers.h"
#include "map_output/nc_raster_file.h"
#include "map_output/own_value_writers.h"
#include "packaging/mesh_writer.h"
#include "packaging/triangle_mesh.h"
#include "boundaries_2d/bc_reader.h"
#include "boundaries_2d/init_2d.h"
#include "classic_run/classic_boundaries.h"
#include "classic_run/classic_run.h"
#include "classic_run/classic_run.h"
#include "module_runs/ad_module_run.h"
#include "run_outputs/nc_map_setup.h"
#include "run_outputs/viewer_formats.h"
#include "run_outputs/workspace_outputs.h"
#include "run_state/setup_s2_state.h"
#include "run_state/velix_output_fields.h"
#include "subgrid_sampling/sgs_data.h"
#include "run_state/workspace_refs.h"
#include "run_state/summaries.h"
#include "run_state/time_loop_state.h"
#include "run_state/workspace_grids.h"
#include "run_state/map_output_grids.h"

namespace kivran::run_outputs {

namespace {

namespace mo = kivran::map_output;
namespace cp = kivran::control_passes;
namespace gsc = kivran::grid_solver_coupling;
namespace rs = kivran::run_state;

// The Julian day of a "YYYY-MM-DD[ HH:MM[:SS]]" date; 0 for a blank or unreadable one.
double julian_day(std::string_view text) {
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
  const std::string t(core::trim(text));
  if (std::sscanf(t.c_str(), "%d-%d-%d %d:%d:%d", &y, &mo, &d, &h, &mi, &s) < 3 || mo < 1 || mo > 12 || d < 1 || d > 31)
    return 0.0;
  // Days since 1970-01-01 of the civil date, then the Julian day of that midnight.
  const int yy = y - (mo <= 2 ? 1 : 0);
  const int era = (yy >= 0 ? yy : yy - 399) / 400;
  const int yoe = yy - era * 400;
  const int doy = (153 * (mo + (mo > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  const double days = static_cast<double>(era) * 146097.0 + doe - 719468.0;
  return 2440587.5 + days + (h + (mi + s / 60.0) / 60.0) / 24.0;
}

// The run's settings, once, before the driver's first call.
void take_settings() {
  const commands::ControlSettings& c = commands::control_settings();
  const commands::MapOutputSettings& m = c.map_output;
  const cp::UnitConstants& u = cp::unit_constants();
  mo::MapRunSettings& s = mo::map_run_settings();
  s.solver_select = c.solver_select;
  s.grid_solver = c.solver_select == 2;
  s.xmdf_check_file_status = c.extras.xmdf_check_file_status;
  s.us_units = u.us_customary;
  s.g = static_cast<double>(u.gravity);
  s.manning_k2 = u.us_customary ? 2.207951073083014 : 1.0;
  // "Density of Water": its default already follows the units (1025 kg/m3, 63.989 lb/ft3).
  s.density = static_cast<double>(c.interface.density_of_water);
  s.start_time = static_cast<double>(c.times.start_time);
  s.end_time = static_cast<double>(c.times.end_time);
  // The mesh results share the netCDF output's calendar.
  s.reference_julian_day = julian_day(c.extras.netcdf_output_start_date);
  s.n_domains = std::max(1, c.domains.two_d_domain_count);
  s.largest_step_s = rs::time_loop().largest_step_s;
  s.map_cutoff_depth = std::max(0.0, static_cast<double>(m.map_cutoff_depth));
  // Under sub-grid sampling the maps trim each cell at its own cut-off depth, except the
  // types written over the full extent.
  s.sgs = c.extras.sgs;
  s.map_cutoff_sgs_mode = m.map_cutoff_sgs_mode;
  for (int t = 1; t <= mo::kMapTypes; ++t)
    s.sgs_map_extent[static_cast<std::size_t>(t)] = core::at1(c.extras.sgs_map_extent, t);
  s.corner_method = m.map_output_corner_interpolation;
  // The high-resolution output's corner levels and breakline sides, each map output.
  s.hr_interpolation = m.hr_interpolation_approach;
  s.hr_thin_adjust = m.hr_thin_z_line_output_adjust;
  s.remove_negative_depths = c.hydraulics.stability.negative_depths_removed_from_water_level;
  s.velocity_cutoff_depth = static_cast<double>(m.maximum_velocity_cutoff_depth);
  s.maximums_approach_b = !m.maximums_approach_method_a;
  s.zero_negative_depths = m.zero_negative_depths;
  s.vector_dry_zpt = m.map_output_vector_dry_zpt == 1;
  s.map_cutoff_vector = m.map_cutoff_vector != 1;
  s.bss_cutoff_depth = static_cast<double>(m.bss_cutoff_depth);
  s.maxima_only_for_grid = m.maximums_and_minimums_only_for_grid;
  s.time_outputs = m.time_output_cutoff;
  s.cutoff_kind = m.time_output_cutoff_kind;
  s.cutoffs.clear();
  for (int k = 0; k < m.time_output_cutoff_count; ++k)
    s.cutoffs.push_back(static_cast<double>(m.time_output_cutoff_values[static_cast<std::size_t>(k)]));
  s.maxima = s.minima = false;
  for (const commands::OutputZone& z : c.zones) {
    s.maxima = s.maxima || z.map.maxima;
    s.minima = s.minima || z.map.minima;
  }
  s.maxima = s.maxima && m.maximums_mode >= 1;
  s.earliest_output_start = s.start_time;
  s.nc_time_units = c.extras.netcdf_output_time_unit;
  s.track_time = m.maximums_track_time == 2;
  s.tmax_mode = s.track_time ? 2 : 1;
  // The rainfall types read the solver's rainfall only when some zone asks for them.
  s.rainfall_output = cp::zone_outputs().switches.rainfall;
  // The derived quantities whose maxima the run keeps, each with its plane.
  const cp::MaximumLists& lists = cp::zone_outputs().maxima;
  s.derived_plane.fill(0);
  for (int t = 1; t <= mo::kMapTypes; ++t) s.derived_plane[static_cast<std::size_t>(t)] = lists.index_of_type[static_cast<std::size_t>(t)];
  s.derived_planes = static_cast<int>(lists.type_of_index.size());
  // Gauge-level output: the whole model's map output is written as the gauge level is
  // crossed, each output a dataset of its own named after the level.
  const commands::GaugeDisplay& gauge = commands::gauge_display();
  s.gauge_levels = gauge.gauge_list_present && gauge.gauge_list_domain >= 1 && !rs::time_loop().gauge.levels.empty();
  if (gauge.last_elevation_width > 0) s.gauge_width = gauge.last_elevation_width;
  // Every domain's module holds the same constituents in the same order (the scan refuses
  // any other), so the first domain that lists them names them for all.
  s.constituent_names.clear();
  if (c.modules.ad_active)
    for (const std::vector<std::string>& names : commands::ad_constituents().names)
      if (!names.empty()) {
        s.constituent_names = names;
        break;
      }
  s.constituents = static_cast<int>(s.constituent_names.size());
  // The external stress file gives the grid solver its stress as grids in time.
  s.gridded_stress = c.extras.external_stress_file;
  // The soils' available pore fraction, in the soil table's order (the cells' soil grid
  // holds positions in that table), for the depth to groundwater.
  s.soil_porosity.clear();
  for (int k = 1; k <= c.materials.soil_count; ++k)
    s.soil_porosity.push_back(static_cast<double>(c.materials.soil(k).initial_moisture));
}

// The zones as the first pass left them; each format's due flag is copied per call.
void take_zones() {
  const commands::ControlSettings& c = commands::control_settings();
  const std::vector<cp::ZoneOutputRecord>& records = cp::zone_outputs().zones;
  const packaging::MeshWriterState& mesh = packaging::mesh_writer_state();
  mo::MapZones& zs = mo::map_zones();
  zs.zones.assign(c.zones.size(), mo::MapZone{});
  zs.whole_model = c.zones.front().zone_defined;
  const int n_domains = mo::map_run_settings().n_domains;
  for (std::size_t z = 0; z < c.zones.size(); ++z) {
    mo::MapZone& mz = zs.zones[z];
    const commands::ZoneMapOutput& zm = c.zones[z].map;
    for (int k = 1; k < mo::kMapSlots; ++k) mz.selected[static_cast<std::size_t>(k)] = zm.requests[static_cast<std::size_t>(k)].used;
    mz.maxima = zm.maxima;
    mz.minima = zm.minima;
    mz.dat_unit.fill(-1);
    mz.xmdf_slot.fill(-1);
    mz.t3.fill(-1);
    if (z < records.size()) {
      const cp::ZoneOutputRecord& r = records[z];
      mz.prefix = r.settings.output_prefix;
      mz.gux_resolution = r.settings.gux_resolution;
      // The triangle mesh (four triangles around each centre) carries a value at every point.
      if (zm.formats.gux_medium_res) mz.gux_resolution = 3;
      mz.xmdf_file = r.state.xmdf_file;
      mz.xmdf_file_id = r.state.xmdf_file_id;
      for (int t = 1; t <= mo::kMapTypes; ++t) {
        const std::size_t tt = static_cast<std::size_t>(t);
        std::int32_t general = -1, grids = -1;
        for (int k = 1; k < mo::kMapSlots; ++k) {
          std::int32_t v = r.format_type_table[static_cast<std::size_t>(k)][tt];
          // The netCDF files keep their types in their own marks: values, maxima, minima.
          if (k == mo::kMapNc || k == mo::kMapCc) {
            const cp::NcMapRecord& nc = k == mo::kMapNc ? r.state.nc : r.state.cc;
            if (tt < nc.value.size())
              v = std::max({v, nc.value[tt][0], nc.maximum[tt][0], nc.minimum[tt][0]});
          }
          mz.request[static_cast<std::size_t>(k)][tt] = v;
          // An entry above 0 requests the type.
          const std::int32_t wanted = v > 0 ? v : -1;
          if (mz.selected[static_cast<std::size_t>(k)]) general = std::max(general, wanted);
          if (k != mo::kMapDat && k != mo::kMapXmdf && mz.selected[static_cast<std::size_t>(k)]) grids = std::max(grids, wanted);
        }
        mz.dat_unit[tt] = r.state.dat_units[tt] > 0 ? r.state.dat_units[tt] : -1;
        mz.xmdf_slot[tt] = tt < r.state.xmdf_dataset_flags.size() && r.state.xmdf_dataset_flags[tt] > 0
                               ? r.state.xmdf_dataset_flags[tt]
                               : -1;
        mz.general[tt] = std::max({general, mz.dat_unit[tt], mz.xmdf_slot[tt]});
        // A zone's grid requests enter its point-format entry, so that a zone with grid
        // formats alone writes them.
        mz.t3[tt] = grids;
      }
    }
    // The preparation forms the route categories and the n2 values only when asked for.
    mo::MapRunSettings& run = mo::map_run_settings();
    run.route_categories = run.route_categories || mz.general[21] > 0;
    run.n2_output = run.n2_output || mz.general[6] > 0;
    run.tau_output = run.tau_output || mz.general[56] > 0;
    for (int k = mo::kMapAsc; k <= mo::kMapHrflt; ++k)
      if (mz.selected[static_cast<std::size_t>(k)] && k != mo::kMapCc) mz.grid_outputs = true;
    mz.grid_outputs = mz.grid_outputs || mz.selected[mo::kMapT3] || mz.selected[mo::kMapWrb] || mz.selected[mo::kMapWrr];
    for (int d = 1; d <= n_domains; ++d) {
      const std::size_t dd = static_cast<std::size_t>(d - 1);
      std::int32_t listed = dd < mesh.node_lists.size() ? static_cast<std::int32_t>(mesh.node_lists[dd].size()) : 0;
      std::int32_t corners = listed;
      std::vector<std::int32_t> index;
      if (z < mesh.zones.size()) {
        const packaging::ZoneMesh& m = mesh.zones[z];
        if (dd < m.corner_pass_nodes.size()) corners = m.corner_pass_nodes[dd];
        if (z > 0 && dd < m.node_map.size()) index = m.node_map[dd];
      }
      // The quadtree's points are its mesh's, numbered zone by zone by its output mesh.
      const std::vector<std::int32_t>& qt_points = quadtree_setup::qt_mesh_data().results.zone_points;
      if (c.solver_select == 3 && z < qt_points.size()) listed = qt_points[z];
      mz.domain_points.push_back(z == 0 || c.solver_select == 3 ? listed : static_cast<std::int32_t>(index.size()));
      mz.domain_corners.push_back(corners);
      mz.point_index.push_back(std::move(index));
      if (z > 0 && mz.high_or_low_res()) {
        mo::MapZone::PointList& own = mz.own_points.emplace_back();
        if (z < mesh.zones.size() && dd < mesh.zones[z].points.size())
          for (const packaging::MeshNode& p : mesh.zones[z].points[dd]) {
            own.i.push_back(p.i);
            own.j.push_back(p.j);
            own.kind.push_back(p.kind);
          }
      }
    }
  }
}

}  // namespace

// The route categories at the corners of domain d: each route element of the domain that
// holds water raises the corners it touches to the highest of its route's cut-off values
// that its depth exceeds (1 the first).
void route_categories(const mo::MapDomainInput& in, mo::MapDomainStore& st) {
  st.route_category.assign(in.cells(), real(0));
  const geometry_control::RouteTable& routes = geometry_control::kgc_layer_state().route_table;
  auto value = [](std::span<const real> a, std::size_t k) { return k < a.size() ? static_cast<double>(a[k]) : 0.0; };
  auto wet = []<class F>(std::span<const F> a, std::size_t k) { return k < a.size() && (a[k] & 1) != 0; };
  auto inside = [&](int i, int j) { return i >= 1 && j >= 1 && i <= in.nx && j <= in.ny; };
  auto raise = [&](int i, int j, int category) {
    if (!inside(i, j)) return;
    real& c = st.route_category[in.at(i, j)];
    c = std::max(c, static_cast<real>(category));
  };
  for (std::size_t r = 0; r < routes.elements.size() && r < routes.cut_offs.size(); ++r) {
    for (const geometry_control::RouteElement& e : routes.elements[r]) {
      if (e.level != in.domain) continue;
      const int i = e.i, j = e.j;
      const bool u = e.kind == 3, v = e.kind == 4;
      const int i2 = v ? i + 1 : i, j2 = u ? j + 1 : j;
      if (!inside(i, j) || !inside(i2, j2)) continue;
      const std::size_t k = in.at(i, j), k2 = in.at(i2, j2);
      double depth = -1.0;
      if (e.kind == 2 && wet(in.wet, k))
        depth = value(in.h, k) - std::max(e.value, -value(in.zc, k));
      else if ((u && wet(in.u_flag, k)) || (v && wet(in.v_flag, k)))
        depth = std::max(value(in.h, k), value(in.h, k2)) - std::max(e.value, -value(u ? in.zu : in.zv, k));
      int category = 0;
      for (std::size_t n = 0; n < routes.cut_offs[r].size(); ++n)
        if (depth > routes.cut_offs[r][n].value) category = static_cast<int>(n + 1);
      if (category == 0) continue;
      // A cell's four corners; a face's two end corners.
      if (e.kind == 2) {
        raise(i - 1, j - 1, category), raise(i, j - 1, category), raise(i - 1, j, category), raise(i, j, category);
      } else if (u) {
        raise(i - 1, j, category), raise(i, j, category);
      } else if (v) {
        raise(i, j - 1, category), raise(i, j, category);
      }
    }
  }
}

namespace {

// The netCDF files that set-up defined (after the driver's initialising call) move into their
// zones, which write them from then on: one record per file.
void adopt_nc_files() {
  std::vector<mo::NcZoneFiles>& nc = mo::nc_zone_files();
  mo::MapZones& zs = mo::map_zones();
  for (std::size_t z = 0; z < nc.size() && z < zs.zones.size(); ++z) {
    if (nc[z].raster.ncid > 0) zs.zones[z].nc = std::move(nc[z].raster);
    if (nc[z].cell_centred.ncid > 0) zs.zones[z].cc = std::move(nc[z].cell_centred);
  }
  nc.clear();
}

void copy_due_flags() {
  const rs::TimeLoop& loop = rs::time_loop();
  mo::MapZones& zs = mo::map_zones();
  for (std::size_t z = 0; z < zs.zones.size(); ++z) {
    mo::MapZone& mz = zs.zones[z];
    mz.due.fill(false);
    if (z >= loop.zones.size()) continue;
    for (int k = 1; k < mo::kMapSlots; ++k) mz.due[static_cast<std::size_t>(k)] = loop.zones[z][static_cast<std::size_t>(k)].due;
    const rs::OutputSlot& asc = loop.zones[z][mo::kMapAsc];
    mz.interval_s = asc.interval_s > 0 ? asc.interval_s : loop.zones[z][0].interval_s;
  }
}

}  // namespace

namespace {

// The gridded stress of the grid solver at the output time, per domain: the frames before
// and after it interpolated in time.
struct TauComponents {
  std::vector<real> x, y;
};
using TauOutputGrid = std::vector<TauComponents>;
TauOutputGrid& tau_output_grids() {
  static TauOutputGrid g;  // Module data: reset by the module reset below
  return g;
}
[[maybe_unused]] const bool kTauResetAdded = add_module_reset([] { tau_output_grids().clear(); });

}  // namespace

void tau_output_grid(int domain, double time) {
  const gsc::GriddedInputState& g = gsc::gridded_input_state();
  TauOutputGrid& all = tau_output_grids();
  if (domain < 1) return;
  if (all.size() < static_cast<std::size_t>(domain)) all.resize(static_cast<std::size_t>(domain));
  TauComponents& tau = all[static_cast<std::size_t>(domain - 1)];
  tau.x.assign(g.stu0.size(), real(0));
  tau.y.assign(g.stv0.size(), real(0));
  const int log = cp::run_logs().log_unit;
  const real t = static_cast<real>(time), t1 = static_cast<real>(g.stress.previous_time),
             t2 = static_cast<real>(g.stress.next_time);
  gridded_inputs::grid_linterp(log, t, t1, t2, tau.x, g.stu0, g.stu1);
  gridded_inputs::grid_linterp(log, t, t1, t2, tau.y, g.stv0, g.stv1);
}

// The working domain of the classic scheme as its run bound it.
bool classic_domain_input(int d, mo::MapDomainInput& in) {
  const classic_solver::ClassicDomain<real>* bound = map_output_domain(d);
  if (bound == nullptr) return false;
  const classic_solver::ClassicDomain<real>& cd = *bound;
  const classic_solver::SolverGrid& g = cd.g;
  const gis_objects::Domain2D& dom = gis_objects::domains_2d().list.at(static_cast<std::size_t>(d - 1));
  in.nx = g.nx;
  in.ny = g.ny;
  in.i_first = g.i1;
  in.i_last = g.i2;
  in.j_first = g.j1;
  in.j_last = g.j2;
  in.out_i_first = dom.out_i_first;
  in.out_i_last = dom.out_i_last;
  in.out_j_first = dom.out_j_first;
  in.out_j_last = dom.out_j_last;
  in.dx = dom.cell_a;
  in.dy = dom.cell_b;
  // The step the domain last took: the adaptive clock's, which the domain's fixed one is not.
  in.dt = cd.step_seconds > 0 ? cd.step_seconds : dom.time_step;
  in.orientation = dom.angle;
  in.wet_dry_depth = dom.wet_dry_depth;
  const auto& f = cd.f;
  in.code = f.code;
  in.zc = f.dc;
  in.zh = f.dh;
  in.zu = f.du;
  in.zv = f.dv;
  in.h = f.h2;
  in.u = f.u2;
  in.v = f.v2;
  in.wet = f.cwet;
  // The levels the run started from, which set-up's start state keeps apart from the run's
  // own, and whether the corners' ground stays as it started (no variable beds, no moving
  // boundaries, no morphology, no user routines).
  if (const auto* start = static_cast<const boundaries_2d::Init2dDomain*>(cd.owner); start != nullptr) {
    const std::span<const real> h0 = start->grids.h;
    const auto apart = [&](std::span<const real> x) { return x.empty() || x.data() != h0.data(); };
    if (h0.size() >= g.cells() && apart(f.h1) && apart(f.h2)) in.start_h = h0.first(g.cells());
    const classic_run::ClassicRun& run = classic_run::current_run();
    const auto slot = static_cast<std::size_t>(d - 1);
    const bool moving = slot < run.setup.domains.size() && run.setup.domains[slot].bc_slots != nullptr &&
                        !(*run.setup.domains[slot].bc_slots)[boundaries_2d::kVG].empty();
    in.fixed_corner_beds = !moving && !cd.steps.variable_z && cd.step.variable_z_points < 1 && !cd.steps.morphology &&
                           !cd.steps.user_routines && start->grids.zh.data() == f.dh.data();
  }
  if (commands::control_settings().solver_select == 1 && f.hbc.size() >= f.cwet.size()) {
    // The classic scheme keeps a level-boundary cell's wetness in its boundary flag, not in
    // the cell's wet flag: the map output reads either, so those cells show their water (a
    // boundary level below the bed leaves only the solver's film, which is dry).
    // The cells' own flags serve as they are where they already hold what the map output
    // reads (no boundary cell held wet beside them): a copy is made only where one is, kept
    // from one output to the next and written only where a cell's flag changed, so that the
    // dry cells' pages are never written.
    static std::vector<core::ZeroedArray<logical4>> wet;  // Module data: none (refilled at every call)
    if (wet.size() < static_cast<std::size_t>(d)) wet.resize(static_cast<std::size_t>(d));
    core::ZeroedArray<logical4>& w = wet[static_cast<std::size_t>(d - 1)];
    const double wdd = dom.wet_dry_depth;
    const auto shown = [&](std::size_t k) {
      const bool held = (f.hbc[k] & 1) != 0 && k < f.h2.size() && k < f.dc.size() &&
                        static_cast<double>(f.h2[k]) + static_cast<double>(f.dc[k]) > wdd;
      return (f.cwet[k] & 1) != 0 || held ? kTrue4 : kFalse4;
    };
    std::size_t first = 0;
    while (first < f.cwet.size() && f.cwet[first] == shown(first)) ++first;
    if (first == f.cwet.size()) {
      w = core::ZeroedArray<logical4>();
    } else {
      if (w.size() != f.cwet.size()) w = core::ZeroedArray<logical4>(f.cwet.size());
      for (std::size_t k = 0; k < first; ++k) core::set_changed(w[k], f.cwet[k]);
      for (std::size_t k = first; k < w.size(); ++k) core::set_changed(w[k], shown(k));
      in.wet = std::span<const logical4>(w.data(), w.size());
    }
  }
  in.u_flag = f.uwet;
  in.v_flag = f.vwet;
  // The faces a flow boundary imposes flow on, and the domain's plain faces.
  in.flow_flag = f.fbc;
  in.face_depth_off = cd.s.plain_face;
  in.u_factor = f.wfu;
  in.v_factor = f.wfv;
  in.u_cap = f.dmu;
  in.v_cap = f.dmv;
  in.u_loss = f.flu;
  in.v_loss = f.flv;
  in.u_code = f.ctlu;
  in.v_code = f.ctlv;
  in.fru = f.fru;
  in.frv = f.frv;
  in.nuc = f.nuc;
  // The cells' source rates (rain, source areas, less the soils' loss) and the pair of 1D
  // link inflows of each cell, for the source flow.
  in.source = f.qsrc;
  in.source_pair = f.qlnk;
  in.nuu = f.nuu;
  in.nuv = f.nuv;
  in.concentration = module_runs::ad_concentrations(d, g.cells());
  in.masses = module_runs::ad_masses(d, g.cells());
  in.material = cd.x.material.subspan(0, std::min(cd.x.material.size(), g.cells()));
  if (const classic_run::ClassicBoundaryStore* b = classic_run::classic_boundary_store(d)) in.rain = b->rfout;
  // The soils' three planes (capacity or what is left of it, cumulative infiltration, rate),
  // which the domain's geometry keeps one after the other.
  in.infiltration_on = dom.soils_on;
  if (dom.soils_on) {
    const geometry_control::KgcGrids& k = rs::domain_geometry(d);
    const std::size_t c = g.cells();
    if (k.soil.data != nullptr) in.soil = std::span<const std::int32_t>(k.soil.data, c);
    if (k.soil_values[0].data != nullptr && k.soil_values[1].data == k.soil_values[0].data + c &&
        k.soil_values[2].data == k.soil_values[1].data + c)
      in.infiltration = std::span<const real>(k.soil_values[0].data, 3 * c);
  }
  if (commands::control_settings().extras.sgs && d >= 1 && d <= subgrid_sampling::kMaxSgsDomains) {
    const std::vector<real>& cutoff = subgrid_sampling::sgs_domain(d).map;
    if (cutoff.size() == g.cells()) in.sgs_cutoff = cutoff;
  }
  if (commands::control_settings().solver_select == 2) {
    const rs::VelixOutputFields& x = rs::velix_output_fields();
    in.rain = x.rain, in.min_dt = x.min_dt, in.cml = x.cml;
    const TauOutputGrid& tau = tau_output_grids();
    if (static_cast<std::size_t>(d) <= tau.size() && tau[static_cast<std::size_t>(d - 1)].x.size() == g.cells()) {
      in.tau_x = tau[static_cast<std::size_t>(d - 1)].x;
      in.tau_y = tau[static_cast<std::size_t>(d - 1)].y;
    }
    if (!x.nut.empty()) in.nuc = x.nut;
    if (!x.ss.empty()) in.source = x.ss;
    if (x.infiltration.size() == 3 * g.cells()) in.infiltration = x.infiltration;
    if (x.bss.size() == g.cells()) in.bss = x.bss;
    if (x.tracer.size() == g.cells()) in.concentration = x.tracer;
    if (x.tracer_mass.size() == g.cells()) in.mass = x.tracer_mass;
  }
  // The fast engine keeps the rainfall maps' layers of its gridded rainfall itself.
  if (commands::control_settings().solver.gpu_solver &&
      fast_engine_coupling::fast_loop_state().rain_layers.size() == 2 * g.cells())
    in.rain = fast_engine_coupling::fast_loop_state().rain_layers;
  const packaging::MeshWriterState& mesh = packaging::mesh_writer_state();
  if (static_cast<std::size_t>(d) <= mesh.node_lists.size()) {
    const packaging::MeshNodeList& c = mesh.node_lists[static_cast<std::size_t>(d - 1)];
    in.points_i = c.column_i();
    in.points_j = c.column_j();
    in.points_kind = c.column_kind();
  }
  return true;
}

// The grid files of the regular output grid, from the model's output mesh: the points are
// the mesh's nodes of the whole model in the order the mesh writer listed them.
void write_map_grid(const mo::MapGridCall& c) {
  gridded_inputs::MapMesh& mesh = packaging::model_map_mesh();
  if (mesh.n_nodes() == 0) core::not_available("Grid map output (the map-output mesh) is");
  const gridded_inputs::LentPoints lent(mesh, c.points, c.ground);
  // The centres of the cells that are dry in the state written.
  mesh.dry_centre.assign(c.dry.empty() ? 0 : static_cast<std::size_t>(mesh.n_nodes()), 0);
  for (std::size_t k = 0; k < mesh.dry_centre.size() && k < c.dry.size(); ++k)
    mesh.dry_centre[k] = c.dry[k] == 1 && mesh.kind(static_cast<std::int32_t>(k + 1)) == packaging::kNodeCentre ? 1 : 0;
  const rs::MapGrid& grid = rs::setup_s2_state().map_grid;
  // A zone writes its own window of the whole model's grid.
  const ZoneGridWindow w = zone_grid_window(c.zone);
  gridded_inputs::MapGridRequest q;
  static_cast<mo::GridFileForm&>(q) = c;
  q.x0 = w.x0;
  q.y0 = w.y0;
  q.dx = grid.dxo;
  q.dy = grid.dyo;
  q.factors = &rs::grid_output_factors();
  q.r1 = w.r1;
  q.r2 = w.r2;
  q.c1 = w.c1;
  q.c2 = w.c2;
  q.mesh = &mesh;
  // A statistic goes on the file's one static time where the file has that axis.
  int ndims = 0;
  if (c.format == 4 && c.time_index <= 0 && nc_inq_varndims(c.ncid, c.varid, &ndims) == NC_NOERR)
    q.static_with_time = ndims == 3;
  gridded_inputs::write_map_grid(q);
}

namespace {

// The zone's high-resolution grid (the model's point values are lent to the output mesh
// for the read).
gridded_inputs::HrZoneGrid& zone_hr_grid(int zone) {
  for (gridded_inputs::HrZoneGrid& g : rs::hr_zone_grids())
    if (g.enabled && g.zone == zone) return g;
  core::not_available("The high-resolution grid of output zone " + std::to_string(zone) + " is");
}

}  // namespace

void hr_level_grid(int zone, std::span<const float> points, bool quadtree) {
  gridded_inputs::HrZoneGrid& g = zone_hr_grid(zone);
  const gridded_inputs::LentPoints lent(packaging::model_map_mesh(), points);
  gridded_inputs::map_grid_interp(g.factors, packaging::model_map_mesh(), zone, 1, g.ground, quadtree, g.level, g.wet);
}

void hr_grid(const mo::HrGridCall& c) {
  if (c.format != 1 && c.format != 2) {
    core::console_line("Should not be here unsuported [lgrid_format] for SGS high res grid output");
    core::gis_exits();
  }
  gridded_inputs::HrZoneGrid& g = zone_hr_grid(c.zone);
  const gridded_inputs::LentPoints lent(packaging::model_map_mesh(), c.points);
  const std::string label(core::trim(c.label));
  if (label == "Time") return;
  const double xll = g.x0 - 0.5 * g.dx, yll = g.y0 - 0.5 * g.dx;
  if (label != "h" && label != "d") {
    gridded_inputs::HrQuantity q;
    q.name = label;
    gridded_inputs::write_hr_grid(c.format, c.base, q, xll, yll, g.dx, g, packaging::model_map_mesh(), "");
    return;
  }
  // The level as the level pass left it; the depth over the ground where the level is wet.
  std::vector<real> v(g.level.size(), real(-999));
  for (std::size_t p = 0; p < v.size(); ++p) {
    const bool wet = p < g.wet.size() && g.wet[p] != 0;
    if (label == "h") v[p] = static_cast<real>(g.level[p]);
    else if (wet && p < g.ground.size()) v[p] = static_cast<real>(g.level[p] - g.ground[p]);
  }
  gridded_inputs::write_asc_flt_grid(c.format, c.base, g.factors.rows, g.factors.cols, static_cast<real>(xll),
                                     static_cast<real>(yll), static_cast<real>(g.dx), real(-999), v, "");
}

void write_map_output_stage(double time, bool due, bool final_output, bool maxima, double scheduled, void* p1,
                            void* p2, void* p5, void* p6, void* p7, void* p10, const rs::WorkspaceRefs& w) {
  const bool first_call = mo::map_output_run().first_call;
  if (first_call) {
    take_settings();
    take_zones();
    packaging::apply_wll_map_settings();
    // Every read of the map-output mesh during the run lends it the point buffer, which each
    // output fills for the whole model's points first: the ground levels the mesh holds for
    // them were for the set-up's check grids, and go before the buffer is first filled.
    const std::vector<mo::MapZone>& zones = mo::map_zones().zones;
    if (!zones.empty() && std::any_of(zones.begin(), zones.end(), [](const mo::MapZone& z) { return z.grid_outputs; }))
      packaging::model_map_mesh().release_held_before(2 * static_cast<std::size_t>(std::max(zones.front().total_points(), 0)));
  }
  prepare_run_outputs(w, first_call);
  adopt_nc_files();
  copy_due_flags();
  // The end of the run makes each zone's formats due as the zone asks for maxima or minima.
  if (final_output)
    for (mo::MapZone& z : mo::map_zones().zones) z.due.fill(maxima ? z.maxima : z.minima);
  mo::map_run_settings().gauge_level = rs::time_loop().gauge.last_crossed;
  mo::MapCall c;
  c.time = time;
  c.output_due = due;
  c.final_output = final_output;
  c.maxima_output = maxima;
  c.scheduled_output_time = scheduled;
  c.links = {p1, p2, p5, p6, p7, p10};
  packaging::take_host_wll_results(c);
  mo::write_map_output(c);
  if (due || final_output) core::run_state().map_output_made = true;
}

}  // namespace kivran::run_outputs

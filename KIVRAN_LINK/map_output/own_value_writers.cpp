#include "map_output/own_value_writers.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "core/fill_changed.h"
#include "core/messages.h"
#include "gis_objects/domain_2d.h"
#include "map_output/derived_grid.h"
#include "map_output/final_outputs.h"
#include "map_output/kmo_writers.h"
#include "map_output/map_output_driver.h"
#include "map_output/map_output_labels.h"
#include "map_output/map_preprocess.h"
#include "map_output/map_writer.h"
#include "map_output/map_writers.h"
#include "map_output/mesh_point_output.h"
#include "map_output/nc_raster_writes.h"
#include "map_output/time_outputs.h"
#include "map_output/mesh_dataset_steps.h"

namespace kivran::map_output {
namespace {

// The call the end-of-run passes serve, and the grids of the last derived type, which its
// cell-centred write reads.
struct FinalContext {
  MapCall call;
  std::vector<std::uint8_t> mask;
  std::vector<float> value, value_2;
  std::vector<real> constituents;  // the statistic of the concentrations, then of the masses
};
FinalContext& final_context() {
  static FinalContext c;  // Module data: none (each final call and derived type overwrite it first)
  return c;
}

int log_unit() { return core::message_channels().log_unit; }

}  // namespace

void nc_add_time(NcRasterFile& file, double time) {
  kdwrtnc_add_time(file, time, map_run_settings().nc_time_units);
}

void nc_cc_values(int type, const MapCall& call, const TimePass& pass, const MapDomainInput&,
                  std::span<const std::uint8_t> mask, std::span<const float> value, std::span<const float> value_2) {
  // The writer blanks cells without a value in place, so it works on copies.
  std::vector<float> v1(value.begin(), value.end()), v2(value_2.begin(), value_2.end());
  // The end-of-run call writes the maxima.
  TimePass target = pass;
  target.maximum = call.final_output;
  kdwrtnc_cc_res(map_zones().zones.front().cc, log_unit(), type, target,
                 static_cast<std::int32_t>(map_run_settings().cutoffs.size()), mask, v1, v2);
}

namespace {

MapCall pass_call(const FinalPass& p) {
  MapCall c = final_context().call;
  c.final_output = true;
  c.maxima_output = p.maxima_output;
  return c;
}

void select_domain(std::int32_t d) { gis_objects::kdinit_2d_domain(d); }

// The constituents' concentrations and masses as the statistic holds them; a cell never wet
// shows 0 (the writers leave it out with the other never-wet cells).
void constituent_statistics(MapDomainInput& in, const std::vector<real>& statistic, std::vector<real>& out) {
  const std::size_t n = in.cells(), planes = static_cast<std::size_t>(kAdConstituents);
  if (statistic.size() != 2 * planes * n) return;
  out.assign(statistic.begin(), statistic.end());
  for (real& v : out)
    if (std::abs(static_cast<double>(v)) > -kConstituentNone / 10) v = real(0);
  in.concentration = std::span<const real>(out.data(), planes * n);
  in.masses.clear();
  for (std::size_t c = 0; c < planes; ++c) in.masses.emplace_back(out.data() + (planes + c) * n, n);
  in.mass = {};
}

// The domain as an end-of-run call hands it to the writers: what the run tracked stands in
// for the current level, wet flags, speed, direction and constituents, so every format
// writes the maxima (or minima) and not the last step. The maxima take the cells that were
// ever wet; the minima those that never dried. The classic scheme tracks its corner maxima itself; every
// other corner level is interpolated from the cells' statistic by the final corner pass.
MapDomainInput statistics_input(std::int32_t d, bool maxima) {
  MapDomainInput in = map_domain_input(d);
  MapDomainStore& st = domain_store(d);
  // The high- and low-resolution meshes keep their own statistics at their points.
  if (st.cells() != in.cells() || st.cells() == 0 || current_zone().high_or_low_res()) return in;
  FinalContext& fc = final_context();
  if (maxima) {
    in.h = st.max_h[1];
    in.wet = st.ever_wet;
    // The store's own planes: no pass of the end of a run writes the maxima it reads.
    in.speed = st.max_v_planes;
    in.direction = st.max_dir_planes;
    if (map_run_settings().solver_select == 1) in.corner_h = st.max_h[0];
  } else {
    in.h = st.min_h.values();
    in.wet = st.min_wet;
    // The minima are the map output's last pass of a run: the store's planes of the output
    // times' speed and direction take the cells' speed and direction at their minimum, for
    // the corners as for the cells, in place of a copy of the two planes beside them.
    // Only what differs is written, so that the cells still at zero back no page.
    const std::size_t n = in.cells();
    for (auto [planes, minimum] : {std::pair{&st.speed, &st.min_v}, std::pair{&st.direction, &st.min_dir}})
      for (std::size_t p = 0; p < 2; ++p)
        for (std::size_t k = 0; k < n; ++k) core::set_changed((*planes)[p * n + k], (*minimum)[k]);
    if (map_run_settings().solver_select == 1) in.corner_h = st.min_corner_h.values();
    in.speed = st.speed;
    in.direction = st.direction;
  }
  constituent_statistics(in, maxima ? st.ad_max : st.ad_min, fc.constituents);
  return in;
}

void final_preprocess(const FinalPass& p) {
  MapDomainInput in = statistics_input(p.domain, p.maxima_output);
  PreprocessCall c;
  c.time = final_context().call.time;
  c.final_output = true;
  // The statistic's velocities stand; only the corner levels are interpolated.
  c.restricted = true;
  kdwrguxf_preprocess(c, in, domain_store(p.domain));
}

void final_derive(const FinalPass& p) {
  FinalContext& fc = final_context();
  MapDomainInput in = statistics_input(p.domain, p.maxima_output);
  fc.mask.assign(in.cells(), 0);
  fc.value.assign(in.cells(), 0.0f);
  fc.value_2.assign(in.cells(), 0.0f);
  const int plane = p.type >= 1 && p.type <= kMapTypes ? map_run_settings().derived_plane[static_cast<std::size_t>(p.type)] : 0;
  derive_map_output_grid(p.type, true, in, domain_store(p.domain), p.time, plane, fc.mask, fc.value, fc.value_2);
}

}  // namespace

void kmo_values(int type, const MapCall& call, const TimePass&, const MapDomainInput& in, std::span<const float> value,
                std::span<const float> value_2) {
  write_kmo_output_time(type, call.time, in, value, value_2);
}

namespace {

void final_kmo(const FinalPass& p) {
  FinalContext& fc = final_context();
  write_kmo_statistic(p.type, fc.call.time, statistics_input(p.domain, p.maxima_output), fc.mask, fc.value, fc.value_2);
}

void final_kmo_cells(const FinalPass& p) {
  write_kmo_final_cells(p.type, final_context().call.time, statistics_input(p.domain, false));
}

void final_cc(const FinalPass& p) {
  FinalContext& fc = final_context();
  MapDomainInput in = statistics_input(p.domain, p.maxima_output);
  nc_cc_values(p.type, pass_call(p), p.time, in, fc.mask, fc.value, fc.value_2);
}

void final_dataset_step(const FinalPass& p, std::int32_t kind, std::span<const std::int32_t> time_cells) {
  // Only the mesh formats keep datasets; a zone of grids alone has none to step.
  if (!zone_format(kMapDat) && !zone_format(kMapXmdf)) return;
  MapDomainInput in = statistics_input(p.domain, p.maxima_output);
  dataset_step(p.type, pass_call(p), kind, p.time, time_cells,
                                                                 in);
}

// The driver keeps each zone's dataset state in the zone's own record.
void copy_dataset_state(std::int32_t) {}

void final_domain_writer(const FinalPass& p, std::int32_t) {
  MapDomainInput in = statistics_input(p.domain, p.maxima_output);
  DomainWriteCall c;
  c.type = p.type;
  c.call = pass_call(p);
  c.statistic_selector = p.maxima_output ? 1 : -1;
  c.pass = p.time;
  // Type 22 is written by the time passes alone; the per-type pass before them skips it.
  c.time_of = p.type == 22 && p.time.time_output_mode;
  c.i_mxo = p.type >= 1 && p.type <= kMapTypes ? map_run_settings().derived_plane[static_cast<std::size_t>(p.type)] : 0;
  kdwrguxf_dat_results(c, in, domain_store(p.domain));
}

void final_mesh_writer(const FinalPass& p) {
  MapDomainInput in = statistics_input(p.domain, p.maxima_output);
  bool first = p.type == 1 && p.zone == 0;
  xmdf_map_output(p.type, first, pass_call(p), p.time, in);
}

TimeOutputStore time_store(MapDomainStore& st) {
  TimeOutputStore t;
  t.values = st.time_output;
  t.dim_i = st.nx;
  t.dim_j = st.ny;
  t.n_cutoffs = st.n_cutoffs;
  return t;
}

void time_output_corners(std::int32_t d) {
  MapDomainStore& st = domain_store(d);
  if (st.time_output.empty()) return;
  TimeCornerSettings ts;
  ts.classic = map_run_settings().solver_select == 1;
  ts.start_time = map_run_settings().start_time;
  // A cell the water never reached has no peak to give its corners, though its film may have
  // risen above its ground (a wall's cell beside a channel). Nothing reads the peak flags
  // after this pass: they are cleared in place (only where set, so as to back no page).
  for (std::size_t k = 0; k < st.peak.size() && k < st.ever_wet.size(); ++k)
    if (!is_true(st.ever_wet[k])) core::set_changed(st.peak[k], kFalse4);
  interpolate_time_output_corners(time_store(st), std::span<const logical4>(st.peak), ts);
}

double time_output_cell_time(std::int32_t d, std::int32_t i, std::int32_t j, std::int32_t k) {
  MapDomainStore& st = domain_store(d);
  if (st.time_output.empty() || i < 1 || j < 1 || i > st.nx || j > st.ny) return kNever;
  return time_store(st).at(i, j, k, 1, 2);
}

void set_time_output_request(std::int32_t value) {
  map_zones().zones.front().general[22] = value;
  if (map_zones().current == 0) current_zone().general[22] = value;
}

}  // namespace

double final_call_time() { return final_context().call.time; }

// The end-of-run call: the run and its zones as the driver holds them, then the passes.
void final_outputs(const MapCall& call) {
  final_context().call = call;
  const MapRunSettings& s = map_run_settings();
  FinalRun run;
  run.log_unit = log_unit();
  run.debug = s.debug;
  run.solver_select = s.solver_select;
  run.fast_engine = s.gpu_solver;
  run.n_domains = s.n_domains;
  // The times of peak come with the maxima, cut-off values or not.
  run.time_outputs = s.time_outputs || s.maxima;
  run.n_cutoffs = static_cast<std::int32_t>(s.cutoffs.size());
  run.track_time = s.track_time;
  run.hazard_slot_count = hazard_slot_count();
  for (int k = 1; k <= std::min(run.hazard_slot_count, 10); ++k) run.hazard_ids[static_cast<std::size_t>(k)] = hazard_slot_id(k);
  run.n_user_tmax = s.tmax_mode == 2 ? static_cast<std::int32_t>(s.listed_tmax_types().size()) : 0;
  run.corner_method_a = s.corner_method == 1;
  run.wll_defined = s.wll_1d;
  run.wll_gis = s.wll_layer;
  run.output_due = call.output_due;
  const int n = static_cast<int>(map_zones().zones.size());
  for (int z = 0; z < n; ++z) {
    select_output_zone(z);
    const MapZone& mz = current_zone();
    FinalZone f;
    f.dat = zone_format(kMapDat);
    f.xmdf = zone_format(kMapXmdf);
    f.kmo = zone_format(kMapKmo);
    f.cc = zone_format(kMapCc);
    f.wrc = zone_format(kMapWrc);
    f.nc = zone_format(kMapNc);
    f.grid_outputs = zone_has_mesh_or_grid() && !f.dat && !f.xmdf;
    f.gux_high_res = mz.gux_resolution == 1;
    f.gux_low_res = mz.gux_resolution == 2;
    f.kmo_statistics = (mz.maxima ? 1 : 0) + (mz.minima ? 2 : 0);
    f.wll_output = mz.wll_output;
    for (int t = 1; t <= kMapTypes; ++t) f.requests[static_cast<std::size_t>(t)] = mz.general[static_cast<std::size_t>(t)] > 0;
    f.peak_h = f.requests[1];
    f.peak_v = f.requests[3];
    run.preprocess = run.preprocess || f.dat || f.xmdf || f.grid_outputs || f.kmo || f.cc;
    run.zones.push_back(f);
  }
  write_final_map_output(run, call.maxima_output);
}

FinalOutputWriters own_final_output_writers() {
  FinalOutputWriters f;
  f.select_zone = [](std::int32_t z) { select_output_zone(z); };
  f.select_domain = &select_domain;
  f.set_time_output_request = &set_time_output_request;
  f.kdwrguxf_preprocess = &final_preprocess;
  f.derive_map_output_grid = &final_derive;
  f.kdwrtnc_cc_res = &final_cc;
  f.kmo_write_values = &final_kmo;
  f.kdwrguxf_kmo = &final_kmo_cells;
  f.map_output_dataset_step = &final_dataset_step;
  f.copy_dataset_state = &copy_dataset_state;
  f.kdwrguxf_dat_results = &final_domain_writer;
  f.write_xmdf_map_output = &final_mesh_writer;
  f.time_output_corners = &time_output_corners;
  f.time_output_cell_time = &time_output_cell_time;
  return f;
}

}  // namespace kivran::map_output

#include "map_output/mesh_dataset_steps.h"

#include <algorithm>
#include <vector>

#include "control_passes/build_identity.h"
#include "control_passes/zone_outputs.h"
#include "core/messages.h"
#include "core/not_available.h"
#include "core/paths.h"
#include "core/text.h"
#include "kivran/module_reset.h"
#include "map_output/map_output_driver.h"
#include "map_output/map_output_labels.h"
#include "map_output/map_writers.h"
#include "map_output/mesh_datasets.h"
#include "map_output/mesh_headers.h"
#include "map_output/mesh_point_output.h"
#include "map_output/quadtree_sampling.h"

namespace kivran::map_output {
namespace {

namespace cp = kivran::control_passes;

// The triangle mesh of a zone: four triangles per cell around its centre.
bool triangle_mesh(const MapZone& z) { return z.gux_resolution == 3; }
// The meshes whose every listed point carries a value: the triangles' and the high-res.
bool every_point(const MapZone& z) { return triangle_mesh(z) || z.gux_resolution == 1; }

// The zone's record of the zone loop: its dataset slots and .dat units live there for the
// whole run, so every writer of the zone sees the same handles.
cp::ZoneOutputRecord& zone_record(int zone) {
  std::vector<cp::ZoneOutputRecord>& zones = cp::zone_outputs().zones;
  if (zone < 0 || static_cast<std::size_t>(zone) >= zones.size())
    core::not_available("Mesh map output of an output zone without its record is");
  return zones[static_cast<std::size_t>(zone)];
}

// The cells of a zone on domain d: every cell for the whole model, else the zone's flags.
std::span<const logical4> zone_cells(int zone, int d) {
  if (zone == 0) return {};
  return need(map_writers().zone_cells, "The cells of an output zone are")(zone, d);
}

bool in_zone(std::span<const logical4> cells, std::size_t k) { return cells.empty() || (k < cells.size() && (cells[k] & 1) != 0); }

std::int32_t domain_cells(const MapDomainInput& in, int zone) {
  const std::span<const logical4> cells = zone_cells(zone, in.domain);
  std::int32_t n = 0;
  for (int i = in.out_i_first; i <= in.out_i_last; ++i)
    for (int j = in.out_j_first; j <= in.out_j_last; ++j)
      if (in.code[in.at(i, j)] != 0 && in_zone(cells, in.at(i, j))) ++n;
  return n;
}

// The sizes stay for the run: the cell codes and the mesh do not change once set up.
std::vector<ZoneMeshSize>& sizes() {
  static std::vector<ZoneMeshSize> s;  // Module data: reset by the module reset below
  return s;
}
[[maybe_unused]] const bool kResetAdded = add_module_reset([] { sizes().clear(); });

DatasetRun dataset_run(int zone) {
  const MapRunSettings& s = map_run_settings();
  DatasetRun r;
  r.us_units = s.us_units;
  for (int k = 1; k <= hazard_slot_count(); ++k) r.hazard_ids.push_back(hazard_slot_id(k));
  r.thresholds = s.cutoffs;
  r.threshold_kind = s.cutoff_kind;
  for (int t : {9, 23, 24})
    if (s.derived_plane[static_cast<std::size_t>(t)] > 0) r.listed_types.push_back(t);
  r.sgs = s.sgs;
  r.sgs_mode = s.map_cutoff_sgs_mode;
  for (int t = 1; t <= kMapTypes && t < static_cast<int>(r.sgs_exempt.size()); ++t)
    r.sgs_exempt[static_cast<std::size_t>(t)] = s.sgs_map_extent[static_cast<std::size_t>(t)] == 1;
  r.bed_fixed = s.static_bed && !s.morphology;
  r.start_time = s.start_time;
  r.end_time = s.end_time;
  r.reference_julian_day = s.reference_julian_day;
  r.root = zone_record(zone).name_part;
  r.n_domains = s.n_domains;
  r.solver = s.solver_select;
  r.debug = s.debug;
  r.log_unit = core::message_channels().log_unit;
  // The own network's lines go through the 1D results' selection, an external scheme's
  // straight from its host's arrays.
  r.wll_output = s.wll_1d;
  r.direct_1d_mesh = s.wll_layer;
  r.constituents = s.constituent_names;
  r.gauge_count = s.gauge_levels ? 1 : 0;
  r.gauge_level = s.gauge_level;
  r.gauge_width = s.gauge_width;
  return r;
}

// The working zone as the dataset writers read it; the slot and unit tables are the zone
// record's own.
struct ZoneView {
  std::vector<std::int32_t> hazard_switch;
  DatasetZone z;
};

ZoneView zone_view() {
  const int zone = map_zones().current;
  MapZone& mz = current_zone();
  cp::ZoneOutputRecord& rec = zone_record(zone);
  ZoneView v;
  v.hazard_switch.assign(kMapTypes + 1, -1);
  for (int k = 1; k <= 10; ++k) {
    const auto& h = mz.waterride_hazard[static_cast<std::size_t>(k)];
    v.hazard_switch[static_cast<std::size_t>(40 + k)] = std::max(h[0], h[1]);
  }
  DatasetZone& z = v.z;
  z.zone = zone;
  z.xmdf = zone_format(kMapXmdf);
  z.dat = zone_format(kMapDat);
  z.wrb = zone_format(kMapWrb);
  z.dat_units = rec.state.dat_units;
  z.zone0_switch = mz.general;
  z.other_switch = mz.t3;
  z.hazard_switch = v.hazard_switch;
  z.slots = rec.state.xmdf_dataset_flags;
  z.record_slots = rec.state.xmdf_dataset_flags;
  z.triangles = triangle_mesh(mz);
  z.mesh_points = mz.high_or_low_res();
  z.cutoff_depth = map_run_settings().map_cutoff_depth;
  z.xmdf_interval = mz.interval_s;
  z.parent_group = mz.xmdf_group;
  z.compression = rec.state.xmdf_compression;
  const ZoneMeshSize size = zone_mesh_size(zone);
  z.n_cells = size.cells + size.wll_elements;
  z.n_triangles = 4 * size.cells + size.wll_elements;
  z.n_values = size.values;
  return v;
}

}  // namespace

void follow_zone_record(int zone) {
  MapZone& mz = current_zone();
  const auto& slots = zone_record(zone).state.xmdf_dataset_flags;
  for (int t = 1; t <= kMapTypes; ++t) {
    const std::int32_t s = slots[static_cast<std::size_t>(t)];
    mz.xmdf_slot[static_cast<std::size_t>(t)] = s > 0 ? s : -1;
    map_zones().zones[static_cast<std::size_t>(zone)].xmdf_slot[static_cast<std::size_t>(t)] = s > 0 ? s : -1;
  }
}

namespace {

void follow_record(int zone) { follow_zone_record(zone); }

DatasetCall dataset_call(int type, const MapCall& call, int statistic_kind, const TimePass& pass) {
  DatasetCall c;
  c.code = type;
  c.time = call.time;
  c.restricted = call.final_output;
  c.extras = call.final_output && call.maxima_output;
  c.statistic = statistic_kind;
  c.time_output = pass.time_output_mode;
  c.threshold = pass.k;
  c.selector = pass.v;
  c.listed_peak = pass.tmax_user;
  c.hazard_peak = pass.tmax_hazard;
  c.position = pass.index;
  return c;
}

// The statistic of a value call as the dataset writers number it.
int statistic_kind(int selector) { return selector == 1 ? 1 : selector == -1 ? -1 : 0; }

// The dataset call of the per-domain writer's value stages; the time pass in hand is the
// one the last dataset step saw.
TimePass& last_pass() {
  static TimePass p;  // Module data: none (each dataset step sets it first)
  return p;
}
MapCall& last_call() {
  static MapCall c;  // Module data: none (each dataset step sets it first)
  return c;
}

}  // namespace

void dataset_step(int type, const MapCall& call, int kind, const TimePass& pass,
                  std::span<const std::int32_t> time_cell_flags, const MapDomainInput& in) {
  const int zone = map_zones().current;
  if (!zone_format(kMapXmdf) && !zone_format(kMapDat)) return;
  // The driver steps every code; a code nobody asks for costs nothing.
  const std::size_t t = static_cast<std::size_t>(type);
  const MapZone& mz = current_zone();
  if (mz.general[t] < 0 && mz.xmdf_slot[t] < 0 && mz.dat_unit[t] < 0 && mz.t3[t] < 0 && !zone_format(kMapWrb)) return;
  last_pass() = pass;
  last_call() = call;
  ZoneView v = zone_view();
  const std::size_t cells = in.cells();
  std::vector<double> level(cells, 0.0), bed(cells, 0.0), route(cells, 0.0);
  for (std::size_t k = 0; k < cells && k < in.h.size() && k < in.zc.size(); ++k) {
    level[k] = static_cast<double>(in.h[k]);
    bed[k] = static_cast<double>(in.zc[k]);
  }
  std::vector<logical4> wet(cells, 0), mask(cells, kTrue4);
  // A minimum is shown where the cell held water at some time of the run, as a maximum is:
  // the cells that never dried would leave a run that starts dry without a face to show.
  const std::span<const logical4> shown = kind == -1 && domain_store(in.domain).ever_wet.size() == cells
                                              ? std::span<const logical4>(domain_store(in.domain).ever_wet)
                                              : in.wet;
  for (std::size_t k = 0; k < cells && k < shown.size(); ++k) wet[k] = shown[k];
  // A cut-off's times are the cells' that reached it, window row by window row: the others
  // have none to show.
  const std::int32_t rows = in.out_i_last - in.out_i_first + 1;
  if (!time_cell_flags.empty() && rows > 0)
    for (std::int32_t j = in.out_j_first; j <= in.out_j_last; ++j)
      for (std::int32_t i = in.out_i_first; i <= in.out_i_last; ++i) {
        const std::size_t f = static_cast<std::size_t>(j - in.out_j_first) * static_cast<std::size_t>(rows) +
                              static_cast<std::size_t>(i - in.out_i_first);
        const std::size_t k = in.at(i, j);
        if (k < cells && f < time_cell_flags.size()) wet[k] = (time_cell_flags[f] & 1) != 0 ? kTrue4 : kFalse4;
      }
  // A zone's datasets hold its own cells only, as its mesh does.
  const std::span<const logical4> own = zone_cells(zone, in.domain);
  for (std::size_t k = 0; k < cells && !own.empty(); ++k) mask[k] = in_zone(own, k) ? kTrue4 : kFalse4;
  // The route categories of the corners decide the activity of their dataset.
  const MapDomainStore& ds = domain_store(in.domain);
  for (std::size_t k = 0; k < cells && k < ds.route_category.size(); ++k) route[k] = static_cast<double>(ds.route_category[k]);
  std::vector<std::int32_t> codes(in.code.begin(), in.code.end());
  codes.resize(cells, 0);
  std::vector<double> cutoff(cells, 0.0);
  for (std::size_t k = 0; k < cells && k < in.sgs_cutoff.size(); ++k) cutoff[k] = static_cast<double>(in.sgs_cutoff[k]);
  DatasetDomain d;
  d.domain = in.domain;
  d.sgs_cutoff = cutoff;
  d.dim_i = in.nx;
  d.dim_j = in.ny;
  d.i_first = in.out_i_first;
  d.i_last = in.out_i_last;
  d.j_first = in.out_j_first;
  d.j_last = in.out_j_last;
  d.codes = codes;
  d.wet = wet;
  d.mask = mask;
  d.level = level;
  d.bed = bed;
  d.route = route;
  const DatasetRun run = dataset_run(zone);
  map_output_dataset_step(dataset_call(type, call, kind, pass), v.z, run, d, {});
  follow_record(zone);
}

namespace {

// The domain's first n point values: the corner mesh takes the corners, the triangle mesh
// every point.
std::span<const float> domain_share(const MeshDatasetCall& m) {
  const MapZone& z = current_zone();
  const std::size_t d = static_cast<std::size_t>(m.domain - 1);
  const std::vector<std::int32_t>& counts = triangle_mesh(z) ? z.domain_points : z.domain_corners;
  std::span<const float> v = m.vector ? m.vectors : m.values;
  const std::size_t per = m.vector ? 2 : 1;
  if (d < counts.size()) v = v.first(std::min(v.size(), per * static_cast<std::size_t>(counts[d])));
  return v;
}

}  // namespace

void mesh_dataset(const MeshDatasetCall& m) {
  const int zone = map_zones().current;
  ZoneView v = zone_view();
  const DatasetRun run = dataset_run(zone);
  const DatasetCall c = dataset_call(m.type, last_call(), statistic_kind(m.statistic_selector), last_pass());
  ValueShare share;
  share.start_index = m.activity_start_index;
  const float factor = map_output_run().unit_factors[static_cast<std::size_t>(m.type)];
  share.unit_factor = factor;
  share.unit_conversion = map_run_settings().output_units_mode != 0;
  switch (m.stage) {
    case MeshStage::kInitStep:
      mesh_time_step_open(c, v.z, run, m.domain);
      break;
    case MeshStage::kDomainPortion:
      share.values = domain_share(m);
      mesh_domain_share(c, v.z, run, m.domain, share);
      break;
    case MeshStage::kFinish: {
      // The levels' range over the run, which the corner pass widens, is the range of the
      // level datasets.
      MeshDatasetState& st = mesh_dataset_state();
      const MapOutputRun& r = map_output_run();
      // The quadtree's corners take no pass of the grid's: its values gave the pair.
      if (run.solver != 3 || r.min_level <= r.max_level)
        st.run_pair = {static_cast<float>(r.min_level), static_cast<float>(r.max_level)};
      // The 1D part follows every domain's points.
      share.start_index = v.z.n_values - current_zone().wll_vertices + 1;
      mesh_last_domain(c, v.z, run, share);
      follow_record(zone);
      break;
    }
  }
}

void mesh_headers(int zone, const MapDomainInput& in) {
  MapZone& mz = map_zones().zones[static_cast<std::size_t>(zone)];
  // The headers describe the zone's whole mesh: written once, with the first domain.
  if (in.domain != 1) return;
  if (mz.selected[kMapT3]) need(map_writers().t3_headers, "The Blue Kenue T3 mesh headers are")(zone);
  if (!mz.selected[kMapDat]) return;
  cp::ZoneOutputRecord& rec = zone_record(zone);
  MeshHeaderRun run;
  run.simulation_name = rec.name_part;
  run.build_text = cp::build_identity().build_text;
  run.triangle_mesh = triangle_mesh(mz);
  run.static_bed = map_run_settings().static_bed && !map_run_settings().morphology;
  for (int k = 1; k <= hazard_slot_count(); ++k) {
    const std::string label = map_output_services().hazard_label != nullptr
                                  ? map_output_services().hazard_label(hazard_slot_id(k))
                                  : std::string();
    run.hazard_labels.push_back(label);
  }
  MeshHeaderZone z;
  z.zone = zone;
  z.gux = true;
  z.maxima = mz.maxima;
  for (int t = 1; t <= kMapTypes; ++t) z.requested[static_cast<std::size_t>(t)] = mz.general[static_cast<std::size_t>(t)] > 0;
  z.dat_units = rec.state.dat_units;
  const ZoneMeshSize size = zone_mesh_size(zone);
  z.gux_nodes = z.tri_nodes = size.values;
  z.gux_elements = size.cells + size.wll_elements;
  z.tri_elements = 4 * size.cells + size.wll_elements;
  MeshHeaderDomain dom;
  dom.dim_i = in.nx;
  dom.codes = in.code;
  dom.i_first = in.out_i_first;
  dom.i_last = in.out_i_last;
  dom.j_first = in.out_j_first;
  dom.j_last = in.out_j_last;
  write_mesh_output_headers(run, z, dom, T3Mesh{});
}

ZoneMeshSize zone_mesh_size(int zone) {
  std::vector<ZoneMeshSize>& s = sizes();
  if (s.size() < map_zones().zones.size()) s.resize(map_zones().zones.size(), ZoneMeshSize{-1, -1});
  ZoneMeshSize& z = s[static_cast<std::size_t>(zone)];
  if (z.cells >= 0) return z;
  const MapZone& mz = map_zones().zones[static_cast<std::size_t>(zone)];
  z = ZoneMeshSize{};
  if (map_run_settings().solver_select == 3)
    z.cells = need(quadtree_services().zone_cell_count, "The quadtree cells of an output zone are")(zone);
  else
    for (int d = 1; d <= map_run_settings().n_domains; ++d) z.cells += domain_cells(map_domain_input(d), zone);
  for (std::int32_t n : every_point(mz) ? mz.domain_points : mz.domain_corners) z.values += n;
  z.values += mz.wll_vertices;
  z.wll_elements = mz.wll_elements;
  return z;
}

}  // namespace kivran::map_output

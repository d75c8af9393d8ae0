#include "map_output/mesh_point_output.h"

#include <algorithm>
#include <cmath>

#include "control_passes/zone_outputs.h"
#include "kivran/module_reset.h"
#include "map_output/map_output_labels.h"
#include "map_output/mesh_dataset_steps.h"
#include "core/not_available.h"

namespace kivran::map_output {
namespace {

namespace cp = kivran::control_passes;

constexpr double kUnsetTime = -99999.0;  // a first-exceedance time not reached yet

std::size_t ix(int v) { return static_cast<std::size_t>(v); }

std::vector<MeshPointStore>& point_stores() {
  static std::vector<MeshPointStore> s;  // Module data: reset by the module reset below
  return s;
}
MeshPointWll g_wll;
[[maybe_unused]] const bool kResetAdded = add_module_reset([] {
  point_stores().clear();
  g_wll = MeshPointWll{};
});

// A field of the domain when it covers the grid, else the store's stand-in.
template <class T>
std::span<const T> field_or(std::span<const T> field, const std::vector<T>& stand_in, std::size_t n,
                            std::size_t plane = 0) {
  if (field.size() >= (plane + 1) * n) return field.subspan(plane * n, n);
  return stand_in;
}

// Level, speed and the rest of a point as a statistics pass shows it: the stored maximum
// (or minimum), and at a point that was never wet its ground with no depth and no speed.
void statistic_layers(const MeshPointDomain& d, MeshPointStore& st, int statistic, MeshPointDomain& v) {
  const std::size_t block = 4 * ix(st.nx) * ix(st.ny);
  st.statistic_level.resize(block);
  const std::span<const double> level = statistic == 1 ? d.max_level : d.min_level;
  const std::array<std::span<const real>, 4> bed{d.bed_corner, d.bed_cell, d.bed_u, d.bed_v};
  const std::size_t n = ix(st.nx) * ix(st.ny);
  for (std::size_t p = 0; p < block; ++p) {
    const bool reached = statistic == 1 ? level[p] > -99998.0 : level[p] < 99998.0;
    st.statistic_level[p] = reached ? level[p] : -static_cast<double>(bed[p / n][p % n]);
  }
  v.point_level = st.statistic_level;
  if (statistic == 1) {
    st.statistic_speed.resize(block);
    for (std::size_t p = 0; p < block; ++p) st.statistic_speed[p] = std::max(d.max_speed[p], 0.0);
    v.point_speed = st.statistic_speed;
    v.point_direction = d.max_speed_direction;
    v.point_unit_flow = d.max_unit_flow;
    v.point_unit_flow_direction = d.max_unit_flow_direction;
    v.point_energy = d.max_energy;
  } else {
    // The speed at the time of the lowest level; none where the point never held water.
    st.statistic_speed.resize(block);
    for (std::size_t p = 0; p < block; ++p) st.statistic_speed[p] = level[p] < 99998.0 ? std::max(d.min_speed[p], 0.0) : 0.0;
    v.point_speed = st.statistic_speed;
    v.point_direction = d.min_speed_direction;
  }
}

// The most points any zone's mesh holds on a domain: the store's buffers serve every zone,
// and are sized once, as resizing them starts the statistics again.
std::size_t largest_point_list(const MapDomainInput& in) {
  std::size_t n = in.points_i.size();
  const std::size_t d = ix(in.domain - 1);
  for (const MapZone& z : map_zones().zones)
    if (d < z.own_points.size()) n = std::max(n, z.own_points[d].i.size());
  return n;
}

}  // namespace

int preparing_zone() {
  const MapZones& zs = map_zones();
  for (std::size_t z = 0; z < zs.zones.size(); ++z) {
    const MapZone& mz = zs.zones[z];
    if (z == 0 && !zs.whole_model) continue;
    if (mz.high_or_low_res() && (mz.selected[kMapXmdf] || mz.selected[kMapDat])) return static_cast<int>(z);
  }
  return -1;
}

void xmdf_map_output(int type, bool& first_pass, const MapCall& call, const TimePass& pass, const MapDomainInput& in) {
  MapOutputServices& services = map_output_services();
  core::need(services.kdwrguxf_dat_fancy, "The GUX high-res map output writer is");
  const int zone = map_zones().current;
  MapZone& mz = current_zone();
  const MapRunSettings& s = map_run_settings();
  MeshPointStore& st = mesh_point_store(in.domain);
  st.size(in, largest_point_list(in), hazard_slot_count(), static_cast<int>(s.cutoffs.size()));
  const int statistic = call.final_output ? (call.maxima_output ? 1 : -1) : 0;

  MeshPointCall c;
  c.map_type = type;
  c.prepare_flag = &first_pass;
  c.output_time = call.time;
  c.write_now = call.output_due && !call.final_output;
  c.statistics_pass = call.final_output;
  c.hazard_and_time_stats = call.final_output && call.maxima_output;
  c.statistic_kind = statistic;
  c.time_statistic_mode = pass.time_output_mode;
  c.time_statistic_number = pass.k;
  c.time_statistic_variant = pass.v;
  c.zone = zone;
  c.corners_only = mz.gux_resolution == 2;
  c.xmdf_on = zone_format(kMapXmdf);
  c.dat_on = zone_format(kMapDat);
  c.zone_points = zone_mesh_size(zone).values;
  c.maxima_on = s.maxima && mz.maxima;
  c.minima_on = s.minima && mz.minima;
  c.times_of_maximum = s.maxima;
  c.wll = g_wll.own;
  c.wll_external = g_wll.external;
  // Each output time starts the range of the levels again, with the zone's first write.
  if (type == 1 && in.domain == 1 && (c.write_now || c.statistics_pass) && services.begin_mesh_output_time != nullptr)
    services.begin_mesh_output_time();

  // The high-resolution meshes have no corner pass of their own to form the route
  // categories: they are formed for the output time that writes them.
  if (type == 21 && s.route_categories && c.write_now)
    need(map_writers().route_categories, "The route categories of the map output are")(in, domain_store(in.domain));
  MeshPointDomain d = mesh_point_domain(in, st, statistic);
  // A zone of its own walks its own mesh's points.
  const std::size_t dd = ix(in.domain - 1);
  if (zone > 0 && dd < mz.own_points.size()) {
    const MapZone::PointList& own = mz.own_points[dd];
    d.point_i = own.i, d.point_j = own.j, d.point_kind = own.kind;
  }
  // The writer reads the zone's dataset slots and .dat units from the working zone.
  cp::ZoneOutputs& zones = cp::zone_outputs();
  const bool have_record = ix(zone) < zones.zones.size();
  const int current = zones.current_zone;
  if (have_record) {
    zones.work = zones.zones[ix(zone)].state;
    zones.current_zone = zone;
  }
  services.kdwrguxf_dat_fancy(c, d);
  if (have_record) {
    zones.zones[ix(zone)].state = zones.work;
    zones.current_zone = current;
    follow_zone_record(zone);
  }
}

void MeshPointStore::size(const MapDomainInput& in, std::size_t largest_list, int hazards, int thresholds) {
  const std::size_t points = std::max(largest_list, std::size_t{1});
  if (nx == in.nx && ny == in.ny && n_hazards == hazards && n_thresholds == thresholds && scalar.size() >= points)
    return;
  *this = MeshPointStore{};
  nx = in.nx, ny = in.ny, n_hazards = hazards, n_thresholds = thresholds;
  const std::size_t n = in.cells(), block = 4 * n;
  for (auto& l : layers) l.assign(block, 0.0);
  for (auto& v : stores) v.assign(block, -99999.0);
  stores[5].assign(block, 99999.0);  // the minimum level
  stores[10].assign(block, 0.0);     // the speed and direction with it
  stores[11].assign(block, 0.0);
  hazard_max.assign(ix(std::max(hazards, 0)) * block, -99999.0);
  // Per threshold its first-exceedance time (unset) and its hours above (none), then the
  // times of the maximum level and speed.
  time_store.assign(2 * ix(std::max(thresholds, 0) + 1) * block, kUnsetTime);
  for (int q = 0; q < thresholds; ++q)
    std::fill_n(time_store.begin() + static_cast<std::ptrdiff_t>((2 * ix(q) + 1) * block), block, 0.0);
  ever_wet.assign(n, 0);
  always_wet.assign(n, -1);
  no_flags.assign(n, 0);
  no_face_flags.assign(n, 0);
  zero.assign(n, real(0));
  one.assign(n, real(1));
  no_cap.assign(n, real(1e30));
  scalar.assign(points, 0.0f);
  vector.assign(2 * points, 0.0f);
}

MeshPointStore& mesh_point_store(int domain) {
  std::vector<MeshPointStore>& s = point_stores();
  if (s.size() < ix(std::max(domain, 1))) s.resize(ix(domain));
  return s[ix(domain - 1)];
}

MeshPointWll& mesh_point_wll() { return g_wll; }

MeshPointDomain mesh_point_domain(const MapDomainInput& in, MeshPointStore& st, int statistic) {
  const MapRunSettings& s = map_run_settings();
  const std::size_t n = in.cells();
  MeshPointDomain d;
  d.domain = in.domain;
  d.last_domain = in.domain >= in.n_domains;
  d.row_length = in.nx;
  d.layer_size = in.ny;
  d.i_first = in.out_i_first, d.i_last = in.out_i_last, d.j_first = in.out_j_first, d.j_last = in.out_j_last;
  d.angle = in.orientation;
  d.cell_di = in.dy;  // the input's dx runs along j, its dy along i
  d.cell_dj = in.dx;
  d.time_step = in.dt;
  d.bed_corner = field_or(in.zh, st.zero, n);
  d.bed_cell = field_or(in.zc, st.zero, n);
  d.bed_u = field_or(in.zu, st.zero, n);
  d.bed_v = field_or(in.zv, st.zero, n);
  d.level = field_or(in.h, st.zero, n);
  d.vel_u = field_or(in.u, st.zero, n);
  d.vel_v = field_or(in.v, st.zero, n);
  d.wet_cell = field_or(in.wet, st.no_flags, n);
  d.wet_u = field_or(in.u_flag, st.no_face_flags, n);
  d.wet_v = field_or(in.v_flag, st.no_face_flags, n);
  d.face_flow_flag = field_or(in.flow_flag, st.no_face_flags, n);
  d.face_depth_switch = in.face_depth_off;
  d.width_u = field_or(in.u_factor, st.one, n);
  d.width_v = field_or(in.v_factor, st.one, n);
  d.cap_u = field_or(in.u_cap, st.no_cap, n);
  d.cap_v = field_or(in.v_cap, st.no_cap, n);
  d.code_u = field_or(in.u_code, st.zero, n);
  d.code_v = field_or(in.v_code, st.zero, n);
  // Roughness is held as 1/n^2, the writer takes its inverse root.
  d.n_u = field_or(in.fru, st.zero, n);
  d.n_v = field_or(in.frv, st.zero, n);
  d.n2_u = d.n_u, d.n2_v = d.n_v;
  d.visc_u = field_or(in.nuu, st.zero, n);
  d.visc_v = field_or(in.nuv, st.zero, n);
  d.visc_cell = field_or(in.nuc, st.zero, n);
  d.source_cell = field_or(in.source, st.zero, n);
  d.source_x = field_or(in.source_pair, st.zero, n, 0);
  d.source_y = field_or(in.source_pair, st.zero, n, 1);
  d.wind_speed = field_or(in.wind_speed, st.zero, n);
  // The wind's direction as its cosine and sine, from its components.
  st.wind_cos.assign(n, real(1));
  st.wind_sin.assign(n, real(0));
  if (in.wind_x.size() >= n && in.wind_y.size() >= n) {
    for (std::size_t k = 0; k < n; ++k) {
      const double x = in.wind_x[k], y = in.wind_y[k], w = std::hypot(x, y);
      if (w > 0) st.wind_cos[k] = static_cast<real>(x / w), st.wind_sin[k] = static_cast<real>(y / w);
    }
  }
  d.wind_cos = st.wind_cos, d.wind_sin = st.wind_sin;
  d.pressure = field_or(in.pressure, st.zero, n);
  d.loss_u = field_or(in.u_loss, st.zero, n);
  d.loss_v = field_or(in.v_loss, st.zero, n);
  const MapDomainStore& ds = domain_store(in.domain);
  d.route_corner = ds.route_category.size() >= n ? std::span<const real>(ds.route_category) : std::span<const real>(st.zero);
  d.mb1 = in.mb.size() >= n ? in.mb.first(n) : std::span<real>();
  d.mb2 = field_or(std::span<const real>(in.mb), st.zero, n, 1);
  for (std::size_t k = 0; k < 3; ++k) d.infiltration[k] = field_or(in.infiltration, st.zero, n, k);
  // Each cell's soil value: the available pore fraction of its soil.
  st.soil_value.assign(n, real(0));
  for (std::size_t k = 0; k < n && k < in.soil.size(); ++k) {
    const std::int32_t soil = in.soil[k];
    if (soil >= 1 && ix(soil) <= s.soil_porosity.size()) st.soil_value[k] = static_cast<real>(s.soil_porosity[ix(soil - 1)]);
  }
  d.soil_value = st.soil_value;
  d.ud = in.ud.size() >= 10 * n ? in.ud : std::span<const real>();
  d.material_cell = field_or(in.material, st.no_flags, n);
  d.material_u = d.material_v = d.material_cell;
  // Material index -> the material's ID, index 1 first.
  st.material_number.assign(1, 0);
  st.material_number.insert(st.material_number.end(), s.material_ids.begin(), s.material_ids.end());
  d.material_number = st.material_number;
  d.point_i = in.points_i, d.point_j = in.points_j, d.point_kind = in.points_kind;
  d.point_level = st.layers[0], d.point_speed = st.layers[1], d.point_direction = st.layers[2];
  d.point_unit_flow = st.layers[3], d.point_unit_flow_direction = st.layers[4], d.point_energy = st.layers[5];
  d.point_flow_regime = st.layers[6];
  d.max_level = st.stores[0], d.max_level_time = st.stores[1], d.max_speed = st.stores[2];
  d.max_speed_direction = st.stores[3], d.max_speed_time = st.stores[4], d.min_level = st.stores[5];
  d.min_level_time = st.stores[6], d.max_unit_flow = st.stores[7], d.max_unit_flow_direction = st.stores[8];
  d.max_energy = st.stores[9];
  d.min_speed = st.stores[10], d.min_speed_direction = st.stores[11];
  d.hazard_max = st.hazard_max, d.time_store = st.time_store;
  d.ever_wet = st.ever_wet, d.always_wet = st.always_wet;
  d.scalar_buffer = st.scalar, d.vector_buffer = st.vector;
  if (statistic != 0) statistic_layers(d, st, statistic, d);
  return d;
}

}  // namespace kivran::map_output

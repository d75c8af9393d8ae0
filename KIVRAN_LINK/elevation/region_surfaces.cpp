// Region rings and region TINs of the shape layers: the ring's elevations, the choice between
// the region's TIN cache and a new triangulation, and the call that applies the TIN.

#include "elevation/region_surfaces.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "commands/control_settings.h"
#include "core/console.h"
#include "core/line_reader.h"
#include "core/messages.h"
#include "core/not_available.h"
#include "core/numbers.h"
#include "core/paths.h"
#include "core/text.h"
#include "elevation/tin_lines.h"
#include "elevation/tin_sgs.h"
#include "elevation/tin_surface.h"
#include "geometry_control/kgc_layer_state.h"
#include "geometry_control/kgc_state.h"
#include "gis/gis_exits.h"

namespace kivran::elevation {

namespace {

constexpr double kCarriedNull = 99999.0;
bool is_null_carried(double v) { return v > 99998.0; }

// Room for the ring as it grows; entries 1..n + 2 are used.
void reserve_vertices(ReaderCall& rc, int n) {
  const auto size = static_cast<std::size_t>(n) + 3;
  if (rc.x.size() < size) {
    rc.x.resize(size, 0.0);
    rc.y.resize(size, 0.0);
    rc.z.resize(size, 0.0);
    rc.fixed.resize(size, false);
  }
}

void refresh_wrap(ReaderCall& rc) {
  for (int w = 1; w <= 2; ++w) {
    const auto to = static_cast<std::size_t>(rc.n + w), from = static_cast<std::size_t>(w);
    rc.x[to] = rc.x[from];
    rc.y[to] = rc.y[from];
    rc.z[to] = rc.z[from];
    rc.fixed[to] = rc.fixed[from];
  }
}

// Points every s along the ring's sides; a point on a side with a fixed end is fixed with the
// null value (it takes the ground below), otherwise free.
void densify_ring(ReaderCall& rc, double s) {
  int i = 1;
  while (i <= rc.n) {
    const auto a = static_cast<std::size_t>(i), b = a + 1;
    const double length = std::hypot(rc.x[b] - rc.x[a], rc.y[b] - rc.y[a]);
    const int k = static_cast<int>((length - 0.001) / s);
    if (k >= 1) {
      if (rc.n + k > rc.max_vertices) {
        core::post_message(1, "ERROR 2144 - Exceeded number of allowable vertices while inserting additional points in TIN Region boundary.",
                           "Use kcf command \"Maximum Vertices ==\" to increase.",
                           "Limit = " + std::to_string(rc.max_vertices), rc.x[a], rc.y[a]);
        gis::gisExits();
      }
      reserve_vertices(rc, rc.n + k);
      for (int e = rc.n + 1; e >= i + 1; --e) {
        const auto from = static_cast<std::size_t>(e), to = static_cast<std::size_t>(e + k);
        rc.x[to] = rc.x[from];
        rc.y[to] = rc.y[from];
        rc.z[to] = rc.z[from];
        rc.fixed[to] = rc.fixed[from];
      }
      const bool fixed_end = rc.fixed[a] || rc.fixed[static_cast<std::size_t>(i + k + 1)];
      const double xa = rc.x[a], ya = rc.y[a];
      const double xb = rc.x[static_cast<std::size_t>(i + k + 1)], yb = rc.y[static_cast<std::size_t>(i + k + 1)];
      for (int m = 1; m <= k; ++m) {
        const auto p = static_cast<std::size_t>(i + m);
        const double f = static_cast<double>(m) / (k + 1);
        rc.x[p] = xa + f * (xb - xa);
        rc.y[p] = ya + f * (yb - ya);
        rc.z[p] = fixed_end ? kCarriedNull : 0.0;
        rc.fixed[p] = fixed_end;
      }
      rc.n += k;
      i += k;
    }
    ++i;
  }
  refresh_wrap(rc);
}

// The existing ground at a world point, carried negated, from the quarter cell between the
// cell's centre and its corner nearest the point: four triangles about the square's middle.
// False outside the grid. A null among the four corners gives a null: it is never averaged
// into a level.
bool ground_at(const ReaderCall& rc, double x, double y, double& value) {
  double u = 0, v = 0;
  if (rc.base(kZC).empty() || rc.base(kZU).empty() || rc.base(kZV).empty() || rc.base(kZH).empty()) return false;
  rc.frame(x, y, u, v);
  if (!(u > 0 && v > 0)) return false;
  const int i = static_cast<int>(v / rc.dy) + 3, j = static_cast<int>(u / rc.dx) + 3;
  if (i > rc.i_hi || j > rc.j_hi || i > rc.ni || j > rc.nj) return false;
  const double uc = (j - 2.5) * rc.dx, vc = (i - 2.5) * rc.dy;
  const bool right = u >= uc, up = v >= vc;
  const int jf = right ? j : j - 1, ih = up ? i : i - 1;
  if (jf < 1 || ih < 1) return false;
  const double uf = (jf - 2) * rc.dx, vf = (ih - 2) * rc.dy;
  const double w = 0.001;
  const double su = right ? 1.0 : -1.0, sv = up ? 1.0 : -1.0;
  // Corners: centre, u-face, corner, v-face, each widened outwards by w.
  const double cu[4] = {uc - su * w, uf + su * w, uf + su * w, uc - su * w};
  const double cv[4] = {vc - sv * w, vc - sv * w, vf + sv * w, vf + sv * w};
  const double cz[4] = {rc.base(kZC)(i, j), rc.base(kZU)(i, jf), rc.base(kZH)(ih, jf), rc.base(kZV)(ih, j)};
  for (double z : cz)
    if (z < kNullBelow) {
      value = kCarriedNull;
      return true;
    }
  const double mu = 0.25 * (cu[0] + cu[1] + cu[2] + cu[3]), mv = 0.25 * (cv[0] + cv[1] + cv[2] + cv[3]);
  const double mz = 0.25 * (cz[0] + cz[1] + cz[2] + cz[3]);
  for (int t = 0; t < 4; ++t) {
    const int a = t, b = (t + 1) % 4;
    const double x1 = cu[a] - mu, y1 = cv[a] - mv, x2 = cu[b] - mu, y2 = cv[b] - mv, px = u - mu, py = v - mv;
    const double det = x1 * y2 - x2 * y1;
    if (det == 0) continue;
    const double l1 = (px * y2 - x2 * py) / det, l2 = (x1 * py - px * y1) / det;
    if (l1 < -1e-9 || l2 < -1e-9 || l1 + l2 > 1 + 1e-9) continue;
    value = mz + l1 * (cz[a] - mz) + l2 * (cz[b] - mz);
    return true;
  }
  value = mz;
  return true;
}

// Linear in the distance along the ring between fixed vertices.
void interpolate_ring(ReaderCall& rc) {
  const int n = rc.n;
  int start = 0;
  for (int k = 2; k <= n + 1 && start == 0; ++k)
    if (rc.fixed[static_cast<std::size_t>(k)]) start = k;
  if (start == 0) return;
  auto next = [n](int k) { return k == n + 1 ? 2 : k + 1; };
  int a = start;
  do {
    int b = next(a);
    double total = std::hypot(rc.x[static_cast<std::size_t>(b)] - rc.x[static_cast<std::size_t>(a)],
                              rc.y[static_cast<std::size_t>(b)] - rc.y[static_cast<std::size_t>(a)]);
    std::vector<std::pair<int, double>> run;
    while (!rc.fixed[static_cast<std::size_t>(b)]) {
      run.emplace_back(b, total);
      const int c = next(b);
      total += std::hypot(rc.x[static_cast<std::size_t>(c)] - rc.x[static_cast<std::size_t>(b)],
                          rc.y[static_cast<std::size_t>(c)] - rc.y[static_cast<std::size_t>(b)]);
      b = c;
    }
    const double za = rc.z[static_cast<std::size_t>(a)], zb = rc.z[static_cast<std::size_t>(b)];
    for (const auto& [k, d] : run)
      rc.z[static_cast<std::size_t>(k)] = total > 0 && std::isfinite(total) ? za + (zb - za) * d / total : 0.5 * (za + zb);
    a = b;
  } while (a != start);
  rc.z[1] = rc.z[static_cast<std::size_t>(n + 1)];
  rc.z[static_cast<std::size_t>(n + 2)] = rc.z[2];
}

std::uint64_t fnv(std::uint64_t h, const void* data, std::size_t n) {
  const auto* p = static_cast<const unsigned char*>(data);
  for (std::size_t k = 0; k < n; ++k) {
    h ^= p[k];
    h *= 1099511628211ull;
  }
  return h;
}
template <class T> std::uint64_t fnv_values(std::uint64_t h, const std::vector<T>& v) {
  const std::uint64_t n = v.size();
  h = fnv(h, &n, sizeof n);
  return v.empty() ? h : fnv(h, v.data(), v.size() * sizeof(T));
}

// The cache is current for the layers when it is complete enough to hold a header and is
// newer than every one of them.
bool cache_current(const ReaderCall& rc, const std::string& cache) {
  const auto host = core::find_input_path(cache);
  if (!host) return false;
  namespace fs = std::filesystem;
  std::error_code ec;
  if (fs::file_size(*host, ec) < 12 || ec) return false;
  const auto cache_time = fs::last_write_time(*host, ec);
  if (ec) return false;
  for (int n = 1; n <= kMaxLayers; ++n) {
    const LayerSlot& s = rc.layers[static_cast<std::size_t>(n)];
    if (!s.present) continue;
    const auto layer = core::find_input_path(s.name);
    if (!layer) continue;
    const auto layer_time = fs::last_write_time(*layer, ec);
    if (ec || layer_time >= cache_time) return false;
  }
  return true;
}

// The region's sampled TIN becomes its elements' sub-grid descriptions, merged into the
// domain's by the object's own options (ADD, lower only, raise only), as a TIN layer's are.
void region_tin_to_samples(ReaderCall& rc) {
  const geometry_control::GeometryLayerCall& call = *rc.call;
  geometry_control::KgcLayerServices& sv = geometry_control::kgc_layer_services();
  if (sv.sgs_step == nullptr || call.grids == nullptr) core::not_available("Sub-grid sampling of shape regions is");
  geometry_control::KgcContext sub;
  sub.grids = call.grids;
  sub.log_unit = call.log_unit;
  sub.line.value = call.value;
  sub.line.command = call.command;
  sub.folder = call.folder;
  std::string options;
  if (rc.obj.add) options += " ADD";
  if (rc.obj.lower) options += " MIN";
  if (rc.obj.raise) options += " MAX";
  geometry_control::KgcLayerState& ls = geometry_control::kgc_layer_state();
  ls.zpt_modified_count = 0;
  sv.sgs_step("shape tin to sgs", options, sub);
  const int modified = ls.zpt_modified_count;
  sv.sgs_step("free", "", sub);
  rc.obj.modified_cells += modified;
  core::write_console_and_log(call.log_unit, "Shape modified " + std::to_string(modified) + " SGS points");
}

}  // namespace

bool set_region_vertex_elevations(ReaderCall& rc) {
  ObjectState& o = rc.obj;
  if (rc.count_only) {
    // Counting needs the ring's shape only: no level is set and no ground is read.
    if (rc.n >= 2) --rc.n;
    reserve_vertices(rc, rc.n);
    refresh_wrap(rc);
    return true;
  }
  for (ElevationPoint& p : rc.points) p.used = false;
  bool any = false;
  for (int i = 1; i <= rc.n; ++i) {
    double v = 0;
    const bool snapped = snap_vertex_to_points(rc, rc.x[static_cast<std::size_t>(i)], rc.y[static_cast<std::size_t>(i)], -o.z, v);
    rc.z[static_cast<std::size_t>(i)] = snapped ? v - o.dz : v;
    rc.fixed[static_cast<std::size_t>(i)] = snapped;
    any = any || snapped;
  }
  // The last vertex repeats the first.
  if (rc.n >= 2) --rc.n;
  reserve_vertices(rc, rc.n);
  refresh_wrap(rc);
  if (o.merge) {
    double s = o.width;
    if (std::fabs(s) < 0.001) s = 0.5 * std::min(rc.dx, rc.dy);
    if (s > 0.001) densify_ring(rc, s);
    bool keep_points = false;
    if (rc.kind == LayerKind::CreateTin)
      for (int i = 1; i <= rc.n; ++i)
        keep_points = keep_points || (rc.fixed[static_cast<std::size_t>(i)] && !is_null_carried(rc.z[static_cast<std::size_t>(i)]));
    if (!keep_points) {
      for (int i = 1; i <= rc.n; ++i) {
        const auto k = static_cast<std::size_t>(i);
        if (rc.fixed[k] && !o.merge_all) continue;
        double g = 0;
        if (ground_at(rc, rc.x[k], rc.y[k], g)) {
          rc.z[k] = g;
          rc.fixed[k] = true;
        } else if (!rc.fixed[k]) {
          rc.z[k] = kCarriedNull;
          rc.fixed[k] = true;
        }
      }
    }
  } else if (!any) {
    for (int i = 1; i <= rc.n + 2; ++i) {
      rc.z[static_cast<std::size_t>(i)] = -(o.z + o.dz);
      rc.fixed[static_cast<std::size_t>(i)] = false;
    }
    return true;
  }
  int nulls = 0;
  for (int i = 1; i <= rc.n; ++i) {
    const auto k = static_cast<std::size_t>(i);
    if (rc.fixed[k] && is_null_carried(rc.z[k])) {
      rc.fixed[k] = false;
      ++nulls;
    }
  }
  if (nulls == rc.n) {
    if (geometry_control::kgc_run_settings().solver_select == 3) return false;
    core::post_message(1, "ERROR 2230 - Every vertice around merge region has been assigned a null (-99999.) elevation point.",
                       {}, {}, rc.x[1], rc.y[1]);
    gis::gisExits();
  }
  refresh_wrap(rc);
  interpolate_ring(rc);
  return true;
}

std::string region_cache_name(const std::string& base, const std::string& suffix) {
  const std::string whole = std::string(core::trim(base)) + std::string(core::trim(suffix));
  return core::path_subfolder(core::path_folder(whole), "xf") + core::file_name_part(whole) +
         std::string(core::trim(tin_xf_state().extension));
}

std::string region_inputs_signature(const TinReadArgs& a) {
  std::uint64_t h = 14695981039346656037ull;
  for (const auto* v : {&a.pt_x, &a.pt_y, &a.pt_value, &a.region_x, &a.region_y, &a.region_value}) h = fnv_values(h, *v);
  h = fnv_values(h, a.pt_excluded);
  const geometry_control::KgcLayerState& ls = geometry_control::kgc_layer_state();
  const double settings[] = {a.z_reference, geometry_control::kgc_run_state().tin_coincident_distance, ls.tin_angle_first,
                             ls.tin_angle_second_plus_180};
  h = fnv(h, settings, sizeof settings);
  char text[40];
  std::snprintf(text, sizeof text, "TIN INPUTS %016llx", static_cast<unsigned long long>(h));
  return text;
}

void shape_region_surface(ReaderCall& rc) {
  const geometry_control::GeometryLayerCall& call = *rc.call;
  ObjectState& o = rc.obj;
  const int c = rc.region_count++;
  std::string suffix;
  if (c < kMaxRegionTinFiles) {
    suffix = "_T" + core::int_to_text_zero_padded(c + 1, 4);
  } else if (!rc.region_files_off && (call.write_tin || call.xf_on)) {
    core::post_message(-1, "WARNING 2415 - Exceeded limit for writing TIN files of shape regions.  No more TIN files will be created.",
                       "Limit = 9999");
  }
  if (c >= kMaxRegionTinFiles) rc.region_files_off = true;
  const bool write_tin = call.write_tin && !rc.region_files_off;
  const bool use_xf = call.xf_on && !rc.region_files_off;
  if (!o.sets_zpts || rc.count_only) return;  // count mode changes no elevation

  TinReadArgs a;
  a.log_unit = call.log_unit;
  a.zpt_check_layer = call.zpt_check_layer;
  a.tri_check_layer = call.object_check_layer;
  a.zh = rc.target(kZH);
  a.zc = rc.target(kZC);
  a.zu = rc.target(kZU);
  a.zv = rc.target(kZV);
  a.base.zh = rc.base(kZH);
  a.base.zc = rc.base(kZC);
  a.base.zu = rc.base(kZU);
  a.base.zv = rc.base(kZV);
  a.nx = a.zc.nx;
  a.ny = a.zc.ny;
  a.opt_add = o.add;
  a.opt_min = o.lower;
  a.opt_max = o.raise;
  a.domain = geometry_control::domains_2d().current;
  a.sgs_on = rc.sgs_mode && (rc.kind == LayerKind::CreateTin || rc.kind == LayerKind::ZShape ||
                             rc.kind == LayerKind::LayeredFcS1);
  // Candidates: the layer points not already on the ring; inside, a point stands dZ above its
  // own level.
  for (const ElevationPoint& p : rc.points) {
    a.pt_x.push_back(p.x);
    a.pt_y.push_back(p.y);
    a.pt_value.push_back(p.value);
    a.pt_excluded.push_back(p.used ? 1 : 0);
  }
  a.z_reference = o.dz;
  for (int k = 1; k <= rc.n + 2; ++k) {
    a.region_x.push_back(rc.x[static_cast<std::size_t>(k)]);
    a.region_y.push_back(rc.y[static_cast<std::size_t>(k)]);
    a.region_value.push_back(rc.z[static_cast<std::size_t>(k)]);
  }
  for (int n = 1; n <= kMaxLayers; ++n)
    if (rc.layers[static_cast<std::size_t>(n)].present) a.input_files.push_back(rc.layers[static_cast<std::size_t>(n)].name);
  a.input_files.push_back(region_inputs_signature(a));

  const std::string base(core::trim(call.layer_tin_name));
  bool xf_valid = false;
  std::string cache;
  if (!base.empty() && use_xf) {
    cache = region_cache_name(base, suffix);
    xf_valid = cache_current(rc, cache);
  }
  tin_xf_state().file_name = cache;
  // The region's elevation points name its layer whether its TIN is read from the cache or
  // made afresh.
  a.check_source = rc.layers[static_cast<std::size_t>(std::max(rc.slot, 1))].name;
  if (xf_valid) {
    a.create_tin = false;
    a.tin_file = cache;
    read_tin_surface(a);
    xf_valid = a.xf_valid;
  }
  if (!xf_valid) {
    a.create_tin = true;
    a.tin_file = rc.layers[static_cast<std::size_t>(std::max(rc.slot, 1))].name;
    a.tin_out_folder = base;
    a.tin_out_name = suffix;
    a.write_tin = write_tin && !base.empty();
    a.write_xf = use_xf && !cache.empty();
    a.xf_valid = false;
    read_tin_surface(a);
  }
  o.modified_cells += a.n_changed;
  if (a.sgs_on) region_tin_to_samples(rc);
}

void shape_region_object(ReaderCall& rc) {
  if (!set_region_vertex_elevations(rc)) return;
  shape_region_surface(rc);
}

}  // namespace kivran::elevation

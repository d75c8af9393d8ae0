#include "subgrid_sampling/sgs_zpt_modify.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <string>

#include "core/line_reader.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "core/text.h"
#include "elevation/element_stores.h"
#include "elevation/geometry_layer_reader.h"
#include "geometry_control/domain_2d.h"
#include "gis/geom_mod.h"
#include "gis_objects/cell_selection.h"
#include "kivran/module_reset.h"
#include "sgs/sgs_curves.h"
#include "subgrid_sampling/sgs_data.h"
#include "subgrid_sampling/sgs_grid_sampling.h"

namespace kivran::subgrid_sampling {

namespace gc = kivran::geometry_control;

namespace {

SgsZptList g_list;
[[maybe_unused]] const bool kResetAdded = add_module_reset([] { g_list = SgsZptList{}; });

// List codes to record kinds: 1 corner, 2 cell, 3 u-face, 4 v-face.
constexpr int kRecordKind[5] = {0, kCorner, kCell, kUFace, kVFace};

struct Workspace {
  int nx = 0, ny = 0;
  real* z[5] = {nullptr, nullptr, nullptr, nullptr, nullptr};  // by list code
  bool contains(int i, int j) const { return i >= 1 && i <= nx && j >= 1 && j <= ny; }
  real& at(int code, int i, int j) const {
    return z[code][core::index0(i) + core::index0(j) * static_cast<std::size_t>(nx)];
  }
};

// One element's Zpt elevation (the record's zcentre) by list code.
struct Stencil {
  SgsDomainRecords& d;
  real centre(int code, int i, int j) const {
    SgsRecord& r = d.of(kRecordKind[code]);
    return r.contains(i, j) ? r.zcentre[r.at(i, j)] : kNoValue;
  }
  // Points 1..9 of cell (i, j), s (along j) fastest.
  std::array<real, 9> nine(int i, int j) const {
    return {centre(1, i - 1, j - 1), centre(4, i - 1, j), centre(1, i - 1, j),
            centre(3, i, j - 1),     centre(2, i, j),     centre(3, i, j),
            centre(1, i, j - 1),     centre(4, i, j),     centre(1, i, j)};
  }
};

void set_lowpos(SgsRecord& r, int i, int j, real v) {
  for (int layer = 1; layer <= r.lowpos_layers; ++layer) r.lowpos(i, j, layer) = v;
}

void flatten(SgsRecord& r, int i, int j, real z) {
  const std::size_t a = r.at(i, j);
  set_lowpos(r, i, j, real(0.5));
  for (int k = 0; k < r.parameter_count(); ++k) r.p[static_cast<std::size_t>(k)][a] = 0;
  if (!r.zmax.empty()) r.zmax[a] = z;
  r.zmean[a] = r.zmedian[a] = z;
}

double position(int approach, bool single_value, int k, int n) {
  if (single_value || approach == kMethodA) return (k - 0.5) / n;
  if (n < 2) return 0.5;  // one sample per side sits at the middle
  return static_cast<double>(k - 1) / (n - 1);
}

void report(int log_unit, std::string_view label, int count) {
  const std::string line = core::trimmed_right(label) + " modified " + core::trimmed(core::int_to_text(count)) +
                           " SGS Zpts";
  for (const std::string& text : {std::string(), line, std::string()}) core::write_console_and_log(log_unit, text);
}

// The Z command's own list (the geometry layer reader's sub-grid points) becomes the Zpt
// element list when no GIS region has built one.
void take_reader_points() {
  elevation::SgsPointList& pl = elevation::sgs_point_list();
  if (g_list.size() > 0 || pl.points.empty()) return;
  try {
    for (const elevation::SgsPoint& p : pl.points)
      g_list.push(p.code, p.i, p.j, p.flag, static_cast<real>(p.value));
  } catch (const std::bad_alloc&) {
    sgs_fatal("ERROR 3500 - Could not allocate temporary memory (RAM) for processing SGS GIS Zpt region");
  }
}

Workspace workspace(real* zh, real* zc, real* zu, real* zv) {
  const gc::Domain2D& dom = gc::domain_2d();
  Workspace w;
  w.nx = dom.nx;
  w.ny = dom.ny;
  w.z[1] = zh;
  w.z[2] = zc;
  w.z[3] = zu;
  w.z[4] = zv;
  return w;
}

}  // namespace

void SgsZptList::push(std::int32_t code, std::int32_t ii, std::int32_t jj, bool on, real shift) {
  kind.push_back(code);
  i.push_back(ii);
  j.push_back(jj);
  active.push_back(on ? -1 : 0);
  dz.push_back(shift);
}

SgsZptList& sgs_zpt_list() { return g_list; }

SgsZptList& sgs_modified_elements() {
  take_reader_points();
  return g_list;
}

void sgs_zpt_regions_to_cells(int /*log_unit*/, int n_vertices, const double* x, const double* y, int nx, int ny,
                              real cell_j, real cell_i, int border_i, int border_j) {
  if (n_vertices < 1) return;
  const gc::Domain2D& dom = gc::domain_2d();
  std::vector<real> xs(static_cast<std::size_t>(n_vertices)), ys(xs.size()), s(xs.size()), t(xs.size());
  for (std::size_t k = 0; k < xs.size(); ++k) {
    xs[k] = static_cast<real>(x[k]);
    ys[k] = static_cast<real>(y[k]);
  }
  gis::rotate_points(xs.data(), ys.data(), n_vertices, static_cast<real>(dom.x0), static_cast<real>(dom.y0),
                     static_cast<real>(dom.angle), s.data(), t.data());
  const auto [s_lo, s_hi] = std::minmax_element(s.begin(), s.end());
  const auto [t_lo, t_hi] = std::minmax_element(t.begin(), t.end());
  const double s_min = *s_lo + border_j * cell_j, s_max = *s_hi + border_j * cell_j;
  const double t_min = *t_lo + border_i * cell_i, t_max = *t_hi + border_i * cell_i;
  const int bi = border_i < 1 ? 1 : border_i, bj = border_j < 1 ? 1 : border_j;
  const int i_first = std::max(bi, core::trunc_index(t_min / cell_i) + 1);
  const int i_last = std::min(core::trunc_index(t_max / cell_i) + 1, nx - border_i);
  const int j_first = std::max(bj, core::trunc_index(s_min / cell_j) + 1);
  const int j_last = std::min(core::trunc_index(s_max / cell_j) + 1, ny - border_j);
  sgs_free_zpt_region_arrays();
  if (j_last < j_first || i_last < i_first) {
    core::post_message(1, "CHECK 3505 - SGS GIS Zpts polygons are outside model domain. Skipping...", {}, {}, x[0],
                       y[0]);
    return;
  }
  SgsDomainRecords& d = sgs_domain(std::max(1, gc::domains_2d().current));
  const std::size_t n = 4 * static_cast<std::size_t>(i_last - i_first + 1) * static_cast<std::size_t>(j_last - j_first + 1);
  try {
    for (auto* f : {&g_list.kind, &g_list.i, &g_list.j, &g_list.active}) f->reserve(n);
    g_list.dz.reserve(n);
  } catch (const std::bad_alloc&) {
    sgs_fatal("ERROR 3500 - Could not allocate temporary memory (RAM) for processing SGS GIS Zpt region");
  }
  for (SgsRecord* r : {&d.zh, &d.zc, &d.zu, &d.zv}) std::fill(r->ztag.begin(), r->ztag.end(), 0);
  for (int i = i_first; i <= i_last; ++i)
    for (int j = j_first; j <= j_last; ++j)
      for (int code = 1; code <= 4; ++code) {
        g_list.push(code, i, j, false, kNoValue);
        SgsRecord& r = d.of(kRecordKind[code]);
        if (r.contains(i, j)) r.ztag[r.at(i, j)] = static_cast<std::int32_t>(g_list.size());
      }
  // The GIS reader reaches the entries through the records' tags, in its own kind order.
  gis_objects::SubgridSamples& v = gis_objects::subgrid_samples();
  v.index[gis_objects::kKindCell] = d.zc.ztag.data();
  v.index[gis_objects::kKindUFace] = d.zu.ztag.data();
  v.index[gis_objects::kKindVFace] = d.zv.ztag.data();
  v.index[gis_objects::kKindCorner] = d.zh.ztag.data();
  v.change_flag = g_list.active.data();
  v.added_value = g_list.dz.data();
  v.change_code = g_list.kind.data();
}

void sgs_free_zpt_region_arrays() {
  g_list = SgsZptList{};
  gis_objects::subgrid_samples().reset();
  elevation::SgsPointList& pl = elevation::sgs_point_list();
  pl.points = std::vector<elevation::SgsPoint>{};
  pl.counter = 0;
}

void sgs_modify_zpts_recalc(int domain, real cell_size, int log_unit, std::string_view label, real* zh, real* zc,
                            real* zu, real* zv) {
  take_reader_points();
  const std::size_t n = g_list.size();
  if (n == 0) return;
  const SgsSettings s = sgs_settings(domain);
  const bool single = gc::kgc_layer_state().sgs_off_option;
  const int m = single ? 1 : 4;
  SgsDomainRecords& d = sgs_domain(domain);
  const Workspace w = workspace(zh, zc, zu, zv);
  const Stencil st{d};
  // The element of entry e, by its code's element (shift codes less 10); false when the
  // entry names no element of the grid.
  const auto element = [&](std::size_t e, int& code) {
    const int k = g_list.kind[e];
    if (k >= 11 && k <= 14)
      code = k - 10;
    else if (k >= -4 && k <= 4 && k != 0)
      code = std::abs(k);
    else
      return false;
    const SgsRecord& r = d.of(kRecordKind[code]);
    return r.allocated() && r.contains(g_list.i[e], g_list.j[e]) && w.contains(g_list.i[e], g_list.j[e]) &&
           w.z[code] != nullptr;
  };

  // The new Zpts first, so that every rebuild below sees its listed neighbours' new values.
  for (std::size_t e = 0; e < n; ++e) {
    const int k = g_list.kind[e];
    int code = 0;
    if (g_list.active[e] == 0 || k > 4 || !element(e, code)) continue;
    SgsRecord& r = d.of(kRecordKind[code]);
    r.zcentre[r.at(g_list.i[e], g_list.j[e])] = -w.at(code, g_list.i[e], g_list.j[e]);
  }

  int count = 0;
  for (std::size_t e = 0; e < n; ++e) {
    if (g_list.active[e] == 0) continue;
    ++count;
    const int k = g_list.kind[e], i = g_list.i[e], j = g_list.j[e];
    int code = 0;
    if (!element(e, code) || k > 4) continue;
    SgsRecord& r = d.of(kRecordKind[code]);
    if (k < 0) {
      flatten(r, i, j, -w.at(code, i, j));
      continue;
    }
    if (code != 1 && (i < 2 || j < 2)) continue;
    if (code == 1) {
      set_lowpos(r, i, j, real(0.5));
    } else if (code == 2) {
      if (single) {
        set_lowpos(r, i, j, real(0.5));
      } else {
        const std::array<real, 9> nine = st.nine(i, j);
        const auto p = sgs_lowest_point_position(2, 3, nine, s.approach, single);
        // Layer 1 along x (the second index), layer 2 along y, as grid and TIN sampling keep them.
        r.lowpos(i, j, 1) = static_cast<real>(p[1]);
        r.lowpos(i, j, 2) = static_cast<real>(p[0]);
      }
    } else if (code == 3) {
      const std::array<real, 3> v = {st.centre(1, i - 1, j), st.centre(3, i, j), st.centre(1, i, j)};
      r.lowpos(i, j, 1) = single ? real(0.5) : static_cast<real>(sgs_lowest_point_position(3, 3, v, s.approach, single)[1]);
    } else {
      const std::array<real, 3> v = {st.centre(1, i, j - 1), st.centre(4, i, j), st.centre(1, i, j)};
      r.lowpos(i, j, 1) = single ? real(0.5) : static_cast<real>(sgs_lowest_point_position(4, 3, v, s.approach, single)[0]);
    }
  }

  for (std::size_t e = 0; e < n; ++e) {
    if (g_list.active[e] == 0) continue;
    const int k = g_list.kind[e], i = g_list.i[e], j = g_list.j[e];
    int code = 0;
    if (k < 1 || !element(e, code)) continue;
    SgsRecord& r = d.of(kRecordKind[code]);
    const std::size_t a = r.at(i, j);
    if (k >= 11 && k <= 14) {
      const real shift = g_list.dz[e];
      r.zcentre[a] += shift;
      r.zmean[a] += shift;
      r.zmedian[a] += shift;
      if (!r.zmax.empty()) r.zmax[a] += shift;
      continue;
    }
    if (code == 1) {
      for (int q = 0; q < 4; ++q) r.p[static_cast<std::size_t>(q)][a] = 0;
      r.zmax[a] = r.zmean[a] = r.zmedian[a] = -w.at(1, i, j);
      continue;
    }
    if (i < 2 || j < 2) continue;
    std::vector<real> v;
    if (m == 1) {
      v = {r.zcentre[a]};
    } else if (code == 2) {
      const real c = st.centre(2, i, j), ul = st.centre(3, i, j - 1), ur = st.centre(3, i, j);
      const real vb = st.centre(4, i - 1, j), vt = st.centre(4, i, j);
      v = {st.centre(1, i, j - 1), vt, vt, st.centre(1, i, j), ul, c, c, ur,
           ul, c, c, ur, st.centre(1, i - 1, j - 1), vb, vb, st.centre(1, i - 1, j)};
    } else if (code == 3) {
      const real f = st.centre(3, i, j);
      v = {st.centre(1, i - 1, j), f, f, st.centre(1, i, j)};
    } else {
      const real f = st.centre(4, i, j);
      v = {st.centre(1, i, j - 1), f, f, st.centre(1, i, j)};
    }
    const std::int32_t nv = static_cast<std::int32_t>(v.size());
    double zmin = 0, p[7] = {0, 0, 0, 0, 0, 0, 0}, err = 0;
    if (code == 2) {
      velixSGSCalcParamsCell(&nv, v.data(), &zmin, &p[0], &p[1], &p[2], &p[3], &err);
    } else {
      const std::int32_t radius = s.radius_method;
      const double width = cell_size;
      velixSGSCalcParamsFace(&radius, &nv, v.data(), &width, &zmin, &p[0], &p[1], &p[2], &p[3], &p[4], &p[5], &p[6],
                             &err);
    }
    w.at(code, i, j) = static_cast<real>(-zmin);
    for (int q = 0; q < r.parameter_count(); ++q) r.p[static_cast<std::size_t>(q)][a] = static_cast<real>(p[q]);
    if (code == 2) r.zmax[a] = *std::max_element(v.begin(), v.end());
    r.zmean[a] = sgs_sample_mean(v);
    r.zmedian[a] = sgs_sample_median(v);
  }
  report(log_unit, label, count);
  sgs_free_zpt_region_arrays();
}

void sgs_modify_zpts(int domain, real /*cell_size*/, int log_unit, std::string_view label, real* zh, real* zc, real* zu,
                     real* zv) {
  take_reader_points();
  SgsDomainRecords& d = sgs_domain(domain);
  const Workspace w = workspace(zh, zc, zu, zv);
  int count = 0;
  for (std::size_t e = 0; e < g_list.size(); ++e) {
    if (g_list.active[e] == 0) continue;
    ++count;
    const int code = std::abs(g_list.kind[e]), i = g_list.i[e], j = g_list.j[e];
    if (code < 1 || code > 4 || !w.contains(i, j) || w.z[code] == nullptr) continue;
    SgsRecord& r = d.of(kRecordKind[code]);
    if (!r.allocated() || !r.contains(i, j)) continue;
    const real z = r.zcentre[r.at(i, j)];
    w.at(code, i, j) = -z;
    flatten(r, i, j, z);
  }
  report(log_unit, label, count);
  sgs_free_zpt_region_arrays();
}

std::array<double, 2> sgs_lowest_point_position(int shape, int n, std::span<const real> values, int approach,
                                                bool single_value) {
  std::array<double, 2> pos = {-99999, -99999};
  if (n == 1) return {0.5, 0.5};
  if (n < 1 || !(single_value || approach == kMethodA || approach == kMethodB)) return pos;
  const auto at = [&](int k) { return position(approach, single_value, k, n); };
  real lowest = real(99999);
  if (shape == 1 || shape == 2) {
    if (values.size() < static_cast<std::size_t>(n) * static_cast<std::size_t>(n)) return pos;
    for (int k2 = 1; k2 <= n; ++k2)
      for (int k1 = 1; k1 <= n; ++k1) {
        const real v = values[core::index0(k1) + core::index0(k2) * static_cast<std::size_t>(n)];
        if (v < lowest) {
          lowest = v;
          pos = {at(k2), at(k1)};
        }
      }
    return pos;
  }
  if (shape != 3 && shape != 4) return pos;
  if (values.size() < static_cast<std::size_t>(n)) return pos;
  pos[shape == 3 ? 0 : 1] = 1;
  for (int k = 1; k <= n; ++k)
    if (values[core::index0(k)] < lowest) {
      lowest = values[core::index0(k)];
      pos[shape == 3 ? 1 : 0] = at(k);
    }
  return pos;
}

void sgs_sort_values(std::span<real> values, int lo, int hi) {
  if (lo < 1 || hi > static_cast<int>(values.size()) || lo >= hi) return;
  std::sort(values.begin() + (lo - 1), values.begin() + hi);
}

void sgs_zpt_interp_by_type(int n, std::span<real> samples, const std::array<real, 9>& zpts, std::string_view type,
                            int approach, bool single_value) {
  static constexpr double kS[9] = {0, 0.5, 1, 0, 0.5, 1, 0, 0.5, 1};
  static constexpr double kT[9] = {0, 0, 0, 0.5, 0.5, 0.5, 1, 1, 1};
  static constexpr int kTriangles[8][3] = {{1, 4, 2}, {2, 4, 5}, {2, 5, 6}, {2, 6, 3},
                                           {4, 7, 8}, {4, 8, 5}, {5, 8, 6}, {6, 8, 9}};
  if (n < 1) return;
  const bool area = type == "ZC" || type == "ZH";
  const bool u = type == "ZU", v = type == "ZV";
  if (!area && !u && !v) return;
  // Methods B and C place samples on the element's ends; one sample per side has no spacing
  // and sits at the middle.
  const auto at = [&](int k) {
    if (single_value || approach == kMethodA) return (k - 0.5) / n;
    return n < 2 ? 0.5 : static_cast<double>(k - 1) / (n - 1);
  };
  const auto value_at = [&](double s, double t, std::span<const int> tried, real& out) {
    for (int tri : tried) {
      real x[4], y[4], z[3];
      for (int c = 0; c < 3; ++c) {
        const int p = kTriangles[tri - 1][c] - 1;
        x[c] = static_cast<real>(kS[p]);
        y[c] = static_cast<real>(kT[p]);
        z[c] = zpts[static_cast<std::size_t>(p)];
      }
      x[3] = x[0];
      y[3] = y[0];
      if (!gis::inside_convex_polygon(static_cast<real>(s), static_cast<real>(t), 3, x, y)) continue;
      gis::interpolate_in_triangle(static_cast<real>(s), static_cast<real>(t), x, y, z, out);
      return;
    }
  };
  static constexpr int kAll[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  static constexpr int kU[2] = {4, 8};
  static constexpr int kV[2] = {5, 8};
  if (area) {
    if (samples.size() < static_cast<std::size_t>(n) * static_cast<std::size_t>(n)) return;
    for (int k2 = 1; k2 <= n; ++k2)
      for (int k1 = 1; k1 <= n; ++k1)
        value_at(at(k2), at(k1), kAll, samples[core::index0(k1) + core::index0(k2) * static_cast<std::size_t>(n)]);
    return;
  }
  if (samples.size() < static_cast<std::size_t>(n)) return;
  for (int k = 1; k <= n; ++k) {
    if (u)
      value_at(1.0, at(k), kU, samples[core::index0(k)]);
    else
      value_at(at(k), 1.0, kV, samples[core::index0(k)]);
  }
}

void sgs_apply_zpt_modifier(real& sample, real zpt, real& change, bool add, bool lower_only, bool raise_only) {
  if (zpt < kEmptyBelow) return;
  const real old = sample;
  if (add) {
    sample = old + zpt;
    change = zpt;
  } else if (lower_only) {
    change = zpt < old ? zpt - old : real(0);
    if (zpt < old) sample = zpt;
  } else if (raise_only) {
    change = zpt > old ? zpt - old : real(0);
    if (zpt > old) sample = zpt;
  } else {
    sample = zpt;
    change = zpt - old;
  }
}

void sgs_check_memory_request(int log_unit, const std::string& value, const std::string& command,
                              std::string_view kind, bool /*write_tin*/) {
  core::write_console_and_log(log_unit, "Checking temporary memory request for " + std::string(kind) + " SGS arrays...");
  std::int32_t points = 0;
  std::int64_t route_cells = 0, longest = 0;
  elevation::count_geometry_layer(command, value, log_unit, std::string(kind), points, route_cells, longest);
  // The count-mode call leaves its own total as the module count; the read that follows
  // appends after the entries already listed.
  elevation::SgsPointList& pl = elevation::sgs_point_list();
  pl.counter = static_cast<std::int32_t>(pl.points.size());
  try {
    pl.points.reserve(pl.points.size() + static_cast<std::size_t>(std::max(points, 0)));
  } catch (const std::bad_alloc&) {
    sgs_fatal("ERROR 3500 - Could not allocate temporary memory (RAM) for temporary " + std::string(kind) +
                  " SGS arrays.",
              "Zpts = " + std::to_string(points));
  }
}

}  // namespace kivran::subgrid_sampling

#include "subgrid_sampling/sgs_update.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "commands/control_settings.h"
#include "core/console.h"
#include "core/exit_state.h"
#include "core/line_reader.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "core/text.h"
#include "geometry_control/domain_2d.h"
#include "geometry_control/kgc_clip.h"
#include "gis/geom_mod.h"
#include "gis/gis_layer_table.h"
#include "gis/gis_object.h"

namespace kivran::subgrid_sampling {

namespace gc = kivran::geometry_control;

namespace {

std::string fixed(double v, int width) { return core::pad_left(core::format_fixed(v, 3), width); }

// The statistic that lower-only and raise-only compare, new against old.
int compare_statistic(const SgsDecisionInput& in) {
  switch (in.maxmin) {
    case 2: return gis::compare_real(static_cast<real>(in.m_new), static_cast<real>(in.m_old));
    case 3: return gis::compare_real(static_cast<real>(in.c_new), static_cast<real>(in.c_old));
    default: return gis::compare_real(static_cast<real>(in.e_new), static_cast<real>(in.e_old));
  }
}

// Masks of the elements inside the clip layer's regions, accumulated over its regions;
// returns the number of elements found.
int apply_clip_layer(const SgsUpdateCall& call, gc::ZptMasks& masks) {
  const gc::Domain2D& d = gc::domain_2d();
  core::write_console_and_log(call.log_unit, "Clip layer exists.  Applying clip regions for SGS...");
  core::write_console_and_log(call.log_unit, "");
  masks.size_to(d);
  masks.set_all(0);
  int total = 0;
  gc::ClipLayer layer;
  layer.open(call.clip_layer);
  gc::ZptMasks region;
  region.size_to(d);
  while (!layer.at_end()) {
    int count = 0;
    const gc::ClipLayer::Next got = layer.next(d, region, count);
    if (got == gc::ClipLayer::Next::none) break;
    if (got == gc::ClipLayer::Next::not_region) continue;
    if (count < 1) {
      core::post_message(0, "CHECK 2331 - No Zpts found within clip region.", {}, {}, layer.x(), layer.y());
      continue;
    }
    for (std::size_t k = 0; k < 4; ++k)
      for (std::size_t e = 0; e < masks.kind[k].size(); ++e)
        if (region.kind[k][e] == 1) masks.kind[k][e] = 1;
    core::write_console_and_log(call.log_unit, "");
    core::write_console_and_log(call.log_unit,
                                "Identified " + core::trimmed(core::int_to_text(count)) + " SGS Zpts within clip region...");
    total += count;
  }
  layer.close();
  return total;
}

// One point of a sub-grid check layer at world (x, y): the symbol shows the change, the
// record the change, the new value and the label.
void write_sgs_check_point(int layer, double x, double y, double change, double value, std::string_view label) {
  gis::GisObject obj;
  gis::gisInitialiseObject(obj);
  obj.is_point = true;
  gis::GisCoords& c = gis::gis_coords();
  c.vertex_count = 1;
  c.x[1] = x;
  c.y[1] = y;
  gis::gis_layer_table()[layer].mif.style1 = sgs_change_symbol(change);
  gis::gis_record_text() = fixed(change, 10) + "," + fixed(value, 12) + ",\"" + core::trimmed(label) + "\"";
  gis::gisWriteObject(layer, obj);
  gis::gisWriteRecord(layer, obj);
}

void write_check_point(const SgsUpdateCall& call, int kind, int i, int j, double change, double centre) {
  if (call.check_layer < 1) return;
  // Quadtree levels have elements of their own; their points come with the quadtree set-up.
  if (commands::control_settings().solver_select != 2) return;
  const gc::Domain2D& d = gc::domain_2d();
  double x = 0, y = 0;
  switch (kind) {
    case kCell: d.cell_centre(i, j, x, y); break;
    case kUFace: d.u_face_point(i, j, x, y); break;
    case kVFace: d.v_face_point(i, j, x, y); break;
    default: d.corner_point(i, j, x, y); break;
  }
  write_sgs_check_point(call.check_layer, x, y, change, centre, call.label);
}

}  // namespace

const char* sgs_change_symbol(double change) {
  if (change > 0.001) return "Symbol (43,16750640,11,\"MapInfo Symbols\",16,0)";
  if (change < -0.001) return "Symbol (44,7405424,11,\"MapInfo Symbols\",16,0)";
  return "Symbol (41,9474192,9,\"MapInfo Symbols\",16,0)";
}

SgsDecision sgs_update_decision(const SgsDecisionInput& in) {
  const bool has_add = in.zadd > -99998;
  const double dc = in.c_new - in.c_old;
  if (in.add) {
    if (!in.has_elevation) return {false, 0};
    return {true, has_add ? in.zadd : dc};
  }
  if ((!in.lower_only && !in.raise_only) || in.maxmin == 0) return {true, dc};
  const int cmp = compare_statistic(in);
  if (in.lower_only) return {cmp < 0, dc};
  return cmp > 0 ? SgsDecision{true, dc} : SgsDecision{false, 0};
}

void sgs_update_values(SgsUpdateCall& call) {
  SgsState& st = sgs_state();
  const gc::Domain2D& d = gc::domain_2d();
  const gc::KgcGrids& g = *call.grids;
  gc::ZptMasks masks;
  int clip_count = 0;
  if (call.clip_on) {
    clip_count = apply_clip_layer(call, masks);
  } else {
    masks.size_to(d);
    masks.set_all(1);
  }
  std::int64_t n = 0;
  if (call.store) {
    if (call.count > 0) {
      if (static_cast<std::size_t>(call.count) > st.tmp.size() || call.list == nullptr ||
          static_cast<std::size_t>(call.count) > call.list->size())
        sgs_should_not_be_here("sgs_update_values - more entries than sampled");
      st.tmp_rec.assign(call.list->begin(), call.list->begin() + call.count);
      st.tmp_rec_allocated = true;
      st.tmp_count = call.count;
      n = call.count;
    }
  } else {
    n = st.tmp_count;
  }
  n = std::min<std::int64_t>(n, static_cast<std::int64_t>(st.tmp_rec.size()));
  n = std::min<std::int64_t>(n, static_cast<std::int64_t>(st.tmp.size()));
  SgsDomainRecords& recs = sgs_domain(call.domain);
  const SgsSettings s = sgs_settings(call.domain);
  const SgsTemporary& t = st.tmp;
  for (std::int64_t e = 0; e < n; ++e) {
    const std::size_t k = static_cast<std::size_t>(e);
    const gc::XfPoint& p = st.tmp_rec[k];
    if (p.kind < kCell || p.kind > kCorner) continue;
    const int i = p.n - d.offset_i + gc::kDomainPadding, j = p.m - d.offset_j + gc::kDomainPadding;
    SgsRecord& r = recs.of(p.kind);
    const gc::RealGrid& z = g.zpt(p.kind);
    // Nothing lands outside the padded grid, whatever a list or a cache holds.
    if (!r.contains(i, j) || !z.contains(i, j)) continue;
    if (!masks.selected(p.kind, i, j, d.nx)) continue;
    const std::size_t a = r.at(i, j);
    SgsDecisionInput in;
    in.add = call.add;
    in.lower_only = call.lower_only;
    in.raise_only = call.raise_only;
    in.maxmin = s.zpt_maxmin;
    in.has_elevation = z(i, j) > kEmptyBelow;
    in.e_old = -static_cast<double>(z(i, j));
    in.e_new = p.value;
    in.m_old = r.zmedian[a];
    in.m_new = t.zmedian[k];
    in.c_old = r.zcentre[a];
    in.c_new = t.zcentre[k];
    in.zadd = k < st.tmp_zadd.size() ? static_cast<double>(st.tmp_zadd[k]) : -99999.0;
    const SgsDecision dec = sgs_update_decision(in);
    const bool cell_like = p.kind == kCell || p.kind == kCorner;
    if (dec.update) {
      if (in.zadd > -99998) {
        const real c = static_cast<real>(dec.change);
        z(i, j) -= c;
        if (cell_like) r.zmax[a] += c;
        r.zmean[a] += c;
        r.zmedian[a] += c;
        r.zcentre[a] += c;
      } else {
        z(i, j) = -p.value;
        for (int q = 0; q < r.parameter_count(); ++q)
          r.p[static_cast<std::size_t>(q)][a] = t.p[static_cast<std::size_t>(q)][k];
        if (cell_like) r.zmax[a] = t.zmax[k];
        r.zmean[a] = t.zmean[k];
        r.zmedian[a] = t.zmedian[k];
        r.zcentre[a] = t.zcentre[k];
        if (cell_like) {
          r.lowpos(i, j, 1) = t.zlowpos[0][k];
          r.lowpos(i, j, 2) = t.zlowpos[1][k];
        } else {
          r.lowpos(i, j, 1) = t.zlowpos[p.kind == kUFace ? 1 : 0][k];
        }
      }
    }
    write_check_point(call, p.kind, i, j, dec.change, t.zcentre[k]);
  }
  call.out_count = call.clip_on ? clip_count : static_cast<int>(n);
}

void sgs_z_by_flag_approach(int domain, int /*sgs_arg*/, int kind, int i, int j, real stored, real amount) {
  if (kind < 2 || kind > 4) return;
  SgsDomainRecords& d = sgs_domain(domain);
  SgsRecord& r = kind == 2 ? d.zc : (kind == 3 ? d.zu : d.zv);
  if (!r.allocated() || !r.contains(i, j)) return;
  const std::size_t a = r.at(i, j);
  const int approach = commands::control_settings().extras.sgs_sx_z_flag_approach;
  const bool cell = kind == 2;
  if (approach == kMethodA) {
    // p7 of a face is its last tanh coefficient, which a flat face never reads.
    const int flat = cell ? 4 : 6;
    for (int k = 0; k < flat; ++k) r.p[static_cast<std::size_t>(k)][a] = 0;
    const real z = -stored;
    if (cell) r.zmax[a] = z;
    r.zmean[a] = r.zmedian[a] = r.zcentre[a] = z;
    for (int layer = 1; layer <= r.lowpos_layers; ++layer) r.lowpos(i, j, layer) = real(0.5);
  } else if (approach == kMethodB) {
    if (cell) r.zmax[a] -= amount;
    r.zmean[a] -= amount;
    r.zmedian[a] -= amount;
    r.zcentre[a] -= amount;
  } else {
    core::write_console_and_log(0, "Should not be here unsupported sgs z flag approach, please contact " +
                                       std::string(core::kSupportContact));
    core::gis_exits();
  }
}

}  // namespace kivran::subgrid_sampling

namespace kivran::subgrid_sampling {

void sgs_write_zpt_check_objects(int layer, std::string_view label, double x, double y, double dz, double value) {
  if (layer < 1) return;
  const gc::Domain2D& d = gc::domain_2d();
  const double c = std::cos(d.angle), s = std::sin(d.angle);
  write_sgs_check_point(layer, d.x0 + x * c - y * s, d.y0 + y * c + x * s, dz, value, label);
}

void sgs_z_by_flag_approach_ortis(int log_unit, int code, int /*element*/, real elevation, real delta,
                                  const std::array<real*, 6>& q, const std::array<real*, 5>& e) {
  const int approach = commands::control_settings().extras.sgs_sx_z_flag_approach;
  if (approach != kMethodA && approach != kMethodB) {
    core::write_console_and_log(log_unit, "Should not be here unsupported sgs z flag approach, please contact " +
                                              std::string(core::kSupportContact));
    core::gis_exits();
  }
  if (approach == kMethodB) {
    for (real* v : e)
      if (v != nullptr) *v -= delta;
    return;
  }
  if (code < 2 || code > 4) return;
  // A cell's fifth and sixth slots are the caller's scratch: flat faces clear them too.
  for (std::size_t k = 0; k < (code == 2 ? 4u : 6u); ++k)
    if (q[k] != nullptr) *q[k] = 0;
  for (real* v : e)
    if (v != nullptr) *v = elevation;
}

SgsCuvh sgs_get_CUVH(int log_unit, int a, int b, int off_i, int off_j) {
  const SgsState& st = sgs_state();
  const int n = st.sample_count_face, nh = st.sample_count_corner;
  const gc::Domain2D& d = gc::domain_2d();
  SgsCuvh r;
  r.hpi.fill(-1);
  r.hpj.fill(-1);
  const int h = n - 1, w = nh / 2;
  const auto stop = [&] {
    core::write_console_and_log(log_unit, "Should not be here, CUVH out of domain [sgs_get_CUVH], please contact " +
                                              std::string(core::kSupportContact));
    core::gis_exits();
  };
  if (h < 1) stop();
  // Lattice point 1 lies on the lower edge of the window's first cell, which is the upper
  // edge of the cell before it: a true floor, not one clamped to the first cell.
  r.ci = static_cast<int>(std::floor((a - 1.5) / h)) + off_i;
  r.cj = static_cast<int>(std::floor((b - 1.5) / h)) + off_j;
  r.pi = (a - 1) % h + 1;
  r.pj = (b - 1) % h + 1;
  // Lattice indices start at 1: 0 or below is outside as much as beyond the last cell.
  if (a < 1 || b < 1 || r.ci > d.nx || r.cj > d.ny) stop();
  if (r.ci <= 1 || r.cj <= 1) return r;
  r.valid = true;
  if (r.pj == 1) {
    r.edge_j = true;
    r.pj = n;
  }
  if (r.pi == 1) {
    r.edge_i = true;
    r.pi = n;
  }
  const int A = r.pj + w - n + 1, B = r.pi + w - n + 1, pj2 = r.pj + w, pi2 = r.pi + w;
  const std::array<std::array<int, 2>, 4> pos = {{{B, A}, {B, pj2}, {pi2, pj2}, {pi2, A}}};
  const std::array<std::array<int, 2>, 4> corner = {{{r.ci, r.cj}, {r.ci, r.cj - 1}, {r.ci - 1, r.cj - 1}, {r.ci - 1, r.cj}}};
  const std::array<bool, 4> ok = {A > 0 && B > 0, pj2 <= nh && B > 0, pj2 <= nh && pi2 <= nh, A > 0 && pi2 <= nh};
  for (std::size_t k = 0; k < 4; ++k) {
    r.hpi[k] = pos[k][0];
    r.hpj[k] = pos[k][1];
    r.hvalid[k] = ok[k];
    if (ok[k]) {
      r.hi[k] = corner[k][0];
      r.hj[k] = corner[k][1];
    }
  }
  return r;
}

}  // namespace kivran::subgrid_sampling

// One TIN triangle onto the elevation points of the current domain, and the option rules
// of a single point.

#include "elevation/tin_apply.h"

#include <cmath>
#include <string>

#include "core/console.h"
#include "core/exit_state.h"
#include "core/line_reader.h"
#include "core/numbers.h"
#include "core/text.h"
#include "geometry_control/domain_2d.h"
#include "gis/geom_mod.h"
#include "gis/gis_layer_table.h"
#include "gis/gis_object.h"
#include "gis_objects/check_settings.h"

namespace kivran::elevation {

namespace {

constexpr real kNullThreshold = real(-99998);

std::string fixed(double v, int decimals, int width) { return core::pad_left(core::format_fixed(v, decimals), width); }

void write_check(const TinApplyContext& ctx, double off_x, double off_y, double dz, double elevation,
                 const char* style) {
  const double xl = ctx.check_x + off_x, yl = ctx.check_y + off_y;
  static gis::GisObject obj;  // Module data: none (initialised at every call)
  gis::gisInitialiseObject(obj);
  obj.is_point = true;
  gis::GisCoords& c = gis::gis_coords();
  c.vertex_count = 1;
  ctx.world(xl, yl, c.x[1], c.y[1]);
  const int layer = ctx.args->zpt_check_layer;
  if (gis_objects::output_settings().gis_output_format == gis_objects::kFormatMapInfo)
    gis::gis_layer_table()[layer].mif.style1 = style;
  gis::gis_record_text() = fixed(dz, 2, 10) + "," + fixed(elevation, 2, 12) + ",\"" + ctx.record_source + "\"";
  gis::gisWriteObject(layer, obj);
  gis::gisWriteRecord(layer, obj);
}

}  // namespace

void TinApplyContext::new_surface() {
  for (auto& a : added) std::fill(a.begin(), a.end(), std::uint8_t{0});
}

void apply_tin_zpt(TinApplyContext& ctx, double off_x, double off_y, double z, real& t, real b) {
  TinReadArgs& a = *ctx.args;
  const bool check = !a.sgs_on && a.zpt_check_layer >= 1;
  if (ctx.no_option) {
    if (check) {
      if (t >= kNullThreshold) {
        const double dz = z + static_cast<double>(t);
        const char* style = dz > 0.001    ? "Symbol (37,16750640,5,\"MapInfo Symbols\",16,0)"
                            : dz < -0.001 ? "Symbol (38,7405424,5,\"MapInfo Symbols\",16,0)"
                                          : "Symbol (35,9474192,5,\"MapInfo Symbols\",16,0)";
        write_check(ctx, off_x, off_y, dz, z, style);
      } else {
        write_check(ctx, off_x, off_y, 0.0, z, "Symbol (35,0,6,\"MapInfo Symbols\",256,0)");
      }
    }
    t = static_cast<real>(-z);
    ++a.n_changed;
    return;
  }
  double dz = 0.0;
  bool changed = false;
  const double tv = t;
  if (a.opt_add) {
    if (t > kNullThreshold) {
      t = static_cast<real>(tv - z);
      dz = z;
      changed = true;
    }
  } else if (a.opt_add_to_base) {
    if (b > kNullThreshold) {
      t = static_cast<real>(static_cast<double>(b) - z);
      dz = z;
      changed = true;
    }
  } else if (a.opt_min) {
    if (z < -tv) {
      t = static_cast<real>(-z);
      dz = tv + z;
      changed = true;
    }
  } else if (a.opt_max) {
    if ((t > kNullThreshold && z > -tv) || t <= kNullThreshold) {
      t = static_cast<real>(-z);
      dz = tv + z;
      changed = true;
    }
  }
  if (changed) ++a.n_changed;
  if (check) {
    const char* style = dz > 0.001    ? "Symbol (43,16750640,11,\"MapInfo Symbols\",16,0)"
                        : dz < -0.001 ? "Symbol (44,7405424,11,\"MapInfo Symbols\",16,0)"
                                      : "Symbol (41,9474192,9,\"MapInfo Symbols\",16,0)";
    write_check(ctx, off_x, off_y, dz, -static_cast<double>(t), style);
  }
}

void interpolate_tin_zpts(TinApplyContext& ctx, const TinSurface& tin) {
  TinReadArgs& a = *ctx.args;
  // The corners in the grid's frame, in double: whether a point lies on a side must not
  // depend on the width of the build's reals.
  std::array<double, 3> u{}, v{};
  for (std::size_t k = 0; k < 3; ++k)
    ctx.frame(static_cast<double>(tin.tx[k]), static_cast<double>(tin.ty[k]), u[k], v[k]);
  struct Pass {
    int kind;
    double sx, sy;  // the point (i, j) of the kind at (j, i) cells of the frame shifted by these
    double off_x, off_y;
    RealGrid target, base;
  };
  const Pass passes[4] = {
      {1, 2.5, 2.5, -ctx.dx / 2, -ctx.dy / 2, a.zc, a.base.zc},
      {2, 2.0, 2.5, 0.0, -ctx.dy / 2, a.zu, a.base.zu},
      {3, 2.5, 2.0, -ctx.dx / 2, 0.0, a.zv, a.base.zv},
      {4, 2.0, 2.0, 0.0, 0.0, a.zh, a.base.zh},
  };
  const bool recording = a.store_updates || ctx.record_in_read;
  const bool applying = !a.store_updates;
  const geometry_control::KgcRunState& st = geometry_control::kgc_run_state();
  const real dx = static_cast<real>(ctx.dx), dy = static_cast<real>(ctx.dy);
  for (const Pass& p : passes) {
    std::array<double, 3> pu{}, pv{};
    std::array<real, 3> xr{}, yr{};
    for (std::size_t k = 0; k < 3; ++k) {
      pu[k] = u[k] + p.sx * ctx.dx;
      pv[k] = v[k] + p.sy * ctx.dy;
      xr[k] = static_cast<real>(pu[k]);
      yr[k] = static_cast<real>(pv[k]);
    }
    const gis::GridWindow w =
        gis::mark_lattice_in_triangle(ctx.flags.data(), a.nx, a.ny, ctx.dx, ctx.dy, 2, 2, pu.data(), pv.data());
    if (w.count == 0) continue;
    std::vector<std::uint8_t>& added = core::at1(ctx.added, p.kind);
    for (int i = w.i_low; i <= w.i_high; ++i)
      for (int j = w.j_low; j <= w.j_high; ++j) {
        const std::size_t c = core::index0(i) + core::index0(j) * a.nx;
        if (ctx.flags[c] != 1) continue;
        if (a.opt_add && !added.empty()) {
          if (added[c]) continue;
          added[c] = 1;
        }
        real value = 0;
        gis::interpolate_in_triangle(static_cast<real>(j) * dx, static_cast<real>(i) * dy, xr.data(), yr.data(),
                                     tin.tz.data(), value);
        if (recording) {
          ++a.updates_count;
          if (a.updates == nullptr || a.updates_count > a.updates_capacity ||
              a.updates_count > static_cast<int>(a.updates->size())) {
            core::console_line("should not be here - krdtin - [nzpttmp>mzpttmp] - contact " +
                               std::string(core::kSupportContact));
            core::gis_exits();
          }
          ZptUpdateRecord& r = (*a.updates)[core::index0(a.updates_count)];
          r.n = i + st.rowcol_offset_n - 2;
          r.m = j + st.rowcol_offset_m - 2;
          r.kind = p.kind;
          r.value = value;
        }
        if (applying) {
          if (a.zpt_check_layer >= 1) {
            ctx.check_x = (j - 2) * ctx.dx;
            ctx.check_y = (i - 2) * ctx.dy;
          }
          real dummy_base = real(-99999);
          real& b = p.base.empty() ? dummy_base : p.base(i, j);
          apply_tin_zpt(ctx, p.off_x, p.off_y, static_cast<double>(value), p.target(i, j), b);
        }
      }
  }
}

}  // namespace kivran::elevation

#include "subgrid_preprocessing/mc_steps.h"

#include <algorithm>
#include <string>

#include "core/text.h"
#include "elevation/tin_sgs.h"
#include "geometry_control/domain_2d.h"
#include "geometry_control/kgc_layer_state.h"
#include "geometry_control/xf_cache.h"
#include "subgrid_preprocessing/mc_materials.h"
#include "subgrid_preprocessing/mc_sampling.h"
#include "subgrid_preprocessing/mc_xf_file.h"
#include "subgrid_sampling/sgs_data.h"
#include "subgrid_sampling/sgs_steps.h"

namespace kivran::subgrid_preprocessing {

namespace gc = kivran::geometry_control;
namespace sg = kivran::subgrid_sampling;
namespace el = kivran::elevation;

namespace {

// A TIN's lattice points, left by its triangles, become the lattice list the store takes.
void take_tin_lattice() {
  el::SgsLatticeList& l = el::tin_sgs_state().lattice;
  if (l.count <= 0) return;
  sg::SgsState& st = sg::sgs_state();
  const gc::Domain2D& d = gc::domain_2d();
  const int m = std::max(st.c_store.frequency - 1, 1);
  const std::size_t n = std::min(static_cast<std::size_t>(l.count), l.records.size());
  st.tmp_rec.resize(n);
  for (std::size_t k = 0; k < n; ++k) {
    const el::SgsLatticeRecord& r = l.records[k];
    st.tmp_rec[k] = gc::XfPoint{r.p, r.q, 0, static_cast<real>(r.z)};
  }
  st.tmp_rec_allocated = true;
  st.tmp_count = static_cast<std::int64_t>(n);
  st.c_offset1 = l.i0;
  st.c_offset2 = l.j0;
  st.c_points1 = (d.nx - l.i0 + 1) * m + 1;
  st.c_points2 = (d.ny - l.j0 + 1) * m + 1;
  l.count = 0;
}

}  // namespace

void sgs_step(std::string_view step, std::string_view word, gc::KgcContext& ctx) {
  gc::KgcLayerState& ls = gc::kgc_layer_state();
  const gc::KgcRunState& rs = gc::kgc_run_state();
  if (step == "read grid method c") {
    McGridRead call;
    call.file = std::string(word);
    call.log_unit = ctx.log_unit;
    // Material ids are taken as they are, elevations from the raster's triangles.
    call.interpolate = !core::str_contains_nocase(ctx.line.command, "MAT");
    call.single_value = ls.sgs_off_option;
    // The samples go to the lattice list, which the cache keeps in its sub-grid section; the
    // cells' plain values go to the command's point list, kept in the cache beside them.
    gc::XfCacheState& xf = gc::xf_cache_state();
    call.plain = &xf.xf_points;
    xf.xf_point_count = sgs_read_grid_method_c(call);
    return;
  }
  if (step == "store elevations") {
    take_tin_lattice();
    McStoreCall call;
    call.log_unit = ctx.log_unit;
    call.grids = ctx.grids;
    call.add = rs.zpt_add;
    call.lower_only = rs.zpt_min;
    call.raise_only = rs.zpt_max;
    call.single_value = ls.sgs_off_option;
    call.clip_on = ls.clip_layer_given;
    call.clip_layer = ls.clip_layer_name;
    sgs_store_elevations(call);
    ls.zpt_modified_count = call.out_count;
    return;
  }
  if (step == "shape tin to sgs" && gc::kgc_run_settings().sgs_approach == sg::kMethodC) {
    // A shape region's TIN is on the lattice: its samples go in by the region's own options,
    // never clipped.
    take_tin_lattice();
    McStoreCall call;
    call.log_unit = ctx.log_unit;
    call.grids = ctx.grids;
    call.add = core::str_contains_nocase(word, "ADD");
    call.lower_only = core::str_contains_nocase(word, "MIN");
    call.raise_only = core::str_contains_nocase(word, "MAX");
    call.single_value = ls.sgs_off_option;
    sgs_store_elevations(call);
    ls.zpt_modified_count = call.out_count;
    return;
  }
  if (step == "read xf sgs") {
    read_xf_sgs_zpts(std::string(word), ctx.log_unit);
    return;
  }
  if (step == "modify method c") {
    sgs_modify_zpts_method_c(ctx.log_unit, std::string(word), ctx.g());
    return;
  }
  if (step == "gis zpts method c") {
    sgs_finish_gis_zpts_method_c(ctx.log_unit, ctx.g());
    return;
  }
  if (step == "set domain grid globals") {
    sgs_read_material_grid(std::string(word), ctx.log_unit);
    return;
  }
  if (step == "store mat grid") {
    ls.zpt_modified_count = sgs_vx_store_mat_grid(ctx.log_unit, ls.clip_layer_given, ls.clip_layer_name, ctx.grids);
    return;
  }
  if (step == "update values method c") {
    ls.zpt_modified_count = sgs_update_values_method_c(ctx.log_unit, ls.clip_layer_given, ls.clip_layer_name,
                                                       ctx.grids);
    return;
  }
  sg::sgs_step(step, word, ctx);
}

}  // namespace kivran::subgrid_preprocessing

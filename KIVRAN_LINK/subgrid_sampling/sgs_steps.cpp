#include "subgrid_sampling/sgs_steps.h"

#include <string>

#include "core/line_reader.h"
#include "core/not_available.h"
#include "core/text.h"
#include "geometry_control/domain_2d.h"
#include "geometry_control/kgc_layer_state.h"
#include "geometry_control/xf_cache.h"
#include "subgrid_sampling/sgs_data.h"
#include "subgrid_sampling/sgs_grid_sampling.h"
#include "subgrid_sampling/sgs_tin_sampling.h"
#include "subgrid_sampling/sgs_update.h"
#include "subgrid_sampling/sgs_zpt_modify.h"

namespace kivran::subgrid_sampling {

namespace gc = kivran::geometry_control;

void sgs_step(std::string_view step, std::string_view word, gc::KgcContext& ctx) {
  const int domain = std::max(1, gc::domains_2d().current);
  gc::XfCacheState& xf = gc::xf_cache_state();
  gc::KgcLayerState& ls = gc::kgc_layer_state();
  const gc::KgcRunState& rs = gc::kgc_run_state();
  if (step == "check memory") {
    sgs_check_memory_request(ctx.log_unit, ctx.line.value, ctx.line.command, word, ls.write_tin_requested);
    return;
  }
  if (step == "modify recalc" || step == "modify") {
    const gc::KgcGrids& g = ctx.g();
    const real cell = static_cast<real>(gc::domain_2d().cell_a);
    if (step == "modify")
      sgs_modify_zpts(domain, cell, ctx.log_unit, word, g.zh.data, g.zc.data, g.zu.data, g.zv.data);
    else
      sgs_modify_zpts_recalc(domain, cell, ctx.log_unit, word, g.zh.data, g.zc.data, g.zu.data, g.zv.data);
    return;
  }
  if (step == "read grid") {
    SgsGridCall call;
    call.file = std::string(word);
    call.log_unit = ctx.log_unit;
    call.domain = domain;
    call.single_value = ls.sgs_off_option;
    call.add_mode = ls.sgs_zpt_add;
    call.grids = ctx.grids;
    call.list = &xf.xf_points;
    call.count = 0;
    sgs_read_grid_elevations(call);
    xf.xf_point_count = call.count;
    return;
  }
  // The sampled elements into the domain by the command's options: the cache list's
  // (`store`) or those the last sampling pass left in the temporary list.
  // A shape region names its own options in `word` and is never clipped; the other steps
  // take the command's.
  const bool shape = step == "shape tin to sgs";
  const auto update = [&](bool store) {
    SgsUpdateCall call;
    call.log_unit = ctx.log_unit;
    call.domain = domain;
    call.grids = ctx.grids;
    call.add = shape ? core::str_contains_nocase(word, "ADD") : rs.zpt_add;
    call.lower_only = shape ? core::str_contains_nocase(word, "MIN") : rs.zpt_min;
    call.raise_only = shape ? core::str_contains_nocase(word, "MAX") : rs.zpt_max;
    call.store = store;
    call.list = &xf.xf_points;
    call.count = xf.xf_point_count;
    call.clip_on = !shape && ls.clip_layer_given;
    call.clip_layer = ls.clip_layer_name;
    call.check_layer = shape ? rs.check_layers[gc::kCheckZshZpt] : 0;
    call.label = shape ? std::string(core::trim(ctx.line.value)) : std::string();
    sgs_update_values(call);
    ls.zpt_modified_count = call.out_count;
  };
  if (step == "update values") {
    update(true);
    return;
  }
  if (step == "tin to sgs" || shape) {
    // With the cache on, a TIN layer's element records go to the cache list as well; a shape
    // region caches its TIN, not its samples.
    const bool cached = xf.xf_on && !shape;
    const int written = tin_to_sgs_param(domain, ctx.log_unit, cached ? &xf.xf_points : nullptr);
    if (cached) xf.xf_point_count = written;
    ls.zpt_modified_count = 0;
    if (sgs_state().tmp_count > 0) update(false);
    return;
  }
  if (step == "free") {
    sgs_free_temp_arrays();
    return;
  }
  core::not_available("Sub-grid sampling's \"" + std::string(step) + "\" step is");
}

}  // namespace kivran::subgrid_sampling

// Rasters onto the grids of the working domain: the raster is sampled at the grid's
// elements into the temporary point list (or read back from its XF cache) and the list is
// written into the target grids.

#include <string>
#include <vector>

#include "core/console.h"
#include "core/line_reader.h"
#include "core/messages.h"
#include "core/not_available.h"
#include "core/numbers.h"
#include "core/paths.h"
#include "core/text.h"
#include "core/timers.h"
#include "core/units.h"
#include "geometry_control/domain_2d.h"
#include "geometry_control/kgc_commands.h"
#include "geometry_control/kgc_layer_state.h"
#include "geometry_control/kgc_reader.h"
#include "geometry_control/xf_assign.h"
#include "geometry_control/xf_cache.h"
#include "gis/gis_tracking.h"

namespace kivran::geometry_control {

namespace {

using core::str_contains_nocase;

using core::trimmed;
// What the sampled points of one raster depend on besides the raster and the grid: the
// element kinds, whether values are interpolated, and the FLC/L scaling by the cell size.
// Commands that sample one raster differently keep caches of their own; the elevation form
// (every kind, interpolated, unscaled) keeps the plain name.
std::string sampling_tag(const GridSampleCall& call, bool scaled) {
  // The letters go on in a fixed order, so equal settings give equal tags. Cells sampled without
  // interpolation give ".cn", and faces scaled by the cell size give ".uvl".
  std::string tag;
  if (call.cells) tag += 'c';
  if (call.u) tag += 'u';
  if (call.v) tag += 'v';
  if (call.corners) tag += 'h';
  if (!call.interpolate) tag += 'n';
  if (scaled) tag += 'l';
  return tag == "cuvh" ? std::string() : "." + tag;
}

}  // namespace

// A number with decimals by its magnitude, trailing zeros kept: 5 -> "5.000", 1000 -> "1000.".
std::string kgc_real_text(double v) {
  const double a = v < 0 ? -v : v;
  // The decimals follow from the magnitude before rounding: 0.05 gives "0.05000", 12.5 gives
  // "12.50" and 250 gives "250.0".
  const int d = a < 0.01 ? 6 : a < 0.1 ? 5 : a < 1 ? 4 : a < 10 ? 3 : a < 100 ? 2 : a < 1000 ? 1 : 0;
  std::string t = core::format_fixed(v, d);
  if (d == 0) t.push_back('.');
  return t;
}

// ".d<domain>.<cell size>m" (or "ft"): the part of cache and TIN names that ties them to
// the grid they were sampled on.
std::string grid_name_tag(int domain) {
  std::string size = kgc_real_text(domain_2d().cell_a);
  // The point left on sizes of 1000 and more is dropped, so domain 2 with 5 m cells gives
  // ".d2.5.000m" and with 1000 m cells ".d2.1000m".
  if (!size.empty() && size.back() == '.') size.pop_back();
  return ".d" + std::to_string(domain) + "." + size + (kgc_run_settings().us_units ? "ft" : "m");
}

// The choice is kept in the shared layer state, where read_grid picks it up for the sampling and
// for the kind of cache it accepts, so it has to come before the Read Grid commands it is meant
// for. Any other value leaves the stored approach as it was.
void grid_approach(KgcContext& ctx) {
  KgcLayerState& ls = kgc_layer_state();
  if (str_contains_nocase(ctx.line.value, "METHOD A")) {
    ls.grid_approach = 1;
    core::console_line("METHOD A");
  } else if (str_contains_nocase(ctx.line.value, "METHOD B")) {
    ls.grid_approach = 2;
    core::console_line("METHOD B");
  } else {
    kgc_bad_parameters(ctx);
  }
}

// The command's words first decide what is refused, then which elements are sampled, then which
// grids are written. These three decisions must agree: an element kind that is sampled needs its
// target slot further down, and the reverse. Sub-grid elevations and materials go through sgs()
// instead of the grid reader and the common assignment.
void read_grid(KgcContext& ctx) {
  const KgcRunSettings& rs = kgc_run_settings();
  KgcRunState& st = kgc_run_state();
  KgcLayerState& ls = kgc_layer_state();
  XfCacheState& xf = xf_cache_state();
  const KgcGrids& g = ctx.g();
  const std::string cmd = trimmed(ctx.line.command);
  core::startup_timer_stage("Start " + cmd);
  const std::string raster = core::path_join(ctx.folder, core::trim(core::get_field(ctx.line.value, '|', 1)));
  const std::string clip_field = trimmed(core::get_field(ctx.line.value, '|', 2));
  // Set on every command, so that a clip layer given to an earlier raster does not carry over to
  // this one.
  ls.clip_layer_given = !clip_field.empty();
  ls.clip_layer_name = ls.clip_layer_given ? core::path_join(ctx.folder, clip_field) : std::string();

  st.zpt_add = has(ctx, "ADD");
  st.zpt_min = has(ctx, "MIN");
  st.zpt_max = has(ctx, "MAX");
  // More than one of these can hold for a command, so the order of the else-if chains below
  // settles which word wins.
  const bool code = has(ctx, "CODE"), fric = has(ctx, "FRIC"), mat = has(ctx, "MAT"), soil = has(ctx, "SOIL"),
             gwl = has(ctx, "GWL"), gwd = has(ctx, "GWD"), iwl = has(ctx, "IWL"), cnm = has(ctx, "CnM"),
             wrf = has(ctx, "WrF"), flc = has(ctx, "FLC"), cwf = has(ctx, "CWF"), srf = has(ctx, "SRF"),
             zpt = has(ctx, "Zpt") || has(ctx, "Z pt");
  // Kind 2 values are per unit of length and are multiplied by the cell size after sampling; kind
  // 1 values are used as they stand.
  const int flc_kind = flc ? (has(ctx, "FLC/L") ? 2 : 1) : 0;
  if (flc) st.zpt_add = true;
  if (soil && !rs.soils_file_given)
    kgc_fatal("should not be here - f_soil not kv_infiltration - contact " + std::string(core::kSupportContact));
  if (gwl && !rs.soils_file_given)
    kgc_fatal("ERROR 2520 - Using Read Grid GWL command when no soil data has been specified.");
  if (gwd && !rs.soils_file_given)
    kgc_fatal("ERROR 2520 - Using Read Grid GWD command when no soil data has been specified.");
  if (fric && (rs.solver_select == 2 || rs.solver_select == 3))
    kgc_fatal("ERROR 2320 - Read Grid FRIC commands not yet supported in VELIX or GPU solver.");
  if (srf) st.srf_present = true;
  if (mat && !rs.materials_file_given)
    kgc_fatal("ERROR 2011 - Using \"Read Grid MAT ==\" command when no materials file has been specified.");
  if (cnm && rs.bed_resistance_interrogate)
    kgc_fatal("ERROR 2086 - \"Read Grid CnM\" is not yet setup for \"Bed Resistance Cell Sides == INTERROGATE\"",
              "Use \"Bed Resistance Cell Sides == AVERAGE n or AVERAGE M or MAXIMUM n\" in the .kcf file.");
  // WrF is looked at only when no other target word is named. Accepting it sets the weir default
  // to 0 and marks the factors as coming from the geometry.
  if (!(code || mat || soil || gwl || gwd || iwl || cnm) && flc_kind == 0 && !(fric || srf || zpt || cwf)) {
    if (wrf) {
      if (!rs.weir_factors_on) kgc_fatal("ERROR 2082 - Specified weir factors but weir flag in .kcf file is switched off");
      st.weir_default = 0;
      st.weir_from_geometry = 1;
    } else {
      kgc_fatal("ERROR 2087 - Unrecognisable \"Read Grid ==\" flag.", "Unrecognisable Line = " + cmd);
    }
  }

  GridSampleCall call;
  call.file = raster;
  call.log_unit = ctx.log_unit;
  call.approach = ls.grid_approach;
  // Codes, soils and materials are class numbers, so they are not interpolated: a value between
  // classes 1 and 3 would come out as the unrelated class 2. Factors that act on flow between
  // cells are sampled at the faces only, and elevations at all four element kinds.
  if (code || soil) {
    call.interpolate = false;
  } else if (mat) {
    call.interpolate = false;
    call.u = call.v = rs.bed_resistance_interrogate;
  } else if (wrf || (flc && !rs.gpu_solver_on) || cwf) {
    call.cells = false;
    call.u = call.v = true;
  } else if (zpt) {
    call.u = call.v = call.corners = true;
  }
  // The point list needs one entry per element of each kind: elevations on a grid of 100 by 50
  // take 4 * 5000 = 20000 entries.
  const int kinds = int(call.cells) + int(call.u) + int(call.v) + int(call.corners);
  const bool sgs_zpt = rs.sgs_active && zpt && !(code || fric || mat || soil || gwl || gwd || iwl || cnm || wrf ||
                                                   flc || cwf);

  xf_option(ctx);
  xf.xf_valid = false;
  xf.xf_read_failed = false;
  // What the cache's sub-grid block is read and written for.
  xf.command = ctx.line.command;
  xf.source_file = raster;
  xf.samples_zpts = zpt;
  xf.domain = domains_2d().current;
  // The digest has to be taken here, while the elevations are still those from before this
  // command; after the assignment it would describe the result instead.
  xf.zpts_before = rs.sgs_active ? zpts_digest(ctx.g()) : 0;
  if (xf.xf_on) {
    if (mat && rs.sgs_active && rs.sgs_materials_on && rs.sgs_approach == 12) {
      core::post_message(1, "WARNING 3535 - XF files not available for SGS materials == fast");
      xf.xf_on = false;
    } else {
      // The size of real is part of the name, so programs built with different precisions do not
      // read each other's caches. Codes on 5 m cells of domain 1 with a 4-byte real give
      // ".d1.5.000m.cn.xf4".
      std::string suffix =
          grid_name_tag(domains_2d().current) + sampling_tag(call, flc_kind == 2) + ".xf" + std::to_string(sizeof(real));
      if ((rs.sgs_active && zpt) || (mat && rs.sgs_materials_on)) suffix += ".sgs";
      xf.xf_file_name.clear();
      xf.xf_valid = gis::gisTrackInputLayer(ctx.log_unit, raster, xf.xf_file_name, suffix, rs.xf_name_tag, true);
    }
  }
  core::write_unit_line(ctx.log_unit, "");
  const Domain2D& dom = domain_2d();
  const int cache_kind = ls.grid_approach == 2 ? kXfKindGridB : kXfKindTinOrGridA;
  // The loop ends when the cache is opened, or when caching is off and an empty list has been
  // allocated. A failed read comes round again, is reported and marks the cache invalid, so that
  // the raster is sampled instead.
  for (;;) {
    if (xf.xf_read_failed) {
      core::post_message(1, "WARNING 2235 - Unknown error reading XF file [Loc C].  XF file not read.");
      xf.xf_valid = false;
      xf.xf_read_failed = false;
    }
    xf.xf_point_count = 0;
    if (!xf.xf_on) {
      // The factors are widened before they are multiplied, so the product is not formed in int,
      // where a large grid could overflow.
      xf.xf_points.assign(static_cast<std::size_t>(dom.nx) * static_cast<std::size_t>(dom.ny) *
                              static_cast<std::size_t>(kinds),
                          XfPoint{});
      break;
    }
    // Remembered because opening can change the state; it is what tells a usable cache of the
    // other approach from one that was never valid.
    const bool was_valid = xf.xf_valid;
    if (open_xf_zpt_cache(cache_kind, ctx.log_unit)) break;
    if (was_valid && ls.grid_approach == 2 && xf.xf_cache_kind == kXfKindTinOrGridA)
      report(ctx, "NOTE: Resampling grid and creating new XF file using Grid Approach == METHOD B...");
    if (!xf.xf_on && !xf.xf_read_failed) continue;
  }
  if (rs.sgs_active) {
    ls.sgs_zpt_add = st.zpt_add;
    ls.sgs_off_option = has(ctx, "SGS OFF");
    if (ls.sgs_off_option) report(ctx, " SGS OFF option used.");
  }

  int count = 0;
  if (!xf.xf_valid) {
    report(ctx, " Processing GRID File: " + raster);
    core::post_message(0, ls.grid_approach == 2 ? "Using Grid Approach == METHOD B" : "Using Grid Approach == METHOD A");
    if (sgs_zpt) {
      sgs(rs.sgs_approach == 12 ? "read grid method c" : "read grid", raster, ctx);
      count = xf.xf_point_count;  // the sampler's elements, each with its lowest sample
    } else if (mat && rs.sgs_active && rs.sgs_materials_on) {
      if (rs.sgs_approach != 12)
        kgc_fatal("Should not be here, SGS material not supported outside SGS APPROACH C  - please contact " +
                  std::string(core::kSupportContact));
      sgs(rs.sgs_material_mode == 2 ? "set domain grid globals" : "read grid method c", raster, ctx);
      count = xf.xf_point_count;
    } else {
      KgcLayerServices& sv = kgc_layer_services();
      core::need(sv.read_grid, "The grid readers are");
      call.points = &xf.xf_points;
      call.capacity = static_cast<int>(xf.xf_points.size());
      call.count = 0;
      sv.read_grid(call);
      count = call.count;
      // Scaled before the cache is written, so a list read back is not scaled again; this is why
      // sampling_tag marks it. A loss of 0.02 per metre on 5 m cells becomes 0.1.
      if (flc_kind == 2)
        for (int k = 0; k < count; ++k) xf.xf_points[static_cast<std::size_t>(k)].value *= static_cast<real>(dom.cell_a);
    }
    xf.xf_point_count = count;
  } else {
    count = xf.xf_point_count;
  }

  XfTargets t;
  // Type 1 writes integer grids, type 2 real grids, and 0 means that sgs() has already stored the
  // values. The target slots are cells, U faces, V faces and corners, in that order.
  int type = 2, mode = 0;
  if (code) {
    type = 1;
    t.ints[0] = g.code;
  } else if (fric) {
    t.reals[0] = g.fric;
  } else if (mat && rs.sgs_active && rs.sgs_materials_on) {
    if (rs.sgs_approach == 12) sgs(rs.sgs_material_mode == 2 ? "store mat grid" : "update values method c", "MAT", ctx);
    type = 0;
  } else if (mat) {
    type = 1;
    t.ints[0] = g.mat[0];
    if (rs.bed_resistance_interrogate) {
      t.ints[1] = g.mat[1];
      t.ints[2] = g.mat[2];
    }
  } else if (soil) {
    type = 1;
    t.ints[0] = g.soil;
  } else if (gwl || gwd) {
    t.reals[0] = g.soil_values[gwl ? 1 : 2];
  } else if (iwl || cnm) {
    t.reals[0] = iwl ? g.iwl : g.cnm;
  } else if (wrf) {
    t.reals[1] = g.wrf[0];
    t.reals[2] = g.wrf[1];
  } else if (flc) {
    // The same solver switch chose the sampled elements above: cells for the GPU solver, faces
    // otherwise.
    if (rs.gpu_solver_on) {
      t.reals[0] = g.flc[0];
    } else {
      t.reals[1] = g.flc[0];
      t.reals[2] = g.flc[1];
    }
  } else if (cwf) {
    t.reals[1] = g.cwf[0];
    t.reals[2] = g.cwf[1];
  } else if (zpt && rs.sgs_active) {
    sgs(rs.sgs_approach == 12 ? "store elevations" : "update values", "", ctx);
    type = 0;
  } else if (zpt) {
    mode = kModeElevations;
    t.reals = {g.zc, g.zu, g.zv, g.zh};
  } else if (srf) {
    t.reals[0] = g.srf;
  }
  if (type != 0) {
    const std::string clip = ls.clip_layer_given ? ls.clip_layer_name : std::string();
    if (flc) {
      // Form losses add to what earlier commands gave: the points are written into cleared
      // grids and the earlier values added back.
      std::vector<std::vector<real>> before;
      for (const RealGrid& r : t.reals) {
        // An empty target still gets an entry, so that index k means the same grid in both lists.
        // With 0.2 from before and 0.1 sampled, the element is cleared, receives 0.1 and ends at
        // 0.3; one without a point gets its 0.2 back.
        before.emplace_back();
        if (r.empty()) continue;
        before.back().assign(r.data, r.data + static_cast<std::size_t>(r.nx) * static_cast<std::size_t>(r.ny));
        r.fill(0);
      }
      asssign_xf_zpts(type, mode, t, clip, ctx.log_unit);
      for (std::size_t k = 0; k < t.reals.size(); ++k)
        for (std::size_t e = 0; e < before[k].size(); ++e) t.reals[k].data[e] += before[k][e];
    } else {
      asssign_xf_zpts(type, mode, t, clip, ctx.log_unit);
    }
  }
  // Written only when the list was sampled in this run, and before the list is cleared and the
  // sub-grid data freed.
  if (!xf.xf_valid && xf.xf_on)
    write_xf_zpt_cache(ctx.log_unit, count, (rs.sgs_active && zpt) || (mat && rs.sgs_materials_on));
  xf.xf_points.clear();
  // Clearing alone keeps the memory, which for a large grid would stay occupied between commands.
  xf.xf_points.shrink_to_fit();
  if ((rs.sgs_active && zpt) || (mat && rs.sgs_materials_on)) sgs("free", "", ctx);
  core::startup_timer_stage("End " + cmd);
}

}  // namespace kivran::geometry_control

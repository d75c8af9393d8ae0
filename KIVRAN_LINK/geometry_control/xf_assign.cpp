/*
 * Puts the points held in the shared cache state into grids. asssign_xf_zpts runs assign_pass once
 * over the whole list, or once for each clip region that holds points, using masks that the clip
 * layer fills; report_pass then words the result. The add, min and max switches come from the run
 * state, so they must be set before the call. apply_material_srf stands apart and looks up a
 * factor per cell.
 */
#include "geometry_control/xf_assign.h"

#include "core/console.h"
#include "core/line_reader.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "core/text.h"
#include "geometry_control/kgc_clip.h"
#include "geometry_control/xf_cache.h"

namespace kivran::geometry_control {

namespace {

std::string num(long long v) { return std::to_string(v); }

// One pass over the points; masks null: unclipped. Returns the points used.
long long assign_pass(int value_type, int mode, const XfTargets& t, const ZptMasks* masks) {
  const XfCacheState& s = xf_cache_state();
  const KgcRunState& st = kgc_run_state();
  const Domain2D& dom = domain_2d();
  const bool combine = st.zpt_add || st.zpt_min || st.zpt_max;
  // The list and its count are set separately, so the shorter one bounds the loop. Without the
  // max, a negative count would become a huge size_t.
  const std::size_t n_points = std::min(s.xf_points.size(), static_cast<std::size_t>(std::max(s.xf_point_count, 0)));
  long long used = 0;
  for (std::size_t k = 0; k < n_points; ++k) {
    const XfPoint& p = s.xf_points[k];
    int i = 0, j = 0;
    if (!xf_point_element(p, dom, i, j)) continue;
    if (masks != nullptr && !masks->selected(p.kind, i, j, dom.nx)) continue;
    // xf_point_element has already refused kinds outside 1..4, which keeps this index inside the
    // four target grids.
    const std::size_t kind = core::index0(p.kind);
    if (mode == kModeElevations || value_type != kValueInteger) {
      const RealGrid& g = t.reals[kind];
      if (!g.contains(i, j)) continue;
      // Plain elevations are stored negated, so 12.5 goes in as -12.5. Values of the other mode
      // keep their sign.
      if (mode != kModeElevations)
        g(i, j) = p.value;
      else if (combine)
        combine_z_value(p.value, g(i, j), st.zpt_add, st.zpt_min, st.zpt_max);
      else
        g(i, j) = -p.value;
    } else {
      const IntGrid& g = t.ints[kind];
      if (!g.contains(i, j)) continue;
      // Halves move away from zero: 2.5 is stored as 3 and -2.5 as -3.
      g(i, j) = round_half_away(static_cast<double>(p.value));
    }
    ++used;
  }
  return used;
}

void report_pass(int log_unit, int mode, bool clipped, long long used) {
  const KgcRunState& st = kgc_run_state();
  const bool combine = st.zpt_add || st.zpt_min || st.zpt_max;
  // Unclipped, the message gives the size of the point list; clipped, it gives the points this
  // pass wrote.
  const std::string n = clipped ? num(used) : num(xf_cache_state().xf_point_count);
  std::string text;
  if (mode == kModeElevations && !combine)
    text = "Assigned " + n + (clipped ? " Zpts an elevation within clip region." : " Zpts an elevation.");
  else if (mode == kModeElevations)
    text = "Adjusted elevations of " + n + (clipped ? " Zpts within clip region." : " Zpts.");
  else
    text = "Assigned " + n + (clipped ? " points a value within clip region." : " points a value.");
  core::write_console_and_log(log_unit, text);
}

}  // namespace

// Each region is a full pass of its own, so with zpt_add a point lying in two overlapping regions
// is added twice.
void asssign_xf_zpts(int value_type, int mode, const XfTargets& targets, const std::string& clip_layer, int log_unit) {
  const XfCacheState& s = xf_cache_state();
  core::write_console_and_log(log_unit, "Processing " + num(s.xf_point_count) + " temporary points...");
  if (core::str_is_blank(clip_layer)) {
    report_pass(log_unit, mode, false, assign_pass(value_type, mode, targets, nullptr));
  } else {
    core::write_console_and_log(log_unit, "Clip layer exists.  Applying clip regions...");
    const Domain2D& dom = domain_2d();
    ClipLayer layer;
    layer.open(clip_layer);
    ZptMasks masks;
    masks.size_to(dom);
    while (!layer.at_end()) {
      int count = 0;
      const ClipLayer::Next got = layer.next(dom, masks, count);
      if (got == ClipLayer::Next::none) break;
      // Only the inside of a region is assigned: an object that is not a region, or a region
      // that holds no point, assigns nothing rather than everywhere.
      if (got == ClipLayer::Next::not_region) continue;
      if (count == 0) {
        core::post_message(1, "CHECK 2331 - No Zpts found within clip region.", {}, {}, layer.x(), layer.y());
        continue;
      }
      core::write_console_and_log(log_unit, "Identified " + num(count) + " Zpts within clip region...");
      report_pass(log_unit, mode, true, assign_pass(value_type, mode, targets, &masks));
    }
  }
  core::write_console_and_log(log_unit, "..." + num(s.xf_point_count) + " Zpts read");
}

void apply_material_srf(const KgcGrids& g) {
  const KgcRunSettings& rs = kgc_run_settings();
  // The loops below take their bounds from srf alone, so mat[0] must cover the same cells.
  if (!rs.material_srf_given || g.srf.empty() || g.mat[0].empty()) return;
  for (int j = 1; j <= g.srf.ny; ++j)
    for (int i = 1; i <= g.srf.nx; ++i) {
      const std::int32_t id = g.mat[0](i, j);
      // The first entry with the id wins: with factors 0.5 and 0.9 both listed for id 3, the cell
      // gets 0.5. An id that is not listed leaves the cell's factor as it was.
      for (const KgcMaterial& m : rs.materials)
        if (m.id == id) {
          g.srf(i, j) = m.srf;
          break;
        }
    }
}

}  // namespace kivran::geometry_control

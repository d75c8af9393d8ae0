/*
 * Small helpers shared by the geometry command handlers, which keep no state of their own and work
 * through the command context, the sub-grid sampling services and the XF cache state.
 */
#include "geometry_control/kgc_commands.h"

#include "core/line_reader.h"
#include "core/not_available.h"
#include "core/text.h"
#include "geometry_control/kgc_layer_state.h"
#include "geometry_control/xf_cache.h"

namespace kivran::geometry_control {

void report(const KgcContext& ctx, const std::string& text) { core::write_console_and_log(ctx.log_unit, text); }

bool has(const KgcContext& ctx, std::string_view w) { return core::str_contains_nocase(ctx.line.command, w); }

void sgs(std::string_view step, std::string_view word, KgcContext& ctx) {
  KgcLayerServices& sv = kgc_layer_services();
  core::need(sv.sgs_step, "Sub-grid sampling is")(step, word, ctx);
}

void xf_option(const KgcContext& ctx) {
  XfCacheState& xf = xf_cache_state();
  // The default is restored first, so an ON or OFF from an earlier command does not carry over to
  // this one.
  xf.xf_on = kgc_run_settings().xf_files_default;
  if (has(ctx, "XF ON"))
    xf.xf_on = true;
  else if (has(ctx, "XF OFF"))
    xf.xf_on = false;
}

}  // namespace kivran::geometry_control

// The TIN surface reader: set-up of one read, the choice of format by extension, and the
// entry point of the geometry control reader's Read TIN Zpt.

#include "elevation/tin_surface.h"

#include <cmath>
#include <new>

#include "core/paths.h"
#include "core/not_available.h"
#include "core/text.h"
#include "elevation/tin_apply.h"
#include "elevation/tin_creation.h"
#include "elevation/tin_sgs.h"
#include "elevation/tin_text.h"
#include "elevation/tin_xf_cache.h"
#include "geometry_control/domain_2d.h"
#include "kivran/module_reset.h"

namespace kivran::elevation {

TinXfState& tin_xf_state() {
  static TinXfState s;
  return s;
}

[[maybe_unused]] const bool kResetAdded = add_module_reset([] { tin_xf_state().reset(); });

void read_tin_surface(TinReadArgs& a) {
  TinApplyContext ctx;
  ctx.args = &a;
  ctx.no_option = !(a.opt_add || a.opt_min || a.opt_max);
  ctx.source = std::string(core::trim(a.tin_file));
  ctx.record_source = core::str_is_blank(a.check_source) ? ctx.source : std::string(core::trim(a.check_source));
  ctx.record_in_read = a.write_xf && !a.create_tin;
  const geometry_control::Domain2D& dom = geometry_control::domain_2d();
  ctx.theta = dom.angle;
  ctx.take_frame(dom);
  const std::size_t cells =
      a.nx < 1 || a.ny < 1 ? 0 : static_cast<std::size_t>(a.nx) * static_cast<std::size_t>(a.ny);
  try {
    ctx.flags.assign(cells, 0);
    ctx.work.assign(cells, 0);
    if (a.opt_add)
      for (auto& g : ctx.added) g.assign(cells, 0);
  } catch (const std::bad_alloc&) {
    tin_fatal("ERROR 2146 - Could not allocate memory (RAM) for TIN Interpolation Work Arrays.");
  }
  // Each TIN gets its own sub-grid sample store, prepared at its first triangle.
  if (a.sgs_on) tin_sgs_state().reset();

  TinSurface tin;
  if (a.create_tin) {
    create_tin_surface(ctx, tin);
    return;
  }
  const std::string ext = core::file_extension_lower(ctx.source);
  if (ext == ".tin")
    read_tin_file_tin(ctx, tin);
  else if (ext == ".2dm")
    read_tin_file_2dm(ctx, tin);
  else if (ext == ".px3a")
    read_tin_file_px3a(ctx, tin);
  else if (ext == ".xml")
    read_tin_file_landxml(ctx, tin);
  else if (!ext.empty() && ext == core::trim(tin_xf_state().extension))
    read_tin_xf_cache(ctx, tin);
  else
    tin_fatal("ERROR 2414 - Invalid TIN input file extension.");
}

void read_tin_surface(geometry_control::TinSurfaceCall& call) {
  TinReadArgs a;
  a.tin_file = call.file;
  a.log_unit = call.log_unit;
  a.on_grids(*call.grids);
  a.opt_add = call.add;
  a.opt_min = call.minimum;
  a.opt_max = call.maximum;
  a.write_xf = call.xf_on;
  a.xf_valid = call.xf_valid;
  // With a clip layer the points are only listed here and assigned inside the clip region.
  a.store_updates = call.clip;
  a.updates = call.points;
  a.updates_capacity = call.capacity;
  a.updates_count = call.count;
  a.domain = call.domain;
  a.sgs_on = call.sgs_active;
  a.input_files = {"dummy"};
  read_tin_surface(a);
  call.modified = a.n_changed;
  call.count = a.updates_count;
  call.xf_valid = a.xf_valid;
}

}  // namespace kivran::elevation

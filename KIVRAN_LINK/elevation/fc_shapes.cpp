// Flow-constriction and layered flow-constriction shapes: attributes and face values.

#include "elevation/fc_shapes.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "core/messages.h"
#include "core/text.h"
#include "elevation/geometry_layer_call.h"
#include "geometry_control/kgc_state.h"

namespace kivran::elevation {

namespace gc = geometry_control;
using core::str_contains_nocase;

namespace {
using core::trimmed;

// shape_actions runs first because region_merge reads the ADD flag that it sets.
void decode_options(ReaderCall& rc, bool line) {
  shape_actions(rc.obj, "FC Shape");
  if (!line) region_merge(rc.obj);
}

// Thin, thick or wide by the width, as for Z shapes.
void line_class(ReaderCall& rc, bool layered) {
  // line_width_class returns true for a thin line, so merging is turned on just for a thin layered
  // line whose options lack NO MERGE.
  ObjectState& o = rc.obj;
  if (line_width_class(o, std::max(rc.dx, rc.dy)) && layered) o.merge = !str_contains_nocase(o.options, "NO MERGE");
}

// ADD is tested first, so an object naming both ADD and LOWER still goes to plane 1. The results 1
// to 4 match the four work planes of the first-stage kinds.
int plane_of(const ObjectState& o) { return o.add ? 1 : (!o.raise && !o.lower) ? 2 : o.lower ? 3 : 4; }

// An object that sets the level only (plane 1): a thin line that names a minimum, a gully or
// a lowering takes the lower of the two.
void level_only_object(ReaderCall& rc, bool line, bool layered) {
  // Second-stage kinds have a single work plane, so the actions are cleared and plane 1 is used
  // whatever the options name.
  ObjectState& o = rc.obj;
  o.raise = o.lower = o.add = false;
  if (line) {
    line_class(rc, layered);
    if (!o.thick && o.not_wide)
      o.lower = str_contains_nocase(o.options, "MIN") || str_contains_nocase(o.options, "GULLY") ||
                str_contains_nocase(o.options, "LOWER");
  }
  o.plane = 1;
}
}  // namespace

// The first match wins, so a text holding both BC and BD gives 10.
int fc_type_code(const std::string& type) {
  if (core::str_is_blank(type)) return 0;
  if (str_contains_nocase(type, "BC")) return 10;
  if (str_contains_nocase(type, "BD")) return 20;
  if (str_contains_nocase(type, "FD")) return 30;
  return -1;
}

// The words are tested in this order and the first hit decides; a text naming several methods does
// not raise an error.
int layered_fc_approach(const std::string& options) {
  auto has = [&](const char* w) { return str_contains_nocase(options, w); };
  if (has("PORTION") || has("METHOD B")) return 10;
  if (has("CUMULATE") || has("METHOD A")) return 0;
  if (has("HYBRID") || has("METHOD C")) return 20;
  if (has("METHOD D")) return 30;
  if (has("TMR")) return 100;
  return -1;
}

void fc_first_stage(ReaderCall& rc, const FcAttributes& a, bool line) {
  KindObject& k = rc.ko;
  ObjectState& o = rc.obj;
  o.z = a.invert;
  // An invert of -99999 means none was given: its magnitude exceeds 99998.9, and shape_kind_object
  // then stops the object from setting elevations.
  k.invert_set = std::fabs(a.invert) < 99998.9;
  // A blockage of 30 percent gives 0.7; 100 percent would give 0 and is held at 0.001.
  k.open_area = std::max(1.0 - a.p_blockage / 100.0, 0.001);
  const std::string type = a.type.substr(0, std::min<std::size_t>(a.type.size(), 8));
  k.fc_code = fc_type_code(type);
  if (k.fc_code < 0) reader_fatal("ERROR 2224 - Unrecognisable FC type specified of \"" + trimmed(type) + "\".");
  k.mannings_n = a.mannings_n;
  if (k.fc_code == 10) {
    // With dx 10 and a width of 2 the value is 2 * 10 / 2 = 10; a width up to 0.001 gives 0
    // instead of a division by almost nothing.
    k.fc_value = a.bc_width > 0.001 ? 2.0 * rc.dx / a.bc_width : 0.0;
    if (k.mannings_n < 0.001) k.mannings_n = 0.013;
  } else if (k.fc_code == 20 || k.fc_code == 30) {
    k.fc_value = -std::max(a.mannings_n, 0.0);
  } else {
    k.fc_value = 0;
  }
  k.flc = {a.flc_below, a.flc_above, 0.0};
  decode_options(rc, line);
  if (line) line_class(rc, false);
  o.plane = plane_of(o);
}

void fc_second_stage(ReaderCall& rc, const FcAttributes& a, bool line) {
  KindObject& k = rc.ko;
  ObjectState& o = rc.obj;
  o.z = a.obvert;
  k.invert_set = false;
  k.base_plus_height = str_contains_nocase(a.type.substr(0, std::min<std::size_t>(a.type.size(), 8)), "BC");
  level_only_object(rc, line, false);
}

void layered_fc_object(ReaderCall& rc, const LayeredFcAttributes& a, bool line, int layer_number) {
  KindObject& k = rc.ko;
  ObjectState& o = rc.obj;
  const bool first = rc.kind == LayerKind::LayeredFcS1;
  // With the GPU solver a line without width becomes one cell wide, which line_width_class then
  // turns into a thick line, so no thin layered line is left.
  if (line && gc::kgc_run_settings().gpu_solver_on && o.width < 0.001) o.width = std::max(rc.dx, rc.dy);
  k.levels = a.levels;
  k.blockage = a.blockage;
  k.flc = a.flc;
  if (first) {
    o.z = a.invert;
    k.invert_set = std::fabs(a.invert) < 99998.0;
    const int named = layered_fc_approach(o.options);
    const ShapeKindSettings& ks = shape_kind_settings();
    // A method named on the object beats the control-file default, which beats the choice by
    // defaults level.
    if (named >= 0) {
      k.fc_code = named;
    } else {
      const int level = gc::kgc_run_settings().defaults_level;
      k.fc_code = ks.layered_fc_default_set ? ks.layered_fc_default : (level == 0 || level >= 2016) ? 10 : 0;
      if (!ks.layered_fc_default_set)
        core::post_message(0, "CHECK 2470 - Neither LFC default approach nor Shape_Option is set. Using PORTION approach");
    }
    decode_options(rc, line);
    if (line) line_class(rc, true);
    o.plane = plane_of(o);
    return;
  }
  k.invert_set = false;
  // Depths are stacked on the layer 1 obvert: obvert 10 with depths 2 and 1.5 gives 10, 12 and
  // 13.5 for layers 1, 2 and 3.
  double top = a.levels[0];
  if (layer_number == 2) top += a.levels[1];
  if (layer_number == 3) top += a.levels[1] + a.levels[2];
  o.z = top;
  level_only_object(rc, line, true);
}

}  // namespace kivran::elevation

// Variable Z shapes: trigger locations, timing attributes and triggers.

#include "elevation/variable_z.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "core/console.h"
#include "core/messages.h"
#include "core/not_available.h"
#include "core/text.h"
#include "elevation/geometry_layer_call.h"
#include "elevation/quadtree_line_walk.h"
#include "geometry_control/kgc_state.h"
#include "gis/gis_exits.h"
#include "gis/gis_layer_table.h"

namespace kivran::elevation {

namespace gc = geometry_control;
using core::str_contains_nocase;

namespace {
using core::quoted;
using core::trimmed;

[[noreturn]] void fatal_at(const ReaderCall& rc, const std::string& text) {
  core::post_message(1, text, {}, {}, rc.x[1], rc.y[1]);
  gis::gisExits();
}
}  // namespace

void add_trigger_location(ReaderCall& rc, const std::string& name, const std::string& options, double x, double y) {
  // Tested before the push, so the list never grows beyond the limit.
  if (static_cast<int>(rc.triggers.size()) >= kMaxTriggerLocations)
    reader_fatal("ERROR 2170 - Exceeded limit of allowable trigger points in a GIS Shape layer.  Please contact " +
                     std::string(core::kSupportContact),
                 {}, "Limit = " + std::to_string(kMaxTriggerLocations));
  TriggerLocation t;
  t.name = trimmed(name).substr(0, 100);
  t.x = x;
  t.y = y;
  if (str_contains_nocase(options, "1D")) {
    // Negative indices mark a 1D location and cannot be mistaken for a 2D cell. The point is not
    // checked against the domain on this path.
    t.i = str_contains_nocase(options, "PF") ? -12 : -11;
    t.j = -99999;
  } else if (gc::kgc_run_settings().solver_select == 3) {
    QuadtreeMeshQueries* q = quadtree_mesh_queries();
    core::need(q, "Quadtree mesh queries are");
    int cell = 0;
    if (!q->point_cell(x, y, cell) || cell <= 0) {
      core::post_message(0, "CHECK 3518 - Variable Z shape trigger point does not select any active Quadtree cell.", {},
                         "Trigger name: " + t.name, x, y);
      // Only a check message, not an error: the location is still listed, with cell 0, so its name
      // can be found later.
      cell = 0;
    }
    t.i = cell;
    t.j = 0;
  } else {
    // The cell holding the point: floor, so that a point just below or left of the origin
    // falls in the border cell rather than the first cell.
    double u = 0, v = 0;
    rc.frame(x, y, u, v);
    // i follows v and j follows u, and the first cell inside the border has index 3. With dx = dy
    // = 5, u = 12 and v = 3 give i = 3 and j = 5; u = -1 gives j = 2, which is refused below.
    const double fi = std::floor(v / rc.dy) + 3, fj = std::floor(u / rc.dx) + 3;
    // The range is tested on the doubles, before the conversion to int, which a far-off point
    // could overflow.
    if (fi < 3 || fi > rc.ni - 2 || fj < 3 || fj > rc.nj - 2) {
      core::post_message(
          1, "ERROR 2229 - Trigger Location " + quoted(core::trim(t.name)) + " lies outside the 2D domain.",
          {}, {}, x, y);
      gis::gisExits();
    }
    t.i = static_cast<int>(fi);
    t.j = static_cast<int>(fj);
  }
  rc.triggers.push_back(t);
}

// Trigger names are resolved here against rc.triggers, so the locations must have been added
// before.
void variable_z_attributes(ReaderCall& rc, const VariableZAttributes& a, bool line) {
  ObjectState& o = rc.obj;
  KindObject& k = rc.ko;
  VariableZValues& v = k.varz;
  v.trigger_value = a.trigger_value;
  v.period = a.period;
  // Zero and negative periods end the run here; a positive one below 0.01 only brings the warning
  // that follows.
  if (a.period < std::numeric_limits<double>::epsilon())
    reader_fatal("ERROR 2222 - Period attribute (eg. time taken for failure) must be greater than zero.");
  if (a.period < 0.01) core::post_message(1, "WARNING 2222 - Period attribute (eg. time taken for failure) is very short.");
  // A layer without the restore pair has no restore: never the values of an earlier layer.
  v.restore_interval = a.has_restore ? std::max(a.restore_interval, 0.0) : 0.0;
  // -1 stands for no restore period: 0.0005 becomes -1, while 0.5 is kept.
  v.restore_period = a.has_restore && a.restore_period >= 0.001 ? a.restore_period : -1.0;
  k.trigger1_text = a.trigger1;
  k.trigger2_text = a.trigger2;
  // Gives the place in the list counted from 1, so 0 is free for "not found". Of locations with
  // the same name, the first is taken.
  auto position = [&](const std::string& name) {
    for (std::size_t n = 0; n < rc.triggers.size(); ++n)
      if (core::str_equal_nocase(rc.triggers[n].name, name)) return static_cast<int>(n) + 1;
    return 0;
  };
  // A blank name and an unknown one both give 0. The texts kept above let variable_z_trigger_check
  // tell them apart.
  k.trigger1 = core::str_is_blank(a.trigger1) ? 0 : position(a.trigger1);
  k.trigger2 = core::str_is_blank(a.trigger2) ? 0 : position(a.trigger2);
  const std::string& opt = o.options;
  o.raise = str_contains_nocase(opt, "MAX") || str_contains_nocase(opt, "RIDGE") || str_contains_nocase(opt, "RAISE");
  o.lower = str_contains_nocase(opt, "MIN") || str_contains_nocase(opt, "GULLY") || str_contains_nocase(opt, "LOWER");
  o.add = false;
  v.repeat = str_contains_nocase(opt, "REPEAT") ? 1 : 0;
  v.interpolation = str_contains_nocase(opt, "CUBIC") ? 2 : 1;
  o.plane = 1;
  // Regions leave here, so the DEPTH words below apply to lines only. A region naming DEPTH keeps
  // trigger 0, and the later check stops the run unless a location has that name.
  if (!line) {
    region_merge(o);
    return;
  }
  if (line_width_class(o, std::max(rc.dx, rc.dy), gc::kgc_run_state().thin_line_as_thick)) {
    o.merge = !str_contains_nocase(opt, "NO MERGE");
    if (str_contains_nocase(a.trigger1, "DEPTH")) k.trigger1 = -1;
    // Must follow the test for "DEPTH", which this text also contains: "DEPTH DIFF" is first set
    // to -1 and then to -2. Both replace a location found by name.
    if (str_contains_nocase(a.trigger1, "DEPTH DIFF")) k.trigger1 = -2;
    if (k.trigger1 < 0) {
      // A depth trigger uses no locations. With the second name emptied, the later check does not
      // report it as missing.
      k.trigger1_text.clear();
      k.trigger2_text.clear();
      k.trigger2 = 0;
      if (v.trigger_value < 0.001)
        reader_fatal("ERROR 2223 - If using \"DEPTH\" or \"DIFF\" option, Trigger_Value_1 must be greater than zero.");
    }
  }
}

void variable_z_trigger_check(ReaderCall& rc) {
  const KindObject& k = rc.ko;
  // A name with number 0 was not found. The negative depth triggers pass, as do blank names.
  if (!core::str_is_blank(k.trigger1_text) && k.trigger1 == 0) {
    const int solver = gc::kgc_run_settings().solver_select;
    const bool depth = core::str_equal_nocase(k.trigger1_text, "DEPTH") || core::str_equal_nocase(k.trigger1_text, "DEPTH DIFF");
    if (depth && (solver == 2 || solver == 3))
      fatal_at(rc, "ERROR 2762  - " + quoted(core::trim(k.trigger1_text)) +
                       " for Variable Z Shape not yet supported for VELIX or GPU solver.");
    fatal_at(rc, "ERROR 2227 - Could not find Trigger Location " + quoted(core::trim(k.trigger1_text)) +
                     " for Variable Z Shape.");
  }
  // Reached only when the first trigger is in order, since fatal_at does not return; one run
  // reports one missing name.
  if (!core::str_is_blank(k.trigger2_text) && k.trigger2 == 0)
    fatal_at(rc, "ERROR 2228 - Could not find Trigger Location " + quoted(core::trim(k.trigger2_text)) +
                     " for Variable Z Shape.");
}

}  // namespace kivran::elevation

/*
 * Moves bed elevations during the run by working through the shape points in order in kdsetvarZ. A
 * point still waiting on a trigger is tested by fires, and when that succeeds its threshold and
 * duration are replaced by a time window. A point without a pending trigger gets from
 * window_fraction the share of its change reached at time t, and apply writes the resulting
 * elevation to the bed fields. Rows and states are changed in place and carry the progress between
 * calls, so the same ones must be passed back as time advances.
 */
#include "classic_solver/variable_z.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>

#include "core/console.h"
#include "core/exit_state.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "core/text.h"
#include "gridded_inputs/cell_geometry.h"

namespace kivran::classic_solver {

namespace {

constexpr double kMinDepth = 0.0001;

// Callers such as window_fraction rely on noreturn and have no fallback value after the call.
[[noreturn]] void should_not_be_here(std::string_view tag) {
  core::console_line("Should not be here kdsetvarZ [" + std::string(tag) + "]");
  core::console_line("Please contact " + std::string(core::kSupportContact));
  core::gis_exits();
}

// Only the lowest bit counts: 1 and -1 are on, 0 and 2 are off.
bool flag_on(std::int32_t v) { return (v & 1) != 0; }

// Every element a point writes lies on the grid; the cells its face triggers read are
// tested as they are read.
bool point_on_grid(const VarZPoint& p, const SolverGrid& g) {
  const int i = p.a[0], j = p.b[0];
  if (!g.inside(i, j)) return false;
  switch (p.type) {
    case kVarZCorner:
    case kVarZCell:
    case kVarZUFace:
    case kVarZVFace: return true;
    // This type also writes the corner at i - 1, so that corner must be on the grid too.
    case kVarZUFaceEnds: return g.inside(i - 1, j);
    case kVarZVFaceEnds: return g.inside(i, j - 1);
    // Unknown types stop here, which lets the default branches of write_started and apply stand
    // for V faces alone.
    default: return false;
  }
}

void write_started(const VarZPoint& p, double t) {
  const int i = p.a[0], j = p.b[0];
  std::string_view where;
  double x = 0, y = 0;
  switch (p.type) {
    case kVarZCorner:
      where = "ZH";
      x = gridded_inputs::cell_corner_x(i, j), y = gridded_inputs::cell_corner_y(i, j);
      break;
    case kVarZCell:
      where = "ZC";
      x = gridded_inputs::cell_centre_x(i, j), y = gridded_inputs::cell_centre_y(i, j);
      break;
    case kVarZUFace:
    case kVarZUFaceEnds:
      where = "ZU";
      x = gridded_inputs::uface_x(i, j), y = gridded_inputs::uface_y(i, j);
      break;
    default:
      where = "ZV";
      x = gridded_inputs::vface_x(i, j), y = gridded_inputs::vface_y(i, j);
      break;
  }
  core::MessageRecord& m = core::message_record();
  m.line(1) = "CHECK 2650 - Variable Z Shape at " + std::string(where) + " triggered at " +
              std::string(core::trim(gridded_inputs::cell_ij_text(i, j))) + ".  Time = " +
              std::string(core::trim(core::real_to_text(static_cast<real>(t))));
  core::gis_write_message(0, x, y);
}

// Whether a triggered point fires on the levels being set.
bool fires(const VarZPoint& p, const VarZFields& f, const SolverGrid& g, const VarZTriggerInputs& in) {
  const int k = p.a[1], i = p.a[0], j = p.b[0];
  const double e = p.c[0];
  // Cell levels are read through this test, so a face trigger whose neighbour across the face is
  // off the grid ends the run instead of reading out of range.
  auto h = [&](int a, int b) -> double {
    if (!g.inside(a, b)) should_not_be_here("trigger cell");
    return f.set_level[g.at(a, b)];
  };
  const bool u_face = p.type == kVarZUFaceEnds, v_face = p.type == kVarZVFaceEnds;
  switch (k) {
    case kVarZTriggerDepth:
      // du is a depth below datum, so adding it to the higher neighbouring level gives the depth:
      // levels 5.2 and 4.9 with du = -5.0 give 0.2, which fires for a threshold of 0.1.
      if (u_face) return std::max(h(i, j), h(i, j + 1)) + f.du[g.at(i, j)] > e;
      if (v_face) return std::max(h(i, j), h(i + 1, j)) + f.dv[g.at(i, j)] > e;
      return false;
    case kVarZTriggerDifference:
      if (u_face) return std::fabs(h(i, j) - h(i, j + 1)) > e;
      if (v_face) return std::fabs(h(i, j) - h(i + 1, j)) > e;
      return false;
    case kVarZTriggerNode: {
      const int n = p.b[1];
      if (n < 1 || static_cast<std::size_t>(n) > in.node_levels.size()) should_not_be_here("trigger node");
      return in.node_levels[static_cast<std::size_t>(n - 1)] > e;
    }
    case kVarZTriggerControl: {
      const int n = p.b[1];
      if (n < 1 || static_cast<std::size_t>(n) > in.control_states.size()) should_not_be_here("trigger control");
      return in.control_states[static_cast<std::size_t>(n - 1)] == 2;
    }
    default:
      // A positive k is itself the i of a trigger cell; with a second cell the difference of the
      // two levels is tested, whichever is higher.
      if (k <= 0) return false;
      if (p.a[2] == 0) return h(k, p.b[1]) > e;
      return std::fabs(h(k, p.b[1]) - h(p.a[2], p.b[2])) > e;
  }
}

// The fraction of the change at t, with the return and the re-arming that the end of a
// window brings. May change the point's window, base, change and state.
double window_fraction(VarZPoint& p, std::int32_t& state, double t) {
  double& e = p.c[0];
  double& gw = p.c[1];
  const double hold = p.c[2];
  double& r = p.c[3];
  double& z0 = p.e[0];
  double& dz = p.e[1];
  const bool rearm = p.a[4] == 1;
  if (e < t && t < gw) {
    // The strict bounds above keep gw - e positive. A quarter of the way through, the linear
    // method gives 0.25 and the smooth one 0.15625.
    const double x = (t - e) / (gw - e);
    double fr = 0;
    if (p.interpolation == 1)
      fr = x;
    else if (p.interpolation == 2)
      fr = x * x * (3.0 - 2.0 * x);
    else
      should_not_be_here("interp_method");
    // The return runs with the state already past armed, so it brings no second message.
    if (state == kVarZArmed) state = kVarZStarted;
    return fr;
  }
  if (t <= e) return 0.0;
  if (r > 0) {
    if (t < gw + hold) return 1.0;
    // The return: back over R hours from the end of the hold.
    e = gw + hold;
    gw = e + r;
    // Base and change swap ends, so fraction 0 of the return is the elevation just held: base 10
    // and change 2 become base 12 and change -2.
    z0 += dz;
    dz = -dz;
    // A negative value keeps the return from starting twice; -2 also marks that re-arming follows,
    // which the test against -1.5 picks out.
    r = rearm ? -2.0 : -1.0;
    return 0.0;
  }
  // Armed again with its first threshold, duration and direction. A point that never
  // fired (one on fixed times) has no trigger to wait for and keeps its elevation.
  if (rearm && r < -1.5 && p.a[3] != 0) {
    p.a[1] = p.a[3];
    e = p.c[4];
    gw = p.c[5];
    r = p.c[6];
    // The second swap restores the first values: base 12 and change -2 become base 10 and change
    // 2.
    z0 += dz;
    dz = -dz;
    state = kVarZArmed;
    return 0.0;
  }
  return 1.0;
}

void apply(const VarZPoint& p, const VarZFields& f, const SolverGrid& g, real wet_dry_depth, double fr) {
  const int i = p.a[0], j = p.b[0];
  const double z = p.e[0] + p.e[1] * fr;
  const real w = static_cast<real>(-z);
  const std::size_t c = g.at(i, j);
  // A corner shared with other points keeps the more advanced value: a rising bed never lowers it
  // and a falling bed never raises it. With z = 3 on a rise, w is -3 and a corner already at -4
  // stays there.
  auto corner = [&](int a, int b) {
    real& d = f.dh[g.at(a, b)];
    d = p.e[1] > 0 ? std::min(d, w) : std::max(d, w);
  };
  switch (p.type) {
    case kVarZCorner: f.dh[c] = w; break;
    case kVarZCell:
      f.dc[c] = w;
      // Level plus bed depth comes out 0.0001 below the wet/dry depth, so the cell stays dry as
      // its bed moves: at z = 5 and a wet/dry depth of 0.002 the level becomes 5.0019.
      if (flag_on(f.cdry[c])) f.set_level[c] = f.other_level[c] = (wet_dry_depth - real(kMinDepth)) - w;
      break;
    case kVarZUFace: f.du[c] = w; break;
    case kVarZVFace: f.dv[c] = w; break;
    case kVarZUFaceEnds:
      f.du[c] = w;
      corner(i - 1, j);
      corner(i, j);
      break;
    default:
      f.dv[c] = w;
      corner(i, j - 1);
      corner(i, j);
      break;
  }
}

}  // namespace

void kdsetvarZ(double t, const VarZFields& f, const SolverGrid& g, real wet_dry_depth, std::span<VarZPoint> points,
               std::span<std::int32_t> states, const VarZTriggerInputs& triggers) {
  if (points.empty()) return;
  const std::size_t n = g.cells();
  // The spans are indexed later without a size test, so all are measured once here; states may be
  // longer than points.
  if (states.size() < points.size() || f.set_level.size() < n || f.other_level.size() < n || f.cdry.size() < n ||
      f.dh.size() < n || f.dc.size() < n || f.du.size() < n || f.dv.size() < n)
    should_not_be_here("fields");
  // Order matters: a centre point may reset the level of a dry cell that a later point's trigger
  // then reads.
  for (std::size_t k = 0; k < points.size(); ++k) {
    VarZPoint& p = points[k];
    std::int32_t& state = states[k];
    if (!point_on_grid(p, g)) should_not_be_here("location");
    if (p.a[1] != 0) {
      if (fires(p, f, g, triggers)) {
        // From now on the point runs on time for its duration; the bed moves from the next
        // call.
        p.c[5] = p.c[1];
        // Threshold, duration and return time are saved before they are overwritten, since
        // re-arming restores them.
        p.c[4] = p.c[0];
        p.c[6] = p.c[3];
        p.a[3] = p.a[1];
        p.a[1] = 0;
        p.c[0] = t;
        // The duration becomes an end time: 2 hours triggered at t = 5 gives the window 5 to 7.
        p.c[1] += t;
        state = kVarZStarted;
      }
      if (state == kVarZStarted) {
        state = kVarZRunning;
        write_started(p, t);
      }
      continue;
    }
    // This must come before apply, because it may swap the base and change that apply reads.
    const double fr = window_fraction(p, state, t);
    apply(p, f, g, wet_dry_depth, fr);
    if (state == kVarZStarted) {
      state = kVarZRunning;
      write_started(p, t);
    }
  }
}

}  // namespace kivran::classic_solver

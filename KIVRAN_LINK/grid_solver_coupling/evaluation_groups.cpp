/*
 * Folds the group values pulled after an exchange into running results: maxima and largest changes
 * for reporting locations, part and remainder sums with a peak snapshot for structure groups, and
 * first time, last time and duration above each route cut-off. All state between calls lives in
 * the records passed in, so the updates expect to be called in time order. Times arrive in
 * seconds; reporting locations keep them so, while structure groups and routes store hours, apart
 * from the routes' durations in seconds.
 */
#include "grid_solver_coupling/evaluation_groups.h"

#include <cmath>

#include "core/numbers.h"

namespace kivran::grid_solver_coupling {

namespace {

// The group's value; a record whose group is not one of the pulled groups has none.
bool group_value(const std::vector<real>& gv, int group, double& v) {
  // Group 0, the records' default, has to be stopped by the first test: it would pass the size
  // test and then be read as a 1-based position.
  if (group < 1 || static_cast<std::size_t>(group) > gv.size()) return false;
  v = static_cast<double>(core::at1(gv, group));
  return true;
}

template <class R>
bool raise_maximum(R& r, double v, double time) {
  // The strict comparison keeps the earliest time when the same maximum is reached again.
  if (!r.has_maximum || v > r.maximum) {
    r.has_maximum = true;
    r.maximum = v;
    r.time_of_maximum = time;
    return true;
  }
  return false;
}

void accumulate(std::vector<RlAccumulator>& records, const std::vector<real>& gv, double time, bool tracking) {
  for (RlAccumulator& r : records) {
    double v = 0;
    if (!group_value(gv, r.group, v)) continue;
    // The no-value mark is replaced by the first group value, not added to. Values 3 then 2 give
    // 3, then 5.
    const double now = std::fabs(r.value - kNoRlValue) > 0.0001 ? r.value + v : v;
    r.new_max = raise_maximum(r, now, time) ? 1 : 0;
    if (tracking) {
      // The last value starts at 0, so the first change is the whole first value. Changes compare
      // by magnitude but are stored with their sign.
      const double change = now - r.last_value;
      if (std::fabs(change) > std::fabs(r.largest_change)) {
        r.largest_change = change;
        r.time_of_largest_change = time;
      }
    }
    r.value = r.last_value = now;
    r.largest_change_out = r.largest_change;
    r.time_of_largest_change_out = r.time_of_largest_change;
  }
}

}  // namespace

void update_reporting_locations(ReportingLocations& rl, const std::vector<real>& gv, double time) {
  for (RlPoint& p : rl.points) {
    if (p.link > 0) continue;
    double v = 0;
    if (!group_value(gv, p.group, v)) continue;
    const bool raised = raise_maximum(p, v, time);
    p.new_max = p.new_max_capture = raised ? 1 : 0;
    if (rl.change_tracking) {
      // Needs the value of the previous update, so it must come before the value is overwritten
      // below.
      const double change = v - p.value;
      if (std::fabs(change) > std::fabs(p.largest_change)) {
        p.largest_change = change;
        p.time_of_largest_change = time;
      }
    }
    p.value = v;
  }
  // Both sets are brought up to date before any capture, so a linked record reads its partner's
  // value of this exchange and not the one before.
  accumulate(rl.lines, gv, time, rl.change_tracking);
  accumulate(rl.regions, gv, time, rl.change_tracking);
  // Linked records capture their partner's value when their own maximum rose.
  for (RlPoint& p : rl.points) {
    if (p.link <= 0) continue;
    if (p.new_max_capture == 1 && static_cast<std::size_t>(p.link) <= rl.lines.size()) {
      p.captured = core::at1(rl.lines, p.link).value;
      p.new_max_capture = 0;
    }
    p.captured_copy = p.captured;
  }
  for (auto* set : {&rl.lines, &rl.regions})
    for (RlAccumulator& r : *set) {
      if (r.link <= 0) continue;
      if (r.new_max == 1 && static_cast<std::size_t>(r.link) <= rl.points.size())
        r.captured = core::at1(rl.points, r.link).value;
      r.captured_copy = r.captured;
    }
}

void update_structure_groups(std::vector<StructureGroup>& groups, const std::vector<real>& gv, double time) {
  const double h = time / 3600.0;
  auto at = [&](int k) {
    double v = 0;
    group_value(gv, k, v);
    return v;
  };
  for (StructureGroup& g : groups) {
    if (!g.reset) g.acc = {};
    // Without the first total's index nothing is read for the group, not even its value and
    // companion, which keep what they held.
    if (g.i_total_a > 0) {
      const double c = at(g.i_total_a);
      if (g.i_part_a > 0) {
        const double e = at(g.i_part_a);
        g.acc[0] += e;
        // Sums are kept as part and remainder: a total of 10 with a part of 4 adds 4 and 6.
        g.acc[1] += c - e;
      }
      if (g.i_total_b > 0 && g.i_part_b > 0) {
        const double d = at(g.i_total_b), p = at(g.i_part_b);
        g.acc[2] += p;
        g.acc[3] += d - p;
      }
      if (g.i_value > 0) g.value = at(g.i_value);
      if (g.i_companion > 0) g.companion = at(g.i_companion);
    }
    // The maximum starts at -1e37, so negative values count too. Sums, companion and time are
    // copied together and so belong to the same update.
    if (g.value > g.maximum) {
      g.acc_at_max = g.acc;
      g.time_of_maximum = h;
      g.maximum = g.value;
      g.companion_at_max = g.companion;
    }
    g.reset = false;
  }
}

void update_route_cutoffs(Routes& routes, const std::vector<real>& gv, const std::vector<int>& gi, double time,
                          double start_time_h) {
  const double h = time / 3600.0;
  if (!routes.started) {
    // The first interval runs from the start time, so a value already above its cut-off at the
    // first update is credited with the time since then.
    routes.previous_hours = start_time_h;
    routes.started = true;
  }
  const RouteGrid& g = routes.grid;
  for (Route& r : routes.routes) {
    if (r.points.empty() || r.group < 1 || static_cast<std::size_t>(r.group) > gv.size()) continue;
    const double v = static_cast<double>(core::at1(gv, r.group));
    const int e = static_cast<std::size_t>(r.group) <= gi.size() ? core::at1(gi, r.group) : 0;
    for (RoutePoint& p : r.points) {
      if (!(v > p.cut_off)) continue;
      // Time and location are fixed at the first crossing only; later crossings extend the
      // duration and last time.
      if (!p.cut) {
        p.cut = true;
        p.first_time = h;
        if (e >= 1 && static_cast<std::size_t>(e) <= r.elements.size()) {
          const RouteElement& el = core::at1(r.elements, e);
          if (el.kind >= 2 && el.kind <= 4) {
            p.x = g.x0 + g.cos_a * (el.j - 2.5) - g.sin_a * (el.i - 2.5);
            p.y = g.y0 + g.cos_a * (el.i - 2.5) + g.sin_a * (el.j - 2.5);
            if (el.kind == 3) p.x += 0.5 * g.dx;
            if (el.kind == 4) p.y += 0.5 * g.dy;
          }
        }
      }
      // The whole interval since the previous update counts, wherever in it the value rose:
      // updates at 1.0 h and 1.5 h, above the cut-off at the second, add 1800 s.
      p.duration += 3600.0 * (h - routes.previous_hours);
      p.last_time = h;
    }
  }
  // Moved on once, after all routes, so that they share one interval, and also when nothing was
  // above, so that such an interval is not credited later.
  routes.previous_hours = h;
}

}  // namespace kivran::grid_solver_coupling

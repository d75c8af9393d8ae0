#include "output_formats/breakline_zh.h"

#include <algorithm>

#include "core/exit_state.h"
#include "core/line_reader.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "gis/geom_mod.h"
#include "kivran/module_reset.h"
#include "kivran/real.h"

namespace kivran::output_formats {

BreaklineZhTable& breakline_zh_table() {
  static BreaklineZhTable table;
  return table;
}

namespace {
[[maybe_unused]] const bool kResetAdded = add_module_reset([] { breakline_zh_table() = BreaklineZhTable{}; });
}  // namespace

void find_breakline_zh_faces(BreaklineZhTable& t, std::size_t record) {
  BreaklineZhPoint& p = t.points[record];
  p.flag.fill(false);
  p.nf = 0;
  auto add = [&p](int flag, std::int32_t kind, std::int32_t i, std::int32_t j) {
    p.flag[static_cast<std::size_t>(flag)] = true;
    const std::size_t k = static_cast<std::size_t>(p.nf++);
    p.face_kind[k] = kind;
    p.face_i[k] = i;
    p.face_j[k] = j;
  };
  // At most two matches of each list count.
  int found = 0;
  for (const auto& [i, j] : t.u_faces) {
    if (found >= 2) break;
    if (i == p.i && j == p.j) {
      add(0, 3, i, j);
      ++found;
    } else if (i == p.i + 1 && j == p.j) {
      add(2, 3, i, j);
      ++found;
    }
  }
  found = 0;
  for (const auto& [i, j] : t.v_faces) {
    if (found >= 2) break;
    if (i == p.i && j == p.j) {
      add(3, 4, i, j);
      ++found;
    } else if (i == p.i && j == p.j + 1) {
      add(1, 4, i, j);
      ++found;
    }
  }
  if (p.i >= 1 && p.j >= 1 && p.i <= t.nx && p.j <= t.ny)
    t.corner_index[core::index0(p.i) + core::index0(p.j) * static_cast<std::size_t>(t.nx)] =
        static_cast<std::int32_t>(record) + 1;
}

void label_breakline_zh_sides(std::vector<BreaklineZhPoint>& points) {
  for (BreaklineZhPoint& p : points) {
    const auto& f = p.flag;
    auto& l = p.label;
    if (p.nf == 1) {
      if (f[0] || f[2])
        l = {1, 2, 2, 1};
      else if (f[1] || f[3])
        l = {1, 1, 2, 2};
      else
        l = {0, 0, 0, 0};
      continue;
    }
    // Round the corner from quadrant 0: quadrants joined through unflagged faces share a
    // label, and each flagged face crossed raises it by one.
    l[0] = 1;
    int first = 0, last = 0;
    for (int k = 0; k <= 2; ++k) {
      if (f[static_cast<std::size_t>(k)]) {
        l[static_cast<std::size_t>(k + 1)] = 2;
        first = k + 1;
        break;
      }
      l[static_cast<std::size_t>(k + 1)] = 1;
    }
    for (int k = 3; k >= 1; --k) {
      if (f[static_cast<std::size_t>(k)]) {
        last = k;
        break;
      }
      l[static_cast<std::size_t>(k)] = l[0];
    }
    for (int q = first; q >= 1 && q <= last; ++q) {
      const std::size_t s = static_cast<std::size_t>(q);
      l[s] = f[s - 1] ? l[s - 1] + 1 : l[s - 1];
    }
  }
}

void project_breakline_zh(BreaklineZhPoint& p, const Breakline& line, double px, double py, double snap_distance) {
  const auto r = [](double v) { return static_cast<real>(v); };
  real fx = 0, fy = 0;
  const std::size_t n = std::min(line.x.size(), line.y.size());
  for (std::size_t k = 0; n >= 2 && k + 1 < n; ++k) {
    const double x1 = line.x[k], y1 = line.y[k], x2 = line.x[k + 1], y2 = line.y[k + 1];
    gis::project_point_on_line(r(x1), r(y1), r(x2), r(y2), r(px), r(py), fx, fy);
    const double distance = static_cast<double>(gis::geom_distance(r(px), r(py), fx, fy));
    const double ffx = static_cast<double>(fx), ffy = static_cast<double>(fy);
    // Whether the foot lies on the segment, with the ends as wide as the foot: a segment
    // along an axis at a coordinate the build's reals cannot hold exactly still holds it.
    const auto w = [&](double v) { return static_cast<double>(r(v)); };
    if (distance <= snap_distance && (w(x2) - ffx) * (w(x1) - ffx) <= 0.0 && (w(y2) - ffy) * (w(y1) - ffy) <= 0.0) {
      p.x1 = x1, p.y1 = y1, p.x2 = x2, p.y2 = y2;
      p.fx = ffx, p.fy = ffy;
      return;
    }
  }
  gis::project_point_on_line(r(p.x1), r(p.y1), r(p.x2), r(p.y2), r(px), r(py), fx, fy);
  p.fx = static_cast<double>(fx);
  p.fy = static_cast<double>(fy);
}

void process_brk_intrp_zh(int log_unit, const std::function<std::pair<double, double>(int, int)>& corner_xy) {
  BreaklineZhTable& t = breakline_zh_table();
  core::write_console_and_log(log_unit, "Pre-processing breakline ZH points for depth interpolation");
  t.corner_index.assign(static_cast<std::size_t>(std::max(t.nx, 0)) * static_cast<std::size_t>(std::max(t.ny, 0)), 0);
  for (std::size_t r = 0; r < t.points.size(); ++r) find_breakline_zh_faces(t, r);
  label_breakline_zh_sides(t.points);
  for (BreaklineZhPoint& p : t.points) {
    const auto [px, py] = corner_xy(p.i, p.j);
    const bool known = p.breakline >= 1 && static_cast<std::size_t>(p.breakline) <= t.breaklines.size();
    project_breakline_zh(p, known ? t.breaklines[static_cast<std::size_t>(p.breakline) - 1] : Breakline{}, px, py,
                         t.snap_distance);
  }
  core::write_console_and_log(log_unit, "... Finished processing breakline ZH points for depth interpolation");
}

}  // namespace kivran::output_formats

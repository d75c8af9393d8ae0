/*
 * Prepares water level lines in place and writes the tied ones, those with us_node of at least 1,
 * to a GIS check layer. write_wll_check_layer drives the steps: channel share, middle point, extra
 * points or fixed layout, layer output, then the reset of the point values. The steps share one
 * WllSet and their order matters, because point_value(i, 1) holds a line's spacing until the reset
 * overwrites it. Lines and points are numbered from 1.
 */
#include "gis_objects/wll_points.h"

#include <algorithm>
#include <cmath>

#include "core/console.h"
#include "core/exit_state.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "core/prompts.h"
#include "core/text.h"
#include "core/units.h"
#include "gis/geom_mod.h"
#include "gis/gis_close.h"
#include "gis/gis_layer_table.h"
#include "gis/gis_object.h"
#include "gis/mif_object_writer.h"
#include "gis_objects/check_layers.h"
#include "gis_objects/check_settings.h"
#include "gis_objects/mif_styles.h"
#include "gis_objects/object_records.h"

namespace kivran::gis_objects {

namespace {

constexpr double kNoValue = -99999.0;
constexpr double kNoSnap = 9.9e29;
// A smaller spacing, zero and negative ones included, adds no points, which also keeps the
// division by it away from zero.
constexpr double kMinSpacing = 0.00001;
// Taken off the length so that a whole multiple of the spacing gets no surplus point: 6 m at
// spacing 3 gives floor(5.999 / 3) = 1 point, not 2.
constexpr double kSpacingTolerance = 0.001;
constexpr std::string_view kWllPen = "    Pen (2,59,16711680)";

// A number outside the list, such as 0 for no channel, gives empty text.
std::string id_text(const std::vector<std::string>& ids, int n) {
  if (n < 1 || n > static_cast<int>(ids.size())) return {};
  return std::string(core::trim_right(core::at1(ids, n)));
}

[[noreturn]] void fatal_internal(std::string_view what) {
  core::post_message(1, gis::cat({"Should not be here ", what, gis::support_request()}));
  core::gis_exits();
}

// At a single node a missing us_channel is filled from ds_channel, in the set itself, so the
// record written later shows it. The share is 0.5 when ds_channel exists and 1.0 when only
// us_channel does. Between two nodes both channels are needed; otherwise a message is printed and
// the share stays as it was.
void share_channels(WllSet& w, int i) {
  int& ec1 = core::at1(w.us_channel, i);
  const int ec2 = core::at1(w.ds_channel, i);
  if (core::at1(w.us_node, i) == core::at1(w.ds_node, i)) {
    if (ec1 < 1 && ec2 >= 1) {
      ec1 = ec2;
      core::at1(w.channel_share, i) = 0.5;
    } else if (ec1 >= 1 && ec2 >= 1) {
      core::at1(w.channel_share, i) = 0.5;
    } else if (ec1 >= 1) {
      core::at1(w.channel_share, i) = 1.0;
    } else {
      core::console_line(gis::cat({"Should not be here [ec1.le.0 and ec2.le.0]", gis::support_request()}));
      core::pause_simulation();
    }
  } else if (ec1 >= 1 && ec2 >= 1) {
    core::at1(w.channel_share, i) = 0.5;
  } else {
    core::console_line("Something's wrong 2 - ec1.le.0 and ec2.le.0");
    core::console_line("  A WLL crossing a channel between two nodes has no channel on one side.");
    core::pause_simulation();
  }
}

// Makes point 2 the middle. For a two-point line the swap turns x of 100, 110, 105 into 100, 105,
// 110. Other counts keep their mid_point.
void set_middle_point(WllSet& w, int i) {
  int& n = core::at1(w.n_points, i);
  if (n == 3) {
    core::at1(w.mid_point, i) = 2;
  } else if (n == 2 && w.max_points >= 3) {
    // A two-point WLL keeps its crossing with the channel in position 3.
    std::swap(w.x(i, 2), w.x(i, 3));
    std::swap(w.y(i, 2), w.y(i, 3));
    n = 3;
    core::at1(w.mid_point, i) = 2;
  }
}

// Adds points along each segment at the WLL's spacing.
void add_points_at_spacing(WllSet& w, int i) {
  const int n = core::at1(w.n_points, i);
  if (n < 1) return;
  // The extra row that resize gives x and y holds the original points, since the loop below writes
  // over row i while it still needs them.
  const int work = w.n_wll + 1;
  for (int k = 1; k <= n; ++k) {
    w.x(work, k) = w.x(i, k);
    w.y(work, k) = w.y(i, k);
  }
  const double s = w.point_value(i, 1);
  // Kept apart because mid_point moves as points are added, while the test on k needs the original
  // index.
  const int m0 = core::at1(w.mid_point, i);
  int j = 1;
  for (int k = 1; k <= n - 1; ++k) {
    const double x1 = w.x(work, k), y1 = w.y(work, k);
    const double x2 = w.x(work, k + 1), y2 = w.y(work, k + 1);
    const double length = gis::geom_distance(x1, y1, x2, y2);
    // A stretch as long as the spacing or shorter gets no point; a zero-length segment none.
    const double added =
        s >= kMinSpacing ? std::floor(std::max((length - kSpacingTolerance) / s, 0.0)) : 0.0;
    // No point is stored beyond the arrays: a WLL that needs more ends the run.
    if (j + added + 1.0 > w.max_points) fatal_internal("[jj.gt.m_p]");
    // Converted only after the limit check, as a tiny spacing can give a count too large for an
    // int.
    const int a = static_cast<int>(added);
    const double stretch = length / (a + 1);
    // Each point owns half of the stretch on either side. This adds to the half left by the
    // segment before: stretches of 2 m and 8/3 m give the shared point 1 + 4/3.
    w.point_length(i, j) += stretch / 2.0;
    for (int q = 1; q <= a; ++q) {
      const double f = static_cast<double>(q) / (a + 1);
      w.x(i, j + q) = x1 + f * (x2 - x1);
      w.y(i, j + q) = y1 + f * (y2 - y1);
      w.point_length(i, j + q) = stretch;
    }
    // Only points added ahead of the middle push it along.
    if (k < m0) core::at1(w.mid_point, i) += a;
    j += a + 1;
    w.x(i, j) = x2;
    w.y(i, j) = y2;
    w.point_length(i, j) = stretch / 2.0;
  }
  // The middle must lie before the last point, so a line still at two points with mid_point 2 ends
  // the run here.
  if (core::at1(w.mid_point, i) >= j) fatal_internal("[m_cp(i).ge.jj]");
  core::at1(w.n_points, i) = j;
}

// The fixed layout: every WLL has max_points points, the crossing at r + 2 and its second
// end last.
void fixed_layout(WllSet& w, int r) {
  for (int i = 1; i <= w.n_wll; ++i) {
    core::at1(w.n_points, i) = w.max_points;
    core::at1(w.mid_point, i) = r + 2;
    // Untied lines get the layout's counts above but keep their coordinates.
    if (r < 1 || core::at1(w.us_node, i) < 1 || w.max_points < 3) continue;
    // The end must move first: with r = 1 the crossing goes to position 3, where the end still is.
    w.x(i, w.max_points) = w.x(i, 3);
    w.y(i, w.max_points) = w.y(i, 3);
    w.x(i, r + 2) = w.x(i, 2);
    w.y(i, r + 2) = w.y(i, 2);
  }
}

std::string wll_record(const WllCheckInput& in, const WllSet& w, int i) {
  // A missing ds_channel is written as "unknown", a missing us_channel as empty text.
  const std::string ds_channel =
      core::at1(w.ds_channel, i) >= 1 ? id_text(in.channel_ids, core::at1(w.ds_channel, i)) : "unknown";
  return gis::cat({core::edit_f_whole(w.point_value(i, 1), 10, 3), ",\"",
                   id_text(in.node_ids, core::at1(w.us_node, i)), "\",\"",
                   id_text(in.node_ids, core::at1(w.ds_node, i)), "\",",
                   core::edit_f_whole(1.0 - core::at1(w.position, i), 5, 2), ",\"",
                   id_text(in.channel_ids, core::at1(w.us_channel, i)), "\",\"", ds_channel, "\""});
}

void write_layer(const WllCheckInput& in, WllSet& w, int& id) {
  gis::GisObject& obj = second_gis_object();
  gis::gisInitialiseObject(obj);
  obj.is_pline = true;
  gis::GisCoords& c = gis::gis_coords();
  for (int i = 1; i <= w.n_wll; ++i) {
    if (core::at1(w.us_node, i) < 1) continue;
    const int n = std::min(core::at1(w.n_points, i), w.max_points);
    for (int k = 1; k <= n; ++k) {
      // The shared coordinate buffer is filled from index 1.
      c.x[static_cast<std::size_t>(k)] = w.x(i, k);
      c.y[static_cast<std::size_t>(k)] = w.y(i, k);
    }
    c.vertex_count = n;
    set_layer_style_1(id, kWllPen);
    gis::gis_record_text() = wll_record(in, w, i);
    gis::gisWriteObject(id, obj);
    gis::gisWriteRecord(id, obj);
  }
}

void reset_point_values(WllSet& w) {
  for (int i = 1; i <= w.n_wll; ++i) {
    // Copied first because the pass for k = 1 overwrites it. A spacing of -2 turns values -2, -5,
    // 0 into 2, 5, 0; zero or more sets the whole row to kNoValue.
    const double spacing = w.point_value(i, 1);
    for (int k = 1; k <= w.max_points; ++k) {
      double& v = w.point_value(i, k);
      v = spacing >= 0.0 ? kNoValue : std::abs(v);
      w.point_factor(i, k) = 1.0;
    }
  }
}

void log_line(int log_unit, std::string_view text) {
  if (log_unit <= 0) return;
  if (core::UnitFile* f = core::unit_file(log_unit)) f->write_line(text);
}

}  // namespace

// Discards all earlier contents.
void WllSet::resize(int n, int m) {
  n_wll = n;
  max_points = m;
  x = WllMatrix<double>(n + 1, m);
  y = WllMatrix<double>(n + 1, m);
  point_value = WllMatrix<double>(n, m);
  point_factor = WllMatrix<double>(n, m);
  point_length = WllMatrix<double>(n, m);
  const auto size = static_cast<std::size_t>(n);
  n_points.assign(size, 0);
  mid_point.assign(size, 0);
  us_node.assign(size, 0);
  ds_node.assign(size, 0);
  position.assign(size, 0.0);
  us_channel.assign(size, 0);
  ds_channel.assign(size, 0);
  channel_share.assign(size, 0.0);
  point_material_id = WllMatrix<int>(n, m);
  snap_measure.assign(size, {kNoSnap, kNoSnap, kNoSnap});
}

// Never shrinks either dimension. Existing lines are copied into a larger set and new entries keep
// the defaults of resize; the work row is not carried over, as it is refilled at each use.
void WllSet::grow(int n, int m) {
  if (n <= n_wll && m <= max_points) return;
  WllSet g;
  g.resize(std::max(n, n_wll), std::max(m, max_points));
  for (int i = 1; i <= n_wll; ++i) {
    for (int k = 1; k <= max_points; ++k) {
      g.x(i, k) = x(i, k);
      g.y(i, k) = y(i, k);
      g.point_value(i, k) = point_value(i, k);
      g.point_factor(i, k) = point_factor(i, k);
      g.point_length(i, k) = point_length(i, k);
      g.point_material_id(i, k) = point_material_id(i, k);
    }
    const std::size_t j = core::index0(i);
    g.n_points[j] = n_points[j];
    g.mid_point[j] = mid_point[j];
    g.us_node[j] = us_node[j];
    g.ds_node[j] = ds_node[j];
    g.position[j] = position[j];
    g.us_channel[j] = us_channel[j];
    g.ds_channel[j] = ds_channel[j];
    g.channel_share[j] = channel_share[j];
    g.snap_measure[j] = snap_measure[j];
  }
  *this = std::move(g);
}

void write_wll_check_layer(const WllCheckInput& in, WllSet& w) {
  const std::string_view kind = in.external ? "xWLLo" : "WLLo";
  const std::string_view tag = in.external ? "<XWLLO>" : "<WLLO>";
  // Stays 0 when the layer is not wanted; the lines are still prepared and reset.
  int id = 0;
  if (check_file_wanted(tag, 0)) {
    const std::string_view title =
        in.external ? "Writing external 1D WLL check file..." : "Writing 1D WLL check file...";
    core::console_line();
    core::console_line(title);
    log_line(in.log_unit, "");
    log_line(in.log_unit, title);
    write_files(kind, in.prefix, "_check", "L", output_settings().gis_output_extension,
                in.log_unit, id, -1, 0.0, 0.0);
  }
  for (int i = 1; i <= w.n_wll; ++i) {
    if (core::at1(w.us_node, i) >= 1) continue;
    core::post_message(1, "WARNING 1317 - WLL does not cross (2 point WLL only) or snap to 1D channel",
                       "", "", w.x(i, 1), w.y(i, 1));
  }
  if (in.checks_only) {
    // The layer keeps its header only; it is not left open for the end of the run.
    if (id > 0) gis::gisCloseLayer(id);
    return;
  }
  for (int i = 1; i <= w.n_wll; ++i) {
    if (core::at1(w.us_node, i) < 1) continue;
    share_channels(w, i);
    set_middle_point(w, i);
    if (!in.method_a) add_points_at_spacing(w, i);
  }
  // Runs after the loop because it expects the crossing in position 2 and the second end in
  // position 3.
  if (in.method_a) fixed_layout(w, in.additional_points);
  if (id > 0) {
    write_layer(in, w, id);
    gis::gisCloseLayer(id);
  }
  // Must come after write_layer, whose records print the spacing.
  reset_point_values(w);
}

}  // namespace kivran::gis_objects

/*
 * Answers lookups by scanning plain arrays from the first entry on, so the outcome for equal
 * candidates depends on their order. The two point searches share one scheme: a snapping candidate
 * ends the scan at once, and otherwise the nearest one strictly inside the search distance wins.
 * The region test has two routes, chosen by the pre-2006 flag, that fill the same index list. The
 * network check first turns all IDs into numbers and then compares the channel and node tables in
 * both directions. No state is kept between calls.
 */
#include "network_reader/network_lookups.h"

#include <cmath>
#include <limits>

#include "core/exit_state.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "core/text.h"
#include "gis/geom_mod.h"

namespace kivran::network_reader {

namespace {
double distance(double x1, double y1, double x2, double y2) { return std::hypot(x1 - x2, y1 - y2); }
}  // namespace

// With search off, only an end within the snapping tolerance can be found. With it on, the
// distance must be strictly less than both the limit and the best so far, so an end at exactly the
// search distance is refused.
NearestEnd nearest_point_index(double px, double py, std::span<const double> end_x, std::span<const double> end_y,
                               std::span<const std::int32_t> end_node, std::int32_t channel_count, bool search,
                               double search_distance, bool node_result, double tolerance) {
  NearestEnd best;
  double best_distance = std::numeric_limits<double>::max();
  for (std::int32_t c = 1; c <= channel_count; ++c) {
    for (std::int32_t e = 1; e <= 2; ++e) {
      // Both ends of a channel are neighbours in the flat arrays: channel 3, end 2 is at 2 * 2 + 1
      // = 5, counted from zero.
      const std::size_t k = static_cast<std::size_t>(2 * (c - 1) + (e - 1));
      if (snaps(px, py, end_x[k], end_y[k], tolerance)) {
        best = {c, e, 0};
        // A snap beats any nearer-looking end found earlier. The value -1 cannot be a real
        // distance, so it also serves as the signal that ends the outer loop, which the break here
        // does not reach.
        best_distance = -1;
        break;
      }
      if (!search) continue;
      const double d = distance(px, py, end_x[k], end_y[k]);
      if (d < search_distance && d < best_distance) {
        best = {c, e, 0};
        best_distance = d;
      }
    }
    if (best_distance < 0) break;
  }
  // The lookup below would index in front of the array if no end had been found.
  if (best.channel < 0) return best;
  best.result = node_result ? end_node[static_cast<std::size_t>(2 * (best.channel - 1) + (best.end - 1))] : 1;
  return best;
}

std::int32_t nearest_named_point(double px, double py, std::span<const double> x, std::span<const double> y,
                                 std::span<const std::string> records, std::int32_t count, double search_distance,
                                 bool level_filter, std::span<const double> levels, double threshold,
                                 std::string& record, double tolerance) {
  std::int32_t found = -1;
  double best_distance = std::numeric_limits<double>::max();
  for (std::int32_t i = 1; i <= count; ++i) {
    // The filter comes before the snapping test, so a point right at the position is still passed
    // over when its level is above the threshold. A level equal to the threshold is kept.
    if (level_filter && core::at1(levels, i) > threshold) continue;
    if (snaps(px, py, core::at1(x, i), core::at1(y, i), tolerance)) {
      found = i;
      break;
    }
    const double d = distance(px, py, core::at1(x, i), core::at1(y, i));
    if (d < search_distance && d < best_distance) {
      found = i;
      best_distance = d;
    }
  }
  // The caller's record is replaced in every case: with the padded record of the point found, or
  // with 36 blanks, so no text from an earlier lookup survives.
  record = found > 0 ? core::pad(core::at1(records, found), 36) : std::string(36, ' ');
  return found;
}

// When an ID occurs more than once, the later entries can never be returned. A count of zero gives
// -1.
std::int32_t find_id_index(std::string_view name, std::span<const std::string> ids, std::int32_t count) {
  for (std::int32_t i = 1; i <= count; ++i)
    if (core::str_equal_nocase(name, core::at1(ids, i))) return i;
  return -1;
}

bool link_cells_geometry(std::span<const real> region_x, std::span<const real> region_y, std::int32_t n_vertices,
                         std::span<const int> ends, std::int32_t n_parts, std::span<const real> px,
                         std::span<const real> py, std::int32_t count, bool pre_2006,
                         std::vector<std::int32_t>& inside) {
  inside.clear();
  if (count <= 0) return false;
  if (pre_2006) {
    // One call marks all points, and the marks are then gathered in ascending order, the same
    // order as the point-by-point route gives.
    std::vector<int> flags(static_cast<std::size_t>(count), 0);
    int marked = 0;
    gis::points_inside_polygon(flags.data(), px.data(), py.data(), count, marked, region_x.data(), region_y.data(),
                               n_vertices, ends.data(), n_parts);
    if (marked <= 0) return false;
    for (std::int32_t i = 1; i <= count; ++i)
      if (core::at1(flags, i) != 0) inside.push_back(i);
    return !inside.empty();
  }
  // The ring's last vertex closes it and takes no part in the minimum.
  real xmin = std::numeric_limits<real>::max();
  // Worked out once and passed to each test. For a closed square of 5 vertices the first 4 are
  // examined, as the fifth repeats the first. With several rings, only the very last vertex is
  // left out.
  for (std::int32_t v = 1; v < n_vertices; ++v) xmin = std::min(xmin, core::at1(region_x, v));
  for (std::int32_t i = 1; i <= count; ++i)
    if (gis::inside_polygon_2(core::at1(px, i), core::at1(py, i), region_x.data(), region_y.data(),
                              n_vertices, xmin, ends.data(), n_parts))
      inside.push_back(i);
  return !inside.empty();
}

namespace {

std::int64_t whole_number(const std::string& id) {
  std::int64_t v = 0;
  if (!core::parse_int(core::trim(id), v)) {
    core::post_message(1, "ERROR 1340 - Non-Integer ID specified for channel or node using fixed-field input "
                          "formats - NETCHK.");
    core::gis_exits();
  }
  return v;
}

// The padding provides the gap in messages that join a word straight to the number: 12 is written
// with six blanks before it.
std::string num8(std::int64_t v) { return core::pad_left(std::to_string(v), 8); }

}  // namespace

// The error flag is only ever raised here, so the caller must clear it beforehand. Except for an
// ID that is not a whole number, faults do not stop the check, and one call reports them all.
void NETCHK(std::span<const std::string> channel_ids, std::span<const std::string> node_ids,
            std::span<const std::int32_t> channel_nodes, std::span<const std::int32_t> node_channels,
            std::int32_t per_node, std::int32_t channel_count, std::int32_t node_count, bool& error) {
  std::vector<std::int64_t> channel_no(static_cast<std::size_t>(channel_count)),
      node_no(static_cast<std::size_t>(node_count));
  // All IDs are converted before any comparison, because the two tables hold ID numbers, not
  // positions.
  for (std::int32_t c = 1; c <= channel_count; ++c)
    core::at1(channel_no, c) = whole_number(core::at1(channel_ids, c));
  for (std::int32_t n = 1; n <= node_count; ++n) core::at1(node_no, n) = whole_number(core::at1(node_ids, n));
  const auto node_with = [&](std::int64_t number) {
    for (std::int32_t n = 1; n <= node_count; ++n)
      if (core::at1(node_no, n) == number) return n;
    return -1;
  };
  const auto channel_with = [&](std::int64_t number) {
    for (std::int32_t c = 1; c <= channel_count; ++c)
      if (core::at1(channel_no, c) == number) return c;
    return -1;
  };
  const auto entry = [&](std::int32_t n, std::int32_t k) {
    // Each node owns a fixed block of slots: with 10 per node, slot 2 of node 3 is at 2 * 10 + 1 =
    // 21. Slots with zero or a negative number are empty.
    return node_channels[static_cast<std::size_t>((n - 1) * per_node + (k - 1))];
  };

  for (std::int32_t c = 1; c <= channel_count; ++c) {
    for (std::int32_t e = 0; e < 2; ++e) {
      const std::int64_t number = channel_nodes[static_cast<std::size_t>(2 * (c - 1) + e)];
      const std::int32_t n = node_with(number);
      if (n < 0) {
        // A channel that names a node that is not there is as wrong as the other faults.
        core::post_message(1, "ERROR 1336 - Did not find node" + num8(number) + " as specified for channel" +
                                  num8(core::at1(channel_no, c)));
        error = true;
        // Without a node there is no slot list to search, so the second test is skipped for this
        // end.
        continue;
      }
      bool listed = false;
      for (std::int32_t k = 1; k <= per_node && !listed; ++k) {
        const std::int32_t ch = entry(n, k);
        listed = ch > 0 && ch == core::at1(channel_no, c);
      }
      if (!listed) {
        core::post_message(1, "ERROR 1337 - Channel" + num8(core::at1(channel_no, c)) +
                                  " is not specified for node" + num8(number));
        error = true;
      }
    }
  }
  for (std::int32_t n = 1; n <= node_count; ++n) {
    for (std::int32_t k = 1; k <= per_node; ++k) {
      const std::int32_t ch = entry(n, k);
      if (ch <= 0) continue;
      const std::int32_t c = channel_with(ch);
      if (c < 0) {
        core::post_message(1, "ERROR 1338 - Did not find channel" + num8(ch) + " as specified for node" +
                                  num8(core::at1(node_no, n)));
        error = true;
        continue;
      }
      const std::size_t base = static_cast<std::size_t>(2 * (c - 1));
      // It is enough that one of the channel's two ends names the node; which end it is does not
      // matter here.
      if (channel_nodes[base] != core::at1(node_no, n) && channel_nodes[base + 1] != core::at1(node_no, n)) {
        core::post_message(1, "ERROR 1339 - Node" + num8(core::at1(node_no, n)) +
                                  " is not specified for channel" + num8(ch));
        error = true;
      }
    }
  }
}

}  // namespace kivran::network_reader

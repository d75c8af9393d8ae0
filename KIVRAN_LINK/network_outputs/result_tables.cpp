/*
 * Writes the 1D results as text tables to the results unit and, when asked, as a bare dump to a
 * second unit. write_1d_result_tables fixes the order: varying geometry, the tables by time, the
 * extremes, then the dump. The tables by time go through a replaceable function pointer, the one
 * piece of state held here; the others are written directly. Values are printed as they stand,
 * since the unit system only selects the wording of titles.
 */
#include "network_outputs/result_tables.h"

#include <algorithm>
#include <vector>

#include "core/numbers.h"
#include "core/stand_in.h"
#include "core/text.h"
#include "core/units.h"
#include "geometry_control/report_lines.h"
#include "geometry_control/support_misc.h"
#include "kivran/module_reset.h"
#include "network_outputs/jof_tables.h"

namespace kivran::network_outputs {
namespace {

// The results file's report table by time, for the series and report list of one call.
void results_file_table(const ReportTableCall& c) {
  std::vector<real> times(c.times.begin(), c.times.begin() + c.n_times);
  // Row i holds i + 1: the series is in element order, so each element's result row is its own
  // number.
  std::vector<std::int32_t> rows(static_cast<std::size_t>(c.series.n));
  for (std::size_t i = 0; i < rows.size(); ++i) rows[i] = static_cast<std::int32_t>(i + 1);
  // One empty type per ID, so the channel description has an entry for each element though no type
  // is supplied here.
  const std::vector<std::string> types(c.ids.size());
  ReportTable t;
  t.title = c.title;
  t.values = c.series.values;
  t.times = times;
  t.leading = c.series.n;
  t.n_items = c.list.n;
  t.n_records = c.n_times;
  t.ids = c.ids;
  t.item_order = c.list.element;
  t.result_row = rows;
  const ReportChannels channels{types, c.node_ids, c.us_node, c.ds_node};
  // The table only points at the local description, so it must be written before this function
  // returns. Node tables leave the pointer at its default.
  if (c.channels) t.channels = &channels;
  write_1d_report_table(c.unit, t);
}
ReportTableWriter g_report_table = &results_file_table;
// The constant exists for its initialiser, which registers the return to the built-in writer on a
// module reset.
[[maybe_unused]] const bool kResetAdded = add_module_reset([] { g_report_table = &results_file_table; });

using geometry_control::next_report_column;
using geometry_control::seconds_to_hhmmss;

std::string id36(std::string_view id) { return core::pad(id, 36); }

}  // namespace

ReportTableWriter set_report_table_writer(ReportTableWriter writer) {
  return core::stand_in(g_report_table, writer, &results_file_table);
}

// Prints the groups side by side, at most four to a block, each block repeating the headings and
// running through all times. A group is represented by its first flagged channel; a group without
// one gets no column.
void write_varying_geometry_table(const Results1d& r, std::string_view units_label) {
  const int u = r.results_unit;
  const VaryingGeometry& v = r.varying;
  std::int32_t group = 1;
  while (group <= v.n_groups) {
    struct Column {
      std::int32_t group, channel;
    };
    std::vector<Column> cols;
    // `group` carries on from block to block. With six groups and no flagged channel in group 3,
    // the first block takes 1, 2, 4 and 5 and stops at 6, which opens the second block.
    for (; group <= v.n_groups && cols.size() < 4; ++group)
      for (std::int32_t c = 1; c <= r.n_channels; ++c)
        if (core::at1(v.flag, c) != 0 && core::at1(v.group, c) == group) {
          cols.push_back({group, c});
          break;
        }
    // The remaining groups had no flagged channel; going on would print headings without columns.
    if (cols.empty()) break;
    next_report_column(10, 0);
    std::string title = std::string(9, ' ') + "VARYING CHANNEL GEOMETRY (" + core::pad(units_label, 6) + ")";
    core::write_unit_line(u, core::pad(title, 50) + r.run_title);
    core::write_unit_line(u, "");
    std::string groups = "  ", channels = std::string(10, ' ');
    std::string head1 = std::string(5, ' ') + "    " + "  ", head2 = std::string(5, ' ') + "HOUR" + "  ";
    for (const Column& c : cols) {
      groups += std::string(28, ' ') + core::edit_i(c.group, 2);
      channels +=
          std::string(12, ' ') + "CHANNEL " + std::string(8, ' ') + id36(core::at1(r.channel_ids, c.channel));
      // Each group takes 30 characters here, two columns of 15, matching the two 15-wide numbers
      // in the rows below.
      head1 += std::string(10, ' ') + " BASE" + std::string(10, ' ') + " BASE";
      head2 += std::string(10, ' ') + "LEVEL" + std::string(10, ' ') + "WIDTH";
    }
    core::write_unit_line(u, groups);
    core::write_unit_line(u, "");
    core::write_unit_line(u, channels);
    core::write_unit_line(u, " ");
    core::write_unit_line(u, head1);
    core::write_unit_line(u, head2);
    core::write_unit_line(u, " ");
    core::write_unit_line(u, " ");
    for (std::int32_t t = 1; t <= r.n_times; ++t) {
      next_report_column(1, 1);
      std::string line = " " + seconds_to_hhmmss(core::at1(r.times, t));
      for (const Column& c : cols) {
        // Stored time by time with one entry per group, skipped groups included, so the index uses
        // the group number and not the printed column. With 6 groups, time 2 and group 4 give 6 +
        // 4 - 1 = 9.
        const std::size_t at = static_cast<std::size_t>((t - 1) * v.n_groups + c.group - 1);
        line += core::edit_f(v.base_level[at], 15, 3) + core::edit_f(v.base_width[at], 15, 1);
      }
      core::write_unit_line(u, line);
    }
  }
}

void write_extremes_table(const Results1d& r, const ExtremeTable& x, const ReportList& list, std::string_view title24,
                          std::string_view label8, std::span<const std::string> ids, int decimals) {
  const int u = r.results_unit;
  const int w = r.id_width;
  next_report_column(2, 0);
  for (int i = 0; i < 3; ++i) core::write_unit_line(u, "");
  core::write_unit_line(u, " MAXIMUM AND MINIMUM " + core::pad(title24, 24) + std::string(5, ' ') + r.run_title);
  constexpr std::int32_t kBlock = 250;
  // 600 listed items give blocks 1-250, 251-500 and 501-600. An empty list leaves the title alone.
  for (std::int32_t first = 1; first <= list.n; first += kBlock) {
    const std::int32_t last = std::min(list.n, first + kBlock - 1);
    next_report_column(14, 1);
    core::write_unit_line(u, "");
    std::string line = " " + core::pad(label8, 8);
    for (std::int32_t i = first; i <= last; ++i) {
      const std::size_t e = core::index0(core::at1(list.element, i));
      // Width w plus a blank equals the value's width w plus its marker, which keeps IDs above
      // their values.
      line += core::pad_left(core::trim(ids[e]), static_cast<std::size_t>(w)) + " ";
    }
    core::write_unit_line(u, line);
    for (int k = 1; k <= 2; ++k) {
      core::write_unit_line(u, "");
      std::string values = std::string(k == 1 ? " MINIMUM" : " MAXIMUM") + " ";
      std::string times = " TIME   ";
      for (std::int32_t i = first; i <= last; ++i) {
        // The list keeps two numbers per item: `element` finds the ID, `position` finds the stored
        // extremes. They need not agree.
        const std::int32_t pos = core::at1(list.position, i);
        // Minima fill the first `leading` entries and maxima the next. With leading 40, position 3
        // has its minimum at 2 and its maximum at 42.
        const std::size_t at = static_cast<std::size_t>((k - 1) * x.leading + pos - 1);
        const std::string& m = x.marker[at];
        // Only the marker's first character is printed; a blank replaces an empty marker so the
        // columns stay in step.
        values += core::edit_f(x.value[at], w, decimals) + (m.empty() ? ' ' : m[0]);
        times += "  " + core::pad_left(seconds_to_hhmmss(x.time[at]), core::index0(w));
      }
      core::write_unit_line(u, values);
      core::write_unit_line(u, times);
    }
  }
}

namespace {

// The dump has no headings, so its layout rests on the counts in the first line and on the fixed
// order and widths of what follows.
void write_dump(const Results1d& r) {
  const int u = r.dump_unit;
  const DumpData& d = r.dump;
  const auto e20 = [](double v) { return core::edit_e(v, 20, 13); };
  core::write_unit_line(u, core::edit_i(r.n_channels, 3) + core::edit_i(r.n_nodes, 3) + core::edit_i(d.max_at_node, 3) +
                               core::edit_i(d.n_stored, 6) + e20(d.output_interval));
  // A node number below 1 becomes a blank field of the same width, so the fields after it do not
  // shift.
  const auto node_id = [&](std::int32_t n) { return n >= 1 ? id36(core::at1(r.node_ids, n)) : id36(""); };
  for (std::int32_t c = 1; c <= r.n_channels; ++c) {
    const std::size_t i = core::index0(c);
    core::write_unit_line(u, id36(r.channel_ids[i]) + node_id(r.us_node[i]) + node_id(r.ds_node[i]) +
                                 e20(d.channel_value[i]));
  }
  for (std::int32_t n = 1; n <= r.n_nodes; ++n) {
    core::write_unit_line(u, id36(core::at1(r.node_ids, n)));
    std::string line;
    for (std::int32_t k = 1; k <= d.max_at_node; ++k) {
      const std::int32_t c = d.channels_at_node[static_cast<std::size_t>((n - 1) * d.max_at_node + k - 1)];
      // The first entry of zero or less ends the node's list, so its channels must be stored
      // without gaps.
      if (c <= 0) break;
      line += id36(core::at1(r.channel_ids, c));
    }
    // Written even when no channel was found, so each node takes exactly two lines.
    core::write_unit_line(u, line);
  }
  // Writes four numbers to a line and starts a new line for each time. Six values give lines of 4
  // and 2; eight give two full lines and no empty one, because both line-end tests share one
  // condition.
  const auto block = [&](auto values, std::int32_t per_time) {
    for (std::int32_t t = 1; t <= d.n_stored; ++t) {
      std::string line;
      for (std::int32_t k = 1; k <= per_time; ++k) {
        line += e20(static_cast<double>(values[static_cast<std::size_t>((t - 1) * per_time + k - 1)]));
        if (k % 4 == 0 || k == per_time) {
          core::write_unit_line(u, line);
          line.clear();
        }
      }
    }
  };
  // Flow and head are read here with the channel and node counts as stride and for `n_stored`
  // times, so their storage must match that.
  block(r.flow.values, r.n_channels);
  block(d.node_series, r.n_nodes);
  block(d.channel_series, r.n_channels);
  block(r.head.values, r.n_nodes);
}

}  // namespace

void write_1d_result_tables(const Results1d& r) {
  const bool us = r.us_units;
  bool any_varying = false;
  // The size test comes first because the flag array may be shorter than the channel count; an
  // empty one means no varying geometry.
  for (std::int32_t c = 0; c < r.n_channels; ++c)
    if (r.varying.flag.size() > static_cast<std::size_t>(c) && r.varying.flag[static_cast<std::size_t>(c)] != 0)
      any_varying = true;
  if (any_varying) write_varying_geometry_table(r, us ? " FEET " : "METRES");

  const auto channels = [&](std::string_view title, const SeriesByTime& s) {
    g_report_table({r.results_unit, title, " more   ", s, r.times, r.n_times, r.channel_list, r.channel_ids, r.node_ids,
                    r.us_node, r.ds_node, true});
  };
  channels(us ? "VELOCITIES IN CHANNELS (ft/s)   " : "VELOCITIES IN CHANNELS (m/s)    ", r.velocity);
  channels(us ? "VOLUME FLOWS IN CHANNELS (ft3/s)" : "VOLUME FLOWS IN CHANNELS (m3/s) ", r.flow);
  if (r.integral_on) channels(us ? "INTEGRAL FLOWS IN CHANNELS (ft3)" : "INTEGRAL FLOWS IN CHANNELS (m3) ", r.integral);
  const std::string heads = core::pad(us ? "HEADS AT NODES (ft)" : "HEADS AT NODES (m)", 32);
  // Nodes have no end nodes to show, so those arguments are empty and the channel switch is off.
  const auto nodes = [&](std::string_view title, const SeriesByTime& s) {
    g_report_table({r.results_unit, title, "        ", s, r.times, r.n_times, r.node_list, r.node_ids, {}, {}, {}, false});
  };
  nodes(heads, r.head);
  nodes("MASS BALANCE ERROR AT NODES (%) ", r.mass_error);

  write_extremes_table(r, r.velocity_x, r.channel_list, us ? "VELOCITIES(ft/s)        " : "VELOCITIES (m/s)        ",
                       "CHANNEL ", r.channel_ids, 3);
  write_extremes_table(r, r.flow_x, r.channel_list, us ? "VOLUME FLOWS,   CUSECS  " : "VOLUME FLOWS,   CU.M/S  ",
                       "CHANNEL ", r.channel_ids, 1);
  // Tests the same switch as the integral table by time, so the two appear together or not at all.
  if (r.integral_on)
    write_extremes_table(r, r.integral_x, r.channel_list,
                         us ? "INTEGRAL FLOWS  (ft3)   " : "INTEGRAL FLOWS  (m3)    ", "CHANNEL ", r.channel_ids, 0);
  write_extremes_table(r, r.head_x, r.node_list, core::pad(us ? "HEADS   (ft)" : "HEADS   (m)", 24), "NODE    ",
                       r.node_ids, 3);
  if (r.dump_on) write_dump(r);
}

}  // namespace kivran::network_outputs

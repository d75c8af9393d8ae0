/*
 * Lists the 1D boundary conditions in a report, heads first and then inflows, and checks that the
 * independent variable of each table rises strictly. Within each group the conditions with fixed
 * parameters come first and the two kinds of table follow, numbered on from them. Listing and
 * checking are separate: without a report unit nothing is written, but the tables are still
 * checked and errors still posted. Node names and error positions come from the network.
 */
#include "network_outputs/bc_listing.h"

#include <algorithm>

#include "core/messages.h"
#include "core/numbers.h"
#include "core/text.h"
#include "core/units.h"
#include "geometry_control/report_lines.h"
#include "network_outputs/jof_tables.h"

namespace kivran::network_outputs {

namespace bd = boundary_database;
namespace nr = network_reader;
using core::edit_f;
using core::edit_i;
using geometry_control::next_report_column;

namespace {

constexpr int kPerLine = 250;

// A unit of 0 or less turns the listing off, so callers may build lines without testing for it.
void out(int unit, std::string_view line) {
  if (unit > 0) core::write_unit_line(unit, line);
}
std::string titled(std::string_view heading, std::string_view title) {
  return core::pad(heading, 50) + core::pad(title, 80);
}

// A group's heading, two lines below what went before it.
void group_heading(int unit, std::string_view heading) {
  next_report_column(2, 0);
  out(unit, "");
  out(unit, "");
  out(unit, heading);
}

// A row of values: the label after 6 blanks with the first 250 values at `first_decimals`,
// then lines of 14 blanks and 250 values each at `decimals`.
void value_rows(int unit, std::string_view label, std::span<const real> v, int first_decimals, int decimals) {
  std::string line = "      " + core::pad(label, 8);
  // A full line is written only when a further value arrives, so 250 values make one line and 251
  // make two. The last line goes out after the loop, even when it holds the label alone.
  for (std::size_t k = 0; k < v.size(); ++k) {
    if (k > 0 && k % kPerLine == 0) {
      out(unit, line);
      line = std::string(14, ' ');
    }
    line += edit_f(static_cast<double>(v[k]), 10, k < kPerLine ? first_decimals : decimals);
  }
  out(unit, line);
}

}  // namespace

// Lists and checks the first `count` tables of one kind. `listed_before` shifts the printed
// numbers: after 2 conditions already listed, the first table here is number 3. `error` is only
// ever set here, so a failure in an earlier kind survives.
void list_bc_tables(bd::Bc1dTable& group, std::int32_t count, std::int32_t listed_before, nr::Network1d& net,
                    const BcTableLabels& labels, int mode, int jof_unit, bool& error) {
  for (std::int32_t j = 1; j <= count; ++j) {
    const auto at = core::index0(j);
    const std::int32_t n = group.n_points[at];
    // A negative point count is treated as an empty table instead of becoming a huge unsigned
    // length.
    const std::span<const real> x = group.xs(j).first(static_cast<std::size_t>(std::max(n, 0)));
    const std::span<const real> y = group.ys(j).first(static_cast<std::size_t>(std::max(n, 0)));
    const nr::Node1d& node = net.node(group.node[at]);
    const std::string id(core::trim(node.id));
    if (jof_unit > 0 && n >= 1) {
      // Integer division adds 2 for each further line of 250 values: 250 points pass 6, 251 pass 8
      // and 501 pass 10.
      next_report_column((n - 1) / kPerLine * 2 + 6, 1);
      if (n > kPerLine - 1) next_report_column(1, 1);
      const double last = static_cast<double>(x.back());
      // The last value stands for the largest, as the column should ascend. Fewer decimals keep
      // long numbers apart in their ten characters: 12345.67 rather than 12345.678. Only the lines
      // after the first use this; the first has 3.
      const int dx = last >= 1000000.0 ? 0 : last >= 100000.0 ? 1 : last >= 10000.0 ? 2 : 3;
      out(jof_unit, "");
      out(jof_unit, " " + core::pad(labels.kind, 8) + " BOUNDARY CONDITION NO." + edit_i(j + listed_before, 8) +
                        " AT NODE " + id + "     " + ((group.spline[at] & 1) != 0 ? "SPLINE" : "LINEAR") +
                        " INTERPOLATION,  START PERIOD = " + edit_f(static_cast<double>(group.p1[at]), 10, 2) + " HR.");
      out(jof_unit, "");
      value_rows(jof_unit, labels.x, x, 3, dx);
      if (n > kPerLine) out(jof_unit, " ");
      int dy = 3;
      // Inflows vary widely in size, so the table's largest value sets the decimals for all its
      // rows; heads stay at 3. The n >= 1 test above guarantees there is a largest value to read.
      if (mode == 2) dy = decimals_for_value(*std::max_element(y.begin(), y.end()));
      value_rows(jof_unit, labels.y, y, dy, dy);
    }
    // Compares each value with the one before it, and equal values fail too: 0, 1, 1 is reported
    // at k = 3. The loop goes on after an error, so one run reports every bad pair. Tables of
    // fewer than two points pass.
    for (std::int32_t k = 2; k <= n; ++k) {
      const double a = static_cast<double>(core::at1(x, k));
      const double b = static_cast<double>(x[static_cast<std::size_t>(k - 2)]);
      if (a > b) continue;
      core::post_message(1, "     ERROR 1020 - Independent variable not ascending: " + edit_f(a, 10, 3) +
                                " should be greater than " + edit_f(b, 10, 3) + " for boundary condition at node " + id,
                         {}, {}, node.x, node.y);
      error = true;
    }
  }
}

void list_1d_boundaries(bd::Bc1dTables& bcs, nr::Network1d& net, std::string_view title, int jof_unit, bool& error) {
  // Cleared once here; the four table listings below can then only set it.
  error = false;
  const bd::Bc1dCounts& c = bcs.used;
  const int u = jof_unit;
  if (c.hs + c.ht + c.hq >= 1) {
    if (u > 0) group_heading(u, titled("           HEAD BOUNDARY CONDITIONS", title));
    if (c.hs >= 1 && u > 0) {
      // Seven heading and blank lines, plus one row for each condition.
      next_report_column(c.hs + 7, 1);
      out(u, "");
      out(u, "");
      out(u, "     TIDAL HEAD BOUNDARY CONDITIONS");
      out(u, "");
      out(u, " NO     NODE    MEAN LEVEL   1ST.AMPLITUDE  1ST.PERIOD(HR)   2ND.AMPLITUDE  2ND.PERIOD(HR)"
             "       LEAD(DEG)  START PERIOD (HR)");
      out(u, "");
      out(u, "");
      for (int i = 1; i <= c.hs; ++i) {
        const auto at = core::index0(i);
        const std::array<real, 6>& a = bcs.hs_coef[at];
        std::string row = " " + edit_i(i, 2) + " " + core::pad_left(core::trim(net.node(bcs.hs_node[at]).id), 36) +
                          edit_f(static_cast<double>(a[0]), 14, 3);
        for (std::size_t k = 1; k < 6; ++k) row += edit_f(static_cast<double>(a[k]), 16, 3);
        out(u, row + edit_f(static_cast<double>(bcs.hs_p1[at]), 19, 2));
      }
    }
    // Numbering runs on through the group: with 2 tidal conditions and 3 time tables, the tables
    // are 3 to 5 and the first inflow-head table is 6.
    list_bc_tables(bcs.ht, c.ht, c.hs, net, {"TIME(HR)", "  HEAD  ", "HEADS   "}, 1, u, error);
    list_bc_tables(bcs.hq, c.hq, c.hs + c.ht, net, {"INFLOW  ", "  HEAD  ", "HEADS   "}, 1, u, error);
  }
  if (c.qs + c.qt + c.qh >= 1) {
    if (u > 0) group_heading(u, titled("           INFLOW BOUNDARY CONDITIONS", title));
    // Constant inflows are laid out across the page in blocks of up to 250, each with its own
    // headings: 300 of them give 1 to 250 and 251 to 300.
    for (int first = 1; u > 0 && first <= c.qs; first += kPerLine) {
      const int last = std::min(c.qs, first + kPerLine - 1);
      next_report_column((c.qs - 1) / kPerLine * 2 + 7, 1);
      std::string locations = core::pad(" LOCATIONS", 14), nodes = core::pad("     NODES", 14);
      std::string inflows = core::pad("   INFLOWS", 14), startup = core::pad(" STARTUP (HR)", 14);
      for (int j = first; j <= last; ++j) {
        const auto at = core::index0(j);
        locations += std::string(12, ' ') + edit_i(j, 2);
        // Only the first 14 characters of a node's name are printed here, whereas the tidal rows
        // allow 36.
        nodes += core::pad(core::pad(core::trim(net.node(bcs.qs_node[at]).id), 36).substr(0, 14), 14);
        // Parameter 1 is the start-up period, as for every other kind; parameter 2 the flow.
        inflows += edit_f(static_cast<double>(bcs.qs_p2[at]), 10, 1);
        startup += edit_f(static_cast<double>(bcs.qs_p1[at]), 10, 2);
      }
      out(u, "");
      out(u, "");
      out(u, "     INFLOW BOUNDARY CONDITIONS");
      out(u, locations);
      out(u, nodes);
      out(u, inflows);
      out(u, startup);
    }
    // Mode 2 chooses the decimals from the size of the flows, where the head tables pass 1.
    list_bc_tables(bcs.qt, c.qt, c.qs, net, {"TIME(HR)", "INFLOW  ", "INFLOWS "}, 2, u, error);
    list_bc_tables(bcs.qh, c.qh, c.qs + c.qt, net, {"HEADS   ", "INFLOW  ", "INFLOWS "}, 2, u, error);
  }
}

}  // namespace kivran::network_outputs

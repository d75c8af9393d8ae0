// The finishing steps of a database call: sizing checks, the ascending-time check, the
// entry's time shift and value factors, zero points of inflow hydrographs, the ranges and
// the block of the boundary check file.

#include <algorithm>

#include "boundary_database/bc_detail.h"
#include "core/commands.h"
#include "core/console.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "core/prompts.h"
#include "core/text.h"
#include "core/units.h"

namespace kivran::boundary_database::detail {

namespace {

// Shows the counter as it stands, so a caller that counts its boundary must advance it before
// writing the block.
std::string counter_text(const BoundaryCall& call) {
  return "BC" + std::string(core::trim(core::int_to_text_zero_padded(call.bc_counter, 6))) + ": ";
}

using core::trimmed;

std::string in_database(const BoundaryCall& call, const Work& w) {
  return " and name " + quoted(core::trim(w.name)) + " in database " + quoted(core::trim(call.database_file));
}

// Starts a block: an empty line, then the header, which is also the caller's description.
void block_header(BoundaryCall& call, const std::string& header) {
  // The block writers run only with a check file open, so without one the description is left as
  // it was.
  call.description = header;
  core::write_unit_line(call.check_unit, "");
  core::write_unit_line(call.check_unit, header);
}

std::string range_text(double v) { return trimmed(core::real_to_text(static_cast<real>(v))); }

// Sizing and reading both ask this, so that the points counted in advance are the points added
// later.
bool is_zero_type(const BoundaryCall& call) { return call.bc_type == "QT" || call.bc_type == "ST"; }

// The heading of a water level, flow or depth column, by the letter of the type that names
// it; `other` for any other letter.
std::string quantity_heading(char letter, const std::string& u, std::string_view other) {
  if (letter == 'H') return "Water Level (" + u + ")";
  if (letter == 'Q') return "Flow (" + u + "3/s)";
  if (letter == 'Y') return "Depth (" + u + ")";
  return std::string(other);
}

// The second letter of the type names the first column and the first letter names the second: HQ
// gives "Flow" and then "Water Level". Only an HS table of four columns gets four headings; the
// rest get two.
std::vector<std::string> headings(const BoundaryCall& call) {
  const std::string u = trimmed(database_settings().unit_label);
  const std::string& t = call.bc_type;
  // A blank stands in for a missing letter and falls through to "Col 1" or "Col 2".
  const char first = t.size() > 0 ? t[0] : ' ';
  const char second = t.size() > 1 ? t[1] : ' ';
  const bool hs4 = t == "HS" && call.column_count == 4;
  std::vector<std::string> h;
  if (second == 'T' || t == "VG") {
    h.push_back("Time (h)");
  } else if (hs4) {
    h.push_back("MWL (" + u + ")");
    h.push_back("Amplitude (" + u + ")");
  } else {
    h.push_back(quantity_heading(second, u, "Col 1"));
  }
  // VG is tested before the general V case, which would head its second column as a velocity.
  if (t == "VG") {
    h.push_back("Elevation (" + u + ")");
  } else if (first == 'V') {
    h.push_back("Velocity (" + u + "/s)");
  } else if (hs4) {
    h.push_back("Phase Difference");
    h.push_back("Period");
  } else if (first == 'S') {
    h.push_back("Source Flow (" + u + "3/s)");
  } else {
    h.push_back(quantity_heading(first, u, "Col 2"));
  }
  return h;
}

// Column and point both count from one. Unlike value(), this has no fallback for a short array, so
// k must lie within it.
real& at(BoundaryCall& call, int column, int k) { return core::at1(call.column[core::index0(column)], k); }
// A stored value; 0 where a caller's array is shorter than the series.
double value(const BoundaryCall& call, int column, int k) {
  const std::span<real> c = core::at1(call.column, column);
  return static_cast<std::size_t>(k) <= c.size() ? static_cast<double>(core::at1(c, k)) : 0.0;
}

// How many points the arrays can hold.
int room(const BoundaryCall& call, int columns) {
  // The smallest of the stated capacity and the lengths of the first `columns` arrays, never below
  // zero.
  int r = call.capacity;
  for (int i = 0; i < columns; ++i) r = std::min(r, static_cast<int>(call.column[static_cast<std::size_t>(i)].size()));
  return std::max(r, 0);
}

// Writes the header, the column headings, a line with the point count and each column's range,
// then a row per point. lo and hi mean something only when there is at least one point.
void write_table_block(BoundaryCall& call, const Work& w, const std::array<double, kMaxColumns>& lo,
                       const std::array<double, kMaxColumns>& hi) {
  block_header(call, counter_text(call) + call.bc_type + trimmed(call.sub_type) + " BC " +
                         trimmed(call.bc_label) + ".  Tabular data from file " +
                         quoted(core::trim(w.source)) + in_database(call, w));
  std::string line = "\"Point\"";
  for (const std::string& h : headings(call)) line += ",\"" + h + "\"";
  core::write_unit_line(call.check_unit, line);
  line = "\"#" + num(call.value_count) + "\"";
  for (int i = 0; i < call.column_count; ++i) {
    const auto k = static_cast<std::size_t>(i);
    // A series without points has no range to show.
    line += ',';
    line += call.value_count > 0 ? quoted(core::trim(range_text(lo[k]) + " to " + range_text(hi[k])))
                                 : quoted("-");
  }
  core::write_unit_line(call.check_unit, line);
  for (int k = 1; k <= call.value_count; ++k) {
    line = int_field(k, 6);
    for (int i = 1; i <= call.column_count; ++i) {
      line += ',';
      line += fixed(value(call, i, k), 12, 3);
    }
    core::write_unit_line(call.check_unit, line);
  }
}

// Here column 1 is not a series but a list of up to six parameters, in the order of the labels.
void write_sinusoid_block(BoundaryCall& call, const Work& w) {
  block_header(call, counter_text(call) + call.bc_type + " BC " + trimmed(call.bc_label) +
                         ".  Data from file " + quoted(core::trim(w.source)) + in_database(call, w));
  const std::string u = trimmed(database_settings().unit_label);
  const std::array<std::string, 6> labels = {
      "Mean Level (" + u + ")",           "Amplitude First Sinusoid (" + u + ")",
      "Period of First Sinusoid (h)",     "Amplitude Second Sinusoid (" + u + ")",
      "Period of Second Sinusoid (h)",    "Lead of Second Sinusoid (Degrees)"};
  for (int k = 1; k <= 6; ++k) {
    // Parameters that were not given show as zero: with four values, the second sinusoid's period
    // and lead are written as 0.000.
    const double v = k <= call.value_count ? value(call, 1, k) : 0.0;
    core::write_unit_line(call.check_unit, "\"" + core::at1(labels, k) + "\"," + fixed(v, 10, 3));
  }
}

}  // namespace

// Settles how many points the caller must make room for, before finish_reading works on the values
// themselves.
void finish_sizing(BoundaryCall& call, const Work& w) {
  // A 1D flow of two numbers (QS) has no table: its fixed-field line, once found, holds them.
  const bool numbers_only = call.is_1d && call.bc_type == "QS" && !call.error_flag &&
                            (w.kind == SourceKind::jolda_fixed || w.kind == SourceKind::kivran_fixed);
  if (call.value_count < 1 && !numbers_only) {
    call.error_flag = true;
    core::post_message(1, "ERROR 0112 - Array size could not be determined for:",
                       call.bc_type + " BC " + trimmed(call.bc_label) + " and tabular data from file " +
                           quoted(core::trim(w.source)) + in_database(call, w));
  }
  // A zero point takes its time step from the first or last two points.
  if (is_zero_type(call) && call.value_count >= 2) {
    // Five points with both flags set become seven. A single point gives no time step, so it gets
    // no zero points, and finish_reading applies the same limit.
    if (call.zero_before) ++call.value_count;
    if (call.zero_after) ++call.value_count;
  }
}

// Order matters here: the ascending check comes first, then the zero points, then the shift and
// factors, and last the ranges and the check file block, which therefore show the final values. A
// 1D HS leaves early, since its numbers are sinusoid parameters and not a table.
void finish_reading(BoundaryCall& call, const Work& w) {
  const std::string& t = call.bc_type;
  if (t == "HS" && call.is_1d) {
    // The counter advances even when no check file is open, so the numbering does not depend on
    // that file.
    ++call.bc_counter;
    if (call.check_unit > 0) write_sinusoid_block(call, w);
    return;
  }
  const int log_unit = core::message_channels().log_unit;
  if (t != "HS") {
    const std::string checking = "Checking ascending order of Column 1...";
    core::console_text(checking);
    core::write_unit_text(log_unit, checking);
    bool failed = false;
    for (int k = 2; k <= call.value_count; ++k) {
      // Equal neighbours fail as well: times 0, 1, 1 report points 2 and 3.
      if (at(call, 1, k) > at(call, 1, k - 1)) continue;
      failed = true;
      auto point = [&](int i) {
        return int_field(i, 5) + fixed(at(call, 1, i), 12, 4) + fixed(at(call, 2, i), 12, 4);
      };
      report(call, "ERROR 0115 - First column values not in ascending order.  Incorrect values are:", point(k - 1),
             point(k));
    }
    if (!failed) {
      core::console_line("OK");
      core::write_unit_line(log_unit, "OK");
    }
  }
  // These neutral values stay in force for HS and QY, so the loop further down leaves their
  // numbers unchanged.
  double time_add = 0.0;
  double mult = 1.0;
  double add = 0.0;
  if (t != "HS" && t != "QY") {
    const DatabaseColumns& c = bc_db_columns();
    time_add = core::field_value_real(w.line, w.line_lower, "", c.time_add_col, 0.0);
    mult = core::field_value_real(w.line, w.line_lower, "", c.value_mult_col, 1.0);
    add = core::field_value_real(w.line, w.line_lower, "", c.value_add_col, 0.0);
    note(0, "Applying time shift of ...................:" + fixed(time_add, 12, 3),
         "Applying value addition factor of ........:" + fixed(add, 12, 3),
         "Applying value multiplication factor of ..:" + fixed(mult, 12, 3));
  }
  if (is_zero_type(call) && call.value_count >= 2) {
    const int n = call.value_count;
    // Unlike sizing, this tests the room in the arrays; without a spare place the point is left
    // out and the count stays as it is.
    if (call.zero_before && n + 1 <= room(call, 2)) {
      // Both times are taken before the move, which overwrites point 2.
      const double t1 = at(call, 1, 1);
      const double t2 = at(call, 1, 2);
      // Runs from the last point down, so each point is copied before its place is reused; running
      // upwards would spread point 1 over the whole series.
      for (int k = n; k >= 1; --k) {
        at(call, 1, k + 1) = at(call, 1, k);
        at(call, 2, k + 1) = at(call, 2, k);
      }
      // Steps back by the first interval: times 1.0 and 1.5 put the new point at 0.5, which keeps
      // an ascending series ascending.
      at(call, 1, 1) = static_cast<real>(t1 - (t2 - t1));
      at(call, 2, 1) = 0;
      ++call.value_count;
    }
    // Counted again, because a leading zero point may just have moved the end of the series.
    const int m = call.value_count;
    if (call.zero_after && m + 1 <= room(call, 2)) {
      const double tn = at(call, 1, m);
      const double tp = at(call, 1, m - 1);
      // Steps on by the last interval: times 3 and 4 put the new point at 5.
      at(call, 1, m + 1) = static_cast<real>(tn + (tn - tp));
      at(call, 2, m + 1) = 0;
      ++call.value_count;
    }
  }
  std::array<double, kMaxColumns> lo;
  std::array<double, kMaxColumns> hi;
  // Starting limits far outside ordinary data, so that the first point replaces both.
  lo.fill(9.0e29);
  hi.fill(-9.0e29);
  for (int k = 1; k <= call.value_count; ++k) {
    // Zero points are already in place, so the shift moves them along with the rest. Only columns
    // 1 and 2 are altered; further columns keep their values as read.
    at(call, 1, k) = static_cast<real>(at(call, 1, k) + time_add);
    // Multiplies before adding: a value of 3 with multiplier 2 and addition 1 becomes 7.
    at(call, 2, k) = static_cast<real>(mult * at(call, 2, k) + add);
    for (int i = 1; i <= call.column_count; ++i) {
      const double v = value(call, i, k);
      core::at1(lo, i) = std::min(core::at1(lo, i), v);
      core::at1(hi, i) = std::max(core::at1(hi, i), v);
    }
  }
  if (call.value_count > 0) {
    auto range = [&](int i) {
      return "Column " + num(i) + " ranges from " + fixed(core::at1(lo, i), 12, 3) + " to " +
             fixed(core::at1(hi, i), 12, 3);
    };
    // The note covers three columns at most; the check file block gives the range of every column.
    note(0, range(1), range(2), call.column_count > 2 ? range(3) : std::string());
  }
  // Advanced before the block is written, because its header prints the counter.
  ++call.bc_counter;
  if (call.check_unit > 0) write_table_block(call, w, lo, hi);
}

// Does not advance the counter itself; the header shows the number the call arrives with.
void write_constant_entry(BoundaryCall& call, const Work& w) {
  if (call.check_unit <= 0) return;
  block_header(call, counter_text(call) + call.bc_type + " BC " + trimmed(call.bc_label) +
                         ".  Set as constant value based on name " + quoted(core::trim(w.name)) +
                         " in database " + quoted(core::trim(call.database_file)));
  // The constant is the first item of the second array, the place where a table keeps its values;
  // an empty array shows as 0.
  const double v = call.column[1].size() >= 1 ? static_cast<double>(call.column[1][0]) : 0.0;
  core::write_unit_line(call.check_unit, "\"Constant Value\"," + fixed(v, 12, 3));
}

}  // namespace kivran::boundary_database::detail

// Channels that take their behaviour from CSV files named in Inlet_Type: the flow and area
// matrices of M channels (flow against the two end depths) and QO channels (flow against the
// upstream head and the opening), and the bed-level time tables of variable weirs. Header
// lines before the numbers are passed over; the first short line after them ends a table.
// Faults of the file's shape end the run at once, since the tables were sized from it;
// faults of the values are all reported first.

#include <algorithm>
#include <cmath>
#include <string_view>
#include <vector>

#include "core/console.h"
#include "core/exit_state.h"
#include "core/line_reader.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "core/paths.h"
#include "core/text.h"
#include "core/units.h"
#include "network_reader/channel_structures.h"
#include "network_reader/network_tables.h"

namespace kivran::network_reader {

namespace {

// A header line with one or two numbers in it is still passed over. A data line is a lookup value
// followed by the values of its row, so three numbers make the narrowest row that is read: one
// lookup and two columns.
constexpr int kMatrixNumbers = 3;  // a matrix data line holds at least this many numbers
constexpr int kWeirNumbers = 4;    // a variable-weir row: time, bed level, bed width, side slope

int log_unit() { return one_d_settings().log_unit; }
void both(std::string_view text) { core::write_console_and_log(log_unit(), text); }
std::string rtext(double v) { return std::string(core::trim(core::real_to_text(static_cast<real>(v)))); }
std::string itext(std::int32_t v) { return std::string(core::trim(core::int_to_text(v))); }

// A message with up to three lines under it (the third shown as the detail line).
void message(std::string_view line1, std::string_view line2 = {}, std::string_view line3 = {},
             std::string_view line4 = {}) {
  // post_message takes three lines, so the fourth travels in the shared message record and has to
  // be there before the call. It is set on every message, blank or not, so that a detail from an
  // earlier message is not shown again.
  core::MessageRecord& rec = core::message_record();
  rec.detail(1) = line4;
  core::post_message(1, line1, line2, line3);
}
[[noreturn]] void stop(std::string_view line1, std::string_view line2 = {}, std::string_view line3 = {},
                       std::string_view line4 = {}) {
  // The callers go on as if the tested condition held, for instance indexing a row after its
  // length was tested, so control must not come back from here.
  message(line1, line2, line3, line4);
  core::gis_exits();
}

// The data lines of a CSV file: each line with at least `least` numbers, from the first such
// line to the line before the next shorter one.
std::vector<std::vector<real>> data_lines(const std::string& file, int least) {
  int unit = 0;
  core::open_unit(unit, "I ", file, 0);
  std::vector<std::vector<real>> rows;
  // When there is no file behind the unit the loop does not run and the result is empty. The
  // callers report that as missing values or a matrix that is too small.
  core::UnitFile* f = core::unit_file(unit);
  std::string line;
  while (f != nullptr && f->read_line(line)) {
    if (core::count_numbers_in_text(line) < least) {
      // Before the first data line a short line is a header and is skipped; after it, a short line
      // ends the table. A blank line in the middle of a matrix therefore cuts off the rows below
      // it.
      if (!rows.empty()) break;
      continue;
    }
    std::vector<real> values;
    for (const std::string& item : core::free_form_items(line)) {
      real v = 0;
      if (core::text_to_real(item, v)) values.push_back(v);
    }
    rows.push_back(std::move(values));
  }
  core::close_unit(unit);
  return rows;
}

// The numbers of one CSV file before any scaling. The lines "2, 0, 1, 3" and "1, -5, 0, 8" give
// multiplier 2, y1 = {0, 1, 3}, y2 = {1} and one row of values {-5, 0, 8}. values and y2 have the
// same length.
struct MatrixFile {
  real multiplier = 1;
  std::vector<real> y1, y2;
  std::vector<std::vector<real>> values;
};

MatrixFile read_matrix_file(const std::string& file, const std::string& type, bool area,
                            std::int32_t flow_cols) {
  MatrixFile m;
  const std::vector<std::vector<real>> lines = data_lines(file, kMatrixNumbers);
  // A first line whose items do not read as numbers gives no matrix (the size checks say so).
  if (lines.empty() || lines.front().empty()) return m;
  m.multiplier = lines.front().front();
  m.y1.assign(lines.front().begin() + 1, lines.front().end());
  // A flow matrix is measured against its own first row, an area matrix against the columns of the
  // flow matrix, because the two tables are later indexed with the same row and column.
  const std::int32_t cols = area ? flow_cols : static_cast<std::int32_t>(m.y1.size());
  for (std::size_t k = 1; k < lines.size(); ++k) {
    const std::int32_t n = static_cast<std::int32_t>(lines[k].size()) - 1;
    // This test also protects the front() call below: a row without any converted value gives n =
    // -1, which never equals cols, and the run stops. The reported row k counts from 1 at the line
    // under the y1 row.
    if (n != cols) {
      if (area)
        stop("ERROR 1136 - Number of columns in " + type +
                 " channel area matrix not consistent with flow matrix.",
             "Row = " + itext(static_cast<std::int32_t>(k)), "Cols = " + itext(n),
             "Cols in Q Matrix = " + itext(cols));
      stop("ERROR 1133 - Number of columns in " + type + " channel flow matrix not the same as in first row.",
           "Row = " + itext(static_cast<std::int32_t>(k)), "Cols = " + itext(n),
           "Cols in 1st Row = " + itext(cols));
    }
    m.y2.push_back(lines[k].front());
    m.values.emplace_back(lines[k].begin() + 1, lines[k].end());
  }
  return m;
}

// The value checks of a stored matrix; true when one failed.
bool check_matrix(const FlowMatrix& m) {
  // Failures are collected so that one run shows as many faulty values as possible. The values
  // tested are already multiplied by the scale, while the lookups are still depths above the
  // crest, which is why the first of them can be required to be zero.
  bool failed = false;
  const auto fail = [&failed](std::string_view l1, std::string_view l2 = {}, std::string_view l3 = {},
                              std::string_view l4 = {}) {
    message(l1, l2, l3, l4);
    failed = true;
  };
  // Rows and columns are numbered from 1 in these checks, as in the messages: at1 takes such a
  // number directly and index0 turns it into a vector index. Row r belongs to y2 and column c to
  // y1.
  const std::int32_t rows = m.rows(), cols = m.cols();
  const auto y1 = [&m](std::int32_t i) { return static_cast<double>(core::at1(m.y1, i)); };
  const auto y2 = [&m](std::int32_t i) { return static_cast<double>(core::at1(m.y2, i)); };
  const auto q = [&m](std::int32_t r, std::int32_t c) {
    return static_cast<double>(core::at1(m.q[core::index0(r)], c));
  };
  const auto a = [&m](std::int32_t r, std::int32_t c) {
    return static_cast<double>(core::at1(m.area[core::index0(r)], c));
  };
  if (m.type == "M") {
    // Only the sizing pass tests that an M matrix is square. Taking the smaller count keeps the
    // walk along the diagonal inside both lookups whatever the reading pass found.
    const std::int32_t n = std::min(rows, cols);
    for (std::int32_t i = 1; i <= n; ++i) {
      const std::string rc = "Row/Col = " + itext(i), l1 = "y1 = " + rtext(y1(i)),
                        l2 = "y2 = " + rtext(y2(i));
      // The same depths must run along both edges, otherwise entry (i, i) would not be the
      // equal-depth case tested further down. Depths of 1.000 and 1.0005 pass, 1.000 and 1.002 do
      // not.
      if (std::abs(y1(i) - y2(i)) > 0.001)
        fail("ERROR 1140 - M Channel y1 and y2 values around matrix are not the same.", rc, l1, l2);
      if (y1(i) < -0.0001 || y2(i) < -0.0001)
        fail("ERROR 1141 - M Channel y1 and/or y2 values are negative.", rc, l1, l2);
    }
    if (std::abs(y1(1)) > 0.0001 || std::abs(y2(1)) > 0.0001)
      fail("ERROR 1142 - First depth values in M Channel flow matrix must be zero.");
    // Equal depths at both ends drive no flow. The limit applies to the scaled value: 0.0005 in
    // the file passes with a scale of 1, but becomes 0.005 with a scale of 10 and fails.
    for (std::int32_t i = 1; i <= n; ++i)
      if (std::abs(q(i, i)) > 0.001)
        fail("ERROR 1143 - M Channel flow values along equal depth diagonal not zero.",
             "Row/Col = " + itext(i), "Flow = " + rtext(q(i, i)));
    for (std::int32_t r = 1; r <= rows; ++r)
      for (std::int32_t c = 1; c <= cols; ++c) {
        // Right of the diagonal the y1 depth is the larger one and the flow may not be negative;
        // left of it y2 is larger and the flow may not be positive. With depths 0, 1, 2, row 2 and
        // column 3 pair y2 = 1 with y1 = 2, so a flow of -4 there is reported. Zero passes on both
        // sides.
        if (c > r && q(r, c) < 0.0)
          fail("ERROR 1144 - M Channel flow value on positive flow side is negative.", "Row = " + itext(r),
               "Col = " + itext(c), "Flow = " + rtext(q(r, c)));
        if (c < r && q(r, c) > 0.0)
          fail("ERROR 1145 - M Channel flow value on negative flow side is positive.", "Row = " + itext(r),
               "Col = " + itext(c), "Flow = " + rtext(q(r, c)));
      }
    // A failed M matrix ends the run here, before the area and order checks, so those faults only
    // show once the flows are right. A QO matrix carries its failures through the remaining checks
    // and read_flow_matrix ends the run.
    if (failed) core::gis_exits();
  } else {
    if (std::abs(y1(1)) > 0.0001 || std::abs(y2(1)) > 0.0001)
      fail("ERROR 1142 - First depth value in QO Channel flow matrix must be zero.", "Row/Col = " + itext(1),
           "y1 = " + rtext(y1(1)), "y2 = " + rtext(y2(1)));
    for (std::int32_t r = 1; r <= rows; ++r)
      for (std::int32_t c = 1; c <= cols; ++c)
        if (q(r, c) < 0.0)
          fail("ERROR 1146 - QO Channel flow in flow matrix is negative.  Must be positive.",
               "Row = " + itext(r), "Col = " + itext(c), "Area = " + rtext(q(r, c)));
  }
  for (std::int32_t r = 1; r <= rows; ++r)
    for (std::int32_t c = 1; c <= cols; ++c)
      if (a(r, c) < 0.0)
        fail("ERROR 1146 - " + m.type + " Channel flow area is negative.  Must be positive.",
             "Row = " + itext(r), "Col = " + itext(c), "Area = " + rtext(a(r, c)));
  // Equal neighbours fail as well as falling ones: 0, 1, 1 is reported at k = 3. Each lookup value
  // has to mark one distinct column here, and one distinct row in the loop below.
  for (std::int32_t k = 2; k <= cols; ++k)
    if (y1(k - 1) >= y1(k))
      fail("ERROR 1047 - " + m.type + " Channel Row 1 lookup values are not ascending.",
           "Val 1 = " + rtext(y1(k - 1)), "Val 2 = " + rtext(y1(k)));
  for (std::int32_t k = 2; k <= rows; ++k)
    if (y2(k - 1) >= y2(k))
      fail("ERROR 1047 - " + m.type + " Channel Row 2 lookup values are not ascending.",
           "Val 1 = " + rtext(y2(k - 1)), "Val 2 = " + rtext(y2(k)));
  return failed;
}

std::string values_line(const std::vector<real>& values) {
  std::string line;
  // Each value takes 12 characters with 4 decimals. The 12 blanks that list_matrix puts before the
  // y1 line match the width of the y2 value at the start of each row, which keeps the columns
  // aligned.
  for (const real v : values) line += core::edit_f(static_cast<double>(v), 12, 4);
  return line;
}

void list_matrix(const FlowMatrix& m, const std::string& id) {
  // The first name belongs to the values down the side (y2), the second to those across the top
  // (y1). The listing is made after scaling and after the crest is added, so it shows levels
  // rather than the depths of the file.
  const std::string labels = m.type == "M" ? "h2, h1" : "h_upstream, Opening";
  both("Final " + m.type + " Channel Matrix Data for " + id);
  for (const bool flows : {true, false}) {
    both(flows ? "Flows:" : "Areas:");
    both(labels);
    both(std::string(12, ' ') + values_line(m.y1));
    for (std::int32_t r = 1; r <= m.rows(); ++r)
      both(core::edit_f(static_cast<double>(core::at1(m.y2, r)), 12, 4) +
           values_line((flows ? m.q : m.area)[core::index0(r)]));
  }
}

}  // namespace

void read_flow_matrix(const NwkObject& obj, const NwkTypeFlags& f, std::int32_t channel, bool reading_pass) {
  const std::string type = f.m ? "M" : "QO";
  // An M channel with "flow.csv|area.csv" uses fields 1 and 2; a QO channel with
  // "gate|flow.csv|area.csv" uses fields 2 and 3. The area file may be left out, in which case the
  // areas come from the channel width.
  const int first_field = f.m ? 1 : 2;  // a QO channel names its operating control first
  const std::string flow_name = core::get_field(obj.a.inlet_type, '|', first_field);
  const std::string area_name = core::get_field(obj.a.inlet_type, '|', first_field + 1);
  if (core::str_is_blank(flow_name))
    stop("ERROR 1046 - No flow matrix file specified for " + type + " channel.");
  MatrixFile flows = read_matrix_file(core::path_join(obj.layer_folder, flow_name), type, false, 0);
  const std::int32_t rows = static_cast<std::int32_t>(flows.y2.size());
  const std::int32_t cols = static_cast<std::int32_t>(flows.y1.size());
  StructureTables& t = structure_tables();
  // The sizing pass stores no matrix; it tests the shape, counts the channel and raises the
  // maxima. It has to run over the channels before the reading pass, which takes no more matrices
  // than were counted here.
  if (!reading_pass) {
    if (rows <= 2 || cols <= 2)
      stop("ERROR 1134 - " + type + " channel flow matrix is smaller than 2x2 values.",
           "Rows = " + itext(rows), "Cols = " + itext(cols));
    if (f.m && rows != cols)
      stop("ERROR 1135 - M channel flow matrix is not square.", "Rows = " + itext(rows),
           "Cols = " + itext(cols));
    ++t.matrix_channels_counted;
    // Each maximum is kept on its own, so they may come from different channels. Matrices of 5 by
    // 8 and 9 by 3 leave 9 rows, 8 columns and 9 as the largest of either.
    t.largest_matrix_rows = std::max(t.largest_matrix_rows, rows);
    t.largest_matrix_cols = std::max(t.largest_matrix_cols, cols);
    t.largest_matrix = std::max({t.largest_matrix, rows, cols});
    both("Found " + itext(rows) + " rows and " + itext(cols) + " columns of " + type + " Channel Flows.");
    return;
  }
  if (rows == 0 || cols == 0)
    stop("ERROR 1139 - Failed to read any values in " + type + " Channel flow matrix .csv file.");
  Channel1d& ch = network_1d().channel(channel);
  // matrix_number counts from 1 into t.matrices and 0 means that the channel has none yet. A
  // channel read a second time keeps its number and overwrites its slot, so the list does not grow
  // past the counted size.
  if (ch.matrix_number == 0) {
    if (static_cast<std::int32_t>(t.matrices.size()) >= t.matrix_channels_counted) {
      core::console_line("Should not be here [ud_n > ud_m] - please contact " +
                         std::string(core::kSupportContact));
      core::gis_exits();
    }
    t.matrices.emplace_back();
    ch.matrix_number = static_cast<std::int32_t>(t.matrices.size());
  }
  // This reference is taken after the list has grown, since adding an element can move the others.
  // The slot is then cleared so that nothing of an earlier reading remains.
  FlowMatrix& m = core::at1(t.matrices, ch.matrix_number);
  m = FlowMatrix{};
  m.channel = channel;
  m.type = type;
  m.multiplier = flows.multiplier;
  m.y1 = flows.y1;
  m.y2 = flows.y2;
  m.q = flows.values;
  // The higher of the two inverts is the zero of the depths in the file. The channel gets the same
  // value, so matrix and channel agree on the level from which flow can start.
  m.crest = std::max(obj.a.us_invert, obj.a.ds_invert);
  ch.crest = m.crest;
  ch.type = type;
  both("Read " + itext(rows) + " rows and " + itext(cols) + " columns of " + type + " Channel Flows.");
  if (!core::str_is_blank(area_name)) {
    // Only the values and the number of rows of the area file are used. Its multiplier and lookups
    // are dropped, and the flow file's multiplier scales the areas too.
    MatrixFile areas = read_matrix_file(core::path_join(obj.layer_folder, area_name), type, true, cols);
    if (static_cast<std::int32_t>(areas.y2.size()) != rows)
      stop("ERROR 1137 - Number of rows in " + type + " channel area matrix not consistent with flow matrix.",
           "Rows = " + itext(static_cast<std::int32_t>(areas.y2.size())),
           "Rows in Q Matrix = " + itext(rows));
    m.area = areas.values;
    both("Read " + itext(rows) + " rows and " + itext(cols) + " columns of " + type + " Channel Areas.");
  } else {
    const double width = static_cast<double>(obj.a.width_or_dia);
    if (width <= 0.001)
      stop("ERROR 1138 - Width attribute must be > 0 if no " + type + " channel area matrix.");
    // Without an area file each area is the width times the mean of the two lookups: width 2, y2 =
    // 1 and y1 = 3 give 4. The floor of 0.001 keeps the entry for two zero depths above zero. This
    // must happen before the crest is added, or the areas would be computed from levels.
    m.area.assign(static_cast<std::size_t>(rows), std::vector<real>(static_cast<std::size_t>(cols)));
    for (std::int32_t r = 0; r < rows; ++r)
      for (std::int32_t c = 0; c < cols; ++c)
        m.area[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)] = static_cast<real>(std::max(
            0.5 * width *
                static_cast<double>(m.y2[static_cast<std::size_t>(r)] + m.y1[static_cast<std::size_t>(c)]),
            0.001));
  }
  // A multiplier left at about zero counts as 1, and so does a number of channels below 1.
  // Multiplier 2 with 3 parallel channels gives 6; zero for both gives 1, so blank attributes do
  // not wipe out the table.
  const real scale = (std::abs(static_cast<double>(m.multiplier)) < 0.0001 ? real(1) : m.multiplier) *
                     static_cast<real>(std::max(obj.a.number_of, 1));
  for (auto* table : {&m.q, &m.area})
    for (auto& row : *table)
      for (real& v : row) v *= scale;

  both("Checking " + type + " channel flow matrix...");
  if (check_matrix(m)) core::gis_exits();
  // The lookups become levels: both depths of an M channel, the upstream head of a QO channel.
  for (real& y : m.y2) y += m.crest;
  // The first lookup of a QO channel is an opening, not a depth, so it stays as read. This shift
  // must follow check_matrix, whose tests for a zero first value would fail on levels.
  if (f.m)
    for (real& y : m.y1) y += m.crest;
  list_matrix(m, std::string(core::trim(obj.a.id)));
}

void read_variable_weir(const NwkObject& obj, std::int32_t channel, bool reading_pass) {
  const std::string file = core::path_join(obj.layer_folder, core::trim(obj.a.inlet_type));
  const std::vector<std::vector<real>> lines = data_lines(file, kWeirNumbers);
  // The rows are a bed level changing in time, which takes at least two of them. The test is made
  // in both passes.
  if (lines.size() < 2)
    stop("ERROR 1131 - Failed to read any values or only one value in variable weir .csv file.");
  StructureTables& t = structure_tables();
  const std::int32_t n = static_cast<std::int32_t>(lines.size());
  if (!reading_pass) {
    t.largest_variable_weir = std::max(t.largest_variable_weir, n);
    both("Found " + itext(n) + " rows of Variable Weir data.");
    return;
  }
  Channel1d& ch = network_1d().channel(channel);
  // As with the matrices, 0 means no table yet, the number counts from 1, and a repeated reading
  // reuses the slot.
  if (ch.variable_weir_number == 0) {
    t.variable_weirs.emplace_back();
    ch.variable_weir_number = static_cast<std::int32_t>(t.variable_weirs.size());
  }
  VariableWeir& w = core::at1(t.variable_weirs, ch.variable_weir_number);
  w = VariableWeir{};
  w.channel = channel;
  w.crest = std::max(obj.a.us_invert, obj.a.ds_invert);
  w.trigger_level = obj.a.height_cont;
  ch.crest = w.crest;
  ch.hw_code = core::pad("", 4);
  both("Variable Weir Trigger Level set to " + rtext(static_cast<double>(w.trigger_level)));
  both("Variable Weir Data Read:");
  both(" Row      Time   Bed_Level   Bed_Width   Side_Slope");
  for (std::int32_t r = 0; r < n; ++r) {
    const std::vector<real>& v = lines[static_cast<std::size_t>(r)];
    // Numbers after the fourth on a line are ignored. The rows are kept in file order, and their
    // times are not compared with each other here.
    w.rows.push_back({v[0], v[1], v[2], v[3]});
    both(core::edit_i(r + 1, 4) + core::edit_f(static_cast<double>(v[0]), 10, 2) +
         core::edit_f(static_cast<double>(v[1]), 12, 3) + core::edit_f(static_cast<double>(v[2]), 12, 3) +
         core::edit_f(static_cast<double>(v[3]), 13, 5));
  }
}

}  // namespace kivran::network_reader

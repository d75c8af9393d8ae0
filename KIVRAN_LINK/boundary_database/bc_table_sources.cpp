// CSV and .ts1 tables, read from their text or from their binary cache.

#include <algorithm>

#include "boundary_database/bc_detail.h"
#include "core/commands.h"
#include "core/console.h"
#include "core/exit_state.h"
#include "core/line_reader.h"
#include "core/numbers.h"
#include "core/table_cache.h"
#include "core/text.h"

namespace kivran::boundary_database::detail {

namespace {

// Turns a CSV or .ts1 table into numbered points that are handed to store_point. read_csv_table
// and read_ts1_table each work from the text in w.lines or, when w.cache_in_use is set, pass over
// to a cache reader that looks the columns up by name in the cached table. Column positions travel
// in w.data_pos, and columns and table rows are numbered from 1. A call with size_only set stores
// no points and leaves a row count in call.value_count; a successful read leaves the number of
// points stored there. A store_point that returns false ends the storing.
core::XfTable read_cache(const Work& w) {
  core::XfTable table;
  const std::string problem = core::read_xf_table(w.cache_path, w.cache_extension, table);
  if (!problem.empty())
    fatal("ERROR 0144 - End of file encountered reading xf file: " + quoted(core::trim(w.cache_path)),
          "The file " + problem + ".");
  return table;
}

// The cached table, which must hold a table of `kind`. A call that asks only for the size
// takes the table's row count, and false tells the caller that nothing more is read.
bool cached_table(BoundaryCall& call, const Work& w, int kind, core::XfTable& table) {
  // The kind is checked before the size is taken, so asking for the size of a cache built from the
  // other format ends the run instead of returning a row count that belongs to another kind of
  // table.
  table = read_cache(w);
  if (table.source_kind != kind)
    fatal("ERROR 0144 - End of file encountered reading xf file: " + quoted(core::trim(w.cache_path)),
          "The file holds another kind of table.");
  if (!call.size_only) return true;
  call.value_count = table.row_count;
  note(0, "...Array size from xf file: " + num(call.value_count));
  return false;
}

std::string joined_positions(const Work& w, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += (i > 0 ? ", " : "") + num(w.data_pos[static_cast<std::size_t>(i)]);
  return s;
}

// Labels of the data columns. A grouped boundary reads its own ID's column beside the
// group's time column, so that each member of the group gets its own series.
void set_data_labels(BoundaryCall& call, Work& w) {
  // Both arrays are emptied first, so labels and positions of a table read earlier with the same
  // Work are not carried over. A direct table has no labels: position i + 1 is data column i.
  w.data_label = {};
  w.data_pos = {};
  if (w.direct) {
    for (int i = 0; i < kMaxColumns; ++i) w.data_pos[static_cast<std::size_t>(i)] = i + 1;
    return;
  }
  const DatabaseColumns& c = bc_db_columns();
  if (w.grouped) {
    if (call.column_count > 2) fatal("ERROR 0140 - Column 3 and 4 not supported for grouped boundary.");
    // The count is set to two whatever smaller number was asked for: the time column shared by the
    // group and the column named by group_id.
    call.column_count = 2;
    w.data_label[0] = core::field_value_text(w.line, w.line_lower, "", c.col_pos[0]);
    w.data_label[1] = core::str_adjustl_trim(w.group_id);
    return;
  }
  for (int i = 0; i < call.column_count; ++i)
    w.data_label[static_cast<std::size_t>(i)] =
        core::field_value_text(w.line, w.line_lower, "", c.col_pos[static_cast<std::size_t>(i)]);
}

void csv_from_cache(BoundaryCall& call, Work& w) {
  core::XfTable table;
  if (!cached_table(call, w, core::kXfSourceCsv, table)) return;
  // A zero in found means the column has not been matched. Columns are numbered from 1, so zero
  // can't be a real position, and the search stops at the first match when a name occurs twice.
  std::array<int, kMaxColumns> found{};
  for (int i = 0; i < call.column_count; ++i) {
    const auto k = static_cast<std::size_t>(i);
    for (int col = 1; col <= table.column_count && found[k] == 0; ++col)
      if (core::str_equal_nocase(core::at1(table.names, col), w.data_label[k])) found[k] = col;
    if (found[k] == 0) {
      // Without the column the series cannot be put together: none is returned.
      report(call, "ERROR 0141 - Could not find column " + quoted(core::trim(w.data_label[k])),
             "XF Filename - " + quoted(core::trim(w.cache_path)));
      call.value_count = 0;
      return;
    }
    w.data_pos[k] = found[k];
  }
  note(0, "Looking for data in columns " + joined_positions(w, call.column_count) + " of xf file.");
  // The columns may differ in length, so the shortest one sets the number of rows. With counts of
  // 120 and 95 and a row_count of 120, rows 1 to 95 are extracted and each stored point has a
  // value in every column asked for.
  int count = 999999;
  for (int i = 0; i < call.column_count; ++i)
    count = std::min(count, static_cast<int>(core::at1(table.counts, found[static_cast<std::size_t>(i)])));
  count = std::min(count, table.row_count);
  note(0, "Extracting Data...");
  call.value_count = 0;
  for (int row = 1; row <= count; ++row) {
    double v[kMaxColumns] = {};
    for (int i = 0; i < call.column_count; ++i) v[i] = table.value(row, found[static_cast<std::size_t>(i)]);
    if (!store_point(call, w, row, v, call.column_count)) break;
    // Set after store_point has accepted the row, so a refused row is not counted.
    call.value_count = row;
  }
  note(0, "...Finished Extracting Data");
}

// The label search: the first line that holds every data label; returns its index (1-based).
int find_label_line(BoundaryCall& call, Work& w) {
  // All labels must be found on one and the same line. data_pos is overwritten for each line
  // tried, so on return it holds the positions on the line that matched, which scan_points then
  // uses to pick its values.
  for (std::size_t li = 0; li < w.lines.size(); ++li) {
    const std::string trimmed(core::trim(w.lines[li]));
    bool all = true;
    for (int i = 0; i < call.column_count; ++i) {
      const auto k = static_cast<std::size_t>(i);
      w.data_pos[k] = core::list_position_nocase(trimmed, w.data_label[k], 0);
      all = all && w.data_pos[k] > 0;
    }
    // The result is the number of the label line counted from 1, and equally the index from 0 of
    // the line after it. With the labels on the third line, li is 2 and the result is 3, so
    // w.lines[3] is the first line scanned for data. A label line that ends the file has no data
    // after it and counts as not found.
    if (all && li + 1 < w.lines.size()) return static_cast<int>(li + 1);
    if (all) break;
  }
  std::string labels =
      "ERROR 0104 - Could not find line with column labels " + quoted(core::trim(w.data_label[0]));
  for (int i = 1; i < call.column_count; ++i)
    labels += " and " + quoted(core::trim(w.data_label[static_cast<std::size_t>(i)]));
  fatal(labels + " in " + w.source);
}

// Points of the table from line `first` (0-based) on; stores them unless sizing.
int scan_points(BoundaryCall& call, Work& w, std::size_t first, bool store) {
  // The same loop sizes and stores, so both apply the same rules for where the data begin and end.
  // With store false the rows are counted without store_point being asked.
  int n = 0;
  for (std::size_t li = first; li < w.lines.size(); ++li) {
    double v[kMaxColumns] = {};
    bool ok = true;
    bool first_ok = true;
    for (int i = 0; i < call.column_count; ++i) {
      real r = 0;
      const bool good = core::list_item_real(w.lines[li], w.data_pos[static_cast<std::size_t>(i)], r);
      v[i] = r;
      if (!good) {
        // A line whose first column can't be read is skipped as long as no point has been taken. A
        // line whose first column is readable but a later one is not ends the scan, even when it
        // is the first candidate.
        ok = false;
        if (i == 0) first_ok = false;
        break;
      }
    }
    if (!ok) {
      // Notes and a "Total" line before the data are passed over; after it they end the data.
      if (n == 0 && !first_ok) continue;
      break;
    }
    // The point number is n + 1 because n is raised only after the point has been accepted.
    if (store && !store_point(call, w, n + 1, v, call.column_count)) break;
    ++n;
  }
  return n;
}

}  // namespace

// Labels come first because both the cache reader and the label search depend on them. Without a
// cache the points are taken from the text, and a cache may be written on the way for later calls.
void read_csv_table(BoundaryCall& call, Work& w) {
  set_data_labels(call, w);
  if (w.cache_in_use) return csv_from_cache(call, w);
  std::size_t first = 0;
  if (!w.direct) {
    w.label_line_count = find_label_line(call, w);
    // The label line's number from 1 serves as the index from 0 of the first line below it. A
    // direct table keeps first at 0 and is scanned from its top.
    first = static_cast<std::size_t>(w.label_line_count);
    note(0, "Looking for data in columns " + joined_positions(w, call.column_count) + " after line starting with:",
         w.lines[first - 1].substr(0, 100));
  }
  call.value_count = 0;
  // A table named directly is read by position; a cache, found by labels, does not fit it.
  if (call.use_cache && !w.direct && !core::exit_state().copy_mode) {
    w.cache_extension = core::xf_cache_extension();
    // The cache is built from the source file and told how many lines to pass to get below the
    // labels. This call still extracts its points from w.lines; cache_in_use makes a later read
    // with the same Work go to csv_from_cache.
    core::build_xf_cache(call.log_unit, w.source, w.cache_path, w.label_line_count, w.cache_extension);
    w.cache_in_use = true;
    w.cache_written = true;
  }
  note(0, "Extracting Data...");
  if (!call.size_only) {
    call.value_count = scan_points(call, w, first, true);
    note(0, "...Finished Extracting Data");
    return;
  }
  if (w.cache_written) {
    // After writing a cache the size is its row_count, the same figure that cached_table gives to
    // later sizing calls on that cache.
    call.value_count = read_cache(w).row_count;
    note(0, "...Array size from xf file: " + num(call.value_count));
  } else {
    call.value_count = scan_points(call, w, first, false);
    note(0, "...Array size from CSV file: " + num(call.value_count));
  }
}

namespace {

[[noreturn]] void ts1_unreadable(const Work& w, std::string_view line) {
  fatal("ERROR 0122 - Reading following line in " + quoted(core::trim(w.source)), line);
}

// Start and end rows that lie outside the table would read past its rows.
bool rows_fit(long long start, long long end, long long rows) { return start >= 1 && start <= end && end <= rows; }

// The series is found by its name in the cached table, and its own start and end rows bound the
// part extracted. Times are passed on as the cache holds them, with no unit factor applied here.
void ts1_from_cache(BoundaryCall& call, Work& w, const std::string& id) {
  core::XfTable table;
  if (!cached_table(call, w, core::kXfSourceTs1, table)) return;
  int col = 0;
  for (int k = 1; k <= table.column_count && col == 0; ++k)
    if (core::str_equal_nocase(core::at1(table.names, k), id)) col = k;
  if (col == 0) {
    report(call, "ERROR 0142 - Could not find column " + quoted(core::trim(id)),
           "XF Filename - " + quoted(core::trim(w.cache_path)));
    return;
  }
  const int start = core::at1(table.start_index, col);
  const int end = core::at1(table.end_index, col);
  if (!rows_fit(start, end, table.row_count))
    fatal("ERROR 0144 - End of file encountered reading xf file: " + quoted(core::trim(w.cache_path)),
          "Rows " + num(start) + " to " + num(end) + " of column " + num(col) + " lie outside its " +
              num(table.row_count) + " rows.");
  note(0, "Extracting XF (TS1) Hydrograph: " + id + " from column " + num(col) + " and rows " + num(start) +
              " to " + num(end));
  w.data_label[0] = id;
  call.value_count = 0;
  // Points are numbered from 1 within the series, not by table row. With start 5 and end 8, k runs
  // from 1 to 4 and reads rows 5, 6, 7 and 8.
  for (int k = 1; k <= end - start + 1; ++k) {
    const int row = start + k - 1;
    const double v[2] = {core::at1(table.times, row), table.value(row, col)};
    if (!store_point(call, w, k, v, 2)) break;
    call.value_count = k;
  }
}

}  // namespace

// The text is consumed strictly in order: the count line, the line of start rows, the line of end
// rows, the label line and then the data rows. Each series has the same column number in all of
// them.
void read_ts1_table(BoundaryCall& call, Work& w) {
  const std::string id = series_id(w);
  if (w.cache_in_use) return ts1_from_cache(call, w, id);

  std::size_t li = 0;
  // Hands out the next line, or ends the run when there is none. The argument is the line read
  // before, so the message can show where the text stopped.
  auto next = [&](std::string_view last) -> std::string {
    if (li >= w.lines.size()) ts1_unreadable(w, last);
    return w.lines[li++];
  };
  std::string count_line;
  // Lines for which substitute_variables returns true are passed over; the first one for which it
  // returns false is taken as the count line.
  do {
    count_line = next("");
  } while (core::substitute_variables(count_line, kTableLineLength));
  const std::vector<std::string> sizes = core::free_form_items(count_line);
  std::int64_t n_series = 0;
  std::int64_t n_rows = 0;
  if (sizes.size() < 2 || !core::parse_int(sizes[0], n_series) || !core::parse_int(sizes[1], n_rows) ||
      n_rows < 0 || n_rows > 100000000)
    ts1_unreadable(w, count_line);
  // The size is that of the whole table and is given before the series is looked up. A table of
  // 500 rows gives 500 even when the series covers rows 10 to 40 and a reading call stores 31
  // points.
  if (call.size_only) {
    call.value_count = static_cast<int>(n_rows);
    note(0, "...Array size from TS1 file: " + num(call.value_count));
    return;
  }
  const std::string start_line = next(count_line);
  const std::string end_line = next(start_line);
  const std::string label_line = next(end_line);
  const int j = core::list_position_nocase(label_line, id, 0);
  // The first item of the label line names the time unit. The factor chosen from it turns times
  // into hours: 90 in minutes becomes 90 / 60 = 1.5, and 2 in days becomes 48. The starting factor
  // is the one that stays when no unit is recognised.
  const std::string unit_text(label_line.substr(0, label_line.find(',')));
  double factor = 1.0 / 60.0;
  if (core::str_contains_nocase(unit_text, "sec")) {
    factor = 1.0 / 3600.0;
  } else if (core::str_contains_nocase(unit_text, "min")) {
    factor = 1.0 / 60.0;
  } else if (core::str_contains_nocase(unit_text, "hour") || core::str_contains_nocase(unit_text, "hr")) {
    factor = 1.0;
  } else if (core::str_contains_nocase(unit_text, "day")) {
    factor = 24.0;
  } else {
    note(0, "CHECK 0143 Unable to determine .ts1 time units, assumining minutes.");
  }
  // Position 1 is the time column, so a series must be at 2 or beyond. A table with no row below
  // its labels is reported in the same way.
  if (j <= 1 || li >= w.lines.size()) {
    report(call, "ERROR 0105 - Could not find TS1 hydrograph " + quoted(core::trim(id)));
    return;
  }
  // Takes the entry in the series' own column of the start or end line, which gives the first or
  // last row that series covers.
  auto row_item = [&](const std::string& line) {
    const std::vector<std::string> items = core::free_form_items(line);
    std::int64_t v = 0;
    if (static_cast<std::size_t>(j) > items.size() || !core::parse_int(core::at1(items, j), v))
      ts1_unreadable(w, line);
    return v;
  };
  const std::int64_t start = row_item(start_line);
  const std::int64_t end = row_item(end_line);
  if (!rows_fit(start, end, n_rows)) ts1_unreadable(w, start_line + " / " + end_line);
  note(0, "Extracting TS1 Hydrograph: " + id + " from column " + num(j) + " and rows " + num(start) + " to " +
              num(end));
  w.data_label[0] = id;
  call.value_count = 0;
  bool room = true;
  std::string last = label_line;
  // Rows before start are read past without being parsed, so their contents don't matter. Once the
  // caller's arrays are full the remaining rows are still fetched, and a table that ends before
  // row end stops the run either way.
  for (std::int64_t k = 1; k <= end; ++k) {
    const std::string row = next(last);
    last = row;
    if (k < start || !room) continue;
    const std::vector<std::string> items = core::free_form_items(row);
    double t = 0;
    double v = 0;
    if (items.size() < static_cast<std::size_t>(j) || !core::parse_real(items[0], t) ||
        !core::parse_real(core::at1(items, j), v))
      ts1_unreadable(w, row);
    const double p[2] = {t * factor, v};
    // With start 10, row 12 becomes point 3.
    const int index = static_cast<int>(k - start + 1);
    room = store_point(call, w, index, p, 2);
    if (room) call.value_count = index;
  }
  note(0, "...Finished Extracting Data");
}

}  // namespace kivran::boundary_database::detail

// Fixed-field boundary files, hydrograph outputs of outside hydrology packages, ZQ
// interface files and FEWS series.

#include <algorithm>

#include "boundary_database/bc_detail.h"
#include "core/commands.h"
#include "core/console.h"
#include "core/messages.h"
#include "core/not_available.h"
#include "core/numbers.h"
#include "core/paths.h"
#include "core/text.h"

namespace kivran::boundary_database::detail {

namespace {

[[noreturn]] void unreadable(const Work& w, std::string_view line) {
  fatal("ERROR 0122 - Reading following line in " + quoted(core::trim(w.source)), core::trim_right(line));
}
[[noreturn]] void ended(const Work& w, std::string_view line) {
  fatal("ERROR 0123 - End of file encountered reading data following the line below in " +
            quoted(core::trim(w.source)),
        core::trim_right(line));
}

// Columns `first` to `first + width - 1` (1-based) of the line, blank beyond its end.
std::string columns(std::string_view line, std::size_t first, std::size_t width) {
  // The guard covers a field that starts past the end of a short line, where substr would throw; a
  // field that starts inside but runs over the end is padded instead.
  if (first > line.size()) return std::string(width, ' ');
  return core::pad(line.substr(first - 1, width), width);
}

// A field of fixed width read as a number; a blank field is 0.
bool field_real(std::string_view field, double& v) {
  std::string packed;
  // Blanks and tabs are dropped inside the field too, not just around it, so "- 1 234.5" is read
  // as -1234.5. field_int trims the ends alone.
  for (char c : field)
    if (c != ' ' && c != '\t') packed += c;
  if (packed.empty()) {
    v = 0;
    return true;
  }
  return core::parse_real(packed, v);
}
bool field_int(std::string_view field, std::int64_t& v) {
  const std::string t(core::trim(field));
  if (t.empty()) {
    v = 0;
    return true;
  }
  return core::parse_int(t, v);
}

// `count` reals in fields of `width` columns, `per_line` to a line, from line `li` on
// (0-based; moved past the lines read). `last` is the line before, for the messages.
std::vector<double> read_fields(const Work& w, std::size_t& li, std::int64_t count, int per_line, int width,
                                std::string last) {
  std::vector<double> out;
  // Each list starts on a fresh line and takes whole lines: 10 values at 8 to a line use two
  // lines, and the last six fields of the second are never looked at. A line that is too short
  // gives zeros for its missing fields, since they read as blank. A count of 0 leaves `li` where
  // it was.
  while (static_cast<std::int64_t>(out.size()) < count) {
    if (li >= w.lines.size()) ended(w, last);
    const std::string& line = w.lines[li++];
    last = line;
    for (int f = 0; f < per_line && static_cast<std::int64_t>(out.size()) < count; ++f) {
      double v = 0;
      if (!field_real(columns(line, static_cast<std::size_t>(f * width + 1), static_cast<std::size_t>(width)), v))
        unreadable(w, line);
      out.push_back(v);
    }
  }
  return out;
}

// Stores columns of equal length; the count is cut to the caller's arrays.
void store_columns(BoundaryCall& call, Work& w, const std::vector<std::vector<double>>& cols) {
  // The count is raised after each stored point, so when store_point refuses one, value_count is
  // the number of points that did fit. The loop runs over the length of the first column and
  // indexes the others with it, hence the need for equal lengths.
  call.value_count = 0;
  const std::size_t n = cols.empty() ? 0 : cols[0].size();
  for (std::size_t k = 0; k < n; ++k) {
    double v[kMaxColumns] = {};
    for (std::size_t i = 0; i < cols.size() && i < kMaxColumns; ++i) v[i] = cols[i][k];
    if (!store_point(call, w, static_cast<int>(k + 1), v, static_cast<int>(cols.size()))) break;
    call.value_count = static_cast<int>(k + 1);
  }
}

}  // namespace

// Finds the header line with the wanted type and label, takes the number of values from it, then
// reads the value lists on the lines below. Header columns are 1-2 type, 3-5 sub-type, then label
// and count in 6-10 and 11-15 for the jolda layout, or 6-9 and 10-13 for the other. A direct
// source keeps the ff_label set before the call; otherwise it comes from the database line's ID
// column.
void read_fixed_field(BoundaryCall& call, Work& w) {
  const bool jolda = w.kind == SourceKind::jolda_fixed;
  if (!w.direct) w.ff_label = core::field_value_text(w.line, w.line_lower, "", bc_db_columns().id_col);
  w.data_label[0] = w.ff_label;
  std::size_t li = 0;
  bool matched = false;
  std::int64_t n = 0;
  std::string found_line;
  for (; li < w.lines.size(); ++li) {
    const std::string& line = w.lines[li];
    // Just the file's side is upper-cased, so call.bc_type has to arrive in capitals to match.
    if (core::str_upper(columns(line, 1, 2)) != call.bc_type) continue;
    const std::string sub = columns(line, 3, 3);
    const std::string label = jolda ? columns(line, 6, 5) : columns(line, 6, 4);
    // The count is parsed before the label is compared, so an unreadable count under another label
    // of the same type also ends the run.
    if (!field_int(jolda ? columns(line, 11, 5) : columns(line, 10, 4), n)) unreadable(w, line);
    if (core::str_equal_nocase(label, w.ff_label)) {
      matched = true;
      found_line = line;
      call.sub_type = core::str_adjustl_trim(sub);
      call.extra_text = core::trim_right(jolda ? columns(line, 21, 60) : columns(line, 31, 60));
      // The break skips the loop's own increment; without this step the header itself would be
      // read as the first line of data.
      ++li;
      break;
    }
  }
  if (!matched) {
    call.value_count = 0;
    report(call, "ERROR 0107 - Could not find fixed field data labelled: " + call.bc_type + " " + w.ff_label);
    return;
  }
  call.column_count = 2;
  note(0, "...Found: " + std::string(core::trim(found_line)));
  // The length test keeps out an empty or one-letter type, which find would accept as part of the
  // list.
  const bool listed = std::string_view("HT HQ QT QH ST VT HS").find(call.bc_type) != std::string_view::npos &&
                      call.bc_type.size() == 2;
  const bool hs_1d = call.bc_type == "HS" && call.is_1d;
  // A type outside the list is still found, with sub_type and extra_text filled, but has no
  // values. A 1D HS has six values whatever count its header gives, so the test for a negative
  // count comes after both.
  if (!listed) n = 0;
  if (hs_1d) n = 6;
  if (n < 0) unreadable(w, found_line);
  call.value_count = static_cast<int>(std::min<std::int64_t>(n, 100000000));
  if (call.size_only) {
    note(0, "...Array size: " + num(call.value_count));
    return;
  }
  if (n == 0) return;
  if (hs_1d) {
    note(0, "Extracting JOLDA HS Data...");
    // The six values stand on one line in fields of 10 columns and are stored as six points of one
    // column each.
    const std::vector<double> v = read_fields(w, li, 6, 6, 10, found_line);
    call.value_count = 0;
    for (int k = 1; k <= 6; ++k) {
      const double p[1] = {core::at1(v, k)};
      if (!store_point(call, w, k, p, 1)) break;
      call.value_count = k;
    }
    note(0, "...Finished Extracting Data");
    return;
  }
  if (call.bc_type == "HS") {
    core::console_line("Extracting 8 Column 2D HS Data...");
    double mean = 0;
    // Position 11 of extra_text is column 31 of the header in the jolda layout (21 + 10) and
    // column 41 in the other (31 + 10). A blank field gives a mean of 0.
    if (!field_real(columns(call.extra_text, 11, 10), mean)) unreadable(w, found_line);
    std::vector<std::vector<double>> cols(4);
    // The mean is repeated on all n points, so that it forms a first column as long as the three
    // lists read after it.
    cols[0].assign(static_cast<std::size_t>(n), mean);
    for (std::size_t i = 1; i < 4; ++i)
      cols[i] = read_fields(w, li, n, 8, 10, li > 0 ? w.lines[li - 1] : found_line);
    call.column_count = 4;
    store_columns(call, w, cols);
  } else {
    core::console_line("Extracting 8 Column Data...");
    std::vector<std::vector<double>> cols(2);
    cols[0] = read_fields(w, li, n, 8, 10, found_line);
    // The second list begins on the line after the first one ends, so the two reads depend on `li`
    // and cannot change places.
    cols[1] = read_fields(w, li, n, 8, 10, w.lines[li - 1]);
    store_columns(call, w, cols);
  }
  note(0, "...Finished Extracting Data");
}

// The first line holds the count for the whole file and the time step; each node has its name on a
// line of its own with its values below it. A sizing call is answered from the first line without
// searching for the node, so a missing node is reported in the reading call.
void read_merux(BoundaryCall& call, Work& w) {
  const std::string id = series_id(w);
  w.data_label[0] = id;
  if (w.lines.empty()) ended(w, "");
  const std::string& head = w.lines[0];
  std::int64_t n = 0;
  std::int64_t a = 0;
  double step = 0;
  const std::vector<std::string> rest = core::free_form_items(head.size() > 15 ? head.substr(15) : "");
  // The first two integers are checked for being readable and then overwritten; `n` and `step` are
  // what the rest uses.
  if (!field_int(columns(head, 1, 5), a) || !field_int(columns(head, 6, 5), a) ||
      !field_int(columns(head, 11, 5), n) || rest.empty() || !core::parse_real(rest[0], step) || n < 0 ||
      n > 100000000)
    unreadable(w, head);
  call.value_count = static_cast<int>(n);
  if (call.size_only) {
    note(0, "...Array size from ZQ-MERUX file: " + num(n));
    return;
  }
  // Lines are upper-cased to meet the ID, which series_id returns in capitals.
  std::size_t li = 1;
  while (li < w.lines.size() && core::str_upper(core::trim(w.lines[li])) != core::trim(id)) ++li;
  if (li >= w.lines.size()) {
    call.value_count = 0;
    report(call, "ERROR 0108 - Could not find ZQ-MERUX Node " + quoted(core::trim(id)));
    return;
  }
  const std::string node_line = w.lines[li++];
  if (li >= w.lines.size()) ended(w, node_line);
  // Five fields to a line make 60, 80 or 100 columns for widths 12, 16 and 20. Leading blanks are
  // trimmed away, so the length is tested against the next smaller size: 75 characters is above 60
  // and gives 16. `li` stays on this line, as it is also the first line of data.
  const std::size_t length = core::trim(w.lines[li]).size();
  const int width = length > 80 ? 20 : (length > 60 ? 16 : 12);
  note(0, "...Found ZQ-MERUX Node: " + std::string(core::trim(node_line)),
       "Extracting ZQ-MERUX Five Column Data (5g" + num(width) + " format)...");
  std::vector<std::vector<double>> cols(2);
  cols[1] = read_fields(w, li, n, 5, width, node_line);
  // Times are built from the step, the first value standing at one step and not at zero: a step of
  // 15 gives 0.25, 0.5, 0.75.
  for (std::int64_t k = 1; k <= n; ++k) cols[0].push_back(static_cast<double>(k) * step / 60.0);
  store_columns(call, w, cols);
  note(0, "...Finished Extracting Data");
}

// Looks for the outlet's start line and takes the block below it, up to the next line starting
// with "#" or the end of the text. A sizing call counts the block's lines without parsing them;
// the reading call takes the first item of each as time and the ninth as value, and ends the run
// on a line with fewer than nine items.
void read_wbnm(BoundaryCall& call, Work& w) {
  const std::string id = series_id(w);
  w.data_label[0] = id;
  const std::string wanted = "#####START_HYDROGRAPHS_" + std::string(core::trim(id));
  std::size_t li = 0;
  while (li < w.lines.size() &&
         !(core::trim_left(w.lines[li]).starts_with("#") && core::str_equal_nocase(w.lines[li], wanted)))
    ++li;
  // A start line that is the last line of the text counts as not found, as no headings or data can
  // follow it.
  if (li + 1 >= w.lines.size()) {
    call.value_count = 0;
    report(call, "ERROR 0110 - Could not find WBNM Outlet " + quoted(core::trim(id)));
    return;
  }
  note(0, "...Found WBNM Outlet: " + std::string(core::trim(w.lines[li])));
  if (!call.size_only) note(0, "Extracting WBNM Data...");
  li += 2;  // the outlet line and the one line of headings after it
  std::vector<std::vector<double>> cols(2);
  int count = 0;
  for (; li < w.lines.size(); ++li) {
    const std::string& line = w.lines[li];
    if (core::trim_left(line).starts_with("#")) break;
    ++count;
    if (call.size_only) continue;
    const std::vector<std::string> items = core::free_form_items(line);
    double t = 0;
    double v = 0;
    if (items.size() < 9 || !core::parse_real(items[0], t) || !core::parse_real(items[8], v)) unreadable(w, line);
    // Times are divided by 60, so 90 in the file becomes 1.5.
    cols[0].push_back(t / 60.0);
    cols[1].push_back(v);
  }
  if (call.size_only) {
    call.value_count = count;
    note(0, "...Array size from WBNM file: " + num(count));
    return;
  }
  store_columns(call, w, cols);
  note(0, "...Finished Extracting Data");
}

// The reader writes straight into the caller's first two columns, without store_columns or
// store_point.
void read_zq_interface(BoundaryCall& call, Work& w) {
  const std::string id = series_id(w);
  auto* reader = core::need(source_readers().zq_read, "ZQ interface files are");
  bool found = false;
  int steps = 0;
  // Both spans may be smaller than the capacity, and `first` must not ask for more than a span
  // holds. A negative capacity is raised to 0 where `room` is used.
  const int room = std::min({call.capacity, static_cast<int>(call.column[0].size()),
                             static_cast<int>(call.column[1].size())});
  reader(w.source, id, call.column[0].first(static_cast<std::size_t>(std::max(room, 0))),
         call.column[1].first(static_cast<std::size_t>(std::max(room, 0))), std::max(room, 0), steps, found,
         call.size_only);
  if (call.size_only) {
    call.value_count = steps;
    note(0, "...Array size from ZQ Interface file: " + num(steps));
    return;
  }
  if (!found) {
    call.value_count = 0;
    report(call, "ERROR 0111 - Could not find ZQ Interface Node " + quoted(core::trim(id)));
    return;
  }
  // The reader may count more steps than there was room for; value_count must not pass what the
  // arrays hold.
  call.value_count = std::clamp(steps, 0, std::max(room, 0));
  note(0, "...Found ZQ Interface Node: " + id, "...Finished Extracting Data");
}

// The ID field carries up to three parts, as in "A|B|C". An .xml source uses the first two and
// posts a check message when a third is given; a .csv source uses all three.
void read_fews(BoundaryCall& call, Work& w) {
  if (w.grouped) {
    // A group's ID names no FEWS series: nothing is read.
    call.value_count = 0;
    report(call, "ERROR 0181 - FEWS time-series files, cant be in boundary group.");
    return;
  }
  const std::string ids = core::str_upper(core::field_value_text(w.line, w.line_lower, "", bc_db_columns().id_col));
  const std::string id1 = core::get_field(ids, '|', 1);
  const std::string id2 = core::get_field(ids, '|', 2);
  const std::string id3 = core::get_field(ids, '|', 3);
  w.data_label[0] = id1;
  const std::string ext = core::file_extension_lower(w.source);
  FewsSeries series;
  if (ext == ".xml") {
    if (!core::str_is_blank(id3)) core::post_message(-1, "CHECK 0182 - FEWS ensembles not supported in .xml file format. Ignoring.");
    core::need(source_readers().fews_xml_read, "FEWS time-series files are")(w.source, id1, id2, series, call.size_only);
  } else if (ext == ".csv") {
    core::need(source_readers().fews_csv_read, "FEWS time-series files are")(w.source, id1, id2, id3, series, call.size_only);
  } else {
    fatal("ERROR 0183 - FEWS Boundary must be .csv or .xml");
  }
  call.value_count = std::max(series.count, 0);
  if (call.size_only) return;
  // The shortest of the count and the two vectors is used, so the iterators below stay in range;
  // store_columns then sets value_count anew from the points stored.
  const std::size_t n = std::min({static_cast<std::size_t>(call.value_count), series.times.size(), series.values.size()});
  std::vector<std::vector<double>> cols{{series.times.begin(), series.times.begin() + static_cast<std::ptrdiff_t>(n)},
                                        {series.values.begin(), series.values.begin() + static_cast<std::ptrdiff_t>(n)}};
  store_columns(call, w, cols);
}

}  // namespace kivran::boundary_database::detail

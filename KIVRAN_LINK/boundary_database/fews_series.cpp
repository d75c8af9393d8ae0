// FEWS PI XML and FEWS CSV series, the run period of a FEWS input file and grids.xml.

#include "boundary_database/fews_series.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>

#include "core/console.h"
#include "core/exit_state.h"
#include "core/line_reader.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "core/paths.h"
#include "core/text.h"
#include "core/units.h"
#include "gis/gis_workspace.h"
#include "kivran/module_reset.h"

namespace kivran::boundary_database {

namespace {

// Reads time series and run periods from FEWS XML and CSV files and writes a grid description as
// XML. The readers go through LineFile one line at a time and pick tags out by text search, so a
// tag and its closing must stand on one line. Two steps of the CSV path depend on shared state:
// fews_csv_duration must first set the start date that times are measured from, and a sizing call
// must raise csv_capacity before a reading call fills the arrays. Series times are in hours. Most
// faults print a message and end the run through stop or stop_logged.
FewsState g_state;

[[noreturn]] void stop(std::string_view line, bool blank_before = true, std::string_view line2 = {}) {
  if (blank_before) core::console_line();
  core::console_line(line);
  if (!line2.empty()) core::console_line(line2);
  core::radez_exits();
}

// Used where a log unit is at hand, so the reason for the end is in the log as well as on the
// console.
[[noreturn]] void stop_logged(int log_unit, std::string_view line) {
  core::write_console_and_log(log_unit, "");
  core::write_console_and_log(log_unit, line);
  core::radez_exits();
}

using core::trimmed;
// Limits the length without trimming; callers that want surrounding blanks gone trim first, so
// that blanks don't use up the room.
std::string cut(std::string_view s, std::size_t n) { return std::string(s.substr(0, std::min(n, s.size()))); }
bool contains(std::string_view text, std::string_view word) { return core::ifind(text, word) != std::string_view::npos; }

// A text file on a unit of its own, read line by line, each line cut to the fixed line
// length; the unit is released however the reader leaves.
class LineFile {
 public:
  explicit LineFile(const std::string& path) { core::open_unit(unit_, "I ", path, 80); }
  // A unit of 0 means none is held, and then there is nothing to close.
  ~LineFile() {
    if (unit_ != 0) core::close_unit(unit_);
  }
  // Copying is ruled out because two objects with the same unit would both close it.
  LineFile(const LineFile&) = delete;
  LineFile& operator=(const LineFile&) = delete;
  // Returns false both at the end of the file and when the unit has no open file; callers can't
  // tell the two apart. Text beyond kFewsLineLength is dropped, so a tag out there is not seen.
  bool next(std::string& line) {
    core::UnitFile* f = core::unit_file(unit_);
    if (f == nullptr || !f->read_line(line)) return false;
    if (line.size() > kFewsLineLength) line.resize(kFewsLineLength);
    return true;
  }

 private:
  int unit_ = 0;
};

// One numeric part of an attribute date; `what` names it in the message.
std::int32_t date_part(std::string_view part, std::string_view what, std::string_view text) {
  // fews_attr_date also comes here with an empty part when a separator is absent, counting on
  // text_to_int to refuse it so that the message names the missing field.
  std::int32_t v = 0;
  if (!core::text_to_int(part, v))
    stop("ERROR 0189 - Unable to extract " + std::string(what) + " from " + trimmed(text));
  return v;
}

using gis::xml_escape;

}  // namespace

FewsState& fews_state() { return g_state; }

// Registers the reset at start-up. It clears the CSV start date and capacity too, so after a reset
// the duration and sizing calls are needed again.
[[maybe_unused]] const bool kResetAdded = add_module_reset([] { g_state.reset(); });

// Returns the content of a plain element or the attributes of a self-closing one. For
// <type>flow</type> the start is 0 + 5 + 1 = 6 and the closing tag is found at 10, which gives
// flow. For <event date="2020-01-05" value="3"/> there is no closing tag, so the text runs from
// date up to the final slash. A missing start or end ends the run.
std::string fews_tag_value(std::string_view line, std::string_view name) {
  const std::string tag = trimmed(name);
  const std::string open = "<" + tag;
  const std::size_t p = line.find(open);
  if (p == std::string_view::npos)
    stop("ERROR 0188 - Unable to find start tag " + tag, true, "    Line " + trimmed(line));
  // One past the tag: the ">" of a plain element, or the blank before the attributes.
  const std::size_t start = p + open.size() + 1;
  // The closing tag is looked for first; the short form is a fallback for elements that carry
  // nothing but attributes.
  std::size_t close = line.find("</" + tag + ">");
  if (close == std::string_view::npos) close = line.find("/>");
  if (close == std::string_view::npos)
    stop("ERROR 0188 - Unable to find end tag " + tag, true, "    Line " + trimmed(line));
  // A content of a single character is a content too (a missing value of 0).
  if (close <= start) return {};
  return std::string(line.substr(start, close - start));
}

// Finds the date by its separators, so quotes and attribute names around it don't matter. From
// date="2020-01-05" time="06:30:00" it takes 2020 before the first dash, 01 up to the next, 05
// after it, 06 before the first colon, 30 up to the next and 00 after it. The date must come
// before the time, and no other dash may stand before it.
void fews_attr_date(std::string_view text, core::date_record& date) {
  std::string w = cut(trimmed(text), 100);
  const std::string original = w;
  // The year is the four characters before the first "-", the hour the two before the
  // first ":"; a text without room for them names no date.
  std::size_t d = w.find('-');
  if (d == std::string::npos || d < 4) date_part("", "year", original);
  date.year = date_part(w.substr(d - 4, 4), "year", original);
  // Each field is cut off once read, so the next search for a separator can't find the same one
  // again.
  w.erase(0, d + 1);
  d = w.find('-');
  if (d == std::string::npos) date_part("", "month", original);
  date.month = date_part(w.substr(0, d), "month", original);
  w.erase(0, d + 1);
  date.day = date_part(cut(w, 2), "day", original);
  std::size_t c = w.find(':');
  if (c == std::string::npos || c < 2) date_part("", "hour", original);
  date.hour = date_part(w.substr(c - 2, 2), "hour", original);
  w.erase(0, c + 1);
  c = w.find(':');
  if (c == std::string::npos) date_part("", "minute", original);
  date.minute = date_part(w.substr(0, c), "minute", original);
  date.second = date_part(cut(w.substr(c + 1), 2), "second", original);
  // The readers subtract the seconds member of two dates, so it has to be brought up to date after
  // the single fields have been set.
  core::date_to_seconds(date);
}

// Turns unit="minute" multiplier="15" into 15 * 60 = 900 seconds. A result that is returned comes
// from a multiplier above zero, which read_fews_xml_series relies on when it divides by it.
std::int32_t fews_time_step_seconds(std::string_view text) {
  const std::size_t m = text.find("multiplier=");
  std::int32_t multiplier = 0;
  if (m == std::string_view::npos ||
      !core::text_to_int(core::str_remove_quotes(text.substr(m + 11)), multiplier))
    stop("ERROR 0190 - Unable to extract mulitplier from FEW input: " + trimmed(text));
  // A step of no length would leave the number of values undefined.
  if (multiplier <= 0) stop("ERROR 0197 - Time step must be positive in FEWS input: " + trimmed(text));
  // The unit is read from the text between the word unit and the multiplier, so it has to stand
  // before the multiplier. In the other order unit stays empty and the run ends with the message
  // about the unit.
  const std::size_t u = text.find("unit");
  const std::size_t mult = text.find("multiplier");
  const std::string unit = (u != std::string_view::npos && u < mult) ? std::string(text.substr(u, mult - u)) : "";
  if (contains(unit, "second")) return multiplier;
  if (contains(unit, "minute")) return multiplier * 60;
  if (contains(unit, "hour")) return multiplier * 3600;
  stop("ERROR 0191 - Unexpected timestep unit in line: " + trimmed(text));
}

void fews_series_reset(FewsTimeSeries& series) {
  series.type.clear();
  series.locationId.clear();
  series.parameterId.clear();
  series.timeStep.clear();
  series.startDate.clear();
  // Back to the default, so the missing value given for one series isn't applied to a later one
  // whose header has none.
  series.missing_value = real(kFewsDefaultMissing);
}

// Searches for the first series whose location and parameter both match, ignoring case. The header
// then gives the period and step, and unless only the size is wanted the events are read from the
// same position in the file.
void read_fews_xml_series(const std::string& file, const std::string& location_id,
                          const std::string& parameter_id, FewsTimeSeries& series, bool size_only) {
  core::console_line();
  core::console_line("Reading input file: " + trimmed(file));
  LineFile in(file);
  const std::string loc = cut(location_id, 100);
  const std::string par = cut(parameter_id, 100);
  std::string line;
  bool found = false;
  // After a header that doesn't match, the loop reads on to the next series start and passes over
  // the events in between.
  while (!found && in.next(line)) {
    if (!contains(line, "<series>")) continue;
    fews_series_reset(series);
    for (;;) {
      if (!in.next(line)) stop("ERROR - Reading FEWS .xml file");
      if (contains(line, "<locationId>")) {
        series.locationId = cut(trimmed(fews_tag_value(line, "locationId")), 250);
      } else if (contains(line, "<parameterId>")) {
        series.parameterId = cut(trimmed(fews_tag_value(line, "parameterId")), 100);
      } else if (contains(line, "<type>")) {
        series.type = cut(trimmed(fews_tag_value(line, "type")), 100);
      } else if (contains(line, "<missVal>")) {
        real v = 0;
        // A missing value that can't be read leaves the default in place.
        if (core::text_to_real(trimmed(fews_tag_value(line, "missVal")), v)) series.missing_value = v;
      } else if (contains(line, "<timeStep")) {
        series.timeStep = cut(trimmed(fews_tag_value(line, "timeStep")), 100);
      } else if (contains(line, "<startDate")) {
        series.startDate = cut(trimmed(fews_tag_value(line, "startDate")), 100);
      } else if (contains(line, "<endDate")) {
        series.endDate = cut(trimmed(fews_tag_value(line, "endDate")), 100);
      } else if (contains(line, "<forecastDate")) {
      } else if (contains(line, "</header>")) {
        break;
      }
    }
    found = core::str_equal_nocase(loc, series.locationId) && core::str_equal_nocase(par, series.parameterId);
  }
  if (!found) stop("ERROR 0187 - Unable to find specified time-series in FEWS.xml file.");

  // Dates and step are parsed after the match, so faulty ones in other series do no harm.
  fews_attr_date(series.startDate, series.start_date);
  fews_attr_date(series.endDate, series.end_date);
  series.time_step = fews_time_step_seconds(series.timeStep);
  // Both ends of the period count. From 00:00 to 06:00 with a step of 3600 seconds there are 21600
  // / 3600 + 1 = 7 values.
  const std::int64_t expected = (series.end_date.seconds - series.start_date.seconds) / series.time_step + 1;
  // The period's steps, held to the range of the count (a long period of short steps could
  // claim more); the reading call keeps only the events it reads.
  series.count = static_cast<std::int32_t>(
      std::clamp<std::int64_t>(expected, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
  // A sizing call returns the steps of the whole period. The later reading call may give a smaller
  // count, because missing values are skipped.
  if (size_only) return;

  series.times.clear();
  series.values.clear();
  std::int64_t stored = 0;
  // The events end at the closing series tag or at the end of the file; fewer events than expected
  // are accepted.
  while (in.next(line) && !contains(line, "</series>")) {
    if (!contains(line, "<event")) continue;
    const std::string attrs = cut(trimmed(fews_tag_value(line, "event")), 100);
    const std::size_t v = attrs.find("value");
    if (v == std::string::npos) stop("ERROR 0192 - Unable to find value on line: " + trimmed(attrs));
    core::date_record when;
    fews_attr_date(attrs, when);
    // XML times are measured from the start date in the series' own header, unlike CSV times,
    // which use the shared start date.
    const auto seconds = static_cast<std::int32_t>(when.seconds - series.start_date.seconds);
    // The search starts at the word value, so the quotes around the date and time before it aren't
    // taken. The number is the text between the next two quotes; when either is missing q2 is npos
    // and the run ends.
    const std::size_t q1 = attrs.find('"', v);
    const std::size_t q2 = q1 == std::string::npos ? q1 : attrs.find('"', q1 + 1);
    real value = 0;
    if (q2 == std::string::npos || !core::text_to_real(std::string_view(attrs).substr(q1 + 1, q2 - q1 - 1), value))
      stop("ERROR 0192 - Unable to find read value on line: " + trimmed(attrs));
    // Compared with a tolerance, since both numbers were converted from text. The event is left
    // out altogether and doesn't count towards the expected number; its neighbours keep their own
    // times, which leaves a gap.
    if (std::fabs(value - series.missing_value) < real(0.01)) {
      core::console_line();
      core::console_line("Check 0185 - Skipping null value on line: " + trimmed(line));
      continue;
    }
    // Raised before the comparison, so exactly the expected number is accepted and one more ends
    // the run.
    if (++stored > expected) stop("ERROR 0186 - More events than expected for FEWS timeseries.");
    series.times.push_back(static_cast<real>(seconds) / real(3600.0));
    series.values.push_back(value);
  }
  series.count = static_cast<std::int32_t>(stored);
}

// The first three lines are headings, and a series is the column in which all three match the ids
// asked for. The first such column is used, and the rows below hold the date in field 1.
void read_fews_csv_series(const std::string& file, const std::string& id_1, const std::string& id_2,
                          const std::string& id_3, FewsTimeSeries& series, bool size_only) {
  core::console_line();
  core::console_line("Reading input file: " + trimmed(file));
  LineFile in(file);
  std::string head[3];
  for (auto& h : head)
    if (!in.next(h)) stop("ERROR - Reading FEWS .csv file");
  const int n_fields = core::count_substring(head[0], ",");
  int column = 0;
  for (int c = 1; c <= n_fields && column == 0; ++c) {
    if (core::str_equal_nocase(cut(core::get_field(head[0], ',', c), 100), cut(id_1, 100)) &&
        core::str_equal_nocase(cut(core::get_field(head[1], ',', c), 100), cut(id_2, 100)) &&
        core::str_equal_nocase(cut(core::get_field(head[2], ',', c), 100), cut(id_3, 100)))
      column = c;
  }
  if (column == 0) stop("ERROR 0194 - Unable to find specified time-series in FEWS.xml file.");
  core::console_line("Found Data in Column " + trimmed(core::int_to_text(column)));

  std::string line;
  if (size_only) {
    std::int32_t rows = 0;
    while (in.next(line))
      if (!core::str_is_blank(line)) ++rows;
    series.count = rows;
    // The largest row count of all sizing calls is kept. After sizes of 100 and 250 the capacity
    // is 250, so a later reading of either file has room.
    g_state.csv_capacity = std::max(g_state.csv_capacity, rows);
    return;
  }
  // Without a sizing call before it since the last reset, the capacity may be zero, and then the
  // first data row ends the run as one row too many.
  const auto room = static_cast<std::size_t>(std::max(g_state.csv_capacity, 0));
  series.times.assign(room, real(0));
  series.values.assign(room, real(0));
  std::size_t stored = 0;
  while (in.next(line)) {
    if (core::str_is_blank(line)) continue;
    // The arrays were sized by the sizing calls; a file that grew since is not overrun.
    if (stored == room) stop("ERROR 0198 - More rows than sized in FEWS .csv file: " + trimmed(file));
    core::date_record when;
    core::isodate_to_date(cut(core::get_field(line, ',', 1), 40), when);
    // Measured from the run's start date that fews_csv_duration stored, not from the first row
    // here. A row 90 minutes after that start gets the time 1.5, and a row before it a negative
    // time.
    const std::int64_t seconds = when.seconds - g_state.start_date.seconds;
    real value = 0;
    if (!core::text_to_real(cut(core::get_field(line, ',', column), 100), value))
      stop("ERROR 0195 - Unable to read value.", false);
    // Divided in double and narrowed to real afterwards, so the division itself works on the exact
    // number of seconds.
    series.times[stored] = static_cast<real>(static_cast<double>(seconds) / 3600.0);
    series.values[stored] = value;
    ++stored;
  }
  series.count = static_cast<std::int32_t>(stored);
  // The arrays were given the full capacity, so the unused zeros at the end are cut off to match
  // count.
  series.times.resize(stored);
  series.values.resize(stored);
}

namespace {

// Besides reporting, this sets start_text for the caller. fews_xml_duration adds the time zone
// after this call, so the reported start date is without it.
void report_period(int log_unit, const core::date_record& start, const core::date_record& end, real duration,
                   std::string& start_text) {
  start_text = trimmed(core::date_to_isodate(start));
  core::write_console_and_log(log_unit, "FEWS Start Date: " + start_text);
  core::write_console_and_log(log_unit, "FEWS End Date: " + trimmed(core::date_to_isodate(end)));
  core::write_console_and_log(log_unit, "FEWS Duration: " + trimmed(core::real_to_text(duration)) + " hours");
}

// Before the file is read: no start and no duration yet, and the reading said.
void begin_duration(const std::string& file, int log_unit, std::string& start_text, real& duration) {
  start_text.clear();
  duration = real(-99);
  core::write_console_and_log(log_unit, "");
  core::write_console_and_log(log_unit, "Reading FEWS file to determine duration: " + trimmed(file));
}

}  // namespace

// The period runs from the first data row to the last row that isn't blank. It has to be called
// before the CSV series are read, because it stores the start date their times are counted from.
void fews_csv_duration(const std::string& file, int log_unit, std::string& start_text, real& duration) {
  begin_duration(file, log_unit, start_text, duration);
  LineFile in(file);
  std::string line;
  // Four lines are read and the last one stays in line: three headings are passed over, and the
  // fourth is the first data row.
  for (int k = 0; k < 4; ++k)
    if (!in.next(line)) stop("ERROR - Reading FEWS .csv file");
  core::date_record start;
  core::isodate_to_date(line, start);
  g_state.start_date = start;
  // With a single data row the run has no length: the end is the start.
  std::string last = line;
  // Blank lines are ignored, so empty lines at the end of the file don't replace the last date.
  while (in.next(line))
    if (!core::str_is_blank(line)) last = line;
  core::date_record end;
  core::isodate_to_date(last, end);
  duration = static_cast<real>(static_cast<double>(end.seconds - start.seconds) / 3600.0);
  report_period(log_unit, start, end, duration, start_text);
}

// The period is taken from the header of the first series in the file, whichever location it
// belongs to, and the time zone is appended to the start text.
void fews_xml_duration(const std::string& file, int log_unit, std::string& start_text, real& duration) {
  begin_duration(file, log_unit, start_text, duration);
  LineFile in(file);
  std::string line;
  bool have_zone = false;
  real zone = 0;
  bool found = false;
  // The time zone is recognised only above the first series, since the loop stops there. Without
  // one, start_text gets no suffix.
  while (in.next(line)) {
    if (contains(line, "<series>")) {
      found = true;
      break;
    }
    if (contains(line, "<timeZone>")) {
      if (!core::text_to_real(trimmed(fews_tag_value(line, "timeZone")), zone))
        stop_logged(log_unit, "ERROR 0196 - Unable to read value for timezone. Line: " + trimmed(line));
      have_zone = true;
    }
  }
  if (!found) stop_logged(log_unit, "ERROR 0193 - No time-series found in FEWS .xml file: " + trimmed(file));
  std::string start_attr, end_attr;
  for (;;) {
    if (!in.next(line)) stop("ERROR - Reading FEWS .xml file");
    if (contains(line, "<startDate")) {
      start_attr = cut(trimmed(fews_tag_value(line, "startDate")), 100);
    } else if (contains(line, "<endDate")) {
      end_attr = cut(trimmed(fews_tag_value(line, "endDate")), 100);
    } else if (contains(line, "</header>")) {
      break;
    }
  }
  core::date_record start, end;
  fews_attr_date(start_attr, start);
  fews_attr_date(end_attr, end);
  duration = static_cast<real>(static_cast<double>(end.seconds - start.seconds) / 3600.0);
  report_period(log_unit, start, end, duration, start_text);
  // The sign is split off first, so hours and minutes come from a positive number. A zone of 5.5
  // gives 5 hours and 60 * 0.5 = 30 minutes, hence +0530; -3.5 gives -0330, and 0 gives +0000.
  if (have_zone) {
    std::string suffix = " +";
    real offset = zone;
    if (zone < real(-0.001)) {
      suffix = " -";
      offset = -zone;
    }
    const auto hours = static_cast<std::int32_t>(offset);
    const auto minutes = static_cast<std::int32_t>(real(60) * (offset - static_cast<real>(hours)));
    suffix += trimmed(core::int_to_text_zero_padded(hours, 2)) + trimmed(core::int_to_text_zero_padded(minutes, 2));
    start_text = cut(start_text + suffix, 40);
  }
}

// Writes the description of a regular grid, replacing an existing file. Note the argument order:
// the last index comes before the first in both directions. A file that can't be written is no
// reason to end the run; it switches grid output off in the shared state.
void write_grids_xml(const std::string& path, const std::string& location_id, std::int32_t last_i,
                     std::int32_t first_i, std::int32_t last_j, std::int32_t first_j, double cell_size,
                     double x_origin, double y_origin) {
  const std::string where = trimmed(path);
  // Messages show the path as given, while the file system is asked about the translated one.
  const std::string host = core::output_host_path(where);
  std::error_code ec;
  // The permission is tested only when the file already exists; for a new file, failure to open
  // the stream below tells the same.
  if (std::filesystem::exists(host, ec) && ::access(host.c_str(), W_OK) != 0) {
    core::post_message(0, "CHECK 0623 - No write permission for: " + where + ". Skipping.");
    g_state.grids_enabled = false;
  }
  if (!g_state.grids_enabled) return;
  std::ofstream out(host, std::ios::binary | std::ios::trunc);
  if (!out) {
    core::post_message(0, "CHECK 0623 - No write permission for: " + where + ". Skipping.");
    // The flag is shared, so later calls write nothing either until it is set again.
    g_state.grids_enabled = false;
    return;
  }
  // Both indices are included: from 1 to 10 there are 10 columns.
  const std::int32_t columns = last_i - first_i + 1;
  const std::int32_t rows = last_j - first_j + 1;
  // Escaped because the id goes into an attribute and into element text, where a quote or an angle
  // bracket would break the XML.
  const std::string id = xml_escape(trimmed(location_id));
  auto r = [](double v) { return trimmed(core::real_to_text_precise(v)); };
  auto i = [](std::int32_t v) { return trimmed(core::int_to_text(v)); };
  // The first cell is the one at the left end of the top row, while the origin is the lower left
  // corner of the grid. With the origin at 0, 10 rows and a cell size of 2, its centre is at x =
  // 0.5 * 2 = 1 and y = 9.5 * 2 = 19.
  out << "<regular locationId=\"" << id << "\">\n"
      << "    <description>" << id << "</description>\n"
      << "    <rows>" << i(rows) << "</rows>\n"
      << "    <columns>" << i(columns) << "</columns>\n"
      << "    <geoDatum>" << xml_escape(trimmed(g_state.geodatum)) << "</geoDatum>\n"
      << "    <firstCellCenter>\n"
      << "        <x>" << r(x_origin + 0.5 * cell_size) << "</x>\n"
      << "        <y>" << r(y_origin + (rows - 0.5) * cell_size) << "</y>\n"
      << "        <z>0</z>\n"
      << "    </firstCellCenter>\n"
      << "    <xCellSize>" << r(cell_size) << "</xCellSize>\n"
      << "    <yCellSize>" << r(cell_size) << "</yCellSize>\n"
      << "</regular>\n";
}

}  // namespace kivran::boundary_database

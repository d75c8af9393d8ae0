/*
 * Turns CSV and .ts1 tables into binary caches and reads them back into an XfTable.
 * read_table_through_cache drives the whole path: xf_is_current works out the cache path and
 * judges the file there, build_xf_cache converts the source if needed, and read_xf_table loads the
 * result. The converters and the reader share one fixed order of blocks, and xf_expected_size
 * computes the length that follows from it, so a change to the layout has to be made in all of
 * them together. Converters report failures by ending the run, while read_xf_table hands its
 * problem back as text.
 */
#include "core/table_cache.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <new>

#include "core/console.h"
#include "core/exit_state.h"
#include "core/line_reader.h"
#include "core/numbers.h"
#include "core/opener.h"
#include "core/paths.h"
#include "core/shared_files.h"
#include "core/text.h"
#include "core/units.h"
#include "kivran/real.h"

namespace kivran::core {
namespace {

namespace fs = std::filesystem;

std::string num(std::int64_t n) { return std::string(trim(int8_to_text(n))); }

// Progress and error lines of the converters go to the console and the log as plain lines.
[[noreturn]] void fail(int log_unit, std::string_view text) {
  write_console_and_log(log_unit, text);
  radez_exits();
}

[[noreturn]] void impossible(int log_unit, std::string_view routine, std::string_view tag) {
  fail(log_unit, "Should not be here " + std::string(routine) + "[" + std::string(tag) +
                     "], please contact " + std::string(kSupportContact));
}

// Returns 0 for an extension other than the two cache ones; callers have to test for it, since it
// is not a usable width.
int width_from_extension(std::string_view extension) {
  const std::string_view e = trim(extension);
  if (iequals(e, ".xf4")) return 4;
  if (iequals(e, ".xf8")) return 8;
  return 0;
}

// The cache as it is written, little-endian.
class CacheWriter {
 public:
  CacheWriter(UnitFile& file, int width) : file_(file), width_(width) {}
  void ints(const std::vector<std::int32_t>& v) {
    for (std::int32_t i : v) file_.write_bytes(&i, sizeof i);
  }
  // Values are held as double until this point and narrowed only here, so a 4-byte cache keeps
  // about seven significant digits.
  void real(double v) {
    if (width_ == 8) {
      file_.write_bytes(&v, sizeof v);
    } else {
      const float f = static_cast<float>(v);
      file_.write_bytes(&f, sizeof f);
    }
  }
  void name(std::string_view s) {
    std::string padded = pad(s, kXfNameBytes);
    file_.write_bytes(padded.data(), padded.size());
  }
  // Only the first five integers carry information, the other fifteen stay -1. The block takes 80
  // + 20 * 8 = 240 bytes at width 8 and 80 + 20 * 4 = 160 at width 4, the smallest size
  // header_problem accepts.
  void headers(int rows, int columns, int kind) {
    std::vector<std::int32_t> h(kXfHeaderInts, -1);
    h[0] = 1;
    h[1] = width_;
    h[2] = rows;
    h[3] = columns;
    h[4] = kind;
    ints(h);
    for (int i = 0; i < kXfHeaderReals; ++i) real(-1.0);
  }

 private:
  UnitFile& file_;
  int width_;
};

// An input text file opened on a pool unit and closed when done.
class SourceFile {
 public:
  explicit SourceFile(std::string_view path) { open_unit(unit_, "I ", path, 1); }
  ~SourceFile() { close_unit(unit_); }
  SourceFile(const SourceFile&) = delete;
  SourceFile& operator=(const SourceFile&) = delete;
  // False means the end of the file, but also a unit that has no file behind it, so callers can't
  // tell the two apart.
  bool read(std::string& line) {
    UnitFile* f = unit_file(unit_);
    return f != nullptr && f->read_line(line);
  }
  void rewind() {
    if (UnitFile* f = unit_file(unit_)) f->rewind();
  }

 private:
  int unit_ = 0;
};

UnitFile& cache_file(int log_unit, int cache_unit, std::string_view routine) {
  UnitFile* f = unit_file(cache_unit);
  if (f == nullptr) impossible(log_unit, routine, "unit");
  return *f;
}

// The comparison has a tolerance, so a source field that itself reads -99999 counts as missing
// just like an empty one.
bool is_missing(double v) { return std::abs(v - kXfMissing) < 0.01; }

// Modification time in whole seconds; false when the file status is not available.
bool modification_time(const std::string& host_path, std::int64_t& seconds) {
  struct stat st {};
  if (::stat(host_path.c_str(), &st) != 0) return false;
  seconds = static_cast<std::int64_t>(st.st_mtime);
  return true;
}

// Fields of a record split at every comma (quotes are not special here).
std::vector<std::string> split_commas(std::string_view text) {
  // Empty fields are kept, so positions still match columns: "a,,b," gives four fields, the second
  // and the last empty. Even an empty text gives one field, which is why callers may take front()
  // without a check.
  std::vector<std::string> out;
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = text.find(',', start);
    if (comma == std::string_view::npos) {
      out.emplace_back(text.substr(start));
      return out;
    }
    out.emplace_back(text.substr(start, comma - start));
    start = comma + 1;
  }
}

// Cuts to the fixed name field of the cache, so that a long heading can't shift the blocks written
// after it.
std::string cut_name(std::string_view s) {
  std::string name(trim_right(s));
  if (name.size() > kXfNameBytes) name.resize(kXfNameBytes);
  return name;
}

// Items of a record separated by blanks or commas.
std::vector<std::string> items(std::string_view text) {
  // Unlike split_commas, a run of separators counts as one here: "3,, 100" gives two items, and no
  // item is ever empty.
  std::vector<std::string> out;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && (text[i] == ' ' || text[i] == ',' || text[i] == '\t')) ++i;
    if (i >= text.size()) break;
    std::size_t j = i;
    while (j < text.size() && text[j] != ' ' && text[j] != ',' && text[j] != '\t') ++j;
    out.emplace_back(text.substr(i, j - i));
    i = j;
  }
  return out;
}

}  // namespace

std::string xf_cache_extension() { return ".xf" + std::to_string(kRealBytes); }

std::uintmax_t xf_expected_size(int real_bytes, int source_kind, int rows, int columns) {
  if ((real_bytes != 4 && real_bytes != 8) || rows < 0 || columns < 0) return 0;
  if (source_kind != kXfSourceCsv && source_kind != kXfSourceTs1) return 0;
  const std::uintmax_t w = static_cast<std::uintmax_t>(real_bytes);
  const std::uintmax_t r = static_cast<std::uintmax_t>(rows);
  const std::uintmax_t c = static_cast<std::uintmax_t>(columns);
  // For a CSV source at width 8 with 10 rows and 2 columns: header 80 + 160 = 240, counts 4 * 2 =
  // 8, names 2000, values 8 * 2 * 10 = 160, together 2408 bytes. A .ts1 source has two indexes per
  // column (16 instead of 8) and 80 bytes of times, which makes 2496.
  std::uintmax_t size = 4 * kXfHeaderInts + w * kXfHeaderReals;
  size += (source_kind == kXfSourceCsv ? 4 : 8) * c;
  size += kXfNameBytes * c;
  if (source_kind == kXfSourceTs1) size += w * r;
  return size + w * c * r;
}

namespace {

// What is wrong with a cache file's header and size for this extension; blank when sound.
std::string header_problem(const std::string& host_path, int width) {
  // The error_code form reports a failure as a text for the caller instead of throwing.
  std::error_code ec;
  const std::uintmax_t size = fs::file_size(host_path, ec);
  if (ec) return "could not be accessed";
  if (size < kXfMinimumBytes) return "is shorter than its header";
  std::ifstream in(host_path, std::ios::binary);
  std::int32_t h[5] = {};
  if (!in.read(reinterpret_cast<char*>(h), sizeof h)) return "is shorter than its header";
  if (h[0] != 1) return "is not an xf file";
  if (h[1] != width)
    return "holds " + std::to_string(h[1]) + "-byte reals, expected " + std::to_string(width);
  // The size follows from the header's own counts, so a file that was cut short or has extra bytes
  // is found without reading its data. A zero covers a negative count or an unknown source kind.
  const std::uintmax_t expected = xf_expected_size(h[1], h[4], h[2], h[3]);
  if (expected == 0) return "has an unreadable header";
  if (size != expected)
    return "has " + std::to_string(size) + " bytes, its header asks for " + std::to_string(expected);
  return {};
}

}  // namespace

// cache_path goes in as an optional base path and comes out as the full cache path. It is set
// before the checks that can return false, because the caller builds the cache at that path.
bool xf_is_current(int log_unit, std::string_view source, std::string& cache_path, std::string_view extension,
                   std::string_view suffix) {
  const std::string src(trim(source));
  // A source that is already a cache is used as it stands, without a time or header check here;
  // read_xf_table does the header check later.
  if (file_extension_lower(src).starts_with(".xf")) {
    cache_path = src;
    return true;
  }
  // Stays -1 when the source can't be found or its time can't be read. That is older than an
  // ordinary file time, so a whole cache remains usable without its source.
  std::int64_t source_time = -1;
  if (const auto host = find_input_path(src)) {
    if (!modification_time(*host, source_time)) source_time = -1;
  }
  const std::string base = str_is_blank(cache_path) ? src : std::string(trim(cache_path));
  const std::string ext(trim(extension));
  // The source's extension stays in the name, so bc.csv and bc.ts1 in one folder get separate
  // caches, bc.csv.xf8 and bc.ts1.xf8 at width 8.
  cache_path = path_subfolder(path_folder(base), "xf") + file_stem(src) + file_extension(src) +
               std::string(trim(suffix)) + ext;

  const auto cache_host = find_input_path(cache_path);
  if (!cache_host) return false;
  const std::string problem = header_problem(*cache_host, width_from_extension(ext));
  if (!problem.empty()) {
    // A cache that is cut short, of the other width or otherwise not whole is rebuilt.
    write_console_and_log(log_unit, "");
    write_console_and_log(log_unit, "CHECK 0175 xf file appears to be incomplete, skipping: " + cache_path);
    return false;
  }
  write_console_and_log(log_unit, "");
  const std::string checking = "Checking if " + cache_path + " file is newer...";
  console_text(checking);
  UnitFile* log = log_unit > 0 ? unit_file(log_unit) : nullptr;
  if (log) log->write_text(checking);
  // Completes the line that was begun with the "Checking if" text, on the console and, if there is
  // one, in the log.
  auto finish = [&](const std::string& text) {
    console_line(text);
    if (log) log->write_line(text);
  };
  std::int64_t cache_time = 0;
  if (!modification_time(*cache_host, cache_time)) {
    finish("..." + ext + " file could not be accessed");
    return false;
  }
  // Times are whole seconds, so equal ones don't show which file was written last. The comparison
  // is strict for that reason: source 1000 and cache 1000 means a rebuild, source 999 and cache
  // 1000 does not.
  if (source_time < cache_time) {
    finish("it is");
    return true;
  }
  finish("it isn't");
  return false;
}

namespace {

// The width of the cache's reals, which its extension names.
int conversion_width(int log_unit, std::string_view routine, std::string_view extension) {
  const int width = width_from_extension(extension);
  if (width == 0) impossible(log_unit, routine, "xf_r8");
  return width;
}

// The source file's name, announced after `announcement` as it is converted.
std::string conversion_source(int log_unit, std::string_view announcement, std::string_view source) {
  std::string src(trim(source));
  write_console_and_log(log_unit, std::string(announcement) + src);
  return src;
}

}  // namespace

// Reads the file twice: a first pass counts its lines, a second takes the header and the rows.
// Rows gather in memory, one vector per column, because the cache starts with the row count and
// the counts per column, which are known only at the end. Nothing goes to the cache unit before
// all checks have passed.
void csv_to_binary(std::string_view source, int log_unit, int header_line, int cache_unit,
                   std::string_view extension) {
  static constexpr std::string_view kRoutine = "csv_to_binary";
  const int width = conversion_width(log_unit, kRoutine, extension);
  const std::string src = conversion_source(log_unit, "Converting .csv file to xf: ", source);

  SourceFile file(src);
  console_line("Scanning number of lines of lines in .csv file.");
  std::int64_t n_lines = 0;
  std::string record;
  while (file.read(record)) ++n_lines;
  write_console_and_log(log_unit, "Number of lines in .csv file: " + num(n_lines));

  file.rewind();
  std::string header;
  // Reads up to and including the header line, and the last line read supplies the names. With
  // header_line 0 the header stays empty and splits into a single column with a blank name.
  for (int i = 1; i <= header_line; ++i) {
    if (!file.read(header)) fail(log_unit, "ERROR 0164 - No valid data found in file " + src);
  }
  std::erase(header, '\t');
  const std::vector<std::string> header_fields = split_commas(header);
  const int n_columns = static_cast<int>(header_fields.size());
  std::vector<std::string> names;
  for (const std::string& f : header_fields) names.push_back(cut_name(f));
  write_console_and_log(log_unit, "Found " + num(n_columns) + " columns based on header line.");

  // One vector per column, grown as rows are read (the row count is bounded by the scan).
  std::vector<std::vector<double>> values(n_columns);
  // Row numbers count from 1 after the header. If row 1 is blank, rows 2 to 4 hold data and row 5
  // is blank, first is 2, last is 4 and n_rows becomes 3.
  int first = 1;
  int last = 0;
  bool any_data = false;
  int r = 0;
  while (file.read(record)) {
    ++r;
    if (r % 1000 == 0) console_line("Row: " + num(r));
    // n_lines includes the header lines, so this is reached only if the second pass finds more
    // lines than the first.
    if (r > n_lines) fail(log_unit, "ERROR 0160 - Exceeded maximum number of rows for converting .csv file.");
    const std::string trimmed(trim_right(record));
    bool row_has_data = false;
    // Starts as all missing, so short rows and fields that don't read as numbers need no further
    // handling. Fields beyond the header's columns are ignored.
    std::vector<double> row(n_columns, kXfMissing);
    if (!str_is_blank(trimmed)) {
      const std::vector<std::string> fields = split_commas(trimmed);
      for (int c = 0; c < n_columns && c < static_cast<int>(fields.size()); ++c) {
        real v = 0;
        if (list_item_real(fields[c], 1, v)) {
          row[c] = v;
          row_has_data = true;
        }
      }
    }
    if (!row_has_data) {
      const std::string line_no = num(static_cast<std::int64_t>(header_line) + r);
      // A row without a single number is skipped while no data has been seen, but ends the table
      // once there is some; rows after such a gap are not read.
      if (any_data) {
        write_console_and_log(
            log_unit, "CHECK 0162 - No valid data on line number " + line_no + " assuming end of .csv file");
        if (!str_is_blank(trimmed)) write_console_and_log(log_unit, "Final Line : " + trimmed);
        break;
      }
      write_console_and_log(log_unit, "CHECK 0161 - Skipping line number " + line_no +
                                          " at start of file which contains no valid data");
      if (!str_is_blank(trimmed)) write_console_and_log(log_unit, "Line : " + trimmed);
      first = r + 1;
      continue;
    }
    any_data = true;
    last = r;
    try {
      // Each column gets one value per accepted row, so all columns stay equally long. Skipped
      // leading rows are not stored, and index 0 is therefore row first.
      for (int c = 0; c < n_columns; ++c) values[c].push_back(row[c]);
    } catch (const std::bad_alloc&) {
      fail(log_unit, "ERROR 2146 - Could not allocate temporary memory for converting .csv file.");
    }
  }
  const int n_rows = any_data ? last - first + 1 : 0;
  write_console_and_log(log_unit, "Found " + num(n_rows) + " rows of data");

  std::vector<std::int32_t> counts(n_columns, 0);
  bool any_count = false;
  // The count stops at the first missing value: 1.0, 2.0, missing, 4.0 gives 2. The 4.0 is still
  // written with the values, but lies outside the count.
  for (int c = 0; c < n_columns; ++c) {
    int count = 0;
    while (count < n_rows && !is_missing(values[c][count])) ++count;
    counts[c] = count;
    write_console_and_log(log_unit, "Column " + pad_left(std::to_string(c + 1), 4) + ": with name \"" +
                                        names[c] + "\" has " + num(count) + " rows of data");
    if (count == 0)
      write_console_and_log(log_unit, "WARNING 0163 - No valid data for column number: " + num(c + 1));
    any_count = any_count || count > 0;
  }
  // One empty column only brings a warning; the run ends when no column has a value in the first
  // data row.
  if (!any_count) fail(log_unit, "ERROR 0164 - No valid data found in file " + src);

  write_console_and_log(log_unit, "Finished reading data");
  write_console_and_log(log_unit, "Writing xf data...");
  CacheWriter out(cache_file(log_unit, cache_unit, kRoutine), width);
  // This order of header, counts, names and values is the one read_xf_table expects for a CSV
  // source.
  out.headers(n_rows, n_columns, kXfSourceCsv);
  out.ints(counts);
  for (const std::string& n : names) out.name(n);
  for (int c = 0; c < n_columns; ++c)
    for (int i = 0; i < n_rows; ++i) out.real(values[c][i]);
  write_console_and_log(log_unit, "Finished writing xf file.");
}

void ts1_to_binary(std::string_view source, int log_unit, int cache_unit, std::string_view extension) {
  static constexpr std::string_view kRoutine = "ts1_to_binary";
  const int width = conversion_width(log_unit, kRoutine, extension);
  const std::string src = conversion_source(log_unit, "Converting .ts1 file to xf: ", source);
  SourceFile file(src);

  // Row 0 stands for the lines ahead of the data table. It ends the run through fail, so code
  // after a call can rely on the parsed value.
  auto unreadable = [&](int row, std::string_view buffer) {
    write_console_and_log(log_unit, "ERROR 0122 - Reading .ts1 data on row number " + num(row) +
                                        " in file \"" + src + "\". Line: ");
    fail(log_unit, trim_right(buffer));
  };
  std::string record;
  // The end of the file is an error wherever a line is asked for, since the size line says how
  // many rows follow.
  auto next = [&](int row) {
    if (!file.read(record)) unreadable(row, "");
  };

  // Leading blank and comment lines; variables are replaced as in a control file.
  do {
    next(0);
  } while (substitute_variables(record));
  const std::vector<std::string> size_items = items(record);
  std::int64_t n_series = 0;
  std::int64_t n_times = 0;
  // Both sizes have to fit the 32-bit integers of the cache header, hence the upper limit next to
  // the check for negative values.
  if (size_items.size() < 2 || !parse_int(size_items[0], n_series) || !parse_int(size_items[1], n_times) ||
      n_series < 0 || n_times < 0 || n_series > INT32_MAX || n_times > INT32_MAX)
    unreadable(0, record);

  // The label is item 0, so the index of series s is item s: for two series, "Start_Index, 1, 5"
  // gives 1 and 5. Too few items end the run, while surplus ones are ignored.
  auto read_indexes = [&](std::string_view label, std::string_view error) {
    next(0);
    if (!str_contains_nocase(record, label)) fail(log_unit, std::string(error) + "\"" + src + "\"");
    const std::vector<std::string> it = items(record);
    std::vector<std::int32_t> out;
    for (std::int64_t s = 1; s <= n_series; ++s) {
      std::int64_t v = 0;
      if (static_cast<std::size_t>(s) >= it.size() || !parse_int(it[s], v)) unreadable(0, record);
      out.push_back(static_cast<std::int32_t>(v));
    }
    return out;
  };
  const std::vector<std::int32_t> start_index =
      read_indexes("Start_Index", "ERROR 0170 - Expecting Start_Index when reading ts1 file: ");
  const std::vector<std::int32_t> end_index =
      read_indexes("End_Index", "ERROR 0171 - Expecting End_Index when reading ts1 file: ");

  next(0);
  // The first field heads the time column and is used only to find the unit; the remaining fields
  // name the series.
  std::vector<std::string> heading = split_commas(record);
  const std::string time_label = heading.front();
  heading.erase(heading.begin());
  while (!heading.empty() && str_is_blank(heading.back())) heading.pop_back();
  if (static_cast<std::int64_t>(heading.size()) > n_series) impossible(log_unit, kRoutine, "ncolA");
  std::vector<std::string> names(heading.size());
  for (std::size_t s = 0; s < heading.size(); ++s) names[s] = cut_name(heading[s]);
  // Series without a heading get an empty name, so that the cache still holds one name block per
  // series.
  names.resize(static_cast<std::size_t>(n_series));

  // Turns times into hours: 90 in minutes becomes 1.5. The first match decides, and this initial
  // value stands if the label names no known unit.
  double factor = 1.0 / 60.0;
  if (str_contains_nocase(time_label, "sec"))
    factor = 1.0 / 3600.0;
  else if (str_contains_nocase(time_label, "min"))
    factor = 1.0 / 60.0;
  else if (str_contains_nocase(time_label, "hour") || str_contains_nocase(time_label, "hr"))
    factor = 1.0;
  else if (str_contains_nocase(time_label, "day"))
    factor = 24.0;
  else
    write_console_and_log(log_unit, "CHECK 0173 - Unable to determine ts1 time units, assumining minutes.");

  std::int64_t largest_end = 0;
  for (std::int32_t e : end_index) largest_end = std::max<std::int64_t>(largest_end, e);
  // Rows beyond the last End_Index hold no values, so the table is shortened: a header of 100 with
  // end indexes 40 and 60 reads 60 rows. A larger End_Index does not raise the count. Without the
  // test on n_series, a table with no series would lose all its times.
  if (n_series > 0 && largest_end < n_times) {
    console_line("WARNING 0172 - Maximum number of output times in header of " + num(n_times) +
                 " does not match maximum \"End_Index\" of " + num(largest_end));
    console_line("Setting maximum number of output times to " + num(largest_end));
    if (UnitFile* log = log_unit > 0 ? unit_file(log_unit) : nullptr) {
      log->write_line("WARNING 0172 - Number of values in header: " + num(n_times) +
                      " does not match maximum \"End_Index\" of " + num(largest_end));
      log->write_line("Setting maximum of output times to " + num(largest_end));
    }
    n_times = largest_end;
  }

  // Rows are kept as they are read, so that the table never grows beyond what the file holds.
  std::vector<double> times;
  std::vector<std::vector<double>> series(static_cast<std::size_t>(n_series));
  for (std::int64_t e = 1; e <= n_times; ++e) {
    next(static_cast<int>(e));
    // Trailing blanks go first, so that empty fields at the end can then be dropped; at least the
    // time field is kept.
    std::vector<std::string> fields = split_commas(trim_right(record));
    // Empty fields behind the last value (a trailing comma) are no values.
    while (fields.size() > 1 && str_is_blank(fields.back())) fields.pop_back();
    double t = 0;
    if (!parse_real(fields.front(), t)) unreadable(static_cast<int>(e), record);
    if (static_cast<std::int64_t>(fields.size()) - 1 > n_series) impossible(log_unit, kRoutine, "ncolB");
    try {
      times.push_back(t * factor);
      for (std::int64_t s = 1; s <= n_series; ++s) {
        // After its End_Index a series is stored as missing and its field is not parsed, so it may
        // be blank: with an End_Index of 3, row 4 gets -99999. Rows before Start_Index do still
        // need a readable number.
        double v = kXfMissing;
        if (end_index[s - 1] >= e) {
          // A row with fewer values than series is unreadable: never take the previous row's.
          if (static_cast<std::size_t>(s) >= fields.size() || !parse_real(fields[s], v))
            unreadable(static_cast<int>(e), "");
        }
        series[s - 1].push_back(v);
      }
    } catch (const std::bad_alloc&) {
      fail(log_unit, "ERROR 2146 - Could not allocate temporary memory for converting .ts1 file.");
    }
  }

  write_console_and_log(log_unit, "Writing xf data...");
  CacheWriter out(cache_file(log_unit, cache_unit, kRoutine), width);
  // Uses the possibly shortened n_times, which equals the number of rows stored; with the header's
  // original figure the size check would later reject the cache.
  out.headers(static_cast<int>(n_times), static_cast<int>(n_series), kXfSourceTs1);
  out.ints(start_index);
  out.ints(end_index);
  for (const std::string& n : names) out.name(n);
  for (double t : times) out.real(t);
  for (const std::vector<double>& column : series)
    for (double v : column) out.real(v);
  write_console_and_log(log_unit, "Finished writing xf file.");
}

// A failure inside a converter ends the run there and does not come back to this function. The
// discard at the end therefore serves only a failed flush or a failed rename.
void build_xf_cache(int log_unit, std::string_view source, std::string_view cache_path, int header_line,
                    std::string_view extension) {
  const std::string final_path(trim(cache_path));
  // Written under this run's own name and renamed when complete: a run that reads the cache
  // meanwhile never reads it half-written, and two runs that write it never mix their bytes.
  const std::string part_path = part_file_name(final_path);
  int unit = 0;
  open_unit(unit, "BO", part_path, 1);
  if (unit == 0) impossible(log_unit, "build_xf_cache", "open");
  // The path is taken from the open unit and kept, because it is still needed for the rename after
  // the unit is closed.
  const std::string host_part = unit_file(unit)->path();
  begin_part_file(host_part);
  if (iequals(file_extension_lower(source), ".ts1"))
    ts1_to_binary(source, log_unit, unit, extension);
  else
    csv_to_binary(source, log_unit, header_line, unit, extension);
  UnitFile* f = unit_file(unit);
  // Flushing before the close brings out write errors that buffering may have held back. The
  // rename is tried only if the flush succeeded, so a cache with lost bytes doesn't reach its
  // final name.
  const bool flushed = f != nullptr && f->flush();
  close_unit(unit);
  if (!flushed || !publish_part_file(host_part)) {
    discard_part_file(host_part);
    fail(log_unit, "ERROR 0176 - Could not write xf file: " + final_path);
  }
}

void read_table_through_cache(int log_unit, std::string_view source, int header_line,
                              XfTable& table) {
  const std::string extension = xf_cache_extension();
  std::string cache;
  // The check has to come first even when a rebuild is certain, since it fills in cache, which
  // starts blank so that the path is derived from the source.
  if (!xf_is_current(log_unit, source, cache, extension,
                     reader_settings().xf_files_include_in_filename))
    build_xf_cache(log_unit, source, cache, header_line, extension);
  const std::string problem = read_xf_table(cache, extension, table);
  if (!problem.empty())
    fail(log_unit, "ERROR 0177 - Could not read xf file " + cache + ": the file " + problem + ".");
}

std::string read_xf_table(std::string_view cache_path, std::string_view extension, XfTable& table) {
  // Cleared first, so the returns before the data is read leave an empty table and not the
  // previous one.
  table = XfTable{};
  const auto host = find_input_path(trim(cache_path));
  if (!host) return "does not exist";
  const int width = width_from_extension(extension);
  if (width == 0) return "has an unknown extension " + std::string(trim(extension));
  // Comparing the header with the file size beforehand means the counts used below to size the
  // vectors are backed by bytes really in the file.
  if (std::string problem = header_problem(*host, width); !problem.empty()) return problem;

  std::ifstream in(*host, std::ios::binary);
  auto ints = [&](std::size_t n) {
    std::vector<std::int32_t> v(n);
    in.read(reinterpret_cast<char*>(v.data()), static_cast<std::streamsize>(n * 4));
    return v;
  };
  // The result is double for both widths, so users of the table need not look at real_bytes.
  auto reals = [&](std::size_t n) {
    std::vector<double> v(n);
    for (double& d : v) {
      if (width == 8) {
        in.read(reinterpret_cast<char*>(&d), 8);
      } else {
        float f = 0;
        in.read(reinterpret_cast<char*>(&f), 4);
        d = f;
      }
    }
    return v;
  };
  const std::vector<std::int32_t> h = ints(kXfHeaderInts);
  table.real_bytes = h[1];
  table.row_count = h[2];
  table.column_count = h[3];
  table.source_kind = h[4];
  // The result is dropped on purpose: the call only moves the stream past the filler reals to the
  // first block per column.
  reals(kXfHeaderReals);
  const std::size_t columns = static_cast<std::size_t>(table.column_count);
  const std::size_t rows = static_cast<std::size_t>(table.row_count);
  if (table.source_kind == kXfSourceCsv) {
    table.counts = ints(columns);
  } else {
    table.start_index = ints(columns);
    table.end_index = ints(columns);
  }
  // One buffer serves all names, as each read replaces its full 1000 bytes; the padding is trimmed
  // from the copy that is stored.
  std::string name(kXfNameBytes, ' ');
  for (std::size_t c = 0; c < columns; ++c) {
    in.read(name.data(), static_cast<std::streamsize>(kXfNameBytes));
    table.names.emplace_back(trim_right(name));
  }
  if (table.source_kind == kXfSourceTs1) table.times = reals(rows);
  // Columns lie one after another: with 10 rows, row 2 of column 3 is at index 2 * 10 + 1 = 21.
  table.values = reals(columns * rows);
  // One test at the end is enough, because a failed stream stays failed and later reads do
  // nothing. On this return the table may be partly filled, so callers must not use it.
  if (!in) return "could not be read";
  return {};
}

}  // namespace kivran::core

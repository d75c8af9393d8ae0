/*
 * Looks up one curve in a plot file and copies its points into the caller's x and y. The two
 * formatted readers load the whole file into memory, walk its lines and cut values out of fixed
 * columns; the unformatted one steps through records on an open unit and hands each axis to a
 * shared helper. They set the count to 0 at the start and raise it only at the end of a successful
 * read, so a failure leaves 0 even where x or y is already partly overwritten.
 */
#include "structure_hydraulics/plot_readers.h"

#include <cstring>
#include <filesystem>
#include <optional>
#include <vector>

#include "core/console.h"
#include "core/numbers.h"
#include "core/opener.h"
#include "core/paths.h"
#include "core/text.h"
#include "core/units.h"
#include "structure_hydraulics/sh_messages.h"

namespace kivran::structure_hydraulics {
namespace {

bool file_exists(std::string_view name) {
  std::error_code ec;
  return std::filesystem::is_regular_file(core::native_file_path(name), ec);
}

// The lines of a formatted file read through a pooled unit, with a cursor that can step back.
struct FormattedFile {
  // Pointers returned by read() point into this vector, so it must not change after the
  // constructor.
  std::vector<std::string> lines;
  std::size_t next = 0;
  // Reads all lines at once and closes the unit, so early returns in the readers leave nothing
  // open. If the unit yields no file the list stays empty, and the readers report it like a file
  // that ended early.
  explicit FormattedFile(std::string_view name) {
    int unit = 0;
    core::open_unit(unit, "I ", name, 0);
    if (core::UnitFile* f = core::unit_file(unit)) {
      std::string line;
      while (f->read_line(line)) lines.push_back(line);
    }
    core::close_unit(unit);
  }
  const std::string* read() { return next < lines.size() ? &lines[next++] : nullptr; }
};

// Column field [start, start + width) of a line (1-based start), blanks beyond its end.
std::string field(const std::string& line, std::size_t start, std::size_t width) {
  // Guards substr, whose start must not lie past the end; a line cut short then reads as blank
  // columns.
  if (line.size() < start) return {};
  return line.substr(start - 1, width);
}
// A fixed-width integer: blank is 0; false when unreadable.
bool int_field(const std::string& line, std::size_t start, std::size_t width, std::int64_t& v) {
  const std::string f(core::trim(field(line, start, width)));
  if (f.empty()) {
    v = 0;
    return true;
  }
  return core::parse_int(f, v);
}
// Follows the same rule as int_field: a blank field is 0 and succeeds, so a value line may stop
// short of its last columns.
bool real_field(const std::string& f, real& v) {
  const std::string t(core::trim(f));
  if (t.empty()) {
    v = 0;
    return true;
  }
  double d = 0;
  if (!core::parse_real(t, d)) return false;
  v = static_cast<real>(d);
  return true;
}

enum class Read { ok, bad, end };

// n reals, eight to a line, each of `width` columns.
Read read_values(FormattedFile& f, std::span<real> out, std::int32_t n, std::size_t width) {
  // k counts over all lines and i within one, and each call starts on a fresh line: 10 values take
  // two lines, 8 and then 2. With n of 0 no line is consumed.
  std::int32_t k = 0;
  while (k < n) {
    const std::string* line = f.read();
    if (line == nullptr) return Read::end;
    for (int i = 0; i < 8 && k < n; ++i, ++k)
      if (!real_field(field(*line, static_cast<std::size_t>(i) * width + 1, width), out[static_cast<std::size_t>(k)]))
        return Read::bad;
  }
  return Read::ok;
}

// Only reports; the callers then return with their count still 0, so an oversized curve is
// refused, not shortened.
void data_limit(std::int64_t n, std::int32_t capacity) {
  core::console_line(" Data limit exceeded: Requested " + int_text(n) + "  Allowed " + int_text(capacity));
}
void blank_then(std::string_view text) {
  core::console_line();
  core::console_line(text);
}

// No points yet, and whether the file is there; a missing file is reported after `missing`.
bool plot_file_found(std::string_view file_name, std::string_view missing, std::int32_t& count,
                     bool& exists) {
  count = 0;
  exists = file_exists(file_name);
  if (!exists) blank_then(std::string(missing) + std::string(file_name));
  return exists;
}

}  // namespace

// The plot text picks the layout: "#Y" with a curve number selects by position in the file;
// otherwise the text before "#" is a curve name to search for.
void read_plot_file(std::string_view file_name, std::string_view plot_text, int name_columns, std::span<real> x,
                    std::span<real> y, std::int32_t capacity, std::int32_t& count, bool& exists) {
  if (!plot_file_found(file_name, "NO PLOT - Plot file does not exist", count, exists)) return;
  FormattedFile f(file_name);
  const auto end_of_file = [] { blank_then("WARNING - End of File Encountered"); };
  if (f.read() == nullptr) return end_of_file();
  const std::string text(plot_text);
  const std::size_t hash_y = core::ifind(text, "#Y");
  if (hash_y != std::string::npos) {
    std::int64_t k = 1;
    // hash_y counts from 0 and int_field from 1, so + 3 lands just after "#Y". For "#Y  2" the
    // five columns give k = 2; a blank, unreadable or smaller number falls back to 1.
    if (!int_field(text, hash_y + 3, 5, k) || k < 1) k = 1;
    const std::string* l2 = f.read();
    if (l2 == nullptr) return end_of_file();
    std::int64_t n_curves = 0, n = 0;
    if (!int_field(*l2, 1, 10, n_curves) || !int_field(*l2, 11, 10, n)) {
      blank_then("Could not find or read data for " + core::pad(text, 20));
      return;
    }
    // Has to come before read_values, which does not compare n with the size of the span.
    if (n > capacity) return data_limit(n, capacity);
    if (n_curves < k) {
      core::console_line(" THERE ISN'T A " + int_text(k) + " PLOT, No. plots = " + int_text(n_curves));
      return;
    }
    // Each earlier curve takes one heading line and its value lines. With n = 20 and k = 3 that is
    // 19 / 8 + 2 = 4 lines per curve, so 8 are passed over; the read after the loop drops the
    // wanted curve's own heading.
    for (std::int64_t s = 0; s < (k - 1) * ((n - 1) / 8 + 2); ++s)
      if (f.read() == nullptr) return end_of_file();
    if (f.read() == nullptr) return end_of_file();
    const Read r = read_values(f, y, static_cast<std::int32_t>(n), 12);
    if (r == Read::end) return end_of_file();
    if (r == Read::bad) return blank_then("Could not find or read data for " + core::pad(text, 20));
    // This layout stores no x values, so the points are numbered from 0.
    for (std::int64_t i = 0; i < n; ++i) x[static_cast<std::size_t>(i)] = static_cast<real>(i);
    count = static_cast<std::int32_t>(n);
    return;
  }
  // Layout N.
  const std::string* l2 = f.read();
  if (l2 == nullptr) return end_of_file();
  std::int64_t layouts = 0;
  if (!int_field(*l2, 76, 5, layouts)) layouts = 0;
  if (layouts == 0) layouts = 1;
  const std::size_t hash = text.find('#');
  const std::string name = core::pad(hash == std::string::npos ? text : text.substr(0, hash), 20);
  if (!core::str_is_blank(name)) {
    // Both sides are padded to 80 so that trailing blanks do not matter. The line is cut at
    // name_columns, so only a name that fits there can match.
    const std::string wanted = core::pad(name, 80);
    for (;;) {
      const std::string* line = f.read();
      if (line == nullptr) return end_of_file();
      if (core::pad(line->substr(0, std::min<std::size_t>(line->size(), static_cast<std::size_t>(name_columns))), 80) ==
          wanted)
        break;
    }
  } else if (f.read() == nullptr || f.read() == nullptr) {
    return end_of_file();
  }
  // Any other layout number ends here with a count of 0 and no message.
  if (layouts != 1) return;
  const std::string* ln = f.read();
  if (ln == nullptr) return end_of_file();
  std::int64_t n = 0;
  if (!int_field(*ln, 1, 5, n)) return blank_then("Could not find or read data for " + name);
  if (n > capacity) return data_limit(n, capacity);
  // y starts on a new line after x, because read_values does not continue a partly used line: 10
  // points take two lines for each axis.
  Read r = read_values(f, x, static_cast<std::int32_t>(n), 10);
  if (r == Read::ok) r = read_values(f, y, static_cast<std::int32_t>(n), 10);
  if (r == Read::end) return end_of_file();
  if (r == Read::bad) return blank_then("Could not find or read data for " + name);
  count = static_cast<std::int32_t>(n);
}

void find_plot_in_file(std::string_view file_name, std::string_view kind_code, int name_columns,
                       std::int32_t curve_number, std::span<real> x, std::span<real> y, std::int32_t capacity,
                       std::int32_t& count, bool& exists) {
  if (!plot_file_found(file_name, "NO PLOT - File does not exist,", count, exists)) return;
  FormattedFile f(file_name);
  const std::string code = core::pad(kind_code, 2);
  const auto not_found = [&] {
    blank_then("Could not find or read data for " + core::pad_left(core::trim(code), 5) + core::edit_i(curve_number, 5));
  };
  // A file name containing "I_" marks a file with a title line, which is shown and taken off
  // before the header search.
  if (core::ifind(core::file_name_part(file_name), "I_") != std::string_view::npos) {
    const std::string* title = f.read();
    if (title == nullptr) return not_found();
    core::console_line(*title);
  }
  for (;;) {
    const std::string* line = f.read();
    if (line == nullptr) return not_found();
    const std::size_t cols = static_cast<std::size_t>(name_columns);
    // Each line is tested, the value lines of passed-over curves included, as nothing skips them
    // by count.
    if (core::pad(line->substr(0, std::min(line->size(), cols)), 80) != core::pad(code, 80)) continue;
    std::int64_t number = 0, n = 0;
    // On a line of the right kind, columns 6 to 10 hold the curve number and 11 to 15 the point
    // count. An unreadable one ends the search instead of moving on.
    if (!int_field(*line, 6, 5, number)) return not_found();
    if (number != curve_number) continue;
    if (!int_field(*line, 11, 5, n)) return not_found();
    if (n > capacity) return data_limit(n, capacity);
    if (read_values(f, x, static_cast<std::int32_t>(n), 10) != Read::ok ||
        read_values(f, y, static_cast<std::int32_t>(n), 10) != Read::ok)
      return not_found();
    count = static_cast<std::int32_t>(n);
    return;
  }
}

std::int32_t first_nonblank(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i)
    if (text[i] != ' ') return static_cast<std::int32_t>(i + 1);
  return static_cast<std::int32_t>(text.size() + 1);
}

// A length beyond the text is cut to its size, so at1 stays in range.
std::int32_t last_nonblank(std::string_view text, std::int32_t length) {
  for (std::int32_t i = std::min<std::int32_t>(length, static_cast<std::int32_t>(text.size())); i >= 1; --i)
    if (core::at1(text, i) != ' ') return i;
  return 0;
}

// count goes in as the number of points wanted and comes out unchanged, or as 0 on failure.
void read_plot_axis(int& unit, std::int32_t block_type, std::span<real> values, std::int32_t& count) {
  const auto fail = [&](std::string_view text) {
    core::close_unit(unit);
    core::console_line(text);
    count = 0;
  };
  const auto n = static_cast<std::size_t>(std::max(count, 0));
  // Handled before the unit is touched, because a type 2 axis has no record in the file.
  if (block_type == 2) {
    for (std::size_t i = 0; i < n; ++i) values[i] = static_cast<real>(i);
    return;
  }
  if (block_type != 0 && block_type != 1)
    return fail("WARNING - Incorrect data fmt type," + core::edit_i(block_type, 2) + ", rdunfd");
  core::UnitFile* f = core::unit_file(unit);
  std::string rec;
  if (f == nullptr || !f->read_record(rec)) return fail("WARNING - End of File Encountered, rdunfd");
  // A longer record is accepted and its tail ignored. The bytes are copied as they are, so the
  // file must hold numbers of the same size and byte order as real.
  const std::size_t wanted = (block_type == 0 ? n : 2) * sizeof(real);
  if (rec.size() < wanted) return fail("WARNING - Error reading data, rdunfd");
  if (block_type == 0) {
    std::memcpy(values.data(), rec.data(), wanted);
  } else {
    real start = 0, step = 0;
    std::memcpy(&start, rec.data(), sizeof(real));
    std::memcpy(&step, rec.data() + sizeof(real), sizeof(real));
    // A start of 5 and a step of 0.5 give 5, 5.5, 6.
    for (std::size_t i = 0; i < n; ++i) values[i] = start + static_cast<real>(i) * step;
  }
}

// Expects one leading record, then for each curve a header followed by its x and y blocks. Once
// the unit is open each way out closes it, either here or inside read_plot_axis.
void rdunfd(std::string_view file_name, std::string_view plot_text, std::span<real> x, std::span<real> y,
            std::int32_t capacity, std::int32_t& count, bool& exists) {
  count = 0;
  exists = file_exists(file_name);
  if (!exists) {
    core::console_line("Unformatted Plot file does not exist" + std::string(file_name));
    return;
  }
  int unit = 0;
  core::open_unit(unit, "UI", file_name, 0);
  core::UnitFile* f = core::unit_file(unit);
  const auto end_of_file = [&] {
    core::close_unit(unit);
    core::console_line("WARNING - End of File Encountered, " + std::string(file_name));
  };
  std::string rec;
  // The leading record is read only to step over it.
  if (f == nullptr || !f->read_record(rec)) return end_of_file();
  const std::int32_t a = first_nonblank(plot_text), b = last_nonblank(plot_text, static_cast<std::int32_t>(plot_text.size()));
  const std::string core_text =
      b >= a
          ? std::string(plot_text.substr(core::index0(a), static_cast<std::size_t>(std::min(b - a + 1, 16))))
          : std::string();
  std::int64_t wanted_number = 0;
  // Text that parses as an integer selects by curve number, other text by name, found anywhere
  // within the 16 characters and with case respected. Blank text becomes an empty search string,
  // which matches the first header.
  const bool by_number = !core_text.empty() && core::parse_int(core_text, wanted_number);
  for (;;) {
    if (!f->read_record(rec)) return end_of_file();
    constexpr std::size_t kHeader = 4 + 16 + 4 + 4 + 4;
    if (rec.size() < kHeader) continue;  // not a curve header: try the next record
    std::int32_t number = 0, n = 0, xt = 0, yt = 0;
    std::memcpy(&number, rec.data(), 4);
    const std::string name = rec.substr(4, 16);
    std::memcpy(&n, rec.data() + 20, 4);
    std::memcpy(&xt, rec.data() + 24, 4);
    std::memcpy(&yt, rec.data() + 28, 4);
    const bool match = by_number ? number == wanted_number : name.find(core_text) != std::string::npos;
    if (!match) {
      // The blocks of an unwanted curve must be stepped over, or their values could be taken for a
      // header. Types 0 and 2 mean one record to skip, since type 2 has none.
      if (xt != 2 && !f->read_record(rec)) return end_of_file();
      if (yt != 2 && !f->read_record(rec)) return end_of_file();
      continue;
    }
    if (n > capacity) {
      data_limit(n, capacity);
      core::close_unit(unit);
      return;
    }
    // got starts as n and is set to 0 by a failed axis read. That call has already reported the
    // failure and closed the unit, so the two early returns below do neither.
    std::int32_t got = n;
    read_plot_axis(unit, xt, x, got);
    if (got == 0 && n > 0) return;
    read_plot_axis(unit, yt, y, got);
    if (got == 0 && n > 0) return;
    core::close_unit(unit);
    count = n;
    return;
  }
}

}  // namespace kivran::structure_hydraulics

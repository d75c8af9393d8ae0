/*
 * Turns one 1d_ta object into a filled TaTable. The attributes give the type, flags and column
 * labels; the flags decide which of six slots are wanted, the labels place them in the csv, and
 * the rows then become XZ points or level columns. The steps must keep that order, since the
 * layout of a row depends on the flags. Rows come from a binary cache when it can serve, else from
 * the csv, and a refused cache is remembered in shared state. Some errors end the run, others set
 * the caller's error flag and let reading go on far enough to report more.
 */
#include "structure_hydraulics/ta_tables.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>

#include "core/console.h"
#include "core/exit_state.h"
#include "core/line_reader.h"
#include "core/messages.h"
#include "core/not_available.h"
#include "core/numbers.h"
#include "core/paths.h"
#include "core/shared_files.h"
#include "core/text.h"
#include "core/units.h"
#include "gis/gis_tracking.h"
#include "kivran/module_reset.h"

namespace kivran::structure_hydraulics {

namespace {

// Function pointers for the section work that needs other routines; section_service tests each one
// just before it is called.
TaSectionServices g_services;
// Paths of the cache files refused so far, kept across objects until the module reset.
TaCacheState g_cache;
[[maybe_unused]] const bool kResetAdded = add_module_reset([] {
  g_services.reset();
  g_cache.reset();
});

using core::trimmed;
std::string dq(std::string_view s) { return "\"" + trimmed(s) + "\""; }
std::string num(std::int32_t v) { return trimmed(core::int_to_text(v)); }

// A located message of the object; n_blank 1 for most, 0 for the row-level ones.
void at_object(const TaObject& o, int n_blank, std::string_view l1, std::string_view l2 = {},
               std::string_view l3 = {}) {
  core::post_message(n_blank, l1, l2, l3, o.x, o.y);
}
// Callers rely on this not returning: find_columns, for one, has no return value after its last
// call.
[[noreturn]] void stop(const TaObject& o, std::string_view l1, std::string_view l2 = {}, std::string_view l3 = {}) {
  at_object(o, 1, l1, l2, l3);
  core::gis_exits();
}

// The "<label>" in "<source>" tail of the cross-section messages.
std::string in_source(const TaObject& o, const TaTable& t) { return dq(t.labels[0]) + " in " + dq(o.source); }

// A list item without its quote characters.
std::string unquoted(std::string_view item) {
  // Strips one matching pair only: "abc" in double or single quotes gives abc, while mixed quotes
  // or a lone quote character stay as they are.
  std::string s = trimmed(item);
  if (s.size() >= 2 && (s.front() == '"' || s.front() == '\'') && s.back() == s.front()) s = s.substr(1, s.size() - 2);
  return s;
}

// Needs at least ten items in fixed order: type, flags, six column labels, level increment and top
// level. An eleventh item, the skew angle, is left to read_skew. False means too few items or an
// unreadable number, and the caller then ends the run.
bool read_attributes(const TaObject& o, TaTable& t) {
  std::vector<std::string> items = core::free_form_items(o.attributes);
  for (std::string& item : items) item = unquoted(item);
  if (items.size() < 10) return false;
  t.type = trimmed(items[0]);
  t.flags = trimmed(items[1]);
  for (int s = 0; s < 6; ++s) t.labels[s] = trimmed(items[static_cast<std::size_t>(2 + s)]);
  real z = 0;
  for (int k = 0; k < 2; ++k) {
    const std::string& item = items[static_cast<std::size_t>(8 + k)];
    if (core::str_is_blank(item)) continue;  // a null value keeps its default
    if (!core::text_to_real(core::trim(item), z)) return false;
    (k == 0 ? t.z_increment : t.z_maximum) = z;
  }
  return true;
}

// A missing or unreadable item 11 leaves angle 0 and factor 1, so an unskewed section needs no
// special case. An angle of 60 or -60 gives a factor of 0.5.
void read_skew(const TaObject& o, TaTable& t) {
  real skew = 0;
  t.skew = 0.0;
  t.skew_factor = 1.0;
  if (!core::list_item_real(o.attributes, 11, skew)) return;
  // The angle acts by its size whichever way the section is turned.
  double a = std::fabs(static_cast<double>(skew));
  // The cap keeps the cosine above zero (about 0.0017 at 89.9 degrees), so skewed widths never
  // collapse to nothing or change sign.
  if (a > 89.9) {
    at_object(o, 0, "WARNING 1052 - Skew angle of " + trimmed(core::real_to_text(static_cast<real>(a))) +
                        " exceeds limit of 89.9 degrees.  Reduced to 89.9.");
    a = 89.9;
  }
  t.skew = a;
  t.skew_factor = std::cos(a * std::numbers::pi / 180.0);
}

bool has(std::string_view flags, char c) {
  return flags.find(c) != std::string_view::npos;
}

// Sets the optional slots from the flags; false when the object is refused.
void read_flags(const TaObject& o, const TaSettings& s, TaTable& t, bool& error) {
  // Blanks and tabs are dropped and letters raised to capitals, so "a p" is read as "AP".
  std::string f;
  for (char c : t.flags)
    if (c != ' ' && c != '\t') f += core::to_upper_ascii(c);
  auto invalid = [&](std::string_view allowed) {
    for (char c : f)
      if (allowed.find(c) == std::string_view::npos) return true;
    return false;
  };
  auto bad_flags = [&] {
    at_object(o, 0, "ERROR 1057 - Invalid flag(s) specified.  Flags: " + dq(t.flags));
    error = true;
  };
  // Slots are numbered from 1 but stored from 0. Only slots 3 to 6 are optional; slots 1 and 2
  // must count as used from the start, because wanted_count and slot_value include them in the row
  // layout.
  auto use = [&](int slot, char letter) {
    t.slot_used[slot - 1] = true;
    t.slot_letter[slot - 1] = letter;
  };
  t.effective_area = s.effective_area_default;
  if (t.xz) {
    // An unknown letter refuses the whole flag set before any slot is claimed.
    if (invalid("AMNRPET")) return bad_flags();
    t.m_flag = has(f, 'M');
    t.n_flag = has(f, 'N');
    t.r_flag = has(f, 'R');
    // M, R and N share slot 3, so only the first one found in this order claims it. With "MN" the
    // slot goes to M, and the clash is reported just below.
    for (char c : {'M', 'R', 'N'})
      if (has(f, c)) {
        use(3, c);
        break;
      }
    if (has(f, 'P')) use(4, 'P');
    if (has(f, 'A')) use(5, 'A');
    if (int(t.m_flag) + int(t.n_flag) + int(t.r_flag) > 1) {
      at_object(o, 1, "ERROR 1055 - Can only have one \"M\", \"N\" or \"R\" flag specified for cross-section " +
                          in_source(o, t));
      error = true;
    }
    // Neither letter leaves the run's default from the settings in force.
    if (has(f, 'E') && has(f, 'T')) {
      at_object(o, 1, "ERROR 1056 - Incompatible flags \"E\" and \"T\" specified for cross-section " + in_source(o, t));
      error = true;
    } else if (has(f, 'E')) {
      t.effective_area = true;
    } else if (has(f, 'T')) {
      t.effective_area = false;
    }
  } else if (t.cs_hw) {
    // The clash is reported but does not return: F then takes slot 5 and reading continues, so
    // later faults in the table are reported too.
    if (has(f, 'F') && has(f, 'N')) {
      at_object(o, 1, "ERROR 1056 - Incompatible flags \"F\" and \"N\" specified for CS data " + in_source(o, t));
      error = true;
    }
    if (invalid("APFN")) return bad_flags();
    // The same letter means another slot here than in a cross-section: A is a supplied area in
    // slot 3, not a level offset in slot 5.
    if (has(f, 'A')) use(3, 'A');
    if (has(f, 'P')) use(4, 'P');
    if (has(f, 'F'))
      use(5, 'F');
    else if (has(f, 'N'))
      use(5, 'N');
  } else if (!f.empty()) {
    // BG, LC and NA tables have two columns and accept no flag at all.
    bad_flags();
  }
}

// Loads the whole csv, because the header search and the row search both walk it by index. If the
// unit yields no file the list is empty, and find_columns then ends the run.
std::vector<std::string> read_lines(const TaObject& o, const std::string& file) {
  int unit = 0;
  core::open_unit(unit, "I ", file, 0);
  std::vector<std::string> lines;
  core::UnitFile* f = core::unit_file(unit);
  std::string line;
  while (f != nullptr && f->read_line(line)) lines.push_back(line);
  core::close_unit(unit);
  (void)o;
  return lines;
}

// The header line and each slot's column; the first line the data search starts from.
std::size_t find_columns(const TaObject& o, TaTable& t, const std::vector<std::string>& lines,
                         const std::string& file) {
  // Without a first label there is no header to look for: the slots take columns 1 to 6 in order,
  // and the first line starting with a number is itself data, so its own index is returned.
  if (core::str_is_blank(t.labels[0])) {
    for (int s = 0; s < 6; ++s) t.column[s] = s + 1;
    for (std::size_t k = 0; k < lines.size(); ++k)
      if (core::starts_with_number(lines[k])) return k;
    stop(o, "ERROR 1058 - Reached end of file, " + file + ", whilst looking for values in first column.");
  }
  // The header is the first line that holds label 1; lines above it are passed over whatever they
  // contain.
  for (std::size_t k = 0; k < lines.size(); ++k) {
    const int p1 = core::list_position_nocase(lines[k], t.labels[0], 0);
    if (p1 <= 0) continue;
    t.column[0] = p1;
    for (int s = 2; s <= 6; ++s) {
      const std::string& label = t.labels[s - 1];
      if (core::str_is_blank(label)) {
        // A blank label is placed by counting from column 1's position: with label 1 in column 3,
        // slot 4 falls in column 6.
        t.column[s - 1] = p1 + s - 1;
        continue;
      }
      const int p = core::list_position_nocase(lines[k], label, 0);
      // Each label that is given must stand on the header line, even where its slot is not flagged
      // for use.
      if (p <= 0)
        stop(o,
             "ERROR 1060 - Could not find Column " + num(s) + " label " + dq(label) +
                 " in same line as Column 1 label " + dq(t.labels[0]),
             "in " + dq(file));
      t.column[s - 1] = p;
    }
    // Data is searched for below the header line.
    return k + 1;
  }
  stop(o, "ERROR 1059 - Could not find Column 1 label " + dq(t.labels[0]), "in " + dq(file));
}

// The number of values in a row, which is also the column count stored in the cache header.
int wanted_count(const TaTable& t) {
  int n = 0;
  for (bool u : t.slot_used) n += u ? 1 : 0;
  return n;
}

// One row of the wanted slots in slot order.
using Row = std::vector<real>;

// The data rows of the csv; `complete` is false when a row ended the table with ERROR 1061.
std::vector<Row> read_csv_rows(const TaObject& o, const TaTable& t, const std::vector<std::string>& lines,
                               std::size_t first, bool& error, bool& complete) {
  std::vector<Row> rows;
  complete = true;
  for (std::size_t k = first; k < lines.size(); ++k) {
    const std::string& line = lines[k];
    real v1 = 0, v2 = 0;
    if (!core::list_item_real(line, t.column[0], v1)) {
      // Lines with no number in the first column are skipped ahead of the data, such as a line of
      // units, but end the table once a row has been read.
      if (rows.empty()) continue;
      break;
    }
    // A missing second value ends the table at once, even before the first row, and still counts
    // as a complete read.
    if (!core::list_item_real(line, t.column[1], v2)) break;
    Row row{v1, v2};
    bool ok = true;
    // The loop carries on after a missing value so that each incomplete flagged slot gets its own
    // message.
    for (int s = 3; s <= 6; ++s) {
      if (!t.slot_used[s - 1]) continue;
      real v = 0;
      if (!core::list_item_real(line, t.column[s - 1], v)) {
        at_object(o, 0, std::string("ERROR 1061 - Data in table incomplete for flag: \"") + t.slot_letter[s - 1] + "\"");
        error = true;
        ok = false;
      }
      row.push_back(v);
    }
    // The faulty row is dropped and the earlier ones are kept. Clearing complete stops the caller
    // from caching the shortened table.
    if (!ok) {
      complete = false;
      break;
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

// ---- the binary cache ----------------------------------------------------------------------

template <class T>
bool get(std::ifstream& in, T& v) {
  // Values are copied as raw bytes, so a file is only readable with the same type sizes and byte
  // order. A short read gives false.
  return static_cast<bool>(in.read(reinterpret_cast<char*>(&v), sizeof v));
}
// The argument's type decides how many bytes are written, which is why write_cache casts its
// counts to std::int32_t, the type read_cache expects.
template <class T>
void put(std::ofstream& out, T v) {
  out.write(reinterpret_cast<const char*>(&v), sizeof v);
}

// Compares the path text exactly, so the same string must be used for storing and asking.
bool rejected(const std::string& cache) {
  return std::find(g_cache.rejected.begin(), g_cache.rejected.end(), cache) != g_cache.rejected.end();
}

// The cached rows, or false (with the reason written) when the cache cannot serve.
bool read_cache(const std::string& cache, int wanted, std::vector<Row>& rows) {
  // Falls back to the name as given when the input search finds nothing; a failed open is then
  // caught by the stream test below.
  const auto host = core::find_input_path(cache);
  std::ifstream in(host ? *host : cache, std::ios::binary);
  std::int32_t kind = 0, version = 0, width = 0, n_rows = 0, n_values = 0;
  // The header is five integers in the order write_cache puts them: kind, version, bytes per
  // value, rows, columns. The two must be changed together.
  if (!in || !get(in, kind) || !get(in, version) || !get(in, width)) {
    core::post_message(1, "WARNING 1433 - Reading XF file failed.  Reverting to original file.");
    return false;
  }
  if (kind != kTaCacheKind) {
    core::post_message(1, "WARNING 1430 - XF file is not a CSV XF file.  Re-reading csv file.");
    return false;
  }
  // Checked before any value is read: with 8-byte reals, two 4-byte values from the file would be
  // taken as one number.
  if (width != static_cast<std::int32_t>(sizeof(real))) {
    const bool single = sizeof(real) == 4;
    core::post_message(1, "WARNING 1431 - csv XF file precision conflict.  Re-reading csv file.",
                       single ? "KIVRAN exe Precision = SINGLE" : "KIVRAN exe Precision = DOUBLE",
                       single ? "CSV File Precision = DOUBLE" : "CSV File Precision = SINGLE");
    return false;
  }
  // A negative count is refused here, before it is converted to an unsigned size.
  if (!get(in, n_rows) || !get(in, n_values) || n_rows < 0) {
    core::post_message(1, "WARNING 1433 - Reading XF file failed.  Reverting to original file.");
    return false;
  }
  // Catches flags changed since the cache was written: a CS table cached with flag A holds 3
  // values a row, while "AP" now wants 4.
  if (n_values != wanted) {
    core::post_message(1, "CHECK 1432 - Number columns of data in XF file different.  Re-reading csv file.");
    return false;
  }
  rows.assign(static_cast<std::size_t>(n_rows), Row(static_cast<std::size_t>(wanted)));
  for (Row& r : rows)
    for (real& v : r)
      if (!get(in, v)) {
        core::post_message(1, "WARNING 1433 - Reading XF file failed.  Reverting to original file.");
        // Half-filled rows must not reach the caller, which goes on to read the csv instead.
        rows.clear();
        return false;
      }
  return true;
}

// Failure here is silent and harmless to the results: the rows are already in memory, and the next
// read simply uses the csv again.
void write_cache(const std::string& cache, int wanted, const std::vector<Row>& rows) {
  // A table longer than the working table is simply not cached.
  if (rows.size() > static_cast<std::size_t>(kTaWorkRows)) return;
  // The error code overload keeps a failed directory creation from throwing; the open below then
  // fails and the function returns.
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(cache).parent_path(), ec);
  // Written under this run's own name and renamed onto the cache when whole: another run
  // that reads the cache meanwhile reads the old one or the new one, never a part of it.
  const std::string part = core::part_file_name(cache);
  std::ofstream out(part, std::ios::binary | std::ios::trunc);
  if (!out) return;
  core::begin_part_file(part);
  put(out, kTaCacheKind);
  put(out, kTaCacheVersion);
  put(out, static_cast<std::int32_t>(sizeof(real)));
  put(out, static_cast<std::int32_t>(rows.size()));
  put(out, static_cast<std::int32_t>(wanted));
  for (const Row& r : rows)
    for (real v : r) put(out, v);
  // Closing first flushes the last buffered bytes, so a full disk shows in the stream state before
  // the file is published.
  out.close();
  if (out)
    core::publish_part_file(part);
  else
    core::discard_part_file(part);
}

// ---- rows into the table ---------------------------------------------------------------------

// The value of slot s (1-based) in a row of the wanted slots.
real slot_value(const TaTable& t, const Row& r, int s) {
  // Rows hold only the used slots, so the index is the number of used slots before s. With slots
  // 1, 2 and 4 used, slot 4 is at index 2. Slot s itself must be in use, or the value belongs to
  // another slot or lies past the end.
  int k = 0;
  for (int i = 0; i < s - 1; ++i) k += t.slot_used[i] ? 1 : 0;
  return r[static_cast<std::size_t>(k)];
}

// Cross-section points are stored on a sizing pass as well; for the other tables that pass only
// counts rows and leaves the columns empty.
void store_rows(const TaObject& o, const TaSettings& s, TaTable& t, const std::vector<Row>& rows, bool& error) {
  const bool skewed = t.skew > 0.001;
  const real cos_skew = static_cast<real>(t.skew_factor);
  for (const Row& r : rows) {
    if (t.xz) {
      // Tested before the point is added, so exactly max_xz_points fit; the remaining rows are
      // ignored after the error.
      if (t.xz_count + 1 > o.max_xz_points) {
        at_object(o, 1, "ERROR 1062 - Exceeded cross-section XZ array size allocation.  Limit of " +
                            num(o.max_xz_points) + " points.");
        error = true;
        break;
      }
      ++t.xz_count;
      t.offset.push_back(r[0]);
      real res = 1;
      if (t.slot_used[2]) {
        res = slot_value(t, r, 3);
        // Only values within 0.000001 of zero are caught. A flag is raised rather than a message,
        // so a section with many such points is reported once, after all rows are stored.
        if (std::fabs(res) < real(0.000001)) {
          t.zero_resistance = true;
          res = 0;
        }
      }
      t.resistance.push_back(res);
      real pos = 0;
      if (t.slot_used[3]) {
        pos = slot_value(t, r, 4);
        // Valid position codes run from 1 to 3; 0 stands for none, both without a P column and
        // after a bad value.
        if (pos < 1 || pos > 3) {
          t.bad_position = true;
          pos = 0;
        }
      }
      t.position.push_back(pos);
      // Slot 5 of a cross-section is added to the level: 10.2 with an A value of 0.3 is stored as
      // 10.5.
      t.xz_elevation.push_back(r[1] + (t.slot_used[4] ? slot_value(t, r, 5) : real(0)));
      continue;
    }
    ++t.rows;
    // The row is already counted, which is all a sizing pass needs.
    if (o.sizing) continue;
    real second = r[1];
    if (t.bg_lc) second = std::max(second, real(0.000001));
    real area = 0, perimeter = 0, factor = 0;
    if (t.cs_hw) {
      if (s.floor_widths) second = std::max(second, real(0.001));
      if (t.slot_used[2]) area = std::max(slot_value(t, r, 3), real(0.001));
      if (t.slot_used[3]) perimeter = std::max(slot_value(t, r, 4), real(0.001));
      if (t.slot_used[4]) factor = std::max(slot_value(t, r, 5), real(0.001));
      // Skew shrinks the supplied columns by the cosine: at 60 degrees a width of 10 becomes 5.
      // Area or perimeter left out of the file is later derived from these reduced widths, so it
      // must not be scaled again.
      if (skewed) {
        second *= cos_skew;
        area *= cos_skew;
        perimeter *= cos_skew;
      }
    }
    // All five columns grow together to keep one index per level; zeros stand in columns the file
    // did not supply until derive_properties fills them.
    t.elevation.push_back(r[0]);
    t.width.push_back(second);
    t.area.push_back(area);
    t.perimeter.push_back(perimeter);
    t.resistance_factor.push_back(factor);
  }
}

// The property columns a CS or HW table leaves to be worked out.
void derive_properties(const TaObject& o, TaTable& t) {
  // Works for CS and HW tables after store_rows. The letters gathered in supplied record which
  // columns came from the file. An empty table is allowed, hence the tests on n.
  const std::size_t n = t.elevation.size();
  t.supplied.clear();
  if (t.slot_used[2]) {
    t.supplied += 'A';
  } else if (n > 0) {
    // Trapezoids are summed upwards from a small non-zero area. Levels 0 and 2 with widths 4 and 6
    // give 0.001 and then 10.001.
    t.area[0] = real(0.001);
    for (std::size_t i = 0; i + 1 < n; ++i)
      t.area[i + 1] =
          t.area[i] + real(0.5) * (t.width[i] + t.width[i + 1]) * (t.elevation[i + 1] - t.elevation[i]);
  }
  if (t.slot_used[3]) {
    t.supplied += 'P';
  } else if (n > 0) {
    // Starts with the bottom width and adds two equal sloping sides per step. For widths 4 and 10
    // over a rise of 4, half the growth is 3, each side is 5 long, and the perimeter goes from 4
    // to 14.
    t.perimeter[0] = t.width[0];
    for (std::size_t i = 0; i + 1 < n; ++i) {
      const real dz = t.elevation[i + 1] - t.elevation[i];
      const real dw = real(0.5) * (t.width[i + 1] - t.width[i]);
      t.perimeter[i + 1] = t.perimeter[i] + real(2) * std::sqrt(dz * dz + dw * dw);
    }
  }
  const char r = t.slot_used[4] ? t.slot_letter[4] : ' ';
  if (r == 'F') {
    t.supplied += 'F';
  } else if (r == ' ') {
    // With no roughness column each level gets factor 1. A section's Manning's n changes sign
    // here, and ta_check_conveyance works with its size.
    std::fill(t.resistance_factor.begin(), t.resistance_factor.end(), real(1));
    if (o.is_section) t.manning_n = -t.manning_n;
  } else if (o.is_section) {
    // A section's N column is split into a reference n, taken from the first row, and factors
    // relative to it: 0.03 and 0.06 become n = 0.03 with factors 1 and 2. An empty table gives 0
    // and ends in the error below.
    t.manning_n = n > 0 ? t.resistance_factor[0] : real(0);
    if (t.manning_n < real(0.000001)) {
      core::post_message(1, "ERROR 1064 - Zero or negative Manning n value specified in CS or HW data table for " +
                                t.kind_word + " " + trimmed(o.id),
                         "File = " + trimmed(o.source));
      core::gis_exits();
    }
    // The zero test must come first, as this divides by the reference n. Afterwards the column is
    // the same as one given with flag F.
    for (real& v : t.resistance_factor) v /= t.manning_n;
    t.supplied += 'F';
  } else {
    // A channel's table keeps the n values as read, marked N instead of being scaled.
    t.supplied += 'N';
  }
  // These tables have one width column, so flow width equals the total width, skew included.
  t.flow_width = t.width;
}

void section_service(bool installed, std::string_view what) {
  if (!installed) core::not_available(what);
}

}  // namespace

TaSectionServices& ta_section_services() { return g_services; }
TaCacheState& ta_cache_state() { return g_cache; }

void read_1d_ta_tables(const TaObject& o, const TaSettings& s, TaTable& t, bool& error) {
  // The caller's Manning's n is the one input held in the table, so it is saved across the reset
  // that clears results of an earlier read.
  const real n_in = t.manning_n;
  t = TaTable{};
  t.manning_n = n_in;
  if (core::str_is_blank(o.source)) {
    at_object(o, 1, "ERROR 1051 - No file source specified for 1d_ta object.");
    error = true;
    return;
  }
  if (!read_attributes(o, t))
    stop(o, "ERROR 1095 - Reading 1d_ta attribute data from .mid file line below: ",
         "        Check that the new format introduced in 2003-03-AA is used.", o.attributes);
  read_skew(o, t);

  std::string code = t.type;
  for (char& c : code) c = core::to_upper_ascii(c);
  // NA is the only type drawn as a point; the others belong to lines, which the next test compares
  // with the object.
  const bool line_type = code == "BG" || code == "LC" || code == "CS" || code == "HW" || code == "XZ";
  if (!line_type && code != "NA") {
    at_object(o, 1, "ERROR 1053 - Unrecognised type assigned to 1d_ta object.  Type: " + dq(t.type));
    error = true;
    return;
  }
  if (line_type != o.is_line) {
    at_object(o, 1,
              std::string("ERROR 1054 - This type can only be assigned to a ") + (line_type ? "line" : "point") +
                  " object.  Type: " + dq(t.type));
    error = true;
    return;
  }
  t.bg_lc = code == "BG" || code == "LC";
  t.cs_hw = code == "CS" || code == "HW";
  t.na = code == "NA";
  t.xz = code == "XZ";
  // A flag error does not return here. The error flag is never cleared in this function, so it
  // takes effect after the rows are stored.
  read_flags(o, s, t, error);
  t.type_flags_label = (trimmed(t.type) + trimmed(t.flags)).substr(0, 8);
  t.kind_word = t.na ? "Node" : (o.is_section ? "Section" : "Channel");

  const std::string file = trimmed(o.source);
  if (core::file_extension_lower(file) != ".csv") {
    at_object(o, 1, "ERROR 1098 - Data source " + dq(file) + " is not a recognised format.");
    error = true;
    return;
  }

  // Needs the slots set by read_flags, and fixes the row width for both the cache and the csv.
  const int wanted = wanted_count(t);
  std::vector<Row> rows;
  std::string cache;
  if (s.xf_cache_on) {
    // A csv table is not a GIS layer: its cache is checked without listing it in the run's
    // workspaces or its input-layers layer.
    std::string derived;
    const bool current = gis::gisTrackInputLayer(s.log_unit, file, derived, ".xf", s.xf_name_tag, false);
    cache = derived;
    // A refused file stays refused until the module reset, even if write_cache renews it below, so
    // its warning is not repeated for other objects using the same table.
    if (current && !rejected(cache)) {
      if (read_cache(cache, wanted, rows)) {
        t.from_cache = true;
      } else {
        g_cache.rejected.push_back(cache);
        rows.clear();
      }
    }
  }
  // The columns are located in the csv even for a cached table: the labels must still be there.
  const std::vector<std::string> lines = read_lines(o, file);
  const std::size_t first = find_columns(o, t, lines, file);
  for (int k = 0; k < 6; ++k) {
    if (!t.slot_used[k]) continue;
    if (!t.columns_text.empty()) t.columns_text += ",";
    t.columns_text += num(t.column[k]);
  }
  if (s.detailed_messages) {
    core::clear_message();
    if (o.sizing)
      core::post_message(1, "Trying to read " + t.type_flags_label + " data from columns: " + t.columns_text + " in " +
                                file);
    else
      core::post_message(1, "Extracting " + t.type_flags_label + " data for " + t.kind_word + " " + trimmed(o.id) +
                                " from columns: " + t.columns_text);
  }
  if (!t.from_cache) {
    bool complete = true;
    rows = read_csv_rows(o, t, lines, first, error, complete);
    // A first row that was incomplete has already been reported, so it is not also treated as a
    // file without data.
    if (rows.empty() && complete && s.stop_on_no_rows) {
      core::post_message(1, "ERROR 1425 - End of tabular data found with no points read.  Check that file is in correct format.",
                         "File = " + file);
      core::gis_exits();
    }
    // Only a complete read is cached; otherwise a later run would take the shortened table without
    // seeing the error.
    if (s.xf_cache_on && complete && !cache.empty()) write_cache(cache, wanted, rows);
  }
  if (s.detailed_messages) core::console_line("...Finished Extracting Data");

  store_rows(o, s, t, rows, error);

  const std::string tail = " table \"" + trimmed(t.labels[0]) + "\" in " + trimmed(o.source);
  if (!t.xz) {
    if (o.sizing) {
      if (s.detailed_messages)
        core::write_console_and_log(s.log_unit, "Size of " + t.type_flags_label + tail + " = " + num(t.rows));
      if (t.rows == 0) {
        core::post_message(1, "ERROR 1063 - No data values found (zero array size).");
        error = true;
      }
      return;
    }
    if (s.detailed_messages)
      core::write_console_and_log(s.log_unit,
                                  "Read " + t.type_flags_label + tail + " for " + t.kind_word + " " + trimmed(o.id));
    t.supplied.clear();
  }
  if (t.cs_hw) derive_properties(o, t);
  // Derived columns and section processing are only useful on sound input, so errors gathered so
  // far stop here.
  if (error) return;

  if (t.xz) {
    if (t.zero_resistance) {
      at_object(o, 0, "ERROR 1065 - Zero resistance value(s) in cross-section " + in_source(o, t));
      error = true;
    }
    if (t.bad_position) {
      at_object(o, 0, "ERROR 1066 - Invalid P value(s) specified for cross-section " + in_source(o, t));
      error = true;
    }
    if (t.skew > 0.001 && t.xz_count > 0) {
      const real f = static_cast<real>(t.skew_factor);
      // Offsets shrink towards the first point, which stays put: 10 and 14 at 60 degrees become 10
      // and 12. This must precede the processing, which builds widths from the offsets.
      const real first_offset = t.offset[0];
      for (real& x : t.offset) x = first_offset + (x - first_offset) * f;
    }
    section_service(g_services.process_xs != nullptr, "The cross-section processing is");
    g_services.process_xs(o, t, t.kind_word + " " + trimmed(o.id), error);
    // Done after the processing, which takes Manning's n with the sign the caller gave. It matches
    // the sign change derive_properties makes for tables without roughness.
    if (o.is_section && !t.m_flag && !t.n_flag) t.manning_n = -t.manning_n;
  }
  // Storage and loss tables carry no conveyance to check.
  if (o.sizing || !(t.cs_hw || t.xz)) return;
  section_service(g_services.check_conveyance != nullptr, "The section conveyance check is");
  const std::string description = "\"" + t.kind_word + " " + trimmed(o.id) + " [" + t.type_flags_label +
                                  " from Cols " + t.columns_text + " in " + file + "]\"";
  g_services.check_conveyance(o, t, description, error);
}

}  // namespace kivran::structure_hydraulics

// The .px3a civil-design TIN text file: named TIN blocks of points and triangles, and
// super TINs that list TINs by name. METHOD A reads one TIN block after another with its
// own points; METHOD B holds the points of every TIN and applies the TINs by name.

#include <algorithm>
#include <new>
#include <vector>

#include "core/console.h"
#include "core/exit_state.h"
#include "core/numbers.h"
#include "core/paths.h"
#include "core/text.h"
#include "elevation/tin_text.h"
#include "geometry_control/kgc_layer_state.h"

namespace kivran::elevation {

namespace {

using core::str_contains_nocase;

// Turns a px3a text file into triangles that go to hand_off one at a time; points are kept in the
// shared TinSurface, triangles are not kept at all. read_tin_file_px3a picks one of two readers.
// method_a counts the first points block to reserve room, rewinds, then refills the table at each
// points block. method_b makes one pass to count, one to load names, offsets and points, and then
// a search from the top for each TIN to apply. Both place corners through apply_triangle_line,
// since point numbers in the file are local to their TIN.
constexpr std::size_t kNameLength = 512;
const char* const kNonAnsi =
    " File contains non ANSI characters.  Ensure that file is saved in ANSI encoding not UTF-16.";

bool closing(std::string_view line) { return line.find('}') != std::string_view::npos; }
bool opens_super(std::string_view line) { return str_contains_nocase(line, "super_tin {"); }
// The text "tin {" is also the tail of "super_tin {", so a super TIN has to be ruled out first. A
// "tins {" line does not match, because of its s.
bool opens_tin(std::string_view line) { return !opens_super(line) && str_contains_nocase(line, "tin {"); }

// The text between the first and the last double quote; false when it is empty.
bool quoted_name(std::string_view line, std::string& name) {
  // With no quote both positions are npos, with one quote a equals b, and an empty pair gives b =
  // a + 1; all three return false and leave name as it was. With quotes at 5 and 8 the name starts
  // at 6 and is 2 characters long.
  const std::size_t a = line.find('"'), b = line.rfind('"');
  if (a == std::string_view::npos || b <= a + 1) return false;
  name = std::string(line.substr(a + 1, std::min(b - a - 1, kNameLength)));
  return true;
}

std::string list_name(std::string_view line) {
  // An entry of a tins list may stand with or without quotes. It is cut to the same length as in
  // quoted_name, so that an overlong name can still match.
  std::string s = core::str_adjustl_trim(core::str_remove_tabs(core::str_remove_quotes(line)));
  if (s.size() > kNameLength) s.resize(kNameLength);
  return s;
}

// Reads lines until one contains the text; false at the end of the file.
bool find(TinTextFile& f, std::string& line, std::string_view text) {
  // The matching line is consumed and stays in line, so the next read gives the line after it, the
  // first one inside the block.
  while (f.next(line))
    if (str_contains_nocase(line, text)) return true;
  return false;
}

[[noreturn]] void no_tin_data(const TinApplyContext& ctx, int largest_code) {
  tin_message("ERROR 2416 - .px3a file does not contain any TIN data.", {}, "File: " + std::string(core::trim(ctx.args->tin_file)));
  // The hint is added when some line began with a byte of 128 or more, as the byte order mark of a
  // UTF-16 file does (254 or 255).
  if (largest_code >= 128) say(ctx.args->log_unit, kNonAnsi);
  core::gis_exits();
}

// The cast keeps high bytes positive: where char is signed, 255 would come out as -1 and never
// raise the largest code. An empty line counts as 0.
int first_code(const std::string& line) { return line.empty() ? 0 : static_cast<unsigned char>(line[0]); }

// One triangle line: point numbers of a TIN of n points, placed from offset on.
void apply_triangle_line(TinApplyContext& ctx, TinSurface& tin, const std::string& line, long long offset,
                         long long n) {
  std::int64_t p[3];
  if (!read_ints(line, 3, p)) tin_read_error();
  for (int c = 0; c < 3; ++c) {
    // The number is checked against the TIN's own count before the offset is added, so a wrong one
    // is not taken for a point of another TIN. Point 7 of a TIN at offset 100 becomes corner 107.
    if (!valid_point(p[c], n)) tin_read_error();
    tin.corner(c, static_cast<int>(offset + p[c]));
  }
  hand_off(ctx, tin);
}

void read_point_line(TinSurface& tin, const std::string& line) {
  double v[3];
  if (!read_reals(line, 3, v)) tin_read_error();
  tin.push(static_cast<real>(v[0]), static_cast<real>(v[1]), static_cast<real>(v[2]));
}

void method_a(TinApplyContext& ctx, TinSurface& tin) {
  const int log = ctx.args->log_unit;
  say(log, " Processing PX3 TIN using PX3A Read Approach == METHOD A");
  TinTextFile f(ctx.args->tin_file);
  say(log, " Looking for start of PX3 TIN...");
  std::string line;
  int largest_code = 0;
  bool found = false;
  // Codes are gathered during the search because they matter only when no TIN turns up, and in
  // that case the loop has been through the whole file.
  while (f.next(line)) {
    largest_code = std::max(largest_code, first_code(line));
    if (opens_super(line))
      tin_fatal("ERROR 2417 - Unable to process a px3a Super TIN file.  Please use px3a single TIN files.");
    if (opens_tin(line)) {
      found = true;
      break;
    }
  }
  if (!found) no_tin_data(ctx, largest_code);
  say(log, " Found start of PX3 TIN.  Determining memory allocation...");
  // Just the first points block is counted, to give the table its starting room. If the file ends
  // without one, nothing is reserved, and any triangles met below end in error 2413.
  if (find(f, line, "points {")) {
    say(log, " Counting PX3 points...");
    long long c = 0;
    while (f.next(line) && !closing(line))
      if (++c % 10000 == 0) running_count(log, c, 8);
    say(log, " Counted " + count_text(c) + " points in PX3 TIN");
    say(log, "Allocating RAM for point data...");
    reserve_tin_points(tin, static_cast<std::size_t>(c),
                       "ERROR 2412 - Could not allocate enough memory (RAM) for point data [Loc B].");
  }
  f.rewind();
  // Stops at the same opening line as the first search did, so whatever stands ahead of the first
  // TIN is passed over again.
  while (f.next(line) && !opens_tin(line)) {
  }
  say(log, " Rewound to start of PX3 TIN...");
  bool any_points = false;
  // TIN boundaries are not looked at from here on. Later TINs are handled because their blocks
  // come up in turn, which needs the points of a TIN to stand before its triangles.
  while (f.next(line)) {
    if (str_contains_nocase(line, "points {")) {
      say(log, " Reading PX3 points...");
      // Every points block starts the table afresh and holds all of its own points.
      tin.clear();
      while (f.next(line) && !closing(line)) {
        read_point_line(tin, line);
        any_points = true;
        if (tin.size() % 10000 == 0) running_count(log, tin.size(), 8);
      }
      say(log, "Read " + count_text(tin.size()) + " points from PX3 TIN.");
    } else if (str_contains_nocase(line, "triangles {")) {
      // any_points is set by a point line, not by the block's opening, so an empty first points
      // block followed by triangles ends here too.
      if (!any_points) tin_fatal("ERROR 2413 - No points found in PX3 TIN before triangles {.");
      say(log, " Reading PX3 triangles...");
      ctx.new_surface();
      long long c = 0;
      while (f.next(line) && !closing(line)) {
        apply_triangle_line(ctx, tin, line, 0, tin.size());
        if (++c % 10000 == 0) running_count(log, c, 8);
      }
      say(log, " Processed " + count_text(c) + " triangles from PX3 TIN.");
    }
  }
  f.close();
}

void method_b(TinApplyContext& ctx, TinSurface& tin) {
  const int log = ctx.args->log_unit;
  say(log, " Processing PX3 TIN using PX3A Read Approach == METHOD B");
  TinTextFile f(ctx.args->tin_file);
  say(log, " Counting points in PX3 TIN...");
  std::string line;
  long long lines = 0;
  int largest_code = 0;
  // Wraps the reading for the counting pass, so that the nested loops below all add to the same
  // line count and largest code.
  auto next = [&]() {
    if (!f.next(line)) return false;
    if (++lines % 100000 == 0) core::console_text(core::pad_left(count_text(lines), 12));
    largest_code = std::max(largest_code, first_code(line));
    return true;
  };
  int n_super = 0, n_tins = 0;
  long long n_listed = 0, total = 0;
  while (next()) {
    if (opens_super(line)) {
      ++n_super;
      bool more = true;
      // more tells a found block from the end of the file; when the file ends first, the counting
      // loop is not entered.
      while ((more = next()) && !str_contains_nocase(line, "tins {")) {
      }
      if (more)
        while (next() && !closing(line)) ++n_listed;
    } else if (opens_tin(line)) {
      ++n_tins;
      bool more = true;
      while ((more = next()) && !str_contains_nocase(line, "points {")) {
      }
      long long c = 0;
      if (more)
        while (next() && !closing(line)) ++c;
      total += c;
      say(log, "Counted " + count_text(c) + " points in tin surface " + count_text(n_tins) +
                   ". Total points counted " + count_text(total));
    }
  }
  if (n_tins == 0) no_tin_data(ctx, largest_code);
  if (n_super > 0)
    say(log, "File contains " + count_text(n_super) + " supertins, referencing a total of " + count_text(n_listed) +
                 " tins.");
  say(log, "File contains " + count_text(n_tins) + " tins");
  if (n_super == 0 && n_tins >= 2)
    tin_message("CHECK 2477 - px3a file has more than 1 tin, without super_tin.",
                "Tins will be processed in the order they are written in px3a file.");
  std::vector<std::string> names, refs;
  std::vector<long long> offsets, counts;
  try {
    names.assign(static_cast<std::size_t>(n_tins), std::string());
    offsets.assign(static_cast<std::size_t>(n_tins), 0);
    counts.assign(static_cast<std::size_t>(n_tins), 0);
  } catch (const std::bad_alloc&) {
    tin_fatal("ERROR 2412 - Could not allocate enough memory (RAM) for px3a tin names");
  }
  say(log, " Allocating RAM for point data...");
  reserve_tin_points(tin, static_cast<std::size_t>(total),
                     "ERROR 2412 - Could not allocate enough memory (RAM) for px3a TIN points");
  say(log, "... done");
  const std::string overflow = "Should not be here [kdrdtin, px3a method b npoints > maxpoints], please contact " +
                               std::string(core::kSupportContact);
  const int width = total < 1000000 ? 8 : total < 100000000 ? 10 : 14;

  // Names and points.
  f.rewind();
  // TINs are numbered in file order from 1, as in the counting pass and again in the search below.
  // Names, offsets and counts are stored by this number, so all three passes must agree on which
  // lines open a TIN.
  int t = 0;
  while (f.next(line)) {
    if (opens_super(line)) {
      if (!find(f, line, "tins {")) break;
      while (f.next(line) && !closing(line)) refs.push_back(list_name(line));
    } else if (opens_tin(line)) {
      if (++t > n_tins) tin_internal_stop(log, overflow);
      const auto ti = core::index0(t);
      // The table size before a TIN's first point is its offset: TINs of 100 and 40 points get 0
      // and 100.
      offsets[ti] = tin.size();
      bool named = false, points = false;
      while (f.next(line)) {
        if (str_contains_nocase(line, "points {")) {
          points = true;
          break;
        }
        // The first readable name is kept. An unreadable one gives a warning and the next line
        // with the word is tried; if none can be read, the entry stays empty.
        if (!named && str_contains_nocase(line, "name")) {
          named = quoted_name(line, names[ti]);
          if (!named) tin_message("WARNING 2478 - Unable to read TIN name in px3a file.", {}, "Line: " + line);
        }
      }
      long long k = 0;
      if (points)
        while (f.next(line) && !closing(line)) {
          if (tin.size() + 1 > total) tin_internal_stop(log, overflow);
          read_point_line(tin, line);
          if (++k % 10000 == 0) running_count(log, k, width);
        }
      counts[ti] = k;
      say(log, " Read " + count_text(k) + " points from tin with name: " + names[ti]);
    }
  }
  // Without a super TIN the TINs' own names become the list, which keeps file order.
  if (n_super == 0) refs = names;

  for (const std::string& ref : refs) {
    say(log, " Rewinding px3a file.");
    // Triangles are read afresh for each listed name, so just the points of all TINs have to fit
    // in memory, at the price of one search through the file per name.
    f.rewind();
    say(log, "Searching px3a file for tin named " + ref);
    int tin_no = 0;
    bool found = false;
    std::string name;
    while (f.next(line)) {
      if (opens_super(line) || !opens_tin(line)) continue;
      // Counted before the name is read, so a TIN skipped for an unreadable name still takes its
      // number and later TINs keep their right offsets.
      ++tin_no;
      // Stricter than the loading pass: the name must be on the line directly after the opening
      // one, or the run ends.
      if (!f.next(line) || !str_contains_nocase(line, "name"))
        tin_fatal("ERROR 2478 - Expecting TIN name.", {}, "Line: " + line);
      if (!quoted_name(line, name)) {
        tin_message("WARNING 2478 - Unable to read TIN name in px3a file.", {}, "Line: " + line);
        continue;
      }
      if (core::str_equal_nocase(name, ref)) {
        found = true;
        break;
      }
    }
    if (!found) tin_fatal("ERROR 2479 - Unable to find tin named " + ref + " in px3a file.");
    if (tin_no > n_tins) tin_internal_stop(log, overflow);
    const auto ti = core::index0(tin_no);
    ctx.new_surface();
    long long c = 0;
    if (find(f, line, "triangles {")) {
      say(log, "Reading PX3 triangles for tin " + name);
      while (f.next(line) && !closing(line)) {
        apply_triangle_line(ctx, tin, line, offsets[ti], counts[ti]);
        if (++c % 10000 == 0) running_count(log, c, 8);
      }
    }
    say(log, " Processed " + count_text(c) + " triangles from PX3 TIN.");
  }
  say(log, " Finished processing PX3 tin file " + core::file_stem(ctx.args->tin_file));
  tin.clear();
  f.close();
}

}  // namespace

// A read approach of 2 selects method_b and any other value method_a, which refuses a super TIN
// that it meets before the first TIN.
void read_tin_file_px3a(TinApplyContext& ctx, TinSurface& tin) {
  if (geometry_control::kgc_layer_state().px3a_read_approach == 2)
    method_b(ctx, tin);
  else
    method_a(ctx, tin);
}

}  // namespace kivran::elevation

// The .tin text file: a TIN card, then VERT n with n vertex lines and TRI m with m triangle
// lines, up to ENDT.

#include <algorithm>
#include <new>

#include "core/text.h"
#include "elevation/tin_text.h"

namespace kivran::elevation {

namespace {

// Room is taken as vertices arrive, so a count that overstates the file costs nothing.
constexpr std::int64_t kReserveLimit = 1 << 20;

std::string_view from_column(const std::string& line, std::size_t column) {
  return column <= line.size() ? std::string_view(line).substr(column - 1) : std::string_view();
}

}  // namespace

void read_tin_file_tin(TinApplyContext& ctx, TinSurface& tin) {
  const int log = ctx.args->log_unit;
  TinTextFile f(ctx.args->tin_file);
  std::string line;
  if (!f.next(line) || !is_card(line, "TIN")) tin_fatal("ERROR 2411 - .tin file is not a GUX .tin format.");
  bool table = false;
  while (f.next(line)) {
    if (is_card(line, "BEGT")) {
      say(log, "Found start of GUX TIN...");
    } else if (is_card(line, "VERT")) {
      std::int64_t n = 0;
      if (!read_ints(from_column(line, 5), 1, &n)) tin_read_error();
      say(log, "Allocating RAM for point data...");
      if (table) tin_fatal("ERROR 2412 - Could not allocate enough memory (RAM) for point data [Loc A].");
      table = true;
      n = std::max<std::int64_t>(n, 0);
      reserve_tin_points(tin, static_cast<std::size_t>(std::min(n, kReserveLimit)),
                         "ERROR 2412 - Could not allocate enough memory (RAM) for point data [Loc A].");
      say(log, "TIN has " + count_text(n) + " points.  Reading points...");
      for (std::int64_t k = 1; k <= n; ++k) {
        double v[3];
        if (!f.next(line) || !read_reals_across(f, line, 3, v)) tin_read_error();
        tin.push(static_cast<real>(v[0]), static_cast<real>(v[1]), static_cast<real>(v[2]));
        if (k % 10000 == 0) running_count(log, k, 8);
      }
    } else if (is_card(line, "TRI")) {
      std::int64_t m = 0;
      if (!read_ints(from_column(line, 4), 1, &m)) tin_read_error();
      say(log, " TIN has " + count_text(m) + " triangles.  Reading triangles and assigning Zpts...");
      const std::int64_t n = tin.size();
      for (std::int64_t k = 1; k <= m; ++k) {
        std::int64_t p[3];
        if (!f.next(line) || !read_ints_across(f, line, 3, p)) tin_read_error();
        // A triangle before VERT, or naming a vertex the table does not hold, is unreadable.
        for (int c = 0; c < 3; ++c) {
          if (!valid_point(p[c], n)) tin_read_error();
          tin.corner(c, static_cast<int>(p[c]));
        }
        if (k % 10000 == 0) running_count(log, k, 8);
        hand_off(ctx, tin);
      }
    } else if (is_card(line, "ENDT")) {
      say(log, " Found end of GUX TIN...");
      break;
    }
  }
  f.close();
}

}  // namespace kivran::elevation

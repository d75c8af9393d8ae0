/*
 * Fills a channel's hydraulic table from a text file of fixed columns, in one of two layouts. The
 * unit is searched line by line for the block whose ID matches the section reference. A label
 * block already holds levels, areas and conveyances, so its rows are copied and each conveyance is
 * turned into a perimeter. A SECTION block holds offset and elevation points, which are coded by
 * their bank markers and handed to jo_process_xs to build the table. Outside sizing runs, both
 * layouts end with a conveyance check and the filling of unset inverts.
 */
#include <algorithm>
#include <cmath>
#include <vector>

#include "core/console.h"
#include "core/numbers.h"
#include "core/text.h"
#include "core/units.h"
#include "structure_hydraulics/package_sections.h"
#include "structure_hydraulics/sh_messages.h"
#include "structure_hydraulics/structure_settings.h"

namespace kivran::structure_hydraulics {
namespace {

using core::trimmed;

// Columns count from 1 with both ends included, so 10 to 21 gives 12 characters. A line too short
// to reach the first column gives an empty string, because substr throws on a start beyond the
// end; one that stops inside the range gives what it has.
std::string columns(const std::string& line, std::size_t first, std::size_t last) {
  if (line.size() < first) return {};
  return line.substr(first - 1, last - first + 1);
}

// A real of fixed columns: blank is 0; false when unreadable.
bool column_real(const std::string& line, std::size_t first, std::size_t last, double& v) {
  const std::string f(core::trim(columns(line, first, last)));
  v = 0;
  return f.empty() || core::parse_real(f, v);
}

// A blank line, or one whose first non-blank character starts a comment, ends a table.
bool ends_rows(const std::string& line) {
  const std::string_view t = core::trim(line);
  return t.empty() || t[0] == '!' || t[0] == '#';
}

}  // namespace

// The rewind on entry lets sections be asked for in any order on the same unit, which stays open.
// The bank tops are set in section mode only. When sizing, the label layout writes nothing to the
// table and returns just a row count.
void read_ulma_sections(int unit, std::string_view file_name, SectionReference& ref, real manning_n, double x,
                        double y, const XzPoints& pts, const SectionColumns& t, std::span<real, 2> left_top,
                        std::span<real, 2> right_top, std::int32_t& n_rows, bool section_mode,
                        std::int32_t label_width, bool sizing, bool& error) {
  const StructureSettings& set = structure_settings();
  const bool error_on_entry = error;
  // A unit without a file behaves like an empty one: next() fails at once and the search ends as
  // not found.
  core::UnitFile* file = core::unit_file(unit);
  if (file != nullptr) file->rewind();
  std::int64_t line_no = 0;
  std::string line;
  const auto next = [&](std::string& l) {
    if (file == nullptr || !file->read_line(l)) return false;
    ++line_no;
    return true;
  };
  core::console_text("...Channel: " + trimmed(ref.channel_id) + " ...searching for ULMA X-Sect: " + trimmed(ref.topo_id) +
                     "...");
  const auto fail = [&](std::string_view text) {
    sh_message(1, x, y, text);
    error = true;
  };
  const auto read_error = [&] { fail("ERROR 1074 - Reading ULMA processed data file.  Line:" + core::edit_i(line_no, 8)); };
  const auto end_of_file = [&] { fail("ERROR 1075 - Unexpected end of ULMA processed data file encountered."); };
  // This sets the error but does not stop the search, so faults in the section's data can be
  // reported in the same call.
  if (manning_n < real(0.001))
    fail("ERROR 1071 - A Manning's n value must be specified for an ULMA based channel: " + trimmed(ref.channel_id));

  const auto set_inverts = [&] {
    if (n_rows < 1) return;
    // An invert below -99998 counts as unset and takes the table's first level; one already given
    // is kept.
    if (ref.us_invert < real(-99998)) ref.us_invert = t.level[0];
    if (ref.ds_invert < real(-99998)) ref.ds_invert = t.level[0];
  };
  bool found = false;
  while (!found && next(line)) {
    if (!section_mode) {
      if (core::ifind(columns(line, 1, 6), "label") == std::string::npos ||
          !core::str_equal_nocase(columns(line, 10, 21), ref.topo_id))
        continue;
      found = true;
      std::string skip;
      if (!next(skip) || !next(skip)) return end_of_file();
      std::int32_t rows = 0, read = 0;
      real last_level = 0;
      while (next(line) && !ends_rows(line)) {
        double f[8];
        for (std::size_t k = 0; k < 8; ++k)
          if (!column_real(line, k * 10 + 1, k * 10 + 10, f[k])) return read_error();
        // Sizing counts rows before close ones are merged, so the size can exceed the rows later
        // stored but never falls short of them.
        ++read;
        if (sizing) continue;
        // A row less than 0.001 above the one before gives its place to the next row.
        if (rows > 0 && static_cast<real>(f[1]) < last_level + real(0.001)) --rows;
        const std::size_t r = static_cast<std::size_t>(rows);
        // Rows beyond the table's capacity are dropped, though their fields must still be
        // readable.
        if (r >= t.level.size()) continue;
        t.level[r] = static_cast<real>(f[1]);
        t.area[r] = static_cast<real>(f[5]);
        // This column is conveyance, held here only until the loop below replaces it.
        t.perimeter[r] = static_cast<real>(f[6]);
        t.storage_width[r] = static_cast<real>(f[7]);
        last_level = t.level[r];
        ++rows;
      }
      n_rows = sizing ? read : rows;
      if (sizing) break;
      for (std::size_t r = 0; r < static_cast<std::size_t>(n_rows); ++r) {
        t.vert_res[r] = 1;
        // Manning's K = A^(5/3) / (n P^(2/3)) solved for P gives A^2.5 / (K n)^1.5. With A = 4, K
        // = 100 and n = 0.04, that is 32 / 8 = 4. A conveyance under 0.001 gives 0 instead of a
        // division by almost nothing.
        const real k = t.perimeter[r];
        t.perimeter[r] = k < real(0.001) ? real(0) : std::pow(t.area[r], real(2.5)) / std::pow(k * manning_n, real(1.5));
      }
      flow_widths_from_storage(t, n_rows);
      check_section_conveyance("\"Channel " + trimmed(ref.channel_id) + " [from LABEL " + trimmed(ref.topo_id) + " in " +
                                   std::string(file_name) + "]\"",
                               manning_n, ref.channel_type, {}, {}, {}, 0, t, n_rows, n_rows > 0 ? t.level[0] : 0,
                               CheckBlockKind{.processed_table = true});
      set_inverts();
      break;
    }
    // SECTION mode.
    if (columns(line, 1, 7) != "SECTION") continue;
    std::string label;
    if (!next(label)) return end_of_file();
    if (!core::str_equal_nocase(columns(label, 1, static_cast<std::size_t>(label_width)), ref.topo_id)) continue;
    found = true;
    std::string l;
    if (!next(l) || !next(l)) return end_of_file();
    std::int64_t n = 0;
    if (!core::parse_int(core::trim(columns(l, 1, 10)), n)) return read_error();
    // Checked before any point is stored, since the loop below indexes the point arrays without a
    // check.
    if (n > pts.max_points)
      return fail("ERROR 1072 - Exceeded cross-section XZ array size allocation when reading ULMA data.  Limit of " +
                  int_text(pts.max_points) + " points.");
    std::vector<std::string> markers(static_cast<std::size_t>(n));
    // Without markers the banks are the first and last points, so the whole section lies between
    // them.
    std::int64_t left = 1, right = n;
    for (std::int64_t i = 0; i < n; ++i) {
      if (!next(l)) return end_of_file();
      double off = 0, z = 0, mn = 0;
      if (!column_real(l, 1, 10, off) || !column_real(l, 11, 20, z) || !column_real(l, 21, 30, mn)) return read_error();
      const std::size_t k = static_cast<std::size_t>(i);
      pts.offset[k] = static_cast<real>(off);
      pts.elevation[k] = static_cast<real>(z);
      pts.manning_n[k] = static_cast<real>(mn);
      markers[k] = columns(l, 41, 48);
      if (core::ifind(markers[k], "left") != std::string::npos) left = i + 1;
      if (core::ifind(markers[k], "right") != std::string::npos) right = i + 1;
    }
    if (set.trim_xz_profile) {
      std::int64_t m = 0;
      // Points move towards the front or stay put, so none is overwritten before it is copied.
      // Banks at 3 and 8 of 10 points leave n = 6, left = 1 and right = 6; right is worked out
      // first because it needs the old left.
      for (std::int64_t i = left; i <= right; ++i, ++m) {
        const std::size_t from = core::index0(i), to = static_cast<std::size_t>(m);
        pts.offset[to] = pts.offset[from];
        pts.elevation[to] = pts.elevation[from];
        pts.manning_n[to] = pts.manning_n[from];
        pts.code[to] = 2;
      }
      n = m;
      right = right - left + 1;
      left = 1;
    } else {
      for (std::int64_t i = 1; i <= n; ++i) {
        const std::size_t k = core::index0(i);
        // The bank points themselves count as inside. With banks at 3 and 8 of 10 points, 1 and 2
        // get code 1, 3 to 8 get code 2, and 9 and 10 get code 3; only the outer points have the
        // sign of their n reversed.
        pts.code[k] = i < left ? 1 : i > right ? 3 : 2;
        if (i < left || i > right) pts.manning_n[k] = -pts.manning_n[k];
      }
    }
    // Bank tops either side of the lowest point between the banks.
    const auto z = [&](std::int64_t i) { return core::at1(pts.elevation, i); };
    std::int64_t mid = left;
    for (std::int64_t i = left; i <= right; ++i)
      if (z(i) < z(left)) mid = i;
    real lt = z(left), rt = z(mid);
    for (std::int64_t i = left; i <= mid; ++i) lt = std::max(lt, z(i));
    for (std::int64_t i = mid; i <= right; ++i) rt = std::max(rt, z(i));
    left_top[0] = left_top[1] = lt;
    right_top[0] = right_top[1] = rt;

    XzSectionRequest req;
    req.label = ref.topo_id;
    req.section_name = ref.channel_id;
    req.source_name = "ULMA .dat file";
    req.x = x;
    req.y = y;
    req.effective_area = set.flow_area_effective;
    req.point_codes = true;
    req.manning = true;
    real section_n = manning_n, bed = 0, lb = 0, rb = 0;
    std::string flags;
    const auto count = static_cast<std::int32_t>(n);
    jo_process_xs(req, section_n, pts.offset, pts.elevation, pts.manning_n, pts.code, count, t,
                  static_cast<std::int32_t>(t.level.size()), n_rows, flags, bed, lb, rb, sizing, error);
    if (!sizing && !error) {
      check_section_conveyance("\"Channel " + trimmed(ref.channel_id) + " [from SECTION " + trimmed(ref.topo_id) +
                                   " in " + std::string(file_name) + "]\"",
                               section_n, ref.channel_type, pts.offset, pts.elevation, pts.manning_n, count, t, n_rows,
                               bed, CheckBlockKind{.xz_listing = true});
      set_inverts();
    }
  }
  if (error) return;
  if (found) {
    core::console_line(" ...Found");
  } else if (!error_on_entry) {
    core::console_line();
    fail("ERROR 1073 - Could not find ULMA processed data for Topo ID: " + trimmed(ref.topo_id));
  }
}

}  // namespace kivran::structure_hydraulics

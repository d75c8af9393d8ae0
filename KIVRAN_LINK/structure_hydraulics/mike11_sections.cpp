/*
 * Reads channel section tables from two kinds of MIKE 11 text file: link channels in a network
 * file and processed cross-sections in a section file. Each reader rewinds its unit, finds the
 * entry named by the SectionReference, and copies its rows into the caller's columns. With sizing
 * set it counts the rows and stops there, so a caller can size the columns and call again to fill
 * them. The filling call also turns hydraulic radius into wetted perimeter, supplies inverts that
 * were not given, and passes the table to check_section_conveyance. Failures are reported as
 * messages with error set to true; neither reader clears that flag, so the caller must do so
 * first.
 */
#include <algorithm>
#include <cmath>
#include <vector>

#include "core/numbers.h"
#include "core/text.h"
#include "core/units.h"
#include "structure_hydraulics/package_sections.h"
#include "structure_hydraulics/sh_messages.h"

namespace kivran::structure_hydraulics {

// Scales each storage width by flow area over storage area, the latter summed by trapezoids from
// the first row up. Levels 0 and 1 with storage widths 10 and 20 give a storage area of 15; a flow
// area of 12 then gives 20 * 12 / 15 = 16. The first row, and rows where the sum is still zero,
// take the storage width itself, which avoids a division by zero.
void flow_widths_from_storage(const SectionColumns& t, std::int32_t n_rows) {
  if (n_rows < 1) return;
  t.flow_width[0] = t.storage_width[0];
  real storage = 0;
  for (std::size_t i = 1; i < static_cast<std::size_t>(n_rows); ++i) {
    storage += real(0.5) * (t.storage_width[i] + t.storage_width[i - 1]) * (t.level[i] - t.level[i - 1]);
    t.flow_width[i] = storage != 0 ? t.storage_width[i] * t.area[i] / storage : t.storage_width[i];
  }
}

namespace {

// The lines of the file open on a unit, read from its start, counted for messages.
struct Lines {
  // Null when the unit has no file; next() then returns false at once, so the readers treat it
  // like an empty file.
  core::UnitFile* file;
  std::int64_t number = 0;
  explicit Lines(int unit) : file(core::unit_file(unit)) {
    if (file != nullptr) file->rewind();
  }
  bool next(std::string& line) {
    if (file == nullptr || !file->read_line(line)) return false;
    // Counts successful reads only, so a message about an unreadable value names the line just
    // read.
    ++number;
    return true;
  }
};

std::string upper_left(std::string_view s) { return core::str_upper(std::string(core::trim(s))); }

// The part of a line after its first "=" when the part before contains the keyword.
bool keyword_value(const std::string& line, std::string_view keyword, std::string& after) {
  const std::size_t eq = line.find('=');
  if (eq == std::string::npos) return false;
  // The keyword may stand anywhere before the "=", so a longer key that contains it matches too.
  if (core::ifind(std::string_view(line).substr(0, eq), keyword) == std::string_view::npos) return false;
  after = line.substr(eq + 1);
  return true;
}

// The first `n` items of a list as reals; false when one is missing or unreadable.
bool reals(const std::string& text, std::size_t n, std::vector<double>& out) {
  const std::vector<std::string> items = core::quoted_list_items(text);
  // out has n entries even on failure, but then some may be zero or only partly filled in. Items
  // past the first n are ignored.
  out.assign(n, 0.0);
  if (items.size() < n) return false;
  for (std::size_t i = 0; i < n; ++i)
    if (!core::parse_real(core::trim(items[i]), out[i])) return false;
  return true;
}

bool contains(const std::string& line, std::string_view word) { return core::ifind(line, word) != std::string::npos; }

using core::trimmed;

}  // namespace

void read_link_channel_sections(int unit, std::string_view file_name, SectionReference& ref, double x, double y,
                                const SectionColumns& t, std::int32_t& n_rows, real attribute_length,
                                real& channel_length, bool sizing, bool& error) {
  Lines in(unit);
  sh_message(0, -99999.0, -99999.0,
             "...Channel: " + trimmed(ref.channel_id) + " ...searching for MIKE 11 Link Channel: " + trimmed(ref.branch));
  const auto fail = [&](std::string_view text) {
    sh_message(1, x, y, text);
    error = true;
  };
  const auto end_of_file = [&] { fail("ERROR 1085 - End of MIKE 11 .nwk11 file encountered."); };
  const auto read_error = [&] {
    fail("ERROR 1084 - Reading MIKE 11 .nwk11 file.  Line:" + core::edit_i(in.number, 8));
  };
  std::string line, value;
  // Searches forward only and leaves the matching line in line. The calls below therefore rely on
  // the order of the sections in the file: branches, link channel, geometry, cross-section, then
  // QH relations.
  const auto skip_to = [&](std::string_view word) {
    while (in.next(line))
      if (contains(line, word)) return true;
    return false;
  };
  // The branch definition that holds the channel's chainage.
  bool found = false;
  if (skip_to("[BRANCHES]") && skip_to("[branch]")) {
    const std::string branch = upper_left(ref.branch);
    while (!found && in.next(line)) {
      if (!keyword_value(line, "definitions", value)) continue;
      const std::vector<std::string> items = core::quoted_list_items(value);
      double us = 0, ds = 0;
      std::int64_t kind = 0;
      if (items.size() < 7 || !core::parse_real(core::trim(items[2]), us) || !core::parse_real(core::trim(items[3]), ds) ||
          !core::parse_int(core::trim(items[6]), kind))
        return read_error();
      // A length attribute below -99998 counts as not given, and the branch's chainage span is
      // used. This is set for each definition passed; the search stops at the matching one, so its
      // span is what remains.
      if (attribute_length < real(-99998)) channel_length = static_cast<real>(std::abs(ds - us));
      std::string name(core::trim(items[0]));
      name.erase(std::remove_if(name.begin(), name.end(), core::is_quote), name.end());
      // The chainages may run either way, and both ends count as inside. Rounding lets a
      // whole-number reference match: 100.4 to 250.6 accepts 100 through 251.
      const long lo = std::lround(std::min(us, ds)), hi = std::lround(std::max(us, ds));
      if (upper_left(name.substr(0, 50)) == branch && ref.chainage >= lo && ref.chainage <= hi) {
        found = true;
        // The search ends here but the rows are still read, so a caller has to test error and not
        // just n_rows.
        if (kind != 1) fail("ERROR 1081 - MIKE 11 branch is not a link channel");
      }
    }
  }
  if (!found) {
    return fail("ERROR 1083 - Could not read, or find processed data for MIKE 11 link channel: " + trimmed(ref.topo_id) +
                ", " + trimmed(ref.branch) + ", " + int_text(ref.chainage));
  }
  sh_message(0, -99999.0, -99999.0, sizing ? " ...Found." : " ...Found.  Reading data...");

  // Whatever ends the reading early leaves no rows behind, never the last channel's count.
  n_rows = 0;
  // Reading goes on from the matched definition, so this finds the first link channel block after
  // it.
  if (!skip_to("[linkchannel]")) return end_of_file();
  std::vector<double> v;
  std::vector<double> geometry;
  for (;;) {
    if (!in.next(line)) return end_of_file();
    if (keyword_value(line, "Geometry", value)) {
      if (!reals(value, 2, geometry)) return read_error();
      break;
    }
  }
  std::vector<double> cs_level, cs_width;
  if (!skip_to("[Cross_Section]")) return end_of_file();
  for (;;) {
    if (!in.next(line)) return end_of_file();
    if (contains(line, "EndSect")) break;
    if (!keyword_value(line, "Data", value)) continue;
    // Tested before the new point is stored, so a section with exactly the limit is accepted.
    if (static_cast<std::int32_t>(cs_level.size()) >= kMaxLinkChannelLevels)
      sh_fatal(1, x, y,
               "ERROR 1082 - Exceeded maximum number of elevations allowed for a link channel cross-section.  Limit is " +
                   int_text(kMaxLinkChannelLevels));
    if (!reals(value, 2, v)) return read_error();
    cs_level.push_back(v[0]);
    cs_width.push_back(v[1]);
  }
  if (!skip_to("[QH_Relations]")) return end_of_file();
  std::int32_t rows = 0;
  for (;;) {
    if (!in.next(line)) return end_of_file();
    if (contains(line, "EndSect")) break;
    if (!keyword_value(line, "Data", value)) continue;
    if (!reals(value, 3, v)) return read_error();
    // A sizing pass writes each row over the first one while rows keeps counting, so one-row
    // columns are enough. In a filling pass, rows beyond the end of the columns are dropped.
    const std::size_t r = sizing ? 0 : static_cast<std::size_t>(rows);
    if (r < t.level.size()) {
      t.level[r] = static_cast<real>(v[0]);
      t.area[r] = static_cast<real>(v[1]);
      t.perimeter[r] = static_cast<real>(v[2]);
    }
    ++rows;
  }
  n_rows = rows;
  // Leaves before the conversions and the inverts, so a sizing pass does not change ref.
  if (sizing) return;
  n_rows = std::min<std::int32_t>(rows, static_cast<std::int32_t>(t.level.size()));
  const std::size_t ncs = cs_level.size();
  for (std::size_t r = 0; r < static_cast<std::size_t>(n_rows); ++r) {
    real w = 0;
    if (ncs >= 2) {
      std::size_t hi = ncs - 1;
      // Finds the first section point strictly above the row's level. Rows outside the section use
      // its first or last segment and are extrapolated: levels 0 and 2 with widths 4 and 8 give 6
      // at level 1 and 10 at level 3.
      for (std::size_t k = 0; k < ncs; ++k)
        if (cs_level[k] > t.level[r]) {
          hi = std::max<std::size_t>(k, 1);
          break;
        }
      const std::size_t lo = hi - 1;
      const double f = (t.level[r] - cs_level[lo]) / (cs_level[hi] - cs_level[lo]);
      w = static_cast<real>(cs_width[lo] + f * (cs_width[hi] - cs_width[lo]));
    } else if (ncs == 1) {
      w = static_cast<real>(cs_width[0]);
    }
    t.storage_width[r] = w;
    t.flow_width[r] = w;
    const real radius = t.perimeter[r];
    // Until here the column holds the hydraulic radius from the file. Area 12 and radius 1.5 give
    // a perimeter of 8; a radius below 0.001 gives 0 instead of a huge quotient.
    t.perimeter[r] = radius < real(0.001) ? real(0) : t.area[r] / radius;
    t.vert_res[r] = 1;
  }
  if (ref.us_invert < real(-99998)) ref.us_invert = static_cast<real>(geometry[0]);
  if (ref.ds_invert < real(-99998)) ref.ds_invert = static_cast<real>(geometry[1]);
  const real mean = (ref.us_invert + ref.ds_invert) / 2;
  // The file's levels are heights above the invert, so inverts of 10 and 9 lift a level of 0.5 to
  // 10. This must follow the width interpolation, which compares the unshifted levels with the
  // section's own.
  for (std::size_t r = 0; r < static_cast<std::size_t>(n_rows); ++r) t.level[r] += mean;
  check_section_conveyance("\"Channel " + trimmed(ref.channel_id) + " [from LINK " + trimmed(ref.branch) + " in " +
                               std::string(file_name) + "]\"",
                           ref.manning_n, ref.channel_type, {}, {}, {}, 0, t, n_rows, n_rows > 0 ? t.level[0] : 0,
                           CheckBlockKind{.processed_table = true});
}

void read_processed_sections(int unit, std::string_view file_name, SectionReference& ref, double x, double y,
                             const SectionColumns& t, std::int32_t& n_rows, bool sizing, bool& error) {
  Lines in(unit);
  sh_message(0, -99999.0, -99999.0,
             "...Channel: " + trimmed(ref.channel_id) + " ...searching for MIKE 11 X-Sect: " + trimmed(ref.branch) + "  " +
                 trimmed(ref.topo_id) + "  " + int_text(ref.chainage));
  const auto fail = [&](std::string_view text) {
    sh_message(1, x, y, text);
    error = true;
  };
  // A line starting with "***" closes a block, whose first three lines are topo-id, branch and
  // chainage.
  const auto block_end = [](const std::string& l) { return l.rfind("***", 0) == 0; };
  const std::string topo = upper_left(ref.topo_id), branch = upper_left(ref.branch);
  std::string line, l_topo, l_branch, l_chain;
  bool with_data = false;
  std::int32_t rows = 0;
  while (in.next(l_topo)) {
    if (block_end(l_topo)) continue;
    if (!in.next(l_branch) || !in.next(l_chain))
      return fail("ERROR 1090 - End of MIKE 11 cross-section data file encountered.");
    const std::vector<std::string> items = core::quoted_list_items(l_chain);
    double chainage = 0;
    if (items.empty() || !core::parse_real(core::trim(items[0]), chainage))
      return fail("ERROR 1089 - Reading MIKE 11 cross-section data file.  Line:" + core::edit_i(in.number, 8));
    // The file's chainage is rounded to a whole number before the comparison, so 1250.4 matches a
    // reference of 1250.
    const bool match = upper_left(l_topo) == topo && upper_left(l_branch) == branch && std::lround(chainage) == ref.chainage;
    if (!match) {
      while (in.next(line) && !block_end(line)) {
      }
      continue;
    }
    bool at_end = false, processed = false;
    while (!processed) {
      if (!in.next(line) || block_end(line)) {
        at_end = true;
        break;
      }
      processed = contains(line, "PROCESSED");
    }
    // A matching block without processed data ends the search with error 1088; later blocks are
    // not tried.
    if (at_end) break;
    // Skips the two lines between the marker and the rows. A failed read needs no test here, as
    // the loop below then ends at once.
    in.next(line);
    in.next(line);
    std::vector<double> v;
    while (in.next(line) && !block_end(line)) {
      if (!reals(line, 6, v))
        return fail("ERROR 1089 - Reading MIKE 11 cross-section data file.  Line:" + core::edit_i(in.number, 8));
      const std::size_t r = sizing ? 0 : static_cast<std::size_t>(rows);
      if (r < t.level.size()) {
        t.level[r] = static_cast<real>(v[0]);
        t.area[r] = static_cast<real>(v[1]);
        t.perimeter[r] = static_cast<real>(v[2]);
        t.storage_width[r] = static_cast<real>(v[3]);
        // The fifth value of a row must be readable but is not kept.
        t.vert_res[r] = static_cast<real>(v[5]);
      }
      ++rows;
    }
    with_data = true;
    break;
  }
  if (!with_data) {
    return fail("ERROR 1088 - Could not read, or find processed data for MIKE 11 cross-section: " + trimmed(ref.topo_id) +
                ", " + trimmed(ref.branch) + ", " + int_text(ref.chainage));
  }
  // Reached only on success; every failure above returns with the caller's n_rows unchanged,
  // whereas the link channel reader sets it to zero before reading rows.
  n_rows = rows;
  if (!sizing) {
    n_rows = std::min<std::int32_t>(rows, static_cast<std::int32_t>(t.level.size()));
    for (std::size_t r = 0; r < static_cast<std::size_t>(n_rows); ++r) {
      const real radius = t.perimeter[r];
      t.perimeter[r] = radius < real(0.001) ? real(0) : t.area[r] / radius;
    }
    // The file rows give no flow width, so that column is derived here, before the conveyance
    // check receives the table.
    flow_widths_from_storage(t, n_rows);
    check_section_conveyance("\"Channel " + trimmed(ref.channel_id) + " [from Branch " + trimmed(ref.branch) +
                                 "; Topo-ID " + trimmed(ref.topo_id) + "; Chainage " + int_text(ref.chainage) + " in " +
                                 std::string(file_name) + "]\"",
                             ref.manning_n, ref.channel_type, {}, {}, {}, 0, t, n_rows, n_rows > 0 ? t.level[0] : 0,
                             CheckBlockKind{.processed_table = true});
    if (n_rows > 0) {
      // A section has one position, so both missing inverts take the level of its first row.
      if (ref.us_invert < real(-99998)) ref.us_invert = t.level[0];
      if (ref.ds_invert < real(-99998)) ref.ds_invert = t.level[0];
    }
  }
  sh_message(0, -99999.0, -99999.0, " ...Found");
}

}  // namespace kivran::structure_hydraulics

/*
 * Finds, copies and normalises the parts of a MapInfo header, reading through mif_read_line, so
 * lines arrive cut to kMifLineLength. One lookup opens and closes a file by name and falls back on
 * a default; the other works on an open unit and moves its position. The two text routines build
 * on each other: normalise first, then drop the bounds.
 */
#include "gis/mif_header.h"

#include <cstdio>

#include "core/console.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "core/opener.h"
#include "core/paths.h"
#include "core/prompts.h"
#include "core/text.h"
#include "core/units.h"
#include "gis/gis_layer_table.h"
#include "gis/mif_reader.h"

namespace kivran::gis {

namespace {

}  // namespace

std::string mifReadCoordSysLine(std::string_view file_name) {
  const std::string name = core::str_adjustl_trim(file_name);
  if (!core::find_input_path(name)) {
    core::console_line();
    gis_message(1, cat({"WARNING 0307 - No MapInfo Projection or mif header file ", name, " found."}),
            "               Non-Earth Coordinates will be used.  [mifReadCoordSysLine]");
    core::pause_simulation();
    return std::string(kNonEarthCoordSys);
  }
  int unit = 0;
  core::open_unit(unit, "I ", name, 1);
  // Starting from the default means that a file without a CoordSys line, or one that fails to open
  // as a unit, still gives a usable line.
  std::string result(kNonEarthCoordSys);
  core::UnitFile* f = core::unit_file(unit);
  if (!f) {
    gis_message(1, "WARNING 0312 - Problems finding CoordSys line in .mif file");
    core::pause_simulation();
  } else {
    std::string line;
    while (mif_read_line(unit, line)) {
      if (core::str_contains_nocase(line, "CoordSys")) {
        result = std::string(core::trim(line));
        break;
      }
    }
  }
  core::close_unit(unit);
  return result;
}

// On success the unit stands just behind the CoordSys line, so the caller can read on from there.
// The optional flag tells a match from an empty result.
std::string mif_find_coordsys_line(int unit, bool* found) {
  if (found) *found = false;
  if (!core::unit_file(unit)) {
    gis_message(1, "WARNING 0306 - Problems finding CoordSys line in .mif file.");
    return {};
  }
  std::string line;
  while (mif_read_line(unit, line)) {
    if (core::str_contains_nocase(line, "CoordSys")) {
      if (found) *found = true;
      return std::string(core::trim(line));
    }
  }
  return {};
}

// The source is rewound first, so its earlier position does not matter. The "Columns" line is
// consumed but not copied, which leaves the source at the first column definition and the caller
// to write its own "Columns" line.
void mifCopyHeader(int from_unit, int to_unit) {
  core::console_line(cat({"Copying header info from file unit ", gis_int_text(from_unit),
                          " to ", gis_int_text(to_unit), "..."}));
  core::UnitFile* from = core::unit_file(from_unit);
  core::UnitFile* to = core::unit_file(to_unit);
  if (!from || !to) gis_fatal("ERROR 0301 - Reading data (mifCopyHeader)");
  from->rewind();
  std::string line;
  while (mif_read_line(from_unit, line)) {
    if (core::str_contains_nocase(line, "Columns")) return;
    to->write_line(core::trim_right(line));
  }
  if (std::ferror(from->handle())) gis_fatal("ERROR 0301 - Reading data (mifCopyHeader)");
}

std::string mif_normalise_coordsys(std::string_view text) {
  std::string s = core::str_upper(core::trim(text));
  s = core::str_remove_blanks(s);
  s = core::str_remove_tabs(s);
  s = core::str_remove_quotes(s);
  return core::str_adjustl_trim(s);
}

// The search is case-sensitive, so it expects text from mif_normalise_coordsys: the non-earth
// default becomes "COORDSYSNONEARTHUNITSMBOUNDS(..." and is cut to "COORDSYSNONEARTHUNITSM".
std::string mif_coordsys_without_bounds(std::string_view text) {
  const std::size_t at = text.find("BOUNDS");
  if (at != std::string_view::npos && at >= 1) return std::string(text.substr(0, at));
  return std::string(text);
}

}  // namespace kivran::gis

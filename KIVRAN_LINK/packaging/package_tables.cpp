/*
 * Hands the files named inside a packaged input to package_file, after joining each name to the
 * folder of the input that names it. Csv tables go through each_row and GIS layers through
 * each_record, with a callback that picks the cell and drops what names no file; the rainfall list
 * has its own loop, because its data starts at the first line that begins with a number. The one
 * piece of run state read here is event_sources. It must be filled before package_bc_dbase_events
 * runs, otherwise no wildcard is found and sources are packaged as written.
 */
#include "packaging/package_tables.h"

#include <functional>
#include <vector>

#include "control_passes/block_grammar.h"
#include "core/commands.h"
#include "core/line_reader.h"
#include "core/numbers.h"
#include "core/paths.h"
#include "core/text.h"
#include "core/units.h"
#include "gis/gis_close.h"
#include "gis/gis_header_read.h"
#include "gis/gis_layer_table.h"
#include "gis/gis_object.h"
#include "gis/gis_open.h"
#include "packaging/package_files.h"
#include "packaging/package_gather.h"
#include "packaging/package_state.h"

namespace kivran::packaging {

namespace {

// Keeps the first n bytes; a longer text loses its tail without a message.
std::string cut(std::string_view s, std::size_t n) { return std::string(s.substr(0, std::min(n, s.size()))); }

// Field `column` of a comma-separated record: quotes removed, commas inside them kept.
std::string csv_field(const std::string& record, int column) {
  return core::field_value_text(record, core::str_lower(record), "", column);
}

// A cell that names a file: not blank and not a number.
bool names_a_file(const std::string& cell) {
  // A cell such as "0.035" is a value and is passed over, while "curve.csv" fails the conversion
  // to a number and so counts as a file name.
  real value = 0;
  return !core::str_is_blank(cell) && !core::text_to_real(cell, value);
}

// The rows of a csv table after its header line, each handed to `row`; a file without even a
// header has no rows.
void each_row(const std::string& path, const std::function<void(const std::string&)>& row) {
  int unit = 0;
  core::open_unit(unit, "I ", path, 0);
  core::UnitFile* file = core::unit_file(unit);
  std::string line;
  // The first read consumes the header. The unit stays open while `row` runs and is closed once
  // the last row has been handled.
  if (file != nullptr && file->read_line(line)) {
    while (file->read_line(line)) row(line);
  }
  core::close_unit(unit);
}

// The source of a boundary database row; a FEWS source names its file in its second field.
std::string fews_rule(const std::string& source) {
  // The prefix is compared in any letter case: "fews|flow.csv" gives "flow.csv", while "flow.csv"
  // comes back unchanged.
  if (source.size() >= 4 && core::iequals(std::string_view(source).substr(0, 4), "FEWS")) return core::get_field(source, '|', 2);
  return source;
}

// True tells the caller to skip the row; the message has then already been written.
bool blank_source(const std::string& source, const std::string& line) {
  if (!core::str_is_blank(source)) return false;
  pm_line("CHECK 0704 - Skipping bc_dbase line with blank source column: " + core::str_adjustl_trim(line));
  return true;
}

// Each object's attribute record of a GIS layer, read from start to end.
void each_record(const std::string& path, const std::function<void(const std::string&)>& record) {
  gis::GisObject obj;
  gis::gisInitialiseObject(obj);
  int id = gis::OpenGIS(path, "", "I ", false);
  // A layer that does not open yields no records, and the caller is not told.
  if (id <= 0) return;
  gis::gisReadHeader(id);
  std::vector<double> x(gis::kMaxGisVertices), y(gis::kMaxGisVertices);
  while (!gis::gis_layer_table()[id].end_of_data) {
    if (!gis::gisObjectType(id, obj)) break;
    // The geometry of all sections is read ahead of the attribute record; the coordinates and
    // measures it returns are not used.
    for (int part = 1; part <= obj.n_sections; ++part) {
      int n = 0;
      double xc = 0, yc = 0, angle = 0, length = 0;
      gis::gisReadObject(id, obj, x, y, gis::kMaxGisVertices, n, xc, yc, angle, length, false);
    }
    std::string text;
    if (gis::gisReadRecord(id, obj, text, gis::kMaxRecordText)) record(text);
  }
  gis::gisCloseLayer(id);
}

}  // namespace

void package_bc_dbase(const std::string& path, std::string_view xf_tag) {
  const std::string folder = core::path_folder(path);
  each_row(path, [&](const std::string& line) {
    const std::string source = csv_field(line, 2);
    if (blank_source(source, line)) return;
    package_file(core::path_join(folder, fews_rule(source)), kKindSingle, xf_tag);
  });
}

void package_bc_dbase_events(const std::string& path, std::string_view xf_tag) {
  const std::string folder = core::path_folder(path);
  const std::vector<EventSource>& sources = package_state().event_sources;
  each_row(path, [&](const std::string& line) {
    const std::string written = csv_field(line, 2);
    if (blank_source(written, line)) return;
    pm_line_after_blank("Processing source: " + written);
    const std::string source = fews_rule(written);
    std::vector<const EventSource*> flagged;
    // A row's source may hold several wildcards. They are looked for in the text left by
    // fews_rule, in any letter case, and blank or unset ones are passed over. The pointers kept in
    // `flagged` point into the run's table, so that table must not grow or shrink while the row is
    // handled.
    for (const EventSource& s : sources) {
      if (!s.wildcard_set || core::str_is_blank(s.wildcard) || !core::str_contains_nocase(source, core::trim(s.wildcard)))
        continue;
      flagged.push_back(&s);
      pm_line("   Found event wildcard " + std::string(core::trim(s.wildcard)) + " in source " + source);
    }
    // Without a wildcard the source stands for a single file.
    if (flagged.empty()) {
      package_file(core::path_join(folder, source), kKindSingle, xf_tag);
      return;
    }
    std::int64_t events = 1;
    std::vector<std::string> tokens;
    std::vector<std::size_t> current;
    for (const EventSource* s : flagged) {
      // The running product of the name counts: wildcards with 2 and 3 names give 6 events.
      events = s->names.empty() ? 0 : combination_count({events, static_cast<std::int64_t>(s->names.size())});
      tokens.push_back(s->wildcard);
      current.push_back(0);
    }
    pm_line("Attempting to copy " + std::to_string(events) + " events associated with source: " + source);
    std::vector<std::string> names(flagged.size());
    for (std::int64_t e = 1; e <= events; ++e) {
      for (std::size_t k = 0; k < flagged.size(); ++k) names[k] = flagged[k]->names[current[k]];
      package_file(core::path_join(folder, replace_tokens(source, tokens, names)), kKindSingle, xf_tag);
      // Steps `current` like an odometer, with the last wildcard turning fastest. For names {A, B}
      // and {1, 2, 3} the order is A1, A2, A3, B1, B2, B3; a position that runs past its last name
      // returns to 0 and carries to the wildcard before it.
      for (std::size_t k = flagged.size(); k-- > 0;) {
        if (++current[k] < flagged[k]->names.size()) break;
        current[k] = 0;
      }
    }
  });
}

void package_ad_dbase(const std::string& path, const std::string& command, std::string_view xf_tag) {
  std::vector<int> columns;
  // "GLOBAL" is tested first, so a command holding both words takes the global columns. A command
  // with neither ends the run, so `columns` is not empty below.
  if (core::str_contains_nocase(command, "GLOBAL"))
    columns = {2, 7, 8, 9, 10};
  else if (core::str_contains_nocase(command, "BC"))
    columns = {2};
  else
    pm_stop("ERROR 0730 - Expecting one of \"Global\" or \"BC\" for AD database line: " + std::string(core::trim(command)));
  const std::string folder = core::path_folder(path);
  each_row(path, [&](const std::string& line) {
    if (core::str_is_blank(line)) return;
    for (const int column : columns) {
      const std::string cell = csv_field(line, column);
      if (!names_a_file(cell)) continue;
      // Only the text before the first '|' is the file name. The extension is taken from that
      // part, and .mif and .shp names are packaged by extension, others as a single file.
      const std::string name = core::get_field(cell, '|', 1);
      const std::string ext = core::file_extension_lower(name);
      package_file(core::path_join(folder, name), ext == ".mif" || ext == ".shp" ? kKindByExtension : kKindSingle, xf_tag);
    }
  });
}

void package_grid_rf_list(const std::string& path, std::string_view xf_tag) {
  pm_line_after_blank("Processing source: " + core::file_stem(path) + ".csv");
  const std::string folder = core::path_folder(path);
  int unit = 0;
  core::open_unit(unit, "I ", path, 0);
  core::UnitFile* file = core::unit_file(unit);
  // The early returns below go through this, so the unit is closed on those paths too.
  const auto warn_end = [&](std::string_view text) {
    pm_line(text);
    core::close_unit(unit);
  };
  std::string line;
  if (file == nullptr || !file->read_line(line)) return warn_end("WARNING 2733 - Reading rainfall grid file");
  // Passes over heading lines, however many there are. The loop also ends at the end of the file,
  // so the line has to be tested again afterwards.
  while (!core::starts_with_number(line) && !control_passes::unit_at_end(unit))
    if (!file->read_line(line)) return warn_end("WARNING 2733 - Reading rainfall grid file");
  if (!core::starts_with_number(line))
    return warn_end("WARNING 2736 - Reached end of file whilst looking for values in first column.");
  // The first pass uses the line the search above stopped on. Testing `first` before the end of
  // the file keeps a list whose only data line is its last one from being skipped.
  for (bool first = true; first || !control_passes::unit_at_end(unit); first = false) {
    if (!first && !file->read_line(line)) return warn_end("WARNING 2733 - Reading rainfall grid file");
    std::string cleaned = line;
    if (core::substitute_variables(cleaned) || core::str_is_blank(cleaned)) continue;
    const std::vector<std::string> items = core::quoted_list_items(cleaned);
    real time = 0;
    // The time is converted only to check the line. A malformed line ends the list with a warning;
    // grids packaged from earlier lines stay packaged.
    if (items.size() < 2 || !core::text_to_real(items[0], time) || core::str_is_blank(items[1]))
      return warn_end("WARNING 2733 - Reading rainfall grid file");
    package_file(core::path_join(folder, items[1]), kKindByExtension, xf_tag);
  }
  core::close_unit(unit);
}

void pm_material_sources(const std::string& path, std::string_view xf_tag) {
  const std::string folder = core::path_folder(path);
  each_row(path, [&](const std::string& line) {
    const std::string cell = csv_field(line, 2);
    // The second column may hold a plain number instead of a table file, and such rows are passed
    // over.
    if (!names_a_file(cell)) return;
    package_file(core::path_join(folder, core::get_field(cell, '|', 1)), kKindSingle, xf_tag);
  });
}

void pm_nwk_inlet_sources(const std::string& path, std::string_view xf_tag) {
  const std::string folder = core::path_folder(path);
  pm_line_after_blank("Looking for source files reffered to in 1d_nwk attributes...");
  each_record(path, [&](const std::string& record) {
    const std::string inlet = cut(csv_field(record, 11), 256);
    if (core::str_is_blank(inlet) || !core::str_contains_nocase(inlet, ".csv")) return;
    pm_line_after_blank("Found .csv file referenced in 1d_nwk \"Inlet_Type\" attribute.");
    // The attribute may name two files, as in "inlets.csv|curves.csv"; a missing second part comes
    // out blank and is skipped.
    for (int part = 1; part <= 2; ++part) {
      const std::string name = cut(core::get_field(inlet, '|', part), 256);
      if (!core::str_is_blank(name)) package_file(core::path_join(folder, name), kKindSingle, xf_tag);
    }
  });
}

void pm_table_link_sources(const std::string& path, std::string_view xf_tag) {
  const std::string folder = core::path_folder(path);
  pm_line_after_blank("Looking for JOLDA table links...");
  each_record(path, [&](const std::string& record) {
    // The source is the first attribute. It is packaged as written, without expanding event
    // wildcards.
    const std::string source = cut(csv_field(record, 1), kPackageNameLength);
    if (core::str_is_blank(source)) {
      pm_line("CHECK 0709 - Skipping GIS Table link with blank source column: " + core::str_adjustl_trim(record));
      return;
    }
    package_file(core::path_join(folder, source), kKindSingle, xf_tag);
  });
}

}  // namespace kivran::packaging

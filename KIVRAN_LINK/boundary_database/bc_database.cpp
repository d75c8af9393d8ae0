/*
 * Finds the data for one named boundary and hands it to the reader for its format. A call goes
 * from the name to a database line, from that line to a source, and from the source text to the
 * points stored in the caller's columns; a name that is itself a data file skips the database. The
 * per-call state travels in a Work object, while column positions, settings, readers and run
 * events are shared by all calls until the module reset. In sequential mode the database stays
 * open between calls, and successive calls take successive lines until the end of the file clears
 * the mode.
 */
#include "boundary_database/bc_database.h"

#include <algorithm>

#include "boundary_database/bc_detail.h"
#include "boundary_database/fews_series.h"
#include "core/commands.h"
#include "core/console.h"
#include "core/exit_state.h"
#include "core/line_reader.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "core/paths.h"
#include "core/prompts.h"
#include "core/table_cache.h"
#include "core/text.h"
#include "core/units.h"
#include "kivran/module_reset.h"

namespace kivran::boundary_database {

namespace {
// Holds the column positions of the database opened last. Sequential calls after the first reuse
// them, since the label line is read only when the database is opened.
DatabaseColumns g_columns;
DatabaseSettings g_settings;
SourceReaders g_readers = {&zq_one_location, &fews_xml, &fews_csv};
RunEventTable g_events;
}  // namespace

RunEventTable& run_event_table() { return g_events; }

// Copies the run's events into the call, so the overrides below leave the shared table as it was.
// Values are resized to the number of texts: two texts and one value give the second text an empty
// value. The file's own text and name then take slot 0, each by itself, so a name without a text
// changes the value of the first run event and keeps its text.
void add_run_events(BoundaryCall& call, std::string_view file_text, std::string_view file_name) {
  const RunEventTable& t = g_events;
  call.event_texts.assign(t.texts.begin(), t.texts.end());
  call.event_values.assign(t.values.begin(), t.values.end());
  call.event_values.resize(call.event_texts.size());
  const bool text = !core::str_is_blank(file_text), name = !core::str_is_blank(file_name);
  if (!text && !name) return;
  // Without run events there is no slot 0 yet, so one is made before it is written to.
  if (call.event_texts.empty()) {
    call.event_texts.emplace_back();
    call.event_values.emplace_back();
  }
  if (text) call.event_texts[0] = std::string(core::trim(file_text));
  if (name) call.event_values[0] = std::string(core::trim(file_name));
}

DatabaseColumns& bc_db_columns() { return g_columns; }
DatabaseSettings& database_settings() { return g_settings; }
SourceReaders& source_readers() { return g_readers; }
// Puts the built-in readers back, undoing replacements made through the reference that
// source_readers() hands out.
void SourceReaders::reset() { *this = {&zq_one_location, &fews_xml, &fews_csv}; }

void reset_boundary_database() {
  g_columns = DatabaseColumns{};
  g_settings.reset();
  g_readers.reset();
  g_events.reset();
}

// Registers the reset during static initialisation; the bool exists only to make that call happen.
[[maybe_unused]] const bool kResetAdded = add_module_reset(&reset_boundary_database);

// The FEWS prefix is tested before the extension, so "FEWS | flows.xml" is a fews source and
// "flows.xml" an xml one. Text that matches nothing, blank text included, gives none, which
// callers use to tell a plain boundary name from a file name.
SourceKind classify_bc_source(const std::string& text) {
  const std::string t = core::str_adjustl_trim(text);
  if (t.size() >= 4 && core::iequals(std::string_view(t).substr(0, 4), "FEWS")) return SourceKind::fews;
  const std::string e = core::file_extension_lower(t);
  if (e == ".jef" || e == ".jbc" || e == ".jcf") return SourceKind::jolda_fixed;
  if (e == ".kbc" || e == ".kef") return SourceKind::kivran_fixed;
  if (e == ".csv") return SourceKind::csv;
  if (e == ".tot" || e == ".loc") return SourceKind::merux;
  if (e == ".out") return SourceKind::wbnm;
  if (e == ".ts1") return SourceKind::ts1;
  if (e == ".int" || e == ".ext") return SourceKind::zq;
  if (e == ".xml") return SourceKind::xml;
  return SourceKind::none;
}

namespace detail {

// Flags the error and returns, so the caller has to leave by itself after calling it.
void report(BoundaryCall& call, std::string_view line1, std::string_view line2, std::string_view line3) {
  core::post_message(1, line1, line2, line3);
  core::pause_simulation();
  call.error_flag = true;
}

// Callers put no return behind this call: they count on gis_exits ending the run.
void fatal(std::string_view line1, std::string_view line2) {
  core::post_message(1, line1, line2);
  core::gis_exits();
}

// Sets all three lines of the shared message record, so no text of an earlier message is left in
// it.
void note(int mode, std::string_view line1, std::string_view line2, std::string_view line3) {
  core::MessageRecord& rec = core::message_record();
  rec.line(1) = std::string(line1);
  rec.line(2) = std::string(line2);
  rec.line(3) = std::string(line3);
  core::write_message(mode);
}

// Right-aligns the number: 12.5 with width 10 and 3 decimals becomes four blanks and "12.500".
std::string fixed(double value, int width, int decimals) {
  return core::pad_left(core::format_fixed(value, decimals), static_cast<std::size_t>(width));
}
std::string int_field(long long value, int width) {
  return core::pad_left(std::to_string(value), static_cast<std::size_t>(width));
}
std::string num(long long value) { return std::to_string(value); }

// Lines longer than `cut` lose their tail. A unit that is not open gives an empty list, the same
// as an empty file.
std::vector<std::string> read_unit_lines(int unit, std::size_t cut) {
  std::vector<std::string> lines;
  core::UnitFile* f = core::unit_file(unit);
  if (f == nullptr) return lines;
  std::string line;
  while (f->read_line(line)) {
    if (line.size() > cut) line.resize(cut);
    lines.push_back(line);
  }
  return lines;
}

// Stores one point at a 1-based index. The room is the smaller of the stated capacity and the
// length of the first column: with 100 and 50, index 51 is refused with a warning and nothing is
// written.
bool store_point(BoundaryCall& call, Work& w, int index, const double* values, int n) {
  const int room = std::min(call.capacity, static_cast<int>(call.column[0].size()));
  if (index > room) {
    note(0, "WARNING 0109 - Exceeded array size allocation for Col " + quoted(core::trim(w.data_label[0])) +
                " in " + std::string(core::trim(w.source)));
    return false;
  }
  for (int i = 0; i < n && i < kMaxColumns; ++i) {
    std::span<real> col = call.column[static_cast<std::size_t>(i)];
    // A further column that is shorter than the first is passed over for this point, without a
    // message.
    if (static_cast<std::size_t>(index) <= col.size()) core::at1(col, index) = static_cast<real>(values[i]);
  }
  return true;
}

// The ID to look for inside the source: the part before the bar for an "ID|Group" name, else the
// ID column of the database line. It is upper-cased either way.
std::string series_id(const Work& w) {
  if (w.grouped) return core::str_upper(w.group_id);
  return core::str_upper(core::field_value_text(w.line, w.line_lower, "", bc_db_columns().id_col));
}

}  // namespace detail

namespace {

using detail::fatal;
using detail::note;
using detail::quoted;
using detail::report;
using detail::Work;

// The database line with every event text replaced by its value. The search goes on behind
// each inserted value, so a value that holds its own text is replaced once, not forever.
std::string substitute_events(const BoundaryCall& call, std::string line) {
  const std::size_t n = std::min(call.event_texts.size(), call.event_values.size());
  for (std::size_t k = 0; k < n; ++k) {
    // A blank text is no search term, so its event is skipped. Events run in order on the line as
    // changed so far: with A to "B1" and then B to "C", an "A" in the line ends as "C1".
    if (core::str_is_blank(call.event_texts[k])) continue;
    line = core::str_replace_all_nocase(line, call.event_texts[k], core::trim(call.event_values[k]));
  }
  return line;
}

std::string cut(std::string s, std::size_t n) {
  if (s.size() > n) s.resize(n);
  return s;
}

// False stands for both a unit that is not open and the end of the file; callers treat the two
// alike.
bool read_database_line(int unit, std::string& line) {
  core::UnitFile* f = core::unit_file(unit);
  if (f == nullptr || !f->read_line(line)) return false;
  line = cut(line, kDatabaseLineLength);
  return true;
}

// Positions count from 1, and 0 from the lookup means the label is absent, which selects the
// default. Time and Value must be placed before ETC and ID, which fall back on them: with the
// labels Name, Source, Time, Value, ETC is column 3 and ID column 4. Columns 3 and 4 are looked up
// only when the call asks for that many.
void set_columns_from_labels(const std::string& labels, int column_count) {
  DatabaseColumns& c = bc_db_columns();
  auto pos = [&](std::string_view a, std::string_view b, int dflt) {
    int p = core::list_position_nocase(labels, a, 0);
    if (p == 0 && !b.empty()) p = core::list_position_nocase(labels, b, 0);
    return p == 0 ? dflt : p;
  };
  c.name_col = pos("Name", "", 1);
  c.source_col = pos("Source", "", 2);
  c.col_pos[0] = pos("Time", "Column 1", 3);
  c.col_pos[1] = pos("Value", "Column 2", 4);
  c.etc_col = pos("ETC", "", c.col_pos[0]);
  c.id_col = pos("ID", "", c.col_pos[1]);
  c.time_add_col = pos("TimeAdd", "Add Col 1", 5);
  c.value_mult_col = pos("ValueMult", "Mult Col 2", 6);
  c.value_add_col = pos("ValueAdd", "Add Col 2", 7);
  c.col_pos[2] = column_count >= 3 ? pos("Column 3", "", 8) : 8;
  c.col_pos[3] = column_count >= 4 ? pos("Column 4", "", 9) : 9;
}

// Opens the database and reads up to its label line.
void open_database(BoundaryCall& call, Work& w) {
  if (core::str_is_blank(call.database_file))
    fatal("ERROR 0100 - A \"BC DATABASE\" command must occur before a \"READ BC\" command");
  core::console_line("Opening Database...");
  call.database_unit = 0;
  core::open_unit(call.database_unit, "I ", core::trim(call.database_file), 80);
  w.db_folder = core::path_folder(core::trim(call.database_file));
  std::string line;
  // Skips heading lines until one contains both words in any case. The unit is then left just
  // behind the labels, so the next read gives the first entry.
  for (;;) {
    if (!read_database_line(call.database_unit, line))
      fatal("ERROR 0101 - Could not find column labels \"Name\" and \"Source\" in",
            "        " + std::string(core::trim(call.database_file)));
    if (core::ifind(line, "name") != std::string::npos && core::ifind(line, "source") != std::string::npos) break;
  }
  set_columns_from_labels(line, call.column_count);
}

// The unit number goes back to 0 because a sequential call opens the database when it finds a
// number below 1.
void close_database(BoundaryCall& call) {
  core::close_unit(call.database_unit);
  call.database_unit = 0;
}

// Only tables and fixed-field files may be named directly.
const char* direct_refusal(SourceKind kind) {
  switch (kind) {
    case SourceKind::ts1: return "ERROR 0106 - TS1 files can only be specified via the database.";
    case SourceKind::merux: return "ERROR 0106 - ZQ-MERUX files can only be specified via the database.";
    case SourceKind::wbnm: return "ERROR 0106 - WBNM files can only be specified via the database.";
    case SourceKind::zq: return "ERROR 0106 - ZQ Interface files can only be specified via the database.";
    case SourceKind::xml:
    case SourceKind::fews: return "ERROR 0106 - XML files can only be specified via the database.";
    default: return nullptr;
  }
}

// The cache decision for tables read through the database.
void decide_cache(BoundaryCall& call, Work& w) {
  // Direct files and formats other than csv and ts1 go on with the cache flags unset, so their
  // text is read from the source.
  if (!call.use_cache || w.direct) return;
  if (w.kind != SourceKind::csv && w.kind != SourceKind::ts1) return;
  const bool copy_run = core::exit_state().copy_mode;
  w.cache_extension = core::xf_cache_extension();
  const bool current = core::xf_is_current(call.log_unit, w.source, w.cache_path, w.cache_extension,
                                           core::reader_settings().xf_files_include_in_filename);
  const char* what = w.kind == SourceKind::csv ? ".csv" : ".ts1";
  if (current) {
    w.cache_in_use = true;
    // With a current cache the raw file is not opened later in the call, so a copy run opens and
    // closes it here.
    if (copy_run) {
      core::console_line(std::string("Copying raw input ") + what + " file: " + w.source);
      int unit = 0;
      core::open_unit(unit, "I ", w.source, 80);
      core::close_unit(unit);
    }
    return;
  }
  // An outdated ts1 cache is built at once and then read in place of the text. An outdated csv
  // cache leaves the flags unset, so the raw table is read; so does a ts1 file in a copy run.
  if (w.kind == SourceKind::ts1 && !copy_run) {
    core::build_xf_cache(call.log_unit, w.source, w.cache_path, 0, w.cache_extension);
    w.cache_in_use = true;
    w.cache_written = true;
  }
}

// Handles a database line with a blank source, whose value column holds the boundary value itself.
// A value of 2.5 is stored as a flat series of two points, (0, 2.5) and (1, 2.5).
void read_constant_entry(BoundaryCall& call, Work& w) {
  const DatabaseColumns& c = bc_db_columns();
  const double etc = core::field_value_real(w.line, w.line_lower, "", c.etc_col, 0.0);
  const double value = core::field_value_real(w.line, w.line_lower, "", c.col_pos[1], 0.0);
  note(0, "Extracted Entry Time Constant Value of ...:" + detail::fixed(etc, 12, 3),
       "Extracted Constant Boundary Value of .....:" + detail::fixed(value, 12, 3));
  // The comparison with "QC" relies on the type having been upper-cased earlier in the call.
  if (call.bc_type == "QC") call.extra_text = detail::fixed(etc, 10, 3) + detail::fixed(value, 10, 3);
  ++call.bc_counter;
  call.value_count = 2;
  const double p1[2] = {0.0, value};
  const double p2[2] = {1.0, value};
  detail::store_point(call, w, 1, p1, 2);
  detail::store_point(call, w, 2, p2, 2);
  detail::write_constant_entry(call, w);
}

void read_source(BoundaryCall& call, Work& w) {
  switch (w.kind) {
    case SourceKind::csv: detail::read_csv_table(call, w); break;
    case SourceKind::ts1: detail::read_ts1_table(call, w); break;
    case SourceKind::jolda_fixed:
    case SourceKind::kivran_fixed: detail::read_fixed_field(call, w); break;
    case SourceKind::merux: detail::read_merux(call, w); break;
    case SourceKind::wbnm: detail::read_wbnm(call, w); break;
    case SourceKind::zq: detail::read_zq_interface(call, w); break;
    case SourceKind::xml:
    case SourceKind::fews: detail::read_fews(call, w); break;
    case SourceKind::none: break;
  }
}

// Steps of one call up to the finishing steps; returns false where the call ends early.
bool resolve_and_read(BoundaryCall& call, Work& w, bool& opened_database) {
  w.name = cut(call.bc_name, kNameLength);
  if (!call.sequential && core::str_is_blank(w.name)) {
    if (call.size_only) call.value_count = 0;
    return false;
  }
  call.bc_type = core::str_upper(call.bc_type);
  w.ff_label = core::str_adjustl_trim(call.node_id);
  call.value_count = 0;
  if (call.column_count < 2 || call.column_count > 4) {
    core::console_line("Invalid nCol value in ExtractBoundaryFromDatabase");
    core::gis_exits();
  }
  // In sequential mode the name comes from the database line, never from the caller.
  w.db_folder.clear();
  w.name = core::str_adjustl_trim(w.name);
  // A name such as "flow.csv" is taken as the source itself: no database is opened, and the path
  // is used without a database folder in front.
  if (!call.sequential && classify_bc_source(w.name) != SourceKind::none) {
    w.direct = true;
    w.source = w.name;
  } else {
    if (!call.sequential || call.database_unit < 1) {
      open_database(call, w);
      opened_database = true;
      if (call.sequential && !read_database_line(call.database_unit, w.line)) {
        // At the end of the database the mode is switched off and the unit closed, which tells the
        // caller that no entries are left.
        call.sequential = false;
        close_database(call);
        call.value_count = 0;
        return false;
      }
    } else {
      if (!read_database_line(call.database_unit, w.line)) {
        call.sequential = false;
        close_database(call);
        call.value_count = 0;
        return false;
      }
      // Work is new for each call, so the folder has to be worked out again although the database
      // is already open.
      w.db_folder = core::path_folder(core::trim(call.database_file));
    }
    const DatabaseColumns& c = bc_db_columns();
    if (!call.sequential) {
      const std::string first = core::get_field(w.name, '|', 1);
      const std::string second = core::get_field(w.name, '|', 2);
      // "N12|River" gives the ID "N12" and looks up "River" in the name column; plain "River" has
      // a blank second field and stays ungrouped.
      if (!core::str_is_blank(second)) {
        w.grouped = true;
        w.group_id = first;
        if (core::str_is_blank(first))
          fatal("ERROR 0102 - No ID in front of a BC with ID|Group definition: " +
                quoted(core::trim(w.name)) + ".");
        w.name = second;
      }
      if (database_settings().verbose_log) {
        core::post_message(0, std::string(w.grouped ? "Looking for boundary group called: "
                                                    : "Looking for boundary called: ") +
                                  quoted(core::trim(w.name)) + "...");
      } else {
        core::console_text(".");
      }
      // Names are compared in lower case, without outer blanks, and both are cut to the same
      // length. The search starts at the top of the freshly opened database, and the first match
      // wins.
      const std::string wanted = core::str_lower(core::trim(core::str_remove_quotes(w.name)));
      bool found = false;
      std::string line;
      while (read_database_line(call.database_unit, line)) {
        const std::string lower = core::str_lower(line);
        const std::string entry = cut(core::field_value_text(line, lower, "", c.name_col), kNameLength);
        if (core::str_lower(core::trim(entry)) == wanted) {
          found = true;
          w.line = line;
          break;
        }
      }
      if (!found) {
        report(call, "ERROR 0120 - Could not find " + quoted(core::trim(w.name)) + " in database " +
                         quoted(core::trim(call.database_file)));
        return false;
      }
    } else {
      const std::string lower = core::str_lower(w.line);
      w.name = cut(core::field_value_text(w.line, lower, "", c.name_col), kNameLength);
      // A line without a name ends this call only: the mode and the unit stay as they are, so the
      // next call goes on with the following line.
      if (core::str_is_blank(w.name)) {
        call.value_count = 0;
        return false;
      }
      call.bc_name = w.name;
    }
    // Event texts are replaced after the name was matched or taken, so names count as written in
    // the file, while the source and the value columns are read with the events filled in.
    w.line = substitute_events(call, w.line);
    w.line_lower = core::str_lower(w.line);
    note(0, "Found database line: " + std::string(core::trim(w.line)));
    w.source = core::field_value_text(w.line, w.line_lower, "", c.source_col);
    if (call.sequential) call.extra_text = core::trim(w.line);
  }

  w.kind = classify_bc_source(w.source);
  if (w.kind == SourceKind::none) {
    if (!core::str_is_blank(w.source)) {
      report(call, "ERROR 0118 - Data source " + quoted(core::trim(w.source)) +
                       " is not a valid type or file format.");
      return false;
    }
    // Sizing must report the two points that read_constant_entry stores.
    if (call.size_only)
      call.value_count = 2;
    else
      read_constant_entry(call, w);
    return false;
  }
  if (w.kind == SourceKind::fews) {
    // Keeps the part behind the bar as the file, so "FEWS|flows.xml" becomes "flows.xml"; the kind
    // stays fews, having been settled before.
    w.source = core::get_field(w.source, '|', 2);
    if (core::str_is_blank(w.source)) fatal("ERROR 0180 - No File specified after \"FEWS |\".");
  }
  // A kind that only comes through the database is refused before its file is opened.
  if (w.direct) {
    if (const char* refusal = direct_refusal(w.kind)) {
      report(call, refusal);
      return false;
    }
  }
  if (!core::str_is_blank(w.db_folder)) w.source = core::path_join(w.db_folder, w.source);
  decide_cache(call, w);
  // Sources of the zq kind and those with a cache in use are not opened here, so their readers get
  // no text in w.lines.
  if (w.kind != SourceKind::zq && !w.cache_in_use) {
    core::open_unit(w.source_unit, "I ", w.source, 80);
    const bool table = w.kind == SourceKind::csv || w.kind == SourceKind::ts1;
    w.lines = detail::read_unit_lines(w.source_unit, table ? kTableLineLength : kFixedFieldLineLength);
    core::console_line();
  }
  read_source(call, w);
  return true;
}

}  // namespace

void extract_boundary_from_database(BoundaryCall& call) {
  Work w;
  bool opened_database = false;
  // Noted before the work starts, because reaching the end of the database clears call.sequential.
  const bool was_sequential = call.sequential;
  if (resolve_and_read(call, w, opened_database)) {
    // Sizing is finished for direct files too, whereas the reading steps apply only to sources
    // found through the database.
    if (call.size_only)
      detail::finish_sizing(call, w);
    else if (!w.direct)
      detail::finish_reading(call, w);
  }
  if (w.source_unit > 0) core::close_unit(w.source_unit);
  // A single lookup closes the database it opened, also when the name was not found; a sequential
  // one leaves it open for the next call.
  if (!was_sequential && opened_database && call.database_unit > 0) close_database(call);
}

}  // namespace kivran::boundary_database

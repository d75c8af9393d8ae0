/*
 * Second reading of the control file for one 2D domain, in which the objects and cell values it
 * names are stored in that domain's tables and arrays. A grammar walker hands out command lines,
 * each is classified by kind, source and domain, and the match is sent to a cell-value setter, a
 * layer reader or a fixed-column record reader. Storage is first set up from the prescan's counts,
 * and what was stored is compared with them at the end. Domains share the check layers, which are
 * reset at domain 1 and closed at the last one, so they are to be read in that order.
 */
#include "commands/pass2.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "commands/control_settings.h"
#include "commands/prescan.h"
#include "control_passes/first_pass.h"
#include "control_passes/first_pass_settings.h"
#include "core/commands.h"
#include "core/console.h"
#include "core/exit_state.h"
#include "core/line_reader.h"
#include "core/messages.h"
#include "core/not_available.h"
#include "core/numbers.h"
#include "core/paths.h"
#include "core/text.h"
#include "core/units.h"
#include "gis/gis_close.h"
#include "gis/gis_header_read.h"
#include "gis/gis_layer_table.h"
#include "gis/gis_object.h"
#include "gis/gis_open.h"
#include "gis_objects/domain_2d.h"
#include "gis_objects/read_objects_attributes.h"
#include "gis_objects/read_record_items.h"
#include "gis_objects/read_settings.h"
#include "kivran/module_reset.h"

namespace kivran::commands {

namespace cp = kivran::control_passes;
namespace go = kivran::gis_objects;

namespace {

bool has(std::string_view text, std::string_view word) { return core::str_contains_nocase(text, word); }
std::string int_text(int v) { return std::string(core::trim(core::int_to_text(v))); }

// Callers put no return after this and go on to use the value that failed, so they count on the
// exit call not coming back.
void fatal_post(std::string_view line1, std::string_view line2 = {}) {
  core::post_message(1, line1, line2);
  core::gis_exits();
}

// Functions supplied from elsewhere; a null member means the service is absent, and each use here
// tests for that first.
Pass2Hooks g_hooks;

}  // namespace

// Rewinds the layer and reads it to its end, so the caller loses its read position. Points, lines
// and regions without an attribute record are passed over. With a null codes pointer it just
// answers whether a region exists; otherwise one list of codes per region is appended, taken from
// the first attribute item.
bool po_layer_regions(int gis_id, std::vector<std::vector<int>>* codes) {
  gis::gisGotoBeginningOfData(gis_id);
  gis::GisObject obj;
  std::vector<double> x(go::kNextObjectCapacity), y(go::kNextObjectCapacity);
  bool any = false;
  std::string record;
  bool have_record = false;
  while (gis::gis_next_object(gis_id, obj, record, gis::kMaxRecordText, have_record)) {
    int n = 0;
    double cx = 0, cy = 0, angle = 0, length = 0;
    // Each section is read over the one before in the same two buffers, and the coordinates are
    // not used.
    for (int s = 0; s < obj.n_sections; ++s)
      gis::gisReadObject(gis_id, obj, std::span<double>(x), std::span<double>(y), go::kNextObjectCapacity, n, cx, cy,
                         angle, length, false);
    if (!obj.is_region || !have_record) continue;
    any = true;
    if (codes != nullptr) {
      go::RecordItems items(record);
      std::string type;
      items.text_item(type, 256);
      codes->push_back(po_region_codes(normalised_type_text(type)));
    }
  }
  return any;
}

Pass2Hooks& pass2_hooks() { return g_hooks; }

// Grammar switches for a numbered pass. Block balance is checked in pass 0 alone, which also turns
// pauses off; the other passes show the raw line at a pause. The bracketed suffixes differ so that
// a misplaced-block message tells whether pass 0 or a later one met it. Pass 2 is the value used
// in this code's own walk.
cp::BlockGrammarPolicy later_pass_policy(int pass) {
  cp::BlockGrammarPolicy p;
  p.follow_event_files = true;
  p.event_definitions = true;
  p.skip_output_zone_blocks = true;
  p.one_d_blocks = true;
  p.misplaced_full_report = false;
  p.else_skip_needs_end_if = true;
  p.check_balance_at_end = pass == 0;
  p.read_override_files = true;
  p.fixed_column_layout = cp::control_file_layout().fixed_columns;
  if (pass == 3) p.include_line_prefix = "...";
  if (pass == 0) {
    p.pauses = false;
    p.misplaced_no_level = "[16].";
    p.misplaced_wrong_level = "[17].";
  } else {
    p.pause_shows_raw_line = true;
    p.misplaced_no_level = "[14].";
    p.misplaced_wrong_level = "[15].";
    p.else_skip_names_slot = pass == 3;
  }
  return p;
}

// Works out what a line asks for and whether it concerns the given domain, without reading any
// data. An empty code means nothing to do here. The block counter, depth and outside flag live in
// the caller's blocks object, so lines have to be passed in file order and every one of them once,
// or the domain numbering slips.
LineAction classify_control_line(const cp::CommandLine& line, DomainBlocks& blocks, int domain) {
  LineAction a;
  const std::string& c = line.command;
  if (line.fixed_columns) {
    // A record of a fixed-column tree belongs to every domain, wherever it stands.
    const bool cell_values = c == "IWL" || c == "AT";
    // Records with any other code return with an empty code and are skipped by the caller.
    if (!(cell_values || c == "PO" || c == "LP" || c == "FC" || c == "GLO")) return a;
    a.code = c;
    a.legacy_record = true;
    a.record = line.raw;
    if (line.value == "MI" || line.value == "GIS")
      a.source = "MI";
    else if (cell_values && (line.value == "MID" || line.value == "ROWCOL"))
      a.source = "MID";
    a.this_domain = true;
    return a;
  }
  // The counter rises at each start line and is not lowered at an end line, so a domain's number
  // is the position of its start line in reading order. With a single domain these lines are not
  // treated as domain lines at all.
  if (blocks.n_domains > 1 && has(c, "START 2D DOMAIN")) {
    ++blocks.counter;
    blocks.outside = false;
    // Ten nested levels pass; the eleventh start line without an end between stops the run.
    if (++blocks.depth > 10) fatal_post("ERROR 2102 - Exceeded limit on number of levels of embedded 2D Domains.");
    a.domain_line = true;
    return a;
  }
  if (blocks.n_domains > 1 && has(c, "END 2D DOMAIN")) {
    blocks.outside = true;
    if (blocks.depth > 0) --blocks.depth;
    a.domain_line = true;
    return a;
  }
  // From here on the order of the tests matters: the read commands are tried first, then the set
  // commands, and whatever is left is examined as a fixed-column record. A MID read for anything
  // but IWL leaves the code empty.
  if (core::is_read_mid(c)) {
    if (core::is_read_mid_command(c, "IWL")) {
      a.code = "IWL";
      a.source = "MID";
    }
  } else if (core::is_read_gis(c)) {
    const struct {
      std::string_view word, code;
    } kinds[] = {{"PO", "PO"},   {"REPORTING LOCATION", "PO"}, {"LP", "LP"},           {"FC", "FC"},
                 {"GLO", "GLO"}, {"IWL", "IWL"},               {"Auto Terminate", "AT"}};
    // The first matching word decides, so the order of the table counts. Two words give the code
    // PO, but just the reporting locations set the flag that frees the object from the domain
    // blocks.
    for (const auto& k : kinds) {
      if (!core::is_read_gis_command(c, k.word)) continue;
      a.code = k.code;
      a.reporting_location = k.word == "REPORTING LOCATION";
      a.source = "MI";
      break;
    }
  } else if (has(c, "SET")) {
    if (has(c, "IWL")) {
      // A value containing AUTO gives no number to store, so the code stays empty and the line is
      // passed over.
      if (!has(line.value, "AUTO")) a.code = "IWL";
    } else if (has(c, "Auto Terminate")) {
      a.code = "AT";
    }
  } else if (has(c, "PO APPROACH")) {
    // Has to be caught before the branch below: the first five characters, "PO AP", contain PO and
    // would be taken for a fixed-column record.
    return a;
  } else {
    const std::string code = c.substr(0, std::min<std::size_t>(5, c.size()));
    // Fixed-column records carry their code in capitals in the first five columns, and in
    // the next five "MI" or "GIS" when they name a layer instead of cells.
    if (!has(code, "Glob")) {
      // The search is case-sensitive, unlike the other tests. For example, "   PO   MI" followed
      // by a file name has PO in the first five columns and MI in the next five, so it becomes
      // code PO with source MI, and the name is later taken from column 11. Commands starting with
      // Glob were excluded above because in capitals they contain GLO.
      for (const char* kind : {"GLO", "PO", "LP", "FC"})
        if (code.find(kind) != std::string::npos) {
          a.code = kind;
          break;
        }
      if (!a.code.empty()) {
        a.legacy_record = true;
        a.record = c;
        const std::string source = core::str_upper(core::trim(c.size() > 5 ? c.substr(5, 5) : std::string()));
        if (source == "MI" || source == "GIS") a.source = "MI";
      }
    }
  }
  if (a.code.empty()) return a;
  // Reporting locations are exempt from both rules: they may stand outside the blocks and belong
  // to every domain. For the other codes a line belongs to the domain whose start line was the
  // latest one counted.
  a.outside_domains = blocks.n_domains > 1 && blocks.outside && !a.reporting_location;
  a.this_domain = a.reporting_location || blocks.counter == domain;
  return a;
}

// One instance for the whole process, built at first use; the module reset empties it together
// with the hooks.
DomainPlotOutputs& domain_plot_outputs() {
  static DomainPlotOutputs d;
  return d;
}

// The constant exists for its initialiser, which registers the reset when the program loads.
[[maybe_unused]] const bool kResetAdded = add_module_reset([] {
  g_hooks = Pass2Hooks{};
  domain_plot_outputs().reset();
});

// Wraps the reading of one domain: sizes its storage, lends it the initial levels, runs the pass
// and gives the levels back. The current 2D domain must already be the one asked for, since the
// cell arrays take their size from it.
void read_pass2_for_domain(int control_unit, int log_unit, int domain, int n_domains,
                           go::BcCellPicker& picker) {
  DomainPlotOutputs& d = domain_plot_outputs();
  // The lists grow to the larger of the two numbers and are not shrunk, so results of domains read
  // earlier stay in place.
  const std::size_t n = static_cast<std::size_t>(std::max(domain, n_domains));
  if (d.tables.size() < n) d.tables.resize(n);
  if (d.cells.size() < n) d.cells.resize(n);
  const std::size_t k = core::index0(domain);
  DomainCellArrays& cells = d.cells[k];
  cells.resize(go::domain_2d().nx, go::domain_2d().ny);
  // Cells pass 2 sets no level for keep the geometry's; a grid of another size is not the
  // domain's.
  const std::span<real> levels =
      g_hooks.initial_level_grid != nullptr ? g_hooks.initial_level_grid(domain) : std::span<real>{};
  // The same test governs the copy in, the copy back and the release below. If no grid is supplied
  // or its size differs, the levels stay in the cell arrays, as they have no other home.
  const bool bound = !levels.empty() && levels.size() == cells.iwl.size();
  if (bound) std::copy(levels.begin(), levels.end(), cells.iwl.begin());
  kdrdinpf2(control_unit, log_unit, domain, n_domains, d.tables[k], cells, picker);
  if (bound) std::copy(cells.iwl.begin(), cells.iwl.end(), levels.begin());
  // What the run reads of the pass later: the auto-terminate flags, when it assesses them.
  // The levels went back into the domain's own grid.
  if (bound) std::vector<real>().swap(cells.iwl);
  // Swapping with an empty temporary gives the memory back, which a clear would not do.
  if (!control_settings().series_display.auto_terminate) std::vector<std::int32_t>().swap(cells.auto_terminate);
}

// Turns the point into the grid's own axes by the domain angle, then counts cells along them; rows
// run along the second axis and columns along the first. The 3 is one for counting from 1 plus two
// for the border. With the origin at 0,0, no rotation and 10 m cells, the point (25, 7) gives i =
// 0 + 3 = 3 and j = 2 + 3 = 5, which is row 1, column 3.
void display_cell(double x, double y, int& i, int& j) {
  const go::Domain2D& d = go::domain_2d();
  const double dx = x - d.x0, dy = y - d.y0;
  const double c = std::cos(d.angle), s = std::sin(d.angle);
  i = core::trunc_index((c * dy - s * dx) / d.cell_a) + 3;
  j = core::trunc_index((c * dx + s * dy) / d.cell_a) + 3;
}

// Takes indices that include the two-cell border and shows them without it. Both numbers get the
// width of the larger grid dimension so that messages line up: with 120 rows and 80 columns, i = 7
// and j = 14 give "(  5, 12)".
std::string cell_ij_text(int i, int j) {
  const go::Domain2D& d = go::domain_2d();
  const std::size_t width = int_text(std::max(d.n_rows, d.n_cols)).size();
  std::string text(1, '(');
  text += core::pad_left(int_text(i - 2), width);
  text += ',';
  text += core::pad_left(int_text(j - 2), width);
  text += ')';
  return text;
}

// Fills the initial levels or the auto-terminate flags from one source. Values overwrite what is
// there, so among several commands the later one wins; a global value wipes out an earlier table
// or layer, while a table or layer changes just the cells it names.
void set_value_globally_or_spatially(int log_unit, std::string_view name, const CellValueSource& src,
                                     DomainCellArrays& cells, bool integer_target) {
  // Integer targets drop the fraction towards zero, so 1.9 is stored as 1 and -1.9 as -1.
  auto store = [&](std::size_t k, real v) {
    if (integer_target)
      cells.auto_terminate[k] = static_cast<std::int32_t>(std::trunc(v));
    else
      cells.iwl[k] = v;
  };
  switch (src.kind) {
    case CellValueSource::Kind::free_value:
    case CellValueSource::Kind::record_value: {
      const bool record = src.kind == CellValueSource::Kind::record_value;
      std::vector<std::string> items;
      if (record) {
        // The value of a fixed-column record is the ten characters from column 6 to column 15.
        const std::string field(core::trim(src.value.size() > 5 ? src.value.substr(5, 10) : std::string()));
        if (!field.empty()) items.push_back(field);  // a blank field is no value, not a zero
      } else {
        items = core::free_form_items(src.value);
      }
      real v = 0;
      if (items.empty() || !core::text_to_real(items[0], v))
        fatal_post("ERROR 2140 - Reading following line in control file.",
                   "Line = " + std::string(core::trim(src.raw_line)));
      // Just a free-form level is remembered as the domain's single initial level; a fixed-column
      // record fills the cells but leaves this member alone.
      if (!integer_target && !record) cells.initial_water_level = v;
      core::write_console_and_log(log_unit, std::string(name) + " globally set to " + std::string(core::trim(core::real_to_text(v))));
      const std::size_t n = static_cast<std::size_t>(cells.nx) * static_cast<std::size_t>(cells.ny);
      for (std::size_t k = 0; k < n; ++k) store(k, v);
      return;
    }
    case CellValueSource::Kind::mid_table: {
      core::write_console_and_log(log_unit, std::string(name) + " spatially set using " + src.value);
      int unit = 0;
      core::open_unit(unit, "I ", src.value, 0);
      core::UnitFile* file = core::unit_file(unit);
      std::string record;
      int number = 0;
      while (file != nullptr && file->read_line(record)) {
        // Counted before the blank test, so the number in the error message is the line's position
        // in the file.
        ++number;
        if (core::str_is_blank(record)) continue;
        const std::vector<std::string> items = core::free_form_items(record);
        std::int32_t row = 0, col = 0;
        real v = 0;
        if (items.size() < 3 || !core::text_to_int(items[0], row) || !core::text_to_int(items[1], col) ||
            !core::text_to_real(items[2], v)) {
          // The unit is closed first because the call after it ends the run.
          core::close_unit(unit);
          fatal_post("ERROR 2141 - Reading line of .mid file.", "Line Number = " + int_text(number));
        }
        // The offsets come off before the domain check, so the check sees the domain's own
        // numbering; the border of two is added later, when the cell is stored.
        row -= src.row_offset;
        col -= src.col_offset;
        bool outside_error = false;  // never set: outside cells are passed over unreported
        if (!go::check_cell_in_domain(log_unit, row, col, go::kNoCoordinate, go::kNoCoordinate, "XXXX", false,
                                      outside_error))
          continue;
        store(cells.at(row + 2, col + 2), v);
      }
      core::close_unit(unit);
      return;
    }
    case CellValueSource::Kind::gis_layer: {
      go::ObjectsWithAttributesCall c;
      c.gis_id = src.gis_id;
      c.log_unit = log_unit;
      c.mode.integer_values = integer_target;
      c.grids.nx = cells.nx;
      c.grids.ny = cells.ny;
      c.domain = go::domains_2d().current;
      c.attribute_count = 1;
      // The object reader rounds integer values; the flag keeps the truncation of the
      // other sources, so values go through a scratch grid.
      const std::size_t n = static_cast<std::size_t>(cells.nx) * static_cast<std::size_t>(cells.ny);
      constexpr real kUnset = std::numeric_limits<real>::lowest();
      // Cells that no object reaches keep the marker and are skipped below, so they hold on to the
      // value they had before this command. The lowest finite number serves as marker because zero
      // and negative levels are valid input.
      std::vector<real> scratch(n, kUnset);
      c.grids.zc = scratch.data();
      c.mode.integer_values = false;
      gis::GisLayer& layer = gis::gis_layer_table()[src.gis_id];
      // The object reader advances the layer and raises its end flag; the reference is held so
      // that the change is seen here.
      while (!layer.end_of_data) {
        ++c.object_ordinal;
        go::read_gis_objects_with_attributes(c);
      }
      for (std::size_t k = 0; k < n; ++k)
        if (scratch[k] != kUnset) store(k, scratch[k]);
      core::console_line();
      return;
    }
    case CellValueSource::Kind::none:
      fatal_post("ERROR 2140 - Reading following line in control file.",
                 "Line = " + std::string(core::trim(src.raw_line)));
  }
}

// Applies one constriction object to every cell it crosses: width factors, resistance, levels,
// blocked sides and form loss go to the cell's faces, and a line goes to the log and the check
// layer. The arrays are allocated at the first object, and the caller's flag keeps the heading to
// one per domain pass.
void handle_fc_object(int log_unit, const go::NextObjectCall& call, DomainCellArrays& a, bool& header_written) {
  const ControlSettings& cs = control_settings();
  if (cs.solver_select != 1) fatal_post("ERROR 2320 - FC commands not yet supported in VELIX or GPU solver.");
  if (!a.constriction_arrays()) a.allocate_constriction_arrays();
  const go::Domain2D& dom = go::domain_2d();
  const go::FcRecord& r = call.fc;
  const std::string type = core::str_upper(core::trim(r.type));
  if (!header_written) {
    header_written = true;
    auto log = [&](std::string_view t) {
      if (core::UnitFile* f = core::unit_file(log_unit)) f->write_line(t);
    };
    log("");
    log("Flow Constrictions:");
    std::string h = core::pad("   Type      ", 11);
    for (std::string_view t : {"     Grid ", "    Invert", "    Obvert", " u Con Fac", " v Con Fac", " Form Loss",
                               " Manning n", " No. Walls"})
      h += core::pad_left(t, 10);
    h += core::pad_left(" Blocked", 10);
    log(h);
  }
  const bool bc = type == "BC", deck = type == "BD" || type == "FD";
  // A width factor under 0.001 counts as not given and becomes 1, which leaves the face at full
  // width.
  const real u_fac = r.u_width_factor < 0.001 ? real(1) : static_cast<real>(r.u_width_factor);
  const real v_fac = r.v_width_factor < 0.001 ? real(1) : static_cast<real>(r.v_width_factor);
  const real invert = static_cast<real>(r.invert);
  real obvert = static_cast<real>(r.obvert_or_bc_height);
  real n = static_cast<real>(r.mannings_n);
  real walls = static_cast<real>(r.no_walls_or_neg_width);
  if (deck) {
    // Decks store their n as zero or a negative number in the same face arrays where box culverts
    // store a positive wall count, so the sign tells the two apart.
    walls = -1;
    n = -std::max(n, real(0));
  } else if (bc) {
    // The floor also protects the divisions by n further down.
    if (n < real(0.001)) n = real(0.013);
    // A negative entry is a width, turned into a wall count of two per width: with 10 m cells,
    // -2.5 gives 20 / 2.5 = 8. Zero and anything else down to -0.001 becomes 1.
    walls = walls < real(-0.001) ? static_cast<real>(2 * dom.cell_a / std::abs(walls)) : std::max(walls, real(1));
    // For this type the obvert field is a height above the invert: invert 2.0 and height 1.2 give
    // an obvert of 3.2. The minimum height of 0.01 keeps the obvert above the invert.
    obvert = invert + std::max(obvert, real(0.01));
  } else {
    // These two values are not stored for a general constriction; they just fill the columns of
    // the log and the check layer.
    n = 0;
    walls = -1;
  }
  const std::string blocked(core::trim(r.blocked_sides));
  auto fmt = [](double v) { return core::pad_left(core::format_fixed(v, 3), 10); };
  // Merges an obvert into a face that may already have one. Below 99998 the old value is real and
  // the mean is taken, so 3.0 from a neighbouring cell and 4.0 now give 3.5. From 99998 up to
  // 100000 the face counts as unset and takes the new value. From 100000 on it is blocked and
  // stays as it is.
  auto obvert_rule = [&](real& v) {
    if (v < real(99998))
      v = (v + obvert) / 2;
    else if (v < real(100000))
      v = obvert;
  };

  // A point is a run of one cell; a line one run per segment, sharing its vertices' cells.
  const int n_runs = std::max(1, call.n_cells - 1);
  // A point has one cell, so the single run starts and ends on it; a line with three vertices
  // gives two runs.
  for (int s = 0; s < n_runs; ++s) {
    const int k2 = std::min(s + 1, call.n_cells - 1);
    const int i1 = call.cell_i[s] + 2, j1 = call.cell_j[s] + 2;
    const int i2 = call.cell_i[k2] + 2, j2 = call.cell_j[k2] + 2;
    // The longer of the two index distances sets the number of steps, so neither index moves by
    // more than one cell at a time. From (3,3) to (5,7) there are 5 cells, with a row step of 0.5
    // and a column step of 1: rows 3, 4, 4, 5, 5 and columns 3 to 7. A run of one cell skips the
    // division by zero.
    const int c = std::max(std::abs(i2 - i1), std::abs(j2 - j1)) + 1;
    const double di = c > 1 ? static_cast<double>(i2 - i1) / (c - 1) : 0.0;
    const double dj = c > 1 ? static_cast<double>(j2 - j1) / (c - 1) : 0.0;
    for (int m = 1; m <= c; ++m) {
      const int i = i1 + static_cast<int>(std::lround((m - 1) * di));
      const int j = j1 + static_cast<int>(std::lround((m - 1) * dj));
      // A cell's right and top faces are stored under its own index, the left face under the
      // column before and the bottom face under the row below. Neighbouring cells therefore write
      // to the same face: plain assignments keep the last value, while obverts are averaged and
      // losses added.
      const std::size_t cell = a.at(i, j), ur = a.at(i, j), ul = a.at(i, j - 1), vt = a.at(i, j), vb = a.at(i - 1, j);
      a.u_contraction[ur] = a.u_contraction[ul] = u_fac;
      a.v_contraction[vt] = a.v_contraction[vb] = v_fac;
      a.cell_code[cell] = bc ? 4 : 3;
      if (deck) {
        a.u_constriction[ur] = a.u_constriction[ul] = n;
        a.v_constriction[vt] = a.v_constriction[vb] = n;
      } else if (bc) {
        if (cs.end_stage.chezy) {
          core::console_line("SORRY - Box Culverts not yet implemented for Chezy Bed Resistance");
          core::gis_exits();
        }
        a.bc_inverse_n[cell] = 1 / n;
        // The faces hold the square of 1/n: for n = 0.013 that is 76.9 squared, about 5917.
        const real n2 = (1 / n) * (1 / n);
        a.u_inverse_n2[ur] = a.u_inverse_n2[ul] = n2;
        a.v_inverse_n2[vt] = a.v_inverse_n2[vb] = n2;
        a.u_constriction[ur] = a.u_constriction[ul] = walls;
        a.v_constriction[vt] = a.v_constriction[vb] = walls;
      }
      if (type == "FD") {
        a.floating_deck_level[cell] = obvert;
        a.floating_deck = true;
        go::domain_2d().fc_fd_present = true;  // the half step recomputes these faces' depths
      }
      // An object whose obvert is not above its invert leaves the ground levels untouched. Levels
      // are held with the sign reversed, hence the minus. Faces at or below -100000 are blocked
      // and are left out, so that a later object does not reopen them.
      if (obvert > invert) {
        a.zc[cell] = -invert;
        for (const std::size_t k : {a.at(i, j), a.at(i - 1, j), a.at(i, j - 1), a.at(i - 1, j - 1)}) a.zh[k] = -invert;
        for (const std::size_t k : {ur, ul})
          if (a.zu[k] > real(-100000)) a.zu[k] = -invert;
        for (const std::size_t k : {vt, vb})
          if (a.zv[k] > real(-100000)) a.zv[k] = -invert;
      }
      const struct {
        char letter;
        bool u;
        std::size_t face;
        const char* word;
      } sides[] = {{'R', true, ur, "Right"}, {'L', true, ul, "Left"}, {'T', false, vt, "Top"}, {'B', false, vb, "Bottom"}};
      for (const auto& sd : sides) {
        // Blocking writes the two marker values that the level test above and the obvert rule
        // below recognise. It has to come before the obvert rule, which then leaves the 100001 in
        // place.
        if (core::str_upper(blocked).find(sd.letter) == std::string::npos) continue;
        (sd.u ? a.zu : a.zv)[sd.face] = real(-100001);
        (sd.u ? a.u_obvert : a.v_obvert)[sd.face] = real(100001);
        if (core::UnitFile* f = core::unit_file(log_unit))
          f->write_line(std::string("Blocked ") + sd.word + " side of " + core::pad_left(int_text(i - 2), 5) +
                        core::pad_left(int_text(j - 2), 5));
      }
      obvert_rule(a.u_obvert[ur]);
      obvert_rule(a.u_obvert[ul]);
      obvert_rule(a.v_obvert[vt]);
      obvert_rule(a.v_obvert[vb]);
      // Half the loss goes to each face, so a face between two adjacent cells of the constriction
      // collects both halves: a loss of 0.4 gives 0.2 + 0.2 there, and 0.2 on an outer face.
      const real half_loss = static_cast<real>(r.add_form_loss) / 2;
      a.u_form_loss[ur] += half_loss;
      a.u_form_loss[ul] += half_loss;
      a.v_form_loss[vt] += half_loss;
      a.v_form_loss[vb] += half_loss;
      const char* label = bc ? "Box Culvert  " : type == "BD" ? "Bridge Deck  " : type == "FD" ? "Floating Deck" : "General FC   ";
      // Averages the four corner levels and turns the sign back. Where the invert was not applied,
      // this shows the existing ground instead of the object's invert.
      const double shown_invert =
          -(a.zh[a.at(i, j)] + a.zh[a.at(i - 1, j)] + a.zh[a.at(i, j - 1)] + a.zh[a.at(i - 1, j - 1)]) / 4.0;
      if (check_layer_open(pass2_check_layers().fc, "<FC>", "FC", "R", log_unit)) {
        auto f12 = [](double v) { return core::pad_left(core::format_fixed(v, 3), 12); };
        write_check_cell(pass2_check_layers().fc, i, j,
                         quoted(type) + "," + f12(shown_invert) + "," + f12(r.obvert_or_bc_height) + "," + f12(u_fac) +
                             "," + f12(v_fac) + "," + f12(r.add_form_loss) + "," + f12(std::abs(n)) + "," +
                             f12(walls) + "," + quoted(blocked) + ",\"\",\"\",\"\"");
      }
      if (core::UnitFile* f = core::unit_file(log_unit))
        f->write_line(std::string(label) + core::pad_left(int_text(i - 2), 5) + core::pad_left(int_text(j - 2), 5) +
                      fmt(shown_invert) + fmt(r.obvert_or_bc_height) + fmt(u_fac) + fmt(v_fac) + fmt(r.add_form_loss) +
                      fmt(std::abs(n)) + fmt(walls) + core::pad_left(blocked, 10));
    }
  }
}

// Copies the run-wide settings that the object handlers need. Any approach number other than 1
// selects method B.
void start_object_context(PoObjectContext& ctx, int log_unit) {
  const ControlSettings& cs = control_settings();
  ctx.grid = working_placement_grid();
  ctx.log_unit = log_unit;
  ctx.method_b = cs.series_display.po_approach != 1;
  ctx.solver_select = cs.solver_select;
  ctx.ud_real_arrays = cp::first_pass_settings().ud_real_arrays;
}

// The name is taken from column 11 of a fixed-column record, or from the part before the first bar
// of a free-form value, and is joined to the control file's folder.
std::string object_layer_path(const LineAction& a, const cp::CommandLine& line) {
  const std::string named = a.legacy_record ? (a.record.size() > 10 ? a.record.substr(10) : std::string())
                                            : core::get_field(line.value, '|', 1);
  return core::trimmed(core::path_join(cp::control_file_run().control_folder, core::trim(named)));
}

// Opens a layer, passes its objects one by one to the callback, then treats its regions and closes
// it. The storing flag separates a pass that stores from one that counts: without it there are no
// log lines and no stop over regions that cannot be read.
void read_object_layer(PoObjectContext& ctx, const LineAction& a, const std::string& path, int log_unit,
                       bool storing, go::BcCellPicker& picker,
                       const std::function<void(const go::NextObjectCall&, std::string&)>& on_object) {
  int id = gis::OpenGIS(path, "", "I ", false);
  gis::gisReadHeader(id);
  if (storing)
    if (core::UnitFile* f = core::unit_file(log_unit)) f->write_line("Reading: " + path);
  ctx.reporting_location = a.reporting_location;
  go::NextObjectCall call;
  call.gis_id = id;
  call.log_unit = log_unit;
  call.kind = a.code;
  call.picker = &picker;
  call.reporting_location = a.reporting_location;
  // A copy the callback may change; a change carries over to the next object of the same layer.
  std::string gauge_path = path;
  for (;;) {
    go::kdrdmi_region(call);
    // An object is handed on before the end is tested, so one delivered together with the end flag
    // is not lost.
    if (call.found) on_object(call, gauge_path);
    if (call.done) break;
  }
  // The regions are read by the reader that stores them; the count without one is left to
  // pass 2, which then stops with its own message.
  if (a.code == "PO") {
    if (storing)
      core::write_console_and_log(log_unit, "Rewinding RL / PO layer to look for regions, " + path);
    if (g_hooks.po_region_cells != nullptr) {
      // The object loop has read to the end of the layer, so the region reader has to start again
      // from the top.
      gis::gisGotoBeginningOfData(id);
      // The storing test comes first, so a counting pass does not read the layer a second time.
      g_hooks.po_region_cells(id, a.reporting_location, ctx.tables, log_unit);
    } else if (storing && po_layer_regions(id, nullptr)) {
      core::not_available("Plot-output regions are", "Layer = " + path);
    }
  }
  gis::gisCloseLayer(id);
}

// Runs the pass proper: prepares the tables, walks the control file, dispatches each line that
// concerns the domain, then checks errors and counts. The prescan must have counted this domain
// already, since its figures size the tables and are the yardstick at the end.
void kdrdinpf2(int control_unit, int log_unit, int domain, int n_domains, PlotOutputTables& tables,
               DomainCellArrays& cells, go::BcCellPicker& picker) {
  ControlSettings& cs = control_settings();
  const cp::ControlFileRun& run = cp::control_file_run();
  cp::ControlFileStack& stack = cp::control_file_stack();
  stack.main_unit = control_unit;
  const PlotOutputCounts expected = prescan_state().counts(domain);
  tables.start_storing(expected);
  go::object_read_settings().solver_select = cs.solver_select;

  // The display cell given by coordinates.
  SeriesDisplaySettings& sd = cs.series_display;
  if (sd.display_water_level) {
    int i = 0, j = 0;
    display_cell(sd.display_water_level_x, sd.display_water_level_y, i, j);
    double cx = 0, cy = 0;
    go::domain_2d().cell_centre(i, j, cx, cy);
    core::post_message(1, "Setting Display Water Level Cell at " + cell_ij_text(i, j), {}, {}, cx, cy);
    const go::Domain2D& d = go::domain_2d();
    // Indices include the two-cell border, so the domain's own rows run from 3 to n_rows + 2, and
    // the columns likewise. The cell is reported before this test so that the message shows where
    // a rejected point fell.
    if (i < 3 || i - 2 > d.n_rows || j < 3 || j - 2 > d.n_cols) {
      core::post_message(1, "ERROR 2134 - Display Water Level Cell location outside model domain.", {}, {},
                         sd.display_water_level_x, sd.display_water_level_y);
      core::gis_exits();
    }
  }

  // The check layers collect objects of all domains, so they are emptied just once, before the
  // first.
  if (domain == 1) pass2_check_layers().reset();
  PoObjectContext ctx(tables);
  start_object_context(ctx, log_unit);
  // Set once here and kept for every object of the pass.
  ctx.blank_label_is_error = cp::first_pass_settings().legacy[2];
  bool fc_header = false;

  // One object of a layer, or one fixed-column record, of the given kind.
  auto handle_object = [&](const std::string& a_code, const go::NextObjectCall& call, std::string& gauge_path) {
    if (a_code == "PO") {
      handle_po_object(ctx, call);
    } else if (a_code == "LP") {
      handle_lp_object(ctx, call);
    } else if (a_code == "FC") {
      handle_fc_object(log_unit, call, cells, fc_header);
    } else if (a_code == "GLO") {
      const int i = call.cell_i[0], j = call.cell_j[0];
      core::write_console_and_log(log_unit, "Gauge Level Output at cell" + core::pad_left(int_text(i), 7) + "," +
                                                core::pad_left(int_text(j), 7));
      // The object carries cell numbers without the border; the display wants them with it.
      GaugeDisplay& g = gauge_display();
      g.i = i + 2;
      g.j = j + 2;
      const std::vector<real> elevations = gauge_elevations(call.glo, gauge_path, log_unit, true);
      // The prescan's count is the limit here; reading more elevations than it found is an error.
      if (static_cast<int>(elevations.size()) > expected.gauge_elevations)
        plot_output_space_exceeded("gauge elevations", expected.gauge_elevations);
      // Assigned, not appended, so the last gauge object read for the domain supplies the list.
      tables.gauge_elevations = elevations;
      tables.made.gauge_elevations = static_cast<int>(elevations.size());
      if (cs.solver_select != 1) fatal_post("ERROR 2320 - GLO commands not yet supported in VELIX or GPU solver.");
      core::write_console_and_log(log_unit, "...Set " + int_text(expected.gauge_elevations) + " gauge elevations");
      if (!elevations.empty())
        g.last_elevation_width = static_cast<int>(core::format_fixed(elevations.back(), 2).size());
      // The output can be on without a list of elevations; the list's domain is then left as it
      // was.
      g.gauge_list_present = !elevations.empty();
      g.on = true;
      g.domain = domain;
      if (g.gauge_list_present) g.gauge_list_domain = domain;
      if (check_layer_open(pass2_check_layers().glo, "<GLO>", "GLO", "P", log_unit)) {
        const go::GloRecord& r = call.glo;
        auto f8 = [](double v) { return core::pad_left(core::format_fixed(v, 3), 8); };
        const std::string name(core::trim(r.datafile));
        // With a data file the check point shows its name and three zeros; without one it shows
        // the bottom and top elevations and the increment.
        write_check_point(pass2_check_layers().glo, g.i, g.j,
                          quoted(name) + (name.empty() ? "," + f8(r.bottom_elevation) + "," + f8(r.top_elevation) +
                                                             "," + f8(r.increment)
                                                       : std::string(",0,0,0")));
      }
    }
  };

  cp::BlockGrammarWalker walker(later_pass_policy(2), cp::control_walk_context(log_unit));
  walker.start_scan();
  DomainBlocks blocks;
  blocks.start(n_domains);
  cp::CommandLine line;
  while (walker.next(line)) {
    // Must run for each line, including those of other domains, because it keeps the block counter
    // up to date.
    const LineAction a = classify_control_line(line, blocks, domain);
    // Past the working domain's block: without reporting locations nothing further in this
    // file concerns the domain (the including file ends at its next such line too).
    const bool past = blocks.counter > domain && expected.rl_points == 0 && expected.rl_lines == 0;
    // In a run of two domains, the second start line raises the counter to 2, and while reading
    // domain 1 that ends the file early. Expected reporting locations prevent this, since they may
    // stand anywhere in the file.
    if (a.domain_line && past) walker.end_current_file();
    if (a.code.empty()) continue;
    if (a.outside_domains) {
      core::post_message(1, "ERROR 2135 - Following command must occur within a Start/End 2D Domain block.",
                         "Command = " + line.raw);
      // Reading goes on after the error so that one run reports all such lines; the flag stops it
      // after the walk.
      ctx.error_flag = true;
    }
    if (!a.this_domain) {
      if (past) walker.end_current_file();
      continue;
    }

    const bool cell_values = a.code == "IWL" || a.code == "AT";
    // Records that give their cells directly, without naming a layer, are turned into a single
    // object here and use the same handler as layer objects.
    if (a.legacy_record && a.source.empty() && !cell_values) {
      go::NextObjectCall call;
      if (!fixed_column_object(a.record, a.code, log_unit, true, ctx.error_flag, call)) continue;
      // The context is reused from line to line, so the flag left by an earlier reporting-location
      // layer has to be cleared.
      ctx.reporting_location = false;
      ctx.fixed_column_record = true;
      // The last part is a dummy file name; it makes the path look like a layer in the control
      // file's folder.
      std::string base = run.control_folder + "record";  // gauge files beside the control file
      handle_object(a.code, call, base);
      ctx.fixed_column_record = false;
      continue;
    }

    if (cell_values) {
      const bool iwl = a.code == "IWL";
      CellValueSource src;
      src.raw_line = line.raw;
      // Without a source the line itself holds the value: in columns for a fixed-column record,
      // after the command otherwise.
      if (a.source.empty()) {
        src.kind = a.legacy_record ? CellValueSource::Kind::record_value : CellValueSource::Kind::free_value;
        src.value = a.legacy_record ? a.record : line.value;
      } else {
        // A fixed-column record names its file from column 11 on.
        const std::string named = a.legacy_record ? (a.record.size() > 10 ? a.record.substr(10) : std::string())
                                                  : line.value;
        src.value = core::path_join(run.control_folder, core::trim(named));
        if (a.source == "MID") {
          src.kind = CellValueSource::Kind::mid_table;
        } else {
          src.kind = CellValueSource::Kind::gis_layer;
          src.gis_id = gis::OpenGIS(src.value, "", "I ", false);
          gis::gisReadHeader(src.gis_id);
          if (core::UnitFile* f = core::unit_file(log_unit)) f->write_line("Reading: " + src.value);
        }
      }
      set_value_globally_or_spatially(log_unit, iwl ? "Initial water levels (IWL)" : "Auto Terminate (AT)", src,
                                      cells, !iwl);
      // The id is set in the GIS branch alone; zero means that no layer was opened here.
      if (src.gis_id != 0) gis::gisCloseLayer(src.gis_id);
      continue;
    }

    // A GIS layer of plot-output, long-profile, constriction or gauge-level objects.
    read_object_layer(ctx, a, object_layer_path(a, line), log_unit, true, picker,
                      [&](const go::NextObjectCall& call, std::string& gauge_path) {
                        handle_object(a.code, call, gauge_path);
                      });
  }

  // End checks.
  if (domain == n_domains) pass2_check_layers().close_all();
  // Tested before the counts, because an object that failed would also make those disagree and
  // hide the real cause.
  if (ctx.error_flag) {
    core::write_console_and_log(log_unit, "ERRORS were found.  Search .klf file or _messages layer");
    core::gis_exits();
  }
  auto counts_line = [](int requested, int read) {
    return "        Requested" + core::pad_left(int_text(requested), 7) + "    Read " + core::pad_left(int_text(read), 7);
  };
  // Both mismatches are reported before the run stops. Too few counts as wrong as well as too
  // many, because the tables were set up for the prescan's figures.
  bool mismatch = false;
  if (tables.made.entries != expected.entries) {
    core::post_message(1, "ERROR 2138 - Incorrect number of Plot Output (PO) locations.",
                       counts_line(expected.entries, tables.made.entries));
    mismatch = true;
  }
  if (tables.made.profile_segments != expected.profile_segments) {
    core::post_message(1, "ERROR 2139 - Incorrect number of LP output locations.",
                       counts_line(expected.profile_segments, tables.made.profile_segments));
    mismatch = true;
  }
  if (mismatch) core::gis_exits();
  // Reporting locations are read for every domain wherever they stand, so a difference here points
  // to a command that one pass saw and the other did not.
  if (tables.made.rl_points != expected.rl_points)
    fatal_post("ERROR 0505 - Processing Reporting Location Points.",
               "Check \"Read GIS Reporting Locations\" is not in a 1D block or in .jcf file.");
  if (tables.made.rl_lines != expected.rl_lines)
    fatal_post("ERROR 0505 - Processing Reporting Location Lines.",
               "Check \"Read GIS Reporting Locations\" is not in a 1D block or in .jcf file.");
}

}  // namespace kivran::commands

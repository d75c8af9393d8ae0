/*
 * Runs through one domain's boundary control file without storing a boundary and totals what the
 * boundaries in it will need. Pass::run counts the pit connections of the nodes first, then hands
 * itself to read_bc_lines, which calls back for layer commands, global rainfall and other lines.
 * These routes end in count_cell, which raises the tally and longest series of one type, while
 * lookup asks the database for series lengths alone. Most faults set error_ and stop the run once
 * the command is finished, so that its other faults are reported too. The settings in sizing_state
 * must be filled by earlier lines before a layer that uses them is read, and its QT-through-HX
 * figures pass from one domain to the next.
 */
#include "boundary_database/bc_sizing_pass.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "boundary_database/bc_cell_picker.h"
#include "boundary_database/bc_command_loop.h"
#include "boundary_database/bc_messages.h"
#include "boundary_database/bc_database.h"
#include "boundary_database/bc_layer_walk.h"
#include "boundary_database/bc_scenario_blocks.h"
#include "boundary_database/region_layer_loop.h"
#include "core/commands.h"
#include "core/console.h"
#include "core/line_reader.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "core/paths.h"
#include "core/text.h"
#include "core/units.h"
#include "geometry_control/domain_2d.h"
#include "gis/geom_mod.h"
#include "gis/gis_close.h"
#include "gis/gis_exits.h"
#include "gis/gis_header_read.h"
#include "gis/gis_layer_table.h"
#include "gis/gis_open.h"
#include "gis_objects/lookup_routines.h"
#include "gis_objects/read_objects_attributes.h"
#include "kivran/module_reset.h"
#include "kivran/real.h"

namespace kivran::boundary_database {

// The state is a local static, built at the first call, so its use does not depend on the order in
// which source files are initialised. run() gives it to the command loop as the settings to fill;
// lookup and count_object read them back.
SizingState& sizing_state() {
  static SizingState s;
  return s;
}

// Initialising this constant is what registers the reset at program start. Its value is not read,
// hence the attribute.
[[maybe_unused]] const bool kResetAdded = add_module_reset([] { sizing_state().reset(); });

// The ten blanks match the width of "Just Read:" in row(), and each label is seven characters
// wide, the width to which row() pads its numbers. A new tally has to be added at the same place
// in both lists, or the columns no longer line up.
std::string bc_counter_header() {
  std::string h(10, ' ');
  for (const char* l :
       {"  BC ID", "    nbc", "    nht", "    nhs", "    nhq", "    nqt", "    nqc", "    nvt", "    nvc",
        "    nwp", "    nst", "    nsh", "    nsx", "    nhx", "   nvgt"})
    h += l;
  return h;
}

namespace {

using core::str_contains_nocase;


struct Boundary {
  std::string type;  // tally type (upper case)
  std::string name;
  // The length before any type rule: count_cell and raise_series double it for RF and lift it to
  // at least 102 for HQ.
  int n = 0;  // series length
  // Matters to the claim test alone, where a boundary of exactly two vertices may count a cell
  // again.
  int vertices = 2;
  // Set for a QT boundary applied through HX cells: type is then "HX", while n is the length of
  // the QT series.
  bool hxqt = false;
  bool claim = false;  // METHOD C claim test applies
};

// One distinct source-area or rainfall input. merge_sa_name matches on the name, and on the values
// too when asked, and adds up the cells of matching objects.
struct SaName {
  std::string name;  // 32 characters, case kept
  std::array<real, 4> values{};
  int cells = 0;
};

// The object and SA readers work on the current domain. Before stage s2 makes a domain
// current, the domain being sized stands in for it, and the previous one comes back after.
class DomainGuard {
 public:
  // Swaps only when the size or origin of the current domain differs from the grid; otherwise the
  // guard does nothing, at its end as well.
  explicit DomainGuard(const SizingGrid& g) {
    namespace gc = geometry_control;
    gc::Domain2D& d = gc::domain_2d();
    if (d.n_rows == g.n_rows && d.n_cols == g.n_cols && d.x0 == g.x0 && d.y0 == g.y0) return;
    saved_ = d;
    swapped_ = true;
    gc::Domain2D t;
    // The grid holds its angle in radians and set_grid is given degrees, hence the conversion.
    // Only dj goes in here; di and the offsets are set on the following lines.
    t.set_grid(g.x0, g.y0, g.angle * 180.0 / gc::kDomainPi, g.dj, g.n_rows, g.n_cols);
    t.cell_b = g.di;
    t.offset_i = g.offset_i;
    t.offset_j = g.offset_j;
    d = t;
  }
  // Restores on every way out of the scope, exceptions included. Copying is deleted because a copy
  // would restore the old domain a second time, at the wrong moment.
  ~DomainGuard() {
    if (swapped_) geometry_control::domain_2d() = saved_;
  }
  DomainGuard(const DomainGuard&) = delete;
  DomainGuard& operator=(const DomainGuard&) = delete;

 private:
  geometry_control::Domain2D saved_;
  bool swapped_ = false;
};

class NameCount;

class Pass final : public BcLineReader {
 public:
  // The call, counts and picker are held by reference and must outlive the pass.
  Pass(SizingCall& call, SizingCounts& counts, BcCellPicker& picker) : c_(call), t_(counts), picker_(picker) {}
  void run();

 private:
  friend class NameCount;
  SizingCall& c_;
  SizingCounts& t_;
  BcCellPicker& picker_;
  // The distinct HX cells of the whole pass, so that a cell shared by several HX boundaries adds
  // one to nhx.
  std::vector<std::pair<int, int>> hx_cells_;
  // One entry per grid cell, row after row: one more than the ordinal of the last command that
  // claimed the cell, or 0 while it is unclaimed.
  std::vector<std::int32_t> claim_;
  std::vector<std::uint8_t> region_flags_, region_work_;
  std::vector<SaName> sa_names_;
  // Number of boundary layer commands met so far. Only bc_layers raises it, so source-area and
  // rainfall layers leave it unchanged.
  int ordinal_ = 0;
  int bc_id_ = 0;
  // A deferred fault: the work goes on to find more of them, and check_errors ends the run after
  // the command.
  bool error_ = false;
  // True once the current boundary has added to hxqt_count; it must be cleared before each
  // boundary that can be of that kind.
  bool hxqt_counted_ = false;

  void both(const std::string& s) {
    core::console_line(s);
    if (c_.log_unit > 0) core::write_unit_line(c_.log_unit, s);
  }
  [[noreturn]] void stop_both(const std::string& s) {
    core::console_line();
    both(s);
    gis::gisExits();
  }
  void check_errors() {
    if (error_) stop_for_deferred_errors(c_.log_unit);
  }
  // The values follow the order of the labels in bc_counter_header, seven characters each.
  std::string row() const {
    std::string r = "Just Read:";
    for (std::int32_t v : {bc_id_, t_.nbc(), t_.nht, t_.nhs, t_.nhq, t_.nqt, t_.nqc, t_.nvt, t_.nvc, t_.nwp,
                           t_.nst, t_.nsh, t_.nsx, t_.nhx, t_.nvgt})
      r += core::pad_left(std::to_string(v), 7);
    return r;
  }
  // Turns 1-based cell indices into map coordinates by rotating the local offsets about the grid
  // origin. With 10 m cells and no rotation, cell (1, 3) lies at x0 + 25, y0 + 5.
  void cell_centre(int i, int j, double& x, double& y) const {
    const SizingGrid& g = c_.grid;
    const double u = (j - 0.5) * g.dj, v = (i - 0.5) * g.di;
    x = g.x0 + u * std::cos(g.angle) - v * std::sin(g.angle);
    y = g.y0 + u * std::sin(g.angle) + v * std::cos(g.angle);
  }
  bool count_cell(Boundary& b, int i, int j, bool with_cell);
  void raise_series(const Boundary& b);
  void count_segment(Boundary& b, int i1, int j1, int i2, int j2);
  void after_boundary() {
    if (c_.debug_output && c_.log_unit > 0) core::write_unit_line(c_.log_unit, row());
  }
  void node_connections();
  void fixed_record(const std::string& raw);
  void count_global_rainfall(const std::string& value);
  void layers(const BcLayerCommand& command) override;
  void global_rainfall(const std::string& value) override {
    count_global_rainfall(value);
    check_errors();
  }
  // Lines that do not open with a record type are passed over without a message.
  void other_line(const std::string& raw) override {
    if (!opens_with_record_type(raw)) return;
    fixed_record(raw);
    check_errors();
  }
  void bc_layers(const std::string& command, const std::string& value);
  void count_object(const BcObject& o, const WalkSettings& ws);
  void sa_rf_layer(const BcLayerCommand& c);
  bool merge_sa_name(const std::string& name, const std::array<real, 4>& values, int cells,
                     bool compare_values, bool rf_only);
  int lookup(const std::string& type, const std::string& name);
};

// Returns the length of the named series, read in size-only mode so that no values are needed. A
// missing name or a database fault sets error_ and leaves the caller to carry on.
int Pass::lookup(const std::string& type, const std::string& name) {
  if (core::trim(name).empty()) {
    core::post_message(1, "ERROR 2017 - 2D BC object has no Name specified.", "BC Type = " + type);
    error_ = true;
    return 0;
  }
  BoundaryCall bc;
  bc.size_only = true;
  // The zero points put before and after a series lengthen it, so the request carries both
  // switches for the count to include them.
  bc.zero_before = c_.zero_before;
  bc.zero_after = c_.zero_after;
  bc.bc_type = type;
  bc.bc_name = std::string(core::trim(name));
  bc.database_file = sizing_state().database_path;
  // The active event's text and name go with the request, so event commands must have been read
  // before the layer whose series they affect.
  add_run_events(bc, sizing_state().event_text, sizing_state().event_name);
  // An HS boundary is looked up with four columns, the other types with two.
  bc.column_count = type == "HS" ? 4 : 2;
  bc.capacity = 2;
  bc.log_unit = c_.log_unit;
  extract_boundary_from_database(bc);
  if (bc.error_flag) error_ = true;
  return bc.value_count;
}

// Applies the same length rules as count_cell but adds to no cell tally. Types without a series,
// such as SX, QC and VC, fall through unchanged, so a rule altered here must be altered there as
// well.
void Pass::raise_series(const Boundary& b) {
  auto raise = [](std::int32_t& m, int v) { m = std::max(m, static_cast<std::int32_t>(v)); };
  const std::string& t = b.type;
  if (t == "HT")
    raise(t_.ht_series_max, b.n);
  else if (t == "HS")
    raise(t_.hs_series_max, b.n);
  else if (t == "HQ")
    raise(t_.hq_series_max, std::max(b.n, 102));
  else if (t == "HX" && b.hxqt)
    raise(t_.hxqt_series_max, b.n);
  else if (t == "QT")
    raise(t_.qt_series_max, b.n);
  else if (t == "ST")
    raise(t_.st_series_max, b.n);
  else if (t == "RF")
    raise(t_.st_series_max, 2 * b.n);
  else if (t == "SH" || t == "SD")
    raise(t_.sh_series_max, b.n);
  else if (t == "VG")
    raise(t_.vg_series_max, b.n);
  else if (t == "VT")
    raise(t_.vt_series_max, b.n);
  else if (t == "WT")
    raise(t_.wt_series_max, b.n);
}

// Raises the tallies for one counted cell; false when the rest of the boundary is left.
bool Pass::count_cell(Boundary& b, int i, int j, bool with_cell) {
  // The claim test needs a real cell inside the grid, as claim_ has no entry for others. Callers
  // that count a boundary without a cell pass with_cell as false, and cells outside the grid skip
  // the test and are counted.
  if (with_cell && b.claim && c_.method == CellMethod::kC && i >= 1 && j >= 1 && i <= c_.grid.n_rows &&
      j <= c_.grid.n_cols) {
    std::int32_t& at = claim_[core::index0(i) * static_cast<std::size_t>(c_.grid.n_cols) + core::index0(j)];
    // Claims are stored one above the command ordinal, so that records read before any
    // layer command (ordinal 0) still claim an empty cell.
    if (at < ordinal_ + 1) {
      // For example, under the third layer command an entry of 3 or less becomes 4 and the cell is
      // counted. When the same command meets it again, 4 is no longer below 4 and the other branch
      // decides.
      at = ordinal_ + 1;
    } else {
      // A cell met again within one command is counted again only for these types and only for a
      // two-vertex boundary. Otherwise it is left out, with true returned so that the walk goes on
      // to the next cell.
      static constexpr std::string_view kAgain[] = {"ST", "RF", "SH", "SD", "SX"};
      if (b.vertices != 2 || std::find(std::begin(kAgain), std::end(kAgain), b.type) == std::end(kAgain))
        return true;
    }
  }
  const std::string& t = b.type;
  const int n = b.n;
  auto raise = [](std::int32_t& m, int v) { m = std::max(m, static_cast<std::int32_t>(v)); };
  if (t == "HT") {
    ++t_.nht;
    raise(t_.ht_series_max, n);
  } else if (t == "HS") {
    ++t_.nhs;
    raise(t_.hs_series_max, n);
  } else if (t == "HQ") {
    ++t_.nhq;
    // Room for at least 102 values is kept, the length count_object gives to an HQ boundary
    // defined by a slope.
    raise(t_.hq_series_max, std::max(n, 102));
  } else if (t == "HX") {
    // The capacity is tested before the cell is stored, so a full list ends the run. A cell
    // already in the list adds nothing here, but the QT part below still applies to it.
    if (std::find(hx_cells_.begin(), hx_cells_.end(), std::make_pair(i, j)) == hx_cells_.end()) {
      if (hx_cells_.size() >= c_.hx_capacity) stop_both("SORRY - Exceeded temporary memory for nghx");
      hx_cells_.emplace_back(i, j);
      ++t_.nhx;
    }
    if (b.hxqt) {
      // Counts boundaries, not cells: a QT line over 30 HX cells adds one here and up to 30 to
      // nhx.
      if (!hxqt_counted_) ++t_.hxqt_count;
      hxqt_counted_ = true;
      raise(t_.hxqt_series_max, n);
    }
  } else if (t == "SX")
    ++t_.nsx;
  else if (t == "QT") {
    ++t_.nqt;
    raise(t_.qt_series_max, n);
  } else if (t == "QC")
    ++t_.nqc;
  else if (t == "ST") {
    ++t_.nst;
    raise(t_.st_series_max, n);
  } else if (t == "RF") {
    // Rainfall shares the ST tally and series maximum, and its series takes twice its length: 50
    // values raise st_series_max to at least 100.
    ++t_.nst;
    raise(t_.st_series_max, 2 * n);
  } else if (t == "SH" || t == "SD") {
    ++t_.nsh;
    raise(t_.sh_series_max, n);
  } else if (t == "VG") {
    ++t_.nvgt;
    raise(t_.vg_series_max, n);
  } else if (t == "VT") {
    ++t_.nvt;
    raise(t_.vt_series_max, n);
  } else if (t == "VC")
    ++t_.nvc;
  else if (t == "WT") {
    // A second counted WT cell ends the run at once, without waiting for check_errors.
    if (t_.nwp >= 1) {
      core::console_line();
      core::console_line("SORRY - Input of more than one wind (WT) location not yet available.");
      gis::gisExits();
    }
    ++t_.nwp;
    raise(t_.wt_series_max, n);
  } else {
    // The message gives the cell centre as its position. Returning false ends the walk, so an
    // unknown type is reported once and not for each cell of the boundary.
    double x = 0, y = 0;
    cell_centre(i, j, x, y);
    core::post_message(1, "ERROR 2018 - Unrecognisable 2D BC Type.", "Type specified = " + t, {}, x, y);
    error_ = true;
    return false;
  }
  return true;
}

// A segment between two cells, centre to centre: what a fixed-format record and a node
// connection always use.
void Pass::count_segment(Boundary& b, int i1, int j1, int i2, int j2) {
  // A negative start index means there is no line to step along: the record counts once, without
  // the claim test.
  if (i1 < 0 || j1 < 0) {
    count_cell(b, i1, j1, false);
    return;
  }
  int a1 = i1, b1 = j1, a2 = i2, b2 = j2, m = 0;
  real di = 0, dj = 0;
  gis::cell_line_steps(a1, b1, a2, b2, m, di, dj);
  // Half a cell is added in the direction of travel, so that truncation rounds to the nearest
  // cell. From index 5 with a step of 0.4 the offsets 0.5, 0.9 and 1.3 give 5, 5 and 6; with -0.4
  // they give 5, 5 and 4.
  const double ai = di >= 0 ? 0.5 : -0.5, aj = dj >= 0 ? 0.5 : -0.5;
  for (int q = 1; q <= m; ++q) {
    const int i = a1 + core::trunc_index(ai + (q - 1) * static_cast<double>(di));
    const int j = b1 + core::trunc_index(aj + (q - 1) * static_cast<double>(dj));
    if (!count_cell(b, i, j, true)) return;
  }
}

// Counts one SX cell for each node whose connection asks for one and whose shifted position lies
// in the domain. Nodes outside are only tallied, while other connection types are faults.
void Pass::node_connections() {
  const SizingGrid& g = c_.grid;
  for (const SizingNode& node : c_.nodes) {
    const std::string& text = node.connection;
    if (text.rfind("----", 0) == 0) continue;
    // The first two characters are the type and the fourth may be a P flag. Connections shorter
    // than that are valid and have no flag.
    const std::string type = core::str_upper(text.substr(0, std::min<std::size_t>(2, text.size())));
    const bool p_flag = text.size() >= 4 && (text[3] == 'P' || text[3] == 'p');
    double s = 0;
    // The offset moves the node down in y before its cell is found. It depends either on the node
    // kind or on the P flag, never on both; without either rule every node is moved.
    if (c_.sx_offset_by_node_kind)
      s = (node.kind == 1 || node.kind == 11 || node.kind == 21) ? c_.pit_offset : 0;
    else
      s = (c_.sx_offset_needs_p_flag && !p_flag) ? 0 : c_.pit_offset;
    if (core::trim(type).empty() || type == "X1") continue;
    if (type != "SX") {
      report_unrecognised_connection(c_.sx_offset_by_node_kind ? text : text.substr(0, 3), node.x, node.y - s);
      error_ = true;
      continue;
    }
    // The inverse of the rotation in cell_centre: the offset from the origin is turned back into
    // the grid's own axes before it is divided into cells.
    const double dx = node.x - g.x0, dy = node.y - s - g.y0;
    // Floored: a pit just beyond a low edge is outside the domain, not in its first row.
    const auto [i, j] = cell_of_local(dx * std::cos(g.angle) + dy * std::sin(g.angle),
                                      dy * std::cos(g.angle) - dx * std::sin(g.angle), g.di, g.dj);
    // A test supplied by the caller replaces the plain grid limits, so it alone then decides which
    // pits count.
    const bool inside = c_.cell_in_domain ? c_.cell_in_domain(i, j, node.x, node.y - s)
                                          : (i >= 1 && j >= 1 && i <= g.n_rows && j <= g.n_cols);
    if (!inside) {
      ++t_.pits_outside;
      continue;
    }
    ++t_.pits_inside;
    // The claim flag is off, so two pits in the same cell count as two and neither blocks a later
    // boundary there.
    Boundary b{"SX", "", 0, 2, false, false};
    count_cell(b, i, j, true);
    after_boundary();
  }
}

// Fortran-style integer field: blanks are nothing, an all-blank field is zero.
bool int_field(const std::string& raw, std::size_t first, std::size_t width, int& v) {
  // Columns are counted from 1, as in a record layout: first 6 with width 4 takes columns 6 to 9.
  // A line that ends before the field gives an empty field, which reads as zero.
  std::string f = first - 1 < raw.size() ? raw.substr(first - 1, width) : std::string();
  std::erase(f, ' ');
  if (f.empty()) {
    v = 0;
    return true;
  }
  std::int64_t x = 0;
  if (f[0] == '+') f.erase(0, 1);
  // The number is parsed in 64 bits and its range checked before the cast, so a value too large
  // for an int is refused and not wrapped.
  if (!core::parse_int(f, x) || x < INT32_MIN || x > INT32_MAX) return false;
  v = static_cast<int>(x);
  return true;
}

}  // namespace

// Tells a record from other lines and works out how many lines belong to it. table_lines is zeroed
// first, so it holds 0 on each return that finds no table.
bool fixed_record_lines(const std::string& raw, std::int32_t& table_lines) {
  table_lines = 0;
  // Cleaning works on a copy because the fields are found by column in the raw line.
  std::string line = raw;
  if (!core::clean_control_record(line) || line.find("==") != std::string::npos) return false;
  const std::string type = core::str_upper(core::trim(raw.substr(0, std::min<std::size_t>(2, raw.size()))));
  if (type.size() != 2 || kFixedRecordTypes.find(type) == std::string_view::npos) return false;
  const std::string flags = raw.size() > 2 ? raw.substr(2, 3) : std::string();
  // SX and HX records link cells and QC and VC have no series, so none of the four is followed by
  // a table.
  const bool links = type == "SX" || type == "HX";
  const bool tabled = !links && type != "QC" && type != "VC";
  if (!tabled) return true;
  // The plot file's line follows even a record that also asks to repeat (the reader refuses
  // that pair); a repeat has no table of its own.
  if (core::str_contains_nocase(flags, "F")) {
    table_lines = 1;
    return true;
  }
  if (core::str_contains_nocase(flags, "R")) return true;
  int n = 0;
  // A length that cannot be read or is not positive still leaves a valid record here, with no
  // lines to step over; fixed_record judges the fields itself.
  if (!int_field(raw, 10, 4, n) || n <= 0) return true;
  const int columns = type == "HS" ? 3 : type == "WT" ? 2 : 1;
  // Each column starts on a new line and fills its lines by eights. With n = 20 a column takes 27
  // / 8 = 3 lines, so an HT record has 3 times 2 = 6 lines and an HS record 3 times 4 = 12.
  table_lines = (n + 7) / 8 * (columns + 1);
  return true;
}

namespace {

// Checks only that the field is blank or a number; the value is dropped, as the counting does not
// use it.
bool real_field(const std::string& raw, std::size_t first, std::size_t width) {
  std::string f = first - 1 < raw.size() ? raw.substr(first - 1, width) : std::string();
  std::erase(f, ' ');
  double x = 0;
  return f.empty() || core::parse_real(f, x);
}

// Counts one fixed-format record and then steps over its table. The columns hold the id, the
// length and the two end cells, and the cells between the ends are counted as well.
void Pass::fixed_record(const std::string& raw) {
  const std::string type = core::str_upper(core::trim(raw.substr(0, std::min<std::size_t>(2, raw.size()))));
  int id = 0, n = 0, unused = 0, i1 = 0, j1 = 0, i2 = 0, j2 = 0;
  bool ok = int_field(raw, 6, 4, id) && int_field(raw, 10, 4, n) && int_field(raw, 14, 3, unused) &&
            int_field(raw, 17, 4, i1) && int_field(raw, 21, 3, j1) && int_field(raw, 24, 4, i2) &&
            int_field(raw, 28, 3, j2);
  int scratch = 0;
  // The remaining columns differ by type and are parsed only to find bad fields. Their values go
  // to scratch.
  if (type == "SX")
    ok = ok && int_field(raw, 31, 4, scratch) && int_field(raw, 35, 4, scratch) &&
         int_field(raw, 39, 2, scratch) && int_field(raw, 41, 5, scratch) && int_field(raw, 46, 5, scratch);
  else if (type == "HX")
    ok = ok && int_field(raw, 31, 5, scratch) && real_field(raw, 36, 5) && int_field(raw, 41, 5, scratch) &&
         real_field(raw, 46, 5);
  else
    ok = ok && real_field(raw, 41, 10) && real_field(raw, 51, 10) && real_field(raw, 71, 10);
  // A bad field ends the run at once: with the columns in doubt, neither the cells nor the length
  // of the table could be relied on.
  if (!ok) gis_objects::gis_error_exit(kBcDataFault);
  // Shown by row(). It keeps its value for later rows until another record is read.
  bc_id_ = id;
  // R: the record repeats an earlier boundary (columns 10-16 are its cell) and has no table
  // of its own; F: its table comes from the file that the next line names.
  const std::string flags = raw.size() > 2 ? raw.substr(2, 3) : std::string();
  const bool links = type == "SX" || type == "HX";
  const bool tabled = !links && type != "QC" && type != "VC";
  const bool by_ref = !links && core::str_contains_nocase(flags, "R");
  const bool from_file = tabled && core::str_contains_nocase(flags, "F");
  if (by_ref) n = 0;
  // A negative length is not a series.
  Boundary b{type, "", std::max(n, 0), 2, false, true};
  hxqt_counted_ = false;
  count_segment(b, i1, j1, i2, j2);
  after_boundary();
  (void)from_file;
  // The record's table (or its plot file's line) follows it: the reader takes those lines as
  // the table, so they are no commands here either.
  core::UnitFile* f = core::unit_file(c_.unit);
  // The lines are taken from the unit that the command loop reads, which is what moves that loop
  // past the table. A file that ends early simply ends the stepping.
  std::string skipped;
  std::int32_t lines = 0;
  fixed_record_lines(raw, lines);
  for (std::int32_t k = 0; k < lines && f != nullptr && f->read_line(skipped); ++k) {
  }
}

void Pass::count_global_rainfall(const std::string& value) {
  t_.global_rainfall_bc = true;
  const std::string name = core::str_adjustl_trim(value);
  // Global rainfall has no cells of its own, so it adds a single entry to the ST tally and is not
  // tested for claims.
  Boundary b{"RF", name, 0, 2, false, false};
  b.n = lookup("RF", name);
  count_cell(b, 0, 0, false);
  after_boundary();
}

// Counts one layer object: settles its type, finds its series length, reserves that length, then
// walks its cells. The series must be known before the walk because count_cell uses it for each
// cell.
void Pass::count_object(const BcObject& o, const WalkSettings& ws) {
  SizingState& st = sizing_state();
  std::string shown(core::trim(o.bc.type));
  std::string type = core::str_upper(shown);
  // An object without a type takes the one set in the control file, if there is one; if not, it
  // goes on to report_untyped_object.
  if (type.empty() && !core::trim(st.blank_type).empty()) {
    shown = std::string(core::trim(st.blank_type));
    type = core::str_upper(shown);
  }
  // Objects of these types are left out before any message or lookup, so they add to no tally.
  static constexpr std::string_view kPassedOver[] = {"EC", "CN", "IG", "CD", "SC", "ZP"};
  if (std::find(std::begin(kPassedOver), std::end(kPassedOver), type) != std::end(kPassedOver)) return;
  const std::string name(core::trim(o.bc.name));
  core::console_line();
  core::console_line("Found KIVRAN \"" + shown + "\" BC with name \"" + name + "\"...");
  const double slope = bc_object_slope(type, o.bc.b, name, st.blank_hq_slope, kSizingPassRules);
  if (report_untyped_object(type, name, o.x[0], o.y[0], kSizingPassRules)) {
    error_ = true;
    return;
  }
  Boundary b;
  b.name = name;
  // A QT object without the A flag is counted as HX cells carrying a QT series; with the flag it
  // stays an ordinary QT boundary. A 2D object becomes HX without a series.
  b.hxqt = type == "QT" && !str_contains_nocase(o.bc.flags, "A");
  b.type = (b.hxqt || type == "2D") ? "HX" : type;
  b.claim = true;
  std::vector<WalkVertex> vertices;
  // The walk gets its own copy of the vertices, and for a region the u and v parts are set to
  // zero.
  for (const WalkVertex& v : o.vertices) vertices.push_back({v.i, v.j, o.region ? 0.0 : v.u, o.region ? 0.0 : v.v});
  b.vertices = static_cast<int>(vertices.size());
  // An object that selects no cell needs no series: the reader reports it instead.
  const bool has_cells = o.region ? !vertices.empty() : vertices.size() >= 2;
  if (!has_cells) return;
  // A positive slope gives an HQ boundary its fixed length without the database. The lookup uses
  // the object's own type: b.type already reads HX for a QT boundary, and its series is stored
  // under QT.
  if (type == "SX" || (b.type == "HX" && !b.hxqt) || type == "QC" || type == "VC")
    b.n = 0;
  else if (type == "HQ" && slope > 0)
    b.n = 102;
  else
    b.n = lookup(type, name);
  // The reader looks the table up even when every cell of the object is refused, so the
  // longest series is reserved whatever the cells.
  raise_series(b);
  hxqt_counted_ = false;
  // Every cell of a region is counted: the reader applies them all.
  WalkSettings w = ws;
  // Short segments are skipped for HX lines alone. The settings are copied first, so this object's
  // choices do not carry over to the next one in the layer.
  w.skip_short_segments = b.type == "HX" && !o.point;
  w.point = o.point && !o.region;
  picker_.pick(BcShape{o.point, o.region, o.x, o.y, 0, &vertices, &w},
               [&](const BcCell& cell, int) { return count_cell(b, cell.i, cell.j, true); });
  after_boundary();
}

// Counts the objects of one layer command, which may open several layers.
void Pass::bc_layers(const std::string& command, const std::string& value) {
  std::vector<BcLayer> layers = open_bc_layers(value, c_.folder, c_.log_unit);
  // Raised once per command and not per layer, so layers named together share their claims, while
  // the next command can claim the same cells afresh.
  ++ordinal_;
  WalkSettings ws;
  ws.method = c_.method;
  ws.centre_to_centre = command_centre_to_centre(command, c_.method, c_.centre_to_centre);
  ws.line_cell_variant = c_.line_cell_variant;
  ws.di = c_.grid.di;
  ws.dj = c_.grid.dj;
  for (BcLayer& layer : layers) {
    BcObjectRead read;
    read.id = layer.id;
    read.log_unit = c_.log_unit;
    read.grid_cells = true;
    // The work arrays are allocated in run() only when boundary regions are in use; otherwise the
    // request keeps its defaults.
    if (c_.bc_regions) {
      read.region_flags = region_flags_.data();
      read.region_work = region_work_.data();
    }
    BcObject o;
    for (;;) {
      const bool found = next_bc_object(read, o);
      // The fault flag is read before the end test, as the read that finds no further object may
      // be the one that failed.
      if (read.error_flag) error_ = true;
      if (!found) break;
      count_object(o, ws);
    }
  }
  close_bc_layers(layers);
}

// Adds cells to a known input or appends a new one, and returns true only when it appended.
// Callers rely on this to take the new entry from the back of sa_names_.
bool Pass::merge_sa_name(const std::string& raw_name, const std::array<real, 4>& values, int cells,
                         bool compare_values, bool rf_only) {
  // Names are compared after the cut to 32 characters, so two longer names that differ only beyond
  // that count as one input. Case matters.
  std::string name = raw_name.substr(0, std::min<std::size_t>(32, raw_name.size()));
  name = std::string(core::trim_right(name));
  if (cells < 1 || name.empty()) return false;
  for (SaName& s : sa_names_) {
    // With compare_values on, two objects named R1 with different values become two inputs; with
    // it off they are one, and the values of the first are kept.
    if (s.name == name && (!compare_values || s.values == values)) {
      s.cells += cells;
      return false;
    }
  }
  // The limit applies to distinct inputs only; adding cells to a known one still works when the
  // list is full.
  if (sa_names_.size() >= c_.sa_capacity) {
    core::console_line("SORRY - Temporary limit of up to" +
                       core::pad_left(std::to_string(c_.sa_capacity), 6) + " different SA/RF BCs exceeded");
    gis::gisExits();
  }
  sa_names_.push_back({name, values, cells});
  if (rf_only) ++t_.rf_name_count;
  return true;
}

namespace {

// One MID/RowCol record, read list-directed as the boundary reader reads it: first index,
// second index, name.
bool read_mid_record(const std::string& line, int& i, int& j, std::string& name) {
  // The name is optional and is left empty when missing, which merge_sa_name then ignores. Fewer
  // than two items, or indices that are not integers, make the record invalid.
  const std::vector<std::string> items = core::quoted_list_items(line);
  if (items.size() < 2) return false;
  std::int64_t a = 0, b = 0;
  if (!core::parse_int(items[0], a) || !core::parse_int(items[1], b)) return false;
  if (a < INT32_MIN || a > INT32_MAX || b < INT32_MIN || b > INT32_MAX) return false;
  i = static_cast<int>(a);
  j = static_cast<int>(b);
  name = items.size() > 2 ? items[2] : std::string();
  return true;
}

}  // namespace

void Pass::layers(const BcLayerCommand& c) {
  if (c.kind == BcLayerKind::kBc) {
    bc_layers(c.command, c.value);
  } else if (c.kind == BcLayerKind::kStream) {
    // A stream layer is only noted in the call for the caller; nothing of it is counted here.
    c_.stream_layer = true;
    return;
  } else {
    sa_rf_layer(c);
  }
  check_errors();
}

// The names of a source-area or rainfall layer's objects and their cells, as each section
// of an object takes them.
class NameCount final : public RegionStore {
 public:
  // Receives the objects of one layer from read_region_layer. It keeps references to the pass and
  // to the list of new names, so it must not outlive sa_rf_layer.
  NameCount(Pass& pass, std::vector<std::string>& appended, bool compare_values, bool rf_only)
      : pass_(pass), appended_(appended), compare_values_(compare_values), rf_only_(rf_only) {}
  void region_object(const RegionLayerObject& o) override {
    if (pass_.merge_sa_name(o.region.name, o.region.values, static_cast<int>(o.cells.size()), compare_values_,
                            rf_only_))
      appended_.push_back(pass_.sa_names_.back().name);
  }

 private:
  Pass& pass_;
  std::vector<std::string>& appended_;
  bool compare_values_, rf_only_;
};

// Works in two steps: it first gathers names and cells from the cell list or GIS layer, then looks
// up a series for each name that was new. A name met in an earlier layer gains cells but no second
// boundary.
void Pass::sa_rf_layer(const BcLayerCommand& c) {
  const std::string path = core::path_join(c_.folder, core::str_adjustl_trim(c.value));
  const bool rf_only = c.kind == BcLayerKind::kRf;
  // A layer that is rainfall only, or source area with rainfall, is counted as RF; a plain source
  // area is ST. Only the mixed kind compares values when names are merged.
  const bool sa_rf = !rf_only && c.rf;
  if (rf_only) t_.rf_layers = true;
  if (rf_only || sa_rf) t_.sa_rf_layers = true;
  both("Reading: " + path);
  std::vector<std::string> appended;
  if (c.cell_list) {
    int unit = 0;
    core::open_unit(unit, "I ", path, 0);
    core::UnitFile* f = core::unit_file(unit);
    std::string line;
    while (f != nullptr && f->read_line(line)) {
      if (core::trim(line).empty()) continue;
      int i = 0, j = 0;
      std::string name;
      // The unit is closed before the fatal exit on a malformed record.
      if (!read_mid_record(line, i, j, name)) {
        core::close_unit(unit);
        gis_objects::gis_error_exit(kBcDataFault);
      }
      // The list numbers cells in the parent grid. With an offset of 100, index 105 becomes 5 in
      // this domain.
      i -= c_.grid.offset_i;
      j -= c_.grid.offset_j;
      bool unused = false;
      const bool inside =
          geometry_control::check_cell_in_domain(c_.log_unit, i, j, geometry_control::kNoCoordinate,
                                                 geometry_control::kNoCoordinate, "SA", true, unused);
      // A list carries no values, so they are all zero and equal names merge in either mode. Cells
      // outside the domain are dropped.
      if (inside && merge_sa_name(name, {}, 1, sa_rf, rf_only)) appended.push_back(sa_names_.back().name);
    }
    core::close_unit(unit);
  } else {
    int id = gis::OpenGIS(path, "", "I ", false);
    gis::gisReadHeader(id);
    // The counting pass reads the values that key the regions, none of the layer's other choices.
    RegionObject layer;
    layer.gauge = rf_only;
    layer.compare_values = sa_rf;
    NameCount store(*this, appended, sa_rf, rf_only);
    if (!read_region_layer({.layer_id = id, .command = &c, .sizing = true, .layer = &layer}, kGridRegionLayerRules,
                           picker_, store))
      error_ = true;
    gis::gisCloseLayer(id);
  }
  both("...Allocating space for" + core::pad_left(std::to_string(appended.size()), 4) +
       " new SA time-series boundaries. Total =" + core::pad_left(std::to_string(sa_names_.size()), 4));
  // Each new input counts once, whatever its number of cells: a name over 40 cells adds 1 to nst
  // and 40 to its own cell count.
  for (const std::string& name : appended) {
    const std::string type = (rf_only || sa_rf) ? "RF" : "ST";
    Boundary b{type, name, 0, 2, false, false};
    b.n = lookup(type, name);
    count_cell(b, 0, 0, false);
    after_boundary();
  }
}

// Prepares the work arrays, counts nodes and control file, then derives the totals and prints
// them. Nodes come first, while the ordinal is still 0.
void Pass::run() {
  const SizingCall& c = c_;
  core::console_line("FINDING Boundary Conditions:");
  if (c.debug_output) {
    core::console_line(bc_counter_header());
    if (c.log_unit > 0) {
      core::write_unit_line(c.log_unit, "FINDING Boundary Conditions:");
      core::write_unit_line(c.log_unit, bc_counter_header());
    }
  }
  SizingState& st = sizing_state();
  // The first domain starts the QT-through-HX figures from zero and later ones continue from the
  // stored totals, so domain 1 has to be sized first.
  if (c.domain == 1) st.hxqt_count = st.hxqt_series_max = 0;
  // Whatever the caller left in the counts is discarded before the carried figures go in.
  t_ = SizingCounts{};
  t_.hxqt_count = st.hxqt_count;
  t_.hxqt_series_max = st.hxqt_series_max;
  // Negative grid sizes are taken as zero, since converting them to an unsigned size would ask for
  // a huge array.
  claim_.assign(static_cast<std::size_t>(std::max(c.grid.n_rows, 0)) *
                    static_cast<std::size_t>(std::max(c.grid.n_cols, 0)),
                0);
  // Held until run() returns, so that the object and region readers called below work on the grid
  // being sized.
  const DomainGuard domain(c.grid);
  if (c.bc_regions) {
    // The region arrays cover the padding on both sides of the grid as well, unlike claim_, which
    // holds the grid's own cells alone.
    const std::int32_t nx = c.grid.n_rows + 2 * geometry_control::kDomainPadding;
    const std::int32_t ny = c.grid.n_cols + 2 * geometry_control::kDomainPadding;
    core::console_line();
    core::console_line("Allocating additional " + std::to_string(2 * c.grid.n_rows * c.grid.n_cols / 1000) +
                       " Kb of temporary processing of boundary regions.");
    region_flags_.assign(static_cast<std::size_t>(nx) * static_cast<std::size_t>(ny), 0);
    region_work_.assign(region_flags_.size(), 0);
  }

  node_connections();

  GlobalRainfallParameters rain;
  BcLoopCall loop;
  loop.unit = c.unit;
  loop.scenarios = &c.scenarios;
  loop.events = &c.events;
  loop.folder = c.folder;
  loop.log_unit = c.log_unit;
  loop.event_source_used = c.event_source_used;
  // The loop stores the file's settings in the same state that lookup and count_object read, so a
  // setting takes effect for the layers after it.
  loop.settings = &st;
  loop.rain = &rain;
  read_bc_lines(kSizingPassRules, loop, *this);
  // Stored only after the whole file is read, ready for the next domain.
  st.hxqt_count = t_.hxqt_count;
  st.hxqt_series_max = t_.hxqt_series_max;
  core::console_line(bc_counter_header());
  core::console_line();
  // The closing row is printed only without debug output, where after_boundary writes no row for
  // each boundary.
  if (!c.debug_output) core::console_line(row());
  if (c.log_unit > 0) {
    core::write_unit_line(c.log_unit, bc_counter_header());
    core::write_unit_line(c.log_unit, "");
    if (!c.debug_output) core::write_unit_line(c.log_unit, row());
  }
  core::console_line();
  both("Found " + std::to_string(t_.pits_inside) + " possible pit SX connections inside 2D Domain " +
       c.domain_name);
  both("Ignoring " + std::to_string(t_.pits_outside) + " pit SX connections outside 2D Domain " +
       c.domain_name);
  t_.sa_name_count = static_cast<std::int32_t>(sa_names_.size());
  int most = 0;
  for (const SaName& n : sa_names_) most = std::max(most, n.cells);
  core::console_line();
  if (!sa_names_.empty()) {
    // One more than the largest cell count of an input: a largest count of 40 gives 41. With no
    // inputs it is 0.
    t_.sa_cells_max = most + 1;
    const std::string first =
        "Found a total of " + std::to_string(t_.sa_name_count) + " different SA(ST) inputs";
    core::console_line(first);
    core::console_line("...with a maximum number of cells per input of " + std::to_string(most));
    if (c.log_unit > 0) {
      core::write_unit_line(c.log_unit, first);
      core::write_unit_line(c.log_unit,
                            "...with a maximum number of cells per ST input of " + std::to_string(most));
    }
  } else {
    t_.sa_cells_max = 0;
    both("No SA(ST) inputs specified.");
  }
  if (c.bc_regions) {
    core::console_line();
    core::console_line("De-allocating temporary processing of boundary regions.");
    region_flags_.clear();
    region_work_.clear();
  }
}

}  // namespace

void scan_bc_file(SizingCall& call, SizingCounts& counts) {
  // The picker works on this domain's grid and lives until the pass ends. A fresh Pass per call
  // means that claims, HX cells and names do not carry over between domains.
  GridCellPicker picker(call.grid);
  Pass(call, counts, picker).run();
}

}  // namespace kivran::boundary_database

/*
 * Turns the boundary objects of a domain's GIS layers into cell slots carrying concentration
 * series, and the met polygons into per-polygon series. One Reader handles one pass over one
 * domain: the control file gives the layers, each object is cut into cells, and each constituent's
 * series is fetched from the boundary database. The sizing pass only adds up counts in the current
 * domain's table; the reading pass walks the same objects in the same order and fills arrays
 * allocated from those counts. Both passes share the running lookup number, which outlives a
 * Reader. Lookup errors are gathered and end the run once the objects have been walked.
 */
#include "ad_boundaries.h"

#include <algorithm>
#include <array>
#include <span>

#include "ad_files.h"
#include "boundary_database/bc_database.h"
#include "core/commands.h"
#include "core/console.h"
#include "core/numbers.h"
#include "core/paths.h"
#include "core/text.h"
#include "gis/gis_close.h"
#include "gis/gis_header_read.h"
#include "gis/gis_open.h"
#include "gis/mif_freeform.h"
#include "kivran/module_reset.h"
#include "output_formats/table_check.h"

namespace kivran::ad {

namespace {

namespace bd = kivran::boundary_database;
using core::str_contains_nocase;

std::string int_text(std::int64_t v) { return core::trimmed(core::int8_to_text(v)); }
std::string quoted(std::string_view s) { return "\"" + std::string(s) + "\""; }

// The reading pass met more boundaries, points or polygons than the sizing pass counted (a
// file changed between the two): nothing is stored past the slices.
[[noreturn]] void counts_differ() {
  both("Should not be here. AD boundaries differ from those counted when the workspace was sized. Exiting.");
  fatal_plain();
}

// A boundary series from the database, into `cols` (time, value, two spare columns).
struct Lookup {
  int n = 0;
  bool failed = false;
};

// The running boundary number the lookups keep (reset with domain 1).
std::int32_t& lookup_counter() {
  static std::int32_t n = 0;
  return n;
}
// Clears the number on a module reset too, because a function-local static would otherwise carry
// over into the next run in the same process.
[[maybe_unused]] const bool kResetAdded = add_module_reset([] { lookup_counter() = 0; });

// Packs one database request, runs it and hands back the point count and error flag. The running
// number goes in with the call and is stored again afterwards, so successive lookups continue one
// sequence across objects, constituents and domains.
Lookup lookup_series(const std::string& name, const std::string& type, const std::string& flags, bool sizing,
                     std::array<std::span<real>, bd::kMaxColumns> cols, int capacity) {
  const AdState& st = ad_state();
  bd::BoundaryCall call;
  call.bc_counter = lookup_counter();
  call.description = std::string(1000, ' ');
  call.bc_type = type;
  // The label only names the request: type HT gives "for AD HT", and an empty type gives "for AD
  // SA".
  call.bc_label = "for AD " + (type.empty() ? std::string("SA") : type);
  call.bc_name = name;
  call.database_file = core::trimmed(st.bc_database);
  // The event pair is added when either half is filled in, so text and value stay matched by
  // position in the two lists.
  if (!core::str_is_blank(st.bc_event_text) || !core::str_is_blank(st.bc_event_name)) {
    call.event_texts.push_back(st.bc_event_text);
    call.event_values.push_back(st.bc_event_name);
  }
  call.column_count = 2;
  call.sub_type = flags;
  call.extra_text = std::string(60, ' ');
  call.log_unit = st.log_unit;
  // When sizing, the caller offers columns of length 1 with capacity 1, and only the returned
  // count is of use.
  call.size_only = sizing;
  call.column = cols;
  call.capacity = capacity;
  bd::extract_boundary_from_database(call);
  lookup_counter() = call.bc_counter;
  return {call.value_count, call.error_flag};
}

// The attributes of a line-boundary record: Type, Flags and Name.
struct LineAttributes {
  std::string type, flags, name;
  bool ok = false;
};
// ok stays false when the record could not be read or split. A missing or empty item is not an
// error: it becomes an empty string, and longer text is cut to 2, 3 and 100 characters.
LineAttributes line_attributes(const LayerObject& o) {
  LineAttributes a;
  if (!o.record_ok) return a;
  const gis::FreeformItems f = gis::freeform_items(o.record, 3);
  if (f.malformed) return a;
  auto item = [&](std::size_t k, std::size_t width) {
    std::string s = k < f.items.size() && f.items[k] ? core::trimmed(*f.items[k]) : std::string();
    return s.substr(0, std::min(s.size(), width));
  };
  a.type = item(0, 2);
  a.flags = item(1, 3);
  a.name = item(2, 100);
  a.ok = true;
  return a;
}

// Fetches the item at zero-based position k, so k + 1 items are parsed to reach it. ok reports a
// bad record; an absent item still returns an empty string with ok true.
std::string first_item(const LayerObject& o, std::size_t k, std::size_t width, bool& ok) {
  ok = o.record_ok;
  if (!ok) return {};
  const gis::FreeformItems f = gis::freeform_items(o.record, k + 1);
  if (f.malformed) {
    ok = false;
    return {};
  }
  std::string s = k < f.items.size() && f.items[k] ? core::trimmed(*f.items[k]) : std::string();
  return s.substr(0, std::min(s.size(), width));
}

// Gives the code stored in bc_type, ignoring case. 0 means the type carries no AD boundary, which
// makes boundaries() skip the object; code 5, for SA regions, is assigned there and not here.
int type_code(const std::string& type) {
  const std::string t = core::str_upper(type);
  if (t == "HT") return 1;
  if (t == "QT") return 2;
  if (t == "HQ") return 4;
  return 0;
}

// State for a single pass. It keeps references to the pass, the module state and the current
// domain's table, so it must not outlive the call that made it. The array pointer may be null when
// sizing, where nothing is stored.
class Reader {
 public:
  Reader(const BoundaryPass& p, DomainArrays* s) : p_(p), s_(s), st_(ad_state()), d_(st_.current) {}

  // The order matters: the database path must be known before a lookup, the counts must be cleared
  // before the walk adds to them, and finish() must settle the line and SA boundaries before the
  // met polygons are read.
  void run() {
    const std::string adcf = core::trimmed(p_.ad_control_file), kbc = core::trimmed(p_.bc_control_file);
    // This estimate is only logged. A 100 by 50 grid with 4-byte reals gives 5000 * 17 / 1000 = 85
    // kB.
    const std::int64_t kb = static_cast<std::int64_t>(p_.g.nx) * p_.g.ny * (2 * st_.real_bytes + 9) / 1000;
    both("Allocating temporary memory for AD boundary processing.");
    both("Memory required: " + int_text(kb) + "kB");
    both("Reading AD Boundary Conditions:");
    read_bc_database(adcf);

    d_.bc_count = 0;
    if (p_.sizing) {
      d_.bc_slot_count = 0;
      d_.bc_max_points = 0;
    } else {
      core::console_line("Not finding array sizes");
    }
    if (p_.domain == 1) lookup_counter() = 0;
    // At least 1, so the slot counters are never empty and the division in finish() is defined
    // even with no constituents.
    c_ = std::max(1, st_.constituent_count);
    next_slot_.assign(static_cast<std::size_t>(c_), 0);
    if (!core::str_is_blank(kbc)) walk(kbc);
    finish();
    if (st_.heat_in_use) met_polygons();
    report_met();
    both("Releasing temporary memory used for AD boundary processing.");
  }

 private:
  // The path is taken relative to the control file's folder. The loop does not stop at the first
  // match, so the last such command wins; having none ends the run.
  void read_bc_database(const std::string& adcf) {
    const std::string folder = core::path_folder(adcf);
    bool found = false;
    for (const CommandLine& c : read_command_lines(adcf)) {
      if (!str_contains_nocase(c.command, "AD BC DATABASE")) continue;
      st_.bc_database = core::path_join(folder, c.value);
      both("Setting AD BC Database to: " + core::trimmed(st_.bc_database));
      found = true;
    }
    if (!found) fatal("ERROR 4573 - No AD BC DATABASE command issued in AD control file. Exiting.");
  }

  // Picks out the commands that matter to AD and passes over the rest. Layers are read in file
  // order, and that order fixes the slot numbers, so both passes must meet the same commands.
  void walk(const std::string& kbc) {
    const std::string folder = core::path_folder(kbc);
    for (const CommandLine& c : read_command_lines(kbc)) {
      const std::string& k = c.command;
      // Kept so that record_error() can quote the command whose layer held the bad record.
      line_ = c.line;
      bool sa = false;
      if (core::is_read_gis_command(k, "BC")) {
        sa = false;
      } else if (core::is_read_gis_command(k, "SA") || core::is_read_gis_command(k, "SA PO")) {
        sa = true;
      } else if (core::is_read_gis_command(k, "RF") || core::is_read_mid_command(k, "RF") ||
                 str_contains_nocase(k, "GLOBAL RAINFALL BC")) {
        both("Found rainfall boundary in .kbc");
        // Scheme 1 cannot take rainfall boundaries and ends the run; with other schemes the
        // command is skipped with a warning and no boundary is made from it.
        if (st_.solution_scheme != 1) {
          warning("WARNING 4027 - Rainfall boundaries assume a zero concentration.");
          continue;
        }
        fatal("ERROR 4027 - Rainfall boundaries are not supported in KIVRAN-AD with \"Solution Scheme == Classic\"");
      } else if (str_contains_nocase(k, "IF SCENARIO") || str_contains_nocase(k, "IF EVENT")) {
        fatal("ERROR 4024 - \"If Scenario\" / \"If Event\" syntax not yet currently supported in .kbc file when "
              "using KIVRAN-AD.");
      } else {
        continue;
      }
      const std::string path = core::path_join(folder, c.value);
      core::console_line((sa ? "Openining SA file with name \"" : "Openining BC file with name \"") +
                         core::trimmed(path) + "\"...");
      int id = gis::OpenGIS(path, "", "I ", false);
      // A layer that gives no positive id contributes no boundaries, and the walk goes on with the
      // next command.
      if (id <= 0) continue;
      gis::gisReadHeader(id);
      LayerObject o;
      while (next_object(id, o)) sa ? sa_object(o) : line_object(o);
      gis::gisCloseLayer(id);
    }
  }

  [[noreturn]] void record_error() const {
    fatal("ERROR 4173 - Error reading ADBC .mif or .mid file.", "Incorrect Line = " + line_);
  }

  // Filters the line-layer objects: a bad record ends the run, while an object that is not
  // line-like or has an unlisted type is only logged.
  void line_object(const LayerObject& o) {
    const LineAttributes a = line_attributes(o);
    if (!a.ok) record_error();
    const std::string upper = core::str_upper(a.type);
    both("Considering KIVRAN " + quoted(upper) + " BC with name " + quoted(a.name) + "...");
    if (!o.line_like) {
      both("Ignoring KIVRAN " + quoted(upper) + " BC with name " + quoted(a.name) + "...");
      both("Skipping GIS object type: " + a.type);
      return;
    }
    // This list is wider than type_code(). HS, QC, VC and VT pass here but get code 0, so they
    // reach boundaries(), which warns about them; a type outside the list is dropped with a log
    // line alone.
    static constexpr std::array<std::string_view, 7> kTypes = {"HT", "QT", "HS", "HQ", "QC", "VC", "VT"};
    if (std::find(kTypes.begin(), kTypes.end(), upper) == kTypes.end()) {
      both("Ignoring KIVRAN " + quoted(upper) + " BC with name " + quoted(a.name) + "...");
      return;
    }
    both((p_.sizing ? "Array sizing KIVRAN " : "Processing KIVRAN ") + quoted(a.type) + " BC with name " +
         quoted(a.name) + "...");
    boundaries(o, a.type, a.name, line_cells(p_.g, o), false);
  }

  void sa_object(const LayerObject& o) {
    bool ok = false;
    const std::string name = first_item(o, 0, 100, ok);
    if (!ok) record_error();
    if (!o.region) {
      both("Ignoring KIVRAN SA BC with name " + quoted(name) + "...");
      both("Skipping GIS object type: " + name);
      return;
    }
    both("Considering KIVRAN SA BC with name " + quoted(name) + "...");
    both((p_.sizing ? "Array sizing KIVRAN SA BC with name " : "Processing KIVRAN SA BC with name ") + quoted(name) +
         "...");
    // A region is handed over as one segment holding all its cells, so it becomes a single
    // boundary however many cells it covers.
    boundaries(o, "", name, {region_cells(p_.g, o)}, true);
  }

  // The object's boundaries: one per segment (a point or a region: one), its slots per
  // constituent, each constituent's series looked up once.
  void boundaries(const LayerObject& o, const std::string& type, const std::string& name,
                  const std::vector<CellPairs>& segments, bool sa) {
    const int code = sa ? 5 : type_code(type);
    bool any_cell = false, skipped = false;
    std::int64_t total = 0;
    // Constituents are the outer loop because a series belongs to one constituent and serves all
    // its segments. With 2 constituents and segments of 4, 0 and 5 cells, bc_count rises by 2, the
    // sizing slot count by 18 and segments_met_ by 6.
    for (int k = 1; k <= c_; ++k) {
      Lookup found;
      const std::string constituent =
          k <= static_cast<int>(st_.constituents.size()) ? core::trimmed(st_.constituents[k - 1].name) : std::string();
      for (std::size_t seg = 0; seg < segments.size(); ++seg) {
        ++segments_met_;
        if (seg == 0) {
          // The database key joins object and constituent: "Inflow" with "Salt" asks for
          // "Inflow__Salt". The lookup comes before the type test, so a type that is then skipped
          // still uses a lookup and can raise the error flag.
          found = lookup(core::trimmed(name) + "__" + constituent, type);
          if (found.failed) error_flag_ = true;
        }
        if (code == 0) {
          // The message is placed at the object's first vertex, or at -99999 when it has none.
          double x = o.n > 0 ? o.x[0] : -99999.0, y = o.n > 0 ? o.y[0] : -99999.0;
          if (seg == 0)
            warning("WARNING 4647 - BC type: \"" + type + "\" has been skipped for boundary location \"" +
                        core::trimmed(name) + "\"...",
                    {}, {}, x, y);
          skipped = true;
          continue;
        }
        const CellPairs& cells = segments[seg];
        // An empty segment takes no slot and no boundary number, in both passes alike, which keeps
        // the numbering the same.
        if (cells.empty()) continue;
        // Only a boundary that has cells is a boundary of the step.
        if (k == 1) ++d_.bc_count;
        any_cell = true;
        total += static_cast<std::int64_t>(cells.size());
        if (p_.sizing) {
          d_.bc_slot_count += static_cast<int>(cells.size());
          d_.bc_max_points = std::max(d_.bc_max_points, found.n);
        } else {
          store(k, cells, found.n, code);
        }
      }
      core::console_line(int_text(total));
    }
    // Raised only when no segment selected a cell and the type was not already skipped with its
    // own warning. The flag lets the remaining objects be checked before finish() ends the run.
    if (!any_cell && !skipped) {
      const double x = o.n > 0 ? o.x[0] : -99999.0, y = o.n > 0 ? o.y[0] : -99999.0;
      warning("ERROR 2048 - Boundary object does not select any 2D cells.", "Check line crosses 2D cell cross-hairs.",
              {}, x, y);
      error_flag_ = true;
    }
  }

  // Chooses where the series lands and remembers it in last_cols_. The columns are reused by the
  // next lookup, so a caller must copy the values out before looking up another name.
  Lookup lookup(const std::string& name, const std::string& type) {
    std::array<std::span<real>, bd::kMaxColumns> cols{};
    const int capacity = std::max(1, st_.series_capacity);
    if (p_.sizing || s_ == nullptr || s_->lookup == nullptr) {
      for (auto& v : spare_) v.assign(static_cast<std::size_t>(p_.sizing ? 1 : capacity), real(0));
      for (std::size_t c = 0; c < cols.size(); ++c) cols[c] = spare_[c];
    } else {
      for (std::size_t c = 0; c < cols.size(); ++c)
        cols[c] = std::span<real>(s_->lookup + c * static_cast<std::size_t>(capacity), static_cast<std::size_t>(capacity));
    }
    last_cols_ = cols;
    return lookup_series(name, type, "", p_.sizing, cols, p_.sizing ? 1 : capacity);
  }

  // The slots of one segment's cells for constituent k.
  void store(int k, const CellPairs& cells, int n, int code) {
    DomainArrays& s = *s_;
    // Tested before anything is written: the series must fit the P points of a slot, and the
    // boundary number its B entries. bc_count grows only while k is 1, so it is tested only then.
    if (n > s.p || (k == 1 && d_.bc_count > s.b)) counts_differ();
    const std::size_t S = static_cast<std::size_t>(s.s), P = static_cast<std::size_t>(std::max(1, s.p));
    int first = 0;
    for (const auto& [il, jl] : cells) {
      // Each constituent counts its own slots from 1. As the same cells come in the same order for
      // each constituent, slot 3 is the same cell for all of them.
      const int slot = ++next_slot_[static_cast<std::size_t>(k - 1)];
      if (slot > s.s) {
        core::console_line(int_text(slot) + " " + int_text(s.s));
        core::console_line("Should not be here. Exiting.");
        fatal_plain();
      }
      // Slots run fastest, then constituents. With S = 9, slot 3 of constituent 2 is entry 2 + 9 =
      // 11; with P = 20 its times start at 220 and its coefficients at 660.
      const std::size_t e = static_cast<std::size_t>(slot - 1) + static_cast<std::size_t>(k - 1) * S;
      // The cell pairs are two behind the engine's numbering: pair (1, 1) is cell (3, 3).
      s.bc_cell_i[e] = il + 2;
      s.bc_cell_j[e] = jl + 2;
      s.bc_spline[e] = kFalse4;
      real* times = s.bc_times + e * P;
      real* values = s.bc_values + e * P;
      // The first cell takes the series from the lookup columns, and later cells copy it from that
      // first slot. Each cell therefore holds its own full copy.
      if (first == 0) {
        first = slot;
        for (int q = 0; q < n; ++q) {
          times[q] = last_cols_[0][static_cast<std::size_t>(q)];
          values[q] = last_cols_[1][static_cast<std::size_t>(q)];
        }
        // Recorded for the first constituent alone, since slot numbers are the same for the
        // others. By then bc_count would already stand at the object's last segment, so writing
        // here for a later constituent would overwrite the wrong boundary.
        if (k == 1) {
          s.bc_first_slot[d_.bc_count - 1] = slot;
          s.bc_type[d_.bc_count - 1] = code;
        }
      } else {
        const std::size_t f = static_cast<std::size_t>(first - 1) + static_cast<std::size_t>(k - 1) * S;
        std::copy_n(s.bc_times + f * P, n, times);
        std::copy_n(s.bc_values + f * P, n, values);
      }
      s.bc_points[e] = n;
      real* coeffs = s.bc_coeffs + e * 3 * P;
      bool spline = false;
      // Work space of n values, at least one, so an empty series still has valid storage behind
      // it.
      work_.assign(static_cast<std::size_t>(std::max(1, n)), real(0));
      output_formats::check_spline_table<real>(std::span<const real>(times, P), std::span<const real>(values, P),
                                               std::span<real>(coeffs, P), std::span<real>(coeffs + P, P),
                                               std::span<real>(coeffs + 2 * P, P), n, spline, work_, 0, 0, "CT");
      last_slot_ = slot;
    }
  }

  // Closes the line and SA part. The sizing total covers all constituents and is reduced to slots
  // per constituent, which is how the arrays are laid out: 18 slots for 2 constituents become 9.
  void finish() {
    if (p_.sizing) {
      const int total = d_.bc_slot_count;
      // Every object gives its cells once for each constituent (a skipped object none for
      // any), so the total divides; the test guards the reading pass's layout all the same.
      if (total % c_ != 0)
        fatal("ERROR 4348 - Number of boundary cells does not evenly divide number of constituents. Check BCs. "
              "Exiting.");
      core::console_line("Successfully determined number of BC cells in domain for all constituents.");
      core::console_line("Number of BC cells is: " + int_text(total / c_));
      core::console_line(int_text(total));
      d_.bc_slot_count = total / c_;
    }
    if (error_flag_) {
      both("ERRORS were found.  Search .klf file or _messages.mif layer");
      fatal_plain();
    }
    if (p_.sizing) {
      core::console_line("Found " + int_text(segments_met_) + " AD BC line segmentss");
      log_only("Found " + int_text(segments_met_) + " AD BC line segments");
    } else {
      // last_slot_ is numbered within one constituent, so this is the count of cells and not of
      // cells times constituents.
      both("Processed " + int_text(last_slot_) + " AD BC cells");
    }
    if (st_.switches.write_iterations) {
      log_only("Following is the timeseries of total system mass as time, mass");
      log_only("This can be copied into a spreadsheet package for subsequent analysis");
    }
  }

  void met_polygons() {
    if (p_.sizing) {
      // -1 marks that no polygon has been sized yet. A series with no points still raises it to 0,
      // so the test after the loop catches only a layer that gave no region, or did not open.
      d_.met_max_points = -1;
      st_.met_codes = {"AT  ", "RH  ", "WS  ", "SW  ", "LW  "};
    } else if (s_ != nullptr) {
      // Point counts start at zero before the polygons are read, so an entry that is never filled
      // reads as an empty series.
      std::fill_n(s_->met_points, kMetQuantities * s_->m1, 0);
    }
    const std::string path = core::trimmed(st_.met_layer);
    core::console_line("Opening Met boundary GIS file with name \"" + path + "\"...");
    int id = gis::OpenGIS(path, "", "I ", false);
    if (id > 0) {
      gis::gisReadHeader(id);
      LayerObject o;
      while (next_object(id, o)) met_object(o);
      gis::gisCloseLayer(id);
    }
    if (p_.sizing && d_.met_max_points == -1) fatal("ERROR 4778 - mxht unassigned. Exiting");
    // Tested again because the met lookups run after finish() and may have set the flag since.
    if (error_flag_) {
      both("ERRORS were found.  Search .klf file or _messages.mif layer");
      fatal_plain();
    }
    if (p_.sizing) d_.met_polygon_count = polygons_;
  }

  void report_met() {
    if (p_.sizing)
      both("Found " + int_text(polygons_) + " AD Met BC polygons");
    else
      both("Processed " + int_text(met_cells_) + " AD Met BC cells");
  }

  // Gives each region the next polygon number and looks up one series per met quantity. Numbers
  // follow layer order, so the layer must present its regions in the same order in both passes.
  void met_object(const LayerObject& o) {
    if (!o.region) {
      const LineAttributes a = line_attributes(o);
      if (!a.ok) record_error();
      both("Ignoring KIVRAN " + quoted(core::str_upper(a.type)) + " met object BC with name " + quoted(a.name) +
           "...");
      both("Skipping GIS met object type: " + a.type);
      return;
    }
    bool ok = false;
    const std::string name = first_item(o, 0, 100, ok);
    // The flags are read only when the name was, because first_item() resets ok and would hide the
    // earlier failure.
    const std::string flags = ok ? first_item(o, 1, 3, ok) : std::string();
    if (!ok) record_error();
    both("Considering KIVRAN met object BC with name " + quoted(name) + "...");
    both((p_.sizing ? "Array sizing KIVRAN Met BC with name " : "Processing KIVRAN Met BC with name ") + quoted(name) +
         "...");
    const int p = ++polygons_;
    // Comes before any slice is indexed, as the polygon number is part of every offset below.
    if (!p_.sizing && (s_ == nullptr || p > s_->m1)) counts_differ();
    for (int k = 1; k <= kMetQuantities; ++k) {
      const Lookup found = lookup(core::trimmed(name) + "__" + core::trimmed(st_.met_codes[k - 1]), "");
      if (found.failed) error_flag_ = true;
      if (p_.sizing) {
        d_.met_max_points = std::max(d_.met_max_points, found.n);
        continue;
      }
      DomainArrays& s = *s_;
      if (found.n > s.pm) counts_differ();
      // Quantities run fastest, then polygons: with five quantities, quantity 2 of polygon 3 is
      // slot 1 + 2 * 5 = 11.
      const std::size_t slot = static_cast<std::size_t>(k - 1) + static_cast<std::size_t>(p - 1) * kMetQuantities;
      const std::size_t PM = static_cast<std::size_t>(std::max(1, s.pm));
      // An S anywhere in the flags, in either case, asks for a spline, whereas the line and SA
      // boundaries always pass false.
      bool spline = str_contains_nocase(flags, "S");
      real* times = s.met_times + slot * PM;
      real* values = s.met_values + slot * PM;
      for (int q = 0; q < found.n; ++q) {
        times[q] = last_cols_[0][static_cast<std::size_t>(q)];
        values[q] = last_cols_[1][static_cast<std::size_t>(q)];
      }
      s.met_points[slot] = found.n;
      real* coeffs = s.met_coeffs + slot * 3 * PM;
      work_.assign(static_cast<std::size_t>(std::max(1, found.n)), real(0));
      output_formats::check_spline_table<real>(std::span<const real>(times, PM), std::span<const real>(values, PM),
                                               std::span<real>(coeffs, PM), std::span<real>(coeffs + PM, PM),
                                               std::span<real>(coeffs + 2 * PM, PM), found.n, spline, work_, 0, 0,
                                               "CT");
      s.met_spline[slot] = to_logical4(spline);
    }
    if (p_.sizing || s_ == nullptr) return;
    for (const auto& [il, jl] : region_cells(p_.g, o)) {
      // Where regions overlap, the later polygon takes the cell. met_cells_ counts the cell once
      // for each region covering it, so it can exceed the number of distinct cells.
      s_->met_polygon_of_cell[s_->at(il + 2, jl + 2)] = p;
      ++met_cells_;
    }
  }

  const BoundaryPass& p_;
  // Not owned; the slices behind it belong to the caller.
  DomainArrays* s_;
  AdState& st_;
  DomainTable& d_;
  int c_ = 1;
  std::string line_;
  // Last slot used, per constituent; the next cell takes the following number.
  std::vector<int> next_slot_;
  bool error_flag_ = false;
  std::int64_t segments_met_ = 0;
  int last_slot_ = 0;
  int polygons_ = 0;
  std::int64_t met_cells_ = 0;
  std::array<std::vector<real>, bd::kMaxColumns> spare_;
  // Views of the latest lookup's columns, in spare_ or in the shared storage; they own nothing.
  std::array<std::span<real>, bd::kMaxColumns> last_cols_{};
  std::vector<real> work_;
};

}  // namespace

// A new Reader for each call starts the slot, polygon and segment counters at zero, so the reading
// pass numbers things just as the sizing pass did.
void kdad_rdbcf(const BoundaryPass& pass, DomainArrays* s) { Reader(pass, s).run(); }

}  // namespace kivran::ad

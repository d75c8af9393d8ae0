/*
 * Reads the global constituent database and spreads its values over a domain's arrays. The rows
 * are read three ways: counted first, then loaded into the module state with the heat and
 * duplicate checks, then read again for each constituent and domain to fill the rates, limits,
 * initial concentration and minimum dispersion. The count must be in the state before loading,
 * which compares against it. All three go through the same row filter, so a constituent's number
 * is its position among the data rows.
 */
#include "ad_constituents.h"

#include <algorithm>

#include "ad_files.h"
#include "core/console.h"
#include "core/numbers.h"
#include "core/paths.h"
#include "core/text.h"
#include "gis/gis_close.h"
#include "gis/gis_header_read.h"
#include "gis/gis_open.h"
#include "gis/mif_freeform.h"

namespace kivran::ad {

namespace {

std::string int_text(int v) { return core::trimmed(core::int_to_text(v)); }

// Quotes and letter case are ignored, but the wording must otherwise agree.
bool header_matches(const std::string& line) { return core::str_equal_nocase(unquoted(line), kGlobalHeader); }

[[noreturn]] void header_error() {
  fatal("ERROR 4096 - Header line in global AD file is incorrect. It should read as follows:", kGlobalHeader,
        "Exiting.");
}

// The data rows of the database, in order, after its header was checked.
std::vector<std::string> data_rows(const std::string& path) {
  const std::vector<std::string> lines = read_text_lines(path);
  // The header must be the very first line; a comment or blank line above it ends the run, since
  // such lines are dropped only after it.
  if (lines.empty() || !header_matches(lines.front())) header_error();
  std::vector<std::string> rows;
  for (std::size_t k = 1; k < lines.size(); ++k)
    if (!is_comment_or_blank(lines[k])) rows.push_back(lines[k]);
  return rows;
}

// kEndOfData is a row that splits into fewer than ten fields; kError is one that cannot be split
// or has text where a number belongs.
enum class RowRead { kOk, kEndOfData, kError };

// The ten fields of a row, free-form; an empty field keeps what the record held.
RowRead parse_row(const std::string& line, Constituent& r) {
  const gis::FreeformItems f = gis::freeform_items(line, 10);
  if (f.malformed) return RowRead::kError;
  if (f.items.size() < 10) return RowRead::kEndOfData;
  auto text = [&](int k, std::string& out) {
    if (f.items[static_cast<std::size_t>(k)]) out = core::trimmed(*f.items[static_cast<std::size_t>(k)]);
  };
  bool ok = true;
  // An empty field leaves the old value without complaint. Text that is not a number also leaves
  // it, but turns the row into an error once the other fields have been tried.
  auto number = [&](int k, real& out) {
    if (!f.items[static_cast<std::size_t>(k)]) return;
    real v = 0;
    if (core::text_to_real(core::trimmed(*f.items[static_cast<std::size_t>(k)]), v))
      out = v;
    else
      ok = false;
  };
  text(0, r.name);
  text(1, r.heat_name);
  number(2, r.decay_rate);
  number(3, r.settling_rate);
  number(4, r.long_disp);
  number(5, r.trans_disp);
  text(6, r.initial_condition);
  number(7, r.minimum);
  number(8, r.maximum);
  text(9, r.min_dispersion);
  return ok ? RowRead::kOk : RowRead::kError;
}

// Returns the id as given, so callers must test for a positive one before reading or closing.
int open_layer(const std::string& path) {
  const int id = gis::OpenGIS(path, "", "I ", false);
  if (id > 0) gis::gisReadHeader(id);
  return id;
}

// Decides by extension alone whether a field names a layer; whether the file exists is not looked
// at.
bool is_layer_name(const std::string& text) {
  const std::string e = core::file_extension_lower(core::trimmed(text));
  return e == ".mif" || e == ".shp";
}

// Looks only at the first character: "0.5", "-3" and ".2" pass, "+5" does not. Something like
// "-abc" passes too, and field_number() then ends the run on it.
bool is_number_text(const std::string& text) {
  const std::string t = core::trimmed(text);
  return !t.empty() && (std::isdigit(static_cast<unsigned char>(t.front())) || t.front() == '-' || t.front() == '.');
}

// The value of each object of the layer onto the cells it covers; later objects win.
void assign_values(int id, const std::string& name, const std::string& path, const GridFrame& g, real* field,
                   std::int64_t nx) {
  both_blank(core::trimmed(name) + " spatially set using " + core::trimmed(path));
  LayerObject o;
  while (next_object(id, o)) {
    double value = 0;
    // The value is required of every object, even one that goes on to set no cell.
    if (!o.record_ok || !first_attribute_value(o.record, value))
      fatal("ERROR 2148 - Reading attribute data from data line below.", core::trimmed(o.record));
    auto set = [&](int il, int jl) {
      // The pair (1, 1) with nx = 10 gives entry 2 + 2 * 10 = 22, which is cell (3, 3) in
      // one-based numbering.
      field[static_cast<std::size_t>(il + 1) + static_cast<std::size_t>(jl + 1) * static_cast<std::size_t>(nx)] =
          static_cast<real>(value);
    };
    // Regions set the cells they cover and line-like objects the cells of all their segments; an
    // object that is neither sets nothing.
    if (o.region) {
      for (const auto& [il, jl] : region_cells(g, o)) set(il, jl);
    } else if (o.line_like) {
      for (const CellPairs& seg : line_cells(g, o))
        for (const auto& [il, jl] : seg) set(il, jl);
    }
  }
}

// The field's cells from the layer at path, each object's value on the cells it covers; a
// layer that does not open leaves the field as it is.
void fill_from_layer(const std::string& path, const std::string& name, const GridFrame& g, real* field,
                     std::int64_t nx) {
  int id = open_layer(path);
  if (id > 0) {
    assign_values(id, name, path, g, field, nx);
    gis::gisCloseLayer(id);
  }
}

// The number a field's text holds; the run ends with the two lines where it holds none.
real field_number(const std::string& text, std::string_view line1, std::string_view line2) {
  real v = 0;
  if (!core::text_to_real(core::trimmed(text), v)) fatal(line1, line2);
  return v;
}

}  // namespace

// Never returns zero: a database with a good header but no data rows ends the run.
int count_global_database(const std::string& path) {
  const int n = static_cast<int>(data_rows(path).size());
  if (n == 0) fatal("ERROR 4097 - Number of AD constituents is zero.", "Exiting.");
  return n;
}

// Fills one record per row and looks for the heat constituent, the one whose second field names a
// met layer. That layer must exist and hold at least one region. constituent_count must already be
// set from the same file.
void load_global_database(const std::string& path, const std::string& control_file) {
  AdState& st = ad_state();
  const std::vector<std::string> rows = data_rows(path);
  st.heat_in_use = false;
  // Starts from fresh records, so empty fields keep the defaults and not values from an earlier
  // load.
  st.constituents.assign(rows.size(), Constituent{});
  const std::string folder = core::path_folder(core::trimmed(control_file));
  int read = 0;
  for (std::size_t k = 0; k < rows.size(); ++k) {
    Constituent& r = st.constituents[k];
    r.heat_name.clear();
    const RowRead result = parse_row(rows[k], r);
    static constexpr const char* kHint =
        "Make sure all columns are as specified in the Kivran AD manual, and that there are no spaces in the path "
        "to the global parameters file.";
    if (result == RowRead::kEndOfData)
      fatal("ERROR 4175 - Unexpected end of data while reading global parameters file.", kHint);
    if (result == RowRead::kError) fatal("ERROR 4175 - Error reading global parameters file.", kHint);
    ++read;
    if (core::str_is_blank(r.heat_name)) continue;
    const std::string layer = layer_path(folder, r.heat_name);
    if (!input_exists(layer))
      fatal("ERROR 4696 - GIS file for spatial distribution of met data does not exist, or there is a space in a "
            "constituent name. Exiting.");
    st.met_layer = layer;
    core::console_line();
    core::console_line("Opening Met boundary GIS file with name \"" + layer + "\" to check number of met boundaries...");
    int id = open_layer(layer);
    int regions = 0;
    LayerObject o;
    // Only regions count as met polygons; other objects in the layer are passed over here.
    while (id > 0 && next_object(id, o))
      if (o.region) ++regions;
    if (id > 0) gis::gisCloseLayer(id);
    st.met_polygon_count = regions;
    if (regions == 0) {
      both("Number of meteorological polygon bounday conditions is zero: " + int_text(regions));
      fatal_plain();
    }
    both("Number of meteorological polygon bounday conditions is: " + int_text(regions));
    st.heat_in_use = true;
  }
  // Fails when the file has gained or lost rows since it was counted.
  if (read != st.constituent_count) fatal("ERROR 4597 - AD constituents misread - check global file.", "Exiting.");
  // Names are compared in pairs without regard to case or quotes, so Salt and "SALT" clash.
  // Boundary series are looked up by constituent name, so two equal names could not be told apart.
  for (std::size_t i = 0; i < st.constituents.size(); ++i)
    for (std::size_t j = i + 1; j < st.constituents.size(); ++j)
      if (core::str_equal_nocase(unquoted(st.constituents[i].name), unquoted(st.constituents[j].name))) {
        both("This constituent name is repeated in the AD Global Database file: " + st.constituents[i].name);
        both("Exiting.");
        fatal_plain();
      }
}

// Fills the slices of constituent c, counted from 1, for domain d. The fields and rates are
// cleared first, so cells that no layer object covers stay at zero.
void read_constituent(int c, int d, const std::string& control_file, const GridFrame& g, DomainArrays& s,
                      const EngineTables& t) {
  AdState& st = ad_state();
  DomainTable& dom = st.domains[static_cast<std::size_t>(d)];
  dom.utopia = true;
  dom.macho = dom.cosmic = false;
  const std::size_t n = static_cast<std::size_t>(s.n);
  // Each constituent owns a run of n cells: with n = 200, constituent 3 starts at entry 400.
  real* conc = s.conc + static_cast<std::size_t>(c - 1) * n;
  real* min_disp = s.min_dispersion + static_cast<std::size_t>(c - 1) * n;
  std::fill(conc, conc + n, real(0));
  std::fill(min_disp, min_disp + n, real(0));
  s.decay_rate[c - 1] = real(0);
  s.settling_rate[c - 1] = real(0);

  both_blank("Reading AD Global Database: " + st.global_database);
  both("");
  const std::vector<std::string> rows = data_rows(st.global_database);
  if (static_cast<int>(st.constituents.size()) < c) st.constituents.resize(static_cast<std::size_t>(c));
  Constituent& r = st.constituents[static_cast<std::size_t>(c - 1)];
  // Placeholders for the text fields, as parse_row() leaves a field alone when the row has it
  // empty. A surviving heat placeholder means no heat, a surviving initial condition means zero,
  // and a surviving minimum dispersion ends the run. Empty number fields keep what the record held
  // before.
  r.name = "namedum";
  r.heat_name = "heatnamedum";
  r.initial_condition = "icnamedum";
  r.min_dispersion = "dcnamedum";
  // The row count is tested first so that the row is indexed only when it exists.
  if (static_cast<int>(rows.size()) < c || parse_row(rows[static_cast<std::size_t>(c - 1)], r) != RowRead::kOk)
    fatal("ERROR 4175 - Error reading global parameters file.",
          "Make sure all cloumns are as specified in the Kivran AD manual, and that there are no spaces in the path "
          "to the global parameters file.");
  const std::string name = core::trimmed(r.name);
  if (name.empty()) fatal("ERROR 4006 - No name specified for constituent number: " + int_text(c), "Exiting");
  const std::string padded = core::pad(name, kNameLength);
  // Names sit in fixed-width cells without terminators, so each is padded to the full width before
  // the copy.
  std::copy(padded.begin(), padded.end(), s.name_cells + static_cast<std::size_t>(c - 1) * kNameLength);

  if (!core::str_equal_nocase(unquoted(r.heat_name), "heatnamedum")) {
    // Zero means no heat constituent yet. Finding a second one ends the run, so this must be zero
    // when the heat row is read.
    if (st.heat_constituent == 0) {
      st.heat_in_use = true;
      st.heat_constituent = c;
      both_blank("Heat solution activated. Heat constituent is number: " + int_text(c));
      both("");
      both_blank("Heat solution activated. Heat constituent is named: " + name);
      both("");
    } else {
      both_blank("Heat constituent has been specified twice in ad global database.");
      core::console_line();
      core::console_line("Exiting");
      core::console_line();
      core::console_line("Run stopped");
      fatal_plain();
    }
  } else {
    both("Heat solution not activated (yet)");
  }

  // Domains run fastest here, then constituents: domain 2 of constituent 3 is entry 1 + 2 *
  // kMaxDomains. The tables reached with it are optional, hence the null tests.
  const std::size_t dc = static_cast<std::size_t>(d - 1) + static_cast<std::size_t>(c - 1) * kMaxDomains;
  s.long_disp[c - 1] = r.long_disp;
  if (t.long_disp != nullptr) t.long_disp[dc] = r.long_disp;
  // Only a warning: the value has been stored and is used as given, and exactly 500 does not
  // trigger it.
  if (r.long_disp > real(500.0))
    warning("WARNING 4005 - Longitudinal dispersion coefficient for constituent is unusually high.",
            "Constituent number: " + int_text(c) + ", Constituent Name: " + name,
            "Longitudinal dispersion coefficient: " + core::trimmed(core::real_to_text(r.long_disp)));
  s.trans_disp[c - 1] = r.trans_disp;
  if (t.trans_disp != nullptr) t.trans_disp[dc] = r.trans_disp;
  s.decay_rate[c - 1] = r.decay_rate;
  s.settling_rate[c - 1] = r.settling_rate;
  s.conc_min[c - 1] = r.minimum;
  s.conc_max[c - 1] = r.maximum;
  both_blank("Finished reading AD Global Database: " + st.global_database);
  both("");
  both_blank("Number of Constituents Found: " + int_text(st.constituent_count));
  both("");

  const std::string folder = core::path_folder(core::trimmed(control_file));
  // A layer varies the start value by cell, a number fills the whole field, and anything else
  // leaves the zeros set above.
  if (is_layer_name(r.initial_condition)) {
    const std::string path = layer_path(folder, r.initial_condition);
    both_blank("Opening IC file with name \"" + path + "\"...");
    fill_from_layer(path, name, g, conc, s.nx);
  } else if (is_number_text(r.initial_condition)) {
    std::fill(conc, conc + n,
              field_number(r.initial_condition, "ERROR 4175 - Error reading global parameters file.",
                           "Initial condition: " + r.initial_condition));
  } else {
    warning("WARNING 4004 - For constituent \"" + name + "\" initial condition field blank. Globally set to zero.");
  }

  if (is_layer_name(r.min_dispersion)) {
    // With a layer there is no single value for the domain, so the table gets the marker and the
    // field holds the values cell by cell.
    if (t.min_dispersion != nullptr) t.min_dispersion[dc] = kMissingDispersion;
    const std::string path = layer_path(folder, r.min_dispersion);
    core::console_line();
    core::console_line("Openining IC file with name \"" + path + "\"...");
    fill_from_layer(path, name, g, min_disp, s.nx);
  } else if (is_number_text(r.min_dispersion)) {
    const real v = field_number(r.min_dispersion,
                                "ERROR 4175 - Error reading minimum dispersion coefficient - not a number.",
                                "Make sure the entry in the global database is a real or an integer.");
    // A plain number goes both to the cells and to the per-domain table, so the two agree.
    std::fill(min_disp, min_disp + n, v);
    if (t.min_dispersion != nullptr) t.min_dispersion[dc] = v;
  } else {
    // Unlike the initial condition, this field has no fallback: it must be a layer name or a
    // number.
    fatal("ERROR 4175 - Error reading minimum dispersion coefficient - not a number.",
          "Make sure the entry in the global database is a real or an integer.");
  }
}

}  // namespace kivran::ad

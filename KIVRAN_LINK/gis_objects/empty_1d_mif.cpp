/*
 * Writes empty MapInfo templates for the 1D input kinds: the .mif gets a header, the kind's column
 * list and a Data line, and the paired .mid gets no records. The batch writer walks a fixed list
 * of kinds and calls the single-file writer for each, which looks up the columns before it opens
 * the pair. The units are still open when the single-file writer returns, so the batch closes them
 * before going on. Column lists are held in static storage or borrowed from the check layer table,
 * and are passed around by pointer.
 */
#include "gis_objects/empty_1d_mif.h"

#include <array>

#include "core/console.h"
#include "core/numbers.h"
#include "core/paths.h"
#include "core/text.h"
#include "core/units.h"
#include "gis/gis_layer_table.h"
#include "gis_objects/check_layers.h"

namespace kivran::gis_objects {

namespace {

constexpr double kDefaultBound = 1000000.0;

constexpr ColumnDef C(std::string_view name, int width) { return {name, "Char", width}; }
constexpr ColumnDef F(std::string_view name) { return {name, "Float", 0}; }
constexpr ColumnDef I(std::string_view name) { return {name, "Integer", 0}; }
constexpr ColumnDef L(std::string_view name) { return {name, "Logical", 0}; }

// Each entry must be known to empty_1d_mif_columns, since an unknown kind is an internal error.
// The comparison there is case-sensitive, so "WLL" stays in capitals.
constexpr std::array<std::string_view, 8> kKinds = {"nd", "nwk", "nwke", "mh", "bc", "iwl", "tab", "WLL"};

// These templates keep the older 1D column names: 12-character IDs and a logical Ignore.
// Module data: none (the column lists are made once and never changed).
const ColumnList& nwk_1d() {
  // The nwke list relies on there being exactly 20 columns here, in this order.
  static const ColumnList c = {
      C("ID", 12),       C("Type", 4),        L("Ignore"),          C("UCS", 1),
      F("Len_or_ANA"),   F("n_or_n_F"),       F("US_Invert"),       F("DS_Invert"),
      F("Form_Loss"),    F("pBlockage"),      C("Inlet_Type", 12),  C("Conn_2D", 4),
      I("Conn_No"),      F("Width_or_Dia"),   F("Height_or_WF"),    I("Number_of"),
      F("Height_Cont"),  F("Width_Cont"),     F("Entry_Loss"),      F("Exit_Loss")};
  return c;
}

std::string column_line(const ColumnDef& c) {
  std::string line = gis::cat({"  ", c.name, " ", c.type});
  // Only Char columns carry a width: ID gives "  ID Char(12)", while Ignore gives "  Ignore
  // Logical".
  if (c.type == "Char") line += gis::cat({"(", core::trim(core::int_to_text(c.width)), ")"});
  return line;
}

}  // namespace

const ColumnList* empty_1d_mif_columns(std::string_view kind) {
  static const ColumnList nd = {C("ID", 12),  C("Type", 4), L("Ignore"),       F("Bed_Level"),
                                F("ANA"),     C("Conn_2D", 4), F("Conn_Width"), F("R1"),
                                F("R2"),      F("R3")};
  static const ColumnList nwke = [] {
    ColumnList v = nwk_1d();
    const ColumnList& full = *check_layer_columns("nwke", true);
    // The first 20 columns of the check list are replaced by the older ones and the rest follow
    // unchanged, so column 21 of the check list is also column 21 here.
    v.insert(v.end(), full.begin() + 20, full.end());
    return v;
  }();
  static const ColumnList mh = [] {
    // This is a copy, so replacing the first and fourth columns leaves the check layer's own list
    // as it was.
    ColumnList v = *check_layer_columns("mh", true);
    v[0] = C("ID", 12);
    v[3] = L("Ignore");
    return v;
  }();
  const std::string_view k = core::trim_right(kind);
  if (k == "nd") return &nd;
  if (k == "nwk") return &nwk_1d();
  if (k == "nwke") return &nwke;
  if (k == "mh") return &mh;
  // These kinds use the check layer columns unchanged.
  if (k == "bc" || k == "iwl" || k == "tab" || k == "WLL") return check_layer_columns(k, true);
  return nullptr;
}

void write_empty_1d_mif_file(std::string_view kind, std::string_view prefix,
                             std::string_view suffix, int log_unit, int& mif_unit, int& mid_unit,
                             MifBounds& bounds, int count, double start, double interval) {
  const ColumnList* columns = empty_1d_mif_columns(kind);
  // The lookup comes before the pair is opened, so an unknown kind creates no file.
  if (!columns) gis::gis_internal_error("[write_empty_1d_mif_file]");
  bounds = {-kDefaultBound, -kDefaultBound, kDefaultBound, kDefaultBound};
  mif_unit = 0;
  mid_unit = 0;
  // Prefix "x/1d", kind "nwk" and suffix "_empty" give "x/1d_nwk_empty".
  const std::string name =
      gis::cat({core::trim_right(prefix), "_", core::trim_right(kind), core::trim_right(suffix)});
  MifRunSettings& s = mif_run_settings();
  mifOpenLayerPair(name, mif_unit, mid_unit, "O ", log_unit, s);
  const std::string template_path = core::path_folder(core::trim_right(prefix)) + "Header.mif";
  miWriteMifHeader(mif_unit, s.mi_projection, template_path, log_unit, bounds);
  core::UnitFile* f = core::unit_file(mif_unit);
  if (!f) gis::gis_internal_error("[write_empty_1d_mif_file]");
  // The column count heads the list and is taken from the same list as the lines below it, so the
  // two agree.
  f->write_line(gis::cat({"Columns ", core::trim(core::int_to_text(static_cast<int>(columns->size())))}));
  for (const ColumnDef& c : *columns) f->write_line(column_line(c));
  f->write_line("Data");
  f->write_line("");
}

void write_empty_1d_mif_files(int mode, int log_unit, std::string_view prefix) {
  if (mode != 2) return;
  core::console_line();
  core::console_line("Writing empty JOLDA .mif/.mid files...");
  core::console_line();
  for (std::string_view kind : kKinds) {
    int mif_unit = 0;
    int mid_unit = 0;
    MifBounds bounds;
    write_empty_1d_mif_file(kind, prefix, "_empty", log_unit, mif_unit, mid_unit, bounds);
    core::close_unit(mif_unit);
    core::close_unit(mid_unit);
  }
  core::console_line("...Finished writing empty JOLDA .mif/.mid files.");
}

}  // namespace kivran::gis_objects

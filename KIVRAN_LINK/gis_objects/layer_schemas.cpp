/*
 * Holds the attribute columns of every input layer kind and loads a chosen kind into the global
 * schema from which the next layer header is written. The table is built on first use and stays
 * constant, so the pointers and views handed out remain valid for the rest of the run. A plain
 * lookup reports an unknown code with nullptr, while selecting a schema treats it as an internal
 * error.
 */
#include "gis_objects/layer_schemas.h"

#include <string>

#include "core/text.h"
#include "gis/gis_header_write.h"
#include "gis/gis_layer_table.h"

namespace kivran::gis_objects {

namespace {

// These four helpers supply the MapInfo type words. Only Char takes a width; the others store 0.
constexpr ColumnDef C(std::string_view name, int width) { return {name, "Char", width}; }
constexpr ColumnDef F(std::string_view name) { return {name, "Float", 0}; }
constexpr ColumnDef I(std::string_view name) { return {name, "Integer", 0}; }
constexpr ColumnDef L(std::string_view name) { return {name, "Logical", 0}; }

// Ties a kind code to its own copy of the columns, in the order in which the values of a record
// must be written.
struct InputKind {
  std::string_view code;
  ColumnList columns;
};

// Module data: none (the kinds and codes are made once and never changed).
const std::vector<InputKind>& input_kinds() {
  // Shared by PO and LP, so a change here alters both layers.
  static const ColumnList po = {C("Type", 20), C("Label", 30), C("Comment", 250)};
  // ZSH uses this list whole, ZSHR and VZSH put further columns after its four, and ZTIN takes
  // only the first two. They pick entries by position, so reordering it changes all four kinds.
  static const ColumnList zsh = {F("Z"), F("dZ"), F("Shape_Width_or_dMax"), C("Shape_Options", 20)};
  // Shared by the ZLN_ZPT and ZSH_ZPT layers.
  static const ColumnList z_pts = {F("dZ"), F("Elevation"), C("Source", 254)};
  // Shared by OBJ and REC.
  static const ColumnList trigger = {F("Trigger_Level")};
  // Column order is a contract with the code that writes or reads the records. The 14 columns of
  // 1D_TO_2D and the 12 of 2D_TO_2D must match record_text in link_check_layers.cpp, and the
  // widths 2, 3 and 100 at the start of BC match read_bc_record. Codes must be unique, since the
  // lookup stops at the first match.
  static const std::vector<InputKind> kinds = {
      {"PO", po},
      {"LP", po},
      {"TAB",
       {C("Source", 50), C("Flags", 8), C("Column_1", 20), C("Column_2", 20), C("Column_3", 20),
        C("Column_4", 20), C("Column_5", 20), C("Column_6", 20), F("Z_Increment"),
        F("Z_Maximum")}},
      {"LOC", {C("Comment", 250)}},
      {"CODE", {I("Code")}},
      {"MAT", {I("Material")}},
      {"Z__", {F("Elevation")}},
      {"ZSH", zsh},
      {"ZSHR",
       {zsh[0], zsh[1], zsh[2], zsh[3], C("Route_Name", 40), C("Cut_Off_Type", 40),
        C("Cut_Off_Values", 80)}},
      {"ZTIN", {zsh[0], zsh[1]}},
      {"VZSH",
       {zsh[0], zsh[1], zsh[2], zsh[3], C("Trigger_1", 20), C("Trigger_2", 20),
        F("Trigger_Value"), F("Period"), F("Restore_Interval"), F("Restore_Period")}},
      {"FCSH",
       {F("Invert"), F("Obvert_or_BC_Height"), F("Shape_Width_or_dMax"), C("Shape_Options", 20),
        C("FC_Type", 2), F("pBlockage"), F("FLC_or_FLCpm_below_Obv"), F("FLC_or_FLCpm_above_Obv"),
        F("Mannings_n"), F("BC_Width")}},
      {"LFCSH",
       {F("Invert"), F("dZ"), F("Shape_Width_or_dMax"), C("Shape_Options", 20), F("L1_Obvert"),
        F("L1_pBlockage"), F("L1_FLC"), F("L2_Depth"), F("L2_pBlockage"), F("L2_FLC"),
        F("L3_Depth"), F("L3_pBlockage"), F("L3_FLC"), C("Notes", 40)}},
      {"LFCSH_PTS", {F("Invert"), F("L1_Obvert"), F("L2_Depth"), F("L3_Depth")}},
      {"ZLN_ZPT", z_pts},
      {"ZSH_ZPT", z_pts},
      {"SH_OBJ", {C("Source", 254), F("dx")}},
      {"VZSH_ZPT",
       {F("dZ"), F("Final_Z"), C("Type", 10), F("Period"), C("When", 100), C("Reinstate", 100),
        C("Source", 254)}},
      {"FCSH_UVPT",
       {C("FC_Type", 2), F("Z_Bed"), F("Obvert_or_BC_H_or_FD_Depth"), F("pBlockage"),
        F("FLC_below_Obvert"), F("FLC_above_Obvert"), F("BC_n_or_BD_n"), F("BC_Width"),
        C("Source", 254)}},
      {"LFCSH_UVPT",
       {F("Z_Bed"), F("L1_Obvert"), F("L1_pBlockage"), F("L1_FLC"), F("L2_Obvert"),
        F("L2_pBlockage"), F("L2_FLC"), F("L3_Obvert"), F("L3_pBlockage"), F("L3_FLC"),
        C("Source", 254)}},
      {"IWL", {F("IWL")}},
      {"FC",
       {C("Type", 2), F("Invert"), F("Obvert_or_BC_height"), F("u_width_factor"),
        F("v_width_factor"), F("Add_form_loss"), F("Mannings_n"), F("No_walls_or_neg_width"),
        C("Blocked_sides", 10), C("Invert_2", 10), C("Obvert_2", 10), C("Comment", 250)}},
      {"GLO", {C("Datafile", 254), F("Bottom_Elevation"), F("Top_Elevation"), F("Increment")}},
      {"BCC", {C("Type", 2), C("Flags", 3), C("Domain_Name", 12), C("Source", 254)}},
      {"BC",
       {C("Type", 2), C("Flags", 3), C("Name", 100), F("f"), F("d"), F("td"), F("a"), F("b")}},
      {"SA", {C("Name", 100)}},
      {"SAC", {C("BC_Desc", 100), C("BC_Name", 100), C("BC_Group", 100)}},
      {"SA_RF",
       {C("Name", 100), F("Catchment_Area"), F("Rain_Gauge_Factor"), F("IL"), F("CL")}},
      {"SA_TR",
       {C("Name", 100), C("Trigger_Type", 40), C("Trigger_Location", 40), F("Trigger_Value")}},
      {"RF", {C("Name", 100), F("f1"), F("f2")}},
      {"1D_TO_2D",
       {F("Lowest_ZC_2D"), F("Z_Bed_1D"), C("Primary_Node", 36), C("Secondary_Node", 36),
        F("Weight_to_P_Node"), F("Weight_to_S_Node"), C("Type_2D_Link", 3), C("Type_1D_Link", 3),
        C("Flags", 3), C("Domain_Name", 12), F("fxob"), F("fyob"), F("ZC_max"),
        L("Use_Sec_Node")}},
      {"2D_TO_2D",
       {F("ZC"), F("Z_2D2D_Line"), C("Primary_Point", 36), C("Secondary_Point", 36),
        F("Weight_to_P"), F("Weight_to_S"), C("Flags", 3), C("Domain_Name", 12), F("fxob"),
        F("fyob"), F("ZC_max"), L("Use_ZC_Max")}},
      {"X1D_Nodes",
       {C("ID", 36), C("ID_DS", 36), I("X1D_Index"), F("Bed_Level"), F("Spill_Level"),
        I("Junction_Type"), I("Unit_Type")}},
      {"X1D_Chans", {C("ID", 36), I("X1D_Index")}},
      {"HX_CELLS", {I("ID")}},
      {"messages", {C("Message", 200), C("Wiki_Link", 64)}},
      {"OZ", {C("Not_Used", 20)}},
      {"SOIL", {I("SoilID")}},
      {"GW", {F("Groundwater")}},
      {"RL", {C("Name", 32)}},
      {"AT", {I("AT")}},
      {"QNL", {I("Nest_Level")}},
      {"CWF", {F("CWF")}},
      {"FLC", {F("FLC")}},
      {"OBJ", trigger},
      {"REC", trigger},
  };
  return kinds;
}

}  // namespace

const ColumnList* input_layer_columns(std::string_view code) {
  // Only trailing blanks are removed, so "PO  " finds PO, but "po" and " PO" find nothing.
  const std::string_view key = core::trim_right(code);
  // The loop variable is a reference, so the address returned belongs to the static table and not
  // to a temporary copy.
  for (const InputKind& k : input_kinds())
    if (k.code == key) return &k.columns;
  return nullptr;
}

std::span<const std::string_view> input_layer_codes() {
  // Built once from the table, so a new kind appears here without a second list to maintain.
  static const std::vector<std::string_view> codes = [] {
    std::vector<std::string_view> v;
    for (const InputKind& k : input_kinds()) v.push_back(k.code);
    return v;
  }();
  return codes;
}

void load_field_schema(const ColumnList& columns) {
  // There is one pending schema for the whole program, so loading a kind replaces whatever was
  // selected before. Load it just before the header that needs it.
  gis::GisFieldSchema& schema = gis::gis_field_schema();
  schema.record_count = 0;
  // The field count goes back to 0 before the columns are added, so that the new kind does not
  // start behind the fields of the previous one.
  schema.n_fields = 0;
  // The names and types are passed on as strings made from the table's views.
  for (const ColumnDef& c : columns)
    schema.add(std::string(c.name), std::string(c.type), c.width);
}

void select_input_schema(std::string_view code) {
  const ColumnList* columns = input_layer_columns(code);
  // The check comes before the load, so an unknown code leaves the pending schema untouched. The
  // message names write_empty_gis_file, the caller whose selection this is.
  if (!columns) gis::gis_internal_error("[write_empty_gis_file]");
  load_field_schema(*columns);
}

}  // namespace kivran::gis_objects

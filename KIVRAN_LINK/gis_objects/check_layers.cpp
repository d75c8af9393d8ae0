#include "gis_objects/check_layers.h"

#include <algorithm>
#include <array>
#include <set>
#include <string>
#include <vector>

#include "core/numbers.h"
#include "core/text.h"
#include "gis/gis_header_write.h"
#include "gis/gis_object.h"
#include "gis/gis_layer_table.h"
#include "gis/gis_open.h"
#include "gis_objects/check_settings.h"
#include "kivran/module_reset.h"

namespace kivran::gis_objects {

namespace {

constexpr ColumnDef C(std::string_view name, int width) { return {name, "Char", width}; }
constexpr ColumnDef F(std::string_view name) { return {name, "Float", 0}; }
constexpr ColumnDef I(std::string_view name) { return {name, "Integer", 0}; }

ColumnList join(ColumnList a, const ColumnList& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

const ColumnList& nwk_base() {
  static const ColumnList c = {
      C("ID", 36),          C("Type", 4),         C("Ignore", 1),      C("UCS", 1),
      F("Len_or_ANA"),      F("n_nF_Cd"),         F("US_Invert"),      F("DS_Invert"),
      F("Form_Loss"),       F("pBlockage"),       C("Inlet_Type", 50), C("Conn_1D_2D", 4),
      I("Conn_No"),         F("Width_or_Dia"),    F("Height_or_WF"),   I("Number_of"),
      F("HConF_or_WC"),     F("WConF_or_WEx"),    F("EntryC_or_WSa"),  F("ExitC_or_WSb")};
  return c;
}

const ColumnList& node_base() {
  static const ColumnList c = {C("ID", 36),        C("Type", 4),       C("Ignore", 1),
                               F("Bed_Level"),     F("ANA"),           C("Conn_1D_2D", 4),
                               F("Conn_Width"),    F("R1"),            F("R2"),
                               F("R3")};
  return c;
}

const ColumnList& manhole_base() {
  static const ColumnList c = {C("ID", 36),          C("Type", 4),        C("Loss_Approach", 4),
                               C("Ignore", 1),       F("Invert_Level"),   F("Flow_Width"),
                               F("Flow_Length"),     F("ANA"),            F("K_Fixed"),
                               F("Km"),              F("K_Bend_Max"),     C("C_reserved", 12),
                               F("N1_reserved"),     F("N2_reserved"),    F("N3_reserved")};
  return c;
}

const ColumnList& pit_base() {
  static const ColumnList c = {C("ID", 12),         C("Type", 4),    I("VP_Network_ID"),
                               C("Inlet_Type", 32), F("VP_Sur_Index"), F("VP_QMax"),
                               F("Width"),          C("Conn_2D", 8), I("Conn_No"),
                               F("pBlockage"),      I("Number_of")};
  return c;
}

const ColumnList& ts_values() {
  static const ColumnList c = {C("ID", 38), F("Max"), F("Time_Max"), F("Min"), F("Time_Min")};
  return c;
}

// Shapefile time series carry the style columns that MapInfo layers keep in their styles.
const ColumnList& ts_values_shp() {
  static const ColumnList c =
      join(ts_values(), {F("Style_SF"), F("Style_dir"), C("Style_Type", 1)});
  return c;
}

struct CheckKind {
  std::string_view code;
  ColumnList columns;
};

const std::vector<CheckKind>& check_kinds() {
  static const ColumnList bc = {C("Type", 2), C("Flags", 6), C("Name", 50), C("Description", 250)};
  static const ColumnList tab = {C("Source", 50),   C("Type", 2),       C("Flags", 8),
                                 C("Column_1", 20), C("Column_2", 20),  C("Column_3", 20),
                                 C("Column_4", 20), C("Column_5", 20),  C("Column_6", 20),
                                 F("Z_Increment"),  F("Z_Maximum"),     F("Skew")};
  static const ColumnList wllo = {F("Dist_for_Add_Points"), C("Upstream_Node", 36),
                                  C("Downstream_Node", 36), F("Weight_to_US_Node"),
                                  C("Upstream_Channel", 36), C("Downstream_Channel", 36)};
  static const ColumnList wllp = {F("Z"), F("Material"), C("Style_Type", 1)};
  static const ColumnList ts_id = {C("ID", 38)};
  static const ColumnList rl = {C("Name", 32), C("Type", 2), C("Description", 254)};
  static const ColumnList tsmb = {C("ID", 38), F("ME_Avg_Abs"), F("ME_Peak_m3s"), F("ME_Avg"),
                                  F("Not_used")};
  static const std::vector<CheckKind> kinds = {
      {"nwk", nwk_base()},
      {"nwke", join(nwk_base(), {C("eS1", 50), C("eS2", 50), F("eN1"), F("eN2"), F("eN3"),
                                 F("eN4"), F("eN5"), F("eN6"), F("eN7"), F("eN8")})},
      {"nwkb", [] {
         ColumnList v = nwk_base();
         v[9] = C("pBlockage", 12);
         return v;
       }()},
      {"nwk_C", join(nwk_base(), {I("i_1d_nwk"), F("pSlope")})},
      {"nd", node_base()},
      {"nwk_N", join(node_base(), {I("i_1d_layer"), I("No_Channels"), C("Pit_Connected", 1)})},
      {"mh", manhole_base()},
      {"mhc", join(manhole_base(), {I("i_1d_layer"), I("No_Inlet_Culverts"),
                                    I("No_Outlet_Culverts"), F("Highest_Soffit"),
                                    F("Surface_Area")})},
      {"hydprop",
       {C("ID", 12), C("US_Node_ID", 36), C("DS_Node_ID", 36), C("Channel_Type", 4),
        F("Manning_n"), F("Elev_at_Top"), F("Depth"), F("Flow_Width"), F("Storage_Width"),
        F("Flow_Area"), F("Conveyance")}},
      {"inverts", {C("ID", 36), C("Location", 4), F("Invert")}},
      {"1d_bc", bc},
      {"bc", bc},
      {"tab", tab},
      {"xs", tab},
      {"na",
       {C("Source", 50), C("Type", 2), C("Flags", 8), C("Column_1", 20), C("Column_2", 20),
        C("not_used_6", 20), C("not_used_7", 20), C("not_used_8", 20), C("not_used_9", 20),
        F("not_used_10"), F("not_used_11"), F("not_used_12")}},
      {"xsl",
       {C("ID", 8), F("Manning_n"), F("Elev_at_Bed"), F("Elev_at_Top"), F("Depth"),
        F("Top_Flow_Width"), F("Top_Storage_Width"), F("Top_Flow_Area"), F("Top_Wet_Perimeter"),
        C("Source_File", 50), C("Attributes", 100), C("Source_Layer", 250)}},
      {"RL_P", rl},
      {"RL_L", rl},
      {"RL_R", rl},
      {"WLL", {F("Dist_for_Add_Points")}},
      {"WLLo", wllo},
      {"xWLLo", wllo},
      {"WLLp", wllp},
      {"xWLLp", wllp},
      {"iwl", {F("IWL")}},
      {"messages", {C("Message", 250)}},
      {"1d_ccA",
       {C("Channel", 36), F("pFull_Max"), F("pTime_Full"), F("Area_Max"), F("Area_Culv"),
        F("Dur_Full"), F("Dur_10pFull"), F("Sur_CD"), F("Dur_Sur"), F("pTime_Sur"),
        F("TFirst_Sur")}},
      {"1d_mmH", {C("Node", 36), F("Hmax"), F("Hmin"), F("tHmax"), F("tHmin"), F("dH")}},
      {"1d_mmQ",
       {C("Channel", 36), F("Qpeak"), F("Qmax"), F("Qmin"), F("tQpeak"), F("tQmax"), F("tQmin"),
        F("dHmax"), F("pSmax"), F("Style_SF"), F("Style_dir")}},
      {"1d_mmV",
       {C("Channel", 36), F("Vpeak"), F("Vmax"), F("Vmin"), F("tVpeak"), F("tVmax"), F("tVmin"),
        F("Style_SF"), F("Style_dir")}},
      {"pit", pit_base()},
      {"pit_A", join(pit_base(), {F("Invert"), F("Q_factor"), I("i_1d_layer")})},
      {"PLOT", {C("ID", 80), C("Type", 16), C("Source", 128)}},
      {"TS", ts_values()},
      {"TSF", join(ts_id, {F("Style_SF"), C("Style_Type", 1)})},
      {"TSL", join(ts_id, {F("Style_SF")})},
      {"TSMB", tsmb},
      {"TSMB1d2d", tsmb},
  };
  return kinds;
}

const ColumnList* find_kind(std::string_view code) {
  for (const CheckKind& k : check_kinds())
    if (k.code == code) return &k.columns;
  return nullptr;
}

}  // namespace

TimeSeriesColumns& time_series_columns() {
  static TimeSeriesColumns t;
  return t;
}

[[maybe_unused]] const bool kResetAdded = add_module_reset([] { time_series_columns().reset(); });

bool is_time_series_kind(std::string_view kind) {
  const std::string_view k = core::trim_right(kind);
  return k == "TS" || k == "TSF" || k == "TSL" || k == "TSMB" || k == "TSMB1d2d";
}

const ColumnList* check_layer_columns(std::string_view kind, bool mif_layer) {
  const std::string_view k = core::trim_right(kind);
  if (k.substr(0, 4) == "PLOT") return find_kind("PLOT");
  if (k == "TS" && !mif_layer) return &ts_values_shp();
  return find_kind(k);
}

std::string time_column_name(double hours, int decimals) {
  std::string name = gis::cat({"t", core::str_remove_blanks(core::real_to_text_decimals_2(hours, decimals))});
  if (name.size() > 20) name.resize(20);
  if (const auto dot = name.find('.'); dot != std::string::npos) name[dot] = '_';
  if (const auto minus = name.find('-'); minus != std::string::npos) name[minus] = '_';
  return name;
}

namespace {

// The time columns of a time-series kind, after its fixed columns.
void add_time_columns(std::string_view kind, int count, double start_hours, double interval_s) {
  TimeSeriesColumns& ts = time_series_columns();
  int n = 0;
  if (count > 0) {
    n = count;
    ts.origin_hours = start_hours;
    ts.interval_hours = interval_s / 3600.0;
  } else {
    n = ts.stored_count;
  }
  // The bound follows the run's format, whatever the layer's extension.
  const int limit = output_settings().gis_output_format == kFormatMapInfo ? kMaxTimeColumnsMif
                                                                          : kMaxTimeColumnsShp;
  const int stride = std::max(n - 1, 0) / limit + 1;
  ts.stride = stride;
  const int m = (stride == 1) ? n : (n - 1) / stride + 1;
  const bool text_columns = kind == "TSF" || kind == "TSL";
  // Hundredths of an hour name the columns of any interval of a minute or more; a shorter
  // one takes the decimals that keep every name its own, as a layer's columns must be.
  std::vector<std::string> names;
  for (int decimals = 2; decimals <= kMaxTimeColumnDecimals; ++decimals) {
    names.clear();
    for (int k = 1; k <= m; ++k)
      names.push_back(time_column_name(ts.origin_hours + static_cast<double>(k - 1) * stride * ts.interval_hours, decimals));
    if (std::set<std::string>(names.begin(), names.end()).size() == names.size()) break;
  }
  gis::GisFieldSchema& schema = gis::gis_field_schema();
  for (const std::string& name : names) schema.add(name, text_columns ? "Char" : "Float", text_columns ? 16 : 0);
}

}  // namespace

void write_files(std::string_view kind, std::string_view prefix, std::string_view suffix,
                 std::string_view letters, std::string_view ext, int log_unit, int& gis_id,
                 int count, double start_hours, double interval_s) {
  const std::string_view k = core::trim_right(kind);
  const std::string extension = core::pad(core::trim_right(ext), 16);
  const std::string name = core::pad(
      gis::cat({core::trim_right(prefix), "_", k, core::trim_right(suffix), core::trim_right(ext)}),
      1000);

  const bool mif_layer = core::trim_right(extension) == ".mif";
  const ColumnList* columns = check_layer_columns(k, mif_layer);
  if (!columns) gis::gis_internal_error("[write_files]");
  load_field_schema(*columns);
  if (is_time_series_kind(k)) add_time_columns(k, count, start_hours, interval_s);

  if (core::trim_right(extension) == ".mif") {
    gis_id = gis::OpenGIS(core::trim_right(name), "", "O ", false);
  } else if (core::trim_right(extension) == ".shp") {
    gis_id = gis::OpenGIS(core::trim_right(name), letters, "O ", false);
  } else {
    gis::gis_internal_error("[write_files]");
  }
  gis::gisWriteHeader(gis_id);
}

void write_check_vertices(int layer, bool point, std::span<const double> x, std::span<const double> y,
                          const std::string& record, const std::string& style) {
  if (layer <= 0) return;
  gis::GisObject obj;
  gis::gisInitialiseObject(obj);
  gis::GisCoords& c = gis::gis_coords();
  const std::size_t n = point ? 1 : std::min({x.size(), y.size(), c.x.size() - 1});
  gis::gis_set_vertex_kind(obj, point, n);
  c.vertex_count = static_cast<int>(n);
  for (std::size_t k = 0; k < n; ++k) {
    c.x[k + 1] = x[k];
    c.y[k + 1] = y[k];
  }
  gis::gis_record_text() = record;
  if (output_settings().gis_output_format == kFormatMapInfo) gis::gis_layer_table()[layer].mif.style1 = style;
  gis::gisWriteObject(layer, obj);
  gis::gisWriteRecord(layer, obj);
}

void write_check_point(int layer, double x, double y, const std::string& record, const std::string& style) {
  const double xs[1] = {x}, ys[1] = {y};
  write_check_vertices(layer, true, xs, ys, record, style);
}

void write_check_line(int layer, double x1, double y1, double x2, double y2, const std::string& record,
                      const std::string& style) {
  const double xs[2] = {x1, x2}, ys[2] = {y1, y2};
  write_check_vertices(layer, false, xs, ys, record, style);
}

}  // namespace kivran::gis_objects

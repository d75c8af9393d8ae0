#pragma once
// The table of GIS layers: one slot per layer id 1..100 (0 means no layer), with the
// MapInfo record, up to three shapefile sets and their attribute files; the GIS module's
// run settings; and the one fatal path of the layer services.

#include <array>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "core/service_records.h"
#include "gis/prj_projection.h"

namespace kivran::gis {

inline constexpr int kMaxGisLayers = 100;
inline constexpr int kMaxMifColumns = 256;
inline constexpr int kMaxDbfFields = 255;
inline constexpr int kShpSets = 3;  // 1 points, 2 lines, 3 regions

// File kinds of a slot.
inline constexpr int kKindNone = 0;
inline constexpr int kKindMapInfo = 1;
inline constexpr int kKindShapefile = 2;
inline constexpr int kKindCsv = -1;  // only while opening; stored as kKindMapInfo

struct MifRecord {
  std::string text1;
  std::string text2;
  int mif_unit = 0;
  int mid_unit = 0;
  std::string style1;  // written after each object, when not blank
  std::string style2;
  int n_attributes = 0;
  int shape_type = 0;  // 1 point, 3 line, 5 region for a single-letter output layer
  std::vector<std::string> column_names = std::vector<std::string>(kMaxMifColumns + 1);
  std::vector<std::string> column_types = std::vector<std::string>(kMaxMifColumns + 1);
  std::string line_buffer;       // last .mif line read by the object scan
  std::string remainder_buffer;  // rest of that line after its keyword
};

// One shapefile set. Each geometry file is read or written through one handle with
// explicit byte order: the .shp on shp_unit, the .shx index on shx_be_unit (0 when
// sequential); shp_be_unit and shx_unit stay 0.
struct ShpFileGroup {
  int shp_unit = 0;
  int shp_be_unit = 0;
  int shx_unit = 0;
  int shx_be_unit = 0;
  int prj_unit = 0;
  int file_code = 0;
  int file_length = 0;  // 16-bit words
  int version = 0;
  int shape_type = 0;          // of the set: 1, 3 or 5
  int record_shape_type = 0;   // of the current or last record
  int n_shapes = 0;            // records written (record number of the last one)
  int next_offset = 0;         // 16-bit words, writer
  int read_position = 0;       // byte offset of the next record, sequential reader
  bool indexed = false;        // reading through the .shx index
  std::array<double, 4> box{0.0, 0.0, -1.0, -1.0};  // xmin, ymin, xmax, ymax
  std::string shp_name;        // file names, for the header rewrite at close
  std::string shx_name;
};

struct DbfFileGroup {
  int dbf_unit = 0;
  int announced_records = 0;
  int n_records = 0;      // records in the header (reading) or written (writing)
  int n_read = 0;         // records read so far
  int record_length = 0;  // sum of the field widths, without the deletion flag
  int n_fields = 0;
  std::vector<int> width = std::vector<int>(kMaxDbfFields + 1, 0);
  std::vector<int> decimals = std::vector<int>(kMaxDbfFields + 1, 0);
  std::vector<std::string> name = std::vector<std::string>(kMaxDbfFields + 1);
  std::vector<char> type = std::vector<char>(kMaxDbfFields + 1, ' ');
  std::string dbf_name;
};

struct GisLayer {
  int object_count = 0;   // objects written to the layer
  int read_calls = 0;     // gisReadObject calls
  int kind = kKindNone;
  std::string file_name;
  bool end_of_data = false;
  bool output = false;
  MifRecord mif;
  std::array<ShpFileGroup, kShpSets + 1> shp;  // 1-based: shp[1..3]
  std::array<DbfFileGroup, kShpSets + 1> dbf;  // 1-based: dbf[1..3]
  int input_layer_ref = 0;
  bool open = false;
};

struct LayerTable {
  std::array<GisLayer, kMaxGisLayers + 1> slots;  // slots[1..100]; slots[0] unused
  GisLayer& operator[](int id) { return slots[static_cast<std::size_t>(id)]; }
  void reset();
};
LayerTable& gis_layer_table();

// The GIS module's settings, stored by the control-file passes.
struct GisSettings {
  int gis_log_unit = 0;
  double default_message_x = -99999.0;
  double default_message_y = -99999.0;
  // The extent of the 2D domains set up so far (empty while the minimum exceeds the
  // maximum): the view the QGIS project opens on.
  double model_x_min = 1.0e30, model_y_min = 1.0e30, model_x_max = -1.0e30, model_y_max = -1.0e30;
  // MapInfo input check
  std::string mi_projection_text;  // normalised; blank switches the check off
  bool projection_check_error = true;
  bool projection_ignore_bounds = false;
  bool mi_save_date_check = false;
  std::string mi_save_date_extension;
  bool mi_save_date_error = false;
  // Shapefile input check and output projection
  std::string shp_projection_text;
  PrjFile model_projection;
  int shp_projection_check_method = 1;  // 1 SIMPLE, 2 PARSED
  std::string output_projection_text;
  // Texts written into new layers
  std::string gis_coordsys_line;
  std::string gis_projection_text;
  // Reporting of MapInfo objects that cannot be used
  int unsupported_object_level = 0;  // 0 none, 1, 2
  bool unsupported_object_error = false;
  void reset() { *this = GisSettings{}; }
};
GisSettings& gis_settings();

// gisInitialiseLayer: returns slot `id` to its initial state (kind 0, every unit 0, empty
// boxes). An id below 1 is an internal error.
void gisInitialiseLayer(int id);

// ---- services of the rest of the GIS module, installed by it -------------------------
// The QGIS project entry of a layer at its first object written or read.
using QgsLayerWriter = void (*)(int id, int geometry_kind, bool input_layer);
QgsLayerWriter set_qgs_layer_writer(QgsLayerWriter fn);  // returns the previous one
QgsLayerWriter& qgs_layer_writer();
KIVRAN_SERVICE_HOOK(qgs_layer_writer)
void gis_write_header_qgs(int id, int geometry_kind, bool input_layer);
// The input-layer list: records the layer's file and sets its input_layer_ref.
using InputLayerTracker = void (*)(int id, std::string_view file_name, bool output);
InputLayerTracker set_input_layer_tracker(InputLayerTracker fn);
InputLayerTracker& input_layer_tracker();
KIVRAN_SERVICE_HOOK(input_layer_tracker)
void gis_track_layer(int id, std::string_view file_name, bool output);

// ---- fatal path -----------------------------------------------------------------------
// Every fatal error of the layer services ends here: the numbered message (lines 1..3) is
// written, then the run ends through the GIS exit.
[[noreturn]] void gis_fatal(std::string_view line1, std::string_view line2 = {},
                            std::string_view line3 = {}, int n_blank = 1);
// As gis_fatal, written through the messages layer at the default message location.
[[noreturn]] void gis_fatal_located(std::string_view line1, std::string_view line2 = {},
                                    int n_blank = 1);
// A message that does not end the run, written through the messages layer at the default
// message location.
void gis_message_located(int n_blank, std::string_view line1, std::string_view line2 = {});
// An internal impossibility: "Should not be here <what>" and the support request on the
// console (and GIS log), then the GIS exit.
[[noreturn]] void gis_internal_error(std::string_view what);
// The same written as a numbered message (with an optional second line) instead of a
// console line.
[[noreturn]] void gis_internal_error_message(std::string_view what, std::string_view line2 = {});
// The support request that ends internal-error texts.
std::string support_request();

// An integer as trimmed text ("12").
std::string gis_int_text(int value);
// A numbered message (lines 1 and 2) that does not end the run.
void gis_message(int n_blank, std::string_view line1, std::string_view line2 = {});

// Joins texts (in place of chains of operator+ on temporaries).
std::string cat(std::initializer_list<std::string_view> parts);

// Console line, copied to the GIS log unit when it is open.
void gis_console_and_log(std::string_view text);
// Lines the GIS routines write to the log only.
void gis_log_line(std::string_view text);

}  // namespace kivran::gis

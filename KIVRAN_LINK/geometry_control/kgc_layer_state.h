#pragma once
// State and services of the layer, grid, TIN, shape and sub-grid commands of the geometry
// control reader: what they leave for later commands of the file and for later stages, and
// the entry points of the elevation, gridded-input and sub-grid subsystems they hand work
// to (installed at start-up; a command that needs a missing one ends with ERROR 0090).

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/service_records.h"
#include "geometry_control/kgc_state.h"
#include "geometry_control/xf_cache.h"
#include "gis_objects/cell_selection.h"

namespace kivran::geometry_control {

// One row of the variable Z element table.
struct VarZRow {
  std::int32_t type = 0;                 // element kind 1..14
  std::array<std::int32_t, 5> a{};       // i, trigger code or first trigger i, second trigger i, -, repeats
  std::array<std::int32_t, 3> b{};       // j, first trigger j, second trigger j
  std::array<double, 8> c{};             // trigger value, period, restore interval, restore period, ...
  std::array<double, 2> e{};             // elevation before, change
  double trigger_x = 0, trigger_y = 0;   // first trigger's location (a located trigger only)
  std::int32_t interpolation = 1;        // 1 linear, 2 cubic
};

// One flow-constriction side.
struct FcRow {
  std::int32_t type = 0;
  std::int32_t i = 0, j = 0;
  std::array<double, 2> flc{};  // below, above the obvert
  double obvert = 0;
  double n = 0;
};

// One side of a layered flow constriction.
struct LfcRow {
  std::int32_t type = 0;
  std::int32_t i = 0, j = 0;
  std::array<double, 3> blockage{};
  std::array<double, 3> flc{};
  std::array<double, 3> obvert{};  // negated like the elevation grids
};

// One cut-off slot of a route: the value that the shape layer sets, then what the run
// records there. The route reader and the end-of-run cut-off layer share this one record.
struct RouteCutOffRecord {
  double value = 0;
  double first_time = 0;  // h
  double last_time = 0;   // h
  double duration = 0;    // s
  double x = 0, y = 0;
  bool written = false;
};

// One element of a route: its position, kind, the quadtree level or 2D domain, and the
// line's elevation for a bridge route (-99999 otherwise).
struct RouteElement {
  std::int32_t i = 0, j = 0, kind = 0, level = 0;
  double value = -99999.0;
};

// The routes of the model, grown by every Z shape route command.
struct RouteTable {
  std::vector<std::string> names;                          // 40 characters each
  std::vector<std::array<std::int32_t, 4>> records;        // cells, cut-off count, type code, -
  std::vector<std::vector<RouteCutOffRecord>> cut_offs;     // per route, its cut-off slots
  std::vector<std::vector<RouteElement>> elements;          // per route, its elements
  int max_routes = 10000;        // read mode: the routes counted at set-up
  int max_cut_offs = -1;         // slots per route; below 0 none were counted
  std::int64_t max_elements = -1;  // elements per route; below 0 no limit was counted
  int count() const { return static_cast<int>(names.size()); }
};

inline constexpr int kCheckZlnZpt = 0;  // slots of KgcRunState::check_layers, 0-based
inline constexpr int kCheckZshZpt = 1;
inline constexpr int kCheckShObj = 2;
inline constexpr int kCheckLfcshUvpt = 3;
inline constexpr int kCheckFcshUvpt = 4;

struct KgcLayerState {
  // Shape commands.
  std::string layer_tin_name;
  bool write_tin_requested = false;
  bool sgs_off_option = false;
  bool sgs_tin_pending = false;
  bool sgs_zpt_add = false;
  bool static_elevations = true;
  std::vector<VarZRow> varz_table;  // the rows of the file being read
  std::vector<FcRow> fc_table;
  std::vector<LfcRow> lfc_table;
  std::vector<std::string> route_names;  // handed to the Z shape route reader
  RouteTable route_table;
  // GIS attribute layers.
  std::vector<gis_objects::GaugeRecord> gauge_records;
  int gauge_count = 0;
  // Conditional data: planes of nx by ny floats, plane 0 input data, plane 1 test data.
  std::vector<float> conditional_data;
  bool conditional_data_allocated = false;
  bool conditional_input_read = false;
  bool conditional_input_on = false;
  // Grids and TINs.
  int grid_approach = 1;
  int px3a_read_approach = 1;
  bool tin_approach_b = false;
  double tin_angle_first = 55.0;  // TIN ANGLES: the attach threshold floor, and the ear angle plus 180
  double tin_angle_second_plus_180 = 210.0;
  std::string clip_layer_name;
  bool clip_layer_given = false;
  int zpt_modified_count = 0;
  // Sub-grid sampling settings.
  std::map<int, double> sgs_sample_distance;      // per domain
  std::map<int, double> sgs_tin_sample_distance;  // per domain
  double sgs_zh_sample_ratio = 1.0;
  double sgs_grid_max_null_frac = 0.5;
  double sgs_partial_null_frac_1 = 0.1;
  double sgs_partial_null_frac_2 = 0.9;
  void reset() { *this = KgcLayerState{}; }
};
KgcLayerState& kgc_layer_state();

// What the reader clears when it starts a file.
void reset_layer_file_state();

// The geometry layer reader's call for one shape command.
struct GeometryLayerCall {
  std::string value, command;
  std::string folder;  // the control file's folder, to which the layer names are joined
  int log_unit = 0;
  int zpt_check_layer = -1;
  int object_check_layer = -1;
  std::array<RealGrid, 4> modify{};   // ZH, ZC, ZU, ZV to write into
  std::array<RealGrid, 4> current{};  // ZH, ZC, ZU, ZV as they stand
  std::array<RealGrid, 4> faces{};    // CWF of ZV sides, CWF of ZU sides, BC grid of ZU sides, of ZV sides
  std::vector<VarZRow>* varz = nullptr;
  std::vector<FcRow>* fc = nullptr;
  std::vector<LfcRow>* lfc = nullptr;
  std::vector<std::string>* routes = nullptr;
  RouteTable* route_table = nullptr;
  std::string kind;
  int layer_number = 1;
  std::string layer_tin_name;
  bool write_tin = false;
  bool xf_on = false;
  // The reader's grids, for the sub-grid steps a shape region's TIN hands its samples to.
  KgcGrids* grids = nullptr;
};

// The TIN reader's call for Read TIN Zpt.
struct TinSurfaceCall {
  std::string file;
  int log_unit = 0;
  KgcGrids* grids = nullptr;
  bool add = false, minimum = false, maximum = false;
  int modified = 0;  // out
  bool xf_on = false, xf_valid = false, clip = false;
  std::vector<XfPoint>* points = nullptr;
  int capacity = 0;
  int count = 0;  // in/out
  int domain = 1;
  bool sgs_active = false;
};

// A raster sampler's call.
struct GridSampleCall {
  std::string file;
  int log_unit = 0;
  int approach = 1;  // 1 method A, 2 method B
  bool interpolate = true;
  bool cells = true, u = false, v = false, corners = false;
  std::vector<XfPoint>* points = nullptr;
  int capacity = 0;
  int count = 0;  // in/out
};

struct KgcLayerServices {
  void (*read_geometry_gis_layer)(GeometryLayerCall& call) = nullptr;
  void (*read_tin_surface)(TinSurfaceCall& call) = nullptr;
  void (*read_grid)(GridSampleCall& call) = nullptr;
  // Sub-grid sampling around the elevation commands; `step` names the routine ("check
  // memory", "modify", "modify method c", "modify recalc", "read grid", "read grid method c",
  // "update values", "store elevations", "tin to sgs", "read xf sgs", "free") and `word`
  // its kind or label.
  void (*sgs_step)(std::string_view step, std::string_view word, KgcContext& ctx) = nullptr;
  void reset() { *this = KgcLayerServices{}; }
};
KgcLayerServices& kgc_layer_services();
KIVRAN_SERVICES(kgc_layer_services, read_geometry_gis_layer, read_tin_surface, read_grid, sgs_step)

}  // namespace kivran::geometry_control

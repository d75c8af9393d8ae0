#pragma once
// The working state of one geometry layer reader call, shared by its stages: the kind and
// options, the grid frame, the work planes, the point table, the object being read, the
// segment being walked and the part's cell record.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/numbers.h"
#include "elevation/element_stores.h"
#include "elevation/geometry_layer_reader.h"
#include "elevation/grid_frame.h"
#include "geometry_control/kgc_layer_state.h"

namespace kivran::elevation {

enum class LayerKind { ZLine, HxLine, ZShape, CreateTin, Route, Variable, FcS1, FcS2, LayeredFcS1, LayeredFcS2 };

inline constexpr double kNull = -99999.0;
inline constexpr double kNullBelow = -99998.0;  // stored values below are null
inline constexpr int kMaxLayers = 10;
inline constexpr int kMaxCellRecords = 100000;
inline constexpr int kMaxSegmentCells = 10000;

// Element kinds of the reader: 1 corner ZH, 2 cell centre ZC, 3 u-face ZU, 4 v-face ZV.
inline constexpr int kZH = 1, kZC = 2, kZU = 3, kZV = 4;

// Distance and value planes per element kind, each (ni, nj, p), 1-based.
struct WorkPlanes {
  int ni = 0, nj = 0, p = 1;
  std::array<std::vector<double>, 4> dist, val;
  void allocate(int ni_, int nj_, int p_);
  std::size_t at(int i, int j, int k) const {
    return core::index0(i) + core::index0(j) * static_cast<std::size_t>(ni) +
           core::index0(k) * static_cast<std::size_t>(ni) * static_cast<std::size_t>(nj);
  }
  double& d(int kind, int i, int j, int k) { return core::at1(dist, kind)[at(i, j, k)]; }
  double& v(int kind, int i, int j, int k) { return core::at1(val, kind)[at(i, j, k)]; }
};

struct ElevationPoint {
  double x = 0, y = 0, value = 0;
  bool used = false;
};

struct LayerSlot {
  std::string name;
  bool present = false, points_only = false;
  int id = 0;
  int n_attributes = 0;
};

// The object being processed (elevations carried negated).
struct ObjectState {
  double z = 0, dz = 0, width = 0;
  std::string options;
  bool raise = false, lower = false, add = false;
  bool merge = false, merge_all = false;
  bool not_wide = true, thick = false;
  bool is_region = false;
  int plane = 1;
  bool sets_zpts = true;
  int number = 0;
  int modified_cells = 0;
};

struct Segment {
  double ua = 0, va = 0, za = 0, ub = 0, vb = 0, zb = 0;
  int ia = 0, ja = 0, ib = 0, jb = 0;
  double du = 0, dv = 0, a = 0, b = 0;
  bool vertical = false, horizontal = false;
  double xa = 0, ya = 0, xb = 0, yb = 0;  // world ends
};

struct CellRecord {
  int i1, j1, i2, j2;
};

struct ReaderCall : GridFrame {
  geometry_control::GeometryLayerCall* call = nullptr;
  LayerKind kind = LayerKind::ZLine;
  std::string kind_word;
  bool count_only = false;
  bool sgs_mode = false;
  std::int32_t sgs_count = 0;
  std::int32_t list_count = 0;  // the kind's own list (variable Z points, FC sides ...)
  // Options of the command.
  bool thick = false, cc = false, hx = false;
  bool command_raise = false, command_lower = false;
  bool method_cd = true, method_d = true;
  bool averaging = false;  // Z lines under Method A or with LOWER: the planes count
  // Grid of the current domain (its frame is the base).
  int ni = 0, nj = 0;
  int i_lo = 0, i_hi = -1, j_lo = 0, j_hi = -1;
  double reach = 0;  // D = 2 max(dx, dy)
  WorkPlanes planes;
  int n_passes = 1;
  // Layers and points.
  std::array<LayerSlot, kMaxLayers + 1> layers{};  // 1-based
  std::vector<ElevationPoint> points;
  int max_points = 500000, max_vertices = 100000;
  bool tin_lines_found = false;
  // Object and part.
  ObjectState obj;
  std::vector<double> x, y, z;  // vertices of the part, 1-based (entry 0 unused)
  std::vector<bool> fixed;
  int n = 0;
  int polyline_count = 0;
  Segment seg;
  std::vector<CellRecord> cells;
  // ---- shape kinds: element lists, their counts and the object's kind values ----------------
  KindObject ko;
  std::vector<TriggerLocation> triggers;
  std::int64_t route_cells = 0;      // count mode: cells of the command's routes
  std::vector<std::uint8_t> mask, work;  // selection flags of the region and band fills (ni, nj)
  int n_routes_before = 0;           // routes defined before this command
  // Shape regions and TIN lines: the layer slot being read, the regions met so far in this
  // call, and whether their TINs may still be written and cached.
  int slot = 0;
  int region_count = 0;
  bool region_files_off = false;
  // Element grids: target and base, ZH, ZC, ZU, ZV.
  geometry_control::RealGrid& target(int kind) const { return core::at1(call->modify, kind); }
  geometry_control::RealGrid& base(int kind) const { return core::at1(call->current, kind); }
  bool is_region_kind() const {
    return kind != LayerKind::ZLine && kind != LayerKind::HxLine && kind != LayerKind::Route;
  }
};

// ---- line elevations at grid elements -----------------------------------------------------
void set_zpt_from_segment(ReaderCall& rc, double u, double v, double& d, double& t, double base);
// A point of the Zpt check layer for element (kind, i, j) at (u, v) that a line changed by dz
// (its level after the change `stored_after`), with the larger symbols of a line that is not
// wide; on the quadtree only where the level being read has the element.
void write_zpt_check_point(ReaderCall& rc, int kind, int i, int j, double u, double v, double dz, double stored_after,
                           bool not_wide);
// A cell the line crossed, kept for the object check layer when that layer is open; a line
// with more than kMaxCellRecords cells ends the run.
void record_cell(ReaderCall& rc, int i1, int j1, int i2, int j2);
void combine_line_zpt(const ReaderCall& rc, real& p, double c);
void apply_zpt_value(ReaderCall& rc, double u, double v, real& t, double c, real base, int i, int j, int kind);
bool snap_vertex_to_points(ReaderCall& rc, double x, double y, double fallback, double& value);
// The first `count` elevation points of the call: the first one within the snap tolerance of
// (x, y) gives its value (WARNING/ERROR 2049 when it is zero and `add` is off) and is marked
// used; false when none is near.
bool snap_to_points(ReaderCall& rc, std::size_t count, bool add, double x, double y, double& value);
// A level z combined into element t under ADD, RAISE, LOWER or plain setting; dz is what the
// check layer reports. False when the element keeps its value (a null element under ADD, a
// lower one under RAISE, a higher one under LOWER).
bool combine_shape_level(real& t, double z, bool add, bool raise, bool lower, double& dz);
double distance_2d(double x1, double x2, double y1, double y2);

// ---- object vertex elevations ----------------------------------------------------------------
// Gives every vertex of the part an elevation; false when the part is dropped.
bool set_vertex_elevations(ReaderCall& rc);

// ---- line walk --------------------------------------------------------------------------------
void walk_polyline_cells(ReaderCall& rc);
void write_polyline_cell_check(ReaderCall& rc);

// ---- work planes ------------------------------------------------------------------------------
void initialise_work_planes(ReaderCall& rc);
void apply_work_planes(ReaderCall& rc);

// Fatal numbered message of the reader (one blank line before it).
[[noreturn]] void reader_fatal(std::string_view line1, std::string_view line2 = {}, std::string_view line3 = {});

// The actions a shape's options name (MAX, RIDGE or RAISE; MIN, GULLY or LOWER; ADD),
// checked against each other; `shape` names the kind of shape in the messages.
void shape_actions(ObjectState& o, std::string_view shape);
// A region's merge from its options: none for an ADD shape, else MERGE ALL or NO MERGE.
void region_merge(ObjectState& o);
// A line's class by its width: thin (under 0.0001, and not taken as thick: width -1), thick
// (up to 1.5 cells, or every thin line when taken as thick: width 0) or wide. True for thin.
bool line_width_class(ObjectState& o, double cell, bool thin_as_thick = false);

}  // namespace kivran::elevation

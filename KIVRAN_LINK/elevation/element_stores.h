#pragma once
// The element lists that shape layers fill besides elevations: variable Z elements, flow-
// constriction faces, layered flow-constriction faces, route elements, the sub-grid point
// list and the high-resolution thin-line lists; and the per-object values they carry.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace kivran::elevation {

struct ReaderCall;

// Values of a variable Z object that every element of it carries.
struct VariableZValues {
  double trigger_value = 0, period = 0, restore_interval = 0, restore_period = -1.0;
  int repeat = 0, interpolation = 1;
};

// A trigger location of a variable Z layer: a grid cell (padded indices), a quadtree cell
// (i, 0) or a 1D node (-11 or -12, -99999).
struct TriggerLocation {
  std::string name;
  int i = 0, j = 0;
  double x = -99999.0, y = -99999.0;
};

// Per-object values of the shape kinds, set by the attribute stages of variable Z, FC,
// layered FC and route objects.
struct KindObject {
  int trigger1 = 0, trigger2 = 0;
  std::string trigger1_text, trigger2_text;
  VariableZValues varz;
  bool invert_set = true;
  double open_area = 1.0;  // open-area factor of an FC shape
  int fc_code = 0;         // FC type code, or the layered approach code
  double fc_value = 0;     // FC-type value
  double mannings_n = 0;
  std::array<double, 3> flc{};       // form-loss attributes as read
  std::array<double, 3> blockage{};  // layered blockages, percent
  std::array<double, 3> levels{};    // L1_Obvert, L2_Depth, L3_Depth
  std::array<double, 3> slot{};      // form losses of the faces being stored
  bool base_plus_height = false;     // FC second stage of a box culvert
  bool bridge = false;
  int route = 0;  // 1-based index into the route table
  double route_value = -99999.0, route_distance = 0;
  double first_x = 0, first_y = 0;  // first vertex, where object messages are located
};

// Control-file settings that the shape kinds read.
struct ShapeKindSettings {
  int layered_fc_default = 10;          // "LAYERED FLC DEFAULT APPROACH" code
  bool layered_fc_default_set = false;  // the command was given
  bool hr_thin_line_adjust = false;     // "HR THIN Z LINE OUTPUT ADJUST"
  int sgs_z_shape_line_approach = 2;    // "SGS Z Shape Line Approach": 1 method A, 2 method B (default)
  double cell_wet_dry_depth = 0.0;      // of the current domain, for depth cut-offs
  void reset() { *this = ShapeKindSettings{}; }
};
ShapeKindSettings& shape_kind_settings();

// Capacities counted at set-up for the read mode's lists; below 0 nothing was counted and
// the list grows freely.
struct ElementStoreLimits {
  std::int64_t variable_z = -1, fc = -1, layered_fc = -1, sgs = -1;
  void reset() { *this = ElementStoreLimits{}; }
};
ElementStoreLimits& element_store_limits();

// The working list of sub-grid elevation points of the current geometry command.
struct SgsPoint {
  int code = 0, i = 0, j = 0;
  bool flag = false;
  double value = 0;
};
struct SgsPointList {
  std::vector<SgsPoint> points;
  std::int32_t counter = 0;  // the module's current count
  void reset() { *this = SgsPointList{}; }
};
SgsPointList& sgs_point_list();

// The high-resolution thin-line lists: faces keyed (i, j) on the grid or (mesh number, 1) on
// the quadtree mesh; corners also carry their segment and polyline number.
struct HrFace {
  int key1 = 0, key2 = 0;
  double value = 0;
};
struct HrCorner {
  int key1 = 0, key2 = 0;
  double value = 0;
  double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
  int polyline = 0;
};
struct HrThinLineLists {
  std::vector<HrFace> u, v;
  std::vector<HrCorner> h;
  // The lists grow as they are filled; a capacity set from a counting pass bounds them.
  static constexpr std::size_t kUncounted = static_cast<std::size_t>(-1);
  std::size_t capacity_u = kUncounted, capacity_v = kUncounted, capacity_h = kUncounted;
  int polyline = 0;  // the current high-resolution polyline number: 1-based in the polyline store
  std::int64_t count_u = 0, count_v = 0, count_h = 0;  // count mode
  bool counting = false;  // the high-resolution counting switch
  void reset() { *this = HrThinLineLists{}; }
};
HrThinLineLists& hr_thin_line_lists();

// Copies of the Z shape lines (without LOWER) that the high-resolution output adjusts its
// thin lines to: one x and one y array per line, in the order read.
struct HrPolylineStore {
  std::vector<std::vector<double>> x, y;
  std::int64_t capacity = -1;  // lines counted at set-up; below 0 nothing was counted
  std::int64_t counted = 0;    // count mode, under the high-resolution counting switch
  void reset() { *this = HrPolylineStore{}; }
};
HrPolylineStore& hr_polyline_store();
// The copy of the object part in rc (vertices 1..n, coincident ones already removed) when
// "HR THIN Z LINE OUTPUT ADJUST" is on and the part is a line of a Z shape without LOWER.
void populate_brk_intrp_polyline(ReaderCall& rc, bool line);

// ---- the stores; elements are (kind, i, j) with kinds 1 ZH, 2 ZC, 3 ZU, 4 ZV -----------------
void store_variable_z_element(ReaderCall& rc, int kind, int i, int j);
void store_fc_element(ReaderCall& rc, int kind, int i, int j);
void store_lfc_u_element(ReaderCall& rc, int kind, int i, int j);
void store_lfc_v_element(ReaderCall& rc, int kind, int i, int j);
void store_route_element(ReaderCall& rc, int kind, int i, int j);
void store_sgs_element(ReaderCall& rc, int kind, int i, int j);
bool sgs_list_has_zc(const ReaderCall& rc, int i, int j);
bool sgs_list_has_zu(const ReaderCall& rc, int i, int j);
bool sgs_list_has_zv(const ReaderCall& rc, int i, int j);
void populate_brk_intrp_zu(ReaderCall& rc, int kind, int i, int j, double w, double b);
void populate_brk_intrp_zv(ReaderCall& rc, int kind, int i, int j, double w, double b);
void populate_brk_intrp_zh(ReaderCall& rc, int kind, int i, int j, double w, double b, double x1, double x2,
                           double y1, double y2);

// The FC and layered FC face stores of one face with the object's values, and the face's
// blockage and FC-type value for FC shapes: the common step of lines, bands and regions.
void store_fc_face(ReaderCall& rc, int kind, int i, int j);

// The list steps of the line rules, in both modes (count mode counts instead of storing):
// a thick line's cell, a thin line's crossed face with its two end corners, and a face of
// a lowering line with the two cells beside it.
void thick_cell_lists(ReaderCall& rc, int i, int j);
void thin_face_lists(ReaderCall& rc, int kind, int i, int j, int ci1, int cj1, int ci2, int cj2);
void lower_face_lists(ReaderCall& rc, int kind, int i, int j, int ci1, int cj1, int ci2, int cj2);
// A merged thin variable Z line: the face and its end corners take the mean of the base cell
// centres around them, less dZ, on the object's plane.
void merged_face_elevations(ReaderCall& rc, int kind, int i, int j, int ci1, int cj1, int ci2, int cj2);
// Route counter of count mode, or the route value of a bridge route at (u, v) in read mode.
void route_line_element(ReaderCall& rc, int kind, int i, int j, double u, double v);

// Form losses of the faces of a line (thin or thick) and of a band N cells wide.
void set_line_fc_slots(ReaderCall& rc, bool thick);
void set_width_fc_slots(ReaderCall& rc, double cells);
void set_region_fc_slots(ReaderCall& rc, double length);

}  // namespace kivran::elevation

#pragma once
// One section of a GIS object onto the current 2D domain: which cells, u-faces, v-faces,
// corners or sub-grid samples it covers, and what it writes, combines, counts or records
// there. Regions are filled by testing cell centres (METHOD A) or by the scan-line fill of
// the whole grid (METHOD B); lines walk the grid segment by segment; points take the cells
// of their extent.

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "core/service_records.h"
#include "gis_objects/bc_cell_picker.h"
#include "kivran/real.h"

namespace kivran::gis_objects {

using kivran::real;

// Element kinds of the grids and the sub-grid sample sets.
inline constexpr int kKindCell = 1;
inline constexpr int kKindUFace = 2;
inline constexpr int kKindVFace = 3;
inline constexpr int kKindCorner = 4;

// What a call asks for; the flags of the objects-with-attributes reader.
struct SelectionMode {
  bool sa = false;
  bool integer_values = false;
  bool zpt = false;
  bool faces_only = false;
  bool cells_and_faces = false;
  bool code_bc = false;
  int value_scaling = 0;  // > 0: line values added to faces are halved
  bool add = false, minimum = false, maximum = false;
  bool gauge = false;
  bool gauge_without_zpt = false;
  bool conditional = false;
  bool modify_conveyance = false;
  double conveyance_factor = 1.0;
};

// The values of the object.
struct ObjectValues {
  real value = 0;
  real second = 0;                // gauge data
  bool value_from_grid = false;   // gauge data: no value attribute; conditional: plane 1
  float lower = -9e9f, upper = 0;  // conditional: lower < tested <= upper
};

// The grids of the current domain, nx by ny, i fastest; any may be null when the mode
// does not write it.
struct ValueGrids {
  int nx = 0, ny = 0;
  std::int32_t* cell_int = nullptr;
  std::int32_t* u_int = nullptr;
  std::int32_t* v_int = nullptr;
  real* zc = nullptr;
  real* zh = nullptr;
  real* zu = nullptr;
  real* zv = nullptr;
  const float* condition = nullptr;  // 2 planes: value source, tested value
  const real* modify_pair = nullptr;  // 4 planes: partners of ZC, ZU, ZV, ZH
};

struct GaugeRecord {
  int domain = 0;
  int i = 0, j = 0;  // padded
  int spare = 0;
  int status = 0;    // -1 once a cell is chosen
  bool value_from_grid = false;
  real value = 0;
  real spare_value = 0;
  real x = 0, y = 0;  // reference point of the object's last section
};

// One section in the grid frame.
struct SectionShape {
  enum Kind { kPoint, kLine, kRegion } kind = kPoint;
  const real* u = nullptr;  // local coordinates, vertex k at [k-1]
  const real* v = nullptr;
  int n = 0;
  const double* x = nullptr;  // world coordinates (sub-grid services)
  const double* y = nullptr;
  int nr = 0;                // region parts
  const int* ir = nullptr;   // ir[0] = last vertex of ring 1 (read layout)
  double ref_u = 0, ref_v = 0;  // reference point in the grid frame
};

struct SelectionContext {
  int log_unit = 0;
  int domain = 1;
  double cell_a = 1.0, cell_b = 1.0;  // A along j, B along i
  // SA mode: what takes each selected cell (unpadded, from 1).
  const std::function<bool(const BcCell&)>* sa_cell = nullptr;
  GaugeRecord* gauge = nullptr;
};

// Applies one section; returns the number of elements selected or changed.
int select_and_apply(const SelectionMode& mode, const ObjectValues& values, const SectionShape& shape,
                     ValueGrids& grids, const SelectionContext& ctx);

// The cells of the working domain that one section of a source-area or rainfall object takes,
// in the order they apply: a region's by the run's "Inside Region" rule (cell centres, or the
// scan-line fill with its centre fallback), a line's by its line-cell rule, a point's cell.
// `visit` returns false to leave the rest. Returns the number of cells visited.
int section_cells(const SectionShape& shape, const std::function<bool(const BcCell&)>& visit);

// The sub-grid sampling services the Zpt and material modes use when sub-grid sampling is
// on; the sub-grid module installs them.
struct SubgridServices {
  void (*zpt_regions_to_cells)(int log_unit, int n, const double* x, const double* y, int nx, int ny, real a,
                               real b) = nullptr;
  void (*modify_zpts_recalc)(int domain, real a, int log_unit, std::string_view label, real* zh, real* zc,
                             real* zu, real* zv) = nullptr;
  // Cells-and-faces material regions ("SGS MATERIAL" ON or ORIGINAL); returns the count.
  int (*material_region)(const SectionShape& shape, real value, bool original, bool sgs_off) = nullptr;
  // Method C keeps its samples on one lattice: a Zpt region's value goes to every lattice
  // point inside it, by the command's options (returns the points' count); a cell whose Zpt
  // a point or line set is listed to have its samples rebuilt once the layer is read.
  int (*zpt_region_samples)(const SectionShape& shape, const ValueGrids& grids, real value, bool add,
                            bool lower_only, bool raise_only, int log_unit) = nullptr;
  void (*zpt_cell_changed)(int i, int j) = nullptr;
};
SubgridServices& subgrid_services();
KIVRAN_SERVICES(subgrid_services, zpt_regions_to_cells, modify_zpts_recalc, material_region, zpt_region_samples,
                zpt_cell_changed)

// The sub-grid module's sample sets: per element kind (1..4) an nx by ny index grid; per set
// its change flag, added value and change code (1-based set numbers).
struct SubgridSamples {
  std::array<const std::int32_t*, 5> index{};
  std::int32_t* change_flag = nullptr;
  real* added_value = nullptr;
  std::int32_t* change_code = nullptr;
  void reset() { *this = SubgridSamples{}; }
};
SubgridSamples& subgrid_samples();

// Marks the sample set of padded element (i, j) of `kind` as changed by an elevation point.
void populate_sgs_gis_zpts(int kind, int i, int j, int nx, int ny, bool add, real value, int log_unit);

// The nearest integer, halves away from zero.
std::int32_t nearest_value(double v);

}  // namespace kivran::gis_objects

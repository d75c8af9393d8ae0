#pragma once
// Run settings that the GIS object readers read. The control-file interpreter fills them
// before any GIS input is read; tests set them directly.

namespace kivran::gis_objects {

enum class InsideRegion { kMethodA, kMethodB };
enum class LineCells { kMethodA, kMethodC, kMethodD };
enum class SgsApproach { kMethodA, kMethodB, kMethodC };
enum class SgsMaterial { kOff, kOn, kOriginal };

struct ObjectReadSettings {
  int solver_select = 1;  // 1 classic, 2 grid solver, 3 quadtree solver
  bool ignored_object_is_error = false;  // "GIS SUPPORTED OBJECT IGNORED == ERROR"
  InsideRegion inside_region = InsideRegion::kMethodB;
  LineCells line_cells = LineCells::kMethodD;
  bool verbose_echo = false;           // "VERBOSE" ON or HIGH
  bool zero_rainfall_warning = false;  // "ZERO RAINFALL CHECK == WARNING"
  bool sa_centre_cell_fallback = true;
  bool oblique_boundary_pre2005 = false;
  double point_match_tolerance = 0.001;  // 1D point matching (0.003280833333 in US units)
  int gauge_data_records = 0;            // gauge data records available in the run
  bool sgs_on = false;
  SgsApproach sgs_approach = SgsApproach::kMethodA;
  SgsMaterial sgs_material = SgsMaterial::kOff;
  void reset() { *this = ObjectReadSettings{}; }
};
ObjectReadSettings& object_read_settings();

}  // namespace kivran::gis_objects

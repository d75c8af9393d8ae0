#pragma once
// The 2D data initialisation of a quadtree model: face roughness (or material ids turned into
// table indices), cells without faces, storage reduction factors, the minimum levels of HX
// connections, the boundary interpolation tables, layered flow constrictions, initial depths,
// the SA inflow check layer and the sub-grid cutoff depths.

#include <string>
#include <vector>

#include "cell_selection/qt_mesh.h"

namespace kivran::cell_selection {

enum class QtCellSides { average_n, maximum_n, average_m, interrogate };

struct QtMaterial {
  int id = 0;
  real n = 0;
  std::vector<real> depth_values;  // 1/n at the depth points, when the material has a table
  // Written here: the squared Manning M of the material and of each depth point.
  real mm2 = 0;
  std::vector<real> depth_mm2;
};

// Boundary interpolation tables: nt tables of at most ld points, table t's point p at
// (p - 1) + (t - 1) * ld.
struct QtBcTables {
  int ld = 0, nt = 0;
  std::vector<real> x, y, slope, c1, c2;
  std::vector<int> count;
  std::vector<bool> spline;
};

struct QtInitSettings {
  bool material_roughness = false;  // roughness from depth-dependent material tables
  QtCellSides sides = QtCellSides::average_m;
  bool srf_given = false;
  int defaults_year = 202011;
  double sx_factor_limit = 1.0;  // second value of the SX storage factor
  double wet_dry_depth = 0.002;
  // SA inflow check layer: wanted by the check-file selection, base of the file name and
  // the GIS output extension (format code 1 MapInfo, 2 shapefile).
  bool sac_wanted = false;
  std::string check_prefix;
  std::string gis_ext = ".mif";
  int gis_format = 1;
  // Sub-grid cutoff depths: wanted, map cutoff depth, depth-output method and its value.
  bool cutoff_wanted = false;
  double map_cutoff = 0;
  int sgs_method = 0;
  double sgs_value = 0;
  // The depth at which a cell's wet-area fraction equals p, bounded below by a and b.
  double (*depth_at_fraction)(const QtCell& cell, const QtCellSgs& curve, double p, double a, double b) = nullptr;
};

// The one message for a material whose Manning's n is zero or less (here and in the fixed-grid
// initialisation): an error that stops the run with the step's other material errors.
inline constexpr const char* kMaterialNNotPositive = "ERROR 2856 - Material Manning's n must be greater than zero.";

// The run-wide cutoff depth that the cutoff step sets.
double& qt_cutoff_depth();

void ortis_kdinit(int log_unit, QtBcTables& tables, std::vector<QtMaterial>& materials, const QtInitSettings& s);

}  // namespace kivran::cell_selection

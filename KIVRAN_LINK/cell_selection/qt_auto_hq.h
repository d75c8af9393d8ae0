#pragma once
// Stage-discharge tables for quadtree HQ boundaries given a water-surface slope: Manning
// flow summed over the boundary's cells for a ladder of trial levels, each cell weighted by
// the boundary width it represents.

#include <string>
#include <vector>

#include "cell_selection/qt_mesh.h"

namespace kivran::cell_selection {

inline constexpr int kQtHqPoints = 102;

enum class QtHqMethod { A, B, C };  // B: extended top level; C: also strictly increasing flows
enum class QtDepthInterp { linear_m, linear_n, spline_n };

struct QtHqMaterial {
  real n = 0;
  real y1 = real(-1), m1 = 0, y2 = 0, m2 = 0;  // depth-dependent 1/n; y1 < 0: none
  int formula = 0;                             // 3: log law
  real ks = 0, kappa = real(0.4);
};

// The sub-grid integral of depth^(5/3) of a cell at a level (the grid solver library's).
using QtSgsIntegral = void (*)(const double* z0, const double* p1, const double* p2, const double* p3,
                               const double* p4, const double* level, double* fraction, double* integral);

struct QtHqSettings {
  bool sgs = false;
  QtHqMethod method = QtHqMethod::A;
  bool material_tables = false;
  QtDepthInterp interp = QtDepthInterp::linear_m;
  double g = 9.81;
  double manning_factor = 1.0;
  std::string length_unit = "m";
  std::vector<QtHqMaterial> materials;  // [index - 1]
  QtSgsIntegral sgs_integral = nullptr;
};

// Equivalent depth of a cell at a level under sub-grid sampling. False when the wet fraction
// is not a number (reported; depth, fraction and integral then stay 0).
bool ortis_cell_sgs_depth(int log_unit, int cell, double level, const QtHqSettings& s, double& depth,
                          double& fraction, double& integral);

// Builds the table of every HQ boundary not read from the database; `bc_counter` numbers the
// written tables (shared with the boundary readers); a csv unit > 0 receives each table.
void auto_hq_bc_quadtree(int log_unit, int csv_unit, const QtHqSettings& s, int& bc_counter);

}  // namespace kivran::cell_selection

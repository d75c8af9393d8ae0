#pragma once
// The grid solver's map output fields, which its run pulls and the map output reads.

#include <vector>

#include "kivran/real.h"

namespace kivran::run_state {

// The fields of the map output types that the grid solver library keeps, as pulled at the
// last output time: rainfall rate (m/s) and total (m) in two planes, the smallest time step,
// the cumulative material loss, the viscosity coefficient, the net source rate (m/s: rain,
// source areas, infiltration and 1D links together); empty when the type is not written.
struct VelixOutputFields {
  std::vector<real> rain, min_dt, cml, nut, ss;
  // The soils' three planes as the map output reads them (residual capacity, cumulative
  // infiltration, infiltration rate) and the bed shear stress of the cells.
  std::vector<real> infiltration, bss;
  // With the advection-dispersion module: the tracer's concentration, and each cell's mass
  // where the module's mass balance asks for it.
  std::vector<real> tracer, tracer_mass;
};
VelixOutputFields& velix_output_fields();

}  // namespace kivran::run_state

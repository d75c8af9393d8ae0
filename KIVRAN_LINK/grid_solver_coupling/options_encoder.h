#pragma once
// The solver options of a model's start, filled once from the settings for the grid solver
// and the quadtree solver alike: what both libraries read from the settings and from what
// the hand-over found of the mesh, then each mesh's own options. The records are written to
// the libraries' option slots by solver_options::encode.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "grid_solver_coupling/velix_inputs.h"
#include "kivran/solver_options.h"

namespace kivran::grid_solver_coupling {

// The engine's records: reals in double, rounded to the build's real when written.
using SharedSolverOptions = solver_options::SharedOptions<double>;
using GridSolverOptions = solver_options::GridOptions<double>;
using QuadtreeSolverOptions = solver_options::QuadtreeOptions<double>;

// What a mesh tells the options beside the settings.
struct MeshOptionSources {
  // The library's name in the line of an impossible time-tracking code.
  const char* library = "VELIX_initialise";
  std::int32_t spatial_order = 2;
  std::int32_t plot_output_times = 0;
  bool soils = false, area_width_loss = false, cumulative_rain = false, sgs = false;
  std::int32_t time_cutoffs = 0, scalar_maxima = 0, vector_maxima = 0;
  // The smallest cell, which the step limits' defaults are worked out from.
  double smallest_cell = 1.0;
  // The grid solver takes a CONSTANT viscosity as no Smagorinsky part and its constant; the
  // quadtree takes every formulation but Prandtl's and the non-Newtonian as the first and the
  // second coefficient.
  bool constant_viscosity_alone = true;
  const std::vector<VelixMaterial>* materials = nullptr;
};

// An impossible code of the settings: the line to write before the run ends.
using ImpossibleSetting = std::function<void(const std::string& line)>;

// The options both libraries read, from the settings and the mesh. The step limits not
// given take their defaults, written back into `s`; a time-tracking or soil initial loss
// code that cannot be ends the run through `impossible`.
SharedSolverOptions shared_solver_options(VelixSettings& s, const MeshOptionSources& mesh,
                                          const ImpossibleSetting& impossible);

// The viscosity coefficient pair handed over with the formulation's code.
void viscosity_pair(const VelixSettings& s, bool constant_alone, double& first, double& second);

// The development testing parameters of the control file, when switched on: each position
// given replaces the option of its slot in `o`, with its line written through `line`.
template <class Options>
void replace_development_options(Options& o, const VelixSettings& s, const std::function<void(const std::string&)>& line);

extern template void replace_development_options(GridSolverOptions&, const VelixSettings&,
                                                 const std::function<void(const std::string&)>&);
extern template void replace_development_options(QuadtreeSolverOptions&, const VelixSettings&,
                                                 const std::function<void(const std::string&)>&);

}  // namespace kivran::grid_solver_coupling

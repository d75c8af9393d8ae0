#pragma once
// The material and soil reports of the end of the input: every material and soil of the
// tables written back in the units users give them, the duplicate-ID and ZTMR checks, and
// each soil's initial moisture turned into its capacity.

#include <cstdint>
#include <string>

#include "kivran/real.h"

namespace kivran::commands {

// What the end stage has settled by the time of the report.
struct MaterialReportInput {
  bool manning_n_from_materials = false;  // bed resistance is Manning's n from the materials file
  bool gpu_solver = false;                // the legacy GPU solver, which has no material losses
  std::string map_output_data_types;      // the last MAP OUTPUT DATA TYPES text
  bool ga_iterate = true;
  real ga_convergence_value = real(0.001);
  std::int32_t ga_maximum_iterations = 10;
};

// Writes the reports to the console and the simulation log and completes the tables:
// material 1 without an n gets 0.025, initial moisture becomes the soil's capacity, and
// material_losses_present is set.
void report_materials_and_soils(const MaterialReportInput& in);

}  // namespace kivran::commands

#pragma once
// The run settings that the 1D set-up hands to the section, culvert and node routines of this
// folder before they are called. This folder reads no other 1D folder: the set-up copies its
// option values and file units here.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "kivran/real.h"

namespace kivran::structure_hydraulics {

struct StructureSettings {
  bool progress_report_on = true;   // one progress line per section or node
  int log_unit_1d = 0;              // the 1D log (.jlf)
  int results_unit_1d = 0;          // the 1D results file (.jof)
  int ta_check_unit = 0;            // _1d_ta_tables_check.csv; <= 0 when not open
  bool check_files_on = false;      // the 1D check files are written
  bool flow_area_effective = true;  // "FLOW AREA" EFFECTIVE (false: TOTAL)
  bool conveyance_all_parallel = true;  // "CONVEYANCE CALCULATION" ALL PARALLEL (false: CHANGE IN RESISTANCE)
  bool trim_xz_profile = false;     // "TRIM XZ PROFILE"
  // Culverts of the newer scheme.
  bool culvert_add_dynamic_head = false;
  std::array<real, 3> culvert_depth_ratio{real(1.2), real(1.2), real(1.2)};  // inlet code 2, 11, other
  bool culvert_coef_report = false;
  real manning_units_factor = 1;  // square of the Manning conversion of US units
  real g_prime = real(9.81);      // the constant of the combined friction value reported
  real model_time_1d = 0;         // hours, for the legacy culvert's head warning lines
  // The model's materials table: ids and Manning's n, in parallel.
  std::vector<std::int32_t> material_ids;
  std::vector<real> material_n;

  void reset() { *this = StructureSettings{}; }
};
StructureSettings& structure_settings();

}  // namespace kivran::structure_hydraulics

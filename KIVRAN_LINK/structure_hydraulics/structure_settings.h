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
  bool culvert_method_c = false;  // the legacy methods' drop term on adverse slopes only
  std::array<real, 3> culvert_depth_ratio{real(1.2), real(1.2), real(1.2)};  // inlet code 2, 11, other
  bool culvert_coef_report = false;
  real manning_units_factor = 1;  // square of the Manning conversion of US units
  real g_prime = real(9.81);      // the constant of the combined friction value reported
  real model_time_1d = 0;         // hours, for the legacy culvert's head warning lines
  // The model's materials table: ids and Manning's n, in parallel.
  std::vector<std::int32_t> material_ids;
  std::vector<real> material_n;

  // 1D node layers.
  std::string input_folder_1d;      // layer paths are joined to it
  real point_tolerance = real(0.001);  // two points coincide when both offsets are below it
  int defaults_year = 2099;
  bool merge_nodes = true;          // cleared by defaults before 2010-10
  bool conn_2d_on = true;           // cleared by defaults before 2008-08
  bool pit_search_on = false;       // "Pit Search Distance" given
  std::string pit_default_conn_2d;  // "Pit Default 2D Connection"
  std::int32_t default_manhole_type = -2;  // R -1, C -2, J -3; combined choices below -10
  std::int32_t default_manhole_loss = 2;   // 0 none, 1 fixed, 2 Engelund, 3 Melbourne Water
  bool manhole_switch = false;      // a manhole command met by the sizing pass

  void reset() { *this = StructureSettings{}; }
};
StructureSettings& structure_settings();

}  // namespace kivran::structure_hydraulics

#pragma once
// The run-wide 1D options: set to their defaults at the start of set-up stage 1 from the
// run's defaults level and units, changed by the option commands of the 1D pass and read by
// the 1D readers, the network set-up, the outputs and the 1D time step for the whole run.

#include <array>
#include <cstdint>
#include <string>

namespace kivran::network_reader {

inline constexpr std::int32_t kCsvUnlimitedColumns = 2147483645;

// What the defaults of the 1D options depend on: the year code and the "since" switches of
// the DEFAULTS command (since 2012, 2011, 2010-10, 2008-08, 2007-07, 2006-06), and the units.
struct DefaultsLevel {
  std::int32_t year = 202011;
  std::array<bool, 6> since{true, true, true, true, true, true};
  bool us_units = false;
  bool pre(std::int32_t y) const { return year < y; }  // 2013, 2016, 2017
  bool pre_2012() const { return !since[0]; }
  bool pre_2010_10() const { return !since[2]; }
  bool pre_2008_08() const { return !since[3]; }
  bool pre_2007_07() const { return !since[4]; }
  bool pre_2006_06() const { return !since[5]; }
};

struct JoldaOptions {
  DefaultsLevel level;  // as it stood when the defaults were set
  std::string length_unit = "m";

  // Timing and output.
  double start_time = 0.0, end_time = 0.0;  // hours
  double timestep = -1.0;                   // seconds; -1: not given
  double output_start = 0.0;                // hours
  double output_interval = -1.0;            // hours; -1: not given
  bool output_times_as_2d = true;
  std::string output_base;  // path and stem of the 1D output files
  std::string run_name;
  std::array<bool, 6> result_types{false, false, true, true, true, true};  // A E H Q S V
  std::array<std::string, 3> type_lists;                                   // CSV, JOF, NC
  bool csv_horizontal = false;
  bool csv_online = false;
  std::int32_t csv_time_code = -1;  // -1: as the main control file left it
  std::int32_t csv_max_columns = 0;  // 0: as the main control file left it
  bool order_output = true;
  bool jof_full_format = false;
  std::int32_t iterations = 1;

  // Hydraulic solution.
  bool apply_all_inverts = true;
  double vel_creep = 1.2, vel_limit_minimum = 0.0001, vel_limit = 0.1;
  double head_creep = 1.2, head_limit_minimum = 0.001, head_limit = 0.1;
  bool head_limit_on = false;
  double minimum_na_pit = 1.0, minimum_na_percent = 0.0, minimum_na = 1.0;
  double minimum_storage_length = 0.0, minimum_conveyance_length = 0.0;
  bool obvert_channel_width = false, obvert_percent = true;
  double obvert_value = 0.05;
  bool taper_closed_na = true;
  bool create_nodes = true;
  bool veltry_ul = false;
  bool m_channel_b = true;
  bool head_calculation_b = false;
  bool flow_calculation_a = false;
  bool effective_flow_area = true;
  bool all_parallel = true;
  bool interpolate_xs = true;
  bool interpolate_culvert_inverts = true;
  bool current_momentum = true;
  double froude_check = 1.0;
  bool froude_depth_adjustment = true;
  bool s_channel_pre2004 = false, s_channel_a = false, s_channel_b = true;
  double depth_limit_factor = 10.0;
  double mass_balance_test_limit = 1.0;
  bool legacy_primary_matching = false;
  std::int32_t id_width_channel = 12, id_width_node = 12, id_width_max = 12;

  // Structures.
  bool routines_2013 = true;
  // Culvert flow method: A alone; C or later; D or later; E or later; F.
  bool culvert_a = false, culvert_c = true, culvert_d = true, culvert_e = true, culvert_f = false;
  bool culvert_zero_on = false;
  std::array<double, 5> culvert_zero{1.0, 0.6, 0.9, 0.5, 1.0};
  std::array<double, 3> culvert_critical_hd{99999.0, 99999.0, 99999.0};
  bool culvert_dynamic_head = false;
  bool bridge_b = true;
  bool bridge_pressure_b = false, bridge_enforce_hbw = false;
  bool bridge_zero_on = true;
  std::array<double, 4> bridge_zero{0.8, 0.5, 0.5, 1.0};
  bool weir_b = false, weir_c = true;
  bool structure_energy_level = true;
  bool losses_approach_a = false;
  std::int32_t sx_velocity_code = 1;  // 1 average, 2 max
  std::int32_t sx_losses_code = 0;    // 0 fix, 1 adjust, 2 adjust with skew
  double zero_skew_angle = 0.01;
  bool losses_adjust = true, losses_adjust_bg = false;

  // Pits and manholes.
  double pit_channel_offset = 10.0;
  std::string pit_default_connection;  // at most 4 characters
  double pit_road_crossfall = 0.0;
  bool pit_extrapolate_q = true;
  bool pit_virtual_pipe = true;
  double pit_search_distance = 0.0;
  bool pit_search_on = false, pit_search_varies = false;
  std::int32_t manhole_loss_approach = 2;  // 0 none, 1 fixed, 2 Engelund, 3 Melbourne Water
  std::int32_t manhole_type = -11;         // -1 R, -2 C, -3 J, -12 CR, -11 CJR
  double manhole_side_clearance = 0.3, manhole_minimum_dimension = 1.05;
  double manhole_k_bend_drop = 4.0;
  bool manholes_all_junctions = true, manholes_in_use = true;
  double manhole_r_exit = 0.5, manhole_c_exit = 0.25, manhole_k_outlet_entrance = 0.5;
  bool manhole_b = true, manhole_c = true;

  // Check files and water-level lines.
  bool check_files_on = false;
  std::string check_prefix;
  bool wll_layers = false;
  bool wll_method_a = false;
  bool wll_auto_culverts = false;
  bool wll_no_weirs = false;
  std::int32_t wll_additional_points = 0;
  bool wll_adjust_xs_width = true;
  bool wllp_interpolate_bed = true;
  double wll_vertical_offset = 10.0;
  std::int32_t wll_points = 3;

  void reset() { *this = JoldaOptions{}; }
};
JoldaOptions& jolda_options();

}  // namespace kivran::network_reader

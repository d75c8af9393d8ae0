/*
 * Keeps one set of name tables and format records for the process and hands out references to
 * them, so a change made through a reference is seen by every later reader. Until
 * ts_nc_variable_names() runs, the names are empty strings and the plot-output codes are zero.
 * That call also returns the format records to their defaults, so it has to come before any
 * selections are stored in them.
 */
#include "output_formats/ts_netcdf_names.h"

#include "kivran/module_reset.h"

namespace kivran::output_formats {
namespace {

TsNcTables g_tables;
std::array<TsFormatRecord, kTsFormats + 1> g_records;

}  // namespace

TsNcTables& ts_nc_tables() { return g_tables; }
std::array<TsFormatRecord, kTsFormats + 1>& ts_format_records() { return g_records; }

// The constant exists only so that its initialiser registers the reset during static
// initialisation. After a reset the names are empty again and need another fill.
[[maybe_unused]] const bool kResetAdded = add_module_reset([] {
  g_tables = TsNcTables{};
  g_records = {};
});

void ts_nc_variable_names() {
  TsNcTables& t = g_tables;
  t.kind_1d = {TsKindName{},
               {"A", "flow_areas_1d"},
               {"E", "energy_levels_1d"},
               {"H", "water_levels_1d"},
               {"Q", "flow_1d"},
               {"S", "structure_flows"},
               {"V", "velocities_1d"},
               {"MB", "mass_balance_error_1d"},
               {"LC", "losses_1d"},
               {"NF", "node_flow_regime_1d"},
               {"CF", "channel_flow_regime_1d"}};
  // The position in the list is the kind number, with a blank entry 0 to keep it 1-based: "H" is
  // kind 1 and gathers codes 10 and 15, "D" is kind 23 and gathers 16 and 17.
  t.kind_2d = {Ts2dKind{},
               {{"H", "water_levels_2d"}, {10, 15}},
               {{"HAvg", "average_water_levels_2d"}, {53, 0}},
               {{"HD", "downstream_water_levels_2d"}, {13, 61}},
               {{"HMax", "maximum_water_levels_2d"}, {54, 0}},
               {{"HU", "upstream_water_levels_2d"}, {12, 60}},
               {{"Q", "flows_2d"}, {30, 0}},
               {{"QA", "flow_areas_2d"}, {36, 0}},
               {{"QI", "integral_flows_2d"}, {35, 0}},
               {{"QIn", "flows_into_region_2d"}, {50, 0}},
               {{"Qout", "flows_out_of_region_2d"}, {51, 0}},
               {{"QS", "structure_flows_2d"}, {37, 0}},
               {{"QX", "x_direction_flows_2d"}, {31, 0}},
               {{"QY", "y_direction_flows_2d"}, {32, 0}},
               {{"SS", "sink_source_2d"}, {55, 0}},
               {{"V", "velocities_2d"}, {20, 26}},
               {{"Vol", "volume_2d"}, {52, 0}},
               {{"G", "gauge_levels_2d"}, {11, 0}},
               {{"VX", "x_direction_velocities_2d"}, {21, 0}},
               {{"VY", "y_direction_velocities_2d"}, {22, 0}},
               {{"VU", "u_velocities_2d"}, {23, 0}},
               {{"VV", "v_velocities_2d"}, {24, 0}},
               {{"VA", "velocity_angle_2d"}, {25, 0}},
               {{"D", "depths_2d"}, {16, 17}}};
  t.rl_type = {TsKindName{}, {"RLP", "water_levels_rl"}, {"RLL", "flows_rl"}, {"RLR", "volumes_rl"}};
  // Runs parallel to rl_type: type 2, "RLL", carries the quantity "Q".
  t.rl_quantity = {"", "H", "Q", "Vol"};
  g_records.fill(TsFormatRecord{});
}

}  // namespace kivran::output_formats

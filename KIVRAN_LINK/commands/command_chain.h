#pragma once
// The command chain: every command of the control file is matched against one table of
// rules in one fixed order, and the first rule that matches handles the line. Most tests are
// containment tests, so a keyword that contains another must stand before it.

#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

#include "commands/interpreter.h"

namespace kivran::commands {

enum class MatchKind {
  contains,  // the command text contains the keyword, ignoring case
  equal,     // equal, ignoring case, quotes and outer blanks
  prefix,    // the command text begins with the keyword, ignoring case
  read_gis,  // "Read GIS " or "Read MI " followed by the keyword
};

using CommandHandler = void (*)(const CommandText& text);

struct CommandRule {
  std::string_view keyword;
  MatchKind kind = MatchKind::contains;
  std::string_view also = {};    // must be contained as well
  std::string_view unless = {};  // must not be contained
  CommandHandler handler = nullptr;
  std::string_view example = {};  // a command text that this rule must take
};

bool rule_matches(const CommandRule& rule, std::string_view command);

// The whole chain, in order.
const std::vector<CommandRule>& command_chain();
// The first rule that takes the command text; nullptr when none does.
const CommandRule* find_rule(std::string_view command);

// The families of the chain, in chain order. Each lives beside its handlers.
std::span<const CommandRule> domain_rules();        // 2D domains, 1D/2D linkage
std::span<const CommandRule> projection_rules();    // projection, GIS and grid options
std::span<const CommandRule> file_rules();          // includes, control files, folders
std::span<const CommandRule> definition_rules();    // event and output-zone definitions, pauses
std::span<const CommandRule> block_rules();         // IF SCENARIO / IF EVENT blocks
std::span<const CommandRule> bc_event_rules();      // boundary event names, zero flow
std::span<const CommandRule> time_rules();          // simulation times and time steps
std::span<const CommandRule> iteration_rules();     // iterations, 2D/2D links, sweeps
std::span<const CommandRule> cache_rules();         // calibration points, caches, mesh parts
std::span<const CommandRule> map_format_rules();    // map output formats, data types, grids
std::span<const CommandRule> map_timing_rules();    // maxima, time of cut-off, map output times
std::span<const CommandRule> cutoff_rules();        // output cut-off depths, zone layer, hazard
std::span<const CommandRule> series_rules();        // time-series, CSV and mass-balance output
std::span<const CommandRule> scheme_rules();        // solution scheme, hardware, threads, devices
std::span<const CommandRule> stability_rules();     // bed resistance options, shallow depths
std::span<const CommandRule> soils_rules();         // soils file
std::span<const CommandRule> materials_rules();     // materials file
std::span<const CommandRule> resistance_rules();    // bed resistance, flow constriction
std::span<const CommandRule> display_rules();       // display, plot output, initial level
std::span<const CommandRule> wetting_rules();       // wetting and drying, SX and HX links
std::span<const CommandRule> grid_solver_rules();   // grid solver, rainfall losses, VG
std::span<const CommandRule> module_rules();        // module control files
std::span<const CommandRule> coefficient_rules();   // hydraulic coefficients
std::span<const CommandRule> version_rules();       // version guard, first-pass commands
std::span<const CommandRule> model_check_rules();   // model checks, 1D/2D interface options
std::span<const CommandRule> boundary_option_rules();  // boundary and cell-selection options
std::span<const CommandRule> restart_rules();       // restart files
std::span<const CommandRule> external_1d_rules();   // external 1D scheme layers, 1D link options
std::span<const CommandRule> wind_rules();          // cyclone, wind and wave
std::span<const CommandRule> limit_rules();         // array limits, link index, no-effect lines
std::span<const CommandRule> gis_grid_rules();      // vector grids, netCDF, mesh, XMDF, objects
std::span<const CommandRule> blockage_rules();      // blockage
std::span<const CommandRule> sgs_rules();           // sub-grid sampling
std::span<const CommandRule> elsewhere_rules();     // commands that another pass reads

// The handler of every command that another pass reads: echoes "processed elsewhere".
void processed_elsewhere(const CommandText& text);

}  // namespace kivran::commands

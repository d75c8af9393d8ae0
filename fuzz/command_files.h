#pragma once
// Shared by the targets of files that a control-file command names (soils, materials, user
// hazard): what the readers write and the modules their messages use back to their start
// for every input, the input written as the named file of a control folder in scratch, and
// the command handed to its handler through the command chain, as a model's line is.

#include <algorithm>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "commands/command_chain.h"
#include "commands/control_settings.h"
#include "commands/interpreter.h"
#include "commands/materials_files.h"
#include "control_passes/build_identity.h"
#include "control_passes/first_pass.h"
#include "control_passes/first_pass_settings.h"
#include "control_passes/scenarios.h"
#include "core/line_reader.h"
#include "fuzz_support.h"
#include "gis/gis_exits.h"
#include "gis/gis_layer_table.h"
#include "gis_hooks.h"
#include "gis_layers.h"
#include "output_formats/hazard_dispatch.h"
#include "core/run_options.h"

namespace kivran::fuzz {

class CommandFileTarget {
 public:
  // `command` must be taken by the chain; the file is written as `file_name` in scratch.
  CommandFileTarget(const std::string& target, std::string command)
      : harness_(target), command_(std::move(command)) {
    // The default simulations log folder comes from the environment: keep it in scratch.
    ::setenv("PROGRAMDATA", harness_.path("programdata").c_str(), 1);
    ::setenv("USERNAME", "fuzz", 1);
    const commands::CommandRule* rule = commands::find_rule(command_);
    if (rule == nullptr || rule->handler == nullptr) std::abort();
    handler_ = rule->handler;
    commands::reset_control_settings();
    blank_materials_.soil_table.clear();
    blank_materials_.soil_table.shrink_to_fit();
    blank_materials_.material_table.clear();
    blank_materials_.material_table.shrink_to_fit();
  }

  // Writes `body` as `file_name` and hands "<command> == <value>" to the chain's handler,
  // in US units when `us_units`. A variable is defined so that substitution is reached.
  void run(const std::string& file_name, std::string_view body, const std::string& value, bool us_units) {
    Harness::write(harness_.dir() / file_name, body);
    harness_.run([&] {
      reset_modules(us_units, static_cast<std::size_t>(std::count(body.begin(), body.end(), '\n')) + 1);
      commands::CommandText text;
      text.command = command_;
      text.value = value;
      text.raw = command_ + " == " + value;
      commands::interpreter_state().line = text.raw;
      handler_(text);
    });
    gis::remove_gis_message_hooks();
  }

 private:
  // What the three readers write back to its start: the soil and material tables and the
  // user hazard table. The whole of the settings is made once; making it for every input
  // would take most of an input's time (two tables of a thousand records). A file of n
  // lines fills at most n records, so only those are cleared.
  void reset_reader_settings(std::size_t body_lines) {
    commands::MaterialsSettings& m = commands::control_settings().materials;
    std::vector<commands::SoilRecord> soils = std::move(m.soil_table);
    std::vector<commands::MaterialRecord> materials = std::move(m.material_table);
    m = blank_materials_;
    std::fill_n(soils.begin(), std::min(body_lines, soils.size()), commands::SoilRecord{});
    std::fill_n(materials.begin(), std::min(body_lines, materials.size()), commands::MaterialRecord{});
    m.soil_table = std::move(soils);
    m.material_table = std::move(materials);
    output_formats::hazard_settings().reset();
  }

  void reset_modules(bool us_units, std::size_t body_lines) {
    core::reset_variables_table();
    core::reset_reader_settings();
    clear_used_layers();
    gis::gis_settings().reset();
    gis::reset_gis_message_services();
    core::reset_run_options();
    control_passes::control_file_stack().reset();
    control_passes::scenario_event_slots().reset();
    control_passes::simulation_naming().reset();
    control_passes::control_file_run().reset();
    control_passes::unit_constants() = control_passes::UnitConstants{};
    control_passes::unit_constants().us_customary = us_units;
    control_passes::set_build_defaults(false, false);
    control_passes::set_us_units();
    reset_reader_settings(body_lines);
    commands::reset_interpreter_hooks();
    commands::reset_materials_hooks();
    control_passes::ControlFileRun& run = control_passes::control_file_run();
    run.control_file = harness_.path("model.kcf");
    run.control_folder = core::path_ensure_separator(harness_.dir().string());
    run.host_name = "fuzzhost";
    core::set_variable("DV_LIMIT", "2.5");
    kivran::testing::install_gis_hooks();
  }

  Harness harness_;
  std::string command_;
  commands::CommandHandler handler_ = nullptr;
  commands::MaterialsSettings blank_materials_;  // its tables empty
};

}  // namespace kivran::fuzz

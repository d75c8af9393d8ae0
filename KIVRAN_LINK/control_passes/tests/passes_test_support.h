#pragma once
// Fixture for the control-file passes: every module the first pass touches back to its
// start, and helpers that write small control files into a scratch folder and run the
// pass over them.

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <sstream>
#include <string>

#include "control_passes/block_grammar.h"
#include "control_passes/build_identity.h"
#include "control_passes/first_pass.h"
#include "control_passes/first_pass_settings.h"
#include "control_passes/output_selection.h"
#include "control_passes/run_logs.h"
#include "control_passes/scenarios.h"
#include "core/tests/console_capture.h"
#include "core/console.h"
#include "core/exit_state.h"
#include "core/line_reader.h"
#include "core/messages.h"
#include "core/paths.h"
#include "core/status_log.h"
#include "core/terminator.h"
#include "core/timers.h"
#include "core/units.h"
#include "gis/gis_exits.h"
#include "gis/gis_layer_table.h"
#include "gis_objects/check_settings.h"
#include "fatal_capture.h"
#include "kivran_testing.h"
#include "core/run_options.h"

namespace kivran::testing {

// The core fixture gives the console streams, fresh core services and the scratch folder;
// this one adds the GIS, run-option and control-pass module data.
class PassesTest : public CoreIoTest {
 protected:
  void SetUp() override {
    CoreIoTest::SetUp();
    core::exit_state().prompt_at_exit = false;
    core::reset_variables_table();
    core::reset_reader_settings();
    core::reset_inc_timers_state();
    gis::gis_layer_table().reset();
    gis::gis_settings().reset();
    gis::reset_gis_message_services();
    gis_objects::output_settings().reset();
    gis_objects::mif_run_settings().reset();
    core::reset_run_options();
    control_passes::control_file_stack().reset();
    control_passes::scenario_event_slots().reset();
    control_passes::simulation_naming().reset();
    control_passes::control_file_run().reset();
    control_passes::run_logs().reset();
    control_passes::unit_constants() = control_passes::UnitConstants{};
    control_passes::set_build_defaults(false, false);
    control_passes::set_us_units();
    // The default simulations log folder comes from the environment: keep it in scratch.
    ::setenv("PROGRAMDATA", (dir_ / "programdata").c_str(), 1);
    ::setenv("USERNAME", "tester", 1);
  }
  void TearDown() override {
    gis::remove_gis_message_hooks();
    control_passes::set_command_interpreter(nullptr);
    control_passes::set_local_clock(nullptr);
    gis_objects::set_check_file_filter(nullptr);
    CoreIoTest::TearDown();
  }

  void file(const std::string& name, const std::string& text) { write_text(dir_ / name, text); }

  // The first pass's fixture model (includes two levels deep, scenario and event blocks,
  // variables, an event file and both override files) copied into "model" of the scratch
  // folder, its host override file named for this computer. Returns its main control file.
  fs::path copy_fixture_model() {
    const fs::path model = dir_ / "model";
    fs::copy(fs::path(KIVRAN_SOURCE_ROOT) / "KIVRAN_LINK" / "control_passes" / "tests" / "data" / "model", model, fs::copy_options::recursive);
    fs::rename(model / "_KIVRAN_Override_HOST.kcf",
               model / ("_KIVRAN_Override_" + control_passes::host_name() + ".kcf"));
    return model / "M01_~e1~_~s1~.kcf";
  }

  // Scenarios and events as the command line gives them.
  static void select(const std::map<int, std::string>& scenarios, const std::map<int, std::string>& events) {
    core::RunOptions& o = core::run_options();
    for (const auto& [n, name] : scenarios) {
      o.scenario_names[static_cast<std::size_t>(n - 1)] = name;
      o.scenario_given[static_cast<std::size_t>(n - 1)] = true;
      o.any_scenario_given = true;
    }
    for (const auto& [n, name] : events) {
      o.event_names[static_cast<std::size_t>(n - 1)] = name;
      o.event_given[static_cast<std::size_t>(n - 1)] = true;
      o.any_event_given = true;
    }
  }

  // Runs the first pass over the named control file of the scratch folder.
  void run_first_pass(const std::string& control_file) {
    control_passes::ControlFileRun& run = control_passes::control_file_run();
    run.control_file = path(control_file);
    run.program_path = "KIVRAN_iDP_w64";
    run.no_console = true;
    real start = 0;
    real end = 0;
    real step = 0;
    std::int32_t status = -1;
    control_passes::kdsetup_s1(start, end, step, status);
    EXPECT_EQ(status, 0);
  }

  // Runs a fatal path; returns the console text written from its start.
  std::string fatal(const std::function<void()>& fn) { return fatal_console_text(out_, fn); }
};

}  // namespace kivran::testing

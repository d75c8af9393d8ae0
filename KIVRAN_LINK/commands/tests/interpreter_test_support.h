#pragma once
// Fixture for the command interpreter: the first pass's fixture (console to string streams,
// fatal paths that throw, the first pass's records back to their start) with the
// interpreter's own settings reset, and helpers that write small control files into a
// scratch folder and read them through the interpreter. What the first pass would have
// found (selection, zones, projections) is set in its records, which the interpreter reads.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "commands/control_settings.h"
#include "commands/end_stage.h"
#include "commands/interpretation_pass.h"
#include "commands/interpreter.h"
#include "commands/zone_settings_source.h"
#include "control_passes/first_pass.h"
#include "control_passes/tests/passes_test_support.h"
#include "control_passes/zone_outputs.h"
#include "output_formats/hazard_dispatch.h"

namespace kivran::testing {

// The first pass hands its file to the interpreter, which runs the end stage after the last
// line, and the zone loop takes its settings from the interpreter's records.
inline void install_interpreter_hooks() {
  control_passes::set_command_interpreter(&commands::interpretation_pass);
  commands::interpreter_hooks().end_stage = &commands::run_end_stage;
  control_passes::zone_output_services().take_settings = &commands::take_zone_settings;
}

class InterpreterTest : public PassesTest {
 protected:
  void SetUp() override {
    PassesTest::SetUp();
    commands::reset_control_settings();
    output_formats::hazard_settings().reset();
    commands::reset_interpreter_hooks();
    // The device set-up of the grid solvers and the 1D network's plot output belong to other
    // subsystems; these tests stand in for them. Tests of the unset services reset them.
    commands::reset_end_stage_services();
    commands::end_stage_services().set_solver_device_count = [](std::int32_t) {};
    commands::end_stage_services().set_network_plot_output_timing = [](real, real, real) {};
    run().control_file = path("model.kcf");
    run().control_folder = core::path_ensure_separator(dir_.string());
    run().host_name = "testhost";
  }

  static control_passes::ControlFileRun& run() { return control_passes::control_file_run(); }
  static control_passes::FirstPassSettings& settings() { return control_passes::first_pass_settings(); }
  static control_passes::SimulationNaming& naming() { return control_passes::simulation_naming(); }
  static commands::ControlSettings& cs() { return commands::control_settings(); }

  // A selected name in an IF-block slot: 1-9 scenarios, 10-18 events.
  static void slot(int n, const std::string& name) {
    control_passes::scenario_event_slots().name(n) = name;
    control_passes::scenario_event_slots().is_selected(n) = true;
  }

  // Reads the main control file of the scratch folder through the interpreter.
  void interpret(const std::string& main_text) {
    file("model.kcf", main_text);
    interpret_file(path("model.kcf"));
  }
  // Reads an existing control file; its folder becomes the control file's folder.
  void interpret_file(const std::string& control_file) {
    run().control_file = control_file;
    run().control_folder = core::path_folder(control_file);
    int unit = 0;
    core::open_unit(unit, "I ", control_file, 0);
    std::int32_t n1 = -1;
    std::int32_t n2 = -1;
    real start = 0;
    real end = 0;
    real step = 0;
    commands::kdsetup(unit, 0, n1, n2, start, end, step);
  }

  std::string fatal_interpret(const std::string& main_text) {
    return fatal([&] { interpret(main_text); });
  }
};

}  // namespace kivran::testing

#pragma once
// Fixture for set-up stage s2: the interpreter's fixture (scratch folder, console to a
// string, fatal paths that throw) with the stage's run-wide records back to their start.
// A model folder is run through the first pass and the interpreter, then sized by the stage.

#include <functional>
#include <string>

#include "commands/end_stage.h"
#include "commands/interpretation_pass.h"
#include "commands/tests/interpreter_test_support.h"
#include "control_passes/build_identity.h"
#include "control_passes/output_selection.h"
#include "control_passes/run_logs.h"
#include "control_passes/zone_outputs.h"
#include "core/terminator.h"
#include "elevation/element_stores.h"
#include "geometry_control/kgc_layer_state.h"
#include "geometry_control/kgc_state.h"
#include "map_output/map_output_services.h"
#include "stages/dimension_pass.h"
#include "stages/setup_s2.h"
#include "run_state/setup_s2_state.h"
#include "stages/sizing_scans.h"
#include "run_wiring.h"

namespace kivran::testing {

class SetupS2Test : public InterpreterTest {
 protected:
  void SetUp() override {
    InterpreterTest::SetUp();
    install_run_services_on_console();
    control_passes::zone_outputs().reset();
    stages::reset_s2_services();
    run_state::grid_run_state().reset();
    run_state::scan_run_state().reset();
    fs::create_directories(dir_ / "model");
  }
  void TearDown() override {
    core::close_all_units();
    stages::reset_s2_services();
    control_passes::zone_outputs().reset();
    control_passes::zone_output_services() = control_passes::ZoneOutputServices{};
    map_output::map_output_services() = map_output::MapOutputServices{};
    control_passes::build_default_hooks() = control_passes::BuildDefaultHooks{};
    // The control file's check-file and output-file selections outlive the run that read them.
    control_passes::reset_output_selections();
    InterpreterTest::TearDown();
  }

  void model_file(const std::string& name, const std::string& text) { file("model/" + name, text); }

  // Runs the first pass and the interpreter over model/M01.kcf, then sizes the workspace.
  stages::WorkspaceSizes size_model(const std::string& kcf) {
    model_file("M01.kcf", kcf);
    run_first_pass("model/M01.kcf");
    stages::WorkspaceSizes sizes{20, 20, 20, 20, 1280};
    stages::StageOneWork work;
    work.log_unit = control_passes::run_logs().log_unit;
    stages::kdsetup_s2(sizes, work);
    for (auto& [unit, f] : core::unit_table().files) f->flush();
    return sizes;
  }
  std::string log_text() const {
    return read_text(dir_ / "model" / "log" / "M01.klf");
  }
  static const run_state::WorkspaceLayout& layout() { return run_state::setup_s2_state().layout; }
  static const run_state::DomainGrid& grid(int d) {
    return run_state::setup_s2_state().grids.at(static_cast<std::size_t>(d - 1));
  }

  // The geometry reader's run records and services and the element stores' limits back to
  // their start, for tests that go on to read a domain's geometry.
  static void reset_geometry_records() {
    geometry_control::kgc_layer_state().reset();
    geometry_control::kgc_layer_services().reset();
    geometry_control::kgc_run_state().reset();
    elevation::element_store_limits().reset();
  }

  // The console text when fn ended the run; empty when it did not.
  std::string fatal_or_none(const std::function<void()>& fn) {
    core::ScopedTerminator guard(&core::throwing_terminator);
    const std::size_t before = out().size();
    try {
      fn();
    } catch (const core::ProcessExit&) {
      return out().substr(before);
    }
    return {};
  }
};

}  // namespace kivran::testing

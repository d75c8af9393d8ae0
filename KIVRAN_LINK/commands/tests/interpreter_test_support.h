#pragma once
// Fixture for the command interpreter: the core fixture (console to string streams, fatal
// paths that throw) with every module the interpreter touches back to its start, and
// helpers that write small control files into a scratch folder and read them through the
// interpreter.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "commands/control_settings.h"
#include "commands/interpreter.h"
#include "core/console.h"
#include "core/exit_state.h"
#include "core/line_reader.h"
#include "core/messages.h"
#include "core/paths.h"
#include "core/terminator.h"
#include "core/tests/console_capture.h"
#include "core/units.h"
#include "gis/gis_exits.h"
#include "gis/gis_layer_table.h"
#include "kivran_testing.h"
#include "stages/run_options.h"

namespace kivran::testing {

class InterpreterTest : public CoreIoTest {
 protected:
  void SetUp() override {
    CoreIoTest::SetUp();
    core::exit_state().prompt_at_exit = false;
    core::reset_variables_table();
    core::reset_reader_settings();
    gis::gis_layer_table().reset();
    gis::gis_settings().reset();
    gis::reset_gis_message_services();
    stages::reset_run_options();
    commands::reset_control_settings();
    commands::reset_first_pass_view();
    view().control_file = path("model.kcf");
    view().control_folder = core::path_ensure_separator(dir_.string());
    view().host_name = "testhost";
  }

  static commands::FirstPassView& view() { return commands::first_pass_view(); }
  static commands::ControlSettings& cs() { return commands::control_settings(); }

  void file(const std::string& name, const std::string& text) { write_text(dir_ / name, text); }

  // Reads the main control file of the scratch folder through the interpreter.
  void interpret(const std::string& main_text) {
    file("model.kcf", main_text);
    interpret_file(path("model.kcf"));
  }
  // Reads an existing control file; its folder becomes the control file's folder.
  void interpret_file(const std::string& control_file) {
    view().control_file = control_file;
    view().control_folder = core::path_folder(control_file);
    int unit = 0;
    core::open_unit(unit, "I ", control_file, 0);
    std::int32_t n1 = -1;
    std::int32_t n2 = -1;
    real start = 0;
    real end = 0;
    real step = 0;
    commands::kdsetup(unit, 0, n1, n2, start, end, step);
  }

  // Runs a fatal path; returns the console text written from its start.
  std::string fatal(const std::function<void()>& fn) {
    const std::size_t before = out_.str().size();
    try {
      fn();
    } catch (const core::ProcessExit&) {
      return out_.str().substr(before);
    }
    ADD_FAILURE() << "the run did not end:\n" << out_.str().substr(before);
    return {};
  }
  std::string fatal_interpret(const std::string& main_text) {
    return fatal([&] { interpret(main_text); });
  }

};

}  // namespace kivran::testing

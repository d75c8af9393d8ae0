#pragma once
// Fixture for the console-facing core services: console text goes to string streams,
// all module data starts fresh, and fatal paths throw instead of ending the process.

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "core/console.h"
#include "core/exit_state.h"
#include "core/messages.h"
#include "core/paths.h"
#include "core/status_log.h"
#include "core/terminator.h"
#include "core/units.h"
#include "kivran_testing.h"

namespace kivran::testing {

class CoreIoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal path a test did not expect fails that test instead of ending the program.
    previous_terminator_ = core::set_terminator(&core::throwing_terminator);
    saved_ = core::console_streams();
    auto& s = core::console_streams();
    s.out = &out_;
    s.err = &err_;
    s.in = &in_;
    s.interactive = false;
    core::message_record().reset();
    core::message_counts().reset();
    core::message_channels().reset();
    core::status_log().reset();
    core::exit_state().reset();
    core::unit_table().reset();
    core::init_exit_state(900);
    core::reset_path_settings();
    dir_ = scratch_dir();
  }
  void TearDown() override {
    core::unit_table().reset();
    core::set_exit_status_target(nullptr);
    core::console_streams() = saved_;
    core::set_terminator(previous_terminator_);
  }

  // A user at the console who gives these answers, one per line.
  void answers(const std::string& text) {
    in_.str(text);
    in_.clear();
    core::console_streams().interactive = true;
  }
  std::string out() const { return out_.str(); }
  std::string err() const { return err_.str(); }
  void clear_output() {
    out_.str("");
    err_.str("");
  }
  std::string path(const std::string& name) const { return (dir_ / name).string(); }

  // Runs a fatal path and returns the status the process would end with.
  template <class F>
  int exit_status(F&& f) {
    core::ScopedTerminator guard(&core::throwing_terminator);
    try {
      f();
    } catch (const core::ProcessExit& e) {
      return e.status;
    }
    ADD_FAILURE() << "the process did not end";
    return -1;
  }

  std::ostringstream out_;
  std::ostringstream err_;
  std::istringstream in_;
  core::ConsoleStreams saved_;
  core::TerminateFn previous_terminator_ = nullptr;
  fs::path dir_;
};

}  // namespace kivran::testing

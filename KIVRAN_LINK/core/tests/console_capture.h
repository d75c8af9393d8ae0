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
#include "core_services_test.h"

namespace kivran::testing {

class CoreIoTest : public CoreServicesTest {
 protected:
  void SetUp() override {
    // A fatal path a test did not expect fails that test instead of ending the program.
    previous_terminator_ = core::set_terminator(&core::throwing_terminator);
    CoreServicesTest::SetUp();
    core::status_log().reset();
  }
  void TearDown() override {
    core::set_exit_status_target(nullptr);
    CoreServicesTest::TearDown();
    core::set_terminator(previous_terminator_);
  }

  // A user at the console who gives these answers, one per line.
  void answers(const std::string& text) {
    in_.str(text);
    in_.clear();
    core::console_streams().interactive = true;
  }
  std::string err() const { return err_.str(); }
  void clear_output() {
    out_.str("");
    err_.str("");
  }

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

  core::TerminateFn previous_terminator_ = nullptr;
};

}  // namespace kivran::testing

#pragma once
// Base fixture for tests of code that talks to the console and the core services:
// console text goes to string streams, the core module data starts fresh, and every test
// has a scratch folder of its own.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>

#include "core/console.h"
#include "core/exit_state.h"
#include "core/messages.h"
#include "core/paths.h"
#include "core/units.h"
#include "kivran_testing.h"

namespace kivran::testing {

class CoreServicesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = core::console_streams();
    auto& s = core::console_streams();
    s.out = &out_;
    s.err = &err_;
    s.in = &in_;
    s.interactive = false;
    core::message_record().reset();
    core::message_counts().reset();
    core::message_channels().reset();
    core::exit_state().reset();
    core::unit_table().reset();
    core::init_exit_state(900);
    core::reset_path_settings();
    dir_ = scratch_dir();
  }
  void TearDown() override {
    core::unit_table().reset();
    core::console_streams() = saved_;
    // KIVRAN_TEST_CONSOLE=1 shows what a failed test wrote to the console.
    if (HasFailure() && std::getenv("KIVRAN_TEST_CONSOLE") != nullptr) std::cerr << out_.str() << err_.str();
  }

  std::string out() const { return out_.str(); }
  std::string path(const std::string& name) const { return (dir_ / name).string(); }

  std::ostringstream out_;
  std::ostringstream err_;
  std::istringstream in_;
  core::ConsoleStreams saved_;
  std::filesystem::path dir_;
};

}  // namespace kivran::testing

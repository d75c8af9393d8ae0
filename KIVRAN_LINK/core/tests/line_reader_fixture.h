#pragma once
// A clean engine state for the reader, cache, timer and comparison tests: console text
// captured, no prompts, fresh unit table, message record and variables.

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "core/console.h"
#include "core/exit_state.h"
#include "core/line_reader.h"
#include "core/messages.h"
#include "core/terminator.h"
#include "core/units.h"
#include "kivran_testing.h"

namespace kivran::core::testing {

class EngineStateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = console_streams();
    ConsoleStreams& cs = console_streams();
    cs.out = &out_;
    cs.err = &err_;
    cs.in = &in_;
    cs.interactive = false;
    unit_table().reset();
    exit_state().reset();
    exit_state().prompt_at_exit = false;  // a fatal path never waits
    message_record().reset();
    message_counts().reset();
    message_channels().reset();
    reset_variables_table();
    reset_reader_settings();
    dir_ = kivran::testing::scratch_dir();
  }
  void TearDown() override {
    unit_table().reset();
    console_streams() = saved_;
  }

  // Runs `f`, which must end the run; returns the exit status (-1 when it returned).
  template <class F>
  int exit_status_of(F&& f) {
    ScopedTerminator guard(&throwing_terminator);
    try {
      f();
    } catch (const ProcessExit& e) {
      return e.status;
    }
    return -1;
  }

  std::string console() const { return out_.str(); }
  std::string path(const std::string& name) const { return (dir_ / name).string(); }

  std::ostringstream out_;
  std::ostringstream err_;
  std::istringstream in_;
  std::filesystem::path dir_;

 private:
  ConsoleStreams saved_;
};

}  // namespace kivran::core::testing

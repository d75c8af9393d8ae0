#pragma once
// The fixture of the 1D option tests: console captured, the options at the current defaults,
// and a way to run a path that must end the run.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "core_services_test.h"
#include "fatal_capture.h"
#include "gis/gis_exits.h"
#include "network_reader/jolda_options.h"
#include "network_setup/jolda_option_table.h"

namespace kivran::testing {

class JoldaOptionsFixture : public CoreServicesTest {
 protected:
  void SetUp() override {
    CoreServicesTest::SetUp();
    core::exit_state().prompt_at_exit = false;
    gis::reset_gis_exits_guard();
    network_setup::init_jolda_options({});
  }
  void TearDown() override {
    gis::reset_gis_exits_guard();
    CoreServicesTest::TearDown();
  }
  std::string ends(const std::function<void()>& fn) { return fatal_console_text(out_, fn); }
  network_reader::JoldaOptions& o() { return network_reader::jolda_options(); }
};

}  // namespace kivran::testing

#pragma once
// The fixture of the operating-control tests: console captured, the definition table empty,
// a scratch folder for the operating-control files, and a reader context with two
// depth-discharge curves, a 2D locator over one small rotated domain and weir defaults.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "core/terminator.h"
#include "core_services_test.h"
#include "fatal_capture.h"
#include "gis/gis_exits.h"
#include "network_hydraulics/oc_evaluation.h"
#include "network_hydraulics/oc_reader.h"
#include "network_reader/operating_controls.h"

namespace kivran::testing {

namespace nr = kivran::network_reader;
namespace nh = kivran::network_hydraulics;

class OcTest : public CoreServicesTest {
 protected:
  void SetUp() override {
    CoreServicesTest::SetUp();
    core::exit_state().prompt_at_exit = false;
    gis::reset_gis_exits_guard();
    nr::init_operating_controls(0.0);
    ctx_.folder = dir_.string() + "/";
    ctx_.curve_names = {"curve_a", "CURVE_B"};
    ctx_.locate_2d = [](nr::OcVariable& v, double x, double y) {
      // One domain's point at (105, 207) is its cell (3, 2); nothing elsewhere.
      if (x != 105.0 || y != 207.0) return false;
      v.target_index = 5;
      v.cell_j = 4;
      v.domain_index = 1;
      return true;
    };
    ctx_.weir_defaults = [](std::int32_t code) {
      nh::OcWeirDefaults w;
      w.cd = 1.0 + code / 100.0;
      w.ex = 1.5;
      w.sa = 0.9;
      w.sb = 0.3;
      return w;
    };
  }
  void TearDown() override {
    gis::reset_gis_exits_guard();
    nr::operating_controls().reset();
    CoreServicesTest::TearDown();
  }
  // Writes the file and reads it as a "Read Operating Controls File" line would.
  void read(const std::string& text, bool in_file = false) {
    std::ofstream(dir_ / "controls.toc", std::ios::binary) << text;
    int level = 0;
    nh::read_operating_controls(ctx_, "controls.toc", in_file, level);
  }
  std::string ends(const std::function<void()>& fn) { return fatal_console_text(out_, fn); }
  nr::OperatingControl& def(int d) { return nr::operating_controls().at(d); }

  nh::OcReadContext ctx_;
};

}  // namespace kivran::testing

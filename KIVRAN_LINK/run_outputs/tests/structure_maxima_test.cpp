// The structure maxima of a run: set-up gives each structure-flow location a record, each
// step keeps a location's flows where their total is the largest so far (not where it only
// equals it), and the end of the run writes _SHmx.csv once, a location never reached as
// having no data.

#include <gtest/gtest.h>

#include <filesystem>

#include "commands/control_settings.h"
#include "commands/pass2.h"
#include "control_passes/scenarios.h"
#include "core_services_test.h"
#include "golden.h"
#include "map_output/structure_maxima.h"
#include "run_state/end_of_run_settings.h"
#include "classic_run/plot_output_run.h"
#include "run_outputs/workspace_outputs.h"

namespace kivran::testing {
namespace {

class StructureMaximaRun : public CoreServicesTest {
 protected:
  void SetUp() override {
    CoreServicesTest::SetUp();
    reset_all();
  }
  void TearDown() override {
    reset_all();
    CoreServicesTest::TearDown();
  }
  static void reset_all() {
    map_output::structure_maxima_run().reset();
    commands::domain_plot_outputs() = commands::DomainPlotOutputs{};
    classic_run::plot_output_run().reset();
    run_state::end_of_run_settings().reset();
    control_passes::simulation_naming().reset();
    commands::control_settings().files.output_folder.clear();
  }
};

TEST_F(StructureMaximaRun, LargestTotalFlowOfEachLocationWrittenOnce) {
  // Domain 1: a level point, then two structure-flow lines; the second never gets its
  // structure's values.
  commands::DomainPlotOutputs& po = commands::domain_plot_outputs();
  po.tables.resize(1);
  po.tables[0].entries = {{1, 1, 1, 0, 0, 0, 0, 0, 0, "Gauge"},
                          {37, -1, 0, 1, 0, 0, 0, 0, 0, "Bridge"},
                          {37, -2, 0, 7, 0, 0, 0, 0, 0, "Culvert"}};
  run_outputs::setup_run_outputs();
  EXPECT_TRUE(run_state::end_of_run_settings().structures_2d);
  ASSERT_EQ(map_output::structure_maxima_run().records.size(), 2u);

  classic_run::plot_output_run().domains.resize(1);
  std::vector<classic_run::PoStructure>& st = classic_run::plot_output_run().domains[0].structures;
  st.resize(1);
  const auto step = [&](double t, real below, real above, real a_below, real a_above, real up, real down) {
    st[0].flow_through = below, st[0].flow_outside = above;
    st[0].area_through = a_below, st[0].area_outside = a_above;
    st[0].us_level = up, st[0].ds_level = down;
    run_outputs::track_structure_maxima(t);
  };
  step(0.5, 5, 0, 2, 0, 10.2, 10.0);
  step(1.0, 6, 1, 2.5, 0.5, 10.3, 10.1);  // the largest total, 7
  step(1.5, 4, 3, 2, 1, 10.4, 10.2);      // equal to it: not kept
  step(2.0, 3, 0, 2, 0, 10.1, 10.0);

  control_passes::simulation_naming().simulation_name = "M01";
  control_passes::simulation_naming().simulation_control_name = "M01.kcf";
  commands::control_settings().files.output_folder = path("results");
  run_outputs::write_structure_maxima();
  const std::string written = path("results/csv/M01_SHmx.csv");
  expect_golden(written, "M01_SHmx.csv");
  // A second call of the same run writes nothing.
  std::filesystem::remove(written);
  run_outputs::write_structure_maxima();
  EXPECT_FALSE(std::filesystem::exists(written));
}

}  // namespace
}  // namespace kivran::testing

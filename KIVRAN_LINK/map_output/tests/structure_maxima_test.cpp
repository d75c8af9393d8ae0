// The structure maxima table: a location with a small and a negative flow and no area
// below the deck, one that never had data and an ordinary one, against a golden file.

#include "map_output/structure_maxima.h"

#include <gtest/gtest.h>

#include <vector>

#include "core_services_test.h"
#include "golden.h"

namespace kivran::testing {
namespace {

namespace mo = kivran::map_output;

class StructureMaxima : public CoreServicesTest {
 protected:
  void SetUp() override {
    CoreServicesTest::SetUp();
    mo::structure_maxima_run().reset();
  }
  void TearDown() override {
    mo::structure_maxima_run().reset();
    CoreServicesTest::TearDown();
  }
};

TEST_F(StructureMaxima, GoldenTable) {
  mo::StructureMaximaRun& run = mo::structure_maxima_run();
  run.output_folder = path("results") + "\\";
  run.simulation_name = "M01_5m   ";
  run.control_file = "M01_5m.kcf";
  std::vector<mo::StructureMaximaRecord> r(3);
  // 0.05 below the deck is noise: written and kept as 0; -0.1 above it stays. No area below:
  // the speed divides by 0.01.
  r[0] = {0.05, -0.1, 0.0, 2.5, 10.25, 9.75, 1.5, "Bridge_A  "};
  r[1].id = "Culvert_never_wet";  // levels -99999: no data
  r[2] = {12.34, 0.0, 4.0, 0.0, 8.5, 8.125, 2.25, "Weir_3"};
  r[2].area_above = 0.0;
  r[2].flow_above = 0.3;
  mo::write_structure_maxima_csv(r);
  EXPECT_EQ(r[0].flow_below, 0.0);
  EXPECT_EQ(r[0].flow_above, -0.1);
  EXPECT_TRUE(run.written);
  expect_golden(path("results/csv/M01_5m_SHmx.csv"), "M01_5m_SHmx.csv");
}

}  // namespace
}  // namespace kivran::testing

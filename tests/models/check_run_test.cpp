// Check-only runs of whole models through the console program, read back as a modeller
// reads them after the run.

#include <gtest/gtest.h>

#include "model_run.h"

namespace kivran::testing {
namespace {

TEST(CheckRun, PlainDomainChecksWithStatusZeroAndItsCheckLayers) {
  const ModelRun r = run_model("plain_domain", "model.kcf", "-b -nmb -t -s1 DEV");
  ASSERT_EQ(r.status, 0) << r.console;
  EXPECT_EQ(r.console.find("ERROR"), std::string::npos) << r.console;
  EXPECT_NE(r.text("model_DEV.ksf").find("Simulation Start Test == SUCCESSFUL"), std::string::npos);
  for (const char* layer : {"model_DEV_grd_check.mif", "model_DEV_zpt_check.mif", "model_DEV_uvpt_check.mif"})
    EXPECT_TRUE(r.has(std::string("check/") + layer)) << layer;
  // The domain placed by its second point: 20 rows of 10 columns, turned 30 degrees.
  const auto klf = r.lines("model_DEV.klf");
  EXPECT_FALSE(klf.empty());
}

}  // namespace
}  // namespace kivran::testing

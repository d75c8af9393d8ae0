// A map output format whose writer this build lacks is refused while the model is set up,
// with a numbered message naming it, before the run writes anything.

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "model_run.h"

namespace kivran::testing {
namespace {

struct RefusedFormat {
  const char* word;
  const char* message;
};

class MapFormatRefused : public ::testing::TestWithParam<RefusedFormat> {};

TEST_P(MapFormatRefused, AtSetUp) {
  const fs::path dir = scratch_dir() / "lake_at_rest";
  fs::copy(data_dir() / "lake_at_rest", dir, fs::copy_options::recursive);
  std::ofstream(dir / "refused.kcf") << "Read File == kmo.kcf\nMap Output Format == ASC " << GetParam().word << "\n";
  const ModelRun r = run_model_in(dir, "refused.kcf", "-b -nmb");
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.console.find(std::string("ERROR 0090 - ") + GetParam().message + " not available in this build.\n"),
            std::string::npos)
      << r.console;
  EXPECT_EQ(r.console.find("Writing Output at"), std::string::npos) << r.console;
  EXPECT_FALSE(fs::exists(dir / "grids"));
}

INSTANTIATE_TEST_SUITE_P(
    Formats, MapFormatRefused,
    ::testing::Values(RefusedFormat{"HRASC", "The high-resolution grid (HRASC) map output is"},
                      RefusedFormat{"HRFLT", "The high-resolution grid (HRFLT) map output is"}),
    [](const ::testing::TestParamInfo<RefusedFormat>& i) { return std::string(i.param.word); });

}  // namespace
}  // namespace kivran::testing

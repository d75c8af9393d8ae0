// A high-resolution grid format asked of a model without Method C sub-grid sampling, whose
// samples give those grids their ground, is dropped with a numbered warning while the control
// file is read; the run goes on and writes its other formats.

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "model_run.h"

namespace kivran::testing {
namespace {

class HighResolutionGridWithoutSubGrid : public ::testing::TestWithParam<const char*> {};

TEST_P(HighResolutionGridWithoutSubGrid, IsDroppedWithAWarning) {
  const fs::path dir = scratch_dir() / "lake_at_rest";
  fs::copy(data_dir() / "lake_at_rest", dir, fs::copy_options::recursive);
  std::ofstream(dir / "dropped.kcf") << "Read File == kmo.kcf\nMap Output Format == ASC " << GetParam() << "\n";
  const ModelRun r = run_model_in(dir, "dropped.kcf", "-b -nmb");
  ASSERT_EQ(r.status, 0) << r.console;
  EXPECT_NE(r.text("dropped.klf").find(std::string("WARNING 3539 - Map Output Format \"") + GetParam() +
                                       "\" only supported by SGS Approach == Method C."),
            std::string::npos);
  std::size_t asc = 0, high_res = 0;
  for (const auto& f : fs::directory_iterator(dir / "grids")) {
    const std::string name = f.path().filename().string();
    asc += f.path().extension() == ".asc" ? 1 : 0;
    high_res += name.find("_HR_") != std::string::npos ? 1 : 0;
  }
  EXPECT_GT(asc, 0u);
  EXPECT_EQ(high_res, 0u);
}

INSTANTIATE_TEST_SUITE_P(Formats, HighResolutionGridWithoutSubGrid, ::testing::Values("HRASC", "HRFLT"),
                         [](const ::testing::TestParamInfo<const char*>& i) { return std::string(i.param); });

}  // namespace
}  // namespace kivran::testing

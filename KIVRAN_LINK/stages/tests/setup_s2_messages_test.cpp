// Set-up stage s2's per-domain outputs over small models: the messages written before the
// domains were known are placed in the messages layer beyond the model, and the domains
// check layer holds each domain's outline (read back with ogrinfo where it is installed).

#include <cstdio>

#include "core/exit_state.h"
#include "setup_s2_test_support.h"

namespace kivran::testing {
namespace {

// 5 cells along y and 8 along x, so an outline with swapped axes shows.
constexpr const char* kKgc =
    "Origin == 1000 2000\nOrientation Angle == 0\nCell Size == 10\nGrid Size (X,Y) == 80, 50\n";
constexpr const char* kKcf =
    "Write Check Files == check\\\n"
    "Geometry Control File == model.kgc\n"
    "Start Time == 0\nEnd Time == 1\nTimestep == 5\nMap Output Interval == 300\n";

class StageTwoOutputs : public SetupS2Test {
 protected:
  void SetUp() override {
    SetupS2Test::SetUp();
    model_file("model.kgc", kKgc);
  }
  // The first pass, one message without a location, then stage s2.
  stages::WorkspaceSizes size_with_message(const std::string& kcf) {
    model_file("M01.kcf", kcf);
    run_first_pass("model/M01.kcf");
    core::post_message(1, "WARNING 9990 - Placed once the model is known.");
    stages::WorkspaceSizes sizes{20, 20, 20, 20, 1280};
    stages::StageOneWork work;
    work.log_unit = control_passes::run_logs().log_unit;
    stages::kdsetup_s2(sizes, work);
    core::close_all_units();
    return sizes;
  }
};

// The 1D module gets the five real slices reserved for the 1D/2D exchange, one after the
// other inside the real workspace: positions, never the workspace's sizes.
TEST_F(StageTwoOutputs, ReservesTheOneDExchangePositionsInsideTheRealWorkspace) {
  const stages::WorkspaceSizes sizes = size_with_message(kKcf);
  const std::array<std::int64_t, 5> p = stages::jolda_exchange_positions();
  EXPECT_GT(p[0], 20);
  for (std::size_t k = 1; k < p.size(); ++k) EXPECT_GE(p[k], p[k - 1]) << k;
  EXPECT_LT(p[4], sizes.mmc);
  EXPECT_NE(p[1], sizes.mmci);
}

std::string run_ogrinfo(const fs::path& layer) {
  const std::string cmd = "ogrinfo -ro -al -geom=SUMMARY '" + layer.string() + "' 2>&1";
  std::string text;
  if (FILE* p = popen(cmd.c_str(), "r")) {
    char buf[512];
    while (fgets(buf, sizeof buf, p) != nullptr) text += buf;
    pclose(p);
  }
  return text;
}

// The far corner of the 80 m x 50 m domain is (1080, 2050): the three messages that had no
// place before stage s2 hang below it, one cell size (10 m) apart, in the order written.
TEST_F(StageTwoOutputs, UnlocatedMessagesArePlacedBelowTheFarCorner) {
  size_with_message(kKcf);
  const std::string mif = read_text(dir_ / "model" / "M01_messages.mif");
  const std::string mid = read_text(dir_ / "model" / "M01_messages.mid");
  EXPECT_NE(mif.find("Label Line Arrow         1080.000        2040.000"), std::string::npos) << mif;
  EXPECT_NE(mif.find("\"WARNING 9990 - Placed once the model is known.\"\n"
                     "            1090.000        2015.000        2090.000        2025.000\n"
                     "    Font (\"Arial\",257,0,16776960,0)\n"
                     "    Label Line Arrow         1080.000        2020.000"),
            std::string::npos)
      << mif;
  EXPECT_NE(mid.find("\"WARNING 9990 - Placed once the model is known.\""), std::string::npos) << mid;
  EXPECT_EQ(out().find("WARNING 0320"), std::string::npos);
}

// A copied run does not read its messages back: one warning per domain, and the run goes on.
TEST_F(StageTwoOutputs, CopyRunWarnsOncePerDomain) {
  model_file("M01.kcf",
             "Start Time == 0\nEnd Time == 1\nMap Output Interval == 300\n"
             "Start 2D Domain == West\nTimestep == 5\nGeometry Control File == model.kgc\nEnd 2D Domain\n"
             "Start 2D Domain == East\nTimestep == 5\nGeometry Control File == model.kgc\nEnd 2D Domain\n");
  run_first_pass("model/M01.kcf");
  core::exit_state().copy_mode = true;
  // What a copied run writes lands under the copy folder, here in the test's own folder.
  core::exit_state().copy_root = (dir_ / "copy").string() + "/";
  stages::WorkspaceSizes sizes{20, 20, 20, 20, 1280};
  stages::StageOneWork work;
  work.log_unit = control_passes::run_logs().log_unit;
  stages::kdsetup_s2(sizes, work);
  core::close_all_units();
  const std::string o = out();
  const std::string warning = "WARNING 0320 - Unable to open messages.csv file - please contact " +
                              std::string(core::kSupportContact) +
                              "\n               Non-spatial messages will not appear in _messages GIS layer.";
  const std::size_t first = o.find(warning);
  ASSERT_NE(first, std::string::npos) << o;
  EXPECT_NE(o.find(warning, first + 1), std::string::npos) << o;
  EXPECT_EQ(o.find(warning, o.find(warning, first + 1) + 1), std::string::npos) << o;
}

// One region per domain with the domain's index and name, 80 m along x and 50 m along y.
TEST_F(StageTwoOutputs, DomainsCheckLayerHoldsTheOutline) {
  size_with_message(kKcf);
  const fs::path layer = dir_ / "model" / "check" / "M01_dom_check.mif";
  ASSERT_TRUE(fs::exists(layer));
  if (!have_program("ogrinfo")) GTEST_SKIP() << "ogrinfo not installed";
  const std::string info = run_ogrinfo(layer);
  EXPECT_NE(info.find("Feature Count: 1"), std::string::npos) << info;
  EXPECT_NE(info.find("Extent: (1000.000000, 2000.000000) - (1080.000000, 2050.000000)"), std::string::npos)
      << info;
  EXPECT_NE(info.find("Domain_Index (Integer) = 1"), std::string::npos) << info;
  EXPECT_NE(info.find("Domain_Name (String) = Domain_001"), std::string::npos) << info;
  EXPECT_NE(info.find("POLYGON : 5 points"), std::string::npos) << info;
}

TEST_F(StageTwoOutputs, NoDomainsCheckLayerWithCheckFilesOff) {
  size_with_message(std::string(kKcf) + "Write Check Files == OFF\n");
  EXPECT_FALSE(fs::exists(dir_ / "model" / "check" / "M01_dom_check.mif"));
  EXPECT_FALSE(fs::exists(dir_ / "model" / "M01_dom_check.mif"));
}

// A model with plot-output locations and no time-series interval: an error under current
// defaults, a warning (output every time step) under older classic
// defaults; nothing once the interval is given.
struct IntervalCase {
  const char* extra;
  const char* message;  // blank: neither message
  bool fatal;
};
class TimeSeriesInterval : public StageTwoOutputs, public ::testing::WithParamInterface<IntervalCase> {};

TEST_P(TimeSeriesInterval, NeedsAnIntervalForPlotOutput) {
  stages::s2_services().prescan_plot_output = [](int, int, int, std::int32_t n[6]) { n[0] = 2; };
  const std::string kcf = std::string(GetParam().extra) + kKcf;
  std::string o;
  if (GetParam().fatal) {
    o = fatal([&] { size_model(kcf); });
  } else {
    size_model(kcf);
    o = out();
  }
  if (*GetParam().message != '\0')
    EXPECT_NE(o.find(GetParam().message), std::string::npos) << o;
  else
    EXPECT_EQ(o.find(" 0046 - "), std::string::npos) << o;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TimeSeriesInterval,
    ::testing::Values(IntervalCase{"", "ERROR 0046 - Time Series Output Interval not specified.\n", true},
                      IntervalCase{
                          "Defaults == PRE 2013\n",
                          "WARNING 0046 - Time Series Output Interval not specified.  Defaulting to every "
                          "timestep.\n",
                          false},
                      IntervalCase{"Time Series Output Interval == 60\n", "", false}));

}  // namespace
}  // namespace kivran::testing

// What set-up stage s2 leaves open for the run's output, and the slices that depend on the
// boundary file's rainfall and on the map types written, over small models.

#include "setup_s2_test_support.h"
#include "stages/end_of_run.h"

namespace kivran::testing {
namespace {

// 5 cells along y and 8 along x: c = 9 x 12 = 108.
constexpr std::int64_t c = 108;
constexpr const char* kKgc = "Origin == 0 0\nCell Size == 10\nGrid Size (X,Y) == 80, 50\n";
constexpr const char* kKcf =
    "Geometry Control File == model.kgc\nStart Time == 0\nEnd Time == 1\nTimestep == 5\n"
    "Map Output Interval == 300\nTime Series Output Interval == 60\n";
constexpr const char* kWithBc = "BC Control File == model.kbc\n";

// Boundary-scan answers for the test's .kbc (read in full: it has no dimension line).
struct ScanAnswer {
  std::int32_t wind_wave = 0, rainfall_layers = 0, global_rainfall = 0;
};
ScanAnswer g_answer;

class StageTwoFiles : public SetupS2Test {
 protected:
  void SetUp() override {
    SetupS2Test::SetUp();
    g_answer = ScanAnswer{};
    model_file("model.kgc", kKgc);
    model_file("model.kbc", "a\nb\n! read in full\n");
    stages::s2_services().scan_bc_file = [](int, int, int, stages::StageOneWork&,
                                            std::int32_t n[stages::kBcScanFields], bool&) {
      n[17] = g_answer.wind_wave;
      n[18] = g_answer.wind_wave > 0 ? 3 : 0;
      n[28] = g_answer.rainfall_layers;
      n[29] = g_answer.global_rainfall;
    };
  }
  static const run_state::SetupS2State& st() { return run_state::setup_s2_state(); }
  bool model_has(const std::string& name) const { return fs::exists(dir_ / "model" / name); }
};

// The time-series file is opened (and created empty) only for a model with plot output.
TEST_F(StageTwoFiles, NoTimeSeriesFileWithoutPlotOutput) {
  size_model(kKcf);
  EXPECT_EQ(st().time_series_unit, 0);
  EXPECT_FALSE(model_has("M01_PO.csv"));
}

TEST_F(StageTwoFiles, TimeSeriesFileOpenedForPlotOutput) {
  stages::s2_services().prescan_plot_output = [](int, int, int, std::int32_t n[6]) { n[0] = 2; };
  size_model(kKcf);
  ASSERT_GT(st().time_series_unit, 0);
  EXPECT_NE(core::unit_file(st().time_series_unit), nullptr);
  EXPECT_TRUE(model_has("M01_PO.csv"));
  EXPECT_EQ(run_state::end_of_run_settings().po_csv_unit, st().time_series_unit);
}

// Wind records need wind-wave boundaries or a cyclone to come from: otherwise the request is
// dropped and no file is made; wind-wave boundaries alone ask for none.
struct WindCase {
  const char* name;
  const char* extra;
  std::int32_t wind_wave;
  bool opened;
};
void PrintTo(const WindCase& w, std::ostream* os) { *os << w.name; }

class WindOutput : public StageTwoFiles, public ::testing::WithParamInterface<WindCase> {};

TEST_P(WindOutput, OpensItsFileOnlyWithSomethingToWrite) {
  g_answer.wind_wave = GetParam().wind_wave;
  size_model(std::string(GetParam().extra) + kWithBc + kKcf);
  EXPECT_EQ(st().wind_output, GetParam().opened);
  EXPECT_EQ(st().wind_unit > 0, GetParam().opened);
  EXPECT_EQ(model_has("M01.kwf"), GetParam().opened);
}

INSTANTIATE_TEST_SUITE_P(Cases, WindOutput,
                         ::testing::Values(WindCase{"no_source", "Wind Output Interval == 60\n", 0, false},
                                           WindCase{"wind_wave_bc", "Wind Output Interval == 60\n", 1, true},
                                           WindCase{"not_asked", "", 1, false}));

// Boundary REAL 38 and 39 hold rainfall per cell (39 per gauge) when the boundary file reads
// rainfall layers, or has a global rainfall boundary spread with material losses.
struct RainCase {
  const char* name;
  ScanAnswer answer;
  const char* extra;
  bool per_cell;
};
void PrintTo(const RainCase& r, std::ostream* os) { *os << r.name; }

class RainfallCells : public StageTwoFiles, public ::testing::WithParamInterface<RainCase> {};

TEST_P(RainfallCells, SizeTheRainfallSlices) {
  g_answer = GetParam().answer;
  size_model(std::string(GetParam().extra) + kWithBc + kKcf);
  EXPECT_EQ(layout().size_of("bc.R38", 1), GetParam().per_cell ? c : 1);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RainfallCells,
    ::testing::Values(RainCase{"none", {}, "", false}, RainCase{"layers", {0, 1, 0}, "", true},
                      RainCase{"global", {0, 0, 1}, "Global Rainfall Use Material Loss == OFF\n", false},
                      RainCase{
                          "global_losses", {0, 0, 1}, "Global Rainfall Use Material Loss == ON\n", true}));

// The high-resolution unit-flow and energy maxima are kept for the types a zone writes.
struct HrCase {
  const char* types;
  std::int64_t q12, q13, e14;
};
void PrintTo(const HrCase& h, std::ostream* os) { *os << h.types; }

class HighResolutionMaxima : public StageTwoFiles, public ::testing::WithParamInterface<HrCase> {};

TEST_P(HighResolutionMaxima, FollowTheTypesWritten) {
  size_model(std::string("Map Output Format == XMDF HRASC\nMap Output Data Types == ") + GetParam().types +
             "\n" + kKcf);
  EXPECT_EQ(layout().size_of("gux.R12", 1), GetParam().q12);
  EXPECT_EQ(layout().size_of("gux.R13", 1), GetParam().q13);
  EXPECT_EQ(layout().size_of("gux.R14", 1), GetParam().e14);
}

INSTANTIATE_TEST_SUITE_P(Cases, HighResolutionMaxima,
                         ::testing::Values(HrCase{"h d", 1, 1, 1}, HrCase{"h d q", 4 * c, 4 * c, 1},
                                           HrCase{"h d E", 1, 1, 4 * c}));

}  // namespace
}  // namespace kivran::testing

// The settings that size a domain's feature slices: each case asks for one feature in the
// control file and checks the slice it makes full size, against the same model without it.

#include "setup_s2_test_support.h"

namespace kivran::testing {
namespace {

// 5 cells along y and 8 along x: c = 9 x 12 = 108.
constexpr std::int64_t c = 108;
constexpr const char* kKgc = "Origin == 0 0\nCell Size == 10\nGrid Size (X,Y) == 80, 50\n";
constexpr const char* kKcf =
    "Geometry Control File == model.kgc\nStart Time == 0\nEnd Time == 1\nTimestep == 5\n"
    "Map Output Interval == 300\n";
constexpr const char* kGridSolver = "Solution Scheme == VELIX\nVELIX DP Check == OFF\n";

struct SliceCase {
  const char* name;
  const char* extra;  // control-file lines of the case
  const char* slice;
  std::int64_t with, without;
};
void PrintTo(const SliceCase& s, std::ostream* os) { *os << s.name; }

class FeatureSlices : public SetupS2Test, public ::testing::WithParamInterface<SliceCase> {
 protected:
  void SetUp() override {
    SetupS2Test::SetUp();
    model_file("model.kgc", kKgc);
  }
  std::int64_t slice_size(const std::string& extra) {
    size_model(extra + kKcf);
    return layout().size_of(GetParam().slice, 1);
  }
};

TEST_P(FeatureSlices, AskedFor) { EXPECT_EQ(slice_size(GetParam().extra), GetParam().with); }

// The same solver without the feature.
TEST_P(FeatureSlices, NotAskedFor) {
  const bool grid = std::string(GetParam().extra).find("VELIX") != std::string::npos;
  EXPECT_EQ(slice_size(grid ? kGridSolver : ""), GetParam().without);
}

const SliceCase kCases[] = {
    // Under RAM optimisation (grid solver) these share the domain's first slot unless asked.
    {"SS", "Solution Scheme == VELIX\nVELIX DP Check == OFF\nMap Output Data Types == h d SS\n", "grid.R18",
     c, 0},
    {"t", "Solution Scheme == VELIX\nVELIX DP Check == OFF\nMap Output Data Types == h d t\n", "weir.R5", c,
     0},
    {"dt", "Solution Scheme == VELIX\nVELIX DP Check == OFF\nMap Output Data Types == h d dt\n", "grid.R25",
     c, 1},
    {"RFC", "Map Output Data Types == h d RFC\n", "grid.R21", 2 * c, 1},
    {"RFML", "Map Output Data Types == h d RFML\n", "grid.R26", c, 1},
    {"r", "Map Output Data Types == h d r\n", "hyd.R13", 2 * c, 1},
    {"RC", "Map Output Data Types == h d RC\n", "hyd.R14", c, 1},
    {"hazard", "Map Output Data Types == h d Z0\n", "max.R5", 2 * c, 0},
    // Wetting and drying Method B (the default) brings viscosity Method B with it.
    {"viscosity", "Wetting and Drying == ON\nViscosity Approach == METHOD A\n", "weir.R7", 1, c},
    {"wet dry", "Wetting and Drying == ON\n", "hyd.L5", 1, c},
    {"wave radiation", "Apply Wave Radiation Stresses == ON\n", "wbc.I1", 4, 1},
};
INSTANTIATE_TEST_SUITE_P(Cases, FeatureSlices, ::testing::ValuesIn(kCases));

}  // namespace
}  // namespace kivran::testing

namespace kivran::testing {
namespace {

// A domain whose geometry control file sets soils keeps infiltration data per cell.
TEST_F(SetupS2Test, SoilsGiveTheDomainInfiltrationSlices) {
  model_file("model.kgc", std::string(kKgc) + "Set Soil == 1\n");
  size_model(kKcf);
  EXPECT_EQ(layout().size_of("infil.I1", 1), c);
  EXPECT_EQ(layout().size_of("infil.R1", 1), 4 * c);
  EXPECT_EQ(out().find("No infiltration data memory required"), std::string::npos);
}

}  // namespace
}  // namespace kivran::testing

namespace kivran::testing {
namespace {

// "RC" output without any route: the run is warned that the output will be blank; the routes
// are written with their maxima when the model tracks maxima (the default).
TEST_F(SetupS2Test, RouteOutputWithoutRoutesIsWarned) {
  model_file("model.kgc", kKgc);
  size_model(std::string("Map Output Data Types == h d RC\n") + kKcf);
  EXPECT_NE(out().find("WARNING 2384 - RC map output will be blank as no GIS Z Shape Routes specified."),
            std::string::npos);
  EXPECT_EQ(run_state::setup_s2_state().route_output_mode, 2);
}

}  // namespace
}  // namespace kivran::testing

// Rainfall of the boundary reader run through stage 1, stage s2 and stage 3 on the start-state
// model (6 rows along y by 9 columns along x, 10 m cells): the hyetographs of source-area
// rainfall and rainfall layers become rate tables, and a rainfall layer gives direct rainfall
// the shallow-depth settings the control file left.

#include <fstream>
#include <iterator>

#include "stage3_fixture.h"

namespace kivran::testing {
namespace {

namespace b2 = kivran::boundaries_2d;

class Stage3Rainfall : public Stage3ModelTest {
 protected:
  Stage3Rainfall() : Stage3ModelTest("init2d_model") {}

  // The hyetograph 0, 10 and 5 mm at 0, 1 and 2 h under two names, and a rainfall layer
  // (no "SA") over columns 7-8, rows 3-4, both gauge factors 1.
  void rainfall_layer() {
    append("rain.csv", "Time,Depth\n0,0\n1,10\n2,5\n");
    append("bc_dbase.csv", "rain.csv,Storm,Depth,Time,,,\nrain.csv,Gauge,Depth,Time,,,\n");
    append("rf.mif", std::string(kMifHead) + "Columns 3\n  Name Char(100)\n  f1 Float\n  f2 Float\nData\n\n" +
                         "Region 1\n  5\n61 21\n79 21\n79 39\n61 39\n61 21\n");
    append("rf.mid", "\"Gauge\",1,1\n");
    append("model.kbc", "Read GIS RF == rf.mif\n");
  }
  std::string log_text() const {
    std::ifstream in(model_dir() / "model.klf");
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  static constexpr const char* kMifHead = "Version 300\nCharset \"WindowsLatin1\"\nDelimiter \",\"\n";
};

// A source-area rainfall region over columns 4-5, rows 3-4: catchment 2 m2, gauge factor 1.5,
// initial loss 12 mm, continuing loss 1 mm/h. Depths 0, 15, 7.5 after the gauge factor; the
// initial loss leaves 0, 3, 7.5; the continuing loss 0, 2, 6.5; times the catchment 0, 4, 13;
// as rates over 1 h intervals and per 100 m2 cell, 4 and 13 / 3.6e8 m/s. The rainfall
// layer's region keeps plain rates: 10 and 5 / 3.6e6 m/s. Each slot names its region in j.
TEST_F(Stage3Rainfall, HyetographsBecomeRatesOfTheirRegions) {
  rainfall_layer();
  append("sarf.mif",
         std::string(kMifHead) +
             "Columns 5\n  Name Char(100)\n  Catchment_Area Float\n  Rain_Gauge_Factor Float\n"
             "  IL Float\n  CL Float\nData\n\nRegion 1\n  5\n31 21\n49 21\n49 39\n31 39\n31 21\n");
  append("sarf.mid", "\"Storm\",2,1.5,12,1\n");
  append("model.kbc", "Read GIS SA RF == sarf.mif\n");
  const std::string text = run_stages_text();
  EXPECT_NE(text.find("...Finished Initialising Data (Stage 2) for Domain Strip"), std::string::npos) << text;

  const std::vector<b2::BcSlot>& st = domain_binding::domain_bc_slots().at(0)[b2::kST];
  ASSERT_EQ(st.size(), 2u);
  const b2::BcSlot& rf = st[0];
  EXPECT_EQ(rf.i, -4);
  EXPECT_EQ(rf.j, 1);
  ASSERT_EQ(rf.table.rows, 3);
  EXPECT_NEAR(rf.table.v1[1], 10 / 3.6e6, 1e-12);
  EXPECT_NEAR(rf.table.v1[2], 5 / 3.6e6, 1e-12);
  const b2::BcSlot& sa = st[1];
  EXPECT_EQ(sa.i, -21);
  EXPECT_EQ(sa.j, 2);
  ASSERT_EQ(sa.table.rows, 3);
  EXPECT_EQ(sa.table.v1[0], 0);
  EXPECT_NEAR(sa.table.v1[1], 4 / 3.6e8, 1e-14);
  EXPECT_NEAR(sa.table.v1[2], 13 / 3.6e8, 1e-14);
  const std::string log = log_text();
  EXPECT_NE(log.find("...Multiplying the excess rainfall by the catchment area of "), std::string::npos)
      << log;
}

// The rainfall layer sets the factor to 6 and the cut-off to 0.005 where the control file left
// them, logging each (the log only); wetting and drying by Method B keeps both.
struct ShallowCase {
  const char* commands;
  double factor, cutoff;
  std::vector<std::string> lines;  // in the log, in this order
};

class Stage3ShallowDepths : public Stage3Rainfall, public ::testing::WithParamInterface<ShallowCase> {};

TEST_P(Stage3ShallowDepths, RainfallLayerResetsWhatTheControlFileLeft) {
  const ShallowCase& c = GetParam();
  rainfall_layer();
  append("model.kcf", c.commands);
  const std::string text = run_stages_text();
  EXPECT_NE(text.find("...Finished Reading Boundary File for Domain Strip"), std::string::npos) << text;
  const commands::StabilitySettings& s = commands::control_settings().hydraulics.stability;
  EXPECT_NEAR(s.shallow_depth_stability_factor, c.factor, 1e-6);
  EXPECT_NEAR(s.shallow_depth_stability_cutoff, c.cutoff, 1e-6);
  const std::string log = log_text();
  std::string expected;
  for (const std::string& line : c.lines) expected += line + "\n";
  if (c.lines.empty()) {
    EXPECT_EQ(log.find("Direct rainfall command resetting:"), std::string::npos) << log;
    EXPECT_EQ(log.find("Shallow Depth Stability Cutoff == "), std::string::npos) << log;
  } else {
    EXPECT_NE(log.find("\n" + expected), std::string::npos) << log;
  }
  EXPECT_EQ(text.find("Direct rainfall command resetting:"), std::string::npos) << "on the console";
}

INSTANTIATE_TEST_SUITE_P(
    Settings, Stage3ShallowDepths,
    ::testing::Values(
        ShallowCase{"Wetting and Drying == ON\n",
                    6.0,
                    0.005,
                    {"Direct rainfall command resetting:", "Shallow Depth Stability Factor == 6.",
                     "Direct rainfall command resetting:", "Shallow Depth Stability Cutoff == 0.005"}},
        ShallowCase{"Wetting and Drying == ON\nShallow Depth Stability Factor == 2\n",
                    2.0,
                    0.005,
                    {"Shallow Depth Stability Cutoff == 0.005"}},
        ShallowCase{"", 0.0, 0.0, {}}));

}  // namespace
}  // namespace kivran::testing

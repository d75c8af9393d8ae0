// Set-up stage s2 with the installed wiring: a one-domain model's boundary file is counted by
// the sizing pass and its counts land in the domain's boundary record.

#include "setup_s2_test_support.h"
#include "run_wiring.h"

namespace kivran::testing {
namespace {

// 6 cells along y (i) and 9 along x (j): a non-square grid, so swapped indices show.
constexpr const char* kKgc = "Origin == 0 0\nOrientation Angle == 0\nCell Size == 10\nGrid Size (X,Y) == 90, 60\n";
constexpr const char* kKcf =
    "Model Scenario == DEV\n"
    "Geometry Control File == model.kgc\n"
    "BC Control File == model.kbc\n"
    "Start Time == 0\nEnd Time == 1\nTimestep == 5\nMap Output Interval == 300\n";

class BcSizingWiring : public SetupS2Test {
 protected:
  void SetUp() override {
    SetupS2Test::SetUp();
    install_run_services_on_console();
    model_file("model.kgc", kKgc);
  }
  const run_state::BcSizeRecord& bc() const { return run_state::setup_s2_state().counts.at(0).bc; }
};

// Columns: type, flags, id(6-9), n(10-13), unused(14-16), i1 j1 (17-23), i2 j2 (24-30).
TEST_F(BcSizingWiring, FixedRecordsGiveTheDomainsCounts) {
  model_file("model.kbc",
             "! model boundaries\n! second line\n! no dimension line\n"
             "HT      1   3      1  9   6  9\n"  // the last column, all 6 rows
             "       0.0       1.0       2.0\n"  // its table: times, then values
             "       1.0       1.5       2.0\n"
             "QT      2   2      6  1   6  4\n"  // 4 cells along the last row
             "       0.0       1.0\n       5.0       6.0\n"
             "If Scenario == DEV\n"
             "QT      3   4      2  2   2  2\n"
             "       0.0       1.0       2.0       3.0\n       1.0       2.0       3.0       4.0\n"
             "Else\n"
             "QT      4 999      1  1   6  9\n"
             "End If\n");
  size_model(kKcf);
  const run_state::BcSizeRecord& r = bc();
  EXPECT_EQ(r.nht, 6);
  EXPECT_EQ(r.ht_max_length, 3);
  EXPECT_EQ(r.nqt, 5);
  EXPECT_EQ(r.qt_max_length, 4);
  EXPECT_EQ(r.nbc, 11);
  EXPECT_EQ(r.nhs + r.nhq + r.nst + r.nsh + r.nsx + r.nhx + r.nwp + r.nvgt, 0);
  EXPECT_EQ(run_state::scan_run_state().max_bc_table_length, 4);
}

TEST_F(BcSizingWiring, GisBoundaryLayersAreOpenedFromTheFilesFolder) {
  model_file("model.kbc", "! model boundaries\n! second line\n! no dimension line\nRead GIS BC == 2d_bc_L.mif\n");
  const std::string text = fatal([&] { size_model(kKcf); });
  EXPECT_NE(text.find("2d_bc_L.mif"), std::string::npos) << text;
}

}  // namespace
}  // namespace kivran::testing

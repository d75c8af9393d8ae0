// Pit inlet databases read entry by entry: counted in stage 1 (two databases add up, the
// longest curve wins, entries without rows do not count), stored with their flow area, entry
// width and extrapolation coefficient, their faults all reported before the run ends, and
// the check file written beside the model.

#include <gtest/gtest.h>

#include <cmath>

#include "boundary_database/bc_database.h"
#include "control_passes/build_identity.h"
#include "control_passes/output_selection.h"
#include "network_outputs/pit_inlet_tables.h"
#include "stage_one_test.h"

namespace kivran::testing {
namespace {

constexpr const char* kLabels = "Name,Source,Column 1,Column 2,Flow Area,Entry Width,Add Col 1,Mult Col 2,Add Col 2\n";

class PitInletTables : public StageOneTest {
 protected:
  void SetUp() override {
    StageOneTest::SetUp();
    boundary_database::reset_boundary_database();
    control_passes::reset_output_selections();
  }
  // A curve file of depth and flow rows.
  void curve(const std::string& name, int rows, double last_depth = -1.0) {
    std::string text = "Depth,Q\n";
    for (int r = 0; r < rows; ++r) {
      const double d = r == rows - 1 && last_depth > -0.5 ? last_depth : 0.1 * r;
      text += std::to_string(d) + "," + std::to_string(0.5 * r * r) + "\n";
    }
    write(dir_ / "pits" / name, text);
  }
  no::PitInletCall call(const std::string& database, bool counting) {
    no::PitInletCall c;
    c.database_file = database;
    c.folder = core::path_folder((dir_ / "x").string());
    c.control_file = (dir_ / "model.jcf").string();
    c.counting = counting;
    c.curves = &curves_;
    return c;
  }
  std::vector<no::PitInletCurve> curves_;
};

TEST_F(PitInletTables, CountingAddsTheCurvesOfEveryDatabaseAndKeepsTheLongest) {
  curve("a.csv", 12);
  curve("b.csv", 3);
  curve("c.csv", 20);
  write(dir_ / "pits" / "one.csv", std::string(kLabels) + "A,a.csv,Depth,Q,0.1,0.5\n\nB,b.csv,Depth,Q,0.2,0.6\n");
  write(dir_ / "pits" / "two.csv", std::string(kLabels) + "C,c.csv,Depth,Q,0.1,0.5\n");
  write(dir_ / "net.jcf",
        "Pit Inlet Database == pits\\one.csv\n"
        "If Scenario == Not_This_One\n"
        "  Pit Inlet Database == pits\\missing.csv\n"
        "End If\n"
        "Depth Discharge Database == pits\\two.csv\n");
  open_main(dir_ / "net.jcf", true);
  record_all();
  record_stages();
  no::StageOneTables t(4, 4, 4, 4);
  nr::JoldaCounts sizes;
  no::process_1d_network(t, sizes);
  EXPECT_EQ(sizes.pit_inlet_curve_count, 3);
  EXPECT_EQ(sizes.max_pit_inlet_curve_points, 20);
  EXPECT_TRUE(curves_.empty());
  const std::string console = out();
  EXPECT_NE(console.find("Found 2 pit entry or depth-discharge curves."), std::string::npos) << console;
  EXPECT_NE(console.find("Found 1 pit entry or depth-discharge curves."), std::string::npos) << console;
  EXPECT_NE(console.find("\nFound a total of 3 pit entry or depth-discharge curves.\n"), std::string::npos) << console;
  const std::vector<std::string> s = stages();
  EXPECT_EQ(std::count(s.begin(), s.end(), "Start Read Pit Inlet database"), 2);
  EXPECT_FALSE(fs::exists(dir_ / "_1d_pit_inlet_tables_check.csv"));
}

TEST_F(PitInletTables, StoringKeepsAreaWidthAndTheCoefficientBeyondTheLastDepth) {
  o().check_files_on = true;
  o().check_prefix = (dir_ / "check" / "run").string();
  write(dir_ / "pits" / "q.csv", "Depth,Q\n0,0\n0.5,1.0\n1.0,2.0\n");
  write(dir_ / "pits" / "db.csv", std::string(kLabels) + "Grate,q.csv,Depth,Q,0.25,0.9\n");
  no::PitInletCall c = call("pits/db.csv", false);
  no::read_pit_inlet_tables(c);
  ASSERT_EQ(curves_.size(), 1u);
  const no::PitInletCurve& g = curves_[0];
  EXPECT_EQ(g.name, "Grate");
  EXPECT_EQ(g.point_count, 3);
  EXPECT_DOUBLE_EQ(g.flow_area, 0.25);
  EXPECT_DOUBLE_EQ(g.entry_width, 0.9);
  const double gravity = static_cast<double>(control_passes::unit_constants().gravity);
  EXPECT_DOUBLE_EQ(g.extrapolation_coefficient,
                   2.0 / (0.39999999999999997 * std::sqrt(2.0 * gravity * (1.0 - 0.39999999999999997))));
  EXPECT_NE(out().find("Stored 1 pit entry or depth-discharge curves."), std::string::npos) << out();
  // The check file stays open for the next database; the caller closes it.
  ASSERT_GE(c.check_unit, 1);
  core::close_unit(c.check_unit);
  // The curve as the database hands it over, under the line that names the control file.
  auto slurp = [](const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  };
  std::string expected = slurp(fs::path(KIVRAN_TEST_DATA) / "pit_inlet_tables_check.csv");
  const std::string model = dir_.string();
  for (std::size_t p = expected.find("@MODEL@"); p != std::string::npos; p = expected.find("@MODEL@"))
    expected.replace(p, 7, model);
  EXPECT_EQ(slurp(dir_ / "check" / "run_1d_pit_inlet_tables_check.csv"), expected);
}

TEST_F(PitInletTables, EveryFaultyEntryIsReportedBeforeTheRunEnds) {
  write(dir_ / "pits" / "q.csv", "Depth,Q\n0,0\n1.0,2.0\n");
  const std::string long_name(41, 'N');
  write(dir_ / "pits" / "db.csv", std::string(kLabels) + long_name + ",q.csv,Depth,Q,0.25,0.9\n" +
                                      "Short,q.csv,Depth,Q\n" + "Tiny,q.csv,Depth,Q,0.0005,0.9\n");
  no::PitInletCall c = call("pits/db.csv", false);
  const std::string console = ends([&] { no::read_pit_inlet_tables(c); });
  std::size_t at = 0;
  for (const std::string text : {
           "ERROR 1091 - Pit Type or yQ curve name must be 40 characters or less.\nPit Type = " + long_name,
           std::string("ERROR 1092 - No flow area provided for pit type or yQ curve \"Short\"."),
           std::string("ERROR 1093 - No entry width provided for pit type or yQ curve \"Short\"."),
           std::string("ERROR 1092 - Flow area provided for pit type or yQ curve \"Tiny\" is less than or equal to "
                       "zero."),
           std::string("Stored 3 pit entry or depth-discharge curves."),
           std::string("ERRORS found in pit inlet or depth discharge database.  Search for ERROR in .klf file."),
       }) {
    const std::size_t p = console.find(text, at);
    ASSERT_NE(p, std::string::npos) << text << "\n---\n" << console;
    at = p;
  }
  EXPECT_EQ(curves_[0].name, std::string(40, 'N'));
}

TEST_F(PitInletTables, OlderDefaultsOnlyWarnOfASmallArea) {
  o().level.since[0] = false;  // PRE 2012
  write(dir_ / "pits" / "q.csv", "Depth,Q\n0,0\n1.0,2.0\n");
  write(dir_ / "pits" / "db.csv", std::string(kLabels) + "Tiny,q.csv,Depth,Q,0.0005,0.9\n");
  no::PitInletCall c = call("pits/db.csv", false);
  no::read_pit_inlet_tables(c);
  EXPECT_NE(out().find("WARNING 1092 - Flow area provided for pit type or yQ curve \"Tiny\" is less than or equal "
                       "to zero."),
            std::string::npos)
      << out();
  EXPECT_GT(curves_[0].extrapolation_coefficient, 0.0);
}

TEST_F(PitInletTables, ACurveThatNeverRisesCannotBeExtrapolated) {
  write(dir_ / "pits" / "flat.csv", "Depth,Q\n0,0\n");  // one row at the invert
  write(dir_ / "pits" / "db.csv", std::string(kLabels) + "Flat,flat.csv,Depth,Q,0.25,0.9\n");
  no::PitInletCall c = call("pits/db.csv", false);
  const std::string console = ends([&] { no::read_pit_inlet_tables(c); });
  EXPECT_NE(console.find("ERROR 1008 - Last depth of pit type or yQ curve \"Flat\" is not above zero"),
            std::string::npos)
      << console;
  EXPECT_EQ(console.find("nan"), std::string::npos);
}

}  // namespace
}  // namespace kivran::testing

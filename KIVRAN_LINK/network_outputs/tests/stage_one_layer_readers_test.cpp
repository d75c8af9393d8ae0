// Stage 1's counting pass with the set-up's own table-link, WLL and reporting-location
// readers installed: what each layer holds reaches the 1D counts, and a Method A WLL of four
// vertices stops the pass.

#include "../../network_reader/tests/mif_layer.h"
#include "network_outputs/stage_one_layer_readers.h"
#include "stage_one_test.h"
#include "structure_hydraulics/ta_tables.h"

namespace kivran::testing {
namespace {

namespace sh = kivran::structure_hydraulics;

// Leaves its bool argument untouched, so no conveyance result can affect what the table-link
// reader counts.
void no_check(const sh::TaObject&, const sh::TaTable&, std::string_view, bool&) {}

// record_all() is not called here, so the pass runs with the readers that reset() leaves in place
// instead of the recorders.
class StageOneLayers : public StageOneTest {
 protected:
  void SetUp() override {
    StageOneTest::SetUp();
    // The service table is shared by the whole process, which is why TearDown resets it.
    sh::ta_section_services().check_conveyance = &no_check;
    write(dir_ / "csv" / "cs.csv", "Z,W\n0,2\n1,4\n2,5\n");
    // One polyline of three vertices, pointing at a table of three data rows, gives the expected 3
    // for both the vertex maximum and the channel table length.
    write_mif_layer(dir_ / "gis" / "1d_ta.mif",
                    {"Source Char(50)", "Type Char(2)", "Flags Char(8)", "Column_1 Char(20)", "Column_2 Char(20)",
                     "Column_3 Char(20)", "Column_4 Char(20)", "Column_5 Char(20)", "Column_6 Char(20)",
                     "Z_Increment Float", "Z_Maximum Float", "Skew Float"},
                    {{MifObject::pline, {{0, 0}, {0, 5}, {0, 10}}, "../csv/cs.csv,CS,,Z,W,,,,,0,0,0"}});
    // The second object has four vertices, one more than Method A accepts. The counting test
    // passes over it because that option is off there.
    write_mif_layer(dir_ / "gis" / "1d_wll.mif", {"Dist_for_Add_Points Float"},
                    {{MifObject::line, {{0, 0}, {10, 0}}, "3"},
                     {MifObject::pline, {{0, 5}, {1, 5}, {2, 5}, {3, 5}}, "0"}});
    // One point, one line and no region give the reporting location counts of 1, 1 and 0.
    write_mif_layer(dir_ / "gis" / "2d_rl.mif", {"Name Char(32)"},
                    {{MifObject::point, {{1, 1}}, "\"A\""}, {MifObject::line, {{0, 0}, {1, 1}}, "\"B\""}});
  }
  void TearDown() override {
    sh::ta_section_services().reset();
    StageOneTest::TearDown();
  }
};

TEST_F(StageOneLayers, TheLayersReachTheCounts) {
  // The first path uses a backslash and the others a slash, so the counts also depend on both
  // forms being resolved.
  write(dir_ / "net.jcf",
        "Read GIS WLL == gis\\1d_wll.mif\nRead GIS Table Links == gis/1d_ta.mif\n"
        "Read GIS Reporting Location == gis/2d_rl.mif\n");
  open_main(dir_ / "net.jcf", true);
  no::StageOneTables t(10, 10, 10, 10);
  nr::JoldaCounts sizes;
  no::process_1d_network(t, sizes);
  EXPECT_EQ(sizes.wll_count, 2);
  EXPECT_EQ(sizes.max_wll_points, 6);
  EXPECT_EQ(sizes.table_link_count, 1);
  EXPECT_EQ(sizes.max_table_link_vertices, 3);
  EXPECT_EQ(sizes.channel_table_length, 3);
  EXPECT_EQ(sizes.rl_point_count, 1);
  EXPECT_EQ(sizes.rl_line_count, 1);
  EXPECT_EQ(sizes.rl_region_count, 0);
  const std::string o = out();
  EXPECT_NE(o.find("Allocating temporary memory for a total of 1 table link objects.  Maximum number of line "
                   "vertices is 3"),
            std::string::npos)
      << o;
  EXPECT_NE(o.find("Found 1 Reporting Location Lines."), std::string::npos);
}

TEST_F(StageOneLayers, AMethodAWllOfFourVerticesStopsThePass) {
  // This has to come after SetUp, which puts the options back to their defaults.
  o().wll_method_a = true;
  write(dir_ / "net.jcf", "Read GIS WLL == gis/1d_wll.mif\n");
  open_main(dir_ / "net.jcf", true);
  no::StageOneTables t(10, 10, 10, 10);
  nr::JoldaCounts sizes;
  // The pass ends the run, so the checks are on the console text that ends() returns and not on
  // the sizes.
  const std::string console = ends([&] { no::process_1d_network(t, sizes); });
  EXPECT_NE(console.find("ERROR 1211 - WLL using Method A has more than three vertices (nodes)."), std::string::npos)
      << console;
  EXPECT_NE(console.find("ERRORS found."), std::string::npos) << console;
}

}  // namespace
}  // namespace kivran::testing

// Pass 3: the meteorological inputs and the external 1D scheme, read in five scans.

#include "commands/pass3.h"

#include "core/paths.h"
#include "pass2_test_support.h"

namespace kivran::testing {
namespace {

// Shared call log: the recording stubs below append one entry per call, so a test can compare
// which readers ran and in what order. The log is a function static that lives on between tests,
// which is why SetUp() clears it and why a test that runs twice clears it in between.
std::vector<std::string>& calls() {
  static std::vector<std::string> c;
  return c;
}
// Recorded layers are cut to their file name so that the expected lists do not depend on the
// scratch folder. The WLL and netCDF stubs record their value uncut instead.
std::string base(const std::string& p) { return core::file_name_part(p); }
void nodes(int, const std::string& layer, bool&) { calls().push_back("nodes " + base(layer)); }
void channels(int, const std::string& layer, bool&) { calls().push_back("channels " + base(layer)); }
void wll_lines(int, const std::string& value, const std::string&, bool&) { calls().push_back("wll " + value); }
void wll_points(int, const std::string& value, const std::string&, bool&) { calls().push_back("points " + value); }
void check_layer(int, bool&) { calls().push_back("check"); }
// Reports failure through the error reference and records nothing; the caller is expected to turn
// the flag into ERROR 2142.
void failing_nodes(int, const std::string&, bool& error) { error = true; }
// Pretends the file holds 24 times starting at 2.0. NetcdfRainfallTimes chooses its simulation
// start and end around that 2.0, so changing it changes which message comes out.
void netcdf(const std::string& value, int, kc::NetcdfRainfallInfo& info) {
  calls().push_back("netcdf " + value);
  info.n_times = 24;
  info.first_time = real(2.0);
}

class Pass3 : public Pass2Test {
 protected:
  void SetUp() override {
    Pass2Test::SetUp();
    // The grid list and the hooks are shared by the whole test program. Without these resets a
    // reader installed by one test would hide the missing-reader errors of another, and a list
    // already in use would meet the rule of one set of grids.
    kc::rainfall_grid_list().reset();
    kc::pass3_hooks() = kc::Pass3Hooks{};
    calls().clear();
  }
  void run(const std::string& text) { kc::read_control_pass3(open_control(text), 0); }
  // Left to the individual test, not to SetUp(), because ReaderErrorsAndMissingReaders needs the
  // readers to be absent.
  void install_1d() {
    kc::Pass3Hooks& h = kc::pass3_hooks();
    h.read_x1d_nodes = nodes;
    h.read_x1d_channels = channels;
    h.read_wll_layer = wll_lines;
    h.read_wll_points = wll_points;
    h.write_wll_check_layer = check_layer;
  }
};

TEST_F(Pass3, ExternalSchemeScansAndTheirOrder) {
  install_1d();
  cs().interface.wll_present = true;
  // With A in the slot the block for scenario B does not apply, so skipped.shp must not appear
  // among the calls.
  slot(1, "A");
  // The override file beside the control file is read by every scan too.
  file("_KIVRAN_Override.kcf", "Read GIS X1D Node == over_nodes.shp\n");
  // The lines are out of scan order on purpose: the points line comes first in the text but last
  // in the calls. The Network line serves two scans, once for nodes and once for channels, and
  // in1d.shp is left out because it stands inside a 1D domain block.
  run("Read GIS X1D WLL Points == pts.shp\n"
      "Read GIS X1D Network == net.shp\n"
      "If Scenario == B\nRead GIS X1D Node == skipped.shp\nEnd If\n"
      "Start 1D Domain\nRead GIS X1D Node == in1d.shp\nEnd 1D Domain\n"
      "Read GIS X1D WLL == wll.shp\n"
      "Read GIS X1D Node == n.shp\n");
  EXPECT_EQ(calls(), (std::vector<std::string>{"nodes net.shp", "nodes n.shp", "nodes over_nodes.shp", "wll wll.shp",
                                               "channels net.shp", "check", "points pts.shp"}));
  // Without two WLLs the WLL scans and the check layer are left out.
  calls().clear();
  // The override file would otherwise add its nodes line to the second run as well.
  std::filesystem::remove(dir_ / "_KIVRAN_Override.kcf");
  cs().interface.wll_present = false;
  run("Read GIS X1D WLL == wll.shp\nRead GIS X1D Network == net.shp\n");
  EXPECT_EQ(calls(), (std::vector<std::string>{"nodes net.shp", "channels net.shp"}));
}

TEST_F(Pass3, ReaderErrorsAndMissingReaders) {
  EXPECT_NE(fatal([&] { run("Read GIS X1D Node == n.shp\n"); })
                .find("ERROR 0090 - External 1D scheme node and channel layers are not available in this build."),
            std::string::npos);
  kc::pass3_hooks().read_x1d_nodes = failing_nodes;
  EXPECT_NE(fatal([&] { run("Read GIS X1D Node == n.shp  ! nodes\n"); })
                .find("ERROR 2142 - Reading data for command below, or command is ambiguous.\n"
                      "Command = Read GIS X1D Node == n.shp"),
            std::string::npos);
  EXPECT_NE(fatal([&] { run("External Stress File == wind.kesf\n"); })
                .find("ERROR 0090 - External stress files are not available in this build."),
            std::string::npos);
}

TEST_F(Pass3, RainfallIndexFile) {
  std::filesystem::create_directories(dir_ / "rf" / "grids");
  for (const char* g : {"g0.asc", "g1.asc", "g 2.asc"}) file(std::string("rf/grids/") + g, "");
  // Covers the layouts a row may have: two header lines, comment rows with either mark, a blank
  // row, a trailing comment and a quoted name with a space. Of all these rows three are grids,
  // hence the count of 3 below.
  file("rf/index.csv",
       "Rainfall grids\nTime (h), File\n"
       "0.0, grids/g0.asc\n"
       "! a comment row\n"
       "\n"
       "  # another\n"
       "1.5, grids/g1.asc ! the second\n"
       "3, \"grids/g 2.asc\"\n");
  run("Read Grid RF == rf/index.csv | 100\n");
  const kc::RainfallGridList& l = kc::rainfall_grid_list();
  EXPECT_TRUE(l.defined && l.in_use);
  EXPECT_EQ(l.format, 0);
  ASSERT_EQ(l.count, 3);
  EXPECT_EQ(l.times, (std::vector<real>{real(0), real(1.5), real(3)}));
  // Grid names resolve against the index file's folder.
  EXPECT_EQ(l.files[2], core::path_join(path("rf/"), "grids/g 2.asc"));
  // Grids are numbered from 1 in the report, so number 2 goes with files[1].
  EXPECT_NE(out().find("    2 Time       1.500 use " + l.files[1]), std::string::npos);
  EXPECT_NE(out().find("Found 3 rainfall grids"), std::string::npos);
  // Only one set of grids.
  EXPECT_NE(fatal([&] { run("Read Grid RF == rf/index.csv\nRead Grid RF == rf/index.csv\n"); })
                .find("ERROR 2329 - Only one set of rainfall grids can be specified."),
            std::string::npos);
}

TEST_F(Pass3, RainfallIndexFileErrors) {
  file("g.asc", "");
  std::string rows = "Time,File\n";
  for (int k = 0; k < 1000; ++k) rows += std::to_string(k) + ",g.asc\n";
  // full.csv holds times 0 to 999, exactly the limit of 1000 grids, and must be accepted; over.csv
  // adds one row and must be refused.
  file("full.csv", rows);
  file("over.csv", rows + "1000,g.asc\n");
  const struct {
    const char* text;
    const char* message;
  } cases[] = {
      {"only,headers\nmore\n", "ERROR 2736 - Reached end of file, "},
      {"0,g.asc\n1\n", "ERROR 2730 - No rainfall grid filename specified for time 1"},
      {"0,missing.asc\n", "ERROR 2735 - Rainfall grid filename does not exist\nFile = "},
      {"x", "ERROR 2732 - Processing Read Grid RF command."},
      // The first grid's interval comes from the first two times: one grid, or times that do
      // not increase, cannot be stepped through.
      {"0,g.asc\n", "ERROR 2731 - At least two rainfall grids with increasing times are needed in "},
      {"0,g.asc\n0.5,g.asc\n0.5,g.asc\n", "ERROR 0115 - Time data not in ascending order.\nGrids 2 and 3: 0.5, 0.5"},
      {"1,g.asc\n0.5,g.asc\n", "ERROR 0115 - Time data not in ascending order.\nGrids 1 and 2: 1., 0.5"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    kc::rainfall_grid_list().reset();
    file("bad.csv", c.text);
    // The text "x" is a marker and not meant as an index: it switches the command to bad.txt,
    // which must give ERROR 2732.
    const std::string command = std::string(c.text) == "x" ? "Read Grid RF == bad.txt\n" : "Read Grid RF == bad.csv\n";
    EXPECT_NE(fatal([&] { run(command); }).find(c.message), std::string::npos);
  }
  kc::rainfall_grid_list().reset();
  run("Read Grid RF == full.csv\n");
  EXPECT_EQ(kc::rainfall_grid_list().count, 1000);
  kc::rainfall_grid_list().reset();
  EXPECT_NE(fatal([&] { run("Read Grid RF == over.csv\n"); })
                .find("over.csv\nLimit = 1000\nNetcdf format can be used for unlimited grids"),
            std::string::npos);
  EXPECT_NE(out().find("ERROR 2734 - Exceeded limit of rainfall grids in file "), std::string::npos);
}

TEST_F(Pass3, NetcdfRainfallTimes) {
  kc::pass3_hooks().netcdf_rainfall_info = netcdf;
  cs().times.start_time = 0;
  cs().times.end_time = 10;
  // The simulation starts at 0, before the first grid at 2.0, which only warns; the run goes on
  // and the list gets format 4. With the end moved to 1, no part of the run reaches the first grid
  // and it must stop.
  run("Read Grid RF == rain.nc | rainfall\n");
  EXPECT_EQ(calls(), (std::vector<std::string>{"netcdf rain.nc | rainfall"}));  // the whole value
  EXPECT_NE(out().find("WARNING 2737 - Simulation start time (0"), std::string::npos);
  EXPECT_EQ(kc::rainfall_grid_list().format, 4);
  kc::rainfall_grid_list().reset();
  cs().times.end_time = 1;
  EXPECT_NE(fatal([&] { run("Read Grid RF == rain.nc\n"); }).find("ERROR 2738 - Simulation end time (1"),
            std::string::npos);
}

TEST_F(Pass3, IncludesAreAnnouncedInEveryScan) {
  file("inc.kcf", "Read GIS X1D Node == n.shp\n");
  install_1d();
  run("Read File == inc.kcf\n");
  // Without external water-level lines three scans run, and each follows the include.
  const std::string text = out(), announced = "...direct data input to " + core::path_join(path(""), "inc.kcf") + "\n";
  int n = 0;
  // Counts the announcements by searching on from one character past the last hit. The include is
  // announced in three scans, yet its single nodes line reaches the reader once.
  for (std::size_t p = text.find(announced); p != std::string::npos; p = text.find(announced, p + 1)) ++n;
  EXPECT_EQ(n, 3) << text;
  EXPECT_EQ(calls(), (std::vector<std::string>{"nodes n.shp"}));
}

}  // namespace
}  // namespace kivran::testing

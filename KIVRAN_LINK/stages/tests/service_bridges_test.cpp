// Entry points that start-up bridges to routines of other subsystems, each run through the
// caller that needs it: the flood viewer's grid file of a model, the object-layer count of
// stage s2, the automatic initial water level of a 1D level series and the hazard label of
// the settings summary.

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "boundary_database/bc_1d_services.h"
#include "boundary_database/bc_1d_tables.h"
#include "commands/map_output_settings.h"
#include "control_passes/output_selection.h"
#include "core/text.h"
#include "stage3_fixture.h"
#include "stages/sizing_scans.h"
#include "flood_viewer/waterride_start.h"
#include "run_wiring.h"

namespace kivran::testing {
namespace {

namespace gc = kivran::geometry_control;

std::string file_bytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

template <class T>
T at(const std::string& bytes, std::size_t offset) {
  T v{};
  std::memcpy(&v, bytes.data() + offset, sizeof v);
  return v;
}

std::vector<fs::path> files_with_extension(const fs::path& folder, const std::string& ext) {
  std::vector<fs::path> found;
  for (const auto& e : fs::recursive_directory_iterator(folder))
    if (e.path().extension() == ext) found.push_back(e.path());
  return found;
}

class BridgedModel : public Stage3ModelTest {
 protected:
  BridgedModel() : Stage3ModelTest("init2d_model") {}
};

// The start-state model moved to (1000, 2000), with its active window narrowed to padded rows
// 4-7 and columns 5-9 before the map output starts: the grid file's header places the window's
// corner two cells east and one north of the origin, 5 columns by 4 rows of 10 m cells,
// followed by the empty block of maxima.
TEST_F(BridgedModel, ViewerGridFileIsHeadedWithTheDomainsFrame) {
  std::string kgc = read_text(model_dir() / "model.kgc");
  kgc.replace(kgc.find("Origin == 0 0"), 13, "Origin == 1000 2000");
  std::ofstream(model_dir() / "model.kgc", std::ios::trunc) << kgc;
  std::string bc = read_text(model_dir() / "2d_bc_strip_L.mif");
  bc.replace(bc.find("5 15\n5 35\n"), 10, "1005 2015\n1005 2035\n");
  bc.replace(bc.find("85 5\n85 25\n"), 11, "1085 2005\n1085 2025\n");
  std::ofstream(model_dir() / "2d_bc_strip_L.mif", std::ios::trunc) << bc;
  add_command("Map Output Format == WRC");

  const std::string text = run_stages_text([](stages::S3Services& s) {
    stand_in_later_stage3_steps(s);
    // The window a grid-solver run's trimming would leave.
    s.setup_grid_output = [](int, const run_state::Workspace5&) {
      gc::Domain2D& dom = gc::domains_2d().list.at(0);
      dom.first_row = 4;
      dom.last_row = 7;
      dom.first_col = 5;
      dom.last_col = 9;
    };
  });
  EXPECT_EQ(text.find("ERROR"), std::string::npos) << text;
  EXPECT_NE(text.find("Finished writing wrc headers"), std::string::npos) << text;
  flood_viewer::close_waterride_zone(0);

  const std::vector<fs::path> grids = files_with_extension(model_dir(), ".wrr");
  ASSERT_EQ(grids.size(), 1u) << text;
  const std::string h = file_bytes(grids[0]);
  ASSERT_EQ(h.size(), 116u + 5 * 4 * 24);
  EXPECT_EQ(at<std::int32_t>(h, 0), 2);
  EXPECT_EQ(at<std::int32_t>(h, 4), 116);
  EXPECT_EQ(at<double>(h, 8), 1020.0);
  EXPECT_EQ(at<double>(h, 16), 2010.0);
  EXPECT_EQ(at<std::int32_t>(h, 24), 5);  // columns
  EXPECT_EQ(at<std::int32_t>(h, 28), 4);  // rows
  EXPECT_EQ(at<double>(h, 32), 10.0);
  EXPECT_EQ(at<double>(h, 40), 10.0);
  EXPECT_EQ(at<double>(h, 56), 0.0);  // rotation, its cosine and sine
  EXPECT_EQ(at<double>(h, 64), 1.0);
  EXPECT_EQ(at<double>(h, 72), 0.0);
  EXPECT_EQ(at<float>(h, 116), -9999.99f);
}

// A hazard named in the time-output cut-off keeps its code in the settings summary.
TEST_F(BridgedModel, SettingsSummaryNamesTheCutoffHazard) {
  add_command("Time Output Cutoff ZUK1 == 0.5 1.0");
  const std::string text = run_stages_text();
  core::close_all_units();
  std::string log;
  for (const fs::path& p : files_with_extension(model_dir(), ".klf")) log += read_text(p);
  EXPECT_NE(log.find("Time Output Cutoff ZUK1s == 0.5, 1.\n"), std::string::npos) << log << text;
  EXPECT_EQ(log.find("Hazard11"), std::string::npos) << log;
}

// ---- object and receptor layers counted by stage s2 ------------------------------------------

std::string point_layer(int points) {
  std::string mif =
      "Version 300\nCharset \"WindowsLatin1\"\nDelimiter \",\"\nColumns 1\n  Name Char(20)\nData\n\n";
  std::string mid;
  for (int k = 1; k <= points; ++k) {
    mif += "Point " + std::to_string(10 * k + 5) + " 15\n";
    mid += "\"G" + std::to_string(k) + "\"\n";
  }
  return mif + "\x1f" + mid;
}

TEST_F(SetupS2Test, ObjectLayersAreCountedRecordByRecord) {
  install_run_services_on_console();
  for (const auto& [name, points] : {std::pair{"gauges", 3}, std::pair{"receptors", 2}}) {
    const std::string layer = point_layer(points);
    const std::size_t cut = layer.find('\x1f');
    model_file(std::string(name) + ".mif", layer.substr(0, cut));
    model_file(std::string(name) + ".mid", layer.substr(cut + 1));
  }
  model_file("model.kgc",
             "Origin == 0 0\nOrientation Angle == 0\nCell Size == 10\nGrid Size (X,Y) == 80, 50\n"
             "Read GIS Objects Record Gauge Data == gauges.mif\n"
             "Read GIS Receptors Record Gauge Data == receptors.mif\n");
  const std::string fault = fatal_or_none([&] {
    size_model(
        "Geometry Control File == model.kgc\nStart Time == 0\nEnd Time == 1\nTimestep == 5\n"
        "Map Output Interval == 300\n");
  });
  EXPECT_EQ(fault, "");
  const std::string log = out();
  EXPECT_NE(log.find("...Found 3 GIS Object/Receptor records in layer 1.  Total found thus far = 3"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("...Found 2 GIS Object/Receptor records in layer 2.  Total found thus far = 5"),
            std::string::npos)
      << log;
  const run_state::ScanRunState& scan = run_state::scan_run_state();
  EXPECT_EQ(scan.object_layer_count, 2);
  EXPECT_EQ(scan.object_layer_first[1], 4);
  EXPECT_EQ(scan.object_layer_total[1], 5);
}

// ---- automatic initial water level of a 1D level series --------------------------------------

// The level at the start time in an HT table as stored: straight lines between the points,
// or the natural cubic spline ("S"). Through (0, 0), (1, 1), (2, 0) the spline is
// 1.5 t - 0.5 t^3 on the first segment: 0.6875 at t = 0.5. Before the table its first
// level, after it its last.
struct IwlCase {
  const char* name;
  const char* flags;
  std::vector<real> times, levels;
  double start;
  double level;
};

void PrintTo(const IwlCase& c, std::ostream* os) { *os << c.name; }

class AutoIwlFromSeries : public InterpreterTest, public ::testing::WithParamInterface<IwlCase> {
 protected:
  void SetUp() override {
    InterpreterTest::SetUp();
    install_run_services_on_console();
    control_passes::auto_iwl() = control_passes::AutoIwl{};
  }
  void TearDown() override {
    control_passes::auto_iwl() = control_passes::AutoIwl{};
    boundary_database::bc_1d_services().reset();
    InterpreterTest::TearDown();
  }
};

TEST_P(AutoIwlFromSeries, TakesTheTablesLevelAtTheStart) {
  namespace bd = kivran::boundary_database;
  const IwlCase& c = GetParam();
  bd::Bc1dCounts counts;
  counts.ht = 1;
  counts.max_ht = 4;
  bd::Bc1dTables tables;
  tables.allocate(counts, 1, 1, 1);
  tables.start_reading();
  bd::Bc1dInput input;
  input.files.push_back({"input.jcf", {}, 0});
  bd::Bc1dStoreContext ctx;
  ctx.tables = &tables;
  ctx.input = &input;
  ctx.unread = counts.total();
  ctx.auto_iwl = true;
  ctx.start_hours = c.start;
  bd::CurrentBc1d bc;
  bc.code = "HT";
  bc.node_index = 1;
  bc.node_id = "N1";
  for (std::size_t i = 0; c.flags[i] != '\0' && i < 6; ++i) bc.flags[i] = c.flags[i];
  bc.point_count = static_cast<int>(c.times.size());
  bd::store_bc_1d(ctx, bc, 1, 1, "", c.times, c.levels);
  EXPECT_FALSE(ctx.error_flag) << out();
  ASSERT_TRUE(control_passes::auto_iwl().held) << out();
  EXPECT_NEAR(control_passes::auto_iwl().held_value, c.level, sizeof(real) == 8 ? 1e-12 : 1e-6);
}

INSTANTIATE_TEST_SUITE_P(
    Tables, AutoIwlFromSeries,
    ::testing::Values(IwlCase{"LinearInside", "", {0, 1, 2, 3}, {1, 2, 4, 3}, 1.5, 3.0},
                      IwlCase{"LinearOnAPoint", "", {0, 1, 2, 3}, {1, 2, 4, 3}, 2.0, 4.0},
                      IwlCase{"BeforeTheTable", "", {1, 2, 3}, {1, 2, 4}, 0.0, 1.0},
                      IwlCase{"AfterTheTable", "", {0, 1, 2, 3}, {1, 2, 4, 3}, 5.0, 3.0},
                      IwlCase{"Spline", "S", {0, 1, 2}, {0, 1, 0}, 0.5, 0.6875},
                      IwlCase{"SplineSecondSegment", "S", {0, 1, 2}, {0, 1, 0}, 1.5, 0.6875}),
    [](const ::testing::TestParamInfo<IwlCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kivran::testing

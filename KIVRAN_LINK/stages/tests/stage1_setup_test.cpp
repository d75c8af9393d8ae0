// Set-up stage 1 over small models: the sizes it returns, its progress lines, the 1D and
// boundary-scan steps with and without their subsystems, and the solver hand-over dispatch.

#include <algorithm>

#include "commands/interpretation_pass.h"
#include "commands/tests/interpreter_test_support.h"
#include "control_passes/build_identity.h"
#include "control_passes/zone_outputs.h"
#include "core/paths.h"
#include "core/run_state.h"
#include "core/text.h"
#include "map_output/map_output_services.h"
#include "core/interrupt.h"
#include "stages/setup_s1.h"
#include "stages/setup_s2.h"
#include "stages/solver_dispatch.h"

namespace kivran::testing {

namespace rs = kivran::run_state;

namespace {

class StageOne : public InterpreterTest {
 protected:
  void SetUp() override {
    InterpreterTest::SetUp();
    file("d1.kgc", "Origin == 0 0\nCell Size == 10\nGrid Size (N,M) == 6, 4\n");
    file("d1.kbc", "\n");
    // The boundary readers that size a domain's boundaries in stage s2 are not part of these
    // tests: an empty boundary file needs nothing.
    stages::s2_services().scan_bc_file = [](int, int, int, stages::StageOneWork&,
                                            std::int32_t n[stages::kBcScanFields],
                                            bool&) { std::fill(n, n + 28, 0); };
  }
  void TearDown() override {
    core::remove_interrupt_handler();
    stages::set_command_line({});
    stages::reset_stage_services();
    stages::reset_s2_services();
    control_passes::zone_outputs().reset();
    control_passes::zone_output_services() = control_passes::ZoneOutputServices{};
    map_output::map_output_services() = map_output::MapOutputServices{};
    control_passes::build_default_hooks() = control_passes::BuildDefaultHooks{};
    control_passes::set_command_interpreter(nullptr);
    InterpreterTest::TearDown();
  }

  stages::WorkspaceSizes run_s1(const std::vector<std::string>& switches, const std::string& control) {
    std::vector<std::string> words = {"/opt/kivran/KIVRAN_iDP_w64"};
    words.insert(words.end(), switches.begin(), switches.end());
    words.push_back(control);
    stages::set_command_line(words);
    stages::WorkspaceSizes sizes;
    option_text_ = std::string(100, ' ');
    real t0 = 0, t1 = 0, dt = 0;
    stages::kivran_s1("NO_CONSOLE", "", option_text_, t0, t1, dt, sizes);
    return sizes;
  }
  std::string option_text_;
};

constexpr const char* kOneDomain =
    "Start Time == 0\n"
    "End Time == 1\n"
    "Map Output Interval == 300\n"
    "Start 2D Domain == D1\n"
    "  Timestep == 2\n"
    "  Geometry Control File == d1.kgc\n"
    "  BC Control File == d1.kbc\n"
    "End 2D Domain\n";

TEST_F(StageOne, OneDomainWithoutNetworkReturnsTheSizesOfStageTwo) {
  file("m1.kcf", kOneDomain);
  const stages::WorkspaceSizes s = run_s1({"-t"}, path("m1"));
  // Stage s2 lays its slices out behind the run-wide header (20 of each, 1280 texts); their
  // sizes are checked by its own tests.
  EXPECT_GT(s.mmc, 20);
  EXPECT_GT(s.mmci, 20);
  EXPECT_GT(s.mmcl, 20);
  EXPECT_GE(s.mmc8, 20);
  EXPECT_GE(s.mmcc, 1280);
  // The control file without extension is read as a .kcf.
  EXPECT_EQ(run().control_file, path("m1") + ".kcf");
  EXPECT_EQ(core::trim(option_text_), "a2020-10-AC");
  const std::string o = out_.str();
  const std::string kb = kRealBytes == 8 ? "3200" : "1600";
  for (const std::string& line :
       {"\nAllocating " + kb + " Kb of temporary memory (RAM)\n", std::string("\nDeallocating temporary memory (RAM)\n"),
        "\nAllocating " + kb + " Kb of temporary 1D domain memory (RAM)\n",
        std::string("\nNo JOLDA 1D link specified.\n\n"),
        std::string("\nFound a total of 0 1D nodes.  0 JOLDA nodes and 0 external 1D scheme nodes.\n\n"),
        std::string("\nDeallocating temporary 1D domain memory (RAM)\n"),
        std::string("*=========================///========================*\n")})
    EXPECT_NE(o.find(line), std::string::npos) << line << "\n---\n" << o;
  EXPECT_NE(o.find("Opening BC Control File \"" + path("d1.kbc") + "\" for 2D Domain D1"), std::string::npos);
  EXPECT_EQ(core::run_state().stage, core::RunStage::kSetup1);
}

TEST_F(StageOne, BannerLinesAreAllFiftyFourWide) {
  for (const std::string& l : stages::banner_lines("Build: 2020-10-AC-iDP-w64")) EXPECT_EQ(l.size(), 54u) << l;
}

// A boundary layer with a QT boundary and a "2D" link needs automatic 1D nodes: the real scan
// finds them, and the 1D part of the stage sizes the 1D arrays without a network of its own
// to count. The scan runs over the domain's .kbc with its own folder.
TEST_F(StageOne, BoundaryScanFindingAutomaticNodesSizesTheOneDPart) {
  file("m1.kcf", kOneDomain);
  file("gis/2d_bc_qt.mif",
       "Version 300\nDelimiter \",\"\nColumns 8\n  Type Char(2)\n  Flags Char(3)\n"
       "  Name Char(100)\n  f Float\n"
       "  d Float\n  td Float\n  a Float\n  b Float\nData\n\nPoint 15 25\nPline 2\n5 5\n15 25\n");
  file("gis/2d_bc_qt.mid", "\"QT\",\"\",\"inflow\",0,0,0,0,0\n\"2D\",\"\",\"\",0,0,0,0,0\n");
  file("d1.kbc", "Read GIS BC == gis/2d_bc_qt.mif\n");
  run_s1({"-t"}, path("m1.kcf"));
  const std::string text = out_.str();
  EXPECT_NE(text.find("Opening BC Control File \"" + path("d1.kbc")), std::string::npos) << text;
  EXPECT_NE(text.find("Number of Input Layers: 1"), std::string::npos) << text;
  EXPECT_NE(text.find("JOLDA Input Filename: " + path("m1.kcf")), std::string::npos) << text;
  EXPECT_NE(text.find("...Finished determining 1D array sizes"), std::string::npos) << text;
  EXPECT_EQ(text.find("Automatically Determining JOLDA Array Sizes..."), std::string::npos) << text;
  EXPECT_NE(text.find("Found a total of 2 1D nodes.  2 JOLDA nodes and 0 external 1D scheme nodes."),
            std::string::npos) << text;
  const rs::StageOneRecord& rec = rs::stage_one_record();
  EXPECT_TRUE(rec.one_d_flag_a);
  EXPECT_TRUE(rec.auto_nodes);
  EXPECT_TRUE(rec.second_counter);
  // One QT boundary and two link vertices, the second on the QT's node, which it shares.
  EXPECT_EQ(rec.auto_node_count, 2);
}

TEST_F(StageOne, NoControlFileWithoutConsoleEndsWithStatusOne) {
  stages::set_command_line({"KIVRAN_iDP_w64", "-nc"});
  stages::WorkspaceSizes sizes;
  std::string options(100, ' ');
  real t0 = 0, t1 = 0, dt = 0;
  EXPECT_EQ(exit_status([&] { stages::kivran_s1("NO_CONSOLE", "", options, t0, t1, dt, sizes); }), 1);
  EXPECT_NE(err().find("No .kcf file specified in combination with \"-nc\" No console option."), std::string::npos);
}

// With a console and no control file: the usage text, then the versions of the build and of
// the libraries it runs with: the grid and quadtree solvers' version texts and the version
// the XMDF files carry.
TEST_F(StageOne, NoControlFileShowsTheUsageAndTheVersions) {
  stages::set_command_line({"/opt/kivran/KIVRAN_iDP_w64"});
  stages::WorkspaceSizes sizes;
  std::string options(100, ' ');
  real t0 = 0, t1 = 0, dt = 0;
  const std::string text = fatal([&] { stages::kivran_s1("", "", options, t0, t1, dt, sizes); });
  const control_passes::BuildIdentity& id = control_passes::build_identity();
  const std::string block =
      "   -x execute simulation (default)\n\n\n" + std::string(core::trim(id.build_text)) + "\n\n" +
      std::string(core::trim(id.compiler_text)) + "\n\n\nVELIX Version: 2.28.0\n\n\n\nQuadtree Version: 1.23.0\n\n" +
      "GIS module version: " + core::pad(id.build_identifier, 20) + "\nChecking netcdf version: \n";
  EXPECT_NE(text.find(block), std::string::npos) << text;
  EXPECT_NE(text.find("\nXMDF Library version: 99.99\n"), std::string::npos) << text;
}

// A .2dm named as the control file goes to the mesh import, which refuses a file that is not
// a mesh; a packaging run packages the model and ends before any control-file pass.
TEST_F(StageOne, MeshImportTakesA2dmAndPackagingEndsBeforeAnyPass) {
  std::string text = fatal([&] { run_s1({}, path("mesh.2dm")); });
  EXPECT_NE(text.find("ERROR 2411 - .2dm file is not a GUX .2dm format."), std::string::npos) << text;
  file("m1.kcf", kOneDomain);
  text = fatal([&] { run_s1({"-pm"}, path("m1.kcf")); });
  const std::size_t start = text.find("\nMODEL PACKAGE SPECIFIED\n");
  const std::size_t end = text.find("\nFINISHED MODEL PACKAGE\n");
  ASSERT_NE(start, std::string::npos) << text;
  ASSERT_NE(end, std::string::npos) << text;
  EXPECT_LT(start, text.find("\nFinished model package.\n"));
  EXPECT_LT(text.find("\nFinished model package.\n"), end);
  EXPECT_TRUE(fs::exists(dir_ / "pm_m1" / "pm.log"));
  EXPECT_EQ(text.find("Geometry Control File"), std::string::npos) << text;
}

TEST_F(StageOne, OneDOnlyControlFileKeepsItsExtension) {
  file("river.jcf", kOneDomain);
  run_s1({"-t"}, path("river.jcf"));
  EXPECT_TRUE(run().one_d_only);
  EXPECT_EQ(run().control_file, path("river.jcf"));
}

TEST_F(StageOne, SolverDispatch) {
  static int grid = 0, quadtree = 0;
  grid = quadtree = 0;
  real a[1] = {};
  std::int32_t ia[1] = {};
  logical4 l[1] = {};
  double d[1] = {};
  char c[4] = {' ', ' ', ' ', ' '};
  rs::stage_services().velix_initialise = [](real*, std::int32_t*, logical4*, double*, char*, std::size_t n) {
    EXPECT_EQ(n, 4u);
    ++grid;
  };
  rs::stage_services().ortis_initialise = [](real*, std::int32_t*, logical4*, double*, char*, std::size_t) {
    ++quadtree;
  };
  cs().solver_select = 2;
  stages::solver_initialise(a, ia, l, d, c, 1);
  cs().solver_select = 3;
  stages::solver_initialise(a, ia, l, d, c, 4);
  EXPECT_EQ(grid, 1);
  EXPECT_EQ(quadtree, 1);
  cs().solver_select = 1;
  const std::string text = fatal([&] { stages::solver_initialise(a, ia, l, d, c, 4); });
  EXPECT_NE(text.find("Should not be here solver_s4b incorrectly"), std::string::npos);
  cs().solver_select = 2;
  rs::stage_services().velix_initialise = nullptr;
  EXPECT_NE(fatal([&] { stages::solver_initialise(a, ia, l, d, c, 4); })
                .find("ERROR 0090 - The grid solver hand-over is not available in this build."),
            std::string::npos);
}

}  // namespace
}  // namespace kivran::testing

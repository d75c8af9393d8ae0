// The quadtree control file and the first scan of the geometry control file: settings,
// blocks and includes, their numbered messages, and the base grid they give.

#include <gtest/gtest.h>

#include <fstream>

#include "../../gis/tests/gis_test_support.h"
#include "cell_selection/qt_mesh.h"
#include "commands/control_settings.h"
#include "control_passes/block_grammar.h"
#include "control_passes/first_pass_settings.h"
#include "core/exit_state.h"
#include "core/run_options.h"
#include "core/terminator.h"
#include "quadtree_setup/qt_setup.h"

namespace kivran::testing {
namespace {

namespace cs = kivran::cell_selection;
namespace qs = kivran::quadtree_setup;

// The reader leaves its results in process-wide objects (the mesh model, the scenario slots, the
// file stack), so these tests run it on small files and then look at those objects or at the
// printed text.
class QtReader : public GisTest {
 protected:
  // The shared state has to be put back before each test, or a level or scenario set by one test
  // would show up in the next. The base set-up runs first.
  void SetUp() override {
    GisTest::SetUp();
    cs::qt_model().reset();
    control_passes::scenario_event_slots().reset();
    control_passes::control_file_stack().reset();
    control_passes::first_pass_settings().check_file_prefix.clear();
    commands::control_settings().files.verbose_on = false;
    core::run_options().quadtree_preprocess_only = false;
    qs::kgc_scan_counts() = {};
  }
  // Only the model and the scenario slots are cleared here. The file stack, check prefix, options
  // and scan counts rely on the next SetUp.
  void TearDown() override {
    cs::qt_model().reset();
    control_passes::scenario_event_slots().reset();
    GisTest::TearDown();
  }
  void write(const std::string& name, const std::string& text) { std::ofstream(path(name)) << text; }
  // Overwrites m.qcf and m.kgc on each call but touches no other file, so included files must be
  // written before it is called.
  void read(const std::string& qcf, const std::string& kgc) {
    write("m.qcf", qcf);
    write("m.kgc", kgc);
    qs::read_quadtree_control_file(0, path("m.qcf"), path("m.kgc"));
  }
  // For input that must stop the run: the read happens inside fatal, and the text it returns is
  // what the tests search for a message.
  std::string ends(const std::string& qcf, const std::string& kgc) {
    return fatal([&] { read(qcf, kgc); });
  }
};

// The .kgc's grid as the only level: 5 m cells over 1000 x 400 m.
const std::string kGrid = "Origin == 100 200\nCell Size == 5\nGrid Size (X,Y) == 1000, 400\n";
// Takes all three grid settings from the .kgc, so no level-1 polygon is needed. With kGrid this
// gives 1000 / 5 = 200 columns and 400 / 5 = 80 rows.
const std::string kFromKgc = "Model Origin and Extent == KGC\nBase Cell Size == KGC\nOrientation Angle == KGC\n";

struct FaultCase {
  const char* name;
  std::string qcf, kgc;
  // Looked for as a substring, so a case may give only the stable part of a message.
  const char* message;
};

class QtReaderFaults : public QtReader, public ::testing::WithParamInterface<FaultCase> {};

// Scenario A is selected and B is not, which is what makes "If Scenario == A" a taken block and
// "If Scenario == B" a skipped one in the cases below.
TEST_P(QtReaderFaults, EndTheRunWithTheirMessage) {
  const FaultCase& c = GetParam();
  auto& slots = control_passes::scenario_event_slots();
  slots.name(1) = "A";
  slots.is_selected(1) = true;
  const std::string text = ends(c.qcf, c.kgc);
  EXPECT_NE(text.find(c.message), std::string::npos) << text;
}

// Opens all n blocks before closing them, so the depth reaches n while the blocks still balance.
// With n = 11 the depth limit is then the only rule broken.
std::string nested_ifs(int n) {
  std::string s;
  for (int k = 0; k < n; ++k) s += "If Scenario == A\n";
  for (int k = 0; k < n; ++k) s += "End If\n";
  return s;
}

// Built from kGrid, kFromKgc and nested_ifs when the program starts. Globals of one source file
// are initialised in order of definition, so this table must stay below the two strings.
const FaultCase kFaults[] = {
    {"UnknownCommand", kFromKgc + "Fish == 1\n", kGrid,
     "ERROR 2809 - Unrecognised command in Quadtree Control File."},
    {"UnknownCommandLine", kFromKgc + "Fish == 1\n", kGrid, "Line: Fish == 1"},
    {"AngleText", "Orientation Angle == steep\n", kGrid,
     "ERROR 2808 - Unable to process \"Orientation Angle\" command in quadtree control file."},
    {"CellSizeText", "Base Cell Size == big\n", kGrid,
     "ERROR 2808 - Unable to process \"Base Cell Size\" command in quadtree control file."},
    {"ExtentText", "Model Origin and Extent == somewhere\n", kGrid,
     "ERROR 2808 - Unable to process \"Model Origin and Extent\" command in quadtree control file."},
    {"MethodMedium", "Quadtree Mesh Processing Method == Medium\n", kGrid,
     "ERROR 2808 - Unrecognised Quadtree Mesh Processing Method: Medium"},
    {"TwoNestingLayers", "Read GIS Nesting == a.mif\nRead GIS Nesting == a.mif\n", kGrid,
     "ERROR 2846 - Cannot have multiple \"Read GIS Nesting\" commands"},
    {"EndIfAlone", "End If\n", kGrid, "ERROR 0041 - \"End If\" or \"Else\" found in incorrect location [14]."},
    {"UntakenBlockNeverEnds", "If Scenario == B\nBase Cell Size == 5\n", kGrid, "ERROR 0040 - No \"End If\" specified for"},
    {"TakenBlockNeverEnds", "If Scenario == A\nBase Cell Size == 5\n", kGrid, "ERROR 0043 - Mismatch"},
    {"ElevenBlockLevels", nested_ifs(11), kGrid, "ERROR 0042 - Exceeded limit of 10 nested If Scenario/If Event levels."},
    {"KgcExtentMissing", kFromKgc, "Origin == 0 0\nCell Size == 5\n",
     "ERROR 2811 - Unable to read model origin / extent from .kgc."},
    {"NoLevel1Polygon", "Base Cell Size == 5\nOrientation Angle == 0\n", kGrid, "ERROR 2827 - No level 1 polyon found. "},
    {"OptimiseWithoutLevel1", "Base Cell Size == 5\nOrientation Angle == OPTIMISE\nModel Origin and Extent == KGC\n", kGrid,
     "ERROR 2834"},
    {"KgfRefused", kFromKgc, kGrid + "Read KGF == a.kgf\n", "ERROR 2815 - \"READ KGF\" not supported for quadtree model."},
    {"FcShapeRefused", kFromKgc, kGrid + "Read GIS FC Shape == fc.mif\n",
     "ERROR 2815 - \"FC Shape\" not supported for quadtree model."},
    {"GridSizeWithoutForm", kFromKgc, "Grid Size == 10, 20\n", "ERROR 2482 - (X,Y) or (N,M) after \"Grid Size\" Command."},
    {"OriginOneNumber", kFromKgc, "Origin == 10\n",
     "ERROR 2824 - Unexpected end of line while processing Quadtree .kgc line:"},
    {"OriginText", kFromKgc, "Origin == ten twenty\n", "ERROR 2824 - Processing Quadtree .kgc line:"},
    {"KgcEndIfAlone", kFromKgc, kGrid + "End If\n",
     "ERROR 0041 - \"End If\" or \"Else\" found in incorrect location [10]."},
    {"KgcBlockOpen", kFromKgc, kGrid + "If Scenario == A\n", "while reading .kgc file."},
};

// The case name becomes part of the test name, so names must be unique and hold only letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(Lines, QtReaderFaults, ::testing::ValuesIn(kFaults),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(QtReader, IncludesAndElseIfBranches) {
  auto& slots = control_passes::scenario_event_slots();
  slots.name(1) = "A";
  slots.is_selected(1) = true;
  write("inc.qcf", "If Scenario == X | Y\nBase Cell Size == 99\nElse If Scenario == A\nBase Cell Size == 10\nEnd If\n");
  read("Read File == inc.qcf\nModel Origin and Extent == KGC\nOrientation Angle == 0\n", kGrid);
  const cs::QtModel& q = cs::qt_model();
  // Stops the test here on failure, because the lines below index level 1.
  ASSERT_EQ(q.levels.size(), 1u);
  EXPECT_EQ(q.level(1).cell_size, 10);  // the else-if branch's, not the .kgc's
  EXPECT_EQ(q.level(1).n, 40);          // 400 m along y in rows
  EXPECT_EQ(q.level(1).m, 100);
  EXPECT_NE(out().find("WARNING 2812 - No quadtree nesting, largest nesting level = 1."), std::string::npos);
}

// m.qcf counts as the first file, so f1 to f9 make ten and only f9 holds settings. Rewriting f9 to
// include f10 adds the eleventh, which pins the limit from both sides.
TEST_F(QtReader, TenNestedFilesAreReadAnEleventhIsRefused) {
  for (int k = 1; k <= 9; ++k) write("f" + std::to_string(k) + ".qcf", k < 9 ? "Read File == f" + std::to_string(k + 1) + ".qcf\n" : kFromKgc);
  read("Read File == f1.qcf\n", kGrid);
  EXPECT_EQ(cs::qt_model().level(1).cell_size, 5);
  write("f9.qcf", "Read File == f10.qcf\n");
  write("f10.qcf", kFromKgc);
  const std::string text = ends("Read File == f1.qcf\n", kGrid);
  EXPECT_NE(text.find("ERROR 0001 - Exceeded limit of nested files"), std::string::npos) << text;
}

TEST_F(QtReader, BlankControlFileTakesTheKgcGrid) {
  write("m.kgc", "Origin == 100 200\nCell Size == 5\nGrid Size (X,Y) == 1000, 412.5\n");
  // Called directly because the helper would pass the path of m.qcf, and here the control file
  // name must be blank.
  qs::read_quadtree_control_file(0, "", path("m.kgc"));
  const cs::QtLevel& l = cs::qt_model().level(1);
  // 82.5 rows to the nearest whole number, halves away from zero; the box raised to N d.
  EXPECT_EQ(l.n, 83);
  EXPECT_EQ(l.m, 200);
  // 83 rows of 5 m give 415, not the 412.5 in the file.
  EXPECT_EQ(l.ymax, 415);
  EXPECT_EQ(l.x0, 100);
  EXPECT_EQ(l.y0, 200);
  EXPECT_EQ(out().find("CHECK 2810"), std::string::npos);
  std::array<double, 4> x{}, y{};
  // The outline keeps the size as written, so its top is at 612.5 although the rows reach 615.
  ASSERT_TRUE(qs::quadtree_outline_corners(x, y));
  EXPECT_EQ(x[1], 1100);
  EXPECT_EQ(y[2], 200 + 412.5);
}

TEST_F(QtReader, MissingSettingsComeFromTheKgcWithTheirChecks) {
  read("Model Origin and Extent == KGC\n", kGrid);
  const std::string o = out();
  const std::size_t size = o.find("CHECK 2810 - No \"Base Cell Size\" command specified in .qcf using cell size in .kgc");
  const std::size_t angle = o.find("CHECK 2810 - No \"Orientation Angle\" command specified in .qcf using angle in .kgc");
  ASSERT_NE(size, std::string::npos) << o;
  ASSERT_NE(angle, std::string::npos) << o;
  // The cell size check must be printed before the angle check. Both positions were asserted as
  // found above, since npos would make this comparison meaningless.
  EXPECT_LT(size, angle);
}

struct AngleCase {
  std::string kgc;
  double degrees;
};

TEST_F(QtReader, KgcOrientationGivesTheAngle) {
  // A second point along an axis gives that axis's direction; only one on the origin gives
  // 0. The angle form does not override an orientation point. N,M override X,Y.
  const AngleCase cases[] = {
      {"Origin == 10 10\nOrientation == 10 20\n", 90},
      {"Origin == 10 10\nOrientation == 10 0\n", -90},
      {"Origin == 10 10\nOrientation == 0 10\n", 180},
      {"Origin == 10 10\nOrientation == 20 20\n", 45},
      {"Origin == 10 10\nOrientation == 10 10\n", 0},
      {"Origin == 10 10\nOrientation == 20 20\nOrientation Angle == 30\n", 45},
      {"Origin == 10 10\nOrientation Angle == 30\n", 30},
  };
  for (const AngleCase& c : cases) {
    // Each case starts from an empty model, so an orientation point from the case before cannot
    // carry over.
    cs::qt_model().reset();
    // N counts rows and M columns: 80 x 10 m = 800 along x and 50 x 10 m = 500 along y. The X,Y
    // line comes last, so the 1 by 1 size would show if it won.
    write("m.kgc", c.kgc + "Cell Size == 10\nGrid Size (N,M) == 50, 80\nGrid Size (X,Y) == 1, 1\n");
    qs::scan_kgc(1, 0, path("m.kgc"));
    const cs::QtKgcGrid& g = cs::qt_model().kgc_grid;
    EXPECT_NEAR(g.angle, c.degrees, 1e-9) << c.kgc;
    EXPECT_EQ(g.size_x, 800);
    EXPECT_EQ(g.size_y, 500);
  }
}


// A STOP in the geometry control file ends the run without waiting for the user, or with
// the run-wide setting the process at once with status 0.
TEST_F(QtReader, KgcStopEndsTheRun) {
  core::ExitState& x = core::exit_state();
  // The exit state outlives the test, so it is copied here and put back at the end.
  const core::ExitState saved = x;
  for (const bool at_once : {false, true}) {
    // Set afresh each round, so the last check can tell whether the stop cleared it: cleared on an
    // ordinary stop, left alone when the process ends at once.
    x.prompt_at_exit = true;
    core::run_options().stop_ends_at_once = at_once;
    // Stays -1 unless a ProcessExit passes through, so a missing exit cannot be mistaken for
    // status 0.
    int status = -1;
    const std::string text = fatal([&] {
      try {
        // The refused Read KGF line after Stop would raise ERROR 2815 if scanning went on past the
        // stop.
        read(kFromKgc, kGrid + "Stop\nRead KGF == never.kgf\n");
      } catch (const core::ProcessExit& e) {
        status = e.status;
        // Rethrown so that fatal still sees the end of the run; this handler only notes the
        // status.
        throw;
      }
    });
    EXPECT_NE(text.find("\nReached STOP command in .kgc file."), std::string::npos) << text;
    EXPECT_EQ(text.find("ERROR 2815"), std::string::npos);
    EXPECT_EQ(status == 0, at_once) << status;
    EXPECT_EQ(x.prompt_at_exit, at_once);
  }
  x = saved;
  // SetUp does not reset this option, so it is switched off here for the tests that follow.
  core::run_options().stop_ends_at_once = false;
}
}  // namespace
}  // namespace kivran::testing

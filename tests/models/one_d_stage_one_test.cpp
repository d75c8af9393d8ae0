// A 1D/2D model through stage 1's 1D part: the 1D control file found by AUTO, a file read
// from a sibling folder, a scenario block with ELSE IF and the override file. The options
// are read and echoed, the 1D step reconciled with the 2D step, the network counted step by
// step, and the run ends because the model has no 1D node. Broken copies end at their fault.

#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>

#include "model_run.h"

namespace kivran::testing {
namespace {

constexpr const char* kNoNodes = "ERROR 1301 - No JOLDA nodes found.";

TEST(OneDStageOne, ReadsTheOptionsOfTheWholeTreeAndSizesTheNetwork) {
  const ModelRun r = run_model("one_d_stage_one", "model/model.kcf", "-b -nmb -t -s1 B");
  const std::vector<std::string> lines = r.console_lines();
  EXPECT_NE(r.status, 0);
  for (const char* line : {
           "JOLDA Input Filename: model/model.kcf",
           "...Assuming Free-Form JOLDA File Formats",
           "JOLDA Control File == model/model.jcf...redirecting input to this file.",
           "Read File == common/pits.jcf...redirecting input to this file.",
           "skipping scenario \"A\"",
           "including scenario \"B\"",
           "finished including scenario \"B\"",
           "JOLDA Final Control Commands are:",
           "Culvert Flow == Method C",
           "Pit Search Distance (m) == 20.",
           "Storage Above Structure Obvert (%) == 7.5",
           "Head Rate Limit == 0.3",  // from the override file
           "Automatically Determining JOLDA Array Sizes...",
           "Temporary memory (RAM) requested =          1 Mb",
           "Allocating additional 1600 Kb of temporary 1D domain memory (RAM)",
           "Found a total of 0 pit entry or depth-discharge curves.",
           "Checking connectors...",
           "Allocating temporary memory for a total of 0 table link objects.  Maximum number of line vertices is 0",
           "Setting Pit Search Distance to 20.m.",
           "Found 0 user-defined M channels.  Largest flow matrix is 1 rows by 1 cols.",
           "Found 0 Reporting Location Points.",
           "Allocating space for a total of 0 nodes, 0 channels and 0 connectors.",
           "Maximum number of control channels of any type: 0",
           "Allocating space for a maximum of 0 channels connected to a node",
           "...Set maximum NA table size to  33",
           "Counting Special Channels (BG, WR, CV, etc)...",
           "Allocating space for a maximum bridge table of   3 points",
           "Deallocating additional temporary 1D domain memory (RAM)",
           kNoNodes,
       })
    EXPECT_TRUE(contains_line(lines, line)) << line << "\n" << r.console;
  // 2 s of 2D against 0.5 s of 1D: four 1D steps.
  EXPECT_NE(
      line_starting(lines, "Specified 1D Timestep = 0.5 ").find("Iterations = 4   Adopted 1D Timestep = 0.5"),
      std::string::npos)
      << r.console;
}

// A network layer whose connectors form a chain and share a start: both faults are placed
// in the messages layer at their points, and the run goes on to the channels, which a layer
// of three attributes cannot give.
TEST(OneDStageOne, ConnectorFaultsOfTheNetworkLayerAreMarkedWhereTheyAre) {
  const fs::path dir = scratch_dir() / "one_d_stage_one";
  fs::copy(data_dir() / "one_d_stage_one", dir, fs::copy_options::recursive);
  std::ofstream(dir / "model" / "model.jcf", std::ios::app) << "Read GIS Network == ..\\gis\\1d_nwk_connectors.mif\n";
  const ModelRun r = run_model_in(dir, "model/model.kcf", "-b -nmb -t -s1 B");
  const std::vector<std::string> lines = r.console_lines();
  EXPECT_NE(r.status, 0);
  for (const char* line : {
           "Looking for 1D connectors...",
           "Checking connectors...",
           "XY: ERROR 1241 - 1D Connectors not digitised correctly - check directions of lines.",
           "XY: ERROR 1242 - More than one 1D Connector starting from same point.",
           "ERROR 1101 - Less than the mandatory 20 1d_nwk attributes found.",
       })
    EXPECT_TRUE(contains_line(lines, line)) << line << "\n" << r.console;
  if (!have_program("ogrinfo")) GTEST_SKIP() << "ogrinfo is not installed";
  const std::string layer = program_output("ogrinfo -ro -al -q '" + r.file("model/model_B_messages.mif").string() + "'");
  // A label stands one label size east and half a size south of its point; the size is a
  // hundredth of the northing extent of the lines' reference points (100 to 305): 2.05.
  std::size_t at = 0;
  for (const char* feature : {"Message (String) = ERROR 1241", "POINT (112.05 198.975)",
                              "Message (String) = ERROR 1242", "POINT (302.05 298.975)"}) {
    const std::size_t p = layer.find(feature, at);
    ASSERT_NE(p, std::string::npos) << feature << "\n" << layer;
    at = p;
  }
}

// A pipe network of C pipes with a connector, and a pit layer: the connectors, nodes,
// channels and pits are counted in stage 1 (the pit layer in the second sweep of the pit
// search), the structures are counted by kind, and the set-up runs into the completion stage
// of the 1D set-up: past the bed-level checks, the structure groups and primary channels, up
// to the section table checks, which this build does not have yet.
TEST(OneDStageOne, APipeNetworkIsCountedUpToTheSetUpCompletion) {
  const fs::path dir = scratch_dir() / "one_d_stage_one";
  fs::copy(data_dir() / "one_d_stage_one", dir, fs::copy_options::recursive);
  std::ofstream(dir / "model" / "model.jcf", std::ios::app)
      << "Read GIS Network == ..\\gis\\1d_nwk_pipes.mif\nRead GIS Pit == ..\\gis\\1d_pit_inlets.mif\n";
  const ModelRun r = run_model_in(dir, "model/model.kcf", "-b -nmb -t -s1 B");
  const std::vector<std::string> lines = r.console_lines();
  EXPECT_NE(r.status, 0);
  for (const char* line : {
           " Found 1 new 1D connectors.",
           "Looking for JOLDA node points...",
           "Looking for 1D channels and pits...",
           " Found 4 new JOLDA channels.  Maximum cross-section table size thus far: 2",
           " Found 5 JOLDA nodes to be created.",
           "Looking for 1D pits...",
           " Found 4 JOLDA nodes to be created.",
           "Found 0 Reporting Location Points.",
           "Number of culverts and culvert pits: 5",
           "Number of Q pits and Q channels: 3",
           "Found a total of 9 1D nodes.  9 JOLDA nodes and 0 external 1D scheme nodes.",
           "Outputting 1D input data...",
           "Checking for mismatches in 1D node/channel bed levels...",
           "Setting up 1D structure groups...",
           "Setting up primary upstream and downstream channels...",
           "NoXY: ERROR 0090 - The 1D section table checks are not available in this build.",
       })
    EXPECT_TRUE(contains_line(lines, line)) << line << "\n" << r.console;
  EXPECT_FALSE(contains_line(lines, "ERROR 0090 - The channel structure checks are not available in this build."));
  EXPECT_FALSE(contains_line(lines, "NoXY: ERROR 0090 - The 1D set-up completion stage is not available in this build."));
}

// The computer's own override file is read after the common one, so its value stands.
TEST(OneDStageOne, TheComputersOwnOverrideFileHasTheLastWord) {
  char host[256] = {};
  ASSERT_EQ(::gethostname(host, sizeof host - 1), 0);
  const fs::path dir = scratch_dir() / "one_d_stage_one";
  fs::copy(data_dir() / "one_d_stage_one", dir, fs::copy_options::recursive);
  const std::string own = std::string("_KIVRAN_Override_") + host + ".kcf";
  std::ofstream(dir / "model" / own) << "1D Head Rate Limit == 0.25\n";
  const ModelRun r = run_model_in(dir, "model/model.kcf", "-b -nmb -t -s1 B");
  const std::vector<std::string> lines = r.console_lines();
  EXPECT_TRUE(contains_line(lines, "Directing data input to KIVRAN OVERRIDE file: model/" + own)) << r.console;
  EXPECT_TRUE(contains_line(lines, "Head Rate Limit == 0.25")) << r.console;
  EXPECT_FALSE(contains_line(lines, "Head Rate Limit == 0.3")) << r.console;
  EXPECT_TRUE(contains_line(lines, kNoNodes)) << r.console;
}

struct BrokenCase {
  const char* name;
  const char* file;  // under model/
  const char* append;
  const char* first_message;
  const char* second_message;  // "" when none
};

class BrokenOneDModel : public ::testing::TestWithParam<BrokenCase> {};

TEST_P(BrokenOneDModel, EndsAtItsFault) {
  const BrokenCase& c = GetParam();
  const fs::path dir = scratch_dir() / "one_d_stage_one";
  fs::copy(data_dir() / "one_d_stage_one", dir, fs::copy_options::recursive);
  std::ofstream(dir / "model" / c.file, std::ios::app) << c.append;
  const ModelRun r = run_model_in(dir, "model/model.kcf", "-b -nmb -t -s1 B");
  const std::vector<std::string> lines = r.console_lines();
  EXPECT_NE(r.status, 0);
  EXPECT_TRUE(contains_line(lines, c.first_message)) << r.console;
  if (*c.second_message != '\0') EXPECT_TRUE(contains_line(lines, c.second_message)) << r.console;
  EXPECT_FALSE(contains_line(lines, kNoNodes));
}

const BrokenCase kBroken[] = {
    {"DefineEventOutsideTheEventFile", "model.jcf", "Define Event == Storm\nEnd Define\n",
     "ERROR 0025 - \"Define Event == \" can only occur in the \"Event File == \" file.", ""},
    {"DefinitionNotClosed", "events.jcf", "Define Event == Storm\nDefine Event == Dry\n",
     "ERROR 0026 - No \"End Define\" specified for \"Define Event == Storm\"", ""},
    {"SkippedBlockNotClosed", "model.jcf", "If Scenario == A\n  Froude Check == 2\n",
     "ERROR 0040 - No \"End If\" specified for \"If Scenario or If Event == A\"", ""},
    {"EndIfAtLevelZero", "model.jcf", "End If\n",
     "ERROR 0041 - \"End If\" or \"Else\" found in incorrect location [01].",
     "ERROR 1308 - Reading parameter/option in: \"End If\""},
    {"TwoNumbersForThreeRatios", "model.jcf", "Culvert Critical H/D == 0.8 1.1\n",
     "ERROR 1308 - Reading parameter/option in: \"Culvert Critical H/D == 0.8 1.1\"", ""},
};
INSTANTIATE_TEST_SUITE_P(Models, BrokenOneDModel, ::testing::ValuesIn(kBroken),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kivran::testing

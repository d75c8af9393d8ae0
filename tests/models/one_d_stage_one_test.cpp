// A 1D/2D model through stage 1's 1D part: the 1D control file found by AUTO, a file read
// from a sibling folder, a scenario block with ELSE IF and the override file. The options
// are read and echoed, the 1D step reconciled with the 2D step, the network counted step by
// step, and the run ends because the model has no 1D node. Broken copies end at their fault.

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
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

// The pipe model: 0.6 m C pipes with a connector, a pit layer of two Q pits without IDs,
// an R pit and a Q pit off the network that the pit search draws to the last pipe's end,
// and the pit inlet database of the Q pits' curve (`curve` replaces its rows when given);
// with `node_layer` a network layer of one node point at the first pipe's upstream end
// comes first.
fs::path pipe_model(const std::string& curve = {}, bool node_layer = false) {
  const fs::path dir = scratch_dir() / "one_d_stage_one";
  fs::copy(data_dir() / "one_d_stage_one", dir, fs::copy_options::recursive);
  std::ofstream(dir / "model" / "model.jcf", std::ios::app)
      << "Pit Inlet Database == ..\\common\\pit_inlets.csv\n"
      << (node_layer ? "Read GIS Network == ..\\gis\\1d_nwk_nodes.mif\n" : "")
      << "Read GIS Network == ..\\gis\\1d_nwk_pipes.mif\nRead GIS Pit == ..\\gis\\1d_pit_inlets.mif\n";
  std::ofstream(dir / "model" / "model.kcf", std::ios::app) << "Verbose == ON\n";
  if (!curve.empty()) std::ofstream(dir / "common" / "grate.csv") << curve;
  return dir;
}

// Every line, in this order, among the run's lines.
void expect_in_order(const std::vector<std::string>& lines, std::initializer_list<const char*> wanted,
                     const std::string& console) {
  auto at = lines.begin();
  for (const char* w : wanted) {
    at = std::find(at, lines.end(), std::string(w));
    ASSERT_NE(at, lines.end()) << w << "\n" << console;
  }
}

// Stage 1 counts the connectors, nodes, channels and pits (the pit layer in the second
// sweep of the pit search) and the structures by kind; set-up stage 3 reads the same layers
// into tables of those sizes through the same reader: the same channels in the same order,
// each node numbered and named alike (the pipe ends moved onto the connector's end join P4),
// the pits' nodes found at the channel ends stage 1 found, the Q pits' curve from the
// database. The set-up goes on through the cross-section interpolation (the pits take no
// section) and the manholes to the nodes' storage tables, which the pipes' own sections and
// the pits' nodal areas give, and reads and checks the 1D boundaries. The pits lie off the
// 2D domain: each is told it links to no cell, and its inlet is raised out of reach, so the
// check ends clean.
TEST(OneDStageOne, APipeNetworkIsStoredInStageThreeAsStageOneCountedIt) {
  const ModelRun r = run_model_in(pipe_model(), "model/model.kcf", "-b -nmb -t -s1 B");
  const std::vector<std::string> lines = r.console_lines();
  EXPECT_EQ(r.status, 0) << r.console;
  std::size_t unlinked = 0;
  for (const std::string& l : lines)
    if (l == "XY: WARNING 2123 - Pit or node does not connect to an active cell within any 2D domain - 2D link ignored.")
      ++unlinked;
  EXPECT_EQ(unlinked, 4u) << r.console;
  EXPECT_EQ(r.console.find("ERROR"), std::string::npos) << r.console;
  expect_in_order(lines,
                  {
                      // Stage 1.
                      "Found a total of 1 pit entry or depth-discharge curves.",
                      " Found 1 new 1D connectors.",
                      "Looking for JOLDA node points...",
                      "Looking for 1D channels and pits...",
                      " Found 4 new JOLDA channels.  Maximum cross-section table size thus far: 2",
                      " Found 5 JOLDA nodes to be created.",
                      "Looking for 1D pits...",
                      " Found 4 JOLDA nodes to be created.",
                      "Allocating space for a total of 9 nodes, 8 channels and 1 connectors.",
                      "Number of culverts and culvert pits: 5",
                      "Number of Q pits and Q channels: 3",
                      "Allocating space for a maximum of 3 channels connected to a node",
                      "Found a total of 9 1D nodes.  9 JOLDA nodes and 0 external 1D scheme nodes.",
                      // Set-up stage 3.
                      "Setting Up 1D...",
                      "Stored a total of 1 pit entry and depth discharge curves.",
                      " Read 1 1D connectors.",
                      " Read     0 1D nodes.",
                      "Reading 1D channels and pits...",
                      "Read Channel: (No     1 of     8)  P3",
                      "...Created Node: (No     1 of     9)  P3.1",
                      "...Created Node: (No     2 of     9)  P3.2",
                      "Read Channel: (No     2 of     8)  P1",
                      "...Created Node: (No     3 of     9)  P1.1",
                      "...Created Node: (No     4 of     9)  P1.2",
                      "Read Channel: (No     3 of     8)  P2",
                      "Read Channel: (No     4 of     8)  P4",
                      "...Created Node: (No     5 of     9)  P4.2",
                      " Read 4 JOLDA channels.",
                      " Created 5 new JOLDA nodes.",
                      "Reading 1D pits...",
                      "Read Channel: (No     5 of     8)  $$PIT$$",
                      "...Created Node: (No     6 of     9)  ",
                      "Read Channel: (No     6 of     8)  $$PIT$$",
                      "...Created Node: (No     7 of     9)  ",
                      "Read Channel: (No     7 of     8)  R1",
                      "...Created Node: (No     8 of     9)  R1.1",
                      "Read Channel: (No     8 of     8)  Q9",
                      "...Created Node: (No     9 of     9)  Q9.1",
                      " Read 4 JOLDA channels.",
                      " Created 4 new JOLDA nodes.",
                      "Number of C  (Circular) Culverts ........ 4",
                      "Number of Q  (Depth-Discharge) Pits ..... 3",
                      "Number of R  (Rectangular) Structures ... 1",
                      "...Channel Types/Flags OK.",
                      // Every node and channel counted was read (else ERROR 1255).
                      "Found a total of 9 nodes and 8 channels",
                      "Interpolating any missing cross-section properties...",
                      "...Interpolated 0 cross-sections.",
                      "Checking manholes...",
                      "Reading/Calculating nodal storage (NA) tables...",
                      // A dot for each of the five nodes whose storage comes from its pipes; the
                      // pits' nodes take their nodal areas.
                      "........Finished.",
                      "Checking for invalid channel lengths...",
                      // The boundary reader follows AUTO to the 1D control file as stage 1 did.
                      "Reading boundary condition data...",
                      "JOLDA Control File == model/model.jcf...redirecting input to this file.",
                      "Finished reading JOLDA BCs.  Unread BCs =    0",
                      "...Finished checking boundary condition data.",
                      "...Finished Setting Up 1D",
                      // The completion stage of the 1D set-up.
                      "Outputting 1D input data...",
                      "Checking for mismatches in 1D node/channel bed levels...",
                  },
                  r.console);
  EXPECT_EQ(r.console.find("ERROR 1353"), std::string::npos) << r.console;  // every node has storage
  EXPECT_EQ(r.console.find("model/AUTO"), std::string::npos) << r.console;
  for (const char* absent : {"ERROR 1255 - Number of found and requested nodes and/or channels different.",
                             "ERROR 0090 - The channel structure checks are not available in this build."})
    EXPECT_FALSE(contains_line(lines, std::string("NoXY: ") + absent)) << r.console;
  EXPECT_EQ(r.console.find("ERROR 1118"), std::string::npos) << r.console;
  EXPECT_EQ(r.console.find("ERROR 1033"), std::string::npos) << r.console;  // pits need no section
}

// The curve's rows reach the pits of stage 3: a curve that starts above zero depth is
// ERROR 0116 at each Q pit, placed where the stored pit channel stands: midway down the two
// pits on pipe ends, and midway from the pit off the network to the pipe end it was drawn to.
TEST(OneDStageOne, StageThreeChecksThePitCurvesAtTheStoredPits) {
  const ModelRun r = run_model_in(pipe_model("Depth,Q\n0.1,0\n0.3,0.2\n"), "model/model.kcf",
                                  "-b -nmb -t -s1 B");
  const std::vector<std::string> lines = r.console_lines();
  EXPECT_NE(r.status, 0);
  for (const char* line :
       {"XY: ERROR 0116 - First pair of values for yQ curve \"Grate\" for Pit \"$$PIT$$\" are not 0,0.",
        "XY: ERROR 0116 - First pair of values for yQ curve \"Grate\" for Pit \"Q9\" are not 0,0.",
        "First Depth-Flow Values = 0.1, 0.", "NoXY: ERRORS found in 1D input data."})
    EXPECT_TRUE(contains_line(lines, line)) << line << "\n" << r.console;
  if (!have_program("ogrinfo")) GTEST_SKIP() << "ogrinfo is not installed";
  const std::string layer = program_output("ogrinfo -ro -al -q '" + r.file("model/model_B_messages.mif").string() + "'");
  // Each label stands 10 east and 10 south of its message's point: the pits at (50, 500)
  // and (100, 500) run 10 up from their nodes, so midway is 5 up; Q9 at (203, 504) runs to
  // P4's end at (200, 500).
  std::size_t at = 0;
  for (const char* feature : {"Pit \"$$PIT$$\" are not 0,0.", "POINT (60 495)", "Pit \"$$PIT$$\" are not 0,0.",
                              "POINT (110 495)", "Pit \"Q9\" are not 0,0.", "POINT (211.5 492"}) {
    const std::size_t p = layer.find(feature, at);
    ASSERT_NE(p, std::string::npos) << feature << "\n" << layer;
    at = p;
  }
}

// A node point of a network layer is counted by the node step of stage 1 and read by the node
// pass of stage 3 as node 1; the first pipe's upstream end joins it rather than making a node.
TEST(OneDStageOne, ANodePointIsReadByTheNodePassOfBothStages) {
  const ModelRun r = run_model_in(pipe_model({}, true), "model/model.kcf", "-b -nmb -t -s1 B");
  expect_in_order(r.console_lines(),
                  {
                      " Found     1 new 1D nodes.",
                      " Found 4 JOLDA nodes to be created.",
                      "Allocating space for a total of 9 nodes, 8 channels and 1 connectors.",
                      "Setting Up 1D...",
                      "...Added Standard Node: (No     1 of     9)  N0",
                      " Read     1 1D nodes.",
                      "Read Channel: (No     2 of     8)  P1",
                      "...Created Node: (No     4 of     9)  P1.2",
                      " Created 4 new JOLDA nodes.",
                      "Found a total of 9 nodes and 8 channels",
                      "...Interpolated 0 cross-sections.",
                  },
                  r.console);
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

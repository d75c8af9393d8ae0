// A pipe network under a street, checked through the console program: four 0.6 m pipes,
// a connector, two grated pits without IDs on pipe ends (one at a manhole), a kerb inlet on
// the upstream end and a grated pit the pit search draws to the last pipe's end. Every pit
// drains the 2D cell under it, whose ground (10.5 m plus the 0.002 m wet/dry depth) gives
// the pit its inlet level; the check run ends clean.

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>

#include "model_run.h"

namespace kivran::testing {
namespace {

std::size_t count_of(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// The check run, made by the first test that needs it; the others read its files.
const ModelRun& pipes_run() {
  static const ModelRun run = run_model("one_d_pipes", "model/pipes.kcf");
  return run;
}

TEST(OneDPipes, TheCheckRunEndsTestedOkWithEveryPitLinkedToItsCell) {
  const ModelRun& r = pipes_run();
  EXPECT_EQ(r.status, 0) << r.console;
  EXPECT_NE(r.text("model/_ KIVRAN Simulations.log").find("Tested OK: pipes   pipes.kcf"), std::string::npos)
      << r.console;
  const std::vector<std::string> lines = r.console_lines();
  for (const char* line : {"Number automatic pit/node connections connected = 4",
                           "Number automatic pit/node connections ignored = 0",
                           "Maximum number SX cells linked to a 1D node = 1",
                           "Checking for mismatches in 1D node/channel bed levels...",
                           "...Finished Outputting 1D input data"})
    EXPECT_TRUE(contains_line(lines, line)) << line << "\n" << r.console;
  // No pit lies below its pipes, every inlet node is a pit's own, every pit has inverts.
  for (const char* absent : {"ERROR", "WARNING 1278", "WARNING 1279", "WARNING 2124"})
    EXPECT_EQ(r.console.find(absent), std::string::npos) << absent << "\n" << r.console;
}

// The channel and node files, by hand: the pipes as given; the pits, 0.001 m long, at
// their inlets' level 10.502; the kerb inlet 0.3 m high; the nodes below the pits keep the
// pipes' beds (less 0.001) and the inlet nodes take the cells' level.
TEST(OneDPipes, ChannelAndNodeFilesShowThePitsAtTheirCellsLevel) {
  const ModelRun& r = pipes_run();
  const std::vector<std::string> chan = r.lines("model/results/plot/csv/pipes_1d_Chan.csv");
  for (const char* row : {
           "     2,\"P1\",\"P1.1\",\"MH1\",\"------\",\"P2\",\"C\",            50.0,   0.000,   0.013,   0.2,    10.000,     "
           "9.900,    10.600,    10.600,    10.500,    10.500,     0.000",
           "     5,\"MH1:P\",\"MH1:0\",\"MH1\",\"------\",\"------\",\"Q\",             0.0,   0.000,   0.012,   0.0,    "
           "10.502,    10.502,    10.502,    10.502,    10.502,    10.502,     0.000",
           "     7,\"R1\",\"R1.1\",\"P1.1\",\"------\",\"------\",\"R\",             0.0,   0.000,   0.012,   0.0,    10.502,  "
           "  10.502,    10.802,    10.802,    10.802,    10.802,     0.000",
           "     8,\"Q9\",\"Q9.1\",\"P4.2\",\"------\",\"------\",\"Q\",             0.0,   0.000,   0.012,   0.0,    10.502,  "
           "  10.502,    10.502,    10.502,    10.502,    10.502,     0.000",
       })
    EXPECT_TRUE(contains_line(chan, row)) << row << "\n" << r.text("model/results/plot/csv/pipes_1d_Chan.csv");
  const std::vector<std::string> node = r.lines("model/results/plot/csv/pipes_1d_Node.csv");
  for (const char* row : {"     1,\"MH1\",       9.899,      15.541,    3,\"P1\",\"P2\",\"MH1:P\"",
                          "     4,\"P1.1\",       9.999,      15.641,    2,\"P1\",\"R1\"",
                          "     6,\"MH1:0\",      10.502,      15.502,    1,\"MH1:P\"",
                          "     9,\"Q9.1\",      10.502,      15.502,    1,\"Q9\""})
    EXPECT_TRUE(contains_line(node, row)) << row << "\n" << r.text("model/results/plot/csv/pipes_1d_Node.csv");
  const std::string jof = r.text("model/results/pipes.jof");
  EXPECT_NE(jof.find("          Q PIT DATA"), std::string::npos) << jof;
  EXPECT_EQ(count_of(jof, "    Grate\n"), 3u) << jof;  // the three Q pits' inlet curve
  // The pit at the manhole: one pit, ground at its inlet, bottom at the manhole's bed, 0.603
  // deep, 1 m wide (its width not given), its inlet curve's area 0.25 and entry width 0.9
  // (pit_inlets.csv), width multiplier 1.
  EXPECT_NE(jof.find("            MH1:P   Channel    1    10.502     9.899     0.603     1.000      0.25       0.900"
                     "       1.000    Grate\n"),
            std::string::npos)
      << jof;
  EXPECT_NE(jof.find("               R1         R    2    10.502    10.502    10.802    10.802"), std::string::npos)
      << jof;
}

// Each pit's SX cell in the link check layer: the pit at (50, 510) drains the cell 50-55 by
// 500-505 under its point less the 10 m pit channel offset; the pit that the search drew to
// the last pipe's end drains the cell under the pit itself (203, 504). The manhole layer
// holds the given C manhole.
TEST(OneDPipes, CheckLayersPlaceEachPitOnItsCellAndTheManholeAtItsNode) {
  if (!have_program("ogrinfo")) GTEST_SKIP() << "ogrinfo is not installed";
  const ModelRun& r = pipes_run();
  const std::string links = program_output("ogrinfo -ro -al -q '" + r.file("model/check/pipes_1d_to_2d_check.mif").string() + "'");
  EXPECT_EQ(count_of(links, "OGRFeature("), 4u) << links;
  std::size_t at = links.find("Primary_Node (String) = MH1:0");
  ASSERT_NE(at, std::string::npos) << links;
  EXPECT_NE(links.find("POLYGON ((55 505,55 500,50 500,50 505,55 505))", at), std::string::npos) << links;
  at = links.find("Primary_Node (String) = Q9.1");
  ASSERT_NE(at, std::string::npos) << links;
  EXPECT_NE(links.find("POLYGON ((205 505,205 500,200 500,200 505,205 505))", at), std::string::npos) << links;
  EXPECT_EQ(count_of(links, "Z_Bed_1D (Real) = 10.502"), 4u) << links;
  EXPECT_EQ(count_of(links, "Lowest_ZC_2D (Real) = 10.5\n"), 4u) << links;
  const std::string mh = program_output("ogrinfo -ro -al -q '" + r.file("model/check/pipes_mhc_check.mif").string() + "'");
  at = mh.find("ID (String) = MH1");
  ASSERT_NE(at, std::string::npos) << mh;
  EXPECT_NE(mh.find("Type (String) = C", at), std::string::npos) << mh;
  EXPECT_NE(mh.find("Invert_Level (Real) = 9.899", at), std::string::npos) << mh;
  const std::string pits = program_output("ogrinfo -ro -al -q '" + r.file("model/check/pipes_pit_A_check.mif").string() + "'");
  EXPECT_EQ(count_of(pits, "OGRFeature("), 4u) << pits;
  // Each pit with its inlet's SX connection and level; a grated pit keeps its width of 1.
  at = pits.find("ID (String) = Q9");
  ASSERT_NE(at, std::string::npos) << pits;
  for (const char* field : {"Inlet_Type (String) = Grate", "Width (Real) = 1", "Conn_2D (String) = SX",
                            "Number_of (Integer) = 1", "Invert (Real) = 10.502"})
    EXPECT_NE(pits.find(field, at), std::string::npos) << field << "\n" << pits;
  EXPECT_EQ(count_of(pits, "Invert (Real) = 10.502"), 4u) << pits;
  // Besides the projection's warning, only the manhole check of the last pipe's end, where
  // one culvert meets a pit.
  const std::string messages = program_output("ogrinfo -ro -al -q '" + r.file("model/pipes_messages.mif").string() + "'");
  EXPECT_EQ(count_of(messages, "OGRFeature("), 2u) << messages;
  EXPECT_NE(messages.find("WARNING 0307 - No MI Projection specified."), std::string::npos) << messages;
  EXPECT_NE(messages.find("CHECK 1402 - More than one culvert connected but could not create manhole at Node \"P4.2\"."),
            std::string::npos)
      << messages;
}

// The storm through the program, in either precision: 60 mm of rain on the 25000 m2 street
// (1500 m3) ponds and drains into the pits, whose cells take each pit node's level and give
// back its inflow as a source; the network passes it through an outlet pipe to a tail level
// below its invert. What the street's account sends down its SX cells is what the network's
// account takes from them, and each account and the two together close within 0.5 % of the
// rain.
TEST(OneDPipes, TheStormDrainsThroughThePitsAndTheVolumeCloses) {
  const ModelRun r = run_model("one_d_pipes", "model/storm.kcf", "-b -nmb");
  ASSERT_EQ(r.status, 0) << r.console;
  EXPECT_FALSE(line_starting(r.console_lines(), "Run Finished ..... Steps completed: ").empty()) << r.console;
  EXPECT_EQ(r.console.find("ERROR"), std::string::npos) << r.console;
  // No plot output: the run's end still closes the three plot-object layers before its sweep.
  const std::size_t sweep = r.console.find("Closing any unclosed GIS layers...");
  ASSERT_NE(sweep, std::string::npos) << r.console;
  EXPECT_EQ(r.console.find("storm_PLOT_", sweep), std::string::npos) << r.console.substr(sweep);
  EXPECT_NE(r.console.find("storm_PLOT_P.mif]..."), std::string::npos) << r.console;
  // Every layer of a clean run is closed where it is finished: nothing is left for the sweep.
  EXPECT_EQ(r.console.find("WARNING 0255"), std::string::npos) << r.console.substr(sweep);

  constexpr double kRain = 1500.0, kClose = 0.005 * kRain;
  const auto both = csv_columns(r.lines("model/results/storm_MB.csv"));
  ASSERT_EQ(both.count("Tot Vol In"), 1u);
  const double in = sum_of(both.at("Tot Vol In"));
  EXPECT_NEAR(in, kRain, kClose);
  EXPECT_NEAR(in - sum_of(both.at("Tot Vol Out")), both.at("Tot Vol").back(), kClose);
  EXPECT_LT(std::fabs(both.at("Cum Vol Err").back()), kClose);

  const auto two_d = csv_columns(r.lines("model/results/storm_MB2D.csv"));
  const auto one_d = csv_columns(r.lines("model/results/storm_MB1D.csv"));
  ASSERT_EQ(two_d.count("Jo SX V Out"), 1u);
  ASSERT_EQ(one_d.count("SX2D V In"), 1u);
  const double drained = sum_of(one_d.at("SX2D V In"));
  EXPECT_GT(drained, 50.0);  // the pits take a real share of the storm
  EXPECT_NEAR(sum_of(two_d.at("Jo SX V Out")), drained, 0.01 * drained);
  EXPECT_NEAR(sum_of(two_d.at("Jo SX V In")), 0.0, 1e-6);  // the pits never surcharge
  EXPECT_LT(std::fabs(two_d.at("Cum V Error").back()), kClose);
  EXPECT_LT(std::fabs(one_d.at("Cum Vol Err").back()), kClose);
  const double out = sum_of(one_d.at("H V Out"));
  EXPECT_GT(out, 0.5 * drained);  // most of it has left by the tail by the end
  EXPECT_NEAR(drained - out, one_d.at("Total Vol").back() - one_d.at("Total Vol").front(), kClose);

  // Every pit (the kerb inlet and the three grated pits, whose curves give them their flow)
  // and the outlet pipe carry flow in the 1D series every minute, from the street to the
  // pipes only.
  const auto q = csv_columns(r.lines("model/results/plot/csv/storm_1d_Q.csv"));
  EXPECT_EQ(q.at("Time (h)").size(), 61u);
  for (const char* c : {"Q R1 [storm]", "Q MH1:P [storm]", "Q P2:P [storm]", "Q Q9 [storm]", "Q P5 [storm]"}) {
    ASSERT_EQ(q.count(c), 1u) << c << "\n" << r.text("model/results/plot/csv/storm_1d_Q.csv");
    const std::vector<double>& v = q.at(c);
    EXPECT_GT(*std::max_element(v.begin(), v.end()), 0.01) << c;
    EXPECT_GE(*std::min_element(v.begin(), v.end()), 0.0) << c;
  }
}

// A located message is written once to the console and the log; an ERROR is also echoed,
// its first line only, to standard error unless the run asks for no echo (-stderr0).
TEST(OneDPipesMessages, AnErrorIsWrittenOnceToTheConsoleAndTheLogAndEchoedToStandardError) {
  const std::string line = "XY: ERROR 0116 - First pair of values for yQ curve \"Grate\" for Pit \"Q9\" are not 0,0.";
  for (const bool echo : {true, false}) {
    const fs::path dir = scratch_dir() / ("one_d_pipes_" + std::to_string(echo));
    fs::copy(data_dir() / "one_d_pipes", dir, fs::copy_options::recursive);
    std::ofstream(dir / "common" / "grate.csv") << "Depth,Q\n0.1,0\n0.3,0.2\n";
    const fs::path err = dir / "stderr.txt";
    const std::string cmd = "cd '" + dir.string() + "' && '" + KIVRAN_PROGRAM + "' -b -nmb -t " +
                            (echo ? "" : "-stderr0 ") + "model/pipes.kcf 2>'" + err.string() + "' </dev/null";
    std::string out;
    FILE* p = popen(cmd.c_str(), "r");
    char buf[4096];
    while (std::size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
    EXPECT_NE(pclose(p), 0);
    EXPECT_EQ(count_of(out, line + "\n"), 1u) << out;
    EXPECT_EQ(count_of(out, "First Depth-Flow Values = 0.1, 0.\n"), 3u) << out;  // one per Q pit
    EXPECT_EQ(count_of(read_text(dir / "model" / "pipes.klf"), line + "\n"), 1u);
    const std::string e = read_text(err);
    EXPECT_EQ(count_of(e, line + "\n"), echo ? 1u : 0u) << e;
    EXPECT_EQ(e.find("First Depth-Flow Values"), std::string::npos) << e;
  }
}

}  // namespace
}  // namespace kivran::testing

// A creek in its floodplain run as a check: two open channels whose sections come from
// table-link lines, a box culvert between them and a broad-crested weir at the outlet, both banks linked to
// the floodplain by HX lines with CN connections at their ends. The 1D network is counted
// and sized from the layers, with an inflow and a tail level from the boundary database,
// then read by the set-up into tables of those sizes and taken through its checks: the
// nodes' storage from the channels' sections, and the boundaries read from the database.
// The CN lines find the nodes made at the channel ends, the HX lines take their shares from
// them, and the check ends clean.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <map>
#include <numeric>
#include <set>
#include <sstream>

#include "kivran_testing.h"
#include "model_run.h"
#include "qgis_check.h"
#include "result_readers.h"
#include "viewer_readers.h"

namespace kivran::testing {
namespace {

TEST(OneDCreek, TheNetworkItsSectionsAndItsBankLinksAreFoundAndSized) {
  const ModelRun r = run_model("one_d_creek", "model/creek.kcf", "-b -nmb -t");
  const std::vector<std::string> lines = r.console_lines();
  ASSERT_EQ(r.status, 0) << r.console;
  for (const char* line : {
           "Trying to read XZ data from columns: 1,2 in tables/xs_creek.csv",
           "Found     2 new cross-section, nodal area and/or bridge objects.  Total found:     2",
           "Allocating temporary memory for a total of 2 table link objects.  Maximum number of line vertices is 2",
           " Found 4 new JOLDA channels.  Maximum cross-section table size thus far: 21",
           " Found 5 JOLDA nodes to be created.",
           "Allocating space for a total of 5 nodes, 4 channels and 0 connectors.",
           // The table sizes: the largest section the table links found, no nodal-area table
           // of its own (the set-up makes them: 33 levels at most with their tapered tops).
           "Allocating space for maximum number points in CS tables of   21",
           "Allocating space for maximum number points in NA tables of    0",
           "...Set maximum NA table size to  33",
           " HX boundaries automatically detected from KIVRAN",
           "     1 HT boundaries with a maximum table size of    2",
           "     1 QT boundaries with a maximum table size of    4",
           "Found a total of 5 1D nodes.  5 JOLDA nodes and 0 external 1D scheme nodes.",
           // The set-up's reading pass stores what the counting found.
           " Read JOLDA cross-section, nodal area and/or bridge objects     1 to     2 of     2.",
           " Read 4 JOLDA channels.",
           " Created 5 new JOLDA nodes.",
           "Interpolating any missing cross-section properties...",
           "Checking manholes...",
           "Reading/Calculating nodal storage (NA) tables...",
           // Each of the five nodes takes its storage from the creek, culvert and weir sections.
           "........Finished.",
           "JOLDA BC #    1 of    2 was a \"QT\" at Node C1.1 with 4 points from \"inflow\" in bc_dbase/bc_dbase.csv",
           "JOLDA BC #    2 of    2 was a \"HT\" at Node W1.2 with 2 points from \"tail\" in bc_dbase/bc_dbase.csv",
           "Finished reading JOLDA BCs.  Unread BCs =    0",
           "Checking HT boundaries...",
           "Checking QT boundaries...",
           "...Finished checking boundary condition data.",
           // The structures phase lists the channel properties, and the set-up ends.
           "Found 0 VPOs connected to 1D network.",
           "...Finished Setting Up 1D",
           // Each of the eight CN lines snaps to a node made at a channel end.
           "Found     8 1D connections",
           "-t option specified: Testing of input only.",
       })
    EXPECT_TRUE(contains_line(lines, line)) << line << "\n" << r.console;
  EXPECT_EQ(r.console.find("ERROR 1353"), std::string::npos) << r.console;
  EXPECT_EQ(r.console.find("ERROR 1021"), std::string::npos) << r.console;  // each table's channel is of its kind
  // A valid model checks clean: no error, and no warning beyond the run's surroundings.
  EXPECT_EQ(r.console.find("ERROR"), std::string::npos) << r.console;
  EXPECT_EQ(r.console.find("WARNING 1"), std::string::npos) << r.console;
  EXPECT_EQ(r.console.find("WARNING 2"), std::string::npos) << r.console;
  EXPECT_EQ(r.console.find("WARNING 0255"), std::string::npos) << r.console;
  EXPECT_NE(r.text("model/creek.ksf").find("Simulation Start Test == SUCCESSFUL"), std::string::npos);
  EXPECT_NE(r.text("model/_ KIVRAN Simulations.log").find("Tested OK: creek   creek.kcf"), std::string::npos);
}

// What the check writes of the network, read back as a modeller reads it. By hand from the
// layers: C1 runs 80 m from (10, 50) to (90, 50), the culvert 20 m to (110, 50), C2 80 m to
// (190, 50) and the weir 5 m to (195, 50). The creek's section is 10 m wide at its bed of 8.0
// and 20 m wide at its banks of 10.0, so the open channels have their inverts at 8.0 and
// their obverts at the banks; the culvert is 1.0 m high on a level invert of 8.0 and the
// weir's crest is 8.5, 5 m high as its section goes. Nodes are named after the lowest channel
// that meets them and take their beds from their storage, just under the lowest invert.
TEST(OneDCreek, TheCheckDescribesTheNetworkAsDrawn) {
  const ModelRun r = run_model("one_d_creek", "model/creek.kcf", "-b -nmb -t");
  ASSERT_EQ(r.status, 0) << r.console;
  const std::vector<std::string> chan = r.lines("model/results/plot/csv/creek_1d_Chan.csv");
  const std::vector<std::string> want_chan = {
      "No,Channel,US Node,DS Node,US Channel,DS Channel,Flags,Length,Form Loss,n or Cd,pSlope,US Invert,DS Invert,"
      "LBUS Obvert,RBUS Obvert,LBDS Obvert,RBDS Obvert,pBlockage",
      "     1,\"C1\",\"C1.1\",\"C1.2\",\"------\",\"CUL1\",\"S\",            80.0,   0.000,   0.030,   0.0,     8.000,"
      "     8.000,    10.000,    10.000,    10.000,    10.000,     0.000",
      "     2,\"CUL1\",\"C1.2\",\"C2.1\",\"C1\",\"C2\",\"R\",            20.0,   0.000,   0.015,   0.0,     8.000,"
      "     8.000,     9.000,     9.000,     9.000,     9.000,     0.000",
      "     3,\"C2\",\"C2.1\",\"C2.2\",\"CUL1\",\"W1\",\"S\",            80.0,   0.000,   0.030,   0.0,     8.000,"
      "     8.000,    10.000,    10.000,    10.000,    10.000,     0.000",
      "     4,\"W1\",\"C2.2\",\"W1.2\",\"C2\",\"------\",\"WB\",             5.0,   0.000,   0.000,   0.0,     8.500,"
      "     8.500,    13.500,    13.500,    13.500,    13.500,     0.000"};
  EXPECT_EQ(chan, want_chan);
  const std::vector<std::string> node = r.lines("model/results/plot/csv/creek_1d_Node.csv");
  const std::vector<std::string> want_node = {"No,Node,Bed Level,Top Level,nChannels,Channels",
                                              "     1,\"C1.1\",       7.999,      10.000,    1,\"C1\"",
                                              "     2,\"C1.2\",       7.999,      10.000,    2,\"C1\",\"CUL1\"",
                                              "     3,\"C2.1\",       7.999,      10.000,    2,\"CUL1\",\"C2\"",
                                              "     4,\"C2.2\",       7.999,      13.500,    2,\"C2\",\"W1\"",
                                              "     5,\"W1.2\",       8.499,      13.500,    1,\"W1\""};
  EXPECT_EQ(node, want_node);

  // The results file's channel and node tables, and the culvert and weir among the special
  // channels.
  const std::vector<std::string> jof = r.lines("model/results/creek.jof");
  for (const char* line : {
           "     1            C1          C1.1          C1.2         S       80.     0.000     0.030     0.000       "
           "8.000       8.000         0.",
           "     2          CUL1          C1.2          C2.1         R       20.     0.000     0.015     0.000       "
           "8.000       8.000         0.",
           "     4            W1          C2.2          W1.2        WB        5.     0.000     0.000     0.000       "
           "8.500       8.500         0.",
           "     1          C1.1        Q-99999.000           C1",
           "     5          W1.2        H-99999.000           W1",
           "  CUL1         (R       )     9.000     1.000      2.00      2.00        2.00             ---",
           "  W1           (WB      )       ---       ---      5.00      5.00         ---             ---",
       })
    EXPECT_TRUE(contains_line(jof, line)) << line;

  if (!have_program("ogrinfo")) GTEST_SKIP() << "ogrinfo is not installed";
  std::vector<Record> c = ogr_records(r.file("model/check/creek_nwk_C_check.mif"));
  ASSERT_EQ(c.size(), 4u);
  const char* ids[] = {"C1", "CUL1", "C2", "W1"};
  const char* types[] = {"S", "R", "S", "WB"};
  const char* inverts[] = {"8", "8", "8", "8.5"};
  for (std::size_t k = 0; k < 4; ++k) {
    EXPECT_EQ(c[k]["ID"], ids[k]);
    EXPECT_EQ(c[k]["Type"], types[k]);
    EXPECT_EQ(c[k]["US_Invert"], inverts[k]) << ids[k];
    EXPECT_EQ(c[k]["Form_Loss"], "0") << ids[k];  // a number, not a field overflow
  }
  EXPECT_EQ(c[1]["Width_or_Dia"], "2");
  EXPECT_EQ(c[1]["Height_or_WF"], "1");
  std::vector<Record> n = ogr_records(r.file("model/check/creek_nwk_N_check.mif"));
  ASSERT_EQ(n.size(), 5u);
  EXPECT_EQ(n[0]["ID"], "C1.1");
  EXPECT_EQ(n[0]["Bed_Level"], "8");
  EXPECT_EQ(n[0]["Conn_1D_2D"], "----");
  EXPECT_EQ(n[1]["No_Channels"], "2");
  EXPECT_EQ(n[4]["ID"], "W1.2");
  EXPECT_EQ(n[4]["Bed_Level"], "8.5");
  // The bank cells of C1, from the HX lines 7.5 m off its centre line: 16 cells a side,
  // shared between C1.1 and C1.2 by their distance along the channel; every one above the bed.
  std::vector<Record> links = ogr_records(r.file("model/check/creek_1d_to_2d_check.mif"));
  ASSERT_EQ(links.size(), 64u);
  EXPECT_EQ(links[0]["Primary_Node"], "C1.1");
  EXPECT_EQ(links[0]["Secondary_Node"], "C1.2");
  EXPECT_EQ(links[0]["Weight_to_P_Node"], "0.97");
  EXPECT_EQ(links[0]["Z_Bed_1D"], "7.999");
  EXPECT_EQ(links[0]["Lowest_ZC_2D"], "10");
  // The messages layer holds only the projection note.
  std::vector<Record> m = ogr_records(r.file("model/creek_messages.mif"));
  ASSERT_EQ(m.size(), 1u);
  EXPECT_EQ(m[0]["Message"].rfind("WARNING 0307", 0), 0u);
}


// The storm through the creek on the classic scheme, in either precision. The inflow table
// rises from 0 to 4 m3/s over the first quarter hour, holds to the half hour and falls to 0
// at the hour: 0.5 x 0.25 x 4 + 0.25 x 4 + 0.5 x 0.5 x 4 = 2.5 m3/s.h, 9000 m3, which is
// what the 1D account takes in through its flow boundary. The tail level of 8.2 lies below
// the weir's crest of 8.5, so what passes the weir leaves the network there; the creek stays
// within its banks (10.0), so the floodplain exchanges nothing. Inflow less outflow is the
// creek's storage at the end, and the combined account closes within 0.5 % of the inflow.
TEST(OneDCreek, TheStormRunsThroughTheCreekAndItsVolumeCloses) {
  const ModelRun r = run_model("one_d_creek", "model/creek.kcf", "-b -nmb");
  ASSERT_EQ(r.status, 0) << r.console;
  const std::vector<std::string> lines = r.console_lines();
  EXPECT_FALSE(line_starting(lines, "Run Finished ..... Steps completed: ").empty()) << r.console;
  EXPECT_EQ(r.console.find("ERROR"), std::string::npos) << r.console;
  // The plot-object layers are closed by the run's end in their own step, not found still open
  // by the final sweep.
  const std::size_t sweep = r.console.find("Closing any unclosed GIS layers...");
  ASSERT_NE(sweep, std::string::npos) << r.console;
  EXPECT_EQ(r.console.find("creek_PLOT_", sweep), std::string::npos) << r.console.substr(sweep);
  EXPECT_NE(r.console.find("creek_PLOT_R.mif]..."), std::string::npos) << r.console;
  // Every layer of a clean run is closed where it is finished: nothing is left for the sweep.
  EXPECT_EQ(r.console.find("WARNING 0255"), std::string::npos) << r.console.substr(sweep);

  constexpr double kInflow = 9000.0;
  const auto one_d = csv_columns(r.lines("model/results/creek_MB1D.csv"));
  ASSERT_EQ(one_d.count("Q V In"), 1u);
  EXPECT_NEAR(sum_of(one_d.at("Q V In")), kInflow, 1.0);
  const double out = sum_of(one_d.at("H V Out"));
  EXPECT_GT(out, 0.5 * kInflow);           // most of the storm has passed the weir by the end
  EXPECT_NEAR(sum_of(one_d.at("H V In")), 0.0, 1e-6);  // the tail never feeds the creek
  EXPECT_NEAR(sum_of(one_d.at("HX2D V In")) + sum_of(one_d.at("HX2D V Out")), 0.0, 1e-6);
  const double storage = one_d.at("Total Vol").back();
  EXPECT_NEAR(kInflow - out, storage, 0.005 * kInflow);
  EXPECT_LT(std::fabs(one_d.at("Cum Vol Err").back()), 0.005 * kInflow);

  const auto both = csv_columns(r.lines("model/results/creek_MB.csv"));
  ASSERT_EQ(both.count("Tot Vol In"), 1u);
  EXPECT_NEAR(sum_of(both.at("Tot Vol In")), kInflow, 1.0);
  EXPECT_NEAR(sum_of(both.at("Tot Vol In")) - sum_of(both.at("Tot Vol Out")), both.at("Tot Vol").back(),
              0.005 * kInflow);
  EXPECT_LT(std::fabs(both.at("Cum Vol Err").back()), 0.005 * kInflow);

  // The 1D series every minute of the hour: levels at the five nodes, flows and velocities in
  // the four channels. The flow into C1 reaches the inflow's plateau of 4 m3/s.
  const auto h = csv_columns(r.lines("model/results/plot/csv/creek_1d_H.csv"));
  ASSERT_EQ(h.count("H C1.1 [creek]"), 1u) << r.text("model/results/plot/csv/creek_1d_H.csv");
  EXPECT_EQ(h.at("Time (h)").size(), 61u);
  EXPECT_NEAR(h.at("H C1.1 [creek]").front(), 7.999, 1e-3);  // at its bed
  const auto q = csv_columns(r.lines("model/results/plot/csv/creek_1d_Q.csv"));
  for (const char* c : {"Q C1 [creek]", "Q CUL1 [creek]", "Q C2 [creek]", "Q W1 [creek]"})
    ASSERT_EQ(q.count(c), 1u) << c;
  const std::vector<double>& c1 = q.at("Q C1 [creek]");
  EXPECT_NEAR(*std::max_element(c1.begin(), c1.end()), 4.0, 0.3);
  EXPECT_TRUE(r.has("model/results/plot/csv/creek_1d_V.csv"));
  // The text results end with the extremes of the run.
  EXPECT_NE(r.text("model/results/creek.jof").find(" MAXIMUM AND MINIMUM HEADS   (m)"), std::string::npos);
}

// "BC Zero Flow == START" on an inflow series that starts at its plateau (4 m3/s from 0.25 h):
// the boundary reader adds a zero point one interval before its first, so the creek's inflow
// rises from nothing at the run's start as the storm of the model does, 9000 m3 in the hour
// (10800 m3 if the plateau stood from the start).
TEST(OneDCreek, BcZeroFlowStartsAnInflowFromNothing) {
  const fs::path dir = scratch_dir() / "one_d_creek";
  fs::copy(data_dir() / "one_d_creek", dir, fs::copy_options::recursive);
  write_text(dir / "bc_dbase/inflow.csv", "Time,Q\n0.25,4\n0.5,4\n1,0\n");
  write_text(dir / "model/creek.kcf", "BC Zero Flow == START\n" + read_text(dir / "model/creek.kcf"));
  const ModelRun r = run_model_in(dir, "model/creek.kcf", "-b -nmb");
  ASSERT_TRUE(finished_clean(r));
  EXPECT_TRUE(contains_line(r.console_lines(),
                            "JOLDA BC #    1 of    2 was a \"QT\" at Node C1.1 with 4 points from \"inflow\" in "
                            "bc_dbase/bc_dbase.csv"))
      << r.console;
  const auto one_d = csv_columns(r.lines("model/results/creek_MB1D.csv"));
  ASSERT_EQ(one_d.count("Q V In"), 1u);
  EXPECT_NEAR(sum_of(one_d.at("Q V In")), 9000.0, 1.0);
}

// The same creek under a storm five times as large: 20 m3/s for the quarter hour to the half
// hour, 45000 m3 in all, overtops both banks and floods the floodplain through the HX cells.
// The floodplain's water is the creek's: the net volume the 1D account hands to the 2D cells
// is what the 2D account takes in, the water returns over the banks as the storm passes, and the
// combined account closes to within 0.5 % of the inflow (it lost 0.86 % in the cells beside
// the HX cells while each side booked the exchange from its own face flows). The creek's
// level follows the exchange without ringing. The run summary gives the combined
// account of the whole run, the same figures as the last line of _MB.csv.
TEST(OneDCreek, AStormOverTheBanksFloodsTheFloodplainAndReturns) {
  const fs::path dir = scratch_dir() / "one_d_creek";
  fs::copy(data_dir() / "one_d_creek", dir, fs::copy_options::recursive);
  write_text(dir / "bc_dbase/inflow.csv", "Time,Q\n0,0\n0.25,20\n0.5,20\n1,0\n");
  const ModelRun r = run_model_in(dir, "model/creek.kcf", "-b -nmb");
  ASSERT_EQ(r.status, 0) << r.console;
  const std::vector<std::string> lines = r.console_lines();
  EXPECT_FALSE(line_starting(lines, "Run Finished ..... Steps completed: ").empty()) << r.console;
  EXPECT_EQ(r.console.find("ERROR"), std::string::npos) << r.console;

  constexpr double kInflow = 45000.0;
  const auto one_d = csv_columns(r.lines("model/results/creek_MB1D.csv"));
  ASSERT_EQ(one_d.count("Q V In"), 1u);
  EXPECT_NEAR(sum_of(one_d.at("Q V In")), kInflow, 5.0);
  const double to_2d = sum_of(one_d.at("HX2D V Out")), from_2d = sum_of(one_d.at("HX2D V In"));
  EXPECT_GT(to_2d, 0.05 * kInflow);  // the banks overtop
  EXPECT_GT(from_2d, 0.5 * to_2d);   // and most of it comes back
  const auto two_d = csv_columns(r.lines("model/results/creek_MB2D.csv"));
  ASSERT_EQ(two_d.count("Jo HX V In"), 1u);
  // Both sides book the same net exchange (their gross figures net each step differently:
  // by cell on the 2D side, by node on the 1D side).
  EXPECT_NEAR(sum_of(two_d.at("Jo HX V In")) - sum_of(two_d.at("Jo HX V Out")), to_2d - from_2d, 1.0);

  const auto both = csv_columns(r.lines("model/results/creek_MB.csv"));
  ASSERT_EQ(both.count("Cum Vol Err"), 1u);
  const double in = sum_of(both.at("Tot Vol In")), out = sum_of(both.at("Tot Vol Out"));
  const double end = both.at("Tot Vol").back(), error = both.at("Cum Vol Err").back();
  EXPECT_NEAR(in, kInflow, 5.0);
  EXPECT_NEAR(end - (in - out), error, 1.0);
  EXPECT_LT(std::fabs(error), 0.005 * kInflow);
  // No seiche between the creek and its banks: while the floodplain is under water (0.35 to
  // 0.9 h) the head node's level bends by less than 1 cm from minute to minute (a lagging
  // exchange rang by 7 cm).
  const auto h1 = csv_columns(r.lines("model/results/plot/csv/creek_1d_H.csv"));
  const std::vector<double>& head = h1.at("H C1.1 [creek]");
  ASSERT_EQ(head.size(), 61u);
  for (std::size_t k = 21; k <= 54; ++k)
    EXPECT_LT(std::fabs(head[k + 1] - 2 * head[k] + head[k - 1]), 0.01) << "minute " << k;

  // At the half hour the floodplain stands under water to its far edges, 40 m from the creek:
  // the first and last rows of the depth grid, above its ground of 10.0.
  const std::vector<std::string> grid = r.lines("model/results/grids/creek_h_000_30.asc");
  ASSERT_GT(grid.size(), 7u);
  for (const std::string& row : {grid[6], grid.back()}) {
    std::istringstream values(row);
    int n = 0;
    for (double h = 0; values >> h; ++n) EXPECT_GT(h, 10.05) << row;
    EXPECT_GT(n, 0);
  }

  // The run summary: the whole run's account of 1D and 2D together.
  auto number = [](const std::string& line, const std::string& label) {
    return std::strtod(line.substr(label.size()).c_str(), nullptr);
  };
  const std::string log = r.text("model/creek.klf");
  EXPECT_EQ(log.find("Mass Balance Output == OFF"), std::string::npos);
  EXPECT_TRUE(contains_line(lines, "Total Volume In (m3):  45000")) << r.console;
  const std::string volume_out = line_starting(lines, "Total Volume Out (m3): ");
  EXPECT_NEAR(number(volume_out, "Total Volume Out (m3): "), out, 1.0) << volume_out;
  const std::string volume_end = line_starting(lines, "Volume at End (m3):    ");
  EXPECT_NEAR(number(volume_end, "Volume at End (m3):    "), end, 1.0) << volume_end;
  const std::string volume_error = line_starting(lines, "Volume Error (m3):     ");
  EXPECT_NEAR(number(volume_error, "Volume Error (m3):     "), error, 1.0) << volume_error;
  EXPECT_NE(volume_error.find("% of Volume In + Out"), std::string::npos) << volume_error;
  const std::string peak_in = line_starting(lines, "Peak Flow In (m3/s):   ");
  EXPECT_EQ(peak_in.rfind("Peak Flow In (m3/s):   20.0 at Time 0.", 0), 0u) << peak_in;
  EXPECT_FALSE(line_starting(lines, "Final Cumulative ME:   ").empty()) << r.console;
  EXPECT_FALSE(line_starting(lines, "Peak Cumulative ME:         ").empty()) << r.console;
}

// The flood viewer's files of the creek's floodplain (40 by 20 cells of 5 m, flat at 10 m):
// the control file names the cell file of the domain and, the domain being linked to the
// creek, the mesh file: the floodplain's 861 corners and 800 centres, four triangles a cell
// numbered from 0, each node's block starting with its ground.
TEST(OneDCreek, TheFloodViewerGetsTheFloodplainsCellsAndItsLinkedMesh) {
  const ModelRun r = run_model("one_d_creek", "model/viewer.kcf", "-b -nmb");
  ASSERT_EQ(r.status, 0) << r.console;
  EXPECT_EQ(r.lines("model/results/viewer.wrc"),
            (std::vector<std::string>{"waterride/viewer_D1.wrr", "waterride/viewer.wrb"}));
  const WrbFile m = read_wrb(r.file("model/results/waterride/viewer.wrb"));
  EXPECT_EQ(m.nodes, 861 + 800);
  EXPECT_EQ(m.triangles, 3200);
  EXPECT_EQ(m.codes, (std::vector<std::int32_t>{0, -3, -1, -2, -7, -6}));
  for (const auto& b : m.block) EXPECT_EQ(b[0], 10.0f);
  EXPECT_EQ(*std::min_element(m.corners.begin(), m.corners.end()), 0);
  EXPECT_EQ(*std::max_element(m.corners.begin(), m.corners.end()), m.nodes - 1);
  EXPECT_EQ(m.bytes, 12 + 4 * 6 + 40 * static_cast<std::size_t>(m.nodes) + 12 * 3200);
  const CellFile c = read_cell_file(r.file("model/results/waterride/viewer_D1.wrr"));
  EXPECT_EQ(c.header.cols, 40);
  EXPECT_EQ(c.header.rows, 20);
  EXPECT_EQ(c.steps.size(), 7u);
  EXPECT_EQ(c.trailing, 0u);
}

// An output zone over the west half of the floodplain (x below 100 m) in the linked model:
// the zone's control file names its own cell file and mesh file; the mesh holds the west
// half's 21 x 21 corners and 20 x 20 centres, its triangles renumbered from 0 among them;
// the cell file keeps the domain's frame, the ground in the block of the zone's cells only.
TEST(OneDCreek, AnOutputZoneGetsItsOwnShareOfTheLinkedMesh) {
  const ModelRun r = run_model("one_d_creek", "model/viewer_zone.kcf", "-b -nmb");
  ASSERT_EQ(r.status, 0) << r.console;
  const std::string zone = "model/results/West/";
  EXPECT_EQ(
      r.lines(zone + "viewer_zone_{West}.wrc"),
      (std::vector<std::string>{"waterride/viewer_zone_{West}_D1.wrr", "waterride/viewer_zone_{West}.wrb"}));
  const WrbFile m = read_wrb(r.file(zone + "waterride/viewer_zone_{West}.wrb"));
  EXPECT_EQ(m.nodes, 441 + 400);
  EXPECT_EQ(m.triangles, 1600);
  for (const double x : m.x) EXPECT_LE(x, 100.0);
  for (const auto& b : m.block) EXPECT_EQ(b[0], 10.0f);
  EXPECT_EQ(*std::min_element(m.corners.begin(), m.corners.end()), 0);
  EXPECT_EQ(*std::max_element(m.corners.begin(), m.corners.end()), m.nodes - 1);
  EXPECT_EQ(m.bytes, 12 + 4 * 6 + 40 * static_cast<std::size_t>(m.nodes) + 12 * 1600);
  const CellFile c = read_cell_file(r.file(zone + "waterride/viewer_zone_{West}_D1.wrr"));
  ASSERT_EQ(c.header.cols, 40);
  ASSERT_EQ(c.header.rows, 20);
  EXPECT_EQ(c.steps.size(), 7u);
  EXPECT_EQ(c.trailing, 0u);
  for (std::size_t k = 0; k < c.block.size(); ++k)
    EXPECT_EQ(c.block[k][0], k % 40 < 20 ? 10.0f : -9999.99f) << "cell " << k;
  const CellFile whole = read_cell_file(r.file("model/results/waterride/viewer_zone_D1.wrr"));
  for (const auto& b : whole.block) EXPECT_EQ(b[0], 10.0f);
}

// Water level lines across the culvert: the set-up draws three, each of five points, across
// its 20 m at 2, 10 and 18 m (x 92, 100 and 108), their ends on the obvert (9.0) and the
// rest on the invert (8.0). Joined one to the next they give 2 x 8 triangles behind the
// floodplain's in the flood viewer's mesh.
TEST(OneDCreek, TheCulvertsWaterLevelLinesJoinTheFloodViewersMesh) {
  const ModelRun r = run_model("one_d_creek", "model/viewer_wll.kcf", "-b -nmb");
  ASSERT_EQ(r.status, 0) << r.console;
  EXPECT_TRUE(contains_line(r.console_lines(), "  Number 1D WLL Elements: " + std::string(10, ' ') + "16")) << r.console;
  EXPECT_TRUE(contains_line(r.console_lines(), "  Number 1D WLL Nodes:    " + std::string(10, ' ') + "15")) << r.console;
  const WrbFile m = read_wrb(r.file("model/results/waterride/viewer_wll.wrb"));
  const int cells = 861 + 800;
  ASSERT_EQ(m.nodes, cells + 15);
  ASSERT_EQ(m.triangles, 3200 + 16);
  EXPECT_EQ(m.bytes, 12 + 4 * 6 + 40 * static_cast<std::size_t>(m.nodes) + 12 * static_cast<std::size_t>(m.triangles));
  for (int k = 0; k < 15; ++k) {
    const std::size_t n = static_cast<std::size_t>(cells + k);
    EXPECT_DOUBLE_EQ(m.x[n], 92.0 + 8.0 * (k / 5)) << k;
    const bool end = k % 5 == 0 || k % 5 == 4;
    EXPECT_FLOAT_EQ(m.block[n][0], end ? 9.0f : 8.0f) << k;
  }
  // Every line triangle joins two neighbouring lines, numbered among the line nodes only.
  for (int t = 3200; t < m.triangles; ++t) {
    std::set<int> lines;
    for (int c = 0; c < 3; ++c) {
      const int v = m.corners[static_cast<std::size_t>(3 * t + c)];
      ASSERT_GE(v, cells) << t;
      lines.insert((v - cells) / 5);
    }
    EXPECT_EQ(lines.size(), 2u) << t;
  }

}

// The same lines in the XMDF map output: the mesh file numbers them on from the floodplain's
// 861 corners and 800 cells, and at every output time each line's vertices take the level
// of the culvert's two nodes in the 1D results, interpolated at the line's place along the
// culvert (0.1, 0.5 and 0.9 of the way down), and its velocity where it crosses the culvert.
TEST(OneDCreek, TheCulvertsWaterLevelLinesCarryTheirNodesLevelsInTheXmdf) {
  const ModelRun r = run_model("one_d_creek", "model/xmdf_wll.kcf", "-b -nmb");
  ASSERT_EQ(r.status, 0) << r.console;
  const std::vector<std::string> mesh = r.lines("model/results/xmdf_wll.2dm");
  const std::string first_wll_node = line_starting(mesh, "ND       862 ");
  EXPECT_EQ(first_wll_node.substr(56), "  1        9.000       8.000       9.000") << first_wll_node;
  EXPECT_EQ(line_starting(mesh, "E3T       816 ").substr(0, 43), "E3T       816       876       870       871");
  EXPECT_EQ(r.lines("model/results/xmdf_wll.2dm.info")[5], "Total Number Nodes == 876");
  if (!have_program("h5dump")) GTEST_SKIP() << "h5dump is not installed";
  const std::vector<double> h =
      h5dump_values(r.file("model/results/xmdf_wll.xmdf"), "/xmdf_wll/Temporal/Water Level/Values");
  const std::vector<double> active =
      h5dump_values(r.file("model/results/xmdf_wll.xmdf"), "/xmdf_wll/Temporal/Water Level/Active");
  ASSERT_EQ(h.size(), 7u * 876u);
  ASSERT_EQ(active.size(), 7u * 816u);
  const std::vector<double> v =
      h5dump_values(r.file("model/results/xmdf_wll.xmdf"), "/xmdf_wll/Temporal/Velocity/Values");
  ASSERT_EQ(v.size(), 7u * 876u);
  // The 1D levels at 10, 30 and 60 minutes: C1.2 and C2.1 are the culvert's two ends.
  const std::vector<std::string> csv = r.lines("model/results/plot/csv/xmdf_wll_1d_H.csv");
  const std::vector<std::string> v_csv = r.lines("model/results/plot/csv/xmdf_wll_1d_V.csv");
  const std::array<double, 3> along{0.1, 0.5, 0.9};
  for (const auto& [step, record] : std::vector<std::pair<int, int>>{{1, 11}, {3, 31}, {6, 61}}) {
    std::vector<double> row;
    std::string cell;
    std::istringstream in(csv.at(static_cast<std::size_t>(record)));
    while (std::getline(in, cell, ',')) row.push_back(std::stod(cell));
    const double up = row.at(3), down = row.at(4);
    for (int k = 0; k < 15; ++k) {
      const double want = up + along[static_cast<std::size_t>(k / 5)] * (down - up);
      EXPECT_NEAR(h[static_cast<std::size_t>(step * 876 + 861 + k)], want, 0.001) << "step " << step << " vertex " << k;
    }
    // The culvert runs full by then: every line triangle is wet.
    for (int e = 800; e < 816; ++e) EXPECT_EQ(active[static_cast<std::size_t>(step * 816 + e)], 1.0) << e;
    // A culvert is one channel under each line, so the line's point on it flows at the
    // culvert's own 1D velocity of that time. The 1D results are smoothed (a 1-2-1 mean over
    // three of the 1 s 1D steps, standing a step back), the map takes the velocity as the 2D
    // step of 2 s leaves it: besides the printed digit, the change over those 2 s at the rate
    // between the records, which the culvert's rise makes 0.004 m/s at 10 minutes.
    const auto velocity_row = [&](int k) {
      std::vector<double> out;
      std::istringstream in(v_csv.at(static_cast<std::size_t>(k)));
      for (std::string c; std::getline(in, c, ',');) out.push_back(std::stod(c));
      return out;
    };
    const std::vector<double> v_row = velocity_row(record), v_before = velocity_row(record - 1);
    const double one_step = std::fabs(v_row.at(3) - v_before.at(3)) * 2.0 / 60.0;
    for (int line = 0; line < 3; ++line)
      EXPECT_NEAR(v[static_cast<std::size_t>(step * 876 + 861 + 5 * line + 2)], v_row.at(3), 0.0006 + one_step)
          << "step " << step << " line " << line;
  }
  if (have_qgis()) {
    const std::string q = qgis_check("mesh", "'" + r.file("model/results/xmdf_wll.2dm").string() + "' '" +
                                                 r.file("model/results/xmdf_wll.xmdf").string() + "'");
    EXPECT_NE(q.find("dataset added True"), std::string::npos) << q;
    EXPECT_NE(q.find("vertices 876 faces 816"), std::string::npos) << q;
  }
}

// Lines of a layer across both channels (C1 at x 30 and 70, a quarter and three quarters of
// the way down; C2 at x 150, half way) with the set-up's three across the culvert, mesh parts
// named. The mesh file holds the floodplain's part, its 861 corners and 800 cells, then the
// 32 line nodes and, under the network's part, the 42 triangles that join each line to the
// next downstream, C1's to the culvert's and the culvert's to C2's. At three output times
// every line vertex takes its channel's level of the 1D results, interpolated at the
// line's place along the channel.
TEST(OneDCreek, LinesOfALayerAndOfTheSetUpTakeTheirChannelsLevelsInTheXmdf) {
  const ModelRun r = run_model("one_d_creek", "model/xmdf_wlls.kcf", "-b -nmb");
  ASSERT_EQ(r.status, 0) << r.console;
  const std::vector<std::string> mesh = r.lines("model/results/xmdf_wlls.2dm");
  ASSERT_GT(mesh.size(), 3u);
  EXPECT_EQ(mesh[2], "MESHPART \"Floodplain\"");
  const auto part = std::find(mesh.begin(), mesh.end(), "MESHPART \"1d_nwk_creek\"");
  ASSERT_NE(part, mesh.end());
  EXPECT_EQ(part[-1].substr(0, 44), "ND       893         108.000          48.900");
  EXPECT_EQ(part[1], "E3T       801       862       867       868 60001     -1     -1  1 OO");
  // The culvert's last line joins C2's: a rectangular culvert (R) on both sides of it.
  EXPECT_EQ(line_starting(mesh, "E3T       833 "), "E3T       833       889       872       873 60001     -1     -1  1 RR");
  EXPECT_EQ(mesh.back().substr(0, 14), "E3T       842 ");
  const std::vector<std::string> info = r.lines("model/results/xmdf_wlls.2dm.info");
  EXPECT_EQ(keyed_value(info, "Number 1D WLL Nodes"), "32");
  EXPECT_EQ(keyed_value(info, "Number 1D WLL Elements"), "42");
  EXPECT_EQ(keyed_value(info, "Number MeshParts"), "2");
  if (!have_program("h5dump")) GTEST_SKIP() << "h5dump is not installed";
  const std::vector<double> h =
      h5dump_values(r.file("model/results/xmdf_wlls.xmdf"), "/xmdf_wlls/Temporal/Water Level/Values");
  const std::size_t nodes = 893;
  ASSERT_EQ(h.size(), 7u * nodes);
  // Each line: its first vertex after the corners, its vertex count, the 1D nodes at either
  // end of its channel (columns of the levels file: C1.1, C1.2, C2.1, C2.2) and its place.
  struct Line {
    std::size_t first, vertices, up, down;
    double along;
  };
  const Line lines[] = {{0, 5, 2, 3, 0.25}, {5, 5, 2, 3, 0.75},  {10, 7, 4, 5, 0.5},
                        {17, 5, 3, 4, 0.1}, {22, 5, 3, 4, 0.5}, {27, 5, 3, 4, 0.9}};
  const std::vector<std::string> csv = r.lines("model/results/plot/csv/xmdf_wlls_1d_H.csv");
  const std::vector<std::string> head = csv_cells(csv.at(0));
  ASSERT_GE(head.size(), 6u);
  EXPECT_EQ(std::vector<std::string>(head.begin() + 2, head.begin() + 6),
            (std::vector<std::string>{"H C1.1 [xmdf_wlls]", "H C1.2 [xmdf_wlls]", "H C2.1 [xmdf_wlls]",
                                      "H C2.2 [xmdf_wlls]"}));
  for (const auto& [step, record] : std::vector<std::pair<std::size_t, std::size_t>>{{1, 11}, {3, 31}, {6, 61}}) {
    const std::vector<std::string> row = csv_cells(csv.at(record));
    for (const Line& l : lines) {
      const double up = std::stod(row.at(l.up)), down = std::stod(row.at(l.down));
      for (std::size_t k = 0; k < l.vertices; ++k)
        EXPECT_NEAR(h[step * nodes + 861 + l.first + k], up + l.along * (down - up), 0.001)
            << "step " << step << " vertex " << l.first + k;
    }
  }
  if (have_qgis()) {
    const std::string q = qgis_check("mesh", "'" + r.file("model/results/xmdf_wlls.2dm").string() + "' '" +
                                                 r.file("model/results/xmdf_wlls.xmdf").string() + "'");
    EXPECT_NE(q.find("dataset added True"), std::string::npos) << q;
    EXPECT_NE(q.find("vertices 893 faces 842"), std::string::npos) << q;
  }
}

// The same lines with a WLL region of a layer of its own, a triangle on the ends of C1's two
// lines (30 40, 70 40 and 30 60), drawn over their strip as a check: it meets the ends of the
// lines' first and last points, the corners 861 plus 1, 6 and 5, and joins the mesh file
// after the network's 42 triangles under a part of its own, with the letters of a region. Its
// vertices stand on the banks (10.0) above the creek's level, so it stays dry at every output
// time while the strips across the channel are wet.
TEST(OneDCreek, AWllRegionOnTheLinesEndsJoinsTheMeshAsAPartOfItsOwn) {
  const ModelRun r = run_model("one_d_creek", "model/xmdf_region.kcf", "-b -nmb");
  ASSERT_EQ(r.status, 0) << r.console;
  const std::vector<std::string> mesh = r.lines("model/results/xmdf_region.2dm");
  ASSERT_GE(mesh.size(), 2u);
  EXPECT_EQ(mesh[mesh.size() - 2], "MESHPART \"WLL Regions\"");
  EXPECT_EQ(mesh.back(), "E3T       843       862       867       866 60001     -1     -1  1 ##");
  const std::vector<std::string> info = r.lines("model/results/xmdf_region.2dm.info");
  EXPECT_EQ(keyed_value(info, "Number 1D WLL Elements"), "43");
  EXPECT_EQ(keyed_value(info, "Number MeshParts"), "3");
  if (!have_program("h5dump")) GTEST_SKIP() << "h5dump is not installed";
  const std::vector<double> active =
      h5dump_values(r.file("model/results/xmdf_region.xmdf"), "/xmdf_region/Temporal/Water Level/Active");
  ASSERT_EQ(active.size(), 7u * 843u);
  for (std::size_t step = 1; step < 7; ++step) {
    EXPECT_EQ(active[step * 843 + 842], 0.0) << step;
    EXPECT_EQ(active[step * 843 + 800], 1.0) << step;
  }
  if (have_qgis()) {
    const std::string q = qgis_check("mesh", "'" + r.file("model/results/xmdf_region.2dm").string() + "' '" +
                                                 r.file("model/results/xmdf_region.xmdf").string() + "'");
    EXPECT_NE(q.find("dataset added True"), std::string::npos) << q;
    EXPECT_NE(q.find("vertices 893 faces 843"), std::string::npos) << q;
  }
}

// An output zone over the culvert's upstream end (x 90 to 96 m) with a marker point in its
// layer, which is only warned about: the zone takes the lines with a vertex inside it, the
// first line at x 92, and every triangle touching them whole with its other vertices, those
// of the line at x 100; its mesh file numbers them on from its own 4 cells' 10 corners, and
// its XMDF gives them the whole model's values.
TEST(OneDCreek, AnOutputZoneTakesTheLinesTouchingItsPolygonsWhole) {
  const ModelRun r = run_model("one_d_creek", "model/zone_wll.kcf", "-b -nmb");
  ASSERT_EQ(r.status, 0) << r.console;
  EXPECT_NE(r.console.find("WARNING 2073 - Object ignored.  Only regions used."), std::string::npos) << r.console;
  const std::string zone = "model/results/Culvert/zone_wll_{Culvert}";
  const std::vector<std::string> info = r.lines(zone + ".2dm.info");
  EXPECT_EQ(info[0], "Number 1D WLL Elements == 8");
  EXPECT_EQ(info[1], "Number 1D WLL Nodes == 10");
  EXPECT_EQ(info[3], "Number 2D Cell Nodes == 10");
  const std::vector<std::string> mesh = r.lines(zone + ".2dm");
  EXPECT_EQ(line_starting(mesh, "ND        11 ").substr(0, 44), "ND        11          92.000          51.100");
  EXPECT_EQ(line_starting(mesh, "ND        20 ").substr(0, 44), "ND        20         100.000          48.900");
  EXPECT_EQ(line_starting(mesh, "E3T         5 "), "E3T         5        11        16        17 60001     -1     -1  1 $$");
  EXPECT_EQ(line_starting(mesh, "E3T        13 "), "");
  if (!have_program("h5dump")) GTEST_SKIP() << "h5dump is not installed";
  const std::vector<double> part = h5dump_values(r.file(zone + ".xmdf"), "/zone_wll_{Culvert}/Temporal/Water Level/Values");
  const std::vector<double> whole =
      h5dump_values(r.file("model/results/zone_wll.xmdf"), "/zone_wll/Temporal/Water Level/Values");
  ASSERT_EQ(part.size(), 7u * 20u);
  ASSERT_EQ(whole.size(), 7u * 876u);
  for (std::size_t step = 0; step < 7; ++step)
    for (std::size_t k = 0; k < 10; ++k) EXPECT_EQ(part[step * 20 + 10 + k], whole[step * 876 + 861 + k]) << step << " " << k;
  EXPECT_EQ(h5dump_values(r.file(zone + ".xmdf"), "/zone_wll_{Culvert}/Temporal/Water Level/Active").size(), 7u * 12u);
}

// Under strict GIS reading the same marker point stops the run as the lines are shared out
// among the zones: an ERROR at the point (93, 45) in the messages layer, and the zone's mesh
// file holds no line triangle.
TEST(OneDCreek, UnderStrictGisAPointInTheZonesLayerStopsTheLinesZonePass) {
  const ModelRun r = run_model("one_d_creek", "model/zone_strict.kcf", "-b -nmb");
  EXPECT_NE(r.status, 0) << r.console;
  EXPECT_NE(r.console.find("ERROR 2073 - Object ignored.  Only regions used.\nGIS Object = POINT"), std::string::npos)
      << r.console;
  const std::vector<std::string> mif = r.lines("model/zone_strict_messages.mif");
  const auto error = std::find(mif.begin(), mif.end(), "\"ERROR 2073 - Object ignored.  Only regions used.\\nGIS Object = POINT\"");
  ASSERT_LT(error + 3, mif.end()) << r.text("model/zone_strict_messages.mif");
  EXPECT_EQ(error[3], "    Label Line Arrow           93.000          45.000");
  for (const std::string& l : r.lines("model/results/Culvert/zone_strict_{Culvert}.2dm"))
    EXPECT_EQ(l.find("$$"), std::string::npos) << l;
}

}  // namespace
}  // namespace kivran::testing

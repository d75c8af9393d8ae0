// Reporting-location layers: counted, then read by the set-up's reporting-location phase over
// a 1D control file and a small network: a point on a node or in a 2D cell, lines crossing
// channels (twice, and in both directions, signed by the side they cross from), regions with
// and without nodes, points paired with lines of their name; the check layers read back by
// ogrinfo and the check text file.

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "mif_layer.h"
#include "network_reader/jolda_options.h"
#include "network_reader/network_phases.h"
#include "network_reader/phase_services.h"
#include "network_reader/reporting_location_layer.h"
#include "network_reader_test.h"

namespace kivran::testing {
namespace {

// Each object's attribute string gives its quoted values in this column order. The first value is
// the ID that the messages print and that ties points to lines.
const std::vector<std::string> kRlColumns = {"Name Char(32)", "Comment Char(20)"};

// The fixture writes both layers for every test but leaves the network to network(), so counting,
// pairing and the failure cases run without one.
class RlLayers : public NetworkMessagesTest {
 protected:
  void SetUp() override {
    NetworkMessagesTest::SetUp();
    // The options are shared by the whole process. One test below turns the check files on and
    // sets their prefix, and the reset keeps that out of the tests that follow.
    nr::jolda_options().reset();
    // Layer A: a point on node N2, a line zig-zagging over C1, a line north over both
    // channels, a region round N1 and N3. Layer B: a point away from the network, the north
    // line drawn south, a line named after the point, a region with no node.
    write_mif_layer(dir_ / "gis" / "2d_rl_a.mif", kRlColumns,
                    {{MifObject::point, {{100, 0}}, "\"P1\",\"\""},
                     {MifObject::pline, {{10, -10}, {20, 10}, {30, -10}}, "\"L1\",\"\""},
                     {MifObject::line, {{60, -10}, {60, 30}}, "\"North\",\"\""},
                     {MifObject::region, {{-5, -5}, {5, -5}, {5, 25}, {-5, 25}}, "\"R1\",\"\""},
                     {MifObject::text, {{3, 3}}, "\"T\",\"\""}});
    // The line P1 lies at x = 200 to 210, past the channels' ends at x = 100, so it can share the
    // point's name and still cross nothing.
    write_mif_layer(dir_ / "gis" / "2d_rl_b.mif", kRlColumns,
                    {{MifObject::point, {{500, 500}}, "\"P2\",\"\""},
                     {MifObject::line, {{60, 30}, {60, -10}}, "\"South\",\"\""},
                     {MifObject::line, {{200, 0}, {210, 0}}, "\"P1\",\"\""},
                     {MifObject::region, {{300, 300}, {310, 300}, {310, 310}}, "\"R2\",\"\""}});
  }
  std::string layer(const std::string& name) { return path("gis/" + name + ".mif"); }

  // Nodes N1 (0,0), N2 (100,0), N3 (0,20), N4 (100,20); C1 runs east along y = 0 in two
  // segments, C2 east along y = 20.
  void network() {
    nr::Network1d& net = nr::network_1d();
    net.allocate(4, 2, 2);
    // Nodes are numbered from 1 and this list from 0, hence the n - 1 below.
    const std::vector<std::pair<double, double>> xy{{0, 0}, {100, 0}, {0, 20}, {100, 20}};
    for (std::int32_t n = 1; n <= 4; ++n) {
      net.node(n).id = "N" + std::to_string(n);
      net.node(n).x = xy[static_cast<std::size_t>(n - 1)].first;
      net.node(n).y = xy[static_cast<std::size_t>(n - 1)].second;
    }
    net.total_node_count = 4;
    net.channel(1).id = "C1";
    // The vertex at x = 50 puts the crossings on different segments: L1 meets y = 0 at x = 15 and
    // x = 25 on the first, while North and South meet it at x = 60 on the second.
    net.channel(1).vertex_x = {0, 50, 100};
    net.channel(1).vertex_y = {0, 0, 0};
    net.channel(2).id = "C2";
    net.channel(2).vertex_x = {0, 100};
    net.channel(2).vertex_y = {20, 20};
    net.channel_count = 2;
  }
  // Error output is folded into the returned text, so a failed ogrinfo call shows up in the
  // assertion's message.
  std::string ogr(const std::string& file) {
    return program_output("ogrinfo -ro -al -q -geom=YES '" + path(file) + "' 2>&1");
  }
};

TEST_F(RlLayers, CountingOnlyCounts) {
  std::array<std::int32_t, 3> running{};
  bool error = false;
  for (const char* name : {"2d_rl_a", "2d_rl_b"}) {
    nr::RlLayerCall call;
    call.file = layer(name);
    call.counting = true;
    call.running = &running;
    nr::check_1d2d_links(call, error);
  }
  EXPECT_FALSE(error);
  // The order is points, lines, regions. The text object in layer A adds to none of them.
  EXPECT_EQ(running, (std::array<std::int32_t, 3>{2, 4, 2}));
  const std::string o = out();
  EXPECT_NE(o.find("Looking for Reporting Location points, polylines and regions..."), std::string::npos);
  // Both layers hold one point, so only the second call can print one new point with a total of 2.
  EXPECT_NE(o.find("Found     1 new Reporting Location Points.  Total found:     2"), std::string::npos) << o;
  EXPECT_NE(o.find("Found     2 new Reporting Location Lines.  Total found:     4"), std::string::npos);
  EXPECT_NE(o.find("Found     1 new Reporting Location Regions.  Total found:     2"), std::string::npos);
  // No node or channel is looked at, nothing is stored.
  EXPECT_EQ(o.find("based on"), std::string::npos);
  EXPECT_TRUE(nr::reporting_locations().tables[0].empty());
}

TEST_F(RlLayers, ReadBySetUpTiedToTheNetworkAndDrawn) {
  network();
  nr::JoldaOptions& o = nr::jolda_options();
  o.check_files_on = true;
  o.check_prefix = path("check/model");
  // The two commands use different path separators, a backslash and a slash, and both must find
  // their layer.
  write(dir_ / "model.jcf", "Read GIS Reporting Location == gis\\2d_rl_a.mif\nRead GIS Reporting Location == gis/2d_rl_b.mif\n");
  open_main(dir_ / "model.jcf", true);
  // No counting pass runs in this test, so the totals it would give for these two layers are set
  // by hand.
  nr::network_1d().rl_sizes = {2, 4, 2};
  nr::process_reporting_locations();
  EXPECT_FALSE(nr::network_1d().setup_error);

  const nr::ReportingLocations& rl = nr::reporting_locations();
  const auto& points = rl.tables[0];
  const auto& lines = rl.tables[1];
  const auto& regions = rl.tables[2];
  EXPECT_EQ(points[0].rl_node, 2);
  // A point away from every node has no node number, and any value of zero or below passes.
  EXPECT_LE(points[1].rl_node, 0);
  // The zig-zag crosses C1 twice: from its left going north, from its right going south.
  EXPECT_EQ(lines[0].rl_chans, (std::vector<std::int32_t>{-1, 1}));
  // North runs from y = -10 to y = 30 and crosses both eastward channels going north, which gives
  // the negative sign.
  EXPECT_EQ(lines[1].rl_chans, (std::vector<std::int32_t>{-1, -2}));
  // South meets C2 at y = 20 before C1 at y = 0, yet C1 is listed first: the list follows channel
  // numbers, not the order along the line.
  EXPECT_EQ(lines[2].rl_chans, (std::vector<std::int32_t>{1, 2}));  // the same line drawn the other way
  EXPECT_TRUE(lines[3].rl_chans.empty());
  // R1 spans x from -5 to 5 and y from -5 to 25, which takes in N1 and N3 but not N2 and N4 at x =
  // 100.
  EXPECT_EQ(regions[0].rl_nodes, (std::vector<std::int32_t>{1, 3}));
  EXPECT_TRUE(regions[1].rl_nodes.empty());
  // P1 pairs with the line of its name.
  EXPECT_EQ(points[0].rl_pair, 4);
  // Pair numbers count from 1 across layers. The point is in layer A and its line is the fourth
  // overall, in layer B, so pairing has to reach beyond the layer being read.
  EXPECT_EQ(lines[3].rl_pair, 1);
  EXPECT_EQ(lines[0].rl_pair, -1);
  EXPECT_EQ(points[1].rl_pair, -1);
  // One point and one line with the same name form a normal pair; the warning is for names shared
  // more widely.
  EXPECT_EQ(out().find("WARNING 0500"), std::string::npos);

  const std::string c = out();
  for (const std::string line :
       {"Reporting Location P1 based on Node N2", "Reporting Location L1 based on Any 2D Flow plus Channels -C1 +C1",
        "Reporting Location North based on Any 2D Flow plus Channels -C1 -C2",
        "Reporting Location South based on Any 2D Flow plus Channels +C1 +C2",
        "Reporting Location R1 based on Any 2D Volume plus nodes N1 N3",
        " Read Reporting Location Points     1 to     1 of     2.",
        " Read Reporting Location Points     2 to     2 of     2.",
        " Read Reporting Location Lines     1 to     2 of     4.",
        " Read Reporting Location Lines     3 to     4 of     4."})
    EXPECT_NE(c.find(line), std::string::npos) << line << "\n" << c;

  // Rows come in reading order, layer A before layer B and points, lines and regions mixed as
  // drawn. Objects tied to no node or channel still get a row, with a 2D-only description.
  std::ifstream text(path("check/model_RL_check.csv"));
  std::stringstream rows;
  rows << text.rdbuf();
  EXPECT_EQ(rows.str(),
            "\"P1\",\"RL\",\"N2\",\"P\"\n"
            "\"L1\",\"RL\",\"Any 2D - C1 + C1 \",\"L\"\n"
            "\"North\",\"RL\",\"Any 2D - C1 - C2 \",\"L\"\n"
            "\"R1\",\"RL\",\"Any 2D N1 N3 \",\"R\"\n"
            "\"P2\",\"RL\",\"2D Cell\",\"P\"\n"
            "\"South\",\"RL\",\"Any 2D + C1 + C2 \",\"L\"\n"
            "\"P1\",\"RL\",\"2D Flow Only\",\"L\"\n"
            "\"R2\",\"RL\",\"2D Volume Only\",\"R\"\n");

  // GTEST_SKIP leaves the test at once, so whatever can be checked without ogrinfo has to stand
  // above it.
  if (!have_program("ogrinfo")) GTEST_SKIP() << "ogrinfo not installed";
  const std::string p = ogr("check/model_RL_P_check.mif");
  EXPECT_NE(p.find("Name (String) = P1"), std::string::npos) << p;
  EXPECT_NE(p.find("Description (String) = N2"), std::string::npos) << p;
  EXPECT_NE(p.find("POINT (500 500)"), std::string::npos) << p;
  EXPECT_NE(p.find("Description (String) = 2D Cell"), std::string::npos) << p;
  const std::string l = ogr("check/model_RL_L_check.mif");
  EXPECT_NE(l.find("LINESTRING (10 -10,20 10,30 -10)"), std::string::npos) << l;
  EXPECT_NE(l.find("Description (String) = Any 2D - C1 + C1"), std::string::npos) << l;
  EXPECT_NE(l.find("Type (String) = RL"), std::string::npos) << l;
  const std::string r = ogr("check/model_RL_R_check.mif");
  // The region was given four corners; the ring read back repeats the first to close itself.
  EXPECT_NE(r.find("POLYGON ((-5 -5,5 -5,5 25,-5 25,-5 -5))"), std::string::npos) << r;
  EXPECT_NE(r.find("Description (String) = 2D Volume Only"), std::string::npos) << r;
}

// The point sits between the two lines in the layer, so a match must be found both with a line
// read earlier and with one read later.
TEST_F(RlLayers, APointWhoseNameTwoLinesShareTakesTheFirst) {
  write_mif_layer(dir_ / "gis" / "2d_rl_q.mif", kRlColumns,
                  {{MifObject::line, {{0, 0}, {1, 0}}, "\"q\",\"\""},
                   {MifObject::point, {{0, 0}}, "\"Q\",\"\""},
                   {MifObject::line, {{0, 1}, {1, 1}}, "\"Q\",\"\""}});
  nr::ReportingLocations& rl = nr::reporting_locations();
  // The tables are sized before the call because the layer is read directly here, without the
  // set-up phase.
  rl.tables[0].resize(1);
  rl.tables[1].resize(2);
  nr::RlLayerCall call;
  call.file = layer("2d_rl_q");
  call.running = &rl.read;
  bool error = false;
  nr::check_1d2d_links(call, error);
  // A shared name only warns, and the read still succeeds.
  EXPECT_FALSE(error);
  EXPECT_EQ(rl.tables[0][0].rl_pair, 1);
  EXPECT_EQ(rl.tables[1][0].rl_pair, 1);
  EXPECT_EQ(rl.tables[1][1].rl_pair, -1);
  const std::string o = out();
  EXPECT_NE(o.find("WARNING 0500 - Reporting Location ID \"Q\" is common to more than one set of points and lines."),
            std::string::npos)
      << o;
  EXPECT_NE(o.find("The results for the H and Q output data may not be correct."), std::string::npos);
}

TEST_F(RlLayers, ABlankRecordEndsTheLayer) {
  // The point has geometry but an empty attribute row, which the reader reports as the end of the
  // file.
  write_mif_layer(dir_ / "gis" / "2d_rl_c.mif", kRlColumns, {{MifObject::point, {{0, 0}}, ""}});
  nr::reporting_locations().tables[0].resize(1);
  nr::RlLayerCall call;
  call.file = layer("2d_rl_c");
  call.running = &nr::reporting_locations().read;
  bool error = false;
  nr::check_1d2d_links(call, error);
  EXPECT_TRUE(error);
  EXPECT_NE(out().find("ERROR 0502 - End of File encountered reading Reporting Location layer."), std::string::npos)
      << out();
}

TEST_F(RlLayers, ALineOverMoreThanAHundredChannelsIsAnError) {
  write_mif_layer(dir_ / "gis" / "2d_rl_d.mif", kRlColumns, {{MifObject::line, {{-1, 0.5}, {200, 0.5}}, "\"Long\",\"\""}});
  nr::reporting_locations().tables[1].resize(1);
  nr::RlLayerCall call;
  call.file = layer("2d_rl_d");
  call.running = &nr::reporting_locations().read;
  // Channel c is an upright line at x = c from y = 0 to 1, so the long line at y = 0.5 crosses all
  // 101, one more than the limit. The channels are handed over in the call and no network is
  // built.
  for (int c = 1; c <= 101; ++c) {
    call.channel_ids.push_back("C" + std::to_string(c));
    call.channel_x.push_back({static_cast<double>(c), static_cast<double>(c)});
    call.channel_y.push_back({0, 1});
  }
  bool error = false;
  nr::check_1d2d_links(call, error);
  EXPECT_TRUE(error);
  // The list stops at the limit: the first hundred contacts are kept and the one beyond raises the
  // error without being stored.
  EXPECT_EQ(nr::reporting_locations().tables[1][0].rl_chans.size(), 100u);
  const std::string o = out();
  EXPECT_NE(o.find("ERROR 0507 - Reporting Location Line with ID \"Long\" has exceeded the maximum number of 1D "
                   "channels"),
            std::string::npos)
      << o;
  EXPECT_NE(o.find("Current limit is 100 contact "), std::string::npos);
}

}  // namespace
}  // namespace kivran::testing

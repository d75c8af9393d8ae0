// The water level lines of a 1D network joined into the output mesh behind a two-cell 2D
// mesh (6 corners, 2 quadrilaterals): strips worked by hand for both approaches, regions,
// the numbered stops, links that lead nowhere, and each output zone's share of the lines.

#include "packaging/wll_mesh.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "control_passes/zone_outputs.h"
#include "core_services_test.h"
#include "fatal_capture.h"
#include "geometry_control/kgc_state.h"
#include "gis/gis_close.h"
#include "kivran_testing.h"
#include "output_formats/output_zone_cells.h"

namespace kivran::testing {
namespace {

namespace pk = kivran::packaging;
namespace cp = kivran::control_passes;
namespace gc = kivran::geometry_control;

// A line across a channel: its points (x, y, z), the point on the channel, where it lies.
struct Line {
  std::vector<std::array<double, 3>> points;
  int channel_point = 1;
  int us_node = 1, ds_node = 2, channel = 1;
  double position = 0.0;
  int next = 0;
};

pk::WllMeshLines lines_of(const std::vector<Line>& ls) {
  pk::WllMeshLines w;
  int m = 1;
  for (const Line& l : ls) m = std::max(m, static_cast<int>(l.points.size()));
  w.size(static_cast<int>(ls.size()), m);
  for (int i = 1; i <= w.n_wll; ++i) {
    const Line& l = ls[static_cast<std::size_t>(i - 1)];
    const std::size_t a = static_cast<std::size_t>(i - 1);
    w.n_points[a] = static_cast<int>(l.points.size());
    w.channel_point[a] = l.channel_point;
    w.us_node[a] = l.us_node;
    w.ds_node[a] = l.ds_node;
    w.us_channel[a] = w.ds_channel[a] = l.channel;
    w.position[a] = l.position;
    w.next[a] = l.next;
    for (int k = 1; k <= w.n_points[a]; ++k) {
      const auto& p = l.points[static_cast<std::size_t>(k - 1)];
      w.x[w.at(i, k)] = p[0], w.y[w.at(i, k)] = p[1], w.z[w.at(i, k)] = p[2];
    }
  }
  return w;
}

// Points along y = y0 from x0 every dx.
std::vector<std::array<double, 3>> row(int n, double x0, double y0, double dx, double z = 2.0) {
  std::vector<std::array<double, 3>> p;
  for (int k = 0; k < n; ++k) p.push_back({x0 + k * dx, y0, z});
  return p;
}

// What the stand-in network hands the mesh writer.
struct Network {
  pk::WllMeshLines lines;
  pk::WllNetwork net;
};
Network& network() {
  static Network n;
  return n;
}

class WllMesh : public CoreServicesTest {
 protected:
  void SetUp() override {
    CoreServicesTest::SetUp();
    core::exit_state().prompt_at_exit = false;
    cp::zone_outputs().reset();
    output_formats::output_zone_cells().reset();
    pk::mesh_writer_state().reset();
    network() = {};
    network().net.channel_type = {11};  // a weir: "W"
    network().net.network_names = {"creek_net"};
    pk::mesh_wll_services().write_wll_2dm = [](int log, bool, const pk::MeshRunSettings& run,
                                               pk::MeshWriterState& st) {
      pk::write_wll_2dm(log, network().net, network().lines, run, st);
    };
    grid_.set_grid(1000.0, 2000.0, 0.0, 10.0, 1, 2);
    grid_.name = "Pair";
    store_ = std::make_unique<gc::KgcGridStore>(grid_.nx, grid_.ny);
    store_->grids().code(3, 3) = store_->grids().code(3, 4) = 1;
  }
  void TearDown() override {
    bool closed = false;
    gis::gisCloseAllLayers(closed);
    CoreServicesTest::TearDown();
  }
  void zone_file(int z) {
    auto& zones = cp::zone_outputs().zones;
    if (zones.size() <= static_cast<std::size_t>(z)) zones.resize(static_cast<std::size_t>(z) + 1);
    cp::MapOutputState& s = zones[static_cast<std::size_t>(z)].state;
    s.wrb.unit = s.wrr.unit = -1;
    s.t3_units.fill(-1);
    core::open_unit(s.dat_units[0], "O ", path("zone" + std::to_string(z) + ".2dm"), 0);
  }
  // The two cells and the lines in `zones` zones, each zone holding both cells.
  void write(pk::MeshRunSettings& run, int zones = 1) {
    for (int z = 0; z < zones; ++z) zone_file(z);
    run.zones.resize(static_cast<std::size_t>(zones));
    run.own_wll_present = true;
    pk::DomainMeshInput in = pk::domain_mesh_input(grid_, store_->grids(), 1, 1);
    cells_.assign(static_cast<std::size_t>(zones),
                  std::vector<logical4>(static_cast<std::size_t>(grid_.nx * grid_.ny), kTrue4));
    for (const auto& f : cells_) in.zone_cells.emplace_back(f);
    pk::kdwr2dmf(0, run, in);
  }
  std::vector<std::string> lines(const std::string& name) { return read_lines(path(name)); }
  // The E3T cards of a file: nodes and letters.
  std::vector<std::string> triangles(const std::string& name) {
    std::vector<std::string> t;
    for (const std::string& l : lines(name))
      if (l.rfind("E3T", 0) == 0) t.push_back(l.substr(13, 30) + l.substr(67));
    return t;
  }
  static std::string tri(int a, int b, int c, const std::string& letters) {
    char s[64];
    std::snprintf(s, sizeof s, "%10d%10d%10d", a, b, c);
    return s + letters;
  }

  gc::Domain2D grid_;
  std::unique_ptr<gc::KgcGridStore> store_;
  std::vector<std::vector<logical4>> cells_;
};

// Two lines on one channel, 5 points (channel point 3) and 3 points (channel point 2): the
// zip walk gives 4 + 2 triangles; the nodes follow the 6 corners, the triangles the two cells.
// Feet from metres: 2.0 m with an offset of 10 is 16.562.
TEST_F(WllMesh, MethodBZipsTwoLinesIntoSixTrianglesInFeet) {
  network().lines = lines_of({{row(5, 1000, 1990, 5), 3, 1, 2, 1, 0.2}, {row(3, 1000, 1980, 10), 2, 1, 2, 1, 0.6}});
  pk::MeshRunSettings run;
  run.meshpart_on = true;
  run.output_unit_conversion = 1;
  run.wll_vertical_offset = 10.0;
  write(run);
  // A(k) = 6 + k, B(k) = 11 + k.
  EXPECT_EQ(triangles("zone0.2dm"), (std::vector<std::string>{tri(12, 7, 8, "WW"), tri(8, 12, 13, "WW"),
                                                               tri(13, 8, 9, "WW"), tri(13, 9, 10, "WW"),
                                                               tri(10, 13, 14, "WW"), tri(14, 10, 11, "WW")}));
  const std::vector<std::string> mesh = lines("zone0.2dm");
  // The domain's MESHPART line, its corners and cells, the line nodes, then the network's
  // part of triangles.
  ASSERT_EQ(mesh.size(), 2u + 1u + 6u + 2u + 8u + 1u + 6u);
  EXPECT_EQ(mesh[19], "MESHPART \"creek_net\"");
  EXPECT_EQ(mesh[11],
            "ND         7        3280.833        6528.858      16.562  1        6.562       6.562       6.562");
  EXPECT_EQ(mesh[20], "E3T         3        12         7         8 60001     -1     -1  1 WW");
  const pk::WllMeshLines& w = network().lines;
  EXPECT_EQ(w.next, (std::vector<std::int32_t>{2, 0}));
  EXPECT_EQ(w.node[w.at(2, 3)], 14);
  // Both lines point down the channel, from the first line's channel point to the second's.
  EXPECT_NEAR(w.angle[w.at(1, 1)], std::atan2(-10.0, 0.0), 1e-12);
  EXPECT_NEAR(w.angle[w.at(2, 2)], std::atan2(-10.0, 0.0), 1e-12);
  const pk::ZoneMesh& z0 = pk::mesh_writer_state().zones[0];
  EXPECT_EQ(z0.network_wll_nodes[0], 8);
  EXPECT_EQ(z0.network_wll_triangles[0], 6);
  EXPECT_EQ(z0.meshparts, 2);
}

// Method A pairs the points: two quads per pair, their diagonals mirrored about the channel.
// A four-vertex region on the four ends is two triangles sharing the diagonal from vertex 3
// to vertex 1.
TEST_F(WllMesh, MethodAPairsAndARegionOfFourEnds) {
  network().net.method_a = true;
  network().lines = lines_of({{row(3, 1000, 1990, 5), 2, 1, 2, 1, 0.2}, {row(3, 1000, 1980, 5), 2, 1, 2, 1, 0.6}});
  pk::WllMeshRegion r;
  r.n_vertices = 4;
  r.x = {1000, 1010, 1010, 1000};
  r.y = {1990, 1990, 1980, 1980};
  network().lines.regions.push_back(r);
  pk::MeshRunSettings run;
  write(run);
  // A = 7, 8, 9; B = 10, 11, 12.
  EXPECT_EQ(triangles("zone0.2dm"),
            (std::vector<std::string>{tri(7, 11, 10, "WW"), tri(7, 8, 11, "WW"), tri(8, 9, 11, "WW"),
                                      tri(9, 12, 11, "WW"), tri(7, 9, 12, "##"), tri(12, 10, 7, "##")}));
  const pk::WllMeshRegion& out = network().lines.regions[0];
  EXPECT_EQ(out.wll, (std::array<std::int32_t, 4>{1, 1, 2, 2}));
  EXPECT_EQ(out.point, (std::array<std::int32_t, 4>{1, 3, 3, 1}));
  // Without MESHPART lines nothing is counted.
  EXPECT_EQ(pk::mesh_writer_state().zones[0].meshparts, 0);
}

// Every bad vertex is reported before the run stops: one meets no end, one the end of an
// inactive line.
TEST_F(WllMesh, RegionVerticesThatMeetNoActiveLineStopTheRun) {
  Line off{row(3, 1000, 1970, 5), 2, 0, 0, 1, 0.9};
  network().lines = lines_of({{row(3, 1000, 1990, 5), 2, 1, 2, 1, 0.2}, off});
  pk::WllMeshRegion r;
  r.n_vertices = 3;
  r.x = {1000, 1500, 1010};
  r.y = {1990, 1500, 1970};
  network().lines.regions.push_back(r);
  pk::MeshRunSettings run;
  const std::string text = fatal_console_text(out_, [&] { write(run); });
  EXPECT_NE(text.find("ERROR 1311 - Unconnected WLL region at vertex (node)"), std::string::npos) << text;
  EXPECT_NE(text.find("ERROR 1312 - WLL region connects to an inactive WLL"), std::string::npos) << text;
  EXPECT_LT(text.find("ERROR 1312"), text.find("ERRORs - Errors were found.  Bailing out."));
}

// A link set before the mesh to an inactive line, or past the table, draws no triangle on
// node 0: it is dropped with a warning.
TEST_F(WllMesh, LinksToInactiveOrUnknownLinesAreDropped) {
  for (const int bad : {2, 7, -9}) {
    SCOPED_TRACE(bad);
    pk::mesh_writer_state().reset();
    cp::zone_outputs().reset();
    network().lines = lines_of({{row(3, 1000, 1990, 5), 2, 1, 2, 1, 0.2, bad}, {row(3, 1000, 1980, 5), 2, 0, 0, 1, 0.6}});
    pk::MeshRunSettings run;
    write(run);
    EXPECT_TRUE(triangles("zone0.2dm").empty());
    EXPECT_EQ(network().lines.next[0], 0);
    EXPECT_NE(out().find("WARNING 1319 - Downstream WLL link ignored"), std::string::npos);
  }
}

TEST(WllChannelLetter, FollowsTheTypeCode) {
  pk::WllNetwork net;
  net.channel_type = {-2, 0, 1, 7, 9, 11, 17, 25, 31, 40};
  const std::string letters = [&] {
    std::string s;
    for (int c = 0; c <= 11; ++c) s += pk::wll_channel_letter(net, c);
    return s;
  }();
  EXPECT_EQ(letters, "?OOBRSW-VD??");
  net.external = true;
  EXPECT_EQ(pk::wll_channel_letter(net, 3), 'X');
}

// A zone over the west end of the lines (x below 1003, and a point object, which is only
// warned about): a triangle with one node inside is written whole with its other nodes, and
// the zone numbers its WLL nodes on from its own cells. A short line facing a long one gives
// its middle point more than eight triangles; all of them are found.
class WllZones : public WllMesh {
 protected:
  std::string zone_layer(const std::string& objects, int n) {
    const std::string head =
        "Version 300\nCharset \"WindowsLatin1\"\nDelimiter \",\"\nColumns 1\n  Name Char(20)\nData\n\n";
    write_text(path("oz.mif"), head + objects);
    std::string mid;
    for (int k = 1; k <= n; ++k) mid += "\"z" + std::to_string(k) + "\"\n";
    write_text(path("oz.mid"), mid);
    return path("oz.mif");
  }
  static std::string west_region() {
    return "Region 1\n  5\n  990 1960\n  1003 1960\n  1003 2000\n  990 2000\n  990 1960\n";
  }
};

TEST_F(WllZones, AZoneTakesTheTrianglesTouchingItsPolygonsWhole) {
  network().lines = lines_of({{row(5, 1000, 1990, 5), 3, 1, 2, 1, 0.2}, {row(3, 1000, 1980, 10), 2, 1, 2, 1, 0.6}});
  pk::MeshRunSettings run;
  run.zones.resize(3);
  run.zones[1].name = "West";
  run.zones[1].layer = zone_layer(west_region() + "Point 1001 1985\n", 2);
  run.zones[1].store = true;
  run.zones[2].name = "All";
  run.meshpart_on = true;
  write(run, 3);
  EXPECT_NE(out().find("WARNING 2073 - Object ignored.  Only regions used."), std::string::npos) << out();
  EXPECT_NE(out().find("GIS Object = "), std::string::npos) << out();
  // Nodes inside: A1, B1 (local 1 and 6). Triangles touching them: (B1 A1 A2), (A2 B1 B2):
  // A1, A2, B1, B2 are the zone's WLL nodes 7, 8, 9, 10.
  EXPECT_EQ(triangles("zone1.2dm"), (std::vector<std::string>{tri(9, 7, 8, "$$"), tri(8, 9, 10, "$$")}));
  const std::vector<std::string> west = lines("zone1.2dm");
  EXPECT_NE(std::find(west.begin(), west.end(), "MESHPART \"KIVRAN/JOLDA 1D\""), west.end());
  // The zone's maps round-trip, and lead to the whole model's nodes and triangles.
  const pk::ZoneMesh& zm = pk::mesh_writer_state().zones[1];
  EXPECT_EQ(zm.wll_nodes, 4);
  EXPECT_EQ(zm.wll_triangles, 2);
  for (int n = 7; n <= 10; ++n) EXPECT_EQ(zm.model_to_node.at(static_cast<std::size_t>(zm.node_to_model.at(n - 1) - 1)), n);
  EXPECT_EQ(zm.node_to_model[8], 12);  // B1 is the whole model's node 12
  // The zone's stores put four triangles in each cell: its WLL triangles are 9 and 10.
  EXPECT_EQ(zm.element_to_model[8], 9);
  EXPECT_EQ(zm.element_to_model[9], 10);
  EXPECT_EQ(zm.model_to_element[9], 10);
  // A zone without a layer takes every line.
  EXPECT_EQ(triangles("zone2.2dm").size(), 6u);
}

TEST_F(WllZones, StrictGisStopsAtAPointObject) {
  network().lines = lines_of({{row(3, 1000, 1990, 5), 2, 1, 2, 1, 0.2}, {row(3, 1000, 1980, 5), 2, 1, 2, 1, 0.6}});
  network().net.object_ignored_is_error = true;
  pk::MeshRunSettings run;
  run.zones.resize(2);
  run.zones[1].layer = zone_layer("Point 1001 1985\n", 1);
  const std::string text = fatal_console_text(out_, [&] { write(run, 2); });
  EXPECT_NE(text.find("ERROR 2073 - Object ignored.  Only regions used."), std::string::npos) << text;
}

TEST_F(WllZones, AMiddlePointWithManyTrianglesBringsThemAll) {
  // Three points facing fifteen: the short line's middle point is in 13 triangles.
  network().lines = lines_of({{row(3, 1000, 1990, 7), 2, 1, 2, 1, 0.2}, {row(15, 993, 1980, 1), 8, 1, 2, 1, 0.6}});
  pk::MeshRunSettings run;
  run.zones.resize(2);
  run.zones[1].layer = zone_layer("Region 1\n  5\n  1006 1989\n  1008 1989\n  1008 1991\n  1006 1991\n  1006 1989\n", 1);
  write(run, 2);
  const std::vector<std::string> all = triangles("zone0.2dm");
  std::size_t with_middle = 0;
  for (const std::string& t : all)
    for (int c = 0; c < 3; ++c)
      if (std::stoi(t.substr(static_cast<std::size_t>(c) * 10, 10)) == 8) ++with_middle;
  EXPECT_GT(with_middle, 8u);
  EXPECT_EQ(triangles("zone1.2dm").size(), with_middle);
}

}  // namespace
}  // namespace kivran::testing

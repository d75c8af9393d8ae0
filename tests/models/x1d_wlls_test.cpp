// An external 1D scheme's layers read by the control-file passes: its channel between two
// nodes, three water-level lines drawn across it and split at their dMin, tied to the channel
// where they cross it (one at its downstream node), their elevation points snapped to the
// split vertices (the materials looked up in the model's table), and the WLL check layer read
// back by ogrinfo. Then the lines in the output meshes and the XMDF map output of the whole
// model and of an output zone, under the console program and under a host of the scheme that
// hands its results over, read back by h5dump and QGIS.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <sstream>

#include "model_run.h"
#include "qgis_check.h"
#include "result_readers.h"
#include "viewer_readers.h"

namespace kivran::testing {
namespace {

// A number right-aligned in a mesh card's field of ten.
std::string card_field(std::size_t n) {
  const std::string t = std::to_string(n);
  return std::string(t.size() < 10 ? 10 - t.size() : 0, ' ') + t;
}

bool has_line(const std::vector<std::string>& lines, const std::string& text) {
  return std::find(lines.begin(), lines.end(), text) != lines.end();
}

TEST(X1dWlls, TheWllsAreTiedToTheExternalChannelAndCheckedInTheirLayer) {
  const ModelRun r = run_model("x1d_wlls", "basin.kcf", "-b -nmb -t");
  const std::vector<std::string> log = r.lines("basin.klf");
  // Counted by the first pass, stored and tied by the third, in the log as on the console.
  for (const std::string& text :
       {std::string("Found     3 new WLLs.  Total WLLs found:     3"),
        std::string("Read External 1D Channel: (No     1 of     1)  CH1"),
        std::string("Writing external 1D WLL check file..."), std::string("Found 2 points snapped to WLLs.")}) {
    EXPECT_TRUE(has_line(log, text)) << text;
    EXPECT_TRUE(has_line(r.console_lines(), text)) << text;
  }
  EXPECT_TRUE(has_line(r.console_lines(), "...intersected 3 WLLs")) << r.console;
  EXPECT_EQ(r.console.find("ERROR 1221"), std::string::npos) << r.console;
  // None of the external WLL readers is missing from the build.
  EXPECT_EQ(r.console.find("External 1D WLL"), std::string::npos) << r.console;

  ASSERT_TRUE(r.has("check/basin_xWLLo_check.mif")) << r.console;
  if (!have_program("ogrinfo")) GTEST_SKIP() << "ogrinfo not installed";
  const std::string o =
      program_output("ogrinfo -ro -al -q '" + r.file("check/basin_xWLLo_check.mif").string() + "' 2>&1");
  // The channel runs 50 m from EXT_A at x 15 to EXT_B at x 65: the line at x 30 lies 0.3 of
  // the way down, the one at x 50 0.7; each 20 m line is split into 5 m steps.
  const std::string common = "  Upstream_Node (String) = EXT_A\n  Downstream_Node (String) = EXT_B\n";
  EXPECT_NE(o.find("  Dist_for_Add_Points (Real) = 5\n" + common + "  Weight_to_US_Node (Real) = 0.7\n"
                   "  Upstream_Channel (String) = CH1\n  Downstream_Channel (String) = CH1\n"),
            std::string::npos)
      << o;
  EXPECT_NE(o.find("Weight_to_US_Node (Real) = 0.3\n"), std::string::npos) << o;
  EXPECT_NE(o.find("LINESTRING (30 15,30 20,30 25,30 30,30 35)"), std::string::npos) << o;
  EXPECT_NE(o.find("LINESTRING (50 15,50 20,50 25,50 30,50 35)"), std::string::npos) << o;
  // The third line crosses the channel at its downstream node.
  EXPECT_NE(o.find("  Dist_for_Add_Points (Real) = 10\n" + common + "  Weight_to_US_Node (Real) = 0\n"), std::string::npos)
      << o;
  EXPECT_NE(o.find("LINESTRING (65 15,65 25,65 35)"), std::string::npos) << o;
}

// The three lines of 5, 5 and 3 points (x 30, 50, 65) in the text elevation mesh, behind the
// basin's cells: each joined to the next downstream by the shorter diagonals, 4 + 4 and
// 4 + 2 triangles, the first two (30 15, 50 15, 50 20) and (50 20, 30 15, 30 20) as the
// equal diagonals and the tie rule give them; the two snapped elevation points keep their
// levels.
TEST(X1dWlls, TheExternalLinesJoinTheTriangleMesh) {
  const ModelRun r = run_model("x1d_wlls", "viewer.kcf", "-b -nmb");
  ASSERT_EQ(r.status, 0) << r.console;
  EXPECT_TRUE(has_line(r.console_lines(), "  Number 1D WLL Elements: " + std::string(10, ' ') + "14")) << r.console;
  EXPECT_TRUE(has_line(r.console_lines(), "  Number 1D WLL Nodes:    " + std::string(10, ' ') + "13")) << r.console;
  const std::vector<std::string> t3s = r.lines("viewer.Z.t3s");
  const auto header_end = std::find(t3s.begin(), t3s.end(), ":EndHeader");
  ASSERT_NE(header_end, t3s.end());
  const auto count = [&](const std::string& key) {
    const auto it = std::find_if(t3s.begin(), t3s.end(), [&](const std::string& l) { return l.rfind(key, 0) == 0; });
    return it == t3s.end() ? -1 : std::stoi(it->substr(key.size()));
  };
  const int nodes = count(":NodeCount "), triangles = count(":ElementCount ");
  ASSERT_GT(nodes, 13);
  ASSERT_EQ(static_cast<long>(t3s.end() - header_end), 1L + nodes + triangles);
  const double xs[13] = {30, 30, 30, 30, 30, 50, 50, 50, 50, 50, 65, 65, 65};
  const double ys[13] = {15, 20, 25, 30, 35, 15, 20, 25, 30, 35, 15, 25, 35};
  const auto node = header_end + 1 + (nodes - 13);
  for (int k = 0; k < 13; ++k) {
    std::istringstream in(node[k]);
    double x = 0, y = 0, z = 0;
    in >> x >> y >> z;
    EXPECT_DOUBLE_EQ(x, xs[k]) << k;
    EXPECT_DOUBLE_EQ(y, ys[k]) << k;
    if (k == 0) EXPECT_DOUBLE_EQ(z, 11.5);
    if (k == 9) EXPECT_DOUBLE_EQ(z, 12.25);
  }
  const int first = nodes - 12;  // 1-based number of the first line node
  const auto tri = header_end + 1 + nodes + (triangles - 14);
  auto corners = [&](int t) {
    std::istringstream in(tri[t]);
    std::array<int, 3> c{};
    in >> c[0] >> c[1] >> c[2];
    return c;
  };
  EXPECT_EQ(corners(0), (std::array<int, 3>{first, first + 5, first + 6}));
  EXPECT_EQ(corners(1), (std::array<int, 3>{first + 6, first, first + 1}));
  for (int t = 0; t < 14; ++t)
    for (const int c : corners(t)) EXPECT_GE(c, first) << t;
}

// A line's node cards carry its three bank levels: the highest of its points left of where it
// crosses the channel, the channel point's own and the highest right of it. The first two
// lines, their five points given elevations (slope.kcf), rising across the first (11.5, 11.75,
// 12.0 at the channel, 12.25, 12.5) and falling across the second (12.5 to 11.5): every node
// of the first carries 11.75, 12.0 and 12.5, every node of the second 12.5, 12.0 and 11.75.
TEST(X1dWlls, ASlopingLinesBankLevelsAreItsHighestPointsEitherSideOfTheChannel) {
  const ModelRun r = run_model("x1d_wlls", "slope.kcf", "-b -nmb");
  ASSERT_EQ(r.status, 0) << r.console;
  EXPECT_TRUE(has_line(r.console_lines(), "Found 10 points snapped to WLLs.")) << r.console;
  const std::vector<std::string> mesh = r.lines("slope.2dm");
  const std::size_t nodes = static_cast<std::size_t>(std::stoi(keyed_value(r.lines("slope.2dm.info"), "Total Number Nodes")));
  struct Line {
    double x, left, centre, right;
  };
  const Line lines[2] = {{30, 11.75, 12.0, 12.5}, {50, 12.5, 12.0, 11.75}};
  for (std::size_t k = 0; k < 10; ++k) {
    const Line& l = lines[k / 5];
    const std::string card = line_starting(mesh, "ND" + card_field(nodes - 12 + k));
    std::istringstream in(card.substr(2));
    double id = 0, x = 0, y = 0, z = 0, dim = 0, left = 0, centre = 0, right = 0;
    in >> id >> x >> y >> z >> dim >> left >> centre >> right;
    ASSERT_FALSE(in.fail()) << card;
    EXPECT_EQ(x, l.x) << card;
    EXPECT_EQ(y, 15.0 + 5.0 * static_cast<double>(k % 5)) << card;
    EXPECT_EQ(left, l.left) << card;
    EXPECT_EQ(centre, l.centre) << card;
    EXPECT_EQ(right, l.right) << card;
  }
}

// The same lines in the XMDF map output, behind the basin's points and cells in every
// dataset. Their levels are the external nodes' as the host hands them over; the console
// program is no host and hands over a single zero-filled node, so the lines between the
// two external nodes keep no level (-99999), no depth, no velocity and stay dry.
TEST(X1dWlls, TheExternalLinesTakeTheHostsLevelsInTheXmdf) {
  const ModelRun r = run_model("x1d_wlls", "xmdf.kcf", "-b -nmb");
  ASSERT_EQ(r.status, 0) << r.console;
  EXPECT_EQ(r.console.find("ERROR 0090"), std::string::npos) << r.console;
  const std::string total = line_starting(r.lines("xmdf.2dm.info"), "Total Number Nodes == ");
  ASSERT_FALSE(total.empty());
  const std::size_t nodes = static_cast<std::size_t>(std::stoi(total.substr(22)));
  ASSERT_GT(nodes, 13u);
  if (!have_program("h5dump")) GTEST_SKIP() << "h5dump is not installed";
  const std::string group = "/xmdf/Temporal/";
  const std::vector<double> h = h5dump_values(r.file("xmdf.xmdf"), group + "Water Level/Values");
  const std::vector<double> d = h5dump_values(r.file("xmdf.xmdf"), group + "Depth/Values");
  const std::vector<double> v = h5dump_values(r.file("xmdf.xmdf"), group + "Velocity/Values");
  const std::vector<double> active = h5dump_values(r.file("xmdf.xmdf"), group + "Depth/Active");
  ASSERT_EQ(h.size() % nodes, 0u);
  const std::size_t steps = h.size() / nodes;
  ASSERT_GE(steps, 2u);
  ASSERT_EQ(d.size(), h.size());
  ASSERT_EQ(v.size(), h.size());
  ASSERT_EQ(active.size() % steps, 0u);
  const std::size_t elements = active.size() / steps;
  for (std::size_t s = 0; s < steps; ++s) {
    for (std::size_t k = nodes - 13; k < nodes; ++k) {
      EXPECT_EQ(h[s * nodes + k], -99999.0) << s << " " << k;
      EXPECT_EQ(d[s * nodes + k], 0.0) << s << " " << k;
      EXPECT_EQ(v[s * nodes + k], 0.0) << s << " " << k;
    }
    // The basin's water (level 10) is still there beside them.
    EXPECT_NEAR(h[s * nodes], 10.0, 0.01) << s;
    for (std::size_t e = elements - 14; e < elements; ++e) EXPECT_EQ(active[s * elements + e], 0.0) << s << " " << e;
  }
}

// The basin run by a host of the external scheme that hands over its node levels at every
// step: EXT_A from 12 and EXT_B from 13, rising by 0.6 and 1.2 in a straight line to the half
// hour and falling back by the hour, and its extremes at the end; the channel's velocity 0.5
// and flow 4 all along.
ModelRun run_under_host(const std::string& control_file) {
  const std::string env = "env XDG_DATA_HOME='" + (scratch_dir() / "user_data").string() +
                          "' KIVRAN_HOST_NODE_LEVELS=12,13 KIVRAN_HOST_NODE_RISES=0.6,1.2 "
                          "KIVRAN_HOST_CHANNEL_VELOCITIES=0.5 KIVRAN_HOST_CHANNEL_FLOWS=4";
  return run_model("x1d_wlls", control_file, "-b -nmb", env, KIVRAN_SCHEME_HOST);
}

// The same lines under that host, mesh parts named: the mesh file holds the basin's cells,
// then the lines' 13 nodes and, under the external scheme's part, their 14 triangles numbered
// on from the cells'. At every output time, in the XMDF and in the .dat, each line's vertices
// take the level at the line's place along the channel (0.3, 0.7 and at EXT_B) from the
// host's levels of that time, the two vertices with a snapped elevation (11.5 on the first
// line, 12.25 on the second) their depths below it; the maxima and their times are those of
// the half hour, not those of the last output.
TEST(X1dWlls, UnderAHostTheExternalLinesTakeItsNodeLevels) {
  const ModelRun r = run_under_host("xmdf_parts.kcf");
  ASSERT_EQ(r.status, 0) << r.console;
  const std::vector<std::string> info = r.lines("xmdf_parts.2dm.info");
  const std::size_t nodes = static_cast<std::size_t>(std::stoi(keyed_value(info, "Total Number Nodes")));
  EXPECT_EQ(keyed_value(info, "Number 1D WLL Nodes"), "13");
  EXPECT_EQ(keyed_value(info, "Number 1D WLL Elements"), "14");
  EXPECT_EQ(keyed_value(info, "Number MeshParts"), "2");
  const std::vector<std::string> mesh = r.lines("xmdf_parts.2dm");
  const auto part = std::find(mesh.begin(), mesh.end(), "MESHPART \"External 1D\"");
  ASSERT_NE(part, mesh.end());
  // The last line's last node ends the node cards; the first triangle joins the first line's
  // first two points to the second line's first point, numbered on from the cells.
  EXPECT_EQ(part[-1].substr(0, 44), "ND" + card_field(nodes) + "          65.000          35.000");
  ASSERT_NE(part + 1, mesh.end());
  const std::string first_triangle = part[1];
  const std::size_t cells = std::count_if(mesh.begin(), part, [](const std::string& l) { return l.rfind("E4Q", 0) == 0; });
  ASSERT_GT(cells, 0u);
  const std::size_t a1 = nodes - 12;
  EXPECT_EQ(first_triangle, "E3T" + card_field(cells + 1) + card_field(a1) + card_field(a1 + 5) + card_field(a1 + 6) +
                                " 60001     -1     -1  1 XX");
  EXPECT_EQ(std::count_if(part, mesh.end(), [](const std::string& l) { return l.rfind("E3T", 0) == 0; }), 14);
  const double along[13] = {0.3, 0.3, 0.3, 0.3, 0.3, 0.7, 0.7, 0.7, 0.7, 0.7, 1, 1, 1};
  auto expect_levels = [&](const auto& level, double a, double b, const std::string& what) {
    for (std::size_t k = 0; k < 13; ++k) EXPECT_NEAR(level(nodes - 13 + k), a + along[k] * (b - a), 0.001) << what << k;
  };
  auto host_levels = [](double hours) {
    const double rise = 1.0 - std::abs(2.0 * hours - 1.0);
    return std::pair<double, double>{12 + 0.6 * rise, 13 + 1.2 * rise};
  };
  // The level's .dat: a 100-byte header, then per output time (every 10 minutes) its card,
  // flag and time, a flag per element (the lines' triangles wet) and a value per node, the
  // lines' vertices last.
  const Bytes dat(r.text("xmdf_parts_h.dat"));
  const std::size_t elements = cells + 14, step = 9 + elements + 4 * nodes;
  ASSERT_GE(dat.size(), 100 + 7 * step);
  for (std::size_t s = 0; s < 7; ++s) {
    const std::size_t at = 100 + s * step;
    EXPECT_NEAR(dat.at<float>(at + 5), static_cast<double>(s) / 6.0, 1e-5) << s;
    for (std::size_t e = cells; e < elements; ++e) EXPECT_EQ(dat.at<std::uint8_t>(at + 9 + e), 1) << s << " " << e;
    const auto [a, b] = host_levels(static_cast<double>(s) / 6.0);
    expect_levels([&](std::size_t n) { return dat.at<float>(at + 9 + elements + 4 * n); }, a, b,
                  ".dat step " + std::to_string(s) + " vertex ");
  }
  if (!have_program("h5dump")) GTEST_SKIP() << "h5dump is not installed";
  const fs::path x = r.file("xmdf_parts.xmdf");
  const std::vector<double> hours = h5dump_values(x, "/xmdf_parts/Temporal/Water Level/Times");
  const std::vector<double> h = h5dump_values(x, "/xmdf_parts/Temporal/Water Level/Values");
  const std::vector<double> d = h5dump_values(x, "/xmdf_parts/Temporal/Depth/Values");
  ASSERT_EQ(hours.size(), 7u);
  ASSERT_EQ(h.size(), hours.size() * nodes);
  ASSERT_EQ(d.size(), h.size());
  for (std::size_t s = 0; s < hours.size(); ++s) {
    const auto [a, b] = host_levels(hours[s]);
    expect_levels([&](std::size_t n) { return h[s * nodes + n]; }, a, b, "time " + std::to_string(hours[s]) + " vertex ");
    EXPECT_NEAR(d[s * nodes + nodes - 13], a + 0.3 * (b - a) - 11.5, 0.001) << s;
    EXPECT_NEAR(d[s * nodes + nodes - 4], a + 0.7 * (b - a) - 12.25, 0.001) << s;
    // The basin's water (level 10) is still there beside them.
    EXPECT_NEAR(h[s * nodes], 10.0, 0.01) << s;
  }
  // The outputs at the start, the half hour and the end.
  EXPECT_NEAR(hours[3], 0.5, 1e-6);
  const std::vector<double> h_max = h5dump_values(x, "/xmdf_parts/Maximums/Water Level/Values");
  ASSERT_EQ(h_max.size(), nodes);
  expect_levels([&](std::size_t n) { return h_max[n]; }, 12.6, 14.2, "maximum vertex ");
  // Every vertex peaks with both nodes at the half hour.
  const std::vector<double> peak = h5dump_values(x, "/xmdf_parts/Times/Time of Peak h/Values");
  ASSERT_EQ(peak.size(), nodes);
  for (std::size_t k = nodes - 13; k < nodes; ++k) EXPECT_NEAR(peak[k], 0.5, 0.001) << k;
  if (have_qgis()) {
    const std::string q = qgis_check("mesh", "'" + r.file("xmdf_parts.2dm").string() + "' '" + x.string() + "'");
    EXPECT_NE(q.find("dataset added True"), std::string::npos) << q;
    EXPECT_NE(q.find("vertices " + std::to_string(nodes) + " faces " + std::to_string(cells + 14)), std::string::npos)
        << q;
  }
}

// An output zone over the first line (x 22 to 38 m) under the same host: the zone takes that
// line and the 8 triangles that join it to the second, whole with the second line's 5 nodes,
// under the external scheme's part of its mesh file, numbered on from its own cells; its XMDF
// gives those 10 vertices the whole model's values at every output time, and their 8 triangles
// their flags, so QGIS opens the zone's mesh with its datasets.
TEST(X1dWlls, AnOutputZoneTakesItsShareOfTheExternalLines) {
  const ModelRun r = run_under_host("zone.kcf");
  ASSERT_EQ(r.status, 0) << r.console;
  const std::string zone = "West/zone_{West}";
  ASSERT_TRUE(r.has(zone + ".2dm")) << r.console;
  const std::vector<std::string> info = r.lines(zone + ".2dm.info");
  EXPECT_EQ(keyed_value(info, "Number 1D WLL Nodes"), "10");
  EXPECT_EQ(keyed_value(info, "Number 1D WLL Elements"), "8");
  const std::size_t nodes = static_cast<std::size_t>(std::stoi(keyed_value(info, "Total Number Nodes")));
  const std::vector<std::string> mesh = r.lines(zone + ".2dm");
  const auto part = std::find(mesh.begin(), mesh.end(), "MESHPART \"External 1D\"");
  ASSERT_NE(part, mesh.end());
  ASSERT_NE(part + 1, mesh.end());
  // The zone's first line node follows its cells' corners: (30, 15).
  EXPECT_EQ(part[1].substr(0, 44), "ND" + card_field(nodes - 9) + "          30.000          15.000");
  EXPECT_EQ(std::count_if(part, mesh.end(), [](const std::string& l) { return l.rfind("E3T", 0) == 0; }), 8);
  EXPECT_EQ(std::count_if(part, mesh.end(), [](const std::string& l) { return l.find(" $$") != std::string::npos; }), 8);
  const std::size_t cells = static_cast<std::size_t>(
      std::count_if(mesh.begin(), part, [](const std::string& l) { return l.rfind("E4Q", 0) == 0; }));
  // The zone's level .dat at the half hour: a flag for each of its cells and the 8 triangles,
  // and a value for each node, the first line's 5 vertices at 12.6 + 0.3 x 1.6, the second's
  // at 12.6 + 0.7 x 1.6, last.
  const Bytes dat(r.text(zone + "_h.dat"));
  const std::size_t step = 9 + cells + 8 + 4 * nodes, at = 100 + 3 * step + 9 + cells + 8;
  ASSERT_GE(dat.size(), 100 + 7 * step);
  for (std::size_t k = 0; k < 10; ++k)
    EXPECT_NEAR(dat.at<float>(at + 4 * (nodes - 10 + k)), k < 5 ? 13.08 : 13.72, 0.001) << k;
  if (!have_program("h5dump")) GTEST_SKIP() << "h5dump is not installed";
  const fs::path x = r.file(zone + ".xmdf");
  const std::vector<double> part_h = h5dump_values(x, "/zone_{West}/Temporal/Water Level/Values");
  const std::vector<double> whole_h = h5dump_values(r.file("zone.xmdf"), "/zone/Temporal/Water Level/Values");
  const std::size_t whole_nodes = whole_h.size() / 7;
  ASSERT_EQ(part_h.size(), 7u * nodes);
  ASSERT_EQ(whole_h.size(), 7u * whole_nodes);
  for (std::size_t s = 0; s < 7; ++s)
    for (std::size_t k = 0; k < 10; ++k)
      EXPECT_EQ(part_h[s * nodes + nodes - 10 + k], whole_h[s * whole_nodes + whole_nodes - 13 + k]) << s << " " << k;
  // At the half hour the first line stands at 12.6 + 0.3 x 1.6.
  EXPECT_NEAR(part_h[3 * nodes + nodes - 10], 13.08, 0.001);
  EXPECT_EQ(h5dump_values(x, "/zone_{West}/Temporal/Depth/Active").size(), 7u * (cells + 8));
  if (have_qgis()) {
    const std::string q = qgis_check("mesh", "'" + r.file(zone + ".2dm").string() + "' '" + x.string() + "'");
    EXPECT_NE(q.find("dataset added True"), std::string::npos) << q;
    EXPECT_NE(q.find("vertices " + std::to_string(nodes) + " faces " + std::to_string(cells + 8)), std::string::npos)
        << q;
  }
}


// The flood viewer's grid file of a model whose mesh carries the lines' nodes after the
// basin's (the lines' nodes lie past the map output's points and must not be written into
// them): the run ends cleanly, and the lake stands at its start level of 10 m in the maxima
// and at each output time in every grid cell of the basin's own triangles. The 28 cells of
// the 16 x 10 grid under the lines' triangles take the lines' levels, which no host gives here.
TEST(X1dWlls, TheFloodViewersGridFileOfALakeBesideTheLinesHoldsItsLevel) {
  const ModelRun r = run_model("x1d_wlls", "wrr.kcf", "-b -nmb");
  ASSERT_EQ(r.status, 0) << r.console;
  ASSERT_TRUE(r.has("wrr.wrr")) << r.console;
  const WrrGrid g = read_wrr(r.file("wrr.wrr"));
  ASSERT_EQ(g.header.cols, 16);
  ASSERT_EQ(g.header.rows, 10);
  ASSERT_EQ(g.steps.size(), 7u);  // 0 to 1 h every 10 minutes
  EXPECT_EQ(g.trailing, 0u);
  std::size_t basin = 0;
  for (std::size_t k = 0; k < g.maxima[1].size(); ++k) {
    if (g.maxima[0][k] < 0.0f) continue;  // under the lines
    ++basin;
    EXPECT_LT(g.maxima[0][k], 10.0f) << k;  // the bed, below the lake
    EXPECT_NEAR(g.maxima[1][k], 10.0f, 1e-3f) << k;
    for (const WrrGrid::Step& s : g.steps) EXPECT_NEAR(s.planes[0][k], 10.0f, 1e-3f) << k;
  }
  EXPECT_EQ(basin, 160u - 28u);
  // Under the lines every plane, the bed of the maxima too, holds the viewer's no-value.
  for (std::size_t k = 0; k < g.maxima[0].size(); ++k) {
    if (g.maxima[1][k] > 0.0f) continue;
    for (int p = 0; p < 2; ++p) EXPECT_FLOAT_EQ(g.maxima[static_cast<std::size_t>(p)][k], -9999.99f) << p << " " << k;
    for (const WrrGrid::Step& s : g.steps) EXPECT_FLOAT_EQ(s.planes[0][k], -9999.99f) << k;
  }
}

// A grid of 5 m cells from the origin, rows from the north: under the lines' triangles lie the
// cells whose centres fall between the first line and the last (x 30 to 65 m) and between the
// lines' ends (y 15 to 35 m), 7 x 4 = 28 cells.
bool under_the_lines(std::size_t rows, std::size_t row_from_north, std::size_t col) {
  const double x = 2.5 + 5.0 * static_cast<double>(col),
               y = 5.0 * static_cast<double>(rows - row_from_north) - 2.5;
  return x > 30.0 && x < 65.0 && y > 15.0 && y < 35.0;
}

// Checks one grid of the lake's level, rows from the north: no value under the lines, 10 m
// everywhere else.
void expect_lake_beside_lines(const std::vector<float>& v, std::size_t rows, std::size_t cols, float no_value,
                              const std::string& what) {
  ASSERT_EQ(v.size(), rows * cols) << what;
  std::size_t none = 0;
  for (std::size_t r = 0; r < rows; ++r)
    for (std::size_t c = 0; c < cols; ++c) {
      const float x = v[r * cols + c];
      if (under_the_lines(rows, r, c)) {
        ++none;
        EXPECT_EQ(x, no_value) << what << " row " << r << " col " << c;
      } else {
        EXPECT_NEAR(x, 10.0f, 1e-3f) << what << " row " << r << " col " << c;
      }
    }
  EXPECT_EQ(none, 28u) << what;
}

// The lines' nodes have no level here (no host hands one over; their elevation points are
// no level either): every grid the map output writes leaves the 28 cells under the lines'
// triangles without a value instead of blending -99999 into the lake's 10 m, on the classic
// scheme, the grid solver and the quadtree (one level of 10 m cells, its grid 100 by 70 m), at
// every output time and in the maxima. The ground levels (ZH) keep the bed beside them. (The
// quadtree writes no grid into the flood viewer's and the binary grid files.)
struct WllGridCase {
  const char* name;
  std::size_t cols, rows;
  bool viewer_grids;  // the flood viewer's and the binary grid files hold grids
};
class X1dWllGrids : public ::testing::TestWithParam<WllGridCase> {};

TEST_P(X1dWllGrids, CellsUnderTheLinesHoldNoValueInEveryGridFormat) {
  const std::string name = GetParam().name;
  const std::size_t cols = GetParam().cols, rows = GetParam().rows, cells = rows * cols;
  const ModelRun r = run_model("x1d_wlls", name + ".kcf", "-b -nmb");
  ASSERT_EQ(r.status, 0) << r.console;
  const auto rows_from_north = [&](const std::vector<double>& v, bool south_first) {
    std::vector<float> out(v.size());
    for (std::size_t k = 0; k < v.size(); ++k) {
      const std::size_t row = k / cols, col = k % cols;
      out[(south_first ? rows - 1 - row : row) * cols + col] = static_cast<float>(v[k]);
    }
    return out;
  };
  for (const std::string t : {"000_00", "000_30", "001_00", "Max"}) {
    const AscGrid a = read_asc(r.file("grids/" + name + "_h_" + t + ".asc"));
    ASSERT_EQ(static_cast<std::size_t>(a.cols), cols) << t;
    expect_lake_beside_lines(rows_from_north(a.v, false), rows, cols, -999.0f, "asc " + t);
    std::ifstream flt(r.file("grids/" + name + "_h_" + t + ".flt"), std::ios::binary);
    std::vector<float> f(cells);
    flt.read(reinterpret_cast<char*>(f.data()), static_cast<std::streamsize>(4 * cells));
    ASSERT_TRUE(flt) << t;
    expect_lake_beside_lines(f, rows, cols, -999.0f, "flt " + t);
  }
  const AscGrid zh = read_asc(r.file("grids/" + name + "_ZH_000_30.asc"));
  ASSERT_EQ(zh.v.size(), cells);
  for (std::size_t k = 0; k < cells; ++k)
    if (under_the_lines(rows, k / cols, k % cols))
      EXPECT_EQ(zh.v[k], -999.0) << k;
    else
      EXPECT_LT(zh.v[k], 10.0) << k;
  if (GetParam().viewer_grids) {
    // The flood viewer's grid: rows from the north, its no-value -9999.99.
    const WrrGrid g = read_wrr(r.file(name + ".wrr"));
    ASSERT_EQ(static_cast<std::size_t>(g.header.cols), cols);
    ASSERT_EQ(g.steps.size(), 7u);
    expect_lake_beside_lines(g.maxima[1], rows, cols, -9999.99f, "wrr maxima");
    for (const WrrGrid::Step& s : g.steps) expect_lake_beside_lines(s.planes[0], rows, cols, -9999.99f, "wrr step");
    // The binary grid: columns from the west, each from the south, its null -99999.
    const KgoFile k = read_kgo(r.file(name + "_h.kgo"));
    ASSERT_EQ(static_cast<std::size_t>(k.nx), cols);
    ASSERT_EQ(static_cast<std::size_t>(k.ny), rows);
    ASSERT_GE(k.records.size(), 7u);
    for (const KgoFile::Record& rec : k.records) {
      std::vector<float> v(cells);
      for (int x = 1; x <= k.nx; ++x)
        for (int y = 1; y <= k.ny; ++y)
          v[(rows - static_cast<std::size_t>(y)) * cols + static_cast<std::size_t>(x - 1)] = k.value(rec, x, y);
      expect_lake_beside_lines(v, rows, cols, -99999.0f, "kgo " + std::to_string(rec.time));
    }
  }
  if (!have_program("ncdump")) GTEST_SKIP() << "ncdump is not installed";
  const std::vector<double> nc = ncdump_values(r.file(name + ".nc"), "water_level");
  ASSERT_EQ(nc.size(), 7u * cells);
  for (std::size_t s = 0; s < 7; ++s)
    expect_lake_beside_lines(
        rows_from_north(std::vector<double>(nc.begin() + static_cast<std::ptrdiff_t>(cells * s),
                                            nc.begin() + static_cast<std::ptrdiff_t>(cells * (s + 1))),
                        true),
        rows, cols, -999.0f, "nc step " + std::to_string(s));
}

INSTANTIATE_TEST_SUITE_P(Schemes, X1dWllGrids,
                         ::testing::Values(WllGridCase{"grids", 16, 10, true}, WllGridCase{"grids_velix", 16, 10, true},
                                           WllGridCase{"grids_qt", 20, 14, false}),
                         [](const auto& info) { return std::string(info.param.name); });
}  // namespace
}  // namespace kivran::testing

// An external 1D scheme's layers read by the control-file passes: its channel between two
// nodes, three water-level lines drawn across it and split at their dMin, tied to the channel
// where they cross it (one at its downstream node), their elevation points snapped to the split vertices (the materials
// looked up in the model's table), and the WLL check layer read back by ogrinfo.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <sstream>

#include "model_run.h"
#include "result_readers.h"

namespace kivran::testing {
namespace {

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

}  // namespace
}  // namespace kivran::testing

// Models of more than one 2D domain through the program, as a modeller reads them.
//
// nested_reach: a straight channel of 10 m cells (400 m by 60 m, bed falling 1 in 1000,
// Manning's n 0.03) with a reach of 5 m cells nested over x 150..250 m, y 10..50 m; 60 m3/s
// in at the head, a normal-depth rating at the foot. The wide-channel normal depth is
// (q n / sqrt(S))^(3/5) = (1 x 0.03 / 0.0316228)^0.6 = 0.96887 m for q = 1 m2/s.
//
// linked_domains: a west domain of 10 m cells (x 0..210 m) and an east one of 5 m cells
// (x 205..400 m) joined by a link line at x = 207.5 m: a still pond at 11 m (pond.kcf) and
// the same 60 m3/s flow from the west into the east (flow.kcf).

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "model_run.h"
#include "result_readers.h"

namespace kivran::testing {
namespace {

constexpr double kNormalDepth = 0.96887;
constexpr double kInflow = 60.0;  // m3/s, for the hour of each run

const ModelRun& nested() {
  static const ModelRun r = run_model("nested_reach", "nested.kcf", "-b -nmb");
  return r;
}
const ModelRun& pond() {
  static const ModelRun r = run_model("linked_domains", "pond.kcf", "-b -nmb");
  return r;
}
const ModelRun& linked_flow() {
  static const ModelRun r = run_model_in(pond().dir, "flow.kcf", "-b -nmb");
  return r;
}

// One domain's columns of the 2D mass balance file, summed over the run's intervals: the
// file holds, per domain, its name ("Channel:") and then its own columns.
std::map<std::string, double> account_totals(const ModelRun& r, const std::string& run, const std::string& domain) {
  const std::vector<std::string> lines = r.lines(run + "_MB2D.csv");
  std::map<std::string, double> sums;
  if (lines.empty()) return sums;
  const std::vector<std::string> head = csv_cells(lines[0]);
  const auto at = std::find(head.begin(), head.end(), domain + ":");
  if (at == head.end()) return sums;
  const auto first = static_cast<std::size_t>(at - head.begin()) + 1;
  std::size_t last = first;
  while (last < head.size() && head[last].find(':') == std::string::npos) ++last;
  for (std::size_t k = 1; k < lines.size(); ++k) {
    const std::vector<std::string> c = csv_cells(lines[k]);
    for (std::size_t m = first; m < last && m < c.size(); ++m) sums[head[m]] += std::strtod(c[m].c_str(), nullptr);
  }
  return sums;
}

// The grid's cell at output column c (from the west) and row r (from the north).
double cell(const AscGrid& g, int c, int r) { return g.v.at(static_cast<std::size_t>(r * g.cols + c)); }

// Away from the head's entry (the first 20 m), each cross-section's mean depth in the 80 by
// 12 depth grid is the normal depth within 1 %, inside the reach as in the channel around it.
void expect_normal_depth(const AscGrid& d) {
  for (int c = 4; c < 80; ++c) {
    double sum = 0;
    for (int row = 0; row < 12; ++row) sum += cell(d, c, row);
    EXPECT_NEAR(sum / 12.0, kNormalDepth, 0.01 * kNormalDepth) << "column " << c;
  }
}

// An HDF5 dataset's dimensions as h5dump -H prints them, "( 1, 594 )" read as {1, 594}.
std::vector<long> h5_dims(const fs::path& file, const std::string& dataset) {
  const std::string out = program_output("h5dump -H -d '" + dataset + "' '" + file.string() + "'");
  std::vector<long> dims;
  const std::size_t a = out.find("SIMPLE { ("), b = out.find(')', a);
  if (a == std::string::npos || b == std::string::npos) return dims;
  std::string s = out.substr(a + 10, b - a - 10);
  std::replace(s.begin(), s.end(), ',', ' ');
  std::istringstream in(s);
  for (long d; in >> d;) dims.push_back(d);
  return dims;
}

TEST(NestedReach, SteadyFlowSettlesOnTheNormalDepthInBothDomains) {
  const ModelRun& r = nested();
  ASSERT_TRUE(finished_clean(r));
  EXPECT_TRUE(contains_line(r.console_lines(), "Reach: 40 edge cells linked to 20 cells of 2D Domain Channel"))
      << r.console;
  // Grid cells of 5 m: columns 30..49 lie in the nested reach, the others in the channel.
  const AscGrid d = read_asc(r.file("grids/nested_d_001_00.asc"));
  ASSERT_EQ(d.cols, 80);
  ASSERT_EQ(d.rows, 12);
  expect_normal_depth(d);
  // The level falls with the bed, 5 mm over the 5 m between the cells either side of each
  // end of the reach, within 5 mm: no step at the nesting boundary.
  const AscGrid h = read_asc(r.file("grids/nested_h_001_00.asc"));
  for (int row = 2; row <= 9; ++row)
    for (int c : {29, 49}) EXPECT_NEAR(cell(h, c, row) - cell(h, c + 1, row), 0.005, 0.005) << row << " " << c;
}

// The books of a nested run: the channel's inflow is the head's, each domain's account
// closes, what the channel gives the reach as a source is what the reach takes in at its
// edge, and what came in at the head less what left by the rating is what both domains
// gained.
void expect_nested_books_close(const ModelRun& r, const std::string& run, double bound) {
  const std::map<std::string, double> channel = account_totals(r, run, "Channel");
  const std::map<std::string, double> reach = account_totals(r, run, "Reach");
  ASSERT_FALSE(reach.empty()) << r.text(run + "_MB2D.csv");
  ASSERT_FALSE(channel.empty()) << r.text(run + "_MB2D.csv");
  const double inflow = kInflow * 3600.0;
  EXPECT_NEAR(channel.at("H V In"), inflow, bound * inflow);
  EXPECT_GT(reach.at("H V In"), 0.2 * inflow);
  EXPECT_NEAR(channel.at("SS V Out") - channel.at("SS V In"), reach.at("H V In") - reach.at("H V Out"),
              bound * inflow);
  EXPECT_NEAR(channel.at("V Err"), 0.0, bound * inflow);
  EXPECT_NEAR(reach.at("V Err"), 0.0, bound * inflow);
  EXPECT_NEAR(channel.at("H V In") - channel.at("H V Out"), channel.at("dVol") + reach.at("dVol"), bound * inflow);
}

TEST(NestedReach, TheTwoAccountsCloseTogether) {
  const ModelRun& r = nested();
  ASSERT_EQ(r.status, 0) << r.console;
  expect_nested_books_close(r, "nested", 0.001);
}

// The reach stepping twice for each step of the channel (substep), and once for every two
// (coarse): its edge exchange is answered for the time each of its sweeps covers, so the books
// close as tightly as when both step together, the levels settle as they do then, and
// nothing warns.
TEST(NestedReach, ANestedDomainSteppingApartKeepsItsVolume) {
  for (const std::string run : {"substep", "coarse"}) {
    SCOPED_TRACE(run);
    const ModelRun r = run_model_in(nested().dir, run + ".kcf", "-b -nmb");
    ASSERT_TRUE(finished_clean(r));
    EXPECT_EQ(r.console.find("WARNING 2251"), std::string::npos) << r.console;
    expect_nested_books_close(r, run, 0.001);
    const AscGrid d = read_asc(r.file("grids/" + run + "_d_001_00.asc"));
    ASSERT_EQ(d.cols, 80);
    expect_normal_depth(d);
  }
}

TEST(NestedReach, MapsCoverBothDomains) {
  const ModelRun& r = nested();
  ASSERT_EQ(r.status, 0) << r.console;
  // The maximum depth grid and the netCDF raster: one 80 by 12 grid of 5 m cells over the
  // channel, wet in every cell, the reach's cells included.
  const AscGrid max = read_asc(r.file("grids/nested_d_Max.asc"));
  ASSERT_EQ(max.v.size(), 960u);
  for (double x : max.v) EXPECT_GT(x, 0.15);
  const std::string info = program_output("gdalinfo '" + r.file("grids/nested_d_Max.asc").string() + "'");
  EXPECT_NE(info.find("Size is 80, 12"), std::string::npos) << info;
  EXPECT_NE(info.find("Pixel Size = (5.000000000000000,-5.000000000000000)"), std::string::npos) << info;
  const std::vector<double> nc = ncdump_values(r.file("nested.nc"), "maximum_depth");
  ASSERT_EQ(nc.size(), 960u);
  for (std::size_t k = 0; k < nc.size(); ++k) EXPECT_NEAR(nc[k], max.v[k], 0.0006) << k;
  // The mesh: the channel's 224 computed cells and the reach's 104 (its 64 own and the 40 of
  // its edge), a value at each of their corners.
  int elements = 0, nodes = 0;
  for (const std::string& l : r.lines("nested.2dm")) {
    elements += l.rfind("E4Q", 0) == 0;
    nodes += l.rfind("ND ", 0) == 0;
  }
  EXPECT_EQ(elements, 328);
  EXPECT_EQ(h5_dims(r.file("nested.xmdf"), "/nested/Maximums/Depth/Active"), (std::vector<long>{1, 328}));
  EXPECT_EQ(h5_dims(r.file("nested.xmdf"), "/nested/Maximums/Depth/Values"), (std::vector<long>{1, nodes}));
}

TEST(LinkedDomains, AStillPondStaysStill) {
  const ModelRun& r = pond();
  ASSERT_TRUE(finished_clean(r));
  // Every level of both domains at every output time, as the raster holds it.
  const std::vector<double> h = ncdump_values(r.file("pond.nc"), "water_level", "-p 9,17");
  ASSERT_EQ(h.size(), 4u * 960u);
  const double tolerance = kModelPrecision == std::string("DP") ? 1e-6 : 1e-4;
  double worst = 0;
  for (double x : h) worst = std::max(worst, std::fabs(x - 11.0));
  EXPECT_LE(worst, tolerance);
  const std::map<std::string, double> west = account_totals(r, "pond", "West");
  const std::map<std::string, double> east = account_totals(r, "pond", "East");
  EXPECT_NEAR(west.at("dVol") + east.at("dVol"), 0.0, 0.05);
}

TEST(LinkedDomains, FlowCrossesTheLinkWithItsVolume) {
  const ModelRun& r = linked_flow();
  ASSERT_TRUE(finished_clean(r));
  const std::map<std::string, double> west = account_totals(r, "flow", "West");
  const std::map<std::string, double> east = account_totals(r, "flow", "East");
  ASSERT_FALSE(east.empty()) << r.text("flow_MB2D.csv");
  const double inflow = kInflow * 3600.0;
  // Nearly all the hour's inflow crosses the line, through the nodes the network steps for
  // it, and what leaves the west arrives in the east within 0.1 % of the inflow (the line's
  // nodes hold next to nothing).
  EXPECT_GT(west.at("Jo HX V Out"), 0.95 * inflow);
  EXPECT_NEAR(west.at("Jo HX V Out"), east.at("Jo HX V In"), 0.001 * inflow);
  EXPECT_LT(west.at("x1D HX V Out") + east.at("x1D HX V In"), 1.0);
  EXPECT_NEAR(east.at("V Err"), 0.0, 0.001 * inflow);
  // The east domain drains by its rating at the foot: at the end 60 m3/s passes it at the
  // normal depth.
  const AscGrid d = read_asc(r.file("grids/flow_d_001_00.asc"));
  for (int row = 0; row < 12; ++row) EXPECT_NEAR(cell(d, 70, row), kNormalDepth, 0.03 * kNormalDepth) << row;
}

// The link line joins one channel: the level falls across it by no more than friction asks.
// From the west's last cell before the line (centre x = 195 m) to the east's first cell after
// it (x = 212.5 m) the flow runs 17.5 m; at 1 m2/s and about the normal depth the friction
// slope (n q)^2 / h^(10/3) is 0.001, so the level falls 17.5 mm at most (the line's own cells
// hold the node's one level, which takes nothing), and 5 mm over the 5 m from the line's east
// cells to the next.
TEST(LinkedDomains, TheLevelFallsAcrossTheLinkByFrictionAlone) {
  const ModelRun& r = linked_flow();
  ASSERT_EQ(r.status, 0) << r.console;
  const AscGrid h = read_asc(r.file("grids/flow_h_001_00.asc"));
  ASSERT_EQ(h.cols, 80);
  for (int row = 0; row < 12; ++row) {
    const double drop = cell(h, 38, row) - cell(h, 42, row);
    EXPECT_GE(drop, 0.0) << row;
    EXPECT_LE(drop, 0.0175 + 0.003) << row;
    EXPECT_NEAR(cell(h, 41, row) - cell(h, 42, row), 0.005, 0.003) << row;
  }
}

TEST(LinkedDomains, MapsAndLogCoverBothDomains) {
  const ModelRun& r = linked_flow();
  ASSERT_EQ(r.status, 0) << r.console;
  // The log tells both passes over both domains, in domain order.
  const std::vector<std::string> log = r.lines("flow.klf");
  std::vector<std::string> steps;
  for (const std::string& l : log)
    if (l.find("2D2D link data") != std::string::npos) steps.push_back(l);
  EXPECT_EQ(steps, (std::vector<std::string>{"West: Initialising any 2D2D link data", "East: Initialising any 2D2D link data",
                                             "West: Finished setting up any 2D2D link data",
                                             "East: Finished setting up any 2D2D link data"}));
  // One grid over both, wet everywhere; the mesh holds the west's 126 cells and the east's 468.
  const AscGrid max = read_asc(r.file("grids/flow_d_Max.asc"));
  ASSERT_EQ(max.v.size(), 960u);
  for (double x : max.v) EXPECT_GT(x, 0.15);
  const std::vector<double> nc = ncdump_values(r.file("flow.nc"), "maximum_depth");
  ASSERT_EQ(nc.size(), 960u);
  for (std::size_t k = 0; k < nc.size(); ++k) EXPECT_NEAR(nc[k], max.v[k], 0.0006) << k;
  EXPECT_EQ(h5_dims(r.file("flow.xmdf"), "/flow/Maximums/Depth/Active"), (std::vector<long>{1, 594}));
}

TEST(LinkedDomains, TheLinkCheckLayerListsTheLinkCells) {
  const ModelRun& r = pond();
  ASSERT_EQ(r.status, 0) << r.console;
  const fs::path layer = r.file("check/pond_2d_to_2d_check.mif");
  ASSERT_TRUE(fs::exists(layer)) << r.console;
  const std::string info = program_output("ogrinfo -al -so '" + layer.string() + "'");
  // One square per cell along the line: the west's 6 cells of 10 m, the east's 12 of 5 m.
  EXPECT_NE(info.find("Feature Count: 18"), std::string::npos) << info;
  for (const char* field : {"ZC: Real", "Z_2D2D_Line: Real", "Primary_Point: String (36.0)", "Domain_Name: String (12.0)",
                            "fxob: Real", "fyob: Real"})
    EXPECT_NE(info.find(field), std::string::npos) << field << "\n" << info;
  const std::vector<std::string> records = r.lines("check/pond_2d_to_2d_check.mid");
  ASSERT_EQ(records.size(), 18u);
  // The west's first cell (x 200..210 m, y 0..10 m, its bed 10.195 m) hangs mostly on the
  // line's first point: the line's bed there is the lower bed of the east's cells under it.
  const std::vector<std::string> first = csv_cells(records.front());
  ASSERT_GE(first.size(), 12u);
  EXPECT_EQ(first[0], "10.195");
  EXPECT_EQ(first[2], "ZZ00000001");
  EXPECT_EQ(first[7], "West");
  EXPECT_EQ(first[8], "1.00");  // the cell's faces open whole to the link
  int west = 0, east = 0;
  for (const std::string& l : records) {
    west += l.find("\"West        \"") != std::string::npos;
    east += l.find("\"East        \"") != std::string::npos;
  }
  EXPECT_EQ(west, 6);
  EXPECT_EQ(east, 12);
  // Both domains read the one link line: its two vertices give two nodes, not four.
  EXPECT_TRUE(contains_line(r.console_lines(),
                            "Found a total of 2 1D nodes.  2 JOLDA nodes and 0 external 1D scheme nodes."))
      << r.console;
}

}  // namespace
}  // namespace kivran::testing

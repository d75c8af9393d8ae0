// Plot output of a classic run through the program: the sloping channel with a level and
// velocity point, a flow line across it and a long profile along it, sampled every ten
// minutes; its files hold the run's values, which settle on Manning's normal depth and the
// channel's flow.

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "model_run.h"
#include "result_readers.h"

namespace kivran::testing {
namespace {

std::vector<std::string> cells_of(const std::string& line) {
  std::vector<std::string> out;
  std::stringstream in(line);
  for (std::string cell; std::getline(in, cell, ',');) out.push_back(cell);
  return out;
}

double number(const std::string& cell) { return std::stod(cell); }

constexpr double kN = 0.03, kSlope = 0.001, kUnitFlow = 1.0, kWidth = 60.0;
double normal_depth() { return std::pow(kUnitFlow * kN / std::sqrt(kSlope), 0.6); }
double bed(double x) { return 10.0 + kSlope * (400.0 - x); }

// The main file: two header lines, a row at every ten minutes from the start, the start
// state first and the settled channel last: the level at the point half way down is its bed
// plus the normal depth, the velocity the unit flow over that depth and the flow across the
// channel the 60 m3/s fed in, each within 1 %; the line's integral flow is, in the files of
// the run's end, the volume that has crossed it (the trapezium rule over the flows written).
// Under either plot-output approach.
TEST(PlotOutput, AChannelsPointAndFlowLineHoldTheRunsValues) {
  const ModelRun b = run_model("sloping_channel", "po.kcf", "-b -nmb");
  const ModelRun a = run_model_in(b.dir, "po_method_a.kcf", "-b -nmb");
  for (const auto& [run, name] : {std::pair{&b, std::string("po")}, std::pair{&a, std::string("po_method_a")}}) {
    SCOPED_TRACE(name);
    ASSERT_EQ(run->status, 0) << run->console;
    const std::vector<std::string> po = run->lines(name + "_PO.csv");
    ASSERT_EQ(po.size(), 10u) << run->text(name + "_PO.csv");
    EXPECT_EQ(po[0], "\"" + name + "\",\"Location\",\"Water Level\",\"Velocity\",\"Integral Flow\",\"Flow\"");
    const std::string folder = run->dir.string() + "/";
    EXPECT_EQ(po[1], "\"" + folder + name + ".kcf\",\"Time\",\"Mid\",\"Mid\",\"Across\",\"Across\"");
    EXPECT_EQ(po[2], "\"" + folder + name +
                         "_PO.csv\",        0.000000,         10.8000,          0.0000,          0.0000,          0.0000");
    for (std::size_t k = 2; k <= 8; ++k) {
      const std::vector<std::string> c = cells_of(po[k]);
      ASSERT_EQ(c.size(), 6u) << po[k];
      EXPECT_NEAR(number(c[1]), static_cast<double>(k - 2) / 6.0, 1e-6) << po[k];
    }
    double volume = 0;
    for (std::size_t k = 3; k <= 8; ++k) {
      volume += (number(cells_of(po[k - 1]).at(5)) + number(cells_of(po[k]).at(5))) / 2.0 * 600.0;
      EXPECT_NEAR(number(cells_of(po[k]).at(4)), volume, 1e-4 * volume + 0.01) << po[k];
    }
    EXPECT_EQ(po[9], "");
    const std::vector<std::string> last = cells_of(po[8]);
    const double h = normal_depth();
    EXPECT_NEAR(number(last[2]) - bed(205.0), h, 0.01 * h);
    EXPECT_NEAR(number(last[3]), kUnitFlow / h, 0.01 * kUnitFlow / h);
    EXPECT_NEAR(number(last[5]), kUnitFlow * kWidth, 0.01 * kUnitFlow * kWidth) << "flow from right to left is positive";

    // The extremes: the level rises from the start level to the settled one. The inflow's
    // bore reaches the point at 0.02 h and carries the level behind its front up to 1.5 cm
    // above the settled level within 0.1 h (the flow at the front above the 60 m3/s fed in):
    // the level solve keeps the front's water, where it once lost enough of it to smear the
    // front out.
    const std::vector<std::string> mm = run->lines(name + "_POMM.csv");
    ASSERT_EQ(mm.size(), 6u) << run->text(name + "_POMM.csv");
    EXPECT_EQ(cells_of(mm[2]).at(1), "\"Maximum\"");
    EXPECT_GE(number(cells_of(mm[2]).at(2)), number(last[2]) - 1e-4);
    EXPECT_LT(number(cells_of(mm[2]).at(2)), number(last[2]) + 0.015);
    const double peak_time = number(cells_of(mm[3]).at(2));
    EXPECT_TRUE(peak_time < 0.1 || peak_time > 0.5)
        << "time of the highest level: the bore or the settled channel";
    EXPECT_EQ(mm[4], "\"\",\"Minimum\",         10.8000,          0.0000,          0.0000,          0.0000");

    // The type files of the plot folder and their lines in the plot-control file.
    const std::vector<std::string> q = run->lines("plot/csv/" + name + "_2d_Q.csv");
    ASSERT_EQ(q.size(), 9u) << run->text("plot/csv/" + name + "_2d_Q.csv");
    EXPECT_EQ(q[1], "           1,        0.000000,          0.0000");
    EXPECT_EQ(cells_of(q[7]).at(2), cells_of(po[8]).at(5));
    const std::vector<std::string> kpc = run->lines("plot/" + name + ".kpc");
    EXPECT_TRUE(contains_line(kpc, "2D Line Flow [1] == ./csv/" + name + "_2d_Q.csv")) << run->text("plot/" + name + ".kpc");
  }
}

// The long profile along the channel's centre from x = 155 m to 245 m: one row per cell
// with its distance and ground level, the extremes, then its level at each of the seven
// times; at the end each cell stands at its bed plus the normal depth.
TEST(PlotOutput, TheLongProfileAlongTheChannelIsWrittenAtTheEnd) {
  const ModelRun r = run_model("sloping_channel", "po.kcf", "-b -nmb");
  ASSERT_EQ(r.status, 0) << r.console;
  const std::vector<std::string> lp = r.lines("po_Centre_H.csv");
  ASSERT_EQ(lp.size(), 11u) << r.text("po_Centre_H.csv");
  const std::vector<std::string> head = cells_of(lp[0]);
  ASSERT_EQ(head.size(), 15u) << lp[0];
  EXPECT_EQ(head[0], "\"Row\"");
  EXPECT_EQ(head[4], "\"Maximum\"");
  EXPECT_NEAR(number(head[14]), 1.0, 1e-4);
  const double h = normal_depth();
  for (std::size_t k = 1; k <= 10; ++k) {
    const std::vector<std::string> c = cells_of(lp[k]);
    ASSERT_EQ(c.size(), 15u) << lp[k];
    const double x = 155.0 + 10.0 * static_cast<double>(k - 1);
    EXPECT_NEAR(number(c[2]), x - 155.0, 1e-6) << lp[k];
    EXPECT_NEAR(number(c[3]), bed(x), 1e-3) << lp[k];
    EXPECT_NEAR(number(c[8]), 10.8, 1e-3) << "the start level, " << lp[k];
    EXPECT_NEAR(number(c[14]) - bed(x), h, 0.01 * h) << lp[k];
  }
}

// With netCDF time series as well, the end of the run writes the run's series into the
// file set-up made: read back with ncdump, the same values as the csv file.
TEST(PlotOutput, TheTimeSeriesNetcdfFileHoldsTheRunsSeries) {
  if (!have_program("ncdump")) GTEST_SKIP() << "ncdump not installed";
  const ModelRun r = run_model("sloping_channel", "po_nc.kcf", "-b -nmb");
  ASSERT_EQ(r.status, 0) << r.console;
  const std::string dump = program_output("ncdump '" + r.file("plot/po_nc_TS.nc").string() + "'");
  const std::vector<std::string> po = r.lines("po_nc_PO.csv");
  ASSERT_EQ(po.size(), 10u) << r.text("po_nc_PO.csv");
  // One location of each kind; its series follow the variable's name in the data part.
  auto series = [&](const std::string& variable) {
    const std::size_t at = dump.find("\n " + variable + " =\n");
    std::vector<double> v;
    if (at == std::string::npos) return v;
    std::stringstream in(dump.substr(dump.find('=', at) + 1, dump.find(';', at) - dump.find('=', at) - 1));
    for (std::string cell; std::getline(in, cell, ',');) v.push_back(std::stod(cell));
    return v;
  };
  const std::pair<const char*, std::size_t> kinds[] = {{"water_levels_2d", 2}, {"velocities_2d", 3}, {"flows_2d", 5}};
  for (const auto& [variable, column] : kinds) {
    const std::vector<double> v = series(variable);
    ASSERT_EQ(v.size(), 7u) << variable << "\n" << dump;
    for (std::size_t k = 0; k < 7; ++k)
      EXPECT_NEAR(v[k], number(cells_of(po[k + 2]).at(column)), 1e-3) << variable << " at row " << k + 1;
  }
}

// A route across the channel half way down with depth cut-offs of 0.9 and 1.5 m: the water
// there starts 0.6 m deep and settles at the normal depth, so the route is cut at 0.9 m from
// early in the run to its end, one step at a time, and never at 1.5 m. The end of the run
// writes the one point where it was first cut, on the route's line.
TEST(PlotOutput, ARouteCutOffIsTrackedAndItsPointWrittenAtTheEnd) {
  const ModelRun r = run_model("sloping_channel", "route.kcf", "-b -nmb");
  ASSERT_EQ(r.status, 0) << r.console;
  EXPECT_NE(r.console.find("Writing Route Cut-Off Points (_RCP) layer..."), std::string::npos);
  const std::vector<std::string> mid = r.lines("route_RCP.mid");
  ASSERT_EQ(mid.size(), 1u) << r.text("route_RCP.mid");
  const std::vector<std::string> c = cells_of(mid[0]);
  ASSERT_EQ(c.size(), 5u) << mid[0];
  EXPECT_EQ(c[0], "\"Ford\"");
  EXPECT_NEAR(number(c[1]), 0.9, 1e-6);
  const double first = number(c[2]), last = number(c[3]), hours = number(c[4]);
  EXPECT_GT(first, 0.0);
  EXPECT_LT(first, 0.5);
  EXPECT_NEAR(last, 1.0, 0.006);
  EXPECT_NEAR(hours, last - first, 0.011) << "every step from the first cut on";
  const std::vector<std::pair<double, double>> points = mif_points(r.lines("route_RCP.mif"));
  ASSERT_EQ(points.size(), 1u) << r.text("route_RCP.mif");
  const auto [x, y] = points[0];
  EXPECT_NEAR(x, 205.0, 5.0 + 1e-6);
  EXPECT_GT(y, 0.0);
  EXPECT_LT(y, 60.0);
}

}  // namespace
}  // namespace kivran::testing

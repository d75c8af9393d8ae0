// A flow line (QT) on the grid solver, through the program: 6 m3/s along the head of a
// channel 400 m long and 60 m wide (40 by 6 cells of 10 m), its bed falling 1 in 1000 to the
// east from 10.4 m, Manning's n 0.03, drained at its foot by a stage-discharge table drawn
// from the bed slope. The line is run in both of its forms: on its own cells (flag "A") and
// without the flag (the form that the classic scheme links to a virtual node).
//
// By hand, the wide channel's normal depth: q = 6 / 60 = 0.1 m2/s, and Manning's
// q = d^(5/3) sqrt(S) / n gives d = (n q / sqrt(S))^(3/5) = 0.2434 m. After an hour the water
// stands there over the middle third of the reach, and the volume account holds the line's
// 21,600 m3.

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "model_run.h"
#include "result_readers.h"

namespace kivran::testing {
namespace {

constexpr double kFlow = 6.0, kWidth = 60.0, kN = 0.03, kSlope = 0.001, kLength = 400.0, kCell = 5.0;

double normal_depth() { return std::pow(kN * (kFlow / kWidth) / std::sqrt(kSlope), 0.6); }
double bed(double x) { return 10.4 - kSlope * x; }

// The account's rows, each output time once (the last write of a time may be repeated).
std::map<std::string, std::vector<double>> account(const ModelRun& r, const std::string& name) {
  std::map<std::string, std::vector<double>> all = csv_columns(r.lines(name + "_MB_VELIX.csv")), once;
  const std::vector<double>& t = all["Time (h)"];
  std::set<double> seen;
  for (std::size_t k = 0; k < t.size(); ++k) {
    if (!seen.insert(t[k]).second) continue;
    for (const auto& [label, column] : all)
      if (k < column.size()) once[label].push_back(column[k]);
  }
  return once;
}

double sum(const std::vector<double>& v) {
  double s = 0;
  for (double x : v) s += x;
  return s;
}

TEST(VelixQtChannel, TheLinesFlowComesInAndSettlesAtTheNormalDepth) {
  for (const std::string name : {"own", "converted"}) {
    SCOPED_TRACE(name);
    const ModelRun r = run_model("velix_qt_channel", name + ".kcf", "-b -nmb");
    ASSERT_TRUE(finished_clean(r));
    // One hydrograph, shared evenly by the line's cells.
    EXPECT_NE(r.console.find("VELIX: Adding hydrograph number     1, bc_type = 32"), std::string::npos);
    const auto mb = account(r, name);
    ASSERT_EQ(mb.at("Time (h)").size(), 3u);
    const double in = sum(mb.at("S/RF Vol In")), out = sum(mb.at("H V Out"));
    const double inflow = kFlow * 3600.0;
    EXPECT_NEAR(in, inflow, 0.001 * inflow);
    // What came in either left at the foot or is still in the channel.
    EXPECT_NEAR(mb.at("Total V").back(), in - out, 0.001 * inflow);
    // The last half hour: the foot passes the line's flow.
    EXPECT_NEAR(mb.at("H V Out").back() / 1800.0, kFlow, 0.01 * kFlow);

    const AscGrid h = read_asc(r.file("grids/" + name + "_h_001_00.asc"));
    ASSERT_EQ(h.cols, static_cast<int>(kLength / kCell));
    ASSERT_EQ(h.v.size(), static_cast<std::size_t>(h.cols * h.rows));
    const double d = normal_depth();
    int checked = 0;
    for (int row = 0; row < h.rows; ++row)
      for (int col = 0; col < h.cols; ++col) {
        const double x = (col + 0.5) * kCell;
        if (x < kLength / 3 || x > 2 * kLength / 3) continue;
        EXPECT_NEAR(h.v[static_cast<std::size_t>(row * h.cols + col)] - bed(x), d, 0.03 * d) << "x = " << x;
        ++checked;
      }
    EXPECT_GT(checked, 200);
  }
}

// Boundaries that the grid solver has no form for stop the check run at set-up with their
// message, never run without them: a wind point of the boundary layer, and a 2D/2D link line
// in a model of one domain.
TEST(VelixQtChannel, BoundariesTheGridSolverCannotTakeStopTheSetUp) {
  const std::pair<std::string, std::string> cases[] = {
      {"wind.kcf", "ERROR 2320 - VELIX or GPU Solver does not yet support Wind, Wave or Cyclone functionality."},
      {"link.kcf", "ERROR 2441 - 2D/2D link boundaries not yet supported for VELIX Solver."}};
  for (const auto& [kcf, message] : cases) {
    SCOPED_TRACE(kcf);
    const ModelRun r = run_model("velix_qt_channel", kcf);
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.console.find(message), std::string::npos) << r.console;
    EXPECT_EQ(r.console.find("Tested OK"), std::string::npos);
  }
}

}  // namespace
}  // namespace kivran::testing

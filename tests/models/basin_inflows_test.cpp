// A closed, flat basin 200 m along x by 100 m along y, its bed at 10 m, on the classic scheme
// and the grid solver (10 m cells) and on a quadtree mesh of two levels (164 cells of 10 m,
// 144 of 5 m over the west end). Each inflow comes in its own quarter hour, and the QT line
// without its "A" flag along the west side last; every run ends at 2 h.
//
// By hand (flows.csv and rain.csv, the rain stepped over the interval ending at each time):
// - a source area, 0 to 1.2 m3/s over 3 minutes, held 9 minutes, back to 0 over 3 minutes:
//   1.2 x (540 + 180) = 864 m3 in 0-0.25 h; the same over all its cells in 0.25-0.5 h and
//   along the QT line in 1.25-1.5 h;
// - the excess of 10 mm of rain on a catchment of 40,000 m2 (no losses): 400 m3 in 0.5-0.75 h;
// - 20 mm over the east half (10,000 m2): 200 m3 in 0.75-1 h;
// - 20 mm over the whole basin (20,000 m2): 400 m3 in 1-1.25 h;
// 3,592 m3 in all, which the basin holds at 2 h.
//
// The QT line is an inflow on every scheme: the basin books its 864 m3 in its window and holds
// them, dry or already wet at the start; nothing moves before the window or after it. The node
// made for the line carries none of its flow: the network steps it on every scheme, and its
// results (revealed) list it, `_1d_MB.csv` with no error. On the quadtree mesh the line's cells
// stand for its HX link: they take no rain (the whole basin's 20 mm falls on all but the
// line's cells: 400 m3 less 20 mm on each of them), the mesh's account books the line's flow
// as the inflow of its HX links ("Jo HX V In") and the whole model's as its node's inflow
// ("Q Vol In"), which the node passes on to the cells.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "model_run.h"
#include "result_readers.h"

namespace kivran::testing {
namespace {

enum class Scheme { classic, grid, quadtree };

const char* label(Scheme s) {
  return s == Scheme::classic ? "classic" : s == Scheme::grid ? "grid" : "quadtree";
}

constexpr double kLine = 864.0;
const double kTolerance = KIVRAN_DOUBLE ? 0.001 : 0.005;

std::string control_file(Scheme s, bool wet, const std::string& kbc) {
  std::string t = std::string("! ") + label(s) + (wet ? ", wet" : ", dry") + "\n";
  if (s != Scheme::classic)
    t += "Solution Scheme == VELIX\nVELIX DP Check == OFF\nHardware == CPU\nCPU Threads == 1\n";
  if (s == Scheme::quadtree) t += "Quadtree Control File == mesh.qcf\nGrid Output Cell Size == 5\n";
  t += "Start Time == 0\nEnd Time == 2\nTimestep == 2\nMap Output Format == ASC\nMap Output Data Types == d\n"
       "Map Output Interval == 1800\nMass Balance Output == ON\nMass Balance Output Interval == 300\n"
       "Rainfall Boundaries == Stepped\nReveal 1D Nodes == ON\nRead Materials File == materials.csv\n";
  t += std::string("Geometry Control File == ") + (s == Scheme::quadtree ? "mesh" : "grid") +
       (wet ? "_wet" : "") + ".kgc\n";
  t += "BC Control File == " + kbc + "\n";
  return t;
}

// A volume account's columns, each record once (the grid solver may write the last twice).
std::map<std::string, std::vector<double>> records(const std::vector<std::string>& lines) {
  const std::map<std::string, std::vector<double>> all = csv_columns(lines);
  std::map<std::string, std::vector<double>> once;
  if (all.count("Time (h)") == 0) return once;
  std::set<double> seen;
  const std::vector<double>& t = all.at("Time (h)");
  for (std::size_t k = 0; k < t.size(); ++k)
    if (seen.insert(t[k]).second)
      for (const auto& [name, column] : all) once[name].push_back(column[k]);
  return once;
}

// What a run's accounts hold: the basin's (the 2D domain's) inflow in each quarter hour, as
// sources and through HX links, and its volume at each record; the whole model's net inflow,
// its flow boundaries' inflow and its change of storage.
struct Accounts {
  std::array<double, 8> quarters{}, linked{};
  std::vector<double> times, volume;
  double whole_net = 0, whole_flow_in = 0, whole_stored = 0;
};

Accounts accounts(const ModelRun& r, const std::string& name, Scheme s) {
  Accounts a;
  const auto basin = records(r.lines(name + (s == Scheme::classic ? "_MB2D.csv" : "_MB_VELIX.csv")));
  const char* in = s == Scheme::classic ? "SS V In" : "S/RF Vol In";
  EXPECT_EQ(basin.count(in), 1u) << r.text(name + "_MB2D.csv");
  if (basin.count(in) == 0 || basin.count("Total V") == 0 || basin.count("Jo HX V In") == 0) return a;
  a.times = basin.at("Time (h)");
  a.volume = basin.at("Total V");
  for (std::size_t k = 1; k < a.times.size(); ++k) {
    const auto q = static_cast<std::size_t>(std::floor((a.times[k] - 1e-6) / 0.25));
    if (q >= a.quarters.size()) continue;
    a.quarters[q] += basin.at(in)[k];
    a.linked[q] += basin.at("Jo HX V In")[k];
  }
  const auto whole = records(r.lines(name + "_MB.csv"));
  if (whole.count("Tot Vol In") == 0) return a;
  a.whole_net = sum_of(whole.at("Tot Vol In")) - sum_of(whole.at("Tot Vol Out"));
  a.whole_flow_in = sum_of(whole.at("Q Vol In"));
  a.whole_stored = whole.at("Tot Vol").back() - whole.at("Tot Vol").front();
  return a;
}

// The rain that the QT line's cells do not take on the quadtree mesh, 20 mm on each 5 m cell
// of the line (as many as the reader found for it); none on the other schemes, whose cells of
// the line take their rain.
double rain_off_the_line(const ModelRun& r, Scheme s) {
  if (s != Scheme::quadtree) return 0;
  for (const std::string& l : r.console_lines())
    if (l.find(" HX Boundaries for Quadtree Model") != std::string::npos)
      return std::stoi(l.substr(l.find("Found ") + 6)) * 25.0 * 0.020;
  ADD_FAILURE() << "no HX count on the console";
  return 0;
}

ModelRun run(Scheme s, bool wet, const std::string& kbc, const std::string& name) {
  const fs::path dir = scratch_dir() / "basin_inflows";
  fs::copy(data_dir() / "basin_inflows", dir, fs::copy_options::recursive);
  std::ofstream(dir / (name + ".kcf")) << control_file(s, wet, kbc);
  return run_model_in(dir, name + ".kcf", "-b -nmb");
}

class BasinInflows : public ::testing::TestWithParam<Scheme> {};

TEST_P(BasinInflows, EachInflowBooksItsHandVolumeInItsQuarterHour) {
  const Scheme s = GetParam();
  const std::string name = std::string("inflows_") + label(s);
  const ModelRun r = run(s, false, "inflows.kbc", name);
  ASSERT_TRUE(finished_clean(r));
  const Accounts a = accounts(r, name, s);
  ASSERT_EQ(a.times.size(), 25u);
  auto near = [](double hand) { return std::max(1.0, kTolerance * hand); };
  // The source areas, the rain over the whole basin and the QT line each in its own quarter;
  // the catchment's excess rain and the rain over the east half together in their half hour
  // (the quadtree spreads the catchment's rain into the next quarter). On the quadtree the
  // line's cells take none of the whole basin's rain, and the line comes in through its HX
  // links.
  const bool mesh = s == Scheme::quadtree;
  const double off = rain_off_the_line(r, s);
  if (mesh) EXPECT_NEAR(off, 11 * 25 * 0.020, 1e-9) << "the line's eleven 5 m cells";
  const std::array<double, 8> hand{864, 864, 400, 200, 400 - off, mesh ? 0 : kLine, 0, 0};
  for (std::size_t q : {0u, 1u, 4u, 5u, 6u, 7u}) {
    EXPECT_NEAR(a.quarters[q], hand[q], near(hand[q])) << "quarter " << q;
    EXPECT_NEAR(a.linked[q], q == 5 && mesh ? kLine : 0.0, near(kLine)) << "quarter " << q << " through HX links";
  }
  EXPECT_NEAR(a.quarters[2] + a.quarters[3], 600.0, near(600.0));
  // The basin holds all of it at 2 h, as does the whole model's account.
  const double total = 3592.0 - off;
  EXPECT_NEAR(a.volume.back() - a.volume.front(), total, kTolerance * total);
  EXPECT_NEAR(a.whole_net, total, kTolerance * total);
  EXPECT_NEAR(a.whole_stored, total, kTolerance * total);
}

INSTANTIATE_TEST_SUITE_P(EveryScheme, BasinInflows,
                         ::testing::Values(Scheme::classic, Scheme::grid, Scheme::quadtree),
                         [](const ::testing::TestParamInfo<Scheme>& i) {
                           return std::string(label(i.param));
                         });

struct LineCase {
  Scheme scheme;
  bool wet;
};

class QtLineIntoTheBasin : public ::testing::TestWithParam<LineCase> {};

TEST_P(QtLineIntoTheBasin, BooksItsHydrographAndTheBasinHoldsIt) {
  const LineCase c = GetParam();
  const std::string name = std::string("qt_") + label(c.scheme) + (c.wet ? "_wet" : "_dry");
  const ModelRun r = run(c.scheme, c.wet, "qt.kbc", name);
  ASSERT_TRUE(finished_clean(r));
  const Accounts a = accounts(r, name, c.scheme);
  ASSERT_EQ(a.times.size(), 25u);
  EXPECT_NEAR(a.whole_net, kLine, kTolerance * kLine) << "booked";
  EXPECT_NEAR(a.whole_flow_in, kLine, kTolerance * kLine) << "booked as a flow into the model";
  EXPECT_NEAR(a.whole_stored, kLine, kTolerance * kLine) << "held by the model";
  // The basin books it in the line's window: as a source on the classic scheme and the grid
  // solver, through the line's HX links on the quadtree mesh.
  const bool mesh = c.scheme == Scheme::quadtree;
  EXPECT_NEAR(a.quarters[5], mesh ? 0.0 : kLine, kTolerance * kLine) << "the line's window, as a source";
  EXPECT_NEAR(a.linked[5], mesh ? kLine : 0.0, kTolerance * kLine) << "the line's window, through HX links";
  // The basin's volume: unchanged before the window (the line draws none of a wet basin's
  // water), up by the line's 864 m3 through it, and unchanged after it (nothing is kept back
  // or given back).
  for (std::size_t k = 0; k < a.times.size(); ++k) {
    const double expected = a.times[k] < 1.25 + 1e-6 ? 0.0 : a.times[k] > 1.5 - 1e-6 ? kLine : -1.0;
    if (expected < 0) continue;
    EXPECT_NEAR(a.volume[k] - a.volume.front(), expected, kTolerance * kLine) << "at " << a.times[k] << " h";
  }
  // The network steps the line's node on every scheme and its results list it: a row of its
  // mass-balance error at each record, none of them an error; the network's account a record
  // every five minutes; the node's level in the plot output's series.
  EXPECT_EQ(records(r.lines(name + "_MB1D.csv"))["Time (h)"].size(), 25u) << r.text(name + "_MB1D.csv");
  const std::vector<std::string> levels = r.lines("plot/csv/" + name + "_1d_H.csv");
  ASSERT_GE(levels.size(), 26u);
  EXPECT_NE(levels[0].find("ZZ00000001"), std::string::npos) << levels[0];
  const std::vector<std::string> mb1d = r.lines(name + "_1d_MB.csv");
  ASSERT_GE(mb1d.size(), 6u) << r.text(name + "_1d_MB.csv");
  EXPECT_EQ(csv_cells(mb1d[0]),
            (std::vector<std::string>{"ZZ00000001 to ZZ00000001", "Node:", "ZZ00000001"}));
  EXPECT_EQ(csv_cells(mb1d[4]).back(), "ZZ00000001");
  for (std::size_t k = 5; k < mb1d.size(); ++k)
    ASSERT_EQ(std::stod(csv_cells(mb1d[k]).back()), 0.0) << mb1d[k];
}

INSTANTIATE_TEST_SUITE_P(DryAndWet, QtLineIntoTheBasin,
                         ::testing::Values(LineCase{Scheme::classic, false}, LineCase{Scheme::classic, true},
                                           LineCase{Scheme::grid, false}, LineCase{Scheme::grid, true},
                                           LineCase{Scheme::quadtree, false},
                                           LineCase{Scheme::quadtree, true}),
                         [](const ::testing::TestParamInfo<LineCase>& i) {
                           return std::string(label(i.param.scheme)) + (i.param.wet ? "_wet" : "_dry");
                         });

}  // namespace
}  // namespace kivran::testing
